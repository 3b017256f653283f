#include "main/player/SPlayerStruktur.h"

#include "main/player/SPlayerTitel.h"
#include "tests/player/PlayerTestSignale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace playertest;

namespace {

constexpr double periode = 22050; // 120 bpm

// One beat's sound: a kick (low), a chord tone (mid) and a hat (high), each
// with its own level; 0 leaves it out.
struct Schlag {
    float tief = 0, mitte = 0, hoch = 0;
};

std::shared_ptr<SPlayerTitel> bau(int64_t schlaege, const std::function<Schlag(int64_t)>& lage) {
    std::vector<float> x(static_cast<std::size_t>(schlaege * periode), 0.0f);
    uint32_t saat = 7;
    for (int64_t b = 0; b < schlaege; ++b) {
        const auto s = lage(b);
        const auto start = static_cast<int64_t>(b * periode);
        if (s.tief > 0) kickAuf(x, start, s.tief);
        if (s.hoch > 0) {
            rauschenAuf(x, start, s.hoch, saat);
            rauschenAuf(x, start + static_cast<int64_t>(periode / 2), s.hoch, saat);
        }
        if (s.mitte > 0)
            for (int64_t i = 0; i < static_cast<int64_t>(periode); ++i)
                x[static_cast<std::size_t>(start + i)] +=
                    s.mitte * static_cast<float>(
                                  std::sin(2 * std::numbers::pi * 660.0 * static_cast<double>(i) / rate));
    }
    auto t = std::make_shared<SPlayerTitel>(x, std::nullopt);
    t->bpm = 120;
    t->periode = periode;
    t->anker = 0;
    t->musikEnde = t->frames;
    return t;
}

} // namespace

TEST(SPlayerStruktur, OhneRasterNurZuruecksetzen) {
    struct Fall {
        double bpm, periode;
        int64_t schlaege;
    };
    for (const Fall f : {Fall{0, 22050, 64}, Fall{120, 0, 64}, Fall{26460, 100, 64}, Fall{120, 22050, 31}}) {
        auto t = bau(64, [](int64_t b) { return Schlag{0.6f, b > 32 ? 0.3f : 0.0f, 0.1f}; });
        t->bpm = f.bpm;
        t->periode = f.periode;
        t->musikEnde = static_cast<int64_t>(f.schlaege * 22050 + 10);
        t->eins = 3;
        t->abschnitte = {5, 9};
        t->hochSchlag = 4;
        t->ausSchlag = 7;
        t->einstiegSchlag = 10;
        SPlayerStruktur::analysiere(*t);
        EXPECT_EQ(t->eins, 0);
        EXPECT_TRUE(t->abschnitte.empty());
        EXPECT_EQ(t->hochSchlag, -1);
        EXPECT_EQ(t->ausSchlag, -1);
        EXPECT_EQ(t->einstiegSchlag, 10);
    }
}

TEST(SPlayerStruktur, GleichfoermigerLoopHatKeineAbschnitte) {
    auto t = bau(128, [](int64_t) { return Schlag{0.6f, 0.2f, 0.1f}; });
    t->einstiegSchlag = 10;
    SPlayerStruktur::analysiere(*t);
    EXPECT_TRUE(t->abschnitte.empty());
    EXPECT_EQ(t->eins, 0);
    EXPECT_EQ(t->hochSchlag, -1);
    EXPECT_EQ(t->ausSchlag, -1);
    EXPECT_EQ(t->einstiegSchlag, 10);
}

TEST(SPlayerStruktur, BreakdownsUndDrops) {
    // Blocks of 32 beats shifted by a phase: intro (hat and tone), groove,
    // breakdown (tone only), a drop of 64 beats (everything louder), then an
    // outro of almost nothing.
    for (int64_t phase : {0, 1, 2, 3}) {
        SCOPED_TRACE(phase);
        auto t = bau(6 * 32 + 8, [phase](int64_t b) {
            const int64_t block = b < phase ? 0 : (b - phase) / 32;
            switch (block) {
            case 0:
                return Schlag{0, 0.1f, 0.05f};
            case 1:
                return Schlag{0.4f, 0.1f, 0.1f};
            case 2:
                return Schlag{0, 0.15f, 0};
            case 3:
            case 4:
                return Schlag{0.8f, 0.2f, 0.2f};
            default:
                return Schlag{0.01f, 0.005f, 0.002f};
            }
        });
        t->einstiegSchlag = 37;
        SPlayerStruktur::analysiere(*t);
        EXPECT_EQ(t->eins, phase);
        // Boundaries on the bar starts of the found phase; the drop after the
        // breakdown is the high point, the quiet end after 60 % the outro.
        const std::vector<int64_t> erwartet{phase + 32, phase + 64, phase + 96, phase + 160};
        EXPECT_EQ(t->abschnitte, erwartet);
        EXPECT_EQ(t->hochSchlag, phase + 96);
        EXPECT_EQ(t->ausSchlag, phase + 160);
        // The entry moves down onto a bar start, or up to the first one.
        for (int64_t einstieg : {37, 10, 2, 0}) {
            t->einstiegSchlag = einstieg;
            SPlayerStruktur::analysiere(*t);
            EXPECT_EQ(t->einstiegSchlag, einstieg < phase ? phase : phase + 4 * ((einstieg - phase) / 4));
        }
    }
}

TEST(SPlayerStruktur, AbstandUndSpaeterAnstieg) {
    // Loud and quiet every 8 beats, then quiet until a rise after three
    // quarters of the track.
    auto t = bau(160, [](int64_t b) {
        if (b >= 128) return Schlag{0.8f, 0.2f, 0.2f};
        if (b >= 64) return Schlag{0.05f, 0.02f, 0.01f};
        return (b / 8) % 2 ? Schlag{0.05f, 0.02f, 0.01f} : Schlag{0.5f, 0.1f, 0.1f};
    });
    SPlayerStruktur::analysiere(*t);
    ASSERT_FALSE(t->abschnitte.empty());
    for (std::size_t i = 0; i < t->abschnitte.size(); ++i) {
        EXPECT_EQ((t->abschnitte[i] - t->eins) % 4, 0);
        if (i > 0) {
            EXPECT_GE(t->abschnitte[i] - t->abschnitte[i - 1], 16);
        }
    }
    // The rise at 128 lies beyond three quarters (120) and is no high point;
    // falls are never one.
    EXPECT_NE(std::find(t->abschnitte.begin(), t->abschnitte.end(), 128), t->abschnitte.end());
    EXPECT_EQ(t->hochSchlag, -1);
}
