/*
 * Supplies the default behaviour of the mixing desk and the fixed data of the showcase mode. The
 * two desk methods share the channel array: one splits a process that occupies a channel out of a
 * copy of the program list, the other puts a switched-off loop effect in front of the setting. The
 * showcase part converts the demo content into the controller's types once, on first use, and
 * passes level and spectrum queries on to the shared demo music.
 */
#include "main/steuerung/SNachbarn.h"

#include "main/demo/SDemoInhalt.h"
#include "main/demo/SoundDemoMusik.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>

std::vector<SProgramm> SMixDienst::arbeitsListe(const std::vector<SProgramm>& programme) const {
    std::vector<SProgramm> liste = programme;
    for (const auto& k : kanal) {
        if (!k) continue;
        const auto raute = k->find('#');
        if (raute == std::string::npos) continue;
        const std::string id = k->substr(0, raute);
        const std::int32_t pid = std::atoi(k->c_str() + raute + 1);
        for (std::size_t i = 0; i < liste.size(); ++i) {
            if (liste[i].id != id) continue;
            auto& pr = liste[i].prozesse;
            auto it = std::find_if(pr.begin(), pr.end(), [&](const SProzess& p) { return p.pid == pid; });
            if (it == pr.end()) break;
            // The process is copied before the erase below invalidates its iterator. With
            // processes 10 and 11 under "x" and "x#10" on a channel, the list gets "x" with 11,
            // followed by "x#10" with 10.
            SProgramm teil{*k, liste[i].name, {*it}, std::nullopt, std::nullopt};
            pr.erase(it);
            if (pr.empty())
                liste[i] = std::move(teil);
            else
                liste.insert(liste.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(teil));
            // The insert can move the elements and leave pr dangling, so the search must stop
            // here.
            break;
        }
    }
    return liste;
}

SEinstellung SMixDienst::ueberlagere(const std::string& id, const SEinstellung& e) const {
    // The first match returns, so an id on both channels gets the entry of channel A only.
    for (std::size_t k = 0; k < kanal.size(); ++k) {
        if (!kanal[k] || *kanal[k] != id) continue;
        SEinstellung neu = e;
        SEffektEinstellung spion(SEffektArt::schleife);
        // A fixed id per channel keeps the chain's beat spy across updates.
        spion.id = SUUID{};
        // Channel A gets 0xA0 as its last byte and B 0xA1, which keeps the two ids apart.
        spion.id.bytes[15] = static_cast<std::uint8_t>(0xA0 + k);
        spion.an = false;
        spion.auName = std::string("mix:spion:") + (k == 0 ? "A" : "B");
        neu.effekte.insert(neu.effekte.begin(), std::move(spion));
        return neu;
    }
    return e;
}

bool SoundDemo::an() {
    return SDemoInhalt::an();
}

const std::vector<SGeraet>& SoundDemo::geraete() {
    static const std::vector<SGeraet> liste = [] {
        std::vector<SGeraet> l;
        for (const auto& g : SDemoInhalt::geraete())
            l.push_back({g.id, g.uid, g.name, g.ausgang, g.eingang, g.art, g.abtastrate, g.bauform});
        return l;
    }();
    return liste;
}

const std::vector<SProgramm>& SoundDemo::programme() {
    static const std::vector<SProgramm> liste = [] {
        std::vector<SProgramm> l;
        const auto& v = SDemoInhalt::vorlagen();
        const auto& p = SDemoInhalt::prozesse();
        // Templates and processes belong together by position, so there must be at least as many
        // processes as templates.
        for (std::size_t i = 0; i < v.size(); ++i)
            l.push_back({p[i].programmId,
                         p[i].name,
                         {{p[i].objekt, p[i].pid, p[i].programmId, p[i].spielt, p[i].nimmtAuf,
                           p[i].ausgabeGeraete, p[i].eigenesZiel}},
                         std::nullopt,
                         std::string(v[i].symbol)});
        return l;
    }();
    return liste;
}

// Levels and spectra come from the showcase music's chains.
float SDemoMusik::pegel(const std::string& id) const {
    return SoundDemoMusik::gemeinsam().pegel(id);
}

std::optional<std::array<float, 16>> SDemoMusik::spektrum(const std::string& id) const {
    return SoundDemoMusik::gemeinsam().spektrum(id);
}

std::array<float, 16> SDemoMusik::spektrumGesamt() const {
    return SoundDemoMusik::gemeinsam().spektrumGesamt();
}
