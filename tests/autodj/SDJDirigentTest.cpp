/*
 * Exercises SDJDirigent, the automatic DJ that loads two decks, plans a transition and hands it
 * over or runs it itself. The tests share a pattern: fill a DirigentAufbau with deck state and
 * playlists, call kiAenderung(true), then move deck positions or the test clock by hand and call
 * tick(), and read back the recorded loads, messages, pads and planned starts. Pending loads are
 * answered explicitly through ladenFertig, so nothing runs in the background. Order matters,
 * because switching on reads the decks at once and a tick sees what was set before it. The
 * language setting is shared by the whole process, so tests that change it set it back to German.
 */
#include "tests/autodj/DirigentTestHilfe.h"

#include "main/einstellungen/SoundSprache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Frames per second, used to turn frame positions into seconds and back: 22050 frames are 0.5 s,
// which is one beat at 120 bpm.
constexpr double fs = 44100;

// The expected texts are the German ones.
const bool deutsch = (SoundSprache::setzeAktuell("de"), true);

// ---------------------------------------------------------------- texts and summaries

TEST(SDJDirigent, StilTitelDeutschUndEnglisch) {
    // The English text is nullptr where no English wording is pinned; those styles are still
    // compared with the translation of their German text in the second loop.
    struct Fall {
        SDJStil stil;
        const char* de;
        const char* en;
    };
    const Fall faelle[] = {
        {SDJStil::ueberblenden, "langes Überblenden", "long crossfade"},
        {SDJStil::bassTausch, "Bass-Tausch", nullptr},
        {SDJStil::filter, "Filter-Übergang", nullptr},
        {SDJStil::echoOut, "Echo-Ausklang", nullptr},
        {SDJStil::rollAufbau, "Beat-Roll-Aufbau", nullptr},
        {SDJStil::gateAufbau, "Gate-Aufbau", nullptr},
        {SDJStil::bremse, "Vinyl-Bremse", nullptr},
        {SDJStil::stimmen, "Stimmen-Übergang (nur die Stimme bleibt)",
         "Voice transition (only the voice stays)"},
        {SDJStil::mashup, "Mashup (Gesang des alten Liedes über dem neuen)",
         "Mashup (vocals of the old song over the new one)"},
    };
    SoundSprache::setzeAktuell("de");
    // The German titles must match literally, since the same strings serve as the lookup keys for
    // T in the next loop.
    for (const Fall& f : faelle)
        EXPECT_EQ(SDJDirigent::stilTitel(f.stil), f.de);
    SoundSprache::setzeAktuell("en");
    // T translates into the language that is current at the call, so this loop has to stand after
    // the switch to English.
    for (const Fall& f : faelle)
        EXPECT_EQ(SDJDirigent::stilTitel(f.stil), T(f.de));
    // The comparison with T would also hold if T handed its key back unchanged. The three literal
    // English texts pin real translations.
    for (const Fall& f : faelle) {
        if (f.en) {
            EXPECT_EQ(SDJDirigent::stilTitel(f.stil), f.en);
        }
    }
    // Later tests compare German literals. Without this line they would see English texts when
    // they run in the same process.
    SoundSprache::setzeAktuell("de");
}

TEST(SDJDirigent, PlanZeile) {
    SoundSprache::setzeAktuell("de");
    // The start of 83.9 s is cut to whole seconds, not rounded: 83.9 − 60 = 23.9 gives 1:23. The
    // old title's name, "egal", does not appear in the line.
    SDJUebergang p{SDJStil::bassTausch, 83.9, 10, 16, 0, {}, ""};
    EXPECT_EQ(SDJDirigent::beschreibung(p, "egal", "Küstenlicht"),
              "Nächster Übergang bei 1:23: Bass-Tausch (16 Schläge) → Küstenlicht");
    // A start that is not a number must give the placeholder –:–– instead of digits; the rest of
    // the line is built as usual.
    p.startA = std::nan("");
    p.stil = SDJStil::bremse;
    p.schlaege = 2;
    EXPECT_EQ(SDJDirigent::beschreibung(p, "", "B"),
              "Nächster Übergang bei –:––: Vinyl-Bremse (2 Schläge) → B");
    SoundSprache::setzeAktuell("en");
    // 178 s are 2 × 60 + 58, hence 2:58 in the expected text.
    p.startA = 178;
    p.stil = SDJStil::bassTausch;
    p.schlaege = 16;
    // Placeholders inside a name stay as they are.
    EXPECT_EQ(SDJDirigent::beschreibung(p, "", "%d %@"),
              "Next transition at 2:58: " + SDJDirigent::stilTitel(SDJStil::bassTausch) +
                  " (16 beats) → %d %@");
    SoundSprache::setzeAktuell("de");
}

TEST(SDJDirigent, MotorSchlaege) {
    struct Fall {
        std::int64_t plan, motor;
    };
    // A planned length goes to the nearest of 8, 16 and 32 beats, and a tie goes to the shorter
    // one. 12 lies 4 away from both 8 and 16 and becomes 8; 24 becomes 16; 25 is 7 away from 32
    // but 9 from 16 and becomes 32. Values outside the range end at its edge: 2 gives 8, 48 gives
    // 32.
    for (const Fall& f : {Fall{12, 8}, Fall{24, 16}, Fall{4, 8}, Fall{48, 32}, Fall{2, 8}, Fall{8, 8},
                          Fall{16, 16}, Fall{32, 32}, Fall{20, 16}, Fall{25, 32}, Fall{24, 16}})
        EXPECT_EQ(SDJDirigent::motorSchlaege(f.plan), f.motor) << f.plan;
}

TEST(SDJDirigent, InfoOhneRaster) {
    // A tempo of 0 stands for a track without a beat grid. Bar energies, sections, climax and
    // outro then stay empty, while the anchor (frame 1000) and the duration are still passed on in
    // seconds.
    auto t = neuerTitel("frei", 0, 60, 1000);
    const SDJTitelInfo i = SDJDirigent::info(*t);
    EXPECT_TRUE(i.energie.empty());
    EXPECT_TRUE(i.abschnitte.empty());
    EXPECT_FALSE(i.sicher);
    EXPECT_FALSE(i.hoehepunkt);
    EXPECT_FALSE(i.ausklang);
    EXPECT_DOUBLE_EQ(i.anker, 1000 / fs);
    EXPECT_DOUBLE_EQ(i.dauer, 60);
    EXPECT_FALSE(i.tonartPasstZuNachfolger);
    EXPECT_FALSE(i.stemsBereit);
}

TEST(SDJDirigent, InfoMitRaster) {
    // 120 bpm: a bar of 2 s; 60 s hold 30 bars from frame 0. The overview gets
    // louder bar by bar, so the last bar is the loudest.
    auto t = neuerTitel("raster", 120, 60, 0, 0.6f);
    for (std::size_t j = 0; j < 1500; ++j) {
        // The integer division j / 50 numbers the bars 0 to 29, so the peak climbs in steps from
        // 1/30 in the first bar to 30/30 in the last.
        t->welleMax[j] = static_cast<float>(j / 50 + 1) / 30.0f; // 50 columns per bar
        t->welleMin[j] = -0.01f;
    }
    // The first downbeat sits one beat after the anchor frame. That moves the bar lines by 0.5 s
    // and costs the incomplete last bar.
    t->eins = 1;
    t->abschnitte = {8, 64};
    t->hochSchlag = 32;
    // A beat of −1 means that no outro was found; it must come out as an empty value and not as a
    // negative time.
    t->ausSchlag = -1;
    const SDJTitelInfo i = SDJDirigent::info(*t);
    const double periode = 22050;
    // The first downbeat is beat 1: 0.5 s; bars then end at 2.5, 4.5 … 58.5.
    EXPECT_DOUBLE_EQ(i.anker, 0.5);
    // From 0.5 s, 29 bars of 2 s reach 58.5 s. A thirtieth would end at 60.5 s, beyond the 60 s of
    // the track, and is not counted.
    ASSERT_EQ(i.energie.size(), 29u);
    // The energies are scaled so that the loudest bar gets 1.
    EXPECT_FLOAT_EQ(*std::max_element(i.energie.begin(), i.energie.end()), 1.0f);
    for (std::size_t k = 1; k < i.energie.size(); ++k)
        EXPECT_GE(i.energie[k], i.energie[k - 1]);
    EXPECT_TRUE(i.sicher);
    EXPECT_DOUBLE_EQ(i.bpm, 120);
    ASSERT_EQ(i.abschnitte.size(), 2u);
    // Sections and climax are counted in beats from the anchor frame, not from the first downbeat:
    // beat 8 lies at 8 × 0.5 = 4 s, not at 4.5 s.
    EXPECT_DOUBLE_EQ(i.abschnitte[0], 8 * periode / fs);
    EXPECT_DOUBLE_EQ(i.abschnitte[1], 64 * periode / fs);
    EXPECT_DOUBLE_EQ(*i.hoehepunkt, 32 * periode / fs);
    EXPECT_FALSE(i.ausklang);

    // From frame 0 the track holds exactly 30 bars.
    t->eins = 0;
    const SDJTitelInfo j = SDJDirigent::info(*t);
    ASSERT_EQ(j.energie.size(), 30u);
    EXPECT_FLOAT_EQ(j.energie.back(), 1.0f);
    EXPECT_FLOAT_EQ(j.energie.front(), 1.0f / 30.0f);

    // A grid the analysis is unsure of is no reliable grid.
    t->sicherheit = 0.4f;
    EXPECT_FALSE(SDJDirigent::info(*t).sicher);
}

// ---------------------------------------------------------------- switching on and off

TEST(SDJDirigent, EinschaltenOhneTitel) {
    // With both playlists empty and no deck loaded, switching on must undo itself: a message goes
    // out, kiDJ is reported as off, automix stays off and no load is requested.
    DirigentAufbau a;
    a.d->kiAenderung(true);
    ASSERT_EQ(a.m->meldungen.size(), 1u);
    EXPECT_EQ(a.m->meldungen[0], "Bitte zuerst Titel in eine Playliste ziehen.");
    EXPECT_EQ(a.m->kiDJ, false);
    EXPECT_FALSE(a.d->an());
    EXPECT_FALSE(a.m->automixAn);
    EXPECT_EQ(a.m->automixSchlaege, 16);
    EXPECT_TRUE(a.m->ladungen.empty());
}

TEST(SDJDirigent, EinschaltenLaedtDeckAUndSpieltEs) {
    DirigentAufbau a;
    a.m->listen[0] = {"/m/a1.flac", "/m/a2.flac"};
    a.m->listen[1] = {"/m/b1.flac"};
    // Switching on requests a single load, the one for deck A. Deck B has to wait until that load
    // is answered.
    a.d->kiAenderung(true);
    EXPECT_TRUE(a.m->automixAn);
    EXPECT_EQ(a.m->automixSchlaege, 16);
    ASSERT_EQ(a.m->ladungen.size(), 1u);
    EXPECT_EQ(a.m->ladungen[0].deck, 0);
    EXPECT_EQ(a.m->ladungen[0].url, "/m/a1.flac");
    EXPECT_EQ(a.m->ladungen[0].seite, 0);
    EXPECT_EQ(a.m->ladungen[0].index, 0);
    EXPECT_TRUE(a.d->laedt(0));

    // Answering the load takes it off the recorded list and starts deck A with the crossfader at
    // 0.0, deck A's end. The request for deck B follows from the same call, without a tick, so it
    // is the one entry left.
    a.m->ladenFertig(testTitel("a1", 120, 60));
    EXPECT_FALSE(a.d->laedt(0));
    EXPECT_TRUE(a.m->decks[0].spielt);
    EXPECT_EQ(a.m->crossfader, std::vector<double>{0.0});
    // Deck B searches its own (right) list first.
    ASSERT_EQ(a.m->ladungen.size(), 1u);
    EXPECT_EQ(a.m->ladungen[0].deck, 1);
    EXPECT_EQ(a.m->ladungen[0].url, "/m/b1.flac");
    EXPECT_TRUE(a.d->laedt(1));
}

// What switching on does when decks already hold tracks: it fills an empty deck and starts deck A
// only if A is loaded and neither deck plays. "A steht, B leer" does both, starting A and loading
// into deck 1.
TEST(SDJDirigent, EinschaltenMitBelegtenDecks) {
    struct Fall {
        const char* name;
        bool aGeladen, aSpielt, bGeladen, bSpielt;
        int vorbereitet; // the deck loaded next (−1: none)
        bool aStartet;
    };
    const Fall faelle[] = {
        {"B spielt, A leer", false, false, true, true, 0, false},
        {"A steht, B leer", true, false, false, false, 1, true},
        {"A spielt, B leer", true, true, false, false, 1, false},
        {"beide geladen, keins spielt", true, false, true, false, -1, true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        DirigentAufbau a;
        a.m->listen[0] = {"/m/x.flac"};
        a.m->listen[1] = {"/m/y.flac"};
        a.m->decks[0].geladen = f.aGeladen;
        a.m->decks[0].spielt = f.aSpielt;
        // A position in mid-track shows up an unwanted jump: had deck A been cued before its
        // start, it would no longer stand at 42 s.
        a.m->decks[0].sek = 42;
        a.m->decks[1].geladen = f.bGeladen;
        a.m->decks[1].spielt = f.bSpielt;
        a.d->kiAenderung(true);
        if (f.vorbereitet < 0) {
            EXPECT_TRUE(a.m->ladungen.empty());
        } else {
            ASSERT_EQ(a.m->ladungen.size(), 1u);
            EXPECT_EQ(a.m->ladungen[0].deck, f.vorbereitet);
        }
        EXPECT_EQ(a.m->decks[0].starts, f.aStartet ? 1 : 0);
        // Plays on from where it stands: no cue, no crossfader.
        EXPECT_EQ(a.m->decks[0].cues, 0);
        EXPECT_DOUBLE_EQ(a.m->decks[0].sek, 42);
        EXPECT_TRUE(a.m->crossfader.empty());
        EXPECT_EQ(a.m->decks[1].starts, 0);
    }
}

TEST(SDJDirigent, AusschaltenBeendetEinwurfUndZwischenspiele) {
    DirigentAufbau a;
    a.m->decks[0].geladen = a.m->decks[0].spielt = true;
    a.m->decks[1].geladen = true;
    a.d->kiAenderung(true);
    // Set after switching on, so that the one counted end belongs to the switch-off below.
    a.deko->aktiv = true;
    a.d->kiAenderung(false);
    EXPECT_EQ(a.deko->beendet, 1);
    EXPECT_EQ(a.m->griffeBeendet, 1);
    EXPECT_FALSE(a.m->automixAn);
    EXPECT_EQ(a.m->automixSchlaege, 16);
    // Pads switched on by hand stay on.
    EXPECT_TRUE(a.m->padSchalter.empty());
}

TEST(SDJDirigent, ShowAbbrechen) {
    DirigentAufbau a;
    // The return value tells whether there was something to cancel. With no drop-in active it is
    // false, and the drop-in side must not get an end call either.
    EXPECT_FALSE(a.d->showAbbrechen());
    EXPECT_EQ(a.deko->beendet, 0);
    a.deko->aktiv = true;
    EXPECT_TRUE(a.d->showAbbrechen());
    EXPECT_EQ(a.deko->beendet, 1);
    DirigentAufbau ohne(false, false);
    EXPECT_FALSE(ohne.d->showAbbrechen());
}

// ---------------------------------------------------------------- track succession

TEST(SDJDirigent, TitelSuche) {
    // One search for the next title. The two optional positions give the entry running in the left
    // and the right list, and an empty one makes the search begin at the top. The expected side
    // and index stay empty for a queued title, since it comes from neither list.
    struct Fall {
        const char* name;
        int deck;
        std::vector<std::string> links, rechts;
        std::optional<int> laeuftLinks, laeuftRechts;
        std::vector<std::string> vorgemerkt;
        bool wiederholen;
        std::string url; // empty: none
        std::optional<int> seite, index;
        bool hinweis;
    };
    // The order of the search is queue, own list after its running entry, other list after its
    // running entry, then from the top if repeat is on. In "letzte Stelle" the left list ends at
    // its running index 1, so the right list goes on after index 0 with /r1.mp3. In "von vorn"
    // both lists are used up and deck B returns to /r0.mp3. "alles geschützt" has repeat on and
    // must still come to an end.
    const Fall faelle[] = {
        {"vorgemerkt zuerst", 1, {"/l0.mp3"}, {"/r0.mp3"}, {}, {}, {"/v.mp3"}, true, "/v.mp3", {}, {}, false},
        {"Deck B sucht rechts zuerst", 1, {"/l0.mp3"}, {"/r0.mp3"}, {}, {}, {}, true, "/r0.mp3", 1, 0, false},
        {"Deck A sucht links zuerst", 0, {"/l0.mp3"}, {"/r0.mp3"}, {}, {}, {}, true, "/l0.mp3", 0, 0, false},
        {"nach der laufenden Stelle",
         0,
         {"/l0.mp3", "/l1.mp3", "/l2.mp3"},
         {},
         1,
         {},
         {},
         true,
         "/l2.mp3",
         0,
         2,
         false},
        {"letzte Stelle: andere Seite",
         0,
         {"/l0.mp3", "/l1.mp3"},
         {"/r0.mp3", "/r1.mp3"},
         1,
         0,
         {},
         true,
         "/r1.mp3",
         1,
         1,
         false},
        {"M4P übersprungen", 0, {"/a/x.M4P", "/a/y.mp3"}, {}, {}, {}, {}, true, "/a/y.mp3", 0, 1, true},
        {"von vorn mit Wiederholen",
         1,
         {"/l0.mp3"},
         {"/r0.mp3", "/r1.mp3"},
         0,
         1,
         {},
         true,
         "/r0.mp3",
         1,
         0,
         false},
        {"zu Ende ohne Wiederholen", 1, {"/l0.mp3"}, {"/r0.mp3"}, 0, 0, {}, false, "", {}, {}, false},
        {"alles geschützt", 0, {"/a.m4p", "/b.m4p"}, {"/c.m4p"}, {}, {}, {}, true, "", {}, {}, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        DirigentAufbau a;
        a.m->listen = {f.links, f.rechts};
        a.m->laeuft = {f.laeuftLinks, f.laeuftRechts};
        a.m->vorgemerkt.assign(f.vorgemerkt.begin(), f.vorgemerkt.end());
        a.m->wiederhol = f.wiederholen;
        // The other deck plays, so switching on only prepares this one.
        a.m->decks[static_cast<std::size_t>(1 - f.deck)].geladen = true;
        a.m->decks[static_cast<std::size_t>(1 - f.deck)].spielt = true;
        a.d->kiAenderung(true);
        // An empty url stands for a search without result. It has to report the end of the
        // playlists and must leave the deck unlocked, or no later load could reach it.
        if (f.url.empty()) {
            EXPECT_TRUE(a.m->ladungen.empty());
            ASSERT_FALSE(a.m->meldungen.empty());
            EXPECT_EQ(a.m->meldungen.back(), "Die Playlisten sind zu Ende.");
            EXPECT_FALSE(a.d->laedt(f.deck));
            continue;
        }
        ASSERT_EQ(a.m->ladungen.size(), 1u);
        EXPECT_EQ(a.m->ladungen[0].deck, f.deck);
        EXPECT_EQ(a.m->ladungen[0].url, f.url);
        EXPECT_EQ(a.m->ladungen[0].seite, f.seite);
        EXPECT_EQ(a.m->ladungen[0].index, f.index);
        EXPECT_TRUE(a.d->laedt(f.deck));
        EXPECT_EQ(!a.m->meldungen.empty(), f.hinweis);
        if (f.hinweis) {
            // rfind with start position 0 can match at the beginning only, which makes this a
            // prefix test; the wording after it is left open.
            EXPECT_EQ(a.m->meldungen.back().rfind("Der KI-DJ überspringt kopiergeschützte Titel", 0), 0u);
        }
        // The flag for skipped protected titles must be down again once the search is over, also
        // in the M4P case, where the notice was given.
        EXPECT_FALSE(a.d->geschuetztUebersprungen());
        // A queued title is used up by the request itself, before its load is answered.
        if (std::string(f.name) == "vorgemerkt zuerst") {
            EXPECT_TRUE(a.m->vorgemerkt.empty());
        }
        // A load that fails still frees the deck.
        a.m->ladenFertig(nullptr);
        EXPECT_FALSE(a.d->laedt(f.deck));
    }
}

TEST(SDJDirigent, GeschuetzteUndFehlerhafteEintraegeWerdenUebersprungen) {
    DirigentAufbau a;
    a.m->listen[0] = {"/a.mp3", "/b.mp3", "/c.mp3", "/d.mp3"};
    // Either flag alone rules an entry out: /a.mp3 carries the first and /b.mp3 the second. The
    // entry at index 2 has both set but names another path, so it must not count against /c.mp3.
    a.m->eintraege[{0, 0}] = {"/a.mp3", true, false};
    a.m->eintraege[{0, 1}] = {"/b.mp3", false, true};
    a.m->eintraege[{0, 2}] = {"/anders.mp3", true, true}; // another file: no entry for this title
    a.m->decks[1].geladen = a.m->decks[1].spielt = true;
    a.d->kiAenderung(true);
    ASSERT_EQ(a.m->ladungen.size(), 1u);
    EXPECT_EQ(a.m->ladungen[0].url, "/c.mp3");
    // Two entries were skipped, but the user gets one message, not one for each.
    ASSERT_EQ(a.m->meldungen.size(), 1u);
}

TEST(SDJDirigent, FreiesDeck) {
    DirigentAufbau a;
    a.m->listen[1] = {"/r0.mp3", "/r1.mp3"};
    // Before switching on, the call must have no effect, although the right list has titles to
    // offer.
    a.d->freiesDeck(1); // off: nothing
    EXPECT_TRUE(a.m->ladungen.empty());

    // Both decks are loaded, so switching on requests nothing and the loads counted below come
    // from freiesDeck.
    a.m->decks[0].geladen = a.m->decks[0].spielt = true;
    a.m->decks[1].geladen = true;
    a.d->kiAenderung(true);
    a.m->naechster = true; // the mixer holds a next title already
    a.d->freiesDeck(1);
    EXPECT_TRUE(a.m->ladungen.empty());

    a.m->naechster = false;
    a.d->freiesDeck(1);
    ASSERT_EQ(a.m->ladungen.size(), 1u);
    // The request names deck −1 because the title goes to the mixer, yet the lock is held for deck
    // 1, as laedt(1) shows. The chosen list entry, side 1 and index 0, is marked at once.
    EXPECT_EQ(a.m->ladungen[0].deck, -1); // prepared for the mixer
    EXPECT_EQ(a.m->ladungen[0].url, "/r0.mp3");
    ASSERT_EQ(a.m->markierungen.size(), 1u);
    EXPECT_EQ(a.m->markierungen[0], (std::pair<int, std::optional<int>>{1, 0}));
    EXPECT_TRUE(a.d->laedt(1));
    // While the first load is pending a second call must not request another title; otherwise one
    // free deck would use up two entries.
    a.d->freiesDeck(1); // locked meanwhile
    EXPECT_EQ(a.m->ladungen.size(), 1u);
    a.m->ladenFertig(testTitel("r0", 120, 60));
    EXPECT_FALSE(a.d->laedt(1));
}

// ---------------------------------------------------------------- the clock

// Deck A plays a 100 s track at 120 bpm, deck B holds a 90 s track at 124 bpm.
void zweiDecks(DirigentAufbau& a, double position = 20) {
    // Deck tempo and track tempo are separate values: bpm is the effective tempo of the deck,
    // while the title keeps its own. Tests of the vocal swap change the first alone. Both decks
    // are loaded, so switching on afterwards requests no title.
    a.m->decks[0].geladen = a.m->decks[0].spielt = true;
    a.m->decks[0].titel = testTitel("Alpha", 120, 100);
    a.m->decks[0].bpm = 120;
    a.m->decks[0].sek = position;
    a.m->decks[1].geladen = true;
    a.m->decks[1].titel = testTitel("Beta", 124, 90);
    a.m->decks[1].bpm = 124;
}

TEST(SDJDirigent, MusikAppPausiertAlles) {
    DirigentAufbau a;
    zweiDecks(a);
    a.d->kiAenderung(true);
    a.d->setzeTestStil(SDJStil::bassTausch);
    a.d->tick();
    ASSERT_TRUE(a.d->plan());
    // With an external title playing, the next tick has to drop the existing plan, put up the
    // explanation and return before the drop-in step. The step count therefore stays at 1.
    a.m->extern_ = true;
    a.d->tick();
    EXPECT_FALSE(a.d->plan());
    EXPECT_EQ(a.d->planText(), T("Der KI-DJ pausiert, solange ein Titel über die Musik-App läuft – Übergänge "
                                 "machst du von Hand mit dem Übergang-Knopf."));
    EXPECT_EQ(a.deko->schritte, 1); // only the first tick ran the drop-in step
}

TEST(SDJDirigent, HandBetriebLaesstNurDenEinwurfSchritt) {
    DirigentAufbau a;
    zweiDecks(a);
    a.m->decks[1].geladen = false;
    a.m->listen[1] = {"/r.mp3"};
    a.m->hand = true;
    a.d->kiAenderung(true);
    // Switching on has requested a title for deck B even in manual mode. The failed answer frees
    // the lock, so the empty load list below shows that the tick itself asks for nothing.
    a.m->ladenFertig(nullptr); // deck B stays empty, its lock is free
    a.d->setzeTestStil(SDJStil::bassTausch);
    a.d->tick();
    EXPECT_EQ(a.deko->schritte, 1);
    EXPECT_TRUE(a.m->ladungen.empty());
    EXPECT_FALSE(a.d->plan());
}

TEST(SDJDirigent, LeerlaufStart) {
    // Which deck an idle tick starts when nothing plays. It depends on whether a tick has already
    // seen a deck play in this set, and on the lead deck's end and free flags.
    struct Fall {
        const char* name;
        bool gespielt; // a deck played before in this set
        bool leadEnde, leadFrei;
        int startet; // deck started (−1 none)
        bool leadEntladen;
    };
    // In a fresh set the lead deck starts unless it is free or at its end; then the other one
    // does. Once something has played, the other deck starts only after the lead reached its end,
    // and the lead is unloaded. A lead that stopped in mid-song must stay stopped and nothing else
    // starts.
    const Fall faelle[] = {
        {"frisch: Lead startbar", false, false, false, 0, false},
        {"frisch: Lead frei, der andere startet", false, false, true, 1, false},
        {"frisch: Lead zu Ende, nicht entladen", false, true, false, 1, false},
        {"gespielt: Lead zu Ende, weiter mit dem anderen", true, true, false, 1, true},
        {"gespielt: Lead steht mitten im Lied", true, false, false, -1, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        DirigentAufbau a;
        zweiDecks(a);
        a.m->decks[0].spielt = f.gespielt;
        a.d->kiAenderung(true);
        if (f.gespielt) a.d->tick(); // the clock sees deck A play
        a.m->decks[0].spielt = false;
        a.m->decks[0].zuEnde = f.leadEnde;
        a.m->decks[0].frei = f.leadFrei;
        // In the fresh cases switching on has already started deck A. Clearing the counter leaves
        // the starts made by the tick.
        a.m->decks[0].starts = 0;
        a.d->tick();
        EXPECT_EQ(a.m->decks[0].starts, f.startet == 0 ? 1 : 0);
        EXPECT_EQ(a.m->decks[1].starts, f.startet == 1 ? 1 : 0);
        if (f.startet >= 0) {
            // An idle start goes back to the cue point first and moves the crossfader fully to the
            // started deck, 0.0 for A and 1.0 for B. Switching on with a loaded deck does neither.
            EXPECT_EQ(a.m->decks[static_cast<std::size_t>(f.startet)].cues, 1);
            ASSERT_FALSE(a.m->crossfader.empty());
            EXPECT_EQ(a.m->crossfader.back(), f.startet == 0 ? 0.0 : 1.0);
        }
        EXPECT_EQ(a.m->decks[0].entladungen, f.leadEntladen ? 1 : 0);
    }
}

TEST(SDJDirigent, LeerlaufFuelltLeereDecks) {
    DirigentAufbau a;
    a.m->listen[0] = {"/l0.mp3"};
    a.m->listen[1] = {"/r0.mp3"};
    a.d->kiAenderung(true);
    // A failed load for deck A does not stop the chain: the request for deck B follows directly,
    // again without a tick.
    a.m->ladenFertig(nullptr); // deck A's load failed
    ASSERT_EQ(a.m->ladungen.size(), 1u);
    EXPECT_EQ(a.m->ladungen[0].deck, 1);
    a.m->ladenFertig(testTitel("r0", 120, 60));
    // B holds a track; nothing has played: the idle start plays B.
    a.d->tick();
    EXPECT_EQ(a.m->decks[1].starts, 1);
}

TEST(SDJDirigent, PlantUndZeigtDenPlan) {
    DirigentAufbau a;
    zweiDecks(a);
    a.d->kiAenderung(true);
    a.d->setzeTestStil(SDJStil::bassTausch);
    a.d->tick();
    ASSERT_TRUE(a.d->plan());
    const SDJUebergang& p = *a.d->plan();
    EXPECT_EQ(p.stil, SDJStil::bassTausch);
    EXPECT_EQ(p.schlaege, 16);
    // Without bar energies the planner mixes 4 bars before the end, on a phrase line.
    const double spaetestens = 100 - 8 - 8;
    EXPECT_LE(p.startA, spaetestens);
    EXPECT_DOUBLE_EQ(std::fmod(p.startA, 16.0), 0.0);
    EXPECT_EQ(a.d->planText(), SDJDirigent::beschreibung(p, "Alpha", "Beta"));
    // The counter rises once per planning. If it grew with the second tick, a plan would be
    // rebuilt while it is being waited for.
    EXPECT_EQ(a.deko->vorbereitet, 1);
    // A second tick plans nothing new.
    a.d->tick();
    EXPECT_EQ(a.deko->vorbereitet, 1);
}

TEST(SDJDirigent, TonartenGehenInDenPlan) {
    struct Fall {
        std::int64_t a, b;
        bool sicherA, sicherB;
        std::string zusatz;
    };
    // A remark on the keys needs a known key and a sure analysis on both sides. One unsure track,
    // or a key of −1, leaves the reason without it.
    const Fall faelle[] = {
        {0, 0, true, true, " (Tonarten passen)"},
        {0, 6, true, true, " (Tonarten passen nicht: kurze Übergänge bevorzugt)"},
        {0, 6, true, false, ""},
        {-1, 6, true, true, ""},
    };
    for (const Fall& f : faelle) {
        DirigentAufbau a;
        zweiDecks(a);
        auto alt = neuerTitel("Alpha", 120, 100);
        auto neu = neuerTitel("Beta", 124, 90);
        alt->tonart = f.a;
        alt->tonartSicher = f.sicherA;
        neu->tonart = f.b;
        neu->tonartSicher = f.sicherB;
        // The keys have to be in the titles before the first tick, because the plan and its reason
        // are made there and then kept.
        a.m->decks[0].titel = alt;
        a.m->decks[1].titel = neu;
        a.d->kiAenderung(true);
        a.d->tick();
        ASSERT_TRUE(a.d->plan());
        const std::string grund = a.d->plan()->begruendung;
        // " bei " must follow the remark directly. With an empty remark this also proves that no
        // word about keys slipped in.
        EXPECT_EQ(grund.rfind("Tempo passt: sauberer Übergang" + f.zusatz + " bei ", 0), 0u) << grund;
    }
}

TEST(SDJDirigent, ShowZusatzInDerPlanZeile) {
    struct Fall {
        bool ansage, refrain, einwurf, stems;
        std::string zusatz;
    };
    // The vocal drop-in takes the place of the chorus preview, but only with stems ready: the
    // fourth case wants both, has no stems and shows the preview; the fifth has stems and shows
    // the drop-in alone.
    const Fall faelle[] = {
        {false, false, false, false, ""},
        {true, false, false, false, " · Show: Ansage"},
        {true, true, false, false, " · Show: Ansage, Refrain-Vorschau"},
        {false, true, true, false, " · Show: Refrain-Vorschau"},
        {true, true, true, true, " · Show: Ansage, Stimmen-Einwurf"},
    };
    for (const Fall& f : faelle) {
        DirigentAufbau a;
        zweiDecks(a);
        a.deko->ansage = f.ansage;
        a.deko->refrainGewollt = f.refrain;
        a.deko->einwurf = f.einwurf;
        a.m->stems = {f.stems, f.stems};
        a.d->kiAenderung(true);
        a.d->setzeTestStil(SDJStil::filter);
        a.d->tick();
        ASSERT_TRUE(a.d->plan());
        EXPECT_EQ(a.d->planText(), SDJDirigent::beschreibung(*a.d->plan(), "", "Beta") + f.zusatz);
    }
}

TEST(SDJDirigent, ZuNaherMischpunktRueckt) {
    DirigentAufbau a;
    // Deck A's plan lands on the phrase line at 80 s, 3 s after the position.
    zweiDecks(a, 77);
    a.d->kiAenderung(true);
    a.d->setzeTestStil(SDJStil::bassTausch);
    a.d->tick();
    ASSERT_TRUE(a.d->plan());
    // Planned at 80 (3 s ahead): moved to the bar line at or after 77 + 2 + 6 × 0.5 = 82.
    EXPECT_DOUBLE_EQ(a.d->plan()->startA, 82);
}

// Deck A at 60 s with a plan at 80 s (beat 0.5 s).
void bisZumVorlauf(DirigentAufbau& a, SDJStil stil = SDJStil::bassTausch) {
    // Callers place deck A relative to the plan's startA. The default position of 60 s is far
    // enough away for this first tick to plan without handing over.
    zweiDecks(a, 60);
    a.d->kiAenderung(true);
    a.d->setzeTestStil(stil);
    a.d->tick();
    ASSERT_TRUE(a.d->plan());
}

TEST(SDJDirigent, UebergabeVierSchlaegeVorDemMischpunkt) {
    DirigentAufbau a;
    bisZumVorlauf(a);
    const double startA = a.d->plan()->startA;
    const double startB = a.d->plan()->startB;
    a.m->decks[0].sek = startA - 2.01; // just before the lead-in of 4 beats
    a.d->tick();
    EXPECT_TRUE(a.m->geplant.empty());
    // The chorus step has run twice by now, once in the helper's tick and once in this one, so it
    // belongs to the ticks that wait for the lead-in.
    EXPECT_EQ(a.deko->refrain, 2);
    a.m->decks[0].sek = startA - 2.0;
    a.d->tick();
    ASSERT_EQ(a.m->geplant.size(), 1u);
    // The plan is kept in seconds and the hand-over is made in frames: a mix point at 80 s goes
    // out as 80 × 44100 = 3528000.
    EXPECT_DOUBLE_EQ(a.m->geplant[0].startA, startA * fs);
    ASSERT_TRUE(a.m->geplant[0].startB);
    EXPECT_DOUBLE_EQ(*a.m->geplant[0].startB, startB * fs);
    EXPECT_EQ(a.m->automixArt, 1);
    EXPECT_EQ(a.m->automixSchlaege, 16);
    EXPECT_TRUE(a.d->uebergangGestartet());
    EXPECT_EQ(a.deko->ansagen, 1);
    EXPECT_EQ(a.m->griffeBeendet, 1); // interludes ended
    a.d->tick();
    EXPECT_EQ(a.m->geplant.size(), 1u); // handed over once
}

TEST(SDJDirigent, EingangsDeckWeitWegVomCue) {
    struct Fall {
        double abstand; // seconds between the incoming deck and its cue point
        bool startB;
    };
    // The planned start for deck B is passed on only while that deck still stands near its cue
    // point. 0.75 s away is near enough, 1.0 s is not, and the hand-over then goes out without a
    // start position.
    for (const Fall& f : {Fall{0, true}, Fall{0.75, true}, Fall{1.0, false}}) {
        DirigentAufbau a;
        bisZumVorlauf(a, SDJStil::filter);
        // The cue point is held in frames, the position in seconds; both stand for 10 s here
        // before the distance is added.
        a.m->decks[1].cue = 10 * fs;
        a.m->decks[1].sek = 10 + f.abstand;
        // One second before the mix point is inside the lead-in of 4 beats (2 s), so this tick
        // hands over.
        a.m->decks[0].sek = a.d->plan()->startA - 1;
        a.d->tick();
        ASSERT_EQ(a.m->geplant.size(), 1u);
        EXPECT_EQ(a.m->geplant[0].startB.has_value(), f.startB) << f.abstand;
        EXPECT_EQ(a.m->automixArt, 2);
    }
}

TEST(SDJDirigent, SpielendesDeckWirdErstAmMischpunktUebernommen) {
    DirigentAufbau a;
    bisZumVorlauf(a);
    const double startA = a.d->plan()->startA;
    // When the incoming deck already plays, the lead-in does not apply: nothing happens 1 s before
    // the mix point, and the hand-over comes at the point itself.
    a.m->decks[1].spielt = true;
    a.m->decks[0].sek = startA - 1;
    a.d->tick();
    EXPECT_TRUE(a.m->geplant.empty());
    a.m->decks[0].sek = startA;
    a.d->tick();
    EXPECT_EQ(a.m->geplant.size(), 1u);
}

TEST(SDJDirigent, LaufenderEinwurfEndetSechsSchlaegeVorher) {
    DirigentAufbau a;
    bisZumVorlauf(a);
    const double startA = a.d->plan()->startA;
    a.deko->aktiv = true;
    a.m->decks[0].sek = startA - 3.01; // 6 beats are 3 s
    a.d->tick();
    EXPECT_EQ(a.deko->beendet, 0);
    a.m->decks[0].sek = startA - 3.0;
    a.d->tick();
    EXPECT_EQ(a.deko->beendet, 1);
    a.m->decks[0].sek = startA - 2.0;
    a.deko->aktiv = true; // a drop-in still running in the lead-in is ended first
    a.d->tick();
    EXPECT_EQ(a.deko->beendet, 2);
    EXPECT_TRUE(a.m->geplant.empty()); // the hand-over follows on a later tick
    a.d->tick();
    EXPECT_EQ(a.m->geplant.size(), 1u);
}

TEST(SDJDirigent, AktionenNachSchlagUndEnde) {
    DirigentAufbau a;
    bisZumVorlauf(a);
    // Three actions at beats −2, 0 and 0; the hand-over at 120 bpm comes 4 beats (2 s) early.
    SDJUebergang p = *a.d->plan();
    // The beats count from the mix point, which lies 2 s after the hand-over. Beat −2 is therefore
    // due 1 s after the hand-over and both actions at beat 0 after 2 s.
    p.aktionen = {
        {-2, "gate", true, std::nullopt}, {0, "gate", false, std::nullopt}, {0, "roll", true, 0.5f}};
    // The changed plan must be in place before the tick that hands over, as that tick starts the
    // clock for the actions.
    a.d->setzePlan(p);
    a.m->decks[0].sek = p.startA - 2;
    a.d->tick();
    ASSERT_TRUE(a.d->uebergangGestartet());
    a.m->ruhig_ = false;
    // The clock runs through 0.99, 1.01, 1.98 and 2.00 s, one tick just before and one at or just
    // after each due time. An action must not come early, and one that has fired must not fire
    // again.
    a.zeit.vorwaerts(0.99);
    a.d->tick();
    EXPECT_TRUE(a.m->padAktionen.empty());
    a.zeit.vorwaerts(0.02);
    a.d->tick();
    ASSERT_EQ(a.m->padAktionen.size(), 1u);
    a.zeit.vorwaerts(0.97);
    a.d->tick();
    EXPECT_EQ(a.m->padAktionen.size(), 1u);
    a.zeit.vorwaerts(0.02);
    a.d->tick();
    // Comparing the whole list also fixes the order of the two actions that share beat 0.
    EXPECT_EQ(a.m->padAktionen, p.aktionen);

    // Calm again after 3 s: the pads go off, the style joins the history.
    a.m->uebergaenge_ = 1;
    // 3.5 s after the hand-over the waiting time is over, but the mixer is still busy, so the plan
    // has to stay. It is cleared on the first tick that finds it calm.
    a.zeit.vorwaerts(1.5);
    a.d->tick();
    EXPECT_TRUE(a.d->plan());
    a.m->ruhig_ = true;
    a.d->tick();
    EXPECT_FALSE(a.d->plan());
    EXPECT_FALSE(a.d->uebergangGestartet());
    EXPECT_TRUE(a.d->planText().empty());
    EXPECT_EQ(a.d->stile(), std::vector<SDJStil>{SDJStil::bassTausch});
    // Five pads are switched off at the end of a transition, in a fixed order and whether or not
    // the plan used them; this plan touched just gate and roll.
    std::vector<std::string> aus;
    for (const auto& [pad, an] : a.m->padSchalter) {
        EXPECT_FALSE(an);
        aus.push_back(pad);
    }
    EXPECT_EQ(aus, (std::vector<std::string>{"roll", "gate", "echoout", "filterfahrt", "bremse"}));
}

TEST(SDJDirigent, StilVerlauf) {
    struct Fall {
        std::size_t vorher;
        bool gezaehlt;
        std::size_t nachher;
    };
    // The history holds at most eight styles: 7 grow to 8, and 8 stay 8 because the oldest leaves.
    // In the last case the transition counter did not rise, so nothing is added.
    for (const Fall& f : {Fall{0, true, 1}, Fall{7, true, 8}, Fall{8, true, 8}, Fall{3, false, 3}}) {
        DirigentAufbau a;
        bisZumVorlauf(a);
        std::vector<SDJStil> verlauf(f.vorher, SDJStil::echoOut);
        // The oldest entry gets a style of its own, which makes its removal visible in the check
        // at the end.
        if (!verlauf.empty()) verlauf[0] = SDJStil::bremse;
        a.d->setzeStile(verlauf);
        a.m->decks[0].sek = a.d->plan()->startA - 2;
        a.d->tick();
        if (f.gezaehlt) a.m->uebergaenge_ = 5;
        // Just over the 3 s that must pass after the hand-over before a transition can count as
        // finished.
        a.zeit.vorwaerts(3.05);
        a.d->tick();
        ASSERT_FALSE(a.d->plan());
        ASSERT_EQ(a.d->stile().size(), f.nachher) << f.vorher;
        EXPECT_EQ(a.d->stileGesamt(), f.gezaehlt ? 1u : 0u) << "a set history is not counted";
        if (f.gezaehlt) {
            EXPECT_EQ(a.d->stile().back(), SDJStil::bassTausch);
        }
        if (f.vorher == 8) {
            EXPECT_NE(a.d->stile().front(), SDJStil::bremse); // the oldest went
        }
    }
}

// The history keeps the last eight styles; the running total goes on.
TEST(SDJDirigent, StileGesamtZaehltUeberDieAchtHinaus) {
    DirigentAufbau a;
    bisZumVorlauf(a);
    for (std::size_t i = 1; i <= 12; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(a.d->plan());
        a.m->decks[0].sek = a.d->plan()->startA - 2;
        a.d->tick();
        ASSERT_TRUE(a.d->uebergangGestartet());
        // The counter has to rise in each round, since a transition whose count did not move is
        // left out of the history and the total. After round 12 the total is 12 and the history
        // holds 8.
        a.m->uebergaenge_ = std::int64_t(i);
        a.zeit.vorwaerts(3.05);
        a.d->tick();
        ASSERT_FALSE(a.d->uebergangGestartet());
        EXPECT_EQ(a.d->stileGesamt(), i);
        EXPECT_EQ(a.d->stile().size(), std::min<std::size_t>(i, 8));
        // Back to the start of the track: the next tick plans the next transition.
        a.m->decks[0].sek = 1;
        a.d->tick();
    }
}

TEST(SDJDirigent, PlanWirdVerworfen) {
    {
        SCOPED_TRACE("Stems kommen nach dem Plan");
        DirigentAufbau a;
        bisZumVorlauf(a);
        // Stems that become ready after planning open up other styles. The first tick only drops
        // the plan, the second makes a new one, and the third must leave it alone, or the plan
        // would be rebuilt without end.
        a.m->stems = {true, true};
        a.d->tick();
        EXPECT_FALSE(a.d->plan());
        a.d->tick(); // planned again, now with stems
        EXPECT_EQ(a.deko->vorbereitet, 2);
        a.d->tick();
        EXPECT_EQ(a.deko->vorbereitet, 2);
    }
    {
        SCOPED_TRACE("Mischpunkt verpasst");
        DirigentAufbau a;
        bisZumVorlauf(a);
        a.m->decks[0].spielt = false; // paused by hand
        const double startA = a.d->plan()->startA;
        // A missed mix point is tolerated for 8 s. At exactly 8 s the plan still stands; at 8.01 s
        // it goes, without a hand-over, because the deck is paused.
        a.m->decks[0].sek = startA + 8;
        a.d->tick();
        EXPECT_TRUE(a.d->plan());
        a.m->decks[0].sek = startA + 8.01;
        a.d->tick();
        EXPECT_FALSE(a.d->plan());
        EXPECT_TRUE(a.m->geplant.empty());
    }
    {
        SCOPED_TRACE("Übergang von Hand (Technik-Knopf) vor dem Mischpunkt");
        DirigentAufbau a;
        bisZumVorlauf(a);
        ASSERT_FALSE(a.d->planText().empty());
        // The mixer handed over to deck B on the user's word; deck A stopped.
        a.m->decks[0].spielt = false;
        a.m->decks[1].spielt = true;
        a.m->fuehrend_ = 1;
        a.d->tick();
        EXPECT_FALSE(a.d->plan()) << "no plan for the deck left behind";
        EXPECT_TRUE(a.d->planText().empty());
        EXPECT_TRUE(a.m->geplant.empty());
    }
    {
        SCOPED_TRACE("Titel von Hand gewechselt");
        DirigentAufbau a;
        bisZumVorlauf(a);
        a.d->titelGewechselt();
        EXPECT_FALSE(a.d->plan());
        EXPECT_TRUE(a.d->planText().empty());
    }
    {
        SCOPED_TRACE("Titel gewechselt während des Übergangs");
        DirigentAufbau a;
        bisZumVorlauf(a);
        a.m->decks[0].sek = a.d->plan()->startA - 2;
        a.d->tick();
        // After the hand-over a title change must not clear the plan, because the running
        // transition still needs it to finish and to enter its style in the history.
        a.d->titelGewechselt();
        EXPECT_TRUE(a.d->plan());
        EXPECT_FALSE(a.d->planText().empty());
    }
}

TEST(SDJDirigent, KeinUebergangHaeltNurDieDeckesGeladen) {
    DirigentAufbau a;
    zweiDecks(a);
    a.m->decks[1] = {};
    a.m->listen[1] = {"/r.mp3"};
    a.d->setzeKeinUebergang(true);
    a.d->kiAenderung(true);
    ASSERT_EQ(a.m->ladungen.size(), 1u);
    a.m->ladenFertig(testTitel("r", 124, 60));
    // The positions from 80 to 84 s cover the stretch in which a 100 s track would otherwise be
    // planned and mixed. Here neither a plan nor a hand-over may appear, though deck B was loaded
    // as usual.
    for (int i = 0; i < 5; ++i) {
        a.m->decks[0].sek = 80 + i;
        a.d->tick();
    }
    EXPECT_FALSE(a.d->plan());
    EXPECT_TRUE(a.m->geplant.empty());
}

// ---------------------------------------------------------------- vocal-swap run

TEST(SDJDirigent, StimmenLauf) {
    DirigentAufbau a;
    zweiDecks(a, 40);
    // The lead-in and the length of the run follow this effective tempo and not the 120 bpm of the
    // title: 4 beats take 4 × 0.6 = 2.4 s.
    a.m->decks[0].bpm = 100; // effective tempo of the outgoing deck
    a.m->decks[1].titel = testTitel("Beta", 128, 90);
    a.m->stems = {true, true};
    a.d->kiAenderung(true);
    a.d->setzeTestStil(SDJStil::stimmen);
    a.d->tick();
    ASSERT_TRUE(a.d->plan());
    ASSERT_EQ(a.d->plan()->stil, SDJStil::stimmen);
    const SDJUebergang plan = *a.d->plan();
    a.m->decks[0].sek = plan.startA - 2.4; // 4 beats at 100 bpm
    a.d->tick();
    EXPECT_TRUE(a.d->stimmenLaufAktiv());
    EXPECT_TRUE(a.m->geplant.empty());
    // The mixer gets no planned start, since the director runs this style itself. It first
    // prepares deck B: jump to the start on the beat, tempo set, and all four stems muted so that
    // nothing is heard at the launch.
    ASSERT_TRUE(a.m->decks[1].sprung);
    EXPECT_DOUBLE_EQ(*a.m->decks[1].sprung, plan.startB * fs);
    EXPECT_TRUE(a.m->decks[1].sprungAufSchlag);
    // 100 / 128 would be about 0.78; the lower limit of 0.92 applies instead.
    EXPECT_DOUBLE_EQ(a.m->decks[1].tempo, 0.92); // 100 / 128, clamped
    EXPECT_EQ(a.m->stemGain[1], (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(a.m->kanal, (std::array<double, 2>{0.85, 0.85}));
    EXPECT_EQ(a.deko->ansagen, 1);
    EXPECT_EQ(a.d->planText(),
              "Stimmen-Übergang läuft: nur die Stimme des alten Liedes bleibt, das neue läuft darunter ein.");

    // Launch: B synchronised with phase and started; the progress clock starts now.
    a.zeit.vorwaerts(1);
    a.d->tick();
    EXPECT_EQ(a.m->decks[1].syncMit, 0);
    EXPECT_TRUE(a.m->decks[1].syncPhase);
    EXPECT_TRUE(a.m->decks[1].spielt);

    // 32 beats at 100 bpm last 19.2 s. At u = 0.6 the instrumental has swapped.
    a.zeit.vorwaerts(0.6 * 19.2);
    a.d->tick();
    // The fourth stem is the voice. The old song keeps it alone, while the new one has its other
    // three stems and no voice yet.
    EXPECT_EQ(a.m->stemGain[0], (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(a.m->stemGain[1], (std::array<float, 4>{1, 1, 1, 0}));
    EXPECT_DOUBLE_EQ(a.m->crossfader.back(), 0.5);
    EXPECT_TRUE(a.d->stimmenLaufAktiv());
    // This tick falls 0.02 s before the end of the 19.2 s, the next one 0.01 s after it. The run
    // must still be active in the first and over in the second.
    a.zeit.vorwaerts(0.4 * 19.2 - 0.02);
    a.d->tick();
    EXPECT_TRUE(a.d->stimmenLaufAktiv());
    a.zeit.vorwaerts(0.03);
    a.d->tick();
    EXPECT_FALSE(a.d->stimmenLaufAktiv());
    // At the end the old deck is paused and unloaded, and the stems of both decks go back to full.
    // Without that reset the next track on deck A would play with the voice alone.
    EXPECT_EQ(a.m->decks[0].pausen, 1);
    EXPECT_EQ(a.m->decks[0].entladungen, 1);
    EXPECT_EQ(a.m->stemGain[0], (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(a.m->stemGain[1], (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_DOUBLE_EQ(a.m->crossfader.back(), 1.0);
    EXPECT_EQ(a.d->stile(), std::vector<SDJStil>{SDJStil::stimmen});
    EXPECT_FALSE(a.d->plan());
    EXPECT_TRUE(a.d->planText().empty());
    EXPECT_EQ(a.m->kanal, (std::array<double, 2>{0.85, 0.85})); // they stay
}

TEST(SDJDirigent, AusschaltenBeendetDenStimmenLauf) {
    DirigentAufbau a;
    zweiDecks(a, 40);
    a.m->decks[0].bpm = 100;
    a.m->decks[1].titel = testTitel("Beta", 128, 90);
    a.m->stems = {true, true};
    a.d->kiAenderung(true);
    a.d->setzeTestStil(SDJStil::stimmen);
    a.d->tick();
    ASSERT_TRUE(a.d->plan());
    a.m->decks[0].sek = a.d->plan()->startA - 2.4;
    a.d->tick();
    a.zeit.vorwaerts(1);
    a.d->tick();
    a.zeit.vorwaerts(0.6 * 19.2);
    a.d->tick();
    // The run is stopped at u = 0.6, when the stem gains differ from full; otherwise the reset
    // checked below would prove nothing.
    ASSERT_TRUE(a.d->stimmenLaufAktiv());
    ASSERT_NE(a.m->stemGain[0], (std::array<float, 4>{1, 1, 1, 1}));

    // Off in the middle ("Alles STOPP" switches it off too).
    a.d->kiAenderung(false);
    EXPECT_FALSE(a.d->stimmenLaufAktiv());
    EXPECT_FALSE(a.d->plan());
    EXPECT_EQ(a.m->stemGain[0], (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(a.m->stemGain[1], (std::array<float, 4>{1, 1, 1, 1}));

    // The user fills deck A by hand; switching on later keeps it.
    a.m->decks[0].titel = testTitel("Eigen", 120, 200);
    a.m->decks[0].sek = 0;
    a.d->kiAenderung(true);
    // 40 s are more than twice the 19.2 s of the run. If switching off had left it alive, it would
    // reach its end here and unload the user's track.
    for (int i = 0; i < 40; ++i) {
        a.zeit.vorwaerts(1);
        a.d->tick();
    }
    EXPECT_EQ(a.m->decks[0].entladungen, 0) << "nothing unloaded";
    EXPECT_EQ(a.m->decks[0].titel->name, "Eigen");
}

TEST(SDJDirigent, StimmenLaufTempoUndDauer) {
    struct Fall {
        double bpmAlt; // effective tempo of the outgoing deck
        double faktor; // the incoming deck's tempo, taken at once
        double dauer;  // 32 beats after the launch, at least 60 bpm
    };
    // 120 / 128 = 0.9375 is used as it is, and 32 beats last 16 s. 100 and 50 bpm both end at the
    // limit of 0.92. At 50 bpm the length is reckoned with 60 bpm, which gives 32 s instead of
    // 38.4 s.
    for (const Fall& f : {Fall{120, 0.9375, 16}, Fall{100, 0.92, 19.2}, Fall{50, 0.92, 32}}) {
        SCOPED_TRACE(f.bpmAlt);
        DirigentAufbau a;
        zweiDecks(a, 40);
        a.m->decks[1].titel = testTitel("Beta", 128, 90);
        a.m->stems = {true, true};
        a.d->kiAenderung(true);
        a.d->setzeTestStil(SDJStil::stimmen);
        a.d->tick();
        ASSERT_TRUE(a.d->plan());
        // Changed after planning, so the plan is the same in all three cases and just the run sees
        // the new tempo.
        a.m->decks[0].bpm = f.bpmAlt;
        a.m->decks[0].sek = a.d->plan()->startA;
        a.d->tick();
        ASSERT_TRUE(a.d->stimmenLaufAktiv());
        EXPECT_DOUBLE_EQ(a.m->decks[1].tempo, f.faktor);
        // The progress starts with this tick. The two following steps place one tick 0.05 s before
        // the expected end and one 0.05 s after it.
        a.d->tick(); // launch
        a.zeit.vorwaerts(f.dauer - 0.05);
        a.d->tick();
        EXPECT_TRUE(a.d->stimmenLaufAktiv());
        a.zeit.vorwaerts(0.1);
        a.d->tick();
        EXPECT_FALSE(a.d->stimmenLaufAktiv());
    }
}

TEST(SDJDirigent, EinschaltenBeiLaufendemDJBeginntNeu) {
    DirigentAufbau a;
    zweiDecks(a);
    a.d->kiAenderung(true);
    a.d->setzeTestStil(SDJStil::filter);
    a.d->tick();
    ASSERT_TRUE(a.d->plan());
    // Switching on again while running throws the old plan away. The next tick plans afresh, which
    // is why the planning counter reaches 2.
    a.d->kiAenderung(true);
    EXPECT_FALSE(a.d->plan());
    EXPECT_TRUE(a.d->planText().empty());
    EXPECT_TRUE(a.d->an());
    a.d->tick();
    EXPECT_TRUE(a.d->plan());
    EXPECT_EQ(a.deko->vorbereitet, 2);
}

TEST(SDJDirigent, StimmenLaufKreuzblende) {
    // With the outgoing deck B the crossfader runs the mirror image.
    struct Fall {
        int alt;
        double u, cf;
    };
    // The fader climbs to the middle in the first fifth, rests there, and covers the second half
    // in the last fifth: u = 0.1 gives 0.1 / 0.2 × 0.5 = 0.25 and u = 0.9 gives 0.5 + 0.25 = 0.75.
    // For outgoing deck B the value is 1 minus that.
    for (const Fall& f :
         {Fall{0, 0.0, 0.0}, Fall{0, 0.1, 0.25}, Fall{0, 0.2, 0.5}, Fall{0, 0.5, 0.5}, Fall{0, 0.9, 0.75},
          Fall{1, 0.0, 1.0}, Fall{1, 0.1, 0.75}, Fall{1, 0.8, 0.5}, Fall{1, 0.9, 0.25}}) {
        DirigentAufbau a;
        zweiDecks(a, 40);
        if (f.alt == 1) {
            // The decks are swapped whole, so the outgoing track stays the one at 120 bpm and 16 s
            // remain the right length for both directions.
            std::swap(a.m->decks[0], a.m->decks[1]);
            a.m->fuehrend_ = 1;
        }
        a.m->stems = {true, true};
        a.d->kiAenderung(true);
        // The mashup goes through the same director-run sequence as the vocal transition, so it
        // serves for the fader curve too.
        a.d->setzeTestStil(SDJStil::mashup);
        a.d->tick();
        ASSERT_TRUE(a.d->plan());
        a.m->decks[static_cast<std::size_t>(f.alt)].sek = a.d->plan()->startA;
        a.d->tick();
        a.d->tick();                // launch
        a.zeit.vorwaerts(f.u * 16); // 32 beats at 120 bpm
        a.d->tick();
        EXPECT_NEAR(a.m->crossfader.back(), f.cf, 1e-9) << f.alt << " " << f.u;
    }
}

TEST(SDJDirigent, StemStilOhneStemsWirdUeberblenden) {
    DirigentAufbau a;
    zweiDecks(a, 40);
    a.m->stems = {true, true};
    a.d->kiAenderung(true);
    a.d->setzeTestStil(SDJStil::stimmen);
    a.d->tick();
    ASSERT_EQ(a.d->plan()->stil, SDJStil::stimmen);
    // Stems are needed on both decks. Losing one after planning must not cancel the transition:
    // the hand-over changes the style in the plan to a long crossfade of 32 beats and leaves it to
    // the mixer.
    a.m->stems = {true, false};
    a.m->decks[0].sek = a.d->plan()->startA - 2;
    a.d->tick();
    EXPECT_FALSE(a.d->stimmenLaufAktiv());
    ASSERT_EQ(a.m->geplant.size(), 1u);
    EXPECT_EQ(a.d->plan()->stil, SDJStil::ueberblenden);
    EXPECT_EQ(a.m->automixArt, 0);
    EXPECT_EQ(a.m->automixSchlaege, 32);
}

TEST(SDJDirigent, StimmentauschJetzt) {
    {
        // The manual vocal swap works without the automatic DJ being switched on; none of the
        // blocks in this test calls kiAenderung. With no song playing it is refused before a
        // drop-in is even attempted.
        DirigentAufbau a;
        zweiDecks(a);
        a.m->decks[0].spielt = false;
        a.d->stimmentauschJetzt();
        EXPECT_EQ(a.m->meldungen, std::vector<std::string>{"Erst ein Lied starten."});
        EXPECT_TRUE(a.deko->versucheManuell.empty());
    }
    {
        DirigentAufbau a;
        zweiDecks(a);
        a.m->ruhig_ = false;
        a.d->stimmentauschJetzt();
        EXPECT_EQ(a.m->meldungen,
                  std::vector<std::string>{"Gerade läuft schon ein Übergang oder eine Show."});
    }
    {
        DirigentAufbau a;
        zweiDecks(a);
        // When the attempt is refused, the reason given must reach the user word for word. The
        // recorded true marks the attempt as a manual one.
        a.deko->absage = "nein";
        a.d->stimmentauschJetzt();
        EXPECT_EQ(a.m->meldungen, std::vector<std::string>{"nein"});
        EXPECT_EQ(a.deko->versucheManuell, std::vector<bool>{true});
    }
    {
        DirigentAufbau a;
        zweiDecks(a);
        a.d->stimmentauschJetzt();
        EXPECT_EQ(a.m->meldungen,
                  std::vector<std::string>{
                      "Stimmentausch läuft: Der Gesang des nächsten Liedes singt, der des laufenden "
                      "ist weg."});
        // The first call left its drop-in active, so the second is turned away with the same
        // message as during a transition.
        a.d->stimmentauschJetzt(); // a drop-in runs now
        EXPECT_EQ(a.m->meldungen.back(), "Gerade läuft schon ein Übergang oder eine Show.");
    }
}

// ---------------------------------------------------------------- interludes

// Deck A plays alone at 120 bpm from anchor 0.2 s (8820 frames); no other deck, no titles.
void allein(DirigentAufbau& a, double position) {
    a.m->decks[0].geladen = a.m->decks[0].spielt = true;
    a.m->decks[0].titel = testTitel("Solo", 120, 60, 8820);
    a.m->decks[0].bpm = 120;
    a.m->decks[0].sek = position;
    // With empty lists and no repeat, switching on finds no title for deck B and says so. The
    // message is cleared below so that tests start with an empty list. With deck B empty no plan
    // arises that would hold interludes back.
    a.m->wiederhol = false;
    a.d->kiAenderung(true);
    a.m->meldungen.clear();
}

TEST(SDJDirigent, ZwischenspielNurAnTaktlinien) {
    DirigentAufbau a;
    a.wurf = 0.0;    // every chance comes out for the interlude, the first candidate is taken
    allein(a, 8.15); // b = 15.9: bar line 4 is 0.05 s ahead
    a.d->tick();
    ASSERT_EQ(a.d->einblendungLog().size(), 1u);
    EXPECT_EQ(a.d->einblendungLog()[0], "ZWISCHENSPIEL Hall-Spritzer bei 8 s");
    a.m->decks[0].sek = 8.2; // bar line 5, 2 s ahead: nothing
    a.d->tick();
    EXPECT_EQ(a.d->einblendungLog().size(), 1u);

    // The steps fire on the beat: on at the line, off two beats later.
    a.zeit.vorwaerts(0.06);
    ASSERT_EQ(a.m->padSchalter.size(), 1u);
    EXPECT_EQ(a.m->padSchalter[0], (std::pair<std::string, bool>{"hallraum", true}));
    a.zeit.vorwaerts(1.0);
    ASSERT_EQ(a.m->padSchalter.size(), 2u);
    EXPECT_EQ(a.m->padSchalter[1], (std::pair<std::string, bool>{"hallraum", false}));
}

TEST(SDJDirigent, ZwischenspielRegeln) {
    // Bar line I lies 0.1 s ahead of the position (4 beats of 0.5 s per bar from 0.2 s).
    const auto vor = [](int linie) { return 0.2 + 2.0 * linie - 0.1; };
    struct Fall {
        const char* name;
        int linie;
        double wurf;
        bool show;
        std::optional<double> mischpunktIn; // seconds from the position; none: no plan
        bool einblendung;
        bool erwartet;
    };
    const Fall faelle[] = {
        {"Linie 4, Zufall ja", 4, 0.64, false, {}, false, true},
        {"Linie 4, Zufall nein", 4, 0.65, false, {}, false, false},
        {"Linie 6 nur in der Show", 6, 0.0, false, {}, false, false},
        {"Linie 6 in der Show", 6, 0.99, true, {}, false, true},
        {"Linie 5 nie", 5, 0.0, true, {}, false, false},
        {"Ansage läuft", 4, 0.0, false, {}, true, false},
        {"Plan 21,5 s entfernt", 4, 0.0, false, 21.5, false, false},
        {"Plan 22,5 s entfernt", 4, 0.0, false, 22.5, false, true},
        {"Plan 6,5 s entfernt, Show", 6, 0.99, true, 6.5, false, true},
        {"Plan 5,5 s entfernt, Show", 6, 0.0, true, 5.5, false, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        DirigentAufbau a(f.show);
        a.wurf = f.wurf;
        allein(a, vor(f.linie));
        a.m->einblendung = f.einblendung;
        // The plan is set after switching on, because switching on clears an existing plan.
        if (f.mischpunktIn)
            a.d->setzePlan(SDJUebergang{SDJStil::echoOut, vor(f.linie) + *f.mischpunktIn, 0, 8, 0, {}, ""});
        a.d->tick();
        EXPECT_EQ(a.d->einblendungLog().size(), f.erwartet ? 1u : 0u);
    }
}

TEST(SDJDirigent, ZwischenspielAbstandUndWechsel) {
    DirigentAufbau a;
    a.wurf = 0.0;
    allein(a, 8.1);
    a.d->tick();
    ASSERT_EQ(a.d->einblendungLog().size(), 1u);
    // 8 s later at line 8: within 10 s of the last one.
    a.zeit.vorwaerts(8);
    a.m->decks[0].sek = 16.1;
    a.d->tick();
    EXPECT_EQ(a.d->einblendungLog().size(), 1u);
    // 16 s later at line 12: allowed, and never the same move twice.
    a.zeit.vorwaerts(8);
    a.m->decks[0].sek = 24.1;
    a.d->tick();
    ASSERT_EQ(a.d->einblendungLog().size(), 2u);
    // The draw of 0 takes the first candidate. That would be "Hall-Spritzer" again, but the last
    // move is left out, so the next in order comes up.
    EXPECT_EQ(a.d->einblendungLog()[1], "ZWISCHENSPIEL Echo-Ausklang bei 24 s");
    // Forced: the next line even within 10 s and during an insert.
    a.m->einblendung = true;
    a.d->zwischenspielErzwingen();
    a.m->decks[0].sek = 26.1;
    a.d->tick();
    EXPECT_EQ(a.d->einblendungLog().size(), 3u);
}

TEST(SDJDirigent, ZwischenspielKandidatenNachEifer) {
    // With eagerness 0.3 only the mild moves take part, minus the last one.
    // Spread draws over the candidates and collect what was chosen.
    std::set<std::string> gesehen;
    for (int k = 0; k < 5; ++k) {
        DirigentAufbau a;
        a.d->setzeEifer(0.3);
        a.wurf = 0.0;
        allein(a, 8.1); // first move: index 0, "Hall-Spritzer"
        a.d->tick();
        // Five candidates remain after the last move is left out. The draws 0.1, 0.3, 0.5, 0.7 and
        // 0.9 hit the middle of five equal parts, so each picks a different one.
        a.wurf = (k + 0.5) / 5;
        a.zeit.vorwaerts(11);
        a.m->decks[0].sek = 16.1;
        // The interlude is forced because the same draw also feeds the chance rule, and a high
        // value could otherwise suppress it.
        a.d->zwischenspielErzwingen();
        a.d->tick();
        ASSERT_EQ(a.d->einblendungLog().size(), 2u);
        gesehen.insert(a.d->einblendungLog()[1]);
    }
    // Five different moves from five draws show that the choice is even, that "Hall-Spritzer" is
    // left out and that no wilder move joins in at this eagerness.
    EXPECT_EQ(gesehen, (std::set<std::string>{"ZWISCHENSPIEL Echo-Ausklang bei 16 s",
                                              "ZWISCHENSPIEL Bass-Pause vor dem Einsatz bei 16 s",
                                              "ZWISCHENSPIEL Bass raus und auf die Eins zurück bei 16 s",
                                              "ZWISCHENSPIEL Filter-Spiel bei 16 s",
                                              "ZWISCHENSPIEL Höhen kurz weg bei 16 s"}));
}

TEST(SDJDirigent, ZwischenspielReglerUndAbbruch) {
    DirigentAufbau a;
    a.wurf = 0.99; // the last candidate: "Höhen kurz weg", a knob move
    allein(a, 8.1);
    a.d->zwischenspielErzwingen(); // past the chance rule
    a.d->tick();
    // The bar line lies 0.1 s ahead, so 0.11 s runs the first step and leaves the second one
    // pending.
    a.zeit.vorwaerts(0.11);
    ASSERT_EQ(a.m->griffe.size(), 1u);
    EXPECT_EQ(a.m->griffe[0].regler, "hoehen");
    EXPECT_NEAR(*a.m->griffe[0].ziel, 0.05, 1e-7);
    // 0.75 s are one and a half beats at 120 bpm.
    EXPECT_DOUBLE_EQ(a.m->griffe[0].sekunden, 0.75);
    // Stopped before its second step: the knob moves end, no pad is switched
    // for a knob, and the scheduled step does nothing when it fires.
    a.d->zwischenspieleAbbrechen();
    EXPECT_EQ(a.m->griffeBeendet, 1);
    EXPECT_TRUE(a.m->padSchalter.empty());
    a.zeit.vorwaerts(2);
    EXPECT_EQ(a.m->griffe.size(), 1u);
}

TEST(SDJDirigent, ZwischenspielPadWirdBeimUebergangAusgeschaltet) {
    DirigentAufbau a;
    a.wurf = 0.0;
    allein(a, 8.1);
    a.d->tick(); // "Hall-Spritzer" scheduled
    a.zeit.vorwaerts(0.11);
    ASSERT_EQ(a.m->padSchalter.size(), 1u);
    // The pad is on at this point. Cancelling has to switch it off at once, and the scheduled
    // switch-off must then do nothing, so the count stays at 2.
    a.d->zwischenspieleAbbrechen();
    ASSERT_EQ(a.m->padSchalter.size(), 2u);
    EXPECT_EQ(a.m->padSchalter[1], (std::pair<std::string, bool>{"hallraum", false}));
    a.zeit.vorwaerts(2);
    EXPECT_EQ(a.m->padSchalter.size(), 2u);
}

TEST(SDJDirigent, EinblendungsLogHaeltZweihundertZeilen) {
    DirigentAufbau a;
    // 201 lines are one more than the log keeps: "Zeile 0" drops out at the front and the order of
    // the rest stays.
    for (int i = 0; i < 201; ++i)
        a.d->logEin("Zeile " + std::to_string(i));
    ASSERT_EQ(a.d->einblendungLog().size(), 200u);
    EXPECT_EQ(a.d->einblendungLog().front(), "Zeile 1");
    EXPECT_EQ(a.d->einblendungLog().back(), "Zeile 200");
}

} // namespace
