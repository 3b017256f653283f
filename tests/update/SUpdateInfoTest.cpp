/*
 * Checks how an update manifest is read, how the signed answer around it is verified and when an
 * update is offered. An answer is a JSON object with the manifest as Base64 in "daten" and its
 * signature in "sig". lesen yields a manifest only if key, signed scope, signature and content all
 * fit, and it refuses the same broken manifests as ausJson. angeboten then compares the build and
 * the required system version with those of the running program, for which osVersion and
 * buildAusText turn texts into numbers.
 */
#include "main/update/SUpdateInfo.h"

#include "ReleaseBau.h"

#include <gtest/gtest.h>

namespace {

using json = nlohmann::json;

TEST(SUpdateInfo, LiestEinVollstaendigesManifest) {
    auto j = release::infoJson(240, "2.4", std::string(64, 'a'), true);
    // An unknown key must not make the manifest invalid, so later manifests can carry more fields.
    j["unbekannt"] = 5;
    const auto i = SUpdateInfo::ausJson(j.dump());
    ASSERT_TRUE(i);
    EXPECT_EQ(i->version, "2.4");
    EXPECT_EQ(i->build, 240);
    EXPECT_EQ(i->notizen, (std::vector<std::string>{"Schneller", "Schöner"}));
    ASSERT_EQ(i->migration.size(), 1u);
    EXPECT_EQ(i->migration[0], (SMigrationHinweis{"Profile", "Neu sortiert", "Alles da"}));
    EXPECT_EQ(i->datei, "Kalvero-2.4.zip");
    EXPECT_EQ(i->groesse, 12900000);
    EXPECT_FALSE(i->mindestmacos);
}

TEST(SUpdateInfo, FehlerMachenDasGanzeManifestUngueltig) {
    struct Fall {
        const char* was;
        std::function<void(json&)> aendern;
        bool gueltig;
    };
    // One wrong field rejects the whole manifest; there is no partly filled result. Only
    // mindestmacos may be null, and types are strict: "240" and 240.5 are no build.
    // 18446744073709551615 is 2^64 - 1 and does not fit a signed 64-bit number, so it is refused
    // instead of wrapping to -1. A negative build is readable all the same.
    const Fall faelle[] = {
        {"mindestmacos null", [](json& j) { j["mindestmacos"] = nullptr; }, true},
        {"mindestmacos Text", [](json& j) { j["mindestmacos"] = "14.2"; }, true},
        {"mindestmacos Zahl", [](json& j) { j["mindestmacos"] = 14; }, false},
        {"ohne groesse", [](json& j) { j.erase("groesse"); }, false},
        {"build als Text", [](json& j) { j["build"] = "240"; }, false},
        {"build als Bruch", [](json& j) { j["build"] = 240.5; }, false},
        {"build zu groß", [](json& j) { j["build"] = 18446744073709551615ull; }, false},
        {"negativer build", [](json& j) { j["build"] = -3; }, true},
        {"notizen mit Zahl", [](json& j) { j["notizen"].push_back(1); }, false},
        {"migration ohne danach",
         [](json& j) {
             // The entry has titel and aenderung but lacks danach, and one incomplete entry is
             // enough to refuse the manifest.
             j["migration"] = json::array({{{"titel", "a"}, {"aenderung", "b"}}});
         },
         false},
        {"ohne migration", [](json& j) { j.erase("migration"); }, false},
        {"ohne veroeffentlicht", [](json& j) { j.erase("veroeffentlicht"); }, false},
        {"sha256 als Zahl", [](json& j) { j["sha256"] = 1; }, false},
    };
    for (const auto& f : faelle) {
        auto j = release::infoJson(240);
        f.aendern(j);
        EXPECT_EQ(SUpdateInfo::ausJson(j.dump()).has_value(), f.gueltig) << f.was;
    }
    EXPECT_FALSE(SUpdateInfo::ausJson("[1,2]"));
    EXPECT_FALSE(SUpdateInfo::ausJson("kein json"));
}

TEST(SUpdateManifest, AntwortPruefen) {
    const auto p = SKrypto::ed25519Neu();
    const auto pub = release::pubText(p);
    const auto manifest = release::infoJson(240).dump();
    auto fehltGroesse = release::infoJson(240);
    fehltGroesse.erase("groesse");
    const auto gut = release::antwort(manifest, p);
    // Keeps the signature made for build 240 but carries the well-formed manifest of build 241, so
    // nothing except the signature can give the swap away.
    auto fremdeDaten = json::parse(gut);
    const std::string anderes = release::infoJson(241).dump();
    fremdeDaten["daten"] = SBase64::kodiere({anderes.begin(), anderes.end()});

    struct Fall {
        const char* was;
        std::string antwort;
        std::string pub;
        bool gueltig;
    };
    // The signature also covers a scope, so one made with the right key for "kalvero-update-v2" is
    // refused. A valid signature does not excuse a bad manifest either: without groesse the answer
    // is still rejected. Answers of the wrong shape give an empty result, not an exception.
    const Fall faelle[] = {
        {"gut", gut, pub, true},
        {"falscher Schlüssel", gut, release::pubText(SKrypto::ed25519Neu()), false},
        {"anderer Bereich signiert", release::antwort(manifest, p, "kalvero-update-v2"), pub, false},
        {"Daten nach dem Signieren getauscht", fremdeDaten.dump(), pub, false},
        {"Signatur gültig, Manifest ungültig", release::antwort(fehltGroesse.dump(), p), pub, false},
        {"daten kein Base64", json{{"daten", "%%%"}, {"sig", json::parse(gut)["sig"]}}.dump(), pub, false},
        {"ohne sig", json{{"daten", json::parse(gut)["daten"]}}.dump(), pub, false},
        {"sig als Zahl", json{{"daten", json::parse(gut)["daten"]}, {"sig", 5}}.dump(), pub, false},
        {"kein Objekt", "[]", pub, false},
        {"HTML", "<html></html>", pub, false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SUpdateManifest::lesen(f.antwort, f.pub).has_value(), f.gueltig) << f.was;
    EXPECT_EQ(SUpdateManifest::lesen(gut, pub)->build, 240);
}

TEST(SUpdateManifest, SystemVersion) {
    struct Fall {
        const char* text;
        SUpdateManifest::Version v;
    };
    // The text is split at the dots, pieces without a number are dropped and the rest move up:
    // "13..4" becomes 13.4.0 and "1.x.3.9" becomes 1.3.9. Missing places are filled with 0, and a
    // text without any number counts as 14.0.0.
    const Fall faelle[] = {
        {"14.2", {14, 2, 0}},   {"15", {15, 0, 0}},    {"", {14, 0, 0}},
        {"a.b", {14, 0, 0}},    {"13..4", {13, 4, 0}}, {"6.1.0-18-amd64", {6, 1, 0}},
        {"1.x.3.9", {1, 3, 9}},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SUpdateManifest::osVersion(f.text), f.v) << f.text;
}

TEST(SUpdateManifest, AngebotNachBuildUndSystem) {
    struct Fall {
        const char* was;
        std::int64_t meine, angebot;
        std::optional<std::string> mindest;
        bool angeboten;
    };
    // Only a strictly higher build is offered. The required version is compared number by number
    // against 6.1.0: "6.1.0" is just enough, "6.2" is too new, and "5.99.99" passes because 5 is
    // below 6.
    const Fall faelle[] = {
        {"neuer", 239, 240, std::nullopt, true},  {"gleich", 240, 240, std::nullopt, false},
        {"älter", 241, 240, std::nullopt, false}, {"ohne lesbaren Build zählt 0", 0, 1, std::nullopt, true},
        {"System reicht", 1, 2, "6.1", true},     {"System genau gleich", 1, 2, "6.1.0", true},
        {"System zu alt", 1, 2, "6.2", false},    {"System neuer", 1, 2, "5.99.99", true},
    };
    const SUpdateManifest::Version system{6, 1, 0};
    for (const auto& f : faelle) {
        auto i = *SUpdateInfo::ausJson(release::infoJson(f.angebot).dump());
        // Set directly on the parsed value, so the cases do not depend on how the field is read
        // from JSON.
        i.mindestmacos = f.mindest;
        EXPECT_EQ(SUpdateManifest::angeboten(i, f.meine, system), f.angeboten) << f.was;
    }
}

TEST(SUpdateManifest, BuildAusText) {
    struct Fall {
        const char* text;
        std::optional<std::int64_t> wert;
    };
    // One leading sign is allowed, then digits to the very end: "+240" is 240, but "+-3", "24a"
    // and a leading space give nothing. 99999999999999999999 exceeds the largest signed 64-bit
    // number, 9223372036854775807, and gives nothing instead of a clipped value.
    const Fall faelle[] = {
        {"240", 240},          {"+240", 240},         {"-3", -3},
        {"", std::nullopt},    {"+", std::nullopt},   {"+-3", std::nullopt},
        {"24a", std::nullopt}, {" 24", std::nullopt}, {"99999999999999999999", std::nullopt}};
    for (const auto& f : faelle)
        EXPECT_EQ(SUpdateManifest::buildAusText(f.text), f.wert) << f.text;
}

} // namespace
