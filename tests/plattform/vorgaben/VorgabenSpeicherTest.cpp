/*
 * Checks that the JSON options store keeps values across instances, answers by type and survives a
 * bad file. The fixture gives each test its own temporary path, and the store under test creates,
 * reads or replaces the file there. Most tests write through one VorgabenSpeicher and read through
 * a second one on the same path, so the result comes from disk and not from memory.
 */
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include "tests/hilfe/KeineDatei.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {
// The folder carries the test's name, so tests of this suite don't share files; two runs of the
// same test at once under one TMPDIR would.
class VorgabenSpeicherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ordner = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                 ("vorgaben-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(ordner);
        // Only the path is set: "unter" doesn't exist yet, so the first save has to create it.
        datei = ordner / "unter" / "optionen.json";
    }
    void TearDown() override { fs::remove_all(ordner); }
    void schreibeDatei(const std::string& inhalt) {
        fs::create_directories(datei.parent_path());
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before a store opens the file.
        std::ofstream(datei) << inhalt;
    }
    fs::path ordner, datei;
};
} // namespace

TEST_F(VorgabenSpeicherTest, ValuesSurviveANewInstance) {
    {
        VorgabenSpeicher v(datei);
        EXPECT_FALSE(v.vorhanden());
        EXPECT_TRUE(v.setzeWahrheit("o.dock", true));
        EXPECT_TRUE(v.setzeGanzzahl("o.puffer", 1024));
        EXPECT_TRUE(v.setzeText("o.sprache", "en"));
        EXPECT_TRUE(v.setzeTextListe("o.ausnahmen", {"a.b", "c.d"}));
        EXPECT_TRUE(v.setzeTextTabelle("o.alias", {{"uid", "Box"}}));
        EXPECT_TRUE(v.setzeZahl("x", 0.25));
    }
    VorgabenSpeicher v(datei);
    EXPECT_TRUE(v.vorhanden());
    EXPECT_EQ(v.wahrheit("o.dock"), true);
    EXPECT_EQ(v.ganzzahl("o.puffer"), 1024);
    EXPECT_EQ(v.text("o.sprache"), "en");
    EXPECT_EQ(v.textListe("o.ausnahmen"), (std::vector<std::string>{"a.b", "c.d"}));
    EXPECT_EQ(v.textTabelle("o.alias"), (std::map<std::string, std::string>{{"uid", "Box"}}));
    EXPECT_EQ(v.zahl("x"), 0.25);
    // Only the file itself remains: the temporary file was renamed into place.
    int dateien = 0;
    for (const auto& e : fs::directory_iterator(datei.parent_path()))
        dateien += e.is_regular_file();
    EXPECT_EQ(dateien, 1);
}

TEST_F(VorgabenSpeicherTest, ReadsOfAnotherTypeGiveNothing) {
    // Each value just misses the type asked for: 2.5 has a fraction, the list and the table each
    // hold a number, and u is 2^64 - 1, beyond a signed 64-bit integer.
    schreibeDatei(R"({"b":"yes","i":2.5,"t":3,"l":["a",1],"d":{"k":1},"u":18446744073709551615})");
    VorgabenSpeicher v(datei);
    EXPECT_FALSE(v.wahrheit("b"));
    EXPECT_FALSE(v.ganzzahl("i"));
    EXPECT_FALSE(v.text("t"));
    EXPECT_FALSE(v.textListe("l"));
    EXPECT_FALSE(v.textTabelle("d"));
    EXPECT_FALSE(v.ganzzahl("u"));
    EXPECT_FALSE(v.wahrheit("fehlt"));
    // Widening is allowed: the integer 3 reads as 3.0, though 2.5 above isn't cut to an integer.
    EXPECT_EQ(v.zahl("t"), 3.0);
    // JSON has no NaN, so the setter refuses it and must leave no key behind.
    EXPECT_FALSE(v.setzeZahl("n", NAN));
    EXPECT_FALSE(v.enthaelt("n"));
}

TEST_F(VorgabenSpeicherTest, UnreadableFileIsSetAsideNotOverwritten) {
    schreibeDatei("{kaputt");
    VorgabenSpeicher v(datei);
    // ASSERT, as the next line dereferences the result.
    ASSERT_TRUE(v.beiseiteGelegt());
    std::ifstream alt(*v.beiseiteGelegt());
    std::string inhalt((std::istreambuf_iterator<char>(alt)), {});
    EXPECT_EQ(inhalt, "{kaputt");
    EXPECT_TRUE(v.setzeText("o.sprache", "de"));
    EXPECT_EQ(VorgabenSpeicher(datei).text("o.sprache"), "de");
}

// A FIFO, a link to a device or a folder in place of the options file is
// never read (the start neither blocks nor fills the memory): it is set
// aside as an unreadable file is, and the options start empty and are saved
// to a new file.
TEST_F(VorgabenSpeicherTest, NoRegularFileIsSetAsideUnread) {
    for (const KeineDatei k : alleKeineDateien) {
        SCOPED_TRACE(name(k));
        // Clears what the previous round saved and set aside, so each kind starts in an empty
        // place.
        fs::remove_all(datei.parent_path());
        ASSERT_TRUE(legeKeineDatei(k, datei));
        VorgabenSpeicher v(datei);
        EXPECT_EQ(v.unlesbar(), "keine gewöhnliche Datei");
        ASSERT_TRUE(v.beiseiteGelegt());
        EXPECT_TRUE(istNoch(k, *v.beiseiteGelegt()));
        EXPECT_EQ(v.alle(), nlohmann::json::object());
        EXPECT_TRUE(v.setzeWahrheit("o.dock", true));
        EXPECT_EQ(VorgabenSpeicher(datei).wahrheit("o.dock"), true);
    }
    // A regular file above the bound, too.
    fs::remove_all(datei.parent_path());
    fs::create_directories(datei.parent_path());
    {
        std::ofstream aus(datei, std::ios::binary);
        // Seeking to hoechstBytes and writing one byte gives a size of hoechstBytes + 1, the
        // smallest that is too large.
        aus.seekp(static_cast<std::streamoff>(VorgabenSpeicher::hoechstBytes));
        aus.put('}');
    }
    VorgabenSpeicher v(datei);
    EXPECT_EQ(v.unlesbar(), "zu groß");
    ASSERT_TRUE(v.beiseiteGelegt());
    EXPECT_EQ(fs::file_size(*v.beiseiteGelegt()), VorgabenSpeicher::hoechstBytes + 1);
    // A missing file is a normal first start, not an unreadable one.
    EXPECT_FALSE(VorgabenSpeicher(ordner / "fehlt.json").unlesbar());
}

TEST_F(VorgabenSpeicherTest, RemovedKeyStaysRemoved) {
    {
        VorgabenSpeicher v(datei);
        v.setzeText("a", "1");
        v.setzeText("b", "2");
        EXPECT_TRUE(v.entferne("a"));
    }
    VorgabenSpeicher v(datei);
    EXPECT_FALSE(v.enthaelt("a"));
    // Comparing the whole object also shows that b outlived the removal.
    EXPECT_EQ(v.alle(), (nlohmann::json{{"b", "2"}}));
}
