/*
 * Checks the form for a new rule as plain data, with no widgets involved. The form collects a
 * trigger, either a target or two times, and a list of actions; gueltig() decides whether that
 * makes a rule, and anlegen() builds it and resets most of the form. The setters are tried with
 * limits and with positions that do not exist. The remaining tests cover the helpers that name
 * programs, fold their case and sort them for the pickers.
 */
#include "main/einstellfenster/SRegelFormular.h"

#include "main/steuerung/SRegelMaschine.h"

#include <gtest/gtest.h>

using AA = SAusloeser::Art;
using RA = SRegelAktion::Art;

namespace {
// Plays the part of the name lookup handed to anlegen(); an unknown id comes back as it is.
std::string namen(const std::string& id) {
    if (id == "boxen") return "Studio Boxen";
    if (id == "com.spotify.client") return "Spotify";
    return id;
}
} // namespace

TEST(SRegelFormular, AnfangsstandIstUngueltig) {
    SRegelFormular f;
    EXPECT_EQ(f.art, AA::programmLaeuft);
    EXPECT_TRUE(f.ziel.empty());
    EXPECT_TRUE(f.aktionen.empty());
    EXPECT_TRUE(f.zurueck);
    EXPECT_EQ(f.zeitVon, "22:00");
    EXPECT_EQ(f.zeitBis, "06:30");
    EXPECT_FALSE(f.gueltig());
    // anlegen() checks the form itself and gives no rule, so it does not depend on the caller
    // having asked gueltig() first.
    EXPECT_FALSE(f.anlegen(namen).has_value());
}

TEST(SRegelFormular, NeueAktionenTragenIhreStartwerte) {
    struct Fall {
        RA art;
        std::string ziel;
        float wert;
        const char* prozent;
    };
    // Only the cap starts with a target, the "-" that stands for none. The others start empty,
    // which keeps the form invalid until something is chosen.
    const Fall faelle[] = {
        {RA::ausgang, "", 0.0f, "0 %"},
        {RA::eingang, "", 0.0f, "0 %"},
        {RA::programmLautstaerke, "", 0.3f, "30 %"},
        {RA::programmStumm, "", 1.0f, "100 %"},
        {RA::obergrenze, "-", 0.5f, "50 %"},
    };
    for (const auto& f : faelle) {
        const auto a = SRegelFormular::neueAktion(f.art);
        EXPECT_EQ(a.art, f.art);
        EXPECT_EQ(a.ziel, f.ziel);
        EXPECT_EQ(a.wert, f.wert);
        EXPECT_EQ(SRegelFormular::prozentText(a.wert), f.prozent);
    }
}

TEST(SRegelFormular, ObergrenzeMachtEinGewaehltesZielSofortGueltig) {
    SRegelFormular f;
    f.ziel = "com.spotify.client";
    EXPECT_FALSE(f.gueltig()); // no action yet
    f.aktionHinzufuegen(RA::obergrenze);
    EXPECT_TRUE(f.gueltig());
}

TEST(SRegelFormular, ProgrammlautstaerkeBrauchtEinProgramm) {
    SRegelFormular f;
    f.ziel = "boxen";
    f.aktionHinzufuegen(RA::programmLautstaerke);
    EXPECT_FALSE(f.gueltig());
    // The trigger has had its target since the start, so it is the action's target that was
    // lacking.
    f.setzeAktionsZiel(0, "com.spotify.client");
    EXPECT_TRUE(f.gueltig());
    f.setzeAktionsZiel(7, "aus dem Bereich"); // ignored
    EXPECT_EQ(f.aktionen.size(), 1u);
}

TEST(SRegelFormular, SchieberSchreibenIhreGrenzen) {
    struct Fall {
        RA art;
        double eingabe;
        float gespeichert;
        const char* prozent;
    };
    // Only the cap has a lower limit above zero: 0.0 and 0.05 are both raised to 0.1, while the
    // program volume keeps 0.0. The stored value is not rounded, only the text is: 0.735 stays as
    // it is and shows as 74 %.
    const Fall faelle[] = {
        {RA::obergrenze, 0.0, 0.1f, "10 %"},
        {RA::obergrenze, 0.05, 0.1f, "10 %"},
        {RA::obergrenze, 0.735, 0.735f, "74 %"},
        {RA::programmLautstaerke, 0.0, 0.0f, "0 %"},
        {RA::programmLautstaerke, 0.425, 0.425f, "43 %"},
        {RA::programmLautstaerke, 1.0, 1.0f, "100 %"},
    };
    for (const auto& fall : faelle) {
        SRegelFormular f;
        f.aktionHinzufuegen(fall.art);
        f.setzeWert(0, fall.eingabe);
        EXPECT_FLOAT_EQ(f.aktionen[0].wert, fall.gespeichert) << fall.eingabe;
        EXPECT_EQ(SRegelFormular::prozentText(f.aktionen[0].wert), fall.prozent);
    }
}

// A mute action has no field of its own for on and off; its value carries it, 1 for muted and 0
// for not.
TEST(SRegelFormular, StummWahlSchreibtEinsOderNull) {
    SRegelFormular f;
    f.aktionHinzufuegen(RA::programmStumm);
    f.setzeStumm(0, false);
    EXPECT_EQ(f.aktionen[0].wert, 0.0f);
    f.setzeStumm(0, true);
    EXPECT_EQ(f.aktionen[0].wert, 1.0f);
}

TEST(SRegelFormular, ArtWechselLeertDasZielNurBeiNeuerArt) {
    SRegelFormular f;
    f.ziel = "com.spotify.client";
    f.zeitVon = "7:00";
    // Choosing the kind that is already set must not cost the user the target; only a real change
    // clears it.
    f.setzeArt(AA::programmLaeuft);
    EXPECT_EQ(f.ziel, "com.spotify.client");
    f.setzeArt(AA::programmSpielt);
    EXPECT_TRUE(f.ziel.empty());
    EXPECT_EQ(f.zeitVon, "7:00");
}

TEST(SRegelFormular, ZeitfensterGueltigkeitUndZieltext) {
    struct Fall {
        const char *von, *bis;
        bool gueltig;
        const char* ziel;
    };
    // The first row runs past midnight and is valid, so the end may be earlier than the start;
    // only equal times are refused. Blanks and tabs around a time are dropped, and hours up to 23
    // and minutes up to 59 are accepted. The target text is built for invalid input too, so it
    // says nothing about validity.
    const Fall faelle[] = {
        {"22:00", "06:30", true, "22:00-06:30"},   {"22:00", "22:00", false, "22:00-22:00"},
        {" 7:05\t", "\t8:00 ", true, "7:05-8:00"}, {"24:00", "06:30", false, "24:00-06:30"},
        {"22:60", "06:30", false, "22:60-06:30"},  {"", "06:30", false, "-06:30"},
        {"abc", "06:30", false, "abc-06:30"},
    };
    for (const auto& fall : faelle) {
        SRegelFormular f;
        f.setzeArt(AA::uhrzeit);
        f.zeitVon = fall.von;
        f.zeitBis = fall.bis;
        f.aktionHinzufuegen(RA::obergrenze);
        EXPECT_EQ(f.zielText(), fall.ziel);
        EXPECT_EQ(f.gueltig(), fall.gueltig) << fall.von << "|" << fall.bis;
    }
}

TEST(SRegelFormular, AnlegenBautDieRegelUndSetztDasFormularZurueck) {
    SRegelFormular f;
    f.setzeArt(AA::uhrzeit);
    f.zeitVon = " 7:05 ";
    f.zeitBis = "8:00";
    f.aktionHinzufuegen(RA::ausgang);
    f.setzeAktionsZiel(0, "boxen");
    f.aktionHinzufuegen(RA::obergrenze);
    f.setzeWert(1, 0.4);
    f.zurueck = false;
    const auto r = f.anlegen(namen);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->an);
    EXPECT_EQ(r->ausloeser.art, AA::uhrzeit);
    EXPECT_EQ(r->ausloeser.ziel, "7:05-8:00");
    ASSERT_EQ(r->aktionen.size(), 2u);
    // An output action keeps its start value of 0.0, as only the cap was given a number.
    EXPECT_EQ(r->aktionen[0], (SRegelAktion{RA::ausgang, "boxen", 0.0f}));
    EXPECT_FALSE(r->zurueck);
    EXPECT_EQ(r->name,
              "Wenn es zwischen 7:05 und 8:00 Uhr ist: Ausgabe Studio Boxen · Lautstärke höchstens 40 % "
              "(bleibt so)");
    // Ties the stored name to the description made by the rules engine, so that a change of
    // wording there cannot leave the two apart.
    EXPECT_EQ(r->name, SRegelMaschine::beschreibung(*r, namen));
    // Target, actions and the restore box start over; kind and times stay.
    EXPECT_TRUE(f.ziel.empty());
    EXPECT_TRUE(f.aktionen.empty());
    EXPECT_TRUE(f.zurueck);
    EXPECT_EQ(f.art, AA::uhrzeit);
    // The form keeps the text exactly as typed, blanks included; only the rule got the trimmed
    // times.
    EXPECT_EQ(f.zeitVon, " 7:05 ");
    EXPECT_EQ(f.zeitBis, "8:00");
    // Every rule gets its own identity.
    f.aktionHinzufuegen(RA::obergrenze);
    const auto zweite = f.anlegen(namen);
    ASSERT_TRUE(zweite.has_value());
    EXPECT_NE(zweite->id, r->id);
}

TEST(SRegelFormular, AktionEntfernenNimmtNurDieGenannte) {
    SRegelFormular f;
    f.aktionHinzufuegen(RA::ausgang);
    f.aktionHinzufuegen(RA::eingang);
    f.aktionHinzufuegen(RA::obergrenze);
    // Position 1 is the input action. Afterwards the list has two entries, so 9 is out of range
    // and must change nothing.
    f.aktionEntfernen(1);
    f.aktionEntfernen(9);
    ASSERT_EQ(f.aktionen.size(), 2u);
    EXPECT_EQ(f.aktionen[0].art, RA::ausgang);
    EXPECT_EQ(f.aktionen[1].art, RA::obergrenze);
}

TEST(SRegelFormular, ProgrammwahlOhneDoppelteNachKleinemNamenSortiert) {
    // The lookup below uses at(), which throws for an unknown id, so each id in the three lists
    // needs an entry here.
    const std::map<std::string, std::string> name{{"a.laeuft", "zebra"},   {"b.gespeichert", "Äpfel"},
                                                  {"c.favorit", "apfel"},  {"d.beides", "Mitte"},
                                                  {"e.gleich1", "gleich"}, {"f.gleich2", "Gleich"}};
    // Eight ids go in and six come out: a.laeuft and d.beides each stand in two lists but are
    // offered once.
    const auto wahl = SRegelFormular::programmWahl(
        {"a.laeuft", "e.gleich1"}, {"b.gespeichert", "d.beides", "a.laeuft"},
        {"c.favorit", "d.beides", "f.gleich2"}, [&](const std::string& id) { return name.at(id); });
    // Names are compared in lower case but shown as written. The order is by bytes, not by
    // alphabet: "äpfel" starts with a byte above "z" in UTF-8 and so comes after "zebra". The two
    // names that are equal in lower case stand in the order of their ids.
    const SRegelFormular::Wahl erwartet{{"c.favorit", "apfel"},  {"e.gleich1", "gleich"},
                                        {"f.gleich2", "Gleich"}, {"d.beides", "Mitte"},
                                        {"a.laeuft", "zebra"},   {"b.gespeichert", "Äpfel"}};
    EXPECT_EQ(wahl, erwartet);
}

TEST(SRegelFormular, KleinschreibungFuerDasSortieren) {
    // The multiplication sign sits among the accented capitals in the code table, yet is no letter
    // and has to stay; shifting it like its neighbours would turn it into a division sign.
    EXPECT_EQ(SRegelFormular::klein("ÄÖÜ Straße ÀÉ×Þ"), "äöü straße àé×þ");
    EXPECT_EQ(SRegelFormular::klein("Zoom 5"), "zoom 5");
}

TEST(SRegelFormular, ProgrammnameAusLaufendemDesktopOderKennung) {
    struct Fall {
        std::string id;
        std::optional<std::string> laufend, anzeige;
        std::string erwartet;
    };
    // The sources go by rank: the running program's name, then the desktop name, then the id.
    // Every ".app" is cut from a desktop name, not only the last one. From an id the last piece
    // that is not empty counts, so a closing dot is skipped, and an id made only of dots is given
    // back whole.
    const Fall faelle[] = {
        {"com.spotify.client", "Spotify Live", "Spotify", "Spotify Live"},
        {"org.videolan.vlc", std::nullopt, "VLC media player", "VLC media player"},
        {"com.example.Musik", std::nullopt, "Musik.app", "Musik"},
        {"x", std::nullopt, "Ein.app.Programm.app", "Ein.Programm"},
        {"com.microsoft.teams2", std::nullopt, std::nullopt, "teams2"},
        {"org.gnome.Lollypop.", std::nullopt, std::nullopt, "Lollypop"},
        {"firefox", std::nullopt, std::nullopt, "firefox"},
        {"...", std::nullopt, std::nullopt, "..."},
        {"", std::nullopt, std::nullopt, ""},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SRegelFormular::programmName(f.id, f.laufend, f.anzeige), f.erwartet) << f.id;
}
