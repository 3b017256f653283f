/*
 * Checks how the settings file is loaded, set aside, migrated and saved, on real files in a test
 * folder. A test usually puts a file in place, builds the object with macheDatei(), calls laden()
 * or sichern(), then looks at the bytes on disk, the hints and the log. The rule behind most cases
 * is that the user's content must survive: a file that cannot be read is moved aside, or it blocks
 * saving. ImProtokoll counts from its construction, so it has to exist before the call it watches.
 */
#include "main/einstellungen/SEinstellungsDatei.h"
#include "main/einstellungen/SoundProtokoll.h"
#include "main/einstellungen/SoundSprache.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include "tests/einstellungen/EigenesDateisystem.h"
#include "tests/einstellungen/ImProtokoll.h"
#include "tests/einstellungen/TestOrdner.h"
#include "tests/hilfe/KeineDatei.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <set>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
// The paths are plain members, so a test can point datei elsewhere and then call macheDatei(),
// which uses the values of that moment.
class SEinstellungsDateiTest : public ::testing::Test {
protected:
    // Names the paths without putting a settings file there, so a test that writes nothing starts
    // like a first run.
    void SetUp() override {
        ordner = testOrdner();
        datei = ordner / "daten" / "einstellungen.json";
        frueher = ordner / "Pelinklang" / "einstellungen.json";
        vorgaben = std::make_unique<VorgabenSpeicher>(ordner / "optionen.json");
    }
    // Passes the backup places with a bare pointer to vorgaben, which the fixture keeps alive
    // until the test is over.
    SEinstellungsDatei macheDatei(bool demo = false) {
        return SEinstellungsDatei(datei, demo, frueher, {ordner / "Sicherungen", datei, vorgaben.get()});
    }
    // Finds files set aside beside datei by the prefix of the default name, so it does not see
    // them when a test gives datei another name. The folder has to exist, because
    // directory_iterator throws otherwise.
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
    // The file held two keys; the save writes the whole record, 17 keys with the defaults.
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
    // From here on our own file has content that differs from the earlier one, so a second copy
    // would bring back alt and be noticed.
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
    // Four ways to be unreadable: JSON that breaks a rule of the record, no JSON, a root that is
    // no object, and an empty file. Unlike {}, an empty file is not a fresh record.
    const std::string kaputt[] = {
        R"({"gruppen":[{"id":"a","uids":[]}]})", // group without name
        "nicht json",
        "[1,2]",
        "",
    };
    // Files from earlier rounds stay in the folder, so the names already seen are needed to tell
    // which one this round added.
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

        // With the old content out of the way, saving is allowed again; the next round's text then
        // replaces what is written here.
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
    // The name is 245 bytes long. Adding .defekt- makes 253, which leaves only two of the 255
    // bytes a Linux file name may have, so the rename fails even for root.
    schreibe(datei, "kaputt");
    {
        auto d = macheDatei();
        const auto g = d.laden();
        EXPECT_FALSE(g.speicher);
        ASSERT_EQ(g.hinweise.size(), 1u);
        // The file could not be moved, so a save would destroy the only copy; the object has to
        // refuse.
        EXPECT_FALSE(d.sichern(VozurOrudeSpeicher{}));
        EXPECT_EQ(lies(datei), "kaputt");
    }
    // A folder where the file should be is not moved either.
    datei = ordner / "ordner.json";
    // A folder with this short name could be renamed, unlike the file above, so staying in place
    // depends on what datei is and not on a failing rename.
    fs::create_directories(datei / "inhalt");
    auto d = macheDatei();
    EXPECT_FALSE(d.laden().speicher);
    EXPECT_FALSE(d.sichern(VozurOrudeSpeicher{}));
    EXPECT_TRUE(fs::is_directory(datei / "inhalt"));
}

TEST_F(SEinstellungsDateiTest, BadEffectEntryCostsNothingElse) {
    schreibe(datei,
             R"({"schema":1,"programme":{"a":{"stumm":true,"effekte":[{"art":"echo"}]}},"alleZeigen":true})");
    auto d = macheDatei();
    const auto g = d.laden();
    ASSERT_TRUE(g.speicher);
    EXPECT_TRUE(g.speicher->alleZeigen);
    EXPECT_TRUE(g.speicher->programme.at("a").stumm);
    EXPECT_TRUE(g.speicher->programme.at("a").effekte.empty());
    ASSERT_TRUE(d.sichern(*g.speicher));
    // The entry without an id is no usable effect, yet it is written back as it stood, not filled
    // up with defaults.
    EXPECT_EQ(json::parse(lies(datei))["programme"]["a"]["effekte"], json::parse(R"([{"art":"echo"}])"));
}

namespace {
const std::string echo =
    R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","art":"echo","an":true,"p":[0.1,0.2,0.3,0.4]})";
// Differs from echo in two ways, an unknown kind and a key of its own, and both must come back.
const std::string zeitlupe =
    R"({"id":"1F9619FF-8B86-D011-B42D-00C04FC964FF","art":"zeitlupe","an":true,"p":[0.5],"faktor":0.25})";
const std::string bekannteRegel =
    R"({"id":"2F9619FF-8B86-D011-B42D-00C04FC964FF","name":"R","an":true,"zurueck":true,
        "ausloeser":{"art":"geraetDa","ziel":"usb"},"aktionen":[{"art":"obergrenze","ziel":"-","wert":0.5}]})";
const std::string bluetoothRegel =
    R"({"id":"3F9619FF-8B86-D011-B42D-00C04FC964FF","name":"B","an":true,"zurueck":true,
        "ausloeser":{"art":"bluetoothDa","ziel":"kopfhoerer"},"aktionen":[{"art":"ausgang","ziel":"bt","wert":0}]})";
// The unknown action stands first and the known one second, so the comparison also shows that the
// order is kept.
const std::string pausierenRegel =
    R"({"id":"4F9619FF-8B86-D011-B42D-00C04FC964FF","name":"P","an":true,"zurueck":true,
        "ausloeser":{"art":"programmLaeuft","ziel":"org.zoom"},
        "aktionen":[{"art":"pausieren","ziel":"org.musik","wert":1},{"art":"obergrenze","ziel":"-","wert":0.3}]})";
} // namespace

// A file a newer version wrote, as the user meets it after going back to
// the previous version or copying settings from another machine: a start,
// one unrelated edit, a quit, and the same again. What this version reads is
// used; what it cannot read stays in the file as it was at every save; the
// user hears of it once per start; nothing is set aside.
TEST_F(SEinstellungsDateiTest, ANewerVersionsEntriesSurviveStartEditAndQuit) {
    // pruefe runs after each of the two saves, the second time on a file that began as this
    // version's own output.
    struct Fall {
        const char* name;
        std::string text;
        // Checks the record loaded and the file saved after the edit.
        std::function<void(const VozurOrudeSpeicher&, const json&)> pruefe;
    };
    const Fall faelle[] = {
        {"an effect of an unknown kind beside a known echo",
         R"({"schema":1,"programme":{"org.x":{"lautstaerke":0.5,"effekte":[)" + echo + "," + zeitlupe +
             "]}}}",
         [](const VozurOrudeSpeicher& s, const json& f) {
             ASSERT_EQ(s.programme.at("org.x").effekte.size(), 1u);
             EXPECT_EQ(s.programme.at("org.x").effekte[0].art, SEffektArt::echo);
             EXPECT_EQ(f["programme"]["org.x"]["effekte"],
                       json::array({s.programme.at("org.x").effekte[0].alsJson(), json::parse(zeitlupe)}));
             // Compared with the original text as well, so a change in the writer cannot hide
             // behind the comparison with its own output above.
             EXPECT_EQ(f["programme"]["org.x"]["effekte"][0], json::parse(echo));
         }},
        {"a rule with an unknown trigger beside a known rule",
         R"({"schema":1,"regeln":[)" + bekannteRegel + "," + bluetoothRegel + "]}",
         [](const VozurOrudeSpeicher& s, const json& f) {
             ASSERT_EQ(s.regeln.size(), 1u);
             EXPECT_EQ(s.regeln[0].name, "R");
             EXPECT_EQ(f["regeln"], json::array({s.regeln[0].alsJson(), json::parse(bluetoothRegel)}));
             EXPECT_EQ(f["regeln"][0], json::parse(bekannteRegel));
         }},
        {"a newer schema with keys of its own",
         R"({"schema":2,"alleZeigen":true,"raeume":{"kueche":["usb"]},"klangNachUhrzeit":[1,2]})",
         [](const VozurOrudeSpeicher& s, const json& f) {
             EXPECT_EQ(s.schema, 2);
             EXPECT_TRUE(s.alleZeigen);
             EXPECT_EQ(f["schema"], 2);
             EXPECT_EQ(f["raeume"], json::parse(R"({"kueche":["usb"]})"));
             EXPECT_EQ(f["klangNachUhrzeit"], json::parse("[1,2]"));
             // The 17 keys of the record plus the two it does not know, raeume and
             // klangNachUhrzeit.
             EXPECT_EQ(f.size(), 19u);
         }},
        {"an unknown action inside a known rule", R"({"schema":1,"regeln":[)" + pausierenRegel + "]}",
         [](const VozurOrudeSpeicher& s, const json& f) {
             ASSERT_EQ(s.regeln.size(), 1u);
             // The rule stays usable with the one action that could be read; the other is absent
             // from aktionen but still returns to the file.
             ASSERT_EQ(s.regeln[0].aktionen.size(), 1u);
             EXPECT_EQ(s.regeln[0].aktionen[0].art, SRegelAktion::Art::obergrenze);
             EXPECT_EQ(f["regeln"][0], json::parse(pausierenRegel));
         }},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // Clears the last case's file and anything set aside, or beiseite() would report it below.
        fs::remove_all(datei.parent_path());
        schreibe(datei, f.text);
        std::string erstesMal;
        // The second start reads what the first one saved, so a hint or an entry lost on the way
        // would show there.
        for (int start = 0; start < 2; ++start) {
            const ImProtokoll gesagt("Einstellungsdatei enthält Einträge einer neueren Version");
            auto d = macheDatei();
            auto g = d.laden();
            ASSERT_TRUE(g.speicher);
            EXPECT_EQ(g.hinweise, std::vector<std::string>{SEinstellungsDatei::fremdHinweis()});
            EXPECT_EQ(gesagt.neu(), 1);
            // One unrelated edit, then the save at quit.
            g.speicher->programme["org.andere"].lautstaerke = 0.25f;
            ASSERT_TRUE(d.sichern(*g.speicher));
            const json gespeichert = json::parse(lies(datei));
            f.pruefe(*g.speicher, gespeichert);
            EXPECT_FLOAT_EQ(gespeichert["programme"]["org.andere"]["lautstaerke"].get<float>(), 0.25f);
            EXPECT_TRUE(beiseite().empty());
            if (start == 0)
                erstesMal = lies(datei);
            else
                EXPECT_EQ(lies(datei), erstesMal); // nothing drifts from one start to the next
        }
    }
}

// A FIFO, a link to a device or a folder where the settings file belongs is
// never read: loading returns at once with the existing "unreadable" hint,
// leaves it where it is and saves nothing over it this run.
TEST_F(SEinstellungsDateiTest, NoRegularFileIsNeitherReadNorReplaced) {
    for (const KeineDatei k : alleKeineDateien) {
        SCOPED_TRACE(name(k));
        ASSERT_TRUE(legeKeineDatei(k, datei));
        const ImProtokoll gesagt(
            "Einstellungsdatei unlesbar (keine gewöhnliche Datei) und nicht verschiebbar");
        auto d = macheDatei();
        // Opening a FIFO for reading normally waits until someone opens it for writing, so a plain
        // read would hang here.
        const auto g = d.laden();
        EXPECT_FALSE(g.speicher);
        EXPECT_EQ(g.hinweise,
                  std::vector<std::string>{
                      T("Die Einstellungsdatei ist nicht lesbar. Kalvero startet mit Standardwerten und "
                        "speichert bis zum nächsten Start nichts, damit sie erhalten bleibt.")});
        EXPECT_EQ(gesagt.neu(), 1);
        EXPECT_FALSE(d.sichern(VozurOrudeSpeicher{}));
        EXPECT_TRUE(istNoch(k, datei));
        EXPECT_TRUE(beiseite().empty());
    }
}

// A regular file above the bound is set aside like any unreadable one.
TEST_F(SEinstellungsDateiTest, AFileAboveTheBoundIsSetAside) {
    fs::create_directories(datei.parent_path());
    {
        // Seeking to the bound and writing one byte gives a size of hoechstBytes + 1, the smallest
        // that is too large, without writing the bytes before it.
        std::ofstream aus(datei, std::ios::binary);
        aus.seekp(static_cast<std::streamoff>(SEinstellungsDatei::hoechstBytes));
        aus.put('}');
    }
    auto d = macheDatei();
    const auto g = d.laden();
    EXPECT_FALSE(g.speicher);
    ASSERT_EQ(g.hinweise.size(), 1u);
    ASSERT_EQ(beiseite().size(), 1u);
    EXPECT_EQ(fs::file_size(beiseite()[0]), SEinstellungsDatei::hoechstBytes + 1);
    EXPECT_TRUE(d.sichern(VozurOrudeSpeicher{}));
}

TEST_F(SEinstellungsDateiTest, SaveFailureLeavesTheFileAsItWas) {
    // A plain file stands where the parent folder should be, so the folder cannot be made; this
    // holds for root too, unlike permission bits.
    schreibe(ordner / "blockiert", "ich bin eine Datei");
    datei = ordner / "blockiert" / "einstellungen.json";
    auto d = macheDatei();
    EXPECT_FALSE(d.sichern(VozurOrudeSpeicher{}));
    EXPECT_EQ(lies(ordner / "blockiert"), "ich bin eine Datei");
}

namespace {

// Marks a record with a number, so that a later look at the file tells which save it came from.
VozurOrudeSpeicher mitNummer(int n) {
    VozurOrudeSpeicher s;
    s.regelMerker["nummer"] = std::to_string(n);
    return s;
}

// Parses without exceptions: broken JSON becomes a discarded value, and a record that cannot be
// read gives unlesbar, which then shows in the failed comparison. The key nummer has to be there,
// since at() throws otherwise.
std::string nummerIn(const fs::path& datei) {
    const auto gelesen = VozurOrudeSpeicher::ausJson(json::parse(lies(datei), nullptr, false));
    return gelesen ? gelesen->regelMerker.at("nummer") : "unlesbar";
}

// The set gives a fixed order, because a directory is listed in none. Names starting with a dot
// are included, so a leftover temporary file shows up.
std::vector<std::string> namenIn(const fs::path& ordner) {
    std::set<std::string> namen;
    for (const auto& e : fs::directory_iterator(ordner))
        namen.insert(e.path().filename().string());
    return {namen.begin(), namen.end()};
}

} // namespace

// A file the user made read-only is kept as it is, mode and content, even
// for root; saving says so once, in a hint and in the log.
TEST_F(SEinstellungsDateiTest, ReadOnlyFileStaysAsItIsAndIsToldOnce) {
    schreibe(datei, mitNummer(1).alsText());
    // Root may normally write to a 0444 file anyway, so the mode itself has to be respected;
    // waiting for a failed open would not be enough.
    fs::permissions(datei, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string vorher = lies(datei);
    const ImProtokoll gesagt("Einstellungsdatei ist schreibgeschützt und bleibt unverändert, Änderungen "
                             "gelten nur bis zum Beenden: " +
                             datei.string());
    auto d = macheDatei();
    std::vector<std::string> hinweise;
    d.setzeMelden([&](const std::string& h) { hinweise.push_back(h); });
    // Three tries, since the hint and the log line must come once and not with each failed save.
    for (int i = 2; i <= 4; ++i)
        EXPECT_FALSE(d.sichern(mitNummer(i)));
    struct stat st {};
    ASSERT_EQ(::stat(datei.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits. A file swapped in by a rename
    // would bring its own mode.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(lies(datei), vorher);
    EXPECT_EQ(namenIn(datei.parent_path()), std::vector<std::string>{"einstellungen.json"});
    EXPECT_EQ(hinweise,
              std::vector<std::string>{T("Die Einstellungsdatei ist schreibgeschützt. Kalvero lässt sie, "
                                         "wie sie ist, und behält Änderungen nur, solange es läuft.")});
    EXPECT_EQ(gesagt.neu(), 1);

    // Made writable again by the user: saving works and says so.
    fs::permissions(datei, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(d.sichern(mitNummer(5)));
    EXPECT_EQ(nummerIn(datei), "5");
    ASSERT_EQ(hinweise.size(), 2u);
    EXPECT_EQ(hinweise.back(), T("Kalvero kann die Einstellungen wieder speichern."));
}

// A settings file that is a link to the user's own file elsewhere stays a
// link, and the file it names holds each new state; the temporary file goes
// beside that file, and none is left.
TEST_F(SEinstellungsDateiTest, SavesGoThroughALinkToItsTarget) {
    struct Fall {
        const char* name;
        std::function<fs::path(const fs::path& ziel)> verweis; // what the link holds
        bool ueberZweiLinks;
    } faelle[] = {
        {"absolute", [](const fs::path& ziel) { return ziel; }, false},
        {"relative", [](const fs::path&) { return fs::path("../anderswo/meine.json"); }, false},
        {"chain", [](const fs::path& ziel) { return ziel; }, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // Both folders go, or the links of the last case would be in the way of the new ones.
        fs::remove_all(ordner / "daten");
        fs::remove_all(ordner / "anderswo");
        const fs::path ziel = ordner / "anderswo" / "meine.json";
        schreibe(ziel, mitNummer(1).alsText());
        fs::create_directories(datei.parent_path());
        // datei points to zwischen.json, and that points to ziel; a save that resolves one step
        // only would replace zwischen.json.
        if (f.ueberZweiLinks) {
            fs::create_symlink(f.verweis(ziel), ordner / "anderswo" / "zwischen.json");
            fs::create_symlink(ordner / "anderswo" / "zwischen.json", datei);
        } else {
            fs::create_symlink(f.verweis(ziel), datei);
        }
        auto d = macheDatei();
        ASSERT_TRUE(d.laden().speicher);
        EXPECT_TRUE(d.sichern(mitNummer(2)));
        // The second save goes wrong if the first one replaced a link by a file: ziel would then
        // not hold 3.
        EXPECT_TRUE(d.sichern(mitNummer(3)));
        EXPECT_TRUE(fs::is_symlink(datei));
        EXPECT_EQ(nummerIn(ziel), "3");
        // symlink_status does not follow links, so this looks at ziel itself.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ziel)));
        EXPECT_EQ(namenIn(datei.parent_path()), std::vector<std::string>{"einstellungen.json"});
        // zwischen.json lies beside ziel, hence two names for the chain; one more would be a
        // leftover temporary file.
        EXPECT_EQ(namenIn(ziel.parent_path()).size(), f.ueberZweiLinks ? 2u : 1u);
    }
}

// A folder that cannot be written: the save fails with its reason, told
// once, the file is unchanged, and once the folder is writable again the
// next save works and says so. Root passes every permission bit, so the
// folder is made unwritable in ways that hold for root as well.
TEST_F(SEinstellungsDateiTest, UnwritableFolderIsToldOnceWithItsReason) {
    struct Fall {
        const char* name;
        bool eingehaengt; // a read-only bind mount, else an immutable folder
        int fehler;
        const char* grund;
    } faelle[] = {
        {"read-only mount", true, EROFS, "das Dateisystem ist nur lesbar"},
        {"immutable folder", false, EPERM, "keine Berechtigung"},
    };
    std::string uebersprungen;
    int gelaufen = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const fs::path quelle = ordner / f.name / "quelle";
        // Written before the folder is closed to writing; the read-only mount shows the same
        // folder, so the file is there too.
        schreibe(quelle / "einstellungen.json", mitNummer(1).alsText());
        // Living inside the loop body, these try to undo the mount or the flag when a round ends,
        // also when a failed ASSERT leaves the test early.
        std::optional<EigenesDateisystem> platte;
        std::optional<Unveraenderlich> fest;
        std::string fehlt;
        if (f.eingehaengt) {
            platte.emplace(EigenesDateisystem::nurLesbar(quelle, ordner / f.name / "nurlesbar"));
            if (!platte->bereit()) fehlt = platte->fehler;
            // Through the mount the file is read-only, while quelle still gives a writable view of
            // the same folder.
            datei = platte->ort() / "einstellungen.json";
        } else {
            fest.emplace(quelle);
            if (!fest->bereit()) fehlt = fest->fehler;
            datei = quelle / "einstellungen.json";
        }
        // Mounting and the immutable flag need rights that a run may lack, so a case that cannot
        // be set up is noted and left out.
        if (!fehlt.empty()) {
            uebersprungen += std::string(f.name) + " (" + fehlt + ") ";
            continue;
        }
        ++gelaufen;
        const ImProtokoll gesagt("Einstellungen können nicht gespeichert werden (" + datei.string() +
                                 "): " + f.grund);
        const ImProtokoll wieder("Einstellungen werden wieder gespeichert: " + datei.string());
        auto d = macheDatei();
        std::vector<std::string> hinweise;
        d.setzeMelden([&](const std::string& h) { hinweise.push_back(h); });
        EXPECT_FALSE(d.sichern(mitNummer(2)));
        EXPECT_FALSE(d.sichern(mitNummer(3)));
        EXPECT_EQ(d.fehler(), f.fehler);
        EXPECT_EQ(nummerIn(datei), "1");
        EXPECT_EQ(namenIn(quelle), std::vector<std::string>{"einstellungen.json"});
        EXPECT_EQ(hinweise,
                  std::vector<std::string>{mitWert(T("Kalvero kann die Einstellungen nicht speichern: "
                                                     "%@. Änderungen bleiben erhalten, solange "
                                                     "Kalvero läuft, und es versucht es weiter."),
                                                   T(f.grund))});
        EXPECT_EQ(gesagt.neu(), 1);

        if (platte) {
            // The mount stays in place and only its read-only flag goes, so the path in datei
            // remains valid for d.
            ASSERT_TRUE(platte->beschreibbarMachen()) << platte->fehler;
        }
        if (fest) {
            ASSERT_TRUE(fest->aufheben()) << fest->fehler;
        }
        // The same object tries again: an earlier failed write must not block later saves, unlike
        // a file that could be neither read nor moved.
        EXPECT_TRUE(d.sichern(mitNummer(4)));
        EXPECT_EQ(nummerIn(quelle / "einstellungen.json"), "4");
        EXPECT_EQ(wieder.neu(), 1);
        ASSERT_EQ(hinweise.size(), 2u);
        EXPECT_EQ(hinweise.back(), T("Kalvero kann die Einstellungen wieder speichern."));
    }
    // Skips only if no case ran; with one of two done the result counts and the other is just
    // printed.
    if (gelaufen == 0) GTEST_SKIP() << "no way to make a folder unwritable here: " << uebersprungen;
    if (!uebersprungen.empty()) std::cout << "skipped: " << uebersprungen << "\n";
}

TEST_F(SEinstellungsDateiTest, ValueChangingMigrationMakesABackupAndAHint) {
    const std::string alt = R"({"favoriten":["a"]})";
    schreibe(datei, alt);
    auto d = macheDatei();
    // Replaces the migration steps. With true a step counts as changing values, which brings a
    // backup and puts its text into the hint; the step with false is left out of the hint.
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
    // The backup holds the text from before the step, without the b that the step added.
    EXPECT_EQ(lies(sicherungen[0].id / "einstellungen.json"), alt);
    // The migrated record is in memory only; loading leaves the file as it was, and a save has to
    // follow for the new form to reach it.
    EXPECT_EQ(lies(datei), alt);
}
