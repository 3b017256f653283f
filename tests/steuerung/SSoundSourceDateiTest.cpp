/*
 * Covers reading two kinds of foreign file: a plist with saved per-program volume settings, and
 * desktop entries describing a program. Both readers return an empty optional for input they
 * cannot use, so callers can tell a bad file from an empty list. The plist reader takes the file's
 * content, the desktop reader takes a path.
 */
#include "main/steuerung/SSoundSourceDatei.h"
#include "main/steuerung/SProgrammDatei.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// KALVERO_TESTDATEN must be set, as its value goes straight into a std::string. A file that cannot
// be opened reads as empty text, which lies refuses.
std::string datei(const char* name) {
    std::ifstream f(std::string(std::getenv("KALVERO_TESTDATEN")) + "/daten/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

} // namespace

TEST(SSoundSourceDatei, LiestFavoriten) {
    const auto e = SSoundSourceDatei::lies(datei("Sources.plist"));
    ASSERT_TRUE(e);
    ASSERT_EQ(e->size(), 3u);
    // The placeholder comes back unchanged; lies neither resolves paths nor drops entries for
    // them.
    EXPECT_EQ((*e)[0].pfad, "@ORDNER@/spieler.desktop");
    EXPECT_EQ((*e)[0].lautstaerke, 0.5);
    EXPECT_EQ((*e)[0].stumm, false);
    EXPECT_EQ((*e)[0].verstaerkung, 1.5);
    EXPECT_EQ((*e)[0].geraet, std::optional<std::string>("Studio Boxen"));
    EXPECT_EQ((*e)[1].geraet, std::nullopt);
    EXPECT_EQ((*e)[2].pfad, "/Applications/Gone.app");
}

TEST(SSoundSourceDatei, LehntKaputtesAb) {
    EXPECT_FALSE(SSoundSourceDatei::lies(""));
    EXPECT_FALSE(SSoundSourceDatei::lies("kein plist"));
    EXPECT_FALSE(SSoundSourceDatei::lies("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>"));
    EXPECT_FALSE(SSoundSourceDatei::lies(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>modelItems</key><array><string>x</string>"
        "</array></dict></plist>"));
    // An empty modelItems array is valid and gives an empty list, while a missing one gives no
    // value at all.
    const auto leer = SSoundSourceDatei::lies(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>modelItems</key><array/></dict></plist>");
    ASSERT_TRUE(leer);
    EXPECT_TRUE(leer->empty());
}

TEST(SSoundSourceDatei, Verstaerkung) {
    // Boost is a whole step: 1.5 rounds up to 2, 2.49 down to 2, and 9 is capped at 4. 0.7 and NaN
    // give no step.
    EXPECT_EQ(SSoundSourceDatei::verstaerkung(0.7), std::nullopt);
    EXPECT_EQ(SSoundSourceDatei::verstaerkung(1.5), 2);
    EXPECT_EQ(SSoundSourceDatei::verstaerkung(2.49), 2);
    EXPECT_EQ(SSoundSourceDatei::verstaerkung(9), 4);
    EXPECT_EQ(SSoundSourceDatei::verstaerkung(std::nan("")), std::nullopt);
}

TEST(SProgrammDatei, DesktopEintrag) {
    const auto ordner = std::filesystem::temp_directory_path() / "kalvero-programmdatei";
    std::filesystem::create_directories(ordner);
    const auto pfad = (ordner / "org.example.Player.desktop").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before lies
    // opens it.
    std::ofstream(pfad) << "[Desktop Entry]\nType=Application\nName=Beispiel Spieler\nExec=player\n";
    const auto p = SProgrammDatei::lies(pfad);
    ASSERT_TRUE(p);
    // The id is the file name without ".desktop", the display name comes from the Name line.
    EXPECT_EQ(p->id, "org.example.Player");
    EXPECT_EQ(p->name, "Beispiel Spieler");
    const auto kein = (ordner / "notiz.txt").string();
    std::ofstream(kein) << "hallo";
    EXPECT_FALSE(SProgrammDatei::lies(kein));
    EXPECT_FALSE(SProgrammDatei::lies((ordner / "fehlt.desktop").string()));
    EXPECT_EQ(SProgrammDatei::anzeigeName("/Applications/Example.app"), "Example");
}
