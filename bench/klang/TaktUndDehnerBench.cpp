// Beat tracker and live time stretcher against well-known peers on the same
// signal: SoundTouch for stretching at a fixed tempo, aubio's tempo tracker
// for beats. Each pair benchmark reports the ratio of our time to the peer's
// ("verhaeltnis" < 1: we are faster).

#include "main/klang/STaktErkenner.h"
#include "main/klang/STempoDehner.h"

#include <aubio/aubio.h>
#include <benchmark/benchmark.h>
#include <soundtouch/SoundTouch.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Runs a live time stretcher and a beat tracker over one shared synthetic signal, each alone,
// beside its library peer alone, and as a pair. The helper functions push the whole signal through
// one engine block by block and return a number drawn from the output, so that the compiler can't
// drop the work. In the pair benchmarks both engines take turns within each iteration, so a change
// in machine load tends to hit both, and the ratio is taken from the summed times.
constexpr int fs = 48000;
// 480,000 frames make exactly 960 blocks of 500; 512 would give 937.5. The loops over the rows
// test only where a block starts, so a partial last block would read past the end. This is also
// aubio's hop size.
constexpr int block = 500;
constexpr double sekunden = 10.0;
constexpr double tempo = 1.08;
// Whole blocks only: the loops below step by `block` without a remainder.
static_assert(static_cast<int>(fs * sekunden) % block == 0);

// The same samples in the layouts the engines take: separate rows for ours, interleaved pairs for
// SoundTouch, mono for aubio.
struct Signal {
    std::vector<float> l, r, verschraenkt, mono;
};

// Ten seconds of a drum pattern at 124 BPM over a chord: tonal and percussive.
const Signal& signal() {
    // Built once, on the first call; every later call returns the same samples. The fixed seed
    // makes the noise repeatable from run to run.
    static const Signal s = [] {
        Signal x;
        const auto n = static_cast<size_t>(fs * sekunden);
        x.l.resize(n);
        x.r.resize(n);
        std::mt19937 zufall(1);
        std::normal_distribution<float> rauschen(0.0f, 1.0f);
        // Length of a beat in frames, left fractional so that the tempo doesn't drift: 48,000 * 60
        // / 124 = about 23,225.8.
        const double schlag = fs * 60.0 / 124.0;
        for (size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / fs;
            // Seconds since the last beat, from 0 up to about 0.484.
            const double phase = std::fmod(static_cast<double>(i), schlag) / fs;
            double v =
                0.15 * (std::sin(2 * std::numbers::pi * 440 * t) + std::sin(2 * std::numbers::pi * 554 * t) +
                        std::sin(2 * std::numbers::pi * 659 * t));
            v += 0.7 * std::exp(-phase / 0.05) * std::sin(2 * std::numbers::pi * 55 * phase);
            // Noise burst on the off-beat: the half-beat shift makes the inner fmod wrap to 0 at a
            // phase of about 0.242 s, where the envelope restarts at its peak.
            v += 0.1 * std::exp(-std::fmod(phase + 0.5 * schlag / fs, schlag / fs) / 0.01) * rauschen(zufall);
            x.l[i] = static_cast<float>(v);
            x.r[i] = static_cast<float>(0.9 * v);
        }
        x.verschraenkt.resize(2 * n);
        x.mono.resize(n);
        for (size_t i = 0; i < n; ++i) {
            x.verschraenkt[2 * i] = x.l[i];
            x.verschraenkt[2 * i + 1] = x.r[i];
            x.mono[i] = 0.5f * (x.l[i] + x.r[i]);
        }
        return x;
    }();
    return s;
}

double unserDehner(STempoDehner& d, std::vector<float>& l, std::vector<float>& r) {
    const Signal& s = signal();
    // Fresh copies for each pass, since the stretcher is given these rows as its only buffers. The
    // vectors belong to the caller, so later passes reuse their memory.
    l = s.l;
    r = s.r;
    double summe = 0.0;
    for (size_t i = 0; i < l.size(); i += block) {
        d.prozess(l.data() + i, r.data() + i, block);
        summe += l[i];
    }
    return summe;
}

double soundTouch(soundtouch::SoundTouch& st, std::vector<float>& aus) {
    const Signal& s = signal();
    double summe = 0.0;
    const size_t n = s.l.size();
    for (size_t i = 0; i < n; i += block) {
        // SoundTouch counts frames, not floats: block stands for 1,000 interleaved values, hence
        // the offset of 2 * i.
        st.putSamples(s.verschraenkt.data() + 2 * i, block);
        unsigned k;
        // Drains until nothing is ready, because one put may yield no output or several portions.
        // aus must hold 2 * block floats.
        while ((k = st.receiveSamples(aus.data(), block)) > 0)
            summe += aus[0];
    }
    return summe;
}

// Rate and channels must be set before the first putSamples, which SoundTouch otherwise refuses.
void einrichten(soundtouch::SoundTouch& st) {
    st.setSampleRate(fs);
    st.setChannels(2);
    st.setTempo(tempo);
}

void BM_TempoDehner(benchmark::State& state) {
    STempoDehner d(static_cast<float>(fs));
    d.setzeTempoFaktor(tempo);
    std::vector<float> l, r;
    for (auto _ : state)
        benchmark::DoNotOptimize(unserDehner(d, l, r));
    // Items are stereo frames, so 48,000 items per second would be real time.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(signal().l.size()));
}
BENCHMARK(BM_TempoDehner)->Unit(benchmark::kMillisecond);

void BM_SoundTouchTempo(benchmark::State& state) {
    soundtouch::SoundTouch st;
    einrichten(st);
    std::vector<float> aus(2 * block);
    for (auto _ : state)
        benchmark::DoNotOptimize(soundTouch(st, aus));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(signal().l.size()));
}
BENCHMARK(BM_SoundTouchTempo)->Unit(benchmark::kMillisecond);

void BM_DehnerGegenSoundTouch(benchmark::State& state) {
    STempoDehner d(static_cast<float>(fs));
    d.setzeTempoFaktor(tempo);
    soundtouch::SoundTouch st;
    einrichten(st);
    std::vector<float> l, r, aus(2 * block);
    double wir = 0.0, peer = 0.0;
    for (auto _ : state) {
        auto a = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(unserDehner(d, l, r));
        // Ends our span and starts the peer's, so nothing between the two goes uncounted.
        auto b = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(soundTouch(st, aus));
        auto c = std::chrono::steady_clock::now();
        wir += std::chrono::duration<double>(b - a).count();
        peer += std::chrono::duration<double>(c - b).count();
    }
    state.counters["verhaeltnis"] = peer > 0 ? wir / peer : 0.0;
}
BENCHMARK(BM_DehnerGegenSoundTouch)->Unit(benchmark::kMillisecond);

double unserTakt(STaktErkenner& t) {
    const Signal& s = signal();
    // Each pass starts from a reset tracker, so the bpm returned comes from this pass alone.
    t.zuruecksetzen();
    for (size_t i = 0; i < s.l.size(); i += block)
        t.fuettere(s.l.data() + i, s.r.data() + i, block);
    return t.bpm;
}

double aubioTakt(aubio_tempo_t* o, fvec_t* ein, fvec_t* aus) {
    const Signal& s = signal();
    double schlaege = 0.0;
    for (size_t i = 0; i + block <= s.mono.size(); i += block) {
        for (int k = 0; k < block; ++k)
            fvec_set_sample(ein, s.mono[i + static_cast<size_t>(k)], static_cast<uint_t>(k));
        aubio_tempo_do(o, ein, aus);
        schlaege += fvec_get_sample(aus, 0);
    }
    // The sum has no meaning as a figure; it only makes both results count as used.
    return schlaege + aubio_tempo_get_bpm(o);
}

// Owns the three aubio objects and frees them at the end of a benchmark. Don't copy it: both
// copies would free the same pointers. ein must be as long as the hop size given to the tracker.
struct Aubio {
    aubio_tempo_t* o = new_aubio_tempo("default", 1024, block, fs);
    fvec_t* ein = new_fvec(block);
    fvec_t* aus = new_fvec(1);
    ~Aubio() {
        del_aubio_tempo(o);
        del_fvec(ein);
        del_fvec(aus);
    }
};

void BM_TaktErkenner(benchmark::State& state) {
    STaktErkenner t(static_cast<float>(fs));
    for (auto _ : state)
        benchmark::DoNotOptimize(unserTakt(t));
    // The estimate after the last pass, to set beside the signal's 124 BPM.
    state.counters["bpm"] = t.bpm;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(signal().l.size()));
}
BENCHMARK(BM_TaktErkenner)->Unit(benchmark::kMillisecond);

void BM_AubioTempo(benchmark::State& state) {
    Aubio a;
    for (auto _ : state)
        benchmark::DoNotOptimize(aubioTakt(a.o, a.ein, a.aus));
    state.counters["bpm"] = aubio_tempo_get_bpm(a.o);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(signal().l.size()));
}
BENCHMARK(BM_AubioTempo)->Unit(benchmark::kMillisecond);

void BM_TaktGegenAubio(benchmark::State& state) {
    STaktErkenner t(static_cast<float>(fs));
    Aubio a;
    double wir = 0.0, peer = 0.0;
    for (auto _ : state) {
        auto x = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(unserTakt(t));
        auto y = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(aubioTakt(a.o, a.ein, a.aus));
        auto z = std::chrono::steady_clock::now();
        wir += std::chrono::duration<double>(y - x).count();
        peer += std::chrono::duration<double>(z - y).count();
    }
    state.counters["verhaeltnis"] = peer > 0 ? wir / peer : 0.0;
}
BENCHMARK(BM_TaktGegenAubio)->Unit(benchmark::kMillisecond);

} // namespace
