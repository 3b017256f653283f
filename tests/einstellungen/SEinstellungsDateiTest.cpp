#include "main/einstellungen/SEinstellungsDatei.h"
#include "main/einstellungen/SoundProtokoll.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include "tests/einstellungen/TestOrdner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
class SEinstellungsDateiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ordner = testOrdner();
        datei = ordner / "daten" / "einstellungen.json";
        frueher = ordner / "Pelinklang" / "einstellungen.json";
        vorgaben = std::make_unique<VorgabenSpeicher>(ordner / "optionen.json");
    }
    SEinstellungsDatei macheDatei(bool demo = false) {
        return SEinstellungsDatei(datei, demo, frueher, {ordner / "Sicherungen", datei, vorgaben.get()});
    }
    std::vector<fs::path> beiseite() {
        std::vector<fs::path> l;
        for (const auto& e : fs::directory_iterator(datei.parent_path()))
            if (e.path().filename().string().starts_with("einstellungen.json.defekt-")) l.push_back(e.path());
        return l;
    }
    fs::path ordner, datei, frueher;
    std::unique_ptr<VorgabenSpeicher> vorgaben;
};
} // namespace

TEST_F(SEinstellungsDateiTest, EmptyObjectLoadsAsAFreshRecord) {
    schreibe(datei, "{}");
    auto d = macheDatei();
    const auto g = d.laden();
    ASSERT_TRUE(g.speicher);
    EXPECT_EQ(g.speicher->alsJson(), VozurOrudeSpeicher{}.alsJson()); // migrated to schema 1
    EXPECT_TRUE(g.hinweise.empty());
    EXPECT_EQ(lies(datei), "{}"); // loading does not write
    EXPECT_FALSE(fs::exists(ordner / "Sicherungen"));
}

TEST_F(SEinstellungsDateiTest, NewerSchemaIsKeptAndWrittenBack) {
    schreibe(datei, R"({"schema":7,"alleZeigen":true})");
    auto d = macheDatei();
    const auto g = d.laden();
    ASSERT_TRUE(g.speicher);
    EXPECT_EQ(g.speicher->schema, 7);
    ASSERT_TRUE(d.sichern(*g.speicher));
    const json gespeichert = json::parse(lies(datei));
    EXPECT_EQ(gespeichert["schema"], 7);
    EXPECT_EQ(gespeichert["alleZeigen"], true);
    EXPECT_EQ(gespeichert.size(), 17u);
}

TEST_F(SEinstellungsDateiTest, NoFileKeepsTheRecordAndNothingIsCreated) {
    auto d = macheDatei();
    const auto g = d.laden();
    EXPECT_FALSE(g.speicher);
    EXPECT_TRUE(g.hinweise.empty());
    EXPECT_FALSE(fs::exists(datei));
}

TEST_F(SEinstellungsDateiTest, EarlierProductsFileIsCopiedOnceWhenOursIsMissing) {
    schreibe(frueher, R"({"favoriten":["alt"]})");
    {
        auto d = macheDatei();
        const auto g = d.laden();
        ASSERT_TRUE(g.speicher);
        EXPECT_EQ(g.speicher->favoriten, std::vector<std::string>{"alt"});
        EXPECT_TRUE(fs::exists(frueher));
        EXPECT_EQ(lies(datei), lies(frueher));
    }
    schreibe(datei, R"({"favoriten":["neu"]})");
    auto d = macheDatei();
    EXPECT_EQ(d.laden().speicher->favoriten, std::vector<std::string>{"neu"});
    EXPECT_EQ(lies(datei), R"({"favoriten":["neu"]})");
}

TEST_F(SEinstellungsDateiTest, ShowcaseModeNeitherReadsNorWrites) {
    schreibe(frueher, R"({"favoriten":["alt"]})");
    auto d = macheDatei(true);
    const auto g = d.laden();
    ASSERT_TRUE(g.speicher);
    EXPECT_TRUE(g.speicher->favoriten.empty());
    EXPECT_FALSE(d.sichern(*g.speicher));
    EXPECT_FALSE(fs::exists(datei));
}

// An unreadable file is set aside with its content intact, logged and
// announced, and only then does the program go on with defaults.
TEST_F(SEinstellungsDateiTest, UnreadableFileIsSetAsideNeverOverwritten) {
    const std::string kaputt[] = {
        R"({"gruppen":[{"id":"a","uids":[]}]})", // group without name
        "nicht json",
        "[1,2]",
        "",
    };
    std::set<fs::path> bisher;
    for (const auto& inhalt : kaputt) {
        schreibe(datei, inhalt);
        auto d = macheDatei();
        const auto g = d.laden();
        EXPECT_FALSE(g.speicher) << inhalt;
        ASSERT_EQ(g.hinweise.size(), 1u) << inhalt;
        fs::path neu;
        for (const auto& p : beiseite())
            if (!bisher.count(p)) neu = p;
        ASSERT_FALSE(neu.empty()) << inhalt;
        bisher.insert(neu);
        EXPECT_EQ(lies(neu), inhalt);
        EXPECT_NE(g.hinweise[0].find(neu.filename().string()), std::string::npos) << g.hinweise[0];
        EXPECT_NE(lies(SoundProtokoll::datei()).find(neu.string()), std::string::npos);

        VozurOrudeSpeicher spaeter;
        spaeter.favoriten = {"x"};
        EXPECT_TRUE(d.sichern(spaeter));
    }
    // Set aside within the same second, none replaced another.
    std::multiset<std::string> inhalte;
    for (const auto& p : beiseite())
        inhalte.insert(lies(p));
    EXPECT_EQ(inhalte, std::multiset<std::string>(std::begin(kaputt), std::end(kaputt)));
}

TEST_F(SEinstellungsDateiTest, UnreadableFileThatCannotMoveStopsSaving) {
    // A name so long that the set-aside name exceeds the file-name limit.
    datei = ordner / "daten" / (std::string(240, 'e') + ".json");
    schreibe(datei, "kaputt");
    {
        auto d = macheDatei();
        const auto g = d.laden();
        EXPECT_FALSE(g.speicher);
        ASSERT_EQ(g.hinweise.size(), 1u);
        EXPECT_FALSE(d.sichern(VozurOrudeSpeicher{}));
        EXPECT_EQ(lies(datei), "kaputt");
    }
    // A folder where the file should be is not moved either.
    datei = ordner / "ordner.json";
    fs::create_directories(datei / "inhalt");
    auto d = macheDatei();
    EXPECT_FALSE(d.laden().speicher);
    EXPECT_FALSE(d.sichern(VozurOrudeSpeicher{}));
    EXPECT_TRUE(fs::is_directory(datei / "inhalt"));
}

TEST_F(SEinstellungsDateiTest, BadEffectEntryCostsOnlyThatProgramsEffects) {
    schreibe(datei,
             R"({"schema":1,"programme":{"a":{"stumm":true,"effekte":[{"art":"echo"}]}},"alleZeigen":true})");
    auto d = macheDatei();
    const auto g = d.laden();
    ASSERT_TRUE(g.speicher);
    EXPECT_TRUE(g.speicher->alleZeigen);
    EXPECT_TRUE(g.speicher->programme.at("a").stumm);
    EXPECT_TRUE(g.speicher->programme.at("a").effekte.empty());
}

TEST_F(SEinstellungsDateiTest, SaveFailureLeavesTheFileAsItWas) {
    schreibe(ordner / "blockiert", "ich bin eine Datei");
    datei = ordner / "blockiert" / "einstellungen.json";
    auto d = macheDatei();
    EXPECT_FALSE(d.sichern(VozurOrudeSpeicher{}));
    EXPECT_EQ(lies(ordner / "blockiert"), "ich bin eine Datei");
}

TEST_F(SEinstellungsDateiTest, ValueChangingMigrationMakesABackupAndAHint) {
    const std::string alt = R"({"favoriten":["a"]})";
    schreibe(datei, alt);
    auto d = macheDatei();
    d.setzeSchritte({{1, "Lautstärken neu skaliert", true, [](json& o) { o["favoriten"].push_back("b"); }},
                     {1, "Stille Umbenennung", false, [](json&) {}}});
    const auto g = d.laden();
    ASSERT_TRUE(g.speicher);
    EXPECT_EQ(g.speicher->favoriten, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(g.hinweise.size(), 1u);
    EXPECT_EQ(g.hinweise[0],
              "Kalvero hat nach dem Update angepasst: Lautstärken neu skaliert. Eine Sicherung "
              "deiner alten Einstellungen liegt unter Einstellungen → Über.");
    const auto sicherungen = SoundSicherung::liste({ordner / "Sicherungen", datei, vorgaben.get()});
    ASSERT_EQ(sicherungen.size(), 1u);
    EXPECT_EQ(sicherungen[0].grund, "vor-Migration");
    EXPECT_EQ(lies(sicherungen[0].id / "einstellungen.json"), alt);
    EXPECT_EQ(lies(datei), alt);
}
