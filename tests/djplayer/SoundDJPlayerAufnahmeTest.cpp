/*
 * Exercises the DJ player's recording, its set-list preview and its demo content against a
 * simulated output. Each test sets up an Aufbau, fills its environment hook before baue() makes
 * the model, then alternates rendering with schritt(), since the model notices the passing of
 * time, write errors and a lost recorder only in its tick. Rendered sound reaches the file through
 * the recorder, which works in real time, so the sound tests keep pace with its clock. The running
 * flag and the shared recorder are process-wide: a test has to end its recording and put the
 * previous recorder back, or the next one starts from the wrong state.
 */
#include "tests/djplayer/SoundDJPlayerHilfe.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/klang/SoundKette.h"
#include "main/mischpult/SMixOrdner.h"
#include "main/mischpult/SMixRekorderDatei.h"

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace djtest;

namespace {

// Renders the player's output in step with the recorder's clock (the
// recorder places each block by its time stamp), ticking the model between
// the blocks as its timer would.
void inEchtzeit(Aufbau& a, double sekunden) {
    // A fatal assertion in a helper leaves only the helper; the calling test carries on with its
    // own checks.
    ASSERT_NE(a.sim, nullptr);
    const double start = SMixRekorder::uhr();
    const std::int64_t block = 441;
    // A block of 441 frames is 10 ms at 44,100 Hz, so the target is a whole number of blocks: 1.5
    // s gives 150 blocks or 66,150 frames, and the loop can end exactly on it.
    const std::int64_t ziel = std::int64_t(std::llround(sekunden * 100)) * block;
    std::int64_t fertig = 0;
    std::vector<float> l(block), r(block);
    while (fertig < ziel) {
        // Frames due by now, capped at the target so that a late wake-up renders nothing beyond
        // it. After 25 ms 1,102 frames are due: two blocks (882) go out and the third waits.
        const auto soll = std::min(ziel, std::int64_t((SMixRekorder::uhr() - start) * 44100));
        while (fertig + block <= soll) {
            ASSERT_TRUE(a.sim->rechnen(l.data(), r.data(), int(block)));
            fertig += block;
        }
        // The sleep may overrun; the inner loop catches up on the next pass. The tick comes once
        // per pass, however many blocks were rendered.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        a.schritt();
    }
}

// Counts the model's notifications of one field.
struct Zaehler {
    int n = 0;
    QMetaObject::Connection c;
    // The slot holds this object's address, so the connection is kept for the destructor to cut: a
    // counter in a test goes out of scope before the model it listens to.
    Zaehler(SoundDJPlayer& m, SoundDJPlayer::Feld f) {
        c = QObject::connect(&m, &SoundDJPlayer::geaendert, [this, f](SoundDJPlayer::Feld g) {
            if (g == f) ++n;
        });
    }
    ~Zaehler() { QObject::disconnect(c); }
};

} // namespace

TEST(SoundDJPlayerAufnahme, NimmtDenMixAlsWavImMusikordnerAuf) {
    Aufbau a("aufnahme");
    // Six seconds of sound outlast the 1.5 s recording, so the deck does not run out during it.
    const auto datei = a.wav("lied.wav", 6);
    auto& m = a.baue();
    m.aufDeckLegen(datei, 0);
    a.ruhen();
    a.schritt();
    m.abspielen(0);

    // Taken before the start, and its counterpart after the stop, so the difference is an upper
    // bound for the length of the file.
    const double start = SMixRekorder::uhr();
    m.aufnahmeStarten();
    ASSERT_TRUE(m.aufnahmeLaeuft());
    EXPECT_TRUE(SMixRekorder::laeuft.load());
    ASSERT_TRUE(m.letzteAufnahme());
    // A copy, to show after the stop that the model still names the same file.
    const fs::path pfad = *m.letzteAufnahme();
    EXPECT_EQ(pfad.parent_path(), fs::path(SMixOrdner::aufnahmen()));
    EXPECT_EQ(pfad.parent_path().filename(), "Kalvero-Mitschnitte");
    EXPECT_EQ(m.aufnahmeSekunden(), 0);

    // Takes at least about 1.5 s of real time. A slow machine can take longer, so the count of
    // whole seconds is checked with a lower bound only.
    inEchtzeit(a, 1.5);
    EXPECT_GE(m.aufnahmeSekunden(), 1) << "the clock counts the recorded seconds";
    m.aufnahmeStoppen();
    const double dauer = SMixRekorder::uhr() - start;
    EXPECT_FALSE(m.aufnahmeLaeuft());
    EXPECT_FALSE(SMixRekorder::laeuft.load());
    EXPECT_EQ(m.letzteAufnahme(), std::optional<fs::path>(pfad)) << "the file stays for the views";
    EXPECT_GE(m.aufnahmeSekunden(), 1) << "the last count stays";

    std::string fehler;
    const auto p = AudioDatei::lesen(pfad.string(), 0, 0, &fehler);
    ASSERT_TRUE(p) << fehler;
    EXPECT_EQ(p->rate, 44100);
    EXPECT_EQ(p->kanaele, 2);
    const double sek = double(p->frames()) / 44100.0;
    // The lower bound allows 0.2 s of loss at the edges; the upper one compares with the measured
    // time instead of 1.5 s, since the loop may have run longer.
    EXPECT_GT(sek, 1.3);
    EXPECT_LT(sek, dauer + 0.05) << "no more than the time it ran";
    double summe = 0;
    for (float x : p->proben)
        summe += double(x) * x;
    // Root mean square over all samples. A file of the right length but without sound would give 0
    // and pass the checks above.
    EXPECT_GT(std::sqrt(summe / double(p->proben.size())), 0.05) << "the file holds the playing deck";

    // Stopping again changes nothing.
    Zaehler z(m, SoundDJPlayer::Feld::aufnahmeLaeuft), zl(m, SoundDJPlayer::Feld::letzteAufnahme);
    m.aufnahmeStoppen();
    EXPECT_EQ(z.n + zl.n, 0);
}

TEST(SoundDJPlayerAufnahme, StartVerweigert) {
    // All cases share the unusable folder, so the messages also show the order of the checks: a
    // busy recorder is reported first, then a missing output, and the folder only once the player
    // is running. That is why laeuftDanach is true for the folder case alone.
    struct Fall {
        const char* name;
        const char* meldung;
        bool laeuftDanach;
    };
    const Fall faelle[] = {
        {"besetzt", "Das Mischpult nimmt gerade auf – erst diese Aufnahme beenden.", false},
        {"ordner", "Die Aufnahme konnte nicht gestartet werden.", true},
        {"ausgabe", "Die Tonausgabe konnte nicht gestartet werden.", false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Aufbau a(std::string("verweigert-") + f.name);
        // The model is given rek, which the test itself does not start. In the busy case only the
        // second recorder runs, so the refusal cannot come from rek's own recording.
        SMixRekorderDatei rek(8000);
        SMixRekorderDatei schreibtisch(8000);
        a.umgebung = [&](SoundDJPlayer::Umgebung& u) {
            u.rekorder = &rek;
            // A folder below a plain file cannot be made.
            u.aufnahmeOrdner = [&a] { return (a.ordner / "datei" / "unter").string(); };
        };
        std::ofstream(a.ordner / "datei") << "x";
        const std::string art = f.name;
        // Pulled before the model is built, so the start already finds no speaker.
        if (art == "ausgabe") a.system.ziehe("lautsprecher");
        auto& m = a.baue();
        if (art == "besetzt") {
            ASSERT_TRUE(schreibtisch.starte((a.ordner / "pult").string()));
        }
        m.aufnahmeStarten();
        EXPECT_FALSE(m.aufnahmeLaeuft());
        ASSERT_TRUE(m.meldung());
        EXPECT_EQ(*m.meldung(), T(f.meldung));
        EXPECT_EQ(m.laeuft(), f.laeuftDanach);
        EXPECT_FALSE(m.letzteAufnahme());
        if (art == "besetzt") {
            EXPECT_TRUE(SMixRekorder::laeuft.load()) << "the desk's recording goes on";
        }
        // Runs in each case, also when this recorder was never started. After the busy case it is
        // needed: the running flag is process-wide and would carry over into the next case.
        schreibtisch.stoppe();
    }
}

TEST(SoundDJPlayerAufnahme, SekundenGanzUndBeendenStopptAuchUngestartet) {
    Aufbau a("sekunden");
    SMixRekorderDatei rek(8000);
    // The model reads this variable through its clock hook, so the test sets the time and the
    // expected seconds are exact.
    double uhr = 100;
    a.umgebung = [&](SoundDJPlayer::Umgebung& u) {
        u.rekorder = &rek;
        u.uhr = [&uhr] { return uhr; };
        u.aufnahmeOrdner = [&a] { return (a.ordner / "Mitschnitte").string(); };
    };
    auto& m = a.baue();
    m.aufnahmeStarten();
    ASSERT_TRUE(m.aufnahmeLaeuft());
    EXPECT_DOUBLE_EQ(m.aufnahmeStart, 100);
    struct Fall {
        double nach;
        int sekunden;
    };
    // Seconds are cut off, not rounded: at clock 102.96 the recording is 2.96 s old and shows 2,
    // and only at 103.0 does it show 3.
    for (const Fall f : {Fall{0.5, 0}, Fall{2.96, 2}, Fall{3.0, 3}, Fall{61.99, 61}}) {
        uhr = 100 + f.nach;
        a.schritt();
        EXPECT_EQ(m.aufnahmeSekunden(), f.sekunden) << f.nach;
    }
    {
        // Written only when the whole seconds change.
        Zaehler z(m, SoundDJPlayer::Feld::aufnahmeSekunden);
        // The last case left the count at 61 (61.99 s). At 61.5 s it is still 61, so three ticks
        // must send no notification.
        uhr = 100 + 61.5;
        a.schritt(3);
        EXPECT_EQ(z.n, 0);
    }
    // The self-tests end the player; a recording stops with it, also when
    // the player has been stopped already.
    m.beenden();
    EXPECT_FALSE(m.aufnahmeLaeuft());
    EXPECT_FALSE(SMixRekorder::laeuft.load());
    EXPECT_FALSE(m.laeuft());
    // Ending the model finishes the recording but leaves its file in place.
    EXPECT_TRUE(fs::exists(*m.letzteAufnahme()));

    Aufbau b("ungestartet");
    SMixRekorderDatei rek2(8000);
    b.umgebung = [&](SoundDJPlayer::Umgebung& u) {
        u.rekorder = &rek2;
        u.aufnahmeOrdner = [&b] { return (b.ordner / "Mitschnitte").string(); };
    };
    auto& n = b.baue();
    n.aufnahmeStarten();
    ASSERT_TRUE(n.aufnahmeLaeuft());
    // Stopped the way a failed output leaves it: the clock is gone, the
    // recording still runs.
    n.beenden();
    EXPECT_FALSE(n.aufnahmeLaeuft());
    // A second end meets a model that has no recording and is already stopped, and must leave it
    // that way.
    n.beenden();
    EXPECT_FALSE(n.laeuft());
}

TEST(SoundDJPlayerAufnahme, SchreibfehlerBeendetDieAufnahmeMitMeldung) {
    Aufbau a("schreibfehler");
    const auto datei = a.wav("lied.wav", 6);
    // A recorder of its own without a worker: only the clock drains it.
    SMixRekorderDatei rek(48000);
    // Kept so that the shared pointer can be put back before the local recorder goes out of scope;
    // otherwise it would point to a destroyed object.
    SMixRekorder* vorher = SMixRekorder::gemeinsam();
    SMixRekorder::installiere(&rek);
    a.umgebung = [&](SoundDJPlayer::Umgebung& u) {
        u.rekorder = &rek;
        u.aufnahmeOrdner = [&a] { return (a.ordner / "Mitschnitte").string(); };
    };
    auto& m = a.baue();
    m.aufDeckLegen(datei, 0);
    a.ruhen();
    a.schritt();
    m.abspielen(0);
    m.aufnahmeStarten();
    // The recording has to be open before the limit is set, so that the failure hits a later write
    // and not the start.
    ASSERT_TRUE(m.aufnahmeLaeuft());
    const auto pfad = *m.letzteAufnahme();

    // The disk is "full" after 32 KB: the process may write no larger file.
    const auto alt = std::signal(SIGXFSZ, SIG_IGN);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error instead, as on a full disk.
    rlimit grenze{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &grenze), 0);
    rlimit eng = grenze;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again
    // afterwards. 1.5 s of stereo are 132,300 samples, which exceed 32,768 bytes even at one byte
    // each.
    eng.rlim_cur = 32 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &eng), 0);
    std::vector<std::string> meldungen;
    // Collects the text at each notification, because the final state alone would not reveal a
    // message that was shown twice.
    auto c = QObject::connect(&m, &SoundDJPlayer::geaendert, [&](SoundDJPlayer::Feld f) {
        if (f == SoundDJPlayer::Feld::meldung && m.meldung()) meldungen.push_back(*m.meldung());
    });
    inEchtzeit(a, 1.5);
    // The limit is lifted while the signal is still ignored. In the reverse order a write in
    // between could end the process.
    setrlimit(RLIMIT_FSIZE, &grenze);
    std::signal(SIGXFSZ, alt);
    QObject::disconnect(c);
    SMixRekorder::installiere(vorher);

    // The test has not called aufnahmeStoppen(): the model ended the recording itself during the
    // ticks.
    EXPECT_FALSE(m.aufnahmeLaeuft());
    EXPECT_FALSE(SMixRekorder::laeuft.load());
    EXPECT_EQ(meldungen, (std::vector<std::string>{T("Die Aufnahme wurde beendet – die Datei konnte nicht "
                                                     "weitergeschrieben werden (Datenträger voll?).")}))
        << "shown once";
    EXPECT_EQ(m.letzteAufnahme(), std::optional<fs::path>(pfad));
    EXPECT_TRUE(fs::exists(pfad));
}

// The player and a desk program play at the same time and at the same rate,
// each into the one recorder: a DJ recording holds the player only, a desk
// recording the desk program only.
TEST(SoundDJPlayerAufnahme, JedeAufnahmeHaeltNurIhreQuelle) {
    using Q = SMixRekorderDatei::Quelle;
    // In both silent cases the other source is the one that sounds, so a recorder that mixed them
    // would give a peak above 0. The two audible cases show that each source does reach the file
    // when it is the chosen one.
    struct Fall {
        const char* name;
        Q quelle;
        bool deckSpielt;
        float pultPegel; // the desk program's amplitude
        bool hoerbar;    // the file holds sound
    };
    const Fall faelle[] = {
        {"dj-ohne-pultprogramm", Q::djPlayer, false, 0.5f, false},
        {"dj-mit-deck", Q::djPlayer, true, 0.0f, true},
        {"pult-ohne-spieler", Q::mischpult, true, 0.0f, false},
        {"pult-mit-programm", Q::mischpult, false, 0.5f, true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Aufbau a(std::string("quelle-") + f.name);
        const auto datei = a.wav("lied.wav", 6);
        SMixRekorderDatei rek(48000);
        SMixRekorder* vorher = SMixRekorder::gemeinsam();
        // The desk chain below is given no recorder; what it plays can reach this one only through
        // the shared pointer. The player gets the same object through its environment.
        SMixRekorder::installiere(&rek);
        a.umgebung = [&](SoundDJPlayer::Umgebung& u) {
            u.rekorder = &rek;
            u.aufnahmeOrdner = [&a] { return (a.ordner / "Mitschnitte").string(); };
        };
        auto& m = a.baue();
        // Started explicitly, because in the cases without a deck nothing else would bring up the
        // simulated output that the loop renders.
        m.starten();
        if (f.deckSpielt) {
            m.aufDeckLegen(datei, 0);
            a.ruhen();
            a.schritt();
            m.abspielen(0);
        }
        // A desk program on channel A: its own chain, marked by the beat spy.
        SEinstellung e;
        SEffektEinstellung spion(SEffektArt::schleife);
        // Switched off, the effect is there to carry the channel's name and not to change the
        // sound.
        spion.an = false;
        spion.auName = "mix:spion:A";
        e.effekte = {spion};
        SoundKette kette(44100);
        kette.setze(e);

        std::optional<std::string> pfad;
        // The player's recording starts through the model, the desk's directly at the recorder
        // under its own source. The stop further down splits the same way, as each side ends its
        // own recording.
        if (f.quelle == Q::djPlayer) {
            m.aufnahmeStarten();
            ASSERT_TRUE(m.aufnahmeLaeuft());
            pfad = m.letzteAufnahme()->string();
        } else {
            pfad = rek.starte((a.ordner / "Pult").string(), SMixRekorder::uhr(), Q::mischpult);
            ASSERT_TRUE(pfad);
        }

        // 1.5 s of both in step with the recorder's clock.
        ASSERT_NE(a.sim, nullptr);
        const double start = SMixRekorder::uhr();
        constexpr std::int64_t block = 441;
        std::int64_t fertig = 0;
        std::vector<float> l(block), r(block), pl(block), pr(block);
        while (fertig < 150 * block) {
            const auto soll = std::int64_t((SMixRekorder::uhr() - start) * 44100);
            // The count is checked again here because soll is not capped: after a long sleep the
            // inner loop would otherwise run past 150 blocks.
            while (fertig + block <= soll && fertig < 150 * block) {
                ASSERT_TRUE(a.sim->rechnen(l.data(), r.data(), int(block)));
                // A 300 Hz sine with its phase taken from the running frame number. A block holds
                // exactly three periods (300 × 441 / 44,100), so there is no jump between blocks.
                // At level 0 the chain still runs, on silence.
                for (std::int64_t i = 0; i < block; ++i)
                    pl[std::size_t(i)] = pr[std::size_t(i)] =
                        f.pultPegel *
                        float(std::sin(2 * std::numbers::pi * 300 * double(fertig + i) / 44100));
                // Works in place on the same stretch of frames the player has just rendered, so
                // both sources arrive side by side at the same rate.
                kette.bearbeite(pl.data(), pr.data(), int(block));
                fertig += block;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            a.schritt();
            // Drains the recorder from the loop, which also covers the desk cases, where the model
            // has no recording of its own to look after.
            rek.abholen(SMixRekorder::uhr());
        }
        if (f.quelle == Q::djPlayer)
            m.aufnahmeStoppen();
        else
            rek.stoppe(Q::mischpult, SMixRekorder::uhr());
        // Done before the checks below, since a failed ASSERT there leaves the test and rek with
        // it.
        SMixRekorder::installiere(vorher);
        EXPECT_FALSE(SMixRekorder::laeuft.load());
        EXPECT_FALSE(rek.ratenKonflikt());

        std::string fehler;
        const auto p = AudioDatei::lesen(*pfad, 0, 0, &fehler);
        ASSERT_TRUE(p) << fehler;
        // Checked before the peak: a file without frames would also have a peak of 0 and pass as
        // silent.
        EXPECT_GT(double(p->frames()) / 44100.0, 1.2) << "the recording ran";
        float spitze = 0;
        for (float x : p->proben)
            spitze = std::max(spitze, std::abs(x));
        // Silence means exactly 0, without tolerance, so even a faint trace of the other source
        // fails. The audible sources only need to pass 0.1.
        if (f.hoerbar)
            EXPECT_GT(spitze, 0.1f);
        else
            EXPECT_EQ(spitze, 0.0f) << "nothing of the other source";
    }
}

// The desk starting its own recording ends the player's: the player's file
// is finished, the player says why, and its stop leaves the desk's alone.
TEST(SoundDJPlayerAufnahme, PultUebernimmtDenRekorder) {
    Aufbau a("uebernahme");
    SMixRekorderDatei rek(8000);
    a.umgebung = [&](SoundDJPlayer::Umgebung& u) {
        u.rekorder = &rek;
        u.aufnahmeOrdner = [&a] { return (a.ordner / "Mitschnitte").string(); };
    };
    auto& m = a.baue();
    m.aufnahmeStarten();
    ASSERT_TRUE(m.aufnahmeLaeuft());
    const fs::path eigene = *m.letzteAufnahme();
    // Same recorder, other source, while the player's recording is still open: the recorder
    // accepts and changes owner at once. The model learns of it only in the next tick.
    const auto pult =
        rek.starte((a.ordner / "Pult").string(), SMixRekorder::uhr(), SMixRekorderDatei::Quelle::mischpult);
    ASSERT_TRUE(pult);
    a.schritt();
    EXPECT_FALSE(m.aufnahmeLaeuft());
    ASSERT_TRUE(m.meldung());
    EXPECT_EQ(*m.meldung(), T("Die Aufnahme wurde beendet – das Mischpult nimmt jetzt selbst auf."));
    EXPECT_EQ(m.letzteAufnahme(), std::optional<fs::path>(eigene));
    std::string fehler;
    // Readable as audio although the player never stopped it itself: the takeover closed the file
    // properly.
    EXPECT_TRUE(AudioDatei::lesen(eigene.string(), 0, 0, &fehler)) << fehler;
    // Neither the player's stop nor its end may touch the recorder now that it belongs to the
    // other source.
    m.aufnahmeStoppen();
    m.beenden();
    EXPECT_TRUE(SMixRekorder::laeuft.load()) << "the desk's recording goes on";
    EXPECT_EQ(rek.quelle(), SMixRekorderDatei::Quelle::mischpult);
    // The result names the desk's file, so the player's stop in between neither ended nor replaced
    // that recording.
    const auto erg = rek.stoppe(SMixRekorderDatei::Quelle::mischpult, SMixRekorder::uhr());
    ASSERT_TRUE(erg);
    EXPECT_EQ(erg->pfad, *pult);
}

// A desk recording halted by a write error is still the desk's until it
// finishes it: the player does not take the recorder over.
TEST(SoundDJPlayerAufnahme, AngehalteneAufnahmeDesPultsBleibtDessen) {
    Aufbau a("angehalten");
    SMixRekorderDatei rek(8000);
    a.umgebung = [&](SoundDJPlayer::Umgebung& u) {
        u.rekorder = &rek;
        u.aufnahmeOrdner = [&a] { return (a.ordner / "Mitschnitte").string(); };
    };
    auto& m = a.baue();
    // Set three seconds back, so the three one-second blocks stamped start, start + 1 and start +
    // 2 already lie in the past when the recorder is drained.
    const double start = SMixRekorder::uhr() - 3;
    const auto pult = rek.starte((a.ordner / "Pult").string(), start, SMixRekorderDatei::Quelle::mischpult);
    ASSERT_TRUE(pult);
    std::vector<float> l(8000, 0.25f);
    for (int s = 0; s < 3; ++s)
        rek.schreibe(0, l.data(), l.data(), 8000, start + s, 8000);
    // The disk is "full" after 16 KB.
    const auto alt = std::signal(SIGXFSZ, SIG_IGN);
    rlimit grenze{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &grenze), 0);
    rlimit eng = grenze;
    // The blocks hold 24,000 frames, more than 16,384 bytes even at one byte a frame, so the limit
    // is certain to be hit.
    eng.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &eng), 0);
    // This is where the blocks are written, so it has to stand between setting and lifting the
    // limit.
    rek.abholen(SMixRekorder::uhr());
    setrlimit(RLIMIT_FSIZE, &grenze);
    std::signal(SIGXFSZ, alt);
    // These two set the scene: the error has cleared the running flag, so the flag alone would
    // make the recorder look free. The refusal below has to rest on the source that still holds
    // it.
    ASSERT_TRUE(rek.fehler());
    ASSERT_FALSE(SMixRekorder::laeuft.load());

    m.aufnahmeStarten();
    EXPECT_FALSE(m.aufnahmeLaeuft());
    ASSERT_TRUE(m.meldung());
    EXPECT_EQ(*m.meldung(), T("Das Mischpult nimmt gerade auf – erst diese Aufnahme beenden."));
    // Source and path are unchanged, so the refused start has not touched the halted recording.
    EXPECT_EQ(rek.quelle(), SMixRekorderDatei::Quelle::mischpult);
    EXPECT_EQ(rek.pfad(), *pult);
    rek.stoppe(SMixRekorderDatei::Quelle::mischpult, SMixRekorder::uhr());
}

TEST(SoundDJPlayerSetliste, WarteschlangeDannAbwechselndNachDemLaufenden) {
    Aufbau a("setliste");
    auto& m = a.baue();
    // Builds paths only; the test writes no such files, as the preview needs just names and places
    // in the lists.
    auto url = [&a](const std::string& n) { return a.ordner / (n + ".wav"); };
    m.hinzufuegen({url("a0"), url("a1"), url("a2"), url("a3")}, 0);
    m.hinzufuegen({url("b0"), url("b1"), url("b2")}, 1);
    a.ruhen();
    ASSERT_EQ(m.listen()[0].size(), 4u);
    ASSERT_EQ(m.listen()[1].size(), 3u);
    // A display line from the metadata wins over the file name.
    m.demoMeta(url("b1"), SDJMeta{std::string("Titel"), std::string("Band"), std::nullopt});

    using S = SPlayerWarteschlange::Seite;
    // laeuftLinks and laeuftRechts are the places of the running tracks in their lists. Only later
    // entries count as still to come; without a value the whole list does.
    struct Fall {
        const char* name;
        std::vector<std::string> vorgemerkt;
        std::optional<std::int64_t> laeuftLinks, laeuftRechts;
        int spielt; // −1 none, else the playing deck
        std::int64_t max;
        std::vector<std::string> erwartet;
    };
    // First case: the queue comes first. A plays, so the right list begins with b0, then a2 (after
    // place 1) and b1, shown as "Band – Titel"; the limit of 6 cuts off the rest. In the second,
    // place 3 is the last of four, so only the right list is left.
    const std::vector<Fall> faelle = {
        {"drei vorgemerkt, A spielt",
         {"q1", "q2", "q3"},
         1,
         std::nullopt,
         0,
         6,
         {"q1", "q2", "q3", "b0", "a2", "Band – Titel"}},
        {"links erschöpft, rechts allein", {}, 3, std::nullopt, -1, 6, {"b0", "Band – Titel", "b2"}},
        {"B spielt: links zuerst", {}, std::nullopt, 0, 1, 4, {"a0", "Band – Titel", "a1", "b2"}},
        {"max begrenzt die Warteschlange", {"q1", "q2", "q3"}, 0, 0, 0, 2, {"q1", "q2"}},
        {"beide erschöpft", {}, 3, 2, -1, 6, {}},
        {"max 0", {"q1"}, std::nullopt, std::nullopt, -1, 0, {}},
    };
    std::vector<float> l(512), r(512);
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // The model is shared by all cases, so the queue of the previous one has to go first.
        while (!m.vorgemerkt().empty())
            m.vormerkungEntfernen(0);
        for (const auto& n : f.vorgemerkt)
            m.vormerken(url(n), false);
        // An empty value clears the mark that an earlier case has set.
        m.warte().markiere(S::links, f.laeuftLinks);
        m.warte().markiere(S::rechts, f.laeuftRechts);
        for (int d = 0; d < 2; ++d) {
            auto& deck = m.mischer().deck(d);
            if (!deck.geladen()) deck.laden(rasterTitel(30, 120));
            if (d == f.spielt)
                deck.abspielen();
            else
                deck.pause();
        }
        // One block is rendered so that the mixer has taken up the play and pause commands before
        // the preview looks at the decks.
        m.mischer().render(l.data(), r.data(), 512);
        EXPECT_EQ(m.setliste(f.max), f.erwartet);
    }
}

// The preview names what the automatic DJ will take: a track the set has
// played or one a deck holds (loaded by hand, so no list place says so) is
// passed over.
TEST(SoundDJPlayerSetliste, UebergehtGespieltesUndAufgelegtes) {
    Aufbau a("setliste-gespielt");
    auto& m = a.baue();
    auto url = [&a](const std::string& n) { return a.ordner / (n + ".wav"); };
    m.hinzufuegen({url("a0"), url("a1"), url("a2")}, 0);
    m.hinzufuegen({url("b0"), url("b1")}, 1);
    a.ruhen();
    // Marks a0 as played in the conductor, not in the list, so its list entry alone gives no
    // reason to skip it.
    a.dirigent->gespielte = {url("a0").string()};
    auto t = rasterTitel(30, 120);
    // Gives the deck's track the path of list entry b0. No place is marked as running, so only
    // comparing paths can reveal that b0 is already on a deck.
    t->url = url("b0");
    m.mischer().deck(1).laden(t);
    m.mischer().deck(1).abspielen();
    std::vector<float> l(512), r(512);
    m.mischer().render(l.data(), r.data(), 512);
    // Deck B plays, so the left list begins: a0 was played and gives way to a1, b0 is on the deck
    // and gives way to b1, then a2. With both lists used up the preview stays below its limit of
    // 6.
    EXPECT_EQ(m.setliste(6), (std::vector<std::string>{"a1", "b1", "a2"}));
}

TEST(SoundDJPlayerDemo, InhaltUndFesteAnzeige) {
    Aufbau a("demo", true);
    auto& m = a.baue();
    a.dirigent->text = "Plan des Dirigenten";

    m.demoListe(1, {{"Küstenlicht", 126, 198}, {"Morgenrot", 123, 205}});
    // Nothing is waited for here: the entries arrive already marked as analysed, with the given
    // tempo and length, and no file is read.
    ASSERT_EQ(m.listen()[1].size(), 2u);
    const SDJEintrag& e = m.listen()[1][0];
    EXPECT_EQ(e.url, fs::path("/demo/Küstenlicht.mp3"));
    EXPECT_EQ(e.status, SDJEintrag::Status::analysiert);
    EXPECT_DOUBLE_EQ(e.bpm, 126);
    EXPECT_DOUBLE_EQ(e.dauer, 198);
    EXPECT_TRUE(e.sicher);
    EXPECT_EQ(e.tonart, -1);
    EXPECT_FALSE(e.geschuetzt);
    EXPECT_NE(m.listen()[1][0].id, m.listen()[1][1].id);
    EXPECT_FALSE(m.demoFest) << "a list alone fixes nothing";
    m.starten();
    a.schritt();
    // As long as nothing is fixed, the tick takes the plan text from the conductor. The check
    // further down relies on this contrast.
    EXPECT_EQ(m.planText(), "Plan des Dirigenten");

    // A track on deck A, 10.1 s in: onto the nearest beat (0.5 s at 120 bpm).
    auto t = rasterTitel(60, 120, 0, "/irgendwo/x.wav");
    t->name = "Sommernacht";
    m.demoTitel(0, t, 10.1);
    EXPECT_TRUE(m.demoFest);
    m.demoPlan("Fester Plan");
    // Stored under the path that demoTitel() makes from the track's name, not under the one it was
    // built with; name() finds it there. Without an artist the title stands alone.
    m.demoMeta(fs::path("/demo/Sommernacht.mp3"),
               SDJMeta{std::string("Sommernacht"), std::nullopt, std::nullopt});
    std::vector<float> l(512), r(512);
    m.mischer().render(l.data(), r.data(), 512);
    a.schritt();
    ASSERT_TRUE(m.decks()[0].geladen);
    EXPECT_EQ(m.decks()[0].url, std::optional<fs::path>("/demo/Sommernacht.mp3"));
    // 10.1 s are 20.2 beats of 0.5 s; rounded to 20 beats that is 10.0 s.
    EXPECT_NEAR(m.decks()[0].position, 10.0, 1e-6);
    EXPECT_DOUBLE_EQ(m.decks()[0].tempoFaktor, 1.0);
    EXPECT_EQ(m.planText(), "Fester Plan") << "the clock leaves the fixed plan alone";
    EXPECT_EQ(m.name(m.decks()[0].url, "?"), "Sommernacht");

    // Fixed content: list operations no longer replace the shown lists.
    const auto vorher = m.listen();
    m.hinzufuegen({a.ordner / "neu.wav"}, 1);
    EXPECT_EQ(m.listen(), vorher);
}
