/*
 * Maps the progress of a vocal swap to eight stem gains. A table chosen by the mashup flag gives
 * each stem a range, and a smoothstep over it yields the incoming gain directly and the outgoing
 * one as its complement.
 */
#include "main/autodj/SDJStimmenAblauf.h"

#include <algorithm>

namespace {
struct Bereich {
    double von, bis;
};
// Per stem: outgoing range, incoming range.
constexpr Bereich stimmenAlt[4] = {{0, 0.25}, {0.15, 0.4}, {0.3, 0.55}, {0.8, 0.97}};
constexpr Bereich stimmenNeu[4] = {{0, 0.2}, {0.15, 0.4}, {0.3, 0.55}, {0.88, 1.0}};
constexpr Bereich mashupAlt[4] = {{0, 0.2}, {0.08, 0.28}, {0.12, 0.32}, {0.88, 1.0}};
constexpr Bereich mashupNeu[4] = {{0, 0.18}, {0.06, 0.26}, {0.1, 0.3}, {0.9, 1.0}};
} // namespace

float SDJStimmenAblauf::rampe(double u, double von, double bis) {
    // The floor avoids a division by zero. For u 0.125 in 0…0.25, t is 0.5 and the gain (3 - 1) *
    // 0.25 = 0.5.
    double t = (u - von) / std::max(bis - von, 1e-9);
    t = std::clamp(t, 0.0, 1.0);
    return static_cast<float>((3 - 2 * t) * t * t);
}

SDJStimmenAblauf::Paar SDJStimmenAblauf::verstaerkung(double u, bool mashup) {
    const Bereich* alt = mashup ? mashupAlt : stimmenAlt;
    const Bereich* neu = mashup ? mashupNeu : stimmenNeu;
    Paar p{};
    for (int i = 0; i < 4; ++i) {
        p.alt[i] = 1.0f - rampe(u, alt[i].von, alt[i].bis);
        p.neu[i] = rampe(u, neu[i].von, neu[i].bis);
    }
    return p;
}
