#include "main/einstellungen/SoundProtokoll.h"

#include "tests/einstellungen/TestOrdner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <thread>

namespace fs = std::filesystem;

namespace {
class SoundProtokollTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code egal;
        fs::remove(SoundProtokoll::datei(), egal);
    }
    std::vector<std::string> zeilen() {
        std::vector<std::string> z;
        std::istringstream ein(lies(SoundProtokoll::datei()));
        for (std::string zeile; std::getline(ein, zeile);)
            z.push_back(zeile);
        return z;
    }
};
} // namespace

TEST_F(SoundProtokollTest, LivesInTheStateFolderAndWritesStampedLines) {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/') {
        EXPECT_EQ(SoundProtokoll::datei(), fs::path(state) / "Kalvero" / "ereignisse.log");
    }
    SoundProtokoll::schreibe("Kalvero gestartet, Version 1");
    SoundProtokoll::schreibe("zwei\nZeilen");
    const auto z = zeilen();
    ASSERT_EQ(z.size(), 3u);
    const std::regex form(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[(\d+)\] (.*))");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(z[0], m, form)) << z[0];
    EXPECT_EQ(m[1], std::to_string(getpid()));
    EXPECT_EQ(m[2], "Kalvero gestartet, Version 1");
    EXPECT_EQ(z[2], "Zeilen"); // the continuation has no stamp
}

TEST_F(SoundProtokollTest, CutKeepsWholeLinesOfTheLastHalf) {
    struct Fall {
        std::string inhalt;
        std::size_t erwartet;
    };
    const std::string zeile = std::string(9, 'x') + "\n"; // 10 bytes
    const Fall faelle[] = {
        {zeile + zeile + zeile + zeile, 20},   // half falls on a line start
        {zeile + zeile + zeile + "yyyyy", 20}, // 35 bytes: half starts at 18 → next line at 20
        {"abc\n" + std::string("\xC3\xA4\xC3\xA4\xC3\xA4"), 6}, // no break after half: next character start
        {"", 0},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SoundProtokoll::schnittStelle(f.inhalt), f.erwartet) << f.inhalt;
}

TEST_F(SoundProtokollTest, FileIsCutOnlyAboveTheLimit) {
    // 100-byte lines with a two-byte character in each, so a cut by bytes
    // alone would land inside a line and inside a character.
    std::string zeile = "ä" + std::string(97, 'a') + "\n";
    ASSERT_EQ(zeile.size(), 100u);
    std::string genau;
    for (int i = 0; i < 3000; ++i)
        genau += zeile;
    ASSERT_EQ(genau.size(), SoundProtokoll::grenze);

    schreibe(SoundProtokoll::datei(), genau);
    SoundProtokoll::schreibe("neu");
    EXPECT_EQ(fs::file_size(SoundProtokoll::datei()), genau.size() + zeilen().back().size() + 1);

    schreibe(SoundProtokoll::datei(), genau + "z"); // 300,001 bytes, last line unfinished
    SoundProtokoll::schreibe("danach");
    const std::string inhalt = lies(SoundProtokoll::datei());
    const auto z = zeilen();
    ASSERT_GE(z.size(), 2u);
    EXPECT_EQ(z.front() + "\n", zeile); // begins with a whole line
    EXPECT_LE(inhalt.size(), 150'000u + z.back().size() + 1);
    EXPECT_GE(inhalt.size(), 150'000u - 100u);
    EXPECT_NE(z.back().find("] danach"), std::string::npos);
    // The unfinished last line stays whole too: the new line follows it.
    EXPECT_EQ(z.back().rfind("z", 0), 0u) << z.back();
}

TEST_F(SoundProtokollTest, ConcurrentWritersProduceWholeLines) {
    std::vector<std::thread> faeden;
    for (int f = 0; f < 4; ++f)
        faeden.emplace_back([f] {
            for (int i = 0; i < 50; ++i)
                SoundProtokoll::schreibe("faden " + std::to_string(f) + " zeile");
        });
    for (auto& t : faeden)
        t.join();
    const auto z = zeilen();
    ASSERT_EQ(z.size(), 200u);
    for (const auto& zeile : z)
        EXPECT_NE(zeile.find("] faden "), std::string::npos) << zeile;
}

// A link put in place of the log (to another of the user's files) is not
// followed: the other file stays as it was and nothing is written.
TEST_F(SoundProtokollTest, ALinkInPlaceOfTheLogIsNotFollowed) {
    const fs::path ziel = testOrdner() / "fremd.txt";
    schreibe(ziel, "unberuehrt\n");
    fs::create_symlink(ziel, SoundProtokoll::datei());
    SoundProtokoll::schreibe("Kalvero beendet");
    EXPECT_EQ(lies(ziel), "unberuehrt\n");
    EXPECT_TRUE(fs::is_symlink(SoundProtokoll::datei()));
}

// The log tells which programs and devices were used: a new log is the
// user's alone, and an older one readable by others is tightened, whatever
// the umask.
TEST_F(SoundProtokollTest, LogIsReadableByTheUserAlone) {
    struct Fall {
        const char* name;
        int vorher; // mode of a log already there; 0: none
    } faelle[] = {{"new", 0}, {"world-readable", 0644}, {"group-writable", 0660}, {"already private", 0600}};
    const mode_t alteMaske = ::umask(0);
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        std::error_code egal;
        fs::remove(SoundProtokoll::datei(), egal);
        if (f.vorher) {
            schreibe(SoundProtokoll::datei(), "alt\n");
            ASSERT_EQ(::chmod(SoundProtokoll::datei().c_str(), static_cast<mode_t>(f.vorher)), 0);
        }
        SoundProtokoll::schreibe("Gerät gewechselt");
        struct stat st {};
        ASSERT_EQ(::lstat(SoundProtokoll::datei().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(zeilen().size(), f.vorher ? 2u : 1u);
    }
    ::umask(alteMaske);
}
