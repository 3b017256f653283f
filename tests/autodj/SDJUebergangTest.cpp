/*
 * Tests the value types a planned transition is built from: the style table, the track
 * description, actions and plans, the random sources and the time text. Most cases compare plain
 * values against fixed expectations. The seeded generator must repeat its sequence exactly,
 * whereas the system source can only be checked for its range. Equality is tested field by field
 * in places where a missing value and a zero or false one must stay distinct.
 */
#include "main/autodj/SDJUebergang.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(SDJStil, EigenschaftenJeStil) {
    struct Fall {
        SDJStil stil;
        const char* roh;
        std::int64_t schlaege;
        bool sync, stems;
    };
    const Fall faelle[] = {
        {SDJStil::ueberblenden, "ueberblenden", 32, true, false},
        {SDJStil::bassTausch, "bassTausch", 16, true, false},
        {SDJStil::filter, "filter", 16, true, false},
        {SDJStil::echoOut, "echoOut", 8, false, false},
        {SDJStil::rollAufbau, "rollAufbau", 8, false, false},
        {SDJStil::gateAufbau, "gateAufbau", 8, true, false},
        {SDJStil::bremse, "bremse", 2, false, false},
        {SDJStil::stimmen, "stimmen", 32, true, true},
        {SDJStil::mashup, "mashup", 32, true, true},
    };
    // Both lists are walked with one index, so a length mismatch has to end the test first. It
    // also makes a new style fail until it has a row, and the rows must keep the order of
    // SDJStile::alle.
    ASSERT_EQ(std::size(faelle), SDJStile::alle.size());
    for (std::size_t i = 0; i < std::size(faelle); ++i) {
        const Fall& f = faelle[i];
        SCOPED_TRACE(f.roh);
        EXPECT_EQ(SDJStile::alle[i], f.stil);
        EXPECT_EQ(SDJStile::rohwert(f.stil), f.roh);
        EXPECT_EQ(SDJStile::schlaege(f.stil), f.schlaege);
        EXPECT_EQ(SDJStile::brauchtSync(f.stil), f.sync);
        EXPECT_EQ(SDJStile::brauchtStems(f.stil), f.stems);
        EXPECT_EQ(SDJStile::ausRohwert(f.roh), f.stil);
    }
}

TEST(SDJStil, NurDerGenaueNameGibtEinenStil) {
    EXPECT_EQ(SDJStile::ausRohwert("bremse"), SDJStil::bremse);
    // Neither case nor a trailing space is forgiven, and an unknown name yields no value instead
    // of a fallback style.
    for (const char* falsch : {"Bremse", "BREMSE", "bremse ", "", "ueberblenden2", "Mashup"})
        EXPECT_FALSE(SDJStile::ausRohwert(falsch)) << falsch;
}

TEST(SDJTitelInfo, SchlagUndTaktAusDemTempo) {
    struct Fall {
        double bpm, schlag, takt;
    };
    // A bar is four beats: 120 bpm gives 60 / 120 = 0.5 s a beat and 2 s a bar. A tempo of zero or
    // below gives 0 for both, so callers get no infinite or negative length and must treat 0 as
    // unknown.
    for (const Fall& f :
         {Fall{0, 0, 0}, Fall{-5, 0, 0}, Fall{120, 0.5, 2.0}, Fall{60, 1.0, 4.0}, Fall{240, 0.25, 1.0}}) {
        SDJTitelInfo t;
        t.bpm = f.bpm;
        EXPECT_DOUBLE_EQ(t.schlagSek(), f.schlag) << f.bpm;
        EXPECT_DOUBLE_EQ(t.taktSek(), f.takt) << f.bpm;
    }
}

TEST(SDJTitelInfo, GleichheitUeberAlleFelder) {
    SDJTitelInfo a{120, true, 0.5, 200, {0.5f, 1.0f}, std::nullopt, {10, 20}, 30.0, std::nullopt, false};
    SDJTitelInfo b = a;
    EXPECT_EQ(a, b);
    b.tonartPasstZuNachfolger = false; // absent and false differ
    EXPECT_NE(a, b);
    b = a;
    b.energie.push_back(0.1f);
    EXPECT_NE(a, b);
    b = a;
    b.stemsBereit = true;
    EXPECT_NE(a, b);
    b = a;
    // Each change starts again from a fresh copy of a, so a failure points to the one field that
    // was altered.
    b.musikEnde = 190;
    EXPECT_NE(a, b);
    b = a;
    b.hoehepunkt.reset();
    EXPECT_NE(a, b);
    b = a;
    // NaN is unequal to itself, so two otherwise identical tracks with a NaN tempo differ. Code
    // that waits for a change by comparing would see one each time.
    a.bpm = b.bpm = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(a, b);
}

TEST(SDJUebergang, GleichheitVonAktionUndPlan) {
    const SDJAktion x{4, "echoout", true, std::nullopt};
    EXPECT_EQ(x, (SDJAktion{4, "echoout", true, std::nullopt}));
    // An absent optional is not the same action as one holding 0.
    EXPECT_NE(x, (SDJAktion{4, "echoout", true, 0.0f}));
    EXPECT_NE(x, (SDJAktion{4, "echoout", false, std::nullopt}));
    SDJUebergang p{SDJStil::echoOut, 86, 0, 8, 0, {x}, "Test"};
    SDJUebergang q = p;
    EXPECT_EQ(p, q);
    q.aktionen.push_back(x);
    EXPECT_NE(p, q);
    q = p;
    q.stil = SDJStil::bremse;
    EXPECT_NE(p, q);
}

TEST(SDJZufall, BekannteFolgen) {
    SDJZufall null(0);
    // The literal outputs pin the algorithm itself: any change to the mixing steps would alter
    // what a given seed produces. Seed 0 is included to show that it still yields a usable
    // sequence.
    EXPECT_EQ(null.next(), 0x89A33B23E7C52F38ULL);
    EXPECT_EQ(null.next(), 0xF537897867A72F87ULL);
    SDJZufall eins(1);
    EXPECT_EQ(eins.next(), 0x66F63D6DBE326045ULL);

    SDJZufall a(42), b(42);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.next(), b.next());
}

TEST(SDJZufall, EinheitsWertBleibtImHalboffenenIntervall) {
    SDJZufall z(7);
    double summe = 0;
    for (int i = 0; i < 10000; ++i) {
        // The upper bound is exclusive, so scaling by a count and truncating stays below that
        // count. With the fixed seed 7 the mean is the same on each run, and its tolerance of 0.02
        // cannot fail by chance.
        const double u = einheitsWert(z);
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        summe += u;
    }
    EXPECT_NEAR(summe / 10000, 0.5, 0.02);
    SDJSystemZufall s;
    const double u = einheitsWert(s);
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
}

TEST(SDJZeitText, MinutenUndSekunden) {
    struct Fall {
        double sek;
        const char* text;
    };
    // Seconds are cut off, not rounded: 83.9 gives 1:23 and 59.999 stays at 0:59. Minutes have no
    // leading zero, and values that are not finite show dashes.
    for (const Fall& f : {Fall{0, "0:00"}, Fall{83.9, "1:23"}, Fall{86, "1:26"}, Fall{59.999, "0:59"},
                          Fall{600, "10:00"}, Fall{std::numeric_limits<double>::quiet_NaN(), "–:––"},
                          Fall{std::numeric_limits<double>::infinity(), "–:––"}})
        EXPECT_EQ(SDJZeitText(f.sek), f.text) << f.sek;
}

} // namespace
