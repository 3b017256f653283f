/*
 * Checks the stage's arithmetic without a window, a clock or an audio system: settings, programs
 * and devices are filled in by hand and passed to free functions. Most tests walk a table of cases
 * and print the failing case's input or name. The expected numbers pin down the limits, the
 * rounding and which of several badges wins.
 */
#include "main/buehne/BuehneRechnung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace BuehneRechnung;

TEST(BuehneRechnung, RingWertNachZeigerLage) {
    // A 70 × 70 handle; points on a circle of radius 30 around its centre at
    // on-screen angles (0° = right, growing clockwise since y grows down).
    struct F {
        double winkel, wert;
    };
    // The value is the angle past 135°, wrapped at 360° and divided by 270°: 225° gives 90 / 270 =
    // 1/3, and 0° gives 225 / 270 = 5/6. The gap is split at 90°, so 89° still counts as full and
    // 91° as zero.
    const F faelle[] = {
        {180, 1.0 / 6}, // straight left
        {270, 0.5},     // straight above
        {0, 5.0 / 6},   // straight right
        {135, 0},       // the arc's start at the lower left
        {45, 1},        // its end at the lower right
        {60, 1},        // gap, next to the end
        {89, 1},        // gap, just right of straight down
        {91, 0},        // gap, just left of straight down
        {120, 0},       // gap, next to the start
        {225, 1.0 / 3}, // upper left
    };
    for (const auto& f : faelle) {
        const double r = f.winkel * std::numbers::pi / 180;
        const double x = 35 + 30 * std::cos(r), y = 35 + 30 * std::sin(r);
        EXPECT_NEAR(ringWert(x, y, 70, 70), f.wert, 1e-9) << f.winkel;
    }
}

// Mute shows 0 whatever the stored volume is. A gain above 1 wins over FX, and FX stands for an
// equaliser that is on, bass or treble away from 0, or an effect that is switched on.
TEST(BuehneRechnung, GezeigteLautstaerkeUndAbzeichen) {
    struct F {
        const char* name;
        std::function<void(SEinstellung&)> setze;
        double gezeigt;
        std::optional<std::string> abzeichen;
    };
    SEffektEinstellung fxAn(SEffektArt::kompressor);
    fxAn.an = true;
    SEffektEinstellung fxAus(SEffektArt::kompressor);
    fxAus.an = false;
    const std::vector<F> faelle = {
        {"standard", [](SEinstellung&) {}, 1.0, std::nullopt},
        {"leiser", [](SEinstellung& s) { s.lautstaerke = 0.25f; }, 0.25, std::nullopt},
        {"stumm",
         [](SEinstellung& s) {
             s.stumm = true;
             s.lautstaerke = 0.7f;
         },
         0.0, std::nullopt},
        {"turbo 3", [](SEinstellung& s) { s.verstaerkung = 3; }, 1.0, "×3"},
        {"eq an", [](SEinstellung& s) { s.eqAn = true; }, 1.0, "FX"},
        {"eq und turbo",
         [](SEinstellung& s) {
             s.eqAn = true;
             s.verstaerkung = 2;
         },
         1.0, "×2"},
        {"bass", [](SEinstellung& s) { s.bass = -3; }, 1.0, "FX"},
        {"hoehen", [](SEinstellung& s) { s.hoehen = 2; }, 1.0, "FX"},
        {"effekt an",
         [fxAn, fxAus](SEinstellung& s) {
             // One running effect is enough, even behind one that is off.
             s.effekte = {fxAus, fxAn};
         },
         1.0, "FX"},
        {"effekt aus", [fxAus](SEinstellung& s) { s.effekte = {fxAus}; }, 1.0, std::nullopt},
    };
    for (const auto& f : faelle) {
        SEinstellung s;
        f.setze(s);
        EXPECT_NEAR(gezeigteLautstaerke(s), f.gezeigt, 1e-7) << f.name;
        EXPECT_EQ(abzeichen(s), f.abzeichen) << f.name;
    }
}

TEST(BuehneRechnung, Aura) {
    EXPECT_EQ(auraRuhe(1.0, false), 0);
    // sin(2.4 t) = 1 at t = π / 4.8: the pulse's top is 0.35.
    const double oben = std::numbers::pi / 4.8;
    EXPECT_NEAR(auraRuhe(oben, true), 0.35, 1e-12);
    // The expected levels fit the larger of the resting pulse and 1.4 times the level: 0.1 gives
    // 0.14, below the pulse's 0.35, while 0.5 gives 0.7. Without the pulse the 0.14 remains.
    EXPECT_NEAR(auraPegel(0.1, oben, true), 0.35, 1e-12);
    EXPECT_NEAR(auraPegel(0.5, oben, true), 0.7, 1e-12);
    EXPECT_NEAR(auraPegel(0.1, oben, false), 0.14, 1e-12);
    const auto w = auraWellen(1.0); // phase 0.55
    EXPECT_NEAR(w[0], 0.55, 1e-12);
    // The second wave runs half a cycle apart: 0.55 + 0.5 = 1.05 wraps to 0.05.
    EXPECT_NEAR(w[1], 0.05, 1e-12);
}

TEST(BuehneRechnung, DockUndLaborZahlen) {
    // The bar never shrinks below 4, grows by 1.6 times the level (0.25 × 1.6 × 200 = 80) and
    // stops at the full width, where 0.9 would give 288.
    EXPECT_EQ(pegelBreite(0, 200), 4);
    EXPECT_NEAR(pegelBreite(0.25f, 200), 80, 1e-4);
    EXPECT_EQ(pegelBreite(0.9f, 200), 200);
    EXPECT_EQ(int(dockProzent(0.499f)), 49);
    EXPECT_EQ(int(dockProzent(1.0f)), 100);
    struct F {
        float v;
        int p;
    };
    // Percentages are cut, not rounded: 0.53f is stored slightly below 0.53, so 52.99… becomes 52,
    // and 0.59f becomes 58 in the same way.
    for (const F f : {F{1.0f, 100}, F{0.53f, 52}, F{0.59f, 58}, F{0.5f, 50}, F{0.0f, 0}})
        EXPECT_EQ(laborProzent(f.v), f.p) << f.v;
}

TEST(BuehneRechnung, LautAbzeichenUndZaehlung) {
    EXPECT_EQ(lautAbzeichen(0), std::nullopt);
    EXPECT_EQ(lautAbzeichen(1), "MEGA LAUT an");
    EXPECT_EQ(lautAbzeichen(2), "ULTRA LAUT an");

    SProgramm laeuft;
    // A single process entry is what makes a program count as running.
    laeuft.prozesse.push_back({});
    SProgramm ruht;
    const std::vector<SProgramm> sichtbar{laeuft, ruht, laeuft};
    const std::vector<SProgramm> programme{laeuft, laeuft, laeuft, laeuft};
    // Of the three visible programs the resting one is left out, which gives 2. The flag adds one
    // to the second number only.
    EXPECT_EQ(zaehlung(sichtbar, programme, false), std::make_pair(2, 4));
    EXPECT_EQ(zaehlung(sichtbar, programme, true), std::make_pair(2, 5));
    EXPECT_EQ(zaehlung({}, {}, false), std::make_pair(0, 0));
}

TEST(BuehneRechnung, Gruppenblatt) {
    auto g = [](std::string uid, std::string art) {
        SGeraet d;
        d.uid = std::move(uid);
        d.art = std::move(art);
        d.ausgang = true;
        return d;
    };
    const std::vector<SGeraet> ausgaenge{g("a", "USB"), g("v", "Virtuell"), g("b", "Eingebaut"),
                                         g("c", "Bluetooth")};
    std::vector<std::string> angebot;
    // Virtual outputs are not offered; the rest keep their order.
    for (const auto& d : gruppenAngebot(ausgaenge))
        angebot.push_back(d.uid);
    EXPECT_EQ(angebot, (std::vector<std::string>{"a", "b", "c"}));

    struct F {
        std::string name;
        std::set<std::string> gewaehlt;
        bool anlegbar;
    };
    // A group needs two chosen devices and a name with something left after trimming. Trimming
    // covers Unicode blanks as well, so a name made only of a line break and a no-break space is
    // refused.
    const std::vector<F> faelle = {
        {"Party", {"a", "b"}, true},       {"Party", {"a"}, false},
        {"   \t", {"a", "b"}, false},      {"  Party ", {"a", "b"}, true},
        {"", {"a", "b"}, false},           {"\n", {"a", "b"}, false},
        {"\r\n\u00a0", {"a", "b"}, false}, {"\u2003Par\nty\u2029", {"a", "b"}, true},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(gruppeAnlegbar(f.name, f.gewaehlt), f.anlegbar) << "'" << f.name << "'";

    // Only the ends are trimmed; blanks and line breaks inside a name stay.
    EXPECT_EQ(ohneRand(" \tPar ty\t "), "Par ty");
    EXPECT_EQ(ohneRand("\u00a0\nPar\nty\r\n\u3000"), "Par\nty");
    // List order, not ticking order; what vanished is left out.
    EXPECT_EQ(gruppenMitglieder(ausgaenge, {"c", "a", "weg"}), (std::vector<std::string>{"a", "c"}));
    // The members are not filtered by kind: a virtual device that was chosen stays in.
    EXPECT_EQ(gruppenMitglieder(ausgaenge, {"v", "b"}), (std::vector<std::string>{"v", "b"}));
}

} // namespace
