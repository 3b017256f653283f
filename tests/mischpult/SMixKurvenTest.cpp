/*
 * Pins down the arithmetic behind a two-channel mix, from cleaning and blending a channel's state
 * up to the curves that give both channels' states at a position u of a transition of length n.
 * The early tests cover the state's own rules: limits, filter corners that count as absent, and
 * when separated voice or accompaniment is needed. The later ones rely on these, since the curves
 * blend corners in octaves and leave a fully open filter empty. In the results, ab is the channel
 * going out and an the one coming in. The tests share only the two constants below, so they can
 * run in any order.
 */
#include "main/mischpult/SMixKurven.h"
#include "tests/hilfe/AllokationsZaehler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Each phase is clamped to 1 to 64 on its own, so (0, 100, -3) becomes 1 + 64 + 1 = 66.
TEST(SMixTypen, PlanBegrenztJedePhase) {
    const SMixStimmenPlan p(0, 100, -3);
    EXPECT_EQ(p.phase1, 1);
    EXPECT_EQ(p.phase2, 64);
    EXPECT_EQ(p.phase3, 1);
    EXPECT_EQ(p.summe(), 66);
    EXPECT_EQ(SMixStimmenPlan{}.summe(), 20);
}

TEST(SMixTypen, KanalAusRohwert) {
    EXPECT_EQ(SMixKanaele::aus(0), SMixKanal::a);
    EXPECT_EQ(SMixKanaele::aus(1), SMixKanal::b);
    // An unknown raw value yields an empty result and is not mapped to a or b.
    EXPECT_FALSE(SMixKanaele::aus(2));
    EXPECT_FALSE(SMixKanaele::aus(-1));
    EXPECT_EQ(SMixKanaele::buchstabe(SMixKanal::b), "B");
    EXPECT_EQ(SMixKanaele::andere(SMixKanal::a), SMixKanal::b);
}

TEST(SMixTypen, BereinigtMachtJedesFeldSicher) {
    SMixZustand z;
    // A level that is not a number becomes silence, not the neutral 1, while the two shares
    // further down fall back to their neutral 1 and 0.
    z.lautstaerke = nan;
    z.bassDB = -80;
    z.mittenDB = 1e-13;
    z.hoehenDB = 50;
    // A high-pass at 25 Hz or a low-pass at 19000 Hz counts as open and is dropped; the table
    // below shows 25.1 and 18999 surviving.
    z.hochpassHz = 25;
    z.tiefpassHz = 19000;
    z.begleitungAnteil = nan;
    z.stimmenAnteil = inf;
    const SMixZustand r = z.bereinigt();
    EXPECT_EQ(r.lautstaerke, 0);
    EXPECT_EQ(r.bassDB, -60);
    EXPECT_EQ(r.mittenDB, 0);
    // -0.0 compares equal to 0, so the check above cannot tell them apart; the sign bit can.
    EXPECT_FALSE(std::signbit(r.mittenDB));
    EXPECT_EQ(r.hoehenDB, 12);
    EXPECT_FALSE(r.hochpassHz);
    EXPECT_FALSE(r.tiefpassHz);
    EXPECT_EQ(r.begleitungAnteil, 1);
    EXPECT_EQ(r.stimmenAnteil, 0);

    struct Fall {
        std::optional<double> hoch, tief, hochErwartet, tiefErwartet;
    };
    // Corners out of range are clamped to 20 to 20000 Hz, and only then could count as open: 30000
    // becomes 20000 and stays as a high-pass. NaN ends up as no filter.
    for (const Fall& f : {Fall{30000.0, 10.0, 20000.0, 20.0}, Fall{25.1, 18999.0, 25.1, 18999.0},
                          Fall{nan, nan, std::nullopt, std::nullopt}, Fall{{}, {}, {}, {}}}) {
        SMixZustand y;
        y.hochpassHz = f.hoch;
        y.tiefpassHz = f.tief;
        const auto b = y.bereinigt();
        EXPECT_EQ(b.hochpassHz, f.hochErwartet);
        EXPECT_EQ(b.tiefpassHz, f.tiefErwartet);
    }
}

TEST(SMixTypen, MischenBewegtEckenInOktaven) {
    SMixZustand nach;
    nach.hochpassHz = 3000;
    nach.lautstaerke = 0;
    // A missing high-pass enters the blend as 20 Hz. Halfway to 3000 in octaves is 20 * sqrt(3000
    // / 20) = 244.9 Hz, where a linear blend would give 1510.
    const auto halb = SMixZustand::mischen(SMixZustand::neutral(), nach, 0.5);
    ASSERT_TRUE(halb.hochpassHz);
    EXPECT_NEAR(*halb.hochpassHz, 20 * std::sqrt(150.0), 1e-9);
    EXPECT_NEAR(*halb.hochpassHz, 244.9, 0.05);
    EXPECT_DOUBLE_EQ(halb.lautstaerke, 0.5);
    EXPECT_FALSE(halb.tiefpassHz);
    // The blend itself keeps the 20 Hz corner at its start; bereinigt is what turns it into no
    // filter.
    const auto anfang = SMixZustand::mischen(SMixZustand::neutral(), nach, 0);
    EXPECT_NEAR(*anfang.hochpassHz, 20, 1e-12);
    EXPECT_FALSE(anfang.bereinigt().hochpassHz);
    SMixZustand von;
    von.tiefpassHz = 200;
    // A missing low-pass stands for 20000 Hz, the open end on the other side.
    EXPECT_NEAR(*SMixZustand::mischen(von, {}, 1).tiefpassHz, 20000, 1e-6);
}

TEST(SMixTypen, BrauchtKINurMitStimmeOderOhneBegleitung) {
    EXPECT_FALSE(SMixZustand::neutral().brauchtKI());
    SMixZustand z;
    z.begleitungAnteil = 0.998;
    EXPECT_TRUE(z.brauchtKI());
    z = {};
    z.stimmenAnteil = 0.0011;
    EXPECT_TRUE(z.brauchtKI());
}

TEST(SMixTypen, GesamtLeistung) {
    SMixAusgabe a;
    a.a.lautstaerke = 0.6;
    a.b.lautstaerke = 0.8;
    // Levels add as powers: sqrt(0.36 + 0.64) = 1.
    EXPECT_DOUBLE_EQ(a.gesamtLeistung(), 1.0);
    // Comparing addresses proves that the index gives the member itself, so a write through it
    // reaches the output.
    EXPECT_EQ(&a[SMixKanal::b], &a.b);
}

TEST(SMixKurven, Grundformen) {
    EXPECT_EQ(SMixKurven::glatt(-1), 0);
    EXPECT_EQ(SMixKurven::glatt(2), 1);
    EXPECT_DOUBLE_EQ(SMixKurven::glatt(0.5), 0.5);
    // An interval that is empty or reversed acts as a step instead of dividing by zero: 0 before
    // its start, 1 from there on.
    EXPECT_EQ(SMixKurven::teil(3, 3, 3), 1);
    EXPECT_EQ(SMixKurven::teil(2.9, 3, 3), 0);
    EXPECT_EQ(SMixKurven::teil(5, 4, 2), 1);
    EXPECT_EQ(SMixKurven::snap(1e-13), 0);
    EXPECT_EQ(SMixKurven::snap(1e-11), 1e-11);
    EXPECT_DOUBLE_EQ(SMixKurven::hz(3000, 20, 0.5), std::sqrt(60000.0));
    struct Fall {
        double n, c;
    };
    // The swap beat is floor(n / 2) but at least 1: 3 gives 1, and 0.5 would give 0 and is raised
    // to 1.
    for (const Fall f : {Fall{16, 8}, Fall{1, 1}, Fall{3, 1}, Fall{2, 1}, Fall{0.5, 1}})
        EXPECT_EQ(SMixKurven::tauschSchlag(f.n), f.c) << f.n;
}

TEST(SMixKurven, BassTauschTabelle) {
    // At 7.875 a quarter of the crossing from 7.75 to 8.25 is done: smoothstep(0.25) = 0.15625,
    // times 90 degrees is 14.06, and cos and sin of that are -0.264 and -12.289 dB. The levels
    // follow the same shape, but over all 16 beats.
    struct Zeile {
        double u, abL, anL, abB, anB;
    };
    // The basses cross with equal power over the half beat around the swap
    // beat: cos and sin of the smoothstep's quarter turn, in dB.
    const Zeile tabelle[] = {
        {7.5, 0.757, 0.653, 0, -60},
        {7.75, 0.733, 0.681, 0, -60},
        {7.875, 0.720, 0.694, -0.2642855, -12.2885830},
        {8, 0.707, 0.707, -3.0103000, -3.0103000},
        {8.125, 0.694, 0.720, -12.2885830, -0.2642855},
        {8.25, 0.681, 0.733, -60, 0},
        {8.5, 0.653, 0.757, -60, 0},
    };
    for (const Zeile& z : tabelle) {
        const auto p = SMixKurven::berechne(SMixArt::bassTausch, {}, z.u, 16);
        // The levels in the table have three decimals, hence the wide tolerance.
        EXPECT_NEAR(p.ab.lautstaerke, z.abL, 5e-4) << z.u;
        EXPECT_NEAR(p.an.lautstaerke, z.anL, 5e-4) << z.u;
        EXPECT_NEAR(p.ab.bassDB, z.abB, 1e-6) << z.u;
        EXPECT_NEAR(p.an.bassDB, z.anB, 1e-6) << z.u;
    }
}

// Never a moment without bass, never both basses at full: their summed
// power stays at one across the swap.
TEST(SMixKurven, BassTauschOhneLochUndOhneDoppelbass) {
    for (double n : {16.0, 8.0, 1.0}) {
        for (double u = 0; u <= n; u += n / 400) {
            const auto p = SMixKurven::berechne(SMixArt::bassTausch, {}, u, n);
            const double summe = std::pow(10, p.ab.bassDB / 10) + std::pow(10, p.an.bassDB / 10);
            // A bass at the -60 dB floor still adds a power of 1e-6, so the sum is not exactly one
            // outside the crossing.
            EXPECT_NEAR(summe, 1.0, 1e-5) << n << " / " << u;
        }
    }
}

TEST(SMixKurven, BassTauschKurzeLaengen) {
    // n = 1: the swap at 1, crossing from 0.75 to 1.25.
    auto p = SMixKurven::berechne(SMixArt::bassTausch, {}, 0.75, 1);
    EXPECT_EQ(p.ab.bassDB, 0);
    EXPECT_EQ(p.an.bassDB, -60);
    p = SMixKurven::berechne(SMixArt::bassTausch, {}, 0.875, 1);
    EXPECT_NEAR(p.ab.bassDB, -0.2642855, 1e-6);
    EXPECT_NEAR(p.an.bassDB, -12.2885830, 1e-6);
    p = SMixKurven::berechne(SMixArt::bassTausch, {}, 1.25, 1);
    // 1.25 lies beyond the length of 1, yet the bass crossing still runs to its end there.
    EXPECT_EQ(p.ab.bassDB, -60);
    EXPECT_EQ(p.an.bassDB, 0);
    // n = 3: floor(1.5) = 1, so 1 is the middle of the crossing.
    p = SMixKurven::berechne(SMixArt::bassTausch, {}, 1, 3);
    EXPECT_NEAR(p.ab.bassDB, -3.0103, 1e-4);
    EXPECT_NEAR(p.an.bassDB, -3.0103, 1e-4);
}

TEST(SMixKurven, UeberblendenEndenUndSchlechtePositionen) {
    // Positions that are not finite count as the start, even plus infinity; only finite ones past
    // the end, such as 40, give the end.
    for (double u : {0.0, -3.0, nan, inf, -inf}) {
        const auto p = SMixKurven::berechne(SMixArt::ueberblenden, {}, u, 16);
        EXPECT_EQ(p.ab.lautstaerke, 1) << u;
        EXPECT_EQ(p.an.lautstaerke, 0) << u;
    }
    for (double u : {16.0, 40.0}) {
        const auto p = SMixKurven::berechne(SMixArt::ueberblenden, {}, u, 16);
        EXPECT_EQ(p.ab.lautstaerke, 0);
        EXPECT_EQ(p.an.lautstaerke, 1);
    }
    // Equal power all the way.
    for (double u = 0; u <= 16; u += 0.37) {
        const auto p = SMixKurven::berechne(SMixArt::ueberblenden, {}, u, 16);
        EXPECT_NEAR(std::hypot(p.ab.lautstaerke, p.an.lautstaerke), 1, 1e-12);
    }
}

TEST(SMixKurven, FilterAnfangMitteEnde) {
    auto p = SMixKurven::berechne(SMixArt::filter, {}, 0, 8);
    EXPECT_FALSE(p.ab.tiefpassHz);
    EXPECT_EQ(p.ab.lautstaerke, 1);
    // Reading an empty optional is undefined, so the test must stop here if the corner is missing.
    ASSERT_TRUE(p.an.hochpassHz);
    EXPECT_NEAR(*p.an.hochpassHz, 3000, 1e-9);
    EXPECT_EQ(p.an.lautstaerke, 0);

    p = SMixKurven::berechne(SMixArt::filter, {}, 4, 8);
    // Both channels are at full level in the middle, unlike the equal-power fade, because the
    // filters do the separating.
    EXPECT_NEAR(p.ab.lautstaerke, 1, 1e-12);
    EXPECT_NEAR(p.an.lautstaerke, 1, 1e-12);
    EXPECT_NEAR(*p.an.hochpassHz, 244.9, 0.05);
    // Halfway in octaves from 20000 down to 120 Hz is sqrt(20000 * 120) = 1549.2.
    EXPECT_NEAR(*p.ab.tiefpassHz, 1549.2, 0.05);

    p = SMixKurven::berechne(SMixArt::filter, {}, 8, 8);
    EXPECT_EQ(p.ab.lautstaerke, 0);
    EXPECT_NEAR(*p.ab.tiefpassHz, 120, 1e-9);
    EXPECT_FALSE(p.an.hochpassHz);
    EXPECT_EQ(p.an.lautstaerke, 1);
}

TEST(SMixKurven, StimmenUebergangStufen) {
    const SMixStimmenPlan plan;
    struct Zeile {
        double u, abL, abStimme, abBegleitung, abBass, anL;
    };
    // With the default plan's 20 beats, 18 is the middle of the last four, so the level is cos(45
    // degrees) = 0.707. Until 16 the outgoing channel keeps its full level and loses only
    // accompaniment and bass.
    const Zeile tabelle[] = {
        {0, 1, 0, 1, 0, 0},    {8, 1, 1, 0, -60, 0.5},
        {16, 1, 1, 0, -60, 1}, {18, std::cos(0.5 * std::acos(-1.0) / 2), 1, 0, -60, 1},
        {20, 0, 1, 0, -60, 1},
    };
    for (const Zeile& z : tabelle) {
        // The length argument is not read by this kind.
        const auto p = SMixKurven::berechne(SMixArt::stimmen, plan, z.u, 999);
        EXPECT_NEAR(p.ab.lautstaerke, z.abL, 1e-12) << z.u;
        EXPECT_EQ(p.ab.stimmenAnteil, z.abStimme) << z.u;
        EXPECT_EQ(p.ab.begleitungAnteil, z.abBegleitung) << z.u;
        EXPECT_EQ(p.ab.bassDB, z.abBass) << z.u;
        EXPECT_NEAR(p.an.lautstaerke, z.anL, 1e-12) << z.u;
        EXPECT_FALSE(p.an.brauchtKI());
    }
    // Inside the first phase the shares have already left neutral, so the outgoing channel needs
    // the separated sound before its voice stands alone.
    EXPECT_TRUE(SMixKurven::berechne(SMixArt::stimmen, plan, 4, 20).ab.brauchtKI());
}

TEST(SMixKurven, BerechnenAllokiertNicht) {
    // The counter is read directly around the loop, with no test macros inside it that could
    // allocate themselves. Summing the levels uses each result, and the last check shows that the
    // curves did produce sound.
    const auto vorher = testhilfe::allokationen();
    double summe = 0;
    for (SMixArt art : SMixArten::alle)
        for (double u = 0; u < 20; u += 0.25)
            summe += SMixKurven::berechne(art, {}, u, 16).an.lautstaerke;
    EXPECT_EQ(testhilfe::allokationen(), vorher);
    EXPECT_GT(summe, 0);
}

} // namespace
