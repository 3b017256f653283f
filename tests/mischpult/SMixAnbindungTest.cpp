/*
 * Drives the desk binding through whole sequences on a stepped clock and checks what comes back:
 * its messages, the ramps sent to the stretchers, the requests for a new routing and the status of
 * the core. Each test owns a MixStand, whose beat readings, stretchers and program list are handed
 * to the binding through callbacks, so a change to them counts from the binding's next query.
 * Starting a transition reads the beats at once, while waiting, matching and fading move on only
 * with laufe(). The last tests ask directly for overlaid settings and for program lists split by
 * process.
 */
#include "main/mischpult/SMixAnbindung.h"
#include "tests/mischpult/MischpultTestHilfe.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

class SMixAnbindungTest : public ::testing::Test {
protected:
    // testApp() also switches the texts to German, which the literal message comparisons below
    // depend on. The application object is made once and shared by the tests.
    void SetUp() override { testApp(); }
};

// Choosing a program that sits on the other channel moves it. The order {1, 0} shows that B is
// emptied, and its beat forgotten, before A takes the program. The clear() drops the entries left
// by the first choice.
TEST_F(SMixAnbindungTest, DasselbeProgrammNieAufBeidenKanaelen) {
    MixStand s;
    s.mix->waehle(SMixKanal::b, "x");
    s.vergessen.clear();
    s.mix->waehle(SMixKanal::a, "x");
    EXPECT_EQ(s.mix->kanal[0], "x");
    EXPECT_FALSE(s.mix->kanal[1]);
    EXPECT_EQ(s.vergessen, (std::vector<int>{1, 0}));
}

TEST_F(SMixAnbindungTest, ZeitgeberLebtNurMitProgramm) {
    MixStand s;
    EXPECT_FALSE(s.mix->zeitgeberLaeuft());
    s.mix->waehle(SMixKanal::a, "x");
    EXPECT_TRUE(s.mix->zeitgeberLaeuft());
    // The choice itself asks for a routing. The first tick asks once more and the other 19 ticks
    // of the second stay silent, hence 2 below.
    EXPECT_EQ(s.abgleiche, 1);
    s.laufe(1);
    // Nothing changed since the first tick's request.
    EXPECT_EQ(s.abgleiche, 2);
    s.mix->aufnahmeStarten();
    ASSERT_TRUE(s.mix->aufnahmeLaeuft());
    // Emptying the last occupied channel stops the timer and also ends the running recording,
    // whose file has to be on disk afterwards.
    s.mix->waehle(SMixKanal::a, std::nullopt);
    EXPECT_FALSE(s.mix->zeitgeberLaeuft());
    EXPECT_FALSE(s.mix->aufnahmeLaeuft());
    ASSERT_TRUE(s.mix->letzteAufnahme());
    EXPECT_TRUE(fs::exists(*s.mix->letzteAufnahme()));
    const int vorher = s.abgleiche;
    s.laufe(1);
    EXPECT_EQ(s.abgleiche, vorher);
    // A new timer measures dt from the call that started it; the forgotten
    // request makes the first tick ask again.
    s.uhr += 30;
    // Read after the 30 s jump and before the new choice, so the difference holds just the one 50
    // ms step. Had the idle time counted, it would show up here.
    const double z = s.mix->kern().zeit();
    s.mix->waehle(SMixKanal::b, "y");
    s.laufe(0.05);
    // One request comes from the choice and one from the first tick.
    EXPECT_EQ(s.abgleiche, vorher + 2);
    EXPECT_NEAR(s.mix->kern().zeit() - z, 0.05, 1e-9);
}

// Full course of a matched transition: ramps to a common tempo, a held phase, the fade and the way
// back to the programs' own tempo.
TEST_F(SMixAnbindungTest, AbgestimmteUebergaengeMitTempoAbgleich) {
    MixStand s;
    s.beide();
    s.takte(120, 0.9, 126, 0.9);
    s.mix->starte(SMixArt::ueberblenden, 8);
    EXPECT_TRUE(s.mix->gleichtAn());
    ASSERT_TRUE(s.mix->meldung());
    EXPECT_EQ(*s.mix->meldung(), "Tempo und Schläge werden angeglichen … Ziel: 123 Schläge pro Minute.");
    // The target of 123 lies midway between 120 and 126, so A has to speed up (123/120 = 1.025)
    // and B to slow down (123/126 ≈ 0.976), both over 3 s.
    ASSERT_EQ(s.dehner[0]->rampen.size(), 1u);
    EXPECT_EQ(s.dehner[0]->rampen[0].second, 3);
    EXPECT_GT(s.dehner[0]->rampen[0].first, 1);
    EXPECT_LT(s.dehner[1]->rampen[0].first, 1);
    // In phase from the start (same time since the beat, no delays): aligned
    // after 0.6 s of holding, then the transition waits for the beat.
    s.dehner[0]->verzoegerung = s.dehner[1]->verzoegerung = 0;
    s.takte(120, 0.9, 126, 0.9, 0.0);
    s.laufe(0.7);
    EXPECT_FALSE(s.mix->gleichtAn());
    // Either waiting for the beat or already fading is accepted here, since the exact moment
    // depends on the beat.
    EXPECT_NE(s.mix->ausgabe().status, SMixStatus::ruhig());
    // Its end sends both stretchers back to their own tempo over 8 s.
    s.laufe(8);
    EXPECT_EQ(s.mix->ausgabe().status, SMixStatus::ruhig());
    EXPECT_EQ(s.dehner[0]->rampen.back(), (std::pair<double, double>{1, 8}));
    EXPECT_EQ(s.dehner[1]->rampen.back(), (std::pair<double, double>{1, 8}));
    // A was the outgoing side, so the fader has ended on B.
    EXPECT_EQ(s.mix->ausgabe().crossfader, 1);
    // Matching can start again at once.
    s.mix->starte(SMixArt::ueberblenden, 8);
    EXPECT_TRUE(s.mix->gleichtAn());
}

// A stretcher that doesn't follow its ramps gets corrections, but no faster than one every four
// seconds. The checks bracket the moments: none at 4.0 s, one at 4.1 s, still one at 8.0 s, two at
// 8.2 s.
TEST_F(SMixAnbindungTest, KorrekturRampenFruehestensNachVierSekunden) {
    MixStand s;
    s.beide();
    s.takte(120, 0.9, 126, 0.9);
    s.mix->starte(SMixArt::ueberblenden, 8);
    // The route of B was rebuilt: its stretcher is new and stands at 1.0.
    auto neu = std::make_shared<FakeDehner>();
    // With sofort off the fake records ramps but its tempo stays at 1, so the deviation persists
    // and corrections keep coming.
    neu->sofort = false;
    s.dehner[1] = neu;
    s.laufe(4.0);
    EXPECT_TRUE(neu->rampen.empty());
    s.laufe(0.1);
    ASSERT_EQ(neu->rampen.size(), 1u);
    EXPECT_EQ(neu->rampen[0].second, 3);
    s.laufe(3.9);
    EXPECT_EQ(neu->rampen.size(), 1u);
    s.laufe(0.2);
    EXPECT_EQ(neu->rampen.size(), 2u);
    // The phase controller never ran: B's target delay is untouched.
    EXPECT_EQ(neu->ziel, 2);
    EXPECT_TRUE(s.mix->gleichtAn());
}

// Matching has a time limit. When it runs out the transition starts anyway, with the tempo reached
// so far.
TEST_F(SMixAnbindungTest, AbgleichDauertZuLange) {
    MixStand s;
    s.beide();
    s.takte(120, 0.9, 126, 0.9);
    s.mix->starte(SMixArt::ueberblenden, 8);
    // B's beat is a quarter beat off and the controller's corrections never land.
    s.takt[1].seitSchlag = 0.325;
    // The fakes store a new target delay without changing their reported delay, so the phase error
    // stays as it is for the whole time.
    s.laufe(14.1);
    EXPECT_FALSE(s.mix->gleichtAn());
    ASSERT_TRUE(s.mix->meldung());
    // Only the beginning is compared, because a note about waiting for the next beat may follow
    // the sentence.
    EXPECT_EQ(s.mix->meldung()->rfind(
                  "Der Abgleich hat zu lange gedauert – der Übergang läuft mit dem erreichten Stand.", 0),
              0u);
    EXPECT_NE(s.mix->ausgabe().status, SMixStatus::ruhig());
    // The tempo reached is kept.
    EXPECT_NE(s.dehner[0]->rampen.back().first, 1);
}

// Losing a stretcher during matching cancels the whole start: the next tick notices it, the
// remaining stretcher returns to 1 within 2 s and no fade follows.
TEST_F(SMixAnbindungTest, DehnerVerschwindetWaehrendDesAbgleichs) {
    MixStand s;
    s.beide();
    s.takte(120, 0.9, 126, 0.9);
    s.mix->starte(SMixArt::ueberblenden, 8);
    s.dehner[1] = nullptr;
    s.laufe(0.05);
    EXPECT_FALSE(s.mix->gleichtAn());
    EXPECT_EQ(s.mix->meldung(), "Tempo-Abgleich nicht möglich – Programm nicht erreichbar.");
    EXPECT_EQ(s.dehner[0]->rampen.back(), (std::pair<double, double>{1, 2}));
    EXPECT_EQ(s.mix->ausgabe().status, SMixStatus::ruhig());
}

// Both conditions are needed on a channel: a sureness of 0.49 is too little even at 120 bpm, and a
// bpm of 0 counts as no beat even at 0.9. The requested length of 8 then gives way to a plain fade
// of 6 seconds.
TEST_F(SMixAnbindungTest, OhneSichereTakteKeinAbgleich) {
    struct Fall {
        double bpmA, sicherA;
        const char* meldung;
    };
    for (const Fall f :
         {Fall{120, 0.49, "Kein sicherer Takt erkannt – einfaches Überblenden über 6 Sekunden."},
          Fall{0, 0.9, "Kein sicherer Takt erkannt – einfaches Überblenden über 6 Sekunden."}}) {
        MixStand s;
        s.beide();
        s.takte(f.bpmA, f.sicherA, 120, 0.9);
        s.mix->starte(SMixArt::ueberblenden, 8);
        EXPECT_FALSE(s.mix->gleichtAn());
        EXPECT_TRUE(s.dehner[0]->rampen.empty());
        EXPECT_EQ(s.mix->meldung(), f.meldung);
    }
}

TEST_F(SMixAnbindungTest, WarteMeldungUndZusatz) {
    MixStand s;
    s.beide();
    // 40 % apart: no split fits, the start goes on without matching.
    s.dehner[0]->verzoegerung = s.dehner[1]->verzoegerung = 0;
    // At 100 bpm a beat lasts 0.6 s and is 0.2 s old, so the next one is 0.4 s away; at 140 bpm it
    // is about 0.23 s away. Both fall between the checks at 0.2 s and 0.45 s.
    s.takte(100, 0.9, 140, 0.9, 0.2);
    s.mix->starte(SMixArt::ueberblenden, 8);
    EXPECT_EQ(s.mix->meldung(),
              "Tempounterschied zu groß für den Abgleich – der Übergang läuft ohne Tempoangleich. "
              "Wartet auf den nächsten Schlag …");
    EXPECT_EQ(s.mix->ausgabe().status.art, SMixStatus::Art::wartet);
    s.laufe(0.2);
    EXPECT_EQ(s.mix->ausgabe().status.art, SMixStatus::Art::wartet);
    EXPECT_NE(s.mix->meldung()->find("Wartet"), std::string::npos);
    s.laufe(0.25);
    EXPECT_EQ(s.mix->ausgabe().status.art, SMixStatus::Art::laeuft);
    // The waiting note is dropped once the fade runs, while the reason for the missing tempo match
    // stays.
    EXPECT_EQ(s.mix->meldung(),
              "Tempounterschied zu groß für den Abgleich – der Übergang läuft ohne Tempoangleich.");
}

// Three refusals in turn: a channel without a program, a voice transition while the stand's ki
// flag is false, and a second start while the first is still under way.
TEST_F(SMixAnbindungTest, AblehnungenDerBindung) {
    MixStand s;
    s.mix->waehle(SMixKanal::a, "x");
    s.mix->starte(SMixArt::ueberblenden, 8);
    EXPECT_EQ(s.mix->meldung(), "Bitte zuerst für Kanal A und B je ein Programm wählen.");
    s.mix->waehle(SMixKanal::b, "y");
    s.mix->starte(SMixArt::stimmen, 8);
    EXPECT_EQ(s.mix->meldung(),
              "Der Stimmen-Übergang geht ohne KI nicht. Bitte Überblenden, Bass-Tausch oder Filter wählen.");
    s.mix->starte(SMixArt::ueberblenden, 8);
    s.mix->starte(SMixArt::ueberblenden, 8);
    EXPECT_EQ(s.mix->meldung(), "Es läuft schon ein Übergang.");
}

// At exactly 0.5 neither side leads, and B is taken as the outgoing one, so the fader ends at 0.
// Beats of 0 force the plain 6 s fade, which 6.1 s covers.
TEST_F(SMixAnbindungTest, ReglerInDerMitteGibtBAlsAbgehend) {
    MixStand s;
    s.beide();
    s.mix->setzeCrossfader(0.5);
    s.takte(0, 0, 0, 0);
    s.mix->starte(SMixArt::ueberblenden, 8);
    s.laufe(6.1);
    EXPECT_EQ(s.mix->ausgabe().crossfader, 0);
}

// A new choice on either channel ends whatever is going on, first tried during matching and then
// during a fade.
TEST_F(SMixAnbindungTest, WaehlenBrichtAllesAb) {
    MixStand s;
    s.beide();
    s.takte(120, 0.9, 126, 0.9);
    s.mix->starte(SMixArt::ueberblenden, 8);
    ASSERT_TRUE(s.mix->gleichtAn());
    s.mix->waehle(SMixKanal::b, "z");
    EXPECT_FALSE(s.mix->gleichtAn());
    // Both stretchers return to their own tempo over 2 s, including the one of the channel that
    // kept its program.
    EXPECT_EQ(s.dehner[0]->rampen.back(), (std::pair<double, double>{1, 2}));
    EXPECT_EQ(s.dehner[1]->rampen.back(), (std::pair<double, double>{1, 2}));
    EXPECT_EQ(s.mix->ausgabe().status, SMixStatus::ruhig());

    s.takte(0, 0, 0, 0);
    s.mix->starte(SMixArt::ueberblenden, 8);
    s.laufe(1);
    ASSERT_EQ(s.mix->ausgabe().status.art, SMixStatus::Art::laeuft);
    s.mix->waehle(SMixKanal::a, "w");
    EXPECT_EQ(s.mix->ausgabe().status, SMixStatus::ruhig());
    // The fader had not left A's side for good: with the fade dropped, A is back at full volume.
    EXPECT_EQ(s.mix->ausgabe().a.lautstaerke, 1);
}

// The time step handed to the core is limited to between 0 and 0.5 s. The jump makes a step of
// 3.05 s, which counts as 0.5; the step of −4.95 s afterwards adds nothing, so the sum stays at
// 0.5.
TEST_F(SMixAnbindungTest, StockenRueckenDenKernHoechstensEineHalbeSekundeVor) {
    MixStand s;
    s.beide();
    s.laufe(0.05);
    const double z = s.mix->kern().zeit();
    s.uhr += 3;
    s.laufe(0.05);
    EXPECT_NEAR(s.mix->kern().zeit() - z, 0.5, 1e-9);
    s.uhr -= 5; // a clock that went back counts as no time
    s.laufe(0.05);
    EXPECT_NEAR(s.mix->kern().zeit() - z, 0.5, 1e-9);
}

// Cancelling by hand clears the message and takes 3 s for the way back, unlike the 2 s after a new
// choice or a lost stretcher.
TEST_F(SMixAnbindungTest, AbbrechenDesAbgleichs) {
    MixStand s;
    s.beide();
    s.takte(120, 0.9, 126, 0.9);
    s.mix->starte(SMixArt::ueberblenden, 8);
    s.mix->abbrechen();
    EXPECT_FALSE(s.mix->gleichtAn());
    EXPECT_FALSE(s.mix->meldung());
    EXPECT_EQ(s.dehner[1]->rampen.back(), (std::pair<double, double>{1, 3}));
}

TEST_F(SMixAnbindungTest, AufnahmeStartenUndStoppen) {
    MixStand s;
    s.mix->aufnahmeStarten();
    EXPECT_EQ(s.mix->meldung(), "Bitte zuerst mindestens ein Programm für einen Kanal wählen.");
    EXPECT_FALSE(s.mix->aufnahmeLaeuft());
    s.mix->waehle(SMixKanal::a, "x");
    s.mix->aufnahmeStarten();
    ASSERT_TRUE(s.mix->aufnahmeLaeuft());
    EXPECT_FALSE(s.mix->meldung());
    // One second of channel A through the recorder, fed on the binding's clock.
    std::vector<float> l(400, 0.5f);
    for (int i = 0; i < 40; ++i) {
        // Each block is stamped before the clock moves on, so the stamps lie 0.05 s apart. 40
        // blocks of 400 frames make 16000 frames, one second at the given rate of 16000.
        s.rekorder.schreibe(0, l.data(), l.data(), 400, s.uhr, 16000);
        s.laufe(0.05);
    }
    s.laufe(1.0);
    // The clock has moved 3 s since the start, 2 s with blocks and 1 s without, and the counter
    // stands at 2.
    EXPECT_EQ(s.mix->aufnahmeSekunden(), 2);
    EXPECT_GT(s.rekorder.geschriebene(), 0);
    s.mix->aufnahmeStoppen();
    EXPECT_FALSE(s.mix->aufnahmeLaeuft());
    ASSERT_TRUE(s.mix->letzteAufnahme());
    EXPECT_GE(fs::file_size(*s.mix->letzteAufnahme()), 44u + 16000u * 4u);
}

TEST_F(SMixAnbindungTest, AufnahmeOrdnerNichtAnlegbar) {
    MixStand s;
    fs::create_directories(s.ordner.parent_path());
    // A plain file takes the place of the folder, so the folder can't be created. The temporary
    // stream closes at the end of the statement, so the file exists before the recording is tried.
    std::ofstream(s.ordner) << "kein Ordner";
    s.mix->waehle(SMixKanal::a, "x");
    s.mix->aufnahmeStarten();
    EXPECT_FALSE(s.mix->aufnahmeLaeuft());
    EXPECT_EQ(s.mix->meldung(), "Die Aufnahme konnte nicht gestartet werden.");
    fs::remove(s.ordner);
}

// The showpiece is set up only if the environment's demo flag is on; otherwise the call changes
// nothing. It is a still picture: no timer runs and no routing is requested.
TEST_F(SMixAnbindungTest, Schaustueck) {
    MixStand aus(false);
    aus.mix->demoEinrichten();
    EXPECT_FALSE(aus.mix->laeuft());
    EXPECT_EQ(aus.mix->ausgabe().status, SMixStatus::ruhig());

    MixStand an(true);
    an.mix->demoEinrichten();
    EXPECT_EQ(an.mix->kanal[0], "demo.musik");
    EXPECT_EQ(an.mix->kanal[1], "demo.browser");
    EXPECT_EQ(an.mix->tempo()[1], (SMixAnbindung::Tempo{124, 0.93}));
    EXPECT_EQ(an.mix->ausgabe().status, SMixStatus::laeuft(0.45));
    // Equal-power fade: at 0.45 the outgoing side stands at cos(0.45 · π/2) ≈ 0.76.
    EXPECT_NEAR(an.mix->ausgabe().a.lautstaerke, std::cos(0.45 * std::acos(-1.0) / 2), 1e-15);
    EXPECT_FALSE(an.mix->zeitgeberLaeuft());
    EXPECT_EQ(an.abgleiche, 0);
}

// --- Overlay and working list.

SEinstellung gespeichert() {
    // Volume, bass, treble and an echo are all set, so the tests can tell whether the overlay
    // combines with the user's values or overwrites them.
    SEinstellung e;
    e.lautstaerke = 0.8f;
    e.bass = 10;
    e.hoehen = -3;
    e.effekte.emplace_back(SEffektArt::echo);
    return e;
}

TEST_F(SMixAnbindungTest, UeberlagernLaesstAndereUnberuehrt) {
    MixStand s;
    s.mix->waehle(SMixKanal::a, "x");
    const SEinstellung e = gespeichert();
    EXPECT_EQ(s.mix->ueberlagere("y", e), e);
}

// The desk's two entries go in front of the program's own effects, and the channel's volume is
// multiplied with the saved one: 0 · 0.8 while the fader is on A, 1 · 0.8 on B.
TEST_F(SMixAnbindungTest, UeberlagernSetztSpionUndDehnerVorn) {
    MixStand s;
    s.mix->waehle(SMixKanal::b, "y");
    s.laufe(0.05);
    // The fader rests on A: B is silent, and becomes audible towards B.
    SEinstellung r = s.mix->ueberlagere("y", gespeichert());
    EXPECT_EQ(r.lautstaerke, 0);
    s.mix->setzeCrossfader(1);
    r = s.mix->ueberlagere("y", gespeichert());
    EXPECT_FLOAT_EQ(r.lautstaerke, 0.8f);
    ASSERT_EQ(r.effekte.size(), 3u);
    EXPECT_EQ(r.effekte[0].art, SEffektArt::schleife);
    EXPECT_FALSE(r.effekte[0].an);
    EXPECT_EQ(r.effekte[0].auName, "mix:spion:B");
    EXPECT_EQ(r.effekte[0].p, (std::vector<float>{0.4f, 0.7f, 0.3f, 1.0f}));
    EXPECT_EQ(r.effekte[1].art, SEffektArt::tempoDehner);
    EXPECT_TRUE(r.effekte[1].an);
    EXPECT_EQ(r.effekte[1].auName, "mix:dehner:B");
    EXPECT_EQ(r.effekte[2].art, SEffektArt::echo);
    // The entry's name carries the channel: the ending B is read back as index 1.
    EXPECT_EQ(SMixTaktAblage::kanal(r.effekte[0].auName), 1);
    // The ids stay from update to update, so the chain keeps its objects.
    const SEinstellung r2 = s.mix->ueberlagere("y", gespeichert());
    EXPECT_EQ(r2.effekte[0].id, r.effekte[0].id);
    EXPECT_EQ(r2.effekte[1].id, r.effekte[1].id);
    EXPECT_EQ(r2.hoehen, -3);
    EXPECT_EQ(r2.bass, 10);
}

TEST_F(SMixAnbindungTest, UeberlagernWaehrendEinesUebergangs) {
    MixStand s;
    s.ki = true;
    s.beide();
    s.takte(120, 0.9, 120, 0.9, 0.0);
    // Without stretchers there is no matching phase, and a beat age of 0 lets the fade begin at
    // once, so the times below count from the start.
    s.dehner = {nullptr, nullptr};
    s.mix->starte(SMixArt::filter, 16);
    // The length is given in beats: 16 at 120 bpm last 8 s.
    s.laufe(4.0); // halfway: both filters, both at full volume
    const SEinstellung ab = s.mix->ueberlagere("x", gespeichert());
    const SEinstellung an = s.mix->ueberlagere("y", gespeichert());
    ASSERT_EQ(ab.effekte.size(), 4u);
    EXPECT_EQ(ab.effekte[3].art, SEffektArt::filter);
    EXPECT_EQ(ab.effekte[3].p[2], 0.0f); // low-pass
    EXPECT_EQ(ab.effekte[3].auName, "mix:filter");
    ASSERT_EQ(an.effekte.size(), 4u);
    EXPECT_EQ(an.effekte[3].p[2], 1.0f); // high-pass
    // The cutoff is stored as a position on a logarithmic scale where 40 Hz is 0 and 18000 Hz (40
    // · 450) is 1. So 244.9 Hz gives about 0.30 and 1549.2 Hz about 0.60.
    EXPECT_NEAR(an.effekte[3].p[0], std::log(244.9 / 40) / std::log(450.0), 1e-3);
    EXPECT_NEAR(ab.effekte[3].p[0], std::log(1549.2 / 40) / std::log(450.0), 1e-3);
}

TEST_F(SMixAnbindungTest, UeberlagernDerStimmeUndDesBasses) {
    MixStand s;
    s.ki = true;
    s.beide();
    s.takte(120, 0.9, 120, 0.9, 0.0);
    s.dehner = {nullptr, nullptr};
    s.mix->starte(SMixArt::stimmen, 16);
    // 8 beats end at 4.0 s; the extra tick steps clearly past that border.
    s.laufe(4.05); // 8 beats: A is voice only, bass cut
    SEinstellung e = gespeichert();
    SEinstellung r = s.mix->ueberlagere("x", e);
    EXPECT_EQ(r.bass, -14); // −60 is first raised to −24, then added to +10
    ASSERT_EQ(r.effekte.size(), 4u);
    EXPECT_EQ(r.effekte[3].art, SEffektArt::nurStimme);
    EXPECT_EQ(r.effekte[3].auName, "mix:stimme");
    EXPECT_FLOAT_EQ(r.effekte[3].p[0], 1.0f);
    EXPECT_EQ(r.effekte[3].p[1], 0.5f);
    e.bass = 0;
    // With no bass of its own the program gets the bare limit, 0 − 24.
    EXPECT_EQ(s.mix->ueberlagere("x", e).bass, -24);
}

// Uses each pid as the process id too, so a test can name a part as "program#pid".
SProgramm prog(std::string id, std::string name, std::vector<std::int32_t> pids) {
    SProgramm p{std::move(id), std::move(name), {}, std::nullopt, std::nullopt};
    for (auto pid : pids)
        p.prozesse.push_back(SProzess{static_cast<std::uint32_t>(pid), pid, "", true, false, {}});
    return p;
}

// A part on a channel is taken out of its program and listed as an entry of its own after the
// programs. The rest keeps its order, here 300 before 100.
TEST_F(SMixAnbindungTest, ArbeitsListeTeiltProzesseAb) {
    MixStand s;
    const std::vector<SProgramm> liste{prog("web", "Web", {300, 100, 200}), prog("musik", "Musik", {7})};
    s.programme = liste;
    s.mix->waehle(SMixKanal::b, "web#200");
    auto a = s.mix->arbeitsListe(liste);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].id, "web");
    ASSERT_EQ(a[0].prozesse.size(), 2u);
    EXPECT_EQ(a[0].prozesse[0].pid, 300);
    EXPECT_EQ(a[0].prozesse[1].pid, 100);
    EXPECT_EQ(a[2].id, "web#200");
    // The number is the rank by pid, not the place in the list: 200 comes second among 100, 200
    // and 300.
    EXPECT_EQ(a[2].name, "Web – Ton 2");
    EXPECT_EQ(s.mix->programm(std::string("web#200"))->name, "Web – Ton 2");
    EXPECT_FALSE(s.mix->programm(std::nullopt));
    // The process ended: the list is the controller's again, the channel keeps its entry.
    const std::vector<SProgramm> ohne{prog("web", "Web", {300, 100}), prog("musik", "Musik", {7})};
    // A channel entry whose process isn't in the list adds nothing and takes nothing away.
    EXPECT_EQ(s.mix->arbeitsListe(ohne), ohne);
    EXPECT_EQ(s.mix->kanal[1], "web#200");
    // Both channels on parts of one program with two processes: the base disappears.
    const std::vector<SProgramm> zwei{prog("web", "Web", {300, 100})};
    s.mix->waehle(SMixKanal::a, "web#300");
    s.mix->waehle(SMixKanal::b, "web#100");
    a = s.mix->arbeitsListe(zwei);
    ASSERT_EQ(a.size(), 2u);
    // Channel A's part comes first. Its pid 300 is now number 2, because only 100 and 300 are left
    // to count.
    EXPECT_EQ(a[0].name, "Web – Ton 2");
    EXPECT_EQ(a[1].name, "Web – Ton 1");
}

// Only playing processes are offered, sorted by pid, but silent ones still count for the
// numbering: with 100 silent, 200 and 300 remain "Ton 2" and "Ton 3".
TEST_F(SMixAnbindungTest, TeilAngebote) {
    MixStand s;
    SProgramm p = prog("web", "Web", {300, 100, 200});
    p.prozesse[1].spielt = false;
    const auto t = s.mix->teilAngebote(p);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], (SMixAnbindung::Teil{"web#200", "Web – Ton 2", true}));
    EXPECT_EQ(t[1], (SMixAnbindung::Teil{"web#300", "Web – Ton 3", true}));
    // Now just 300 plays, and a single playing process leaves nothing to split.
    p.prozesse[2].spielt = false;
    EXPECT_TRUE(s.mix->teilAngebote(p).empty());
}

} // namespace
