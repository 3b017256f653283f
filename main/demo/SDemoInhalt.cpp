/*
 * Holds the demo's fixed tables and loads them into a simulated audio system. The template table
 * is the root: a program's position there sets its process numbers, its loop, gain and offset, so
 * reordering rows changes all of these. The device and process lists are built on first call and
 * handed out by reference. fuelle copies both into the simulation, devices first.
 */
#include "main/demo/SDemoInhalt.h"

#include "main/demo/SoundDemoMusik.h"
#include "main/einstellungen/SoundSprache.h"
#include "plattform/audio/SimAudioSystem.h"

#include <cstdlib>

namespace SDemoInhalt {

Rgb rgb(Farbe farbe) {
    switch (farbe) {
    case Farbe::blau:
        return {0, 122, 255};
    case Farbe::tuerkis:
        return {48, 176, 199};
    case Farbe::pink:
        return {255, 45, 85};
    case Farbe::rot:
        return {255, 59, 48};
    case Farbe::gruen:
        return {52, 199, 89};
    case Farbe::mint:
        return {0, 199, 190};
    case Farbe::lila:
        return {175, 82, 222};
    case Farbe::indigo:
        return {88, 86, 214};
    case Farbe::orange:
        return {255, 149, 0};
    case Farbe::gelb:
        return {255, 204, 0};
    case Farbe::grau:
        return {142, 142, 147};
    case Farbe::dunkelgrau:
        return {85, 85, 85};
    }
    // Reached only by a value outside the enumeration, since each named colour returns above. With
    // no default label, a compiler can warn when a new colour lacks its case.
    return {0, 0, 0};
}

bool anFuer(const char* wert) {
    // The null check comes first because a string_view must not be built from a null pointer.
    // Texts such as "true" or "1 " count as off.
    return wert && std::string_view(wert) == "1";
}

bool an() {
    static const bool wert = anFuer(std::getenv("KALVERO_DEMO"));
    return wert;
}

const std::vector<AudioGeraet>& geraete() {
    // T runs while the list is built, so the language has to be settled before the first call; a
    // later switch does not change these names.
    static const std::vector<AudioGeraet> liste = [] {
        auto g = [](std::uint32_t id, const char* uid, const char* name, bool aus, bool ein, const char* art,
                    const char* bauform) {
            return AudioGeraet{id, uid, T(name), aus, ein, art, 48000, 2, bauform};
        };
        // The uids of the loudspeaker and the headset are repeated in the header's constants for
        // the default devices, so rename them in both places.
        return std::vector<AudioGeraet>{
            g(900001, "demo-lautsprecher", "Lautsprecher", true, false, "Eingebaut", "internal"),
            g(900002, "demo-kopfhoerer", "Kopfhörer", true, false, "Bluetooth", "headphone"),
            g(900003, "demo-headset", "Headset", true, true, "USB", "headset"),
            g(900004, "demo-bildschirm", "Bildschirm", true, false, "Bildschirm", "tv"),
            g(900005, "demo-mikro", "Mikrofon", false, true, "Eingebaut", "internal"),
            g(900006, "demo-studiomikro", "Studio-Mikrofon", false, true, "USB", "microphone"),
        };
    }();
    return liste;
}

const std::array<Vorlage, 10>& vorlagen() {
    // The size 10 is part of the type: a missing row would still compile and leave an empty
    // template at the end, so change it together with the rows.
    static constexpr std::array<Vorlage, 10> liste{{
        {"demo.browser", "Browser", "globe", Farbe::blau, Farbe::tuerkis, true},
        {"demo.musik", "Musik", "music.note", Farbe::pink, Farbe::rot, true},
        {"demo.anruf", "Video-Anruf", "video.fill", Farbe::gruen, Farbe::mint, true},
        {"demo.film", "Film-Player", "play.rectangle.fill", Farbe::lila, Farbe::indigo, false},
        {"demo.spiel", "Spiel", "gamecontroller.fill", Farbe::orange, Farbe::gelb, false},
        {"demo.podcast", "Podcasts", "headphones", Farbe::lila, Farbe::pink, false},
        {"demo.radio", "Radio", "antenna.radiowaves.left.and.right", Farbe::rot, Farbe::orange, false},
        {"demo.lernen", "Lernvideos", "graduationcap.fill", Farbe::tuerkis, Farbe::blau, false},
        {"demo.news", "Nachrichten", "newspaper.fill", Farbe::grau, Farbe::dunkelgrau, false},
        {"demo.sprache", "Sprachnachrichten", "waveform", Farbe::indigo, Farbe::blau, false},
    }};
    return liste;
}

const std::vector<AudioProzess>& prozesse() {
    static const std::vector<AudioProzess> liste = [] {
        std::vector<AudioProzess> l;
        const auto& v = vorlagen();
        for (std::size_t i = 0; i < v.size(); ++i) {
            AudioProzess p;
            // Both numbers follow from the row: the fourth template, i = 3, gets object 800003 and
            // pid 70003.
            p.objekt = 800000u + std::uint32_t(i);
            p.pid = 70000 + std::int32_t(i);
            p.programmId = std::string(v[i].id);
            p.name = T(v[i].name);
            p.spielt = v[i].spielt;
            l.push_back(std::move(p));
        }
        return l;
    }();
    return liste;
}

// Compares the whole id, so a partial id such as "demo" gives -1.
int index(std::string_view id) {
    const auto& v = vorlagen();
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i].id == id) return int(i);
    return -1;
}

std::vector<std::uint32_t> fuelle(SimAudioSystem& sim,
                                  const std::vector<std::shared_ptr<const std::vector<float>>>& quellen) {
    // The devices go in before the defaults are set, because the defaults name them by uid.
    for (const auto& g : geraete())
        sim.steckeEin(g);
    sim.setzeStandard(AudioRichtung::ausgang, std::string(standardAusgang));
    sim.setzeStandard(AudioRichtung::eingang, std::string(standardEingang));
    std::vector<std::uint32_t> objekte;
    const auto& p = prozesse();
    for (std::size_t i = 0; i < p.size(); ++i) {
        SimProzess s;
        // The table's objekt is not passed on: starteProzess returns the number that counts, and
        // callers should use the returned list.
        s.pid = p[i].pid;
        s.programmId = p[i].programmId;
        s.name = p[i].name;
        s.spielt = p[i].spielt;
        if (!quellen.empty()) {
            s.signal.form = SimSignal::Form::schleife;
            // With three loops, program 4 takes loop 4 % 3 = 1. The pointer is shared, so programs
            // on the same loop use one set of samples.
            s.signal.proben = quellen[i % quellen.size()];
            // Gain and offset come from the same functions that SoundDemoMusik uses for its own
            // playback, which keeps the two in step.
            s.signal.pegel = SoundDemoMusik::verstaerkung(int(i));
            s.signal.versatz = SoundDemoMusik::versatzFuer(int(i));
        } else {
            s.signal.form = SimSignal::Form::sinus;
            // Gives each program its own pitch: 220 Hz for the first, 440 for the second, up to
            // 2200 for the tenth. Programs that do not play get a signal too; only spielt differs.
            s.signal.frequenz = 220.0f * float(i + 1);
            s.signal.pegel = 0.2f;
        }
        objekte.push_back(sim.starteProzess(std::move(s)));
    }
    return objekte;
}

} // namespace SDemoInhalt
