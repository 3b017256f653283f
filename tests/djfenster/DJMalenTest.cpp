// What the DJ window repaints on a change of the model: nothing when what it
// shows stays the same, and while a deck plays only the parts that move.
#include "main/djfenster/DJPlayerAnsicht.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/einstellungen/SoundSprache.h"
#include "tests/djwidgets/DJModellStand.h"
#include "tests/hilfe/BildHilfe.h"
#include "tests/hilfe/MalZaehler.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <array>
#include <set>
#include <string>

using djtest::ModellStand;

namespace {

void zweiDecks(SoundDJPlayer& m, bool spielt) {
    m.decks.aendere([spielt](auto& a) {
        for (int d = 0; d < 2; ++d) {
            auto& deck = a[std::size_t(d)];
            deck.geladen = true;
            deck.spielt = spielt;
            deck.titel = d == 0 ? "Küstenlicht" : "Nachtfalter";
            deck.bpm = deck.bpmOriginal = d == 0 ? 127.6 : 124;
            deck.raster = true;
            deck.sicher = true;
            deck.periode = 60 / deck.bpm;
            deck.dauer = 198;
            deck.position = 61;
            deck.rest = 137;
            deck.welleMin.assign(400, -0.4f);
            deck.welleMax.assign(400, 0.5f);
            deck.tempoFaktor = 1;
        }
    });
}

// The classes that painted, without the counts.
std::set<std::string> klassen(const testhilfe::MalZaehler& z) {
    std::set<std::string> k;
    const std::string wer = z.wer();
    for (std::size_t a = 0; a < wer.size();) {
        const std::size_t e = wer.find(" ×", a);
        if (e == std::string::npos) break;
        k.insert(wer.substr(a, e - a));
        a = wer.find("  ", e);
        if (a == std::string::npos) break;
        a += 2;
    }
    return k;
}

} // namespace

TEST(DJPlayerAnsicht, GleicherStandMaltNichtsSpielMaltWasSichBewegt) {
    ModellStand s("malen");
    SoundDJPlayer& m = *s.m;
    zweiDecks(m, false);
    DJPlayerAnsicht a(m);
    a.resize(1900, 1000);
    a.show();
    s.ruhen();

    testhilfe::MalZaehler z(a);
    // Notified with every value as it was: the window's picture stays.
    for (int i = 0; i < 5; ++i) {
        m.decks.aendere([](auto&) {});
        m.pegel = std::array<float, 2>{0, 0};
        s.ruhen();
    }
    EXPECT_EQ(z.anzahl(), 0) << z.wer();

    // Deck A plays on: its platter turns, its waveforms scroll, its time counts.
    zweiDecks(m, true);
    s.ruhen();
    z.nullen();
    for (int i = 1; i <= 5; ++i) {
        m.decks.aendere([i](auto& d) {
            d[0].position = 61 + 0.05 * i;
            d[0].rest = 137 - 0.05 * i;
        });
        m.winkel.aendere([](auto& w) { w[0] += 7; });
        s.ruhen();
    }
    EXPECT_GT(z.anzahl(), 0);
    const auto k = klassen(z);
    EXPECT_TRUE(k.count("SDJWelleZoom")) << z.wer();
    // Nothing that stands still is drawn again: not the faders, the sliders,
    // the rows of performance buttons, the header or the play lists (what
    // lies behind a moving part is, only there).
    for (const char* still : {"SDJFader", "SDJFaderBank", "SSchieber", "SDJStellenZeile", "SDJDeckReihe",
                              "DJPlayerKopf", "DJPlayerListe", "SDJPegelSenkrecht", "SDJCountdownRing"})
        EXPECT_FALSE(k.count(still)) << still << " in " << z.wer();

    // What is on screen after the partial repaints is the whole window drawn afresh.
    m.decks.aendere([](auto& d) { d[0].spielt = false; });
    s.ruhen();
    const QImage schirm = QGuiApplication::primaryScreen()->grabWindow(a.winId()).toImage().convertToFormat(
        QImage::Format_RGB32);
    const QImage frisch = a.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(schirm.size(), frisch.size());
    EXPECT_TRUE(schirm == frisch) << "the screen shows a stale part";
}

// Both decks playing, in both languages at 1280 × 800 and 1920 × 1080: a
// level that lights the meters' same rows repaints none of them, one that
// lights others repaints them; after many partial repaints (platters, close
// ups, meters, buttons on the close-ups, the backgrounds beneath in bands)
// the screen shows the window drawn afresh. The screens are kept to look at.
TEST(DJPlayerAnsicht, ZweiDecksAufDemSchirmWieFrischGemalt) {
    for (const char* sprache : {"de", "en"}) {
        SoundSprache::setzeAktuell(sprache);
        for (const QSize groesse : {QSize(1280, 800), QSize(1920, 1080)}) {
            const QString name = QString("dj-zwei-decks-%1-%2").arg(groesse.width()).arg(sprache);
            ModellStand s("malen-zwei");
            SoundDJPlayer& m = *s.m;
            zweiDecks(m, true);
            m.pegel = std::array<float, 2>{0.1f, 0.2f};
            DJPlayerAnsicht a(m);
            a.resize(groesse);
            a.show();
            s.ruhen();

            testhilfe::MalZaehler z(a);
            m.pegel = std::array<float, 2>{0.1001f, 0.2001f};
            s.ruhen();
            EXPECT_FALSE(klassen(z).count("SDJPegelSenkrecht")) << name.toStdString() << ": " << z.wer();
            z.nullen();
            m.pegel = std::array<float, 2>{0.5f, 0.05f};
            s.ruhen();
            EXPECT_TRUE(klassen(z).count("SDJPegelSenkrecht")) << name.toStdString() << ": " << z.wer();

            for (int i = 1; i <= 8; ++i) {
                m.decks.aendere([i](auto& d) {
                    for (auto& deck : d) {
                        deck.position = 61 + 0.05 * i;
                        deck.rest = 137 - 0.05 * i;
                        deck.schlagPhase = 0.125 * i;
                    }
                });
                m.winkel.aendere([](auto& w) {
                    w[0] += 7;
                    w[1] += 9;
                });
                m.pegel = std::array<float, 2>{0.05f * float(i), 0.6f - 0.05f * float(i)};
                s.ruhen();
            }
            const QImage schirm =
                QGuiApplication::primaryScreen()->grabWindow(a.winId()).toImage().convertToFormat(
                    QImage::Format_RGB32);
            const QImage frisch = a.grab().toImage().convertToFormat(QImage::Format_RGB32);
            testhilfe::behalte(schirm, "djfenster-bilder", name);
            ASSERT_EQ(schirm.size(), frisch.size()) << name.toStdString();
            EXPECT_TRUE(schirm == frisch) << name.toStdString() << ": the screen shows a stale part";
        }
    }
    SoundSprache::setzeAktuell("system");
}
