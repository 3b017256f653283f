#include "main/einstellungen/VozurOrudeSpeicher.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

using nlohmann::json;

namespace {
std::optional<VozurOrudeSpeicher> lies(const std::string& text) {
    return VozurOrudeSpeicher::ausJson(json::parse(text));
}
const std::string eintragUnbekannt =
    R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","art":"zauber","an":true,"p":[]})";
const std::string regel =
    R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"R","an":true,"zurueck":false,
        "ausloeser":{"art":"geraetDa","ziel":"usb"},"aktionen":[{"art":"obergrenze","ziel":"-","wert":0.5}]})";
} // namespace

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
        R"({"regeln":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF"}]})",
        R"({"regelMerker":{"a":true}})",
    };
    for (const auto& t : falsch)
        EXPECT_FALSE(lies(t)) << t;
}

TEST(VozurOrudeSpeicher, BadEffectEntryCostsOnlyItsSettingsEffects) {
    const auto s = lies(R"({"programme":{"a":{"lautstaerke":0.5,"effekte":[)" + eintragUnbekannt +
                        R"(]},"b":{"stumm":true}},"favoriten":["a"]})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->programme.at("a").lautstaerke, 0.5f);
    EXPECT_TRUE(s->programme.at("a").effekte.empty());
    EXPECT_TRUE(s->programme.at("b").stumm);
    EXPECT_EQ(s->favoriten, std::vector<std::string>{"a"});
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
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
    const auto z = VozurOrudeSpeicher::ausJson(json::parse(text));
    ASSERT_TRUE(z);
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
    EXPECT_EQ(r->aktionen[0].schluessel(), "obergrenze:");
    EXPECT_FALSE(r->aktionen[0].stelltWiederHer());
    EXPECT_EQ(SRegel::ausJson(json::parse(r->alsJson().dump())), r);

    const std::pair<const char*, const char*> aenderungen[] = {
        {"\"geraetDa\"", "\"GeraetDa\""}, {"\"obergrenze\"", "\"deckel\""},
        {"\"zurueck\":false,", ""},       {"0.5", "\"0.5\""},
        {"\"ziel\":\"-\",", ""},
    };
    for (auto [alt, neu] : aenderungen) {
        std::string t = regel;
        t.replace(t.find(alt), std::string(alt).size(), neu);
        EXPECT_FALSE(SRegel::ausJson(json::parse(t))) << t;
    }
    SRegelAktion a{SRegelAktion::Art::programmLautstaerke, "org.x", 0.3f};
    EXPECT_EQ(a.schluessel(), "programmLautstaerke:org.x");
    a.art = SRegelAktion::Art::ausgang;
    EXPECT_EQ(a.schluessel(), "ausgang:");
}
