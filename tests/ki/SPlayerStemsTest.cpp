#include "main/ki/SPlayerStems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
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

// Float stems made into the buffer.
static std::shared_ptr<SPlayerStems> aus(const std::function<void(SPlayerStemsBau&)>& fuellen,
                                         std::int64_t n) {
    SPlayerStemsBau b(n);
    fuellen(b);
    return b.fertig();
}

TEST(SPlayerStems, LeereOderNegativeLaengeGibtNurDieRaender) {
    for (std::int64_t n : {0, -5}) {
        SPlayerStems s(n);
        EXPECT_EQ(s.frames(), 0);
        EXPECT_EQ(s.strich(), 2 * SPlayerStems::rand);
        EXPECT_EQ(s.bytes(), 2 * SPlayerStems::rand * 16);
        SPlayerStemsBau b(n);
        EXPECT_EQ(b.fertig()->frames(), 0);
    }
}

TEST(SPlayerStems, ZeilenLiegenHintereinanderMitNullRaendern) {
    const std::int64_t n = 1000;
    // Two bytes a sample: half of what floats took.
    EXPECT_EQ(SPlayerStems(n).bytes(), (n + 8192) * 16);
    // Fill every frame, then check the layout and that the margins stay silent.
    const auto s = aus(
        [&](SPlayerStemsBau& b) {
            for (int st = 0; st < 4; ++st)
                for (int k = 0; k < 2; ++k)
                    std::fill(b.zeiger(st, k), b.zeiger(st, k) + n, 1.0f + float(st) + 0.5f * float(k));
        },
        n);
    ASSERT_EQ(s->frames(), n);
    // Row 2s+k starts rand samples before frame 0 of that row.
    const std::int16_t* start = s->roh(0, 0) - SPlayerStems::rand;
    for (int st = 0; st < 4; ++st)
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(s->roh(st, k), start + (2 * st + k) * s->strich() + SPlayerStems::rand);
            const SStemZeile z = s->zeile(st, k);
            ASSERT_TRUE(z);
            EXPECT_NEAR(z[0], 1.0f + float(st) + 0.5f * float(k), s->schritt(st) / 2);
            for (std::int64_t i = 1; i <= SPlayerStems::rand; ++i) {
                ASSERT_EQ(z[-i], 0.0f);
                ASSERT_EQ(z[n - 1 + i], 0.0f);
            }
        }
    EXPECT_FALSE(SStemZeile{});
}

// Each stem gets one step, its peak / 32,767, as the stem cache stores it:
// the peak is ±32,767 steps, every sample lies within half a step of its
// float, silence stays exact zeros, and what no float is reads as silence.
TEST(SPlayerStems, SechzehnBitMitEinemSchrittJeSpur) {
    const std::int64_t n = 20000;
    std::vector<float> quelle[8];
    for (int j = 0; j < 8; ++j) {
        quelle[j].resize(std::size_t(n));
        for (std::int64_t i = 0; i < n; ++i)
            quelle[j][std::size_t(i)] =
                float((0.2 + 0.3 * j) * std::sin(0.001 * double(i) * (j + 1)) * std::cos(0.37 * double(i)));
    }
    std::fill(quelle[2].begin(), quelle[2].end(), 0.0f); // stem 1 silent
    std::fill(quelle[3].begin(), quelle[3].end(), 0.0f);
    quelle[6][17] = -2.5f;   // stem 3's peak, on the left
    quelle[4][5] = NAN;      // no sample of its own: 0
    quelle[5][9] = INFINITY; // likewise, and the step stays the other samples'
    const auto s = aus(
        [&](SPlayerStemsBau& b) {
            for (int j = 0; j < 8; ++j)
                std::copy(quelle[j].begin(), quelle[j].end(), b.zeiger(j / 2, j % 2));
        },
        n);
    for (int st = 0; st < 4; ++st) {
        float spitze = 0;
        for (int k = 0; k < 2; ++k)
            for (float x : quelle[2 * st + k])
                if (std::isfinite(x)) spitze = std::max(spitze, std::abs(x));
        SCOPED_TRACE(st);
        EXPECT_FLOAT_EQ(s->schritt(st), std::max(spitze, 1e-6f) / 32767.0f);
        for (int k = 0; k < 2; ++k) {
            const SStemZeile z = s->zeile(st, k);
            for (std::int64_t i = 0; i < n; ++i) {
                const float x = quelle[2 * st + k][std::size_t(i)];
                if (!std::isfinite(x)) {
                    ASSERT_EQ(z[i], 0.0f);
                    continue;
                }
                ASSERT_LE(std::abs(z[i] - x), s->schritt(st) * 0.51f) << k << " " << i;
                ASSERT_LE(std::abs(s->roh(st, k)[i]), 32767);
            }
        }
    }
    EXPECT_EQ(s->roh(3, 0)[17], -32767);
    for (std::int64_t i = 0; i < n; ++i)
        ASSERT_EQ(s->zeile(1, 0)[i], 0.0f);
}

// What the deck hears: the stems mixed with gains, against the same mix of
// the float stems. Four stems held in 16 bits differ by each stem's rounding
// times its gain, never more, whatever the gains (a fader bank's 0…1.5, a
// stem muted or soloed). With "other" as the track's remainder, as the
// separation makes it, a stem's rounding counts only by how far its gain
// lies from the gain of "other": muting or soloing one stem leaves that
// stem's rounding alone, and all four at one gain are the track itself.
TEST(SPlayerStems, MischungWeichtNurUmDieRundungAb) {
    const std::int64_t n = 44100;
    auto titel = std::make_shared<Titel>(n);
    std::vector<float> f[8];
    for (int j = 0; j < 8; ++j) {
        f[j].resize(std::size_t(n));
        for (std::int64_t i = 0; i < n; ++i) {
            const double t = double(i) / 44100;
            f[j][std::size_t(i)] = float(0.45 * std::sin(2 * M_PI * (55.0 * (j / 2 + 1) + 3 * (j % 2)) * t) +
                                         0.2 * std::sin(2 * M_PI * 1234.5 * t * (j + 1)));
        }
    }
    // The track, and "other" as the separation leaves it: the track minus
    // the three others.
    for (int k = 0; k < 2; ++k)
        for (std::int64_t i = 0; i < n; ++i) {
            float* spur = k == 0 ? titel->l : titel->r;
            spur[i] = 0.9f * float(std::sin(0.02 * double(i) + k));
            float rest = f[k][std::size_t(i)] + f[2 + k][std::size_t(i)];
            rest = rest + f[6 + k][std::size_t(i)];
            f[4 + k][std::size_t(i)] = spur[i] - rest;
        }
    const SStemTitel st = SStemTitel::von(titel);
    const auto fuellen = [&](SPlayerStemsBau& b) {
        for (int j = 0; j < 8; ++j)
            std::copy(f[j].begin(), f[j].end(), b.zeiger(j / 2, j % 2));
    };
    SPlayerStemsBau b4(n), b3(n);
    fuellen(b4);
    fuellen(b3);
    const auto vier = b4.fertig();
    const auto rest = b3.fertig(st);
    ASSERT_FALSE(vier->restAbgeleitet());
    ASSERT_TRUE(rest->restAbgeleitet());
    EXPECT_EQ(vier->bytes(), (n + 8192) * 16);
    EXPECT_EQ(rest->bytes(), (n + 8192) * 12);
    // The remainder holds on to its track.
    EXPECT_GT(titel.use_count(), 1);

    const std::array<float, 4> faelle[] = {{1, 1, 1, 0},          {0, 1, 1, 1},
                                           {0, 0, 0, 1},          {1, 1, 0, 1},
                                           {1.5f, 1.5f, 0, 1.5f}, {0.25f, 1, 0.75f, 1.5f},
                                           {1, 1, 1, 1},          {1.5f, 1.5f, 1.5f, 1.5f}};
    for (const auto& g : faelle)
        for (const SPlayerStems* s : {vier.get(), rest.get()}) {
            const bool abgeleitet = s->restAbgeleitet();
            SCOPED_TRACE(::testing::PrintToString(g) + (abgeleitet ? " remainder" : " four"));
            double grenze = 0;
            for (int stem = 0; stem < 4; ++stem) {
                if (abgeleitet && stem == 2) continue;
                const double gewicht = abgeleitet ? g[std::size_t(stem)] - g[2] : g[std::size_t(stem)];
                grenze += std::abs(gewicht) * s->schritt(stem) * 0.51;
            }
            for (int k = 0; k < 2; ++k) {
                // In grains of 512, as the deck mixes, from an odd start.
                constexpr int korn = 512;
                std::vector<float> misch(korn);
                double groesste = 0;
                for (std::int64_t a = 3; a + korn <= n; a += korn) {
                    std::fill(misch.begin(), misch.end(), 0.0f);
                    for (int stem = 0; stem < 4; ++stem)
                        (s->zeile(stem, k) + a).addiere(g[std::size_t(stem)], misch.data(), korn);
                    for (int i = 0; i < korn; ++i) {
                        double genau = 0;
                        for (int stem = 0; stem < 4; ++stem)
                            genau += double(g[std::size_t(stem)]) * f[2 * stem + k][std::size_t(a + i)];
                        groesste = std::max(groesste, std::abs(double(misch[std::size_t(i)]) - genau));
                    }
                }
                // Beyond the rounding, only float arithmetic's own.
                EXPECT_LE(groesste, grenze + 1e-6) << "channel " << k;
                if (grenze > 0) {
                    EXPECT_GT(groesste, 0.2 * grenze) << "channel " << k;
                }
            }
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

    // Stem 2 a copy of the track: only its 16-bit rounding is left, a
    // uniform error of one step's width (about −97 dB here).
    const auto genau = aus(
        [&](SPlayerStemsBau& b) {
            std::copy(titel.l, titel.l + n, b.zeiger(2, 0));
            std::copy(titel.r, titel.r + n, b.zeiger(2, 1));
        },
        n);
    const double rundung = double(genau->schritt(2)) * genau->schritt(2) / 12;
    EXPECT_NEAR(genau->rekonstruktionDB(titel), 10.0 * std::log10(rundung / (energie / double(2 * n))), 1.0);

    // Silent stems: the whole track is the error, 0 dB.
    SPlayerStems still(n);
    EXPECT_NEAR(still.rekonstruktionDB(titel), 0.0, 1e-6);
    // Half of the track in two stems: the error is a quarter of the energy.
    const auto halb = aus(
        [&](SPlayerStemsBau& b) {
            for (std::int64_t i = 0; i < n; ++i) {
                b.zeiger(0, 0)[i] = 0.25f * titel.l[i];
                b.zeiger(3, 0)[i] = 0.25f * titel.l[i];
                b.zeiger(1, 1)[i] = 0.5f * titel.r[i];
            }
        },
        n);
    EXPECT_NEAR(halb->rekonstruktionDB(titel), 10.0 * std::log10(0.25), 1e-3);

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
