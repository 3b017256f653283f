/*
 * Checks the gain curves that carry a transition from the old track to the new one across four
 * stems. The tests climb from the single ramp, to gains for both voices at chosen progress points,
 * to a sweep proving that the curves never turn back. Progress u runs from 0 to 1, and a mashup
 * flag selects a second timetable with the same start and end.
 */
#include "main/autodj/SDJStimmenAblauf.h"

#include <gtest/gtest.h>

namespace {

using G = SDJStimmenAblauf::Gains;

TEST(SDJStimmenAblauf, Rampe) {
    struct Fall {
        double u, von, bis;
        float wert;
    };
    // The ramp is an S-curve, not a line: u 0.3 in 0.2 to 0.6 is a quarter of the way, and 3·0.25²
    // - 2·0.25³ gives 0.15625, where a line would give 0.25. Outside the range the value stays at
    // 0 or 1.
    for (const Fall& f : {Fall{0.0, 0.2, 0.6, 0.0f}, Fall{0.2, 0.2, 0.6, 0.0f}, Fall{0.4, 0.2, 0.6, 0.5f},
                          Fall{0.3, 0.2, 0.6, 0.15625f}, Fall{0.6, 0.2, 0.6, 1.0f}, Fall{0.9, 0.2, 0.6, 1.0f},
                          // An empty range is a step just after its start.
                          Fall{0.5, 0.5, 0.5, 0.0f}, Fall{0.4, 0.5, 0.5, 0.0f},
                          Fall{0.5 + 1e-9, 0.5, 0.5, 1.0f}, Fall{0.7, 0.5, 0.5, 1.0f}})
        EXPECT_NEAR(SDJStimmenAblauf::rampe(f.u, f.von, f.bis), f.wert, 1e-6)
            << f.u << " " << f.von << " " << f.bis;
}

TEST(SDJStimmenAblauf, VerstaerkungAnEckpunkten) {
    struct Fall {
        double u;
        bool mashup;
        G alt, neu;
    };
    // In the last row the new drums are at 0.68359375, which is the S-curve at 0.625.
    const Fall faelle[] = {
        {0.0, false, {1, 1, 1, 1}, {0, 0, 0, 0}},
        {1.0, false, {0, 0, 0, 0}, {1, 1, 1, 1}},
        {0.0, true, {1, 1, 1, 1}, {0, 0, 0, 0}},
        {1.0, true, {0, 0, 0, 0}, {1, 1, 1, 1}},
        // Instrumental fully swapped, the old voice still on top, the new one silent.
        {0.6, false, {0, 0, 0, 1}, {1, 1, 1, 0}},
        {0.5, true, {0, 0, 0, 1}, {1, 1, 1, 0}},
        // Halfway through the old drums' ramp, past its middle on the new drums' shorter one.
        {0.125, false, {0.5f, 1, 1, 1}, {0.68359375f, 0, 0, 0}},
    };
    for (const Fall& f : faelle) {
        const auto p = SDJStimmenAblauf::verstaerkung(f.u, f.mashup);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(p.alt[i], f.alt[i], 1e-6) << "u " << f.u << " Spur " << i << " alt";
            EXPECT_NEAR(p.neu[i], f.neu[i], 1e-6) << "u " << f.u << " Spur " << i << " neu";
        }
    }
}

TEST(SDJStimmenAblauf, VerlaufSteigtUndFaelltStetig) {
    for (bool mashup : {false, true}) {
        auto vorher = SDJStimmenAblauf::verstaerkung(0, mashup);
        for (int s = 1; s <= 1000; ++s) {
            const auto p = SDJStimmenAblauf::verstaerkung(s / 1000.0, mashup);
            for (int i = 0; i < 4; ++i) {
                // Equal neighbours pass, since a stem may rest on a plateau; only a step backwards
                // fails.
                ASSERT_LE(p.alt[i], vorher.alt[i]);
                ASSERT_GE(p.neu[i], vorher.neu[i]);
            }
            vorher = p;
        }
    }
}

} // namespace
