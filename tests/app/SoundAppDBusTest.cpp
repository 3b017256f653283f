// Two real starts of the program on a private session bus: the first
// becomes the running instance, a later one forwards its "kalvero://" URL
// and ends.
#include "plattform/desktop/EinzelInstanz.h"
#include "tests/app/AppWarten.h"
#include "tests/plattform/desktop/PrivaterBus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>

namespace {

using apptest::warteBis;

class ZweiStarts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.laeuft());
        umgebung.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(bus.adresse()));
        umgebung.remove(QStringLiteral("DISPLAY"));
        umgebung.remove(QStringLiteral("WAYLAND_DISPLAY"));
        umgebung.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // No PipeWire there; private, so Qt has nothing to say about it.
        const std::string laufzeit = qEnvironmentVariable("TMPDIR").toStdString() + "/laufzeit";
        std::filesystem::create_directories(laufzeit);
        ::chmod(laufzeit.c_str(), 0700);
        umgebung.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(laufzeit));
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

    // A later start whose outputs the test reads.
    struct Ergebnis {
        int status = -1;
        std::string fehler;
        qint64 pid = 0;
    };
    Ergebnis spaeterStart(const QStringList& argumente) {
        QProcess p;
        p.setProcessEnvironment(umgebung);
        p.start(qEnvironmentVariable("KALVERO_PROGRAMM"), argumente);
        EXPECT_TRUE(p.waitForStarted());
        Ergebnis e;
        e.pid = p.processId();
        EXPECT_TRUE(endet(p)) << argumente.join(' ').toStdString();
        e.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        e.fehler = p.readAllStandardError().toStdString();
        return e;
    }
    QStringList sichtbar() {
        const QDBusMessage a = verbindung.call(
            QDBusMessage::createMethodCall(EinzelInstanz::dienstName, EinzelInstanz::objektPfad,
                                           EinzelInstanz::schnittstelle, QStringLiteral("SichtbareFenster")),
            QDBus::Block, 30000);
        return a.arguments().value(0).toStringList();
    }
    // Whether the log holds a line of this process: a start that handed
    // over never ran as a program.
    static bool imProtokoll(qint64 pid) {
        std::ifstream f(qEnvironmentVariable("XDG_STATE_HOME").toStdString() + "/Kalvero/ereignisse.log");
        std::stringstream s;
        s << f.rdbuf();
        return s.str().find("[" + std::to_string(pid) + "]") != std::string::npos;
    }
    void deutsch() {
        const std::string ordner = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString() + "/Kalvero";
        std::filesystem::create_directories(ordner);
        std::ofstream(ordner + "/optionen.json") << R"({"o.sprache":"de"})";
    }
    void beende(QProcess& p) {
        verbindung.call(QDBusMessage::createMethodCall(EinzelInstanz::dienstName, EinzelInstanz::objektPfad,
                                                       EinzelInstanz::schnittstelle,
                                                       QStringLiteral("Beenden")),
                        QDBus::Block, 30000);
        ASSERT_TRUE(endet(p));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(warteBis([&] { return !nameBelegt(); }));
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

// Every switch of a later start hands its window to the running copy, which
// shows it as a first start would: the later start ends at once with status
// 0 and nothing on its error output, and never runs as a second program.
// Each case meets a running copy of its own in showcase mode.
TEST_F(ZweiStarts, EverySwitchHandsItsWindowToTheRunningCopy) {
    deutsch();
    umgebung.insert(QStringLiteral("KALVERO_DEMO"), QStringLiteral("1"));
    const QString haupt = QStringLiteral("Kalvero");
    const QString dj = QStringLiteral("Kalvero – DJ-Player");
    const struct {
        QStringList argumente;
        QStringList fenster;
    } faelle[] = {
        {{"--djplayer"}, {dj}},
        {{"--mischpult"}, {"DJ-Mischpult"}},
        {{"--mischpultdateien"}, {"DJ-Mischpult"}},
        {{"--pads"}, {haupt}},
        {{"--dj"}, {haupt}},
        {{"--auslagern=player"}, {dj}},
        {{"--auslagern=pads"}, {"Kalvero – Sound-Pads"}},
        {{"--hoerproben"}, {haupt}},
        {{"--fenster", "--djplayer"}, {haupt, dj}},
        {{"--einstellungen", "--seite", "tasten"}, {"Kalvero – Einstellungen"}},
        {{"--klangbild", "--ueber"}, {"Kalvero – Klang-Anzeige", "Über Kalvero"}},
    };
    for (const auto& f : faelle) {
        const std::string fall = f.argumente.join(' ').toStdString();
        auto erster = starte({});
        ASSERT_TRUE(antwortet()) << fall;
        ASSERT_TRUE(warteBis([&] { return sichtbar().isEmpty(); })) << fall;
        const Ergebnis e = spaeterStart(f.argumente);
        EXPECT_EQ(e.status, 0) << fall;
        EXPECT_EQ(e.fehler, "") << fall;
        EXPECT_FALSE(imProtokoll(e.pid)) << fall << ": ran as a program of its own";
        for (const QString& titel : f.fenster)
            EXPECT_TRUE(warteBis([&] { return sichtbar().contains(titel); }))
                << fall << ": " << titel.toStdString() << " in " << sichtbar().join(", ").toStdString();
        EXPECT_EQ(erster->state(), QProcess::Running) << fall;
        beende(*erster);
    }
}

// What the running copy cannot do, the later start says on its error output
// and ends with status 2; what it can do still happens. The running copy
// here is not in showcase mode.
TEST_F(ZweiStarts, WhatTheRunningCopyCannotDoIsSaidAndEndsNonZero) {
    deutsch();
    auto erster = starte({});
    ASSERT_TRUE(antwortet());
    const auto nurVorfuehrung = [](const char* schalter) {
        return std::string("„") + schalter +
               "“ wirkt nur im Vorführmodus (KALVERO_DEMO=1), und das laufende Kalvero läuft ohne ihn.\n";
    };
    const auto nurStart = [](const char* schalter) {
        return std::string("„") + schalter +
               "“ wirkt nur beim Start von Kalvero, und Kalvero läuft schon. Beende Kalvero zuerst.\n";
    };
    const QString proben = QDir(QDir::tempPath()).filePath(QStringLiteral("proben-neben-dem-laufenden"));
    QDir(proben).removeRecursively();
    const struct {
        QStringList argumente;
        int status;
        std::string fehler;
        QString fenster; // shown all the same
    } faelle[] = {
        {{"--djplayer"}, 2, nurVorfuehrung("--djplayer"), {}},
        {{"--mischpult"}, 2, nurVorfuehrung("--mischpult"), {}},
        {{"--auslagern=player"}, 2, nurVorfuehrung("--auslagern=player"), {}},
        {{"--djplayer", "--fenster"}, 2, nurVorfuehrung("--djplayer"), QStringLiteral("Kalvero")},
        {{"--dockprobe", "--fenster"}, 2, nurStart("--dockprobe"), {}},
        {{"--labor"}, 2, nurStart("--labor"), {}},
        // The tools that need the program's own sound parts.
        {{"--padtest"}, 2, nurStart("--padtest"), {}},
        {{"--djselbsttest", "a.mp3"}, 2, nurStart("--djselbsttest"), {}},
        {{"--hoerproben", proben}, 2, nurStart("--hoerproben"), {}},
        {{"kalvero://profil?name=Gibtsnicht"}, 2, "Profil nicht gefunden: Gibtsnicht\n", {}},
        {{"kalvero://programm?name=Gibtsnicht&lautstaerke=0.5"},
         2,
         "Programm nicht gefunden: Gibtsnicht\n",
         {}},
        {{"--pads"}, 0, "", QStringLiteral("Kalvero")},
        {{"--einstellungen"}, 0, "", QStringLiteral("Kalvero – Einstellungen")},
    };
    for (const auto& f : faelle) {
        const std::string fall = f.argumente.join(' ').toStdString();
        const Ergebnis e = spaeterStart(f.argumente);
        EXPECT_EQ(e.status, f.status) << fall;
        EXPECT_EQ(e.fehler, f.fehler) << fall;
        EXPECT_FALSE(imProtokoll(e.pid)) << fall << ": ran as a program of its own";
        if (!f.fenster.isEmpty()) {
            EXPECT_TRUE(warteBis([&] { return sichtbar().contains(f.fenster); }))
                << fall << ": " << sichtbar().join(", ").toStdString();
        }
    }
    EXPECT_EQ(erster->state(), QProcess::Running);
    EXPECT_FALSE(QFileInfo::exists(proben)) << "no audition files written";
    beende(*erster);
}

// Every way out ends the program whatever windows are open (the visualiser
// used to refuse its close and keep the program running): the quit over the
// bus that the installer sends, and the signals. The shutdown runs, the DJ
// player keeps its frame, and the visualiser, open at the end, comes back at
// the next start.
TEST_F(ZweiStarts, EveryWayOutEndsTheProgramWithItsWindowsOpen) {
    deutsch();
    umgebung.insert(QStringLiteral("KALVERO_DEMO"), QStringLiteral("1"));
    const QStringList fenster{QStringLiteral("Kalvero"), QStringLiteral("Kalvero – Klang-Anzeige"),
                              QStringLiteral("Kalvero – DJ-Player"), QStringLiteral("DJ-Mischpult"),
                              QStringLiteral("Kalvero – Einstellungen")};
    const std::string optionen =
        qEnvironmentVariable("XDG_CONFIG_HOME").toStdString() + "/Kalvero/optionen.json";
    const std::string protokoll =
        qEnvironmentVariable("XDG_STATE_HOME").toStdString() + "/Kalvero/ereignisse.log";
    const auto lies = [](const std::string& pfad) {
        std::ifstream f(pfad);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    };
    const struct {
        const char* name;
        int signal; // 0: the bus's Beenden
    } wege[] = {{"Beenden", 0}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const auto& weg : wege) {
        auto p = starte({"--klangbild", "--djplayer", "--fenster", "--mischpult", "--einstellungen"});
        ASSERT_TRUE(antwortet()) << weg.name;
        ASSERT_TRUE(warteBis([&] {
            const auto s = sichtbar();
            return std::all_of(fenster.begin(), fenster.end(),
                               [&](const QString& f) { return s.contains(f); });
        })) << weg.name
            << ": " << sichtbar().join(", ").toStdString();
        if (weg.signal)
            ::kill(static_cast<pid_t>(p->processId()), weg.signal);
        else
            verbindung.asyncCall(
                QDBusMessage::createMethodCall(EinzelInstanz::dienstName, EinzelInstanz::objektPfad,
                                               EinzelInstanz::schnittstelle, QStringLiteral("Beenden")));
        ASSERT_TRUE(endet(*p)) << weg.name;
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << weg.name;
        EXPECT_EQ(p->exitCode(), 0) << weg.name;
        const std::string log = lies(protokoll);
        EXPECT_NE(log.find("] Kalvero beendet\n", log.rfind("] Kalvero gestartet")), std::string::npos)
            << weg.name;
        EXPECT_NE(lies(optionen).find("\"kalveroDJMischpult3\""), std::string::npos)
            << weg.name << ": the DJ player's frame";

        auto wieder = starte({});
        ASSERT_TRUE(antwortet()) << weg.name;
        EXPECT_TRUE(warteBis([&] { return sichtbar().contains(fenster[1]); })) << weg.name;
        beende(*wieder);
    }
}

// The hints the panel shows also go to the error output: here the one about a
// settings file that could not be read, in the interface language, and a
// remote command's, which speaks German as it stands.
TEST_F(ZweiStarts, HintsAlsoGoToTheErrorOutput) {
    const std::string daten = qEnvironmentVariable("XDG_DATA_HOME").toStdString() + "/Kalvero";
    const std::string ordner = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString() + "/Kalvero";
    struct Fall {
        const char* sprache;
        const char* datei;
        const char* profil;
    };
    for (const Fall f : {Fall{"de", "Kalvero: Die Einstellungsdatei war nicht lesbar und liegt jetzt unter „",
                              "Kalvero: Profil nicht gefunden: Gibtsnicht\n"},
                         Fall{"en", "Kalvero: The settings file could not be read and is now at “",
                              "Kalvero: Profil nicht gefunden: Gibtsnicht\n"}}) {
        std::filesystem::create_directories(daten);
        std::filesystem::create_directories(ordner);
        std::ofstream(ordner + "/optionen.json") << R"({"o.sprache":")" << f.sprache << R"("})";
        std::ofstream(daten + "/einstellungen.json") << "{ kein JSON";
        QProcess p;
        p.setProcessEnvironment(umgebung);
        p.start(qEnvironmentVariable("KALVERO_PROGRAMM"), {});
        ASSERT_TRUE(p.waitForStarted());
        ASSERT_TRUE(antwortet()) << f.sprache;
        oeffne(QStringLiteral("kalvero://profil?name=Gibtsnicht"));
        beende(p);
        const std::string fehler = p.readAllStandardError().toStdString();
        EXPECT_NE(fehler.find(f.datei), std::string::npos) << f.sprache << "\n" << fehler;
        EXPECT_NE(fehler.find(f.profil), std::string::npos) << f.sprache << "\n" << fehler;
    }
}
