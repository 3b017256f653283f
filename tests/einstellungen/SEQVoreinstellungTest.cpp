/*
 * Holds the equalizer presets and the group record to fixed values, so a changed table or a looser
 * reader shows up here. The preset tests read bands and curves straight from the tables and look
 * presets up by name. The group tests send records through JSON text and back, and feed in
 * malformed input that must be refused as a whole.
 */
#include "main/einstellungen/SEQVoreinstellung.h"
#include "main/einstellungen/SGruppe.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

TEST(SEQVoreinstellung, BandsAreOctavesFrom31To16k) {
    const auto& b = SEQVoreinstellung::baender();
    EXPECT_EQ(b.front(), 31.25f);
    EXPECT_EQ(b.back(), 16000.0f);
    // Exact comparison works because doubling a float loses nothing here: nine doublings take
    // 31.25 to 16000.
    for (std::size_t i = 1; i < b.size(); ++i)
        EXPECT_EQ(b[i], 2 * b[i - 1]);
}

TEST(SEQVoreinstellung, PresetTable) {
    const auto& alle = SEQVoreinstellung::alle();
    ASSERT_EQ(alle.size(), 24u);
    EXPECT_EQ(alle.front().name, "Flach (Aus)");
    EXPECT_EQ(alle.front().werte, SEQVoreinstellung::Kurve{});
    EXPECT_EQ(alle.back().name, "Kraftvoll (mein Sound)");
    const std::pair<const char*, const char*> gegenteile[] = {{"Bass-Verstärker", "Bass-Dämpfer"},
                                                              {"Höhen-Verstärker", "Höhen-Dämpfer"}};
    for (auto [plus, minus] : gegenteile) {
        const auto a = SEQVoreinstellung::finde(plus);
        const auto b = SEQVoreinstellung::finde(minus);
        // Stops here if a name is missing, since the loop dereferences both.
        ASSERT_TRUE(a && b);
        for (std::size_t i = 0; i < 10; ++i)
            EXPECT_EQ(a->werte[i], -b->werte[i]) << plus << i;
    }
    EXPECT_EQ(SEQVoreinstellung::finde("Bass-Verstärker")->werte[0], 8.0f);
    EXPECT_FALSE(SEQVoreinstellung::finde("bass-verstärker"));
}

TEST(SGruppe, KeyAndFreshId) {
    const SGruppe g{"Ab12", "Wohnzimmer", {"a", "b"}};
    EXPECT_EQ(g.kennung(), "gruppe:Ab12");
    const std::string id = SGruppe::neueId();
    EXPECT_EQ(id.size(), 8u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(id, SGruppe::neueId());
}

TEST(SGruppe, JsonIsStrict) {
    const SGruppe g{"ab12cd34", "Küche", {"usb-1", "bt-2"}};
    // Going through text rather than the object also covers what writing and parsing do to the
    // umlaut.
    EXPECT_EQ(SGruppe::ausJson(json::parse(g.alsJson().dump())), g);
    // A key of a newer version is kept and written back, unused.
    const auto mitExtra = SGruppe::ausJson(json::parse(R"({"id":"x","name":"n","uids":[],"extra":1})"));
    ASSERT_TRUE(mitExtra);
    EXPECT_EQ(mitExtra->id, "x");
    EXPECT_EQ(mitExtra->name, "n");
    EXPECT_TRUE(mitExtra->uids.empty());
    EXPECT_EQ(mitExtra->alsJson(), json::parse(R"({"id":"x","name":"n","uids":[],"extra":1})"));
    // Each entry breaks one rule: a missing key, a wrong type for id, for a list member or for the
    // list, or a root that is no object.
    const char* schlecht[] = {
        R"({"id":"x","name":"n"})",
        R"({"id":"x","uids":[]})",
        R"({"name":"n","uids":[]})",
        R"({"id":1,"name":"n","uids":[]})",
        R"({"id":"x","name":"n","uids":[1]})",
        R"({"id":"x","name":"n","uids":null})",
        R"([])",
    };
    for (const char* t : schlecht)
        EXPECT_FALSE(SGruppe::ausJson(json::parse(t))) << t;
}
