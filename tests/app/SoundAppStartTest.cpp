// The program starts with no display and no PipeWire and ends cleanly on
// SIGTERM, as it does at logout.
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Whether the process catches SIGTERM yet: before its handler is in place a
// signal ends it the default way, which is not what logout sees.
bool faengtSigterm(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string zeile;
    while (std::getline(status, zeile))
        if (zeile.rfind("SigCgt:", 0) == 0)
            return (std::stoull(zeile.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

} // namespace

TEST(SoundAppStart, RunsWithoutDisplayOrPipeWireAndQuitsOnSigterm) {
    const char* programm = std::getenv("KALVERO_PROGRAMM");
    ASSERT_NE(programm, nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        setenv("XDG_RUNTIME_DIR", std::getenv("TMPDIR"), 1); // no PipeWire socket there
        unsetenv("PIPEWIRE_RUNTIME_DIR");
        execl(programm, programm, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    // Up and running: the handler is in place, and a little later it still runs.
    while (!faengtSigterm(pid)) {
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "kalvero endete von selbst";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "kalvero endete von selbst";
    kill(pid, SIGTERM);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

namespace {

// Runs the program with the arguments and the environment changes, collects
// its standard output; the exit status, or -1 when it was still running
// after `sekunden` and then ended on one SIGTERM with status 0 (-4 when it
// did not end within a minute of the signal; it is then killed).
int lauf(const std::vector<const char*>& argumente, std::string& ausgabe, double sekunden = 60,
         bool ohnePipeWire = true, const char* anderesProgramm = nullptr) {
    const char* programm = anderesProgramm ? anderesProgramm : std::getenv("KALVERO_PROGRAMM");
    int rohr[2];
    if (pipe(rohr) != 0) return -2;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(rohr[1], 1);
        close(rohr[0]);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (ohnePipeWire) {
            setenv("XDG_RUNTIME_DIR", std::getenv("TMPDIR"), 1);
            unsetenv("PIPEWIRE_RUNTIME_DIR");
        }
        std::vector<char*> argv{const_cast<char*>(programm)};
        for (const char* a : argumente)
            argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        execv(programm, argv.data());
        _exit(127);
    }
    close(rohr[1]);
    int status = 0;
    bool fertig = false;
    for (int i = 0; i < sekunden * 20 && !fertig; ++i) {
        fertig = waitpid(pid, &status, WNOHANG) == pid;
        if (!fertig) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    bool beendet = fertig;
    if (!fertig) {
        kill(pid, SIGTERM);
        for (int i = 0; i < 60 * 20 && !beendet; ++i) {
            beendet = waitpid(pid, &status, WNOHANG) == pid;
            if (!beendet) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!beendet) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    char puffer[256];
    ssize_t n;
    while ((n = read(rohr[0], puffer, sizeof puffer)) > 0)
        ausgabe.append(puffer, static_cast<std::size_t>(n));
    close(rohr[0]);
    if (!beendet) return -4;
    if (!WIFEXITED(status)) return -3;
    if (!fertig) return WEXITSTATUS(status) == 0 ? -1 : -5;
    return WEXITSTATUS(status);
}

std::string protokoll() {
    std::ifstream f(std::string(std::getenv("XDG_STATE_HOME")) + "/Kalvero/ereignisse.log");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace

// Without any audio server nobody records: "nein", status 0, and nothing of
// the program starts (no log line).
TEST(SoundAppStart, AnrufProbeOhneTonsystem) {
    const std::string vorher = protokoll();
    std::string ausgabe;
    EXPECT_EQ(lauf({"--anruf-aktiv"}, ausgabe), 0);
    EXPECT_EQ(ausgabe, "nein\n");
    EXPECT_EQ(protokoll(), vorher);
}

// The usage lists the switches and ends; an unknown switch ends with a
// non-zero status. Neither starts anything of the program (no log line).
TEST(SoundAppStart, HilfeUndUnbekannterSchalter) {
    const std::string vorher = protokoll();
    std::string ausgabe;
    EXPECT_EQ(lauf({"--help"}, ausgabe, 20), 0);
    for (const char* schalter :
         {"--fenster", "--einstellungen", "--selbsttest <pid>", "--hoerproben <ordner>", "--djselbsttest",
          "--anruf-aktiv", "--auslagern=<karte>", "-h"})
        EXPECT_NE(ausgabe.find(schalter), std::string::npos) << schalter << "\n" << ausgabe;
    // The self-tests' and the probe's reports are named.
    for (const char* datei :
         {"kalvero-padtest.txt", "pelinklang_selbsttest.txt", "kalvero-djtest.log", "kalvero-dock.txt"})
        EXPECT_NE(ausgabe.find("Bericht: " + std::string(std::getenv("TMPDIR")) + "/" + datei),
                  std::string::npos)
            << datei << "\n"
            << ausgabe;
    std::string kurz;
    EXPECT_EQ(lauf({"-h"}, kurz, 20), 0);
    EXPECT_EQ(kurz, ausgabe);
    std::string nichts;
    EXPECT_EQ(lauf({"--gibtsnicht"}, nichts, 20), 2);
    EXPECT_EQ(lauf({"--fenster", "datei.txt"}, nichts, 20), 2);
    EXPECT_EQ(nichts, ""); // usage and reason go to the error output
    EXPECT_EQ(protokoll(), vorher);
}

// The start and end lines frame every run, also one ended by SIGTERM.
TEST(SoundAppStart, StartUndEndeImProtokoll) {
    std::string ausgabe;
    EXPECT_EQ(lauf({}, ausgabe, 3), -1);
    const std::string log = protokoll();
    const auto start = log.rfind("] Kalvero gestartet, Version 0.1.0\n");
    ASSERT_NE(start, std::string::npos) << log;
    EXPECT_NE(log.find("] Kalvero beendet\n", start), std::string::npos) << log;
}

// The audition files are written into the folder, one line per file, and the
// program then ends through its normal shutdown.
TEST(SoundAppStart, HoerprobenSchreibenUndBeenden) {
    const std::string ordner = std::string(std::getenv("TMPDIR")) + "/hoerproben";
    std::string ausgabe;
    EXPECT_EQ(lauf({"--hoerproben", ordner.c_str()}, ausgabe), 0);
    std::istringstream zeilen(ausgabe);
    int dateien = 0;
    for (std::string zeile; std::getline(zeilen, zeile);) {
        EXPECT_FALSE(zeile.starts_with("FEHLER")) << zeile;
        const std::string name = zeile.substr(0, zeile.find(' '));
        EXPECT_TRUE(std::ifstream(ordner + "/" + name + ".wav").good()) << zeile;
        EXPECT_TRUE(zeile.ends_with(" s")) << zeile;
        ++dateien;
    }
    EXPECT_EQ(dateien, 8) << ausgabe;
    const std::string log = protokoll();
    const auto start = log.rfind("] Kalvero gestartet, Version ");
    ASSERT_NE(start, std::string::npos);
    EXPECT_NE(log.find("] Kalvero beendet\n", start), std::string::npos) << log;

    // Without a folder the switch is passed over and the program keeps running.
    std::string nichts;
    EXPECT_EQ(lauf({"--hoerproben"}, nichts, 3), -1);
    EXPECT_EQ(nichts, "");
}

// The sampler's acceptance test on the real pad player and the phrases made
// at build time: 38 report lines, all passed, status 0.
TEST(SoundAppStart, PadSelbsttest) {
    // A user's set-up the run must neither depend on nor change: a looping
    // pad 1, another bank, a low volume.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string optionen =
        (xdg && *xdg == '/' ? std::string(xdg) : std::string(std::getenv("HOME")) + "/.config") +
        "/Kalvero/optionen.json";
    std::ifstream vorherDatei(optionen);
    std::stringstream vorherText;
    vorherText << vorherDatei.rdbuf();
    const std::string nutzer =
        R"({"padBank":5,"padLautstaerke":0.3,"padEinstellungen":"{\"0-0\":{\"modus\":\"schleife\"},)"
        R"(\"5-0\":{\"modus\":\"schleife\",\"katalogNr\":790}}"})";
    std::filesystem::create_directories(std::filesystem::path(optionen).parent_path());
    std::ofstream(optionen) << nutzer;
    const std::string bericht = std::string(std::getenv("TMPDIR")) + "/kalvero-padtest.txt";
    std::ofstream(bericht) << "alt\n";
    std::string ausgabe;
    EXPECT_EQ(lauf({"--padtest"}, ausgabe, 240), 0);
    std::ifstream f(bericht);
    std::vector<std::string> zeilen;
    for (std::string z; std::getline(f, z);)
        zeilen.push_back(z);
    std::string alles;
    for (const auto& z : zeilen)
        alles += z + "\n";
    ASSERT_EQ(zeilen.size(), 38u) << alles;
    EXPECT_TRUE(zeilen.front().starts_with("Start: Bank 1, Pad 5 = ")) << alles;
    EXPECT_TRUE(zeilen.front().ends_with(", Lautstärke 0.8, im Betrieb true")) << alles;
    EXPECT_EQ(zeilen[35], "übersprungen  Ende zu Ende mit dem echten Server (nur mit KALVERO_E2E_SPRECHEN=1, "
                          "verbraucht einen eigenen Spruch)");
    EXPECT_EQ(zeilen.back(), "ALLES IN ORDNUNG") << alles;
    // The result and where the report lies, on the standard output.
    EXPECT_EQ(ausgabe, "ALLES IN ORDNUNG\nBericht: " + bericht + "\n");
    // The user's pads, bank and volume are as they were.
    VorgabenSpeicher nachher(optionen);
    EXPECT_EQ(nachher.ganzzahl("padBank"), 5);
    // The pad player keeps its volume as a float.
    EXPECT_NEAR(nachher.zahl("padLautstaerke").value_or(-1), 0.3, 1e-6);
    EXPECT_EQ(nachher.text("padEinstellungen"),
              R"({"0-0":{"modus":"schleife"},"5-0":{"modus":"schleife","katalogNr":790}})");
    if (vorherText.str().empty())
        std::filesystem::remove(optionen);
    else
        std::ofstream(optionen) << vorherText.str();
}

// The showcase's Dock probe detaches the sound-pads card and brings it back,
// reports three lines and ends the program by itself.
TEST(SoundAppStart, DockProbe) {
    const std::string bericht = std::string(std::getenv("TMPDIR")) + "/kalvero-dock.txt";
    std::ofstream(bericht) << "aus einem früheren Lauf\n";
    setenv("KALVERO_DEMO", "1", 1);
    std::string ausgabe;
    const int status = lauf({"--dockprobe"}, ausgabe, 120);
    unsetenv("KALVERO_DEMO");
    EXPECT_EQ(status, 0);
    std::ifstream f(bericht);
    std::stringstream s;
    s << f.rdbuf();
    EXPECT_EQ(s.str(), "vorher: Dock-Symbol NEIN\n"
                       "Pads auf dem Schreibtisch (Dock-Menü: Kalvero – Sound-Pads): Dock-Symbol JA\n"
                       "Pads zurückgeholt: Dock-Symbol NEIN\n");
}

// One SIGTERM ends the program in every window state: the visualiser (which
// hides itself instead of closing), the settings and main windows, the DJ
// player and mixer windows and detached cards (out two seconds after start).
TEST(SoundAppStart, EinSigtermBeendetJedenFensterZustand) {
    setenv("KALVERO_DEMO", "1", 1);
    const std::vector<std::vector<const char*>> faelle{{"--klangbild"},
                                                       {"--klangbild", "--einstellungen"},
                                                       {"--klangbild", "--fenster", "--ueber"},
                                                       {"--djplayer", "--klangbild"},
                                                       {"--mischpult"},
                                                       {"--auslagern=pads", "--klangbild"}};
    for (const auto& schalter : faelle) {
        std::string ausgabe;
        EXPECT_EQ(lauf(schalter, ausgabe, 4), -1) << schalter.front() << " " << schalter.back();
    }
    unsetenv("KALVERO_DEMO");
}

// Following the README (scripts/run, then the install): the build's first
// start cannot turn on the start at login, as the build is no installed
// program; the installed program's first start does, and only that one.
// "--hoerproben" with a folder ends each run after the start-up's first
// steps.
TEST(SoundAppStart, DerErsteStartDerInstalliertenKopieSchaltetDenStartBeimAnmeldenEin) {
    namespace fs = std::filesystem;
    const fs::path konfig = std::getenv("XDG_CONFIG_HOME");
    const fs::path optionen = konfig / "Kalvero" / "optionen.json";
    const fs::path autostart = konfig / "autostart" / "kalvero.desktop";
    std::ifstream vorherDatei(optionen);
    std::stringstream vorher;
    vorher << vorherDatei.rdbuf();
    vorherDatei.close();
    fs::remove(optionen);
    fs::remove(autostart);
    const std::string proben = std::string(std::getenv("TMPDIR")) + "/hoerproben-anmeldung";
    std::string ausgabe;

    ASSERT_EQ(lauf({"--hoerproben", proben.c_str()}, ausgabe), 0);
    EXPECT_FALSE(fs::exists(autostart)) << "a build is no installed program";

    const fs::path ordner = fs::path(std::getenv("HOME")) / ".local" / "lib" / "kalvero";
    fs::create_directories(ordner);
    const fs::path kopie = ordner / "kalvero";
    fs::copy_file(std::getenv("KALVERO_PROGRAMM"), kopie, fs::copy_options::overwrite_existing);
    ASSERT_EQ(lauf({"--hoerproben", proben.c_str()}, ausgabe, 60, true, kopie.c_str()), 0);
    ASSERT_TRUE(fs::exists(autostart)) << "the installed program's first start";
    std::ifstream eintrag(autostart);
    std::stringstream text;
    text << eintrag.rdbuf();
    EXPECT_NE(text.str().find(kopie.string()), std::string::npos) << text.str();

    // The user turns it off; a later start leaves it off.
    fs::remove(autostart);
    ASSERT_EQ(lauf({"--hoerproben", proben.c_str()}, ausgabe, 60, true, kopie.c_str()), 0);
    EXPECT_FALSE(fs::exists(autostart));

    fs::remove_all(ordner);
    if (vorher.str().empty())
        fs::remove(optionen);
    else
        std::ofstream(optionen) << vorher.str();
}
