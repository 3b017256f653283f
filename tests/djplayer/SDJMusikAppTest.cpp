// The music player's remote control against the simulated player: the
// order of the calls, what it remembers and gives back, its errors.
#include "main/djplayer/SDJMusikApp.h"
#include "main/einstellungen/SoundSprache.h"
#include "plattform/musikapp/SimMusikSpieler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using A = MusikAntwort::Art;
using Liste = std::vector<std::string>;

// Builds the remote control on a simulated player whose state is set before the app exists. The
// sleep function captures this, so an instance must not be copied or moved.
struct Fernbedienung {
    std::shared_ptr<SimMusikSpieler> sim = std::make_shared<SimMusikSpieler>();
    std::vector<double> geschlafen;
    std::unique_ptr<SDJMusikApp> app;

    explicit Fernbedienung(bool laeuft = true, int lautstaerke = 35) {
        SimMusikSpieler::Stand s;
        s.laeuft = laeuft;
        s.lautstaerke = lautstaerke;
        sim->setze(s);
        SDJMusikApp::Umgebung u;
        u.spieler = sim;
        // Notes the requested pause instead of sleeping, so the retry tests can check its length
        // without losing time.
        u.schlafen = [this](double s) { geschlafen.push_back(s); };
        app = std::make_unique<SDJMusikApp>(u);
    }
    Liste aufrufe() {
        // Calls are worked off in the background; without this wait the log could be read too
        // early. Tests that read fehler() or zustand() after aufrufe() rely on it too.
        app->abwarten();
        return sim->aufrufe();
    }
};

} // namespace

// The answer needs five fields split by "|"; a sixth is ignored, fewer give no state. Numbers may
// use a decimal comma, so "12,5" is 12.5, while "x", " 5" with its leading space, nan and inf all
// become 0.
TEST(SDJMusikApp, AntwortDerAbfrageWirdZumZustand) {
    struct Fall {
        std::string antwort;
        std::optional<SDJMusikApp::Zustand> zustand;
    };
    const std::vector<Fall> faelle = {
        {"gestoppt|0|0||", SDJMusikApp::Zustand{false, true, 0, 0, "", ""}},
        {"paused|12,5|200,25|Titel|Interpret",
         SDJMusikApp::Zustand{false, false, 12.5, 200.25, "Titel", "Interpret"}},
        {"playing|x|180|A|B", SDJMusikApp::Zustand{true, false, 0, 180, "A", "B"}},
        {"stopped|3|4|n|k|mehr", SDJMusikApp::Zustand{false, true, 3, 4, "n", "k"}},
        {"playing| 5|1e2|n|", SDJMusikApp::Zustand{true, false, 0, 100, "n", ""}},
        {"playing|nan|inf|n|k", SDJMusikApp::Zustand{true, false, 0, 0, "n", "k"}},
        {"playing|1|2|nur vier", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SDJMusikApp::zustandAus(f.antwort), f.zustand) << f.antwort;
}

TEST(SDJMusikApp, AbspielenMerktDieLautstaerkeUndGibtSieZurueck) {
    Fernbedienung f(true, 35);
    // The volume is capped at 100, and quotes and backslashes in the path arrive unchanged. The
    // old volume has to be asked for before opening, since opening sets the new one.
    f.app->abspielen("/musik/a b\"c\\d.m4p", 150);
    EXPECT_EQ(f.aufrufe(), (Liste{"lautstaerke?", "oeffnen /musik/a b\"c\\d.m4p 100"}));
    f.app->lautstaerke(100);
    // -5 becomes 0 and is sent; -7 becomes 0 as well and is dropped as a repeat. The 100 before it
    // was already set by the play request.
    f.app->lautstaerke(-5);
    f.app->lautstaerke(-7);
    f.app->abspielen("/musik/b.m4p", 40);
    EXPECT_EQ(f.aufrufe(), (Liste{"lautstaerke?", "oeffnen /musik/a b\"c\\d.m4p 100", "lautstaerke 0",
                                  "oeffnen /musik/b.m4p 40"}))
        << "the same volume twice sends one call; the old volume is asked for once";
    EXPECT_EQ(f.sim->lies().lautstaerke, 40);

    f.sim->aufrufeLeeren();
    f.app->loslassen(true);
    // Read straight from the simulator without abwarten(), because loslassen(true) itself waits
    // for the queue.
    EXPECT_EQ(f.sim->aufrufe(), (Liste{"pause", "lautstaerke 35"})) << "it ran before: it keeps running";
    EXPECT_EQ(f.sim->lies().lautstaerke, 35);

    f.sim->aufrufeLeeren();
    f.app->lautstaerke(0);
    EXPECT_EQ(f.aufrufe(), (Liste{"lautstaerke 0"})) << "after letting go the next volume is always sent";
}

TEST(SDJMusikApp, SelbstGestartetWirdBeimLoslassenBeendet) {
    Fernbedienung f(false);
    f.app->loslassen(true);
    EXPECT_TRUE(f.sim->aufrufe().empty()) << "nothing played: nothing sent, not even pause";

    f.app->abspielen("/musik/a.m4p", 70);
    f.app->loslassen(true);
    // Whether the player ran before must be known ahead of the volume query, as that query starts
    // it. The volume is given back before quitting, while the player can still take it.
    EXPECT_EQ(f.sim->aufrufe(),
              (Liste{"lautstaerke?", "oeffnen /musik/a.m4p 70", "pause", "lautstaerke 35", "beenden"}))
        << "asking for its volume started it";
    EXPECT_FALSE(f.sim->lies().laeuft);
}

// A player that hangs holds up the quit at most abschiedSek; what was
// queued still reaches it when it answers again.
TEST(SDJMusikApp, LoslassenWartetHoechstensDreiSekunden) {
    Fernbedienung f(true, 35);
    f.app->abspielen("/musik/a.m4p", 70);
    // Work off the play request and empty the log first, so that only the farewell calls meet the
    // held player.
    f.app->abwarten();
    f.sim->aufrufeLeeren();
    f.sim->halten(true);
    const auto start = std::chrono::steady_clock::now();
    f.app->loslassen(true);
    const double gewartet = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound allows 0.05 s of timer inaccuracy, the upper one 5 s for a busy machine.
    EXPECT_GE(gewartet, SDJMusikApp::abschiedSek - 0.05);
    EXPECT_LT(gewartet, SDJMusikApp::abschiedSek + 5) << "the quit goes on";
    f.sim->halten(false);
    EXPECT_EQ(f.aufrufe(), (Liste{"pause", "lautstaerke 35"}));
}

// Pause, resume, seek, volume and poll are dropped while the player is not running, so none of
// them starts it by accident or leaves an error. Only a play request goes out regardless.
TEST(SDJMusikApp, OhneLaufendenSpielerWirdNichtsGesendet) {
    Fernbedienung f(false);
    f.sim->startbar(false);
    f.app->pause();
    f.app->fortsetzen();
    f.app->springe(12.5);
    f.app->lautstaerke(30);
    f.app->abrufen();
    EXPECT_TRUE(f.aufrufe().empty());
    EXPECT_EQ(f.app->zustand(), SDJMusikApp::Zustand{});
    EXPECT_EQ(f.app->fehler(), std::nullopt);

    // No player installed at all: the play request tells so.
    f.app->abspielen("/musik/a.m4p", 50);
    EXPECT_EQ(f.aufrufe(), (Liste{"lautstaerke?", "oeffnen /musik/a.m4p 50"}));
    EXPECT_EQ(f.app->fehler(), T(SDJMusikApp::textKeineAntwort));
    // The failed start left nothing to pause or quit, so the log stays at the two calls from
    // before.
    f.app->loslassen(true);
    EXPECT_EQ(f.sim->aufrufe().size(), 2u);
}

TEST(SDJMusikApp, SpringenNieUnterNull) {
    Fernbedienung f;
    f.app->springe(-3);
    f.app->springe(12.5);
    EXPECT_EQ(f.aufrufe(), (Liste{"springe 0", "springe 12.5"}));
}

TEST(SDJMusikApp, ZweiAbrufeWaehrendEinerLaeuftFragenEinmal) {
    Fernbedienung f;
    // Held before the first poll, so that it is surely still open when the second comes; otherwise
    // both could be answered in turn and "stand" would appear twice.
    f.sim->halten(true);
    f.app->abrufen();
    f.app->abrufen();
    f.sim->halten(false);
    EXPECT_EQ(f.aufrufe(), (Liste{"stand"}));
    f.app->abrufen();
    EXPECT_EQ(f.aufrufe(), (Liste{"stand", "stand"})) << "once answered, the next poll goes out";
}

TEST(SDJMusikApp, UnbrauchbareAntwortLaesstDenZustand) {
    Fernbedienung f;
    SimMusikSpieler::Stand s = f.sim->lies();
    s.status = "paused";
    s.position = 7.25;
    s.dauer = 100;
    s.name = "Lied";
    f.sim->setze(s);
    f.app->abrufen();
    f.app->abwarten();
    const SDJMusikApp::Zustand vorher = f.app->zustand();
    EXPECT_EQ(vorher, (SDJMusikApp::Zustand{false, false, 7.25, 100, "Lied", ""}));
    // "a|b|c|d" has one field too few and yields no state; the last good one must survive instead
    // of being reset to empty.
    for (std::optional<std::string> antwort :
         {std::optional<std::string>("a|b|c|d"), std::optional<std::string>()}) {
        f.sim->standAntwort(antwort);
        f.app->abrufen();
        f.app->abwarten();
        EXPECT_EQ(f.app->zustand(), vorher);
    }
}

TEST(SDJMusikApp, EinAbrufVorDemAbspielenZaehltNicht) {
    Fernbedienung f;
    SimMusikSpieler::Stand s = f.sim->lies();
    s.status = "playing";
    s.name = "Fremd";
    f.sim->setze(s);
    f.app->abrufen();
    f.app->abwarten();
    // Makes sure there is an old playing state at all, otherwise the checks below would pass
    // without proving anything.
    EXPECT_TRUE(f.app->zustand().spielt);

    f.sim->halten(true);
    f.app->abrufen(); // asked for before the play request, answered after it
    f.app->abspielen("/musik/eigen.m4p", 50);
    EXPECT_FALSE(f.app->zustand().spielt) << "the old track's state is gone with the request";
    f.sim->halten(false);
    f.app->abwarten();
    // The late answer still describes "Fremd" as playing. Taking it over would bring back the old
    // track, so it has to be thrown away.
    EXPECT_FALSE(f.app->zustand().spielt);
    f.app->abrufen();
    f.app->abwarten();
    // Discarding the late answer must not block later polls; this one brings the new track, named
    // after its file without the extension.
    EXPECT_EQ(f.app->zustand().name, "eigen");
}

// Only a lost connection is tried again, and only once; the second answer then decides. A refusal
// has its own text whatever the message says, a plain error shows its message, and without one the
// general no-answer text stands in.
TEST(SDJMusikApp, FehlerTexteUndWiederholung) {
    struct Fall {
        std::vector<MusikAntwort> fehler;
        std::optional<std::string> text;
        int aufrufe;
        std::size_t schlaefe;
    };
    const std::vector<Fall> faelle = {
        {{MusikAntwort::fehlerArt(A::verweigert, "Rejected send message")},
         T(SDJMusikApp::textVerweigert),
         1,
         0},
        {{MusikAntwort::fehlerArt(A::fehler, "No such method 'Pause'")}, "No such method 'Pause'", 1, 0},
        {{MusikAntwort::fehlerArt(A::fehler)}, T(SDJMusikApp::textKeineAntwort), 1, 0},
        {{MusikAntwort::fehlerArt(A::fehlt)}, T(SDJMusikApp::textKeineAntwort), 1, 0},
        // A player that went away mid-call is asked once more, after 0.8 s.
        {{MusikAntwort::fehlerArt(A::verbindung)}, std::nullopt, 2, 1},
        {{MusikAntwort::fehlerArt(A::verbindung), MusikAntwort::fehlerArt(A::verbindung)},
         T(SDJMusikApp::textKeineAntwort),
         2,
         1},
        {{MusikAntwort::fehlerArt(A::verbindung), MusikAntwort::fehlerArt(A::fehler, "kaputt")},
         "kaputt",
         2,
         1},
    };
    for (const auto& fall : faelle) {
        Fernbedienung f;
        // The simulator uses up these errors one per call and works normally afterwards. One
        // connection error therefore means two calls, one pause and no error text.
        f.sim->fehlerFolge(fall.fehler);
        f.app->pause();
        EXPECT_EQ(int(f.aufrufe().size()), fall.aufrufe);
        EXPECT_EQ(f.app->fehler(), fall.text);
        EXPECT_EQ(f.geschlafen.size(), fall.schlaefe);
        if (!f.geschlafen.empty()) {
            EXPECT_EQ(f.geschlafen.front(), 0.8);
        }
        f.app->fortsetzen();
        f.app->abwarten();
        EXPECT_EQ(f.app->fehler(), std::nullopt) << "a later call that works clears the error";
    }
}

// The folder is compared by whole path parts after ".." is resolved, so "Musikalisch" does not
// count as inside "Musik". The folder itself is not inside either, and a relative, empty or
// missing folder contains nothing.
TEST(SDJMusikApp, MediathekIstDerMusikordner) {
    struct Fall {
        std::string datei;
        std::optional<std::string> ordner;
        bool drin;
    };
    const std::vector<Fall> faelle = {
        {"/home/u/Musik/Alben/a.m4p", "/home/u/Musik", true},
        {"/home/u/Musik/a.m4p", "/home/u/Musik/", true},
        {"/home/u/Musik/../Musik/x/a.m4p", "/home/u/Musik", true},
        {"/home/u/Musikalisch/a.m4p", "/home/u/Musik", false},
        {"/home/u/Musik", "/home/u/Musik", false},
        {"/home/u/Downloads/a.m4p", "/home/u/Musik", false},
        {"/home/u/Musik/../Downloads/a.m4p", "/home/u/Musik", false},
        {"Musik/a.m4p", "Musik", false},
        {"/home/u/Musik/a.m4p", "", false},
        {"/home/u/Musik/a.m4p", std::nullopt, false},
    };
    for (const auto& f : faelle) {
        std::optional<std::filesystem::path> ordner;
        // Keeps a missing folder apart from an empty path, as both are cases of their own.
        if (f.ordner) ordner = *f.ordner;
        EXPECT_EQ(SDJMusikApp::inMediathek(f.datei, ordner), f.drin) << f.datei;
    }
}
