#include "main/ki/KISeite.h"
#include "main/einstellfenster/SEinstellUmgebung.h"
#include "main/ki/SoundKI.h"
#include "plattform/krypto/SKrypto.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/hilfe/ArchivBau.h"
#include "tests/hilfe/BildHilfe.h"
#include "tests/hilfe/QtTestHilfe.h"
#include "tests/hilfe/TestServer.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using Art = SoundKI::Phase::Art;

// A model archive and its manifest on a loopback server, a data folder, the
// options, and the page over a manager of its own.
struct Aufbau {
    bool app = (testApp(), true);
    TestServer server;
    fs::path basis = testOrdner("kiseite");
    VorgabenSpeicher vorgaben{basis / "optionen.json"};
    SEinstellUmgebung umgebung;
    std::unique_ptr<SoundKI> ki;
    int fragen = 0;
    bool antwort = false;
    QString frageTitel;

    Aufbau() {
        archivbau::zip(basis / "modell.zip",
                       {{.name = "Modell.mlmodelc/", .ordner = true},
                        {.name = "Modell.mlmodelc/gewichte.bin", .inhalt = "0123456789"}});
        const std::string archiv = archivbau::lies(basis / "modell.zip");
        server.setze("/ki/modell.zip", {200, QByteArray::fromStdString(archiv), "application/zip"});
        server.setze(
            "/ki/manifest.json",
            {200, QByteArray::fromStdString(SKIManifest{"htdemucs", 3, "modell.zip", "Modell.mlmodelc",
                                                        SKrypto::hex(SKrypto::sha256(archiv)), 52428800,
                                                        "Fassung 3: sauberere Stimme."}
                                                .alsJson())});
        setenv("KALVERO_KI_MANIFEST", (server.basis() + "/ki/manifest.json").toUtf8().constData(), 1);
        unsetenv("KALVERO_KI_ZEDER_MANIFEST");
        SoundKI::Umgebung u;
        u.daten = [this] { return basis / "daten"; };
        u.temp = [this] { return basis / "temp"; };
        u.freierPlatz = [] { return std::nullopt; };
        u.vorgaben = &vorgaben;
        ki = std::make_unique<SoundKI>(std::move(u));
        umgebung.bestaetigen = [this](QWidget*, const QString& titel, const QString&, const QString&,
                                      const QString&) {
            ++fragen;
            frageTitel = titel;
            return antwort;
        };
    }
    ~Aufbau() { fs::remove_all(basis); }
};

template <class W = QWidget> W* finde(QWidget& w, const char* name) {
    return w.findChild<W*>(QString::fromUtf8(name));
}

QString text(QWidget& w, const char* name) {
    auto* t = finde<SText>(w, name);
    return t ? t->text() : QString();
}

// Rebuilds the page's parts now; the replaced ones go at once.
void frisch(KISeite& seite) {
    seite.auffrischen();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QImage bild(QWidget& seite, const QString& name) {
    seite.resize(560, seite.sizeHint().height());
    seite.adjustSize();
    return testhilfe::rendere(seite, "ki-bilder", name, QColor(28, 28, 33));
}

} // namespace

TEST(KISeite, OhneModulSuchtSieDasAngebot) {
    Aufbau a;
    KISeite seite(a.umgebung, *a.ki);
    seite.resize(560, 900);
    seite.show();
    // The search runs: the standard card shows it, its button is locked.
    EXPECT_EQ(a.ki->phase().art, Art::sucht);
    frisch(seite);
    auto* karte = finde(seite, "modul:standard");
    ASSERT_TRUE(karte);
    EXPECT_EQ(text(*karte, "statusText"), "Suche das KI-Modul …");
    auto* laden = finde<SKapsel>(seite, "laden");
    ASSERT_TRUE(laden);
    EXPECT_FALSE(laden->isEnabled());
    EXPECT_EQ(laden->text(), "KI laden");
    EXPECT_EQ(text(seite, "titel"), "KI-Modul ist nicht installiert");

    // Afterwards the button names the offer's size, and the note shows.
    ASSERT_TRUE(warteBis([&] { return a.ki->phase().art == Art::ruhig; }));
    frisch(seite);
    laden = finde<SKapsel>(seite, "laden");
    ASSERT_TRUE(laden);
    EXPECT_TRUE(laden->isEnabled());
    EXPECT_EQ(laden->text(), "KI laden (" + SoundKI::groesseText(52428800) + ")");
    EXPECT_EQ(text(seite, "hinweis"), "Fassung 3: sauberere Stimme.");
    EXPECT_FALSE(finde(seite, "status"));

    // Without a model the voice functions are approximations, the others impossible.
    for (const auto& [zeile, symbol, detail] :
         {std::tuple{"Stimme weg (Karaoke)", "exclamationmark.triangle.fill",
                     "Ohne KI nur als einfache Näherung (eingeschränkt)."},
          std::tuple{"Beat-Pause (Schlagzeug weg)", "xmark.circle.fill", "Ohne KI nicht möglich."}}) {
        auto* z = finde(seite, zeile);
        ASSERT_TRUE(z) << zeile;
        EXPECT_EQ(finde<QLabel>(*z, "marke")->property("symbol").toString(), symbol);
        EXPECT_EQ(text(*z, "detail"), detail);
    }
    bild(seite, "ki-seite-ohne-modul");
}

TEST(KISeite, InstalliertUndEntfernen) {
    Aufbau a;
    ASSERT_TRUE(warte([&](std::function<void()> f) { a.ki->installieren(SKIModul::standard, f); }));
    ASSERT_TRUE(a.ki->bereit(SKIModul::standard));
    KISeite seite(a.umgebung, *a.ki);
    seite.resize(560, 900);
    seite.show();
    // No search when the module is ready.
    EXPECT_EQ(a.ki->phase().art, Art::ruhig);
    frisch(seite);
    EXPECT_EQ(text(seite, "titel"), "KI-Modul ist installiert");
    EXPECT_EQ(text(seite, "untertitel"),
              "Belegt " + SoundKI::groesseText(a.ki->belegt(SKIModul::standard)) + " auf diesem Rechner.");
    ASSERT_TRUE(finde<SKapsel>(seite, "pruefen"));
    ASSERT_TRUE(finde<SKapsel>(seite, "entfernen"));
    EXPECT_FALSE(finde<SKapsel>(seite, "laden"));
    auto* z = finde(seite, "Beat-Pause (Schlagzeug weg)");
    EXPECT_EQ(finde<QLabel>(*z, "marke")->property("symbol").toString(), "checkmark.circle.fill");
    bild(seite, "ki-seite-installiert");

    // Cancelling the question removes nothing and leaves nothing pending.
    a.antwort = false;
    finde<SKapsel>(seite, "entfernen")->tippe();
    EXPECT_EQ(a.fragen, 1);
    EXPECT_EQ(a.frageTitel, "KI-Modul wirklich entfernen?");
    EXPECT_FALSE(seite.entfernenFrage());
    EXPECT_TRUE(a.ki->bereit(SKIModul::standard));
    // Confirming removes it; the card falls back to its download button.
    a.antwort = true;
    finde<SKapsel>(seite, "entfernen")->tippe();
    EXPECT_FALSE(a.ki->bereit(SKIModul::standard));
    EXPECT_FALSE(seite.entfernenFrage());
    frisch(seite);
    EXPECT_TRUE(finde<SKapsel>(seite, "laden"));
    EXPECT_EQ(text(seite, "titel"), "KI-Modul ist nicht installiert");
}

TEST(KISeite, StatusZeilen) {
    testApp();
    struct Fall {
        SoundKI::Phase phase;
        SKIModul modul;
        const char* text;
    };
    for (const auto& f : {
             Fall{{Art::ruhig}, SKIModul::standard, ""},
             Fall{{Art::sucht}, SKIModul::hochwertig, "Suche die Hochwertige Stimme …"},
             Fall{{Art::laedt, 0.417}, SKIModul::standard, "KI-Modul wird geladen … 41 %"},
             Fall{{Art::laedt, 1.0}, SKIModul::hochwertig, "Hochwertige Stimme wird geladen … 100 %"},
             Fall{{Art::prueft}, SKIModul::standard, "Prüfe die Echtheit der Datei …"},
             Fall{{Art::entpackt}, SKIModul::standard, "Installiere …"},
             Fall{{Art::fehler, 0, "Adresse des KI-Moduls ungültig."},
                  SKIModul::standard,
                  "Adresse des KI-Moduls ungültig."},
         })
        EXPECT_EQ(KISeite::statusText(f.phase, f.modul), QString::fromUtf8(f.text));
}

TEST(KISeite, FehlerDerSucheSiehtManAufDerKarte) {
    Aufbau a;
    a.server.setze("/ki/manifest.json", {404, "fehlt"});
    KISeite seite(a.umgebung, *a.ki);
    seite.resize(560, 900);
    seite.show();
    ASSERT_TRUE(warteBis([&] { return a.ki->phase().art == Art::fehler; }));
    frisch(seite);
    auto* karte = finde(seite, "modul:standard");
    EXPECT_EQ(text(*karte, "statusText"), QString::fromStdString(a.ki->phase().meldung));
    auto* laden = finde<SKapsel>(seite, "laden");
    EXPECT_TRUE(laden->isEnabled()); // an error does not lock the buttons
    EXPECT_EQ(laden->text(), "KI laden");
    bild(seite, "ki-seite-fehler");
}
