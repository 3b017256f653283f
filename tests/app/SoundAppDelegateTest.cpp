// The start-up and shutdown order, recorded step by step.
#include "main/app/SoundAppDelegate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Aufzeichnung final : SoundAppDelegate::Dienste {
    std::vector<std::string> schritte;
    bool erledigt = true, leer = true, soundSource = false, istDemo = false;

    void pluginsEinrichten() override { schritte.push_back("plugins"); }
    void protokoll(std::string_view zeile) override { schritte.push_back("log:" + std::string(zeile)); }
    void kernStarten() override { schritte.push_back("kern"); }
    void statusMenueInstallieren() override { schritte.push_back("statusmenue"); }
    bool ersterStartErledigt() override { return erledigt; }
    void ersterStartMerken() override {
        schritte.push_back("erledigt");
        erledigt = true;
    }
    void startBeiAnmeldung() override { schritte.push_back("anmeldung"); }
    bool einstellungenLeer() override { return leer; }
    bool soundSourceVorhanden() override { return soundSource; }
    void soundSourceUebernehmen() override { schritte.push_back("soundsource"); }
    bool demo() override { return istDemo; }
    void demoInhalt() override { schritte.push_back("demo"); }
    void taskleiste() override { schritte.push_back("taskleiste"); }
    void zeigen(SoundAppDelegate::Fenster f) override {
        static const char* namen[] = {"haupt", "ueber", "einstellungen", "kaffee", "update"};
        schritte.push_back(std::string("fenster:") + namen[static_cast<int>(f)]);
    }
    void selbsttest(std::int32_t pid) override { schritte.push_back("selbsttest:" + std::to_string(pid)); }
    void wegeBeenden() override { schritte.push_back("wegeBeenden"); }
};

using Liste = std::vector<std::string>;
const Liste kern{"plugins", "log:Kalvero gestartet, Version 0.1.0", "kern", "statusmenue"};

Liste mit(Liste a, const Liste& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(SoundAppDelegate, StartReihenfolge) {
    struct Fall {
        const char* name;
        std::vector<std::string> argumente;
        std::optional<std::string> version;
        bool erledigt, leer, soundSource, demo;
        Liste erwartet;
    };
    const std::vector<Fall> faelle = {
        {"normal", {}, "0.1.0", true, true, true, false, kern},
        {"ohne Version",
         {},
         std::nullopt,
         true,
         true,
         false,
         false,
         {"plugins", "log:Kalvero gestartet, Version ?", "kern", "statusmenue"}},
        {"erster Start mit Import",
         {},
         "0.1.0",
         false,
         true,
         true,
         false,
         mit(kern, {"erledigt", "anmeldung", "soundsource"})},
        {"erster Start, Einstellungen vorhanden",
         {},
         "0.1.0",
         false,
         false,
         true,
         false,
         mit(kern, {"erledigt", "anmeldung"})},
        {"erster Start ohne fremde Datei",
         {},
         "0.1.0",
         false,
         true,
         false,
         false,
         mit(kern, {"erledigt", "anmeldung"})},
        {"zweiter Start importiert nicht", {}, "0.1.0", true, true, true, false, kern},
        {"Fenster und Schalter in fester Folge",
         {"--update", "--selbsttest", "42", "--ueber", "--fenster", "--kaffee", "--einstellungen"},
         "0.1.0",
         true,
         true,
         false,
         false,
         mit(kern, {"fenster:haupt", "fenster:ueber", "fenster:einstellungen", "fenster:kaffee",
                    "fenster:update", "selbsttest:42"})},
        {"Vorab zeigt das Hauptfenster",
         {},
         "2.0-Vorab3",
         true,
         true,
         false,
         false,
         {"plugins", "log:Kalvero gestartet, Version 2.0-Vorab3", "kern", "statusmenue", "taskleiste",
          "fenster:haupt"}},
        {"Vorab mit --fenster ändert die Taskleiste nicht",
         {"--fenster"},
         "1 Vorab",
         true,
         true,
         false,
         false,
         {"plugins", "log:Kalvero gestartet, Version 1 Vorab", "kern", "statusmenue", "fenster:haupt"}},
        {"vorab klein zählt nicht",
         {},
         "1 vorab",
         true,
         true,
         false,
         false,
         {"plugins", "log:Kalvero gestartet, Version 1 vorab", "kern", "statusmenue"}},
        {"Vorführung vor den Fenstern",
         {"--ueber"},
         "0.1.0",
         true,
         true,
         false,
         true,
         mit(kern, {"demo", "fenster:ueber"})},
        {"Schalter nur als ganzes Argument",
         {"--fenster=1", "--Ueber", "--selbsttest", "wort"},
         "0.1.0",
         true,
         true,
         false,
         false,
         kern},
        {"Ziele, die es noch nicht gibt, werden übergangen",
         {"--padtest", "--klangbild", "--djplayer", "--hoerproben", "/tmp", "--djselbsttest", "--mischpult",
          "--rueckholprobe", "--dockprobe", "--auslagern=pads"},
         "0.1.0",
         true,
         true,
         false,
         true,
         mit(kern, {"demo"})},
    };
    for (const auto& f : faelle) {
        Aufzeichnung a;
        a.erledigt = f.erledigt;
        a.leer = f.leer;
        a.soundSource = f.soundSource;
        a.istDemo = f.demo;
        SoundAppDelegate::starten(f.argumente, f.version, a);
        EXPECT_EQ(a.schritte, f.erwartet) << f.name;
    }
}

TEST(SoundAppDelegate, ErsterStartLaeuftEinmal) {
    Aufzeichnung a;
    a.erledigt = false;
    a.soundSource = true;
    SoundAppDelegate::starten({}, "0.1.0", a);
    a.schritte.clear();
    SoundAppDelegate::starten({}, "0.1.0", a);
    EXPECT_EQ(a.schritte, kern);
}

TEST(SoundAppDelegate, BeendenSchreibtUndBeendetWege) {
    Aufzeichnung a;
    SoundAppDelegate::beenden(a);
    EXPECT_EQ(a.schritte, (Liste{"log:Kalvero beendet", "wegeBeenden"}));
}
