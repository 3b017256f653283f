/*
 * Follows tracks through the DJ player's decks: from the request through loading and analysis into
 * the mixer, and back as the values shown. A request only starts the work: ruhen() lets the jobs
 * finish, rechnen() renders sound and so moves the position, and schritt() runs the tick that
 * publishes the mixer's state in decks(). Reading before that tick gives the old record. Most
 * tests run on simulated time; those with jobs on the thread pool have to poll with warteBis()
 * instead.
 */
#include "tests/djplayer/SoundDJPlayerHilfe.h"

#include "main/einstellungen/SoundSprache.h"
#include "tests/hilfe/LangeWav.h"

#include <cmath>

using namespace djtest;

TEST(SoundDJPlayerDeck, WavAufDeckLegenUndAbspielen) {
    Aufbau a("wav");
    const auto datei = a.wav("lied.wav", 6);
    auto& m = a.baue();
    // Moved away from 1 on purpose, so that the check after loading proves a reset and not just
    // the initial value.
    m.tempoSetzen(0, 1.1);
    m.aufDeckLegen(datei, 0);
    a.ruhen();
    EXPECT_TRUE(m.laeuft()) << "putting a track on a deck starts the player";
    EXPECT_EQ(a.namen(0), (std::vector<std::string>{"lied.wav"})) << "appended to the deck's own list";
    a.schritt(1);
    ASSERT_TRUE(m.decks()[0].geladen);
    EXPECT_EQ(m.decks()[0].titel, "lied");
    EXPECT_NEAR(m.decks()[0].dauer, 6.0, 1e-3);
    EXPECT_DOUBLE_EQ(m.tempoRegler()[0], 1.0) << "a new track starts at tempo 1";
    EXPECT_EQ(a.dirigent->gewechselt, 1);
    EXPECT_FALSE(a.dirigent->laedt(0)) << "the load lock is released";
    EXPECT_EQ(m.listen()[0][0].status, SDJEintrag::Status::analysiert);

    m.abspielen(0);
    // Renders one second of sound without waiting for it. The position follows the rendered
    // frames, so the six-second track then has 5 s left.
    a.rechnen(1.0);
    a.schritt(1);
    EXPECT_TRUE(m.decks()[0].spielt);
    EXPECT_NEAR(m.decks()[0].position, 1.0, 0.05) << "it plays: the position advances";
    EXPECT_NEAR(m.decks()[0].rest, 5.0, 0.05);
    EXPECT_GT(m.pegel()[0], 0.05f);

    // While the deck plays, another track for it is queued at the head.
    const auto zwei = a.wav("zwei.wav", 2);
    // A playing deck is not replaced: the request turns into a queue entry with a message, and the
    // deck keeps its track.
    m.aufDeckLegen(zwei, 0);
    EXPECT_EQ(m.vorgemerkt(), (std::vector<fs::path>{zwei}));
    EXPECT_EQ(*m.meldung(), T("Dieses Deck spielt gerade – der Titel ist als Nächstes vorgemerkt."));
    a.schritt(1);
    EXPECT_EQ(m.decks()[0].titel, "lied");

    // A track for the idle deck B goes to the right list and leaves the queue.
    m.aufDeckLegen(zwei, 1);
    a.ruhen();
    // Loading the track on the other deck removes its queue entry; otherwise it would come up a
    // second time.
    EXPECT_TRUE(m.vorgemerkt().empty());
    EXPECT_EQ(a.namen(1), (std::vector<std::string>{"zwei.wav"}));
    a.schritt(1);
    EXPECT_TRUE(m.decks()[1].geladen);
}

TEST(SoundDJPlayerDeck, BesetztesDeckWartetUndGibtNachZwoelfVersuchenAuf) {
    Aufbau a("sperre");
    const auto datei = a.wav("lied.wav", 2);
    auto& m = a.baue();
    a.dirigent->sperre[0] = true;
    m.aufDeckLegen(datei, 0);
    a.ruhen();
    // A request waiting for a locked deck has not started the player yet.
    EXPECT_FALSE(m.laeuft());
    // Free after four retries: the request goes through.
    for (int i = 0; i < 3; ++i)
        a.schritt(8);
    // Retries come every 0.4 s, which is eight ticks of 50 ms. The three rounds above met the
    // lock, so the fourth finds the deck free.
    a.dirigent->sperre[0] = false;
    a.schritt(8);
    a.schritt(1);
    EXPECT_TRUE(m.decks()[0].geladen);

    Aufbau b("sperre2");
    const auto datei2 = b.wav("lied.wav", 2);
    auto& n = b.baue();
    b.dirigent->sperre[1] = true;
    n.aufDeckLegen(datei2, 1);
    // 13 × 0.4 s are 5.2 s, past the twelfth retry at 4.8 s. The lock is opened only then, and two
    // more seconds would be enough for a pending retry to show itself.
    b.zeit.vorwaerts(13 * 0.4);
    b.ruhen();
    b.dirigent->sperre[1] = false;
    b.zeit.vorwaerts(2);
    b.ruhen();
    EXPECT_FALSE(n.laeuft()) << "dropped after the twelfth retry";
    // The track joins the list only when the request goes through, so a dropped one leaves no
    // entry behind.
    EXPECT_TRUE(n.listen()[1].empty());
}

TEST(SoundDJPlayerDeck, UnlesbareDateiMeldetUndMarkiertTrotzdem) {
    Aufbau a("unlesbar");
    auto& m = a.baue();
    m.hinzufuegen(
        {"/gibt/es/nicht/a.wav", "/gibt/es/nicht/b.wav", "/gibt/es/nicht/c.wav", "/gibt/es/nicht/d.wav"}, 0);
    bool danach = false;
    m.laden(0, "/gibt/es/nicht/d.wav", 0, 3, [&] { danach = true; });
    a.ruhen();
    EXPECT_TRUE(danach) << "the caller's follow-up runs after a failure too";
    ASSERT_TRUE(m.meldung());
    EXPECT_EQ(*m.meldung(), T("Dieser Titel konnte nicht geladen werden."));
    // The failed track still counts as the running one, so the list goes on behind it instead of
    // offering it again. Place 3 is the last of four here, which uses up the list.
    EXPECT_EQ(m.warte().laeuftIndex(SPlayerWarteschlange::Seite::links), 3);
    a.schritt(1);
    EXPECT_FALSE(m.decks()[0].geladen);
}

TEST(SoundDJPlayerDeck, AlsNaechstes) {
    Aufbau a("naechstes");
    const auto eins = a.wav("eins.wav", 3);
    const auto zwei = a.wav("zwei.wav", 3);
    const auto drei = a.wav("drei.wav", 3);
    auto& m = a.baue();
    m.alsNaechstes(eins);
    a.ruhen();
    a.schritt(1);
    EXPECT_TRUE(m.decks()[0].geladen) << "both decks empty: deck A";
    m.alsNaechstes(zwei);
    a.ruhen();
    a.schritt(1);
    EXPECT_TRUE(m.decks()[1].geladen) << "deck A holds a track: deck B";
    m.abspielen(0);
    a.rechnen(0.1);
    // Emptied directly in the mixer; the short render that follows lets the change take effect
    // before the next request looks for a deck.
    m.mischer().deck(1).entladen();
    a.rechnen(0.05);
    m.alsNaechstes(drei);
    a.ruhen();
    a.schritt(1);
    EXPECT_EQ(m.decks()[1].titel, "drei") << "the leading deck plays alone: onto the other deck";
    // Now both decks play and neither may be replaced, so the request goes into the queue, even
    // though deck A still holds this very track.
    m.abspielen(1);
    a.rechnen(0.1);
    m.alsNaechstes(eins);
    EXPECT_EQ(m.vorgemerkt(), (std::vector<fs::path>{eins}));
    EXPECT_EQ(*m.meldung(), T("Vorgemerkt: kommt als Nächstes dran."));
}

TEST(SoundDJPlayerDeck, OrdnerAblegenSortiertNachPfad) {
    Aufbau a("ablegen");
    // Written in the order b, a, c, so that the order of creation cannot pass for the sorted one.
    const auto b = a.wav("ordner/b.wav", 1.5);
    const auto aa = a.wav("ordner/a.wav", 1.5);
    const auto c = a.wav("ordner/sub/c.wav", 1.5);
    std::ofstream(a.ordner / "ordner" / "bild.png") << "kein Ton";
    auto& m = a.baue();
    // The folder is searched with its subfolders and the picture is skipped. Of the sorted paths
    // the first, a.wav, goes onto the deck and the others into the queue.
    EXPECT_TRUE(m.dateienAbgelegt({a.ordner / "ordner"}, 0));
    a.ruhen();
    a.schritt(1);
    EXPECT_EQ(m.decks()[0].titel, "a");
    EXPECT_EQ(m.vorgemerkt(), (std::vector<fs::path>{b, c}));

    // The drop is accepted even without any music in it; that nothing could be used is reported by
    // a message once the search is done.
    EXPECT_TRUE(m.dateienAbgelegt({a.ordner / "ordner" / "bild.png"}, 1));
    a.ruhen();
    EXPECT_EQ(*m.meldung(), T("Das sind keine Musikdateien (mp3, m4a, wav, aiff, flac)."));
}

TEST(SoundDJPlayerDeck, LadenFuerDenMischer) {
    Aufbau a("mischer");
    const auto eins = a.wav("eins.wav", 2);
    auto& m = a.baue();
    int danach = 0;
    m.ladeFuerMischer(eins, [&] { ++danach; });
    a.ruhen();
    ASSERT_TRUE(m.mischer().naechsterTitel);
    // The analysis is kept under the path, although this track belongs to no list.
    EXPECT_EQ(m.analysen.at(eins).status, SDJEintrag::Status::analysiert);
    m.ladeFuerMischer("/gibt/es/nicht.wav", [&] { ++danach; });
    a.ruhen();
    // One call from the success and one from the failure: the follow-up runs either way, so a
    // caller waiting for it is not left hanging.
    EXPECT_EQ(danach, 2);
    EXPECT_EQ(*m.meldung(), T("Dieser Titel konnte nicht geladen werden."));
}

TEST(SoundDJPlayerDeck, ReglerWerteErreichenDenMischer) {
    // The scale consists of two straight halves that meet at 0 dB in the middle: 48 dB per unit
    // below, so 0.25 gives −0.25 × 48 = −12, and 12 dB per unit above, so 0.75 gives 3.
    struct Fall {
        double knopf;
        double db;
    } eq[] = {{0, -24}, {0.25, -12}, {0.5, 0}, {0.75, 3}, {1, 6}};
    for (const auto& f : eq) {
        EXPECT_DOUBLE_EQ(SoundDJPlayer::dbAusLage(f.knopf), f.db);
        EXPECT_NEAR(SoundDJPlayer::lageAusDB(f.db), f.knopf == 0.75 ? 0.75 : f.knopf, 1e-12);
    }
    // Not-a-number falls back to the middle position; infinite values are held at the ends of the
    // range.
    EXPECT_EQ(SoundDJPlayer::lageAusDB(std::nan("")), 0.5);
    EXPECT_EQ(SoundDJPlayer::lageAusDB(-HUGE_VAL), 0.0);
    EXPECT_EQ(SoundDJPlayer::lageAusDB(HUGE_VAL), 1.0);
    Aufbau a("regler");
    auto& m = a.baue();
    m.starten();
    m.mischer().deck(0).laden(rasterTitel(10, 120));
    m.eq = {{{0.25, 0.5, 1.0}, {0.5, 0.5, 0.5}}};
    m.filter = {0.0, 1.0};
    m.kanalLaut = {0.8, 1.0};
    m.crossfader = 0.3;
    m.master = 1.5;
    // The tick carries the knob values to the mixer and the render makes them effective. Bass at
    // 0.25 arrives as −12 dB, and the filter range 0 to 1 becomes −1 to 1.
    a.schritt(1);
    a.rechnen(0.1);
    const auto anz = m.mischer().anzeige(0);
    EXPECT_NEAR(anz.bass, -12, 1e-4);
    EXPECT_NEAR(anz.mitten, 0, 1e-4);
    EXPECT_NEAR(anz.hoehen, 6, 1e-4);
    EXPECT_NEAR(anz.filter, -1, 1e-4);
    EXPECT_NEAR(m.mischer().anzeige(1).filter, 1, 1e-4);
    EXPECT_NEAR(m.mischer().crossfader(), 0.3, 1e-6);
    EXPECT_NEAR(m.mischer().master(), 1.5, 1e-6);
    // A second tick is needed for the way back: it reads the mixer's values and publishes them as
    // bass, mid, treble, filter and volume.
    a.schritt(1);
    // What the audience hears, as knob positions, for the loaded deck.
    EXPECT_NEAR(m.reglerIst()[0][0], 0.25, 1e-9);
    EXPECT_NEAR(m.reglerIst()[0][2], 1.0, 1e-9);
    EXPECT_NEAR(m.reglerIst()[0][3], 0.0, 1e-9);
    EXPECT_NEAR(m.reglerIst()[0][4], 0.8, 1e-9);
    // The empty deck shows the set values.
    EXPECT_EQ(m.reglerIst()[1], (std::array<double, 5>{0.5, 0.5, 0.5, 1.0, 1.0}));
}

TEST(SoundDJPlayerDeck, HintergrundAufDemThreadPool) {
    Aufbau a("pool");
    const auto datei = a.wav("pool.wav", 2);
    a.baue();
    // The same model with its jobs on the global thread pool.
    SoundDJPlayer::Umgebung u = a.simUmgebung();
    // Without this the second model would be built while the first still exists, both on the same
    // simulated output.
    a.m.reset();
    u.demo = false;
    a.m = std::make_unique<SoundDJPlayer>(u);
    auto& m = *a.m;
    m.aufDeckLegen(datei, 1);
    // The jobs run on real threads here, so the test polls and moves the simulated time on by one
    // tick per try. It waits for the deck, the metadata and the analysis, as they may finish in
    // any order.
    ASSERT_TRUE(warteBis([&] {
        a.zeit.vorwaerts(0.05);
        return m.decks()[1].geladen && !m.meta().empty() && !m.analyseLaeuft();
    }));
    EXPECT_EQ(m.decks()[1].titel, "pool");
    EXPECT_EQ(m.listen()[1][0].status, SDJEintrag::Status::analysiert);
    // A model that goes while a job runs takes no late result.
    m.metaHolen(a.wav("spaet.wav", 2));
    // The model goes while the metadata job may still be running; ruhen() then lets the job finish
    // without its receiver.
    a.m.reset();
    a.ruhen();
}

// A six-hour file on a deck, loaded and analysed on the thread pool, costs
// what its kept 1,200 s cost: the list's analysis takes the deck's load
// instead of decoding the same file a second time beside it.
TEST(SoundDJPlayerDeck, LangeDateiWirdNurEinmalGehalten) {
    Aufbau a("lang");
    const fs::path datei = a.ordner / "sechs-stunden.wav";
    testhilfe::schreibeLangeWav(datei, 6 * 3600, 6 * 3600, 0, {1199});
    a.m = std::make_unique<SoundDJPlayer>(a.simUmgebung());
    auto& m = *a.m;
    // Resets the peak that VmHWM reports. Otherwise memory used by earlier tests could hide what
    // this load costs.
    if (!testhilfe::spitzeZuruecksetzen()) GTEST_SKIP() << "no /proc/self/clear_refs";
    const long vorher = testhilfe::statusKb("VmRSS:");
    m.aufDeckLegen(datei, 0);
    bool fertig = false;
    // Loading a file this long can outlast a single warteBis(), so it gets up to twenty rounds.
    for (int i = 0; i < 20 && !fertig; ++i)
        fertig = warteBis([&] {
            a.zeit.vorwaerts(0.05);
            return m.decks()[0].geladen && !m.analyseLaeuft() && !m.listen()[0].empty() &&
                   m.listen()[0][0].status != SDJEintrag::Status::wartet;
        });
    ASSERT_TRUE(fertig);
    const long spitze = testhilfe::statusKb("VmHWM:");
    const auto titel = m.mischer().deck(0).aktuellerTitel();
    ASSERT_TRUE(titel);
    EXPECT_EQ(titel->frames, 1200 * 44100);
    EXPECT_NEAR(m.decks()[0].dauer, 1200.0, 1e-9);
    EXPECT_EQ(m.listen()[0][0].status, SDJEintrag::Status::analysiert);
    EXPECT_NEAR(m.listen()[0][0].dauer, 1200.0, 1e-9);
    // The track's two channels, and a little more for the analysis.
    const double titelKb = static_cast<double>(titel->kapazitaet()) * 2 * sizeof(float) / 1024;
    // 52,920,000 frames in two float channels take about 413,400 KB. The bound is 1.3 times that,
    // roughly 537,500 KB, so a second decoded copy held at the same time would break it.
    EXPECT_LE(static_cast<double>(spitze - vorher), 1.3 * titelKb);
    a.m.reset();
    a.ruhen();
}

// The deck's record is published when it differs; its waveform overview and
// bars come from the track and are copied only when the track changes (the
// clock runs twenty times a second and the position changes in every tick).
TEST(SoundDJPlayerDeck, AnzeigeKopiertWelleNurBeimTitelwechsel) {
    Aufbau a("anzeige-welle");
    auto& m = a.baue();
    int meldungen = 0;
    QObject::connect(&m, &SoundDJPlayer::geaendert, [&](SoundDJPlayer::Feld f) {
        if (f == SoundDJPlayer::Feld::decks) ++meldungen;
    });
    auto welle = [](std::shared_ptr<SPlayerTitel> t, float spitze) {
        t->welleMin.assign(1500, -spitze);
        t->welleMax.assign(1500, spitze);
        // One point differs from the rest, so the comparison covers more than a constant fill.
        t->welleMax[7] = spitze / 2;
        return t;
    };
    const auto eins = welle(rasterTitel(30, 120, 0.25 * 44100, "/musik/eins.wav"), 0.5f);
    m.starten();
    m.mischer().deck(0).laden(eins);
    a.schritt();
    const SDJDeckAnzeige& d = m.decks()[0];
    ASSERT_TRUE(d.geladen);
    EXPECT_EQ(d.welleMin, eins->welleMin);
    EXPECT_EQ(d.welleMax, eins->welleMax);
    // A bar of four beats at 120 bpm lasts 2 s. Starting at 0.25 s, the fifteenth begins at 28.25
    // s; a sixteenth would begin at 30.25 s, after the end of the track.
    ASSERT_EQ(d.taktAnfaenge.size(), 15u);
    EXPECT_DOUBLE_EQ(d.taktAnfaenge[0], 0.25);
    EXPECT_DOUBLE_EQ(d.taktAnfaenge[14], 0.25 + 14 * 2.0);

    m.abspielen(0);
    // The addresses of the buffers are kept: if they are still the same after the ticks, the
    // vectors were not built anew.
    const float* min = d.welleMin.data();
    const double* takte = d.taktAnfaenge.data();
    meldungen = 0;
    for (int i = 0; i < 5; ++i) {
        const double vorher = m.decks()[0].position;
        a.rechnen(0.05);
        a.schritt();
        EXPECT_GT(m.decks()[0].position, vorher);
    }
    EXPECT_EQ(meldungen, 5) << "each moved position is published";
    EXPECT_TRUE(m.decks()[0].spielt);
    EXPECT_EQ(m.decks()[0].welleMin.data(), min) << "the same waveform is not copied again";
    EXPECT_EQ(m.decks()[0].taktAnfaenge.data(), takte);
    EXPECT_EQ(m.decks()[0].welleMax, eins->welleMax);

    // Nothing moves: nothing is published.
    m.abspielen(0);
    // The second abspielen() has stopped the deck. The render and two ticks let that last change
    // be published before the counting starts from 0.
    a.rechnen(0.05);
    a.schritt(2);
    meldungen = 0;
    a.schritt(3);
    EXPECT_EQ(meldungen, 0);

    // A new track with a new waveform and grid; then one without either.
    const auto zwei = welle(rasterTitel(20, 100, 0, "/musik/zwei.wav"), 0.25f);
    m.mischer().deck(0).laden(zwei);
    a.schritt();
    EXPECT_EQ(m.decks()[0].titel, "zwei");
    EXPECT_EQ(m.decks()[0].welleMin, zwei->welleMin);
    EXPECT_EQ(m.decks()[0].welleMax, zwei->welleMax);
    // At 100 bpm a bar lasts 2.4 s; the ninth begins at 19.2 s and a tenth would lie beyond the 20
    // s.
    ASSERT_EQ(m.decks()[0].taktAnfaenge.size(), 9u);
    EXPECT_DOUBLE_EQ(m.decks()[0].taktAnfaenge[1], 2.4);
    auto drei = rasterTitel(10, 0, 0, "/musik/drei.wav");
    // A period of 0 means no beat grid, and this track gets no waveform either. The display must
    // come out empty and not keep what the previous track left.
    drei->periode = 0;
    m.mischer().deck(0).laden(drei);
    a.schritt();
    EXPECT_EQ(m.decks()[0].titel, "drei");
    EXPECT_TRUE(m.decks()[0].welleMin.empty());
    EXPECT_TRUE(m.decks()[0].welleMax.empty());
    EXPECT_TRUE(m.decks()[0].taktAnfaenge.empty());
}
