// The MPRIS player against a small MPRIS service on a private session bus:
// the calls it makes, the state it reads, a refusing, a missing and a
// vanishing player, and which player it chooses.
#include "plattform/musikapp/MprisSpieler.h"
#include "tests/plattform/desktop/PrivaterBus.h"
#include "tests/plattform/musikapp/TestSpieler.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <memory>
#include <thread>

namespace {

using A = MusikAntwort::Art;

class Mpris : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.laeuft());
        verbindung =
            QDBusConnection::connectToBus(QString::fromStdString(bus.adresse()), QStringLiteral("steuer"));
        ASSERT_TRUE(verbindung.isConnected());
    }
    void TearDown() override {
        // The players go first, while the bus still runs; the daemon ends later, with the
        // fixture's members.
        spieler.clear();
        QDBusConnection::disconnectFromBus(QStringLiteral("steuer"));
    }
    // Puts one more player on the bus under the MPRIS prefix plus the short name, with a
    // connection of its own. The vector holds pointers, so a returned reference stays valid when
    // later calls make the vector grow.
    TestSpieler& starte(const QString& kurz) {
        spieler.push_back(std::make_unique<TestSpieler>(QString::fromStdString(bus.adresse()),
                                                        QStringLiteral("spieler-") + kurz,
                                                        QLatin1String(MprisSpieler::praefix) + kurz));
        return *spieler.back();
    }

    PrivaterBus bus;
    // Only a placeholder, as the type has no default constructor; SetUp() replaces it with the
    // real connection.
    QDBusConnection verbindung{QString()};
    std::vector<std::unique_ptr<TestSpieler>> spieler;
};

} // namespace

TEST_F(Mpris, OhneSpielerAntwortetNiemand) {
    // An empty name leaves the choice of player open.
    MprisSpieler s(verbindung, QString());
    EXPECT_FALSE(s.laeuft());
    EXPECT_TRUE(s.dienst().isEmpty());
    for (MusikAntwort a : {s.oeffnen("/musik/a.m4p", 50), s.stand(), s.lautstaerke(), s.pause()})
        EXPECT_EQ(a.art, A::fehlt);

    MprisSpieler fest(verbindung, QStringLiteral("vlc"));
    // A short name is completed with the prefix, and the service stays fixed even if nobody owns
    // it. That is why the answer below is verbindung, whereas fehlt means that no player was found
    // to choose.
    EXPECT_EQ(fest.dienst(), QStringLiteral("org.mpris.MediaPlayer2.vlc"));
    EXPECT_FALSE(fest.laeuft());
    EXPECT_EQ(fest.pause().art, A::verbindung) << "a named player that is not there";
}

TEST_F(Mpris, SteuertDenSpieler) {
    TestSpieler& t = starte(QStringLiteral("testspieler"));
    MprisSpieler s(verbindung, QString());
    ASSERT_TRUE(s.laeuft());
    EXPECT_EQ(s.dienst(), QStringLiteral("org.mpris.MediaPlayer2.testspieler"));

    const MusikAntwort laut = s.lautstaerke();
    ASSERT_TRUE(laut.gut());
    // MPRIS gives the volume as a fraction, the answer is in percent: 0.35 becomes 35.
    EXPECT_EQ(laut.ergebnis, "35");
    // The fields are state, position, length, title and artists, with the times in seconds. The
    // bars stay in place when a field is empty.
    EXPECT_EQ(s.stand().ergebnis, "gestoppt|0|0||");

    // Characters that mean something in a URL or a quoted text arrive as
    // they are in the path.
    const std::string pfad = "/home/u/Musik/a \"b\\c#%?.m4p";
    ASSERT_TRUE(s.oeffnen(pfad, 150).gut());
    const QStringList aufrufe = t.aufrufe();
    // The first two entries are the reads made by lautstaerke() and stand() above; opening adds
    // the other two.
    ASSERT_EQ(aufrufe.size(), 4);
    EXPECT_EQ(aufrufe[2], QStringLiteral("Set Volume 1")) << "the volume first, clamped to 100";
    ASSERT_TRUE(aufrufe[3].startsWith(QStringLiteral("OpenUri file:///")));
    // Cuts off "OpenUri " with its 8 characters. Strict mode rejects characters that should have
    // been escaped, and an unescaped # or ? would end the path early, so the comparison with the
    // original path would fail.
    const QUrl adresse(aufrufe[3].mid(8), QUrl::StrictMode);
    ASSERT_TRUE(adresse.isValid());
    EXPECT_EQ(adresse.toLocalFile().toStdString(), pfad);

    auto st = t.lies();
    // MPRIS counts in microseconds: 12,500,000 reads as 12.5 seconds and 200,250,000 as 200.25.
    st.position = 12'500'000;
    st.laenge = 200'250'000;
    t.setze(st);
    EXPECT_EQ(s.stand().ergebnis, "playing|12.5|200.25|Titel|A, B");
    ASSERT_TRUE(s.pause().gut());
    EXPECT_EQ(s.stand().ergebnis, "paused|12.5|200.25|Titel|A, B");
    ASSERT_TRUE(s.spielen().gut());
    ASSERT_TRUE(s.setzeLautstaerke(40).gut());
    EXPECT_DOUBLE_EQ(t.lies().volumen, 0.4);
    EXPECT_EQ(s.lautstaerke().ergebnis, "40");

    ASSERT_TRUE(s.springe(30.25).gut());
    // With a track id the jump is absolute, 30.25 s × 1,000,000 = 30,250,000. A negative target is
    // raised to 0.
    EXPECT_EQ(t.aufrufe().back(), QStringLiteral("SetPosition /org/kalvero/spur/1 30250000"));
    ASSERT_TRUE(s.springe(-3).gut());
    EXPECT_EQ(t.aufrufe().back(), QStringLiteral("SetPosition /org/kalvero/spur/1 0"));
    // Without a track id only a relative move is possible.
    st = t.lies();
    // The state was read afresh just before, so writing it back does not undo what the player
    // changed in the meantime.
    st.spur.clear();
    st.position = 10'000'000;
    t.setze(st);
    ASSERT_TRUE(s.springe(4).gut());
    // Seek takes an offset, so the position is read first: 4 s - 10 s = -6 s, which ends at
    // 4,000,000.
    EXPECT_EQ(t.aufrufe().back(), QStringLiteral("Seek -6000000"));
    EXPECT_EQ(t.lies().position, 4'000'000);

    ASSERT_TRUE(s.beenden().gut());
    EXPECT_EQ(t.aufrufe().back(), QStringLiteral("Quit"));
}

TEST_F(Mpris, VerweigerungUndVerschwinden) {
    TestSpieler& t = starte(QStringLiteral("zickig"));
    MprisSpieler s(verbindung, QString());
    auto st = t.lies();
    st.verweigern = true;
    t.setze(st);
    const MusikAntwort nein = s.pause();
    // The player is there but says no, which is kept apart from a broken connection.
    EXPECT_EQ(nein.art, A::verweigert);

    st.verweigern = false;
    t.setze(st);
    ASSERT_TRUE(s.pause().gut());
    t.verschwinden();
    EXPECT_FALSE(s.laeuft());
    for (MusikAntwort a : {s.pause(), s.stand(), s.setzeLautstaerke(20)}) {
        // Not fehlt: this object had already chosen a player, and that one is gone. The message
        // stays empty.
        EXPECT_EQ(a.art, A::verbindung);
        EXPECT_TRUE(a.meldung.empty()) << a.meldung;
    }
}

TEST_F(Mpris, WaehltDenErstenLaufendenOderDenGenannten) {
    // Started in reverse order, so the first case shows that the first by name is chosen, not the
    // first started.
    TestSpieler& b = starte(QStringLiteral("bbb"));
    TestSpieler& a = starte(QStringLiteral("aaa"));
    struct Fall {
        QString name;
        QString dienst;
        TestSpieler* spieler;
    };
    // A full bus name is accepted like the short one, and spaces around it are ignored.
    const std::vector<Fall> faelle = {
        {QString(), QStringLiteral("org.mpris.MediaPlayer2.aaa"), &a},
        {QStringLiteral("bbb"), QStringLiteral("org.mpris.MediaPlayer2.bbb"), &b},
        {QStringLiteral(" org.mpris.MediaPlayer2.bbb "), QStringLiteral("org.mpris.MediaPlayer2.bbb"), &b},
    };
    for (const auto& f : faelle) {
        MprisSpieler s(verbindung, f.name);
        EXPECT_EQ(s.dienst(), f.dienst);
        // Counted after dienst(), so the one additional entry comes from pause() and shows which
        // player it reached.
        const int vorher = f.spieler->aufrufe().size();
        ASSERT_TRUE(s.pause().gut());
        EXPECT_EQ(f.spieler->aufrufe().size(), vorher + 1);
    }
    // The choice holds while the chosen player runs.
    MprisSpieler s(verbindung, QString());
    ASSERT_EQ(s.dienst(), QStringLiteral("org.mpris.MediaPlayer2.aaa"));
    starte(QStringLiteral("abc"));
    EXPECT_EQ(s.dienst(), QStringLiteral("org.mpris.MediaPlayer2.aaa"));
    a.verschwinden();
    // With its player gone the object chooses again; abc sorts before bbb although it was started
    // last.
    EXPECT_EQ(s.dienst(), QStringLiteral("org.mpris.MediaPlayer2.abc"));
}

TEST_F(Mpris, AufrufeVonEinemEigenenFaden) {
    // The remote control calls from a plain worker thread, not a Qt one.
    TestSpieler& t = starte(QStringLiteral("faden"));
    MprisSpieler s(verbindung, QString());
    MusikAntwort offen, stand;
    bool laeuft = false;
    std::thread arbeiter([&] {
        laeuft = s.laeuft();
        offen = s.oeffnen("/musik/a.m4p", 20);
        stand = s.stand();
    });
    // While join() waits, this thread's event loop stands still, so the calls must complete
    // without it. The results are read only afterwards and need no lock.
    arbeiter.join();
    EXPECT_TRUE(laeuft);
    EXPECT_TRUE(offen.gut());
    EXPECT_EQ(stand.ergebnis, "playing|0|200|Titel|A, B");
    // The whole state comes from one GetAll, not from a request per field.
    EXPECT_EQ(t.aufrufe().last(), QStringLiteral("GetAll"));
}
