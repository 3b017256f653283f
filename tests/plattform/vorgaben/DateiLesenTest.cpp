/*
 * Checks that a file is read only if it is a regular one within a size bound, and that other cases
 * come back as a kind with no bytes. lesen() gives the kind, the bytes and an error number, text()
 * puts that result into words, and pruefen() has to reach the same kind for the same path. Each
 * test works in an empty folder named after it, which the fixture creates before and removes after
 * the body.
 */
#include "plattform/vorgaben/DateiLesen.h"

#include "tests/hilfe/KeineDatei.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using DateiLesen::Art;

namespace {
class DateiLesenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ordner =
            fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
            ("dateilesen-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted run left, since create_symlink fails on a name that exists.
        fs::remove_all(ordner);
        fs::create_directories(ordner);
    }
    void TearDown() override { fs::remove_all(ordner); }
    fs::path ordner;
};
} // namespace

TEST_F(DateiLesenTest, OnlyARegularFileWithinTheBoundIsRead) {
    std::ofstream(ordner / "klein") << "12345";
    fs::create_symlink(ordner / "klein", ordner / "link");
    fs::create_symlink(ordner / "fehlt", ordner / "haengt");
    std::ofstream(ordner / "leer");
    struct Fall {
        fs::path pfad;
        std::uint64_t grenze;
        Art art;
        std::string bytes;
    };
    // The bound is inclusive: 5 bytes pass with a bound of 5, while a bound of 4 gives zuGross and
    // no bytes, not the first four. A link to nothing and a path that runs through a file both
    // count as missing.
    const Fall faelle[] = {
        {ordner / "klein", 5, Art::gelesen, "12345"},  {ordner / "klein", 4, Art::zuGross, ""},
        {ordner / "link", 100, Art::gelesen, "12345"}, // a link to a file is followed
        {ordner / "leer", 0, Art::gelesen, ""},        {ordner / "fehlt", 100, Art::fehlt, ""},
        {ordner / "haengt", 100, Art::fehlt, ""},      {ordner / "klein" / "darunter", 100, Art::fehlt, ""},
    };
    for (const auto& f : faelle) {
        const auto i = DateiLesen::lesen(f.pfad, f.grenze);
        EXPECT_EQ(i.art, f.art) << f.pfad << " " << DateiLesen::text(i);
        EXPECT_EQ(i.bytes, f.bytes) << f.pfad;
        EXPECT_EQ(DateiLesen::pruefen(f.pfad, f.grenze), f.art) << f.pfad;
    }
}

// None of these blocks, fills the memory or is changed by the look.
TEST_F(DateiLesenTest, AFifoADeviceLinkAndAFolderAreNeverRead) {
    for (const KeineDatei k : alleKeineDateien) {
        const fs::path pfad = ordner / "einstellungen.json";
        ASSERT_TRUE(legeKeineDatei(k, pfad)) << name(k);
        // The bound is 2 to the power of 40, so size cannot be the reason for the refusal.
        const auto i = DateiLesen::lesen(pfad, std::uint64_t(1) << 40);
        EXPECT_EQ(i.art, Art::keineDatei) << name(k);
        EXPECT_TRUE(i.bytes.empty()) << name(k);
        EXPECT_EQ(DateiLesen::text(i), "keine gewöhnliche Datei");
        EXPECT_EQ(DateiLesen::pruefen(pfad, 100), Art::keineDatei) << name(k);
        // Looking must leave the thing in place, neither replaced by a file nor removed.
        EXPECT_TRUE(istNoch(k, pfad)) << name(k);
    }
    // This device never runs out of bytes, so it has to be refused by its kind and not by reading
    // up to the bound.
    const auto geraet = DateiLesen::lesen("/dev/zero", 100);
    EXPECT_EQ(geraet.art, Art::keineDatei);
}

TEST_F(DateiLesenTest, AnUnreadableFileGivesItsError) {
    // Root is not held back by file rights, so EACCES would not occur.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const fs::path pfad = ordner / "gesperrt";
    std::ofstream(pfad) << "x";
    // Takes the rights from the owner too. TearDown can still delete the file, because that needs
    // rights on the folder only.
    fs::permissions(pfad, fs::perms::none);
    const auto i = DateiLesen::lesen(pfad, 100);
    EXPECT_EQ(i.art, Art::fehler);
    // fehler carries the errno value of the failed access, so a caller can tell the causes apart.
    EXPECT_EQ(i.fehler, EACCES);
    EXPECT_NE(DateiLesen::text(i).find("nicht lesbar"), std::string::npos);
}
