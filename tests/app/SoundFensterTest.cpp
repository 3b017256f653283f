// The window registry: one window per kind, reused where it is; closing
// only hides; kinds without a view are ignored; the main window's level.
#include "main/app/SoundFenster.h"
#include "main/einstellfenster/SEinstellUmgebung.h"
#include "main/einstellfenster/SoundEinstellungenAnsicht.h"
#include "main/einstellungen/SoundOptionen.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// The build counter and the pointer comparison work together: a second showing that built a new
// window would raise the counter to 2, and one that swapped the widget would change the pointer.
TEST(SoundFenster, EinFensterJeArtAmAltenPlatz) {
    // The registry is reached through static calls and outlives a single test, so each test here
    // starts by emptying it and ends by removing its builders and emptying it again.
    SoundFenster::allesVergessen();
    int gebaut = 0;
    SoundFenster::setzeBau(SoundFenster::Art::haupt, [&gebaut] {
        ++gebaut;
        auto* w = new QWidget;
        // The builder sets only a minimum size; the equal maximum checked below has to come from
        // the registry.
        w->setMinimumSize(400, 300);
        return w;
    });
    SoundFenster::zeigen(SoundFenster::Art::haupt);
    QWidget* w = SoundFenster::fenster(SoundFenster::Art::haupt);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Kalvero");
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    // Not resizable.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    // Centred in the free area of the screen.
    const QRect frei = QGuiApplication::primaryScreen()->availableGeometry();
    // One pixel of slack is needed because QRect::center() works in whole numbers: a width of 400
    // starting at x = 0 gives 199, a width of 401 gives 200. Only the horizontal position is
    // checked.
    EXPECT_LE(std::abs(w->geometry().center().x() - frei.center().x()), 1);

    // Moving away from the centre makes the later position check meaningful, since a window
    // centred anew on the second showing would not be at this place.
    w->move(w->x() + 30, w->y() + 20);
    const QPoint platz = w->pos();
    // The widget must survive closing, because the raw pointer w is still used afterwards.
    w->close();
    EXPECT_FALSE(w->isVisible());
    SoundFenster::zeigen(SoundFenster::Art::haupt);
    EXPECT_EQ(SoundFenster::fenster(SoundFenster::Art::haupt), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->pos(), platz);
    EXPECT_EQ(gebaut, 1);

    // The builder holds a reference to the local counter, so it must not stay registered after
    // this test returns.
    SoundFenster::setzeBau(SoundFenster::Art::haupt, nullptr);
    SoundFenster::allesVergessen();
}

TEST(SoundFenster, ArtenOhneAnsichtWerdenUebergangen) {
    SoundFenster::allesVergessen();
    // Art::ueber is not in this list: the title test below gets a window for it without setting a
    // builder.
    for (auto art : {SoundFenster::Art::einstellungen, SoundFenster::Art::update,
                     SoundFenster::Art::mischpult, SoundFenster::Art::kaffee}) {
        SoundFenster::zeigen(art);
        EXPECT_EQ(SoundFenster::fenster(art), nullptr) << SoundFenster::schluessel(art);
    }
    // The manual command goes through the settings kind, so without a builder for it no window may
    // appear here either.
    SoundFenster::handbuchOeffnen();
    EXPECT_EQ(SoundFenster::fenster(SoundFenster::Art::einstellungen), nullptr);
}

TEST(SoundFenster, ImmerObenNurFuersHauptfenster) {
    SoundFenster::allesVergessen();
    // The options object is shared, so the earlier value is kept and written back at the end.
    auto& o = SoundOptionen::gemeinsam();
    const bool vorher = o.fensterOben();
    // Before the main window exists nothing happens; creating it does not apply the option.
    SoundFenster::obenAnwenden();
    SoundFenster::setzeBau(SoundFenster::Art::haupt, [] { return new QWidget; });
    // The option is switched on before the first showing; otherwise the missing flag checked below
    // would not prove that creation ignores it.
    o.setzeFensterOben(true);
    SoundFenster::zeigen(SoundFenster::Art::haupt);
    QWidget* w = SoundFenster::fenster(SoundFenster::Art::haupt);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    SoundFenster::obenAnwenden();
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a widget when its window flags change, so the window has to be shown again after
    // the switch.
    EXPECT_TRUE(w->isVisible());
    o.setzeFensterOben(false);
    SoundFenster::obenAnwenden();
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    o.setzeFensterOben(vorher);
    SoundFenster::setzeBau(SoundFenster::Art::haupt, nullptr);
    SoundFenster::allesVergessen();
}

// Window titles follow the language option: the settings window opened in
// German reads "Kalvero – Einstellungen" and, once the option says English,
// its English title; the other kinds alike, the main window's name stays.
TEST(SoundFenster, TitelFolgenDerSprachoption) {
    SoundFenster::allesVergessen();
    auto& o = SoundOptionen::gemeinsam();
    const std::string vorher = o.sprache();
    o.setzeSprache("de");
    SEinstellUmgebung u;
    u.handbuchOrdner = QStringLiteral("/gibt/es/nicht");
    SoundFenster::setzeBau(SoundFenster::Art::einstellungen,
                           [&u] { return new SoundEinstellungenAnsicht(u); });
    using A = SoundFenster::Art;
    // Art::ueber is left out because it needs no builder here; the settings kind has its own
    // above.
    const A andere[] = {A::haupt, A::update, A::mischpult, A::kaffee};
    for (A art : andere)
        SoundFenster::setzeBau(art, [] { return new QWidget; });
    // All windows are opened while the language is German and are not shown again later, so new
    // titles must reach windows that already exist.
    SoundFenster::zeigen(A::einstellungen);
    SoundFenster::zeigen(A::ueber);
    for (A art : andere)
        SoundFenster::zeigen(art);

    struct Fall {
        A art;
        const char* de;
        const char* en;
    };
    const Fall faelle[] = {
        {A::einstellungen, "Kalvero – Einstellungen", "Kalvero – Settings"},
        {A::ueber, "Über Kalvero", "About Kalvero"},
        {A::update, "Kalvero-Update", "Kalvero update"},
        {A::mischpult, "DJ-Mischpult", "DJ mixing desk"},
        {A::kaffee, "Kaffee spendieren", "Buy a coffee"},
        {A::haupt, "Kalvero", "Kalvero"},
    };
    // The placeholder text turns a missing window into a readable mismatch instead of a null
    // dereference.
    const auto titel = [](A art) {
        QWidget* w = SoundFenster::fenster(art);
        return w ? w->windowTitle().toStdString() : std::string("<kein Fenster>");
    };
    for (const auto& f : faelle)
        EXPECT_EQ(titel(f.art), f.de) << SoundFenster::schluessel(f.art);
    // No events are processed before the titles are read, so they must have changed by the time
    // setzeSprache returns.
    o.setzeSprache("en");
    for (const auto& f : faelle)
        EXPECT_EQ(titel(f.art), f.en) << SoundFenster::schluessel(f.art);
    // And back.
    o.setzeSprache("de");
    EXPECT_EQ(titel(A::einstellungen), "Kalvero – Einstellungen");

    o.setzeSprache(vorher);
    for (A art : {A::haupt, A::einstellungen, A::update, A::mischpult, A::kaffee})
        SoundFenster::setzeBau(art, nullptr);
    SoundFenster::allesVergessen();
}

// Every window but the main one closes on Escape and on Ctrl+W, also when
// the key reaches it through a focused field that has no use for it; the
// main window stays, and so does a window on any other key.
TEST(SoundFenster, EscapeUndStrgWSchliessenNebenfenster) {
    SoundFenster::allesVergessen();
    using A = SoundFenster::Art;
    for (A art : {A::haupt, A::einstellungen, A::update, A::mischpult, A::kaffee})
        SoundFenster::setzeBau(art, [] {
            auto* w = new QWidget;
            auto* l = new QVBoxLayout(w);
            l->addWidget(new QLineEdit(w));
            return w;
        });
    struct Fall {
        Qt::Key taste;
        Qt::KeyboardModifiers mod;
        bool schliesst;
    };
    // The last two rows pin the modifiers: W without Ctrl is ordinary typing, and Escape with
    // Shift must not count as Escape.
    const Fall faelle[] = {{Qt::Key_Escape, Qt::NoModifier, true},
                           {Qt::Key_W, Qt::ControlModifier, true},
                           {Qt::Key_W, Qt::NoModifier, false},
                           {Qt::Key_Escape, Qt::ShiftModifier, false}};
    for (A art : {A::einstellungen, A::ueber, A::update, A::mischpult, A::kaffee, A::haupt})
        for (const auto& f : faelle)
            for (bool imFeld : {false, true}) {
                // The previous round may have hidden the window, so each round shows it again
                // before sending its key.
                SoundFenster::zeigen(art);
                QWidget* w = SoundFenster::fenster(art);
                ASSERT_NE(w, nullptr);
                ASSERT_TRUE(w->isVisible());
                QWidget* ziel = w;
                // A window without a QLineEdit receives the key directly in both rounds.
                if (auto* feld = w->findChild<QLineEdit*>(); feld && imFeld) {
                    feld->setFocus();
                    ziel = feld;
                }
                // The key goes to the field itself; Qt passes a key event that a widget ignores on
                // to its parent, which is how it can reach the window.
                QTest::keyClick(ziel, f.taste, f.mod);
                // Escape on Art::kaffee gives true, while the same key on Art::haupt gives false.
                const bool erwartet = f.schliesst && art != A::haupt;
                EXPECT_EQ(!w->isVisible(), erwartet)
                    << SoundFenster::schluessel(art) << " " << f.taste << (imFeld ? " im Feld" : "");
            }
    for (A art : {A::haupt, A::einstellungen, A::update, A::mischpult, A::kaffee})
        SoundFenster::setzeBau(art, nullptr);
    SoundFenster::allesVergessen();
}
