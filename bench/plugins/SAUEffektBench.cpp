// What the slot costs on top of running the plug-in: the dry copies, the
// try-lock and the scan for non-finite samples. The bare host call is the
// peer; the ratio of the two is the slot's overhead.
#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SAUVerwaltung.h"
#include "main/klang/SEffekt.h"
#include "main/klang/SoundKette.h"
#include "plattform/plugins/SLv2Wirt.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

const char* eq = "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo";

SLv2Wirt& wirt() {
    static SLv2Wirt w;
    return w;
}

std::vector<float> signal() {
    std::vector<float> x(SoundKette::maxBloecke);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3f * std::sin(0.01f * static_cast<float>(i));
    return x;
}

void Slot(benchmark::State& state) {
    SAUVerwaltung v(wirt(), SoundKette::maxBloecke, [](std::string_view) {});
    SEffektEinstellung e(SEffektArt::audioUnit);
    e.auKennung = eq;
    auto slot = v.neuerEffekt(e, 48000.0f);
    auto l = signal(), r = signal();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        slot->prozess(l.data(), r.data(), n);
        benchmark::DoNotOptimize(l.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BlosserHostAufruf(benchmark::State& state) {
    auto p = wirt().erzeuge(eq, 48000.0f, SoundKette::maxBloecke).instanz;
    auto l = signal(), r = signal(), ol = signal(), orr = signal();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        p->prozess(l.data(), r.data(), ol.data(), orr.data(), n);
        benchmark::DoNotOptimize(ol.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(Slot)->RangeMultiplier(4)->Range(64, 4096);
BENCHMARK(BlosserHostAufruf)->RangeMultiplier(4)->Range(64, 4096);
