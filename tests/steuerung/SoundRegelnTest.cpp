// The rules engine acting through the controller, every trigger and action.
#include "SteuerungsStand.h"

namespace {

using A = SRegelAktion::Art;
using L = SAusloeser::Art;

// Each call draws a new id, so rules of like content stay separate entries. With `zurueck` left at
// true, a rule puts back what it found once its trigger ends.
SRegel regel(L art, std::string ziel, std::vector<SRegelAktion> aktionen, bool zurueck = true) {
    SRegel r;
    r.id = SUUID::neu();
    r.name = "r";
    r.ausloeser = {art, std::move(ziel)};
    r.aktionen = std::move(aktionen);
    r.zurueck = zurueck;
    return r;
}

} // namespace

// Follows one volume rule through its life: trigger absent for 2 s, trigger met, value changed by
// hand, trigger gone. The triggering program is silent throughout, since this trigger asks whether
// it runs, not whether it plays. At the end the remembered 1.0 wins over the 0.4 set by hand.
TEST(SoundRegeln, ProgrammLaeuftSenktMusikUndStelltZurueck) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->regeln = {
        regel(L::programmLaeuft, "us.zoom.Zoom", {{A::programmLautstaerke, "spotify", 0.25f}})};
    auto& s = t.baue();
    t.programm("spotify");
    t.laufe(2.0);
    EXPECT_EQ(s.einstellung("spotify").lautstaerke, 1.0f);
    const auto zoom = t.programm("us.zoom.Zoom", false);
    t.laufe(1.0);
    EXPECT_EQ(s.einstellung("spotify").lautstaerke, 0.25f);
    // The key joins action and target with a colon; the value is the former volume as text. It is
    // what gets written back, so it has to be taken before 0.25 is set.
    EXPECT_EQ(s.speicher().regelMerker.at("programmLautstaerke:spotify"), "1.0");
    EXPECT_TRUE(t.geroutet("spotify"));
    // A change by hand stays while the rule holds.
    s.aendere("spotify", [](SEinstellung& e) { e.lautstaerke = 0.4f; });
    t.laufe(2.0);
    EXPECT_EQ(s.einstellung("spotify").lautstaerke, 0.4f);
    t.beende(zoom, "us.zoom.Zoom");
    t.laufe(1.0);
    EXPECT_EQ(s.einstellung("spotify").lautstaerke, 1.0f);
    EXPECT_EQ(s.speicher().programme.count("spotify"), 0u) << "back to neutral: the entry is gone";
    EXPECT_TRUE(s.speicher().regelMerker.empty());
}

// Both rules write the same key, and while both hold the later one in the list wins: 0.2. Pulling
// `b` leaves the first rule's 0.5, and only pulling `a` as well brings back the stored 0.8, so the
// second rule must not overwrite the remembered value.
TEST(SoundRegeln, ZweiRegelnAufEinProgramm) {
    Stand t;
    t.sim.steckeEin({0, "a", "A", true, false, "USB", 48000, 2});
    t.sim.steckeEin({0, "b", "B", true, false, "USB", 48000, 2});
    t.start = VozurOrude::Speicher{};
    t.start->programme["m"] = halbeLautstaerke();
    t.start->regeln = {regel(L::geraetDa, "a", {{A::programmLautstaerke, "m", 0.5f}}),
                       regel(L::geraetDa, "b", {{A::programmLautstaerke, "m", 0.2f}})};
    // Replaces the helper's 0.5, which could not be told apart from the first rule's value when
    // the restore is checked.
    t.start->programme["m"].lautstaerke = 0.8f;
    auto& s = t.baue();
    t.laufe(1.0);
    EXPECT_EQ(s.einstellung("m").lautstaerke, 0.2f);
    t.sim.ziehe("b");
    t.laufe(1.0);
    EXPECT_EQ(s.einstellung("m").lautstaerke, 0.5f);
    t.sim.ziehe("a");
    t.laufe(1.0);
    EXPECT_EQ(s.einstellung("m").lautstaerke, 0.8f);
}

TEST(SoundRegeln, GeraetDaSchaltetAusgangUndEingang) {
    Stand t;
    t.sim.steckeEin({0, "mikro", "Mikro", false, true, "USB", 48000, 2});
    t.start = VozurOrude::Speicher{};
    t.start->regeln = {
        regel(L::geraetDa, "dock", {{A::ausgang, "dock", 0}, {A::eingang, "dock", 0}}),
    };
    auto& s = t.baue();
    t.laufe(5.0);
    EXPECT_EQ(s.geraete().standardAusgang(), "lautsprecher");
    t.sim.steckeEin({0, "dock", "Dock", true, true, "USB", 48000, 2});
    t.laufe(1.0);
    EXPECT_EQ(s.geraete().standardAusgang(), "dock");
    EXPECT_EQ(s.geraete().standardEingang(), "dock");
    t.sim.ziehe("dock");
    t.laufe(1.0);
    EXPECT_EQ(s.geraete().standardAusgang(), "lautsprecher");
    EXPECT_EQ(s.geraete().standardEingang(), "mikro");
}

TEST(SoundRegeln, FehlendesGeraetWirdJedeSekundeVersucht) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    // The window covers the day, so the trigger holds while the target device is still missing.
    // The action stays pending and takes effect within a second of the device appearing.
    t.start->regeln = {regel(L::uhrzeit, "00:00-23:59", {{A::ausgang, "spaeter", 0}})};
    auto& s = t.baue();
    t.laufe(3.0);
    // A device action names no program, so its key ends at the colon. The former default is
    // remembered although the switch has not succeeded yet.
    EXPECT_EQ(s.speicher().regelMerker.at("ausgang:"), "lautsprecher") << "remembered once";
    t.sim.steckeEin({0, "spaeter", "Später", true, false, "USB", 48000, 2});
    t.laufe(1.0);
    EXPECT_EQ(s.geraete().standardAusgang(), "spaeter");
}

TEST(SoundRegeln, NichtZurueckstellendeRegelEinmalJeVerbindung) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    // The last argument turns restoring off. `boxen` is plugged in by the fixture, so the trigger
    // holds from the start and the rule acts in the first second, then not again.
    t.start->regeln = {regel(L::geraetDa, "boxen", {{A::ausgang, "boxen", 0}}, false)};
    auto& s = t.baue();
    t.laufe(1.0);
    EXPECT_EQ(s.geraete().standardAusgang(), "boxen");
    s.geraete().setzeStandardAusgang("lautsprecher");
    t.laufe(2.0);
    EXPECT_EQ(s.geraete().standardAusgang(), "lautsprecher") << "switching back by hand is not undone";
}

TEST(SoundRegeln, ProgrammSpieltMachtStummZurUhrzeit) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->regeln = {regel(L::programmSpielt, "radio", {{A::programmStumm, "werbung", 1.0f}}),
                       regel(L::uhrzeit, "12:00-13:00", {{A::programmStumm, "nachts", 0.9f}})};
    auto& s = t.baue();
    // 11 * 60 + 59 is minute 719, one before the window opens. The runs of 1 s and 60 s below add
    // up to 61 s and so cross 12:00.
    t.zeit.setzeMinute(11 * 60 + 59);
    const auto radio = t.programm("radio", false);
    t.laufe(1.0);
    EXPECT_FALSE(s.einstellung("werbung").stumm);
    EXPECT_FALSE(s.einstellung("nachts").stumm);
    t.sim.setzeSpielt(radio, true);
    t.laufe(60.0);
    EXPECT_TRUE(s.einstellung("werbung").stumm);
    EXPECT_TRUE(s.einstellung("nachts").stumm) << "the window began at 12:00";
    t.sim.setzeSpielt(radio, false);
    t.laufe(1.0);
    EXPECT_FALSE(s.einstellung("werbung").stumm);
}

TEST(SoundRegeln, ObergrenzeHaeltDieLautstaerke) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->regeln = {regel(L::uhrzeit, "00:00-23:59", {{A::obergrenze, "-", 0.5f}}),
                       regel(L::uhrzeit, "00:00-23:59", {{A::obergrenze, "-", 0.3f}})};
    auto& s = t.baue();
    // 0.305 lies 0.005 above the lower cap and is left alone without a hint, so a small overshoot
    // is tolerated. The 0.9 further down is pulled to 0.3.
    t.sim.setzeLautstaerken("lautsprecher", AudioRichtung::ausgang, {0.305f});
    t.laufe(1.0);
    EXPECT_FLOAT_EQ(t.sim.lautstaerken("lautsprecher", AudioRichtung::ausgang)->at(0), 0.305f);
    EXPECT_FALSE(s.hinweis());
    t.sim.setzeLautstaerken("lautsprecher", AudioRichtung::ausgang, {0.9f});
    t.laufe(1.0);
    EXPECT_FLOAT_EQ(t.sim.lautstaerken("lautsprecher", AudioRichtung::ausgang)->at(0), 0.3f);
    EXPECT_EQ(*s.hinweis(), "Ohren-Schutz: Lautstärke auf höchstens 30 % begrenzt.");
    EXPECT_TRUE(s.speicher().regelMerker.empty()) << "caps are never remembered";
}

// Comparisons with NaN are false, so a plain clamp would pass it on. It has to leave the present
// value alone on three ways in: a rule's volume, a cap and a change through `aendere`.
TEST(SoundRegeln, WertOhneZahlWirdNichtVolleLautstaerke) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    auto leise = halbeLautstaerke();
    leise.lautstaerke = 0.3f;
    t.start->programme["m"] = leise;
    t.start->regeln = {regel(L::uhrzeit, "00:00-23:59", {{A::programmLautstaerke, "m", std::nanf("")}}),
                       regel(L::uhrzeit, "00:00-23:59", {{A::obergrenze, "-", std::nanf("")}})};
    auto& s = t.baue();
    t.sim.setzeLautstaerken("lautsprecher", AudioRichtung::ausgang, {0.7f});
    t.laufe(2.0);
    EXPECT_EQ(s.einstellung("m").lautstaerke, 0.3f);
    EXPECT_FLOAT_EQ(t.sim.lautstaerken("lautsprecher", AudioRichtung::ausgang)->at(0), 0.7f);
    s.aendere("m", [](SEinstellung& e) { e.lautstaerke = std::nanf(""); });
    EXPECT_EQ(s.einstellung("m").lautstaerke, 0.3f);
}

TEST(SoundRegeln, GemerktesUeberlebtDenNeustart) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->programme["m"] = halbeLautstaerke();
    // Starts with a remembered value but no rules, as when a rule has gone between two runs. The
    // first pass finds the key unclaimed, writes 0.75 over the stored 0.5 and drops the entry.
    t.start->regelMerker = {{"programmLautstaerke:m", "0.75"}};
    auto& s = t.baue();
    t.laufe(1.0);
    EXPECT_EQ(s.einstellung("m").lautstaerke, 0.75f) << "no rule wants the key any more: restored";
    EXPECT_TRUE(s.speicher().regelMerker.empty());
}

// The default output and input a rule took over are the session manager's
// remembered choice; at the program's end they go back to what was before.
// What was before stays remembered with the rules' other values: the next
// start, the rule still holding, takes the devices over again and restores
// them once it ends; a device that is not there at the end is not forced.
TEST(SoundRegeln, AmEndeGehenDieGeraeteZurueck) {
    Stand t;
    t.sim.steckeEin({0, "mikro", "Mikro", false, true, "USB", 48000, 2});
    t.sim.steckeEin({0, "dock", "Dock", true, true, "USB", 48000, 2});
    t.start = VozurOrude::Speicher{};
    t.start->regeln = {
        regel(L::geraetDa, "dock",
              {{A::ausgang, "dock", 0}, {A::eingang, "dock", 0}, {A::programmStumm, "radio", 1.0f}})};
    auto& s = t.baue();
    t.laufe(1.0);
    ASSERT_EQ(s.geraete().standardAusgang(), "dock");
    ASSERT_EQ(s.geraete().standardEingang(), "dock");
    const auto gemerkt = s.speicher().regelMerker;
    s.aufhoeren();
    EXPECT_EQ(t.sim.standardAusgang(), "lautsprecher");
    EXPECT_EQ(t.sim.standardEingang(), "mikro");
    EXPECT_EQ(s.speicher().regelMerker, gemerkt);
    EXPECT_TRUE(s.einstellung("radio").stumm) << "the program's own setting is not the system's memory";

    t.start = s.speicher();
    // Building again destroys the first controller, so `s` dangles from here on and only `neu` may
    // be used.
    auto& neu = t.baue();
    t.laufe(1.0);
    EXPECT_EQ(neu.geraete().standardAusgang(), "dock") << "the rule still holds";
    EXPECT_EQ(neu.geraete().standardEingang(), "dock");
    t.sim.ziehe("dock");
    t.laufe(1.0);
    EXPECT_EQ(neu.geraete().standardAusgang(), "lautsprecher");
    EXPECT_EQ(neu.geraete().standardEingang(), "mikro");
    EXPECT_FALSE(neu.einstellung("radio").stumm);

    // The device to go back to has gone by the end: the rule's stays.
    t.sim.steckeEin({0, "dock", "Dock", true, true, "USB", 48000, 2});
    t.laufe(1.0);
    ASSERT_EQ(neu.geraete().standardAusgang(), "dock");
    // Takes away the output that was remembered. The input's former device is still there, so at
    // the end the input goes back while the output stays on `dock`: the two are decided
    // separately.
    t.sim.ziehe("lautsprecher");
    neu.aufhoeren();
    EXPECT_EQ(t.sim.standardAusgang(), "dock");
    EXPECT_EQ(t.sim.standardEingang(), "mikro");
}
