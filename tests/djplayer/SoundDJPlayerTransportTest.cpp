/*
 * Exercises what a user does on the decks: hot cues, scrubbing, cue point, pads, stem gains, knob
 * moves and SYNC. Commands go to the model; a short stretch is then rendered so that the deck
 * carries them out, and a step of the clock brings the result into the state shown. Several tests
 * share the Deck fixture, whose beats lie at 0.1 s plus multiples of 0.5 s, and the expected
 * positions are worked out from that grid. The others build their model directly.
 */
#include "tests/djplayer/SoundDJPlayerHilfe.h"

#include "main/einstellungen/SoundSprache.h"

using namespace djtest;

namespace {

// A model whose deck A holds a 60 s track at 120 bpm (beats every 0.5 s,
// anchor 0.1 s), with the output running.
struct Deck {
    Aufbau a;
    SoundDJPlayer* m = nullptr;
    explicit Deck(const std::string& name, bool demo = false) : a(name, demo) {
        m = &a.baue();
        m->starten();
        m->mischer().deck(0).laden(rasterTitel(60, 120, 0.1 * 44100, "/musik/hot.wav"));
        // Showcase mode builds no output, so there is nothing to render with; the step still runs
        // and takes in the loaded track.
        if (!demo) a.rechnen(0.01);
        a.schritt(1);
    }
    void geheZu(double sek) {
        m->mischer().deck(0).springe(sek * 44100);
        // The jump shows in the position only after rendering. A playing deck would also move on
        // by these 0.01 s.
        if (a.sim) a.rechnen(0.01);
    }
    double pos() const { return m->mischer().deck(0).positionSekunden(); }
};

} // namespace

TEST(SoundDJPlayerTransport, HotCuesSchnappenAufDenSchlagUndBleiben) {
    Deck d("hotcue");
    auto& m = *d.m;
    d.geheZu(10.32);
    m.hotCue(0, 2);
    // Nearest beat to 10.33 s on the grid 0.1 + k × 0.5: 10.1 s.
    const double s = m.hotCues()[0][2];
    EXPECT_NEAR(s, 10.1, 1e-6);
    EXPECT_EQ(m.hotCues()[0][0], -1);
    auto alle = d.a.vorgaben->alle()[SoundDJPlayer::schluesselHotCues];
    ASSERT_TRUE(alle.contains("/musik/hot.wav"));
    // All four slots are written, with -1 for an empty one, so a cue keeps its slot number when it
    // is read back.
    EXPECT_EQ(alle["/musik/hot.wav"].size(), 4u);
    EXPECT_NEAR(alle["/musik/hot.wav"][2].get<double>(), 10.1, 1e-6);
    EXPECT_EQ(alle["/musik/hot.wav"][0].get<double>(), -1);

    d.geheZu(30);
    m.hotCue(0, 2);
    d.a.rechnen(0.001);
    EXPECT_NEAR(d.pos(), 10.1, 0.01) << "a set slot jumps there";
    // Slot numbers just outside 0 to 3 are ignored: they neither set a cue nor move the others.
    for (int nr : {-1, 4})
        m.hotCue(0, nr);
    EXPECT_EQ(m.hotCues()[0], (std::array<double, 4>{-1, -1, s, -1}));

    // A second model reads them back for the same file.
    d.geheZu(20.0);
    // From 20.0 s the nearest beat is 20.1 s, since 19.9 / 0.5 = 39.8 rounds to 40.
    m.hotCue(0, 0);
    auto& n = d.a.baue();
    n.mischer().deck(1).laden(rasterTitel(60, 120, 0.1 * 44100, "/musik/hot.wav"));
    // The cues belong to the file's path, not to the deck: set on deck 0, they appear on deck 1
    // once the tick notices the track.
    n.tick();
    EXPECT_NEAR(n.hotCues()[1][0], 20.1, 1e-6);
    EXPECT_NEAR(n.hotCues()[1][2], 10.1, 1e-6);

    // Slot 2 is still set, so the file's entry has to stay for now.
    n.hotCueLoeschen(1, 0);
    EXPECT_EQ(n.hotCues()[1][0], -1);
    ASSERT_TRUE(d.a.vorgaben->alle()[SoundDJPlayer::schluesselHotCues].contains("/musik/hot.wav"));
    n.hotCueLoeschen(1, 2);
    EXPECT_FALSE(d.a.vorgaben->alle()[SoundDJPlayer::schluesselHotCues].contains("/musik/hot.wav"))
        << "the last cleared slot removes the file";
}

TEST(SoundDJPlayerTransport, EinKaputterHotCueEintragKostetNurSichSelbst) {
    Aufbau a("hotcue-kaputt");
    // One entry is no array, one holds a text, one has six values.
    a.vorgaben->setze(SoundDJPlayer::schluesselHotCues, {{"/musik/kaputt.wav", "x"},
                                                         {"/musik/text.wav", {"a", 3.0, -1, -1}},
                                                         {"/musik/lang.wav", {-1, 2.0, -1, -1, 7.0, 8.0}},
                                                         {"/musik/gut.wav", {5.0, -1, -1, -1}}});
    auto& m = a.baue();
    ASSERT_EQ(m.hotCueSpeicher.size(), 3u) << "the good entries survive the bad one";
    EXPECT_EQ(m.hotCueSpeicher["/musik/gut.wav"], (std::vector<double>{5, -1, -1, -1}));
    // Only the unreadable slot becomes empty; the 3.0 next to it keeps its place.
    EXPECT_EQ(m.hotCueSpeicher["/musik/text.wav"], (std::vector<double>{-1, 3, -1, -1}));
    EXPECT_EQ(m.hotCueSpeicher["/musik/lang.wav"], (std::vector<double>{-1, 2, -1, -1}))
        << "cut to four slots";

    // The long entry can be cleared, and writing keeps every other file's cues.
    m.starten();
    m.mischer().deck(0).laden(rasterTitel(60, 120, 0.1 * 44100, "/musik/lang.wav"));
    a.rechnen(0.01);
    a.schritt(1);
    EXPECT_EQ(m.hotCues()[0][1], 2.0);
    // Slot 1 is the only one set among the first four. The 7.0 and 8.0 behind them were cut off on
    // reading and must not keep the entry alive.
    m.hotCueLoeschen(0, 1);
    const auto alle = a.vorgaben->alle()[SoundDJPlayer::schluesselHotCues];
    EXPECT_FALSE(alle.contains("/musik/lang.wav")) << "its last slot cleared";
    EXPECT_TRUE(alle.contains("/musik/gut.wav"));
    EXPECT_TRUE(alle.contains("/musik/text.wav"));
}

TEST(SoundDJPlayerTransport, HotCuesImSchaumodusNurFuerDenLauf) {
    Deck d("hotcue-schau", true);
    auto& m = *d.m;
    m.hotCue(0, 1);
    EXPECT_GE(m.hotCues()[0][1], 0.0);
    EXPECT_FALSE(d.a.vorgaben->enthaelt(SoundDJPlayer::schluesselHotCues));
}

TEST(SoundDJPlayerTransport, SchiebenSummiertUndBegrenzt) {
    Deck d("schieben");
    auto& m = *d.m;
    d.geheZu(10);
    const double start = d.pos();
    for (int i = 0; i < 3; ++i) {
        m.schiebe(0, 5);
        d.a.rechnen(0.001);
    }
    EXPECT_NEAR(d.pos(), start + 15, 0.01) << "the steps add up on the target";
    // Ending the scrub drops the target, so the next one starts from the deck's real position.
    // From 25 s a step of -100 would lead below zero and stops at 0.
    m.schiebeEnde(0);
    m.schiebe(0, -100);
    d.a.rechnen(0.001);
    EXPECT_NEAR(d.pos(), 0, 0.01);
    m.schiebeEnde(0);
    m.schiebe(0, 100);
    d.a.rechnen(0.001);
    EXPECT_NEAR(d.pos(), 59.9, 0.01) << "never past 0.1 s before the end";
    m.schiebeEnde(0);

    // A playing deck moves only at the end, snapped to a beat.
    d.geheZu(20);
    m.abspielen(0);
    d.a.rechnen(0.01);
    const double p = d.pos();
    m.schiebe(0, 3.13);
    d.a.rechnen(0.01);
    EXPECT_NEAR(d.pos(), p + 0.01, 0.01);
    // Worked out from the position when schiebe was called, hence the 0.01 s taken off again for
    // the stretch rendered since. With about 20.01 s there, 3.13 s more give 23.14 s, and the
    // nearest beat is 23.1 s. The check below adds the 0.05 s played after the jump.
    const double ziel = std::round((d.pos() + 3.13 - 0.1 - 0.01) / 0.5) * 0.5 + 0.1;
    m.schiebeEnde(0);
    d.a.rechnen(0.05);
    EXPECT_NEAR(d.pos(), ziel + 0.05, 0.02);
    EXPECT_FALSE(m.schiebeZiel[0]);
}

TEST(SoundDJPlayerTransport, CueSpringenTempoUndAlleAnhalten) {
    Deck d("cue");
    auto& m = *d.m;
    d.geheZu(12.34);
    // 12.34 s lies between the beats at 12.1 s and 12.6 s and is nearer to the first.
    m.cueSetzen(0);
    ASSERT_TRUE(m.cueSekunden(0));
    EXPECT_NEAR(*m.cueSekunden(0), 12.1, 1e-6);
    EXPECT_FALSE(m.cueSekunden(1)) << "no track, no cue point";
    m.abspielen(0);
    d.a.rechnen(0.5);
    m.cue(0);
    d.a.rechnen(0.01);
    EXPECT_FALSE(m.mischer().deck(0).spielt());
    EXPECT_NEAR(d.pos(), 12.1, 0.01);
    // The second argument is a share of the track: 0.5 of 60 s is 30 s, which snaps to 30.1 s.
    m.springe(0, 0.5);
    d.a.rechnen(0.001);
    EXPECT_NEAR(d.pos(), 30.1, 0.01) << "half the track, on the nearest beat";
    m.tempoSetzen(0, 1.2);
    EXPECT_DOUBLE_EQ(m.tempoRegler()[0], 1.2);

    m.pad("schleife", true);
    m.pad("gate", true);
    m.pad("bassweg", true);
    m.kiDJ = true;
    m.abspielen(0);
    d.a.rechnen(0.05);
    // Besides the decks this stops kiDJ, tells the conductor so, and switches gate off; schleife
    // and bassweg stay on.
    m.alleAnhalten();
    d.a.rechnen(0.01);
    EXPECT_FALSE(m.mischer().deck(0).spielt());
    EXPECT_FALSE(m.kiDJ());
    EXPECT_EQ(d.a.dirigent->ki.back(), false);
    EXPECT_EQ(m.padsAn(), (std::set<std::string>{"bassweg", "schleife"}));
}

TEST(SoundDJPlayerTransport, PadsBauenDieMasterKette) {
    Deck d("pads");
    auto& m = *d.m;
    const auto info = SoundDJPlayer::padInfo("hallraum");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->titel, "Hall");
    EXPECT_EQ(info->art, SEffektArt::hall);
    EXPECT_FALSE(SoundDJPlayer::padInfo("gibtsnicht"));
    EXPECT_TRUE(SoundDJPlayer::padInfo("roll"));
    EXPECT_EQ(m.padEffekte().size(), 10u);
    EXPECT_EQ(m.padEffekte().at("flanger").auName, "dj:flanger");

    // The half roll applies below 0.25 only: 0.2 switches it on, and exactly 0.25 switches it off
    // again.
    m.padRegler("roll", 0.2f);
    EXPECT_TRUE(m.rollHalb);
    m.padRegler("roll", 0.25f);
    EXPECT_FALSE(m.rollHalb);
    m.padRegler("filterfahrt", 0.7f);
    EXPECT_FLOAT_EQ(m.padEffekte().at("filterfahrt").p[0], 0.7f);
    m.pad("roll", true);
    EXPECT_FALSE(m.rollAufStimme) << "no playing deck with stems: the master roll";
    EXPECT_TRUE(m.padsAn().count("roll"));
    m.padUmschalten("roll");
    EXPECT_FALSE(m.padsAn().count("roll"));

    SEinstellung e;
    e.begrenzer = false;
    m.mixerEinstellungUebernehmen(e);
    EXPECT_EQ(m.mixerBasis, e);

    // stemStumm switches between 0 and 1, and a gain of 0.05 still counts as silent. So the stem
    // at 0.05 comes back to 1.0, while the one at 0.06 counts as audible and goes to 0.
    m.stemSetzen(0, 3, 0.05f);
    m.stemStumm(0, 3);
    EXPECT_FLOAT_EQ(m.stemGain()[0][3], 1.0f);
    m.stemSetzen(0, 2, 0.06f);
    m.stemStumm(0, 2);
    EXPECT_FLOAT_EQ(m.stemGain()[0][2], 0.0f);
}

TEST(SoundDJPlayerTransport, ReglerGriffeBewegenSichSanft) {
    Aufbau a("griffe");
    auto& m = a.baue();
    // Not started: the test runs the steps itself.
    m.reglerGriff(0, "hoehen", 1.0, 2.0);
    // The knob follows the curve 3t² - 2t³ from 0.5 to 1.0 over 2 s. After 0.5 s, t is 0.25 and
    // the curve 0.15625, so the knob stands at 0.5 + 0.5 × 0.15625 = 0.578125. After the 2 s it
    // stays at its target.
    struct Punkt {
        double nach;
        double wert;
    } punkte[] = {{0.5, 0.578125}, {1.0, 0.75}, {3.0, 1.0}, {4.0, 1.0}};
    double t0 = a.zeit.jetzt();
    for (const auto& p : punkte) {
        // The times in the table count from t0, so the clock moves only by what is left to the
        // next point.
        a.zeit.vorwaerts(t0 + p.nach - a.zeit.jetzt());
        m.reglerGriffeSchritt();
        EXPECT_NEAR(m.eq()[0][2], p.wert, 1e-9) << p.nach;
    }
    EXPECT_EQ(m.griffe.size(), 1u) << "a move with a target holds its knob";

    // A return without an earlier move does nothing; very short moves last 0.05 s.
    m.reglerGriff(1, "bass", std::nullopt, 1.0);
    EXPECT_EQ(m.griffe.count("1bass"), 0u);
    m.reglerGriff(1, "bass", 0.0, 0.0);
    // Half of the shortest duration: the curve is at 0.5 there, so the knob is midway between 0.5
    // and 0.0.
    a.zeit.vorwaerts(0.025);
    m.reglerGriffeSchritt();
    EXPECT_NEAR(m.eq()[1][0], 0.25, 1e-5);

    // Filter moves in a row keep the rest value; the return goes there and ends.
    m.reglerGriff(0, "filter", 0.2, 1.0);
    a.zeit.vorwaerts(1.0);
    m.reglerGriffeSchritt();
    EXPECT_NEAR(m.filter()[0], 0.2, 1e-9);
    m.reglerGriff(0, "filter", 0.8, 1.0);
    a.zeit.vorwaerts(1.0);
    m.reglerGriffeSchritt();
    EXPECT_NEAR(m.filter()[0], 0.8, 1e-9);
    m.reglerGriff(0, "filter", std::nullopt, 0.5);
    // The rest value comes from before the first move. Had the second move taken it anew, the
    // filter would return to 0.2 instead of 0.5.
    EXPECT_DOUBLE_EQ(m.griffe.at("0filter").ruhe, 0.5);
    a.zeit.vorwaerts(0.5);
    m.reglerGriffeSchritt();
    EXPECT_DOUBLE_EQ(m.filter()[0], 0.5);
    // A finished return lets go of the knob, unlike a finished move with a target. The key is the
    // deck number followed by the knob's name.
    EXPECT_EQ(m.griffe.count("0filter"), 0u);

    // Any other knob name moves the filter.
    m.reglerGriff(1, "filter-egal", 0.0, 0.05);
    a.zeit.vorwaerts(0.05);
    m.reglerGriffeSchritt();
    EXPECT_NEAR(m.filter()[1], 0.0, 1e-9);

    // Knobs still held go back to their rest values at once, with no further step.
    m.reglerGriffeBeenden();
    EXPECT_TRUE(m.griffe.empty());
    EXPECT_DOUBLE_EQ(m.filter()[1], 0.5);
    EXPECT_DOUBLE_EQ(m.eq()[0][2], 0.5);
    EXPECT_DOUBLE_EQ(m.eq()[1][0], 0.5);
}

TEST(SoundDJPlayerTransport, NeuerTitelSetztStemsZurueckOhneModellKeinAuftrag) {
    Aufbau a("stems");
    auto& m = a.baue();
    ASSERT_FALSE(SoundDJPlayer::stemsMoeglich()) << "the test runs without a separation model";
    m.mischer().deck(0).laden(rasterTitel(10, 120));
    m.tick();
    m.stemSetzen(0, 3, 0.0f);
    // A planted mark: it has to survive the tick on the same track and be gone after the new one,
    // which shows that the waveform was reset.
    m.spurwelle.aendere([](auto& s) { s[0].kennung = 7; });
    m.tick();
    EXPECT_FLOAT_EQ(m.stemGain()[0][3], 0.0f) << "the same track keeps its gains";
    m.mischer().deck(0).laden(rasterTitel(12, 120, 0, "/musik/zwei.wav"));
    m.tick();
    EXPECT_EQ(m.stemGain()[0], (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(m.spurwelle()[0].kennung, 0);
    EXPECT_FALSE(m.stemsBereit()[0]);
    EXPECT_FALSE(m.stemFortschritt()[0]);
    EXPECT_FALSE(m.stemAuftrag[0]) << "nothing is ordered without the model";
    // Names the track the stem state belongs to; 0 means none, which is what unloading leaves
    // behind.
    EXPECT_NE(m.stemTitel[0], 0);
    m.mischer().deck(0).entladen();
    m.tick();
    EXPECT_EQ(m.stemTitel[0], 0);
}

// After SYNC the slider shows the tempo the deck now plays at; a stopped
// deck whose slider moved shows its new tempo at once, before it plays.
TEST(SoundDJPlayerTransport, TempoReglerUndAnzeigeFolgenDemDeck) {
    Aufbau a("tempo-folgt");
    auto& m = a.baue();
    m.starten();
    m.mischer().deck(0).laden(rasterTitel(60, 127));
    m.mischer().deck(1).laden(rasterTitel(60, 120));
    m.mischer().deck(1).abspielen();
    a.rechnen(0.1);
    a.schritt();

    // Deck 1 plays at 120 bpm and deck 0 holds a track of 127 bpm, so SYNC sets a factor of 120 /
    // 127, about 0.945, although deck 0 is stopped.
    m.synchronisieren(0);
    a.rechnen(0.05);
    a.schritt();
    EXPECT_NEAR(m.tempoRegler()[0], 120.0 / 127.0, 1e-9) << "the slider where the deck plays";
    EXPECT_NEAR(m.decks()[0].bpm, 120.0, 1e-6);
    EXPECT_DOUBLE_EQ(m.tempoRegler()[1], 1.0) << "the other deck's slider stays";

    // Deck A stays stopped; its slider moves.
    m.tempoSetzen(0, 1.05);
    a.rechnen(0.05);
    a.schritt();
    EXPECT_FALSE(m.decks()[0].spielt);
    EXPECT_NEAR(m.decks()[0].bpm, 127.0 * 1.05, 1e-6) << "the stopped deck shows its new tempo";
    EXPECT_DOUBLE_EQ(m.tempoRegler()[0], 1.05) << "a slider moved by hand is not overwritten";
    // The slider follows the deck after SYNC, but that must not go on for ever: 30 more ticks may
    // not pull the hand-set 1.05 back.
    a.schritt(30);
    EXPECT_DOUBLE_EQ(m.tempoRegler()[0], 1.05);
}
