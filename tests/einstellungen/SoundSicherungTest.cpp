/*
 * Makes, lists, prunes and restores backup folders on real files in a folder of the test's own.
 * The fixture's Orte names the backup folder, the settings file and the option store, and goes
 * into each call that works on them. anlegen writes a backup and prunes older ones, liste turns
 * folders with a readable info.json into entries, and wiederherstellen takes such an entry,
 * backing up the present state before it overwrites it. Tests therefore change files and options
 * between these calls and compare the results on disk.
 */
#include "main/einstellungen/SoundSicherung.h"
#include "main/einstellungen/SEinstellungsDatei.h"
#include "main/einstellungen/SoundSprache.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include "tests/einstellungen/TestOrdner.h"
#include "tests/hilfe/KeineDatei.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
// orte holds the pointer taken from vorgaben, so vorgaben is declared before it and lives until
// orte is gone.
class SoundSicherungTest : public ::testing::Test {
protected:
    void SetUp() override {
        ordner = testOrdner();
        vorgaben = std::make_unique<VorgabenSpeicher>(ordner / "config" / "optionen.json");
        // The settings file lies outside the backups' tree, so deriving one path from the other
        // would not find it.
        orte = {ordner / "daten" / "Sicherungen", ordner / "anderswo" / "einstellungen.json", vorgaben.get()};
    }
    // Lists every entry of the backup folder, backup or not, so that tests can see what was left
    // alone. The iterator throws when the folder does not exist. Its order is unspecified, hence
    // the sort, which puts digits before capital letters.
    std::vector<std::string> namen() {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(orte.sicherungen))
            n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }
    // The time in info.json is the same whatever the folder name says, so several of these differ
    // only in their names.
    void alteSicherung(const std::string& name) {
        schreibe(orte.sicherungen / name / "info.json", R"({"zeit":"2020-01-01T00:00:00Z","grund":"alt"})");
    }
    fs::path ordner;
    std::unique_ptr<VorgabenSpeicher> vorgaben;
    SoundSicherung::Orte orte;
};
} // namespace

TEST(SoundSicherungName, ReasonIsReducedToSafeCharacters) {
    const auto zeit = std::chrono::system_clock::now();
    struct Fall {
        const char* grund;
        const char* teil;
    };
    // Letters, digits, dots and hyphens stay; the other characters here become a hyphen. The ü in
    // the fourth case is two bytes in UTF-8 and still gives a single one.
    const Fall faelle[] = {
        {"vor Update 1.2", "vor-Update-1.2"},
        {"vor-Migration", "vor-Migration"},
        {"../../etc/passwd", "..-..-etc-passwd"},
        {"Rückkehr", "R-ckkehr"},
        {"a/b\\c\nd", "a-b-c-d"},
    };
    // The dot in the last group does not match a line break, so a name that kept the one from the
    // fifth case would fail here.
    const std::regex stempel(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}_(.*))");
    for (const auto& f : faelle) {
        const std::string name = SoundSicherung::ordnerName(zeit, f.grund);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(name, m, stempel)) << name;
        EXPECT_EQ(m[1], f.teil);
        EXPECT_TRUE(SoundSicherung::istSicherungsName(name));
        // filename() would be shorter than the name if a separator were left in it, so equality
        // shows a single path component.
        EXPECT_EQ(fs::path(name).filename().string(), name);
    }
    // The stamp takes 19 characters and the underscore one, which makes 20; the 200 characters of
    // the reason are cut to 80.
    EXPECT_EQ(SoundSicherung::ordnerName(zeit, std::string(200, 'x')).size(), 20u + 80u);
    for (const char* fremd :
         {"Notizen", "2024-05-01", "2024-05-01_12-00-00", "2024-05-01_12-00-0x_a", "a2024-05-01_12-00-00_x"})
        EXPECT_FALSE(SoundSicherung::istSicherungsName(fremd)) << fremd;
}

TEST_F(SoundSicherungTest, BackupHoldsSettingsOptionsWithoutServiceKeysAndInfo) {
    schreibe(orte.einstellungsDatei, R"({"favoriten":["a"]})");
    vorgaben->setzeText("o.sprache", "en");
    vorgaben->setzeGanzzahl("o.puffer", 1024);
    vorgaben->setzeWahrheit("o.dock", true);
    vorgaben->setzeTextListe("o.ausnahmen", {"x"});
    vorgaben->setzeZahl("zoom", 1.5);
    vorgaben->setzeText("dienstAdresse", "https://boese.example");
    vorgaben->setzeText("dienstSchluessel", "geheim");

    const auto e = SoundSicherung::anlegen("vor Update 1.2", orte);
    ASSERT_TRUE(e.ok()) << e.fehler;
    EXPECT_EQ(e.ordner.parent_path(), orte.sicherungen);
    EXPECT_TRUE(e.ordner.filename().string().ends_with("_vor-Update-1.2"));
    EXPECT_EQ(lies(e.ordner / "einstellungen.json"), R"({"favoriten":["a"]})");
    const std::string plist = lies(e.ordner / "optionen.plist");
    // Searching for the values rather than the keys also catches them under another name.
    EXPECT_EQ(plist.find("geheim"), std::string::npos);
    EXPECT_EQ(plist.find("boese"), std::string::npos);

    const json info = json::parse(lies(e.ordner / "info.json"));
    EXPECT_EQ(info["grund"], "vor Update 1.2");
    EXPECT_TRUE(
        std::regex_match(info["zeit"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    EXPECT_TRUE(info["version"].is_string() && info["build"].is_string());

    const auto l = SoundSicherung::liste(orte);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].grund, "vor Update 1.2");
    EXPECT_EQ(l[0].id, e.ordner);
    // The time in info.json has whole seconds, so it can lag the clock by almost a second before
    // any running time is added; five seconds leave room for both.
    EXPECT_LE(std::chrono::abs(l[0].zeit - std::chrono::system_clock::now()), std::chrono::seconds(5));
}

TEST_F(SoundSicherungTest, WithoutSettingsFileOnlyOptionsAndInfo) {
    vorgaben->setzeText("o.sprache", "de");
    const auto e = SoundSicherung::anlegen("x", orte);
    ASSERT_TRUE(e.ok());
    EXPECT_FALSE(fs::exists(e.ordner / "einstellungen.json"));
    EXPECT_TRUE(fs::exists(e.ordner / "optionen.plist"));
    EXPECT_TRUE(fs::exists(e.ordner / "info.json"));
}

TEST_F(SoundSicherungTest, PruningKeepsSixNewestAndTouchesNothingElse) {
    // Seven old backups and the new one make eight, and six may stay, so those of 1 and 2 January
    // go. The times in their info files are all equal and cannot decide which.
    for (int i = 1; i <= 7; ++i)
        alteSicherung("2020-01-0" + std::to_string(i) + "_00-00-00_alt");
    schreibe(orte.sicherungen / "0-notiz.txt", "meins");                   // sorts last
    fs::create_directories(orte.sicherungen / "Fotos");                    // not a backup
    fs::create_directories(orte.sicherungen / "2019-01-01_00-00-00_halb"); // incomplete: no info.json
    const auto e = SoundSicherung::anlegen("neu", orte);
    ASSERT_TRUE(e.ok());
    const auto n = namen();
    // The half-finished folder has the oldest stamp yet stays, and it takes none of the six
    // places.
    const std::vector<std::string> erwartet{"0-notiz.txt",
                                            "2019-01-01_00-00-00_halb",
                                            "2020-01-03_00-00-00_alt",
                                            "2020-01-04_00-00-00_alt",
                                            "2020-01-05_00-00-00_alt",
                                            "2020-01-06_00-00-00_alt",
                                            "2020-01-07_00-00-00_alt",
                                            e.ordner.filename().string(),
                                            "Fotos"};
    EXPECT_EQ(n, erwartet);
    EXPECT_EQ(SoundSicherung::liste(orte).size(), 6u);
}

// A backup that fails half way leaves nothing behind, so it can neither
// pass for a backup nor push a good one out in pruning.
TEST_F(SoundSicherungTest, FailedBackupIsRemovedAndDoesNotCountInPruning) {
    // Six is already the limit: if the failed backup counted, the one of 1 January would be pruned
    // and namen() would differ afterwards.
    for (int i = 1; i <= 6; ++i)
        alteSicherung("2020-01-0" + std::to_string(i) + "_00-00-00_alt");
    fs::create_directories(orte.einstellungsDatei); // a folder where the file should be: copying fails
    const auto vorher = namen();
    const auto e = SoundSicherung::anlegen("kaputt", orte);
    EXPECT_FALSE(e.ok());
    EXPECT_FALSE(e.fehler.empty());
    EXPECT_FALSE(fs::exists(e.ordner));
    EXPECT_EQ(namen(), vorher);
}

// Three folders drop out: one with a time that does not parse, one with an array instead of an
// object, and one with no info.json at all. A missing reason is no ground for skipping and reads
// as empty text.
TEST_F(SoundSicherungTest, ListSkipsFoldersWithoutValidInfo) {
    alteSicherung("2020-01-01_00-00-00_gut");
    schreibe(orte.sicherungen / "2020-01-02_00-00-00_x" / "info.json", R"({"zeit":"gestern"})");
    schreibe(orte.sicherungen / "2020-01-03_00-00-00_x" / "info.json", "[]");
    fs::create_directories(orte.sicherungen / "2020-01-04_00-00-00_leer");
    schreibe(orte.sicherungen / "2020-01-05_00-00-00_ohne" / "info.json",
             R"({"zeit":"2021-06-01T10:00:00Z"})");
    const auto l = SoundSicherung::liste(orte);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].id.filename(), "2020-01-05_00-00-00_ohne");
    EXPECT_EQ(l[0].grund, "");
    // This is 10:00 UTC on 1 June 2021, the time from info.json, not the 5 January 2020 of the
    // folder name.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(l[0].zeit), 1622541600);
    EXPECT_EQ(l[1].grund, "alt");
}

// A FIFO, a link to a device or a folder in a backup's place of a file is
// never read: a backup with such an info is not listed, one with such
// content restores nothing, and a backup of such a settings file fails with
// a message; nothing blocks.
TEST_F(SoundSicherungTest, NoRegularFileInABackupIsRead) {
    for (const KeineDatei k : alleKeineDateien) {
        SCOPED_TRACE(name(k));
        fs::remove_all(orte.sicherungen);
        const fs::path ohneInfo = orte.sicherungen / "2020-01-01_00-00-00_info";
        ASSERT_TRUE(legeKeineDatei(k, ohneInfo / "info.json"));
        const fs::path inhalt = orte.sicherungen / "2020-01-02_00-00-00_inhalt";
        schreibe(inhalt / "info.json", R"({"zeit":"2020-01-02T00:00:00Z","grund":"inhalt"})");
        ASSERT_TRUE(legeKeineDatei(k, inhalt / "einstellungen.json"));
        ASSERT_TRUE(legeKeineDatei(k, inhalt / "optionen.plist"));

        const auto l = SoundSicherung::liste(orte);
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].id, inhalt);
        schreibe(orte.einstellungsDatei, R"({"favoriten":["jetzt"]})");
        // wiederherstellen returns a message on failure and nothing on success. Comparing through
        // T makes this hold in either interface language.
        EXPECT_EQ(SoundSicherung::wiederherstellen(l[0], orte),
                  T("Diese Sicherung enthält keine Einstellungen."));
        EXPECT_EQ(lies(orte.einstellungsDatei), R"({"favoriten":["jetzt"]})");
        EXPECT_TRUE(istNoch(k, inhalt / "einstellungen.json"));

        ASSERT_TRUE(legeKeineDatei(k, orte.einstellungsDatei));
        const auto neu = SoundSicherung::anlegen("test", orte);
        EXPECT_FALSE(neu.ok());
        EXPECT_TRUE(istNoch(k, orte.einstellungsDatei));
        // The next round writes an ordinary file to this path. If a FIFO were still there, opening
        // it for writing would wait for a reader.
        fs::remove_all(orte.einstellungsDatei);
    }
}

TEST_F(SoundSicherungTest, RestoreWritesSettingsAndOnlyKnownOptionKeys) {
    schreibe(orte.einstellungsDatei, R"({"favoriten":["alt"]})");
    vorgaben->setzeText("o.sprache", "en");
    vorgaben->setzeGanzzahl("o.puffer", 256);
    vorgaben->setzeTextTabelle("o.alias", {{"usb", "Box"}});
    const auto sicherung = SoundSicherung::anlegen("test", orte);
    ASSERT_TRUE(sicherung.ok());

    // A tampered backup tries to set the service address and an unknown key.
    const std::string plist = lies(sicherung.ordner / "optionen.plist");
    std::string boese = plist;
    // The first dict tag is the outer one, and the extra keys go right behind its six characters.
    // Had the plist no such tag, find would give npos and replace would throw.
    boese.replace(boese.find("<dict>"), 6,
                  "<dict><key>dienstAdresse</key><string>https://boese.example</string>"
                  "<key>dienstSchluessel</key><string>x</string><key>fremd</key><string>y</string>");
    schreibe(sicherung.ordner / "optionen.plist", boese);

    // File and options move away from the backed-up state, so the checks below can only pass when
    // the restore really writes. djName is set after the backup and has to survive.
    schreibe(orte.einstellungsDatei, R"({"favoriten":["neu"]})");
    vorgaben->setzeText("o.sprache", "de");
    vorgaben->setzeGanzzahl("o.puffer", 2048);
    vorgaben->setzeText("djName", "bleibt");

    const auto eintrag = SoundSicherung::liste(orte).at(0);
    ASSERT_EQ(eintrag.id, sicherung.ordner);
    const auto fehler = SoundSicherung::wiederherstellen(eintrag, orte);
    ASSERT_FALSE(fehler) << *fehler;

    EXPECT_EQ(lies(orte.einstellungsDatei), R"({"favoriten":["alt"]})");
    EXPECT_EQ(vorgaben->text("o.sprache"), "en");
    EXPECT_EQ(vorgaben->ganzzahl("o.puffer"), 256);
    EXPECT_EQ(vorgaben->textTabelle("o.alias"), (std::map<std::string, std::string>{{"usb", "Box"}}));
    EXPECT_FALSE(vorgaben->enthaelt("dienstAdresse"));
    EXPECT_FALSE(vorgaben->enthaelt("dienstSchluessel"));
    EXPECT_FALSE(vorgaben->enthaelt("fremd"));
    EXPECT_EQ(vorgaben->text("djName"), "bleibt");

    // The safety backup holds what was there before.
    const auto l = SoundSicherung::liste(orte);
    ASSERT_EQ(l.size(), 2u);
    // The two backups can fall into the same second, so the one wanted is picked by its reason and
    // not by its place.
    const auto& vor = l[0].grund == "vor-Wiederherstellung" ? l[0] : l[1];
    EXPECT_EQ(vor.grund, "vor-Wiederherstellung");
    EXPECT_EQ(lies(vor.id / "einstellungen.json"), R"({"favoriten":["neu"]})");

    // The running program's next save must not undo the restore.
    SEinstellungsDatei laufend(orte.einstellungsDatei, false, ordner / "frueher.json", orte);
    VozurOrudeSpeicher imSpeicher;
    imSpeicher.favoriten = {"neu"};
    // sichern has to return false here: the newer favourites are still in memory and would
    // overwrite the restored ones.
    EXPECT_FALSE(laufend.sichern(imSpeicher));
    EXPECT_EQ(lies(orte.einstellungsDatei), R"({"favoriten":["alt"]})");
}

TEST_F(SoundSicherungTest, RestoreOfOptionsOnlyLeavesTheSettingsFile) {
    vorgaben->setzeText("o.sprache", "en");
    const auto sicherung = SoundSicherung::anlegen("nur-optionen", orte);
    ASSERT_TRUE(sicherung.ok());
    ASSERT_FALSE(fs::exists(sicherung.ordner / "einstellungen.json"));
    schreibe(orte.einstellungsDatei, R"({"favoriten":["jetzt"]})");
    vorgaben->setzeText("o.sprache", "de");
    SoundSicherung::erlaubeSchluessel("padBank");
    EXPECT_TRUE(SoundSicherung::wiederherstellbar("padBank"));
    EXPECT_FALSE(SoundSicherung::wiederherstellbar("dienstAdresse"));

    ASSERT_FALSE(SoundSicherung::wiederherstellen(SoundSicherung::liste(orte).at(0), orte));
    EXPECT_EQ(lies(orte.einstellungsDatei), R"({"favoriten":["jetzt"]})");
    EXPECT_EQ(vorgaben->text("o.sprache"), "en");
    EXPECT_EQ(SoundSicherung::liste(orte).size(), 2u);
    // Saving this settings file is still allowed: nothing was restored into it.
    SEinstellungsDatei laufend(orte.einstellungsDatei, false, ordner / "frueher.json", orte);
    EXPECT_TRUE(laufend.sichern(VozurOrudeSpeicher{}));
}

TEST_F(SoundSicherungTest, RestoreOfAnEmptyBackupChangesNothing) {
    fs::create_directories(orte.sicherungen / "2020-01-01_00-00-00_leer");
    schreibe(orte.sicherungen / "2020-01-01_00-00-00_leer" / "info.json",
             R"({"zeit":"2020-01-01T00:00:00Z"})");
    const auto fehler = SoundSicherung::wiederherstellen(SoundSicherung::liste(orte).at(0), orte);
    // A backup with nothing but info.json is listed, yet restoring it gives a message instead of
    // counting as a success.
    EXPECT_TRUE(fehler);
    EXPECT_EQ(SoundSicherung::liste(orte).size(), 1u); // no safety backup either
}

TEST_F(SoundSicherungTest, BackupsFollowTheDataFolderVariable) {
    setenv("KALVERO_DATEN", (ordner / "eigene-daten").c_str(), 1);
    EXPECT_EQ(SoundSicherung::standard().sicherungen, ordner / "eigene-daten" / "Sicherungen");
    // standard() has to read the variable at each call, since a path kept from the first one would
    // fail the second check.
    unsetenv("KALVERO_DATEN");
    EXPECT_NE(SoundSicherung::standard().sicherungen, ordner / "eigene-daten" / "Sicherungen");
}
