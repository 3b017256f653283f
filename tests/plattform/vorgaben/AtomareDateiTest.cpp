#include "plattform/vorgaben/AtomareDatei.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

fs::path neuerOrdner() {
    const char* tmp = std::getenv("TMPDIR");
    const auto pfad =
        fs::path(tmp && *tmp ? tmp : "/tmp") /
        ("atomar-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(pfad);
    fs::create_directories(pfad);
    return pfad;
}

// A file as an interrupted write leaves it (mkstemp makes it 0600), aged.
void rest(const fs::path& pfad, fs::perms rechte = fs::perms::owner_read | fs::perms::owner_write,
          std::chrono::seconds alter = 600s) {
    fs::create_directories(pfad.parent_path());
    std::ofstream(pfad) << "{\"halb";
    fs::permissions(pfad, rechte);
    fs::last_write_time(pfad, fs::file_time_type::clock::now() - alter);
}

std::set<std::string> inhalt(const fs::path& ordner) {
    std::set<std::string> namen;
    for (const auto& e : fs::recursive_directory_iterator(ordner))
        namen.insert(e.path().lexically_relative(ordner).string()); // links stay links
    return namen;
}

} // namespace

TEST(AtomareDatei, TempNamesAreRecognisedAndNothingElse) {
    struct Fall {
        const char* name;
        bool rest;
    };
    for (const auto& f :
         {Fall{".einstellungen.json.Ab12Cd", true}, Fall{".optionen.json.zzzzzz", true},
          Fall{".index.json.000000", true}, Fall{"einstellungen.json.Ab12Cd", false},
          Fall{".einstellungen.json.Ab12C", false}, Fall{".einstellungen.json.Ab12Cde", false},
          Fall{".einstellungen.json-Ab12Cd", false}, Fall{".einstellungen.json.Ab-2Cd", false},
          Fall{"..Ab12Cd", false}, Fall{".Ab12Cd", false}, Fall{"", false}})
        EXPECT_EQ(istTempRest(f.name), f.rest) << f.name;
}

// Only old leftovers of our pattern go: a write in progress (fresh), a file
// with other rights, a link and a folder stay, and nothing outside the depth.
TEST(AtomareDatei, SweepRemovesOnlyOldLeftoversOfOurPattern) {
    const auto o = neuerOrdner();
    std::ofstream(o / "einstellungen.json") << "{}";
    rest(o / ".einstellungen.json.Ab12Cd");
    rest(o / ".einstellungen.json.xY98zQ");
    rest(o / ".einstellungen.json.frisch", fs::perms::owner_read | fs::perms::owner_write, 0s);
    rest(o / ".einstellungen.json.lesbar",
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    rest(o / "notiz.txt");
    rest(o / ".notiz.txt.Ab12C");
    fs::create_directories(o / ".ordner.json.Ab12Cd");
    rest(o / "anderswo" / ".ziel.json.QQQQQQ");
    fs::create_symlink(o / "anderswo" / ".ziel.json.QQQQQQ", o / ".link.json.Ab12Cd");
    rest(o / "Sampler" / "EigeneSprueche" / ".index.json.aBcDeF");
    rest(o / "a" / "b" / "c" / ".tief.json.aBcDeF");

    EXPECT_EQ(tempResteEntfernen(o), 2u);
    EXPECT_EQ(inhalt(o), (std::set<std::string>{
                             "einstellungen.json", ".einstellungen.json.frisch", ".einstellungen.json.lesbar",
                             "notiz.txt", ".notiz.txt.Ab12C", ".ordner.json.Ab12Cd", "anderswo",
                             "anderswo/.ziel.json.QQQQQQ", ".link.json.Ab12Cd", "Sampler",
                             "Sampler/EigeneSprueche", "Sampler/EigeneSprueche/.index.json.aBcDeF", "a",
                             "a/b", "a/b/c", "a/b/c/.tief.json.aBcDeF"}));

    // Two levels down reaches the sampler's index, not the third level.
    EXPECT_EQ(tempResteEntfernen(o, 2), 2u);
    EXPECT_FALSE(fs::exists(o / "Sampler" / "EigeneSprueche" / ".index.json.aBcDeF"));
    EXPECT_FALSE(fs::exists(o / "anderswo" / ".ziel.json.QQQQQQ"));
    EXPECT_TRUE(fs::exists(o / "a" / "b" / "c" / ".tief.json.aBcDeF"));
    EXPECT_EQ(tempResteEntfernen(o / "gibt-es-nicht", 2), 0u);
    fs::remove_all(o);
}

// In a folder that is not ours (where a linked settings file lives) the
// sweep takes only what writes to the one file left, nothing that merely
// looks alike.
TEST(AtomareDatei, SweepForOneFileTakesOnlyItsLeftovers) {
    const auto o = neuerOrdner();
    for (const char* name :
         {".meine.json.aBcDeF", ".andere.json.aBcDeF", ".meine.jsonx.aBcDeF", ".xmeine.json.aBcDeF"})
        rest(o / name);
    EXPECT_EQ(tempResteEntfernen(o, 0, 60s, "meine.json"), 1u);
    EXPECT_EQ(inhalt(o),
              (std::set<std::string>{".andere.json.aBcDeF", ".meine.jsonx.aBcDeF", ".xmeine.json.aBcDeF"}));
    fs::remove_all(o);
}

// A link in place of the file stays a link; the file it names gets the
// bytes, and a read-only file is left as it is.
TEST(AtomareDatei, ReplacingGoesThroughLinksAndLeavesReadOnlyFiles) {
    const auto o = neuerOrdner();
    fs::create_directories(o / "anderswo");
    std::ofstream(o / "anderswo" / "ziel.json") << "alt";
    fs::create_symlink("anderswo/ziel.json", o / "verweis.json");
    EXPECT_EQ(atomarErsetzen(o / "verweis.json", "neu"), 0);
    EXPECT_TRUE(fs::is_symlink(o / "verweis.json"));
    EXPECT_EQ(inhalt(o / "anderswo"), std::set<std::string>{"ziel.json"});
    std::ifstream ein(o / "anderswo" / "ziel.json");
    std::string gelesen((std::istreambuf_iterator<char>(ein)), {});
    EXPECT_EQ(gelesen, "neu");

    fs::permissions(o / "anderswo" / "ziel.json", fs::perms::owner_read);
    EXPECT_EQ(atomarErsetzen(o / "verweis.json", "neuer"), EACCES);
    EXPECT_EQ(fs::status(o / "anderswo" / "ziel.json").permissions(), fs::perms::owner_read);

    fs::create_symlink("kreis.json", o / "kreis.json");
    EXPECT_EQ(atomarErsetzen(o / "kreis.json", "x"), ELOOP);
    fs::remove_all(o);
}

// What a kill in the middle of atomarSchreiben leaves is what the sweep takes.
TEST(AtomareDatei, LeftoverOfAnInterruptedWriteHasTheSweptForm) {
    const auto o = neuerOrdner();
    ASSERT_TRUE(atomarSchreiben(o / "einstellungen.json", "{}"));
    // The same steps as the write, stopped before the rename.
    std::string vorlage = (o / ".einstellungen.json.XXXXXX").string();
    const int fd = mkstemp(vorlage.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(istTempRest(fs::path(vorlage).filename().string()));
    EXPECT_EQ(tempResteEntfernen(o), 0u); // too fresh: it may be a write of a running copy
    fs::last_write_time(vorlage, fs::file_time_type::clock::now() - 120s);
    EXPECT_EQ(tempResteEntfernen(o), 1u);
    EXPECT_EQ(inhalt(o), std::set<std::string>{"einstellungen.json"});
    fs::remove_all(o);
}
