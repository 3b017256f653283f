// The DJ window over the real automatic DJ, the real model and engine
// (offline render, stepped clock) on a set of click tracks, driven through
// its buttons: what its header and decks say follows what plays, as it was
// last painted.

#include "main/djfenster/DJPlayerAnsicht.h"
#include "main/djfenster/DJPlayerKopf.h"
#include "main/djfenster/DJPlayerListe.h"
#include "main/djfenster/DJSetlisteLeiste.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJBedienung.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/djwidgets/SDJTechnikFeld.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchieber.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "tests/autodj/DirigentBuehne.h"
#include "tests/djfenster/DJFensterHilfe.h"
#include "tests/djwidgets/LeistungsBuehne.h"
#include "tests/hilfe/BildHilfe.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Buehne = autodjtest::DirigentBuehne;
using djfenstertest::nachArt;
namespace fs = std::filesystem;

SDJKnopf* knopfMit(QWidget& wurzel, const QString& text) {
    for (auto* k : nachArt<SDJKnopf>(wurzel))
        if (k->isVisible() && k->aussehen().text == text) return k;
    return nullptr;
}

void klicke(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

// What each text of the window showed when it was last painted: the screen
// holds that, whatever the widget knows by now.
struct Gemalt : QObject {
    std::map<const SText*, QString> texte;
    std::map<const SSchieber*, double> schieber;

    explicit Gemalt(QWidget& wurzel) {
        for (auto* t : nachArt<SText>(wurzel))
            t->installEventFilter(this);
        for (auto* s : nachArt<SSchieber>(wurzel))
            s->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            if (auto* t = dynamic_cast<SText*>(o)) texte[t] = t->text();
            if (auto* s = dynamic_cast<SSchieber*>(o)) schieber[s] = s->anteil();
        }
        return false;
    }
    // The painted texts of the widgets now in view under `wurzel`.
    QStringList sichtbar(QWidget& wurzel) const {
        QStringList l;
        for (const auto& [t, text] : texte)
            if (t->isVisibleTo(&wurzel) && wurzel.isAncestorOf(t)) l << text;
        return l;
    }
};

} // namespace

// Six click tracks, driven through the window's buttons. By hand, a plays
// on deck A and d (127 BPM) waits on deck B: SYNC there moves its tempo
// slider to −5.5 % and its BPM to 120.0 at once, though it does not play.
// The automatic DJ then plans and makes its own transition; a technique
// button mixes into the next planned track well before the planned point,
// and its line goes when it is done. From then on the plan line never names
// the track already playing, and the
// set-list bar names no track a deck holds or the set has played. Switched
// off while its show speaks ("KI-DJ: …"), the automatic DJ's show line goes.
// In both languages, each as painted.
TEST(DJFensterSet, WasDasFensterSagtFolgtDemSet) {
    // The program's layers on the model (show moments, hits, techniques)
    // and the window's hooks to them, as the program wires them.
    djtest::leistungAnmelden();
    for (const char* sprache : {"de", "en"}) {
        SCOPED_TRACE(sprache);
        Buehne b(std::string("fenster-set-") + sprache);
        SoundSprache::setzeAktuell(sprache);
        // The same model with a random source that always says 0: the show
        // announces every transition, choices take their first option.
        b.m.reset();
        SoundDJPlayer::Umgebung u = b.simUmgebung();
        u.demo = false;
        u.hintergrund = [](std::function<void()> job) { job(); };
        u.zufall = [] { return 0.0; };
        b.m = std::make_unique<SoundDJPlayer>(u);
        SoundDJPlayer& m = *b.m;
        std::vector<fs::path> seiteA, seiteB;
        for (const char* name : {"a", "c", "e"})
            seiteA.push_back(b.klicks(std::string(name) + ".wav", 90, 120));
        for (const char* name : {"d", "b", "f"})
            seiteB.push_back(b.klicks(std::string(name) + ".wav", 90, std::string(name) == "d" ? 127 : 120));
        m.hinzufuegen(seiteA, 0);
        m.hinzufuegen(seiteB, 1);
        m.wiederholen = false;
        b.ruhen();
        ASSERT_NE(b.d, nullptr);

        DJPlayerAnsicht fenster(m);
        fenster.resize(1264, 760);
        fenster.show();
        b.ruhen();
        Gemalt gemalt(fenster);
        const auto titelAuf = [&](int deck) -> std::string {
            const auto t = m.mischer().deck(deck).aktuellerTitel();
            return t && t->url ? t->url->stem().string() : std::string();
        };
        const auto spielt = [&](int deck) { return m.mischer().deck(deck).spielt(); };
        // The plan line as painted, and the track it mixes into.
        const QString planAnfang =
            QString::fromStdString(T("Nächster Übergang bei %d:%02d: %@ (%d Schläge) → %@"))
                .section(QStringLiteral("%d"), 0, 0);
        const auto planZeile = [&] {
            for (const auto& [t, text] : gemalt.texte)
                if (t->isVisibleTo(&fenster) && text.startsWith(planAnfang)) return text;
            return QString();
        };
        const auto planZiel = [&] {
            QString z = planZeile().section(QStringLiteral(" → "), -1);
            return z.section(QStringLiteral(" · "), 0, 0).trimmed().toStdString();
        };
        const auto doppelklick = [&](int seite, int zeile) {
            QWidget* z = fenster.liste(seite)->zeile(zeile);
            ASSERT_NE(z, nullptr);
            QTest::mouseDClick(z, Qt::LeftButton, Qt::NoModifier, z->rect().center());
            b.ruhen();
        };
        QWidget* deckA = fenster.findChild<QWidget*>("deckA");
        QWidget* deckB = fenster.findChild<QWidget*>("deckB");
        ASSERT_TRUE(deckA && deckB);
        auto* kopf = fenster.kopf();

        // By hand: a plays on A; d (127 BPM) waits on B and takes A's tempo
        // with SYNC while it stands still.
        doppelklick(0, 0);
        doppelklick(1, 0);
        ASSERT_TRUE(b.bis([&] { return titelAuf(0) == "a" && titelAuf(1) == "d"; }, 5));
        klicke(knopfMit(*deckA, tq("START")));
        ASSERT_TRUE(b.bis([&] { return spielt(0); }, 2));
        for (int i = 0; i < 20; ++i)
            b.schritt();
        klicke(knopfMit(*deckB, QStringLiteral("SYNC")));
        b.schritt();
        b.schritt();
        ASSERT_FALSE(spielt(1));
        EXPECT_NEAR(m.decks()[1].tempoFaktor, 120.0 / 127.0, 0.002);
        bool gefunden = false;
        for (auto* s : nachArt<SSchieber>(*deckB))
            if (gemalt.schieber.count(s) &&
                std::abs((0.85 + 0.3 * gemalt.schieber[s]) - 120.0 / 127.0) < 0.003)
                gefunden = true;
        EXPECT_TRUE(gefunden) << "deck B's tempo slider drawn at the synced tempo";
        EXPECT_TRUE(gemalt.sichtbar(*deckB).contains(QStringLiteral("120.0 BPM")))
            << gemalt.sichtbar(*deckB).join(" | ").toStdString();
        testhilfe::rendere(fenster, "djfenster-bilder", QString("dj-fenster-set-%1-sync").arg(sprache),
                           QColor(0, 0, 0));

        // The automatic DJ plans and makes its own transition.
        klicke(knopfMit(*kopf, tq("KI-DJ")));
        ASSERT_TRUE(m.kiDJ());
        ASSERT_TRUE(b.bis([&] { return !planZiel().empty(); }, 80));
        const std::string erstes = planZiel();
        ASSERT_TRUE(b.bis(
            [&] { return titelAuf(m.mischer().fuehrend()) == erstes && !spielt(1 - m.mischer().fuehrend()); },
            100))
            << erstes;

        // The next plan; a technique button mixes into its track now, well
        // before the planned point.
        ASSERT_TRUE(b.bis([&] { return !planZiel().empty() && planZiel() != erstes; }, 60));
        const std::string zweites = planZiel();
        const auto technik = nachArt<SDJTechnikFeld>(fenster);
        ASSERT_EQ(technik.size(), 1u);
        klicke(technik.front()->knopf(0));
        ASSERT_TRUE(b.bis(
            [&] {
                return titelAuf(m.mischer().fuehrend()) == zweites && !spielt(1 - m.mischer().fuehrend());
            },
            40))
            << zweites;
        // The line that named the technique ("Weich: von B nach A") goes with it.
        const QString technikZeile =
            QString::fromStdString(T("%@: von %@ nach %@")).section(QStringLiteral("%@"), 1, 1);
        ASSERT_FALSE(technikZeile.isEmpty());
        b.schritt();
        b.schritt();
        for (const auto& t : gemalt.sichtbar(fenster))
            EXPECT_FALSE(t.contains(technikZeile)) << t.toStdString();
        std::vector<std::string> gespielt{"a", erstes, zweites};
        for (int i = 0; i < 20 * 6; ++i) {
            b.schritt();
            EXPECT_NE(planZiel(), zweites) << planZeile().toStdString();
            auto* leiste = fenster.setlisteLeiste();
            QStringList kommt;
            for (const auto& name : leiste->danach().split(QStringLiteral("→"), Qt::SkipEmptyParts))
                kommt << name.trimmed();
            for (const auto& chip : leiste->chips())
                kommt << chip;
            for (const std::string& war : {gespielt[0], gespielt[1], gespielt[2], titelAuf(0), titelAuf(1)})
                EXPECT_FALSE(kommt.contains(QString::fromStdString(war)))
                    << war << " in " << leiste->danach().toStdString();
        }
        testhilfe::rendere(fenster, "djfenster-bilder", QString("dj-fenster-set-%1").arg(sprache),
                           QColor(0, 0, 0));

        // Switched off while its show speaks: what the show said goes.
        const QString kiPrefix = QString::fromStdString(T("KI-DJ: Drop")).chopped(4);
        const auto showSpricht = [&] {
            for (const auto& t : gemalt.sichtbar(fenster))
                if (t.startsWith(kiPrefix)) return true;
            return false;
        };
        ASSERT_TRUE(b.bis(showSpricht, 80));
        klicke(knopfMit(*kopf, tq("KI-DJ")));
        ASSERT_FALSE(m.kiDJ());
        b.schritt();
        b.schritt();
        EXPECT_FALSE(showSpricht()) << gemalt.sichtbar(fenster).join(" | ").toStdString();
        fenster.close();
    }
    SDJBedienung::gemeinsam() = {};
    SoundSprache::setzeAktuell("system");
}
