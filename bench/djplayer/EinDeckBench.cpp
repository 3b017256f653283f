// What one deck costs the player's render thread with every window closed:
// the mixer with the master chain the DJ player gives it (its pads, all off,
// and the limiter), one analysed track playing at its own tempo, rendered in
// the blocks PipeWire asks for at a quantum of 256, 512 and 1024 frames of
// 48 kHz (235, 470 and 940 frames of 44.1 kHz; the output asks for no cycle
// of its own, so the server's default of 1024 is the common one). Counter
// "echtzeit": seconds of audio per second of computing.
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "tests/hilfe/DJMeisterKette.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr double fs = SPlayerTitel::abtastrate;

void EinDeckFensterZu(benchmark::State& state) {
    static const auto titel = testhilfe::djMusik(60, 124, 220);
    const int block = static_cast<int>(state.range(0) * 44100 / 48000);
    constexpr double sekunden = 10;
    std::vector<float> l(block), r(block);
    for (auto _ : state) {
        state.PauseTiming();
        SPlayerMischer m;
        m.setzeMasterEffekte(testhilfe::djPadKette());
        m.a().laden(titel);
        m.a().abspielen();
        // Past the fade-in and the chain's first blocks.
        for (int i = 0; i < 20; ++i)
            m.render(l.data(), r.data(), block);
        state.ResumeTiming();
        for (double t = 0; t < sekunden; t += block / fs) {
            m.render(l.data(), r.data(), block);
            benchmark::ClobberMemory();
        }
    }
    state.counters["echtzeit"] =
        benchmark::Counter(sekunden * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(EinDeckFensterZu)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

} // namespace
