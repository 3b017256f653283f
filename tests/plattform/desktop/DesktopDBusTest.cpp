// The session-bus services on a private bus: one running instance receiving
// forwarded URLs, logind's sleep signal, the file manager's ShowItems.
#include "plattform/desktop/Dateimanager.h"
#include "plattform/desktop/EinzelInstanz.h"
#include "plattform/desktop/SchlafWaechter.h"
#include "tests/plattform/desktop/PrivaterBus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace {

// Qt keeps the connection under the given name: QDBusConnection(name) finds it again later, and it
// stays registered until disconnectFromBus() is called with that name.
QDBusConnection verbinde(const PrivaterBus& bus, const QString& name) {
    return QDBusConnection::connectToBus(QString::fromStdString(bus.adresse()), name);
}

// Runs the event loop until the condition holds; the limit only guards
// against a hang.
bool warteBis(const std::function<bool()>& bedingung) {
    // 200 rounds of 25 ms limit the wait to about 5 seconds. The nested event loop is what lets Qt
    // deliver calls, replies and signals to objects living in this thread. The condition is asked
    // once more after the last round, so a change during that round still counts.
    for (int i = 0; i < 200 && !bedingung(); ++i) {
        QEventLoop schleife;
        QTimer::singleShot(25, &schleife, &QEventLoop::quit);
        schleife.exec();
    }
    return bedingung();
}

// Stands in for a file manager.
class FakeDateimanager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList gezeigt;
public slots:
    // Q_SCRIPTABLE puts the slot on the bus, since the object is registered with
    // ExportScriptableSlots. The second parameter is unused but belongs to the signature; without
    // it a call carrying both arguments would not match.
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString&) { gezeigt << uris; }
};

// Every test gets a bus daemon of its own. Objects local to a test body are gone before TearDown()
// closes the connections by name, and the daemon, being a member, ends only after that, so the
// connections are closed while it still runs.
class PrivaterBusTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.laeuft()) << "dbus-daemon startete nicht"; }
    void TearDown() override {
        for (const auto& n : namen)
            QDBusConnection::disconnectFromBus(n);
    }
    QDBusConnection neu(const char* name) {
        // Noted before connecting, so TearDown() also cleans up after a failed attempt. The name
        // must be new within the test: for a name already known, connectToBus() returns the
        // existing connection.
        namen << QString::fromLatin1(name);
        auto c = verbinde(bus, namen.back());
        EXPECT_TRUE(c.isConnected());
        return c;
    }
    PrivaterBus bus;
    QStringList namen;
};

} // namespace

TEST_F(PrivaterBusTest, TheFirstClaimsTheNameAndLaterStartsForwardTheirUrls) {
    EinzelInstanz erste(neu("erste"));
    QStringList empfangen;
    QObject::connect(&erste, &EinzelInstanz::adresseEmpfangen, [&](const QString& a) { empfangen << a; });
    ASSERT_EQ(erste.beanspruchen(), EinzelInstanz::Rolle::instanz);

    // A second start runs as another process in practice; the first one's
    // answers come from its event loop, so the call is made from a thread.
    EinzelInstanz zweite(neu("zweite"));
    // Both objects live in this process, but each connection has its own unique name on the bus,
    // so the daemon sees two separate clients competing for the service name.
    ASSERT_EQ(zweite.beanspruchen(), EinzelInstanz::Rolle::andereLaeuft);
    auto anruf = QDBusMessage::createMethodCall(EinzelInstanz::dienstName, EinzelInstanz::objektPfad,
                                                EinzelInstanz::schnittstelle, QStringLiteral("Oeffne"));
    anruf << QStringLiteral("kalvero://lauter?schritt=0,1");
    // Fetches the connection neu() opened under this name. The call does not wait: erste can
    // answer only once this thread's event loop runs, which happens in warteBis() below.
    QDBusConnection("zweite").asyncCall(anruf);
    ASSERT_TRUE(warteBis([&] { return !empfangen.isEmpty(); }));
    EXPECT_EQ(empfangen, QStringList{QStringLiteral("kalvero://lauter?schritt=0,1")});
}

TEST_F(PrivaterBusTest, AnOverlongUrlIsRefusedWithTheGivenTextAndGoesNoFurther) {
    EinzelInstanz erste(neu("erste"));
    QStringList empfangen;
    QObject::connect(&erste, &EinzelInstanz::adresseEmpfangen, [&](const QString& a) { empfangen << a; });
    // The function receives the length in bytes and builds the text that the refused caller gets
    // as the error message.
    erste.setzeZuLangMeldung([](qsizetype bytes) { return QStringLiteral("zu lang: %1").arg(bytes); });
    ASSERT_EQ(erste.beanspruchen(), EinzelInstanz::Rolle::instanz);

    QDBusConnection zweite = neu("zweite");
    // Hands back the pending call at once; waiting here would block the event loop that erste
    // needs in order to answer.
    auto anruf = [&](const QString& adresse) {
        auto m = QDBusMessage::createMethodCall(EinzelInstanz::dienstName, EinzelInstanz::objektPfad,
                                                EinzelInstanz::schnittstelle, QStringLiteral("Oeffne"));
        m << adresse;
        return zweite.asyncCall(m);
    };
    // The padding consists of ASCII letters, one byte each in UTF-8, so filling up to
    // hoechstLaenge characters gives exactly hoechstLaenge bytes, the longest URL still accepted.
    const QString grenze =
        QStringLiteral("kalvero://fenster?x=").leftJustified(EinzelInstanz::hoechstLaenge, 'a');
    // One byte more, as a two-byte character.
    const QString darueber = grenze.left(grenze.size() - 1) + QChar(0xE4);
    // Both strings have the same number of characters, but the second has (limit - 1) + 2 = limit
    // + 1 bytes. A check that counted characters would let it through.
    QDBusPendingCall ja = anruf(grenze);
    QDBusPendingCall nein = anruf(darueber);
    ASSERT_TRUE(warteBis([&] { return ja.isFinished() && nein.isFinished(); }));
    EXPECT_FALSE(ja.isError());
    ASSERT_TRUE(nein.isError());
    EXPECT_EQ(nein.error().name(), QString::fromLatin1(EinzelInstanz::fehlerZuLang));
    EXPECT_EQ(nein.error().message(), QStringLiteral("zu lang: %1").arg(EinzelInstanz::hoechstLaenge + 1));
    EXPECT_EQ(empfangen, QStringList{grenze});

    // A later start does not send it at all.
    const auto antwort = erste.weiterleiten({darueber});
    // The result has a value even though nothing was delivered; it is empty only when no instance
    // could be reached. A URL refused for its length is listed in abgelehnt alone and does not
    // count as misslungen.
    ASSERT_TRUE(antwort);
    EXPECT_EQ(antwort->abgelehnt, QStringList{darueber});
    EXPECT_EQ(antwort->misslungen, QStringList{});
}

// What the running program answers a later start: a command that failed
// says why as an error of its own, Zeige names the windows it cannot show.
TEST_F(PrivaterBusTest, TheInstanceAnswersFailedCommandsAndWindowsItCannotShow) {
    EinzelInstanz erste(neu("erste"));
    QStringList ausgefuehrt;
    // Decides which URLs count as valid commands; its verdict becomes the boolean in the reply to
    // Oeffne.
    erste.setzePruefung([](const QString& a) { return !a.contains(QStringLiteral("unsinn")); });
    // No value means the command worked. A text means it failed, and the caller receives that text
    // as the message of a D-Bus error.
    erste.setzeAusfuehrung([&](const QString& a) -> std::optional<QString> {
        ausgefuehrt << a;
        if (a.contains(QStringLiteral("X"))) return QStringLiteral("Profil nicht gefunden: X");
        return std::nullopt;
    });
    QStringList gefragt;
    // Gets the requested window names and returns those it could not show; that list is the reply
    // to Zeige.
    erste.setzeZeigen([&](const QStringList& fenster) {
        gefragt = fenster;
        return QStringList{QStringLiteral("djplayer")};
    });
    ASSERT_EQ(erste.beanspruchen(), EinzelInstanz::Rolle::instanz);

    QDBusConnection zweite = neu("zweite");
    auto oeffne = [&](const QString& adresse) {
        auto m = QDBusMessage::createMethodCall(EinzelInstanz::dienstName, EinzelInstanz::objektPfad,
                                                EinzelInstanz::schnittstelle, QStringLiteral("Oeffne"));
        m << adresse;
        return zweite.asyncCall(m);
    };
    QDBusPendingCall gut = oeffne(QStringLiteral("kalvero://profil?name=Abend"));
    QDBusPendingCall fehlt = oeffne(QStringLiteral("kalvero://profil?name=X"));
    QDBusPendingCall unsinn = oeffne(QStringLiteral("kalvero://unsinn"));
    auto zeige = QDBusMessage::createMethodCall(EinzelInstanz::dienstName, EinzelInstanz::objektPfad,
                                                EinzelInstanz::schnittstelle, QStringLiteral("Zeige"));
    zeige << QStringList{QStringLiteral("haupt"), QStringLiteral("djplayer")};
    QDBusPendingCall fenster = zweite.asyncCall(zeige);
    // The four calls are sent without waiting in between, so all of them must be finished before
    // any reply is read.
    ASSERT_TRUE(warteBis([&] {
        return gut.isFinished() && fehlt.isFinished() && unsinn.isFinished() && fenster.isFinished();
    }));
    ASSERT_FALSE(gut.isError());
    EXPECT_TRUE(gut.reply().arguments().value(0).toBool());
    ASSERT_TRUE(fehlt.isError());
    EXPECT_EQ(fehlt.error().name(), QString::fromLatin1(EinzelInstanz::fehlerMisslungen));
    EXPECT_EQ(fehlt.error().message(), QStringLiteral("Profil nicht gefunden: X"));
    // An invalid URL is not a bus error: the reply is regular and carries false. A caller
    // therefore has to look at the error and at the value to know whether the command was carried
    // out.
    ASSERT_FALSE(unsinn.isError());
    EXPECT_FALSE(unsinn.reply().arguments().value(0).toBool());
    // Three, not two: the URL rejected by the function given to setzePruefung() still reaches the
    // execution function. The rejection only turns the reply into false.
    EXPECT_EQ(ausgefuehrt.size(), 3);
    ASSERT_FALSE(fenster.isError()) << fenster.error().message().toStdString();
    EXPECT_EQ(fenster.reply().arguments().value(0).toStringList(), QStringList{QStringLiteral("djplayer")});
    // The function sees the complete request in its order, although only one of the two names
    // comes back.
    EXPECT_EQ(gefragt, (QStringList{QStringLiteral("haupt"), QStringLiteral("djplayer")}));
}

TEST(EinzelInstanzLaenge, CountsUtf8BytesWithoutConverting) {
    // The last entry sits on the border between two and three bytes: U+007F is not needed for it,
    // as "a" takes 1, U+07FF takes 2 and U+0800 takes 3, which makes 6. The surrogate pair is two
    // QChars but 4 bytes, so its halves must not be counted separately as 3 each.
    const struct {
        QString text;
        qsizetype bytes;
    } faelle[] = {
        {QString(), 0},
        {QStringLiteral("kalvero://stumm"), 15},
        {QString(QChar(0xE4)), 2},                // ä
        {QString(QChar(0x20AC)), 3},              // €
        {QString::fromUcs4(U"\U0001F3B5", 1), 4}, // a surrogate pair
        {QStringLiteral("a") + QChar(0x7FF) + QChar(0x800), 1 + 2 + 3},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(EinzelInstanz::utf8Laenge(f.text), f.bytes) << f.text.toStdString();
        // Qt's own conversion is the second reference, so a wrong number in the table would be
        // noticed too.
        EXPECT_EQ(EinzelInstanz::utf8Laenge(f.text), f.text.toUtf8().size());
    }
}

// A message beyond the instance's limit ends its connection at the header;
// a new connection takes the name again and serves.
TEST_F(PrivaterBusTest, AfterAnOversizedMessageTheInstanceReconnectsAndServes) {
    int verbindungen = 0;
    // This constructor takes a function that opens a connection, so the instance can open another
    // one after losing the first. Each call uses a new name, because connectToBus() would return
    // the old connection for a name still registered. The names are noted for TearDown().
    EinzelInstanz erste([&] {
        ++verbindungen;
        const QString name = QStringLiteral("instanz%1").arg(verbindungen);
        namen << name;
        return verbinde(bus, name);
    });
    QStringList empfangen;
    QObject::connect(&erste, &EinzelInstanz::adresseEmpfangen, [&](const QString& a) { empfangen << a; });
    ASSERT_EQ(erste.beanspruchen(), EinzelInstanz::Rolle::instanz);
    // The daemon assigns this unique name per connection and does not reuse it, so a different
    // value later proves that a new connection was made.
    const QString ersteAdresse = erste.verbindung().baseService();

    QDBusConnection zweite = neu("zweite");
    auto anruf = [&](const QString& adresse) {
        auto m = QDBusMessage::createMethodCall(EinzelInstanz::dienstName, EinzelInstanz::objektPfad,
                                                EinzelInstanz::schnittstelle, QStringLiteral("Oeffne"));
        m << adresse;
        return zweite.asyncCall(m);
    };
    // Twice the instance's own limit. The daemon's limits are those of a session bus, so it passes
    // the message on and the receiving end is what breaks the connection.
    QDBusPendingCall gross =
        anruf(QStringLiteral("kalvero://fenster?x=").leftJustified(2 * EinzelInstanz::hoechstNachricht, 'a'));
    ASSERT_TRUE(warteBis([&] { return gross.isFinished(); }));
    // The sender does not wait forever: when the receiver drops off the bus, its open call ends
    // with an error.
    EXPECT_TRUE(gross.isError());
    // Being connected is not enough. A call addressed to the service name arrives only once the
    // daemon lists the new connection as the owner of that name, so both are awaited before the
    // next call.
    ASSERT_TRUE(warteBis([&] {
        return erste.verbindung().isConnected() &&
               zweite.interface()->serviceOwner(QString::fromLatin1(EinzelInstanz::dienstName)).value() ==
                   erste.verbindung().baseService();
    }));
    // One connection at the start and one after the break; a higher number would mean needless
    // further attempts.
    EXPECT_EQ(verbindungen, 2);
    EXPECT_NE(erste.verbindung().baseService(), ersteAdresse);

    QDBusPendingCall normal = anruf(QStringLiteral("kalvero://stumm"));
    ASSERT_TRUE(warteBis([&] { return normal.isFinished(); }));
    EXPECT_FALSE(normal.isError()) << normal.error().message().toStdString();
    // The oversized URL never reached the signal; only the one sent after the reconnect did.
    EXPECT_EQ(empfangen, QStringList{QStringLiteral("kalvero://stumm")});
}

TEST_F(PrivaterBusTest, ForwardingWithNobodyRunningFailsWithoutHanging) {
    EinzelInstanz allein(neu("allein"));
    // With no owner of the service name the result is empty, which differs from a result whose
    // lists name refused or failed URLs.
    EXPECT_FALSE(allein.weiterleiten({QStringLiteral("kalvero://fenster")}));
}

TEST(EinzelInstanzOhneBus, RunsAloneWithoutASessionBus) {
    // The socket path does not exist, so the connection is never established. The role ohneBus
    // keeps this apart from andereLaeuft, where a running instance could take the URLs.
    EinzelInstanz instanz(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nirgends/bus"), "keiner"));
    EXPECT_EQ(instanz.beanspruchen(), EinzelInstanz::Rolle::ohneBus);
    EXPECT_FALSE(instanz.weiterleiten({QStringLiteral("kalvero://fenster")}));
    QDBusConnection::disconnectFromBus(QStringLiteral("keiner"));
}

TEST(EinzelInstanzArgumente, PicksTheKalveroUrls) {
    // The scheme is compared without regard to case and the URL is returned as written. The
    // slashes are not required, but the colon is: the bare program name in front is not picked.
    EXPECT_EQ(EinzelInstanz::adressenAus(
                  {"kalvero", "--fenster", "KALVERO://fenster", "https://x", "kalvero:stumm"}),
              (QStringList{"KALVERO://fenster", "kalvero:stumm"}));
}

TEST_F(PrivaterBusTest, PrepareForSleepReportsSleepAndWake) {
    SchlafWaechter waechter(neu("waechter"));
    ASSERT_TRUE(waechter.verbunden());
    int schlaf = 0, wach = 0;
    QObject::connect(&waechter, &SchlafWaechter::einschlafen, [&] { ++schlaf; });
    QObject::connect(&waechter, &SchlafWaechter::aufgewacht, [&] { ++wach; });

    QDBusConnection logind = neu("logind");
    // The private bus lets any client own any name, so the test can take logind's place here.
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    // Asked over the watcher's own connection, so the daemon already lists the name as taken
    // before the signals go out.
    ASSERT_TRUE(warteBis([&] {
        return QDBusConnection("waechter")
            .interface()
            ->isServiceRegistered(QStringLiteral("org.freedesktop.login1"));
    }));
    // The argument of the one signal tells both events apart: true comes before sleeping, false
    // after waking.
    for (bool schlafen : {true, false}) {
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                 QStringLiteral("org.freedesktop.login1.Manager"),
                                                 QStringLiteral("PrepareForSleep"));
        signal << schlafen;
        ASSERT_TRUE(logind.send(signal));
    }
    // Waits for the sum and checks the parts afterwards, so two reports of the same kind fail at
    // once instead of running into the time limit.
    ASSERT_TRUE(warteBis([&] { return schlaf + wach == 2; }));
    EXPECT_EQ(schlaf, 1);
    EXPECT_EQ(wach, 1);
}

TEST(SchlafWaechterOhneBus, StaysQuiet) {
    SchlafWaechter waechter(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nirgends/bus"), "keinSystem"));
    // The object can be created without a bus; it only reports that it is not connected.
    EXPECT_FALSE(waechter.verbunden());
    QDBusConnection::disconnectFromBus(QStringLiteral("keinSystem"));
}

TEST_F(PrivaterBusTest, FilesAreShownInTheFileManagerOrTheirFolderOpens) {
    QDBusConnection sitzung = neu("sitzung");
    QList<QUrl> ersatz;
    // Fallback used when no file manager answers; it is handed the folder as a URL.
    auto oeffner = [&](const QUrl& u) { ersatz << u; };

    // Nobody owns the file manager's name yet and the private bus starts no services, so the
    // request fails and the fallback gets the containing folder, not the file.
    Dateimanager::zeigen(QStringLiteral("/daten/mit leer/lied.wav"), sitzung, oeffner);
    ASSERT_TRUE(warteBis([&] { return !ersatz.isEmpty(); })) << "no file manager: the folder opens";
    EXPECT_EQ(ersatz, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/daten/mit leer"))});

    FakeDateimanager fm;
    QDBusConnection fmBus = neu("dateimanager");
    // The object is registered before the name is claimed, so whoever sees the name on the bus
    // finds an object that can answer.
    ASSERT_TRUE(fmBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fm,
                                     QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(fmBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    Dateimanager::zeigen(QStringLiteral("/daten/mit leer/lied.wav"), sitzung, oeffner);
    ASSERT_TRUE(warteBis([&] { return !fm.gezeigt.isEmpty(); }));
    // The path travels as a URI, so the space arrives as %20.
    EXPECT_EQ(fm.gezeigt, QStringList{QStringLiteral("file:///daten/mit%20leer/lied.wav")});
    // Still the one entry from the first call: with a file manager present the fallback is not
    // used as well.
    EXPECT_EQ(ersatz.size(), 1);
}

#include "DesktopDBusTest.moc"
