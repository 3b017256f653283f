/*
 * Checks the beat-matching helpers with fixed numbers: the formulas for gain, beat phase and phase
 * error, the controller that turns an error into delay shifts, the tempo register, and ids made of
 * a name and a number. The controller tests pass the time in by hand and keep one SMixSyncRegler
 * through a run of calls, so the order matters: the hold and the running shift carry over from
 * step to step.
 */
#include "main/mischpult/SMixSync.h"
#include "main/klang/SMixDienste.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The result is basis times faktor to the power 1/exponent, capped at 1: 0.8 · 0.25^(1/2) = 0.4,
// while 1 · 2^(1/0.5) = 4 becomes 1. A zero, negative or NaN factor gives 0.
TEST(SMixSync, ReglerFuerFaktor) {
    struct Fall {
        float basis;
        double faktor;
        float exponent, erwartet;
    };
    for (const Fall f :
         {Fall{0.8f, 0.25, 2, 0.4f}, Fall{1, 2, 0.5f, 1}, Fall{1, nan, 2, 0}, Fall{0.7f, 1, 2, 0.7f},
          Fall{0.7f, 0, 2, 0}, Fall{0.7f, -1, 2, 0}, Fall{0.5f, 0.5, 1, 0.25f}})
        EXPECT_NEAR(SMixSync::reglerFuerFaktor(f.basis, f.faktor, f.exponent), f.erwartet, 1e-6)
            << f.basis << " " << f.faktor << " " << f.exponent;
}

TEST(SMixSync, SeitAusgang) {
    struct Fall {
        double seitEin, verzoegerung, periode, faktor, erwartet;
    };
    for (const Fall f : {Fall{0.1, 2.0, 0.5, 1.0, 0.1}, Fall{0.1, 2.0, 0.5, 2.0, 0},
                         Fall{0.1, 2.0, 0.5, 0.5, 0}, Fall{0.3, 0.0, 0.5, 1.2, 0.25}, Fall{nan, 0, 0.5, 1, 0},
                         Fall{0.1, 0, 0.05, 1, 0}, Fall{0.1, nan, 0.5, 1, 0}})
        EXPECT_NEAR(SMixSync::seitAusgang(f.seitEin, f.verzoegerung, f.periode, f.faktor), f.erwartet, 1e-12)
            << f.seitEin << " " << f.faktor;
}

TEST(SMixSync, PhasenFehler) {
    // The error is the second phase minus the first: 0.05 − 0.25 = −0.2 s.
    auto w = SMixSync::phasenFehler(0.25, 0, 120, 1, 0.05, 0, 120, 1);
    ASSERT_TRUE(w);
    EXPECT_NEAR(*w, -0.2, 1e-12);
    // Wrapped into (−o/2, o/2].
    w = SMixSync::phasenFehler(0.0, 0, 120, 1, 0.3, 0, 120, 1);
    EXPECT_NEAR(*w, -0.2, 1e-12);
    // Exactly half a beat stays positive, whereas the 0.3 above turned into 0.3 − 0.5.
    w = SMixSync::phasenFehler(0.0, 0, 120, 1, 0.25, 0, 120, 1);
    EXPECT_NEAR(*w, 0.25, 1e-12);
    EXPECT_FALSE(SMixSync::phasenFehler(std::nullopt, 0, 120, 1, 0.1, 0, 120, 1));
    EXPECT_FALSE(SMixSync::phasenFehler(0.1, 0, 20, 1, 0.1, 0, 120, 1));
    EXPECT_FALSE(SMixSync::phasenFehler(0.1, 0, 120, 1, 0.1, 0, 400, 1));
}

// One controller step with a given error (incoming minus outgoing), at 120 bpm.
SMixSyncRegler::Aktion schritt(SMixSyncRegler& r, double jetzt, double fehler, double verzoegerungAn = 2.0) {
    // The default delay of 2.0 s is four whole beats, so it leaves the phase alone and the
    // controller sees just fehler.
    return r.schritt(jetzt, 0.2, 0, 120, 1, 0.2 + fehler, verzoegerungAn, 120, 1, 0.15, 4.0);
}

TEST(SMixSyncRegler, FertigErstNachDerHaltezeit) {
    using A = SMixSyncRegler::Aktion;
    SMixSyncRegler r(0.5);
    EXPECT_EQ(schritt(r, 10.0, 0.01), A::warten());
    EXPECT_EQ(schritt(r, 10.3, 0.012), A::warten());
    EXPECT_EQ(schritt(r, 10.55, 0.01), A::warten());
    EXPECT_EQ(schritt(r, 10.61, 0.01), A::fertig());

    SMixSyncRegler q(0.5);
    EXPECT_EQ(schritt(q, 10.0, 0.01), A::warten());
    schritt(q, 10.3, 0.03); // leaves the tolerance: a correction is issued, the hold restarts
    EXPECT_FALSE(q.stabilSeit);
    EXPECT_EQ(schritt(q, 10.6, 0.01), A::warten());
    // Counted from 10.0 this would be 1.1 s and finished; counted from the restart at 10.6 it is
    // only 0.5 s.
    EXPECT_EQ(schritt(q, 11.1, 0.01), A::warten());
    EXPECT_EQ(schritt(q, 11.21, 0.01), A::fertig());
}

TEST(SMixSyncRegler, EineKorrekturZurZeit) {
    using A = SMixSyncRegler::Aktion;
    SMixSyncRegler r(0.5);
    const A a = schritt(r, 10.0, 0.1);
    EXPECT_EQ(a.art, A::Art::schiebe);
    EXPECT_NEAR(a.sekunden, 0.1, 1e-12);
    // A shift of 0.1 s issued at 10.0 blocks further ones for 2.9 s, so the same error is not
    // corrected twice.
    EXPECT_NEAR(r.schubEnde, 12.9, 1e-12);
    for (double t : {10.05, 11.0, 12.0, 12.89})
        EXPECT_EQ(schritt(r, t, 0.1).art, A::Art::warten) << t;
    EXPECT_EQ(schritt(r, 12.9, 0.1).art, A::Art::schiebe);
}

TEST(SMixSyncRegler, GrenzenDrehenDieKorrekturUmEinenSchlag) {
    SMixSyncRegler r(0.5);
    // 3.8 + 0.1 would pass 4.0 − 0.3: one beat the other way.
    auto a = r.schritt(0, 0.2, 0, 120, 1, 4.1, 3.8, 120, 1, 0.15, 4.0);
    EXPECT_NEAR(a.sekunden, 0.1 - 0.5, 1e-12);
    SMixSyncRegler q(0.5);
    // Here the error is 0.6 − 0.4 − 0.3 = −0.1, but a delay of 0.4 − 0.1 = 0.3 would be too short,
    // so the shift goes up to 0.8.
    a = q.schritt(0, 0.3, 0, 120, 1, 0.6, 0.4, 120, 1, 0.15, 4.0);
    EXPECT_NEAR(a.sekunden, -0.1 + 0.5, 1e-12);
}

TEST(SMixSyncRegler, OhneTaktWartetEr) {
    SMixSyncRegler r(0.5);
    EXPECT_EQ(r.schritt(0, std::nullopt, 0, 120, 1, 0.2, 0, 120, 1, 0.15, 4).art,
              SMixSyncRegler::Aktion::Art::warten);
    EXPECT_EQ(r.schritt(0, 0.1, 0, 500, 1, 0.2, 0, 120, 1, 0.15, 4).art, SMixSyncRegler::Aktion::Art::warten);
    EXPECT_EQ(r.schubEnde, 0);
}

TEST(SMixTakt, FrischeUndFortgeschriebenePhase) {
    struct Fall {
        double alter;
        bool frisch;
    };
    for (const Fall f : {Fall{0, true}, Fall{1.49, true}, Fall{1.5, false}, Fall{-0.1, false}}) {
        const auto l = SMixTakt::auswerten(120, 0.8, 0.1, 100, 100 + f.alter);
        EXPECT_EQ(l.frisch, f.frisch) << f.alter;
        if (f.frisch) {
            EXPECT_EQ(l.bpm, 120);
            ASSERT_TRUE(l.seitSchlag);
            // The age is added without wrapping: 0.1 + 1.49 = 1.59 s spans more than three beats.
            EXPECT_NEAR(*l.seitSchlag, 0.1 + f.alter, 1e-12);
        } else {
            EXPECT_EQ(l, SMixTaktLesung{});
        }
    }
    // A negative phase means that none is known; the tempo stays usable.
    const auto ohnePhase = SMixTakt::auswerten(120, 0.8, -1, 100, 100.5);
    EXPECT_TRUE(ohnePhase.frisch);
    EXPECT_EQ(ohnePhase.bpm, 120);
    EXPECT_FALSE(ohnePhase.seitSchlag);
    EXPECT_FALSE(SMixTakt::auswerten(120, 0.8, 0, 0, 0.5).frisch);          // never written
    EXPECT_FALSE(SMixTakt::auswerten(120, 0.8, 0, 100, 100.5, 100).frisch); // forgotten after it
}

TEST(SMixTakt, RegisterLesenUndVergessen) {
    SMixTaktAblage::schreibe(2, 120, 1, 0);
    EXPECT_FALSE(SMixTakt::lies(2).frisch);
    EXPECT_EQ(SMixTakt::lies(-1), SMixTaktLesung{});
    SMixTaktAblage::schreibe(0, 126, 0.7, 0.05);
    auto l = SMixTakt::lies(0);
    EXPECT_TRUE(l.frisch);
    EXPECT_EQ(l.bpm, 126);
    SMixTakt::vergessen(0);
    EXPECT_FALSE(SMixTakt::lies(0).frisch);
    SMixTaktAblage::schreibe(0, 127, 0.7, 0.05);
    EXPECT_TRUE(SMixTakt::lies(0).frisch);
}

TEST(SMixTeilung, ZerlegenUndNummern) {
    EXPECT_EQ(SMixTeilung::teilID("org.web", 4711), "org.web#4711");
    EXPECT_EQ(SMixTeilung::zerlege("org.web#4711"), (SMixTeilung::Teil{"org.web", 4711}));
    EXPECT_EQ(SMixTeilung::zerlege("a#b#12"), (SMixTeilung::Teil{"a#b", 12}));
    for (const char* schlecht :
         {"org.web#0", "#12", "org.web", "org.web#12ab", "org.web#", "org.web#-3", "org.web#99999999999"})
        EXPECT_FALSE(SMixTeilung::zerlege(schlecht)) << schlecht;
    // The number is the place in ascending order, counted from 1: 120, 450, 900.
    EXPECT_EQ(SMixTeilung::nummer(900, {900, 120, 900, 450}), 3);
    EXPECT_FALSE(SMixTeilung::nummer(5, {900, 120}));
}

TEST(SMixTeilung, Angebote) {
    using A = SMixTeilung::Angebot;
    // The inactive 100 is not offered but still takes number 1. With fewer than two different
    // active ids the list is empty.
    const auto l = SMixTeilung::angebote("p", {{300, true}, {100, false}, {200, true}});
    EXPECT_EQ(l, (std::vector<A>{{"p#200", 2, true}, {"p#300", 3, true}}));
    EXPECT_TRUE(SMixTeilung::angebote("p", {{300, true}, {300, true}}).empty());
    EXPECT_TRUE(SMixTeilung::angebote("p", {{300, true}, {100, false}}).empty());
}

} // namespace
