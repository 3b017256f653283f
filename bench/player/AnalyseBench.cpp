// Analysis of a three-minute track (waveform, loudness, beat grid, entry and
// end, structure, key) and its parts, beside aubio's tempo tracker on the
// same music. "verhaeltnis" is our whole analysis over aubio's tempo pass
// (aubio finds tempo and beats only; we do more in one call).

#include "main/player/SPlayerAnalyse.h"
#include "main/player/SPlayerStruktur.h"
#include "main/player/SPlayerTonart.h"

#include <aubio/aubio.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double rate = 44100;
constexpr double sekunden = 180;
constexpr double bpm = 124;

// Kicks, off-beat hats and a chord pad in A minor, with a breakdown in the middle.
const std::vector<float>& musik() {
    // Built on the first call and kept, so later calls cost nothing and every benchmark here works
    // on the same samples.
    static const std::vector<float> x = [] {
        const auto n = static_cast<std::size_t>(rate * sekunden);
        std::vector<float> v(n, 0.0f);
        // Samples per beat: 44100 * 60 / 124 = 21338.7. It stays a fraction, and start is computed
        // from b afresh, so rounding does not add up over the 372 beats.
        const double periode = rate * 60 / bpm;
        std::mt19937 zufall(3);
        std::uniform_real_distribution<float> rausch(-1, 1);
        for (int64_t b = 0;; ++b) {
            const auto start = static_cast<std::size_t>(1500 + static_cast<double>(b) * periode);
            if (start >= n) break;
            // Beats 160 to 191, about 77.4 s to 92.9 s, have no kick; hats and chords go on.
            const bool pause = b >= 160 && b < 192;
            for (std::size_t i = 0; i < 9000 && start + i < n && !pause; ++i) {
                const double t = static_cast<double>(i) / rate;
                // The phase term makes the pitch fall from 115 Hz at the attack towards 55 Hz.
                // 9000 samples are shorter than half a beat, so a kick has ended before its
                // off-beat hat begins.
                v[start + i] += 0.6f * static_cast<float>(std::sin(2 * std::numbers::pi *
                                                                   (55 * t + 1.5 * (1 - std::exp(-t * 40)))) *
                                                          std::exp(-t * 14));
            }
            const auto hat = start + static_cast<std::size_t>(periode / 2);
            for (std::size_t i = 0; i < 1300 && hat + i < n; ++i)
                v[hat + i] +=
                    0.08f * rausch(zufall) * static_cast<float>(std::exp(-static_cast<double>(i) / 300));
        }
        // MIDI note numbers, with 69 as 440 Hz: A minor, F major, G major, A minor.
        const int akkorde[4][3] = {{57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {57, 60, 64}};
        for (std::size_t i = 0; i < n; ++i) {
            // The chord changes every 85354 samples, four beats rounded down. The count starts at
            // sample 0 while the first kick falls on 1500, so changes come slightly ahead of the
            // beat.
            const auto& a = akkorde[(i / static_cast<std::size_t>(4 * periode)) % 4];
            double s = 0;
            for (int note : a)
                s += std::sin(2 * std::numbers::pi * 440 * std::pow(2.0, (note - 69) / 12.0) *
                              static_cast<double>(i) / rate);
            // Three notes reach at most 0.15; with a kick of 0.6 the sum stays below 1.
            v[i] += static_cast<float>(0.05 * s);
        }
        return v;
    }();
    return x;
}

double unsereAnalyse() {
    // A new title per call, so no analysis starts from earlier results; building it is part of the
    // time. The returned sum merely gives the caller a value that depends on the work.
    SPlayerTitel t(musik(), std::nullopt);
    SPlayerAnalyse::analysiere(t);
    return t.bpm + static_cast<double>(t.tonart);
}

double aubioTempo() {
    constexpr uint_t hop = 512;
    aubio_tempo_t* o = new_aubio_tempo("default", 1024, hop, static_cast<uint_t>(rate));
    fvec_t* ein = new_fvec(hop);
    fvec_t* aus = new_fvec(1);
    const auto& x = musik();
    double schlaege = 0;
    // Whole hops only: 7938000 samples make 15503 of them, and the last 464 samples are left out.
    for (std::size_t i = 0; i + hop <= x.size(); i += hop) {
        for (uint_t k = 0; k < hop; ++k)
            fvec_set_sample(ein, x[i + k], k);
        aubio_tempo_do(o, ein, aus);
        schlaege += fvec_get_sample(aus, 0);
    }
    const double ergebnis = schlaege + aubio_tempo_get_bpm(o);
    del_aubio_tempo(o);
    del_fvec(ein);
    del_fvec(aus);
    return ergebnis;
}

template <class F> double sekundenFuer(F f) {
    const auto a = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(f());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

void BM_AnalyseDreiMinuten(benchmark::State& state) {
    // Synthesises the music before the loop, so that its cost stays out of the timing.
    musik();
    // One untimed analysis supplies the counters below, which show whether the known 124 BPM was
    // found.
    SPlayerTitel probe(musik(), std::nullopt);
    SPlayerAnalyse::analysiere(probe);
    for (auto _ : state)
        benchmark::DoNotOptimize(unsereAnalyse());
    state.counters["bpm"] = probe.bpm;
    state.counters["tonart"] = static_cast<double>(probe.tonart);
    state.counters["abschnitte"] = static_cast<double>(probe.abschnitte.size());
    // Seconds of music analysed per second of measured time: at 0.5 s per pass it would read 360.
    state.counters["echtzeitfaktor"] =
        benchmark::Counter(sekunden * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnalyseDreiMinuten)->Unit(benchmark::kMillisecond);

void BM_AubioTempoDreiMinuten(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(aubioTempo());
}
BENCHMARK(BM_AubioTempoDreiMinuten)->Unit(benchmark::kMillisecond);

// Both run in turn within one iteration, so a change in machine load tends to hit both. The ratio
// is taken from the summed wall times: 0.3 s against 0.6 s gives 0.5, and below 1 our analysis is
// the faster.
void BM_AnalyseGegenAubio(benchmark::State& state) {
    double wir = 0, aubio = 0;
    for (auto _ : state) {
        wir += sekundenFuer(unsereAnalyse);
        aubio += sekundenFuer(aubioTempo);
    }
    state.counters["verhaeltnis"] = aubio > 0 ? wir / aubio : 0;
}
BENCHMARK(BM_AnalyseGegenAubio)->Unit(benchmark::kMillisecond)->Iterations(3);

// The music has one channel, so the same samples are passed for both pointers.
void BM_TonartDreiMinuten(benchmark::State& state) {
    const auto& x = musik();
    for (auto _ : state)
        benchmark::DoNotOptimize(SPlayerTonart::erkenne(x.data(), x.data(), static_cast<int64_t>(x.size())));
}
BENCHMARK(BM_TonartDreiMinuten)->Unit(benchmark::kMillisecond);

void BM_StrukturDreiMinuten(benchmark::State& state) {
    SPlayerTitel t(musik(), std::nullopt);
    // The beat grid is set by hand from the known music, so the structure step runs without the
    // tempo search: 2646000 is 44100 * 60, giving the same 21338.7 samples per beat, and 1500 is
    // the first kick. These must follow any change in musik().
    t.bpm = bpm;
    t.periode = 2646000.0 / bpm;
    t.anker = 1500;
    for (auto _ : state) {
        SPlayerStruktur::analysiere(t);
        benchmark::DoNotOptimize(t.abschnitte.data());
    }
}
BENCHMARK(BM_StrukturDreiMinuten)->Unit(benchmark::kMillisecond);

} // namespace
