/*
 * Checks the settings record's way to JSON and back, and how it treats input it cannot fully read.
 * ausJson gives a record or nothing. Content of an unknown kind goes into fremd members at the
 * level where it was found, fremdes() names it by path, and alsJson puts it back. A known key with
 * a value of the wrong type can instead fail the whole record. The last test checks a single rule
 * in the same way.
 */
#include "main/einstellungen/VozurOrudeSpeicher.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

using nlohmann::json;

namespace {
// Text that is not JSON makes parse throw; an empty result thus means well-formed JSON that
// ausJson turned down.
std::optional<VozurOrudeSpeicher> lies(const std::string& text) {
    return VozurOrudeSpeicher::ausJson(json::parse(text));
}
const std::string eintragUnbekannt =
    R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","art":"zauber","an":true,"p":[]})";
// Tests change this text by replacing exact pieces such as "zurueck":false, so its spacing
// matters. "ziel":"-" occurs once, in the action; the trigger's target is "usb".
const std::string regel =
    R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"R","an":true,"zurueck":false,
        "ausloeser":{"art":"geraetDa","ziel":"usb"},"aktionen":[{"art":"obergrenze","ziel":"-","wert":0.5}]})";
// Whether every member and element of `teil` is in `ganz` with its value
// (objects may hold more members; numbers compare by value).
bool enthaelt(const json& ganz, const json& teil) {
    if (teil.is_object()) {
        if (!ganz.is_object()) return false;
        for (const auto& [k, w] : teil.items())
            if (!ganz.contains(k) || !enthaelt(ganz[k], w)) return false;
        return true;
    }
    // Arrays must match in length and order: an entry dropped, added or moved on writing fails the
    // check, unlike an extra object key.
    if (teil.is_array()) {
        if (!ganz.is_array() || ganz.size() != teil.size()) return false;
        for (std::size_t i = 0; i < teil.size(); ++i)
            if (!enthaelt(ganz[i], teil[i])) return false;
        return true;
    }
    // nlohmann compares an integer 3 and a float 3.0 as equal, so a number may change its form on
    // writing.
    return ganz == teil;
}
} // namespace

// Absent does not mean false everywhere: autoUmschalten and gesamtAnpassen come out true from an
// empty object.
TEST(VozurOrudeSpeicher, EmptyObjectTakesTheAbsentValues) {
    const auto s = lies("{}");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->schema, 0); // absent schema is older than any
    EXPECT_TRUE(s->autoUmschalten);
    EXPECT_TRUE(s->gesamtAnpassen);
    EXPECT_FALSE(s->alleZeigen || s->autoMikrofon || s->gesamtAn);
    EXPECT_EQ(s->gesamt, SEinstellung{});
    EXPECT_TRUE(s->programme.empty() && s->profile.empty() && s->regeln.empty() && s->gruppen.empty());
    EXPECT_FALSE(lies("[]"));
}

TEST(VozurOrudeSpeicher, LoudnessLevelIsLimited) {
    // The level is held within 0 to 2 instead of being rejected: 5 becomes 2 and -1 becomes 0. A
    // null gives 0 as well.
    const std::pair<const char*, std::int64_t> faelle[] = {{R"({"lautStufe":5})", 2},
                                                           {R"({"lautStufe":-1})", 0},
                                                           {R"({"lautStufe":1})", 1},
                                                           {R"({"lautStufe":null})", 0}};
    for (auto [text, stufe] : faelle) {
        const auto s = lies(text);
        ASSERT_TRUE(s) << text;
        EXPECT_EQ(s->lautStufe, stufe) << text;
    }
}

TEST(VozurOrudeSpeicher, AWrongFormAnywhereFailsTheWholeRecord) {
    // Each text breaks the form in one place, such as a fraction for a whole number, a profile id
    // that is no UUID or a group without its name. One bad entry in a list is enough, as in
    // favoriten.
    const std::string falsch[] = {
        R"({"alleZeigen":"ja"})",
        R"({"favoriten":["a",1]})",
        R"({"pfade":{"a":1}})",
        R"({"autoGeraete":{"usb":"ja"}})",
        R"({"schema":"1"})",
        R"({"lautStufe":1.5})",
        R"({"lautSeit":"gestern"})",
        R"({"programme":{"app":[]}})",
        R"({"programme":[]})",
        R"({"gesamt":5})",
        R"({"gruppen":[{"id":"a","uids":[]}]})",
        R"({"profile":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"P"}]})",
        R"({"profile":[{"id":"x","name":"P","programme":{}}]})",
        R"({"regelMerker":{"a":true}})",
    };
    for (const auto& t : falsch)
        EXPECT_FALSE(lies(t)) << t;
}

TEST(VozurOrudeSpeicher, AnEffectEntryOfAnUnknownKindCostsNothing) {
    const auto s = lies(R"({"programme":{"a":{"lautstaerke":0.5,"effekte":[)" + eintragUnbekannt +
                        R"(]},"b":{"stumm":true}},"favoriten":["a"]})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->programme.at("a").lautstaerke, 0.5f);
    EXPECT_TRUE(s->programme.at("a").effekte.empty()); // not used
    // The entry is missing from effekte in memory but returns in the JSON at its old place.
    EXPECT_EQ(s->alsJson()["programme"]["a"]["effekte"], json::parse("[" + eintragUnbekannt + "]"));
    EXPECT_TRUE(s->programme.at("b").stumm);
    EXPECT_EQ(s->favoriten, std::vector<std::string>{"a"});
    // The text gives the path, the index in the file and, in brackets, the unknown kind.
    EXPECT_EQ(s->fremdes(), std::vector<std::string>{"programme.a.effekte[0] (zauber)"});
}

// Whatever a newer version wrote that this one cannot read is kept where it
// was and written back; everything this version reads is used, and its own
// keys keep the form it writes them in.
TEST(VozurOrudeSpeicher, WhatANewerVersionWroteIsKeptAndTheRestUsed) {
    const std::string id = R"("id":"6F9619FF-8B86-D011-B42D-00C04FC964FF")";
    const std::string id2 = R"("id":"7F9619FF-8B86-D011-B42D-00C04FC964FF")";
    struct Fall {
        std::string name, text;
        std::vector<std::string> fremd;
        std::size_t regeln, aktionen; // what this version uses
    };
    // Indices in fremd count positions in the file: in the second case aktionen[0] is the unread
    // one, and the known action behind it becomes aktionen[0] of the record. The paths follow the
    // order profile, gruppen, regeln, not that of the text, as the last case shows.
    const Fall faelle[] = {
        {"unknown trigger beside a known rule",
         R"({"regeln":[)" + regel + R"(,{)" + id2 +
             R"(,"name":"B","an":true,"zurueck":true,"ausloeser":{"art":"bluetoothDa","ziel":"x"},
                "aktionen":[{"art":"obergrenze","ziel":"-","wert":0.3}]}]})",
         {"regeln[1] (bluetoothDa)"},
         1,
         1},
        {"unknown action inside a known rule",
         R"({"regeln":[{)" + id +
             R"(,"name":"R","an":true,"zurueck":false,"ausloeser":{"art":"geraetDa","ziel":"usb"},
                "aktionen":[{"art":"pausieren","ziel":"x","wert":1},{"art":"obergrenze","ziel":"-","wert":0.5}]}]})",
         {"regeln[0].aktionen[0] (pausieren)"},
         1,
         1},
        {"a rule without its members", R"({"regeln":[{)" + id + R"(}]})", {"regeln[0]"}, 0, 0},
        {"newer schema with keys of its own",
         R"({"schema":2,"alleZeigen":true,"raeume":{"kueche":["a"]},"gesamt":{"bass":3,"raum":1}})",
         {"raeume", "gesamt.raum"},
         0,
         0},
        {"unknown keys in a rule, its trigger, an action, a group and a profile",
         R"({"regeln":[{)" + id +
             R"(,"name":"R","an":true,"zurueck":false,"ausloeser":{"art":"geraetDa","ziel":"usb","min":5},
                "aktionen":[{"art":"obergrenze","ziel":"-","wert":0.5,"rampe":2}],"prio":1}],
               "gruppen":[{"id":"a","name":"G","uids":[],"farbe":"rot"}],
               "profile":[{)" +
             id + R"(,"name":"P","programme":{},"symbol":"x"}]})",
         {"profile[0].symbol", "gruppen[0].farbe", "regeln[0].prio", "regeln[0].ausloeser.min",
          "regeln[0].aktionen[0].rampe"},
         1,
         1},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const json datei = json::parse(f.text);
        const auto s = VozurOrudeSpeicher::ausJson(datei);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->regeln.size(), f.regeln);
        if (!s->regeln.empty()) {
            EXPECT_EQ(s->regeln[0].aktionen.size(), f.aktionen);
        }
        EXPECT_EQ(s->fremdes(), f.fremd);
        // Everything of the file comes back as it was.
        const json geschrieben = s->alsJson();
        // Containment, not equality, because writing adds members the file left out. The schema of
        // 2 in the fourth case has to come back as 2.
        EXPECT_TRUE(enthaelt(geschrieben, datei)) << geschrieben.dump();
        // A second pass changes nothing: what was written reads and writes the same.
        EXPECT_EQ(VozurOrudeSpeicher::ausJson(geschrieben)->alsJson(), geschrieben);
        // alsText receives the profiles as ready-made text and must give the same JSON as alsJson.
        EXPECT_EQ(json::parse(s->alsText(VozurOrudeSpeicher::profileAlsText(s->profile))), geschrieben);
        // The record's own part is what a record without kept content writes.
        json eigen = geschrieben;
        VozurOrudeSpeicher ohne = *s;
        // Kept content sits at each level separately, so clearing the record's own leaves that of
        // rules, triggers, actions, groups and profiles. The empty fremdes() below shows that none
        // was missed.
        ohne.fremd = {};
        ohne.gesamt.fremd = {};
        for (auto& r : ohne.regeln) {
            r.fremd = {};
            r.ausloeser.fremd = {};
            for (auto& a : r.aktionen)
                a.fremd = {};
        }
        for (auto& g : ohne.gruppen)
            g.fremd = {};
        for (auto& p : ohne.profile.aendern())
            p.fremd = {};
        EXPECT_EQ(ohne.fremdes(), std::vector<std::string>{});
        const json nurEigen = ohne.alsJson();
        for (const auto& [k, w] : nurEigen.items()) {
            // These four can hold kept content inside, so their values may differ from the cleared
            // copy; the other keys have to match.
            if (k != "regeln" && k != "gruppen" && k != "profile" && k != "gesamt") {
                EXPECT_EQ(geschrieben[k], w) << k;
            }
        }
    }
}

TEST(VozurOrudeSpeicher, RoundTripWithEveryPart) {
    VozurOrudeSpeicher s;
    SEinstellung e;
    e.lautstaerke = 0.25f;
    e.effekte.push_back(SEffektEinstellung(SEffektArt::hall));
    s.programme["org.beispiel"] = e;
    s.favoriten = {"org.beispiel", "x"};
    s.pfade = {{"x", "/usr/share/applications/x.desktop"}};
    s.profile.push_back({SUUID::neu(), "Abend", {{"org.beispiel", e}}});
    // The switches here and below are the opposite of what an absent key gives, so one lost on the
    // way would show in the comparison.
    s.alleZeigen = true;
    s.autoUmschalten = false;
    s.autoMikrofon = true;
    s.autoGeraete = {{"usb", false}};
    s.gruppen.push_back({"ab12cd34", "Alle", {"a", "b"}});
    s.gesamtAnpassen = false;
    s.gesamtAn = true;
    s.gesamt.bass = 3;
    s.regeln.push_back(*SRegel::ausJson(json::parse(regel)));
    s.lautStufe = 2;
    s.lautSeit = 1.7e9;
    s.regelMerker = {{"ausgang:", "usb"}};

    const json j = s.alsJson();
    // The sixteen members set above and schema make 17 keys; a new member in the JSON changes this
    // number.
    EXPECT_EQ(j.size(), 17u);
    const auto z = VozurOrudeSpeicher::ausJson(json::parse(j.dump()));
    ASSERT_TRUE(z);
    EXPECT_EQ(z->alsJson(), j);
    EXPECT_EQ(z->programme, s.programme);
    EXPECT_EQ(z->profile, s.profile);
    EXPECT_EQ(z->regeln, s.regeln);
    EXPECT_EQ(z->schema, 1);
}

TEST(VozurOrudeSpeicher, WriterNeverEmitsNonFiniteNumbers) {
    VozurOrudeSpeicher s;
    s.lautSeit = NAN;
    s.lautStufe = 9;
    s.gesamt.lautstaerke = INFINITY;
    s.programme["a"].balance = NAN;
    s.profile.push_back({SUUID::neu(), "P", {{"a", s.programme["a"]}}});
    auto r = *SRegel::ausJson(json::parse(regel));
    r.aktionen[0].wert = NAN;
    s.regeln.push_back(r);
    const std::string text = s.alsJson().dump();
    // nlohmann writes NaN and infinity as null, so a value that slipped through shows up here.
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
    const auto z = VozurOrudeSpeicher::ausJson(json::parse(text));
    ASSERT_TRUE(z);
    // lautSeit falls to 0 and the infinite volume to 1, while the level of 9 is cut to 2.
    EXPECT_EQ(z->lautSeit, 0.0);
    EXPECT_EQ(z->lautStufe, 2);
    EXPECT_EQ(z->gesamt.lautstaerke, 1.0f);

    // In-place repair for the controller gives the same values.
    s.bereinige();
    EXPECT_EQ(s.alsJson(), z->alsJson());
}

TEST(SRegel, JsonIsStrict) {
    const auto r = SRegel::ausJson(json::parse(regel));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ausloeser.art, SAusloeser::Art::geraetDa);
    // The key leaves out the "-" target. Further down, a programmLautstaerke action has its target
    // in the key, and the same action turned into ausgang loses it.
    EXPECT_EQ(r->aktionen[0].schluessel(), "obergrenze:");
    EXPECT_FALSE(r->aktionen[0].stelltWiederHer());
    EXPECT_EQ(SRegel::ausJson(json::parse(r->alsJson().dump())), r);

    // The rule itself needs all its members and a known trigger.
    const std::pair<const char*, const char*> aenderungen[] = {
        {"\"geraetDa\"", "\"GeraetDa\""},
        {"\"zurueck\":false,", ""},
    };
    for (auto [alt, neu] : aenderungen) {
        std::string t = regel;
        t.replace(t.find(alt), std::string(alt).size(), neu);
        EXPECT_FALSE(SRegel::ausJson(json::parse(t))) << t;
    }
    // An action it cannot read is kept, unused, and written back as it was.
    const std::pair<const char*, const char*> aktionen[] = {
        {"\"obergrenze\"", "\"deckel\""},
        {"0.5", "\"0.5\""},
        {"\"ziel\":\"-\",", ""},
    };
    for (auto [alt, neu] : aktionen) {
        std::string t = regel;
        t.replace(t.find(alt), std::string(alt).size(), neu);
        const auto gelesen = SRegel::ausJson(json::parse(t));
        ASSERT_TRUE(gelesen) << t;
        EXPECT_TRUE(gelesen->aktionen.empty()) << t;
        EXPECT_EQ(gelesen->alsJson(), json::parse(t)) << t;
    }
    SRegelAktion a{SRegelAktion::Art::programmLautstaerke, "org.x", 0.3f};
    EXPECT_EQ(a.schluessel(), "programmLautstaerke:org.x");
    a.art = SRegelAktion::Art::ausgang;
    EXPECT_EQ(a.schluessel(), "ausgang:");
}
