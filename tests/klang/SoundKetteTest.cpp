#include "main/klang/SoundKette.h"
#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SEffekt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(SoundKette, NeutralIstNurVerzoegert) {
    SoundKette k(48000);
    const int n = 4096;
    std::vector<float> l(n), r(n);
    for (int i = 0; i < n; ++i) {
        l[i] = 0.5f * std::sin(0.01f * i);
        r[i] = 0.25f * std::sin(0.02f * i);
    }
    auto el = l, er = r;
    k.bearbeite(l.data(), r.data(), n);
    const int d = k.latenzWerte();
    EXPECT_EQ(d, 287);
    for (int i = d; i < n; ++i) {
        ASSERT_EQ(l[i], el[i - d]);
        ASSERT_EQ(r[i], er[i - d]);
    }
}
