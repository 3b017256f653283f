// The effective setting: master chain, device class limits, loudness level,
// exceptions and the target of device groups.
#include "SteuerungsStand.h"

namespace {

SEinstellung mitEQ(float db) {
    SEinstellung e;
    e.eqAn = true;
    e.eq.fill(db);
    return e;
}

} // namespace

// Program and master settings are combined: EQ gains add up, amplification multiplies. The device
// limits apply to the master's share, so band 0 keeps the program's own 12 although the laptop
// limit there is 0.
TEST(VozurOrudeWirksam, GesamtKlangMitGeraeteKlasse) {
    Stand t;
    t.sim.steckeEin({0, "laptop", "Internal Speakers", true, false, "Eingebaut", 48000, 2});
    t.start = VozurOrude::Speicher{};
    auto app = mitEQ(12);
    app.ausgabeUID = "laptop";
    app.verstaerkung = 3;
    t.start->programme["a"] = app;
    t.start->gesamtAn = true;
    t.start->gesamt = mitEQ(12);
    t.start->gesamt.verstaerkung = 2;
    t.start->gesamt.bass = 4;
    t.start->gesamt.hoehen = 2;
    auto& s = t.baue();

    auto w = s.wirksam("a");
    // Laptop limits 0,0,3,5,6…: the band's own 12 plus the limited master band, clamped to 15.
    EXPECT_EQ(w.eq[0], 12.0f);
    EXPECT_EQ(w.eq[2], 15.0f);
    EXPECT_EQ(w.eq[9], 15.0f);
    EXPECT_EQ(w.verstaerkung, 4) << "3 × 2 is capped at 4";
    EXPECT_EQ(w.bass, 0.0f) << "a laptop's bass limit is 0";
    EXPECT_EQ(w.hoehen, 2.0f);
    ASSERT_EQ(w.effekte.size(), 1u);
    EXPECT_EQ(w.effekte[0].art, SEffektArt::bassPlus) << "small speakers get a bass substitute";
    EXPECT_TRUE(w.effekte[0].an);
    EXPECT_EQ(w.effekte[0].p, (std::vector<float>{0.35f, 0.45f, 0.30f, 0.35f}));
    // Neither setting stores the substitute effect, so its id has to come out the same on each
    // call; a fresh id would make equal settings compare as different.
    EXPECT_EQ(s.wirksam("a"), w) << "the same input gives the same setting (ids included)";

    // Adjustment off: bands cut at 12 dB, bass unlimited, no substitute.
    s.gesamtAnpassenSetzen(false);
    // The earlier result is a copy and has to be fetched again after the switch. Band 0 now adds
    // up to 12 + 12 = 24, clamped to 15.
    w = s.wirksam("a");
    EXPECT_EQ(w.eq[0], 15.0f);
    EXPECT_EQ(w.bass, 4.0f);
    EXPECT_TRUE(w.effekte.empty());
}

// Shows which switched-off master effects survive: the plain echo is dropped, while the vinyl
// brake and the pad named "dj:hall" stay in the list. The program's own entry comes first, the
// master's follow in their stored order.
TEST(VozurOrudeWirksam, GesamtEffekteUndSchonVorhandenerBassPlus) {
    Stand t;
    t.sim.steckeEin({0, "laptop", "MacBook Pro-Lautsprecher", true, false, "Eingebaut", 48000, 2});
    t.start = VozurOrude::Speicher{};
    SEinstellung app;
    app.ausgabeUID = "laptop";
    app.effekte.push_back(SEffektEinstellung(SEffektArt::bassPlus));
    t.start->programme["a"] = app;
    t.start->gesamtAn = true;
    t.start->gesamt.bass = 4;
    SEffektEinstellung echo(SEffektArt::echo);
    echo.an = false;
    SEffektEinstellung bremse(SEffektArt::vinylBremse);
    bremse.an = false;
    SEffektEinstellung pad(SEffektArt::hall);
    pad.an = false;
    pad.auName = "dj:hall";
    t.start->gesamt.effekte = {echo, bremse, pad};
    auto& s = t.baue();
    const auto w = s.wirksam("a");
    ASSERT_EQ(w.effekte.size(), 3u) << "own entry, vinyl brake, pad; no echo, no second bass-plus";
    EXPECT_EQ(w.effekte[0].art, SEffektArt::bassPlus);
    EXPECT_EQ(w.effekte[1].art, SEffektArt::vinylBremse);
    EXPECT_EQ(w.effekte[2].auName, std::optional<std::string>("dj:hall"));
}

// An exception overrides both sources: neither the program's stored half volume nor the master EQ
// of 3 dB reaches the result.
TEST(VozurOrudeWirksam, AusnahmeIstNeutral) {
    Stand t;
    t.ausnahmen = {"a"};
    t.start = VozurOrude::Speicher{};
    t.start->programme["a"] = halbeLautstaerke();
    t.start->gesamtAn = true;
    t.start->gesamt = mitEQ(3);
    auto& s = t.baue();
    EXPECT_TRUE(s.wirksam("a").istStandard());
    EXPECT_EQ(s.wirksam("a"), SEinstellung());
}

TEST(VozurOrudeWirksam, LautStufeLegtEinenMaximiererAn) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->programme["a"] = halbeLautstaerke();
    auto& s = t.baue();
    // The program must already be routed when the level changes, because the test checks that the
    // running chain takes over the new effect. The assertion on the route also guards the weg()
    // dereferences further down.
    t.programm("a");
    t.laufe(1.0);
    ASSERT_TRUE(t.geroutet("a"));
    s.setzeLautStufe(1);
    const auto w = s.wirksam("a");
    ASSERT_EQ(w.effekte.size(), 1u);
    EXPECT_EQ(w.effekte[0].art, SEffektArt::maximierer);
    EXPECT_FLOAT_EQ(w.effekte[0].p[0], 0.45f);
    EXPECT_EQ(t.s->weg("a")->kette().plan().effekte.size(), 1u) << "the route's chain got it in place";
    // Neutral programs get a level too: the maximiser makes them non-neutral.
    EXPECT_FALSE(s.wirksam("b").istStandard());
    // Taken before abgleichen() for comparison. The plan alone would not do, since it could be
    // equal even if the effects had been rebuilt.
    const auto objekte = t.s->weg("a")->kette().effekteFuerPruefung();
    s.abgleichen();
    EXPECT_EQ(t.s->weg("a")->kette().effekteFuerPruefung(), objekte)
        << "an unchanged reconciliation keeps the chain's effect objects";
}

// Levels outside 0 to 2 are pulled to the nearest end: 7 becomes 2 and -3 becomes 0. The start
// time is kept beside the level and goes back to 0 with it.
TEST(VozurOrudeWirksam, LautStufeLaeuftNachEinerStundeAb) {
    Stand t;
    auto& s = t.baue();
    s.setzeLautStufe(7);
    EXPECT_EQ(s.speicher().lautStufe, 2);
    EXPECT_DOUBLE_EQ(s.speicher().lautSeit, t.zeit.jetzt());
    const int vorher = t.gesichert;
    s.setzeLautStufe(2);
    EXPECT_EQ(t.gesichert, vorher) << "choosing the current level again changes nothing";
    // The two steps straddle the limit of 3600 seconds: at 3599 the level still holds, at 3601 it
    // is gone without another call to setzeLautStufe.
    t.zeit.vorwaerts(3599);
    EXPECT_EQ(s.speicher().lautStufe, 2);
    t.zeit.vorwaerts(2);
    EXPECT_EQ(s.speicher().lautStufe, 0);
    EXPECT_EQ(s.speicher().lautSeit, 0.0);
    EXPECT_EQ(*s.hinweis(),
              "Ultra laut war eine Stunde an und ist jetzt zum Schutz deiner Ohren wieder auf Normal.");
    s.setzeLautStufe(-3);
    EXPECT_EQ(s.speicher().lautStufe, 0);
}

// Device A is not plugged in, so of the list A, B, C, B only B and C remain. The first one left
// becomes haupt, the rest go into weitere. The key names the group and its present members, so it
// differs when a member comes or goes.
TEST(VozurOrudeWirksam, ZielEinerGruppe) {
    Stand t;
    t.sim.steckeEin({0, "B", "B", true, false, "USB", 48000, 2});
    t.sim.steckeEin({0, "C", "C", true, false, "USB", 48000, 2});
    t.start = VozurOrude::Speicher{};
    t.start->gruppen.push_back({"g1", "Alle", {"A", "B", "C", "B"}});
    t.start->gruppen.push_back({"g2", "Weg", {"X", "Y"}});
    auto& s = t.baue();
    SEinstellung e;
    e.ausgabeUID = "gruppe:g1";
    const auto z = s.ziel(e);
    EXPECT_EQ(z.schluessel, "gruppe:g1|B,C") << "the absent member is left out, the repeated one too";
    EXPECT_EQ(z.haupt, "B");
    EXPECT_EQ(z.weitere, (std::vector<std::string>{"C"}));
    e.ausgabeUID = "gruppe:g2";
    EXPECT_EQ(s.ziel(e).schluessel, "lautsprecher") << "a group with no member present plays on the default";
    e.ausgabeUID = "gruppe:fehlt";
    EXPECT_EQ(s.ziel(e).haupt, "lautsprecher");
    // A single present device is its own key and has no weitere.
    e.ausgabeUID = "boxen";
    EXPECT_EQ(s.ziel(e), (VozurOrude::Ziel{"boxen", "boxen", {}}));
    e.ausgabeUID = "abgesteckt";
    EXPECT_EQ(s.ziel(e).schluessel, "lautsprecher");
    e.ausgabeUID.reset();
    EXPECT_EQ(s.ziel(e).haupt, "lautsprecher");
}

// "boxen" stands in the group twice. Feeding the same device twice would add the sound to itself,
// so the route may list it only once.
TEST(VozurOrudeWirksam, GruppeSpieltAufJedemGeraetEinmal) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->gruppen.push_back({"g1", "Alle", {"lautsprecher", "boxen", "boxen"}});
    auto e = halbeLautstaerke();
    e.ausgabeUID = "gruppe:g1";
    t.start->programme["a"] = e;
    t.baue();
    t.programm("a");
    t.laufe(1.0);
    ASSERT_TRUE(t.geroutet("a"));
    EXPECT_EQ(t.s->weg("a")->zusatzUIDs(), (std::vector<std::string>{"boxen"}));
    const float l = t.hoere("lautsprecher");
    const float b = t.hoere("boxen");
    // Without this lower bound, silence on both devices would pass the comparison that follows.
    EXPECT_GT(l, 0.01f);
    EXPECT_NEAR(l, b, 0.01f) << "the group's second device gets the same sound, not twice of it";
}

// Channel index 0 appears as the letter A in the entry's auName. The entry is switched off, yet
// its presence keeps the setting from counting as standard.
TEST(VozurOrudeWirksam, MischpultKanal) {
    Stand t;
    t.mix.kanal[0] = "a";
    auto& s = t.baue();
    const auto w = s.wirksam("a");
    ASSERT_EQ(w.effekte.size(), 1u);
    EXPECT_EQ(w.effekte[0].auName, std::optional<std::string>("mix:spion:A"));
    EXPECT_FALSE(w.effekte[0].an);
    EXPECT_FALSE(w.istStandard());
}

// The DJ mixer receives only the switched-on pad, unlike wirksam(), which keeps a switched-off pad
// in its list. The handover is done by the time baue() returns.
TEST(VozurOrudeWirksam, DJMischpultBekommtEinstellungUndPads) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->gesamtAn = true;
    SEffektEinstellung pad(SEffektArt::hall);
    pad.auName = "dj:hall";
    SEffektEinstellung aus(SEffektArt::echo);
    aus.auName = "dj:echo";
    aus.an = false;
    t.start->gesamt.effekte = {pad, aus};
    auto& s = t.baue();
    ASSERT_EQ(t.dj.pads.size(), 1u);
    EXPECT_EQ(t.dj.pads[0].auName, std::optional<std::string>("dj:hall"));
    s.pausieren(true);
    EXPECT_TRUE(t.dj.pads.empty()) << "paused: no pads";
}
