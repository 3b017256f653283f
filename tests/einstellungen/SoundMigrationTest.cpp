/*
 * Checks how stored settings are brought up to a schema number. The number is read from the parsed
 * JSON, then the due steps change the object one after another, and the result holds the new
 * object plus the titles of the steps to report to the user.
 */
#include "main/einstellungen/SoundMigration.h"

#include <gtest/gtest.h>

using nlohmann::json;

TEST(SoundMigration, SchemaNumberOfAFile) {
    // Only an integer counts as a schema number. A missing entry or the text "1" gives 0, so such
    // a file is treated as the oldest.
    const std::pair<const char*, std::int64_t> faelle[] = {{"{}", 0},
                                                           {R"({"schema":0})", 0},
                                                           {R"({"schema":"1"})", 0},
                                                           {R"({"schema":1})", 1},
                                                           {R"({"schema":7})", 7}};
    for (auto [text, schema] : faelle)
        EXPECT_EQ(SoundMigration::schemaVon(json::parse(text)), schema) << text;
}

TEST(SoundMigration, OnlyStampsWithTheEmptyStepList) {
    const auto e = SoundMigration::migriere(json::parse(R"({"schema":"1","favoriten":["a"]})"), 0);
    // The text "1" is replaced by the integer 1, while other entries pass through unchanged.
    EXPECT_EQ(e.neu["schema"], 1);
    EXPECT_TRUE(e.neu["schema"].is_number_integer());
    EXPECT_EQ(e.neu["favoriten"], json::array({"a"}));
    EXPECT_TRUE(e.geaendert.empty());
}

TEST(SoundMigration, RunsTheDueStepsInOrderAndReportsUserChanges) {
    std::vector<std::string> lauf;
    auto schritt = [&lauf](std::int64_t nach, std::string titel, bool aendert) {
        // The title is captured by value because the step outlives this call; the log is captured
        // by reference so that all steps write to the same one.
        return SoundMigration::Schritt{nach, titel, aendert, [&lauf, titel](json& o) {
                                           lauf.push_back(titel);
                                           // The first step finds no "spur" entry; indexing
                                           // creates a null, which push_back turns into an array.
                                           o["spur"].push_back(titel);
                                       }};
    };
    // Deliberately unordered; two steps share "nach" 3 and keep their order.
    const std::vector<SoundMigration::Schritt> schritte{schritt(3, "drei-a", true), schritt(2, "zwei", false),
                                                        schritt(1, "eins", true), schritt(3, "drei-b", false),
                                                        schritt(4, "vier", true)};
    // Going from 1 to 3 makes the steps with "nach" 2 and 3 due: 1 is already reached and 4 lies
    // beyond the target.
    const auto e = SoundMigration::migriere(json::object(), 1, schritte, 3);
    EXPECT_EQ(lauf, (std::vector<std::string>{"zwei", "drei-a", "drei-b"}));
    // "zwei" and "drei-b" ran as well but carry false, so they are not reported.
    EXPECT_EQ(e.geaendert, std::vector<std::string>{"drei-a"});
    EXPECT_EQ(e.neu["schema"], 3);
    EXPECT_EQ(e.neu["spur"], json::array({"zwei", "drei-a", "drei-b"}));
}
