// The command-line switches: usage, unknown switches, and that the table
// knows every switch the program's code looks for.
#include "main/app/SoundSchalter.h"
#include "main/einstellungen/SoundSprache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

using U = SoundSchalter::Urteil;

std::set<std::string> bekannte() {
    std::set<std::string> s;
    for (const auto& e : SoundSchalter::alle())
        s.insert(std::string(e.schalter));
    return s;
}

} // namespace

TEST(SoundSchalter, JudgesTheArguments) {
    const struct {
        std::vector<std::string> argumente;
        U urteil;
        std::string argument;
    } faelle[] = {
        {{}, U::starten, ""},
        {{"--fenster", "--einstellungen", "--seite", "geraete"}, U::starten, ""},
        {{"kalvero://fenster", "KALVERO://stumm"}, U::starten, ""},
        {{"--selbsttest", "-5"}, U::starten, ""},
        {{"--hoerproben", "-h"}, U::starten, ""}, // a folder named "-h"
        {{"--djselbsttest", "a.mp3", "--irgendwas"}, U::starten, ""},
        {{"--auslagern=pads"}, U::starten, ""},
        {{"--help"}, U::hilfe, ""},
        {{"--fenster", "-h"}, U::hilfe, ""},
        {{"--gibtsnicht"}, U::unbekannt, "--gibtsnicht"},
        {{"--fenster", "datei.txt"}, U::unbekannt, "datei.txt"},
        {{"--Fenster"}, U::unbekannt, "--Fenster"},
        {{"--fenster=1"}, U::unbekannt, "--fenster=1"},
        {{"--auslagern"}, U::unbekannt, "--auslagern"},
        {{"--seite"}, U::starten, ""}, // a missing value leaves the switch without effect
        {{"--fenster", "--selbsttest"}, U::starten, ""},
    };
    for (const auto& f : faelle) {
        const auto p = SoundSchalter::pruefen(f.argumente);
        std::string wie;
        for (const auto& a : f.argumente)
            wie += a + " ";
        EXPECT_EQ(p.urteil, f.urteil) << wie;
        EXPECT_EQ(p.argument, f.argument) << wie;
    }
    EXPECT_NE(SoundSchalter::fehler({U::unbekannt, "--x"}).find("--x"), std::string::npos);
}

TEST(SoundSchalter, UsageHasOneLinePerSwitchInBothLanguages) {
    for (const char* sprache : {"de", "en"}) {
        SoundSprache::setzeAktuell(sprache);
        const std::string hilfe = SoundSchalter::hilfe();
        std::istringstream zeilen(hilfe);
        std::vector<std::string> liste;
        for (std::string z; std::getline(zeilen, z);)
            liste.push_back(z);
        // The heading, one line per switch, the URL note.
        ASSERT_EQ(liste.size(), SoundSchalter::alle().size() + 2) << hilfe;
        for (std::size_t i = 0; i < SoundSchalter::alle().size(); ++i) {
            const auto& e = SoundSchalter::alle()[i];
            const auto& z = liste[i + 1];
            EXPECT_TRUE(z.starts_with("  " + std::string(e.schalter))) << z;
            EXPECT_NE(z.find(T(e.text)), std::string::npos) << z;
            // In English no German description is left.
            if (std::string_view(sprache) == "en") {
                EXPECT_NE(T(e.text), e.text) << e.text;
            }
        }
    }
    SoundSprache::setzeAktuell("system");
}

TEST(SoundSchalter, KnowsEverySwitchTheProgramLooksFor) {
    const auto wurzel = std::filesystem::path(std::getenv("KALVERO_TESTDATEN")) / "../..";
    const std::regex schalter(R"re("(--[a-z][a-z-]*=?))re");
    const auto tabelle = bekannte();
    std::set<std::string> gefunden;
    for (const auto& e : std::filesystem::recursive_directory_iterator(wurzel / "main")) {
        const auto endung = e.path().extension();
        if (endung != ".cpp" && endung != ".h") continue;
        if (e.path().filename() == "SoundSchalter.cpp") continue;
        std::ifstream f(e.path());
        std::stringstream s;
        s << f.rdbuf();
        const std::string text = s.str();
        for (std::sregex_iterator it(text.begin(), text.end(), schalter), ende; it != ende; ++it) {
            const std::string name = (*it)[1];
            gefunden.insert(name);
            EXPECT_TRUE(tabelle.count(name)) << name << " in " << e.path().filename();
        }
    }
    // The search is not vacuous.
    EXPECT_GT(gefunden.size(), 10u);
}

// A later start hands the windows to the running copy; a tool or showcase
// switch makes it a run of its own.
TEST(SoundSchalter, WhatALaterStartHandsToTheRunningCopy) {
    using L = std::vector<std::string>;
    const struct {
        L argumente;
        std::optional<L> fenster;
    } faelle[] = {
        {{}, L{}},
        {{"kalvero://stumm"}, L{}},
        {{"--fenster"}, L{"haupt"}},
        {{"--einstellungen", "--seite", "geraete"}, L{"einstellungen"}},
        {{"--seite", "--fenster"}, L{}}, // the page's value, not a switch
        {{"--ueber", "--kaffee", "--update", "--klangbild", "--ueber"},
         L{"ueber", "kaffee", "update", "klangbild"}},
        {{"--fenster", "KALVERO://fenster"}, L{"haupt"}},
        {{"--selbsttest", "123"}, std::nullopt},
        {{"--fenster", "--padtest"}, std::nullopt},
        {{"--hoerproben", "/tmp/x"}, std::nullopt},
        {{"--djselbsttest", "a.wav"}, std::nullopt},
        {{"--djplayer"}, std::nullopt},
        {{"--auslagern=pads"}, std::nullopt},
        {{"--unbekannt"}, std::nullopt},
    };
    for (const auto& f : faelle) {
        std::string fall;
        for (const auto& a : f.argumente)
            fall += a + " ";
        EXPECT_EQ(SoundSchalter::fensterFuerLaufende(f.argumente), f.fenster) << fall;
    }
}
