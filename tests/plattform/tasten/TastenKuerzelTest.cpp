// The stored key binding: its label and its strict JSON form.
#include "plattform/tasten/TastenKuerzel.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

TEST(TastenKuerzel, LabelsShowModifierGlyphsInFixedOrder) {
    struct Fall {
        std::uint32_t maske;
        const char* zeichen;
        const char* text;
    };
    // The mask is a sum of single bits: 0x1B00 is 0x1000 (⌃) + 0x800 (⌥) + 0x200 (⇧) + 0x100 (⌘).
    // The glyphs follow that order from the highest bit down, and the label comes last even when
    // it is empty.
    const Fall faelle[] = {
        {0x1B00, "K", "⌃⌥⇧⌘K"}, {0, "K", "K"},
        {0x1900, "K", "⌃⌥⌘K"},  {0x200, "K", "⇧K"},
        {0x100, "1", "⌘1"},     {0x1000 | 0x200, "F", "⌃⇧F"},
        {0x800, "", "⌥"},       {0x4000 | 0x100, "X", "⌘X"}, // foreign bits show nothing
    };
    for (const auto& f : faelle)
        EXPECT_EQ((TastenKuerzel{40, f.maske, f.zeichen}.text()), f.text) << f.maske;
}

TEST(TastenKuerzel, JsonIsStrictAboutMembersAndTypes) {
    const auto k =
        TastenKuerzel::ausJson(nlohmann::json::parse(R"({"zeichen":"K","taste":40,"modifikatoren":256})"));
    ASSERT_TRUE(k);
    EXPECT_EQ(*k, (TastenKuerzel{40, 256, "K"}));
    // nlohmann::json sorts object members by name, so the text is the same whatever order the
    // input had.
    EXPECT_EQ(k->alsJson().dump(), R"({"modifikatoren":256,"taste":40,"zeichen":"K"})");
    EXPECT_EQ(TastenKuerzel::ausJson(k->alsJson()), k);
    // The largest values a stored binding can hold still read back.
    const TastenKuerzel gross{4294967295u, 4294967295u, ""};
    // 4294967295 is the largest 32-bit value. The list below holds 4294967296, one more, which
    // must be refused and not wrap round to 0.
    EXPECT_EQ(TastenKuerzel::ausJson(gross.alsJson()), gross);
    // Each text is valid JSON, so parse() does not throw and the refusal has to come from
    // ausJson() as an empty result.
    for (const char* falsch :
         {R"({"taste":40,"modifikatoren":256})", R"({"taste":"40","modifikatoren":256,"zeichen":"K"})",
          R"({"taste":40,"modifikatoren":256,"zeichen":7})",
          R"({"taste":-1,"modifikatoren":0,"zeichen":"K"})",
          R"({"taste":40.5,"modifikatoren":0,"zeichen":"K"})",
          R"({"taste":4294967296,"modifikatoren":0,"zeichen":"K"})",
          R"({"taste":40,"modifikatoren":null,"zeichen":"K"})", R"([40,256,"K"])", R"("K")"})
        EXPECT_FALSE(TastenKuerzel::ausJson(nlohmann::json::parse(falsch)).has_value()) << falsch;
}

} // namespace
