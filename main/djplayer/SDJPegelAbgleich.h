#pragma once

#include <optional>

class SPlayerStems;

// Loudness of separated stems, for matching transplanted vocals to the
// vocals the music deck would have had. Pure; any thread (never the render
// thread: it walks whole tracks).
struct SDJPegelAbgleich {
    // Bounds of the vocal factor.
    static constexpr float mindestens = 0.3f;
    static constexpr float hoechstens = 3.0f;

    // The whole-track measures of one stem set, filled on first need. They do
    // not depend on the play position, so a caller that measures the same
    // stems again keeps one memo per stem set and spares the long walks.
    struct Ganz {
        std::optional<std::optional<float>> gesang; // vocal loudness over the whole track
        std::optional<double> musik;                // drums + bass + other over the whole track
    };

    // One side of a comparison: the stems, the play position in seconds, the
    // deck's level factor and, optionally, the memo of the stems' whole-track
    // measures.
    struct Seite {
        const SPlayerStems* st = nullptr;
        double sek = 0;
        float pegel = 1.0f;
        Ganz* ganz = nullptr;
    };

    // RMS loudness of stem `spur` over a window of quarter-second blocks;
    // with `nurAktiv` only the blocks where the stem really sounds count.
    // None when the window is under a second, the stem is all but silent, or
    // too few blocks are active.
    static std::optional<float> lautheit(const SPlayerStems& stems, int spur, double von, double sekunden,
                                         bool nurAktiv);
    // The gain that brings the source's vocals to the loudness of the
    // target's own vocals (or, for an instrumental target, keeps the
    // source's ratio of vocals to music), in mindestens…hoechstens; 1 when
    // nothing can be measured.
    static float stimmFaktor(const Seite& quelle, const Seite& ziel);
};
