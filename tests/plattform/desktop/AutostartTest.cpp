// Launch at login as an autostart entry, read back from the file itself.
#include "plattform/desktop/Autostart.h"

#include "tests/hilfe/KeineDatei.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Returns the whole file as text. A file that cannot be opened gives an empty string, so a missing
// file shows up as a failed comparison in the caller.
std::string lies(const fs::path& p) {
    std::ifstream ein(p);
    std::stringstream s;
    s << ein.rdbuf();
    return s.str();
}

} // namespace

TEST(Autostart, StandardFolderFollowsXdgConfigHome) {
    EXPECT_EQ(Autostart::standardOrdner(), fs::path(std::getenv("XDG_CONFIG_HOME")) / "autostart");
}

TEST(Autostart, SwitchingOnWritesTheEntryAndOffRemovesIt) {
    Autostart start;
    // Needs a config folder that holds no entry yet.
    EXPECT_FALSE(start.aktiv());
    EXPECT_EQ(start.einschalten("/usr/bin/kalvero"), std::nullopt);
    EXPECT_TRUE(start.aktiv());
    const std::string text = lies(start.datei());
    // The group header may be the first line, so it is searched without a newline before it; the
    // keys must each fill a line of their own.
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=/usr/bin/kalvero\n"), std::string::npos);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_EQ(Autostart(Autostart::standardOrdner()).aktiv(), true) << "read back by a new object";

    EXPECT_EQ(start.ausschalten(), std::nullopt);
    EXPECT_FALSE(start.aktiv());
    EXPECT_FALSE(fs::exists(start.datei()));
    EXPECT_EQ(start.ausschalten(), std::nullopt) << "nothing to remove is no failure";
}

TEST(Autostart, AnEntrySwitchedOffByTheDesktopReadsAsOff) {
    const fs::path ordner = fs::path(std::getenv("TMPDIR")) / "autostart-aus";
    Autostart start(ordner);
    // Each key has to switch the entry off by itself: opening the stream truncates the file, so
    // the second round no longer contains the first key.
    for (const char* aus : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        fs::create_directories(ordner);
        std::ofstream(start.datei()) << "[Desktop Entry]\nType=Application\nExec=kalvero\n" << aus << "\n";
        EXPECT_FALSE(start.aktiv()) << aus;
    }
    std::ofstream(start.datei()) << "[Desktop Entry]\nExec=kalvero\n[Desktop Action x]\nHidden=true\n";
    EXPECT_TRUE(start.aktiv()) << "only the main group counts";
}

// A FIFO, a link to a device or a folder in the entry's place is never read
// (the start, which asks, does not block) and counts as off.
TEST(Autostart, NoRegularFileReadsAsOff) {
    const fs::path ordner = fs::path(std::getenv("TMPDIR")) / "autostart-keine-datei";
    Autostart start(ordner);
    for (const KeineDatei k : alleKeineDateien) {
        SCOPED_TRACE(name(k));
        ASSERT_TRUE(legeKeineDatei(k, start.datei()));
        EXPECT_FALSE(start.aktiv());
        // Asking must not change anything either: what stood in the entry's place is still there
        // afterwards.
        EXPECT_TRUE(istNoch(k, start.datei()));
    }
    fs::remove_all(ordner);
}

TEST(Autostart, FailureIsReportedNotThrown) {
    // A regular file stands where a parent folder is needed, so the folder cannot be created
    // whatever rights the test runs with.
    const fs::path datei = fs::path(std::getenv("TMPDIR")) / "keinordner";
    std::ofstream(datei) << "x";
    Autostart start(datei / "autostart"); // a folder below a file
    EXPECT_NE(start.einschalten("/usr/bin/kalvero"), std::nullopt);
    EXPECT_FALSE(start.aktiv());
}

TEST(DesktopEintrag, ExecLinesQuoteWhatTheShellWouldReadOtherwise) {
    struct Fall {
        std::vector<std::string> argumente;
        const char* zeile;
    };
    // In the third case the argument is quoted, $ and the inner quotes get a backslash, and each
    // backslash is doubled because the desktop file unescapes the value once before the quoting is
    // read. A percent sign inside a path is doubled, as a single one starts a field code; %u as an
    // argument of its own stays a field code. An empty argument needs the pair of quotes or it
    // would vanish from the line.
    const Fall faelle[] = {
        {{"/usr/bin/kalvero"}, "/usr/bin/kalvero"},
        {{"/home/a b/kalvero", "%u"}, "\"/home/a b/kalvero\" %u"},
        {{"/opt/k$x/\"k\""}, "\"/opt/k\\\\$x/\\\\\"k\\\\\"\""},
        {{"/opt/100%/kalvero"}, "/opt/100%%/kalvero"},
        {{""}, "\"\""},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(DesktopEintrag::execZeile(f.argumente), f.zeile) << f.argumente[0];
}

TEST(DesktopEintrag, ApplicationEntryDeclaresTheUrlScheme) {
    const std::string e = DesktopEintrag::anwendung("/usr/bin/kalvero");
    EXPECT_NE(e.find("\nMimeType=x-scheme-handler/kalvero;\n"), std::string::npos);
    EXPECT_NE(e.find("\nExec=/usr/bin/kalvero %u\n"), std::string::npos);
}

TEST(DesktopEintrag, InstalledEntryIsTheGeneratedOne) {
    // The installed file must match the generator byte for byte, so a change to anwendung() has to
    // be made in both places. It names the bare program, which is then looked up in PATH.
    const fs::path datei =
        fs::path(std::getenv("KALVERO_TESTDATEN")) / "../../../ressourcen/desktop/kalvero.desktop";
    EXPECT_EQ(lies(datei), DesktopEintrag::anwendung("kalvero"));
}
