#pragma once

#include "main/klang/SEffekt.h"
#include "main/klang/SFilter.h"
#include "main/klang/STaktErkenner.h"

#include <array>

// Beat-timed low-pass sweep: while switched on the filter closes over the
// chosen number of beats from 18 kHz down to the depth's cut-off; switched
// off, it opens again quickly and goes idle. Runs in every block (also while
// off) so its beat tracker keeps learning. Audio thread; allocates nothing
// after construction. The filter is redesigned once per 32 frames.
class SFilterFahrt : public SEffekt {
public:
    static constexpr std::array<float, 4> laengen{2.0f, 4.0f, 8.0f, 16.0f};

    explicit SFilterFahrt(float fs);
    bool immerLaufen() const noexcept override { return true; }
    void prozess(float* l, float* r, int n) noexcept override;

    // Slider value for a beat count: 2 → 0, 4 → 1/3, 8 → 2/3, 16 → 1, else 1/3.
    static float reglerFuerSchlaege(float schlaege) noexcept;
    float gewaehlteSchlaege() const noexcept;
    // Cut-off for the current position, before the 0.45·fs limit.
    double grenzHz() const noexcept;
    bool laeuftGerade() const noexcept { return phase != 0; }

    STaktErkenner takt;
    SBiquad a, b;
    int phase = 0; // 0 idle, 1 closing, 2 opening
    double t = 0.0;
    double dauer = 1.0;
    double pos = 0.0;
    double oeffnungsStart = 0.0;
};
