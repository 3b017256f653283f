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
            // In English no German description or placeholder is left.
            if (std::string_view(sprache) == "en") {
                EXPECT_NE(T(e.text), e.text) << e.text;
                if (!e.wert.empty() && e.wert != "<pid>") {
                    EXPECT_NE(T(e.wert), e.wert) << e.wert;
                    EXPECT_EQ(z.find(e.wert), std::string::npos) << z;
                }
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

// A later start hands what it would show to the running copy, in the order
// a first start shows it; a tool is a run of its own; a probe or a view the
// running copy has built already cannot be handed over.
TEST(SoundSchalter, WhatALaterStartHandsToTheRunningCopy) {
    using L = std::vector<std::string>;
    using A = SoundSchalter::Uebergabe::Art;
    const auto zeigen = [](L namen) { return SoundSchalter::Uebergabe{A::zeigen, std::move(namen), {}}; };
    const auto eigen = [](std::string s) {
        return SoundSchalter::Uebergabe{A::eigenerLauf, {}, std::move(s)};
    };
    const auto nurStart = [](std::string s) {
        return SoundSchalter::Uebergabe{A::nurBeimStart, {}, std::move(s)};
    };
    const struct {
        L argumente;
        SoundSchalter::Uebergabe uebergabe;
    } faelle[] = {
        {{}, zeigen({})},
        {{"kalvero://stumm"}, zeigen({})},
        {{"--fenster"}, zeigen({"haupt"})},
        {{"--einstellungen", "--seite", "geraete"}, zeigen({"einstellungen:geraete"})},
        {{"--seite", "tasten", "--einstellungen"}, zeigen({"einstellungen:tasten"})},
        {{"--einstellungen"}, zeigen({"einstellungen"})},
        {{"--seite", "--fenster"}, zeigen({})}, // the page's value, not a switch
        {{"--seite"}, zeigen({})},
        // In a first start's order, whatever the command line's.
        {{"--update", "--ueber", "--kaffee", "--klangbild", "--ueber"},
         zeigen({"klangbild", "ueber", "kaffee", "update"})},
        {{"--fenster", "KALVERO://fenster"}, zeigen({"haupt"})},
        {{"--djplayer"}, zeigen({"djplayer"})},
        {{"--djplayer", "--fenster"}, zeigen({"haupt", "djplayer"})},
        {{"--mischpult", "--mischpultdateien"}, zeigen({"mischpultdateien", "mischpult"})},
        {{"--pads"}, zeigen({"panel:--pads"})},
        {{"--dj", "--einstellungen"}, zeigen({"panel:--dj", "einstellungen"})},
        {{"--mischpultkarte", "--gesamt", "--djaus"},
         zeigen({"panel:--mischpultkarte", "panel:--gesamt", "panel:--djaus"})},
        {{"--auslagern=player"}, zeigen({"auslagern:player"})},
        {{"--auslagern=unsinn", "--auslagern=pads"}, zeigen({})}, // only the first counts
        {{"--hoerproben"}, zeigen({})},                           // no folder: nothing to do
        {{"--selbsttest", "abc"}, zeigen({})},                    // no process id: ignored
        {{"--selbsttest", "123"}, eigen("--selbsttest")},
        // Tools that need a program of their own: said, never a second one.
        {{"--fenster", "--padtest"}, nurStart("--padtest")},
        {{"--hoerproben", "/tmp/x"}, nurStart("--hoerproben")},
        {{"--djselbsttest", "a.wav"}, nurStart("--djselbsttest")},
        {{"--fenster", "--dockprobe"}, nurStart("--dockprobe")},
        {{"--rueckholprobe"}, nurStart("--rueckholprobe")},
        {{"--effekte"}, nurStart("--effekte")},
        {{"--labor"}, nurStart("--labor")},
    };
    for (const auto& f : faelle) {
        std::string fall;
        for (const auto& a : f.argumente)
            fall += a + " ";
        const auto u = SoundSchalter::fuerLaufende(f.argumente);
        EXPECT_EQ(u.art, f.uebergabe.art) << fall;
        EXPECT_EQ(u.fenster, f.uebergabe.fenster) << fall;
        EXPECT_EQ(u.schalter, f.uebergabe.schalter) << fall;
    }
}

// Every switch a first start knows is one a later start has an answer for:
// it hands it over, runs on its own, or says it cannot.
TEST(SoundSchalter, EverySwitchHasAnAnswerForALaterStart) {
    for (const auto& e : SoundSchalter::alle()) {
        std::string schalter(e.schalter);
        if (schalter == "--help" || schalter == "--anruf-aktiv") continue; // answered before
        if (schalter.ends_with('=')) schalter += "player";
        std::vector<std::string> argumente{schalter};
        if (e.art != SoundSchalter::Wert::keiner) argumente.push_back("123");
        const auto u = SoundSchalter::fuerLaufende(argumente);
        if (u.art == SoundSchalter::Uebergabe::Art::zeigen && schalter != "--seite") {
            ASSERT_FALSE(u.fenster.empty()) << schalter;
            // The name leads back to the switch, for the messages.
            EXPECT_NE(SoundSchalter::schalterFuer(u.fenster.front()).find(schalter), std::string::npos)
                << schalter;
        } else if (u.art != SoundSchalter::Uebergabe::Art::zeigen) {
            EXPECT_EQ(u.schalter, schalter);
        }
    }
    EXPECT_EQ(SoundSchalter::schalterFuer("einstellungen:tasten"), "--einstellungen --seite tasten");
    EXPECT_TRUE(SoundSchalter::nurVorfuehrung("auslagern:player"));
    EXPECT_TRUE(SoundSchalter::nurVorfuehrung("djplayer"));
    EXPECT_FALSE(SoundSchalter::nurVorfuehrung("panel:--dj"));
    EXPECT_FALSE(SoundSchalter::nurVorfuehrung("einstellungen:tasten"));
}
