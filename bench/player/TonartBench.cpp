// Key detection on real music with distorted guitars: the songs of Debian's
// fretsonfire-songs-muldjord and -sectoid packages (metal and rock), each as
// the backing alone and with the guitar track mixed in as the game plays it.
// Prints each song's key and how many come back as unknown; the charts give
// no key, so the figure is the count of unknowns, not an accuracy.

#include "bench/player/ChartLieder.h"
#include "main/player/SPlayerAnalyse.h"
#include "main/player/SPlayerTonart.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void BM_TonartVerzerrteGitarren(benchmark::State& state) {
    const std::vector<fs::path> lieder = chartLieder(state);
    if (state.error_occurred()) return;
    for (auto _ : state) {
        int titel = 0, unbekannt = 0, sicher = 0;
        for (const auto& ordner : lieder) {
            auto lied = SPlayerAnalyse::lade(ordner / "song.ogg");
            if (!lied) continue;
            auto& t = **lied;
            const auto allein = SPlayerTonart::erkenne(t.l, t.r, t.frames);
            auto mit = allein;
            if (auto gitarre = SPlayerAnalyse::lade(ordner / "guitar.ogg")) {
                const int64_t n = std::min((*gitarre)->frames, t.frames);
                for (int64_t i = 0; i < n; ++i) {
                    t.l[i] += (*gitarre)->l[i];
                    t.r[i] += (*gitarre)->r[i];
                }
                mit = SPlayerTonart::erkenne(t.l, t.r, t.frames);
            }
            for (const auto& e : {allein, mit}) {
                ++titel;
                unbekannt += e.tonart < 0;
                sicher += e.sicher;
            }
            std::printf("%-26s ohne Gitarre %-9s %-6s | mit Gitarre %-9s %s\n", ordner.filename().c_str(),
                        SPlayerTonart::klartext(allein.tonart).c_str(), allein.sicher ? "sicher" : "",
                        SPlayerTonart::klartext(mit.tonart).c_str(), mit.sicher ? "sicher" : "");
        }
        std::printf("Tonart: %d Fassungen, unbekannt %d, sicher %d\n\n", titel, unbekannt, sicher);
        state.counters["unbekannt"] = unbekannt;
        state.counters["sicher"] = sicher;
    }
}
BENCHMARK(BM_TonartVerzerrteGitarren)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
