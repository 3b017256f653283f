#include "main/djwidgets/SDJAusgaenge.h"
#include "main/djwidgets/SDJAusgaengeKopf.h"
#include "tests/djwidgets/DJModellStand.h"
#include "tests/djwidgets/DJWidgetsTestHilfe.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

using djtest::ModellStand;

namespace {

// Three devices: the built-in speaker is the default.
struct Ausgaenge {
    ModellStand s;
    std::optional<std::string> mixerZiel;
    bool selbsttest = false;
    SDJAusgaenge* a = nullptr;
    int beendet = 0;

    explicit Ausgaenge(const std::string& name, bool demo = false) : s(name, demo) {
        s.geraet("L", "Lautsprecher");
        s.geraet("K", "USB Kopfhörer");
        s.geraet("B", "Bose Box");
        s.geraet("H", "BlackHole 2ch");
        s.standard("L");
        SDJAusgaenge::Umgebung u;
        u.mixerZiel = [this] { return mixerZiel; };
        u.selbsttest = false;
        auto l = std::make_unique<SDJAusgaenge>(*s.m, u);
        a = l.get();
        s.m->leistungAnmelden(std::move(l));
        SDJAusgaenge::setzeVorhoeren({[](SoundDJPlayer& m, const std::string& uid) { m.vorhoerUID = uid; },
                                      [this](SoundDJPlayer& m) {
                                          ++beendet;
                                          m.vorhoerDeck = std::nullopt;
                                      }});
    }
    ~Ausgaenge() { SDJAusgaenge::setzeVorhoeren({}); }
    SoundDJPlayer& m() { return *s.m; }
    std::optional<std::string> motor() { return m().ausgabe()->geraeteUID(); }
};

} // namespace

TEST(SDJAusgaenge, VorrangWahlMischpultStandard) {
    Ausgaenge t("vorrang");
    t.mixerZiel = "K";
    t.m().starten();
    ASSERT_TRUE(t.m().laeuft());
    EXPECT_EQ(t.m().geraetUID(), "K");
    EXPECT_EQ(t.motor(), "K");
    EXPECT_EQ(t.a->alleName(), "USB Kopfhörer");

    // The pick in the DJ window wins while the window lives.
    t.a->geraetWaehlen("B");
    EXPECT_EQ(t.m().mixerAlle(), "B");
    EXPECT_EQ(t.m().geraetUID(), "B");
    EXPECT_EQ(t.motor(), "B");
    t.a->ausgabeZuruecksetzen();
    EXPECT_FALSE(t.m().mixerAlle());
    EXPECT_EQ(t.m().geraetUID(), "K");

    struct Fall {
        std::optional<std::string> ziel;
        std::optional<std::string> erwartet;
    };
    // A group, an absent device, none: the system default.
    for (const Fall& f : {Fall{"gruppe:abc", {}}, Fall{"weg", {}}, Fall{{}, {}}, Fall{"B", "B"}}) {
        t.mixerZiel = f.ziel;
        t.a->ausgabeAngleichen();
        EXPECT_EQ(t.m().geraetUID(), f.erwartet) << f.ziel.value_or("-");
        EXPECT_EQ(t.motor(), f.erwartet) << f.ziel.value_or("-");
    }
    t.mixerZiel.reset();
    t.a->ausgabeAngleichen();
    EXPECT_EQ(t.a->alleName(), "Lautsprecher (wie das System)");
}

TEST(SDJAusgaenge, GewaehltesGeraetVerschwindet) {
    Ausgaenge t("verschwindet");
    t.mixerZiel = "K";
    t.m().starten();
    t.a->geraetWaehlen("B");
    ASSERT_EQ(t.m().geraetUID(), "B");
    t.s.system.ziehe("B");
    t.a->ausgabeNachfassen();
    EXPECT_FALSE(t.m().mixerAlle());
    EXPECT_EQ(t.m().geraetUID(), "K");
    // Plugged in again, the pick does not come back.
    t.s.geraet("B", "Bose Box");
    t.a->ausgabeNachfassen();
    EXPECT_EQ(t.m().geraetUID(), "K");
    // A new name under the same UID leaves the list as it was.
    t.s.geraet("K", "Umbenannt");
    t.a->geraeteAuffrischen();
    bool alterName = false;
    for (const auto& g : t.m().geraete())
        alterName |= g.uid == "K" && g.name == "USB Kopfhörer";
    EXPECT_TRUE(alterName);
}

TEST(SDJAusgaenge, DJNimmtDasGeraetDerAllen) {
    Ausgaenge t("dj");
    t.m().starten();
    ASSERT_FALSE(t.m().geraetUID());
    // The DJ takes the default device everybody hears: the main output moves to the loudspeaker.
    t.a->djGeraetWaehlen("L");
    EXPECT_EQ(t.m().geraetUID(), "B");
    EXPECT_EQ(t.m().mixerAlle(), "B");
    EXPECT_EQ(t.m().vorhoerUID(), "L");
    EXPECT_EQ(t.m().meldung(), "DJ hört auf Lautsprecher. Alle hören auf Bose Box.");
    EXPECT_FALSE(t.a->ausgaengeGleich());

    // Another device for the DJ: the main output stays.
    t.a->djGeraetWaehlen("K");
    EXPECT_EQ(t.m().geraetUID(), "B");
    EXPECT_EQ(t.m().meldung(), "DJ hört auf USB Kopfhörer. Alle hören auf Bose Box.");
    // A headphone device the list does not know is named "?".
    t.a->djGeraetWaehlen("X");
    EXPECT_EQ(t.m().meldung(), "DJ hört auf ?. Alle hören auf Bose Box.");

    // Everybody onto the DJ's device while pre-listening is off: only the warning state.
    t.a->djGeraetWaehlen("K");
    t.m().meldung = std::nullopt;
    t.a->alleGeraetWaehlen("K");
    EXPECT_TRUE(t.a->ausgaengeGleich());
    EXPECT_EQ(t.beendet, 0);
    EXPECT_FALSE(t.m().meldung());
    // The same while pre-listening runs: it ends, with the message.
    t.a->alleGeraetWaehlen("B");
    t.m().vorhoerDeck = 0;
    t.a->alleGeraetWaehlen("K");
    EXPECT_EQ(t.beendet, 1);
    EXPECT_EQ(t.m().meldung(), "Beide Ausgänge lagen auf demselben Gerät – DJ-Hören wurde beendet.");
}

TEST(SDJAusgaenge, UnerreichbaresGeraet) {
    Ausgaenge t("fehler");
    t.m().starten();
    ASSERT_NE(t.s.sim, nullptr);
    t.s.startFehler = "kaputt";
    t.s.sim->setzeStartFehler(t.s.startFehler);
    t.a->geraetWaehlen("B");
    EXPECT_EQ(t.m().meldung(), "Dieses Ausgabegerät ist nicht erreichbar.");
    EXPECT_FALSE(t.m().geraetUID());
    // The pick stays; the engine could not come back either, so the next
    // re-check records the device and keeps trying to start, silently.
    EXPECT_EQ(t.m().mixerAlle(), "B");
    EXPECT_FALSE(t.m().ausgabe()->laeuft());
    t.m().meldung = std::nullopt;
    t.a->ausgabeNachfassen();
    EXPECT_FALSE(t.m().meldung());
    EXPECT_FALSE(t.m().ausgabe()->laeuft());
    t.s.startFehler.reset();
    t.a->ausgabeNachfassen();
    EXPECT_TRUE(t.m().ausgabe()->laeuft());
    EXPECT_EQ(t.m().geraetUID(), "B");
    EXPECT_EQ(t.m().ausgabe()->geraeteUID(), "B");
}

TEST(SDJAusgaenge, SchauModusStelltDirekt) {
    Ausgaenge t("demo", true);
    t.mixerZiel = "K";
    t.a->ausgabeAngleichen();
    EXPECT_FALSE(t.m().geraetUID());
    EXPECT_EQ(t.a->alleName(), "Externe Lautsprecher");
    t.a->geraetWaehlen("B");
    EXPECT_EQ(t.m().geraetUID(), "B");
    EXPECT_FALSE(t.m().mixerAlle());
    EXPECT_EQ(t.m().ausgabe()->geraeteUID(), "B");
}

TEST(SDJAusgaengeKopf, MenuesUndWerte) {
    Ausgaenge t("kopf");
    t.m().starten();
    SDJAusgaengeKopf k(t.m());
    k.resize(k.sizeHint());
    k.show();
    const auto texte = [&](int zeile) {
        QMenu menue;
        k.baueMenue(zeile, menue);
        QStringList l;
        for (auto* a : menue.actions())
            l << (a->isSeparator() ? QStringLiteral("—") : a->text());
        return l;
    };
    // The loop-back device never shows; following the default carries the check mark.
    EXPECT_EQ(texte(0),
              (QStringList{"Alle hören auf (gilt nur im DJ-Player, bis du ihn schließt):", "Lautsprecher",
                           "USB Kopfhörer", "Bose Box", "—", "✓ Wie das System (jetzt: Lautsprecher)"}));
    EXPECT_EQ(texte(1), (QStringList{"Nur der DJ hört auf:", "Lautsprecher", "USB Kopfhörer", "Bose Box", "—",
                                     "Kopfhörer leise", "✓ Kopfhörer mittel", "Kopfhörer laut"}));
    EXPECT_EQ(k.wert(0), "Lautsprecher (wie das System)");
    EXPECT_EQ(k.wert(1), "USB Kopfhörer");
    djtest::rendere(k, "kopf-standard");

    // A level between the three marks none; choosing an entry acts through the model.
    t.m().vorhoerLaut = 0.5;
    EXPECT_FALSE(texte(1).join('|').contains("✓"));
    QMenu menue;
    k.baueMenue(0, menue);
    menue.actions()[3]->trigger(); // Bose Box
    EXPECT_EQ(t.m().geraetUID(), "B");
    EXPECT_EQ(texte(0)[3], "✓ Bose Box");
    QMenu dj;
    k.baueMenue(1, dj);
    dj.actions()[3]->trigger(); // the DJ takes Bose Box: everybody moves away
    EXPECT_EQ(t.m().vorhoerUID(), "B");
    EXPECT_NE(t.m().geraetUID(), "B");
    EXPECT_EQ(k.wert(1), "Bose Box");

    // Everybody onto the DJ's device: the warning.
    t.a->alleGeraetWaehlen("B");
    EXPECT_EQ(k.wert(1), "⚠ gleich wie „Alle“ – anderes wählen");
    djtest::rendere(k, "kopf-warnung");
}

TEST(SDJAusgaengeKopf, SchauModusUndLeereListe) {
    Ausgaenge t("kopf-demo", true);
    SDJAusgaengeKopf k(t.m());
    EXPECT_EQ(k.wert(0), "Externe Lautsprecher");
    EXPECT_EQ(k.wert(1), "Externe Kopfhörer");
    t.m().geraete = {};
    QMenu menue;
    k.baueMenue(1, menue);
    EXPECT_EQ(menue.actions().size(), 5); // heading, divider, three levels
}
