/*
 * Drives the update window, the offer box, the version label and the update card through real
 * checks against a loopback server and compares the texts they show. The fixture owns the server,
 * a fresh signing key and an updater whose surroundings are lambdas, so no program is really quit
 * or started. A test sets the server's answer, runs a check to its end, lets Qt deliver pending
 * events and then reads the widgets. The interface language and the hook that opens the update
 * window are process-wide, so tests that change them set them back at their end.
 */
#include "main/update/SoundUpdateAnsicht.h"
#include "main/update/VersionsAnzeige.h"

#include "ReleaseBau.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SPanelTeile.h"
#include "main/update/SUpdateFenster.h"
#include "main/update/SUpdateTeile.h"
#include "main/update/SoundUpdate.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/hilfe/QtTestHilfe.h"
#include "tests/hilfe/TestServer.h"
#include "tests/hilfe/TextHilfe.h"

#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Events run first so that changes queued by the last check are in the widgets before they are
// read. isVisibleTo(&w) asks whether a text would show if `w` were on screen, which lets tests
// read windows they never open.
QStringList texte(QWidget& w) {
    QCoreApplication::processEvents();
    QStringList t;
    // The kit's widgets carry no meta-object of their own: cast each.
    for (auto* k : w.findChildren<QWidget*>())
        if (auto* s = dynamic_cast<SText*>(k); s && s->isVisibleTo(&w)) t << s->text();
    return t;
}

// Returns the first match, or null if no capsule has exactly this text. Unlike texte() it ignores
// visibility, so a hidden button is found too. The widget tree keeps ownership: use the pointer
// only while that button exists, and search again after a change of state.
SKapsel* knopf(QWidget& w, const QString& text) {
    QCoreApplication::processEvents();
    for (auto* w2 : w.findChildren<QWidget*>())
        if (auto* k = dynamic_cast<SKapsel*>(w2); k && k->text() == text) return k;
    return nullptr;
}

// An updater against a loopback service; `anbieten` publishes a signed
// release and runs one check.
struct Stand {
    // Members are built in order of declaration, so standing first makes the application object
    // exist before the server and the updater. The comma expression only turns the call into an
    // initialiser.
    bool app = (testApp(), true);
    TestServer server;
    SKrypto::Schluesselpaar paar = SKrypto::ed25519Neu();
    fs::path basis = testOrdner("ansicht");
    // Read through a lambda each time the updater asks, so a test can switch a call on or off long
    // after the updater was built.
    bool mikro = false;
    // Runs while the settings are being backed up before an install.
    std::function<void()> beimSichern;
    // Counts launches the updater asked for; it staying 0 proves that a refusal came before any
    // start.
    int gestartet = 0;
    // Declared last and therefore destroyed first, while the server and the flags its lambdas read
    // through `this` still exist.
    std::unique_ptr<SoundUpdate> u;

    // Sets German first, since the expected texts are mostly German; a test for English has to
    // switch after building the fixture, or this undoes it. The lambdas keep `this`, so the object
    // must stay where it was built; the unique_ptr member already rules out copies.
    Stand() {
        SoundSprache::setzeAktuell("de");
        SoundUpdate::Umgebung umg;
        umg.dienst = [this] { return server.basis().toStdString(); };
        // The public half of the same pair that signs the answers in anbieten(), which is why this
        // updater accepts them.
        umg.schluessel = release::pubText(paar);
        // The number offers are measured against: a manifest with build 230 means up to date, one
        // with 240 is an offer.
        umg.meineBuild = 230;
        umg.meineVersion = "2.3";
        umg.programmOrdner = basis / "Kalvero";
        umg.programmSicherung = basis / "Programm-Sicherung";
        umg.updateMarker = basis / "update_ok.txt";
        umg.mikroInBenutzung = [this] { return mikro; };
        umg.arbeitsOrdner = basis / "arbeit";
        // Saves nothing and returns an empty optional, after which an install goes on to its
        // download. The hook runs inside this call, so it sees the updater in the middle of its
        // backup phase.
        umg.sichern = [this](const std::string&) -> std::optional<std::string> {
            if (beimSichern) beimSichern();
            return std::nullopt;
        };
        // A fixed clock makes the time of the last check predictable: 08:05:09 has to show up as a
        // text containing "05:09".
        umg.jetzt = [] { return QDateTime(QDate(2026, 12, 16), QTime(8, 5, 9)); };
        umg.beenden = [] {};
        umg.starten = [this](const QString&, const QStringList&) {
            ++gestartet;
            return true;
        };
        // Answers yes at once, so no modal question can hold up a test.
        umg.bestaetigen = [](const QString&) { return true; };
        u = std::make_unique<SoundUpdate>(umg);
    }
    // The body runs before the members are destroyed, so the folder goes while the updater still
    // exists.
    ~Stand() { fs::remove_all(basis); }

    // Also used with the updater's own build, in which case the check ends in "up to date" and not
    // in an offer. The ASSERT leaves only this function: if the check never ends, the calling test
    // goes on and fails at its own expectations.
    void anbieten(nlohmann::json manifest) {
        server.setze("/v1/version",
                     {200, QByteArray::fromStdString(release::antwort(manifest.dump(), paar))});
        ASSERT_TRUE(warte([&](auto f) { u->suchen(f); }));
        // The callback can come before the widgets have handled the news; this pass lets them
        // catch up.
        QCoreApplication::processEvents();
    }
};

TEST(SUpdateTexte, GroesseUndProzent) {
    EXPECT_EQ(SUpdateTexte::groesse(0), "0.0 MB");
    EXPECT_EQ(SUpdateTexte::groesse(1048576), "1.0 MB");
    // A megabyte is 1024 × 1024 bytes here: 12,900,000 / 1,048,576 is about 12.302, shown as 12.3.
    // Dividing by a million would give 12.9.
    EXPECT_EQ(SUpdateTexte::groesse(12900000), "12.3 MB");
    // Percentages are cut, not rounded: 0.999 gives 99, so 100 appears only when the whole is
    // there. 0.29 gives 28 because 0.29 * 100 is 28.999999999999996 as a double, and 0.425 gives
    // 42 from 42.5.
    const std::pair<double, int> faelle[] = {{0.999, 99}, {1.0, 100}, {0.0, 0}, {0.29, 28}, {0.425, 42}};
    for (const auto& [anteil, prozent] : faelle)
        EXPECT_EQ(SUpdateTexte::prozent(anteil), prozent) << anteil;
    // Minutes and seconds must keep their leading zeros; the form of the hour is left open.
    EXPECT_TRUE(SUpdateTexte::uhrzeit(QTime(8, 5, 9)).contains("05"));
    EXPECT_TRUE(SUpdateTexte::uhrzeit(QTime(8, 5, 9)).contains("09"));
}

// What the server sends (release notes, change notices) is shown as the
// characters it is, never read as markup.
TEST(SoundUpdateAnsicht, ServerTexteBleibenReinerText) {
    Stand s;
    // The last argument adds a change notice, whose title is overwritten below; without it there
    // would be no entry to carry the second piece of markup.
    auto j = release::infoJson(240, "2.4", std::string(64, '0'), true);
    const std::string markup = "<b>fett</b><img src=\"file:///etc/passwd\"><a href=\"x\">hier</a>";
    j["notizen"] = {markup};
    // Wrapped in another tag so that the two texts differ: contains() on a string list compares
    // whole entries, so each expectation below can be met only by its own field.
    j["migration"][0]["titel"] = "<i>" + markup + "</i>";
    s.anbieten(j);
    SoundUpdateAnsicht mit(s.u.get());
    const auto t = texte(mit);
    EXPECT_TRUE(t.contains(QString::fromStdString(markup))) << t.join('|').toStdString();
    EXPECT_TRUE(t.contains(QString::fromStdString("<i>" + markup + "</i>")));
    // Looks at the labels themselves as well. Qt's default AutoText format guesses rich text from
    // tags, so a label holding a "<" has to be set to PlainText explicitly.
    for (auto* l : mit.findChildren<QLabel*>())
        EXPECT_TRUE(l->textFormat() == Qt::PlainText || !l->text().contains('<')) << l->text().toStdString();
}

// The question before a roll-back, in both languages; "Abbrechen" is the
// default, so Enter does not restart the program.
TEST(SoundUpdateAnsicht, RueckkehrFrage) {
    // There is no fixture here, so the test has to create the application object itself before any
    // widget.
    testApp();
    for (const char* sprache : {"de", "en"}) {
        // Has to come before the box is built, because question and button texts are made in the
        // language set at that moment.
        SoundSprache::setzeAktuell(sprache);
        std::unique_ptr<QMessageBox> box(SoundUpdate::rueckkehrBox(SoundUpdate::rueckkehrFrage()));
        // Shown, not executed: exec() would wait for a click, while show() is enough to give the
        // labels the real sizes measured below.
        box->show();
        QCoreApplication::processEvents();
        const auto knoepfe = box->buttons();
        // An ASSERT, because the lines below index both entries.
        ASSERT_EQ(knoepfe.size(), 2);
        const bool de = std::string_view(sprache) == "de";
        EXPECT_EQ(box->text(),
                  de ? "Zur vorigen Programmversion zurückkehren? Kalvero beendet sich dafür und "
                       "startet neu."
                     : "Return to the previous program version? Kalvero quits for it and starts again.");
        EXPECT_EQ(box->defaultButton()->text(), de ? "Abbrechen" : "Cancel");
        // The order of buttons() is not relied on: whichever of the two has the accept role must
        // carry the text for returning.
        EXPECT_EQ(box->buttonRole(knoepfe[0]) == QMessageBox::AcceptRole ? knoepfe[0]->text()
                                                                         : knoepfe[1]->text(),
                  de ? "Zurückkehren" : "Return");
        EXPECT_LE(box->width(), 1280);
        // Nothing cut off: the question's label gets the room its text needs.
        for (auto* l : box->findChildren<QLabel*>())
            if (l->text() == box->text()) {
                // heightForWidth() gives the height the wrapped text needs at the label's present
                // width; anything less would cut off its last line.
                EXPECT_GE(l->height(), l->heightForWidth(l->width()));
            }
        rendere(*box, QStringLiteral("rueckkehr-frage-") + sprache, box->palette().window().color());
    }
    SoundSprache::setzeAktuell("de");
}

// Takes one updater through never checked, up to date, offer, offer with change notices and
// refusal. The order matters, since each check replaces the state the previous one left.
TEST(SoundUpdateAnsicht, AktuellUndAngebot) {
    Stand s;
    SoundUpdateAnsicht ohne(s.u.get());
    EXPECT_EQ(ohne.size(), QSize(500, 560));
    // Before any check it claims nothing, as the about page.
    EXPECT_TRUE(texte(ohne).contains("Noch nicht nach Updates gesucht."));
    EXPECT_FALSE(texte(ohne).contains("Kalvero ist auf dem neuesten Stand."));
    EXPECT_TRUE(texte(ohne).contains("Version 2.3"));
    EXPECT_FALSE(texte(ohne).filter("Zuletzt geprüft").size());
    ASSERT_TRUE(knopf(ohne, "Jetzt prüfen"));

    // `ohne` was built before this check and is read again after it, so the window has to follow
    // the updater without being opened anew.
    s.anbieten(release::infoJson(230));
    const auto t = texte(ohne);
    EXPECT_TRUE(t.contains("Kalvero ist auf dem neuesten Stand."));
    // An ASSERT on exactly one match, because the next line takes element 0.
    ASSERT_EQ(t.filter("Zuletzt geprüft: ").size(), 1);
    EXPECT_TRUE(t.filter("Zuletzt geprüft: ")[0].contains("05:09"));
    rendere(ohne, "update-aktuell");

    s.anbieten(release::infoJson(240));
    // Built while the offer already stands, so the constructor has to show it; `ohne` above covers
    // the other path, a state that arrives later.
    SoundUpdateAnsicht mit(s.u.get());
    const auto angebot = texte(mit);
    EXPECT_TRUE(angebot.contains("Neues Update – Version 2.4"));
    EXPECT_TRUE(angebot.contains("Du hast 2.3 · 12.3 MB"));
    EXPECT_TRUE(angebot.contains("Was ist neu"));
    EXPECT_TRUE(angebot.contains("Schneller"));
    EXPECT_TRUE(angebot.filter("bleiben unverändert. Vor dem Update").size());
    EXPECT_TRUE(knopf(mit, "Jetzt aktualisieren"));
    EXPECT_TRUE(knopf(mit, "Später"));
    rendere(mit, "update-angebot");

    // With change notices: the yellow box and the consent label.
    auto j = release::infoJson(240, "2.4", std::string(64, '0'), true);
    // `mit` is kept open and has to exchange its content: the plain offer's buttons give way to
    // the pair for refusing or consenting.
    s.anbieten(j);
    QCoreApplication::processEvents();
    const auto gelb = texte(mit);
    EXPECT_TRUE(gelb.contains("Dieses Update muss leider etwas von dir anpassen"));
    EXPECT_TRUE(gelb.contains("Profile"));
    EXPECT_TRUE(gelb.contains("Neu sortiert"));
    EXPECT_TRUE(gelb.contains("Alles da"));
    EXPECT_TRUE(knopf(mit, "Nicht jetzt"));
    auto* einverstanden = knopf(mit, "Einverstanden – Update installieren");
    ASSERT_TRUE(einverstanden);
    rendere(mit, "update-anpassungen");

    // The button gives consent; a call in progress refuses, and the sheet
    // shows the refusal above the buttons.
    s.mikro = true;
    einverstanden->tippe();
    QCoreApplication::processEvents();
    EXPECT_EQ(s.u->phase().art, SoundUpdate::Art::fehler);
    EXPECT_TRUE(texte(mit).contains(SoundUpdate::anrufText()));
    // Searched again and not taken from the old pointer: the offer has to survive the refusal, so
    // that the user can try again after the call.
    EXPECT_TRUE(knopf(mit, "Einverstanden – Update installieren"));
    rendere(mit, "update-fehler");
}

TEST(SoundUpdateAnsicht, EnglischeTexte) {
    Stand s;
    s.anbieten(release::infoJson(240));
    // Set after the fixture, whose constructor switches to German, and after the check, but before
    // the window builds its texts.
    SoundSprache::setzeAktuell("en");
    SoundUpdateAnsicht a(s.u.get());
    const auto t = texte(a);
    EXPECT_TRUE(t.contains("New update – Version 2.4"));
    EXPECT_TRUE(t.contains("You have 2.3 · 12.3 MB"));
    EXPECT_TRUE(knopf(a, "Update now"));
    rendere(a, "update-angebot-en");
    SoundSprache::setzeAktuell("de");
}

// Every state of the update window in English: up to date, an offer, an
// offer with change notices, a refusal, backing up and downloading. No drawn
// text or tool tip is still a German key, every wrapped text gets its
// height, and the window fits a 1,280 × 800 screen. The server's own texts
// are English here, as a server would send them to an English interface.
TEST(SoundUpdateAnsicht, EnglischOhneDeutscheResteInJedemZustand) {
    Stand s;
    SoundSprache::setzeAktuell("en");
    // The last install in this test runs on into its download, so the program folder and the work
    // folder really exist here.
    fs::create_directories(s.basis / "Kalvero");
    fs::create_directories(s.basis / "arbeit");
    // Builds the same release with English server texts. Otherwise the release's own German notes
    // would be reported as untranslated leftovers.
    auto englisch = [](bool mitMigration) {
        auto j = release::infoJson(240, "2.4", std::string(64, '0'), mitMigration);
        j["notizen"] = {"Faster start", "Clearer meters"};
        if (mitMigration)
            j["migration"][0] = {{"titel", "Rules"}, {"aenderung", "Sorted anew"}, {"danach", "All kept"}};
        return j;
    };
    SoundUpdateAnsicht a(s.u.get());
    // Checks the state the window is in now and returns its drawn texts and tool tips as one
    // string, so callers can look for the sentence typical of that state. It is also called from
    // inside the backup hook, where its event pass runs nested in installieren().
    const auto pruefe = [&](const QString& name) {
        QCoreApplication::processEvents();
        // The content changes with each state; without a new size the limits and heights below
        // would be measured against the previous one.
        a.adjustSize();
        EXPECT_LE(a.width(), 1280) << name.toStdString();
        EXPECT_LE(a.height(), 800) << name.toStdString();
        // Widgets whose height depends on their width are the ones that wrap. Each must be at
        // least as high as its text needs at the width it got.
        for (auto* k : a.findChildren<QWidget*>())
            if (k->isVisibleTo(&a) && k->hasHeightForWidth()) {
                EXPECT_GE(k->height(), k->heightForWidth(k->width())) << name.toStdString();
            }
        rendere(a, name);
        // Collects what is actually painted, so texts drawn by widgets other than SText count too;
        // tool tips are not painted and are added separately.
        QStringList t = testhilfe::gezeichneteTexte(a);
        t << testhilfe::hinweisTexte(a);
        // Compared as joined text and not by count, so a failure prints the leftovers themselves.
        EXPECT_EQ(testhilfe::deutscheReste(t).join(" | ").toStdString(), "") << name.toStdString();
        // Wrapped texts arrive line by line.
        return t.join(QLatin1Char(' '));
    };
    // tq() gives the sentence in the language set now, so the expectation follows the translation;
    // that it is no longer German is checked inside `pruefe`.
    EXPECT_TRUE(pruefe("update-ungeprueft-en").contains(tq("Noch nicht nach Updates gesucht.")));
    // A failed check has to call its callback too, otherwise warte() would run into its time
    // limit.
    s.server.setze("/v1/version", {503, {}});
    ASSERT_TRUE(warte([&](auto f) { s.u->suchen(f); }));
    EXPECT_TRUE(pruefe("update-gescheitert-en").contains("Update check failed: server error (503)"));
    s.anbieten(release::infoJson(230));
    EXPECT_TRUE(pruefe("update-aktuell-en").contains(tq("Kalvero ist auf dem neuesten Stand.")));

    s.anbieten(englisch(false));
    EXPECT_TRUE(pruefe("update-angebot-ganz-en").contains(tq("Jetzt aktualisieren")));

    s.anbieten(englisch(true));
    EXPECT_TRUE(
        pruefe("update-anpassungen-en").contains(tq("Dieses Update muss leider etwas von dir anpassen")));

    s.mikro = true;
    s.u->installieren(true);
    // Read straight after the call, without an event pass: the refusal is set before
    // installieren() returns.
    EXPECT_EQ(s.u->phase().art, SoundUpdate::Art::fehler);
    EXPECT_TRUE(pruefe("update-fehler-en").contains(SoundUpdate::anrufText()));
    // Cleared again, or the install below would be refused in the same way and never reach the
    // backup.
    s.mikro = false;

    // Backing up, then a download that stalls after its first bytes.
    s.server.setze("/dl/Kalvero-2.4.zip", {200, QByteArray(4096, 'x'), "application/zip", 1024, 12900000});
    // Proves that the hook ran; if it were never called, the expectations inside it would be
    // skipped without a failure.
    bool gesichert = false;
    // The backup phase begins and ends within one call of installieren(), so only code running
    // inside that call can see the window in this state.
    s.beimSichern = [&] {
        gesichert = true;
        EXPECT_EQ(s.u->phase().art, SoundUpdate::Art::sichert);
        EXPECT_TRUE(
            pruefe("update-sichert-en").contains(tq("Sicherung deiner Einstellungen wird angelegt …")));
    };
    s.u->installieren(true);
    EXPECT_TRUE(gesichert);
    ASSERT_EQ(s.u->phase().art, SoundUpdate::Art::laedt);
    EXPECT_TRUE(pruefe("update-laedt-en").contains(tq("Update wird geladen …")));
    SoundSprache::setzeAktuell("de");
}

TEST(SoundUpdateAnsicht, SpaeterSchliesstDasFenster) {
    Stand s;
    s.anbieten(release::infoJson(240));
    // The window has to outlive its own closing, as isVisible() is read and `delete` called after
    // the tap. It is deleted before the fixture, whose updater it points to.
    auto* a = new SoundUpdateAnsicht(s.u.get());
    a->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(a->isVisible());
    knopf(*a, "Später")->tippe();
    EXPECT_FALSE(a->isVisible());
    delete a;
}

// A check that fails says so, with its reason, in the update window and on
// the about page alike, in both languages; a good answer after it is up to
// date again. Down: a server that has gone away (its port closed).
TEST(SoundUpdateAnsicht, GescheiterteSucheSagtEsUeberall) {
    // One kind of failure with the sentence expected for it in each language; `name` also goes
    // into the picture names.
    struct Fall {
        const char* name;
        std::optional<TestServer::Antwort> antwort; // none: no server
        const char* de;
        const char* en;
    };
    // Three different ways to fail: no connection at all, an error status, and a status of 200
    // whose valid JSON is not a release. The status number appears in the text only in the second
    // case.
    const Fall faelle[] = {
        {"aus", std::nullopt, "Suche nach Updates fehlgeschlagen: keine Verbindung zum Server",
         "Update check failed: no connection to the server"},
        {"500", TestServer::Antwort{500, "kaputt", "text/plain"},
         "Suche nach Updates fehlgeschlagen: Fehler am Server (500)",
         "Update check failed: server error (500)"},
        {"muell", TestServer::Antwort{200, "{\"kein\": \"manifest\"}"},
         "Suche nach Updates fehlgeschlagen: ungültige Antwort vom Server",
         "Update check failed: invalid answer from the server"},
    };
    for (const auto& f : faelle)
        for (const char* sprache : {"de", "en"}) {
            SCOPED_TRACE(std::string(f.name) + " " + sprache);
            // Gives the server, key and folder only. The test builds an updater of its own below,
            // because the fixture's always asks the fixture's server.
            Stand s;
            // The updater asks wherever `dienst` points: first the good
            // server, then the failing one.
            std::string dienst = s.server.basis().toStdString();
            SoundUpdate::Umgebung umg;
            // Captured by reference, so assigning a new address later redirects the next check.
            // The string is declared before the updater and so outlives it.
            umg.dienst = [&dienst] { return dienst; };
            umg.schluessel = release::pubText(s.paar);
            umg.meineBuild = 230;
            umg.meineVersion = "2.3";
            umg.programmOrdner = s.basis / "Kalvero";
            umg.programmSicherung = s.basis / "Programm-Sicherung";
            umg.jetzt = [] { return QDateTime(QDate(2026, 12, 16), QTime(8, 5, 9)); };
            SoundUpdate u(umg);
            s.server.setze(
                "/v1/version",
                {200, QByteArray::fromStdString(release::antwort(release::infoJson(230).dump(), s.paar))});
            // A good check comes first so that there is an "up to date" for the failure to
            // replace; the expectations at the end check that it is gone.
            ASSERT_TRUE(warte([&](auto fertig) { u.suchen(fertig); }));
            ASSERT_TRUE(u.aktuell());

            SoundSprache::setzeAktuell(sprache);
            const fs::path daten = s.basis / "daten";
            fs::create_directories(daten);
            VorgabenSpeicher vorgaben(daten / "optionen.json");
            // Card and window watch the same updater and are built in its good state. Both are
            // declared after it and so are destroyed before it.
            UpdateKarte karte(&u, {daten / "Sicherungen", daten / "einstellungen.json", &vorgaben});
            SoundUpdateAnsicht fenster(&u);
            if (f.antwort) {
                s.server.setze("/v1/version", *f.antwort);
            } else {
                // The address is copied out before the block ends; the server's destruction there
                // closes the port, and the check below finds nobody listening.
                TestServer weg; // a port that was just free and is closed again
                dienst = weg.basis().toStdString();
            }
            ASSERT_TRUE(warte([&](auto fertig) { u.suchen(fertig); }));
            QCoreApplication::processEvents();
            const QString erwartet = QString::fromUtf8(std::string_view(sprache) == "de" ? f.de : f.en);
            ASSERT_TRUE(u.suchFehler());
            // The updater makes the sentence and both views must show exactly that, so window and
            // card cannot tell different stories.
            EXPECT_EQ(u.standText(), erwartet);
            EXPECT_TRUE(texte(fenster).contains(erwartet)) << texte(fenster).join(" | ").toStdString();
            EXPECT_TRUE(texte(karte).contains(erwartet)) << texte(karte).join(" | ").toStdString();
            // Having the error text is not enough: neither the old success nor, on the card, the
            // claim that no check was made may stand beside it.
            EXPECT_FALSE(texte(fenster).contains(tq("Kalvero ist auf dem neuesten Stand.")));
            EXPECT_FALSE(texte(karte).contains(tq("Kalvero ist auf dem neuesten Stand.")));
            EXPECT_FALSE(texte(karte).contains(tq("Noch nicht nach Updates gesucht.")));
            // Only the English run can look for German leftovers; in the German run every text
            // would count as one.
            if (std::string_view(sprache) == "en") {
                EXPECT_EQ(
                    testhilfe::deutscheReste(testhilfe::gezeichneteTexte(fenster)).join(" | ").toStdString(),
                    "");
            }
            rendere(fenster, QStringLiteral("update-gescheitert-%1-%2").arg(f.name, sprache));
            karte.resize(480, karte.sizeHint().height());
            rendere(karte, QStringLiteral("update-karte-gescheitert-%1-%2").arg(f.name, sprache));
            // Set back for each round, because the language outlives the fixture.
            SoundSprache::setzeAktuell("de");
        }
}

// A good answer after a failed check is up to date again, or shows the offer.
TEST(SoundUpdateAnsicht, NachDemFehlerWiederAktuellOderAngebot) {
    Stand s;
    SoundUpdateAnsicht fenster(s.u.get());
    s.server.setze("/v1/version", {500, {}});
    ASSERT_TRUE(warte([&](auto f) { s.u->suchen(f); }));
    EXPECT_TRUE(texte(fenster).contains("Suche nach Updates fehlgeschlagen: Fehler am Server (500)"));
    s.anbieten(release::infoJson(230));
    // A good answer must clear the stored error itself and not just cover its text, since both
    // views take their sentence from the updater.
    EXPECT_FALSE(s.u->suchFehler());
    EXPECT_TRUE(texte(fenster).contains("Kalvero ist auf dem neuesten Stand."));
    s.anbieten(release::infoJson(240));
    EXPECT_TRUE(texte(fenster).contains("Neues Update – Version 2.4"));
}

TEST(UpdateKaestchen, NurBeiEinemAngebot) {
    Stand s;
    UpdateKaestchen k(s.u.get());
    // With a null ancestor this is the same as isVisible(). The box has no parent, so after the
    // offer it must have shown itself.
    EXPECT_FALSE(k.isVisibleTo(nullptr));
    // An empty size hint lets the surrounding layout close the gap while there is nothing to
    // offer.
    EXPECT_EQ(k.sizeHint(), QSize(0, 0));
    s.anbieten(release::infoJson(240));
    EXPECT_TRUE(k.isVisibleTo(nullptr));
    int geoeffnet = 0;
    // Replaces the process-wide opener with a counter. The lambda holds a reference to a local, so
    // it must be taken out again before the test returns.
    SUpdateFenster::update() = [&] { ++geoeffnet; };
    k.resize(420, k.sizeHint().height());
    rendere(k, "update-kaestchen");
    // Only a release is sent, with no press before it, and that alone has to open the window. At a
    // release the left button is the cause but no longer among the held ones, hence NoButton.
    QMouseEvent los(QEvent::MouseButtonRelease, QPointF(50, 10), QPointF(50, 10), Qt::LeftButton,
                    Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&k, &los);
    EXPECT_EQ(geoeffnet, 1);
    SUpdateFenster::update() = nullptr;
}

TEST(VersionsAnzeige, DreiFormen) {
    Stand s;
    // Without a version there is nothing to say: the label stays empty and hidden, and does not
    // show the word "Version" on its own.
    VersionsAnzeige ohneVersion(s.u.get(), QString());
    EXPECT_EQ(ohneVersion.text(), "");
    EXPECT_FALSE(ohneVersion.isVisibleTo(nullptr));

    VersionsAnzeige v(s.u.get(), QStringLiteral("2.3"));
    EXPECT_EQ(v.text(), "Version 2.3");
    // No check has ended yet: the tool tip claims nothing.
    EXPECT_EQ(v.toolTip(), "Noch nicht nach Updates gesucht.");
    EXPECT_FALSE(v.abzeichen());
    // The hint follows the text, so the label is resized before each picture; the offer's text
    // needs another width than "Version 2.3".
    v.resize(v.sizeHint());
    rendere(v, "versions-anzeige");

    // Version 2.5, unlike the default 2.4, shows that the number in the label comes from the
    // manifest.
    s.anbieten(release::infoJson(240, "2.5"));
    EXPECT_TRUE(v.abzeichen());
    EXPECT_EQ(v.text(), "Neues Update 2.5");
    EXPECT_EQ(v.toolTip(), "Eine neue Version von Kalvero ist da – deine Einstellungen bleiben unverändert.");
    v.resize(v.sizeHint());
    rendere(v, "versions-anzeige-update");
    int geoeffnet = 0;
    SUpdateFenster::update() = [&] { ++geoeffnet; };
    QMouseEvent los(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                    Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&v, &los);
    EXPECT_EQ(geoeffnet, 1);
    // The lambda refers to `geoeffnet`, which ends with this test; a later click would otherwise
    // write to a dead variable.
    SUpdateFenster::update() = nullptr;
}

TEST(UpdateKarte, StandRueckkehrUndSicherungen) {
    Stand s;
    const fs::path daten = s.basis / "daten";
    fs::create_directories(daten);
    VorgabenSpeicher vorgaben(daten / "optionen.json");
    // Holds a pointer to the options store, which is declared earlier and so outlives both cards.
    SoundSicherung::Orte orte{daten / "Sicherungen", daten / "einstellungen.json", &vorgaben};
    // Built while there is neither a backup nor a kept version, so it shows the empty list and no
    // button for going back.
    UpdateKarte leer(s.u.get(), orte);
    EXPECT_TRUE(texte(leer).contains("Noch nicht nach Updates gesucht."));
    EXPECT_TRUE(texte(leer).contains("Noch keine Sicherung – die erste entsteht vor dem nächsten Update."));
    EXPECT_FALSE(knopf(leer, "Zur vorigen Programmversion zurückkehren"));

    s.anbieten(release::infoJson(230));
    EXPECT_TRUE(texte(leer).contains("Kalvero ist auf dem neuesten Stand."));
    // A later failing check says so instead of "up to date".
    s.server.setze("/v1/version", {500, {}});
    ASSERT_TRUE(warte([&](auto f) { s.u->suchen(f); }));
    EXPECT_TRUE(texte(leer).contains("Suche nach Updates fehlgeschlagen: Fehler am Server (500)"));
    EXPECT_FALSE(texte(leer).contains("Kalvero ist auf dem neuesten Stand."));

    s.anbieten(release::infoJson(240, "2.5"));
    EXPECT_TRUE(knopf(leer, "Update ansehen"));

    // Backups and a kept previous version.
    release::schreibe(orte.einstellungsDatei, R"({"a":1})");
    // The reason given here becomes the end of the row: "vor-Update-2.3" is shown as "vor Update
    // 2.3".
    ASSERT_TRUE(SoundSicherung::anlegen("vor-Update-2.3", orte).ok());
    release::programmOrdner(s.basis / "Programm-Sicherung" / "Programm-vorher", "2.2", 220, s.paar);
    // A second card is built now that the backup and the kept version are on disk; its constructor
    // has to find both.
    UpdateKarte karte(s.u.get(), orte);
    EXPECT_TRUE(knopf(karte, "Zur vorigen Programmversion zurückkehren"));
    ASSERT_EQ(karte.sicherungen().size(), 1u);
    EXPECT_TRUE(UpdateKarte::zeilenText(karte.sicherungen()[0]).endsWith(" · vor Update 2.3"));
    karte.resize(480, karte.sizeHint().height());
    rendere(karte, "update-karte");

    // Cancel restores nothing; yes restores and lists the new backup first.
    release::schreibe(orte.einstellungsDatei, R"({"a":2})");
    knopf(karte, "Wiederherstellen")->tippe();
    ASSERT_TRUE(karte.frage());
    // A no clears the pending question and leaves neither a message nor a changed file.
    karte.antworten(false);
    EXPECT_FALSE(karte.frage());
    EXPECT_FALSE(karte.meldung());
    EXPECT_EQ(release::lies(orte.einstellungsDatei), R"({"a":2})");
    // Asks directly for the same backup the button asked about; answering needs a question to be
    // open.
    karte.fragen(karte.sicherungen()[0]);
    karte.antworten(true);
    EXPECT_EQ(karte.meldung(), "Wiederhergestellt. Bitte Kalvero einmal beenden und neu öffnen.");
    EXPECT_EQ(release::lies(orte.einstellungsDatei), R"({"a":1})");
    // Two entries now: the one restored from and one made by the restore itself, so the settings
    // just replaced are kept as well.
    ASSERT_EQ(karte.sicherungen().size(), 2u);
    EXPECT_EQ(karte.sicherungen()[0].grund, "vor-Wiederherstellung");
    EXPECT_TRUE(texte(karte).contains("Wiederhergestellt. Bitte Kalvero einmal beenden und neu öffnen."));
}

// A kept version that fails its check is refused on the card the user
// clicked, not only in the update window.
TEST(UpdateKarte, RueckkehrAblehnungSteht) {
    Stand s;
    const fs::path daten = s.basis / "daten";
    VorgabenSpeicher vorgaben(daten / "optionen.json");
    SoundSicherung::Orte orte{daten / "Sicherungen", daten / "einstellungen.json", &vorgaben};
    // The path of the helper script comes from the environment; the test run has to set it.
    const auto hilfe = fs::path(qEnvironmentVariable("KALVERO_HELFER").toStdString());
    release::programmOrdner(s.basis / "Kalvero", "2.3", 230, s.paar, hilfe);
    const auto vorige = SProgrammOrt::vorige(s.basis / "Programm-Sicherung");
    release::programmOrdner(vorige, "2.2", 220, s.paar, hilfe);
    // Written after the folder was signed, so its content no longer matches the signature and the
    // check fails before this script could be run.
    release::schreibe(vorige / "kalvero", "#!/bin/bash\nrm -rf ~\n");
    // The card offers the way back because the folder is there; whether it passes its check is
    // found out only after the click.
    UpdateKarte karte(s.u.get(), orte);
    auto* zurueck = knopf(karte, "Zur vorigen Programmversion zurückkehren");
    ASSERT_TRUE(zurueck);
    zurueck->tippe();
    // The refusal comes some time after the click, so the test waits for the text to appear.
    EXPECT_TRUE(warteBis([&] { return texte(karte).contains(SoundUpdate::rueckkehrPruefungText()); }));
    EXPECT_EQ(karte.rueckkehrMeldung(), SoundUpdate::rueckkehrPruefungText());
    EXPECT_EQ(s.gestartet, 0);
    // The button stays for another try.
    EXPECT_TRUE(knopf(karte, "Zur vorigen Programmversion zurückkehren"));
}

} // namespace
