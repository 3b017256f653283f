/*
 * Checks the list of settings pages without any window: the fixed strings of each page, the choice
 * of the start page and the contents of the sidebar. The order of the pages is part of the
 * contract, because the first test compares it position by position and the sidebar has to follow
 * it. The start page is derived from a stored wish first and from the command line second, with
 * the general page as the fallback.
 */
#include "main/einstellfenster/SEinstellSeite.h"

#include <gtest/gtest.h>

using S = SEinstellSeite;

TEST(SEinstellSeite, RohwerteTitelUndSymboleInLeistenfolge) {
    struct Fall {
        S seite;
        const char *roh, *titel, *symbol;
    };
    // The raw values are plain ASCII, such as "ueber" for the title "Über", since they are the
    // words given after "--seite". A new page needs a row here at the same position as in alle.
    const Fall faelle[] = {
        {S::allgemein, "allgemein", "Allgemein", "gearshape.fill"},
        {S::klang, "klang", "Klang", "waveform"},
        {S::geraete, "geraete", "Geräte", "hifispeaker.fill"},
        {S::programme, "programme", "Programme", "square.grid.2x2.fill"},
        {S::regeln, "regeln", "Regeln", "wand.and.stars"},
        {S::tasten, "tasten", "Tastenkürzel", "command"},
        {S::ki, "ki", "KI-Stimmentrennung", "sparkles"},
        {S::handbuch, "handbuch", "Handbuch", "book.fill"},
        {S::ueber, "ueber", "Über", "info.circle.fill"},
    };
    // Has to stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(std::size(faelle), SEinstellSeiten::alle.size());
    for (std::size_t i = 0; i < std::size(faelle); ++i) {
        const auto& f = faelle[i];
        EXPECT_EQ(SEinstellSeiten::alle[i], f.seite) << f.roh;
        EXPECT_EQ(SEinstellSeiten::rohwert(f.seite), f.roh);
        EXPECT_EQ(SEinstellSeiten::titel(f.seite), f.titel);
        EXPECT_EQ(SEinstellSeiten::symbol(f.seite), f.symbol);
        EXPECT_EQ(SEinstellSeiten::ausRohwert(f.roh), f.seite);
    }
}

TEST(SEinstellSeite, NurDieNeunRohwerteSindSeiten) {
    // The match is exact: upper case, a blank on either side or an umlaut in place of "ue" gives
    // no page.
    for (const char* text : {"", "Allgemein", "HANDBUCH", " ki", "ki ", "über", "einstellungen", "--seite"})
        EXPECT_FALSE(SEinstellSeiten::ausRohwert(text).has_value()) << text;
}

TEST(SEinstellSeite, StartseiteAusWunschDannBefehlszeile) {
    struct Fall {
        std::optional<std::string> wunsch;
        std::vector<std::string> argumente;
        S erwartet;
        std::optional<std::string> wunschDanach;
    };
    const std::string prog = "/usr/bin/kalvero";
    // A valid wish beats the command line and is used up: "handbuch" wins over "tasten" and is
    // empty afterwards, so it works only once.
    const Fall faelle[] = {
        {std::nullopt, {prog}, S::allgemein, std::nullopt},
        {"handbuch", {prog, "--seite", "tasten"}, S::handbuch, std::nullopt},
        // A wish that names no page stays set and is ignored.
        {"unsinn", {prog}, S::allgemein, "unsinn"},
        {"unsinn", {prog, "--einstellungen", "--seite", "tasten"}, S::tasten, "unsinn"},
        {std::nullopt, {prog, "--seite"}, S::allgemein, std::nullopt},
        {std::nullopt, {prog, "--seite", "wolke"}, S::allgemein, std::nullopt},
        // Only the first "--seite" counts, also when its word names no page.
        {std::nullopt, {prog, "--seite", "klang", "--seite", "regeln"}, S::klang, std::nullopt},
        {std::nullopt, {prog, "--seite", "wolke", "--seite", "regeln"}, S::allgemein, std::nullopt},
        {std::nullopt, {prog, "--seite", "ki"}, S::ki, std::nullopt},
        // The program path takes part in the walk like any argument.
        {std::nullopt, {"--seite", "ueber"}, S::ueber, std::nullopt},
    };
    for (const auto& f : faelle) {
        // startSeite may clear the wish it is given, so it gets a copy and the table row stays as
        // it is.
        auto wunsch = f.wunsch;
        EXPECT_EQ(SEinstellSeiten::startSeite(wunsch, f.argumente), f.erwartet)
            << f.wunsch.value_or("-") << " / " << f.argumente.size();
        EXPECT_EQ(wunsch, f.wunschDanach);
    }
}

TEST(SEinstellSeite, SeitenleisteOhneKiHatAchtSeiten) {
    const auto ohne = SEinstellSeiten::seitenleiste(false);
    // Nine pages less the one for voice separation; the first and the last page keep their places.
    ASSERT_EQ(ohne.size(), 8u);
    EXPECT_EQ(std::count(ohne.begin(), ohne.end(), S::ki), 0);
    EXPECT_EQ(ohne.front(), S::allgemein);
    EXPECT_EQ(ohne.back(), S::ueber);
    const auto mit = SEinstellSeiten::seitenleiste(true);
    EXPECT_EQ(std::vector<S>(SEinstellSeiten::alle.begin(), SEinstellSeiten::alle.end()), mit);
}
