/*
 * These tests open the settings window on its shortcuts, about or manual page and check what the
 * page is made of, mostly by casting the page view to its class or finding children by object
 * name. Content comes from the stand: callbacks supply rows and cards, and the manual is read from
 * a folder that can be set per test. These values are put in place before the window is opened,
 * because the page is built during that step. The manual tests write small HTML files to check the
 * choice of language, the fallback, and which links and pictures the page accepts.
 */
#include "EinstellStand.h"

#include "main/einstellfenster/HandbuchSeite.h"
#include "main/einstellfenster/TastenSeite.h"
#include "main/einstellfenster/UeberSeite.h"

#include <QLabel>
#include <QScrollArea>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// The page is chosen through the command line, the same way a user's call would do it. The window
// is built on st.u, so the stand has to outlive it; the tests declare the stand first, and the
// window is then destroyed before it.
std::unique_ptr<SoundEinstellungenAnsicht> oeffne(EinstellStand& st, const char* seite) {
    st.u.argumente << QStringLiteral("--seite") << QString::fromUtf8(seite);
    auto f = std::make_unique<SoundEinstellungenAnsicht>(st.u);
    f->show();
    weiter();
    return f;
}

// The manual page on a manual folder of the test's own.
std::unique_ptr<SoundEinstellungenAnsicht> oeffneHandbuch(EinstellStand& st,
                                                          const std::filesystem::path& ordner) {
    // The folder must be set before the window opens, since opening already shows the manual.
    st.u.handbuchOrdner = QString::fromStdString(ordner.string());
    return oeffne(st, "handbuch");
}
// Null has two meanings: another page is showing, or the manual page has no document and thus no
// web view. Callers have to check before use.
HandbuchWeb* handbuchWeb(SoundEinstellungenAnsicht& f) {
    auto* seite = dynamic_cast<HandbuchSeite*>(f.seitenAnsicht());
    return seite ? seite->web() : nullptr;
}

// Missing folders are created, and an existing file is replaced. The stream is a temporary that
// closes at the end of its statement, so the text is written out before the caller goes on.
void schreibe(const std::filesystem::path& p, const std::string& inhalt) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << inhalt;
}

} // namespace

TEST(TastenSeite, FuenfZeilenMitVierTrennern) {
    EinstellStand st;
    // The labels are made without a parent. They get one when the page puts them into its card's
    // layout.
    st.u.kuerzelZeilen = [](QWidget*) {
        std::vector<QWidget*> z;
        for (const char* t : {"Kalvero öffnen", "Ausgabe stumm / laut", "Nächstes Ausgabegerät",
                              "Ausgabe lauter", "Ausgabe leiser"})
            z.push_back(new QLabel(QString::fromUtf8(t)));
        return z;
    };
    auto f = oeffne(st, "tasten");
    auto* karte = f->seitenAnsicht()->findChild<QWidget*>(QStringLiteral("kuerzel"));
    ASSERT_NE(karte, nullptr);
    auto* spalte = karte->layout();
    // Five rows with a divider between neighbours make 5 + 4 = 9 items: rows at 0, 2, 4, 6 and 8,
    // dividers at 1, 3, 5 and 7. None stands before the first row or after the last.
    ASSERT_EQ(spalte->count(), 9);
    for (int i = 0; i < spalte->count(); ++i) {
        QWidget* w = spalte->itemAt(i)->widget();
        ASSERT_NE(w, nullptr);
        // Rows at even places, dividers (1 point high) between them.
        EXPECT_EQ(dynamic_cast<QLabel*>(w) != nullptr, i % 2 == 0) << i;
        if (i % 2) {
            EXPECT_EQ(w->height(), 1);
        }
    }
    rendere(*f, QStringLiteral("tasten"));
}

TEST(UeberSeite, VersionszeileUndUpdatekarteZuletzt) {
    struct Fall {
        std::optional<std::string> version, bau;
        const char* zeile;
    };
    // Version and build number fall back separately, to 1.0 and 1. The third case shows it:
    // "0.9.1" is kept while the missing build number becomes 1.
    const Fall faelle[] = {{std::nullopt, std::nullopt, "Version 1.0 (1)"},
                           {"2.3", "417", "Version 2.3 (417)"},
                           {"0.9.1", std::nullopt, "Version 0.9.1 (1)"}};
    for (const auto& fall : faelle)
        EXPECT_EQ(UeberSeite::versionsZeile(fall.version, fall.bau), fall.zeile);

    EinstellStand st;
    st.u.version = "2.3";
    st.u.bau = "417";
    // The updater's card comes from outside as a callback; its object name lets the test find it
    // again in the column.
    st.u.updateKarte = [](QWidget* eltern) {
        auto* w = new QLabel(QStringLiteral("Updates"), eltern);
        w->setObjectName(QStringLiteral("updateKarte"));
        return w;
    };
    auto f = oeffne(st, "ueber");
    // The cast gives null if the window opened on a different page, so the assertion checks the
    // page as well.
    auto* seite = dynamic_cast<UeberSeite*>(f->seitenAnsicht());
    ASSERT_NE(seite, nullptr);
    auto* version = seite->findChild<SText*>(QStringLiteral("version"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Version 2.3 (417)"));
    // Three elements, the updater's card last.
    ASSERT_EQ(seite->spalte()->count(), 3);
    EXPECT_EQ(seite->spalte()->itemAt(2)->widget()->objectName(), QStringLiteral("updateKarte"));
    rendere(*f, QStringLiteral("ueber"));
}

// Without the callback for the updater's card the column holds two elements instead of three, with
// no empty place left at the end. Version and build number are unset too, so the defaults appear.
TEST(UeberSeite, OhneUpdaterZweiElementeUndEnglischeTexte) {
    EinstellStand st;
    st.optionen->setzeSprache("en");
    auto f = oeffne(st, "ueber");
    auto* seite = dynamic_cast<UeberSeite*>(f->seitenAnsicht());
    ASSERT_NE(seite, nullptr);
    EXPECT_EQ(seite->spalte()->count(), 2);
    QStringList texte;
    // Here the texts are read from the labels themselves, not from what is painted, so they count
    // in full even if the window shows only part of them.
    for (auto* s : alle<SText>(seite))
        texte << s->text();
    EXPECT_TRUE(texte.contains(QStringLiteral("Kalvero")));
    EXPECT_TRUE(texte.contains(QStringLiteral("Version 1.0 (1)")));
    EXPECT_TRUE(texte.contains(
        QStringLiteral("Volume, sound and output device for every app separately – without drivers.")));
}

TEST(HandbuchSeite, DokumentNachSpracheMitRueckfallAufsDeutsche) {
    EinstellStand st;
    // The four folders cover each mix of the two files: both, only German, only English, none.
    const auto beide = st.ordner / "beide", nurDe = st.ordner / "de", nurEn = st.ordner / "en",
               keins = st.ordner / "keins";
    schreibe(beide / "Handbuch.html", "<p>de</p>");
    schreibe(beide / "Handbuch-en.html", "<p>en</p>");
    schreibe(nurDe / "Handbuch.html", "<p>de</p>");
    schreibe(nurEn / "Handbuch-en.html", "<p>en</p>");
    std::filesystem::create_directories(keins);
    struct Fall {
        std::filesystem::path ordner;
        bool englisch;
        const char* datei; // empty: the notice
    };
    // The fallback works in one direction. An English user gets Handbuch.html when only that
    // exists, but a German user gets no document from a folder that holds only Handbuch-en.html.
    const Fall faelle[] = {{beide, true, "Handbuch-en.html"},
                           {beide, false, "Handbuch.html"},
                           {nurDe, true, "Handbuch.html"},
                           {nurEn, false, ""},
                           {nurEn, true, "Handbuch-en.html"},
                           {keins, true, ""},
                           {keins, false, ""}};
    for (const auto& f : faelle) {
        const QString d = HandbuchSeite::dokument(QString::fromStdString(f.ordner.string()), f.englisch);
        EXPECT_EQ(QFileInfo(d).fileName(), QString::fromUtf8(f.datei)) << f.ordner << f.englisch;
    }
    // The program's own manuals, in both languages.
    EXPECT_EQ(HandbuchSeite::dokument(QStringLiteral(":/handbuch"), false),
              QStringLiteral(":/handbuch/Handbuch.html"));
    EXPECT_EQ(HandbuchSeite::dokument(QStringLiteral(":/handbuch"), true),
              QStringLiteral(":/handbuch/Handbuch-en.html"));
}

TEST(HandbuchSeite, HinweisOhneHandbuchInBeidenSprachen) {
    for (const char* sprache : {"de", "en"}) {
        EinstellStand st;
        st.optionen->setzeSprache(sprache);
        // This test does not create the folder, so it covers a path that does not exist, next to
        // the existing but empty folder in the test above.
        st.u.handbuchOrdner = QString::fromStdString((st.ordner / "leer").string());
        auto f = oeffne(st, "handbuch");
        auto* seite = dynamic_cast<HandbuchSeite*>(f->seitenAnsicht());
        ASSERT_NE(seite, nullptr);
        // Without a document the page builds no web view at all and shows the notice in its place.
        EXPECT_EQ(seite->web(), nullptr);
        auto* hinweis = seite->findChild<SText*>(QStringLiteral("hinweis"));
        ASSERT_NE(hinweis, nullptr);
        EXPECT_EQ(hinweis->text().toStdString(), T("Das Handbuch liegt diesem Programmpaket nicht bei."));
        // Centred in the area.
        const QPoint mitte = hinweis->mapTo(seite, hinweis->rect().center());
        EXPECT_NEAR(mitte.x(), seite->width() / 2, 2);
        EXPECT_NEAR(mitte.y(), seite->height() / 2, 40);
        rendere(*f, QStringLiteral("handbuch-fehlt-") + sprache);
    }
}

TEST(HandbuchSeite, EigenesHandbuchWirdGezeigt) {
    for (const char* sprache : {"de", "en"}) {
        EinstellStand st;
        st.optionen->setzeSprache(sprache);
        auto f = oeffne(st, "handbuch");
        auto* seite = dynamic_cast<HandbuchSeite*>(f->seitenAnsicht());
        ASSERT_NE(seite, nullptr);
        ASSERT_NE(seite->web(), nullptr);
        // The plain text holds no markup, so the words are looked for only in what a reader sees.
        const QString text = seite->web()->toPlainText();
        EXPECT_TRUE(text.contains(std::string(sprache) == "en" ? QStringLiteral("Manual")
                                                               : QStringLiteral("Handbuch")));
        // contains() respects case and also finds parts of words: "Machen" in the German manual
        // would already fail here.
        EXPECT_FALSE(text.contains(QStringLiteral("Mac")));
        rendere(*f, QStringLiteral("handbuch-") + sprache);
    }
}

TEST(HandbuchSeite, BilderUndSeitenNurAusDemEigenenOrdner) {
    EinstellStand st;
    const auto ordner = st.ordner / "handbuch";
    QImage bild(4, 4, QImage::Format_ARGB32);
    bild.fill(Qt::red);
    std::filesystem::create_directories(ordner);
    bild.save(QString::fromStdString((ordner / "bild.png").string()));
    // The same picture is saved inside and outside the manual's folder. Both files are readable,
    // so only the place can explain why one is refused.
    bild.save(QString::fromStdString((st.ordner / "draussen.png").string()));
    schreibe(ordner / "Handbuch.html", "<p><img src=\"bild.png\"><img src=\"../draussen.png\"></p>"
                                       "<a href=\"zwei.html\">zwei</a> <a href=\"../fremd.html\">fremd</a>");
    schreibe(ordner / "zwei.html", "<p>Seite zwei</p>");
    schreibe(st.ordner / "fremd.html", "<p>fremd</p>");
    auto f = oeffneHandbuch(st, ordner);
    HandbuchWeb* web = handbuchWeb(*f);
    ASSERT_NE(web, nullptr);
    // A refused resource comes back as an invalid QVariant. The outside picture is asked for
    // twice, by a relative path that climbs out of the folder and by its full file address,
    // because both ways have to be closed.
    EXPECT_TRUE(web->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("bild.png"))).isValid());
    EXPECT_FALSE(
        web->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("../draussen.png"))).isValid());
    EXPECT_FALSE(web->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(QString::fromStdString(
                                                                     (st.ordner / "draussen.png").string())))
                     .isValid());
    EXPECT_FALSE(web->erlaubt(QUrl(QStringLiteral("https://example.org/"))));
    // Links: outside the folder nothing happens; inside the page is followed.
    emit web->anchorClicked(QUrl(QStringLiteral("../fremd.html")));
    EXPECT_FALSE(web->toPlainText().contains(QStringLiteral("fremd\n")) &&
                 web->source().fileName() == QStringLiteral("fremd.html"));
    EXPECT_EQ(web->source().fileName(), QStringLiteral("Handbuch.html"));
    // The relative link is resolved within the manual's folder, so a second page there can be
    // reached.
    emit web->anchorClicked(QUrl(QStringLiteral("zwei.html")));
    EXPECT_EQ(web->source().fileName(), QStringLiteral("zwei.html"));
    EXPECT_TRUE(web->toPlainText().contains(QStringLiteral("Seite zwei")));
}

// Web links open in the user's browser; the page itself never leaves its
// folder, and other kinds of links do nothing.
TEST(HandbuchSeite, WebLinksOeffnenImBrowser) {
    EinstellStand st;
    const auto ordner = st.ordner / "handbuch";
    schreibe(ordner / "Handbuch.html", "<p>Handbuch <a href=\"https://example.org/hilfe\">Netz</a></p>");
    auto f = oeffneHandbuch(st, ordner);
    HandbuchWeb* web = handbuchWeb(*f);
    ASSERT_NE(web, nullptr);
    std::vector<QUrl> geoeffnet;
    // The recorder takes the browser's place, so no real one starts, and the test can count and
    // compare the addresses handed over.
    web->setzeBrowser([&](const QUrl& u) { geoeffnet.push_back(u); });
    struct Fall {
        const char* link;
        bool browser;
    };
    // The accepted links show that query and fragment are kept and that the scheme may be in
    // capitals, which QUrl turns into small letters. Among the refused ones is an http link
    // without a host: the right scheme alone is not enough.
    for (const auto& fall :
         {Fall{"https://example.org/hilfe", true}, Fall{"http://example.org/a?b=c#d", true},
          Fall{"HTTPS://example.org/", true}, Fall{"file:///etc/passwd", false},
          Fall{"mailto:hilfe@example.org", false}, Fall{"javascript:alert(1)", false},
          Fall{"ftp://example.org/x", false}, Fall{"http:///ohne-host", false}}) {
        // Emptied for each link, so the size counts only the current click.
        geoeffnet.clear();
        emit web->anchorClicked(QUrl(QString::fromUtf8(fall.link)));
        EXPECT_EQ(geoeffnet.size(), fall.browser ? 1u : 0u) << fall.link;
        // A failed EXPECT does not end the test, so the list is checked again before its first
        // entry is read.
        if (fall.browser && !geoeffnet.empty()) {
            EXPECT_EQ(geoeffnet[0], QUrl(QString::fromUtf8(fall.link)));
        }
        // The manual has to stay on its page whether the link went to the browser or was ignored.
        EXPECT_EQ(web->source().fileName(), QStringLiteral("Handbuch.html")) << fall.link;
        EXPECT_TRUE(web->toPlainText().contains(QStringLiteral("Handbuch"))) << fall.link;
    }
    // Nothing from the web is loaded into the page.
    EXPECT_FALSE(
        web->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("https://example.org/b.png")))
            .isValid());
}
