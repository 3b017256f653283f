// Beat timing and held chords stretched by both of our stretchers (the
// chain's live one and the deck's) and by SoundTouch, Rubber Band (its
// default engine and its finer one) and sox (where installed), each on one
// thread, on the same material in the same run.
//
// Beat timing: a click on every beat, alone and then over a held pad; per
// tempo (0.92 … 1.08) and stretcher how far the clicks come out from where
// the tempo puts them, the artefacts of the pad under them and the time.
//
// Held chords: printed per chord and tempo: the energy off
// the original's partials ("Artefakt", dB, lower is cleaner), the output
// level against the original, the click factor (largest second difference
// against the original's; near 1 means no steps at splice points) and the
// time per second of output.
//
// Material: synthetic chords (pure and with harmonics) and real sustained
// instruments of the General MIDI sound font played by libfluidsynth.
//
// Stems: the deck with four stems (clicks, bass, pad, a sung note) solo and
// muted, each form the stems are held in by this build, beside the peers
// fed the very mix the deck makes of the same stems at the same gains:
// beat timing, artefacts of what is held, clicks, peak and time.
//
// Usage: dehnung_bench [--kurz] [--nur-soundtouch] [--material NAME] [--tempo T]
//                      [--nur-schlaege | --ohne-schlaege] [--pad-pegel G]
//                      [--nur-stems | --ohne-stems]
//   --kurz: synthetic chords at 0.9 and 1.1 only; --nur-soundtouch: without
//   Rubber Band and sox; --material: only the materials whose name holds NAME;
//   --tempo: only this tempo (held chords); --nur-schlaege / --ohne-schlaege:
//   only / without the beat timing; --pad-pegel G: the pad G times as loud;
//   --nur-stems / --ohne-stems: only / without the deck with stems.

#include "main/ki/SPlayerStems.h"
#include "main/klang/STempoDehner.h"
#include "main/player/SPlayerDeck.h"
#include "main/player/SPlayerTitel.h"
#include "tests/hilfe/SchlagZeit.h"
#include "tests/hilfe/TeiltonArtefakt.h"

#include <fluidsynth.h>
#include <rubberband/RubberBandStretcher.h>
#include <soundtouch/SoundTouch.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The newer stem code's builder; the older code has none (see macheStems).
class SPlayerStemsBau;

namespace {

constexpr double fs = SPlayerTitel::abtastrate; // the deck's rate; everything runs at it
constexpr int block = 512;
constexpr double eingangSekunden = 12.0;
constexpr double messAb = 4.0;      // the analysed output starts this far after the stretcher's delay
constexpr int messLaenge = 1 << 17; // about 3 s
const char* const soundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

struct Material {
    std::string name;
    teilton::Akkord x;
};

using Stereo = teilton::Akkord;

// ---- material

std::vector<Material> synthetisch() {
    std::vector<Material> m;
    for (const auto& a : teilton::vergleichsAkkorde())
        m.push_back({a.name, teilton::akkord(a.noten, a.obertoene, fs, eingangSekunden)});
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

// ---- stretchers: each turns the material into enough output to analyse
// from `messAb` after its own delay. The analysed stretch thus reads the same
// part of the original from every stretcher (an instrument's sound is not
// quite the same after 2 s as after 4 s, and the chain's live stretcher runs
// 2 s behind its input).

struct Lauf {
    Stereo aus;
    double verzoegerung = 0.0; // seconds of output before the input's start comes out
    double sekunden = 0.0;
    bool gueltig = true;
};

// ganz > 0: that many seconds of output past the delay instead of what the
// held-chord measurement needs.
using Dehner = std::function<Lauf(const Stereo&, double tempo, double ganz)>;

// CPU time of this thread, so other work on the machine does not count.
double cpuSekunden() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Every stretcher is built before the clock starts; only the work is timed.
template <class F> double gestoppt(F&& f) {
    const double a = cpuSekunden();
    f();
    return cpuSekunden() - a;
}

std::size_t ausgabeFrames(double verzoegerung, double ganz) {
    const auto n = ganz > 0.0 ? static_cast<std::size_t>((verzoegerung + ganz) * fs)
                              : static_cast<std::size_t>((messAb + verzoegerung) * fs) + messLaenge + block;
    return (n + block - 1) / block * block;
}

Lauf kette(const Stereo& x, double tempo, double ganz, double grund = 2.0, double ober = 4.0) {
    Lauf lauf;
    if (tempo < STempoDehner::tempoMin - 1e-9 || tempo > STempoDehner::tempoMax + 1e-9) {
        lauf.gueltig = false;
        return lauf;
    }
    STempoDehner d(static_cast<float>(fs), grund, 0.15, ober);
    d.setzeTempoFaktor(tempo);
    // The output at c reads the input at t·c − delay.
    lauf.verzoegerung = d.grundVerzoegerung() / tempo;
    const std::size_t frames = ausgabeFrames(lauf.verzoegerung, ganz);
    if (frames > x.l.size()) {
        lauf.gueltig = false;
        return lauf;
    }
    lauf.aus.l.assign(x.l.begin(), x.l.begin() + static_cast<std::ptrdiff_t>(frames));
    lauf.aus.r.assign(x.r.begin(), x.r.begin() + static_cast<std::ptrdiff_t>(frames));
    lauf.sekunden = gestoppt([&] {
        for (std::size_t i = 0; i < frames; i += block)
            d.prozess(lauf.aus.l.data() + i, lauf.aus.r.data() + i, block);
    });
    return lauf;
}

// With stems, the deck plays them at the gains g (set before it starts, so
// they have reached them after the first few grains).
Lauf deckMitStems(const std::shared_ptr<SPlayerTitel>& t, const std::shared_ptr<SPlayerStems>& stems,
                  const std::array<float, 4>& g, double tempo, double ganz) {
    SPlayerDeck d;
    d.laden(t);
    if (stems) {
        d.setzeStems(stems);
        for (int s = 0; s < 4; ++s)
            d.setzeStemGain(s, g[static_cast<std::size_t>(s)]);
    }
    d.setzeTempoSofort(tempo);
    d.abspielen();
    Lauf lauf;
    const std::size_t frames = ausgabeFrames(0.0, ganz);
    lauf.aus.l.resize(frames);
    lauf.aus.r.resize(frames);
    lauf.sekunden = gestoppt([&] {
        for (std::size_t i = 0; i < frames; i += block)
            d.render(lauf.aus.l.data() + i, lauf.aus.r.data() + i, block);
    });
    return lauf;
}

Lauf deck(const Stereo& x, double tempo, double ganz) {
    return deckMitStems(std::make_shared<SPlayerTitel>(x.l, x.r), nullptr, {}, tempo, ganz);
}

Lauf soundTouch(const Stereo& x, double tempo, double ganz) {
    Lauf lauf;
    std::vector<float> ein(2 * block), aus(2 * 8192);
    soundtouch::SoundTouch st;
    st.setSampleRate(static_cast<unsigned>(fs));
    st.setChannels(2);
    st.setTempo(tempo);
    // Its initial latency counts in input samples.
    lauf.verzoegerung = st.getSetting(SETTING_INITIAL_LATENCY) / fs / tempo;
    const std::size_t ausgabeFrames = ::ausgabeFrames(lauf.verzoegerung, ganz);
    lauf.aus.l.reserve(ausgabeFrames + 8192);
    lauf.aus.r.reserve(ausgabeFrames + 8192);
    lauf.sekunden = gestoppt([&] {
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

Lauf rubberBand(const Stereo& x, double tempo, double ganz,
                RubberBand::RubberBandStretcher::Options maschine) {
    using RB = RubberBand::RubberBandStretcher;
    Lauf lauf;
    std::vector<float> al(16384), ar(16384);
    RB rb(static_cast<std::size_t>(fs), 2, RB::OptionProcessRealTime | RB::OptionThreadingNever | maschine,
          1.0 / tempo);
    rb.setMaxProcessSize(block);
    lauf.verzoegerung = static_cast<double>(rb.getStartDelay()) / fs;
    const std::size_t ausgabeFrames = ::ausgabeFrames(lauf.verzoegerung, ganz);
    lauf.aus.l.reserve(ausgabeFrames + 16384);
    lauf.aus.r.reserve(ausgabeFrames + 16384);
    lauf.sekunden = gestoppt([&] {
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

// sox's tempo effect (WSOLA) as a separate process on raw float files; its
// CPU time is that of the finished child. Invalid without a sox binary.
Lauf sox(const Stereo& x, double tempo, double ganz) {
    Lauf lauf;
    lauf.gueltig = false;
    const std::string basis = "/tmp/dehnung-bench-" + std::to_string(getpid());
    const std::string ein = basis + "-ein.f32", aus = basis + "-aus.f32";
    {
        std::vector<float> z(2 * x.l.size());
        for (std::size_t i = 0; i < x.l.size(); ++i) {
            z[2 * i] = x.l[i];
            z[2 * i + 1] = x.r[i];
        }
        std::FILE* f = std::fopen(ein.c_str(), "wb");
        if (!f) return lauf;
        std::fwrite(z.data(), sizeof(float), z.size(), f);
        std::fclose(f);
    }
    const std::string rate = std::to_string(static_cast<int>(fs));
    char t[32];
    std::snprintf(t, sizeof t, "%.6f", tempo);
    std::vector<std::string> args = {"sox", "-q", "-t",  "f32", "-r",    rate, "-c", "2",
                                     ein,   "-t", "f32", aus,   "tempo", "-m", t};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    rusage vorher{}, nachher{};
    getrusage(RUSAGE_CHILDREN, &vorher);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sox", nullptr, nullptr, argv.data(), environ) != 0) {
        std::remove(ein.c_str());
        return lauf;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    getrusage(RUSAGE_CHILDREN, &nachher);
    const auto sek = [](const rusage& r) {
        return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
               1e-6 * static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
    };
    lauf.sekunden = sek(nachher) - sek(vorher);
    std::remove(ein.c_str());
    std::FILE* f = std::fopen(aus.c_str(), "rb");
    if (!f || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (f) std::fclose(f);
        std::remove(aus.c_str());
        return lauf;
    }
    std::vector<float> z(2 * 65536);
    std::size_t k;
    while ((k = std::fread(z.data(), 2 * sizeof(float), 65536, f)) > 0)
        for (std::size_t i = 0; i < k; ++i) {
            lauf.aus.l.push_back(z[2 * i]);
            lauf.aus.r.push_back(z[2 * i + 1]);
        }
    std::fclose(f);
    std::remove(aus.c_str());
    lauf.gueltig = lauf.aus.l.size() >= ausgabeFrames(0.0, ganz);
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
    const auto abAus = static_cast<std::size_t>((messAb + lauf.verzoegerung) * fs);
    // The original is steady, so any stretch of it serves as the reference.
    const float* original = m.x.l.data() + ab;
    const float* gedehnt = lauf.aus.l.data() + abAus;
    const auto e = teilton::messe(original, gedehnt, messLaenge, fs);
    z.artefakt = e.artefaktDb;
    z.pegel = e.pegelDb;
    z.knack = teilton::knackFaktor(original, gedehnt, messLaenge);
    z.msProSekunde = 1000.0 * lauf.sekunden / (static_cast<double>(lauf.aus.l.size()) / fs);
    return z;
}

// ---- beat timing: a click on every beat, first alone, then over a held pad.
// Every stretcher gets the whole track (with silence after it to flush) and
// is judged by where each click comes out against where its tempo and
// declared delay put it.

void schlagZeiten(std::vector<std::pair<std::string, Dehner>> dehner, float padPegel) {
    // The chain's stretcher with room for the whole track: slower builds up
    // its delay, faster eats into it.
    for (auto& [name, f] : dehner)
        if (name == "Kette")
            f = [](const Stereo& x, double t, double g) {
                return t < 1.0 ? kette(x, t, g, 0.5, 6.0) : kette(x, t, g, 5.0, 6.0);
            };
    constexpr double bpm = 123.0;
    constexpr int allein = 32, mitPad = 32;
    const schlagzeit::Spur spur = schlagzeit::spur(fs, bpm, allein, mitPad, padPegel);
    Stereo x;
    x.l = spur.l;
    x.r = spur.r;
    const double sekunden = static_cast<double>(x.l.size()) / fs;
    // Room for the slowest tempo and the longest delay.
    x.l.resize(x.l.size() + static_cast<std::size_t>((sekunden * 0.1 + 5.0) * fs), 0.0f);
    x.r.resize(x.l.size(), 0.0f);
    const auto schlaegeEin = schlagzeit::einsaetze(spur.l.data(), spur.l.size(), fs);
    std::printf(
        "Schlagzeit: Klick (5 kHz) auf jedem Schlag, %.0f BPM, %d Schläge allein, dann %d über einem\n"
        "gehaltenen Am7 (Teiltöne unter 2 kHz); %zu Klicks im Original erkannt. Abweichung jedes Klicks\n"
        "der Ausgabe von seinem Platz nach Tempo und erklärter Verzögerung, in ms: größte |Abw.|, Mittel,\n"
        "Standardabweichung, Anteil über 5 ms; fehlend/überzählig; Pad dB: Artefakt des Pads unter den "
        "Klicks\n"
        "(wie bei den gehaltenen Akkorden, unter 2,5 kHz, gegen das Pad allein); Zeit in ms je Sekunde "
        "Ausgabe.\n"
        "Wer mehr Verzögerung hat als er erklärt: der Median der Abweichung der Klicks allein (Lat.) wird\n"
        "bei allen abgezogen; wo er nicht null ist, liegen die Schläge insgesamt um so viel daneben.\n\n",
        bpm, allein, mitPad, schlaegeEin.size());
    std::printf("%5s %-14s | %7s | %25s | %36s | %6s | %9s\n", "Tempo", "Dehner", "Lat.",
                "allein: größte/Mittel/sd", "mit Pad: größte/Mittel/sd/über 5 ms", "Pad dB", "ms/s");
    for (const double t : {0.92, 0.984, 1.016, 1.08}) {
        for (const auto& [name, f] : dehner) {
            const Lauf lauf = f(x, t, sekunden / t + 0.5);
            if (!lauf.gueltig) {
                std::printf("%5.3f %-14s |       – |\n", t, name.c_str());
                continue;
            }
            const auto ist = schlagzeit::einsaetze(lauf.aus.l.data(), lauf.aus.l.size(), fs);
            std::vector<double> sollA, sollP;
            for (double e : schlaegeEin)
                (e < spur.padAb ? sollA : sollP).push_back(lauf.verzoegerung * fs + e / t);
            const double lat = schlagzeit::versatz(sollA, ist);
            for (auto* v : {&sollA, &sollP})
                for (double& s : *v)
                    s += lat;
            const auto a = schlagzeit::vergleiche(sollA, ist, fs);
            const auto p = schlagzeit::vergleiche(sollP, ist, fs);
            const auto sa = schlagzeit::statistik(a.ms), sp = schlagzeit::statistik(p.ms);
            // The pad under the clicks, below 2.5 kHz (where the clicks hardly reach),
            // against the pad alone, from the middle of its part.
            const double padMitte = spur.padAb + 0.5 * (static_cast<double>(spur.l.size()) - spur.padAb);
            const auto vonEin = static_cast<std::size_t>(padMitte - spur.padAb - messLaenge / 2.0 * t);
            const auto vonAus =
                static_cast<std::size_t>(lauf.verzoegerung * fs + lat + padMitte / t - messLaenge / 2.0);
            double padArtefakt = 0.0;
            if (vonAus + messLaenge <= lauf.aus.l.size() && vonEin + messLaenge <= spur.pad.size()) {
                const auto e = teilton::messe(spur.pad.data() + vonEin, lauf.aus.l.data() + vonAus,
                                              messLaenge, fs, 2.0, 2500.0);
                padArtefakt = e.artefaktDb;
            }
            // A click matched to neither part is extra.
            const int ueber = static_cast<int>(ist.size()) - (sa.zahl + sp.zahl);
            std::printf("%5.3f %-14s | %7.2f | %7.2f %7.2f %7.2f   | %7.2f %7.2f %7.2f %5.0f %% %2d/%-2d | "
                        "%6.1f | %9.2f\n",
                        t, name.c_str(), 1000.0 * lat / fs, sa.groesste, sa.mittel, sa.sd, sp.groesste,
                        sp.mittel, sp.sd, sp.ueber5, a.fehlend + p.fehlend, ueber, padArtefakt,
                        1000.0 * lauf.sekunden / (static_cast<double>(lauf.aus.l.size()) / fs));
        }
    }
    std::printf("\n");
}

// ---- the deck with stems. The older stem code held floats written through
// zeiger(); the newer one takes them through SPlayerStemsBau and holds 16
// bits, "other" as the track's remainder or not. This bench builds against
// either and runs the same cases in each form the build has.

template <class S> struct StemsBau { using Typ = SPlayerStemsBau; };
template <class S>
concept StemsAlsGleitkomma = requires(S& s) {
    { s.zeiger(0, 0) } -> std::same_as<float*>;
};

enum class StemForm { gleitkomma, vier, rest };

const char* formName(StemForm f) {
    switch (f) {
    case StemForm::gleitkomma:
        return "32-bit-Gleitkomma";
    case StemForm::vier:
        return "vier in 16 Bit (aus dem Stem-Cache)";
    case StemForm::rest:
        return "16 Bit, Harmonie als Rest der Spur (getrennt)";
    }
    return "";
}

template <class S = SPlayerStems> std::vector<StemForm> stemFormen() {
    if constexpr (StemsAlsGleitkomma<S>)
        return {StemForm::gleitkomma};
    else
        return {StemForm::vier, StemForm::rest};
}

// teile: drums, bass, other, vocals; titel: the track (their sum).
template <class S = SPlayerStems>
std::shared_ptr<S> macheStems(const std::array<Stereo, 4>& teile, StemForm form,
                              const std::shared_ptr<SPlayerTitel>& titel) {
    const auto n = static_cast<std::int64_t>(teile[0].l.size());
    if constexpr (StemsAlsGleitkomma<S>) {
        auto s = std::make_shared<S>(n);
        for (int st = 0; st < 4; ++st) {
            const Stereo& x = teile[static_cast<std::size_t>(st)];
            std::copy(x.l.begin(), x.l.end(), s->zeiger(st, 0));
            std::copy(x.r.begin(), x.r.end(), s->zeiger(st, 1));
        }
        return s;
    } else {
        typename StemsBau<S>::Typ bau(n);
        for (int st = 0; st < 4; ++st) {
            const Stereo& x = teile[static_cast<std::size_t>(st)];
            std::copy(x.l.begin(), x.l.end(), bau.zeiger(st, 0));
            std::copy(x.r.begin(), x.r.end(), bau.zeiger(st, 1));
        }
        return form == StemForm::rest ? bau.fertig(SStemTitel::von(titel)) : bau.fertig();
    }
}

// The deck's stem mix of the whole track, sample for sample the sum it
// builds per grain: what the peers are given.
template <class S> Stereo stemMischung(const S& s, const std::array<float, 4>& g) {
    Stereo m;
    const auto n = static_cast<std::size_t>(s.frames());
    m.l.assign(n, 0.0f);
    m.r.assign(n, 0.0f);
    for (int k = 0; k < 2; ++k) {
        float* aus = (k == 0 ? m.l : m.r).data();
        for (int st = 0; st < 4; ++st) {
            const float gs = g[static_cast<std::size_t>(st)];
            if constexpr (StemsAlsGleitkomma<S>) {
                const float* q = s.zeiger(st, k);
                for (std::size_t i = 0; i < n; ++i)
                    aus[i] += gs * q[i];
            } else {
                s.zeile(st, k).addiere(gs, aus, static_cast<std::int64_t>(n));
            }
        }
    }
    return m;
}

// Four stems of one track: clicks on every beat (drums), a held A1 (bass),
// the beat timing's held Am7 (other) and a sung E4 (vocals), the held ones
// all below 2 kHz, swelling in and dying away over 50 ms; the track peaks at 0.8. Then silence for the
// stretchers to flush.
struct StemSpur {
    std::array<Stereo, 4> teile;
    std::size_t frames = 0; // before the silence
};

StemSpur stemSpur(double bpm, int schlaege) {
    const double periode = fs * 60.0 / bpm;
    const double sekunden = (schlaege + 1) * periode / fs;
    StemSpur s;
    s.teile[1] = teilton::akkord({{55.0, 0.15}}, 6, fs, sekunden);
    s.teile[2] = teilton::akkord(
        {{110.0, 0.12}, {130.81, 0.08}, {164.81, 0.08}, {196.0, 0.08}, {220.0, 0.06}}, 8, fs, sekunden);
    s.teile[3] = teilton::akkord({{329.63, 0.1}}, 5, fs, sekunden);
    s.frames = s.teile[1].l.size();
    const auto ein = static_cast<std::size_t>(0.05 * fs);
    for (int st = 1; st < 4; ++st)
        for (auto* k : {&s.teile[static_cast<std::size_t>(st)].l, &s.teile[static_cast<std::size_t>(st)].r})
            for (std::size_t i = 0; i < s.frames; ++i)
                (*k)[i] *= static_cast<float>(std::min({i, s.frames - i, ein})) / static_cast<float>(ein);
    Stereo& d = s.teile[0];
    d.l.assign(s.frames, 0.0f);
    d.r = d.l;
    for (int k = 0; k < schlaege; ++k) {
        schlagzeit::klickAuf(d.l, (0.25 + k) * periode, 0.5f, fs);
        schlagzeit::klickAuf(d.r, (0.25 + k) * periode, 0.45f, fs);
    }
    float spitze = 0.0f;
    for (std::size_t i = 0; i < s.frames; ++i)
        for (int k = 0; k < 2; ++k) {
            float x = 0.0f;
            for (const Stereo& t : s.teile)
                x += (k == 0 ? t.l : t.r)[i];
            spitze = std::max(spitze, std::abs(x));
        }
    const auto rest = static_cast<std::size_t>((sekunden * 0.1 + 5.0) * fs);
    for (Stereo& t : s.teile) {
        for (auto* k : {&t.l, &t.r}) {
            for (float& x : *k)
                x *= 0.8f / spitze;
            k->resize(s.frames + rest, 0.0f);
        }
    }
    return s;
}

double dBFS(double x) {
    return 20.0 * std::log10(std::max(x, 1e-12));
}

struct StemFall {
    const char* name;
    std::optional<std::array<float, 4>> g; // drums, bass, other, vocals; none: the deck without stems
};

struct StemSumme {
    std::vector<double> zeit, halt;
    double schlag = 0.0;
};

void stemDehnung(bool mitPeers) {
    using RB = RubberBand::RubberBandStretcher;
    constexpr double bpm = 123.0;
    constexpr int schlaege = 40;
    const StemSpur spur = stemSpur(bpm, schlaege);
    const double sekunden = static_cast<double>(spur.frames) / fs;
    Stereo summe;
    summe.l.assign(spur.teile[0].l.size(), 0.0f);
    summe.r = summe.l;
    for (const Stereo& t : spur.teile)
        for (std::size_t i = 0; i < summe.l.size(); ++i) {
            summe.l[i] += t.l[i];
            summe.r[i] += t.r[i];
        }
    const auto titel = std::make_shared<SPlayerTitel>(summe.l, summe.r);

    using PeerDehner = std::function<Lauf(const Stereo&, double, double)>;
    std::vector<std::pair<std::string, PeerDehner>> peers = {{"SoundTouch", soundTouch}};
    if (mitPeers) {
        peers.emplace_back("RubberBand R2", [](const Stereo& x, double t, double g) {
            return rubberBand(x, t, g, RB::OptionEngineFaster);
        });
        peers.emplace_back("RubberBand R3", [](const Stereo& x, double t, double g) {
            return rubberBand(x, t, g, RB::OptionEngineFiner);
        });
    }
    const StemFall faelle[] = {
        {"ohne Stems", std::nullopt},
        {"ohne Gesang", std::array<float, 4>{1, 1, 1, 0}},
        {"ohne Schlagzeug", std::array<float, 4>{0, 1, 1, 1}},
        {"nur Schlagzeug", std::array<float, 4>{1, 0, 0, 0}},
        {"nur Harmonie", std::array<float, 4>{0, 0, 1, 0}},
        {"Regler gemischt", std::array<float, 4>{1.25f, 0.5f, 0.75f, 1.5f}},
    };

    std::printf(
        "Deck mit Stems: Klicks (Schlagzeug), A1 (Bass), Am7 (Harmonie), E4 (Gesang), %.0f BPM,\n"
        "%d Schläge, Spur = Summe, Spitze 0,8. Die Peers bekommen genau die Mischung, die das Deck aus\n"
        "denselben Stems mit denselben Gains bildet, ein Thread je Dehner; ihre Zeit enthält das Mischen\n"
        "je gelesenem Frame. Probe: das Deck bei Tempo 1 gegen diese Mischung (ab 0,5 s, nach dem Anlauf\n"
        "der Gains). Schläge wie oben (gegen die Klicks der Mischung); Halt dB: Artefakt des Gehaltenen\n"
        "(Bass, Harmonie, Gesang mit ihren Gains) gegen es allein, mit Klicks unter 2,5 kHz; Pegel dB dazu;\n"
        "Knack nur ohne Klicks; Spitze: größter Betrag der Ausgabe in dBFS / Abtastwerte ab 1,0.\n\n",
        bpm, schlaege);
    std::map<std::string, StemSumme> summen;
    bool ohneStemsGelaufen = false;
    for (const StemForm form : stemFormen()) {
        const auto stems = macheStems(spur.teile, form, titel);
        std::printf("Form: %s, %.1f Bytes je Frame\n", formName(form),
                    static_cast<double>(stems->bytes()) / static_cast<double>(stems->frames()));
        for (const StemFall& fall : faelle) {
            if (!fall.g && ohneStemsGelaufen) continue;
            const std::array<float, 4> g = fall.g.value_or(std::array<float, 4>{1, 1, 1, 1});
            const auto st = fall.g ? stems : nullptr;
            // The peers are timed with the deck's share of the work: the mix,
            // per frame of input they read.
            Stereo mischung;
            const double mischSekunden =
                gestoppt([&] { mischung = fall.g ? stemMischung(*stems, g) : summe; });
            const double mischJeFrame = fall.g ? mischSekunden / static_cast<double>(mischung.l.size()) : 0.0;
            Stereo gehalten;
            gehalten.l.assign(spur.frames, 0.0f);
            for (int s = 1; s < 4; ++s)
                for (std::size_t i = 0; i < spur.frames; ++i)
                    gehalten.l[i] +=
                        g[static_cast<std::size_t>(s)] * spur.teile[static_cast<std::size_t>(s)].l[i];
            const bool halt = g[1] + g[2] + g[3] > 0.0f;
            const bool klicks = g[0] > 0.0f;
            double eingangSpitze = 0.0;
            for (const auto* k : {&mischung.l, &mischung.r})
                for (float x : *k)
                    eingangSpitze = std::max(eingangSpitze, static_cast<double>(std::abs(x)));
            // The check: at tempo 1 the deck plays what the peers get.
            const Lauf probe = deckMitStems(titel, st, g, 1.0, sekunden);
            double probeMax = 0.0;
            for (int k = 0; k < 2; ++k) {
                const auto& a = k == 0 ? probe.aus.l : probe.aus.r;
                const auto& b = k == 0 ? mischung.l : mischung.r;
                for (auto i = static_cast<std::size_t>(0.5 * fs); i < spur.frames; ++i)
                    probeMax = std::max(probeMax, static_cast<double>(std::abs(a[i] - b[i])));
            }
            std::printf(
                "  %s: Eingang Spitze %.1f dBFS; Probe Tempo 1: Deck − Mischung höchstens %.1f dBFS\n",
                fall.name, dBFS(eingangSpitze), dBFS(probeMax));
            std::printf("  %5s %-14s | %7s | %31s | %6s %6s %5s | %13s | %7s\n", "Tempo", "Dehner", "Lat.",
                        "Schläge: größte/Mittel/sd/>5ms", "Halt", "Pegel", "Knack", "Spitze", "ms/s");
            const auto klickeEin = schlagzeit::einsaetze(mischung.l.data(), spur.frames, fs);
            for (const double t : {0.92, 0.984, 1.08}) {
                const double ganz = sekunden / t + 0.5;
                std::vector<std::pair<std::string, Lauf>> laeufe;
                laeufe.emplace_back("Deck", deckMitStems(titel, st, g, t, ganz));
                for (const auto& [name, f] : peers) {
                    Lauf lauf = f(mischung, t, ganz);
                    lauf.sekunden += mischJeFrame * t * static_cast<double>(lauf.aus.l.size());
                    laeufe.emplace_back(name, std::move(lauf));
                }
                for (const auto& [name, lauf] : laeufe) {
                    if (!lauf.gueltig) {
                        std::printf("  %5.3f %-14s |       – |\n", t, name.c_str());
                        continue;
                    }
                    const double msS = 1000.0 * lauf.sekunden / (static_cast<double>(lauf.aus.l.size()) / fs);
                    double lat = 0.0;
                    std::printf("  %5.3f %-14s |", t, name.c_str());
                    if (klicks) {
                        const auto ist = schlagzeit::einsaetze(lauf.aus.l.data(), lauf.aus.l.size(), fs);
                        std::vector<double> soll;
                        for (double e : klickeEin)
                            soll.push_back(lauf.verzoegerung * fs + e / t);
                        lat = schlagzeit::versatz(soll, ist);
                        for (double& x : soll)
                            x += lat;
                        const auto a = schlagzeit::vergleiche(soll, ist, fs);
                        const auto sa = schlagzeit::statistik(a.ms);
                        std::printf(" %7.2f | %6.2f %6.2f %5.2f %3.0f %% %2d/%-2d |", 1000.0 * lat / fs,
                                    sa.groesste, sa.mittel, sa.sd, sa.ueber5, a.fehlend, a.ueberzaehlig);
                        summen[std::string(formName(form)) + "|" + name].schlag =
                            std::max(summen[std::string(formName(form)) + "|" + name].schlag, sa.groesste);
                    } else {
                        std::printf(" %7s | %31s |", "", "");
                    }
                    if (halt) {
                        const double mitte = 0.5 * static_cast<double>(spur.frames);
                        const auto vonEin = static_cast<std::size_t>(mitte - messLaenge / 2.0);
                        const auto vonAus = static_cast<std::size_t>(
                            std::max(lauf.verzoegerung * fs + lat + mitte / t - messLaenge / 2.0, 0.0));
                        if (vonAus + messLaenge <= lauf.aus.l.size()) {
                            const auto e =
                                teilton::messe(gehalten.l.data() + vonEin, lauf.aus.l.data() + vonAus,
                                               messLaenge, fs, 2.0, klicks ? 2500.0 : 0.0);
                            std::printf(" %6.1f %6.1f", e.artefaktDb, e.pegelDb);
                            if (!klicks)
                                std::printf(" %5.2f",
                                            teilton::knackFaktor(gehalten.l.data() + vonEin,
                                                                 lauf.aus.l.data() + vonAus, messLaenge));
                            else
                                std::printf(" %5s", "");
                            summen[std::string(formName(form)) + "|" + name].halt.push_back(e.artefaktDb);
                        } else {
                            std::printf(" %6s %6s %5s", "–", "–", "");
                        }
                    } else {
                        std::printf(" %6s %6s %5s", "", "", "");
                    }
                    double spitze = 0.0;
                    int voll = 0;
                    for (const auto* k : {&lauf.aus.l, &lauf.aus.r})
                        for (float x : *k) {
                            spitze = std::max(spitze, static_cast<double>(std::abs(x)));
                            if (std::abs(x) >= 1.0f) ++voll;
                        }
                    std::printf(" | %6.1f / %4d | %7.2f\n", dBFS(spitze), voll, msS);
                    summen[std::string(formName(form)) + "|" + name].zeit.push_back(msS);
                }
            }
            if (!fall.g) ohneStemsGelaufen = true;
        }
        std::printf("\n");
    }
    const auto mittel = [](const std::vector<double>& v) {
        double s = 0;
        for (double x : v)
            s += x;
        return v.empty() ? 0.0 : s / static_cast<double>(v.size());
    };
    std::printf("Zusammenfassung Stems (alle Fälle der Form, \"ohne Stems\" bei der ersten): Halt-Artefakt "
                "Mittel; größte\nSchlagabweichung; Zeit, und Zeit je SoundTouch derselben Form\n");
    for (const StemForm form : stemFormen()) {
        const std::string f = formName(form);
        const double st = mittel(summen[f + "|SoundTouch"].zeit);
        for (const std::string name : {"Deck", "SoundTouch", "RubberBand R2", "RubberBand R3"}) {
            if (!summen.count(f + "|" + name)) continue;
            const StemSumme& z = summen[f + "|" + name];
            std::printf("%-46s %-14s %6.1f dB  %6.2f ms  %7.2f ms/s = %6.2f × SoundTouch\n", f.c_str(),
                        name.c_str(), mittel(z.halt), z.schlag, mittel(z.zeit),
                        st > 0 ? mittel(z.zeit) / st : 0.0);
        }
    }
    std::printf("\n");
}
} // namespace

int main(int argc, char** argv) {
    bool kurz = false, ohnePeers = false, nurSchlaege = false, ohneSchlaege = false, nurStems = false,
         ohneStems = false;
    float padPegel = 1.0f;
    std::string nur;
    double nurTempo = 0.0;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--kurz") == 0) kurz = true;
        if (std::strcmp(argv[a], "--nur-schlaege") == 0) nurSchlaege = true;
        if (std::strcmp(argv[a], "--pad-pegel") == 0 && a + 1 < argc)
            padPegel = static_cast<float>(std::atof(argv[++a]));
        if (std::strcmp(argv[a], "--ohne-schlaege") == 0) ohneSchlaege = true;
        if (std::strcmp(argv[a], "--nur-stems") == 0) nurStems = true;
        if (std::strcmp(argv[a], "--ohne-stems") == 0) ohneStems = true;
        if (std::strcmp(argv[a], "--nur-soundtouch") == 0) ohnePeers = true;
        if (std::strcmp(argv[a], "--material") == 0 && a + 1 < argc) nur = argv[++a];
        if (std::strcmp(argv[a], "--tempo") == 0 && a + 1 < argc) nurTempo = std::atof(argv[++a]);
    }
    if (!ohneStems) stemDehnung(!ohnePeers);
    if (nurStems) return 0;
    std::vector<Material> material = synthetisch();
    if (!kurz) {
        const std::vector<std::pair<std::string, int>> instrumente = {
            {"Kirchenorgel", 19}, {"Streicher", 48}, {"Chor", 52},
            {"Flächenklang", 89}, {"Akkordeon", 21}, {"Klavier", 0}};
        for (const auto& [name, programm] : instrumente) {
            // C major with the fifth below: C3 G3 C4 E4 G4.
            if (auto x = fluid(name, programm, {48, 55, 60, 64, 67}))
                material.push_back(std::move(*x));
            else
                std::printf("(%s: Soundfont %s fehlt, übersprungen)\n", name.c_str(), soundFont);
        }
    }
    if (!nur.empty())
        std::erase_if(material, [&](const Material& m) { return m.name.find(nur) == std::string::npos; });
    const std::vector<double> tempi = nurTempo > 0.0 ? std::vector<double>{nurTempo}
                                      : kurz         ? std::vector<double>{0.9, 1.1}
                                                     : std::vector<double>{0.9, 0.95, 1.05, 1.1};
    using RB = RubberBand::RubberBandStretcher;
    std::vector<std::pair<std::string, Dehner>> dehner = {
        {"Kette", [](const Stereo& x, double t, double g) { return kette(x, t, g); }},
        {"Deck", deck},
        {"SoundTouch", soundTouch},
    };
    if (!ohnePeers) {
        // R2 with its default options (the engine it picks by itself), R3 its finer one.
        dehner.emplace_back("RubberBand R2", [](const Stereo& x, double t, double g) {
            return rubberBand(x, t, g, RB::OptionEngineFaster);
        });
        dehner.emplace_back("RubberBand R3", [](const Stereo& x, double t, double g) {
            return rubberBand(x, t, g, RB::OptionEngineFiner);
        });
        if (std::system("command -v sox >/dev/null 2>&1") == 0) dehner.emplace_back("sox", sox);
    }
    if (!ohneSchlaege) schlagZeiten(dehner, padPegel);
    if (nurSchlaege) return 0;

    std::printf(
        "Gehaltene Akkorde, %.0f Hz, ein Thread je Dehner (CPU-Zeit des Threads, ohne Aufbau).\n"
        "Artefakt = Energie neben den Teiltönen des Originals (±2 Hz) in dB unter der gesamten, links,\n"
        "ab %.0f s nach der Verzögerung des Dehners über %.1f s, für jeden dasselbe Maß; Knack = größte\n"
        "zweite"
        " Differenz / Original (beide auf ihren Effektivwert bezogen); Zeit in ms je Sekunde Ausgabe.\n\n",
        fs, messAb, messLaenge / fs);
    std::printf("%-14s %5s ", "Material", "Tempo");
    for (const auto& [name, f] : dehner)
        std::printf(" %14s", name.c_str());
    std::printf("   (Artefakt dB / Knack)\n");

    std::map<std::string, std::vector<double>> artefakte, zeiten;
    std::map<std::string, int> schlechterAlsST;
    std::map<std::string, double> groessterUeberschuss;
    for (const Material& m : material) {
        for (double t : tempi) {
            std::printf("%-14s %5.2f ", m.name.c_str(), t);
            std::map<std::string, double> zeile;
            for (const auto& [name, f] : dehner) {
                const Zeile z = auswerten(m, f(m.x, t, 0.0));
                if (!z.gueltig) {
                    std::printf(" %14s", "–");
                    continue;
                }
                std::printf(" %7.1f / %4.2f", z.artefakt, z.knack);
                artefakte[name].push_back(z.artefakt);
                zeiten[name].push_back(z.msProSekunde);
                zeile[name] = z.artefakt;
            }
            std::printf("\n");
            if (zeile.count("SoundTouch"))
                for (const auto& [name, a] : zeile) {
                    const double ueber = a - zeile["SoundTouch"];
                    if (ueber > 0.0) ++schlechterAlsST[name];
                    groessterUeberschuss[name] =
                        std::max(groessterUeberschuss.count(name) ? groessterUeberschuss[name] : -1e9, ueber);
                }
        }
        const auto grund =
            teilton::messe(m.x.l.data() + static_cast<std::size_t>(messAb * fs),
                           m.x.l.data() + static_cast<std::size_t>(messAb * fs), messLaenge, fs);
        std::printf("%-14s       (Grundrauschen des Originals %.1f dB)\n", m.name.c_str(), grund.grundDb);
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
    std::printf("\nZusammenfassung: Artefakt Mittel / schlechtester Fall; Fälle schlechter als SoundTouch\n"
                "(und der größte Abstand zu SoundTouch im selben Fall); Zeit\n");
    for (const auto& [name, f] : dehner) {
        (void)f;
        std::printf("%-14s %6.1f / %6.1f dB   schlechter: %2d von %2zu (%+5.1f dB)   %7.2f ms/s = %6.2f × "
                    "SoundTouch\n",
                    name.c_str(), mittel(artefakte[name]), schlechtest(artefakte[name]),
                    schlechterAlsST[name], artefakte[name].size(), groessterUeberschuss[name],
                    mittel(zeiten[name]), stZeit > 0 ? mittel(zeiten[name]) / stZeit : 0.0);
    }
    return 0;
}
