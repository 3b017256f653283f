/*
 * Checks the preset table and what applying a preset does to a settings object. Presets are
 * fetched by exact name and applied to settings that already hold unusual values, which shows the
 * fields a preset overwrites and those it leaves alone.
 */
#include "main/einstellungen/SProfiKlang.h"
#include "main/einstellungen/SEinstellung.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {
const SProfiKlang& preset(std::string_view name) {
    const auto& alle = SProfiKlang::alle();
    auto it = std::find_if(alle.begin(), alle.end(), [&](const SProfiKlang& p) { return p.name == name; });
    // Dereferencing end() would be undefined; the exception instead fails just the calling test,
    // with the missing name in the report.
    if (it == alle.end()) throw std::runtime_error("no preset " + std::string(name));
    return *it;
}
} // namespace

TEST(SProfiKlang, TableShape) {
    const auto& alle = SProfiKlang::alle();
    ASSERT_EQ(alle.size(), 28u);
    std::set<std::string_view> namen;
    // Groups appear in display order, each in one run.
    std::size_t gruppe = 0;
    for (const auto& p : alle) {
        EXPECT_TRUE(namen.insert(p.name).second) << p.name;
        // The index only moves forward. If a preset returned to an earlier group, say groups 0, 1,
        // 0, the third one would push the index from 1 to 5 and trip the assertion below.
        while (gruppe < 5 && SProfiKlang::gruppen()[gruppe] != p.gruppe)
            ++gruppe;
        ASSERT_LT(gruppe, 5u) << p.name << " out of group order";
        EXPECT_LE(p.effekte.size(), 1u);
        EXPECT_FALSE(p.text.empty());
    }
    EXPECT_EQ(alle.front().name, "Telko klar (Konferenz)");
    EXPECT_EQ(alle.back().name, "Ohrenschonend (Höhen weich)");
}

TEST(SProfiKlang, NeutralStudioPresetReplacesEffectsButIsNotNeutral) {
    SEinstellung s;
    s.lautstaerke = 0.6f;
    s.stumm = true;
    s.ausgabeUID.emplace("usb");
    s.balance = -0.3f;
    s.verstaerkung = 4;
    s.begrenzer = false;
    for (SEffektArt a : {SEffektArt::echo, SEffektArt::hall, SEffektArt::audioUnit})
        s.effekte.push_back(SEffektEinstellung(a));
    preset("Studio neutral (Referenz)").anwenden(s);
    EXPECT_TRUE(s.eqAn);
    EXPECT_EQ(s.eq, SEQVoreinstellung::Kurve{});
    EXPECT_EQ(s.eqName, "Studio neutral (Referenz)");
    EXPECT_TRUE(s.effekte.empty());
    EXPECT_EQ(s.verstaerkung, 1);
    EXPECT_TRUE(s.begrenzer);
    EXPECT_FALSE(s.istStandard());
    // Untouched by a preset.
    EXPECT_EQ(s.lautstaerke, 0.6f);
    EXPECT_TRUE(s.stumm);
    EXPECT_EQ(s.ausgabeUID, "usb");
    EXPECT_EQ(s.balance, -0.3f);
}

TEST(SProfiKlang, EffectsAndShelvesAreWritten) {
    SEinstellung club;
    preset("Club / Festival").anwenden(club);
    ASSERT_EQ(club.effekte.size(), 1u);
    EXPECT_EQ(club.effekte[0].art, SEffektArt::maximierer);
    EXPECT_TRUE(club.effekte[0].an);
    EXPECT_EQ(club.effekte[0].p, (std::vector<float>{0.3f, 0.95f, 0.3f, 0.5f}));

    SEinstellung ultra;
    // A non-zero start value proves that the preset writes 0 to the treble instead of leaving it
    // alone.
    ultra.hoehen = 5;
    preset("Ultra Bass").anwenden(ultra);
    EXPECT_EQ(ultra.bass, 2.0f);
    EXPECT_EQ(ultra.hoehen, 0.0f);

    SEinstellung zweimal = club;
    preset("Club / Festival").anwenden(zweimal);
    // Applying a preset builds its effects anew with fresh ids, so even the same preset on a copy
    // gives another id.
    EXPECT_NE(zweimal.effekte[0].id, club.effekte[0].id);
}
