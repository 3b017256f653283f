// What one audio block of the pad mixer costs with every voice busy, and
// what the synthesiser and the drop refinement cost for their longest
// inputs, next to libsoxr resampling a recording of the same length.
#include "main/sampler/SDropper.h"
#include "main/sampler/SPadMischer.h"
#include "main/sampler/SSampleSynth.h"

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <cmath>
#include <vector>

namespace {

void PadMischer24Stimmen(benchmark::State& s) {
    const int block = static_cast<int>(s.range(0));
    SPadMischer m;
    SPadPuffer p;
    for (int i = 0; i < 96000; ++i) {
        p.l.push_back(0.5f * std::sin(i * 0.01f));
        p.r.push_back(p.l.back());
    }
    for (int v = 0; v < SPadMischer::stimmen; ++v)
        m.starte(v, &p, 0.7f, true, 0);
    std::vector<float> l(static_cast<std::size_t>(block)), r(static_cast<std::size_t>(block));
    for (auto _ : s) {
        m.fuellen(l.data(), r.data(), block);
        benchmark::DoNotOptimize(l.data());
    }
    s.SetItemsProcessed(s.iterations() * block);
}
BENCHMARK(PadMischer24Stimmen)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);

void SynthZeile(benchmark::State& s) {
    const auto& zeile = SSampleKatalog::alle()[static_cast<std::size_t>(s.range(0))];
    std::size_t n = 0;
    for (auto _ : s) {
        auto x = SSampleSynth::render(zeile);
        n = x.size();
        benchmark::DoNotOptimize(x.data());
    }
    s.SetItemsProcessed(static_cast<long long>(s.iterations() * n));
    s.SetLabel(zeile.name);
}
// The longest riser, the stab with its per-sample filter design, a kick.
BENCHMARK(SynthZeile)->Arg(768)->Arg(808)->Arg(775)->Unit(benchmark::kMillisecond);

// Peer: libsoxr bringing 5.1 s of 44.1 kHz mono to 48 kHz.
void SoxrGleicheLaenge(benchmark::State& s) {
    std::vector<float> ein(static_cast<std::size_t>(5.1 * 44100));
    for (std::size_t i = 0; i < ein.size(); ++i)
        ein[i] = std::sin(static_cast<float>(i) * 0.03f);
    std::vector<float> aus(static_cast<std::size_t>(5.1 * 48000) + 64);
    for (auto _ : s) {
        std::size_t fertig = 0;
        soxr_oneshot(44100, 48000, 1, ein.data(), ein.size(), nullptr, aus.data(), aus.size(), &fertig,
                     nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(aus.data());
    }
    s.SetItemsProcessed(static_cast<long long>(s.iterations() * aus.size()));
}
BENCHMARK(SoxrGleicheLaenge)->Unit(benchmark::kMillisecond);

// Two seconds of speech at 24 kHz into a finished drop.
void DropVeredeln(benchmark::State& s) {
    std::vector<float> x(48000);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * std::sin(static_cast<float>(i) * 0.05f) * std::sin(static_cast<float>(i) * 0.0007f);
    for (auto _ : s) {
        auto d = SDropper::veredeln(x, 24000, 0, true);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(DropVeredeln)->Unit(benchmark::kMillisecond);

} // namespace
