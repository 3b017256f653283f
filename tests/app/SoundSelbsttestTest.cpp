// The self-test's steps against the simulated audio system; the ending is
// caught instead of ending the test program.
#include "main/app/SoundSelbsttest.h"

#include "plattform/audio/SimAudioSystem.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <fstream>
#include <optional>
#include <sstream>

namespace {

// Reads the whole file in binary, so the report is compared byte for byte. A file that can't be
// opened gives an empty string instead of an error.
std::string lies(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// What one run left behind. A status of -1 means that the ending was never reported, which can't
// be confused with the 0 to 3 that the cases expect.
struct Ergebnis {
    int status = -1;
    std::string bericht;
};

// `schritt` frames of simulated sound play between two looks at the event loop.
Ergebnis fuehreAus(SimAudioSystem& sim, std::int32_t pid, std::uint32_t schritt = 0) {
    const auto datei = std::filesystem::path(QDir::tempPath().toStdString()) / "selbsttest-sim.txt";
    // Every run through this helper uses the same file name, so an earlier case's report has to go
    // first. Otherwise a run that writes nothing would be judged by old text.
    std::filesystem::remove(datei);
    std::optional<int> status;
    SoundSelbsttest::Umgebung u;
    u.audio = &sim;
    u.bericht = datei;
    u.version = "1.2.3";
    // Stands in for ending the program. It writes into the local `status`, which both stops the
    // loop below and carries the result. It may be called from within `laufen` or later from the
    // event loop.
    u.ende = [&](int s) { status = s; };
    u.pauseMs = 5;
    SoundSelbsttest::laufen(pid, std::move(u));
    // Gives up after 4000 rounds of at least 1 ms each, so a self-test that never ends shows up as
    // status -1 instead of hanging the test program.
    for (int i = 0; i < 4000 && !status; ++i) {
        // Sound has to advance between the event loop's turns, because the simulation plays only
        // when it is stepped. With 512 * 10 frames, each round plays ten blocks, about 107 ms at
        // 48000 Hz.
        if (schritt) sim.schritt(schritt);
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return {status.value_or(-1), lies(datei)};
}

// An ordinary speaker plus a device whose name begins with "BlackHole". With both plugged in, a
// run gets past the device check that ends `OhneBlackHole` with status 2.
void blackhole(SimAudioSystem& sim) {
    sim.steckeEin({0, "lautsprecher", "Lautsprecher", true, false, "Eingebaut", 48000, 2});
    sim.steckeEin({0, "bh", "BlackHole 2ch", true, false, "Virtuell", 48000, 2});
}

// Starts the process with pid 4242, the number most cases hand to the self-test. A level of 0 also
// switches the signal to silence: the process still exists and can be found, but nothing audible
// comes from it.
std::uint32_t spieler(SimAudioSystem& sim, float pegel) {
    SimProzess p;
    p.pid = 4242;
    p.programmId = "spieler";
    p.signal.pegel = pegel;
    p.signal.form = pegel > 0 ? SimSignal::Form::sinus : SimSignal::Form::stille;
    return sim.starteProzess(p);
}

} // namespace

TEST(SoundSelbsttest, ProzessnummerLesen) {
    struct Fall {
        const char* text;
        std::optional<std::int32_t> wert;
    };
    // The limits of a 32-bit number are tried from both sides: 2147483647 is read, 2147483648 is
    // refused instead of wrapping. The smallest value is written as -2147483647 - 1 because
    // 2147483648 by itself does not fit an int. Blanks, trailing letters and hex notation make the
    // whole text invalid.
    for (const Fall& f :
         {Fall{"4711", 4711}, Fall{"+12", 12}, Fall{"-5", -5}, Fall{"0", 0}, Fall{"2147483647", 2147483647},
          Fall{"-2147483648", -2147483647 - 1}, Fall{"2147483648", std::nullopt}, Fall{"", std::nullopt},
          Fall{"-", std::nullopt}, Fall{"12a", std::nullopt}, Fall{" 12", std::nullopt},
          Fall{"0x10", std::nullopt}, Fall{"abc", std::nullopt}})
        EXPECT_EQ(SoundSelbsttest::pidAus(f.text), f.wert) << f.text;
    EXPECT_EQ(SoundSelbsttest::pidAusArgumenten({"--fenster", "--selbsttest", "77"}), 77);
    EXPECT_EQ(SoundSelbsttest::pidAusArgumenten({"--selbsttest"}), std::nullopt);
    // The first switch decides. Its unreadable word gives no number, and the valid 5 after the
    // second switch is not used instead.
    EXPECT_EQ(SoundSelbsttest::pidAusArgumenten({"--selbsttest", "wort", "--selbsttest", "5"}), std::nullopt);
    EXPECT_EQ(SoundSelbsttest::pidAusArgumenten({"--selbsttest=5"}), std::nullopt);
}

TEST(SoundSelbsttest, BerichtDateiUndText) {
    EXPECT_EQ(SoundSelbsttest::berichtDatei().filename(), "pelinklang_selbsttest.txt");
    // TMPDIR must be set for this test, since a path can't be built from a null pointer. It must
    // also have no trailing slash, because "/tmp/" and "/tmp" are unequal as paths.
    EXPECT_EQ(SoundSelbsttest::berichtDatei().parent_path(), std::filesystem::path(std::getenv("TMPDIR")));
    EXPECT_EQ(SoundSelbsttest::berichtText({"a", "b"}), "a\nb");
    EXPECT_EQ(SoundSelbsttest::berichtText({}), "");
}

TEST(SoundSelbsttest, OhneBlackHole) {
    SimAudioSystem sim;
    sim.steckeEin({0, "lautsprecher", "Lautsprecher", true, false, "Eingebaut", 48000, 2});
    // Only a name that begins with it counts.
    sim.steckeEin({0, "x", "Mein BlackHole", true, false, "Virtuell", 48000, 2});
    // The player is running, so the missing device is the only thing left that can end this run
    // with status 2.
    spieler(sim, 0.5f);
    const auto e = fuehreAus(sim, 4242);
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(e.bericht, "Selbsttest Kalvero 1.2.3\nFEHLER: BlackHole nicht gefunden");
}

// A link placed where the report goes is replaced, never followed.
TEST(SoundSelbsttest, BerichtFolgtKeinemLink) {
    const auto ordner = std::filesystem::path(QDir::tempPath().toStdString());
    const auto opfer = ordner / "opfer.txt";
    const auto datei = ordner / "selbsttest-link.txt";
    { std::ofstream(opfer) << "unberuehrt"; }
    // Creating the link throws if the name is already taken, for example by an earlier run.
    // Removing a link leaves its target alone.
    std::filesystem::remove(datei);
    std::filesystem::create_symlink(opfer, datei);
    SimAudioSystem sim;
    std::optional<int> status;
    SoundSelbsttest::Umgebung u;
    u.audio = &sim;
    u.bericht = datei;
    u.version = "1";
    u.ende = [&](int s) { status = s; };
    SoundSelbsttest::laufen(1, std::move(u));
    // Checked without a turn of the event loop: with no BlackHole device the self-test has to end
    // inside `laufen` itself.
    EXPECT_EQ(status, 2);
    EXPECT_EQ(lies(opfer), "unberuehrt");
    EXPECT_FALSE(std::filesystem::is_symlink(datei));
    EXPECT_EQ(lies(datei), "Selbsttest Kalvero 1\nFEHLER: BlackHole nicht gefunden");
}

TEST(SoundSelbsttest, UnbekannterProzess) {
    SimAudioSystem sim;
    blackhole(sim);
    spieler(sim, 0.5f);
    const auto e = fuehreAus(sim, 4711);
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(e.bericht, "Selbsttest Kalvero 1.2.3\nFEHLER: Prozess 4711 gibt keinen Ton aus");
}

TEST(SoundSelbsttest, WegStartetNicht) {
    SimAudioSystem sim;
    blackhole(sim);
    spieler(sim, 0.5f);
    // Makes the building of the route fail at the aggregate device with status -2. That number
    // must come back in the report, and the run ends with 3 instead of the 2 used for a missing
    // device or process.
    sim.setzeFehler(AudioFehler::Stufe::sammelgeraet, -2);
    const auto e = fuehreAus(sim, 4242);
    EXPECT_EQ(e.status, 3);
    EXPECT_EQ(e.bericht, "Selbsttest Kalvero 1.2.3\nFEHLER: Sammelgerät nicht möglich (Status -2)");
    // A failed start must not leave half-built parts of the route in the audio system.
    EXPECT_TRUE(sim.wegObjekte().empty());
}

TEST(SoundSelbsttest, TonGehtDurch) {
    SimAudioSystem sim;
    blackhole(sim);
    spieler(sim, 0.5f);
    const auto e = fuehreAus(sim, 4242, 512 * 10);
    EXPECT_EQ(e.status, 0);
    std::vector<std::string> zeilen;
    std::stringstream s(e.bericht);
    for (std::string z; std::getline(s, z);)
        zeilen.push_back(z);
    ASSERT_EQ(zeilen.size(), 3u) << e.bericht;
    EXPECT_EQ(zeilen[0], "Selbsttest Kalvero 1.2.3");
    // Searching backwards from position 0 can only match at the very start, so this is a "begins
    // with" check.
    EXPECT_EQ(zeilen[1].rfind("Blöcke: ", 0), 0u);
    const std::string marke = " | größte Spitze am Eingang ";
    const auto stelle = zeilen[1].find(marke);
    ASSERT_NE(stelle, std::string::npos) << zeilen[1];
    // Six characters hold a peak with four decimals, such as 0.5000. It has to match the level of
    // 0.5 that the player was started with.
    EXPECT_NEAR(std::stod(zeilen[1].substr(stelle + marke.size(), 6)), 0.5, 0.001) << zeilen[1];
    EXPECT_NE(zeilen[1].find(" | Spitze Ausgang 0."), std::string::npos) << zeilen[1];
    EXPECT_EQ(zeilen[2], "ERGEBNIS: OK – Ton abgegriffen, verarbeitet und ausgegeben");
    EXPECT_TRUE(sim.wegObjekte().empty()); // stopped before the end
    EXPECT_NE(e.bericht.back(), '\n');
}

TEST(SoundSelbsttest, StilleProzessFehlt) {
    SimAudioSystem sim;
    blackhole(sim);
    spieler(sim, 0.0f);
    const auto e = fuehreAus(sim, 4242, 512 * 10);
    // A silent process is found and its route runs, so this is a measured failure with status 1,
    // not a setup error with 2 or 3.
    EXPECT_EQ(e.status, 1);
    std::vector<std::string> zeilen;
    std::stringstream s(e.bericht);
    for (std::string z; std::getline(s, z);)
        zeilen.push_back(z);
    ASSERT_EQ(zeilen.size(), 4u) << e.bericht;
    // Silence adds a line of its own before the block count, which makes four lines here against
    // three in `TonGehtDurch`.
    EXPECT_EQ(zeilen[1].rfind("Noch Stille nach 5 s", 0), 0u);
    EXPECT_NE(zeilen[2].find("größte Spitze am Eingang 0.0000"), std::string::npos) << zeilen[2];
    EXPECT_EQ(zeilen[3], "ERGEBNIS: FEHLER – kein Ton im Weg (spielt das Programm über PipeWire?)");
}

// Sound seen, but the route ran too few blocks: a failure.
TEST(SoundSelbsttest, ZuWenigeBloecke) {
    SimAudioSystem sim;
    blackhole(sim);
    spieler(sim, 0.5f);
    // One step of 20 blocks before measuring ends; nothing more.
    std::optional<int> status;
    const auto datei = std::filesystem::path(QDir::tempPath().toStdString()) / "selbsttest-wenig.txt";
    SoundSelbsttest::Umgebung u;
    u.audio = &sim;
    u.bericht = datei;
    u.ende = [&](int s) { status = s; };
    u.pauseMs = 5;
    SoundSelbsttest::laufen(4242, std::move(u));
    // Has to come after `laufen`, because the route that counts the blocks doesn't exist earlier.
    // 512 * 20 frames give exactly the 20 blocks named in the report, and the loop below plays
    // nothing more.
    sim.schritt(512 * 20);
    for (int i = 0; i < 4000 && !status; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    EXPECT_EQ(status, 1);
    const auto b = lies(datei);
    EXPECT_NE(b.find("Blöcke: 20 | größte Spitze am Eingang "), std::string::npos) << b;
    // No version was set in `u`, and the heading then shows a question mark in its place.
    EXPECT_NE(b.find("Selbsttest Kalvero ?\n"), std::string::npos) << b;
}
