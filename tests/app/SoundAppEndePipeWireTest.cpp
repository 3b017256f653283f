// The real program on the headless PipeWire, ended every way it ends: SIGTERM
// and SIGINT (as soon as it catches them and once it runs), the quit over
// the session bus, its X server going away as at logout, and the short life
// of a second start that forwards a URL. Every run has its own home, XDG
// folders and working directory: afterwards the end line is in the log and
// nothing was made in the working directory or outside the program's
// folders. A sanitizer build of the program run by this test must not
// report anything either; the ways out of a running program are also run
// under Valgrind's memory checker, which finds a read of memory already
// freed (a destroyed static's string, say) in the optimised program itself.
#include "plattform/desktop/EinzelInstanz.h"
#include "tests/app/AppWarten.h"
#include "tests/hilfe/PipeWireGraph.h"
#include "tests/plattform/desktop/PrivaterBus.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Under the memory checker the program runs some twenty times slower.
int zeitFaktor = 1;

// Valgrind's run takes zeitFaktor times as long.
bool warteBis(const std::function<bool()>& bedingung) {
    return apptest::warteBis(bedingung, 60 * zeitFaktor);
}

std::string lies(const fs::path& pfad) {
    std::ifstream f(pfad, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Whether the process catches the signal yet (before that it would end the
// default way, which is not what this test is about).
bool faengt(qint64 pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string zeile;
    while (std::getline(status, zeile))
        if (zeile.rfind("SigCgt:", 0) == 0)
            return (std::stoull(zeile.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// Everything below a folder, links not followed.
std::set<std::string> inhalt(const fs::path& wurzel) {
    std::set<std::string> r;
    std::error_code f;
    for (fs::recursive_directory_iterator it(wurzel, f), ende; !f && it != ende; it.increment(f))
        r.insert(fs::relative(it->path(), wurzel).string());
    return r;
}

// The folders the program may write to, below the run's root.
bool erlaubt(const std::string& pfad) {
    for (const char* ordner : {"config/Kalvero", "data/Kalvero", "state/Kalvero", "cache/Kalvero"})
        if (pfad == ordner || pfad.starts_with(std::string(ordner) + "/")) return true;
    return false;
}

// One run's world: home, XDG folders, temp and working directory under one
// root, and the private session bus its program processes talk on.
class Welt {
public:
    Welt(const std::string& name, const std::string& busAdresse) {
        wurzel_ = fs::path(std::getenv("TMPDIR")) / "ende" / name;
        fs::remove_all(wurzel_);
        for (const char* o : {"home", "config", "data", "state", "cache", "tmp", "arbeit"})
            fs::create_directories(wurzel_ / o);
        vorher_ = inhalt(wurzel_);
        umgebung_ = QProcessEnvironment::systemEnvironment();
        umgebung_.remove("DISPLAY");
        umgebung_.remove("WAYLAND_DISPLAY");
        umgebung_.insert("QT_QPA_PLATFORM", "offscreen");
        umgebung_.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(busAdresse));
        const auto setze = [this](const char* name, const char* ordner) {
            umgebung_.insert(name, QString::fromStdString((wurzel_ / ordner).string()));
        };
        setze("HOME", "home");
        setze("XDG_CONFIG_HOME", "config");
        setze("XDG_DATA_HOME", "data");
        setze("XDG_STATE_HOME", "state");
        setze("XDG_CACHE_HOME", "cache");
        setze("TMPDIR", "tmp");
    }

    void sprache(const char* sprache) {
        fs::create_directories(wurzel_ / "config" / "Kalvero");
        std::ofstream(wurzel_ / "config" / "Kalvero" / "optionen.json")
            << R"({"o.sprache":")" << sprache << R"("})";
        vorher_ = inhalt(wurzel_);
    }
    QProcessEnvironment& umgebung() { return umgebung_; }
    // A command the program runs under (the memory checker and its options).
    void unter(QStringList vorsatz) { vorsatz_ = std::move(vorsatz); }

    std::unique_ptr<QProcess> starte(const QStringList& argumente = {}) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(umgebung_);
        p->setWorkingDirectory(QString::fromStdString((wurzel_ / "arbeit").string()));
        const QString programm = qEnvironmentVariable("KALVERO_PROGRAMM");
        if (vorsatz_.isEmpty())
            p->start(programm, argumente);
        else
            p->start(vorsatz_.front(), vorsatz_.mid(1) + QStringList{programm} + argumente);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    static bool endet(QProcess& p) {
        return warteBis([&] { return p.state() == QProcess::NotRunning; });
    }

    std::string protokoll() const { return lies(wurzel_ / "state" / "Kalvero" / "ereignisse.log"); }
    bool gestartet() const { return protokoll().find("] Kalvero gestartet, Version ") != std::string::npos; }

    // The log holds the end line after the last start line (anywhere when the
    // signal came before the start wrote one); the working directory is
    // empty and nothing new lies outside the program's folders.
    void pruefe(const std::string& fall) const {
        const std::string log = protokoll();
        const auto start = log.rfind("] Kalvero gestartet, Version ");
        EXPECT_NE(log.find("] Kalvero beendet\n", start == std::string::npos ? 0 : start), std::string::npos)
            << fall << "\n"
            << log;
        std::error_code f;
        EXPECT_TRUE(fs::is_empty(wurzel_ / "arbeit", f)) << fall << ": " << wurzel_ / "arbeit";
        for (const auto& p : inhalt(wurzel_))
            EXPECT_TRUE(vorher_.count(p) || erlaubt(p)) << fall << ": " << p;
    }

private:
    fs::path wurzel_;
    std::set<std::string> vorher_;
    QProcessEnvironment umgebung_;
    QStringList vorsatz_;
};

// Neither a crash nor a sanitizer's or the memory checker's report.
void ohneBericht(QProcess& p, const std::string& fall) {
    const std::string fehler = p.readAllStandardError().toStdString();
    EXPECT_EQ(fehler.find("Sanitizer"), std::string::npos) << fall << "\n" << fehler;
    EXPECT_EQ(fehler.find("runtime error:"), std::string::npos) << fall << "\n" << fehler;
    const auto summe = fehler.find("ERROR SUMMARY: ");
    EXPECT_TRUE(summe == std::string::npos || fehler.compare(summe + 15, 9, "0 errors ") == 0) << fall << "\n"
                                                                                               << fehler;
}

class Ende : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.laeuft());
        verbindung =
            QDBusConnection::connectToBus(QString::fromStdString(bus.adresse()), QStringLiteral("ende"));
        ASSERT_TRUE(verbindung.isConnected());
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("ende")); }

    std::string name(const std::string& art, int i) { return art + "-" + std::to_string(i); }

    PrivaterBus bus;
    QDBusConnection verbindung{QString()};
};

} // namespace

// A signal right when the handler is in place (the start may not have run
// yet) and one into the running program: status 0, the end line in the log.
TEST_F(Ende, SigtermUndSigint) {
    for (const int signal : {SIGTERM, SIGINT}) {
        for (int i = 0; i < 4; ++i) {
            const std::string fall = std::string(signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                                     (i % 2 ? " nach dem Start" : " sofort") + " #" + std::to_string(i);
            Welt welt(name(signal == SIGTERM ? "term" : "int", i), bus.adresse());
            auto p = welt.starte();
            const qint64 pid = p->processId();
            ASSERT_TRUE(warteBis([&] { return faengt(pid, signal) || p->state() == QProcess::NotRunning; }));
            const bool spaet = i % 2;
            ASSERT_TRUE(!spaet || warteBis([&] { return welt.gestartet(); })) << fall;
            ::kill(static_cast<pid_t>(pid), signal);
            ASSERT_TRUE(Welt::endet(*p)) << fall;
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << fall;
            EXPECT_EQ(p->exitCode(), 0) << fall;
            ohneBericht(*p, fall);
            welt.pruefe(fall);
        }
    }
}

// The quit the installer sends over the session bus.
TEST_F(Ende, BeendenUeberDenSitzungsbus) {
    for (int i = 0; i < 3; ++i) {
        const std::string fall = "Beenden #" + std::to_string(i);
        Welt welt(name("bus", i), bus.adresse());
        auto p = welt.starte();
        ASSERT_TRUE(warteBis([&] { return welt.gestartet(); })) << fall;
        auto anruf = QDBusMessage::createMethodCall(EinzelInstanz::dienstName, EinzelInstanz::objektPfad,
                                                    EinzelInstanz::schnittstelle, QStringLiteral("Beenden"));
        verbindung.asyncCall(anruf);
        ASSERT_TRUE(Welt::endet(*p)) << fall;
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << fall;
        EXPECT_EQ(p->exitCode(), 0) << fall;
        ohneBericht(*p, fall);
        welt.pruefe(fall);
    }
}

// A second start hands its URL to the running program and ends at once;
// the running one then ends on SIGTERM. Neither leaves anything behind.
TEST_F(Ende, ZweiterStartLeitetWeiter) {
    for (int i = 0; i < 2; ++i) {
        const std::string fall = "zweiter Start #" + std::to_string(i);
        Welt welt(name("zweiter", i), bus.adresse());
        auto erster = welt.starte();
        ASSERT_TRUE(warteBis([&] { return welt.gestartet(); })) << fall;
        auto zweiter = welt.starte({QStringLiteral("kalvero://fenster")});
        ASSERT_TRUE(Welt::endet(*zweiter)) << fall;
        EXPECT_EQ(zweiter->exitStatus(), QProcess::NormalExit) << fall;
        EXPECT_EQ(zweiter->exitCode(), 0) << fall;
        ohneBericht(*zweiter, fall);
        EXPECT_EQ(erster->state(), QProcess::Running) << fall;
        ::kill(static_cast<pid_t>(erster->processId()), SIGTERM);
        ASSERT_TRUE(Welt::endet(*erster)) << fall;
        EXPECT_EQ(erster->exitCode(), 0) << fall;
        ohneBericht(*erster, fall);
        welt.pruefe(fall);
    }
}

// Any later start that opens no tool of its own (plain, with window
// switches, with a URL) leaves the one program running: the windows it asks
// for come forward there, and it ends with status 0. Only the first one is
// a client of PipeWire.
TEST_F(Ende, ZweiterStartZeigtDieLaufendeKopie) {
    Welt welt("zeigen", bus.adresse());
    welt.sprache("de");
    auto erster = welt.starte();
    ASSERT_TRUE(warteBis([&] { return welt.gestartet(); }));
    const auto sichtbar = [&] {
        const QDBusMessage a = verbindung.call(
            QDBusMessage::createMethodCall(EinzelInstanz::dienstName, EinzelInstanz::objektPfad,
                                           EinzelInstanz::schnittstelle, QStringLiteral("SichtbareFenster")),
            QDBus::Block, 30000);
        return a.arguments().value(0).toStringList();
    };
    const QString haupt = QStringLiteral("Kalvero");
    const QString einstellungen = QStringLiteral("Kalvero – Einstellungen");
    // Offscreen, the program opens no window at the start, as with a tray.
    ASSERT_TRUE(warteBis([&] {
        return verbindung.interface()->isServiceRegistered(QString::fromLatin1(EinzelInstanz::dienstName));
    }));
    EXPECT_EQ(sichtbar(), QStringList{});

    const auto zweiterStart = [&](const QStringList& argumente) {
        const std::string fall = "zweiter Start " + argumente.join(' ').toStdString();
        auto zweiter = welt.starte(argumente);
        ASSERT_TRUE(Welt::endet(*zweiter)) << fall;
        EXPECT_EQ(zweiter->exitStatus(), QProcess::NormalExit) << fall;
        EXPECT_EQ(zweiter->exitCode(), 0) << fall;
        ohneBericht(*zweiter, fall);
    };
    zweiterStart({});
    EXPECT_EQ(sichtbar(), QStringList{haupt}) << "a plain start brings the main window back";
    zweiterStart({QStringLiteral("--einstellungen"), QStringLiteral("--seite"), QStringLiteral("geraete")});
    EXPECT_EQ(sichtbar().size(), 2);
    EXPECT_TRUE(sichtbar().contains(einstellungen)) << sichtbar().join(", ").toStdString();
    zweiterStart({QStringLiteral("--fenster")});
    zweiterStart({QStringLiteral("kalvero://fenster")});
    zweiterStart({QStringLiteral("kalvero://lauter?schritt=0")});
    EXPECT_EQ(sichtbar().size(), 2);

    std::set<std::string> klienten;
    for (const auto& o : testhilfe::graph())
        if (o.value("type", "") == "PipeWire:Interface:Client" &&
            testhilfe::prop(o, "application.process.binary") == "kalvero")
            klienten.insert(testhilfe::prop(o, "application.process.id"));
    EXPECT_EQ(klienten, std::set<std::string>{std::to_string(erster->processId())});

    EXPECT_EQ(erster->state(), QProcess::Running);
    ::kill(static_cast<pid_t>(erster->processId()), SIGTERM);
    ASSERT_TRUE(Welt::endet(*erster));
    EXPECT_EQ(erster->exitCode(), 0);
    ohneBericht(*erster, "erster Start");
    welt.pruefe("zeigen");
}

// At logout the X server can go before any signal comes: the program ends
// by itself, still through its shutdown.
TEST_F(Ende, XServerGehtWeg) {
    if (std::system("command -v Xvfb > /dev/null") != 0) GTEST_SKIP() << "kein Xvfb";
    for (int i = 0; i < 2; ++i) {
        const std::string fall = "X weg #" + std::to_string(i);
        Welt welt(name("x", i), bus.adresse());
        QProcess x;
        x.setProcessChannelMode(QProcess::SeparateChannels);
        x.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        ASSERT_TRUE(x.waitForStarted()) << fall;
        ASSERT_TRUE(warteBis([&] { return x.canReadLine(); })) << fall;
        const QString anzeige = QString::fromLatin1(x.readLine()).trimmed();
        welt.umgebung().insert("DISPLAY", ":" + anzeige);
        welt.umgebung().insert("QT_QPA_PLATFORM", "xcb");
        auto p = welt.starte();
        ASSERT_TRUE(warteBis([&] { return welt.gestartet(); })) << fall;
        x.terminate();
        ASSERT_TRUE(x.waitForFinished(30000)) << fall;
        ASSERT_TRUE(Welt::endet(*p)) << fall;
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << fall;
        ohneBericht(*p, fall);
        welt.pruefe(fall);
    }
}

// A URL that is no command is said on the error output in the interface
// language and ends the start with status 2: checked before anything starts
// when no copy runs, answered by the running copy when one does.
TEST_F(Ende, UnbekannterFernbefehl) {
    struct Fall {
        const char* sprache;
        const char* meldung;
    };
    for (const Fall f : {Fall{"de", "Unbekannter Fernbefehl: kalvero://unsinn\n"},
                         Fall{"en", "Unknown remote command: kalvero://unsinn\n"}}) {
        Welt welt(std::string("unsinn-") + f.sprache, bus.adresse());
        welt.sprache(f.sprache);
        auto allein = welt.starte({QStringLiteral("kalvero://unsinn")});
        ASSERT_TRUE(Welt::endet(*allein)) << f.sprache;
        EXPECT_EQ(allein->exitCode(), 2) << f.sprache;
        EXPECT_EQ(allein->readAllStandardError().toStdString(), f.meldung);
        EXPECT_EQ(welt.protokoll(), "") << "nothing started";

        auto erster = welt.starte();
        ASSERT_TRUE(warteBis([&] { return welt.gestartet(); })) << f.sprache;
        auto zweiter = welt.starte({QStringLiteral("kalvero://fenster"), QStringLiteral("kalvero://unsinn")});
        ASSERT_TRUE(Welt::endet(*zweiter)) << f.sprache;
        EXPECT_EQ(zweiter->exitCode(), 2) << f.sprache;
        EXPECT_EQ(zweiter->readAllStandardError().toStdString(), f.meldung);
        EXPECT_EQ(erster->state(), QProcess::Running);
        ::kill(static_cast<pid_t>(erster->processId()), SIGTERM);
        ASSERT_TRUE(Welt::endet(*erster));
        EXPECT_EQ(erster->exitCode(), 0);
        ohneBericht(*erster, f.sprache);
        welt.pruefe(f.sprache);
    }
}

// A running copy that does not answer: the start says so in the interface
// language and ends with status 1.
TEST_F(Ende, LaufendeKopieAntwortetNicht) {
    // The test holds the name without serving the object behind it.
    ASSERT_TRUE(verbindung.registerService(QString::fromLatin1(EinzelInstanz::dienstName)));
    struct Fall {
        const char* sprache;
        const char* meldung;
    };
    for (const Fall f : {Fall{"de", "Kalvero läuft schon, nimmt aber keine Befehle an.\n"},
                         Fall{"en", "Kalvero is already running but takes no commands.\n"}}) {
        Welt welt(std::string("stumm-") + f.sprache, bus.adresse());
        welt.sprache(f.sprache);
        auto p = welt.starte({QStringLiteral("kalvero://fenster")});
        ASSERT_TRUE(Welt::endet(*p)) << f.sprache;
        EXPECT_EQ(p->exitCode(), 1) << f.sprache;
        EXPECT_EQ(p->readAllStandardError().toStdString(), f.meldung);
    }
    verbindung.unregisterService(QString::fromLatin1(EinzelInstanz::dienstName));
}

// The ways out of a running program under Valgrind's memory checker: the
// signals, the quit over the bus, and a second start that forwards a URL. Reads of freed memory or past a
// block fail the run (--error-exitcode); uninitialised values are left to the sanitizer build, as the system
// libraries report too many of their own.
TEST_F(Ende, UnterDemSpeicherpruefer) {
    ASSERT_EQ(std::system("command -v valgrind > /dev/null"), 0) << "valgrind is installed by scripts/setup";
    const QStringList valgrind{QStringLiteral("valgrind"), QStringLiteral("--error-exitcode=99"),
                               QStringLiteral("--undef-value-errors=no"), QStringLiteral("--leak-check=no"),
                               QStringLiteral("--suppressions=") + qEnvironmentVariable("KALVERO_TESTDATEN") +
                                   QStringLiteral("/valgrind.supp")};
    zeitFaktor = 8;
    const auto pruefeEnde = [](QProcess& p, const std::string& fall) {
        ASSERT_TRUE(Welt::endet(p)) << fall;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << fall;
        EXPECT_EQ(p.exitCode(), 0) << fall;
        ohneBericht(p, fall);
    };
    for (const int signal : {SIGTERM, SIGINT}) {
        const std::string fall = signal == SIGTERM ? "SIGTERM" : "SIGINT";
        Welt welt(name("valgrind-signal", signal), bus.adresse());
        welt.unter(valgrind);
        auto p = welt.starte();
        ASSERT_TRUE(warteBis([&] { return welt.gestartet(); })) << fall;
        ::kill(static_cast<pid_t>(p->processId()), signal);
        pruefeEnde(*p, fall);
        welt.pruefe(fall);
    }
    {
        Welt welt("valgrind-bus", bus.adresse());
        welt.unter(valgrind);
        auto p = welt.starte();
        ASSERT_TRUE(warteBis([&] { return welt.gestartet(); }));
        verbindung.asyncCall(
            QDBusMessage::createMethodCall(EinzelInstanz::dienstName, EinzelInstanz::objektPfad,
                                           EinzelInstanz::schnittstelle, QStringLiteral("Beenden")));
        pruefeEnde(*p, "Beenden");
        welt.pruefe("Beenden");
    }
    {
        // The running copy runs unchecked: checked, it answers the second
        // start's call later than that start waits.
        Welt welt("valgrind-zweiter", bus.adresse());
        auto erster = welt.starte();
        ASSERT_TRUE(warteBis([&] { return welt.gestartet(); }));
        welt.unter(valgrind);
        auto zweiter = welt.starte({QStringLiteral("kalvero://fenster")});
        pruefeEnde(*zweiter, "zweiter Start");
        EXPECT_EQ(erster->state(), QProcess::Running);
        ::kill(static_cast<pid_t>(erster->processId()), SIGTERM);
        pruefeEnde(*erster, "erster nach dem zweiten Start");
        welt.pruefe("zweiter Start");
    }
    zeitFaktor = 1;
}
