// Held chords stretched by both of our stretchers (the chain's live one and
// the deck's) and by SoundTouch and Rubber Band, each on one thread, on the
// same material in the same run. Printed per chord and tempo: the energy off
// the original's partials ("Artefakt", dB, lower is cleaner), the output
// level against the original, the click factor (largest second difference
// against the original's; near 1 means no steps at splice points) and the
// time per second of output.
//
// Material: synthetic chords (pure and with harmonics) and real sustained
// instruments of the General MIDI sound font played by libfluidsynth.
//
// Usage: dehnung_bench [--kurz]   (--kurz: synthetic chords at 0.9 and 1.1 only)

#include "main/klang/STempoDehner.h"
#include "main/player/SPlayerDeck.h"
#include "main/player/SPlayerTitel.h"
#include "tests/hilfe/TeiltonArtefakt.h"

#include <fluidsynth.h>
#include <rubberband/RubberBandStretcher.h>
#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double fs = SPlayerTitel::abtastrate; // the deck's rate; everything runs at it
constexpr int block = 512;
constexpr double eingangSekunden = 12.0;
constexpr double messAb = 4.0;          // the analysed output starts here (after the live delay)
constexpr int messLaenge = 1 << 17;     // about 3 s
constexpr double ausgabeSekunden = 7.2; // output produced per run
const char* const soundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

struct Material {
    std::string name;
    teilton::Akkord x;
};

using Stereo = teilton::Akkord;

// ---- material

std::vector<Material> synthetisch() {
    std::vector<Material> m;
    // A major, equal temperament: no common period within any search window.
    m.push_back({"A-Dur Sinus",
                 teilton::akkord({{440.0, 0.25}, {554.37, 0.25}, {659.26, 0.25}}, 1, fs, eingangSekunden)});
    // C major in two octaves with ten harmonics each (organ-like).
    m.push_back(
        {"C-Dur Obertöne", teilton::akkord({{130.81, 0.12}, {261.63, 0.1}, {329.63, 0.1}, {392.0, 0.1}}, 10,
                                           fs, eingangSekunden)});
    // C major low (C2 G2 C3 E3): its common period is 15 ms.
    m.push_back({"C-Dur tief", teilton::akkord({{65.41, 0.1}, {98.0, 0.1}, {130.81, 0.1}, {164.81, 0.1}}, 10,
                                               fs, eingangSekunden)});
    // A minor seventh, low and dense.
    m.push_back(
        {"Am7 Obertöne",
         teilton::akkord({{110.0, 0.12}, {130.81, 0.08}, {164.81, 0.08}, {196.0, 0.08}, {220.0, 0.06}}, 8, fs,
                         eingangSekunden)});
    return m;
}

// A chord held for the whole length on a General MIDI program, dry (no
// reverb, no chorus), so the original is steady.
std::optional<Material> fluid(const std::string& name, int programm, std::vector<int> noten) {
    if (!std::filesystem::exists(soundFont)) return std::nullopt;
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_settings_t* e = new_fluid_settings();
    fluid_settings_setnum(e, "synth.sample-rate", fs);
    fluid_settings_setint(e, "synth.reverb.active", 0);
    fluid_settings_setint(e, "synth.chorus.active", 0);
    fluid_settings_setnum(e, "synth.gain", 0.4);
    fluid_synth_t* s = new_fluid_synth(e);
    std::optional<Material> m;
    if (fluid_synth_sfload(s, soundFont, 1) != FLUID_FAILED) {
        fluid_synth_program_change(s, 0, programm);
        for (int n : noten)
            fluid_synth_noteon(s, 0, n, 90);
        const auto laenge = static_cast<int>(eingangSekunden * fs);
        // One second of attack is thrown away, so the material is held throughout.
        const int vorlauf = static_cast<int>(fs);
        std::vector<float> l(static_cast<std::size_t>(laenge + vorlauf)), r(l.size());
        for (int i = 0; i < laenge + vorlauf; i += block) {
            const int k = std::min(block, laenge + vorlauf - i);
            fluid_synth_write_float(s, k, l.data() + i, 0, 1, r.data() + i, 0, 1);
        }
        Material x{name, {}};
        x.x.l.assign(l.begin() + vorlauf, l.end());
        x.x.r.assign(r.begin() + vorlauf, r.end());
        m = std::move(x);
    }
    delete_fluid_synth(s);
    delete_fluid_settings(e);
    return m;
}

// ---- stretchers: each turns the material into `ausgabeSekunden` of output

struct Lauf {
    Stereo aus;
    double sekunden = 0.0;
    bool gueltig = true;
};

using Dehner = std::function<Lauf(const Stereo&, double tempo)>;

template <class F> double gestoppt(F&& f) {
    const auto a = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

const auto ausgabeFrames = static_cast<std::size_t>(ausgabeSekunden * fs) / block * block;

Lauf kette(const Stereo& x, double tempo) {
    Lauf lauf;
    if (tempo < STempoDehner::tempoMin - 1e-9 || tempo > STempoDehner::tempoMax + 1e-9) {
        lauf.gueltig = false;
        return lauf;
    }
    STempoDehner d(static_cast<float>(fs));
    d.setzeTempoFaktor(tempo);
    lauf.aus.l.assign(x.l.begin(), x.l.begin() + static_cast<std::ptrdiff_t>(ausgabeFrames));
    lauf.aus.r.assign(x.r.begin(), x.r.begin() + static_cast<std::ptrdiff_t>(ausgabeFrames));
    lauf.sekunden = gestoppt([&] {
        for (std::size_t i = 0; i < ausgabeFrames; i += block)
            d.prozess(lauf.aus.l.data() + i, lauf.aus.r.data() + i, block);
    });
    return lauf;
}

Lauf deck(const Stereo& x, double tempo) {
    auto t = std::make_shared<SPlayerTitel>(x.l, x.r);
    SPlayerDeck d;
    d.laden(t);
    d.setzeTempoSofort(tempo);
    d.abspielen();
    Lauf lauf;
    lauf.aus.l.resize(ausgabeFrames);
    lauf.aus.r.resize(ausgabeFrames);
    lauf.sekunden = gestoppt([&] {
        for (std::size_t i = 0; i < ausgabeFrames; i += block)
            d.render(lauf.aus.l.data() + i, lauf.aus.r.data() + i, block);
    });
    return lauf;
}

Lauf soundTouch(const Stereo& x, double tempo) {
    Lauf lauf;
    lauf.aus.l.reserve(ausgabeFrames + 8192);
    lauf.aus.r.reserve(ausgabeFrames + 8192);
    std::vector<float> ein(2 * block), aus(2 * 8192);
    lauf.sekunden = gestoppt([&] {
        soundtouch::SoundTouch st;
        st.setSampleRate(static_cast<unsigned>(fs));
        st.setChannels(2);
        st.setTempo(tempo);
        std::size_t pos = 0;
        while (lauf.aus.l.size() < ausgabeFrames && pos + block <= x.l.size()) {
            for (int i = 0; i < block; ++i) {
                ein[2 * static_cast<std::size_t>(i)] = x.l[pos + static_cast<std::size_t>(i)];
                ein[2 * static_cast<std::size_t>(i) + 1] = x.r[pos + static_cast<std::size_t>(i)];
            }
            pos += block;
            st.putSamples(ein.data(), block);
            unsigned k;
            while ((k = st.receiveSamples(aus.data(), 8192)) > 0)
                for (unsigned i = 0; i < k; ++i) {
                    lauf.aus.l.push_back(aus[2 * i]);
                    lauf.aus.r.push_back(aus[2 * i + 1]);
                }
        }
    });
    lauf.gueltig = lauf.aus.l.size() >= ausgabeFrames;
    return lauf;
}

Lauf rubberBand(const Stereo& x, double tempo, RubberBand::RubberBandStretcher::Options maschine) {
    using RB = RubberBand::RubberBandStretcher;
    Lauf lauf;
    lauf.aus.l.reserve(ausgabeFrames + 16384);
    lauf.aus.r.reserve(ausgabeFrames + 16384);
    std::vector<float> al(16384), ar(16384);
    lauf.sekunden = gestoppt([&] {
        RB rb(static_cast<std::size_t>(fs), 2,
              RB::OptionProcessRealTime | RB::OptionThreadingNever | maschine, 1.0 / tempo);
        rb.setMaxProcessSize(block);
        std::size_t pos = 0;
        while (lauf.aus.l.size() < ausgabeFrames) {
            // As much as it asks for, never more than one block at a time.
            const std::size_t k0 =
                std::min<std::size_t>(std::max<std::size_t>(rb.getSamplesRequired(), 1), block);
            if (pos + k0 > x.l.size()) break;
            const float* ein[2] = {x.l.data() + pos, x.r.data() + pos};
            rb.process(ein, k0, false);
            pos += k0;
            int k;
            while ((k = rb.available()) > 0) {
                float* aus[2] = {al.data(), ar.data()};
                const auto n =
                    rb.retrieve(aus, std::min<std::size_t>(static_cast<std::size_t>(k), al.size()));
                lauf.aus.l.insert(lauf.aus.l.end(), al.begin(), al.begin() + static_cast<std::ptrdiff_t>(n));
                lauf.aus.r.insert(lauf.aus.r.end(), ar.begin(), ar.begin() + static_cast<std::ptrdiff_t>(n));
            }
        }
    });
    lauf.gueltig = lauf.aus.l.size() >= ausgabeFrames;
    return lauf;
}

struct Zeile {
    double artefakt, pegel, knack, msProSekunde;
    bool gueltig;
};

Zeile auswerten(const Material& m, const Lauf& lauf) {
    Zeile z{0, 0, 0, 0, lauf.gueltig};
    if (!lauf.gueltig) return z;
    const auto ab = static_cast<std::size_t>(messAb * fs);
    // The original is steady, so any stretch of it serves as the reference.
    const float* original = m.x.l.data() + ab;
    const float* gedehnt = lauf.aus.l.data() + ab;
    const auto e = teilton::messe(original, gedehnt, messLaenge, fs);
    z.artefakt = e.artefaktDb;
    z.pegel = e.pegelDb;
    z.knack = teilton::knackFaktor(original, gedehnt, messLaenge);
    z.msProSekunde = 1000.0 * lauf.sekunden / (static_cast<double>(ausgabeFrames) / fs);
    return z;
}

} // namespace

int main(int argc, char** argv) {
    const bool kurz = argc > 1 && std::strcmp(argv[1], "--kurz") == 0;
    std::vector<Material> material = synthetisch();
    if (!kurz) {
        const std::vector<std::pair<std::string, int>> instrumente = {
            {"Kirchenorgel", 19}, {"Streicher", 48}, {"Chor", 52}, {"Flächenklang", 89}, {"Akkordeon", 21}};
        for (const auto& [name, programm] : instrumente) {
            // C major with the fifth below: C3 G3 C4 E4 G4.
            if (auto x = fluid(name, programm, {48, 55, 60, 64, 67}))
                material.push_back(std::move(*x));
            else
                std::printf("(%s: Soundfont %s fehlt, übersprungen)\n", name.c_str(), soundFont);
        }
    }
    const std::vector<double> tempi =
        kurz ? std::vector<double>{0.9, 1.1} : std::vector<double>{0.8, 0.9, 1.1, 1.25};
    using RB = RubberBand::RubberBandStretcher;
    const std::vector<std::pair<std::string, Dehner>> dehner = {
        {"Kette", kette},
        {"Deck", deck},
        {"SoundTouch", soundTouch},
        {"RubberBand R2",
         [](const Stereo& x, double t) {
             return rubberBand(x, t, RB::OptionEngineFaster | RB::OptionTransientsSmooth);
         }},
        {"RubberBand R3", [](const Stereo& x, double t) { return rubberBand(x, t, RB::OptionEngineFiner); }},
    };

    std::printf(
        "Gehaltene Akkorde, %.0f Hz, ein Thread je Dehner; Artefakt = Energie neben den Teiltönen\n"
        "des Originals (±2 Hz), in dB unter der gesamten; Knack = größte zweite Differenz / Original.\n\n",
        fs);
    std::printf("%-16s %6s  %-14s %9s %8s %7s %9s\n", "Material", "Tempo", "Dehner", "Artefakt", "Pegel",
                "Knack", "ms/s");
    std::map<std::string, std::vector<double>> artefakte, zeiten;
    std::map<std::string, std::vector<double>> artefakteKern; // 0.9 and 1.1 only
    for (const Material& m : material) {
        const auto grund =
            teilton::messe(m.x.l.data() + static_cast<std::size_t>(messAb * fs),
                           m.x.l.data() + static_cast<std::size_t>(messAb * fs), messLaenge, fs);
        for (double t : tempi) {
            for (const auto& [name, f] : dehner) {
                const Zeile z = auswerten(m, f(m.x, t));
                if (!z.gueltig) {
                    std::printf("%-16s %6.2f  %-14s %9s\n", m.name.c_str(), t, name.c_str(), "–");
                    continue;
                }
                std::printf("%-16s %6.2f  %-14s %9.1f %8.2f %7.2f %9.2f\n", m.name.c_str(), t, name.c_str(),
                            z.artefakt, z.pegel, z.knack, z.msProSekunde);
                artefakte[name].push_back(z.artefakt);
                zeiten[name].push_back(z.msProSekunde);
                if (t == 0.9 || t == 1.1) artefakteKern[name].push_back(z.artefakt);
            }
        }
        std::printf("%-16s         (Grundrauschen des Originals %.1f dB)\n\n", m.name.c_str(), grund.grundDb);
    }

    const auto mittel = [](const std::vector<double>& v) {
        double s = 0;
        for (double x : v)
            s += x;
        return v.empty() ? 0.0 : s / static_cast<double>(v.size());
    };
    const auto schlechtest = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    };
    const double stZeit = mittel(zeiten["SoundTouch"]);
    std::printf(
        "Zusammenfassung (Artefakt: Mittel / schlechtester Fall; bei 0,9 und 1,1 schlechtester Fall)\n");
    for (const auto& [name, f] : dehner) {
        (void)f;
        std::printf(
            "%-14s Artefakt %6.1f / %6.1f dB, 0,9/1,1: %6.1f dB   Zeit %7.2f ms/s = %5.2f × SoundTouch\n",
            name.c_str(), mittel(artefakte[name]), schlechtest(artefakte[name]),
            schlechtest(artefakteKern[name]), mittel(zeiten[name]),
            stZeit > 0 ? mittel(zeiten[name]) / stZeit : 0.0);
    }
    return 0;
}
