#include "main/djwidgets/SDJAufbauReihe.h"
#include "main/djwidgets/SDJBedienung.h"
#include "main/djwidgets/SDJDeckReihe.h"
#include "main/djwidgets/SDJFader.h"
#include "main/djwidgets/SDJFaderBank.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/djwidgets/SDJSkala.h"
#include "main/ki/SKIKonfig.h"
#include "main/ki/SKIModell.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchieber.h"
#include "main/player/SPlayerMischer.h"
#include "tests/djwidgets/DJModellStand.h"
#include "tests/djwidgets/DJWidgetsTestHilfe.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

using djtest::ModellStand;

namespace {

// Registered operations that record their calls and act on the model's fields.
struct Bedienung {
    std::vector<std::string> aufrufe;
    std::optional<int> quelle;
    bool modell = true;
    Bedienung() {
        auto& b = SDJBedienung::gemeinsam();
        b.aufbauUmschalten = [this](SoundDJPlayer& m, SDJAufbauArt a) {
            aufrufe.push_back("aufbau " + std::string(SDJAufbauArten::rawValue(a)));
            m.aufbauArt = int(a);
            m.aufbauLaeuft = true;
        };
        b.vorhoerenUmschalten = [this](SoundDJPlayer& m, int d) {
            aufrufe.push_back("vorhoeren " + std::to_string(d));
            m.vorhoerDeck = d;
        };
        b.gesangUmschalten = [this](SoundDJPlayer&, int von) {
            aufrufe.push_back("gesang " + std::to_string(von));
        };
        b.stemEffektUmschalten = [this](SoundDJPlayer&, SDJStemEffekt e, std::optional<int> d) {
            aufrufe.push_back("stem " + std::to_string(int(e)) + " " + std::to_string(d.value_or(-1)));
        };
        b.gesangQuelle = [this](const SoundDJPlayer&) { return quelle; };
        b.stemsMoeglich = [this](const SoundDJPlayer&) { return modell; };
    }
    ~Bedienung() { SDJBedienung::gemeinsam() = {}; }
};

void laden(SoundDJPlayer& m, int d) {
    m.decks.aendere([d](auto& a) {
        a[std::size_t(d)].geladen = true;
        a[std::size_t(d)].titel = "Probe";
    });
}

} // namespace

TEST(SDJAufbauReihe, LeuchtetNurDieLaufendeArt) {
    ModellStand s("aufbau");
    Bedienung b;
    SDJAufbauReihe r(*s.m, 80);
    r.resize(r.sizeHint());
    r.show();
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(r.leuchtet(i));
        EXPECT_FALSE(r.knopf(i)->aussehen().marke);
        EXPECT_EQ(r.knopf(i)->aussehen().schrift, QColor(Qt::white));
        EXPECT_EQ(r.knopf(i)->width(), 80);
    }
    EXPECT_EQ(r.knopf(2)->aussehen().text, "Sog");
    EXPECT_EQ(r.knopf(5)->aussehen().text, "Trommelfeuer");
    EXPECT_EQ(r.knopf(5)->toolTip(),
              "Wie „Aufbau“, dazu Trommeln und Toms, die immer höher und schneller werden – "
              "dann der Einschlag.");
    r.knopf(2)->tippe();
    EXPECT_EQ(b.aufrufe.back(), "aufbau sog");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.knopf(i)->aussehen().marke, i == 2) << i;
    EXPECT_EQ(r.knopf(2)->aussehen().schrift, QColor(Qt::black));
    djtest::rendere(r, "aufbau-sog");
    // The kind stays after the end, but nothing is lit.
    s.m->aufbauLaeuft = false;
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(r.knopf(i)->aussehen().marke);
}

TEST(SDJAufbauReihe, OhneSchichtEineMeldung) {
    ModellStand s("aufbau-leer");
    SDJAufbauReihe r(*s.m);
    r.knopf(0)->tippe();
    EXPECT_EQ(s.m->meldung(), "Diese Funktion steht gerade nicht zur Verfügung.");
}

TEST(SDJDeckReihe, ZustaendeJeDeck) {
    ModellStand s("deckreihe");
    Bedienung b;
    SDJDeckReihe a(*s.m, 0), bb(*s.m, 1);
    a.resize(640, 40);
    bb.resize(640, 40);
    // Empty decks: dimmed and not reacting.
    EXPECT_TRUE(a.gedimmt());
    djtest::rendere(a, "deckreihe-leer");
    laden(*s.m, 0);
    laden(*s.m, 1);
    EXPECT_FALSE(a.gedimmt());
    EXPECT_EQ(a.gesang()->aussehen().text, "Gesang aus B");
    EXPECT_EQ(bb.gesang()->aussehen().text, "Gesang aus A");
    EXPECT_EQ(a.gesang()->toolTip(),
              "Der Gesang von B singt hier über der Musik von A. Nochmal drücken: alles wie vorher.");

    // Pre-listening deck B that the audience does not hear.
    s.m->mischer().setzeCueStumm(true);
    bb.kopfhoerer()->tippe();
    EXPECT_EQ(b.aufrufe.back(), "vorhoeren 1");
    EXPECT_EQ(bb.kopfhoerer()->aussehen().text, "DJ: nur du");
    EXPECT_EQ(bb.kopfhoerer()->aussehen().schrift, QColor(Qt::black));
    EXPECT_EQ(a.kopfhoerer()->aussehen().text, "DJ-Hören");
    s.m->mischer().setzeCueStumm(false);
    s.m->vorhoerDeck = 1;
    EXPECT_EQ(bb.kopfhoerer()->aussehen().text, "DJ hört mit");

    // Vocals of A over B light B's button in cyan.
    b.quelle = 0;
    s.m->vorhoerDeck = std::nullopt;
    EXPECT_TRUE(bb.gesang()->aussehen().fuellung == SDJFarbe::cyan());
    EXPECT_NE(a.gesang()->aussehen().fuellung, SDJFarbe::orange());
    a.gesang()->tippe();
    EXPECT_EQ(b.aufrufe.back(), "gesang 1");

    // A stem effect on deck A lights only A's button.
    s.m->stemEffekt = SDJStemStand{SDJStemEffekt::ohneGesang, 0, {1, 1, 1, 1}};
    EXPECT_TRUE(a.effekt(1)->aussehen().fuellung == SDJFarbe::orange());
    EXPECT_FALSE(bb.effekt(1)->aussehen().fuellung == SDJFarbe::cyan());
    bb.effekt(2)->tippe();
    EXPECT_EQ(b.aufrufe.back(), "stem 2 1");
    {
        const QImage bild = djtest::rendere(a, "deckreihe-a");
        // The lit button is filled with the deck colour.
        const QRect k = a.effekt(1)->geometry().translated(a.effekt(1)->parentWidget()->pos());
        const QColor mitte = djtest::mittel(bild, QRect(k.left() + 3, k.center().y() - 8, 4, 4));
        EXPECT_GT(mitte.red(), 200) << mitte.name().toStdString();
        EXPECT_GT(mitte.green(), 120) << mitte.name().toStdString();
    }

    // The vocal level text, rounded; the slider stops at 1.5.
    struct Fall {
        double laut;
        const char* text;
    };
    for (const Fall f :
         {Fall{0.755, "Gesang 76 %"}, {1.5, "Gesang 150 %"}, {1.0, "Gesang 100 %"}, {0, "Gesang 0 %"}})
        EXPECT_EQ(SDJDeckReihe::lautTitel(f.laut), QString(f.text));
    SSchieber& laut = *a.laut();
    djtest::druecken(laut, QPointF(laut.width() / 2.0, laut.height() / 2.0));
    djtest::ziehen(laut, QPointF(laut.width() + 200, laut.height() / 2.0));
    djtest::loslassen(laut, QPointF(laut.width() + 200, laut.height() / 2.0));
    EXPECT_DOUBLE_EQ(s.m->gesangLaut(), 1.5);
    EXPECT_EQ(a.lautText()->text(), "Gesang 150 %");
}

// The performance buttons of a deck in a low window: lower buttons in two
// rows, no room around the vocal level, and the owner's layout counts the
// lower row at once, before the event loop runs.
TEST(SDJDeckReihe, KnappSofortGezaehlt) {
    ModellStand s("deckreihe-knapp");
    Bedienung b;
    QWidget halter;
    auto* l = new QVBoxLayout(&halter);
    l->setContentsMargins(0, 0, 0, 0);
    auto* r = new SDJDeckReihe(*s.m, 0);
    l->addWidget(r);
    halter.resize(472, halter.sizeHint().height());
    halter.show();
    s.ruhen();
    ASSERT_TRUE(r->zweiZeilen());
    const int weit = halter.sizeHint().height();
    for (bool knapp : {true, false, true}) {
        SCOPED_TRACE(knapp);
        r->setzeKnapp(knapp);
        const int sofort = halter.sizeHint().height();
        halter.resize(472, sofort);
        s.ruhen();
        EXPECT_EQ(halter.sizeHint().height(), sofort);
        if (knapp) {
            EXPECT_LE(sofort, weit - 20);
        } else {
            EXPECT_EQ(sofort, weit);
        }
        for (SDJKnopf* k : {r->kopfhoerer(), r->gesang(), r->effekt(0), r->effekt(2)}) {
            EXPECT_EQ(k->height(), knapp ? 26 : 30);
            EXPECT_FALSE(k->gekuerzt()) << k->aussehen().text.toStdString();
        }
        for (auto* k : r->findChildren<QWidget*>())
            if (k->isVisible()) {
                EXPECT_TRUE(r->rect().contains(QRect(k->mapTo(r, QPoint(0, 0)), k->size())))
                    << k->metaObject()->className();
            }
    }
    djtest::rendere(halter, "deckreihe-knapp");
}

TEST(SDJFaderBank, BreiteUndSchrift) {
    struct Fall {
        double w, breite, schrift;
    };
    for (const Fall f : {Fall{400, 40, 9.5},
                         {1000, (1000 - 40) / 9.3, 12.5},
                         {2000, 110, 12.5},
                         {40 + 50 * 9.3, 50, 9.5},
                         {40 + 62 * 9.3, 62, 11},
                         {40 + 55 * 9.3, 55, 11}}) {
        EXPECT_NEAR(SDJFaderBank::faderBreite(f.w), f.breite, 1e-9) << f.w;
        EXPECT_DOUBLE_EQ(SDJFaderBank::schrift(SDJFaderBank::faderBreite(f.w)), f.schrift) << f.w;
    }
}

TEST(SDJFaderBank, FaderSchreibenInsModell) {
    ModellStand s("faderbank");
    Bedienung b;
    SDJFaderBank bank(*s.m, 1);
    bank.resize(900, bank.height());
    bank.show();
    EXPECT_EQ(bank.height(), 88 + 68);
    EXPECT_EQ(bank.spuren(), SDJFaderBank::Spuren::nichts);

    // The volume fader dragged to the bottom stores 0; its reset stores 1.
    SDJFader& laut = *bank.fader(4);
    const QRectF spur = laut.spurFeld();
    djtest::druecken(laut, spur.center());
    djtest::ziehen(laut, QPointF(spur.center().x(), spur.bottom() + 50));
    djtest::loslassen(laut, QPointF(spur.center().x(), spur.bottom() + 50));
    EXPECT_DOUBLE_EQ(s.m->kanalLaut()[1], 0);
    djtest::klick(laut, laut.ruheKnopf().center());
    EXPECT_DOUBLE_EQ(s.m->kanalLaut()[1], 1);
    EXPECT_EQ(laut.anzeige(10), "10");

    // A click above the bass knob raises the band by one step of the scale.
    SDJFader& bass = *bank.fader(0);
    djtest::klick(bass, QPointF(bass.spurFeld().center().x(), bass.spurFeld().top() + 2));
    EXPECT_DOUBLE_EQ(s.m->eq()[1][0], 0.6);
    EXPECT_DOUBLE_EQ(s.m->eq()[0][0], 0.5);

    // The automatic DJ moves the filter: the fader follows the value in effect, in yellow.
    s.m->reglerIst.aendere([](auto& r) { r[1][3] = 0.2; });
    EXPECT_TRUE(bank.fader(3)->driftet());
    EXPECT_DOUBLE_EQ(bank.fader(3)->gezeigt(), -3);
    EXPECT_DOUBLE_EQ(s.m->filter()[1], 0.5);
    s.m->pegel = {0.2f, 0.8f};
    djtest::rendere(bank, "faderbank-drift");
}

TEST(SDJFaderBank, SpurenAbschnitt) {
    ModellStand s("spuren");
    Bedienung b;
    b.modell = false;
    SDJFaderBank bank(*s.m, 0);
    bank.resize(1000, bank.height());
    bank.show();
    // Without the model the hint replaces the stem columns, even with stems.
    s.m->stemsBereit = {true, false};
    EXPECT_EQ(bank.spuren(), SDJFaderBank::Spuren::ohneModell);
    EXPECT_TRUE(bank.spurenText().startsWith("Für Stimme, Schlagzeug und Bass einzeln"));
    djtest::rendere(bank, "faderbank-ohne-modell");

    b.modell = true;
    s.m->stemsBereit = {false, false};
    s.m->stemFortschritt = {0.999, std::nullopt};
    EXPECT_EQ(bank.spuren(), SDJFaderBank::Spuren::trennt);
    EXPECT_EQ(bank.spurenText(), "Spuren werden getrennt … 99 %");
    s.m->stemFortschritt = {0.374, std::nullopt};
    EXPECT_EQ(bank.spurenText(), "Spuren werden getrennt … 37 %");
    djtest::rendere(bank, "faderbank-trennt");

    s.m->stemsBereit = {true, false};
    ASSERT_EQ(bank.spuren(), SDJFaderBank::Spuren::bereit);
    ASSERT_NE(bank.stemFader(3), nullptr);
    // A stem fader dragged to the top stores 1.5; its reset 1.
    SDJFader& stimme = *bank.stemFader(3);
    EXPECT_EQ(stimme.anzeige(1), "100 %");
    djtest::druecken(stimme, stimme.spurFeld().center());
    djtest::ziehen(stimme, QPointF(stimme.spurFeld().center().x(), -100));
    djtest::loslassen(stimme, QPointF(stimme.spurFeld().center().x(), -100));
    EXPECT_FLOAT_EQ(s.m->stemGain()[0][3], 1.5f);
    djtest::klick(stimme, stimme.ruheKnopf().center());
    EXPECT_FLOAT_EQ(s.m->stemGain()[0][3], 1.0f);
    // 0.05 counts as silent: dim button, and pressing sets 1.
    s.m->stemGain.aendere([](auto& g) { g[0][1] = 0.05f; });
    EXPECT_FALSE(bank.stumm(1)->aussehen().marke);
    bank.stumm(1)->tippe();
    EXPECT_FLOAT_EQ(s.m->stemGain()[0][1], 1.0f);
    EXPECT_TRUE(bank.stumm(1)->aussehen().marke);
    bank.stumm(0)->tippe();
    EXPECT_FLOAT_EQ(s.m->stemGain()[0][0], 0.0f);
    djtest::rendere(bank, "faderbank-spuren");
}

// A low window closes the bank up to its faders: at each track height it is
// as high as its faders and stem columns, with every part inside, and the
// faders stay the same ones with their values. Stems made while it is
// closed up count at once, before the event loop shows them.
TEST(SDJFaderBank, SchliesstAufSeineFaderAuf) {
    ModellStand s("faderbank-knapp");
    Bedienung b;
    SDJFaderBank bank(*s.m, 0, 78);
    bank.resize(472, bank.height());
    bank.show();
    s.ruhen();
    EXPECT_EQ(bank.height(), 78 + 68);
    s.m->kanalLaut.aendere([](auto& k) { k[0] = 0.7; });
    SDJFader* laut = bank.fader(4);
    const auto teileDrin = [&] {
        for (auto* k : bank.findChildren<QWidget*>())
            if (k->isVisible()) {
                EXPECT_TRUE(bank.rect().contains(QRect(k->mapTo(&bank, QPoint(0, 0)), k->size())))
                    << k->metaObject()->className() << " to " << k->mapTo(&bank, QPoint(0, k->height())).y();
            }
    };
    for (double hoehe : {78.0, 70.0, 58.0}) {
        SCOPED_TRACE(hoehe);
        bank.setzeHoehe(hoehe, true);
        s.ruhen();
        EXPECT_EQ(bank.fader(4), laut);
        EXPECT_DOUBLE_EQ(laut->werte().hoehe, hoehe);
        EXPECT_DOUBLE_EQ(laut->werte().wert, 7);
        EXPECT_EQ(bank.height(), laut->sizeHint().height());
        EXPECT_LT(bank.height(), int(hoehe) + 68);
        teileDrin();
    }
    s.m->stemsBereit = {true, false};
    ASSERT_EQ(bank.spuren(), SDJFaderBank::Spuren::bereit);
    ASSERT_NE(bank.stemFader(0), nullptr);
    EXPECT_DOUBLE_EQ(bank.stemFader(0)->werte().hoehe, 58 - 20);
    EXPECT_GE(bank.height(), bank.stemFader(0)->sizeHint().height() + 2 + bank.stumm(0)->sizeHint().height());
    s.ruhen();
    teileDrin();
    djtest::rendere(bank, "faderbank-knapp");
    bank.setzeHoehe(78, false);
    EXPECT_EQ(bank.height(), 78 + 68);
    EXPECT_DOUBLE_EQ(bank.stemFader(0)->werte().hoehe, 78 - 20);
}

// Without a registered operation the bank follows the player: with no
// downloaded network the built-in separator makes the stems, so it promises
// them instead of asking for a download; only with no separator at all
// does it ask.
TEST(SDJFaderBank, EingebauterTrennerBrauchtKeinenDownload) {
    ModellStand s("spuren-eingebaut");
    SDJBedienung::gemeinsam() = {};
    const auto vorher = SKIKonfig::modellURL();
    SKIKonfig::setzeModellURL(SKIModell::eingebaut());
    {
        SDJFaderBank bank(*s.m, 0);
        bank.resize(1000, bank.height());
        EXPECT_NE(bank.spuren(), SDJFaderBank::Spuren::ohneModell);
        EXPECT_FALSE(bank.spurenText().contains("KI-Modul")) << bank.spurenText().toStdString();
        s.m->stemFortschritt = {0.5, std::nullopt};
        EXPECT_EQ(bank.spuren(), SDJFaderBank::Spuren::trennt);
    }
    SKIKonfig::setzeModellURL(std::nullopt);
    {
        SDJFaderBank bank(*s.m, 0);
        EXPECT_EQ(bank.spuren(), SDJFaderBank::Spuren::ohneModell);
    }
    SKIKonfig::setzeModellURL(vorher);
}

TEST(SDJSkala, LageAusDezibelDesModells) {
    struct Fall {
        double db, lage;
    };
    for (const Fall f :
         {Fall{-30, 0}, {-24, 0}, {-12, 0.25}, {-6, 0.375}, {0, 0.5}, {3, 0.75}, {6, 1}, {9, 1}})
        EXPECT_DOUBLE_EQ(SoundDJPlayer::lageAusDB(f.db), f.lage) << f.db;
    // The inverse of the model's position-to-gain rule, across the whole knob.
    for (int i = 0; i <= 200; ++i) {
        const double p = i / 200.0;
        EXPECT_NEAR(SoundDJPlayer::lageAusDB(p < 0.5 ? 48 * p - 24 : 12 * (p - 0.5)), p, 1e-9) << p;
        EXPECT_NEAR(SDJSkala::lage(SDJSkala::skala(p)), p, 1e-12) << p;
    }
}
