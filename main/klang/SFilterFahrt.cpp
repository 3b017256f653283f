/*
 * Moves a low-pass cut-off in time with the beat, driven by a three-state machine that the on/off
 * switch steers. Each block first feeds the beat tracker, then settles the state, then advances
 * the position and redesigns both channel filters in steps of up to 32 frames.
 */
#include "main/klang/SFilterFahrt.h"

#include <algorithm>
#include <cmath>

SFilterFahrt::SFilterFahrt(float fs) : SEffekt(fs), takt(fs) {
    p_ = {1.0f / 3.0f, 0.25f, 1.0f, 0.0f};
}

float SFilterFahrt::reglerFuerSchlaege(float schlaege) noexcept {
    if (schlaege == 2.0f) return 0.0f;
    if (schlaege == 4.0f) return 1.0f / 3.0f;
    if (schlaege == 8.0f) return 2.0f / 3.0f;
    if (schlaege == 16.0f) return 1.0f;
    return 1.0f / 3.0f;
}

float SFilterFahrt::gewaehlteSchlaege() const noexcept {
    // Snaps the slider to the nearest of four steps: 1/3 gives round(1.0) = 1, so 4 beats.
    const int i = std::clamp(static_cast<int>(std::round(3.0f * p_[0])), 0, 3);
    return laengen[static_cast<std::size_t>(i)];
}

double SFilterFahrt::grenzHz() const noexcept {
    // Ratio of the end frequency to 18 kHz: depth 1 ends at 150 Hz, depth 0 at 1500 Hz.
    const double r = std::pow(10.0, 1.0 - p_[2]) * 150.0 / 18000.0;
    return 18000.0 * std::pow(r, std::pow(pos, 0.6));
}

void SFilterFahrt::prozess(float* l, float* r, int n) noexcept {
    fuettereTakt(takt, l, r, n);
    // An uncertain tempo falls back to half a second per beat.
    const double B =
        takt.sicherheit() >= 0.5f && takt.bpm > 0.0 ? takt.schlagLaenge() : 0.5 * static_cast<double>(fs_);

    if (an() && phase != 1) {
        dauer = B * gewaehlteSchlaege();
        // Resumes from the present position: at pos 0.5 with dauer 96000, t starts at 48000, so
        // the cut-off does not jump.
        t = dauer * pos;
        phase = 1;
    } else if (!an() && phase == 1) {
        phase = 2;
        oeffnungsStart = pos;
        t = 0.0;
        dauer = std::max(0.1 * fs_, 0.5 * B);
    } else if (!an() && phase == 0) {
        return;
    }

    const float q = 0.6f + 4.0f * p_[1];
    const double grenze = 0.45 * static_cast<double>(fs_);
    for (int start = 0; start < n; start += 32) {
        const int m = std::min(32, n - start);
        if (phase == 2) {
            pos = std::max(0.0, (1.0 - std::min(t / dauer, 1.0)) * oeffnungsStart);
            // This step is still filtered at pos 0 before the loop returns.
            if (t >= dauer) {
                phase = 0;
                pos = 0.0;
            }
        } else if (phase == 1) {
            pos = std::min(t / dauer, 1.0);
        }
        const double fc = std::min(grenze, grenzHz());
        a.k = b.k = SFilter::tiefpass(static_cast<float>(fc), q, fs_);
        for (int i = start; i < start + m; ++i) {
            l[i] = a.tick(l[i]);
            r[i] = b.tick(r[i]);
        }
        t += m;
        if (phase == 0) return;
    }
}
