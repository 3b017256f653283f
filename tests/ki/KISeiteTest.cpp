/*
 * Runs the settings page against a real SoundKI manager whose signed manifests and archives come
 * from a local test server. A test builds an Aufbau, changes what the server offers or installs
 * modules first, then shows the page, waits for the manager to reach a phase, rebuilds the page
 * with frisch and looks its widgets up by object name. A rebuild deletes the old widgets, so
 * pointers fetched before it must be fetched again. Language and environment variables belong to
 * the whole process, so one test's settings reach the next unless they are set anew.
 */
#include "main/ki/KISeite.h"
#include "main/einstellfenster/SEinstellUmgebung.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/ki/SoundKI.h"
#include "main/panel/SSchalter.h"
#include "plattform/krypto/SKrypto.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/hilfe/ArchivBau.h"
#include "tests/hilfe/BildHilfe.h"
#include "tests/hilfe/QtTestHilfe.h"
#include "tests/hilfe/TestServer.h"
#include "tests/ki/KIManifestSignatur.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using Art = SoundKI::Phase::Art;

// A model archive and its manifest on a loopback server, a data folder, the
// options, and the page over a manager of its own.
struct Aufbau {
    // Members initialise in the order of declaration, so standing first makes testApp() run before
    // the server and the rest are built. The comma expression only turns that call into a value
    // for the member.
    bool app = (testApp(), true);
    TestServer server;
    fs::path basis = testOrdner("kiseite");
    // Needs `basis` above it to be initialised already.
    VorgabenSpeicher vorgaben{basis / "optionen.json"};
    SEinstellUmgebung umgebung;
    // Declared after the server and the options, so it is destroyed before them; the manager holds
    // a plain pointer to `vorgaben`.
    std::unique_ptr<SoundKI> ki;
    // Written by the confirmation callback below: how often the page asked and under which title.
    // `antwort` is what the callback returns, "no" unless a test sets it.
    int fragen = 0;
    bool antwort = false;
    QString frageTitel;
    // Signs the manifests on the server; its public half goes to the manager, which is how the two
    // fit together.
    SKrypto::Schluesselpaar paar = SKrypto::ed25519Neu();

    // Fills the server and sets the environment before the manager exists, so whatever it reads on
    // construction or later is already in place.
    Aufbau() {
        archivbau::zip(basis / "modell.zip",
                       {{.name = "Modell.mlmodelc/", .ordner = true},
                        {.name = "Modell.mlmodelc/gewichte.bin", .inhalt = "0123456789"}});
        // The archive is read back from disk because the manifest must carry the SHA-256 of
        // exactly the bytes that are served.
        const std::string archiv = archivbau::lies(basis / "modell.zip");
        server.setze("/ki/modell.zip", {200, QByteArray::fromStdString(archiv), "application/zip"});
        // The size in the manifest is a free number, unrelated to the tiny archive really served.
        // The page's download button shows it, so the tests compare against the same 52428800.
        kitest::bieteSigniert(server, "/ki/manifest.json", 200,
                              SKIManifest{"htdemucs", 3, "modell.zip", "Modell.mlmodelc",
                                          SKrypto::hex(SKrypto::sha256(archiv)), 52428800,
                                          "Fassung 3: sauberere Stimme."}
                                  .alsJson(),
                              paar);
        // The server's address differs per Aufbau, hence the overwrite flag 1. setenv copies the
        // string, so the temporary QByteArray may go at the end of the statement.
        setenv("KALVERO_KI_MANIFEST", (server.basis() + "/ki/manifest.json").toUtf8().constData(), 1);
        // A value inherited from the shell would replace the default place, which is where
        // stimmeAnbieten puts the vocal manifest.
        unsetenv("KALVERO_KI_ZEDER_MANIFEST");
        SoundKI::Umgebung u;
        // These callbacks and the confirmation below capture `this`, so an Aufbau must stay at the
        // address where it was built.
        u.daten = [this] { return basis / "daten"; };
        u.temp = [this] { return basis / "temp"; };
        u.freierPlatz = [] { return std::nullopt; };
        u.vorgaben = &vorgaben;
        u.schluessel = SBase64::kodiere(paar.oeffentlich);
        ki = std::make_unique<SoundKI>(std::move(u));
        // Stands in for the confirmation dialog and returns at once, so a tap on "entfernen" runs
        // to its end without anyone answering. `antwort` is read at the time of the call, so a
        // test can change it between two taps.
        umgebung.bestaetigen = [this](QWidget*, const QString& titel, const QString&, const QString&,
                                      const QString&) {
            ++fragen;
            frageTitel = titel;
            return antwort;
        };
    }
    // In each test the page is declared after the Aufbau and is therefore gone before this folder
    // is deleted.
    ~Aufbau() { fs::remove_all(basis); }
};

// Searches all levels below `w` and gives null when nothing matches. Callers use that both ways:
// as proof that a part is absent, and as a check before dereferencing.
template <class W = QWidget> W* finde(QWidget& w, const char* name) {
    return w.findChild<W*>(QString::fromUtf8(name));
}

// A missing widget gives an empty string, so a comparison with real text fails instead of
// crashing. An empty result therefore does not tell a missing text from a blank one.
QString text(QWidget& w, const char* name) {
    auto* t = finde<SText>(w, name);
    return t ? t->text() : QString();
}

// Rebuilds the page's parts now; the replaced ones go at once.
void frisch(KISeite& seite) {
    seite.auffrischen();
    // Objects released with deleteLater normally wait for the event loop. Delivering their events
    // here keeps finde from hitting a replaced part that has the same name as its successor. The
    // null receiver means that pending deletions of other objects are carried out too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The tests ignore the returned image; the calls are there to render each state, not to compare
// pixels.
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
    // The page is rebuilt by hand before its widgets are read, so the checks do not depend on when
    // it would refresh itself.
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
    // The earlier `laden` was deleted by the rebuild, so the pointer has to be fetched again.
    laden = finde<SKapsel>(seite, "laden");
    ASSERT_TRUE(laden);
    EXPECT_TRUE(laden->isEnabled());
    // 52428800 is 50 × 1024 × 1024 bytes. The expected label goes through the same groesseText as
    // the manager's own sizes, so the test does not fix a rounding or unit.
    EXPECT_EQ(laden->text(), "KI laden (" + SoundKI::groesseText(52428800) + ")");
    EXPECT_EQ(text(seite, "hinweis"), "Fassung 3: sauberere Stimme.");
    // With the manager idle the status row is left out altogether, which is why this looks for the
    // widget and not for an empty text.
    EXPECT_FALSE(finde(seite, "status"));

    // Without a downloaded model the built-in separator runs every function,
    // and the page says so.
    EXPECT_EQ(text(seite, "trenner"), "Es trennt das eingebaute Verfahren (Stereo-Mitte, Obertöne und "
                                      "Anschläge), ohne Download. Ein installiertes KI-Modul ersetzt es.");
    for (const auto& [zeile, detail] :
         {std::tuple{"Stimme weg (Karaoke)", "Stimme wird mit KI getrennt – deutlich sauberer."},
          std::tuple{"Beat-Pause (Schlagzeug weg)",
                     "Das Schlagzeug verschwindet, Bass, Melodie und Stimme bleiben."}}) {
        // A row of the function table carries its title as object name. Both rows must have the
        // check mark although no module is installed, since the built-in method covers them.
        auto* z = finde(seite, zeile);
        ASSERT_TRUE(z) << zeile;
        EXPECT_EQ(finde<QLabel>(*z, "marke")->property("symbol").toString(), "checkmark.circle.fill");
        EXPECT_EQ(text(*z, "detail"), detail);
    }
    bild(seite, "ki-seite-ohne-modul");
    // The same in English (the settings window builds its pages anew).
    SoundSprache::setzeAktuell("en");
    {
        KISeite englisch(a.umgebung, *a.ki);
        englisch.resize(560, 900);
        englisch.show();
        frisch(englisch);
        EXPECT_EQ(text(englisch, "trenner"),
                  "Separation uses the built-in method (stereo center, harmonics and attacks), "
                  "no download needed. An installed AI module replaces it.");
        bild(englisch, "ki-seite-ohne-modul-en");
    }
    // The language holds for the whole process; left on "en", it would break the German texts
    // expected further on. The English page is already destroyed here.
    SoundSprache::setzeAktuell("de");
}

TEST(KISeite, InstalliertUndEntfernen) {
    Aufbau a;
    // installieren reports its end through the callback `f`, and warte blocks until that has been
    // called. The install must be complete before the page is built, or the page would start a
    // search as in the test above.
    ASSERT_TRUE(warte([&](std::function<void()> f) { a.ki->installieren(SKIModul::standard, f); }));
    ASSERT_TRUE(a.ki->bereit(SKIModul::standard));
    KISeite seite(a.umgebung, *a.ki);
    seite.resize(560, 900);
    seite.show();
    // No search when the module is ready.
    EXPECT_EQ(a.ki->phase().art, Art::ruhig);
    frisch(seite);
    EXPECT_EQ(text(seite, "titel"), "KI-Modul ist installiert");
    EXPECT_EQ(text(seite, "trenner"), "Es trennt das installierte KI-Modul.");
    EXPECT_EQ(text(seite, "untertitel"),
              "Belegt " + SoundKI::groesseText(a.ki->belegt(SKIModul::standard)) + " auf diesem Rechner.");
    ASSERT_TRUE(finde<SKapsel>(seite, "pruefen"));
    ASSERT_TRUE(finde<SKapsel>(seite, "entfernen"));
    // An installed module swaps the download button for "pruefen" and "entfernen".
    EXPECT_FALSE(finde<SKapsel>(seite, "laden"));
    auto* z = finde(seite, "Beat-Pause (Schlagzeug weg)");
    EXPECT_EQ(finde<QLabel>(*z, "marke")->property("symbol").toString(), "checkmark.circle.fill");
    bild(seite, "ki-seite-installiert");

    // Cancelling the question removes nothing and leaves nothing pending.
    a.antwort = false;
    // The tap goes through the page to the confirmation callback within this one call, so the
    // counter can be checked on the next line without waiting.
    finde<SKapsel>(seite, "entfernen")->tippe();
    EXPECT_EQ(a.fragen, 1);
    EXPECT_EQ(a.frageTitel, "KI-Modul wirklich entfernen?");
    EXPECT_FALSE(seite.entfernenFrage());
    EXPECT_TRUE(a.ki->bereit(SKIModul::standard));
    // Confirming removes it; the card falls back to its download button.
    a.antwort = true;
    // Removal is synchronous too: button, confirmation and manager have all run when tippe
    // returns. The page's widgets are looked at only after the rebuild below.
    finde<SKapsel>(seite, "entfernen")->tippe();
    EXPECT_FALSE(a.ki->bereit(SKIModul::standard));
    EXPECT_FALSE(seite.entfernenFrage());
    frisch(seite);
    EXPECT_TRUE(finde<SKapsel>(seite, "laden"));
    EXPECT_EQ(text(seite, "titel"), "KI-Modul ist nicht installiert");
}

// "Auf neue Fassung prüfen" when the server offers the installed version:
// nothing is loaded, and the card says so.
TEST(KISeite, NeueFassungPruefenOhneNeueFassung) {
    // Each pass builds its own Aufbau after setting the language, so the server's request counts
    // start anew and the page is built with the right texts.
    for (const char* sprache : {"de", "en"}) {
        SoundSprache::setzeAktuell(sprache);
        Aufbau a;
        ASSERT_TRUE(warte([&](std::function<void()> f) { a.ki->installieren(SKIModul::standard, f); }));
        KISeite seite(a.umgebung, *a.ki);
        seite.resize(560, 900);
        seite.show();
        frisch(seite);
        finde<SKapsel>(seite, "pruefen")->tippe();
        ASSERT_TRUE(warteBis([&] { return !a.ki->beschaeftigt(); }));
        frisch(seite);
        auto* karte = finde(seite, "modul:standard");
        ASSERT_TRUE(karte);
        // The expected sentence is put together with the same translation functions the program
        // uses, so one line serves both languages.
        EXPECT_EQ(text(*karte, "statusText").toStdString(),
                  mitWert(T("„%@“ ist schon die neueste Fassung."), T("KI-Modul")));
        // The single request is the install at the start of the pass. A second one would mean that
        // the check had downloaded the archive again although the version was the same.
        EXPECT_EQ(a.server.zahl("/ki/modell.zip"), 1);
        EXPECT_TRUE(finde<SKapsel>(seite, "pruefen")->isEnabled());
        bild(seite, QStringLiteral("ki-seite-aktuell-") + sprache);
    }
    // Ends the "en" of the last pass, which would otherwise stay in force for the tests that
    // follow.
    SoundSprache::setzeAktuell("system");
}

// statusText is static and depends only on the phase and module passed in, so this test needs
// neither a server nor a page.
TEST(KISeite, StatusZeilen) {
    testApp();
    struct Fall {
        SoundKI::Phase phase;
        SKIModul modul;
        const char* text;
    };
    // The percentage is cut off, not rounded: 0.417 gives 41.7 and shows as 41 %, while 1.0 shows
    // as 100 %. Searching and loading name the module, checking and unpacking do not. An error
    // passes the manager's message through unchanged, and the idle phase gives an empty text.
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
    // Replaces the manifest set by the constructor. This has to happen before the page is shown,
    // because showing it starts the search.
    a.server.setze("/ki/manifest.json", {404, "fehlt"});
    KISeite seite(a.umgebung, *a.ki);
    seite.resize(560, 900);
    seite.show();
    ASSERT_TRUE(warteBis([&] { return a.ki->phase().art == Art::fehler; }));
    frisch(seite);
    auto* karte = finde(seite, "modul:standard");
    // Compared with the manager's own message, so the wording of the error may change without
    // touching this test.
    EXPECT_EQ(text(*karte, "statusText"), QString::fromStdString(a.ki->phase().meldung));
    auto* laden = finde<SKapsel>(seite, "laden");
    EXPECT_TRUE(laden->isEnabled()); // an error does not lock the buttons
    // The failed search brought no offer, so the label has no size in brackets.
    EXPECT_EQ(laden->text(), "KI laden");
    bild(seite, "ki-seite-fehler");
}

namespace {

// The vocal module offered next to the standard one: its archive and its
// manifest where the manager looks for it by default.
void stimmeAnbieten(Aufbau& a, int status = 200) {
    // Call this before a page or an install looks for the vocal module. With a status other than
    // 200 the manifest's body is just "fehlt", but its signature is still served with 200, so the
    // failure comes from the manifest request itself. The offered size, 629145600, is 600 × 1024 ×
    // 1024 bytes.
    archivbau::zip(a.basis / "zeder.zip",
                   {{.name = "ZederStimme.mlmodelc/", .ordner = true},
                    {.name = "ZederStimme.mlmodelc/gewichte.bin", .inhalt = "stimme"}});
    const std::string archiv = archivbau::lies(a.basis / "zeder.zip");
    a.server.setze("/ki/zeder.zip", {200, QByteArray::fromStdString(archiv), "application/zip"});
    kitest::bieteSigniert(a.server, "/ki/zeder-manifest.json", status,
                          status == 200
                              ? SKIManifest{std::string(SoundKI::zederModellName), 1, "zeder.zip",
                                            "ZederStimme.mlmodelc", SKrypto::hex(SKrypto::sha256(archiv)),
                                            629145600, "Stimme, Fassung 1."}
                                    .alsJson()
                              : std::string("fehlt"),
                          a.paar);
}

// A failed ASSERT leaves only this helper. The calling test is marked as failed but runs on.
void installiere(Aufbau& a, SKIModul m) {
    ASSERT_TRUE(warte([&](std::function<void()> f) { a.ki->installieren(m, f); }));
    ASSERT_TRUE(a.ki->bereit(m));
}

// sendEvent delivers both events before it returns, so the effect of the click can be checked
// right away. The release names the left button as its cause but NoButton as the state, because
// nothing is held down any more.
void klick(QWidget* w) {
    const QPointF mitte = QRectF(w->rect()).center();
    QMouseEvent drueck(QEvent::MouseButtonPress, mitte, w->mapToGlobal(mitte), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(w, &drueck);
    QMouseEvent los(QEvent::MouseButtonRelease, mitte, w->mapToGlobal(mitte), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
    QApplication::sendEvent(w, &los);
}

// Reads the icon's name from a dynamic property of the label, so icons can be compared without
// looking at pixels. A missing label gives an empty string.
QString symbol(QWidget& w, const char* name) {
    auto* l = finde<QLabel>(w, name);
    return l ? l->property("symbol").toString() : QString();
}

} // namespace

TEST(KISeite, StimmKarteNurWennAngeboten) {
    Aufbau a;
    stimmeAnbieten(a);
    {
        // The block destroys this page before the second one is built on the same manager, so the
        // two never act on it together.
        KISeite seite(a.umgebung, *a.ki);
        seite.show();
        ASSERT_TRUE(warteBis([&] { return a.ki->phase().art == Art::ruhig; }));
        frisch(seite);
        EXPECT_FALSE(finde(seite, "modul:hochwertig")) << "not offered: no card";
        EXPECT_FALSE(a.ki->angebot(SKIModul::hochwertig)) << "and no search for it";
    }
    // The last argument makes the page offer the vocal module. The manager is already idle from
    // the first page, so waiting for the idle phase alone could end before the vocal search has
    // begun; the wait below therefore also asks for the offer.
    KISeite seite(a.umgebung, *a.ki, nullptr, true);
    seite.resize(560, 900);
    seite.show();
    // The standard module's search first, then the vocal module's.
    ASSERT_TRUE(
        warteBis([&] { return a.ki->angebot(SKIModul::hochwertig) && a.ki->phase().art == Art::ruhig; }));
    frisch(seite);
    auto* karte = finde(seite, "modul:hochwertig");
    ASSERT_TRUE(karte);
    EXPECT_EQ(text(*karte, "zederTitel"), "Hochwertige Stimme (größer, sauberer)");
    EXPECT_EQ(text(*karte, "zederUntertitel"), "Nicht installiert (optional, wird nur bei Bedarf geladen).");
    EXPECT_EQ(symbol(*karte, "zederSymbol"), "waveform.badge.mic");
    auto* laden = finde<SKapsel>(*karte, "laden");
    ASSERT_TRUE(laden);
    EXPECT_EQ(laden->text(), "Hochwertige Stimme laden (" + SoundKI::groesseText(629145600) + ")");
    EXPECT_EQ(text(*karte, "hinweis"), "Stimme, Fassung 1.");
    EXPECT_FALSE(finde(*karte, "zederStand"));
    bool speicher = false;
    // The kit's texts carry no meta-object of their own: found as widgets.
    for (auto* w : karte->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<SText*>(w))
            speicher = speicher || t->text().contains("(etwa 0,6 GB Arbeitsspeicher)");
    EXPECT_TRUE(speicher) << "the memory note names the vocal module's working memory";
    bild(seite, "ki-seite-stimme-angeboten");

    // Its download runs on the vocal card: the standard card stays quiet.
    laden->tippe();
    // Nothing waits between the tap and this rebuild, so the checks below see the download while
    // it is still running. `laden` and `karte` are invalid from here on, which is why the cards
    // are looked up anew.
    frisch(seite);
    EXPECT_TRUE(finde(*finde(seite, "modul:hochwertig"), "status"));
    EXPECT_FALSE(finde(*finde(seite, "modul:standard"), "status"));
    EXPECT_FALSE(finde<SKapsel>(*finde(seite, "modul:standard"), "laden")->isEnabled())
        << "a busy manager locks both cards";
    ASSERT_TRUE(warteBis([&] { return a.ki->phase().art == Art::ruhig; }));
    EXPECT_TRUE(a.ki->bereit(SKIModul::hochwertig));
}

TEST(KISeite, NurDieStimmeInstalliert) {
    Aufbau a;
    stimmeAnbieten(a);
    installiere(a, SKIModul::hochwertig);
    KISeite seite(a.umgebung, *a.ki, nullptr, true);
    seite.resize(560, 900);
    seite.show();
    ASSERT_TRUE(warteBis([&] { return a.ki->phase().art == Art::ruhig; }));
    frisch(seite);
    auto* karte = finde(seite, "modul:hochwertig");
    ASSERT_TRUE(karte);
    EXPECT_EQ(symbol(*karte, "zederSymbol"), "checkmark.seal.fill");
    EXPECT_EQ(text(*karte, "zederUntertitel"), "Installiert, belegt " +
                                                   SoundKI::groesseText(a.ki->belegt(SKIModul::hochwertig)) +
                                                   " auf diesem Rechner.");
    EXPECT_EQ(text(*karte, "zederStand"),
              "Es ist nur die Hochwertige Stimme installiert, deshalb wird sie benutzt.");
    // The switch needs two installed modules to choose between; with one, the page just states
    // which is used.
    EXPECT_FALSE(finde(*karte, "benutzen")) << "no choice with one module";
    EXPECT_EQ(finde<SKapsel>(*karte, "entfernen")->text(), "Hochwertige Stimme entfernen");
    EXPECT_TRUE(finde<SKapsel>(*karte, "pruefen"));

    // The function table: only the drum pause needs the standard module.
    for (const auto& [zeile, marke, detail] :
         {std::tuple{"Beat-Pause (Schlagzeug weg)", "xmark.circle.fill", "Braucht die Standard-KI."},
          std::tuple{"Stimme weg (Karaoke)", "checkmark.circle.fill",
                     "Stimme wird mit KI getrennt – deutlich sauberer."},
          std::tuple{"Nur Stimme", "checkmark.circle.fill", "Nur die Stimme, mit KI getrennt."},
          std::tuple{"Stimme im Hall", "checkmark.circle.fill",
                     "Nur die Stimme bekommt Hall, Rhythmus und Bass bleiben."}}) {
        // The vocal module separates the voice, which is enough for the three voice rows. The drum
        // pause is crossed out here although it has a check mark with no module at all: the
        // built-in method does not step in for it once the vocal module is installed.
        auto* z = finde(seite, zeile);
        ASSERT_TRUE(z) << zeile;
        EXPECT_EQ(symbol(*z, "marke"), marke) << zeile;
        EXPECT_EQ(text(*z, "detail"), detail) << zeile;
    }
    bild(seite, "ki-seite-nur-stimme");

    // Removal asks with the vocal module's words; confirming removes it.
    a.antwort = true;
    // `karte` is still valid, as the page has not been rebuilt since it was fetched.
    finde<SKapsel>(*karte, "entfernen")->tippe();
    EXPECT_EQ(a.frageTitel, "Hochwertige Stimme wirklich entfernen?");
    EXPECT_FALSE(a.ki->bereit(SKIModul::hochwertig));
    EXPECT_FALSE(seite.entfernenFrage());
    frisch(seite);
    // Fetched again after the rebuild; the card stays, now with its download button and without
    // the line on which module is used.
    karte = finde(seite, "modul:hochwertig");
    ASSERT_TRUE(finde<SKapsel>(*karte, "laden"));
    EXPECT_FALSE(finde(*karte, "zederStand"));
}

TEST(KISeite, BeideModuleMitWahlSchalter) {
    Aufbau a;
    stimmeAnbieten(a);
    installiere(a, SKIModul::standard);
    installiere(a, SKIModul::hochwertig);
    KISeite seite(a.umgebung, *a.ki, nullptr, true);
    seite.resize(560, 1000);
    seite.show();
    ASSERT_TRUE(warteBis([&] { return a.ki->phase().art == Art::ruhig; }));
    frisch(seite);
    auto* karte = finde(seite, "modul:hochwertig");
    ASSERT_TRUE(karte);
    auto* schalter = finde<SSchalter>(*karte, "benutzen");
    ASSERT_TRUE(schalter);
    // Installing the vocal module does not select it: the standard module stays in use until the
    // switch is turned on.
    EXPECT_FALSE(a.ki->hochwertigBenutzen());
    EXPECT_EQ(text(*karte, "zederStand"), "Das DJ-Pult benutzt jetzt die Standard-KI.");
    klick(schalter);
    EXPECT_TRUE(a.ki->hochwertigBenutzen()) << "the switch writes the manager's choice";
    // The choice can also be read through the static SKIKonfig, without going through this
    // manager.
    EXPECT_EQ(SKIKonfig::wunsch(), SKIModul::hochwertig);
    frisch(seite);
    karte = finde(seite, "modul:hochwertig");
    EXPECT_EQ(text(*karte, "zederStand"), "Das DJ-Pult benutzt jetzt die Hochwertige Stimme.");
    QApplication::processEvents(); // the rebuilt card's layout settles
    bild(seite, "ki-seite-beide");
    // Clicks the switch of the rebuilt card, since the old `schalter` is gone. Turning it off also
    // undoes the choice before the test ends.
    klick(finde<SSchalter>(*karte, "benutzen"));
    EXPECT_FALSE(a.ki->hochwertigBenutzen());
}

TEST(KISeite, FehlerDerStimmSucheNurAufIhrerKarte) {
    Aufbau a;
    stimmeAnbieten(a, 404);
    // With the standard module ready, the vocal module is the one left to search for, so the error
    // can come from its manifest alone.
    installiere(a, SKIModul::standard);
    KISeite seite(a.umgebung, *a.ki, nullptr, true);
    seite.resize(560, 900);
    seite.show();
    ASSERT_TRUE(warteBis([&] { return a.ki->phase().art == Art::fehler; }));
    // The manager has one phase for both modules; phaseModul says which of them it belongs to, and
    // so which card shows the message.
    EXPECT_EQ(a.ki->phaseModul(), SKIModul::hochwertig);
    frisch(seite);
    EXPECT_EQ(text(*finde(seite, "modul:hochwertig"), "statusText"),
              QString::fromStdString(a.ki->phase().meldung));
    EXPECT_FALSE(finde(*finde(seite, "modul:standard"), "status"));
    EXPECT_EQ(finde<SKapsel>(*finde(seite, "modul:hochwertig"), "laden")->text(), "Hochwertige Stimme laden");
}
