#pragma once

// What the DJ player's master chain plays in tests and benches: a track with
// a beat and a chord, analysed, and the chain the player gives the mixer
// (its pads in list order, one of them held on or none, and the limiter).

#include "main/djplayer/SoundDJPlayer.h"
#include "main/einstellungen/SEinstellung.h"
#include "main/player/SPlayerAnalyse.h"
#include "main/player/SPlayerTitel.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>

namespace testhilfe {

// A kick on every beat over a chord with a tremolo, like the painting bench's music.
inline std::shared_ptr<SPlayerTitel> djMusik(double sekunden, double bpm, double grund) {
    constexpr double fs = SPlayerTitel::abtastrate;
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

// The pads all off, or the one named `an` on.
inline SEinstellung djPadKette(const std::string& an = {}) {
    SEinstellung s;
    for (const auto& id : SoundDJPlayer::padListe()) {
        const auto info = SoundDJPlayer::padInfo(id);
        if (!info) continue;
        SEffektEinstellung e(info->art);
        e.p.assign(info->p.begin(), info->p.end());
        e.an = id == an;
        e.auName = std::string(SEffektEinstellung::djMarke) + id;
        s.effekte.push_back(std::move(e));
    }
    s.begrenzer = true;
    return s;
}

} // namespace testhilfe
