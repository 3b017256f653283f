// Speed of the separation engine's parts: the rational resampler against
// libsoxr on the same stream, the four-stem spectrogram and its inverse, and
// the streaming separator's own work around a kernel that does nothing.

#include "main/ki/SKIKern.h"
#include "main/ki/SKINeuabtaster.h"
#include "main/ki/SKIStrom.h"

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <cmath>
#include <vector>

namespace {

std::vector<float> ton(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = 0.5f * std::sin(0.03f * float(i));
    return v;
}

void Neuabtaster48auf44(benchmark::State& s) {
    const auto ein = ton(std::size_t(s.range(0)));
    SKINeuabtaster a(48000, 44100);
    std::vector<float> aus(std::size_t(a.maxAusgabe(s.range(0))));
    for (auto _ : s) benchmark::DoNotOptimize(a.verarbeite(ein.data(), s.range(0), aus.data()));
    s.SetItemsProcessed(s.iterations() * s.range(0));
}
BENCHMARK(Neuabtaster48auf44)->RangeMultiplier(4)->Range(64, 4096);

void Soxr48auf44(benchmark::State& s) {
    const auto ein = ton(std::size_t(s.range(0)));
    soxr_error_t fehler = nullptr;
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
    soxr_t r = soxr_create(48000, 44100, 1, &fehler, nullptr, &q, nullptr);
    std::vector<float> aus(std::size_t(s.range(0)) + 64);
    for (auto _ : s) {
        std::size_t gelesen = 0, geschrieben = 0;
        soxr_process(r, ein.data(), std::size_t(s.range(0)), &gelesen, aus.data(), aus.size(), &geschrieben);
        benchmark::DoNotOptimize(geschrieben);
    }
    soxr_delete(r);
    s.SetItemsProcessed(s.iterations() * s.range(0));
}
BENCHMARK(Soxr48auf44)->RangeMultiplier(4)->Range(64, 4096);

void VierSpurenSpektrumUndRueckweg(benchmark::State& s) {
    SKIFourier f;
    const auto fenster = ton(std::size_t(2 * SKIK::seg));
    std::vector<float> mag(std::size_t(4 * SKIK::zeilen * SKIK::bilder)), null(fenster.size()), aus(fenster.size());
    for (auto _ : s) {
        f.spektrum(fenster.data(), mag.data());
        f.rueck(mag.data(), null.data(), aus.data());
        benchmark::DoNotOptimize(aus.data());
    }
}
BENCHMARK(VierSpurenSpektrumUndRueckweg)->Unit(benchmark::kMillisecond);

class Leer final : public SKITrenner {
public:
    std::int64_t seg() const noexcept override { return SKIK::seg; }
    void trenne(const float*, float* aus) override { benchmark::DoNotOptimize(aus); }
};

void StromUmEinenLeerenKern(benchmark::State& s) {
    Leer kern;
    SKIStrom strom(kern, 171990, 110250);
    strom.senke = [](const float* b, std::int64_t, std::int64_t) { benchmark::DoNotOptimize(b); };
    const auto block = ton(65536);
    for (auto _ : s) strom.schiebe(block.data(), block.data(), 65536);
    s.SetItemsProcessed(s.iterations() * 65536);
}
BENCHMARK(StromUmEinenLeerenKern);

} // namespace

BENCHMARK_MAIN();
