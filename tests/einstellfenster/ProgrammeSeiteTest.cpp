/*
 * Clicks through the programs page of the settings window and compares its favourites and
 * exceptions with what the controller and the options hold. A Programme opens the window on that
 * page, reads the texts of a card and writes desktop entries into the stand's folder. Changes are
 * checked both ways: the store is altered and the page has to follow after weiter(), or the page
 * is clicked and the store is read. A list of prepared paths stands in for the file picker, except
 * in the last test, which works a real dialog.
 */
#include "EinstellStand.h"

#include "main/einstellfenster/ProgrammeSeite.h"
#include "main/panel/SSchalter.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Member order matters: the window is built from st.u, so it has to be destroyed before the stand,
// and it is because it is declared later.
struct Programme {
    EinstellStand st;
    std::unique_ptr<SoundEinstellungenAnsicht> fenster;
    ProgrammeSeite* seite = nullptr;

    Programme() {
        st.u.argumente << QStringLiteral("--seite") << QStringLiteral("programme");
        fenster = std::make_unique<SoundEinstellungenAnsicht>(st.u);
        fenster->show();
        weiter();
        seite = dynamic_cast<ProgrammeSeite*>(fenster->seitenAnsicht());
    }
    QWidget* karte(const char* name) const { return seite->findChild<QWidget*>(QString::fromUtf8(name)); }
    // Collects the texts of every SText under the card, so the line shown for an empty list counts
    // as well. The card must exist, since its pointer is handed on unchecked.
    QStringList texte(const char* name) const {
        QStringList t;
        for (auto* s : alle<SText>(karte(name)))
            t << s->text();
        return t;
    }
    std::string eintrag(const std::string& name, const std::string& inhalt) const {
        const auto pfad = st.ordner / name;
        // The temporary stream is closed at the end of this statement, so the content is written
        // out before the path is handed to anyone.
        std::ofstream(pfad) << inhalt;
        return pfad.string();
    }
};

} // namespace

TEST(ProgrammeSeite, AlleZeigenSchalter) {
    Programme p;
    ASSERT_NE(p.seite, nullptr);
    // The starting value is read instead of assumed, so the test holds for either default.
    const bool vorher = p.st.regie->speicher().alleZeigen;
    klicke(erstes<SSchalter>(p.seite));
    EXPECT_EQ(p.st.regie->speicher().alleZeigen, !vorher);
}

TEST(ProgrammeSeite, FavoritenMitLeerzeileUndEntfernen) {
    Programme p;
    EXPECT_EQ(p.texte("favoriten"), QStringList{QStringLiteral("Noch keine Favoriten.")});
    p.st.regie->favoritUmschalten("org.videolan.vlc");
    p.st.regie->favoritUmschalten("com.spotify.client");
    weiter();
    // The whole list is compared: the line for the empty list must be gone, and the rows keep the
    // order of adding, as sorting by id would put com.spotify.client first.
    EXPECT_EQ(p.texte("favoriten"), (QStringList{"org.videolan.vlc", "com.spotify.client"}));
    rendere(*p.fenster, QStringLiteral("programme"));
    const int gesichert = p.st.gesichert;
    // A row carries the program id as its object name, which is how the tests find it.
    auto* zeile = p.karte("favoriten")->findChild<QWidget*>(QStringLiteral("org.videolan.vlc"));
    ASSERT_NE(zeile, nullptr);
    klicke(erstes<SymbolKnopf>(zeile));
    // Read without weiter() in between: the store changes within the click, while the page's own
    // rows are only checked after the next turn.
    EXPECT_EQ(p.st.regie->speicher().favoriten, std::vector<std::string>{"com.spotify.client"});
    EXPECT_GT(p.st.gesichert, gesichert);
    weiter();
    EXPECT_EQ(p.texte("favoriten"), QStringList{QStringLiteral("com.spotify.client")});
}

TEST(ProgrammeSeite, AusnahmenHinzufuegenEinmalUndOhneKennungUebersprungen) {
    Programme p;
    // Only the add button when the list is empty.
    EXPECT_TRUE(p.texte("ausnahmen").filter(QStringLiteral("Noch")).isEmpty());
    const auto vlc = p.eintrag("org.videolan.vlc.desktop", "[Desktop Entry]\nType=Application\nName=VLC\n");
    const auto zoom = p.eintrag("us.zoom.Zoom.desktop", "[Desktop Entry]\nType=Application\nName=Zoom\n");
    const auto kaputt = p.eintrag("kaputt.desktop", "kein Eintrag\n");
    p.st.optionen->setzeAusnahmen({"us.zoom.Zoom"});
    // Five paths, one addition: VLC is new, the second file is no desktop entry, VLC comes again,
    // Zoom is already stored and the last file does not exist. A bad path must not stop the ones
    // after it.
    p.st.gewaehltePfade = {vlc, kaputt, vlc, zoom, (p.st.ordner / "fehlt.desktop").string()};
    weiter();
    auto* plus = p.seite->findChild<QWidget*>(QStringLiteral("ausnahmePlus"));
    ASSERT_NE(plus, nullptr);
    klicke(plus);
    EXPECT_EQ(p.st.optionen->ausnahmen(), (std::vector<std::string>{"us.zoom.Zoom", "org.videolan.vlc"}));
    weiter();
    EXPECT_TRUE(p.texte("ausnahmen").contains(QStringLiteral("org.videolan.vlc")));
    // A cancelled picker adds nothing.
    p.st.gewaehltePfade.clear();
    // Looked up anew, because the card may have been rebuilt after the addition and the earlier
    // pointer could then be dangling.
    klicke(p.seite->findChild<QWidget*>(QStringLiteral("ausnahmePlus")));
    EXPECT_EQ(p.st.optionen->ausnahmen().size(), 2u);
}

TEST(ProgrammeSeite, AusnahmeEntfernenNimmtJedesVorkommen) {
    Programme p;
    // The id is stored twice on purpose; one click on one of its rows has to take both away and
    // leave c.d alone.
    p.st.optionen->setzeAusnahmen({"a.b", "c.d", "a.b"});
    weiter();
    auto* zeile = p.karte("ausnahmen")->findChild<QWidget*>(QStringLiteral("a.b"));
    ASSERT_NE(zeile, nullptr);
    klicke(erstes<SymbolKnopf>(zeile));
    EXPECT_EQ(p.st.optionen->ausnahmen(), std::vector<std::string>{"c.d"});
}

// The picker of the shell comes up in front of the settings window: its
// child, modal to it, shown and active, and what it hands back is added.
// The test binary runs this under Xvfb too, where a real X server decides
// which window is active.
TEST(ProgrammeSeite, AusnahmeDialogErscheintVorDemEinstellfenster) {
    Programme p;
    p.st.u.programmeWaehlen = nullptr;
    p.fenster->activateWindow();
    // The settings window must be active first, otherwise the later check of the active window
    // would say little about the dialog.
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.fenster.get()));
    const std::string datei =
        p.eintrag("org.videolan.vlc.desktop", "[Desktop Entry]\nType=Application\nName=VLC\nExec=vlc\n");

    // The first round dismisses the dialog and the second accepts a file. The single entry
    // expected at the end therefore also shows that dismissing added nothing.
    for (bool annehmen : {false, true}) {
        bool gesehen = false;
        // Queued before the click, because the click does not come back until the dialog has
        // closed; the dialog's own event loop runs this. The captures are references to locals of
        // this round, so it has to run before the round ends.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Without a modal dialog gesehen stays false, and the check after the click reports
            // it.
            if (!d) return;
            gesehen = true;
            // The window manager may take a moment to hand over the focus.
            EXPECT_TRUE(QTest::qWaitFor([d] { return QGuiApplication::focusWindow() == d->windowHandle(); }));
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(QGuiApplication::focusWindow(), d->windowHandle());
            EXPECT_EQ(QApplication::activeWindow(), d);
            EXPECT_EQ(d->parentWidget(), p.fenster.get());
            EXPECT_EQ(d->windowModality(), Qt::WindowModal);
            if (annehmen) {
                // Typed into its name field, which has the focus.
                auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (name) name->setText(QString::fromStdString(datei));
                // accept() is protected in QFileDialog, so it is called by name through the meta
                // object. For the same reason done() is reached through the QDialog base, where it
                // is public.
                QMetaObject::invokeMethod(d, "accept");
                // A dialog that refused closes anyway, so the test goes on.
                if (d->isVisible()) static_cast<QDialog*>(d)->done(QDialog::Rejected);
            } else {
                static_cast<QDialog*>(d)->done(QDialog::Rejected);
            }
        });
        klicke(p.seite->findChild<QWidget*>(QStringLiteral("ausnahmePlus")));
        EXPECT_TRUE(gesehen);
        weiter();
    }
    EXPECT_EQ(p.st.optionen->ausnahmen(), std::vector<std::string>{"org.videolan.vlc"});
}
