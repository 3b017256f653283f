#include "main/djplayer/SDJPegelAbgleich.h"

#include "main/ki/SPlayerStems.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Stems of a track of `sekunden`: every stem a tone, the vocals only when `stimme`.
std::shared_ptr<SPlayerStems> stems(double sekunden, bool stimme) {
    auto s = std::make_unique<SPlayerStemsBau>(std::int64_t(sekunden * 44100));
    for (int spur = 0; spur < 4; ++spur) {
        const double a = spur == 3 && !stimme ? 0.0 : 0.1 * (spur + 1);
        for (std::int64_t i = 0; i < s->frames(); ++i) {
            const float x = float(a * std::sin(2 * std::numbers::pi * 220 * (spur + 1) * double(i) / 44100));
            s->zeiger(spur, 0)[i] = x;
            s->zeiger(spur, 1)[i] = x;
        }
    }
    return s->fertig();
}

void Fenster(benchmark::State& state) {
    const auto s = stems(300, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(SDJPegelAbgleich::lautheit(*s, 3, 120, 16, true));
}
BENCHMARK(Fenster)->Unit(benchmark::kMillisecond);

// The watcher's half-second step against an instrumental target: the
// source's window, then both whole tracks' vocals and music.
void Instrumental(benchmark::State& state) {
    const auto q = stems(300, true);
    const auto z = stems(300, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(SDJPegelAbgleich::stimmFaktor({q.get(), 120, 1}, {z.get(), 120, 1}));
}
BENCHMARK(Instrumental)->Unit(benchmark::kMillisecond);

// The same with each side's whole-track memo, as the model's watcher measures.
void InstrumentalMitMemo(benchmark::State& state) {
    const auto q = stems(300, true);
    const auto z = stems(300, false);
    SDJPegelAbgleich::Ganz gq, gz;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            SDJPegelAbgleich::stimmFaktor({q.get(), 120, 1, &gq}, {z.get(), 120, 1, &gz}));
}
BENCHMARK(InstrumentalMitMemo)->Unit(benchmark::kMillisecond);

} // namespace
