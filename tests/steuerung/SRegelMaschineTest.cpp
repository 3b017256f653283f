/*
 * Pins the rule engine: when a rule matches a situation (SLage), which actions one step plans, and
 * how rules are put into words. SRegelMaschine::schritt compares the rules with the situation and
 * keeps its memory between steps in an SRegelZustand, which the caller passes in each time. The
 * plan it returns names the keys whose old value is to be remembered, the actions to set and the
 * keys to put back. The caller answers with gemerkt and zurueckgestellt, so the tests call these
 * between steps in that order. The last test covers the ready-made suggestions.
 */
#include "main/steuerung/SRegelMaschine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds a rule with a fresh id; an is left at its default, which the matching tests rely on to be
// on. With zurueck true the rule's effect is undone once it ends.
SRegel regel(SAusloeser::Art art, std::string ziel, std::vector<SRegelAktion> aktionen, bool zurueck = true) {
    SRegel r;
    r.id = SUUID::neu();
    r.name = "r";
    r.ausloeser = {art, std::move(ziel)};
    r.aktionen = std::move(aktionen);
    r.zurueck = zurueck;
    return r;
}

using A = SRegelAktion::Art;
using L = SAusloeser::Art;

} // namespace

TEST(SRegelMaschine, Zeitraum) {
    using P = std::optional<std::pair<int, int>>;
    // Both ends come back as minutes since midnight: 22 * 60 = 1320 and 6 * 60 + 30 = 390. An end
    // before the start is valid and means a window across midnight. Single digits are read too, so
    // "7:5" is 7 * 60 + 5 = 425.
    EXPECT_EQ(SRegelMaschine::zeitraum("22:00-06:30"), P({1320, 390}));
    EXPECT_EQ(SRegelMaschine::zeitraum("7:5-8:00"), P({425, 480}));
    // Blanks around the dash, hour 24, minute 60, a missing end and equal ends are all refused; an
    // equal pair could mean either no time or the whole day.
    for (auto kein : {"22:00 - 06:30", "24:00-06:00", "06:00-06:00", "06:00", "", "a:b-c:d", "06:60-07:00"})
        EXPECT_EQ(SRegelMaschine::zeitraum(kein), std::nullopt) << kein;
    // The start minute is inside and the end minute outside. For "22:00-06:30" minute 389 still
    // matches and 390 no longer does; minute 0 matches because the window wraps past midnight.
    struct Fall {
        const char* fenster;
        int minute;
        bool drin;
    } faelle[] = {
        {"22:00-06:30", 23 * 60 + 59, true},  {"22:00-06:30", 0, true},
        {"22:00-06:30", 6 * 60 + 29, true},   {"22:00-06:30", 6 * 60 + 30, false},
        {"22:00-06:30", 21 * 60 + 59, false}, {"06:30-22:00", 6 * 60 + 30, true},
        {"06:30-22:00", 22 * 60, false},
    };
    for (auto f : faelle)
        EXPECT_EQ(SRegelMaschine::imZeitraum(f.fenster, f.minute), f.drin) << f.fenster << " " << f.minute;
}

TEST(SRegelMaschine, TrifftJeAusloeser) {
    SLage lage;
    lage.laufend = {"app.laeuft"};
    lage.spielt = {"app.spielt"};
    lage.geraete = {"geraet"};
    lage.minute = 23 * 60;
    // A rule without actions does not match, so the trigger checks below need at least one; which
    // action it is plays no part.
    const std::vector<SRegelAktion> eine{{A::obergrenze, "-", 0.3f}};
    EXPECT_TRUE(SRegelMaschine::trifft(regel(L::programmLaeuft, "app.laeuft", eine), lage));
    EXPECT_FALSE(SRegelMaschine::trifft(regel(L::programmLaeuft, "app.spielt", eine), lage));
    EXPECT_TRUE(SRegelMaschine::trifft(regel(L::programmSpielt, "app.spielt", eine), lage));
    EXPECT_TRUE(SRegelMaschine::trifft(regel(L::geraetDa, "geraet", eine), lage));
    EXPECT_TRUE(SRegelMaschine::trifft(regel(L::uhrzeit, "22:00-06:30", eine), lage));
    // An unreadable time window makes the rule miss instead of failing, even though 23:00 lies
    // within the hours meant.
    EXPECT_FALSE(SRegelMaschine::trifft(regel(L::uhrzeit, "22:00 - 06:30", eine), lage));
    EXPECT_FALSE(SRegelMaschine::trifft(regel(L::geraetDa, "geraet", {}), lage)) << "no actions";
    auto aus = regel(L::geraetDa, "geraet", eine);
    aus.an = false;
    EXPECT_FALSE(SRegelMaschine::trifft(aus, lage));
}

TEST(SRegelMaschine, SpaetereRegelGewinntUndVorherWirdErstAmEndeZurueckgestellt) {
    auto a = regel(L::geraetDa, "A", {{A::ausgang, "ausgang-a", 0}});
    auto b = regel(L::geraetDa, "B", {{A::ausgang, "ausgang-b", 0}});
    SRegelZustand z;
    SLage lage;
    lage.geraete = {"A", "B"};
    auto plan = SRegelMaschine::schritt({a, b}, lage, z);
    // Both rules act on the same key, so it is remembered once and only the later rule's action is
    // planned.
    EXPECT_EQ(plan.merken, (std::vector<std::string>{"ausgang:"}));
    ASSERT_EQ(plan.setzen.size(), 1u);
    EXPECT_EQ(plan.setzen[0].ziel, "ausgang-b");
    // Hands over the value found before the rules took effect. It stays in the state until the key
    // is put back, however many rules take turns on it.
    SRegelMaschine::gemerkt("ausgang:", "vorher", z);
    EXPECT_TRUE(SRegelMaschine::schritt({a, b}, lage, z).leer()) << "a quiet second plans nothing";
    lage.geraete = {"A"};
    // With B gone, A still matches and takes over the output. Nothing is put back yet, since the
    // key is still held by a rule.
    plan = SRegelMaschine::schritt({a, b}, lage, z);
    ASSERT_EQ(plan.setzen.size(), 1u);
    EXPECT_EQ(plan.setzen[0].ziel, "ausgang-a");
    EXPECT_TRUE(plan.zurueckstellen.empty());
    lage.geraete = {};
    plan = SRegelMaschine::schritt({a, b}, lage, z);
    EXPECT_EQ(plan.zurueckstellen, (std::vector<std::string>{"ausgang:"}));
    // Reporting the restore clears both maps; a key left behind would make the next start look as
    // if it had already been handled.
    SRegelMaschine::zurueckgestellt("ausgang:", z);
    EXPECT_TRUE(z.gemerkt.empty());
    EXPECT_TRUE(z.angewendet.empty());
}

// Such a rule acts on the change from not matching to matching. The second step with the device
// present plans nothing; the step with an empty SLage ends the match, so the fourth step fires
// again. Nothing is ever remembered, as there is nothing to put back.
TEST(SRegelMaschine, NichtZurueckstellendeRegelWirktEinmalJeBeginn) {
    auto r = regel(L::geraetDa, "G", {{A::ausgang, "x", 0}}, false);
    SRegelZustand z;
    SLage da;
    da.geraete = {"G"};
    EXPECT_EQ(SRegelMaschine::schritt({r}, da, z).setzen.size(), 1u);
    EXPECT_TRUE(SRegelMaschine::schritt({r}, da, z).leer());
    EXPECT_TRUE(SRegelMaschine::schritt({r}, SLage(), z).leer());
    EXPECT_EQ(SRegelMaschine::schritt({r}, da, z).setzen.size(), 1u);
    EXPECT_TRUE(z.gemerkt.empty());
}

// The key says which setting an action competes for. Output and limit exist once, so their target
// is left out and two rules on them collide; volume and mute carry the program id, so different
// programs stay independent.
TEST(SRegelMaschine, Schluessel) {
    EXPECT_EQ((SRegelAktion{A::ausgang, "x", 0}.schluessel()), "ausgang:");
    EXPECT_EQ((SRegelAktion{A::obergrenze, "-", 0.3f}.schluessel()), "obergrenze:");
    EXPECT_EQ((SRegelAktion{A::programmLautstaerke, "a", 0.3f}.schluessel()), "programmLautstaerke:a");
    EXPECT_NE((SRegelAktion{A::programmStumm, "a", 1}.schluessel()),
              (SRegelAktion{A::programmStumm, "b", 1}.schluessel()));
}

TEST(SRegelMaschine, Beschreibung) {
    auto name = [](const std::string& id) { return "<" + id + ">"; };
    // The mute value is a float read as a switch: 0.5 is still "hörbar", 0.51 is "stumm". The
    // suffix "(bleibt so)" appears for the rule that does not put back, and a rule without actions
    // ends after the colon.
    struct Fall {
        SRegel r;
        std::string text;
    } faelle[] = {
        {regel(L::uhrzeit, "22:00-06:30", {{A::obergrenze, "-", 0.3f}}),
         "Wenn es zwischen 22:00 und 06:30 Uhr ist: Lautstärke höchstens 30 %"},
        {regel(L::programmLaeuft, "t", {{A::programmLautstaerke, "m", 0.25f}, {A::programmStumm, "n", 0.5f}},
               false),
         "Wenn <t> läuft: <m> auf 25 % · <n> hörbar (bleibt so)"},
        {regel(L::programmSpielt, "t", {{A::programmStumm, "n", 0.51f}}), "Wenn <t> Ton ausgibt: <n> stumm"},
        {regel(L::geraetDa, "g", {{A::ausgang, "o", 0}, {A::eingang, "i", 0}}),
         "Wenn <g> angeschlossen ist: Ausgabe <o> · Mikrofon <i>"},
        {regel(L::geraetDa, "g", {}), "Wenn <g> angeschlossen ist: "},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SRegelMaschine::beschreibung(f.r, name), f.text);
    // Huge values are held at the largest 64-bit integer and NaN becomes 0, since converting
    // either straight to an integer is undefined in C++. 0.125 is 12.5 percent and gives 13.
    EXPECT_EQ(SRegelMaschine::prozent(1e30f), "9223372036854775807");
    EXPECT_EQ(SRegelMaschine::prozent(std::nanf("")), "0");
    EXPECT_EQ(SRegelMaschine::prozent(0.125f), "13") << "halves away from zero";
}

TEST(SRegelRezepte, Vorschlaege) {
    auto v =
        SRegelRezepte::vorschlaege({"com.microsoft.teams2", "com.microsoft.teams", "com.spotify.client"});
    // Both Teams ids are present but yield one suggestion, triggered by the newer id. With the
    // night rule that makes two.
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].name, "Besprechung: Teams");
    EXPECT_EQ(v[0].ausloeser.ziel, "com.microsoft.teams2");
    ASSERT_EQ(v[0].aktionen.size(), 1u);
    EXPECT_EQ(v[0].aktionen[0].wert, 0.25f);
    EXPECT_EQ(v[1].name, "Nachtruhe");
    EXPECT_EQ(v[1].ausloeser.ziel, "22:00-06:30");
    // The Linux ids of the same programs.
    v = SRegelRezepte::vorschlaege({"us.zoom.Zoom", "com.spotify.Client", "vlc"});
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].name, "Besprechung: Zoom");
    EXPECT_EQ(v[0].aktionen.size(), 2u);
    EXPECT_EQ(SRegelRezepte::vorschlaege({"com.microsoft.teams"}).size(), 1u)
        << "no music: only the night rule";
    // Switching a suggestion off, renaming it or giving it a new id does not make it a different
    // rule, so it is not offered a second time.
    auto gespeichert = v[1];
    gespeichert.an = false;
    gespeichert.name = "anders";
    gespeichert.id = SUUID::neu();
    EXPECT_TRUE(SRegelRezepte::schonDa(v[1], {gespeichert}));
    EXPECT_FALSE(SRegelRezepte::schonDa(v[0], {gespeichert}));
}
