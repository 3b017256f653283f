/*
 * Checks the player model's settings, its change reports, starting and stopping, the deck state a
 * tick produces, the transition countdown, showcase mode and the deputy that creates the shared
 * model late. Apart from the deputy's test, each builds its model through Aufbau, which supplies
 * the settings store, the clock and the conductor. Stored values have to be in place before baue,
 * because the model is expected to know them right after it. Deck state is read only after
 * rendering and a tick.
 */
#include "tests/djplayer/SoundDJPlayerHilfe.h"

#include "main/einstellungen/SoundSprache.h"

using namespace djtest;

// Pins the values used when nothing is stored. A stored entry of the wrong type falls back to the
// same ones, for example 0.7 for djVorhoerLaut.
TEST(SoundDJPlayer, EinstellungenMitLeerenVorgaben) {
    Aufbau a("leer");
    auto& m = a.baue();
    EXPECT_TRUE(m.ansagenAn());
    EXPECT_TRUE(m.refrainAn());
    EXPECT_TRUE(m.zwischenspieleAn());
    EXPECT_FALSE(m.ansageKIStimme()) << "the server voice is chosen, never a default";
    EXPECT_EQ(m.ansageStimme(), 0);
    EXPECT_FALSE(m.gesamtEQAufMischpult());
    EXPECT_DOUBLE_EQ(m.vorhoerLaut(), 0.7);
    EXPECT_DOUBLE_EQ(m.gesangLaut(), 1.0);
    EXPECT_EQ(m.djName(), "");
    EXPECT_FALSE(m.vorhoerUID());
    EXPECT_FALSE(m.laeuft());
    EXPECT_EQ(a.ausgabenGebaut, 0) << "creating the model starts no sound";
    // Reading the defaults writes nothing back.
    EXPECT_FALSE(a.vorgaben->vorhanden());
}

// A value counts only if its JSON type fits; nothing is converted from text or between numbers and
// booleans. The text "0.25" leaves the volume at 0.7, true leaves gesangLaut at 1.0, and 0 does
// not switch the announcements off. A whole number is still a number, so 2 is read as 2.0.
TEST(SoundDJPlayer, EinstellungenWerdenStrengGelesen) {
    struct Fall {
        const char* schluessel;
        nlohmann::json wert;
        std::function<bool(SoundDJPlayer&)> pruefe;
    } faelle[] = {
        {"djVorhoerLaut", "0.25", [](SoundDJPlayer& m) { return m.vorhoerLaut() == 0.7; }},
        {"djVorhoerLaut", 0.25, [](SoundDJPlayer& m) { return m.vorhoerLaut() == 0.25; }},
        {"djGesangLaut", true, [](SoundDJPlayer& m) { return m.gesangLaut() == 1.0; }},
        {"djGesangLaut", 2, [](SoundDJPlayer& m) { return m.gesangLaut() == 2.0; }},
        {"djAnsagen", 0, [](SoundDJPlayer& m) { return m.ansagenAn(); }},
        {"djAnsagen", false, [](SoundDJPlayer& m) { return !m.ansagenAn(); }},
        {"djRefrain", "nein", [](SoundDJPlayer& m) { return m.refrainAn(); }},
        {"djZwischenspiele", false, [](SoundDJPlayer& m) { return !m.zwischenspieleAn(); }},
        {"djAnsageKIStimme", false, [](SoundDJPlayer& m) { return !m.ansageKIStimme(); }},
        {"djAnsageKIStimme", true, [](SoundDJPlayer& m) { return m.ansageKIStimme(); }},
        {"djAnsageKIStimme", "ja", [](SoundDJPlayer& m) { return !m.ansageKIStimme(); }},
        {"djAnsageStimme", 1, [](SoundDJPlayer& m) { return m.ansageStimme() == 1; }},
        {"djGesamtEQ", true, [](SoundDJPlayer& m) { return m.gesamtEQAufMischpult(); }},
        {"djName", "Mo", [](SoundDJPlayer& m) { return m.djName() == "Mo"; }},
        {"djVorhoerGeraet", "kopfhoerer", [](SoundDJPlayer& m) { return m.vorhoerUID() == "kopfhoerer"; }},
    };
    for (const auto& f : faelle) {
        Aufbau a("streng");
        a.vorgaben->setze(f.schluessel, f.wert);
        // Stored before the model is built, so that its removal can be seen afterwards.
        a.vorgaben->setze("djPlayerGeraet", "alt");
        auto& m = a.baue();
        EXPECT_TRUE(f.pruefe(m)) << f.schluessel << " = " << f.wert.dump();
        EXPECT_FALSE(a.vorgaben->enthaelt("djPlayerGeraet")) << "the obsolete key is removed";
    }
}

TEST(SoundDJPlayer, EinstellungenWerdenBeiJedemSchreibenGespeichert) {
    Aufbau a("schreiben");
    int abgleiche = 0;
    auto& m = a.baue();
    // The controller's reconciliation follows the master-sound switch.
    (void)abgleiche;
    // Assigning to a field is all it takes to store it; no separate save call follows.
    m.vorhoerLaut = 0.4;
    m.gesangLaut = 1.3;
    m.ansagenAn = false;
    m.refrainAn = false;
    m.zwischenspieleAn = false;
    m.ansageKIStimme = true;
    m.ansageStimme = 1;
    m.gesamtEQAufMischpult = true;
    m.djName = "DJ Test";
    m.vorhoerUID = "kopfhoerer";
    EXPECT_EQ(a.vorgaben->zahl("djVorhoerLaut"), 0.4);
    EXPECT_EQ(a.vorgaben->zahl("djGesangLaut"), 1.3);
    EXPECT_EQ(a.vorgaben->wahrheit("djAnsagen"), false);
    EXPECT_EQ(a.vorgaben->wahrheit("djRefrain"), false);
    EXPECT_EQ(a.vorgaben->wahrheit("djZwischenspiele"), false);
    EXPECT_EQ(a.vorgaben->wahrheit("djAnsageKIStimme"), true);
    EXPECT_EQ(a.vorgaben->ganzzahl("djAnsageStimme"), 1);
    EXPECT_EQ(a.vorgaben->wahrheit("djGesamtEQ"), true);
    EXPECT_EQ(a.vorgaben->text("djName"), "DJ Test");
    EXPECT_EQ(a.vorgaben->text("djVorhoerGeraet"), "kopfhoerer");
    // No device is stored as a missing key, not as a null value or an empty text.
    m.vorhoerUID = std::nullopt;
    EXPECT_FALSE(a.vorgaben->enthaelt("djVorhoerGeraet"));

    // A second model reads what the first wrote.
    auto& n = a.baue();
    EXPECT_DOUBLE_EQ(n.vorhoerLaut(), 0.4);
    EXPECT_FALSE(n.ansagenAn());
    EXPECT_EQ(n.djName(), "DJ Test");
}

TEST(SoundDJPlayer, KiDJUndEiferErreichenDenDirigentenBeiJedemSchreiben) {
    Aufbau a("dirigent");
    auto& m = a.baue();
    ASSERT_NE(a.dirigent, nullptr);
    // The same value is written twice on purpose: the conductor must hear both, so its record is
    // {true, true}. Unlike the settings above, kiDJ itself never reaches the store.
    m.kiDJ = true;
    m.kiDJ = true;
    m.eifer = 0.8;
    EXPECT_EQ(a.dirigent->ki, (std::vector<bool>{true, true}));
    EXPECT_EQ(a.dirigent->eifer, (std::vector<double>{0.8}));
    EXPECT_FALSE(a.vorgaben->enthaelt("kiDJ"));
}

TEST(SoundDJPlayer, JedesSchreibenMeldetSichAuchOhneAenderung) {
    Aufbau a("melden");
    auto& m = a.baue();
    std::vector<SoundDJPlayer::Feld> gemeldet;
    QObject::connect(&m, &SoundDJPlayer::geaendert, [&](SoundDJPlayer::Feld f) { gemeldet.push_back(f); });
    m.crossfader = 0.5;
    m.crossfader = 0.5;
    // Changes one value inside the nested array and reports the whole field once.
    m.eq.aendere([](auto& e) { e[1][2] = 0.7; });
    // This way of writing compares first: an equal value returns false and adds no report, which
    // is why the list below ends with eq.
    EXPECT_FALSE(m.crossfader.setzeWennAnders(0.5));
    EXPECT_EQ(gemeldet,
              (std::vector<SoundDJPlayer::Feld>{SoundDJPlayer::Feld::crossfader,
                                                SoundDJPlayer::Feld::crossfader, SoundDJPlayer::Feld::eq}));
    EXPECT_DOUBLE_EQ(m.eq()[1][2], 0.7);
}

TEST(SoundDJPlayer, StartenEinmalBeendenStopptAlles) {
    Aufbau a("starten");
    auto& m = a.baue();
    // Ending a model that was never started must do nothing and must not hinder the start that
    // follows.
    m.beenden();
    EXPECT_FALSE(m.laeuft());
    m.starten();
    m.starten();
    EXPECT_TRUE(m.laeuft());
    EXPECT_EQ(a.ausgabenGebaut, 1);
    ASSERT_NE(a.sim, nullptr);
    EXPECT_TRUE(a.sim->laeuft());
    ASSERT_EQ(m.geraete().size(), 0u) << "the device list comes from the program's audio system";
    // Four steps have to give four ticks. If the second starten had set up another timer, the
    // conductor would count more.
    a.schritt(4);
    EXPECT_EQ(a.dirigent->ticks, 4) << "one timer, one conductor step per tick";
    m.beenden();
    EXPECT_FALSE(m.laeuft());
    a.schritt(4);
    EXPECT_EQ(a.dirigent->ticks, 4);
    m.starten();
    a.schritt(1);
    EXPECT_EQ(a.dirigent->ticks, 5) << "starting again after the end";
}

TEST(SoundDJPlayer, AusgabeStartFehlerLaesstDasModellGestoppt) {
    Aufbau a("startfehler");
    // The speaker is taken away before the model starts, so the output fails on the very first
    // try.
    a.system.ziehe("lautsprecher");
    auto& m = a.baue();
    m.starten();
    EXPECT_FALSE(m.laeuft());
    ASSERT_TRUE(m.meldung());
    EXPECT_EQ(*m.meldung(), T("Die Tonausgabe konnte nicht gestartet werden."));
    a.schritt(3);
    EXPECT_EQ(a.dirigent->ticks, 0) << "no clock without an output";
}

TEST(SoundDJPlayer, TaktDrehtPlattenUndZaehltTakte) {
    Aufbau a("takt");
    auto& m = a.baue();
    // Not started: the test renders the mixer itself and runs the ticks.
    std::vector<float> l(4410), r(4410);
    // 3 minutes at 120 bpm: 90 bars; a very long track stops at 400.
    m.mischer().deck(0).laden(rasterTitel(180, 120));
    // At 120 bpm a bar of four beats lasts 2 s, so 810 s would hold 405 bars, five more than the
    // limit of 400.
    m.mischer().deck(1).laden(rasterTitel(810, 120, 0, "/musik/lang.wav"));
    m.mischer().deck(0).setzeTempoSofort(1.08);
    m.mischer().deck(0).abspielen();
    // No output pulls audio here, so the mixer is rendered by hand once: 4410 frames, or 0.1 s at
    // 44.1 kHz, before the tick reads the decks.
    m.mischer().render(l.data(), r.data(), 4410);
    a.zeit.vorwaerts(0.05);
    m.tick();
    ASSERT_TRUE(m.decks()[0].geladen);
    EXPECT_TRUE(m.decks()[0].spielt);
    EXPECT_EQ(m.decks()[0].taktAnfaenge.size(), 90u);
    EXPECT_DOUBLE_EQ(m.decks()[0].taktAnfaenge[1], 2.0);
    EXPECT_EQ(m.decks()[1].taktAnfaenge.size(), 400u);
    EXPECT_EQ(m.decks()[0].titel, "raster");
    EXPECT_DOUBLE_EQ(m.decks()[0].periode, 0.5);
    EXPECT_NE(m.fein()[0].kennung, 0);
    // One value covers 512 frames and an incomplete block at the end is dropped: 180 s are
    // 7,938,000 frames, which gives 15,503 values.
    EXPECT_EQ(m.fein()[0].minW.size(), std::size_t(180 * 44100 / 512));

    const double tempo = m.decks()[0].tempoFaktor;
    ASSERT_NEAR(tempo, 1.08, 1e-4);
    // The platter turns 200 degrees per second at normal tempo, but a tick counts at most 0.2 s.
    // So 0.05 s gives 10 degrees and 0.1 s gives 20, while 0.2 s and 2.0 s both give 40; a late
    // tick does not make the platter leap.
    struct Fall {
        double sekunden;
        double grad; // per degree of tempo
    } faelle[] = {{0.05, 10}, {0.1, 20}, {2.0, 40}, {0.2, 40}};
    for (const auto& f : faelle) {
        const double vorher = m.winkel()[0];
        a.zeit.vorwaerts(f.sekunden);
        m.tick();
        // Adding 360 before the remainder keeps the difference right when the angle has passed 360
        // and begun again at 0.
        EXPECT_NEAR(std::fmod(m.winkel()[0] - vorher + 360.0, 360.0), f.grad * 1.08, 1e-3) << f.sekunden;
        EXPECT_GE(m.winkel()[0], 0.0);
        EXPECT_LT(m.winkel()[0], 360.0);
    }
    EXPECT_DOUBLE_EQ(m.winkel()[1], 0.0) << "a stopped deck does not turn";
}

// The countdown is in real seconds, so the distance in the track is divided by the tempo: 19.9 s
// at 0.8 are 24.875 s, shown as 25, and at 0.75 about 26.5 s, shown as 27. A plan that already
// lies behind the playhead shows 0, not a negative number.
TEST(SoundDJPlayer, CountdownZumGeplantenUebergang) {
    // The plan lies `vorn` seconds of the track ahead of the playhead.
    struct Fall {
        double tempo;
        double vorn;
        int erwartet;
    } faelle[] = {{0.8, 19.9, 25}, {0.75, 19.9, 27}, {1.0, -5, 0}, {1.0, 19.9, 20}};
    for (const auto& f : faelle) {
        Aufbau a("countdown");
        auto& m = a.baue();
        m.starten();
        m.mischer().deck(0).laden(rasterTitel(120, 120));
        m.mischer().deck(0).setzeTempoSofort(f.tempo);
        // Starting 10 s into the track leaves room for the case whose plan lies 5 s behind the
        // playhead.
        m.mischer().deck(0).springe(10 * 44100);
        m.mischer().deck(0).abspielen();
        // Rendered before the plan is made, because the plan is counted from the position after
        // the jump.
        a.rechnen(0.01);
        a.dirigent->plan =
            SDJDirigentBasis::PlanKurz{m.mischer().deck(0).positionSekunden() + f.vorn, "Bass-Tausch"};
        m.kiDJ = true;
        a.schritt(1);
        ASSERT_TRUE(m.uebergangInSek()) << f.tempo;
        EXPECT_EQ(*m.uebergangInSek(), f.erwartet) << f.tempo << " " << f.vorn;
        EXPECT_EQ(m.geplanterStil(), "Bass-Tausch");
        // The conductor still holds its plan; switching kiDJ off is enough to clear both the
        // countdown and the style at the next tick.
        m.kiDJ = false;
        a.schritt(1);
        EXPECT_FALSE(m.uebergangInSek());
        EXPECT_EQ(m.geplanterStil(), "");
    }
}

TEST(SoundDJPlayer, SchaumodusOhneAusgabeUndOhneGespeicherteListen) {
    Aufbau a("schau", true);
    const auto datei = a.wav("lied.wav", 2);
    a.vorgaben->setze(
        SoundDJPlayer::schluesselListen,
        nlohmann::json::array({nlohmann::json::array({datei.string()}), nlohmann::json::array()}));
    a.vorgaben->setze(SoundDJPlayer::schluesselHotCues, {{datei.string(), {1.0, -1, -1, -1}}});
    const nlohmann::json vorher = a.vorgaben->alle();
    auto& m = a.baue();
    EXPECT_TRUE(m.listen()[0].empty()) << "stored lists are not restored";
    EXPECT_TRUE(m.hotCueSpeicher.empty()) << "stored hot cues are not read";
    m.starten();
    EXPECT_TRUE(m.laeuft());
    EXPECT_EQ(a.ausgabenGebaut, 0) << "no audio output in showcase mode";
    a.schritt(2);
    EXPECT_EQ(a.dirigent->ticks, 2) << "the clock runs";
    m.hinzufuegen({datei}, 0);
    a.ruhen();
    EXPECT_EQ(m.listen()[0].size(), 1u);
    EXPECT_TRUE(m.meta().empty()) << "no metadata in showcase mode";
    nlohmann::json jetzt = a.vorgaben->alle();
    EXPECT_EQ(jetzt[SoundDJPlayer::schluesselListen], vorher[SoundDJPlayer::schluesselListen]);
    // Showcase mode holds back the lists and hot cues, but not the plain settings.
    m.djName = "Schau";
    EXPECT_EQ(a.vorgaben->text("djName"), "Schau") << "settings keys are still written";
}

TEST(SoundDJPlayer, VertreterSchafftDasModellErstBeimAbgleich) {
    testApp();
    auto& v = SoundDJPlayer::vertreter();
    // Needs a process in which nothing has created the shared model yet. The order below matters
    // too: the questions come first, because the mixer settings create the model for good.
    ASSERT_FALSE(SoundDJPlayer::gibtEs());
    v.ausgabeNachfassen();
    EXPECT_FALSE(v.laeuft());
    EXPECT_EQ(v.mischerKette(), nullptr);
    EXPECT_EQ(v.spitze(), (std::pair<float, float>{0.0f, 0.0f}));
    EXPECT_FALSE(SoundDJPlayer::gibtEs()) << "asking about the player does not create it";
    SEinstellung e;
    e.lautstaerke = 0.5f;
    v.mixerEinstellungUebernehmen(e);
    ASSERT_TRUE(SoundDJPlayer::gibtEs());
    // The settings that caused the creation must not get lost on the way; the new model holds them
    // already.
    EXPECT_EQ(SoundDJPlayer::gemeinsam().mixerBasis, e);
    EXPECT_NE(v.mischerKette(), nullptr);
    EXPECT_FALSE(v.laeuft());
}
