// Render cost of the track player. Counters: "echtzeit" is seconds of audio
// per second of computing (higher is better).
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"

#include <benchmark/benchmark.h>
#include <soundtouch/SoundTouch.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// Turns seconds into frames when tracks and render lengths are set up, and frames back into
// seconds of audio for the counters.
constexpr double fs = SPlayerTitel::abtastrate;

// Noise with a beat of decaying clicks, so the similarity search has music-like material.
std::shared_ptr<SPlayerTitel> spur(double sekunden, double bpm, unsigned saat) {
    const auto n = static_cast<std::int64_t>(sekunden * fs);
    auto t = std::make_shared<SPlayerTitel>(n);
    std::mt19937 z(saat);
    std::uniform_real_distribution<float> v(-0.2f, 0.2f);
    // Beat length in frames, kept fractional: at 44.1 kHz, 124 BPM gives about 21338.7. Rounding
    // it would let the clicks drift from the grid stored in the track.
    const double periode = fs * 60 / bpm;
    for (std::int64_t i = 0; i < n; ++i) {
        const double imSchlag = std::fmod(static_cast<double>(i), periode);
        const float klick = static_cast<float>(0.6 * std::exp(-imSchlag / 800.0));
        // Each channel draws its own noise while the click is shared; the peak stays near 0.8,
        // below full scale. The fixed seed makes every run render the same material.
        t->l[i] = v(z) + klick;
        t->r[i] = v(z) + klick;
    }
    t->bpm = bpm;
    t->periode = periode;
    t->sicherheit = 1;
    t->musikEnde = n;
    return t;
}

// Deck A plays out into deck B: pre-roll, a 16-beat transition and B alone.
void ZweiDecksMitUebergang(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    auto a = spur(40, 124, 1), b = spur(40, 128, 2);
    std::vector<float> l(static_cast<std::size_t>(block)), r(static_cast<std::size_t>(block));
    // Whole blocks only, so the length rounds down; the frame count below uses the same product
    // and stays exact for each block size.
    const int bloecke = static_cast<int>(20 * fs) / block;
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SPlayerMischer m;
        m.a().laden(a);
        m.b().laden(b);
        m.setzeAutomixAn(true);
        // Starting at 24 s leaves 16 s of the 40 s track, so the 20 s rendered reach past A's end.
        m.a().springe(24 * fs);
        m.a().abspielen();
        m.wartung();
        state.ResumeTiming();
        for (int i = 0; i < bloecke; ++i)
            m.render(l.data(), r.data(), block);
        frames += static_cast<std::int64_t>(bloecke) * block;
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["echtzeit"] =
        benchmark::Counter(static_cast<double>(frames) / fs, benchmark::Counter::kIsRate);
}
BENCHMARK(ZweiDecksMitUebergang)->Arg(64)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);

// One deck at tempo 1.1, and SoundTouch on the same material.
void DeckTempo(benchmark::State& state) {
    auto a = spur(30, 124, 3);
    std::vector<float> l(512), r(512);
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SPlayerDeck d;
        d.laden(a);
        d.setzeTempoSofort(1.1);
        d.abspielen();
        state.ResumeTiming();
        // Integer division gives 1722 blocks, 881664 frames. At tempo 1.1 they use about 22 s of
        // source, inside the 30 s track.
        for (int i = 0; i < 20 * 44100 / 512; ++i)
            d.render(l.data(), r.data(), 512);
        frames += 20 * 44100 / 512 * 512;
    }
    state.counters["echtzeit"] =
        benchmark::Counter(static_cast<double>(frames) / fs, benchmark::Counter::kIsRate);
}
BENCHMARK(DeckTempo)->Unit(benchmark::kMillisecond);

void SoundTouchTempo(benchmark::State& state) {
    auto a = spur(30, 124, 3);
    std::vector<float> ein(2 * 512), aus(2 * 4096);
    std::int64_t frames = 0;
    for (auto _ : state) {
        soundtouch::SoundTouch st;
        st.setSampleRate(44100);
        st.setChannels(2);
        st.setTempo(1.1);
        std::int64_t pos = 0;
        std::int64_t raus = 0;
        // Counts output, not input, because SoundTouch buffers and may return nothing at first.
        // Nothing checks pos against the track's end: 20 s out needs about 22 s in plus that
        // latency, which the 30 s track covers.
        while (raus < 20 * 44100) {
            for (int i = 0; i < 512; ++i) {
                ein[2 * i] = a->l[pos + i];
                ein[2 * i + 1] = a->r[pos + i];
            }
            pos += 512;
            st.putSamples(ein.data(), 512);
            // 512 frames in yield about 465 out on average, so room for 4096 stereo frames is
            // ample.
            raus += st.receiveSamples(aus.data(), 4096);
        }
        frames += raus;
    }
    state.counters["echtzeit"] =
        benchmark::Counter(static_cast<double>(frames) / fs, benchmark::Counter::kIsRate);
}
BENCHMARK(SoundTouchTempo)->Unit(benchmark::kMillisecond);

} // namespace
