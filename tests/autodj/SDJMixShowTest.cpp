/*
 * Runs a mix show against a fake performance layer whose decks, clock, counters and recorded calls
 * are read back afterwards. A case sets up the fake, starts a technique and lets the fake clock
 * carry the start task through its waits. From then on the clock no longer matters: progress is
 * the old deck's distance from the stored start position, so the cases move that deck by beats and
 * call the step by hand. The steps drive crossfader, pads and stems until the show completes, is
 * aborted or ends because a deck stands still.
 */
#include "main/autodj/SDJMixShow.h"

#include "tests/autodj/LeistungTestHilfe.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// `show` is built from a reference to `m`, so `m` must stay declared before it.
struct Show {
    FakeLeistung m{leistungOrdner("mixshow")};
    SDJMixShow show{m};

    // A plays at 120 bpm; B holds a 120 bpm track at its cue point.
    Show() {
        m.belege(0, 120, true);
        m.belege(1, 120, false);
        m.decks[0].position = 100 * 44100.0;
    }
    // One beat of deck A in frames: 60 / 120 s × 44,100 = 22,050. It fits only while A holds a 120
    // bpm track.
    double periode() const { return 22050.0; }
    // Starts t and runs the start task to its end.
    void starte(SDJTechnik t) {
        ASSERT_EQ(show.mixShowStarten(t), std::nullopt);
        // Longer than the whole start task, which StartAufgabe sees finished after 0.38 s.
        m.zeit.vorwaerts(0.5);
        ASSERT_TRUE(m.mixShow_ && m.mixShow_->begonnen);
    }
    // Moves the old deck to `schlaege` beats after the start and steps.
    void bei(double schlaege) {
        // `startPos` gets its final value at the end of the start task, so `starte` has to come
        // first. Once a show has ended there is no start position left; the deck then stays put
        // and the step still runs.
        m.decks[0].position = m.mixShow_ ? m.mixShow_->startPos + schlaege * periode() : m.decks[0].position;
        show.mixShowSchritt();
    }
};

// The refusals come in two stages. Busy decks and protected tracks are refused before anything is
// touched; a silent deck, an empty deck, a missing grid or missing stems are noticed only after
// pre-listening, vocal swap and interludes have been ended. Moving a check across that line
// changes the three counters.
TEST(SDJMixShow, Absagen) {
    struct {
        const char* fall;
        std::function<void(Show&)> lage;
        SDJTechnik t;
        std::string text;
        bool beendetVorher; // pre-listening, vocal swap and interludes were ended
    } faelle[] = {
        {"unruhig", [](Show& s) { s.m.ruhig_ = false; }, SDJTechnik::weich,
         "Gerade läuft schon ein Übergang oder eine Show.", false},
        {"einwurf", [](Show& s) { s.m.einwurf = true; }, SDJTechnik::weich,
         "Gerade läuft schon ein Übergang oder eine Show.", false},
        {"extern", [](Show& s) { s.m.extern__[1] = true; }, SDJTechnik::weich,
         "Mit einem kopiergeschützten Titel geht das nicht.", false},
        {"still", [](Show& s) { s.m.decks[0].spielt = false; }, SDJTechnik::weich, "Erst ein Lied starten.",
         true},
        {"leer", [](Show& s) { s.m.decks[1].titel = nullptr; }, SDJTechnik::weich,
         "Auf dem anderen Plattenteller liegt noch kein Titel.", true},
        {"raster", [](Show& s) { s.m.belege(1, 0, false); }, SDJTechnik::echo,
         "In einem der Lieder wurde kein sicherer Takt erkannt.", true},
        {"stems",
         [](Show& s) {
             s.m.stems = {true, false};
         },
         SDJTechnik::spuren, "Dafür braucht es die Einzelspuren beider Lieder – bitte kurz warten.", true},
        {"ohne ki",
         [](Show& s) {
             // Both tracks have their stems here, yet the technique is still refused, because
             // `moeglich` is off.
             s.m.stems = {true, true}, s.m.moeglich = false;
         },
         SDJTechnik::gesang, "Dafür braucht es die Einzelspuren beider Lieder – bitte kurz warten.", true},
    };
    for (const auto& f : faelle) {
        Show s;
        f.lage(s);
        EXPECT_EQ(s.show.mixShowStarten(f.t), f.text) << f.fall;
        EXPECT_FALSE(s.m.mixShow_) << f.fall;
        EXPECT_EQ(s.m.vorhoerEnde, f.beendetVorher ? 1 : 0) << f.fall;
        EXPECT_EQ(s.m.gesangEnde, f.beendetVorher ? 1 : 0) << f.fall;
        EXPECT_EQ(s.m.zwischenEnde, f.beendetVorher ? 1 : 0) << f.fall;
        // The start only returns its refusal. Showing it is up to the caller, as mixShowZufall
        // does in the last test.
        EXPECT_TRUE(s.m.meldungen.empty()) << f.fall;
    }
}

// A is the old deck at a crossfader of 0.5, and B takes that role at 0.51 while it plays. The new
// deck's tempo factor is the old deck's effective bpm over the new track's bpm, limited to 0.89 to
// 1.12: 100 / 120 = 0.833 becomes 0.89.
TEST(SDJMixShow, AltesDeckUndTempoAbgleich) {
    struct {
        double bpmA, bpmB, cf;
        bool bSpielt;
        int alt;
        double tempo;
    } faelle[] = {
        {120, 100, 0.5, true, 0, 1.12}, // 1.2 clamped
        {128, 64, 0.5, true, 0, 1.0},   // 2 → 1 by halving
        {100, 120, 0.51, true, 1, 1.0}, // B is old: its 120 against A's 100 gives 1.2, 0.6, 2.4… → on A's own
        {100, 120, 0.5, false, 0, 0.89},
    };
    for (const auto& f : faelle) {
        Show s;
        s.m.belege(0, f.bpmA, true);
        s.m.belege(1, f.bpmB, f.bSpielt);
        s.m.cf = f.cf;
        ASSERT_EQ(s.show.mixShowStarten(SDJTechnik::weich), std::nullopt);
        EXPECT_EQ(s.m.mixShow_->alt, f.alt);
        EXPECT_EQ(s.m.mixShow_->neu, 1 - f.alt);
        const double r = s.m.bpmWirksam(f.alt) / s.m.decks[std::size_t(1 - f.alt)].titel->bpm;
        double erwartet = r;
        // Half and double tempo count as a match too: 128 against 64 gives 2, and its half, 1,
        // lies nearest to 1.
        for (double k : {r * 0.5, 2 * r})
            if (std::fabs(k - 1) < std::fabs(erwartet - 1)) erwartet = k;
        EXPECT_DOUBLE_EQ(s.m.decks[std::size_t(1 - f.alt)].tempoSofort, std::clamp(erwartet, 0.89, 1.12));
        // The table's factors are written for B as the new deck, so they are compared only where A
        // is the old one.
        if (f.alt == 0) {
            EXPECT_DOUBLE_EQ(s.m.decks[1].tempoSofort, f.tempo);
        }
    }
}

// Away from its cue point the new deck starts from where it stands, less the technique's lead-in:
// 60 s less 5 beats for vinyl. With echo's 4 beats, 0.8 s would give 35,280 − 88,200 frames, which
// is below zero, so the jump goes to 0.
TEST(SDJMixShow, EinstiegDesNeuenDecks) {
    struct {
        SDJTechnik t;
        double position, cue; // of the new deck, frames
        double sprung;
    } faelle[] = {
        // At its cue point: from its entry beat (16 × 22,050), less einsatz × beats.
        {SDJTechnik::weich, 0, 0, 16 * 22050.0},
        {SDJTechnik::roll, 0, 0, 0},                      // 16 − 16 beats
        {SDJTechnik::echo, 0.7 * 44100, 0, 12 * 22050.0}, // 0.7 s away still counts as at the cue
        {SDJTechnik::echo, 0.8 * 44100, 0, 0.8 * 44100 - 4 * 22050.0 < 0 ? 0 : 0.8 * 44100 - 4 * 22050.0},
        {SDJTechnik::vinyl, 60 * 44100.0, 0, 60 * 44100.0 - 5 * 22050.0},
    };
    for (const auto& f : faelle) {
        Show s;
        s.m.decks[1].position = f.position;
        s.m.decks[1].cue = f.cue;
        ASSERT_EQ(s.show.mixShowStarten(f.t), std::nullopt);
        EXPECT_NEAR(*s.m.decks[1].sprung, f.sprung, 1e-6) << SDJTechniken::rawValue(f.t);
        EXPECT_FALSE(s.m.decks[1].sprungAufSchlag);
        // Until the start task runs, the new deck stands still with its channel closed, so the
        // jump is not heard.
        EXPECT_EQ(s.m.decks[1].pausen, 1);
        EXPECT_EQ(s.m.kanal[1], 0);
        EXPECT_EQ(s.m.meldungen.back(), SDJTechniken::titel(f.t) + ": von A nach B");
    }
}

// Steps through the start task: the new deck starts by 0.10 s, is aligned to the old one by 0.24 s
// and again by 0.38 s, and only then does the show count as begun.
TEST(SDJMixShow, StartAufgabe) {
    Show s;
    ASSERT_EQ(s.show.mixShowStarten(SDJTechnik::weich), std::nullopt);
    EXPECT_FALSE(s.m.mixShow_->begonnen);
    s.m.zeit.vorwaerts(0.08);
    EXPECT_EQ(s.m.decks[1].starts, 0);
    s.m.zeit.vorwaerts(0.02);
    EXPECT_EQ(s.m.decks[1].starts, 1);
    EXPECT_TRUE(s.m.angleiche.empty());
    s.m.zeit.vorwaerts(0.14);
    EXPECT_EQ(s.m.angleiche.size(), 1u);
    EXPECT_FALSE(s.m.mixShow_->begonnen);
    // The old deck plays on during the waits. The start position is taken at the end of them, here
    // 4,410,000 + 5,000 frames; taken earlier, the waits would already count as progress.
    s.m.decks[0].position += 5000;
    s.m.zeit.vorwaerts(0.14);
    EXPECT_EQ(s.m.angleiche, (std::vector<std::pair<int, int>>{{1, 0}, {1, 0}}));
    EXPECT_TRUE(s.m.mixShow_->begonnen);
    EXPECT_DOUBLE_EQ(s.m.mixShow_->startPos, 100 * 44100.0 + 5000);

    // An abort during the first wait: the new deck is not started.
    Show t;
    ASSERT_EQ(t.show.mixShowStarten(SDJTechnik::weich), std::nullopt);
    t.show.mixShowAbbrechen();
    // One second is well past both alignments, so a start task that survived the abort would show
    // up here.
    t.m.zeit.vorwaerts(1);
    EXPECT_EQ(t.m.decks[1].starts, 0);
    EXPECT_TRUE(t.m.angleiche.empty());
}

// The roll lasts 16 beats: 8 is 50 %, 12.2 is 76 % and 14.2 is 89 %, each of the last two just
// past its threshold. The crossfader stays on the old deck to the end and then cuts over.
TEST(SDJMixShow, RollBisZumDrop) {
    Show s;
    s.m.ki = true;
    s.starte(SDJTechnik::roll);
    s.bei(0);
    // The build-up fires on the first step, the music not ducked.
    ASSERT_EQ(s.m.einlagen.size(), 1u);
    EXPECT_EQ(s.m.einlagen[0].duck, 1.0f);
    EXPECT_EQ(s.m.cf, 0);
    EXPECT_TRUE(s.m.padSchalter.empty());
    s.bei(8); // half: the roll starts at ¼ beat
    EXPECT_EQ(s.m.padSchalter, (std::vector<std::pair<std::string, bool>>{{"roll", true}}));
    EXPECT_EQ(s.m.padRegler_.back(), (std::pair<std::string, float>{"roll", 0.0f}));
    s.bei(12.2); // beyond 75 %: ⅛
    EXPECT_EQ(s.m.padRegler_.back().second, 0.5f);
    s.bei(14.2); // beyond 88 %: 1/16
    EXPECT_EQ(s.m.padRegler_.back().second, 1.0f);
    EXPECT_EQ(s.m.cf, 0);
    EXPECT_EQ(s.m.einlagen.size(), 1u);
    s.bei(16);
    // Complete: on the new deck, everything neutral, old deck out.
    EXPECT_FALSE(s.m.mixShow_);
    EXPECT_EQ(s.m.cf, 1);
    EXPECT_EQ(s.m.padSchalter.back(), (std::pair<std::string, bool>{"roll", false}));
    for (int d : {0, 1}) {
        EXPECT_EQ(s.m.eq[std::size_t(d)], (std::array<double, 3>{0.5, 0.5, 0.5}));
        EXPECT_EQ(s.m.filter[std::size_t(d)], 0.5);
        EXPECT_EQ(s.m.kanal[std::size_t(d)], 1);
        EXPECT_EQ(s.m.stemGain_[std::size_t(d)], (std::array<float, 4>{1, 1, 1, 1}));
    }
    EXPECT_FALSE(s.m.beideVoll);
    EXPECT_EQ(s.m.decks[0].entladungen, 1);
    EXPECT_EQ(s.m.decks[1].tempo, 1.0);
    EXPECT_EQ(s.m.mixNummer_, 2);
}

// This technique also lasts 16 beats. Moving the old deck back to beat 2 would mean 12.5 %; if
// progress followed it down, the impact at 97.5 % could fire a second time.
TEST(SDJMixShow, FortschrittGehtNieZurueck) {
    Show s;
    s.starte(SDJTechnik::wechsel);
    s.bei(15.6); // 97.5 %: the impact
    EXPECT_EQ(s.m.einlagen.size(), 1u);
    const double v = s.m.mixShow_->fortschritt;
    s.bei(2);
    EXPECT_EQ(s.m.mixShow_->fortschritt, v);
    EXPECT_EQ(s.m.einlagen.size(), 1u);
    EXPECT_EQ(s.m.mixShow_->ereignisseGespielt, 1);
}

// The soft blend lasts 32 beats, so 8 is 25 % and 24 is 75 %. The crossfader decides who survives
// an abort: below the middle the old deck plays on and the new one returns to its cue point.
TEST(SDJMixShow, AbbruchVorDerMitte) {
    Show s;
    // Both decks stand at a tempo set by hand; an abort gives each back.
    s.m.decks[0].tempo = 1.04;
    s.m.decks[1].tempo = 0.97;
    s.starte(SDJTechnik::weich);
    s.bei(8); // 25 %: crossfader below the middle
    ASSERT_LT(s.m.cf, 0.5);
    s.show.mixShowAbbrechen();
    EXPECT_EQ(s.m.cf, 0);
    EXPECT_FALSE(s.m.decks[1].spielt);
    EXPECT_EQ(s.m.decks[1].cues, 1);
    EXPECT_TRUE(s.m.decks[0].spielt);
    EXPECT_EQ(s.m.decks[0].tempo, 1.04);
    EXPECT_EQ(s.m.decks[1].tempo, 0.97);
    // After the middle the new deck wins.
    Show t;
    t.starte(SDJTechnik::weich);
    t.bei(24);
    t.show.mixShowAbbrechen();
    EXPECT_EQ(t.m.cf, 1);
    EXPECT_FALSE(t.m.decks[0].spielt);
    // Unlike a completed show, an abort leaves the old track loaded and only moves its position.
    EXPECT_EQ(t.m.decks[0].entladungen, 0);
    EXPECT_TRUE(t.m.decks[0].sprung.has_value());
}

TEST(SDJMixShow, SelbstendeBeiStillstand) {
    struct {
        double schlaege;
        bool neuStopp;
        bool komplett;
    } faelle[] = {{4, false, false}, {20, false, true}, {20, true, false}};
    for (const auto& f : faelle) {
        Show s;
        s.starte(SDJTechnik::weich);
        s.bei(f.schlaege);
        if (f.neuStopp)
            s.m.decks[1].spielt = false;
        else
            s.m.decks[0].spielt = false;
        // Same beat as before, so nothing but the stopped deck can end the show. At beat 4 of 32
        // the old deck's stop leaves the crossfader on its side; at beat 20 it ends on the new
        // one.
        s.bei(f.schlaege);
        EXPECT_FALSE(s.m.mixShow_);
        EXPECT_EQ(s.m.cf, f.komplett ? 1 : (f.neuStopp ? 1 : 0)) << f.schlaege;
    }
}

TEST(SDJMixShow, SpurTechnikSchreibtNurAenderungen) {
    Show s;
    s.m.stems = {true, true};
    s.starte(SDJTechnik::spuren);
    s.bei(0);
    EXPECT_TRUE(s.m.beideVoll);
    // The first step has to write the opening gains, so the count is taken after it. A second step
    // at the same beat must add nothing.
    const int nachErstem = s.m.stemSchreibungen;
    EXPECT_EQ(s.m.stemGain_[1], (std::array<float, 4>{0, 0, 0, 0}));
    s.bei(0);
    EXPECT_EQ(s.m.stemSchreibungen, nachErstem);
    s.bei(16.1); // 50.3 %: old bass out, new bass on its way in
    EXPECT_EQ(s.m.stemGain_[0][1], 0.0f);
    // Stem techniques mix through the stem gains with both channels full, so the crossfader rests
    // in the middle.
    EXPECT_EQ(s.m.cf, 0.5);
}

// Pressing the running technique again ends its show; the next press with another one starts
// afresh and raises the number by one.
TEST(SDJMixShow, UmschaltenUndZufall) {
    Show s;
    s.show.mixShowUmschalten(SDJTechnik::echo);
    ASSERT_TRUE(s.m.mixShow_);
    s.show.mixShowUmschalten(SDJTechnik::echo);
    EXPECT_FALSE(s.m.mixShow_);
    const int nr = s.m.mixNummer_;
    s.show.mixShowUmschalten(SDJTechnik::hall);
    ASSERT_TRUE(s.m.mixShow_);
    EXPECT_EQ(s.m.mixShow_->technik, SDJTechnik::hall);
    EXPECT_EQ(s.m.mixNummer_, nr + 1);

    // Random: without stems the pool has the eight others; never one of the last five.
    Show z;
    for (int i = 0; i < 40; ++i) {
        // The draws run from 0.01 to 0.885 in steps of an eighth and so reach both ends of the
        // pool. With five techniques remembered, three of the eight are left to draw from.
        z.m.wuerfe = {double(i % 8) / 8 + 0.01};
        // Copied before the draw, because afterwards the list already contains the new technique
        // and may have dropped its oldest.
        const auto vorher = z.m.mixVerlauf_;
        // Clears the show directly, so each round starts without one while the history carries on.
        z.m.mixShow_.reset();
        z.show.mixShowZufall();
        ASSERT_FALSE(z.m.mixVerlauf_.empty());
        const SDJTechnik t = z.m.mixVerlauf_.back();
        EXPECT_FALSE(SDJTechniken::brauchtSpuren(t));
        EXPECT_LE(z.m.mixVerlauf_.size(), 5u);
        for (SDJTechnik alt : vorher)
            EXPECT_NE(alt, t);
    }
    // A refused draw is still remembered and its message shown.
    Show r;
    r.m.decks[0].spielt = false;
    r.show.mixShowZufall();
    EXPECT_EQ(r.m.mixVerlauf_.size(), 1u);
    EXPECT_EQ(r.m.meldungen.back(), "Erst ein Lied starten.");
}

} // namespace
