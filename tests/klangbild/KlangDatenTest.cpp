/*
 * Feeds KlangDaten with made-up spectra of 16 bands and made-up time stamps, so that the results
 * do not depend on a real clock. One call of aktualisieren() takes the time since the last call as
 * its step and moves bars, peaks, band groups, beat, rings and particles on by it. That state
 * carries over from call to call, so cases that must start from rest build a new object. Many
 * expected values are worked out here again from the same formulas, so a changed constant in
 * KlangDaten has to be changed here too.
 */
#include "main/klangbild/KlangDaten.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <limits>

namespace {

using Spektrum = std::array<float, 16>;

// Near this value neighbouring doubles are about 1.2e-7 apart, so differences of time stamps are
// no more exact than that, and the tolerances allow for it. A float would move in steps of 64
// here.
constexpr double start = 800000000.0;

// A random source that hands out given numbers, then 0.5.
struct Folge {
    std::deque<double> zahlen;
    // The returned function keeps a pointer to this object and takes numbers out of its queue. The
    // Folge must therefore outlive the KlangDaten that draws from it and must not be moved
    // meanwhile.
    std::function<double()> quelle() {
        return [this] {
            if (zahlen.empty()) return 0.5;
            const double z = zahlen.front();
            zahlen.pop_front();
            return z;
        };
    }
};

Spektrum still() {
    return {};
}
Spektrum voll(float v) {
    Spektrum s;
    s.fill(v);
    return s;
}
// Fills just the four bands of the bass group, so their mean is v while the other two groups stay
// at 0.
Spektrum nurBass(float v) {
    Spektrum s{};
    for (int k = 0; k < 4; ++k)
        s[k] = v;
    return s;
}

TEST(KlangDaten, AnfangszustandUndInvarianten) {
    KlangDaten d(start);
    EXPECT_EQ(d.werte.size(), 40u);
    EXPECT_EQ(d.spitzen.size(), 40u);
    for (int i = 0; i < KlangDaten::n; ++i) {
        EXPECT_EQ(d.werte[i], 0.f);
        EXPECT_EQ(d.spitzen[i], 0.f);
    }
    EXPECT_EQ(d.bass + d.mitten + d.hoehen + d.gesamt + d.beat, 0.f);
    EXPECT_EQ(d.phase, 0.0);
    EXPECT_TRUE(d.teile.empty());
    EXPECT_TRUE(d.ringe.empty());
}

// In silence the phase moves by 0.3 per second of the step used.
TEST(KlangDaten, ZeitschrittWirdBegrenzt) {
    struct Fall {
        double abstand, schritt;
    };
    // The step is held between 0.001 and 0.1 s. A gap of 5 s counts as 0.1 and moves the phase by
    // 0.03; a clock that stands still or runs backwards counts as 0.001 and moves it by 0.0003.
    // NaN ends at the lower limit too.
    const Fall faelle[] = {
        {5.0, 0.1},
        {0.1, 0.1},
        {0.05, 0.05},
        {0.0, 0.001},
        {-2.0, 0.001},
        {0.0002, 0.001},
        {std::numeric_limits<double>::quiet_NaN(), 0.001},
    };
    for (const auto& f : faelle) {
        KlangDaten d(start);
        d.aktualisieren(still(), start + f.abstand);
        EXPECT_NEAR(d.phase, 0.3 * f.schritt, 1e-7) << f.abstand;
    }
}

TEST(KlangDaten, GleicherZeitstempelZweimalGibtJeEineMillisekunde) {
    KlangDaten d(start);
    d.aktualisieren(still(), start + 0.5);
    d.aktualisieren(still(), start + 0.5);
    // The first gap of 0.5 s is cut to 0.1 and the second, of zero, is raised to 0.001, which
    // gives 0.3 * 0.101 = 0.0303.
    EXPECT_NEAR(d.phase, 0.3 * (0.1 + 0.001), 1e-7);
}

TEST(KlangDaten, BalkenZielAusDenBaendern) {
    // One step of 0.1 s from rest reaches the fraction a of the target.
    const double a = 1 - std::pow(0.0004, 0.1);
    struct Fall {
        float pegel, ziel;
    };
    // The target is 1.25 times the level, capped at 1, so 0.8 already fills a bar. A level of 0.4
    // aims at 0.5, and with a about 0.543 the bar stands at 0.271 after this step.
    const Fall faelle[] = {{1.0f, 1.0f}, {0.8f, 1.0f}, {0.4f, 0.5f}, {0.0f, 0.0f}, {0.2f, 0.25f}};
    for (const auto& f : faelle) {
        KlangDaten d(start);
        d.aktualisieren(voll(f.pegel), start + 0.1);
        for (int i = 0; i < KlangDaten::n; ++i)
            ASSERT_NEAR(d.werte[i], f.ziel * a, 1e-5) << f.pegel << " Balken " << i;
    }
}

TEST(KlangDaten, BalkenMischenNachbarbaender) {
    Spektrum s{};
    // The highest band is 15/25 = 0.6, which gives a target of 0.75, so the cap at 1 cannot hide a
    // mistake in the mixing.
    for (int k = 0; k < 16; ++k)
        s[k] = static_cast<float>(k) / 25.f;
    KlangDaten d(start);
    d.aktualisieren(s, start + 0.1);
    const double a = 1 - std::pow(0.0004, 0.1);
    for (int i = 0; i < KlangDaten::n; ++i) {
        // The 40 bars are spread over the band positions 0 to 15. Bar 20 lies at 7.69, so it takes
        // 0.31 of band 7 and 0.69 of band 8.
        const double p = i / 39.0 * 15;
        const int k = static_cast<int>(p);
        // Bar 39 lies exactly on band 15, whose right neighbour would be past the end of the
        // array.
        const int j = std::min(k + 1, 15);
        const double f = p - k;
        const double ziel = std::min(1.25 * ((1 - f) * s[k] + f * s[j]), 1.0);
        EXPECT_NEAR(d.werte[i], ziel * a, 1e-5) << i;
        // A rising bar carries its peak along, so from rest the two are equal.
        EXPECT_EQ(d.spitzen[i], d.werte[i]) << i;
    }
    // The ends show the outer bands exactly.
    EXPECT_NEAR(d.werte[0], 0.0, 1e-7);
    EXPECT_NEAR(d.werte[39], std::min(1.25 * 15 / 25.0, 1.0) * a, 1e-5);
}

TEST(KlangDaten, StilleLaesstBalkenUndSpitzenFallen) {
    KlangDaten d(start);
    // Bars and peaks are set directly, so the fall starts from full height without a loud phase
    // before it.
    d.werte.fill(1.f);
    d.spitzen.fill(1.f);
    double t = start;
    for (int i = 0; i < 10; ++i)
        d.aktualisieren(still(), t += 0.1);
    for (int i = 0; i < KlangDaten::n; ++i) {
        EXPECT_NEAR(d.werte[i], 0.04, 1e-4);  // factor 0.04 per second
        EXPECT_NEAR(d.spitzen[i], 0.5, 1e-4); // 0.5 per second
    }
    // Falling in a straight line, the peaks would reach 0 after this second second, but the bars
    // are still at 0.04 * 0.04 = 0.0016. The bar is the floor for its peak.
    for (int i = 0; i < 10; ++i)
        d.aktualisieren(still(), t += 0.1);
    // The peaks have met their bars and lie on them.
    for (int i = 0; i < KlangDaten::n; ++i)
        EXPECT_EQ(d.spitzen[i], d.werte[i]);
}

TEST(KlangDaten, BandgruppenLassenVierBaenderAus) {
    Spektrum s{};
    // These bands lie between or beside the groups 0 to 3, 5 to 8 and 11 to 14. They show in the
    // bars but add nothing to a group or to gesamt.
    for (int k : {4, 9, 10, 15})
        s[k] = 1.f;
    KlangDaten d(start);
    d.aktualisieren(s, start + 0.1);
    EXPECT_EQ(d.bass, 0.f);
    EXPECT_EQ(d.mitten, 0.f);
    EXPECT_EQ(d.hoehen, 0.f);
    EXPECT_EQ(d.gesamt, 0.f);

    struct Fall {
        std::array<int, 4> baender;
        // A pointer to member lets the one loop read a different group in each case.
        float KlangDaten::*gruppe;
    };
    const Fall faelle[] = {{{0, 1, 2, 3}, &KlangDaten::bass},
                           {{5, 6, 7, 8}, &KlangDaten::mitten},
                           {{11, 12, 13, 14}, &KlangDaten::hoehen}};
    const float a = 1.f - std::pow(0.0004f, 0.1f);
    for (const auto& f : faelle) {
        Spektrum g{};
        // One band of 0.8 among four gives the mean 0.2. After smoothing, the group stands at
        // about 0.109, and gesamt, the mean of the three groups, at a third of that.
        g[f.baender[0]] = 0.8f; // mean 0.2
        KlangDaten e(start);
        e.aktualisieren(g, start + 0.1);
        EXPECT_NEAR(e.*f.gruppe, 0.2f * a, 1e-6);
        EXPECT_NEAR(e.gesamt, 0.2f * a / 3.f, 1e-6);
    }
}

TEST(KlangDaten, StetigerBassGibtEinsaetzeNurNachAbklingen) {
    KlangDaten d(start);
    double t = start;
    std::vector<double> einsaetze;
    for (int i = 1; i <= 180; ++i) { // three seconds at 60 frames a second
        // The envelope has to be read before the update, because an onset sets it back to 1.
        const float vorher = d.beat;
        // Each time is computed from start and not added up, so rounding errors do not grow over
        // the 180 frames.
        d.aktualisieren(nurBass(0.5f), t = start + i / 60.0);
        if (d.beat == 1.f) {
            einsaetze.push_back(t);
            EXPECT_LT(vorher, 0.5f); // only after the envelope fell below half
        }
    }
    ASSERT_GE(einsaetze.size(), 2u);
    EXPECT_DOUBLE_EQ(einsaetze.front(), start + 1 / 60.0); // the first loud frame is an onset
    // Two onsets are at least 0.11 s apart. That is 6.6 frames here, so the shortest gap that can
    // occur is 7 frames, about 0.117 s.
    for (std::size_t i = 1; i < einsaetze.size(); ++i)
        EXPECT_GE(einsaetze[i] - einsaetze[i - 1], 0.11 - 1e-9);
    // The slow average catches up and the onsets stop.
    EXPECT_LT(einsaetze.back(), start + 1.0);
    EXPECT_LT(d.beat, 0.01f);
}

TEST(KlangDaten, LeiserBassIstKeinEinsatz) {
    KlangDaten d(start);
    // The bass jumps up from silence, but a rise alone is not enough: at this level there is
    // neither a beat nor a ring.
    d.aktualisieren(nurBass(0.18f), start + 0.1);
    EXPECT_EQ(d.beat, 0.f);
    EXPECT_TRUE(d.ringe.empty());
}

// Loud for one frame, quiet for 0.2 s: an onset every 0.25 s.
double pochen(KlangDaten& d, double t, int mal, std::vector<double>* einsaetze = nullptr) {
    for (int i = 0; i < mal; ++i) {
        d.aktualisieren(nurBass(0.9f), t += 0.05);
        if (einsaetze) einsaetze->push_back(t);
        EXPECT_EQ(d.beat, 1.f);
        for (int k = 0; k < 4; ++k)
            d.aktualisieren(still(), t += 0.05);
    }
    // The caller goes on from this time; starting again at an earlier one would make the step
    // negative and cut it to 0.001 s.
    return t;
}

TEST(KlangDaten, HoechstensSechsRingeUndJederLebtEinsKommaSechsSekunden) {
    KlangDaten d(start);
    std::vector<double> einsaetze;
    // The onsets fall at 0.05, 0.30 and so on up to 1.55 s after start, and the last quiet frame
    // at 1.75 s. A ring is stored as the time stamp of its onset, which is why the two can be
    // compared directly.
    double t = pochen(d, start, 7, &einsaetze);
    ASSERT_EQ(d.ringe.size(), 6u);
    EXPECT_EQ(d.ringe.front(), einsaetze[1]); // the oldest was dropped
    EXPECT_EQ(d.ringe.back(), einsaetze[6]);
    // Silence until just past the second ring's expiry.
    while (t < einsaetze[1] + 1.6 + 0.01)
        d.aktualisieren(still(), t += 0.01);
    // It is now about 1.91 s. The ring from 0.30 s ended at 1.90, while the one from 0.55 s lasts
    // until 2.15.
    ASSERT_EQ(d.ringe.size(), 5u);
    EXPECT_EQ(d.ringe.front(), einsaetze[2]);
    while (t < einsaetze[6] + 1.6 + 0.01)
        d.aktualisieren(still(), t += 0.05);
    EXPECT_TRUE(d.ringe.empty());
}

TEST(KlangDaten, GeburtenZaehlenNachBeatUndPegel) {
    for (float pegel : {0.1f, 0.3f, 0.6f, 1.0f}) {
        KlangDaten d(start);
        double t = start;
        // Three frames are too short for a particle to die and too few to reach the limit of 240,
        // so the growth in size equals the number of births.
        for (int i = 0; i < 3; ++i) {
            const std::size_t vorher = d.teile.size();
            d.aktualisieren(voll(pegel), t += 1 / 60.0);
            // With a beat of 1 and gesamt at 0.12 the sum is 11.6, cut to 11 births. Above the
            // threshold the added 1 gives at least one birth per frame, even without a beat.
            const int erwartet =
                d.gesamt > 0.05f ? static_cast<int>(10.f * d.beat + 5.f * d.gesamt + 1.f) : 0;
            EXPECT_EQ(static_cast<int>(d.teile.size() - vorher), erwartet) << pegel << " Bild " << i;
        }
    }
}

TEST(KlangDaten, HoechstensZweihundertVierzigTeileUndGeburtenGehenWeiter) {
    KlangDaten d(start);
    const Teil* speicher = nullptr;
    double t = start;
    std::size_t hoechstens = 0;
    bool voll240 = false, wiederGeboren = false;
    std::size_t vorher = 0;
    // 600 frames are ten seconds, several times the life of a particle, so births and deaths
    // overlap for long.
    for (int i = 0; i < 600; ++i) {
        // A beat four times a second keeps the births high.
        d.aktualisieren(i % 15 == 0 ? voll(1.f) : voll(0.7f), t += 1 / 60.0);
        hoechstens = std::max(hoechstens, d.teile.size());
        // This must come before voll240 is updated: growth counts only if the limit was reached in
        // an earlier frame.
        if (voll240 && d.teile.size() > vorher) wiederGeboren = true;
        voll240 = voll240 || d.teile.size() == 240;
        vorher = d.teile.size();
        if (i == 0) speicher = d.teile.data();
        ASSERT_EQ(d.teile.data(), speicher); // mutated in place, never reallocated
    }
    EXPECT_EQ(hoechstens, 240u);
    EXPECT_TRUE(voll240);
    // Once some have died, births fill the room again.
    EXPECT_TRUE(wiederGeboren);
}

TEST(KlangDaten, TeilchenAusPalettenlageUndBalken) {
    Spektrum s{};
    // Band 15 feeds bar 39 but belongs to no group, so it raises the bar without changing gesamt.
    s[15] = 1.f; // bar 39 high
    // The middle group alone lifts gesamt to about 0.108 in this step, above the 0.05 needed for
    // births. With no bass the beat stays 0.
    for (int k = 5; k <= 8; ++k)
        s[k] = 1.f; // some level for births
    struct Fall {
        double t, x, vx;
        int balken;
        float groesse, vxErwartet;
    };
    const Fall faelle[] = {{1.0, 0.3, 1.0, 39, 5.5f, 0.05f}, {0.0, 0.7, 0.0, 0, 1.5f, -0.05f}};
    for (const auto& f : faelle) {
        // The numbers are drawn in this order: palette position, x, then sideways speed. A
        // different order of draws in KlangDaten would swap the values checked below.
        Folge folge{{f.t, f.x, f.vx}};
        KlangDaten d(start, folge.quelle());
        d.aktualisieren(s, start + 0.05);
        ASSERT_FALSE(d.teile.empty());
        const Teil& p = d.teile.front();
        EXPECT_FLOAT_EQ(p.groesse, f.groesse);
        EXPECT_FLOAT_EQ(p.t, static_cast<float>(f.t));
        EXPECT_FLOAT_EQ(p.vx, f.vxErwartet);
        // Negative is upwards. Bar 39 stands at about 0.324, so the first case rises at 0.282 per
        // second; bar 0 is empty, which leaves the basic speed of 0.12.
        EXPECT_FLOAT_EQ(p.vy, -(0.12f + 0.5f * d.werte[f.balken] + 0.25f * d.beat));
        // Already moved by this step.
        EXPECT_NEAR(p.y, 1.02f + p.vy * 0.05f, 1e-6);
        EXPECT_NEAR(p.x, static_cast<float>(f.x) + p.vx * 0.05f, 1e-6);
        EXPECT_NEAR(p.leben, 1.f - 0.45f * 0.05f, 1e-6);
    }
}

TEST(KlangDaten, InDerStilleSteigenTeileWeiterUndSterben) {
    KlangDaten d(start);
    double t = start;
    for (int i = 0; i < 10; ++i)
        d.aktualisieren(voll(0.6f), t += 1 / 60.0);
    const std::size_t anzahl = d.teile.size();
    ASSERT_GT(anzahl, 0u);
    const float y0 = d.teile.front().y;
    // Bars fall fast; once gesamt is at or below 0.05 nothing is born.
    for (int i = 0; i < 60; ++i)
        d.aktualisieren(still(), t += 1 / 60.0);
    ASSERT_LE(d.gesamt, 0.05f);
    std::size_t vorher = d.teile.size();
    d.aktualisieren(still(), t += 1 / 60.0);
    EXPECT_LE(d.teile.size(), vorher);
    // The first particles are about 1.2 s old here, short of their 2.2 s, so some must be left
    // after a second of silence.
    ASSERT_FALSE(d.teile.empty());
    EXPECT_LT(d.teile.front().y, y0);
    // 200 frames are 3.3 s, longer than a full life, and with gesamt this low no new particles
    // join.
    for (int i = 0; i < 200; ++i)
        d.aktualisieren(still(), t += 1 / 60.0);
    EXPECT_TRUE(d.teile.empty()); // no particle lives beyond about 2.2 s
}

TEST(KlangDaten, KurzesUndUngueltigesSpektrum) {
    KlangDaten d(start);
    // Bands beyond the end of a short spectrum count as silent: the bass gets its two values, the
    // high group nothing.
    const float kurz[] = {1.f, 1.f};
    d.aktualisieren(std::span<const float>(kurz), start + 0.1);
    EXPECT_GT(d.bass, 0.f);
    EXPECT_EQ(d.hoehen, 0.f);
    // NaN and infinity both count as 0; infinity is not cut to full height. The values are
    // smoothed from step to step, so a NaN let in once would stay in them for good.
    Spektrum s = voll(std::numeric_limits<float>::quiet_NaN());
    s[0] = std::numeric_limits<float>::infinity();
    KlangDaten e(start);
    e.aktualisieren(s, start + 0.1);
    for (float w : e.werte)
        EXPECT_EQ(w, 0.f);
    EXPECT_TRUE(std::isfinite(e.gesamt));
}

} // namespace
