// Tempo and beat phase of the track analysis beside aubio's tempo tracker on
// the same music, printed row by row in one run:
// - 36 synthetic tracks of 60 s (four drum styles, 70 to 180 BPM, known grid);
// - the songs of Debian's fretsonfire-songs-muldjord and -sectoid packages
//   when installed (backing and guitar mixed as the game plays them), whose
//   charts give the exact tempo and the first beat at 0 s.
// - one synthetic track of five minutes at a tempo off the whole numbers.
// "ms" is the median signed distance of the grid's beats to the true beats
// (aubio: of its beats), "max" the largest distance over the whole track and
// "wandert" how far the distance moves between the track's start and end (both
// only where the tempo is right).
// The sectoid songs' audio starts some 25-40 ms later than their charts; the
// true first beat of each song is therefore taken from the audio: the whole
// track folded at the chart's exact beat length, where the energy of the
// differentiated signal (the attacks) rises most steeply within 100 ms of the
// chart's beat.

#include "bench/player/ChartLieder.h"
#include "main/player/SPlayerAnalyse.h"
#include "tests/player/PlayerTestSignale.h"

#include <aubio/aubio.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace playertest;

namespace {

struct Ergebnis {
    double bpm = 0;
    double phaseMs = 0;
    double maxMs = 0;
    double wandertMs = 0;
};

// Signed distance of a to the nearest point of the grid (period p through 0).
double abweichung(double a, double p) {
    double d = std::fmod(a, p);
    if (d > p / 2) d -= p;
    if (d < -p / 2) d += p;
    return d;
}

Ergebnis unsere(const std::vector<float>& x, double ankerWahr, double bpmWahr) {
    SPlayerTitel t(x, std::nullopt);
    SPlayerAnalyse::analysiere(t);
    Ergebnis e;
    e.bpm = t.bpm;
    if (t.periode <= 0) return e;
    // Every true beat of the track against the nearest beat of the grid.
    const double pWahr = rate * 60 / bpmWahr;
    std::vector<double> abstaende;
    for (double wahr = ankerWahr; wahr < static_cast<double>(x.size()); wahr += pWahr) {
        if (wahr < 0) continue;
        const double unser = t.anker + std::round((wahr - t.anker) / t.periode) * t.periode;
        abstaende.push_back((unser - wahr) / rate * 1000);
    }
    if (abstaende.empty()) return e;
    double lo = abstaende.front(), hi = abstaende.front();
    for (double a : abstaende) {
        e.maxMs = std::max(e.maxMs, std::fabs(a));
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    e.wandertMs = hi - lo;
    std::sort(abstaende.begin(), abstaende.end());
    e.phaseMs = abstaende[abstaende.size() / 2];
    return e;
}

Ergebnis aubio(const std::vector<float>& x, double ankerWahr, double bpmWahr) {
    constexpr uint_t hop = 512;
    aubio_tempo_t* o = new_aubio_tempo("default", 1024, hop, static_cast<uint_t>(rate));
    fvec_t* ein = new_fvec(hop);
    fvec_t* aus = new_fvec(1);
    std::vector<double> schlaege;
    for (std::size_t i = 0; i + hop <= x.size(); i += hop) {
        for (uint_t k = 0; k < hop; ++k)
            fvec_set_sample(ein, x[i + k], k);
        aubio_tempo_do(o, ein, aus);
        if (fvec_get_sample(aus, 0) != 0) schlaege.push_back(aubio_tempo_get_last_s(o));
    }
    // aubio's own tempo figure is coarse (a lag of whole onset frames); the
    // median spacing of its beats over the second half is its real tempo.
    Ergebnis e;
    std::vector<double> spannen;
    for (std::size_t i = schlaege.size() / 2 + 1; i < schlaege.size(); ++i)
        spannen.push_back(schlaege[i] - schlaege[i - 1]);
    if (!spannen.empty()) {
        std::sort(spannen.begin(), spannen.end());
        e.bpm = 60 / spannen[spannen.size() / 2];
    }
    del_aubio_tempo(o);
    del_fvec(ein);
    del_fvec(aus);
    const double pWahr = 60 / bpmWahr;
    std::vector<double> abstaende;
    for (double s : schlaege)
        if (s > static_cast<double>(x.size()) / rate / 3)
            abstaende.push_back(abweichung(s - ankerWahr / rate, pWahr));
    if (!abstaende.empty()) {
        std::nth_element(abstaende.begin(),
                         abstaende.begin() + static_cast<std::ptrdiff_t>(abstaende.size() / 2),
                         abstaende.end());
        e.phaseMs = abstaende[abstaende.size() / 2] * 1000;
    }
    return e;
}

const char* oktave(double bpm, double wahr) {
    if (bpm <= 0) return "kein";
    const double r = bpm / wahr;
    if (std::fabs(r - 1) < 0.02) return "ok";
    if (std::fabs(r - 2) < 0.04) return "doppelt";
    if (std::fabs(r - 0.5) < 0.01) return "halb";
    return "falsch";
}

struct Zaehler {
    int titel = 0, tempoWir = 0, tempoAubio = 0, phaseWir = 0, phaseAubio = 0, maxWir = 0;
};

void zeile(const std::string& name, double wahr, const std::vector<float>& x, double ankerWahr, Zaehler& z) {
    std::fprintf(stderr, "== %s %.2f\n", name.c_str(), wahr);
    const auto w = unsere(x, ankerWahr, wahr);
    const auto a = aubio(x, ankerWahr, wahr);
    const bool wOk = std::string(oktave(w.bpm, wahr)) == "ok";
    const bool aOk = std::string(oktave(a.bpm, wahr)) == "ok";
    ++z.titel;
    z.tempoWir += wOk;
    z.tempoAubio += aOk;
    z.phaseWir += wOk && std::fabs(w.phaseMs) <= 10;
    z.phaseAubio += aOk && std::fabs(a.phaseMs) <= 10;
    z.maxWir += wOk && w.maxMs <= 10;
    std::printf(
        "%-26s %5.0f s %7.2f | wir %8.3f %-7s %6.1f ms max %6.1f ms wandert %5.1f ms | aubio %8.3f %-7s "
        "%6.1f ms\n",
        name.c_str(), static_cast<double>(x.size()) / rate, wahr, w.bpm, oktave(w.bpm, wahr), w.phaseMs,
        wOk ? w.maxMs : 0.0, wOk ? w.wandertMs : 0.0, a.bpm, oktave(a.bpm, wahr), a.phaseMs);
}

void summe(const char* was, const Zaehler& z) {
    std::printf("%s: %d Titel; Tempo richtig: wir %d, aubio %d; davon Phase <= 10 ms: wir %d, aubio %d; "
                "jeder Schlag <= 10 ms vom wahren: wir %d\n\n",
                was, z.titel, z.tempoWir, z.tempoAubio, z.phaseWir, z.phaseAubio, z.maxWir);
}

void melden(benchmark::State& state, const Zaehler& z) {
    state.counters["tempo_wir"] = z.tempoWir;
    state.counters["tempo_aubio"] = z.tempoAubio;
    state.counters["phase_wir"] = z.phaseWir;
    state.counters["phase_aubio"] = z.phaseAubio;
}

void BM_TempoSynthetisch(benchmark::State& state) {
    for (auto _ : state) {
        Zaehler z;
        int i = 0;
        for (Stil s : {Stil::haus, Stil::rock, Stil::breakbeat, Stil::swing})
            for (double bpm : {70.0, 84.0, 96.0, 110.0, 124.0, 138.0, 152.0, 166.0, 180.0}) {
                const double anker = 1000.0 + 2731.0 * (i++ % 7);
                zeile(std::string(stilName(s)) + " " + std::to_string(static_cast<int>(bpm)), bpm,
                      stilSpur(s, bpm, 60, anker), anker, z);
            }
        // Five minutes at a tempo between whole numbers: a grid of a
        // slightly wrong beat length would wander off here.
        zeile("rock 127.37 lang", 127.37, stilSpur(Stil::rock, 127.37, 300, 5000), 5000, z);
        zeile("haus 123.81 lang", 123.81, stilSpur(Stil::haus, 123.81, 300, 777), 777, z);
        summe("synthetisch", z);
        melden(state, z);
    }
}
BENCHMARK(BM_TempoSynthetisch)->Unit(benchmark::kSecond)->Iterations(1);

// The first true beat of a song (frames): the track folded at the chart's
// beat length p in half-millisecond bins from -100 to +100 ms around the
// chart's beats; the attacks start where the differentiated signal's energy
// rises most steeply (5 bins after minus 5 before).
double wahrerAnker(const std::vector<float>& x, double p) {
    constexpr int bins = 400;
    std::vector<double> profil(bins, 0.0);
    for (std::size_t k = 1; k < x.size(); ++k) {
        const double d = static_cast<double>(x[k]) - x[k - 1];
        double lage = std::fmod(static_cast<double>(k), p);
        if (lage > p / 2) lage -= p;
        const int bin = static_cast<int>(std::floor((lage / rate * 1000 + 100) * 2));
        if (bin >= 0 && bin < bins) profil[static_cast<std::size_t>(bin)] += d * d;
    }
    int beste = 0;
    double steilste = -1;
    for (int i = 5; i + 10 < bins; ++i) {
        double r = 0;
        for (int j = 0; j < 5; ++j)
            r += profil[static_cast<std::size_t>(i + 5 + j)] - profil[static_cast<std::size_t>(i - 1 - j)];
        if (r > steilste) {
            steilste = r;
            beste = i + 5;
        }
    }
    return (beste / 2.0 - 100) / 1000 * rate;
}

void BM_TempoEchteMusik(benchmark::State& state) {
    const std::vector<fs::path> lieder = chartLieder(state);
    if (state.error_occurred()) return;
    for (auto _ : state) {
        Zaehler z;
        for (const auto& ordner : lieder) {
            const double wahr = testhilfe::chartTempo(ordner / "notes.mid");
            auto lied = SPlayerAnalyse::lade(ordner / "song.ogg");
            if (!lied || wahr <= 0) continue;
            std::vector<float> x((*lied)->l, (*lied)->l + (*lied)->frames);
            for (std::size_t i = 0; i < x.size(); ++i)
                x[i] = 0.5f * (x[i] + (*lied)->r[i]);
            if (auto gitarre = SPlayerAnalyse::lade(ordner / "guitar.ogg"))
                for (int64_t i = 0; i < std::min<int64_t>((*gitarre)->frames, (*lied)->frames); ++i)
                    x[static_cast<std::size_t>(i)] += 0.5f * ((*gitarre)->l[i] + (*gitarre)->r[i]);
            const double anker = wahrerAnker(x, rate * 60 / wahr);
            std::fprintf(stderr, "%s: first beat at %+.1f ms of the chart\n", ordner.filename().c_str(),
                         anker / rate * 1000);
            zeile(ordner.filename().string(), wahr, x, anker, z);
        }
        summe("echte Musik", z);
        melden(state, z);
    }
}
BENCHMARK(BM_TempoEchteMusik)->Unit(benchmark::kSecond)->Iterations(1);

// The same songs as the DJ player loads them: the backing track alone
// (song.ogg, without the guitar the game adds), decoded and analysed by the
// player's own path.
void BM_TempoEchteMusikWiePlayer(benchmark::State& state) {
    const std::vector<fs::path> lieder = chartLieder(state);
    if (state.error_occurred()) return;
    for (auto _ : state) {
        Zaehler z;
        int oktaveRichtig = 0;
        for (const auto& ordner : lieder) {
            const double wahr = testhilfe::chartTempo(ordner / "notes.mid");
            auto lied = SPlayerAnalyse::ladeUndAnalysiere(ordner / "song.ogg");
            if (!lied || wahr <= 0) continue;
            const double bpm = (*lied)->bpm;
            const char* o = oktave(bpm, wahr);
            ++z.titel;
            z.tempoWir += std::string(o) == "ok";
            // Tempo or an exact octave of it.
            const double r = bpm > 0 ? std::log2(bpm / wahr) : 0.5;
            oktaveRichtig += bpm > 0 && std::fabs(r - std::round(r)) < 0.01;
            std::printf("%-26s %7.2f | wir %8.3f %-7s Sicherheit %.2f\n", ordner.filename().c_str(), wahr,
                        bpm, o, static_cast<double>((*lied)->sicherheit));
        }
        std::printf("wie der Player: %d Titel; Tempo richtig %d, Tempo oder eine Oktave davon %d\n\n",
                    z.titel, z.tempoWir, oktaveRichtig);
        state.counters["tempo_wir"] = z.tempoWir;
        state.counters["oktave_wir"] = oktaveRichtig;
    }
}
BENCHMARK(BM_TempoEchteMusikWiePlayer)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
