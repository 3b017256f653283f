#include "main/steuerung/SNachbarn.h"

#include "main/einstellungen/SoundSprache.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>

std::vector<SProgramm> SMixAnbindung::arbeitsListe(const std::vector<SProgramm>& programme) const {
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
            SProgramm teil{*k, liste[i].name, {*it}, std::nullopt, std::nullopt};
            pr.erase(it);
            if (pr.empty())
                liste[i] = std::move(teil);
            else
                liste.insert(liste.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(teil));
            break;
        }
    }
    return liste;
}

SEinstellung SMixAnbindung::ueberlagere(const std::string& id, const SEinstellung& e) const {
    for (std::size_t k = 0; k < kanal.size(); ++k) {
        if (!kanal[k] || *kanal[k] != id) continue;
        SEinstellung neu = e;
        SEffektEinstellung spion(SEffektArt::schleife);
        // A fixed id per channel keeps the chain's beat spy across updates.
        spion.id = SUUID{};
        spion.id.bytes[15] = static_cast<std::uint8_t>(0xA0 + k);
        spion.an = false;
        spion.auName = std::string("mix:spion:") + (k == 0 ? "A" : "B");
        neu.effekte.insert(neu.effekte.begin(), std::move(spion));
        return neu;
    }
    return e;
}

bool SoundDemo::an() {
    static const bool wert = [] {
        const char* v = std::getenv("KALVERO_DEMO");
        return v && std::string_view(v) == "1";
    }();
    return wert;
}

const std::vector<SGeraet>& SoundDemo::geraete() {
    static const std::vector<SGeraet> liste{
        {900001, "demo-lautsprecher", T("Lautsprecher"), true, false, "Eingebaut", 48000},
        {900002, "demo-kopfhoerer", T("Kopfhörer"), true, false, "Bluetooth", 48000},
        {900003, "demo-headset", T("Headset"), true, true, "USB", 48000},
        {900004, "demo-bildschirm", T("Bildschirm"), true, false, "Bildschirm", 48000},
        {900005, "demo-mikro", T("Mikrofon"), false, true, "Eingebaut", 48000},
        {900006, "demo-studiomikro", T("Studio-Mikrofon"), false, true, "USB", 48000},
    };
    return liste;
}

const std::vector<SProgramm>& SoundDemo::programme() {
    static const std::vector<SProgramm> liste{
        {"com.spotify.Client",
         "Spotify",
         {{910001, 91001, "com.spotify.Client", true, false, {900001}}},
         std::nullopt,
         std::string("music.note")},
        {"org.mozilla.firefox",
         "Firefox",
         {{910002, 91002, "org.mozilla.firefox", true, false, {900001}}},
         std::nullopt,
         std::string("globe")},
        {"org.videolan.VLC",
         "VLC",
         {{910003, 91003, "org.videolan.VLC", false, false, {900001}}},
         std::nullopt,
         std::string("play.rectangle")},
    };
    return liste;
}

namespace {

double sekunden() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int demoNummer(const std::string& id) {
    const auto& p = SoundDemo::programme();
    for (std::size_t i = 0; i < p.size(); ++i)
        if (p[i].id == id) return static_cast<int>(i);
    return -1;
}

} // namespace

float SDemoMusik::pegel(const std::string& id) const {
    const int n = demoNummer(id);
    if (n < 0 || !SoundDemo::programme()[static_cast<std::size_t>(n)].spielt()) return 0.0f;
    return 0.45f + 0.25f * static_cast<float>(std::sin(sekunden() * (2.0 + n)));
}

std::optional<std::array<float, 16>> SDemoMusik::spektrum(const std::string& id) const {
    const int n = demoNummer(id);
    if (n < 0) return std::nullopt;
    std::array<float, 16> b{};
    const float p = pegel(id);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = p * (1.0f - static_cast<float>(i) / 20.0f) *
               (0.6f + 0.4f * static_cast<float>(std::sin(sekunden() * 3.0 + double(i) + n)));
    return b;
}

std::array<float, 16> SDemoMusik::spektrumGesamt() const {
    std::array<float, 16> g{};
    for (const auto& p : SoundDemo::programme())
        if (auto s = spektrum(p.id))
            for (std::size_t i = 0; i < g.size(); ++i)
                g[i] = std::max(g[i], (*s)[i]);
    return g;
}
