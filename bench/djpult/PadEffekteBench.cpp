/*
 * Times three effects from the factory through one shared routine, which primes an effect while it
 * is off, switches it on and then feeds it successive blocks of a looping one-second stereo
 * buffer.
 */
#include "main/klang/SEffekt.h"
#include "main/klang/SEffektFabrik.h"
#include "main/klang/SKeineDenormalen.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// One effect of the kind, switched on, over a tone in blocks of range(0)
// frames at 48 kHz; the history effects had a second of sound first.
void padEffekt(benchmark::State& state, SEffektArt art) {
    // Held for the whole run, since denormal floats in a decaying signal would slow the arithmetic
    // and distort the times.
    SKeineDenormalen ftz;
    const int block = int(state.range(0));
    auto e = SEffektFabrik::neu(art, 48000.0f);
    std::vector<float> l(std::size_t(48000)), r(std::size_t(48000));
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = float(0.5 * std::sin(2 * M_PI * 220 * double(i) / 48000.0));
    e->setzeAn(false);
    e->prozess(l.data(), r.data(), 48000);
    e->setzeAn(true);
    std::size_t pos = 0;
    for (auto _ : state) {
        // Wraps before a block would overrun: at 4096 frames, eleven blocks reach 45056, and a
        // twelfth would end at 49152, past 48000. The buffers aren't refilled, so anything an
        // effect writes there is its input on the next lap.
        if (pos + std::size_t(block) > l.size()) pos = 0;
        e->prozess(l.data() + pos, r.data() + pos, block);
        benchmark::DoNotOptimize(l[pos]);
        pos += std::size_t(block);
    }
    state.SetItemsProcessed(state.iterations() * block);
}

void vinylBremse(benchmark::State& s) {
    padEffekt(s, SEffektArt::vinylBremse);
}
void rueckwaerts(benchmark::State& s) {
    padEffekt(s, SEffektArt::rueckwaerts);
}
void bassWeg(benchmark::State& s) {
    padEffekt(s, SEffektArt::bassWeg);
}

} // namespace

// Block sizes 64, 256, 1024 and 4096; padEffekt needs them no larger than its 48000-frame buffer.
BENCHMARK(vinylBremse)->RangeMultiplier(4)->Range(64, 4096);
BENCHMARK(rueckwaerts)->RangeMultiplier(4)->Range(64, 4096);
BENCHMARK(bassWeg)->RangeMultiplier(4)->Range(64, 4096);
