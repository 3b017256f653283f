/*
 * Measures how loud separated stems are and derives a gain for vocals that are moved from one deck
 * to another. stimmFaktor asks for the vocal loudness of both sides and turns to the other three
 * stems when the target has no vocals. Whole-track results go into the memo of a side if it has
 * one; it is filled without a lock, so two threads must not share one at the same time.
 */
#include "main/djplayer/SDJPegelAbgleich.h"

#include "main/ki/SPlayerStems.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {
constexpr double fs = 44100.0;

// The source's or target's vocal loudness: around the play position first,
// over the whole track when that window says nothing.
std::optional<float> gesangLautheit(const SDJPegelAbgleich::Seite& s) {
    if (!s.st) return std::nullopt;
    // The window reaches from 4 s before the play position to 12 s after it. At position 2 s the
    // start is clamped to 0 and the window still lasts 16 s.
    if (auto v = SDJPegelAbgleich::lautheit(*s.st, 3, s.sek - 4.0, 16.0, true)) return v;
    // The outer optional says that the track was measured, the inner one whether it gave a
    // loudness, so a track without vocals is not walked again.
    if (s.ganz && s.ganz->gesang) return *s.ganz->gesang;
    const auto v = SDJPegelAbgleich::lautheit(*s.st, 3, 0.0, double(s.st->frames()) / fs, true);
    if (s.ganz) s.ganz->gesang = v;
    return v;
}

// Drums, bass and other over the whole track; a stem without a measure adds nothing.
double musikLautheit(const SDJPegelAbgleich::Seite& s) {
    if (s.ganz && s.ganz->musik) return *s.ganz->musik;
    double m = 0;
    for (int spur = 0; spur < 3; ++spur)
        if (auto v = SDJPegelAbgleich::lautheit(*s.st, spur, 0.0, double(s.st->frames()) / fs, true)) m += *v;
    if (s.ganz) s.ganz->musik = m;
    return m;
}
} // namespace

std::optional<float> SDJPegelAbgleich::lautheit(const SPlayerStems& stems, int spur, double von,
                                                double sekunden, bool nurAktiv) {
    if (spur < 0 || spur > 3 || !std::isfinite(von) || !std::isfinite(sekunden)) return std::nullopt;
    const auto block = std::int64_t(0.25 * fs);
    const std::int64_t frames = stems.frames();
    // Clamped in double first: a huge start must not overflow the integer.
    const auto start = std::int64_t(std::clamp(von * fs, 0.0, double(frames)));
    const double laenge = std::max(sekunden * fs, 0.0);
    const std::int64_t ende = std::min<double>(double(start) + laenge, double(frames));
    // Only whole blocks count: 1.9 s gives 7 blocks, 0.9 s gives 3 and therefore no result.
    const std::int64_t n = ende > start ? (ende - start) / block : 0;
    if (n < 4) return std::nullopt;

    const SStemZeile l = stems.zeile(spur, 0);
    const SStemZeile r = stems.zeile(spur, 1);
    std::vector<double> rms(static_cast<std::size_t>(n));
    double spitze = 0;
    for (std::int64_t b = 0; b < n; ++b) {
        double summe = 0;
        for (std::int64_t k = start + b * block; k < start + (b + 1) * block; ++k) {
            // A sample that is not finite counts as silence; one of them would otherwise spoil the
            // whole sum.
            const double x = std::isfinite(l[k]) ? double(l[k]) : 0.0;
            const double y = std::isfinite(r[k]) ? double(r[k]) : 0.0;
            summe += x * x + y * y;
        }
        rms[std::size_t(b)] = std::sqrt(summe / (2.0 * double(block)));
        spitze = std::max(spitze, rms[std::size_t(b)]);
    }
    if (!(spitze > 0.004)) return std::nullopt;

    // A quarter of the loudest block, but at least 0.006: a peak of 0.1 gives 0.025, a peak of
    // 0.01 gives 0.006.
    const double schwelle = spitze * 0.25 >= 0.006 ? spitze * 0.25 : 0.006;
    double quadrate = 0;
    std::int64_t behalten = 0;
    for (double w : rms) {
        if (nurAktiv && !(w > schwelle)) continue;
        quadrate += w * w;
        ++behalten;
    }
    // Of the 64 blocks in 16 s, 13 active ones are enough and 12 are not.
    if (behalten == 0 || double(behalten) < 0.2 * double(n)) return std::nullopt;
    return float(std::sqrt(quadrate / double(behalten)));
}

float SDJPegelAbgleich::stimmFaktor(const Seite& quelle, const Seite& ziel) {
    const auto v = gesangLautheit(quelle);
    if (!v || !(*v > 0)) return 1.0f;
    double r = 0;
    if (auto z = gesangLautheit(ziel)) {
        r = *z;
    } else {
        // An instrumental target: keep the source's ratio of vocals to music.
        if (!quelle.st || !ziel.st) return 1.0f;
        const double mQ = musikLautheit(quelle);
        const double mZ = musikLautheit(ziel);
        if (!(mQ > 0) || !(mZ > 0)) return 1.0f;
        // Example: vocals 0.2 over music 0.4, with target music 0.3, give a wanted vocal loudness
        // of 0.15.
        r = mZ * double(*v) / mQ;
    }
    // Compares what is heard after the deck levels: target 0.1 at level 0.5 against source 0.2 at
    // level 1 gives 0.25, raised to 0.3 by the clamp. The floor of 0.05 keeps a closed source deck
    // from causing a division by zero.
    const double x =
        r * std::max(double(ziel.pegel), 0.05) / (std::max(double(quelle.pegel), 0.05) * double(*v));
    if (!std::isfinite(x)) return 1.0f;
    return float(std::clamp(x, double(mindestens), double(hoechstens)));
}
