#pragma once

// Synthesised tracks and small measurements for the deck, mixer and
// transition tests.

#include "main/player/SPlayerDeck.h"
#include "main/player/SPlayerTitel.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace spielwerk {

constexpr double fs = SPlayerTitel::abtastrate;

// A track whose samples come from f(frame, channel).
inline std::shared_ptr<SPlayerTitel> titel(std::int64_t frames,
                                           const std::function<float(std::int64_t, int)>& f) {
    auto t = std::make_shared<SPlayerTitel>(frames);
    for (std::int64_t i = 0; i < frames; ++i) {
        t->l[i] = f(i, 0);
        t->r[i] = f(i, 1);
    }
    t->musikEnde = frames;
    return t;
}

inline std::shared_ptr<SPlayerTitel> sinus(double sekunden, double hz, float pegel = 0.5f) {
    return titel(static_cast<std::int64_t>(sekunden * fs), [=](std::int64_t i, int) {
        return pegel * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / fs));
    });
}

inline std::shared_ptr<SPlayerTitel> rauschen(double sekunden, unsigned saat = 7) {
    std::mt19937 zufall(saat);
    std::uniform_real_distribution<float> v(-0.5f, 0.5f);
    return titel(static_cast<std::int64_t>(sekunden * fs), [&](std::int64_t, int) { return v(zufall); });
}

// Gives the track a beat grid (and full confidence).
inline void raster(SPlayerTitel& t, double bpm, double anker = 0, float sicherheit = 1.0f) {
    t.bpm = bpm;
    t.periode = fs * 60.0 / bpm;
    t.anker = anker;
    t.sicherheit = sicherheit;
}

// Loads the track and plays it at once at the tempo, without a ramp.
inline void spieleMitTempo(SPlayerDeck& d, std::shared_ptr<SPlayerTitel> t, double tempo) {
    d.laden(std::move(t));
    d.setzeTempoSofort(tempo);
    d.abspielen();
}

// Renders n frames from the deck in calls of `block`.
inline void rendere(SPlayerDeck& d, std::vector<float>& l, std::vector<float>& r, int n, int block = 512) {
    l.assign(static_cast<std::size_t>(n), 0.0f);
    r.assign(static_cast<std::size_t>(n), 0.0f);
    for (int i = 0; i < n; i += block)
        d.render(l.data() + i, r.data() + i, std::min(block, n - i));
}

inline void rendere(SPlayerDeck& d, int n, int block = 512) {
    std::vector<float> l, r;
    rendere(d, l, r, n, block);
}

// Frequency of the strongest sine by counting rising zero crossings with
// linear interpolation between samples.
inline double frequenz(const std::vector<float>& x, std::size_t von, std::size_t bis) {
    double erster = -1, letzter = -1;
    int zaehler = 0;
    for (std::size_t i = von + 1; i < bis; ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (erster < 0)
                erster = t;
            else
                ++zaehler;
            letzter = t;
        }
    }
    if (zaehler == 0) return 0;
    return zaehler * fs / (letzter - erster);
}

inline double rms(const std::vector<float>& x, std::size_t von, std::size_t bis) {
    double s = 0;
    for (std::size_t i = von; i < bis; ++i)
        s += static_cast<double>(x[i]) * x[i];
    return std::sqrt(s / static_cast<double>(bis - von));
}

} // namespace spielwerk
