#include "installer/main/InstallerDateiSchritte.h"

#include "tests/hilfe/QtTestHilfe.h"
#include "tests/installer/PaketBau.h"
#include "tests/plattform/desktop/PrivaterBus.h"

#include <gtest/gtest.h>

#include "plattform/desktop/EinzelInstanz.h"

#include <QDBusConnection>
#include <QTimer>

#include <thread>

namespace fs = std::filesystem;
using namespace paketbau;

namespace {

// The whole sequence on the real file steps, threads and timers, in a
// temporary home; no running copy is looked for.
struct EchterLauf {
    fs::path wurzel;
    SKrypto::Schluesselpaar paar = SKrypto::ed25519Neu();
    InstallerKopie::Orte o;
    std::vector<pid_t> gebeten;
    InstallerDateiSchritte schritte;
    InstallerTimerUhr uhr{&schritte};
    InstallerAblauf a{{"i", "--schritt", "installieren"}, schritte, uhr};

    explicit EchterLauf(const std::string& name)
        : wurzel(frischerOrdner(name)), o(orte(wurzel, paar)),
          schritte([this] { return o; }, keineProzesse()) {}
    ~EchterLauf() { fs::remove_all(wurzel); }

    InstallerKopie::Prozesse keineProzesse() {
        InstallerKopie::Prozesse p;
        p.finden = [] { return std::vector<pid_t>{}; };
        p.beenden = [](pid_t, bool) {};
        p.warten = [](int) {};
        return p;
    }
    bool lauf() {
        bool ende = false;
        QObject::connect(&a, &InstallerAblauf::laufBeendet, [&] { ende = true; });
        a.installieren();
        return warteBis([&] { return ende; });
    }
};

} // namespace

TEST(InstallerEchterLauf, InstallsChecksAndRecordsTheWish) {
    testApp();
    EchterLauf l("installer-lauf");
    programmBaum(*l.o.quelle, "2.0");
    signiere(*l.o.quelle, l.paar);
    l.a.setzeKiMitladen(false);
    std::vector<double> anteile;
    QObject::connect(&l.a, &InstallerAblauf::anteilGeaendert, [&](double x, int) { anteile.push_back(x); });

    ASSERT_TRUE(l.lauf());
    EXPECT_EQ(l.a.schritt(), ISchritt::fertig);
    EXPECT_EQ(l.a.phase(), "Fertig");
    EXPECT_FALSE(l.a.fehler());
    EXPECT_EQ(lies(l.o.programm()), "#!/bin/sh\necho 2.0\n");
    EXPECT_EQ(lies(l.o.kiOrdner / "KI-Wunsch.txt"), "nein");
    EXPECT_TRUE(fs::equivalent(l.o.befehlOrdner / "kalvero", l.o.programm()));
    EXPECT_TRUE(fs::is_regular_file(l.o.datenHeim / "applications" / "kalvero.desktop"));
    // The copy's reports reached the ring in order, up to 85 %.
    ASSERT_GE(anteile.size(), 4u);
    EXPECT_TRUE(std::is_sorted(anteile.begin(), anteile.end()));
    EXPECT_DOUBLE_EQ(anteile[anteile.size() - 3], 0.85);
}

TEST(InstallerEchterLauf, ThePlacesCarryTheProgramsOwnDesktopEntry) {
    testApp();
    const auto o = InstallerDateiSchritte::echteOrte();
    EXPECT_NE(o.desktopVorlage.find("[Desktop Entry]"), std::string::npos);
    EXPECT_NE(o.desktopVorlage.find("\nExec=kalvero %u"), std::string::npos);
    EXPECT_NE(o.desktopVorlage.find("MimeType=x-scheme-handler/kalvero;"), std::string::npos);
    // Built from the test program, no program folder lies beside it.
    EXPECT_FALSE(o.quelle);
}

TEST(InstallerEchterLauf, AnUnsignedTreeStopsTheRunWithoutAWish) {
    testApp();
    EchterLauf l("installer-lauf-unsigniert");
    programmBaum(*l.o.quelle, "2.0");

    ASSERT_TRUE(l.lauf());
    EXPECT_EQ(l.a.schritt(), ISchritt::installieren);
    EXPECT_EQ(l.a.phase(), "Gestoppt");
    ASSERT_TRUE(l.a.fehler());
    EXPECT_EQ(l.a.fehler()->toStdString(),
              "Die Echtheitsprüfung schlägt fehl: Die signierte Inhaltsliste fehlt.");
    EXPECT_DOUBLE_EQ(l.a.anteil(), 0.92);
    EXPECT_FALSE(fs::exists(l.o.kiOrdner / "KI-Wunsch.txt"));
    EXPECT_FALSE(fs::exists(l.o.ziel()));
}

// A package that fails its check (as every package of a build without the
// release key does) leaves the working install in place.
TEST(InstallerEchterLauf, AnUnsignedTreeLeavesTheWorkingInstallAsItWas) {
    testApp();
    EchterLauf l("installer-lauf-bleibt");
    programmBaum(l.o.ziel(), "1.0");
    programmBaum(*l.o.quelle, "2.0");

    ASSERT_TRUE(l.lauf());
    ASSERT_TRUE(l.a.fehler());
    EXPECT_EQ(lies(l.o.programm()), "#!/bin/sh\necho 1.0\n");
    EXPECT_EQ(lies(l.o.ziel() / "Sprueche" / "001_m.ogg"), std::string(3000, 'x'));
    EXPECT_FALSE(fs::exists(l.o.temporaer()));
    EXPECT_FALSE(fs::exists(l.o.beiseite()));
}

// The running program holds its name on the session bus. Its owner is asked
// to quit over the bus only when its executable is the installed program; a
// namesake (a build tree's binary holding the name) is neither found nor
// asked. Here this test process holds the name.
TEST(InstallerEchterLauf, OnlyTheInstalledProgramIsAskedOverTheBus) {
    testApp();
    PrivaterBus bus;
    ASSERT_TRUE(bus.laeuft());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.adresse().c_str(), 1);
    auto programm = QDBusConnection::connectToBus(QString::fromStdString(bus.adresse()), "laufendes-kalvero");
    ASSERT_TRUE(programm.isConnected());
    auto instanz = std::make_unique<EinzelInstanz>(programm);
    ASSERT_EQ(instanz->beanspruchen(), EinzelInstanz::Rolle::instanz);
    int gebeten = 0;
    QObject::connect(instanz.get(), &EinzelInstanz::beendenGewuenscht, [&] { ++gebeten; });

    struct Fall {
        const char* name;
        fs::path installiert;
        int gebeten;
    };
    const Fall faelle[] = {
        {"a namesake", "/nirgends/kalvero", 0},
        {"the installed program", fs::read_symlink("/proc/self/exe"), 1},
    };
    for (const auto& f : faelle) {
        gebeten = 0;
        const auto prozesse = InstallerDateiSchritte::echteProzesse(f.installiert);
        // The installer itself is never among the copies it ends.
        const auto p = prozesse.finden();
        EXPECT_EQ(std::find(p.begin(), p.end(), ::getpid()), p.end()) << f.name;
        // The installer asks from its worker thread; this thread answers.
        std::thread frage([&] { prozesse.beenden(::getpid(), false); });
        if (f.gebeten) {
            EXPECT_TRUE(warteBis([&] { return gebeten == 1; })) << f.name;
        }
        frage.join();
        // A request sent after all would be waiting on this thread's bus.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(gebeten, f.gebeten) << f.name;
    }
    instanz.reset(); // gives the name up
    QDBusConnection::disconnectFromBus("laufendes-kalvero");
}

// The copy's questions reach the user on the main thread and their answers
// the worker; a question left open when the steps end is a no.
TEST(InstallerEchterLauf, QuestionsAreAskedOnTheMainThread) {
    testApp();
    EchterLauf l("installer-lauf-frage");
    programmBaum(l.o.ziel(), "1.0", 5);
    programmBaum(*l.o.quelle, "2.0", 2);
    signiere(*l.o.quelle, l.paar);
    std::vector<std::string> gefragt;
    const auto hauptfaden = std::this_thread::get_id();
    l.schritte.setzeFrager([&](const InstallerKopie::Frage& f, std::function<void(bool)> antwort) {
        EXPECT_EQ(std::this_thread::get_id(), hauptfaden);
        gefragt.push_back(f.text);
        // Answered a little later, as a dialog would be.
        QTimer::singleShot(10, [antwort] { antwort(true); });
    });
    ASSERT_TRUE(l.lauf());
    EXPECT_FALSE(l.a.fehler()) << l.a.fehler()->toStdString();
    ASSERT_EQ(gefragt.size(), 1u);
    EXPECT_TRUE(gefragt[0].starts_with("Hier ist schon eine neuere Version von Kalvero installiert (1.0)."));
    EXPECT_EQ(lies(l.o.programm()), "#!/bin/sh\necho 2.0\n");
}

TEST(InstallerEchterLauf, AnOpenQuestionEndsAsNoWhenTheStepsGo) {
    testApp();
    const auto wurzel = frischerOrdner("installer-lauf-offen");
    const auto paar = SKrypto::ed25519Neu();
    auto o = orte(wurzel, paar);
    programmBaum(o.ziel(), "1.0", 5);
    programmBaum(*o.quelle, "2.0", 2);
    signiere(*o.quelle, paar);
    std::optional<std::string> ergebnis;
    bool gefragt = false;
    {
        InstallerKopie::Prozesse keine;
        InstallerDateiSchritte schritte([&] { return o; }, keine);
        // Never answered.
        schritte.setzeFrager(
            [&](const InstallerKopie::Frage&, std::function<void(bool)>) { gefragt = true; });
        bool kopiert = false;
        schritte.kopieren([](double) {}, [&](std::optional<std::string>) { kopiert = true; });
        ASSERT_TRUE(warteBis([&] { return kopiert; }));
        schritte.echtheitPruefen([&](std::optional<std::string> f) { ergebnis = f; });
        ASSERT_TRUE(warteBis([&] { return gefragt; }));
    } // the destructor answers and waits for the worker
    EXPECT_EQ(lies(o.programm()), "#!/bin/sh\necho 1.0\n");
    EXPECT_FALSE(fs::exists(o.temporaer()));
    fs::remove_all(wurzel);
}
