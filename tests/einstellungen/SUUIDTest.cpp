/*
 * Checks that random ids have the 36-character text form, read back as the same value, reject
 * malformed text and do not repeat within a hundred draws.
 */
#include "main/einstellungen/SUUID.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

TEST(SUUID, TextFormAndRandomVersion) {
    const SUUID u = SUUID::neu();
    const std::string t = u.text();
    ASSERT_EQ(t.size(), 36u);
    EXPECT_EQ(t[14], '4'); // version 4
    // This digit carries the variant: its top two bits are 10, which leaves 8, 9, A or B.
    EXPECT_NE(std::string("89AB").find(t[19]), std::string::npos);
    EXPECT_EQ(SUUID::ausText(t), u);
    for (const char* falsch :
         {"", "6F9619FF8B86D011B42D00C04FC964FF", "6F9619FF-8B86-D011-B42D-00C04FC964F",
          "6F9619FF-8B86-D011-B42D-00C04FC964FG", "6F9619FF-8B86-D011-B42D_00C04FC964FF"})
        EXPECT_FALSE(SUUID::ausText(falsch)) << falsch;
    std::unordered_set<SUUID> menge;
    for (int i = 0; i < 100; ++i)
        menge.insert(SUUID::neu());
    EXPECT_EQ(menge.size(), 100u);
}
