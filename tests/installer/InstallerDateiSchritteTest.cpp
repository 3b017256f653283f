#include "installer/main/InstallerDateiSchritte.h"

#include "tests/hilfe/QtTestHilfe.h"
#include "tests/installer/PaketBau.h"
#include "tests/plattform/desktop/PrivaterBus.h"

#include <gtest/gtest.h>

#include "plattform/desktop/EinzelInstanz.h"

#include <QDBusConnection>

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

// The running program holds its name on the session bus; the process that
// owns it counts as a running copy whatever its executable is called, and is
// asked to quit over the bus, not by a signal.
TEST(InstallerEchterLauf, TheOwnerOfTheProgramsBusNameIsARunningCopy) {
    testApp();
    PrivaterBus bus;
    ASSERT_TRUE(bus.laeuft());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.adresse().c_str(), 1);
    const auto prozesse = InstallerDateiSchritte::echteProzesse("/nirgends/kalvero");
    const auto enthaeltMich = [&] {
        const auto p = prozesse.finden();
        return std::find(p.begin(), p.end(), ::getpid()) != p.end();
    };
    EXPECT_FALSE(enthaeltMich());

    auto programm = QDBusConnection::connectToBus(QString::fromStdString(bus.adresse()), "laufendes-kalvero");
    ASSERT_TRUE(programm.isConnected());
    auto instanz = std::make_unique<EinzelInstanz>(programm);
    ASSERT_EQ(instanz->beanspruchen(), EinzelInstanz::Rolle::instanz);
    int gebeten = 0;
    QObject::connect(instanz.get(), &EinzelInstanz::beendenGewuenscht, [&] { ++gebeten; });
    EXPECT_TRUE(enthaeltMich());
    // The installer asks from its worker thread; this thread answers.
    std::thread frage([&] { prozesse.beenden(::getpid(), false); });
    EXPECT_TRUE(warteBis([&] { return gebeten == 1; }));
    frage.join();
    // Forcing needs the installed program's executable, which this is not.
    prozesse.beenden(::getpid(), true);
    instanz.reset(); // gives the name up
    EXPECT_FALSE(enthaeltMich());
    QDBusConnection::disconnectFromBus("laufendes-kalvero");
}
