/*
 * Times two planning computations of the automatic DJ on synthetic data, with no audio decoded:
 * one transition between two tracks, and the harmonic ordering of a whole list.
 */
#include "main/autodj/SDJDirigent.h"
#include "main/autodj/SDJPlaner.h"
#include "main/autodj/SDJReihenfolge.h"
#include "main/player/SPlayerTitel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// A long analysed track: 128 bpm, sections every 32 beats, a full overview.
std::shared_ptr<SPlayerTitel> langerTitel(double sekunden) {
    auto t = std::make_shared<SPlayerTitel>(static_cast<std::int64_t>(sekunden * 44100));
    t->bpm = 128;
    // Frames per beat at 44100 Hz, 2646000 / 128 = 20671.875; it must change together with bpm.
    t->periode = 2'646'000.0 / 128;
    t->anker = 300;
    t->sicherheit = 0.9f;
    for (std::int64_t s = 32; s * t->periode < static_cast<double>(t->frames); s += 32)
        t->abschnitte.push_back(s);
    t->hochSchlag = 96;
    // 64 beats before the end: 240 s hold 512 beats, giving 448. Below 75 s this would fall before
    // hochSchlag.
    t->ausSchlag = static_cast<std::int64_t>(static_cast<double>(t->frames) / t->periode) - 64;
    t->welleMin.resize(1500);
    t->welleMax.resize(1500);
    for (std::size_t i = 0; i < 1500; ++i) {
        t->welleMax[i] = 0.5f + 0.4f * static_cast<float>(std::sin(static_cast<double>(i) * 0.01));
        t->welleMin[i] = -t->welleMax[i];
    }
    return t;
}

// What the tick does in the one step that makes a plan.
void BM_PlanungsTick(benchmark::State& state) {
    const auto a = langerTitel(static_cast<double>(state.range(0)));
    const auto b = langerTitel(static_cast<double>(state.range(0)));
    // Built once, outside the timed loop, with a fixed seed; both info() calls are inside and
    // count.
    SDJPlaner<SDJZufall> planer(SDJZufall(7));
    for (auto _ : state) {
        SDJTitelInfo x = SDJDirigent::info(*a);
        SDJTitelInfo y = SDJDirigent::info(*b);
        benchmark::DoNotOptimize(planer.plane(x, y));
    }
}
BENCHMARK(BM_PlanungsTick)->Arg(240)->Arg(1200)->Unit(benchmark::kMicrosecond);

void BM_HarmonischeFolge(benchmark::State& state) {
    std::vector<SDJReihenfolge::Titel> titel;
    // 37 and 5 share no factor with 90 and 24, so values spread without randomness; pairs repeat
    // after 360 entries.
    for (int i = 0; i < state.range(0); ++i)
        titel.push_back({80.0 + (i * 37) % 90, (i * 5) % 24});
    // Equal or adjacent values match, without wrapping: 23 and 0 do not.
    const auto passt = [](std::int64_t x, std::int64_t y) { return x == y || std::llabs(x - y) == 1; };
    for (auto _ : state)
        benchmark::DoNotOptimize(SDJReihenfolge::harmonisch(titel, passt));
}
BENCHMARK(BM_HarmonischeFolge)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace
