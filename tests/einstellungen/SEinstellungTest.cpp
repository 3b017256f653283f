/*
 * Checks how one program's settings and their effect entries are read from JSON, compared,
 * repaired and written back. The reading tests parse small texts through lies() and look at single
 * fields; the writing tests go the other way and often read the result again. Two rules run
 * through them: a bad value falls back without costing the other fields, and content that cannot
 * be read is kept in fremd and written out unchanged. A setting brings its numbers into range both
 * on reading and on writing.
 */
#include "main/einstellungen/SEinstellung.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using nlohmann::json;

namespace {

// Parses and reads in one step. A refused record is noted as a failure with its text, but the test
// goes on with a default record, so value_or keeps the later field checks from reading an empty
// optional.
SEinstellung lies(const char* text) {
    auto s = SEinstellung::ausJson(json::parse(text));
    EXPECT_TRUE(s.has_value()) << text;
    return s.value_or(SEinstellung{});
}

// Fills from the front and leaves the rest at zero, so band({1, 2, 3}) stands for three gains and
// seven zeros. The index is not checked: pass at most ten values.
std::array<float, 10> band(std::initializer_list<float> werte) {
    std::array<float, 10> a{};
    std::size_t i = 0;
    for (float w : werte)
        a[i++] = w;
    return a;
}

// Has the form the writer produces, with an upper-case id and four parameters between 0 and 1, so
// it can be compared with the written JSON without change.
const char* gueltigerEintrag =
    R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","art":"echo","an":true,"p":[0.1,0.2,0.3,0.4]})";

} // namespace

TEST(SEinstellungLesen, EmptyObjectIsTheDefault) {
    EXPECT_EQ(lies("{}"), SEinstellung{});
    EXPECT_FALSE(SEinstellung::ausJson(json::array()).has_value());
    EXPECT_FALSE(SEinstellung::ausJson(json("text")).has_value());
}

TEST(SEinstellungLesen, NumbersAreLimitedAndMistypedValuesTakeDefaults) {
    struct Fall {
        const char* json;
        float lautstaerke;
        std::int64_t verstaerkung;
        float balance;
        float bass;
    };
    // Out of range and wrong type end differently: verstaerkung 12 is cut to 8 and -3 raised to 1,
    // while 2.5 is not rounded but replaced by the default 1. The value 1e300 is too large for a
    // float and must still end at the limit, 1 for lautstaerke and -24 for a negative bass.
    const Fall faelle[] = {
        {R"({"verstaerkung":12})", 1.0f, 8, 0.0f, 0.0f},  {R"({"verstaerkung":0})", 1.0f, 1, 0.0f, 0.0f},
        {R"({"verstaerkung":-3})", 1.0f, 1, 0.0f, 0.0f},  {R"({"verstaerkung":2.5})", 1.0f, 1, 0.0f, 0.0f},
        {R"({"verstaerkung":"4"})", 1.0f, 1, 0.0f, 0.0f}, {R"({"verstaerkung":4})", 1.0f, 4, 0.0f, 0.0f},
        {R"({"lautstaerke":1.7})", 1.0f, 1, 0.0f, 0.0f},  {R"({"lautstaerke":-0.2})", 0.0f, 1, 0.0f, 0.0f},
        {R"({"lautstaerke":0.5})", 0.5f, 1, 0.0f, 0.0f},  {R"({"lautstaerke":1e300})", 1.0f, 1, 0.0f, 0.0f},
        {R"({"lautstaerke":null})", 1.0f, 1, 0.0f, 0.0f}, {R"({"lautstaerke":true})", 1.0f, 1, 0.0f, 0.0f},
        {R"({"balance":2})", 1.0f, 1, 1.0f, 0.0f},        {R"({"balance":-7.5})", 1.0f, 1, -1.0f, 0.0f},
        {R"({"bass":30})", 1.0f, 1, 0.0f, 24.0f},         {R"({"bass":-1e300})", 1.0f, 1, 0.0f, -24.0f},
        {R"({"bass":"laut"})", 1.0f, 1, 0.0f, 0.0f},
    };
    for (const auto& f : faelle) {
        const SEinstellung s = lies(f.json);
        EXPECT_EQ(s.lautstaerke, f.lautstaerke) << f.json;
        EXPECT_EQ(s.verstaerkung, f.verstaerkung) << f.json;
        EXPECT_EQ(s.balance, f.balance) << f.json;
        EXPECT_EQ(s.bass, f.bass) << f.json;
    }
}

TEST(SEinstellungLesen, EqualizerListIsPaddedCutAndLimited) {
    struct Fall {
        const char* json;
        std::array<float, 10> eq;
    };
    // A short list is filled with zeros, a long one loses its tail, and each gain is held within
    // 24 either way. One entry that is no number drops the whole list: [5,"x"] gives ten zeros,
    // not a 5 at the front.
    const Fall faelle[] = {
        {R"({"eq":[1,2,3]})", band({1, 2, 3})},
        {R"({"eq":[1,2,3,4,5,6,7,8,9,10,11,12]})", band({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
        {R"({"eq":[30,-30]})", band({24, -24})},
        {R"({"eq":[5,"x"]})", band({})},
        {R"({"eq":"flach"})", band({})},
        {R"({"eq":[]})", band({})},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(lies(f.json).eq, f.eq) << f.json;
}

TEST(SEinstellungLesen, LimiterDefaultsToOnUnlessFalse) {
    EXPECT_TRUE(lies("{}").begrenzer);
    EXPECT_TRUE(lies(R"({"begrenzer":"nein"})").begrenzer);
    EXPECT_FALSE(lies(R"({"begrenzer":false})").begrenzer);
}

// An entry this version cannot read (a newer version's kind, or one it does
// not understand) costs nothing: the others are used, and it is written back
// as it was, at its place.
TEST(SEinstellungLesen, AnUnreadableEffectEntryIsKeptAtItsPlace) {
    // Each entry has one reason to be refused: a kind in the wrong case or unknown, a missing or
    // malformed id, a number for an, a text among the parameters, or an optional field that has
    // the wrong type or cannot be decoded.
    const char* schlecht[] = {
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","art":"Echo","an":true,"p":[]})",
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","art":"zauber","an":true,"p":[]})",
        R"({"art":"echo","an":true,"p":[0.1]})",
        R"({"id":"kein-uuid","art":"echo","an":true,"p":[0.1]})",
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","art":"echo","an":1,"p":[0.1]})",
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","art":"echo","an":true,"p":[0.1,"x"]})",
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","art":"echo","an":true,"p":[0.1],"auName":5})",
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","art":"echo","an":true,"p":[0.1],"auZustand":"%%%"})",
    };
    for (const char* eintrag : schlecht) {
        // The bad entry stands before and after the good one, so keeping the content without its
        // place would fail below.
        const std::string text =
            std::string(R"({"lautstaerke":0.4,"eqAn":true,"ausgabeUID":"x","effekte":[)") + eintrag + "," +
            gueltigerEintrag + "," + eintrag + "]}";
        const SEinstellung s = lies(text.c_str());
        ASSERT_EQ(s.effekte.size(), 1u) << eintrag;
        EXPECT_EQ(s.effekte[0].art, SEffektArt::echo);
        EXPECT_EQ(s.lautstaerke, 0.4f);
        EXPECT_TRUE(s.eqAn);
        EXPECT_EQ(s.ausgabeUID, "x");
        EXPECT_FALSE(s.fremd.leer());
        const json geschrieben = s.alsJson();
        EXPECT_EQ(geschrieben["effekte"],
                  json::parse(std::string("[") + eintrag + "," + gueltigerEintrag + "," + eintrag + "]"))
            << eintrag;
        // Written again after a round trip, the same.
        EXPECT_EQ(SEinstellung::ausJson(geschrieben)->alsJson(), geschrieben);
    }
}

// Keys a newer version added to a setting or to an effect entry stay; the
// record's own keys keep the values and the form this version writes.
TEST(SEinstellungLesen, UnknownKeysStayAndTheOwnValuesKeepTheirForm) {
    const SEinstellung s = lies(
        R"({"lautstaerke":0.5,"raumklang":{"breite":3},"effekte":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF",
            "art":"echo","an":true,"p":[0.1,0.2,0.3,0.4],"tempoSync":true}]})");
    ASSERT_EQ(s.effekte.size(), 1u);
    // The expected JSON comes from the writer itself with the kept keys emptied, so the test pins
    // only what fremd adds and not how the own values are written.
    SEinstellung ohne = s;
    ohne.fremd = {};
    ohne.effekte[0].fremd = {};
    json erwartet = ohne.alsJson();
    erwartet["raumklang"] = {{"breite", 3}};
    erwartet["effekte"][0]["tempoSync"] = true;
    EXPECT_EQ(s.alsJson(), erwartet);
    // A kept key never takes the place of one of the record's own.
    SEffektEinstellung e = s.effekte[0];
    // Puts an opposite value for an into fremd. The entry's own value is true and must be the one
    // written, while neu has no rival and goes through.
    e.fremd.merkeSchluessel(json{{"an", false}, {"neu", 1}}, {});
    const json j = e.alsJson();
    EXPECT_EQ(j["an"], true);
    EXPECT_EQ(j["neu"], 1);
}

TEST(SEinstellungLesen, EffectEntryReadsItsFieldsAsTheyAre) {
    // Read on its own, an entry keeps its parameters as given: 1.5 and -2 stay outside 0 to 1. The
    // limits apply when the entry is read as part of a setting. The id comes out in upper case,
    // and a null auName counts as absent.
    const auto e = SEffektEinstellung::ausJson(json::parse(
        R"({"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","art":"audioUnit","an":false,"p":[1.5,-2],
            "auKennung":"lv2:x","auName":null,"auZustand":"AAEC/w==","fremd":1})"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->id.text(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(e->art, SEffektArt::audioUnit);
    EXPECT_FALSE(e->an);
    EXPECT_EQ(e->p, (std::vector<float>{1.5f, -2.0f}));
    EXPECT_EQ(e->auKennung, "lv2:x");
    EXPECT_FALSE(e->auName);
    EXPECT_EQ(e->auZustand, (std::vector<std::uint8_t>{0, 1, 2, 255}));
}

TEST(SEinstellungNeutral, NeutralTestFollowsTheRules) {
    // Applies a change to a fresh default, so each case below differs from neutral in just what it
    // names.
    auto mit = [](auto aendern) {
        SEinstellung s;
        aendern(s);
        return s;
    };
    auto eintrag = [](SEffektArt art, bool an, std::optional<std::string> auName = std::nullopt) {
        SEffektEinstellung e(art);
        e.an = an;
        e.auName = std::move(auName);
        return e;
    };
    struct Fall {
        const char* was;
        SEinstellung s;
        bool neutral;
        bool nurGeraet;
    };
    // An echo or a plain filter that is off leaves a setting neutral. The loop, brake and reverse
    // kinds and a name starting with dj: count even while off; mix: does not. Stored gains without
    // eqAn, a preset name and the limiter do not count either. NaN as volume is a change, because
    // it equals no default.
    const Fall faelle[] = {
        {"default", SEinstellung{}, true, true},
        {"eq gains while off", mit([](auto& s) {
             s.eq = band({5, -3});
         }),
         true, true},
        {"limiter off", mit([](auto& s) { s.begrenzer = false; }), true, true},
        {"eq name", mit([](auto& s) { s.eqName = "Rock"; }), true, true},
        {"echo off", mit([&](auto& s) { s.effekte.push_back(eintrag(SEffektArt::echo, false)); }), true,
         true},
        {"loop off", mit([&](auto& s) { s.effekte.push_back(eintrag(SEffektArt::schleife, false)); }), false,
         false},
        {"brake off", mit([&](auto& s) { s.effekte.push_back(eintrag(SEffektArt::vinylBremse, false)); }),
         false, false},
        {"reverse off", mit([&](auto& s) { s.effekte.push_back(eintrag(SEffektArt::rueckwaerts, false)); }),
         false, false},
        {"pad off",
         mit([&](auto& s) { s.effekte.push_back(eintrag(SEffektArt::filter, false, "dj:filter")); }), false,
         false},
        {"mix tag off",
         mit([&](auto& s) { s.effekte.push_back(eintrag(SEffektArt::filter, false, "mix:filter")); }), true,
         true},
        {"echo on", mit([&](auto& s) { s.effekte.push_back(eintrag(SEffektArt::echo, true)); }), false,
         false},
        {"volume 0.999", mit([](auto& s) { s.lautstaerke = 0.999f; }), false, false},
        {"volume NaN", mit([](auto& s) { s.lautstaerke = NAN; }), false, false},
        {"turbo", mit([](auto& s) { s.verstaerkung = 2; }), false, false},
        {"muted", mit([](auto& s) { s.stumm = true; }), false, false},
        {"eq on", mit([](auto& s) { s.eqAn = true; }), false, false},
        {"bass", mit([](auto& s) { s.bass = 1; }), false, false},
        {"treble", mit([](auto& s) { s.hoehen = -1; }), false, false},
        {"balance", mit([](auto& s) { s.balance = 0.1f; }), false, false},
        {"device only", mit([](auto& s) { s.ausgabeUID = "usb"; }), false, true},
        {"device and mute", mit([](auto& s) {
             s.ausgabeUID = "usb";
             s.stumm = true;
         }),
         false, false},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(f.s.istStandard(), f.neutral) << f.was;
        EXPECT_EQ(f.s.nurGeraetGewaehlt(), f.nurGeraet) << f.was;
    }
}

TEST(SEffektEinstellung, NewEntryTakesDefaultsAndStartState) {
    const SEffektEinstellung schleife(SEffektArt::schleife);
    EXPECT_FALSE(schleife.an);
    const SEffektEinstellung kompressor(SEffektArt::kompressor);
    EXPECT_TRUE(kompressor.an);
    EXPECT_EQ(kompressor.p, (std::vector<float>{0.45f, 0.35f, 0.4f, 0.3f}));
    EXPECT_FALSE(kompressor.auKennung || kompressor.auName || kompressor.auZustand);
    // Just the three kinds that count as a change even while off start switched off; each other
    // kind starts working as soon as it is added.
    for (SEffektArt art : SEffektArten::allCases())
        EXPECT_EQ(SEffektEinstellung(art).an, art != SEffektArt::schleife && art != SEffektArt::vinylBremse &&
                                                  art != SEffektArt::rueckwaerts);
}

TEST(SEffektEinstellung, EqualityIncludesIdentity) {
    const SEffektEinstellung a(SEffektArt::echo);
    // Each construction takes an id of its own, so b differs from a though kind and values are
    // equal; a copy keeps the id.
    const SEffektEinstellung b(SEffektArt::echo);
    EXPECT_NE(a, b);
    SEffektEinstellung c = a;
    EXPECT_EQ(a, c);
    c.auZustand = std::vector<std::uint8_t>{};
    EXPECT_NE(a, c); // an empty buffer is not an absent one

    SEinstellung s1, s2;
    s1.effekte.push_back(a);
    s2.effekte.push_back(b);
    EXPECT_NE(s1, s2);
    s2.effekte[0] = a;
    EXPECT_EQ(s1, s2);
    s1.eq[3] = -0.0f;
    EXPECT_EQ(s1, s2); // +0 equals −0
    s1.bass = NAN;
    s2.bass = NAN;
    EXPECT_NE(s1, s2); // NaN equals nothing
}

TEST(SEinstellungSchreiben, WritesOnlyPresentOptionalKeys) {
    const json leer = SEinstellung{}.alsJson();
    EXPECT_FALSE(leer.contains("ausgabeUID"));
    // The record has twelve fields of its own; without ausgabeUID eleven keys remain. A new field
    // that is written by default raises this number.
    EXPECT_EQ(leer.size(), 11u);
    EXPECT_EQ(leer["eq"].size(), 10u);
    EXPECT_EQ(leer["eqName"], "Flach (Aus)");

    const json eintrag = SEffektEinstellung(SEffektArt::echo).alsJson();
    EXPECT_EQ(eintrag.size(), 4u);
    for (const char* k : {"id", "art", "an", "p"})
        EXPECT_TRUE(eintrag.contains(k)) << k;
    EXPECT_EQ(eintrag["art"], "echo");
    // Floats keep their short decimal form.
    EXPECT_EQ(eintrag["p"].dump(), "[0.35,0.4,0.4,0.3]");
    const std::string id = eintrag["id"];
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos);
}

TEST(SEinstellungSchreiben, RoundTripKeepsEveryField) {
    SEinstellung s;
    s.lautstaerke = 0.3f;
    s.verstaerkung = 5;
    s.stumm = true;
    s.ausgabeUID.emplace("gruppe:ab12cd34");
    s.eqAn = true;
    s.eq = band({1.5f, -2, 3, 24, -24});
    s.eqName = "Rock";
    s.bass = 3.25f;
    s.hoehen = -1;
    s.balance = -0.5f;
    s.begrenzer = false;
    SEffektEinstellung au(SEffektArt::audioUnit);
    au.auKennung = "lv2:http://example.org/plugin";
    au.auName = "Plug";
    au.auZustand = std::vector<std::uint8_t>{0, 200, 7};
    s.effekte = {SEffektEinstellung(SEffektArt::hall), au};

    // The way through text matters: 0.3f has to come back as the very same float, and the byte 200
    // as the same byte.
    const auto zurueck = SEinstellung::ausJson(json::parse(s.alsJson().dump()));
    ASSERT_TRUE(zurueck);
    EXPECT_EQ(*zurueck, s);
}

// A NaN or an out-of-range value must neither stop the save nor reach the file.
TEST(SEinstellungSchreiben, NonFiniteAndOutOfRangeValuesAreSanitisedOnTheWayOut) {
    SEinstellung s;
    // Covers both ways a value can be bad. NaN and the infinities fall back to the default, so
    // eq[0] becomes 0 and not 24; finite values are cut to the nearest limit, so -100 becomes -24
    // and 99 becomes 8.
    s.lautstaerke = NAN;
    s.verstaerkung = 99;
    s.eq[0] = std::numeric_limits<float>::infinity();
    s.eq[1] = -100;
    s.bass = -std::numeric_limits<float>::infinity();
    s.hoehen = 80;
    s.balance = NAN;
    SEffektEinstellung e(SEffektArt::echo);
    e.p = {NAN, 3.0f, -1.0f, 0.5f};
    s.effekte.push_back(e);

    const std::string text = s.alsJson().dump();
    // nlohmann::json writes NaN and infinity as null, so a null in the text means one got through.
    // The optional fields are unset and leave no null either.
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
    const SEinstellung g = lies(text.c_str());
    EXPECT_EQ(g.lautstaerke, 1.0f);
    EXPECT_EQ(g.verstaerkung, 8);
    EXPECT_EQ(g.eq[0], 0.0f);
    EXPECT_EQ(g.eq[1], -24.0f);
    EXPECT_EQ(g.bass, 0.0f);
    EXPECT_EQ(g.hoehen, 24.0f);
    EXPECT_EQ(g.balance, 0.0f);
    ASSERT_EQ(g.effekte.size(), 1u);
    EXPECT_EQ(g.effekte[0].p, (std::vector<float>{0.0f, 1.0f, 0.0f, 0.5f}));

    // The same repair is at hand for whoever stores a setting.
    EXPECT_EQ(s.bereinigt(), g);
}

// Values from the file enter the record in range as well.
TEST(SEinstellungLesen, EffectParametersOfASettingAreLimitedOnTheWayIn) {
    // Unlike the entry read alone further up, the same 1.5 and -2 are limited here, because the
    // setting repairs its entries while reading.
    const SEinstellung s = lies(
        R"({"effekte":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","art":"echo","an":true,"p":[1.5,-2,0.5]}]})");
    ASSERT_EQ(s.effekte.size(), 1u);
    EXPECT_EQ(s.effekte[0].p, (std::vector<float>{1.0f, 0.0f, 0.5f}));
}
