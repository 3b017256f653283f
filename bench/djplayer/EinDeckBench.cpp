// What one deck costs the player's render thread with every window closed:
// the mixer with the master chain the DJ player gives it (its pads, all off,
// and the limiter), one analysed track playing at its own tempo, rendered in
// the blocks PipeWire asks for at a 256-frame quantum of 48 kHz (235 frames
// of 44.1 kHz). Counter "echtzeit": seconds of audio per second of computing.
#include "main/djplayer/SoundDJPlayer.h"
#include "main/einstellungen/SEinstellung.h"
#include "main/player/SPlayerAnalyse.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double fs = SPlayerTitel::abtastrate;

// A kick on every beat over a chord with a tremolo, like the painting bench's music.
std::shared_ptr<SPlayerTitel> musik(double sekunden, double bpm, double grund) {
    const auto n = static_cast<std::int64_t>(sekunden * fs);
    auto t = std::make_shared<SPlayerTitel>(n);
    const double schlag = 60.0 / bpm;
    for (std::int64_t i = 0; i < n; ++i) {
        const double s = static_cast<double>(i) / fs;
        const double im = std::fmod(s, schlag);
        const double kick =
            im < 0.12 ? std::sin(2 * std::numbers::pi * (90 - 250 * im) * im) * (1 - im / 0.12) : 0;
        double akkord = 0;
        for (const double f : {grund, grund * 1.26, grund * 1.5})
            akkord += std::sin(2 * std::numbers::pi * f * s);
        akkord *= 0.25 * (0.7 + 0.3 * std::sin(2 * std::numbers::pi * bpm / 480 * s));
        const auto x = static_cast<float>(0.45 * (kick + akkord * 0.5));
        t->l[i] = x;
        t->r[i] = x;
    }
    SPlayerAnalyse::analysiere(*t);
    return t;
}

SEinstellung padKette() {
    SEinstellung s;
    for (const auto& id : SoundDJPlayer::padListe()) {
        const auto info = SoundDJPlayer::padInfo(id);
        if (!info) continue;
        SEffektEinstellung e(info->art);
        e.p.assign(info->p.begin(), info->p.end());
        e.an = false;
        e.auName = std::string(SEffektEinstellung::djMarke) + id;
        s.effekte.push_back(std::move(e));
    }
    s.begrenzer = true;
    return s;
}

void EinDeckFensterZu(benchmark::State& state) {
    static const auto titel = musik(60, 124, 220);
    constexpr int block = 235;
    constexpr double sekunden = 10;
    std::vector<float> l(block), r(block);
    for (auto _ : state) {
        state.PauseTiming();
        SPlayerMischer m;
        m.setzeMasterEffekte(padKette());
        m.a().laden(titel);
        m.a().abspielen();
        // Past the fade-in and the chain's first blocks.
        for (int i = 0; i < 20; ++i)
            m.render(l.data(), r.data(), block);
        state.ResumeTiming();
        for (double t = 0; t < sekunden; t += block / fs) {
            m.render(l.data(), r.data(), block);
            benchmark::ClobberMemory();
        }
    }
    state.counters["echtzeit"] =
        benchmark::Counter(sekunden * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(EinDeckFensterZu)->Unit(benchmark::kMillisecond);

} // namespace
