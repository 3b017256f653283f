/*
 * Pins the words in which a visualiser look is stored and shown. Tables hold the expected raw
 * values, display names and order, and the tests feed them through the lookups in both directions.
 * Further tables check how hue, saturation and brightness become RGB, which colours a palette
 * gives along its range, and how stepping wraps round the style list. No state is shared, so the
 * tests can run in any order.
 */
#include "main/klangbild/KlangVokabular.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(KlangVokabular, StileInReihenfolgeMitRohwertUndName) {
    // The row number matters: it is compared with the enum's numeric value and with the place in
    // the list. A style inserted in the middle therefore shifts the rows after it.
    const std::pair<const char*, const char*> erwartet[] = {
        {"balken", "Balken"},
        {"spiegel", "Spiegel-Balken"},
        {"welle", "Welle"},
        {"linie", "Schwingende Linie"},
        {"kreis", "Strahlenkranz"},
        {"orb", "Pulsierender Kreis"},
        {"ringe", "Ringe"},
        {"punkte", "Punkte-Matrix"},
        {"partikel", "Funkenflug"},
        {"sonne", "Sonne"},
        {"kaleidoskop", "Kaleidoskop"},
        {"nurBild", "Nur Bild (pulsiert)"},
    };
    // Must stop the test on a mismatch, since the loop indexes the list by the table's length.
    ASSERT_EQ(KlangVokabular::stile.size(), std::size(erwartet));
    for (std::size_t i = 0; i < std::size(erwartet); ++i) {
        const KlangStil s = KlangVokabular::stile[i];
        EXPECT_EQ(static_cast<std::size_t>(s), i);
        EXPECT_EQ(rohwert(s), erwartet[i].first);
        EXPECT_EQ(name(s), erwartet[i].second);
        EXPECT_EQ(klangStilAus(erwartet[i].first), s);
    }
}

TEST(KlangVokabular, FarbenUndReaktionenInReihenfolge) {
    const std::pair<const char*, const char*> farben[] = {
        {"feuerEis", "Feuer & Eis"}, {"neon", "Neon"}, {"regenbogen", "Regenbogen"}, {"weiss", "Weiß"}};
    ASSERT_EQ(KlangVokabular::farben.size(), std::size(farben));
    for (std::size_t i = 0; i < std::size(farben); ++i) {
        EXPECT_EQ(rohwert(KlangVokabular::farben[i]), farben[i].first);
        EXPECT_EQ(name(KlangVokabular::farben[i]), farben[i].second);
        EXPECT_EQ(klangFarbeAus(farben[i].first), KlangVokabular::farben[i]);
    }
    const std::pair<const char*, const char*> reaktionen[] = {
        {"puls", "Pulsieren"},    {"leuchten", "Aufleuchten"}, {"wackeln", "Wackeln im Takt"},
        {"farbe", "Farbwechsel"}, {"kombi", "Alles zusammen"}, {"aus", "Keine"}};
    ASSERT_EQ(KlangVokabular::reaktionen.size(), std::size(reaktionen));
    for (std::size_t i = 0; i < std::size(reaktionen); ++i) {
        EXPECT_EQ(rohwert(KlangVokabular::reaktionen[i]), reaktionen[i].first);
        EXPECT_EQ(name(KlangVokabular::reaktionen[i]), reaktionen[i].second);
        EXPECT_EQ(klangReaktionAus(reaktionen[i].first), KlangVokabular::reaktionen[i]);
    }
}

TEST(KlangVokabular, NurDerGenaueRohwertErgibtEinenFall) {
    // Display names, other capitals, surrounding blanks and the empty text must all miss, so the
    // lookup neither trims nor folds case.
    for (const char* text : {"Balken", "BALKEN", " balken", "balken ", "", "Feuer & Eis", "Pulsieren"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(klangStilAus(text));
        EXPECT_FALSE(klangFarbeAus(text));
        EXPECT_FALSE(klangReaktionAus(text));
        // What is drawn then: the first case.
        EXPECT_EQ(klangStilOder(text), KlangStil::balken);
        EXPECT_EQ(klangFarbeOder(text), KlangFarbe::feuerEis);
        EXPECT_EQ(klangReaktionOder(text), KlangReaktion::puls);
    }
    // Values other than the first case show that the fallback is used only on a miss.
    EXPECT_EQ(klangStilOder("kaleidoskop"), KlangStil::kaleidoskop);
    EXPECT_EQ(klangFarbeOder("weiss"), KlangFarbe::weiss);
    EXPECT_EQ(klangReaktionOder("aus"), KlangReaktion::aus);
}

TEST(KlangVokabular, HSBUmrechnung) {
    struct Fall {
        double h, s, v;
        KlangRGB rgb;
    };
    // Hue is a fraction of a full turn, not degrees. For 0.83, six times the hue is 4.98, so red
    // is 1 - 0.85 * 0.02 = 0.983, green is 1 - 0.85 = 0.15 and blue stays 1.
    const Fall faelle[] = {
        {0, 1, 1, {1, 0, 0}},
        {1.0 / 3, 1, 1, {0, 1, 0}},
        {2.0 / 3, 1, 1, {0, 0, 1}},
        {0.5, 1, 1, {0, 1, 1}},
        {0, 0, 0.5, {0.5, 0.5, 0.5}},
        {1.0 / 6, 1, 1, {1, 1, 0}},
        {0.83, 0.85, 1, {0.983, 0.15, 1}},
    };
    for (const auto& f : faelle) {
        const KlangRGB c = ausHSB(f.h, f.s, f.v);
        EXPECT_NEAR(c.r, f.rgb.r, 1e-9) << f.h;
        EXPECT_NEAR(c.g, f.rgb.g, 1e-9) << f.h;
        EXPECT_NEAR(c.b, f.rgb.b, 1e-9) << f.h;
    }
}

TEST(KlangVokabular, PaletteJeFarbwelt) {
    struct Fall {
        KlangFarbe f;
        double x;
        KlangRGB rgb;
    };
    // Fire and ice is not one straight ramp: green climbs 0.38, 0.48, 0.58 up to the middle, where
    // a straight line to the end colour would give 0.565.
    const Fall faelle[] = {
        {KlangFarbe::feuerEis, 0, {1, 0.38, 0.1}},    {KlangFarbe::feuerEis, 0.25, {1, 0.48, 0.2}},
        {KlangFarbe::feuerEis, 0.5, {1, 0.58, 0.3}},  {KlangFarbe::feuerEis, 1, {0.4, 0.75, 1}},
        {KlangFarbe::neon, 0, ausHSB(0.83, 0.85, 1)}, {KlangFarbe::neon, 1, ausHSB(0.5, 0.85, 1)},
        {KlangFarbe::regenbogen, 0, {1, 0.2, 0.2}},   {KlangFarbe::regenbogen, 1, ausHSB(0.85, 0.8, 1)},
        {KlangFarbe::weiss, 0, {0.75, 0.75, 0.75}},   {KlangFarbe::weiss, 1, {1, 1, 1}},
    };
    for (const auto& f : faelle) {
        const KlangRGB c = palette(f.f, f.x);
        SCOPED_TRACE(std::string(rohwert(f.f)) + " " + std::to_string(f.x));
        EXPECT_NEAR(c.r, f.rgb.r, 1e-9);
        EXPECT_NEAR(c.g, f.rgb.g, 1e-9);
        EXPECT_NEAR(c.b, f.rgb.b, 1e-9);
    }
}

TEST(KlangVokabular, PaletteBegrenztDiePosition) {
    for (const KlangFarbe f : KlangVokabular::farben) {
        EXPECT_EQ(palette(f, -3), palette(f, 0));
        EXPECT_EQ(palette(f, 7.5), palette(f, 1));
        // NaN fails every ordered comparison, so a plain clamp could let it through; it has to
        // land at the start.
        EXPECT_EQ(palette(f, std::numeric_limits<double>::quiet_NaN()), palette(f, 0));
        EXPECT_EQ(palette(f, std::numeric_limits<double>::infinity()), palette(f, 1));
    }
}

TEST(KlangVokabular, WeiterGehtImKreisUndBeginntBeiUnbekanntemVorn) {
    struct Fall {
        const char* roh;
        int schritt;
        const char* ergebnis;
    };
    // An unknown value counts as standing on the first style: one forward gives the second, one
    // back wraps to the last. The display name "Balken" is unknown too.
    const Fall faelle[] = {
        {"balken", 1, "spiegel"}, {"balken", -1, "nurBild"},    {"nurBild", 1, "balken"},
        {"kreis", -1, "linie"},   {"gibtsnicht", 1, "spiegel"}, {"gibtsnicht", -1, "nurBild"},
        {"Balken", 1, "spiegel"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(weiterStil(f.roh, f.schritt), f.ergebnis) << f.roh << " " << f.schritt;
}

} // namespace
