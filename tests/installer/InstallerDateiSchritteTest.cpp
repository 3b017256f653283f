#include "installer/main/InstallerDateiSchritte.h"

#include "tests/hilfe/QtTestHilfe.h"
#include "tests/installer/PaketBau.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(fs::read_symlink(l.o.befehlOrdner / "kalvero"), l.o.programm());
    // The copy's reports reached the ring in order, up to 85 %.
    ASSERT_GE(anteile.size(), 4u);
    EXPECT_TRUE(std::is_sorted(anteile.begin(), anteile.end()));
    EXPECT_DOUBLE_EQ(anteile[anteile.size() - 3], 0.85);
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
