/*
 * Checks, table by table, how SDJMasse turns the room at hand into a scale and the visible screen
 * into a start size.
 */
#include "main/djplayer/SDJMasse.h"

#include <gtest/gtest.h>

// The smaller of width / 1360 and height / 1060 counts, cut down to a step of 0.05 and held within
// 0.75 to 1.6: 1360 x 900 gives 0.849, so 0.8.
TEST(SDJMasse, Stufe) {
    struct Fall {
        double b, h, stufe;
    } faelle[] = {
        {1360, 1060, 1.0},
        {1360, 900, 0.8},
        {2720, 2120, 1.6},
        {800, 600, 0.75},
        {1360 * 0.85, 1060, 0.85},
        {10000, 1060 * 1.55, 1.55},
        {1360 * 1.6, 1060 * 1.6, 1.6},
    };
    for (const auto& f : faelle)
        EXPECT_DOUBLE_EQ(SDJMasse::stufe({f.b, f.h}), f.stufe) << f.b << " x " << f.h;
}

// The height leaves 40 free; the width is 86 percent, held within 1340 to 1900 but 16 short of the
// screen: 1700 x 1000 gives 1462 x 960. Below 1200 x 680 the minimum wins.
TEST(SDJMasse, StartGroesse) {
    using G = SDJMasse::Groesse;
    struct Fall {
        const char* was;
        std::optional<G> sichtbar;
        bool demo;
        // Counts only with demo set and exactly two numbers left once unreadable pieces are
        // dropped; the minimum does not apply to it.
        std::optional<std::string_view> wert;
        G erwartet;
    } faelle[] = {
        {"kleiner Bildschirm", G{1440, 875}, false, std::nullopt, {1340, 835}},
        {"1280 x 800 mit Leiste", G{1280, 770}, false, std::nullopt, {1264, 730}},
        {"1280 x 800 ohne Leiste", G{1280, 800}, false, std::nullopt, {1264, 760}},
        {"kleiner als das Mindeste", G{1024, 600}, false, std::nullopt, {1200, 680}},
        {"grosser Bildschirm", G{2560, 1415}, false, std::nullopt, {1900, 1375}},
        {"kein Bildschirm", std::nullopt, false, std::nullopt, {1340, 860}},
        {"Vorgabe im Schaumodus", G{2560, 1415}, true, "1600x1000", {1600, 1000}},
        {"Vorgabe ohne Schaumodus", G{2560, 1415}, false, "1600x1000", {1900, 1375}},
        {"drei Zahlen", G{2560, 1415}, true, "1600x1000x3", {1900, 1375}},
        {"eine Zahl", G{2560, 1415}, true, "1600", {1900, 1375}},
        {"Unzahl dazwischen", G{2560, 1415}, true, "1600xabcx1000", {1600, 1000}},
        {"leere Stuecke", G{2560, 1415}, true, "x1600xx1000x", {1600, 1000}},
        {"unter den Mindestmassen", G{2560, 1415}, true, "800x600", {800, 600}},
        {"Breite gerundet", G{1700, 1000}, false, std::nullopt, {1462, 960}},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SDJMasse::startGroesse(f.sichtbar, f.demo, f.wert), f.erwartet) << f.was;
    EXPECT_LE(SDJMasse::mindestBreite, 1280 - 16);
    EXPECT_LE(SDJMasse::mindestHoehe, 800 - 40 - 30) << "a panel and a title bar";
}
