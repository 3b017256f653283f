/*
 * Turns a 16-band spectrum per frame into the smoothed bars, beats, rings and sparks that the
 * styles draw. The order of the steps in aktualisieren() matters: bars and band groups are
 * smoothed first, the beat is judged from the raw bass, and rings and sparks are then born from
 * this frame's beat and levels. The state carries over from call to call, so frame times have to
 * come from the same clock as the start time.
 */
#include "main/klangbild/KlangDaten.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>

namespace {

// 1 January 2001, 00:00 UTC in Unix seconds.
constexpr double referenz = 978307200.0;

std::function<double()> systemZufall() {
    // std::function has to be copyable; the shared pointer lets copies draw from one generator
    // instead of repeating the same numbers.
    auto quelle = std::make_shared<std::mt19937_64>(std::random_device{}());
    return [quelle] {
        // Closed interval: the top value maps to exactly 1.
        return static_cast<double>((*quelle)()) / static_cast<double>(std::mt19937_64::max());
    };
}

} // namespace

double KlangDaten::jetztSekunden() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count() - referenz;
}

KlangDaten::KlangDaten(double jetzt, std::function<double()> zufall)
    : letzte_(jetzt), zufall_(zufall ? std::move(zufall) : systemZufall()) {
    teile.reserve(maxTeile);
    ringe.reserve(maxRinge);
}

void KlangDaten::aktualisieren(std::span<const float> spektrum, double jetzt) {
    const auto s = [&](std::size_t k) -> float {
        if (k >= spektrum.size()) return 0.f;
        const float v = spektrum[k];
        return std::isfinite(v) ? v : 0.f;
    };

    // 1. Time step: a long gap advances by at most 0.1 s, none by 1 ms.
    double dtRoh = jetzt - letzte_;
    // A clock set back also lands on the 1 ms step.
    dtRoh = dtRoh >= 0.001 ? std::min(dtRoh, 0.1) : 0.001;
    const float dt = static_cast<float>(dtRoh);
    letzte_ = jetzt;

    // 2. Rise fast towards the target; fall towards zero whatever the target.
    const float a = 1.f - std::pow(0.0004f, dt);
    const float b = std::pow(0.04f, dt);
    // At 60 frames per second a value gains about 12 % of its distance to a higher target per
    // frame, or keeps about 95 % of itself when falling.
    const auto glaetten = [a, b](float& x, float v) { x = x < v ? x + (v - x) * a : x * b; };

    // 3. Bars, interpolated between the bands.
    constexpr int baender = 16;
    for (int i = 0; i < n; ++i) {
        // Bar 10 gives p = 3.85: band 3 with weight 0.15 and band 4 with 0.85. Bar 39 lands on
        // band 15, where j is capped to stay inside.
        const float p = static_cast<float>(i) / 39.f * static_cast<float>(baender - 1);
        const int k = static_cast<int>(p);
        const int j = std::min(k + 1, baender - 1);
        const float f = p - static_cast<float>(k);
        const float v = std::min(1.25f * ((1.f - f) * s(k) + f * s(j)), 1.f);
        glaetten(werte[i], v);
        spitzen[i] = std::max(werte[i], spitzen[i] - 0.5f * dt);
    }

    // 4. Band groups.
    const float B = (s(0) + s(1) + s(2) + s(3)) / 4.f;
    const float M = (s(5) + s(6) + s(7) + s(8)) / 4.f;
    const float H = (s(11) + s(12) + s(13) + s(14)) / 4.f;
    glaetten(bass, B);
    glaetten(mitten, M);
    glaetten(hoehen, H);
    gesamt = (bass + mitten + hoehen) / 3.f;

    // 5. Beat: the raw bass jumps above its slow average.
    const bool kandidat = B > 0.18f && B > 1.35f * langsam_;
    // Updated after the comparison above, since the jump would otherwise raise its own threshold.
    langsam_ += (B - langsam_) * std::min(2.2f * dt, 1.f);
    bool einsatz = false;
    // The envelope needs about 0.11 s to fall below 0.5, which is roughly the shortest gap between
    // two onsets.
    if (kandidat && beat < 0.5f) {
        beat = 1.f;
        einsatz = true;
    } else {
        beat *= std::pow(0.002f, dt);
    }

    // 6. Phase.
    phase += (2.2 * static_cast<double>(gesamt) + 0.3) * static_cast<double>(dt);

    // 7. Rings.
    if (einsatz) {
        // Making room first keeps the vector inside its reserved capacity.
        if (ringe.size() >= maxRinge) ringe.erase(ringe.begin());
        ringe.push_back(jetzt);
    }
    std::erase_if(ringe, [jetzt](double r) { return jetzt - r > 1.6; });

    // 8. Births.
    if (gesamt > 0.05f) {
        // With beat 1 and gesamt 0.5 this gives 13.5, cut to 13 births.
        const int anzahl = static_cast<int>(10.f * beat + 5.f * gesamt + 1.f);
        for (int z = 0; z < anzahl; ++z) {
            if (teile.size() >= maxTeile) continue;
            const float t = static_cast<float>(std::clamp(zufall_(), 0.0, 1.0));
            const float x = static_cast<float>(std::clamp(zufall_(), 0.0, 1.0));
            const float vx = static_cast<float>(-0.05 + 0.1 * std::clamp(zufall_(), 0.0, 1.0));
            const int c = std::min(static_cast<int>(40.f * t), n - 1);
            teile.push_back(
                Teil{x, 1.02f, vx, -(0.12f + 0.5f * werte[c] + 0.25f * beat), 1.f, 1.5f + 4.f * t, t});
        }
    }

    // 9. Motion; the dead and those gone through the top leave.
    for (auto& p : teile) {
        p.x += p.vx * dt;
        p.y += p.vy * dt;
        p.leben -= 0.45f * dt;
    }
    std::erase_if(teile, [](const Teil& p) { return p.leben <= 0.f || p.y < -0.05f; });
}
