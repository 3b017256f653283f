#include "main/mischpult/SMixKurven.h"
#include "main/mischpult/SMixRekorderDatei.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

namespace {

// One block copied into the ring, for the block sizes routes use. Every
// 10 s of audio (less than the ring holds) the recording starts afresh
// outside the timing, so every block is written, none dropped as overflow.
void rekorderSchreibe(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    SMixRekorderDatei r(48000);
    const auto ordner = std::filesystem::temp_directory_path() / "mischpult-bench";
    if (!r.starte(ordner.string(), 0)) {
        state.SkipWithError("Aufnahme nicht gestartet");
        return;
    }
    std::vector<float> l(static_cast<std::size_t>(n), 0.1f), rr(static_cast<std::size_t>(n), -0.1f);
    double t = 0;
    for (auto _ : state) {
        r.schreibe(0, l.data(), rr.data(), n, t, 48000);
        t += n / 48000.0;
        if (t > 10) {
            state.PauseTiming();
            r.stoppe(0);
            std::filesystem::remove_all(ordner);
            r.starte(ordner.string(), 0);
            t = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["verloren"] = static_cast<double>(r.verloren());
    r.stoppe(0.1);
    std::filesystem::remove_all(ordner);
}
BENCHMARK(rekorderSchreibe)->RangeMultiplier(4)->Range(64, 4096);

// The two states of every kind at one position.
void kurvenBerechne(benchmark::State& state) {
    double u = 0;
    for (auto _ : state) {
        for (SMixArt art : SMixArten::alle)
            benchmark::DoNotOptimize(SMixKurven::berechne(art, {}, u, 16));
        u += 0.01;
        if (u > 20) u = 0;
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(kurvenBerechne);

} // namespace
