// Decks played by the desktop's music player: copy-protected files on the
// real model with the simulated output, a stepped clock and the simulated
// music player.
#include "tests/djplayer/SoundDJPlayerHilfe.h"

#include "main/djplayer/SDJMusikApp.h"
#include "main/einstellungen/SoundSprache.h"
#include "plattform/musikapp/SimMusikSpieler.h"

#include <algorithm>

using namespace djtest;

namespace {

using Liste = std::vector<std::string>;

// Puts the DJ player on top of a simulated music player and a temporary music folder. Tests act on
// the player, step the clock with schritte(), then compare the simulator's state or its recorded
// calls with what the deck shows. Changes the desktop player would make by itself, such as another
// track or a stop, go in through spielerStand().
struct MusikDecks {
    Aufbau a;
    std::shared_ptr<SimMusikSpieler> sim = std::make_shared<SimMusikSpieler>();
    std::unique_ptr<SDJMusikApp> app;
    SoundDJPlayer* m = nullptr;
    fs::path musik;

    explicit MusikDecks(const std::string& name) : a(name) {
        musik = a.ordner / "Musik";
        fs::create_directories(musik / "Alben");
        // The simulator already runs at volume 35 before any deck uses it. Later checks depend on
        // both: releasing a deck must restore 35, and a player that was running beforehand must
        // not be quit.
        SimMusikSpieler::Stand s;
        s.laeuft = true;
        s.lautstaerke = 35;
        sim->setze(s);
        SDJMusikApp::Umgebung u;
        u.spieler = sim;
        // The lambda captures this, so the fixture must stay at its address for as long as the app
        // object can ask for the folder.
        u.musikOrdner = [this] { return std::optional<fs::path>(musik); };
        // Waiting is replaced by a no-op, so pauses requested through this hook cost no real time.
        u.schlafen = [](double) {};
        app = std::make_unique<SDJMusikApp>(u);
        // Only a raw pointer is handed over, and it has to be set before baue() creates the
        // player. Ownership stays with the app member.
        a.musikApp = app.get();
        m = &a.baue();
        m->starten();
    }
    // Members die in reverse order of declaration, which would destroy the app before the player
    // that was built with a pointer to it. Resetting both by hand turns that order round.
    ~MusikDecks() {
        a.m.reset();
        app.reset();
    }
    // A copy-protected purchase: the engine refuses it by its kind.
    fs::path geschuetzt(const std::string& name, const fs::path& ordner = {}) {
        // Without a folder the file lands inside the music folder; passing one lets a test place
        // it outside the library.
        const fs::path p = (ordner.empty() ? musik / "Alben" : ordner) / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "geschuetzt";
        return p;
    }
    // Clock steps; the player's answers arrive between them.
    void schritte(int n) {
        for (int i = 0; i < n; ++i) {
            a.schritt(1);
            app->abwarten();
        }
    }
    // Waits for outstanding work first, so that commands still under way are in the list before it
    // is compared.
    Liste aufrufe() {
        app->abwarten();
        return sim->aufrufe();
    }
    // Reads the whole state, lets f change a copy and writes it back, so fields that f leaves
    // alone keep their values.
    void spielerStand(const std::function<void(SimMusikSpieler::Stand&)>& f) {
        auto s = sim->lies();
        f(s);
        sim->setze(s);
    }
    // Compares the whole text including its argument, so "lautstaerke 35" is not satisfied by
    // "lautstaerke 3" or "lautstaerke?".
    bool enthaelt(const std::string& aufruf) {
        const auto l = aufrufe();
        return std::find(l.begin(), l.end(), aufruf) != l.end();
    }
};

} // namespace

TEST(SoundDJPlayerExtern, GeschuetzterTitelKommtAufEinMusikAppDeck) {
    MusikDecks t("extern-laden");
    auto& m = *t.m;
    m.mischer().deck(1).laden(rasterTitel(60, 120, 0, "/musik/b.wav"));
    m.mischer().deck(0).laden(rasterTitel(30, 120, 0, "/musik/vorher.wav"));
    t.a.rechnen(0.01);
    const fs::path a = t.geschuetzt("Lied A.m4p");
    m.aufDeckLegen(a, 0);
    t.a.ruhen();
    ASSERT_TRUE(m.externe()[0]);
    EXPECT_EQ(m.externe()[0]->url, a);
    EXPECT_FALSE(m.externe()[0]->gestartet);
    EXPECT_EQ(m.meldung(), T("Dieser Titel ist kopiergeschützt und läuft über die Musik-App. Drücke Play."));
    // The engine deck is checked only after 10 ms of audio have been rendered.
    t.a.rechnen(0.01);
    EXPECT_FALSE(m.mischer().deck(0).geladen()) << "the engine deck is unloaded";
    EXPECT_TRUE(m.mischer().deck(1).geladen());
    t.schritte(2);
    EXPECT_TRUE(t.aufrufe().empty()) << "nothing sounds until Play";
    EXPECT_TRUE(m.decks()[0].geladen);
    EXPECT_EQ(m.decks()[0].titel, "Lied A");
    EXPECT_FALSE(m.decks()[0].spielt);
    EXPECT_TRUE(m.deckGeladen(0));

    struct Fall {
        fs::path datei;
        int deck;
        const char* meldung;
    };
    // Each case isolates one reason for refusal. B.m4p lies in the library but targets the second
    // deck while the first holds a protected track; C.m4p targets the deck that already has one,
    // so only its folder outside the library can be the cause.
    const std::vector<Fall> faelle = {
        {t.geschuetzt("B.m4p"), 1,
         "Die Musik-App spielt nur einen Titel gleichzeitig – der andere Plattenteller nimmt normale "
         "Dateien."},
        {t.geschuetzt("C.m4p", t.a.ordner / "Downloads"), 0,
         "Diese kopiergeschützte Datei liegt nicht in deiner Musik-Mediathek. Öffne sie zuerst in der "
         "Musik-App."},
    };
    for (const auto& f : faelle) {
        m.aufDeckLegen(f.datei, f.deck);
        t.a.ruhen();
        EXPECT_EQ(m.meldung(), T(f.meldung)) << f.datei;
        EXPECT_EQ(m.externe()[0]->url, a) << "nothing changes";
        EXPECT_FALSE(m.externe()[1]);
    }
    t.a.rechnen(0.01);
    EXPECT_TRUE(m.mischer().deck(1).geladen()) << "deck B keeps its engine track";
}

TEST(SoundDJPlayerExtern, PlayStartetPausiertUndSetztFort) {
    MusikDecks t("extern-play");
    auto& m = *t.m;
    const fs::path a = t.geschuetzt("Lied.m4p");
    m.externLaden(0, a);
    m.abspielen(0);
    // The order matters: the old volume is asked for before the open request brings a new one,
    // otherwise there would be nothing to restore. 71 is 100 × cos(45°) = 70.7, rounded.
    EXPECT_EQ(t.aufrufe(), (Liste{"lautstaerke?", "oeffnen " + a.string() + " 71"}))
        << "crossfader in the middle: deck A at 71";
    t.schritte(2);
    ASSERT_EQ(m.externe()[0]->erwarteterName, "Lied");
    EXPECT_TRUE(m.deckSpielt(0));
    EXPECT_TRUE(m.decks()[0].spielt);

    m.abspielen(0);
    t.schritte(10);
    EXPECT_EQ(t.sim->lies().status, "paused");
    EXPECT_FALSE(m.deckSpielt(0));
    m.abspielen(0);
    t.schritte(10);
    EXPECT_EQ(t.sim->lies().status, "playing");
    // Over play, pause and play again the track is opened once. Resuming sends "spielen", since a
    // second open request would be a new start instead of a continuation.
    const Liste l = t.aufrufe();
    EXPECT_EQ(std::count(l.begin(), l.end(), "pause"), 1);
    EXPECT_EQ(std::count(l.begin(), l.end(), "spielen"), 1);
    EXPECT_EQ(
        std::count_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind("oeffnen", 0) == 0; }),
        1);

    // Position and length on the deck come from the player.
    t.spielerStand([](auto& s) {
        s.position = 30;
        s.dauer = 200;
    });
    t.schritte(10);
    EXPECT_EQ(m.decks()[0].position, 30);
    EXPECT_EQ(m.decks()[0].dauer, 200);
    EXPECT_EQ(m.decks()[0].rest, 170);
}

TEST(SoundDJPlayerExtern, FremderTitelOderAuslaufBeendetDasDeck) {
    struct Fall {
        std::string name;
        double dauer;
        std::function<void(SimMusikSpieler::Stand&)> danach;
        bool endet;
    };
    // A different track name ends the deck whatever the length. A stop at position 0 counts as the
    // end for a 200 s track but not for a 5 s one, and a pause on the same track never counts.
    const std::vector<Fall> faelle = {
        {"foreign track", 200, [](auto& s) { s.name = "Anderes"; }, true},
        {"short track, foreign track", 3, [](auto& s) { s.name = "Anderes"; }, true},
        {"ran out", 200,
         [](auto& s) {
             s.status = "stopped";
             s.position = 0;
         },
         true},
        {"short track stopped at 0", 5,
         [](auto& s) {
             s.status = "stopped";
             s.position = 0;
         },
         false},
        {"paused on the same track", 200, [](auto& s) { s.status = "paused"; }, false},
    };
    for (const auto& f : faelle) {
        MusikDecks t("extern-ende");
        auto& m = *t.m;
        // The length is set before Play, so the deck already knows it when the case's change
        // arrives.
        t.spielerStand([&](auto& s) { s.dauer = f.dauer; });
        m.externLaden(1, t.geschuetzt("Lied.m4p"));
        m.abspielen(1);
        t.schritte(2);
        ASSERT_EQ(m.externe()[1]->erwarteterName, "Lied") << f.name;
        EXPECT_EQ(m.externe()[1]->dauer, f.dauer) << f.name;
        // Drops the calls made while starting, so a "pause" found later must come from the
        // detected end.
        t.sim->aufrufeLeeren();
        t.spielerStand(f.danach);
        // Twenty steps are one second: enough to notice the end, but short of the release about 4
        // s after it.
        t.schritte(20);
        if (!f.endet) {
            ASSERT_TRUE(m.externe()[1]) << f.name;
            EXPECT_FALSE(m.externe()[1]->beendet) << f.name;
            continue;
        }
        ASSERT_TRUE(m.externe()[1]) << f.name << ": released only about 4 s later";
        EXPECT_TRUE(m.externe()[1]->beendet) << f.name;
        EXPECT_TRUE(t.enthaelt("pause")) << f.name;
        EXPECT_EQ(m.decks()[1].position, m.decks()[1].dauer) << f.name;
        t.sim->aufrufeLeeren();
        // Another 4.5 s carries the deck past its release. The list was cleared just before, so
        // the restored volume must belong to that release.
        t.schritte(90);
        EXPECT_FALSE(m.externe()[1]) << f.name;
        EXPECT_TRUE(t.enthaelt("lautstaerke 35")) << f.name << ": let go of, its volume given back";
        EXPECT_FALSE(t.enthaelt("beenden")) << f.name << ": it ran before, so it keeps running";
    }
}

TEST(SoundDJPlayerExtern, LautstaerkeFolgtCrossfaderKanalUndMaster) {
    MusikDecks t("extern-laut");
    auto& m = *t.m;
    struct Fall {
        double crossfader, kanal, master;
        int a, b;
    };
    // The expected values follow an equal-power curve: 100 × cos or sin of crossfader × 90°, times
    // channel and master, rounded. At 0.25 that gives 92 and 38; at 0.5 with channel 1.5 and
    // master 2 it gives 70.7 × 3 = 212, so results above 100 are not capped here.
    const std::vector<Fall> faelle = {
        {0, 1, 1, 100, 0},     {0.25, 1, 1, 92, 38}, {0.5, 1, 1, 71, 71},     {1, 1, 1, 0, 100},
        {0.5, 0.5, 1, 35, 35}, {0, 1, 1.5, 150, 0},  {0.5, 1.5, 2, 212, 212}, {0, 0, 1, 0, 0},
    };
    for (const auto& f : faelle) {
        m.crossfader = f.crossfader;
        m.kanalLaut = {f.kanal, f.kanal};
        m.master = f.master;
        EXPECT_EQ(m.externLautstaerke(0), f.a) << f.crossfader << " " << f.kanal << " " << f.master;
        EXPECT_EQ(m.externLautstaerke(1), f.b) << f.crossfader << " " << f.kanal << " " << f.master;
    }

    m.kanalLaut = {1.0, 1.0};
    m.master = 1.0;
    m.crossfader = 0.0;
    m.externLaden(0, t.geschuetzt("Lied.m4p"));
    m.abspielen(0);
    t.schritte(3);
    EXPECT_EQ(t.sim->lies().lautstaerke, 100);
    // Moves the crossfader by 0.1 per clock step. At 0.9 the volume is still about 16, so only the
    // last step reaches 0.
    for (int i = 1; i <= 10; ++i) {
        m.crossfader = i / 10.0;
        t.schritte(1);
    }
    EXPECT_EQ(t.sim->lies().lautstaerke, 0);
    const Liste l = t.aufrufe();
    EXPECT_EQ(std::count(l.begin(), l.end(), "lautstaerke 0"), 1) << "sent only when it changed";
}

TEST(SoundDJPlayerExtern, UeberblendenVomMusikAppDeckZumMotor) {
    MusikDecks t("extern-blende");
    auto& m = *t.m;
    m.mischer().deck(0).laden(rasterTitel(60, 120, 0, "/musik/a.wav"));
    t.a.rechnen(0.01);
    m.externLaden(1, t.geschuetzt("Lied.m4p"));

    // Both decks are loaded but neither plays, so there is no side to fade from and the request is
    // refused.
    m.uebergangJetzt();
    EXPECT_EQ(m.meldung(), T("Es spielt gerade nichts – starte erst einen Titel."));
    EXPECT_EQ(m.crossfader(), 0.5) << "nothing else changes";
    EXPECT_FALSE(m.fadeZeitgeber);

    m.abspielen(1);
    t.schritte(2);
    ASSERT_TRUE(m.deckSpielt(1));
    m.uebergangJetzt();
    // The crossfader jumps from the middle to the playing deck's side, so the fade starts fully on
    // the music player.
    EXPECT_EQ(m.crossfader(), 1.0);
    EXPECT_EQ(m.meldung(), std::nullopt);
    t.a.rechnen(0.01);
    EXPECT_TRUE(m.mischer().deck(0).spielt()) << "the engine deck starts";
    std::vector<double> verlauf;
    // The limit of 165 lies just above the expected 160 steps (8 s / 0.05 s), so a fade that never
    // finishes fails the checks instead of hanging.
    for (int i = 0; i < 165 && m.fadeZeitgeber; ++i) {
        t.schritte(1);
        verlauf.push_back(m.crossfader());
    }
    EXPECT_FALSE(m.fadeZeitgeber);
    EXPECT_GE(verlauf.size(), 160u);
    EXPECT_LE(verlauf.size(), 161u) << "8 seconds in steps of 0.05 s";
    // Index 79 is the 80th of 160 steps, halfway through a linear fade from 1 to 0. The reversed
    // sort check below proves the value never rises on the way.
    EXPECT_NEAR(verlauf[79], 0.5, 0.01);
    EXPECT_TRUE(std::is_sorted(verlauf.rbegin(), verlauf.rend()));
    EXPECT_EQ(m.crossfader(), 0.0);
    EXPECT_EQ(t.sim->lies().status, "paused") << "then the music player is paused";
    EXPECT_TRUE(m.mischer().deck(0).spielt());
}

TEST(SoundDJPlayerExtern, OhneStartZweiWiederholungen) {
    MusikDecks t("extern-wieder");
    auto& m = *t.m;
    // The simulator accepts the open request but does not begin to play, which is what triggers
    // the repeats.
    t.sim->spieltBeimOeffnen(false);
    const fs::path a = t.geschuetzt("Lied.m4p");
    m.externLaden(0, a);
    m.abspielen(0);
    // 300 steps are 15 s. A third repeat would fall due after a little over 12 s, so the count of
    // 3 also proves that the repeats stop.
    t.schritte(20 * 15);
    const Liste l = t.aufrufe();
    EXPECT_EQ(std::count(l.begin(), l.end(), "oeffnen " + a.string() + " 71"), 3)
        << "the first request and two repeats, each after more than 4 s";
    EXPECT_EQ(m.externe()[0]->versuche, 2);
    EXPECT_TRUE(m.externe()[0]->gestartet);
}

TEST(SoundDJPlayerExtern, TransportAufDemMusikAppDeck) {
    MusikDecks t("extern-transport");
    auto& m = *t.m;
    t.spielerStand([](auto& s) { s.dauer = 200; });
    m.externLaden(0, t.geschuetzt("Lied.m4p"));
    m.abspielen(0);
    t.schritte(2);
    t.sim->aufrufeLeeren();

    // The jump takes a fraction of the length: 0.25 × 200 s = 50 s. It needs the length reported
    // during the two steps above.
    m.springe(0, 0.25);
    m.cue(0);
    EXPECT_EQ(t.aufrufe(), (Liste{"springe 50", "springe 0", "pause"}));
    EXPECT_EQ(m.cueSekunden(0), std::nullopt);
    t.schritte(10);
    EXPECT_FALSE(m.deckSpielt(0));

    const auto tempo = m.mischer().deck(1).tempoIst();
    // Sync is asked of the engine deck while its counterpart is the music player's; the refusal
    // must leave the engine deck's tempo untouched.
    m.synchronisieren(1);
    EXPECT_EQ(m.meldung(), T("Kein Tempoabgleich mit einem Titel aus der Musik-App."));
    EXPECT_EQ(m.mischer().deck(1).tempoIst(), tempo);

    m.abspielen(0);
    t.schritte(10);
    ASSERT_TRUE(m.deckSpielt(0));
    EXPECT_TRUE(m.spieltIrgendwas());
    t.sim->aufrufeLeeren();
    m.alleAnhalten();
    EXPECT_EQ(t.aufrufe(), (Liste{"pause"}));
    t.schritte(10);
    EXPECT_FALSE(m.spieltIrgendwas());
}

TEST(SoundDJPlayerExtern, MotorTitelLoestDasMusikAppDeckAb) {
    MusikDecks t("extern-ab");
    auto& m = *t.m;
    m.externLaden(0, t.geschuetzt("Lied.m4p"));
    m.abspielen(0);
    t.schritte(2);
    // Clears the calls from starting, so the volume 35 found below can only come from handing the
    // deck over to the engine track.
    t.sim->aufrufeLeeren();
    m.alleAnhalten();
    m.aufDeckLegen(t.a.wav("normal.wav"), 0);
    t.a.ruhen();
    EXPECT_FALSE(m.externe()[0]);
    t.a.rechnen(0.01);
    EXPECT_TRUE(m.mischer().deck(0).geladen());
    EXPECT_TRUE(t.enthaelt("lautstaerke 35")) << "the music player is let go of";
    t.schritte(1);
    EXPECT_EQ(m.decks()[0].titel, "normal");
}

TEST(SoundDJPlayerExtern, FehlerDesSpielersInDerStatuszeile) {
    MusikDecks t("extern-fehler");
    auto& m = *t.m;
    m.externLaden(0, t.geschuetzt("Lied.m4p"));
    const auto nein = MusikAntwort::fehlerArt(MusikAntwort::Art::verweigert);
    // Several refusals are queued because starting alone already makes two requests, the volume
    // query and the open.
    t.sim->fehlerFolge({nein, nein, nein, nein, nein, nein});
    m.abspielen(0);
    // Called only for its wait: the refusal has to arrive before the next clock step can show it.
    t.aufrufe();
    t.schritte(1);
    EXPECT_EQ(m.meldung(), T(SDJMusikApp::textVerweigert));
    t.schritte(20);
    EXPECT_EQ(m.meldung(), T(SDJMusikApp::textVerweigert)) << "shown once, it stays";
}
