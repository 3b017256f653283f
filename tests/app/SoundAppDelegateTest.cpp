// The start-up and shutdown order, recorded step by step, with the probes'
// delayed steps run on a stepped clock.
#include "main/app/SoundAppDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Liste = std::vector<std::string>;

// Removes whatever an earlier test left and returns a fresh, empty folder. The path depends only
// on the name, so two callers with the same name share one folder, and the second call wipes what
// the first put there.
fs::path testOrdner(const std::string& name) {
    const char* t = std::getenv("TMPDIR");
    fs::path p = fs::path(t ? t : "/tmp") / ("delegate-" + name);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// Stands in for the services the delegate calls. Actions append a line to schritte, while queries
// such as demo() or dockSymbol() answer from the fields and leave no trace, so a test compares one
// flat list to check order, repeats and omissions together.
struct Aufzeichnung final : SoundAppDelegate::Dienste {
    Liste schritte;
    bool erledigt = true, leer = true, soundSource = false, istDemo = false;
    // When false, padtest() keeps its continuation to itself, which plays a pad test that never
    // hands control back.
    bool padtestKehrtZurueck = true;
    std::map<std::string, std::string> env;
    // Both folders are emptied again for each new recorder, so a report written in one case can't
    // be read by the next. Keep only one recorder alive at a time, since they all use the same two
    // paths.
    fs::path daten = testOrdner("daten"), temp = testOrdner("temp");
    // Stepped clock: delayed work waits here until laufenBis().
    double jetzt = 0;
    // Keyed by due time. Entries with the same time keep their insertion order, which the case
    // with "2s playerdemo" before "2s auslagern:mischpult" depends on.
    std::multimap<double, std::function<void()>> geplant;
    // Cards out, in detach order, and the option for the Dock symbol.
    Liste draussen;
    bool dockOption = false;
    // Updater fake: a release shows up at this check (0 = never).
    int updateBeiSuche = 0, suchen = 0;
    // Changed only by updateInstallieren(); the update hook test expects this text in its result
    // file.
    std::string phase = "ruhig";

    void pluginsEinrichten() override { schritte.push_back("plugins"); }
    void protokoll(std::string_view zeile) override { schritte.push_back("log:" + std::string(zeile)); }
    void kernStarten() override { schritte.push_back("kern"); }
    void kiWunsch() override { schritte.push_back("ki"); }
    void statusMenueInstallieren() override { schritte.push_back("statusmenue"); }
    bool ersterStartErledigt() override { return erledigt; }
    // Also sets the flag that ersterStartErledigt() reports, so a second start on the same
    // recorder takes the ordinary path.
    void ersterStartMerken() override {
        schritte.push_back("erledigt");
        erledigt = true;
    }
    void startBeiAnmeldung() override { schritte.push_back("anmeldung"); }
    bool einstellungenLeer() override { return leer; }
    bool soundSourceVorhanden() override { return soundSource; }
    void soundSourceUebernehmen() override { schritte.push_back("soundsource"); }
    void klangbildWiederherstellen() override { schritte.push_back("klangbild-wieder"); }
    void padtest(std::function<void()> weiter) override {
        schritte.push_back("padtest");
        // The continuation runs inside this call, so the steps it triggers are recorded after
        // "padtest" without the clock moving.
        if (padtestKehrtZurueck) weiter();
    }
    void klangbildZeigen() override { schritte.push_back("klangbild"); }
    bool demo() override { return istDemo; }
    void demoInhalt() override { schritte.push_back("demo"); }
    void taskleiste() override { schritte.push_back("taskleiste"); }
    void zeigen(SoundAppDelegate::Fenster f) override {
        // Indexed by the numeric value of Fenster, so the names must stay in the order of the
        // enumerators. A new window needs its name here, or the lookup reads past the array.
        static const char* namen[] = {"haupt", "ueber", "einstellungen", "kaffee", "update", "mischpult"};
        schritte.push_back(std::string("fenster:") + namen[static_cast<int>(f)]);
    }
    // Each request is recorded with its time, but a card enters draussen only once, so asking
    // twice doesn't give two Dock menu entries.
    void auslagern(std::string_view karte) override {
        schritte.push_back(zeit() + "auslagern:" + std::string(karte));
        if (std::find(draussen.begin(), draussen.end(), karte) == draussen.end())
            draussen.emplace_back(karte);
    }
    void zurueckholen(std::string_view karte) override {
        schritte.push_back(zeit() + "zurueck:" + std::string(karte));
        // Does nothing if the card isn't out; the request has still been recorded.
        std::erase(draussen, std::string(karte));
    }
    Liste dockMenue() override {
        Liste t;
        // Only "pads" gets a display name, other cards appear under their own key. With draussen =
        // {"pads"} the menu is the single line "Kalvero – Sound-Pads", the text the Dock probe's
        // report must quote.
        for (const auto& k : draussen)
            t.push_back("Kalvero – " + std::string(k == "pads" ? "Sound-Pads" : k));
        return t;
    }
    // Either reason is enough: a card that is out or the option. With the option on, bringing the
    // last card back therefore leaves the symbol visible.
    bool dockSymbol() override { return !draussen.empty() || dockOption; }
    void playerDemo() override { schritte.push_back(zeit() + "playerdemo"); }
    void playerFenster() override { schritte.push_back("playerfenster"); }
    void mischpultDemo() override { schritte.push_back("mischpultdemo"); }
    void hoerproben(const std::string& ordner) override { schritte.push_back("hoerproben:" + ordner); }
    void djSelbsttest(const Liste& dateien) override {
        // Each file gets its own brackets so that the boundaries show: a.mp3 and b.flac give
        // "djselbsttest:[a.mp3][b.flac]", and an empty list gives just "djselbsttest:".
        std::string s = "djselbsttest:";
        for (const auto& d : dateien)
            s += "[" + d + "]";
        schritte.push_back(s);
    }
    void updaterErstellen() override { schritte.push_back("updater"); }
    // Depends on how many searches have run. With updateBeiSuche = 3 it is false after two
    // searches and true from the third on; with 0 it stays false.
    bool updateGefunden() override { return updateBeiSuche > 0 && suchen >= updateBeiSuche; }
    // Searches are counted in suchen and not written to schritte, so repeated polling doesn't
    // swamp the expected lists.
    void updateSuchen(std::function<void()> fertig) override {
        ++suchen;
        fertig();
    }
    void updateInstallieren(bool zugestimmt, std::function<void()> fertig) override {
        schritte.push_back(zeit() + (zugestimmt ? "installieren:ja" : "installieren:nein"));
        // The outcome is set before fertig() runs, so a callback that asks for updatePhase() sees
        // the finished state.
        phase = zugestimmt ? "ersetzt"
                           : "fehler(\"Ohne deine Zustimmung zu den Anpassungen wird nichts installiert.\")";
        fertig();
    }
    std::string updatePhase() override { return phase; }
    void selbsttest(std::int32_t pid) override { schritte.push_back("selbsttest:" + std::to_string(pid)); }
    // Reads the map, not the process environment, so variables set on the test machine can't
    // change a result. A name that isn't in the map gives nullopt, which differs from an empty
    // value.
    std::optional<std::string> umgebung(const char* name) override {
        const auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    fs::path datenOrdner() override { return daten; }
    fs::path tempOrdner() override { return temp; }
    // The delay counts from the stepped clock at the moment of the call. Work that schedules more
    // work from inside a step at 1.5 with a delay of 2 is due at 3.5.
    void spaeter(double sekunden, std::function<void()> arbeit) override {
        geplant.emplace(jetzt + sekunden, std::move(arbeit));
    }
    void beendenAnfragen() override { schritte.push_back(zeit() + "beenden"); }
    void mixAufnahmeStoppen() override { schritte.push_back("mixStopp"); }
    void wegeBeenden() override { schritte.push_back("wegeBeenden"); }

    // Prefix for steps that can be delayed. It is empty at time 0, so steps within the start-up
    // carry no time, while 2.5 gives "2.5s " and 2 gives "2s ".
    std::string zeit() const {
        if (jetzt == 0) return "";
        std::ostringstream s;
        s << jetzt << "s ";
        return s.str();
    }
    // Runs the waiting work in order of due time, up to and including ende. Work added by a
    // running step is picked up in the same call if it falls due in that span.
    void laufenBis(double ende) {
        while (!geplant.empty() && geplant.begin()->first <= ende) {
            auto it = geplant.begin();
            // The clock moves before the work runs, so its recorded prefix and any delay it adds
            // are based on its own due time.
            jetzt = it->first;
            auto arbeit = std::move(it->second);
            // The entry leaves the queue before its work is called, so the callback may add to
            // geplant and the loop can't meet the same entry twice.
            geplant.erase(it);
            arbeit();
        }
        jetzt = ende;
    }
    // The steps after the core start.
    Liste nachKern() const {
        // "klangbild-wieder" is the last step that kern() lists, so what follows is the part that
        // the switches decide. If it was never recorded the result is empty, not the whole list.
        const auto it = std::find(schritte.begin(), schritte.end(), "klangbild-wieder");
        return it == schritte.end() ? Liste{} : Liste(std::next(it), schritte.end());
    }
};

// Builds the opening steps expected of every start. The first-start steps belong between the
// status menu and the restored sound, and the version goes into the log line, with "?" when there
// is none.
Liste kern(const Liste& ersterStart = {}, const std::string& version = "0.1.0") {
    Liste l{"plugins", "log:Kalvero gestartet, Version " + version, "kern", "ki", "statusmenue"};
    l.insert(l.end(), ersterStart.begin(), ersterStart.end());
    l.push_back("klangbild-wieder");
    return l;
}

Liste mit(Liste a, const Liste& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A file that can't be opened reads as an empty string, so an absent file has to be checked with
// fs::exists.
std::string lies(const fs::path& p) {
    std::ifstream f(p);
    return {std::istreambuf_iterator<char>(f), {}};
}

} // namespace

// Runs each row on a fresh recorder and compares the complete list, so an extra, missing or
// misplaced step fails the row.
TEST(SoundAppDelegate, StartReihenfolge) {
    struct Fall {
        const char* name;
        Liste argumente;
        std::optional<std::string> version;
        // The rows fill these four flags by position, so their order here must match the order of
        // the values in the table.
        bool erledigt, leer, soundSource, demo;
        Liste erwartet;
    };
    // Expected steps follow the delegate's fixed order, whatever the order of the arguments. The
    // first-start rows vary one flag at a time: "soundsource" appears only when the settings are
    // empty and the foreign file exists. The row that writes the listening samples ends with
    // "beenden", so neither the updater nor the self-tests named after it may run.
    const std::vector<Fall> faelle = {
        {"normal", {}, "0.1.0", true, true, true, false, mit(kern(), {"updater"})},
        {"ohne Version", {}, std::nullopt, true, true, false, false, mit(kern({}, "?"), {"updater"})},
        {"erster Start mit Import",
         {},
         "0.1.0",
         false,
         true,
         true,
         false,
         mit(kern({"erledigt", "anmeldung", "soundsource"}), {"updater"})},
        {"erster Start, Einstellungen vorhanden",
         {},
         "0.1.0",
         false,
         false,
         true,
         false,
         mit(kern({"erledigt", "anmeldung"}), {"updater"})},
        {"erster Start ohne fremde Datei",
         {},
         "0.1.0",
         false,
         true,
         false,
         false,
         mit(kern({"erledigt", "anmeldung"}), {"updater"})},
        {"Fenster und Schalter in fester Folge",
         {"--update", "--selbsttest", "42", "--ueber", "--fenster", "--kaffee", "--einstellungen",
          "--klangbild"},
         "0.1.0",
         true,
         true,
         false,
         false,
         mit(kern(), {"klangbild", "fenster:haupt", "fenster:ueber", "fenster:einstellungen",
                      "fenster:kaffee", "fenster:update", "updater", "selbsttest:42"})},
        {"Vorab zeigt das Hauptfenster",
         {},
         "2.0-Vorab3",
         true,
         true,
         false,
         false,
         mit(kern({}, "2.0-Vorab3"), {"taskleiste", "fenster:haupt", "updater"})},
        {"Vorab mit --fenster ändert die Taskleiste nicht",
         {"--fenster"},
         "1 Vorab",
         true,
         true,
         false,
         false,
         mit(kern({}, "1 Vorab"), {"fenster:haupt", "updater"})},
        {"vorab klein zählt nicht",
         {},
         "1 vorab",
         true,
         true,
         false,
         false,
         mit(kern({}, "1 vorab"), {"updater"})},
        {"Schalter nur als ganzes Argument",
         {"--fenster=1", "--Ueber", "--selbsttest", "wort", "--mischpultdateien=1"},
         "0.1.0",
         true,
         true,
         false,
         false,
         mit(kern(), {"updater"})},
        {"Vorführschalter tun außerhalb der Vorführung nichts",
         {"--djplayer", "--mischpult", "--mischpultdateien", "--rueckholprobe", "--dockprobe",
          "--auslagern=pads"},
         "0.1.0",
         true,
         true,
         false,
         false,
         mit(kern(), {"updater"})},
        {"alle Schalter in der Vorführung",
         {"--selbsttest", "7", "--mischpult", "--mischpultdateien", "--djplayer", "--update", "--ueber",
          "--fenster", "--klangbild", "--padtest", "--djselbsttest", "a.mp3", "b.flac"},
         "0.1.0",
         true,
         true,
         false,
         true,
         mit(kern(), {"padtest", "klangbild", "demo", "fenster:haupt", "fenster:ueber", "fenster:update",
                      "djselbsttest:[a.mp3][b.flac]", "playerdemo", "playerfenster", "playerdemo",
                      "fenster:mischpult", "mischpultdemo", "fenster:mischpult", "updater", "selbsttest:7"})},
        {"DJ-Selbsttest ohne Dateien",
         {"--djselbsttest"},
         "0.1.0",
         true,
         true,
         false,
         false,
         mit(kern(), {"djselbsttest:", "updater"})},
        {"Hörproben als letztes Argument werden übergangen",
         {"--hoerproben"},
         "0.1.0",
         true,
         true,
         false,
         false,
         mit(kern(), {"updater"})},
        {"Hörproben schreiben und beenden das Programm",
         {"--hoerproben", "/tmp/proben", "--djselbsttest", "x", "--selbsttest", "5"},
         "0.1.0",
         true,
         true,
         false,
         false,
         mit(kern(), {"hoerproben:/tmp/proben", "beenden"})},
    };
    for (const auto& f : faelle) {
        Aufzeichnung a;
        a.erledigt = f.erledigt;
        a.leer = f.leer;
        a.soundSource = f.soundSource;
        a.istDemo = f.demo;
        SoundAppDelegate::starten(f.argumente, f.version, a);
        EXPECT_EQ(a.schritte, f.erwartet) << f.name;
        // The clock isn't run here, so a probe that was scheduled by mistake would not show in
        // schritte. The queue itself has to be empty.
        EXPECT_TRUE(a.geplant.empty()) << f.name;
    }
}

TEST(SoundAppDelegate, ErsterStartLaeuftEinmal) {
    Aufzeichnung a;
    a.erledigt = false;
    a.soundSource = true;
    SoundAppDelegate::starten({}, "0.1.0", a);
    // Clears only the record; erledigt stays true from the first start. The settings still count
    // as empty and the foreign file as present, so only that flag keeps the import from running
    // again.
    a.schritte.clear();
    SoundAppDelegate::starten({}, "0.1.0", a);
    EXPECT_EQ(a.schritte, mit(kern(), {"updater"}));
}

TEST(SoundAppDelegate, PadtestHaeltDenStartAn) {
    Aufzeichnung a;
    a.padtestKehrtZurueck = false;
    SoundAppDelegate::starten({"--padtest", "--fenster"}, "0.1.0", a);
    // Neither "fenster:haupt" nor "updater" may appear, which shows that the rest of the start-up
    // hangs on the continuation given to padtest().
    EXPECT_EQ(a.nachKern(), (Liste{"padtest"}));
}

TEST(SoundAppDelegate, ProbenZuIhrenZeiten) {
    struct Fall {
        const char* name;
        Liste argumente;
        Liste erwartet;
    };
    // Only the first --auslagern argument counts, even if its card is unknown: "nichts" followed
    // by "klang" detaches nothing.
    const std::vector<Fall> faelle = {
        {"Rückholprobe", {"--rueckholprobe"}, {"playerdemo", "2.5s auslagern:player", "5.5s zurueck:player"}},
        {"erste Karte zählt", {"--auslagern=pads", "--auslagern=klang"}, {"2s auslagern:pads"}},
        {"unbekannte erste Karte", {"--auslagern=nichts", "--auslagern=klang"}, {}},
        {"leerer Name", {"--auslagern="}, {}},
        {"Mischpult mit Dateien",
         {"--auslagern=mischpult", "--mischpultdateien"},
         {"playerdemo", "fenster:mischpult", "2s playerdemo", "2s auslagern:mischpult"}},
        {"Mischpult ohne Dateien", {"--auslagern=mischpult"}, {"2s auslagern:mischpult"}},
    };
    for (const auto& f : faelle) {
        Aufzeichnung a;
        // The probe switches have an effect only in demo mode.
        a.istDemo = true;
        SoundAppDelegate::starten(f.argumente, "0.1.0", a);
        // Ten seconds lies well past the last expected step at 5.5 s, so a surplus late step would
        // be recorded too.
        a.laufenBis(10);
        Liste erwartet = mit({"demo"}, f.erwartet);
        // The updater comes up within the start-up, before any delay runs out.
        const auto erstesSpaeteres = std::find_if(erwartet.begin(), erwartet.end(), [](const std::string& s) {
            // Finds the first timed step by its "s " prefix. This works because no untimed step in
            // the table contains that pair of characters.
            return s.find("s ") != std::string::npos;
        });
        // For the first row this gives demo, playerdemo, updater, then the step at 2.5 s. Without
        // a timed step the search ends at end() and "updater" goes last.
        erwartet.insert(erstesSpaeteres, "updater");
        EXPECT_EQ(a.nachKern(), erwartet) << f.name;
    }
}

TEST(SoundAppDelegate, DockProbeSchreibtDreiZeilen) {
    for (const bool option : {false, true}) {
        Aufzeichnung a;
        a.istDemo = true;
        a.dockOption = option;
        const auto bericht = SoundAppDelegate::dockBerichtDatei(a.temp);
        // The temporary stream closes at the end of this statement, so the old text is on disk
        // before the start.
        std::ofstream(bericht) << "alter Inhalt\n";
        SoundAppDelegate::starten({"--dockprobe"}, "0.1.0", a);
        // The old text must be gone once starten() returns, before the first delayed step writes
        // anything.
        EXPECT_EQ(lies(bericht), "");
        a.laufenBis(10);
        // The state with no card out, expected in the first and last report lines. With the option
        // off the symbol goes NEIN, JA, NEIN; with it on it stays JA throughout.
        const std::string aus = option ? "JA" : "NEIN";
        EXPECT_EQ(lies(bericht),
                  "vorher: Dock-Symbol " + aus +
                      "\nPads auf dem Schreibtisch (Dock-Menü: Kalvero – Sound-Pads): Dock-Symbol JA\n"
                      "Pads zurückgeholt: Dock-Symbol " +
                      aus + "\n");
        EXPECT_EQ(a.nachKern(),
                  (Liste{"demo", "updater", "1.5s auslagern:pads", "3.5s zurueck:pads", "5.5s beenden"}));
    }
}

TEST(SoundAppDelegate, DockProbeFolgtKeinemLink) {
    Aufzeichnung a;
    a.istDemo = true;
    const auto fremd = a.temp / "fremd.txt";
    std::ofstream(fremd) << "bleibt";
    // The link is in place before the start, where the probe expects its report. Opening it for
    // writing through the link would empty fremd.txt and fail the check below.
    fs::create_symlink(fremd, SoundAppDelegate::dockBerichtDatei(a.temp));
    SoundAppDelegate::starten({"--dockprobe"}, "0.1.0", a);
    a.laufenBis(10);
    EXPECT_EQ(lies(fremd), "bleibt");
    // The probe still runs to its end.
    EXPECT_EQ(a.schritte.back(), "5.5s beenden");
}

TEST(SoundAppDelegate, UpdateTestHaken) {
    struct Fall {
        const char* name;
        std::optional<std::string> wert;
        int updateBeiSuche;
        // The expected number of searches, while updateBeiSuche sets what the fake does. An empty
        // datei means that the result file must not exist at all.
        int suchen;
        Liste erwartet;
        std::optional<std::string> datei;
    };
    const std::string ersetzt = "ersetzt";
    const std::string verweigert =
        "fehler(\"Ohne deine Zustimmung zu den Anpassungen wird nichts installiert.\")";
    // Searches come half a second apart: found at the third gives 3 × 0.5 = 1.5 s. If nothing
    // turns up, the hook stops after 40 searches, at 20 s, and still calls the installation once.
    const std::vector<Fall> faelle = {
        {"ohne Variable", std::nullopt, 0, 0, {"updater"}, std::nullopt},
        {"andere Schreibung", "OHNE", 1, 0, {"updater"}, std::nullopt},
        {"andere Zahl", "2", 1, 0, {"updater"}, std::nullopt},
        {"mit Zustimmung, nichts gefunden", "1", 0, 40, {"updater", "20s installieren:ja"}, ersetzt},
        {"ohne Zustimmung, beim dritten Mal gefunden",
         "ohne",
         3,
         3,
         {"updater", "1.5s installieren:nein"},
         verweigert},
    };
    // Taken by value because a build without the hook replaces the row's expectations.
    for (auto f : faelle) {
#if !KALVERO_UPDATE_TESTHAKEN
        // A release build has no hook: nothing is looked for or installed.
        f = {f.name, f.wert, f.updateBeiSuche, 0, {"updater"}, std::nullopt};
#endif
        Aufzeichnung a;
        if (f.wert) a.env["KALVERO_UPDATE_AUTO"] = *f.wert;
        a.updateBeiSuche = f.updateBeiSuche;
        SoundAppDelegate::starten({}, "0.1.0", a);
        // Runs far beyond the 20 s of the longest row, so polling that went on after the
        // installation would raise the count.
        a.laufenBis(60);
        EXPECT_EQ(a.nachKern(), f.erwartet) << f.name;
        EXPECT_EQ(a.suchen, f.suchen) << f.name;
        const auto datei = a.daten / "update_test.txt";
        if (f.datei)
            EXPECT_EQ(lies(datei), *f.datei) << f.name;
        else
            EXPECT_FALSE(fs::exists(datei)) << f.name;
    }
}

TEST(SoundAppDelegate, BeendenSchreibtUndBeendetWege) {
    Aufzeichnung a;
    SoundAppDelegate::beenden(a);
    // The mix recording has to stop before the audio paths are shut down. Comparing the whole list
    // also shows that quitting triggers no other recorded step.
    EXPECT_EQ(a.schritte, (Liste{"log:Kalvero beendet", "mixStopp", "wegeBeenden"}));
}
