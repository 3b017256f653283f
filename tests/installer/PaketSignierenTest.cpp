/*
 * Runs the signing tool as a separate process and hands its results to the installer's copy and
 * authenticity check. The first call creates the key file and prints the public key the installer
 * then checks against, so it has to precede the signing calls. Two cases follow on a rebuilt tree,
 * one signed and one not, and last a tree the tool must refuse.
 */
#include "installer/main/InstallerKopie.h"

#include "tests/installer/PaketBau.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

namespace fs = std::filesystem;
using namespace paketbau;

namespace {

// Runs the signing tool; its standard output and exit status.
std::pair<std::string, int> signieren(const QStringList& argumente) {
    QProcess p;
    p.start(QString::fromLocal8Bit(qgetenv("KALVERO_PAKET_SIGNIEREN")), argumente);
    p.waitForFinished(60000);
    // A crashed tool has no usable exit code, so -1 stands for it.
    return {p.readAllStandardOutput().toStdString(),
            p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1};
}

} // namespace

// The release side's tool signs a program folder so that the installer's
// check accepts exactly that folder under the tool's key.
TEST(PaketSignieren, SignedFolderPassesTheInstallersCheck) {
    const auto wurzel = frischerOrdner("installer-signieren");
    const auto schluessel = wurzel / "geheim.key";
    auto [oeffentlich, status] = signieren({"--neu", QString::fromStdString(schluessel.string())});
    ASSERT_EQ(status, 0);
    // The printed key goes into o.schluessel as it is, so line breaks at its end are cut first.
    while (!oeffentlich.empty() && oeffentlich.back() == '\n')
        oeffentlich.pop_back();
    EXPECT_EQ((fs::status(schluessel).permissions() & fs::perms::all),
              fs::perms::owner_read | fs::perms::owner_write);
    // An existing key is never replaced.
    EXPECT_NE(signieren({"--neu", QString::fromStdString(schluessel.string())}).second, 0);

    // An empty `grund` means the check must accept the folder; otherwise it must fail with exactly
    // this text.
    struct Fall {
        const char* name;
        bool mitSchluessel;
        std::string grund;
    };
    for (const Fall& f :
         {Fall{"signed", true, ""}, Fall{"unsigned", false, "Die signierte Inhaltsliste fehlt."}}) {
        InstallerKopie::Orte o;
        o.quelle = wurzel / "paket";
        o.zielOrdner = wurzel / "lib";
        o.befehlOrdner = wurzel / "bin";
        o.datenHeim = wurzel / "share";
        o.schluessel = oeffentlich;
        // programmBaum only writes its own files. Without clearing both folders, the unsigned case
        // would still find the list and signature of the signed case before it.
        fs::remove_all(*o.quelle);
        fs::remove_all(o.zielOrdner);
        programmBaum(*o.quelle, "3.1");
        QStringList argumente = {QString::fromStdString(o.quelle->string())};
        // Without a key the tool must still exit with 0; the missing list shows only in the
        // installer's check.
        if (f.mitSchluessel) argumente << QString::fromStdString(schluessel.string());
        ASSERT_EQ(signieren(argumente).second, 0) << f.name;
        // Copying must succeed in both cases, as the verdict on the signature comes from the
        // separate call after it.
        ASSERT_FALSE(InstallerKopie::kopieren(o, [](double) {})) << f.name;
        const auto fehler = InstallerKopie::echtheitPruefen(o);
        if (f.grund.empty()) {
            EXPECT_FALSE(fehler) << f.name;
        } else {
            ASSERT_TRUE(fehler) << f.name;
            EXPECT_EQ(fehler->text, f.grund) << f.name;
        }
    }

    // A tree the list cannot name with one reading gets no list.
    const auto schief = wurzel / "schief";
    programmBaum(schief, "3.1");
    schreibe(schief / "kalvero\nzwei", "x");
    EXPECT_NE(
        signieren({QString::fromStdString(schief.string()), QString::fromStdString(schluessel.string())})
            .second,
        0);
    // A refusal must leave neither file behind.
    EXPECT_FALSE(fs::exists(schief / SProgrammPruefung::liste));
    EXPECT_FALSE(fs::exists(schief / SProgrammPruefung::signatur));
    fs::remove_all(wurzel);
}
