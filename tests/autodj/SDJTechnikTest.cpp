/*
 * Pins the catalogue of transition techniques and the mixer picture each one yields for a progress
 * value. Catalogue data such as names, beat counts and stem needs is compared row by row, while
 * the picture, with its crossfade, levels, filters, stem gains and active pads, is sampled at
 * segment borders and in fine sweeps. The picture is a function of technique and progress alone,
 * so the tests can ask for points in any order. Progress below 0 counts as 0, and from 1 on the
 * picture is neutral.
 */
#include "main/autodj/SDJTechnik.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using T = SDJTechnik;

TEST(SDJTechnik, KatalogWerte) {
    struct {
        T t;
        const char* roh;
        const char* titel;
        double schlaege;
        bool spuren;
        double einsatz;
    } faelle[] = {
        {T::weich, "weich", "Weich", 32, false, 0},
        {T::spuren, "spuren", "Spur für Spur", 32, true, 0},
        {T::melodie, "melodie", "Melodie zuerst", 32, true, 0},
        {T::gesang, "gesang", "Gesang bleibt", 32, true, 0},
        {T::filter, "filter", "Filter-Welle", 16, false, 0},
        {T::echo, "echo", "Echo-Wurf", 8, false, 0.5},
        {T::roll, "roll", "Roll in den Drop", 16, false, 1.0},
        {T::vinyl, "vinyl", "Vinyl-Stopp", 8, false, 0.625},
        {T::rueck, "rueck", "Zurückspulen", 8, false, 0.5},
        {T::hall, "hall", "Hallfahne", 16, false, 0},
        {T::wechsel, "wechsel", "Wechselschlag", 16, false, 0},
    };
    // Stops the test on a length mismatch, because the loop below indexes both lists with the same
    // i. The row order is therefore part of what is checked: moving a technique in allCases()
    // fails here even if its data is unchanged.
    ASSERT_EQ(SDJTechniken::allCases().size(), std::size(faelle));
    for (std::size_t i = 0; i < std::size(faelle); ++i) {
        const auto& f = faelle[i];
        EXPECT_EQ(SDJTechniken::allCases()[i], f.t);
        EXPECT_EQ(SDJTechniken::rawValue(f.t), f.roh);
        EXPECT_EQ(SDJTechniken::ausRawValue(f.roh), f.t);
        EXPECT_EQ(SDJTechniken::titel(f.t), f.titel);
        EXPECT_EQ(SDJTechniken::schlaege(f.t), f.schlaege) << f.roh;
        EXPECT_EQ(SDJTechniken::brauchtSpuren(f.t), f.spuren) << f.roh;
        // There is no column of its own for beideVoll: in this catalogue it must agree with
        // brauchtSpuren, so a technique that separates the two needs a new column.
        EXPECT_EQ(SDJTechniken::beideVoll(f.t), f.spuren) << f.roh;
        EXPECT_EQ(SDJTechniken::einsatz(f.t), f.einsatz) << f.roh;
        EXPECT_FALSE(SDJTechniken::hilfe(f.t).empty());
        EXPECT_FALSE(SDJTechniken::symbol(f.t).empty());
    }
    // The lookup is exact. A capital letter or an empty name gives no technique rather than a
    // default one.
    EXPECT_EQ(SDJTechniken::ausRawValue("Hall"), std::nullopt);
    EXPECT_EQ(SDJTechniken::ausRawValue(""), std::nullopt);
}

TEST(SDJTechnik, Ereignisse) {
    using E = SDJTechnikEreignis;
    for (T t : SDJTechniken::allCases()) {
        const auto e = SDJTechniken::ereignisse(t);
        // Positions are fractions of the transition. A technique without a case of its own must
        // have no events, so adding an event to one means adding a case here.
        switch (t) {
        case T::melodie:
            EXPECT_EQ(e, (std::vector<SDJTechniken::Ereignis>{{0.5, E::einschlag}}));
            break;
        case T::roll:
            EXPECT_EQ(e, (std::vector<SDJTechniken::Ereignis>{{0.0, E::anlauf}}));
            break;
        case T::wechsel:
            EXPECT_EQ(e, (std::vector<SDJTechniken::Ereignis>{{0.97, E::einschlag}}));
            break;
        default:
            EXPECT_TRUE(e.empty()) << SDJTechniken::rawValue(t);
        }
    }
}

TEST(SDJTechnik, AmEndeUndDarueberNeutral) {
    for (T t : SDJTechniken::allCases())
        for (double x : {1.0, 1.5, 100.0}) {
            const auto b = SDJTechniken::bild(t, x);
            // Comparing with neutral() alone would still pass if neutral() itself changed, so the
            // two lines after it fix what matters at the end: the crossfade fully on the new track
            // and no pad left held.
            EXPECT_EQ(b, SDJGriffBild::neutral()) << SDJTechniken::rawValue(t) << " " << x;
            EXPECT_EQ(b.blende, 1.0);
            EXPECT_TRUE(b.pads.empty());
        }
}

TEST(SDJTechnik, NegativerFortschrittZaehltAlsNull) {
    // A progress of -3 must not extrapolate the curves. The expected values are the starting
    // picture: the new track has no bass yet and reduced mids and highs, while the old bass is
    // already at half.
    const auto w = SDJTechniken::bild(T::weich, -3);
    EXPECT_EQ(w.blende, 0);
    EXPECT_EQ(w.bassNeu, 0);
    EXPECT_DOUBLE_EQ(w.mittenNeu, 0.3);
    EXPECT_DOUBLE_EQ(w.hoehenNeu, 0.15);
    EXPECT_DOUBLE_EQ(w.bassAlt, 0.5);
    for (T t : {T::spuren, T::melodie, T::gesang}) {
        const auto b = SDJTechniken::bild(t, -0.5);
        EXPECT_EQ(b.spurenNeu, (std::array<float, 4>{0, 0, 0, 0})) << SDJTechniken::rawValue(t);
        EXPECT_EQ(b.spurenAlt, (std::array<float, 4>{1, 1, 1, 1})) << SDJTechniken::rawValue(t);
        EXPECT_EQ(b, SDJTechniken::bild(t, 0));
    }
}

TEST(SDJTechnik, Segmentgrenzen) {
    // A border value belongs to the segment that begins there. For wechsel the segments shrink as
    // the end nears: two of 0.25, two of 0.125, two of 0.0625, so the crossfade flips at 0.25,
    // 0.5, 0.625, 0.75, 0.8125, 0.875 and 0.90625. For echo, vinyl and rueck the crossfade jumps
    // to 1 at the einsatz of the catalogue (0.5, 0.625, 0.5), and the pad is released at that same
    // point. Roll has its einsatz at 1.0, so at 0.999 it still holds the pad with the crossfade at
    // 0.
    struct {
        T t;
        double p;
        double blende;
        std::set<std::string> pads;
    } faelle[] = {
        {T::wechsel, 0.0, 0, {}},
        {T::wechsel, 0.25, 1, {}},
        {T::wechsel, 0.5, 0, {}},
        {T::wechsel, 0.625, 1, {}},
        {T::wechsel, 0.75, 0, {}},
        {T::wechsel, 0.8125, 1, {}},
        {T::wechsel, 0.875, 0, {}},
        {T::wechsel, 0.90625, 1, {}},
        {T::echo, 0.1999, 0, {}},
        {T::echo, 0.2, 0, {"echoout"}},
        {T::echo, 0.4999, 0, {"echoout"}},
        {T::echo, 0.5, 1, {}},
        {T::vinyl, 0.25, 0, {"bremse"}},
        {T::vinyl, 0.625, 1, {}},
        {T::rueck, 0.24, 0, {}},
        {T::rueck, 0.25, 0, {"rueckwaerts"}},
        {T::rueck, 0.5, 1, {}},
        {T::roll, 0.49, 0, {}},
        {T::roll, 0.5, 0, {"roll"}},
        {T::roll, 0.999, 0, {"roll"}},
        {T::hall, 0.2, 0, {"hallraum"}},
        {T::hall, 0.85, 1, {}},
    };
    for (const auto& f : faelle) {
        const auto b = SDJTechniken::bild(f.t, f.p);
        EXPECT_DOUBLE_EQ(b.blende, f.blende) << SDJTechniken::rawValue(f.t) << " " << f.p;
        EXPECT_EQ(b.pads, f.pads) << SDJTechniken::rawValue(f.t) << " " << f.p;
    }
    // At exactly 0.5 all four stems have already changed hands, the same point at which
    // ereignisse() places the melodie hit.
    const auto m = SDJTechniken::bild(T::melodie, 0.5);
    EXPECT_EQ(m.spurenNeu, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(m.spurenAlt, (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(SDJTechnik, MittelkurveDerSpurTechniken) {
    // The crossfade climbs to the middle over the first 0.08, rests at 0.5 while the stem gains do
    // the work, and leaves again at 0.92. Both slopes are straight: 0.04 is half of the first one
    // and gives 0.25, and 0.96 is half of the last one and gives 0.75.
    struct {
        double p, blende;
    } faelle[] = {{0, 0}, {0.04, 0.25}, {0.08, 0.5}, {0.3, 0.5}, {0.92, 0.5}, {0.96, 0.75}};
    for (T t : {T::spuren, T::melodie, T::gesang})
        for (const auto& f : faelle)
            EXPECT_NEAR(SDJTechniken::bild(t, f.p).blende, f.blende, 1e-12)
                << SDJTechniken::rawValue(t) << f.p;
}

// The bass of the two tracks never sounds at full level together: the old
// one is out before the new one comes in.
TEST(SDJTechnik, BassTauschOhneUeberlappung) {
    for (T t : {T::weich, T::filter, T::hall})
        for (int i = 0; i < 1000; ++i) {
            const double p = i / 1000.0;
            const auto b = SDJTechniken::bild(t, p);
            // One side must be exactly 0, not merely quiet, at each sampled point. The sweep ends
            // at 0.999 because 1 already belongs to the neutral picture.
            EXPECT_TRUE(b.bassAlt == 0.0 || b.bassNeu == 0.0) << SDJTechniken::rawValue(t) << " " << p;
        }
}

TEST(SDJTechnik, WerteBleibenImBereich) {
    for (T t : SDJTechniken::allCases())
        for (int i = -10; i <= 1010; ++i) {
            const auto b = SDJTechniken::bild(t, i / 1000.0);
            for (double v : {b.blende, b.lautAlt, b.lautNeu, b.bassAlt, b.bassNeu, b.mittenAlt, b.mittenNeu,
                             b.hoehenAlt, b.hoehenNeu, b.filterAlt, b.filterNeu}) {
                EXPECT_GE(v, 0.0);
                EXPECT_LE(v, 1.0);
            }
            for (float v : b.spurenAlt)
                EXPECT_TRUE(v >= 0 && v <= 1);
            for (float v : b.spurenNeu)
                EXPECT_TRUE(v >= 0 && v <= 1);
        }
}

TEST(SDJTechnik, SpurFuerSpurReihenfolge) {
    // Drums first, then harmony, bass on the half, vocals last.
    const auto frueh = SDJTechniken::bild(T::spuren, 0.2);
    EXPECT_FLOAT_EQ(frueh.spurenNeu[0], 1);
    EXPECT_FLOAT_EQ(frueh.spurenNeu[1], 0);
    EXPECT_FLOAT_EQ(frueh.spurenNeu[2], 0);
    // Just past the half, the old gain at index 1 is gone and the new one at index 2 is full,
    // while the new vocals at index 3 are still below 0.01. By 0.9 the vocals have changed over
    // completely.
    const auto mitte = SDJTechniken::bild(T::spuren, 0.51);
    EXPECT_FLOAT_EQ(mitte.spurenAlt[1], 0);
    EXPECT_FLOAT_EQ(mitte.spurenNeu[2], 1);
    EXPECT_LT(mitte.spurenNeu[3], 0.01f);
    const auto spaet = SDJTechniken::bild(T::spuren, 0.9);
    EXPECT_FLOAT_EQ(spaet.spurenNeu[3], 1);
    EXPECT_FLOAT_EQ(spaet.spurenAlt[3], 0);
}

} // namespace
