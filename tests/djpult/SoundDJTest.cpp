/*
 * Drives SoundDJ through a DJStand, which supplies the keys, stored settings, AI state and regie
 * that the tests set up and inspect. Calls and key presses end up as changes to the pad entries in
 * the master effect list, which the tests read back through regie, while key bindings go into
 * vorgaben. Stored settings must be in place before baue(), because SoundDJ reads them when it is
 * built. A key press takes effect only once DJStand::ereignisse() has run, so the tests call it
 * before looking at the result.
 */
#include "main/djpult/SDJKern.h"
#include "main/einstellungen/SEinstellung.h"
#include "tests/djpult/DJPultStand.h"

#include <gtest/gtest.h>

namespace {

const std::vector<SEffektEinstellung>& master(DJStand& s) {
    return s.regie().speicher().gesamt.effekte;
}

int padEintraege(DJStand& s) {
    int n = 0;
    // istPad counts as 0 or 1, so pads are included whether they are on or off.
    for (const auto& e : master(s))
        n += SDJKern::istPad(e);
    return n;
}

constexpr std::uint32_t taste1 = 18; // the key "1"
constexpr std::uint32_t f5 = 96;

TEST(SoundDJ, PultAnUndAusMitVorherAusgeschaltetemGesamt) {
    DJStand s;
    SoundDJ& dj = s.baue();
    int meldungen = 0;
    QObject::connect(&dj, &SoundDJ::geaendert, [&] { ++meldungen; });
    ASSERT_FALSE(s.regie().speicher().gesamtAn);
    dj.pultSchalten(true);
    EXPECT_TRUE(dj.pultAn());
    EXPECT_EQ(padEintraege(s), 12);
    EXPECT_TRUE(s.regie().speicher().gesamtAn);
    // An absent setting would not equal false, so this also proves that the earlier state was
    // written.
    EXPECT_EQ(s.vorgaben->wahrheit("djVorherGesamtAn"), false);
    // Twelve new entries and the switched master together send a single signal.
    EXPECT_EQ(meldungen, 1);
    // Opening the pult must not change the sound yet, so each pad starts switched off.
    for (const auto& e : master(s))
        EXPECT_FALSE(e.an);
    dj.pultSchalten(false);
    EXPECT_FALSE(dj.pultAn());
    EXPECT_EQ(padEintraege(s), 0);
    EXPECT_FALSE(s.regie().speicher().gesamtAn);
    EXPECT_EQ(s.mischpultGeleert, 1);
}

TEST(SoundDJ, AusschaltenLaesstGesamtAnWennNichtNeutral) {
    struct Fall {
        const char* name;
        std::function<void(SEinstellung&)> aenderung;
        bool bleibtAn;
    };
    // The master was off before, so it goes off again only if nothing but pads was added. Each of
    // the other rows makes one change while the pult is on, and that change alone must keep the
    // master running.
    const Fall faelle[] = {
        {"neutral", [](SEinstellung&) {}, false},
        {"eq", [](SEinstellung& e) { e.eqAn = true; }, true},
        {"bass", [](SEinstellung& e) { e.bass = 3.0f; }, true},
        {"hoehen", [](SEinstellung& e) { e.hoehen = -2.0f; }, true},
        {"effekt", [](SEinstellung& e) { e.effekte.push_back(SEffektEinstellung(SEffektArt::hall)); }, true},
    };
    for (const auto& f : faelle) {
        DJStand s;
        SoundDJ& dj = s.baue();
        dj.pultSchalten(true);
        s.regie().aendereGesamt(f.aenderung);
        dj.pultSchalten(false);
        EXPECT_EQ(s.regie().speicher().gesamtAn, f.bleibtAn) << f.name;
    }
}

TEST(SoundDJ, GesamtWarVorherAnBleibtAn) {
    DJStand s;
    SoundDJ& dj = s.baue();
    s.regie().gesamtSchalten(true);
    dj.pultSchalten(true);
    EXPECT_EQ(s.vorgaben->wahrheit("djVorherGesamtAn"), true);
    // The remembered state decides here: the setting is neutral, but the master was on beforehand
    // and must stay on.
    dj.pultSchalten(false);
    EXPECT_TRUE(s.regie().speicher().gesamtAn);
}

TEST(SoundDJ, ZweimalAnMerktSichTrue) {
    DJStand s;
    SoundDJ& dj = s.baue();
    dj.pultSchalten(true);
    // The second call finds the master already on and stores that, replacing the false from the
    // first call. Switching off afterwards therefore leaves the master on.
    dj.pultSchalten(true);
    EXPECT_EQ(padEintraege(s), 12);
    EXPECT_EQ(s.vorgaben->wahrheit("djVorherGesamtAn"), true);
    dj.pultSchalten(false);
    EXPECT_TRUE(s.regie().speicher().gesamtAn);
}

TEST(SoundDJ, SchaltenOhnePultSchaltetDasPultEin) {
    // Even switching a pad off opens the pult, because the request creates the pad entries first.
    // BeatPauseOhneKIGehaltenDannLosgelassen below meets the same rule on key release.
    for (bool an : {true, false}) {
        DJStand s;
        SoundDJ& dj = s.baue();
        dj.schalte("bremse", an);
        EXPECT_TRUE(dj.pultAn());
        EXPECT_EQ(padEintraege(s), 12);
        EXPECT_EQ(dj.ist("bremse"), an);
        EXPECT_TRUE(s.regie().speicher().gesamtAn);
    }
}

TEST(SoundDJ, KIPadsUndHinweise) {
    struct Fall {
        const char* pad;
        bool bereit, laeuft;
        const char* aktiv; // null: none
        const std::string* hinweis;
    };
    const std::string ohneKI = "Dieses Pad braucht das KI-Modul (Einstellungen → KI-Stimmentrennung).";
    const std::string standard =
        "Dieses Pad braucht die Standard-KI (Einstellungen → KI-Stimmentrennung). Die "
        "Hochwertige Stimme kennt kein Schlagzeug.";
    // Hall needs the AI to be running, beatpause additionally needs the standard one, and karaoke
    // works without either. A null hint means the pad must switch.
    const Fall faelle[] = {
        {"beatpause", false, false, nullptr, &ohneKI},  {"hall", true, false, "standard", &ohneKI},
        {"hall", true, true, "hochwertig", nullptr},    {"beatpause", true, true, "hochwertig", &standard},
        {"beatpause", true, true, "standard", nullptr}, {"karaoke", false, false, nullptr, nullptr},
    };
    for (const auto& f : faelle) {
        DJStand s;
        s.ki.bereit = f.bereit;
        s.ki.laeuftImmerMit = f.laeuft;
        if (f.aktiv) s.ki.aktiv = f.aktiv;
        SoundDJ& dj = s.baue();
        dj.schalte(f.pad, true);
        EXPECT_EQ(s.regie().hinweis(), f.hinweis ? std::optional<std::string>(*f.hinweis) : std::nullopt)
            << f.pad;
        // A refused pad leaves no trace: it stays off and the pult is not opened for it.
        EXPECT_EQ(dj.ist(f.pad), !f.hinweis) << f.pad;
        EXPECT_EQ(dj.pultAn(), !f.hinweis) << f.pad;
    }
}

TEST(SoundDJ, BelegungRegistriertUndSpeichert) {
    DJStand s;
    SoundDJ& dj = s.baue();
    dj.starten();
    EXPECT_EQ(s.angeschlossen, 1);
    // A Kuerzel holds the key code, the modifier mask and the label to show.
    dj.setze("bremse", SoundDJ::Kuerzel{taste1, 0, "1"});
    dj.setze("roll", SoundDJ::Kuerzel{f5, 0x100, "Taste 96"});
    ASSERT_EQ(s.tasten.registrierungen().size(), 2u);
    for (const auto& r : s.tasten.registrierungen()) {
        EXPECT_EQ(r.kennung.signatur, tastenSignatur("DJPA"));
        // The number is the pad's catalogue index, which is how a key event finds its way back to
        // its pad.
        EXPECT_EQ(r.kennung.nummer, r.taste == taste1 ? 9u : 6u);
    }
    EXPECT_TRUE(dj.aktiv("bremse"));
    // The mask 0x100 appears as ⌘ in front of the label.
    EXPECT_EQ(dj.belegung().at("roll").text(), "⌘Taste 96");
    EXPECT_EQ(dj.belegung().at("bremse").text(), "1");
    // Unbinding stops the key at once and removes it from the stored set.
    dj.setze("bremse", std::nullopt);
    EXPECT_FALSE(s.tasten.druecke(taste1, 0));
    EXPECT_FALSE(dj.aktiv("bremse"));
    s.neuLaden();
    DJStand* stand = &s;
    SoundDJ::Umgebung u;
    u.regie = stand->steuerung.s.get();
    u.vorgaben = stand->vorgaben.get();
    // This second instance receives only regie and vorgaben, so its bindings can come from nowhere
    // but the stored settings.
    SoundDJ zweiter(u);
    EXPECT_EQ(zweiter.belegung().size(), 1u);
    EXPECT_EQ(zweiter.belegung().count("bremse"), 0u);
    EXPECT_EQ(zweiter.belegung().at("roll"), (SoundDJ::Kuerzel{f5, 0x100, "Taste 96"}));
}

TEST(SoundDJ, BelegteKombinationBleibtGespeichertOhneRegistrierung) {
    DJStand s;
    // The combination is taken before SoundDJ asks for it, so registration fails. The binding is
    // kept and stored all the same, and only aktiv() reports that it does not work.
    s.tasten.belege(taste1, 0x200);
    SoundDJ& dj = s.baue();
    dj.starten();
    dj.setze("gate", SoundDJ::Kuerzel{taste1, 0x200, "1"});
    EXPECT_FALSE(dj.aktiv("gate"));
    EXPECT_EQ(dj.belegung().count("gate"), 1u);
    EXPECT_TRUE(s.vorgaben->text("djTasten")->find("gate") != std::string::npos);
}

TEST(SoundDJ, HaltenModus) {
    DJStand s;
    SoundDJ& dj = s.baue();
    dj.starten();
    dj.setze("bremse", SoundDJ::Kuerzel{taste1, 0, "1"});
    // Holding is the default for a pad without a stored choice.
    EXPECT_TRUE(dj.halten("bremse"));
    ASSERT_TRUE(s.tasten.druecke(taste1, 0));
    EXPECT_FALSE(dj.ist("bremse")) << "switched after the event is read, on the main thread";
    DJStand::ereignisse();
    EXPECT_TRUE(dj.pultAn());
    EXPECT_TRUE(dj.ist("bremse"));
    // The save counter is noted here because a repeated switch to the same state would leave ist()
    // unchanged and only show up as another save.
    const int gesichert = s.steuerung.gesichert;
    // Repeats of a held key switch nothing.
    s.tasten.druecke(taste1, 0);
    s.tasten.druecke(taste1, 0);
    DJStand::ereignisse();
    EXPECT_EQ(s.steuerung.gesichert, gesichert);
    s.tasten.loslassen(taste1, 0);
    DJStand::ereignisse();
    EXPECT_FALSE(dj.ist("bremse"));
}

TEST(SoundDJ, UmschaltModus) {
    DJStand s;
    SoundDJ& dj = s.baue();
    dj.starten();
    dj.setze("rueckwaerts", SoundDJ::Kuerzel{taste1, 0, "1"});
    dj.setzeHalten("rueckwaerts", false);
    EXPECT_FALSE(dj.halten("rueckwaerts"));
    // Each press flips the state, so the third one turns the pad on again.
    const bool folge[] = {true, false, true};
    for (bool erwartet : folge) {
        s.tasten.druecke(taste1, 0);
        DJStand::ereignisse();
        EXPECT_EQ(dj.ist("rueckwaerts"), erwartet);
        s.tasten.loslassen(taste1, 0);
        DJStand::ereignisse();
        EXPECT_EQ(dj.ist("rueckwaerts"), erwartet) << "release changes nothing";
    }
    s.neuLaden();
    SoundDJ::Umgebung u;
    u.regie = s.steuerung.s.get();
    u.vorgaben = s.vorgaben.get();
    SoundDJ zweiter(u);
    EXPECT_FALSE(zweiter.halten("rueckwaerts"));
    // Only the changed pad is remembered as toggling; others keep the default of holding.
    EXPECT_TRUE(zweiter.halten("bremse"));
}

TEST(SoundDJ, BeatPauseOhneKIGehaltenDannLosgelassen) {
    DJStand s;
    SoundDJ& dj = s.baue();
    dj.starten();
    dj.setze("beatpause", SoundDJ::Kuerzel{taste1, 0, "1"});
    s.tasten.druecke(taste1, 0);
    DJStand::ereignisse();
    EXPECT_TRUE(s.regie().hinweis().has_value());
    // The press was refused for lack of the AI, so nothing has been opened so far.
    EXPECT_FALSE(dj.pultAn());
    s.tasten.loslassen(taste1, 0);
    DJStand::ereignisse();
    // The release asks to switch the pad off, which needs no AI and is carried out. As with any
    // switch-off, that opens the pult, with all twelve pads off.
    EXPECT_TRUE(dj.pultAn());
    EXPECT_EQ(padEintraege(s), 12);
    for (const auto& e : master(s))
        EXPECT_FALSE(e.an);
}

TEST(SoundDJ, FremdeSignaturUndIndexAusserhalbWerdenIgnoriert) {
    DJStand s;
    SoundDJ& dj = s.baue();
    dj.starten();
    int eigene = 0;
    s.tasten.setzeEmpfaenger(tastenSignatur("KALV"), [&](const TastenEreignis&) { ++eigene; });
    ASSERT_TRUE(s.tasten.registrieren(taste1, 0x100, {tastenSignatur("KALV"), 0}));
    s.tasten.druecke(taste1, 0x100);
    DJStand::ereignisse();
    EXPECT_EQ(eigene, 1) << "the program's own key reaches its own receiver";
    EXPECT_FALSE(dj.pultAn());
    // The signature is right this time, but 12 is one past the last pad index of 11.
    ASSERT_TRUE(s.tasten.registrieren(f5, 0, {tastenSignatur("DJPA"), 12}));
    s.tasten.druecke(f5, 0);
    DJStand::ereignisse();
    EXPECT_FALSE(dj.pultAn());
    // The negative index is passed in directly, since the number in the test's key registrations
    // is not signed in use here.
    dj.tasteGedrueckt(-1, true);
    EXPECT_FALSE(dj.pultAn());
}

TEST(SoundDJ, UnlesbareVorgabenStartenLeerUndBleibenErhalten) {
    DJStand s;
    // The first value is not valid JSON and the second is valid but has the wrong shape. Both must
    // lead to defaults instead of an exception.
    s.vorgaben->setze("djTasten", "{kein json");
    s.vorgaben->setze("djHalten", nlohmann::json::array({1, 2}));
    SoundDJ& dj = s.baue();
    EXPECT_TRUE(dj.belegung().empty());
    EXPECT_TRUE(dj.halten("roll"));
    // The unreadable text is copied to a second key, so a later save of the bindings cannot
    // destroy it.
    EXPECT_EQ(s.vorgaben->text("djTasten.unlesbar"), "{kein json");
}

TEST(SoundDJ, LaengenGehenInDenMaster) {
    DJStand s;
    SoundDJ& dj = s.baue();
    dj.pultSchalten(true);
    int meldungen = 0;
    // Connected after the pult is opened, so the count of 5 covers just the five setters below,
    // one signal for each.
    QObject::connect(&dj, &SoundDJ::geaendert, [&] { ++meldungen; });
    dj.laenge(6);
    EXPECT_EQ(dj.schleifeSekunden(), 6.0f);
    dj.sekundenBetrieb();
    EXPECT_EQ(dj.schleifeSchlaege(), std::nullopt);
    dj.schlaege(4);
    EXPECT_EQ(dj.schleifeSchlaege(), 4.0f);
    dj.fahrt(16);
    EXPECT_EQ(dj.fahrtSchlaege(), 16.0f);
    dj.regler1("roll", 1.0f);
    EXPECT_EQ(dj.wertRegler1("roll", 0.5f), 1.0f);
    // An unknown pad gives back the fallback from the caller.
    EXPECT_EQ(dj.wertRegler1("gibtsnicht", 0.25f), 0.25f);
    EXPECT_EQ(meldungen, 5);
}

TEST(SoundDJ, DerDJPlayerBekommtDieEingeschaltetenPads) {
    DJStand s;
    SoundDJ& dj = s.baue();
    dj.schalte("bassweg", true);
    dj.schalte("roll", true);
    // The pads reach the player only after the pending work of the clock has run.
    s.steuerung.zeit.abarbeiten();
    ASSERT_EQ(s.steuerung.dj.pads.size(), 2u);
    // The order follows the master list and not the order of switching: bassweg was turned on
    // first but comes after roll in the catalogue. Pads that are off are not passed on.
    EXPECT_EQ(s.steuerung.dj.pads[0].auName, "dj:roll");
    EXPECT_EQ(s.steuerung.dj.pads[1].auName, "dj:bassweg");
}

} // namespace
