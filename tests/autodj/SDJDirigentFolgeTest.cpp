// Which track the conductor takes next on the fake model: never one the set
// has played, never one a deck holds, and the set goes on when tracks end.
#include "tests/autodj/DirigentTestHilfe.h"

#include "main/einstellungen/SoundSprache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const bool deutsch = (SoundSprache::setzeAktuell("de"), true);

// A 60 s track at 120 bpm from the file url.
std::shared_ptr<SPlayerTitel> titel(const std::string& url) {
    auto t = neuerTitel(url, 120, 60);
    t->url = url;
    return t;
}

std::vector<std::string> geladeneUrls(const FakeModell& m, int deck) {
    std::vector<std::string> u;
    for (const auto& l : m.ladungen)
        if (l.deck == deck) u.push_back(l.url);
    return u;
}

// Deck A played /m/a1 and the user crossfaded by hand to deck B, which plays
// /m/b2; none of it through the lists' places. Switched on, the conductor
// takes the plan's next unplayed track for deck A, never /m/a1 again; a
// played track still running crossfaded away is stopped for it, one still
// to be heard is left until it can no longer be heard.
TEST(SDJDirigentFolge, NachUeberblendenVonHandKommtDerNaechsteUngespielte) {
    struct Fall {
        const char* name;
        bool aSpieltNoch;
        double crossfader;
        bool laedt; // deck A gets the next track now
    };
    const Fall faelle[] = {
        {"A steht", false, 1.0, true},
        {"A läuft stumm weiter", true, 1.0, true},
        {"A noch zu hören", true, 0.7, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        DirigentAufbau a;
        a.m->listen[0] = {"/m/a1", "/m/a3"};
        a.m->listen[1] = {"/m/b2", "/m/b4"};
        a.m->decks[0].geladen = a.m->decks[0].spielt = true;
        a.m->decks[0].titel = titel("/m/a1");
        a.m->decks[0].bpm = 120;
        a.m->decks[0].sek = 50;
        a.d->tick(); // off: the clock still notes what is heard
        a.m->decks[1].geladen = a.m->decks[1].spielt = true;
        a.m->decks[1].titel = titel("/m/b2");
        a.m->decks[1].bpm = 120;
        a.m->decks[1].sek = 10;
        a.m->fuehrend_ = 1;
        a.m->cfStand = f.crossfader;
        a.m->decks[0].spielt = f.aSpieltNoch;
        a.d->tick();

        a.d->kiAenderung(true);
        a.d->tick();
        EXPECT_FALSE(a.d->plan()) << "no plan into the played track";
        if (!f.laedt) {
            EXPECT_TRUE(a.m->ladungen.empty());
            EXPECT_EQ(a.m->decks[0].pausen, 0) << "a track still heard is not cut off";
            // Crossfaded away: now it is stopped and replaced.
            a.m->cfStand = 1.0;
            a.d->tick();
        }
        EXPECT_EQ(geladeneUrls(*a.m, 0), std::vector<std::string>{"/m/a3"});
        EXPECT_EQ(a.m->decks[0].pausen, f.aSpieltNoch ? 1 : 0);
        EXPECT_FALSE(a.m->decks[0].spielt);
        ASSERT_EQ(a.m->ladungen.size(), 1u);
        a.m->ladenFertig(titel("/m/a3"));
        a.d->tick();
        ASSERT_TRUE(a.d->plan()) << "the next transition goes into the new track";
        EXPECT_EQ(a.m->decks[1].starts, 0) << "the playing deck is left alone";
    }
}

// The search passes over what the set has heard and what a deck holds;
// only when repeat starts the lists over may a heard track come again, but
// never the one playing.
TEST(SDJDirigentFolge, SucheUeberspringtGehoertesUndAufgelegtes) {
    struct Fall {
        const char* name;
        bool wiederholen;
        std::vector<std::string> erwartet; // the loads for the mixer, in order
    };
    const Fall faelle[] = {
        {"ohne Wiederholen", false, {"/m/x4"}},
        {"mit Wiederholen", true, {"/m/x4", "/m/x2"}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        DirigentAufbau a;
        a.m->wiederhol = f.wiederholen;
        a.m->listen[0] = {"/m/x1", "/m/x2", "/m/x3", "/m/x4"};
        // x1 and x2 were heard, x3 lies on deck B (not heard yet).
        for (const char* url : {"/m/x1", "/m/x2"}) {
            a.m->decks[0].geladen = a.m->decks[0].spielt = true;
            a.m->decks[0].titel = titel(url);
            a.d->tick();
        }
        a.m->decks[0].titel = titel("/m/x1"); // playing again, loaded by hand
        a.d->tick();
        a.m->decks[1].geladen = true;
        a.m->decks[1].titel = titel("/m/x3");
        a.d->kiAenderung(true);
        a.d->tick();
        std::vector<std::string> genommen;
        // Twice: the mixer takes each prepared track before it asks again.
        for (int i = 0; i < 2; ++i) {
            a.m->naechster = false;
            a.d->freiesDeck(1);
            if (a.m->ladungen.empty()) break;
            genommen.push_back(a.m->ladungen.front().url);
            a.m->ladenFertig(nullptr);
        }
        EXPECT_EQ(genommen, f.erwartet);
        if (!f.wiederholen) {
            ASSERT_FALSE(a.m->meldungen.empty());
            EXPECT_EQ(a.m->meldungen.back(), "Die Playlisten sind zu Ende.");
        }
    }
}

// Both decks ran out with nothing playing (a truncated track, a very short
// one): both get the next tracks, the deck beside the last one heard first,
// and the set goes on with the track it took; a pause by hand in the middle
// of a track is left alone.
TEST(SDJDirigentFolge, SetGehtNachDemEndeBeiderDecksWeiter) {
    struct Fall {
        const char* name;
        bool leadZuEnde;
        std::vector<std::string> erwartetA, erwartetB; // loads onto the decks
        int startet;                                   // −1 none
    };
    const Fall faelle[] = {
        {"beide zu Ende", true, {"/m/a3"}, {"/m/b4"}, 1},
        {"angehalten von Hand", false, {}, {"/m/b4"}, -1},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        DirigentAufbau a;
        a.m->wiederhol = false;
        a.m->listen[0] = {"/m/a1", "/m/a3"};
        a.m->listen[1] = {"/m/b2", "/m/b4"};
        a.m->markiere(0, 0);
        a.m->markiere(1, 0);
        a.m->decks[0].geladen = a.m->decks[0].spielt = true;
        a.m->decks[0].titel = titel("/m/a1");
        a.m->decks[1].geladen = true;
        a.m->decks[1].titel = titel("/m/b2");
        a.d->kiAenderung(true);
        a.d->tick();
        ASSERT_TRUE(a.m->ladungen.empty());
        // B's start ran straight into its end (a start point past a
        // truncated file's end), then A ended too, or was paused by hand.
        a.m->decks[1].zuEnde = true;
        a.m->decks[0].spielt = false;
        a.m->decks[0].zuEnde = f.leadZuEnde;
        a.d->tick();
        EXPECT_EQ(geladeneUrls(*a.m, 0), f.erwartetA);
        EXPECT_EQ(geladeneUrls(*a.m, 1), f.erwartetB);
        while (!a.m->ladungen.empty())
            a.m->ladenFertig(titel(a.m->ladungen.front().url));
        a.d->tick();
        a.d->tick();
        EXPECT_EQ(a.m->decks[0].starts, 0);
        EXPECT_EQ(a.m->decks[1].starts, f.startet == 1 ? 1 : 0);
        if (f.startet == 1) {
            ASSERT_TRUE(a.m->decks[1].titel);
            EXPECT_EQ(a.m->decks[1].titel->url, std::filesystem::path("/m/b4"));
            EXPECT_TRUE(a.m->decks[1].spielt);
            ASSERT_FALSE(a.m->crossfader.empty());
            EXPECT_EQ(a.m->crossfader.back(), 1.0);
            EXPECT_TRUE(a.m->decks[0].geladen) << "the lead's next track waits on its deck";
        }
    }
}

} // namespace
