// Two real starts of the program on a private session bus: the first
// becomes the running instance, a later one forwards its "kalvero://" URL
// and ends.
#include "plattform/desktop/EinzelInstanz.h"
#include "tests/plattform/desktop/PrivaterBus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <functional>

namespace {

// The bound only keeps a broken run from hanging; a loaded machine may need
// many seconds to start or end the program.
bool warteBis(const std::function<bool()>& bedingung) {
    for (int i = 0; i < 2400 && !bedingung(); ++i) {
        QEventLoop schleife;
        QTimer::singleShot(25, &schleife, &QEventLoop::quit);
        schleife.exec();
    }
    return bedingung();
}

class ZweiStarts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.laeuft());
        umgebung.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(bus.adresse()));
        umgebung.remove(QStringLiteral("DISPLAY"));
        umgebung.remove(QStringLiteral("WAYLAND_DISPLAY"));
        umgebung.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        umgebung.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                        qEnvironmentVariable("TMPDIR")); // no PipeWire there
        verbindung =
            QDBusConnection::connectToBus(QString::fromStdString(bus.adresse()), QStringLiteral("test"));
        ASSERT_TRUE(verbindung.isConnected());
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("test")); }

    // Starts the program; the event loop keeps running meanwhile, so this
    // process can answer calls.
    std::unique_ptr<QProcess> starte(const QStringList& argumente) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(umgebung);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(qEnvironmentVariable("KALVERO_PROGRAMM"), argumente);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    bool endet(QProcess& p) {
        return warteBis([&] { return p.state() == QProcess::NotRunning; });
    }
    bool nameBelegt() {
        return verbindung.interface()->isServiceRegistered(QString::fromLatin1(EinzelInstanz::dienstName));
    }
    QDBusMessage oeffne(const QString& adresse, int frist = 30000) {
        auto anruf = QDBusMessage::createMethodCall(EinzelInstanz::dienstName, EinzelInstanz::objektPfad,
                                                    EinzelInstanz::schnittstelle, QStringLiteral("Oeffne"));
        anruf << adresse;
        return verbindung.call(anruf, QDBus::Block, frist);
    }
    // Whether the running program takes a plain command; it may need a
    // moment to be back on the bus.
    bool antwortet() {
        for (int versuch = 0; versuch < 20; ++versuch) {
            if (!warteBis([&] { return nameBelegt(); })) return false;
            const QDBusMessage a = oeffne(QStringLiteral("kalvero://lauter?schritt=0"), 5000);
            if (a.type() == QDBusMessage::ReplyMessage) return a.arguments().value(0).toBool();
        }
        return false;
    }

    PrivaterBus bus;
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    QDBusConnection verbindung{QString()};
};

} // namespace

TEST_F(ZweiStarts, ALaterStartForwardsItsUrlToTheRunningInstanceAndEnds) {
    EinzelInstanz laufende(verbindung);
    QStringList empfangen;
    QObject::connect(&laufende, &EinzelInstanz::adresseEmpfangen, [&](const QString& a) { empfangen << a; });
    ASSERT_EQ(laufende.beanspruchen(), EinzelInstanz::Rolle::instanz);

    auto zweiter = starte({QStringLiteral("kalvero://lauter?schritt=0,1")});
    ASSERT_TRUE(endet(*zweiter));
    EXPECT_EQ(zweiter->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zweiter->exitCode(), 0);
    EXPECT_EQ(empfangen, QStringList{QStringLiteral("kalvero://lauter?schritt=0,1")});

    auto ohneAdresse = starte({});
    ASSERT_TRUE(endet(*ohneAdresse)) << "a plain second start does not run a second copy";
    EXPECT_EQ(ohneAdresse->exitCode(), 0);
    EXPECT_EQ(empfangen.size(), 1);
}

TEST_F(ZweiStarts, WithNoneRunningAStartWithAUrlBecomesTheInstance) {
    auto erster = starte({QStringLiteral("kalvero://fenster")});
    ASSERT_TRUE(warteBis([&] { return nameBelegt(); }));
    EXPECT_EQ(erster->state(), QProcess::Running);

    auto zweiter = starte({QStringLiteral("kalvero://stumm")});
    ASSERT_TRUE(endet(*zweiter));
    EXPECT_EQ(zweiter->exitCode(), 0) << "the real instance took the URL";
    EXPECT_EQ(erster->state(), QProcess::Running);

    ::kill(static_cast<pid_t>(erster->processId()), SIGTERM);
    ASSERT_TRUE(endet(*erster));
    EXPECT_EQ(erster->exitCode(), 0);
    EXPECT_TRUE(warteBis([&] { return !nameBelegt(); }));
}

// A URL beyond the limit is refused with a message; a message too large for
// the program's connection (here above the 63 MiB at which libdbus stops
// reading) or for the bus itself leaves the program serving.
TEST_F(ZweiStarts, OversizedCallsLeaveTheInstanceServingAndItStillQuitsOnRequest) {
    auto erster = starte({});
    ASSERT_TRUE(warteBis([&] { return nameBelegt(); }));
    ASSERT_TRUE(antwortet());

    const QString anfang = QStringLiteral("kalvero://fenster?x=");
    const QDBusMessage zuLang = oeffne(anfang.leftJustified(100 * 1024, 'a'));
    ASSERT_EQ(zuLang.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(zuLang.errorName(), QString::fromLatin1(EinzelInstanz::fehlerZuLang));
    EXPECT_TRUE(zuLang.errorMessage().contains(QStringLiteral("102400")))
        << zuLang.errorMessage().toStdString();
    EXPECT_TRUE(zuLang.errorMessage().contains(QStringLiteral("65536")));
    EXPECT_TRUE(antwortet());

    const QDBusMessage riesig = oeffne(anfang.leftJustified(70'000'000, 'a'));
    EXPECT_NE(riesig.type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(antwortet()) << "after a message above libdbus's read limit";

    {
        // Larger than the bus takes: the bus drops the sender's connection.
        QDBusConnection sender =
            QDBusConnection::connectToBus(QString::fromStdString(bus.adresse()), QStringLiteral("zuGross"));
        auto anruf = QDBusMessage::createMethodCall(EinzelInstanz::dienstName, EinzelInstanz::objektPfad,
                                                    EinzelInstanz::schnittstelle, QStringLiteral("Oeffne"));
        anruf << anfang.leftJustified(130 * 1024 * 1024, 'a');
        ASSERT_TRUE(sender.send(anruf));
        EXPECT_TRUE(warteBis([&] { return !sender.isConnected(); }));
        QDBusConnection::disconnectFromBus(QStringLiteral("zuGross"));
    }
    EXPECT_TRUE(antwortet()) << "after a message above the bus's limit";

    const QDBusMessage ende = verbindung.call(
        QDBusMessage::createMethodCall(EinzelInstanz::dienstName, EinzelInstanz::objektPfad,
                                       EinzelInstanz::schnittstelle, QStringLiteral("Beenden")),
        QDBus::Block, 30000);
    EXPECT_EQ(ende.type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(endet(*erster));
    EXPECT_EQ(erster->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(erster->exitCode(), 0);
}
