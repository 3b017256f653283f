/*
 * Opens the settings window on its general page, clicks choices, switches and colour swatches, and
 * compares what they show with the options or hooks behind them. Allgemein joins an EinstellStand
 * with a window and keeps a pointer to the current page. Clicks go in through klicke or tippe, and
 * results are read back from the options object, the recorded hook calls or the widgets' own
 * state. Since the page can be rebuilt, as after a language change, the page pointer has to be
 * fetched anew before widgets are looked up again.
 */
#include "EinstellStand.h"

#include "main/einstellfenster/AllgemeinSeite.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchalter.h"

#include <QScrollArea>
#include <gtest/gtest.h>

namespace {

// The window is declared after st and is therefore destroyed first, while the controller, options
// and hooks it was given still exist.
struct Allgemein {
    EinstellStand st;
    std::unique_ptr<SoundEinstellungenAnsicht> fenster;
    AllgemeinSeite* seite = nullptr;

    Allgemein() { oeffnen(); }
    // Can be called again after a hook in st.u has changed. The new window is built before the
    // assignment destroys the old one, and the page pointer must then be replaced because the old
    // page goes with its window. The cast gives null when another page is showing.
    void oeffnen() {
        fenster = std::make_unique<SoundEinstellungenAnsicht>(st.u);
        fenster->show();
        weiter();
        seite = dynamic_cast<AllgemeinSeite*>(fenster->seitenAnsicht());
    }
    // The choices in page order: language, background, size, tray symbol.
    Wahl* wahl(int i) const { return alle<Wahl>(seite).at(std::size_t(i)); }
    // The switches in page order: login, level display, taskbar icon, on top.
    SSchalter* schalter(int i) const { return alle<SSchalter>(seite).at(std::size_t(i)); }
    // A change of language builds the page again.
    void tippe(Wahl* w, int i) {
        // The widget w is used before the event loop runs and not after, since a rebuild may
        // delete it. Callers should ask wahl() again instead of keeping the pointer they passed
        // in.
        klicke(w, w->kapsel(i).center());
        weiter();
        seite = dynamic_cast<AllgemeinSeite*>(fenster->seitenAnsicht());
    }
};

} // namespace

TEST(AllgemeinSeite, WahlenSchreibenIhreOptionen) {
    Allgemein a;
    ASSERT_NE(a.seite, nullptr);
    ASSERT_EQ(alle<Wahl>(a.seite).size(), 4u);
    struct Fall {
        int wahl, kapsel;
        std::function<std::string(const SoundOptionen&)> lesen;
        const char* erwartet;
    };
    // Order matters here. For background and size the last row decides what the file check below
    // finds, so "nacht" and "gross" remain. The fixture starts in "de", so choosing "system" first
    // makes the final "de" row a real change.
    const Fall faelle[] = {
        {1, 0, [](const SoundOptionen& o) { return o.hintergrund(); }, "schwarz"},
        {1, 2, [](const SoundOptionen& o) { return o.hintergrund(); }, "nacht"},
        {2, 0, [](const SoundOptionen& o) { return o.groesse(); }, "kompakt"},
        {2, 2, [](const SoundOptionen& o) { return o.groesse(); }, "gross"},
        {3, 1, [](const SoundOptionen& o) { return o.symbolStil(); }, "einfarbig"},
        {0, 0, [](const SoundOptionen& o) { return o.sprache(); }, "system"},
        {0, 1, [](const SoundOptionen& o) { return o.sprache(); }, "de"},
    };
    for (const auto& f : faelle) {
        // The choice is looked up once for the tap and again for the check below, because the tap
        // may have replaced the page.
        a.tippe(a.wahl(f.wahl), f.kapsel);
        EXPECT_EQ(f.lesen(*a.st.optionen), f.erwartet);
        EXPECT_EQ(a.wahl(f.wahl)->gewaehlt(), f.kapsel) << f.erwartet;
    }
    // Stored in the options file at once.
    VorgabenSpeicher nochmal(a.st.ordner / "vorgaben.json");
    // A second store opened on the same path finds the values while the first store is still
    // alive, so the write did not wait for its destruction.
    EXPECT_EQ(nochmal.text("o.hintergrund"), std::optional<std::string>("nacht"));
    EXPECT_EQ(nochmal.text("o.groesse"), std::optional<std::string>("gross"));
}

TEST(AllgemeinSeite, SchalterSchreibenIhreOptionenUndFolgenAenderungenVonAussen) {
    Allgemein a;
    auto& o = *a.st.optionen;
    struct Fall {
        int schalter;
        std::function<bool()> lesen;
        std::function<void(bool)> vonAussen;
    };
    // Switch 0 is absent because login start goes through the environment's hooks and not through
    // SoundOptionen; a separate test covers it.
    const Fall faelle[] = {
        {1, [&] { return o.pegelAnzeige(); }, [&](bool w) { o.setzePegelAnzeige(w); }},
        {2, [&] { return o.dockSymbol(); }, [&](bool w) { o.setzeDockSymbol(w); }},
        {3, [&] { return o.fensterOben(); }, [&](bool w) { o.setzeFensterOben(w); }},
    };
    // Each row works from whatever value it finds. If an option starts as false, the clicks take
    // it to true and back to false, then the outside change sets true and the switch must stand at
    // 1.0.
    for (const auto& f : faelle) {
        const bool vorher = f.lesen();
        klicke(a.schalter(f.schalter));
        EXPECT_EQ(f.lesen(), !vorher) << f.schalter;
        klicke(a.schalter(f.schalter));
        EXPECT_EQ(f.lesen(), vorher) << f.schalter;
        // A change made elsewhere moves the switch.
        f.vonAussen(!vorher);
        weiter();
        // Painting the window once brings the switch up to date before its position is read; an
        // exact end position is expected, not one in between.
        a.fenster->grab();
        EXPECT_DOUBLE_EQ(a.schalter(f.schalter)->lage(), vorher ? 0.0 : 1.0) << f.schalter;
    }
}

TEST(AllgemeinSeite, AkzentfelderWaehlenUndZeigenDieAkzentfarbe) {
    Allgemein a;
    auto* felder = erstes<Farbfelder>(a.seite);
    ASSERT_NE(felder, nullptr);
    EXPECT_EQ(felder->gewaehlt(), 0); // "feuer" by default
    const char* namen[] = {"feuer", "eis", "violett", "gruen", "gold"};
    // Runs from 4 down to 0 so that the first click leaves the default swatch 0. Starting at 0
    // would click the swatch already selected and prove nothing about writing.
    for (int i = 4; i >= 0; --i) {
        klicke(felder, felder->feld(i).center());
        EXPECT_EQ(a.st.optionen->akzent(), namen[i]);
        EXPECT_EQ(felder->gewaehlt(), i);
    }
    // A stored accent of another name selects no swatch; a tap replaces it.
    a.st.optionen->setzeAkzent("rosa");
    // Read without a turn of the event loop in between, so the swatches have to reflect the stored
    // accent immediately.
    EXPECT_EQ(felder->gewaehlt(), -1);
    klicke(felder, felder->feld(3).center());
    EXPECT_EQ(a.st.optionen->akzent(), "gruen");
}

TEST(AllgemeinSeite, UnbekannterWertZeigtKeineWahlUndEinTippErsetztIhn) {
    Allgemein a;
    a.st.optionen->setzeGroesse("riesig");
    weiter();
    // The value "riesig" matches no capsule, so the index is -1 and not a fallback such as
    // "normal". The tap on capsule 1 then overwrites the unknown value.
    EXPECT_EQ(a.wahl(2)->gewaehlt(), -1);
    a.tippe(a.wahl(2), 1);
    EXPECT_EQ(a.st.optionen->groesse(), "normal");
}

TEST(AllgemeinSeite, AnmeldeschalterZeigtDenEchtenZustand) {
    Allgemein a;
    EXPECT_FALSE(a.seite->anmeldung());
    // Switching on where the entry cannot be written: the switch shows the
    // entry's state, off.
    klicke(a.schalter(0));
    // The request reached the hook even though the hook left systemAnmeldung at false. That
    // separates a refused attempt from a click that did nothing.
    EXPECT_EQ(a.st.anmeldungGesetzt, std::vector<bool>{true});
    EXPECT_FALSE(a.seite->anmeldung());
    weiter();
    EXPECT_LT(a.schalter(0)->lage(), 0.5);
    // Where it can be written the switch turns on and off with the entry.
    a.st.anmeldungGelingt = true;
    klicke(a.schalter(0));
    EXPECT_TRUE(a.st.systemAnmeldung);
    EXPECT_TRUE(a.seite->anmeldung());
    klicke(a.schalter(0));
    EXPECT_FALSE(a.st.systemAnmeldung);
    EXPECT_FALSE(a.seite->anmeldung());
    // The record covers the whole test: the refused true, the accepted true, then false.
    EXPECT_EQ(a.st.anmeldungGesetzt, (std::vector<bool>{true, true, false}));
    // A change made elsewhere shows when the page is built again.
    a.st.systemAnmeldung = true;
    // Leaving for another page and returning forces a new build, which asks the login hook again.
    // The old page pointer must not be used between the two changes.
    a.fenster->zeigeSeite(SEinstellSeite::klang);
    weiter();
    a.fenster->zeigeSeite(SEinstellSeite::allgemein);
    weiter();
    a.seite = dynamic_cast<AllgemeinSeite*>(a.fenster->seitenAnsicht());
    ASSERT_NE(a.seite, nullptr);
    EXPECT_TRUE(a.seite->anmeldung());
}

TEST(AllgemeinSeite, SpracheBeschriftetSeiteUndLeisteNeu) {
    Allgemein a;
    rendere(*a.fenster, QStringLiteral("allgemein-de"));
    // Searches from the window and not from the page, so the side bar's labels count too and the
    // lambda stays usable after the page has been rebuilt.
    auto titelTexte = [&] {
        QStringList t;
        for (auto* s : alle<SText>(a.fenster.get()))
            t << s->text();
        return t;
    };
    EXPECT_TRUE(titelTexte().contains(QStringLiteral("Beim Anmelden starten")));
    a.tippe(a.wahl(0), 2); // English
    EXPECT_EQ(a.st.optionen->sprache(), "en");
    weiter();
    const QStringList englisch = titelTexte();
    // T is called after the switch and so returns the text for the current language. The
    // inequality below makes sure this label really has a translation that differs from its German
    // key.
    EXPECT_TRUE(englisch.contains(QString::fromStdString(T("Beim Anmelden starten"))));
    EXPECT_FALSE(englisch.contains(QStringLiteral("Beim Anmelden starten")));
    EXPECT_NE(T("Beim Anmelden starten"), "Beim Anmelden starten");
    // Still the same page, built in the new language.
    EXPECT_EQ(a.fenster->seite(), SEinstellSeite::allgemein);
    a.seite = dynamic_cast<AllgemeinSeite*>(a.fenster->seitenAnsicht());
    ASSERT_NE(a.seite, nullptr);
    rendere(*a.fenster, QStringLiteral("allgemein-en"));
    a.tippe(a.wahl(0), 1);
    weiter();
    EXPECT_TRUE(titelTexte().contains(QStringLiteral("Beim Anmelden starten")));
}

// Where the program cannot register (a build folder or another copy), the
// line under the switch says why, in both languages; otherwise it says what
// the switch does.
TEST(AllgemeinSeite, AnmeldeschalterSagtWarumErAusBleibt) {
    const QString warum = QStringLiteral("Geht nur mit einem installierten Kalvero; dieses läuft aus dem "
                                         "Build-Ordner oder einer anderen Kopie.");
    const QString wozu = QStringLiteral("Kalvero ist dann immer im Infobereich da.");
    for (const bool moeglich : {true, false}) {
        Allgemein a;
        // The constructor has already opened a window with the earlier environment, so the hook is
        // set first and the window opened again to build a page that uses it.
        a.st.u.anmeldungMoeglich = [moeglich] { return moeglich; };
        a.oeffnen();
        // Reads a.seite at each call, so it follows the new page pointer that tippe stores after
        // the language change.
        auto texte = [&] {
            QStringList t;
            for (auto* s : alle<SText>(a.seite))
                t << s->text();
            return t;
        };
        EXPECT_EQ(texte().contains(warum), !moeglich) << moeglich;
        EXPECT_EQ(texte().contains(wozu), moeglich) << moeglich;
        // The explanation exists only in the case where registering is impossible, so the English
        // half is skipped for the other one.
        if (moeglich) continue;
        rendere(*a.fenster, QStringLiteral("allgemein-nicht-installiert-de"));
        a.tippe(a.wahl(0), 2); // English
        weiter();
        const QStringList englisch = texte();
        EXPECT_TRUE(englisch.contains(
            QStringLiteral("Only works with an installed Kalvero; this one runs from the build folder or "
                           "another copy.")))
            << englisch.join(" | ").toStdString();
        EXPECT_FALSE(englisch.contains(warum));
        rendere(*a.fenster, QStringLiteral("allgemein-nicht-installiert-en"));
        a.tippe(a.wahl(0), 1);
    }
}
