// The console bridge's pure parts: the id table and the master list.
#include "main/djplayer/SDJPultBruecke.h"

#include <gtest/gtest.h>

namespace {

// Builds one effect entry. Without a pad id auName stays unset, which is how these tests mark a
// base entry; with one it becomes "dj:" plus the id. Only the first parameter can be chosen,
// because it is the one the list comparison reads.
SEffektEinstellung eintrag(SEffektArt art, bool an, std::optional<std::string> pad, float p0 = 0.5f) {
    SEffektEinstellung e(art);
    e.an = an;
    e.p = {p0, 0.1f, 0.2f, 0.3f};
    if (pad) e.auName = "dj:" + *pad;
    return e;
}

} // namespace

// Translation changes just the console's "hall", which becomes the player's "hallraum". The other
// rows, among them "hallraum" itself and the empty id, must come back unchanged, so translating an
// id twice does no harm.
TEST(SDJPultBruecke, NurHallBekommtEinenAnderenNamen) {
    const std::vector<std::pair<std::string, std::string>> t = {
        {"hall", "hallraum"},
        {"schleife", "schleife"},
        {"karaoke", "karaoke"},
        {"roll", "roll"},
        {"bassweg", "bassweg"},
        {"hallraum", "hallraum"},
        {"", ""},
    };
    for (const auto& [pult, spieler] : t)
        EXPECT_EQ(SDJPultBruecke::mischpultID(pult), spieler);
    ASSERT_EQ(SDJPultBruecke::spurPads().size(), 3u);
    EXPECT_EQ(SDJPultBruecke::spurPads()[0].first, "karaoke");
    EXPECT_EQ(SDJPultBruecke::spurPad("karaoke"), SDJStemEffekt::ohneGesang);
    EXPECT_EQ(SDJPultBruecke::spurPad("nurstimme"), SDJStemEffekt::nurGesang);
    EXPECT_EQ(SDJPultBruecke::spurPad("beatpause"), SDJStemEffekt::ohneSchlagzeug);
    // A pad without a stem effect yields no value rather than some default effect.
    EXPECT_EQ(SDJPultBruecke::spurPad("hall"), std::nullopt);
}

// The expected order is base entries first, then the player's own pads in their given order, then
// console pads the player does not have.
TEST(SDJPultBruecke, MasterListeAusBasisEigenenUndPult) {
    const auto eq = eintrag(SEffektArt::klarheit, true, std::nullopt);
    // This base entry already carries a pad name, "dj:hall". It is passed in with the others in
    // each case below, yet no expected list contains it: base entries that belong to a pad are
    // left out, so the hall does not appear twice.
    const auto altesPad = eintrag(SEffektArt::hall, true, "hall");
    const auto kompressor = eintrag(SEffektArt::kompressor, false, std::nullopt);
    const std::vector<SDJPultBruecke::Eigenes> eigene = {
        {"schleife", eintrag(SEffektArt::schleife, false, "schleife", 0.4f)},
        {"hallraum", eintrag(SEffektArt::hall, false, "hallraum", 0.65f)},
        {"flanger", eintrag(SEffektArt::flanger, true, "flanger", 0.25f)},
    };
    struct Fall {
        std::string name;
        std::map<std::string, SEffektEinstellung> pult;
        // Expected: (pad id or "" for a base entry, an, first parameter) per entry.
        std::vector<std::tuple<std::string, bool, float>> liste;
    };
    // The console map is keyed by the player's pad id, and the effect kind decides what is taken
    // over. Hall on hall switches the pad on and moves its first parameter from 0.65 to 0.9, while
    // the name stays "hallraum" although the console's entry says "dj:hall". Echo on the loop pad
    // switches it on but keeps 0.4, since another kind's parameters would mean something else
    // there.
    const std::vector<Fall> faelle = {
        {"without console",
         {},
         {{"", true, 0.5f},
          {"", false, 0.5f},
          {"schleife", false, 0.4f},
          {"hallraum", false, 0.65f},
          {"flanger", true, 0.25f}}},
        {"same kind takes the console's parameters",
         {{"hallraum", eintrag(SEffektArt::hall, true, "hall", 0.9f)}},
         {{"", true, 0.5f},
          {"", false, 0.5f},
          {"schleife", false, 0.4f},
          {"hallraum", true, 0.9f},
          {"flanger", true, 0.25f}}},
        {"another kind only switches on",
         {{"schleife", eintrag(SEffektArt::echo, true, "schleife", 0.9f)}},
         {{"", true, 0.5f},
          {"", false, 0.5f},
          {"schleife", true, 0.4f},
          {"hallraum", false, 0.65f},
          {"flanger", true, 0.25f}}},
        {"foreign pads follow, sorted by id",
         {{"nurstimme", eintrag(SEffektArt::nurStimme, true, "nurstimme", 0.7f)},
          {"karaoke", eintrag(SEffektArt::karaoke, true, "karaoke", 0.6f)}},
         {{"", true, 0.5f},
          {"", false, 0.5f},
          {"schleife", false, 0.4f},
          {"hallraum", false, 0.65f},
          {"flanger", true, 0.25f},
          {"karaoke", true, 0.6f},
          {"nurstimme", true, 0.7f}}},
    };
    for (const auto& f : faelle) {
        const auto liste = SDJPultBruecke::effekte({eq, altesPad, kompressor}, eigene, f.pult);
        // A wrong length must end the test here, because the loop below indexes the expected list
        // by the result's position.
        ASSERT_EQ(liste.size(), f.liste.size()) << f.name;
        for (std::size_t i = 0; i < liste.size(); ++i) {
            const auto& [pad, an, p0] = f.liste[i];
            // Cutting the three characters of "dj:" leaves the pad id; an entry without a name
            // falls back to the bare prefix and so gives "", the mark for a base entry.
            EXPECT_EQ(liste[i].auName.value_or("dj:").substr(3), pad) << f.name << " #" << i;
            EXPECT_EQ(liste[i].an, an) << f.name << " #" << i;
            EXPECT_EQ(liste[i].p.at(0), p0) << f.name << " #" << i;
        }
    }
    // The table compares only three things per entry, so whole entries are compared here, with an
    // empty console map that gives no reason to change them.
    const auto liste = SDJPultBruecke::effekte({eq}, eigene, {});
    EXPECT_EQ(liste[0], eq) << "base entries unchanged";
    EXPECT_EQ(liste[1], eigene[0].effekt) << "the player's own pads are copies as they come";
}
