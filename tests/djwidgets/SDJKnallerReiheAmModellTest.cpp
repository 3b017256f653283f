#include "main/djpult/SDJKlangStudio.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJKnallerReihe.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/einstellungen/SoundSprache.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/djwidgets/LeistungsBuehne.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <gtest/gtest.h>

using namespace djtest;

namespace {

// The jingle choices live in the program's defaults; each test starts clean.
struct SaubereWahl {
    SaubereWahl() { leeren(); }
    ~SaubereWahl() {
        leeren();
        SDJKnallerReihe::dateiWahl() = {};
    }
    static void leeren() {
        for (SDJKlang k : SDJKnallerReihe::klaenge()) {
            VorgabenSpeicher::standard().entferne(SDJKnaller::schluesselDatei(k));
            VorgabenSpeicher::standard().entferne(SDJKnaller::schluesselVariante(k));
        }
    }
};

QStringList texte(QMenu& m) {
    QStringList t;
    for (QAction* a : m.actions())
        t << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return t;
}

QAction* eintrag(QMenu& m, const QString& text) {
    for (QAction* a : m.actions())
        if (a->text() == text) return a;
    return nullptr;
}

long long einblendungen(SoundDJPlayer& m) {
    return m.mischer().einblendungen();
}

} // namespace

TEST(SDJKnallerReihe, ReihenfolgeUndAufbauKnopf) {
    SaubereWahl w;
    LeistungsBuehne b("knaller-reihe");
    SDJKnallerReihe ohne(*b.m);
    SDJKnallerReihe mit(*b.m, 88, true);
    for (auto* r : {&ohne, &mit}) {
        r->resize(r->sizeHint());
        r->show();
    }
    EXPECT_EQ(ohne.aufbauKnopf(), nullptr);
    ASSERT_NE(mit.aufbauKnopf(), nullptr);

    // Left to right: (build-up,) impact, horn, siren, laser.
    auto titel = [](SDJKnallerReihe& r) {
        QStringList t;
        auto* l = static_cast<QHBoxLayout*>(r.layout());
        for (int i = 0; i < l->count(); ++i)
            if (auto* k = dynamic_cast<SDJKnopf*>(l->itemAt(i)->widget())) t << k->aussehen().text;
        return t;
    };
    EXPECT_EQ(titel(ohne), (QStringList{"Einschlag", "Hupe", "Sirene", "Laser"}));
    EXPECT_EQ(titel(mit), (QStringList{"Aufbau", "Einschlag", "Hupe", "Sirene", "Laser"}));
    EXPECT_EQ(ohne.knopf(SDJKlang::hupe)->width(), 104);
    EXPECT_EQ(mit.knopf(SDJKlang::hupe)->width(), 88);
    EXPECT_EQ(ohne.knopf(SDJKlang::sirene)->toolTip(),
              "Alarm-Sirene. Rechtsklick: andere Klangvariante oder eigene Klangdatei.");
    EXPECT_EQ(mit.aufbauKnopf()->toolTip().toStdString(),
              T(std::string(SDJAufbauArten::hilfe(SDJAufbauArt::aufbau))));
    for (SDJKlang k : SDJKnallerReihe::klaenge())
        EXPECT_FALSE(ohne.knopf(k)->aussehen().marke);

    // The build-up button starts the plain build-up on the playing deck and
    // lights while a build-up of any kind runs.
    b.legen(0, rasterTitel(60, 120));
    b.m->abspielen(0);
    b.laufen(0.2);
    klickMitte(*mit.aufbauKnopf());
    EXPECT_TRUE(b.m->aufbauLaeuft());
    EXPECT_EQ(b.m->aufbauArt(), int(SDJAufbauArt::aufbau));
    EXPECT_TRUE(mit.aufbauKnopf()->aussehen().marke);
    EXPECT_EQ(mit.aufbauKnopf()->aussehen().schrift, QColor(Qt::black));
    djtest::rendere(mit, "knallerreihe-aufbau");
    klickMitte(*mit.aufbauKnopf());
    EXPECT_FALSE(b.m->aufbauLaeuft());
    EXPECT_FALSE(mit.aufbauKnopf()->aussehen().marke);
    ASSERT_EQ(SDJLeistung::gemeinsam()->knaller().aufbauStarten(SDJAufbauArt::rakete), std::nullopt);
    EXPECT_TRUE(mit.aufbauKnopf()->aussehen().marke);
    djtest::rendere(ohne, "knallerreihe");
}

// A click lays the jingle into the mixer's insert; without a track the
// status line asks for one.
TEST(SDJKnallerReihe, KlickSpieltKnaller) {
    SaubereWahl w;
    LeistungsBuehne b("knaller-klick");
    SDJKnallerReihe r(*b.m);
    r.resize(r.sizeHint());
    r.show();
    klickMitte(*r.knopf(SDJKlang::hupe));
    EXPECT_EQ(b.m->meldung(), "Erst ein Lied starten.");
    EXPECT_EQ(einblendungen(*b.m), 0);
    b.legen(1, rasterTitel(60, 120));
    long long n = 0;
    for (SDJKlang k : SDJKnallerReihe::klaenge()) {
        klickMitte(*r.knopf(k));
        EXPECT_EQ(einblendungen(*b.m), ++n) << int(k);
        EXPECT_TRUE(b.m->mischer().einblendungLaeuft());
    }
}

// The context menu: the stored variant ticked unless an own file is set;
// choosing a variant, an own file or the built-in sound plays at once.
TEST(SDJKnallerReihe, MenueVariantenUndEigeneDatei) {
    SaubereWahl w;
    LeistungsBuehne b("knaller-menue");
    SDJKnallerReihe r(*b.m);
    b.legen(0, rasterTitel(60, 120));
    const auto namen = SDJKlangStudio::varianten(SDJKlang::sirene);
    auto zeile = [&](std::size_t i, bool haken) {
        return (haken ? QStringLiteral("✓ ") : QString()) +
               QString::fromUtf8(namen[i].data(), namen[i].size());
    };

    auto menue = r.menue(SDJKlang::sirene);
    EXPECT_EQ(texte(*menue), (QStringList{zeile(0, true), zeile(1, false), zeile(2, false), "—",
                                          "Eigene Klangdatei wählen …"}));
    // Variant 3 of the siren.
    menue->actions()[2]->trigger();
    EXPECT_EQ(VorgabenSpeicher::standard().ganzzahl("djKlangArt_sirene"), 2);
    EXPECT_EQ(einblendungen(*b.m), 1);
    menue = r.menue(SDJKlang::sirene);
    EXPECT_EQ(texte(*menue).mid(0, 3), (QStringList{zeile(0, false), zeile(1, false), zeile(2, true)}));

    // Cancelling the file choice changes nothing.
    int gefragt = 0;
    std::optional<std::filesystem::path> antwort;
    SDJKnallerReihe::dateiWahl() = [&](QWidget*) {
        ++gefragt;
        return antwort;
    };
    eintrag(*menue, "Eigene Klangdatei wählen …")->trigger();
    EXPECT_EQ(gefragt, 1);
    EXPECT_EQ(VorgabenSpeicher::standard().text("djKlang_sirene"), std::nullopt);
    EXPECT_EQ(einblendungen(*b.m), 1);

    // A file that is no sound: refused, the choice stays.
    antwort = b.a.ordner / "kein-klang.wav";
    {
        std::ofstream f(*antwort);
        f << "kein Klang";
    }
    eintrag(*menue, "Eigene Klangdatei wählen …")->trigger();
    EXPECT_EQ(b.m->meldung(), "Diese Datei lässt sich nicht lesen.");
    EXPECT_EQ(VorgabenSpeicher::standard().text("djKlang_sirene"), std::nullopt);
    EXPECT_EQ(einblendungen(*b.m), 1);

    // A real sound file: stored and played; no tick on a variant while it is set.
    antwort = b.a.wav("sirene-eigen.wav", 1.5, 880);
    eintrag(*menue, "Eigene Klangdatei wählen …")->trigger();
    EXPECT_EQ(VorgabenSpeicher::standard().text("djKlang_sirene"), antwort->string());
    EXPECT_EQ(einblendungen(*b.m), 2);
    menue = r.menue(SDJKlang::sirene);
    EXPECT_EQ(texte(*menue), (QStringList{zeile(0, false), zeile(1, false), zeile(2, false), "—",
                                          "Eigene Klangdatei wählen …", "Wieder den eingebauten Klang"}));
    // The other jingles keep their own state.
    EXPECT_EQ(texte(*r.menue(SDJKlang::hupe)).size(), 5);

    // Back to the built-in sound: the stored variant is ticked again.
    eintrag(*menue, "Wieder den eingebauten Klang")->trigger();
    EXPECT_EQ(VorgabenSpeicher::standard().text("djKlang_sirene"), std::nullopt);
    EXPECT_EQ(einblendungen(*b.m), 3);
    menue = r.menue(SDJKlang::sirene);
    EXPECT_EQ(texte(*menue).mid(0, 3), (QStringList{zeile(0, false), zeile(1, false), zeile(2, true)}));
    EXPECT_EQ(texte(*menue).size(), 5);
}

// Narrow buttons keep one line: the title is cut, the button stays 28 high.
TEST(SDJKnallerReihe, SchmalBleibtEinzeilig) {
    SaubereWahl w;
    LeistungsBuehne b("knaller-schmal");
    SDJKnallerReihe r(*b.m, 44, true);
    r.resize(r.sizeHint());
    r.show();
    for (SDJKlang k : SDJKnallerReihe::klaenge()) {
        EXPECT_EQ(r.knopf(k)->width(), 44);
        EXPECT_EQ(r.knopf(k)->height(), 28);
    }
    EXPECT_EQ(r.height(), 28);
    djtest::rendere(r, "knallerreihe-schmal");
}
