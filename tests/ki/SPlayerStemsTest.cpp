#include "main/ki/SPlayerStems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A track laid out as the engine lays it out: one zeroed allocation with the
// margin before and after each row.
struct Titel {
    explicit Titel(std::int64_t n)
        : frames(n), basis(static_cast<std::size_t>(2 * (n + 8192)), 0.0f), l(basis.data() + 4096),
          r(basis.data() + n + 8192 + 4096) {}
    std::int64_t frames;
    std::vector<float> basis;
    float* l;
    float* r;
    std::optional<std::string> url;
};

} // namespace

TEST(SPlayerStems, LeereOderNegativeLaengeGibtNurDieRaender) {
    for (std::int64_t n : {0, -5}) {
        SPlayerStems s(n);
        EXPECT_EQ(s.frames(), 0);
        EXPECT_EQ(s.strich(), 2 * SPlayerStems::rand);
        EXPECT_EQ(s.bytes(), 2 * SPlayerStems::rand * 32);
    }
}

TEST(SPlayerStems, ZeilenLiegenHintereinanderMitNullRaendern) {
    const std::int64_t n = 1000;
    SPlayerStems s(n);
    EXPECT_EQ(s.bytes(), (n + 8192) * 32);
    // Row 2s+k starts rand floats before frame 0 of that row.
    const float* start = s.zeiger(0, 0) - SPlayerStems::rand;
    for (int st = 0; st < 4; ++st)
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(s.zeiger(st, k), start + (2 * st + k) * s.strich() + SPlayerStems::rand);
    // Fill every frame, then check the margins stay silent.
    for (int st = 0; st < 4; ++st)
        for (int k = 0; k < 2; ++k)
            for (std::int64_t i = 0; i < n; ++i)
                s.zeiger(st, k)[i] = 1.0f + st;
    for (int st = 0; st < 4; ++st)
        for (int k = 0; k < 2; ++k)
            for (std::int64_t i = 1; i <= SPlayerStems::rand; ++i) {
                ASSERT_EQ(s.zeiger(st, k)[-i], 0.0f);
                ASSERT_EQ(s.zeiger(st, k)[n - 1 + i], 0.0f);
            }
}

TEST(SPlayerStems, RekonstruktionsMass) {
    const std::int64_t n = 70000; // more than one block of the measure
    Titel t(n);
    for (std::int64_t i = 0; i < n; ++i) {
        t.l[i] = 1.5f * std::sin(0.01f * i);
        t.r[i] = 1.2f * std::cos(0.013f * i);
    }
    auto halter = std::make_shared<Titel>(std::move(t));
    const SStemTitel titel = SStemTitel::von(halter);
    ASSERT_EQ(titel.frames, n);
    double energie = 0;
    for (std::int64_t i = 0; i < n; ++i)
        energie += double(titel.l[i]) * titel.l[i] + double(titel.r[i]) * titel.r[i];

    // Stem 2 a copy of the track: only the tiny constant is left.
    SPlayerStems genau(n);
    std::copy(titel.l, titel.l + n, genau.zeiger(2, 0));
    std::copy(titel.r, titel.r + n, genau.zeiger(2, 1));
    const double db = genau.rekonstruktionDB(titel);
    EXPECT_NEAR(db, 10.0 * std::log10(1e-30 / (energie + 1e-30)), 0.1);
    EXPECT_LT(db, -300.0);

    // Silent stems: the whole track is the error, 0 dB.
    SPlayerStems still(n);
    EXPECT_NEAR(still.rekonstruktionDB(titel), 0.0, 1e-6);
    // Half of the track in two stems: the error is a quarter of the energy.
    SPlayerStems halb(n);
    for (std::int64_t i = 0; i < n; ++i) {
        halb.zeiger(0, 0)[i] = 0.25f * titel.l[i];
        halb.zeiger(3, 0)[i] = 0.25f * titel.l[i];
        halb.zeiger(1, 1)[i] = 0.5f * titel.r[i];
    }
    EXPECT_NEAR(halb.rekonstruktionDB(titel), 10.0 * std::log10(0.25), 1e-3);

    // Another length, or an empty buffer: 0.
    EXPECT_EQ(SPlayerStems(n - 1).rekonstruktionDB(titel), 0.0);
    EXPECT_EQ(SPlayerStems(0).rekonstruktionDB(SStemTitel{}), 0.0);
}

TEST(SStemTitel, SichtAufEinenGeteiltenTitel) {
    auto t = std::make_shared<Titel>(10);
    t->url = "/musik/a.flac";
    const SStemTitel s = SStemTitel::von(t);
    EXPECT_EQ(s.kennung(), t.get());
    EXPECT_EQ(s.l, t->l);
    EXPECT_EQ(s.r, t->r);
    EXPECT_EQ(s.url, std::filesystem::path("/musik/a.flac"));
    EXPECT_EQ(SStemTitel::von(std::shared_ptr<Titel>()).frames, 0);
}
