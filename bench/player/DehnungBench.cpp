// A chorus preview of 8 s brought to the running track's tempo through the
// decks' stretcher, as the automatic DJ does on the main thread just before
// it lays the preview in: how long that takes.
#include "main/player/SPlayerDehnung.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

void BM_VorschauDehnen(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(8 * 44100);
    std::vector<float> l(n), r(n);
    // A held chord and a click on every beat at 128 BPM.
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 44100;
        const double schlag = std::fmod(t, 60.0 / 128);
        l[i] = r[i] = static_cast<float>(0.1 * std::sin(2 * std::numbers::pi * 220 * t) +
                                         0.1 * std::sin(2 * std::numbers::pi * 277.2 * t) +
                                         0.5 * std::exp(-schlag * 200) *
                                             std::sin(2 * std::numbers::pi * 4000 * schlag));
    }
    for (auto _ : state) {
        auto clip = SPlayerDehnung::dehne(l, r, 124.0 / 128.0);
        benchmark::DoNotOptimize(clip.links.data());
    }
    state.counters["echtzeit"] =
        benchmark::Counter(8.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VorschauDehnen)->Unit(benchmark::kMillisecond);

} // namespace
