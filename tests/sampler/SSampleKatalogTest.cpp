/*
 * Pins down the sample catalogue and the lookup of its spoken recordings. The rows follow a fixed
 * layout: 15 speakers with 50 phrases each fill rows 0 to 749, 75 synthesised sounds come after
 * them, and banks of 25 divide the whole list. Bank names, parameters and the speaker of a row are
 * expected to agree with that arithmetic, so inserting or moving a row upsets several tests at
 * once. The last test leaves the catalogue and looks up files in a temporary folder.
 */
#include "main/sampler/SSampleKatalog.h"
#include "main/sampler/SSprache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <map>
#include <set>

namespace {

TEST(SSampleKatalog, RowsNumberedInOrderAndBanks) {
    const auto& a = SSampleKatalog::alle();
    // Fatal, since the loop and many later lookups index by row number. The total is 33 banks of
    // 25.
    ASSERT_EQ(a.size(), 825u);
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i].nr, static_cast<std::int64_t>(i));
    EXPECT_EQ(SSampleKatalog::bankAnzahl(), 33);
    EXPECT_EQ(SSampleKatalog::proSprecher, 50);
    EXPECT_EQ(SSampleKatalog::sprueche, 750);
}

TEST(SSampleKatalog, BankClampsItsNumber) {
    struct Fall {
        int bank;
        std::int64_t erste;
    };
    // Numbers outside 0 to 32 are held at the nearest bank: -3 gives the rows from 0 and 40 those
    // from 800. A bank has 25 rows even at the end of the list.
    for (const Fall f : {Fall{0, 0}, Fall{-3, 0}, Fall{1, 25}, Fall{30, 750}, Fall{32, 800}, Fall{40, 800}}) {
        const auto b = SSampleKatalog::bank(f.bank);
        ASSERT_EQ(b.size(), 25u) << f.bank;
        for (std::size_t q = 0; q < 25; ++q)
            EXPECT_EQ(b[q].nr, f.erste + static_cast<std::int64_t>(q)) << f.bank;
    }
}

TEST(SSampleKatalog, BankNames) {
    // Two banks make up one speaker: bank 21 is speaker 21 / 2 = 10 in its second half, hence
    // "Emma (EN) 2". From bank 30 on the names are fixed, and numbers out of range take the name
    // of the nearest bank.
    const std::map<int, std::string> erwartet{
        {0, "Onyx (EN) 1"},   {1, "Onyx (EN) 2"},     {21, "Emma (EN) 2"},    {22, "Florian (DE) 1"},
        {26, "Onyx (DE) 1"},  {29, "Shimmer (DE) 2"}, {30, "DJ-Effekte"},     {31, "Drums"},
        {32, "Bass & Stabs"}, {100, "Bass & Stabs"},  {14, "Shimmer (EN) 1"}, {-1, "Onyx (EN) 1"}};
    for (const auto& [b, name] : erwartet)
        EXPECT_EQ(SSampleKatalog::bankName(b), name) << b;
}

TEST(SSampleKatalog, SpeakersInOrder) {
    const auto& s = SSampleKatalog::sprecher();
    // Onyx and Shimmer appear twice, once per language, so a name alone does not identify a
    // speaker.
    const char* namen[] = {"Onyx", "Echo", "Fable", "Alloy",   "Adam",      "Brian", "Andrew", "Shimmer",
                           "Nova", "Ava",  "Emma",  "Florian", "Seraphina", "Onyx",  "Shimmer"};
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(s[static_cast<std::size_t>(i)].name, namen[i]);
        EXPECT_EQ(s[static_cast<std::size_t>(i)].sprache, i <= 10 ? "EN" : "DE");
        const bool frau = (i >= 7 && i <= 10) || i == 12 || i == 14;
        EXPECT_EQ(s[static_cast<std::size_t>(i)].geschlecht, frau ? "w" : "m") << i;
    }
}

TEST(SSampleKatalog, VoiceRowsFollowTheirRules) {
    const auto& a = SSampleKatalog::alle();
    std::set<std::string> englisch, deutsch;
    for (int r = 0; r < 750; ++r) {
        const SSample& x = a[static_cast<std::size_t>(r)];
        ASSERT_EQ(x.art, SSynthArt::stimme);
        EXPECT_EQ(x.kategorie, "Stimme");
        // The parameters hold the phrase's position modulo 5 and the speaker, by integer division:
        // row 749 gives 4 and 14.
        EXPECT_EQ(x.p, (std::vector<float>{float(r % 5), float(r / 50), 0.0f, 0.0f}));
        // Must be fatal, because both optionals are dereferenced below.
        ASSERT_TRUE(x.text && x.sprache);
        EXPECT_EQ(*x.sprache, r < 550 ? "en-US" : "de-DE");
        EXPECT_TRUE(x.text->back() == '!' || x.text->back() == '?') << r;
        EXPECT_EQ(x.name, SSampleKatalog::nameAusText(*x.text));
        (r < 550 ? englisch : deutsch).insert(*x.text);
    }
    // Far fewer texts than rows: speakers share phrases, 149 texts across 550 English rows and 118
    // across 200 German ones. Within one speaker, however, no phrase may repeat, which the next
    // loop checks.
    EXPECT_EQ(englisch.size(), 149u);
    EXPECT_EQ(deutsch.size(), 118u);
    for (int s = 0; s < 15; ++s) {
        std::set<std::string> eigene;
        for (int j = 0; j < 50; ++j)
            eigene.insert(*a[static_cast<std::size_t>(50 * s + j)].text);
        EXPECT_EQ(eigene.size(), 50u) << s;
    }
    for (int r = 750; r < 825; ++r) {
        EXPECT_FALSE(a[static_cast<std::size_t>(r)].text) << r;
        EXPECT_FALSE(a[static_cast<std::size_t>(r)].sprache) << r;
    }
}

TEST(SSampleKatalog, NamedRows) {
    struct Fall {
        int nr;
        const char* text;
        const char* name;
    };
    // A name is the text without its closing mark, at most 24 characters long. A longer one keeps
    // 23 characters plus the ellipsis, and a blank or comma left at the cut goes too: "On your
    // marks, get set," loses its comma before the ellipsis is added.
    const Fall faelle[] = {
        {0, "All hits, no breaks!", "All hits, no breaks"},
        {1, "Wave your hands from side to side!", "Wave your hands from si…"},
        {19, "The party starts right now!", "The party starts right…"},
        {500, "On your marks, get set, drop!", "On your marks, get set…"},
        {549, "Let me take you higher!", "Let me take you higher"},
        {550, "Die Stimmung ist perfekt heute Nacht!", "Die Stimmung ist perfek…"},
        {749, "Musik aus!", "Musik aus"},
        {174, "Left side, make some noise! Right side, make some noise!", "Left side, make some no…"},
        {39, "And now, silence... and boom!", "And now, silence... and…"},
    };
    for (const auto& f : faelle) {
        const SSample& x = SSampleKatalog::alle()[static_cast<std::size_t>(f.nr)];
        EXPECT_EQ(*x.text, f.text) << f.nr;
        EXPECT_EQ(x.name, f.name) << f.nr;
    }
    EXPECT_EQ(SSampleKatalog::alle()[749].p, (std::vector<float>{4, 14, 0, 0}));
}

// The first text has 24 characters without its mark but 27 bytes in UTF-8, so counting bytes would
// shorten it, and a cut by bytes could split a letter.
TEST(SSampleKatalog, NameCountsCharactersNotBytes) {
    // 24 characters with umlauts stay whole; 25 are cut.
    EXPECT_EQ(SSampleKatalog::nameAusText("Über die Brücke so schön!"), "Über die Brücke so schön");
    EXPECT_EQ(SSampleKatalog::nameAusText("Äöü ßÄöü ßÄöü ßÄöü ßÄöü ßx!"), "Äöü ßÄöü ßÄöü ßÄöü ßÄöü…");
    EXPECT_EQ(SSampleKatalog::nameAusText("Wer?"), "Wer");
}

TEST(SSampleKatalog, SynthesisedRows) {
    const auto& a = SSampleKatalog::alle();
    struct Fall {
        int nr;
        const char* name;
        const char* kategorie;
        SSynthArt art;
        std::vector<float> p;
    };
    // Category and synthesis kind are independent: "Zap" is a Laser and "Zünder" a Wucht, yet both
    // are made as effekt. The parameter list varies from two to five values by kind, and its
    // length is compared as well.
    const Fall faelle[] = {
        {750, "Sirene Polizei", "Sirene", SSynthArt::sirene, {700, 1500, 2, 2.4f, 0}},
        {760, "Zap", "Laser", SSynthArt::effekt, {4, 0, 0, 0}},
        {769, "Downlifter", "Wucht", SSynthArt::riser, {2.2f, 3000, 120, 0.4f}},
        {770, "Impact Groß", "Wucht", SSynthArt::impact, {2.4f, 45, 0.7f}},
        {772, "Zünder", "Wucht", SSynthArt::effekt, {3, 0, 0, 0}},
        {791, "Tom Hoch", "Drums", SSynthArt::tom, {220, 0.28f}},
        {795, "Shaker", "Effekt", SSynthArt::perc, {2, 0, 0, 0}},
        {807, "Bass Stab A", "Bass", SSynthArt::stab, {55, 4, 0.3f, 0.35f}},
        {824, "Donner", "Wucht", SSynthArt::impact, {3.6f, 28, 1}},
    };
    for (const auto& f : faelle) {
        const SSample& x = a[static_cast<std::size_t>(f.nr)];
        EXPECT_EQ(x.name, f.name);
        EXPECT_EQ(x.kategorie, f.kategorie) << f.nr;
        EXPECT_EQ(x.art, f.art) << f.nr;
        EXPECT_EQ(x.p, f.p) << f.nr;
    }
    std::map<std::string, int> kategorien;
    std::map<SSynthArt, int> arten;
    for (const auto& x : a) {
        ++kategorien[x.kategorie];
        ++arten[x.art];
    }
    const std::map<std::string, int> erwartet{{"Stimme", 750}, {"Sirene", 3}, {"Horn", 4},  {"Laser", 6},
                                              {"Effekt", 15},  {"Riser", 3},  {"Wucht", 6}, {"Drums", 20},
                                              {"Bass", 8},     {"Stab", 10}};
    // The categories add up to all 825 rows. Kinds are counted apart because they cut across them:
    // 10 rows in category Stab but 11 of kind stab, as "Bass Stab A" is filed under Bass.
    EXPECT_EQ(kategorien, erwartet);
    EXPECT_EQ(arten[SSynthArt::stab], 11);
    EXPECT_EQ(arten[SSynthArt::effekt], 17);
    EXPECT_EQ(arten[SSynthArt::perc], 7);
}

TEST(SSprache, SpeakerOfARowAndSpokenRows) {
    // The values sit on both sides of the border between speakers 0 and 1: 49 / 50 is 0 and 50 /
    // 50 is 1.
    for (auto [nr, s] : std::map<long long, int>{{0, 0}, {49, 0}, {50, 1}, {749, 14}})
        EXPECT_EQ(SSprache::sprecher(nr), s) << nr;
    const auto st = SSprache::stimmenSamples();
    ASSERT_EQ(st.size(), 750u);
    EXPECT_EQ(st.front().nr, 0);
    EXPECT_EQ(st.back().nr, 749);
    // Numbers are padded to at least three digits, and longer ones are not cut.
    EXPECT_EQ(SSprache::dateiName(7, 'm'), "007_m.m4a");
    EXPECT_EQ(SSprache::dateiName(1000, 'm'), "1000_m.m4a");
}

TEST(SSprache, FindsRecordingsInTheResourceFolder) {
    const char* tmp = std::getenv("TMPDIR");
    const auto ordner = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "sprueche-test";
    // The folder name is fixed, so files left by an earlier run must go first; a leftover
    // recording for 14 would break the checks for a missing one.
    std::filesystem::remove_all(ordner);
    std::filesystem::create_directories(ordner);
    // Each temporary stream closes at the end of its statement, so the files exist before the
    // lookups begin. Their content is a single letter, as only the name matters here.
    for (const char* n : {"012_m.m4a", "012_w.m4a", "013_w.m4a", "1000_m.m4a"})
        std::ofstream(ordner / n) << "x";
    ::setenv("KALVERO_SPRUECHE", ordner.c_str(), 1);
    // Row 12 has both recordings and the _m one wins; row 13 has only _w, which then serves. Row
    // 14 has neither and yields nullopt.
    EXPECT_EQ(SSprache::url(12), ordner / "012_m.m4a");
    EXPECT_EQ(SSprache::url(13), ordner / "013_w.m4a");
    EXPECT_EQ(SSprache::url(14), std::nullopt);
    // 1000 lies beyond the catalogue's 825 rows, so the lookup must go by file name and not by the
    // list.
    EXPECT_TRUE(SSprache::vorhanden(1000));
    // Asked before the file exists, so that the second answer proves a miss is not remembered.
    EXPECT_FALSE(SSprache::vorhanden(14));
    // Files that appear later are seen at once.
    std::ofstream(ordner / "014_w.m4a") << "x";
    EXPECT_TRUE(SSprache::vorhanden(14));
    ::unsetenv("KALVERO_SPRUECHE");
}

} // namespace
