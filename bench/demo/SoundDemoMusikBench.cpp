#include "main/demo/SoundDemoMusik.h"

#include <benchmark/benchmark.h>

namespace {

// All three loops, as showcase start makes them (about 1.13 million samples).
void BM_SchleifenSynthese(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t n = 0;
        for (const auto& s : SoundDemoMusik::tabelle())
            n += SoundDemoMusik::schleife(s.bpm, s.takte, s.grundton, s.melodie).size();
        benchmark::DoNotOptimize(n);
        state.counters["Proben"] = double(n);
    }
}
BENCHMARK(BM_SchleifenSynthese)->Unit(benchmark::kMillisecond);

// One tick: three blocks of 800 frames through their chains with neutral
// settings; 60 ticks make one second of showcase time.
void BM_Tick(benchmark::State& state) {
    SoundDemoMusik m(
        true, {{"demo.browser", true}, {"demo.musik", true}, {"demo.anruf", true}, {"demo.film", false}},
        [](const std::string&) { return SEinstellung{}; });
    m.starten();
    m.tick();
    for (auto _ : state)
        m.tick();
    state.SetItemsProcessed(state.iterations() * 3 * SoundDemoMusik::block);
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);

} // namespace
