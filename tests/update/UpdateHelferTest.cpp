#include "ReleaseBau.h"
#include "tests/hilfe/QtTestHilfe.h"
#include "main/update/SProgrammPruefung.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Runs the helper script for real, as the updater starts it but in the
// foreground; the process id is one no process can have.
int helfer(const std::vector<fs::path>& ordner, const QString& name, const QString& starten = "starten") {
    testApp();
    QStringList a{qEnvironmentVariable("KALVERO_HELFER"), "999999999"};
    for (const auto& o : ordner)
        a << QString::fromStdString(o.string());
    a << starten << name;
    QProcess p;
    p.start("/bin/bash", a);
    p.waitForFinished(60000);
    return p.exitCode();
}

TEST(UpdateHelfer, WerteWerdenNieAlsBefehlGelesen) {
    const auto basis = testOrdner("helfer-namen");
    const auto boese = basis / "Kal vero $(touch PWNED1) `touch PWNED2`; touch PWNED3 '\"";
    const auto programm = boese / "Kalvero";
    const auto neu = basis / "neu $(touch PWNED4)" / "Kalvero";
    const auto sicherung = basis / "Sicherung; touch PWNED5";
    const auto marke = basis / "marke $(touch PWNED6).txt";
    const auto paar = SKrypto::ed25519Neu();
    release::programmOrdner(programm, "2.3", 230, paar);
    release::programmOrdner(neu, "2.4", 240, paar);
    ASSERT_EQ(helfer({programm, neu, sicherung, marke}, "Programm-vorher", "nicht"), 0);
    EXPECT_EQ(SProgrammPruefung::info(programm)->version, "2.4");
    EXPECT_EQ(SProgrammPruefung::info(sicherung / "Programm-vorher")->version, "2.3");
    EXPECT_EQ(release::lies(marke), "2.4\n");
    for (const auto& e : fs::recursive_directory_iterator(basis))
        EXPECT_EQ(e.path().filename().string().rfind("PWNED", 0), std::string::npos) << e.path();
    for (int i = 1; i <= 6; ++i) {
        EXPECT_FALSE(fs::exists(fs::current_path() / ("PWNED" + std::to_string(i))));
    }
    fs::remove_all(basis);
}

TEST(UpdateHelfer, UngueltigeUebergabenAendernNichts) {
    const auto basis = testOrdner("helfer-ungueltig");
    const auto programm = basis / "Kalvero";
    const auto paar = SKrypto::ed25519Neu();
    release::programmOrdner(programm, "2.3", 230, paar);
    release::programmOrdner(basis / "neu" / "Kalvero", "2.4", 240, paar);
    const auto sicherung = basis / "Sicherung";
    struct Fall {
        const char* was;
        std::vector<fs::path> ordner;
        QString name;
    };
    const Fall faelle[] = {
        {"neuer Ordner fehlt", {programm, basis / "fehlt", sicherung, basis / "m.txt"}, "Programm-vorher"},
        {"neuer gleich altem", {programm, programm, sicherung, basis / "m.txt"}, "Programm-vorher"},
        {"Name mit Schrägstrich",
         {programm, basis / "neu" / "Kalvero", sicherung, basis / "m.txt"},
         "../weg"},
        {"leerer Name", {programm, basis / "neu" / "Kalvero", sicherung, basis / "m.txt"}, ""},
    };
    for (const auto& f : faelle) {
        EXPECT_NE(helfer(f.ordner, f.name, "nicht"), 0) << f.was;
        EXPECT_EQ(SProgrammPruefung::info(programm)->version, "2.3") << f.was;
        EXPECT_FALSE(fs::exists(basis / "m.txt")) << f.was;
        EXPECT_FALSE(fs::exists(sicherung)) << f.was;
    }
    // No half-made folders are left beside the program.
    std::vector<std::string> namen;
    for (const auto& e : fs::directory_iterator(basis))
        namen.push_back(e.path().filename().string());
    std::sort(namen.begin(), namen.end());
    EXPECT_EQ(namen, (std::vector<std::string>{"Kalvero", "neu"}));
    fs::remove_all(basis);
}

TEST(UpdateHelfer, OhneSchreibrechtBleibtDasAlteUndStartetWieder) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    const auto basis = testOrdner("helfer-rueckbau");
    const auto ort = basis / "ort";
    const auto programm = ort / "Kalvero";
    const auto starts = basis / "starts.txt";
    const auto paar = SKrypto::ed25519Neu();
    release::programmOrdner(programm, "2.3", 230, paar, {}, starts);
    release::programmOrdner(basis / "neu" / "Kalvero", "2.4", 240, paar, {}, starts);
    fs::permissions(ort, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_NE(helfer({programm, basis / "neu" / "Kalvero", basis / "Sicherung", basis / "m.txt"},
                     "Programm-vorher"),
              0);
    fs::permissions(ort, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(SProgrammPruefung::info(programm)->version, "2.3");
    EXPECT_FALSE(fs::exists(basis / "m.txt"));
    // The old program is started again.
    EXPECT_TRUE(warteBis([&] { return release::lies(starts) == "2.3\n"; }));
    fs::remove_all(basis);
}

} // namespace
