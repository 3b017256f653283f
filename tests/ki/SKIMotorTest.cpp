/*
 * Tests the streaming motor, which takes audio in blocks through schiebe, has a worker run the
 * separation window by window, and hands out the stems through hole a fixed latency later. Most
 * tests use a small fake separator whose output is known exactly, so delay, gaps and overflows can
 * be checked to the frame. They call abwarten to let the worker catch up and leave it out to make
 * it fall behind. The last two tests cover the reserve, the part of the latency that is derived
 * from the measured computing time.
 */
#include "main/ki/SKIMotor.h"
#include "main/ki/SKITrenner.h"
#include "tests/hilfe/AllokationsZaehler.h"
#include "tests/ki/KIModellBau.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// "other" = the window, "vocals" = half of it, drums and bass silent.
class Spiegel final : public SKITrenner {
public:
    std::int64_t seg() const noexcept override { return 12000; }
    void trenne(const float* f, float* aus) override {
        // Drums and bass are never written below, so they have to be cleared here.
        std::fill(aus, aus + 8 * 12000, 0.0f);
        for (std::int64_t i = 0; i < 2 * 12000; ++i) {
            // The output is four stems of two channels, 12,000 samples each. Stem 2 therefore
            // starts at 4 * 12000, and one run over 24,000 samples copies left and right together.
            aus[4 * 12000 + i] = f[i];
            aus[6 * 12000 + i] = 0.5f * f[i];
        }
    }
};

// All four are frames at 44,100 Hz, whatever rate the motor itself runs at.
constexpr std::int64_t hop = 3000, rechts = 2000, quer = 512, reserve = 700;

std::unique_ptr<SKIMotor> motor(int fs) {
    return std::make_unique<SKIMotor>(std::make_unique<Spiegel>(), SKIModul::standard, fs, hop, rechts, quer,
                                      reserve, 0.0, false);
}

// The channel number shifts the phase by one radian, so swapped channels would not go unnoticed.
float ton(std::int64_t i, int fs, int kanal) {
    return float(0.4 * std::sin(2 * M_PI * 440.0 * double(i) / fs + kanal));
}

} // namespace

TEST(SKIMotor, LatenzUndRingGroesse) {
    struct Fall {
        int fs;
        std::int64_t latenz;
    };
    // ⌈(rechts + hop + quer/2 + reserve)·fs/44,100⌉
    for (const auto& f : {Fall{44100, 5956}, Fall{48000, 6483}, Fall{96000, 12966}}) {
        // 2000 + 3000 + 256 + 700 = 5956 frames at 44.1 kHz. At 48 kHz that is 6482.7, rounded up
        // to 6483.
        auto m = motor(f.fs);
        EXPECT_EQ(m->latenz(), f.latenz) << f.fs;
        EXPECT_EQ(m->fs(), f.fs);
        EXPECT_FALSE(m->bereit());
    }
}

TEST(SKIMotor, StemsKommenGenauUmDieLatenzVersetzt) {
    for (int fs : {44100, 48000}) {
        auto m = motor(fs);
        const int n = 256;
        std::vector<float> l(n), r(n), other(2 * n), vocals(2 * n), drums(2 * n);
        std::int64_t pos = 0, erstesGanz = -1;
        double abw = 0, spitze = 0;
        // Lies below every possible fill level, so the first block passes the rising check.
        double vorher = -1;
        for (int block = 0; block < 400; ++block, pos += n) {
            for (int i = 0; i < n; ++i) {
                l[i] = ton(pos + i, fs, 0);
                r[i] = ton(pos + i, fs, 1);
            }
            // Counted around both calls: passing a block in and fetching stems must not allocate
            // memory.
            const auto zaehler = testhilfe::allokationen();
            m->schiebe(l.data(), r.data(), n);
            const bool ok = m->hole(n, drums.data(), nullptr, other.data(), vocals.data());
            EXPECT_EQ(testhilfe::allokationen(), zaehler);
            const double fuell = m->fuellstand();
            if (!ok) {
                // Warm-up: silence, and the fill level rises below 1.
                EXPECT_LT(pos, m->latenz() + 4 * n);
                EXPECT_EQ(other[0], 0.0f);
                EXPECT_GE(fuell, vorher);
                // The level stops short of 1 during the warm-up, so exactly 1.0 is kept for blocks
                // that were really delivered.
                EXPECT_LE(fuell, 0.99);
            } else {
                if (erstesGanz < 0) erstesGanz = pos;
                EXPECT_EQ(fuell, 1.0);
                for (int i = 0; i < n; ++i) {
                    // The sample fetched at stream position pos + i is the input from latenz()
                    // frames earlier. It cannot be negative, as the first full block starts no
                    // earlier than the latency.
                    const std::int64_t quelle = pos + i - m->latenz();
                    abw = std::max({abw, double(std::abs(other[i] - ton(quelle, fs, 0))),
                                    double(std::abs(other[n + i] - ton(quelle, fs, 1))),
                                    double(std::abs(vocals[i] - 0.5f * ton(quelle, fs, 0))),
                                    double(std::abs(drums[i]))});
                    spitze = std::max(spitze, double(std::abs(other[i])));
                }
            }
            vorher = fuell;
            // Lets the worker finish before the next block, so the result does not hang on thread
            // timing.
            m->abwarten();
        }
        EXPECT_GE(erstesGanz, m->latenz());
        // Blocks start at multiples of 256. At 44.1 kHz the limits are 5956 and 6468, so the first
        // full block may start at 6144 or 6400.
        EXPECT_LT(erstesGanz, m->latenz() + 2 * n);
        EXPECT_TRUE(m->bereit());
        EXPECT_GT(spitze, 0.3);
        // Exact at the model's rate; through two resamplers within their ripple.
        EXPECT_LT(abw, fs == 44100 ? 1e-5 : 3e-3) << fs;
        EXPECT_EQ(m->ueberlaeufe(), 0);
        EXPECT_EQ(m->luecken(), 0) << "the warm-up is no gap";
    }
}

TEST(SKIMotor, EinArbeiterImRueckstandZaehltJedeLuecke) {
    auto m = motor(44100);
    const int n = 256;
    std::vector<float> l(n, 0.25f), st(2 * n);
    int erste = -1, fehlend = 0, wiederDa = 0;
    for (int b = 0; b < 200; ++b) {
        m->schiebe(l.data(), l.data(), n);
        const bool ok = m->hole(n, nullptr, nullptr, st.data(), nullptr);
        if (ok && erste < 0) erste = b;
        // Failures before the first full block are warm-up and are not counted.
        if (erste >= 0 && !ok) ++fehlend;
        if (erste >= 0 && ok && fehlend > 0) ++wiederDa;
        // The worker stalls for 40 blocks (10,240 frames, beyond the latency)
        // once the stems flow, then catches up.
        if (erste < 0 || b < erste + 10 || b >= erste + 50) m->abwarten();
    }
    ASSERT_GE(erste, 0);
    // Without a real gap the comparison of the counters below would pass as 0 equals 0.
    EXPECT_GT(fehlend, 0);
    EXPECT_GT(wiederDa, 0) << "caught up again";
    EXPECT_EQ(m->luecken(), fehlend);
    EXPECT_EQ(m->ueberlaeufe(), 0);
}

TEST(SKIMotor, ZuruecksetzenUndUeberlauf) {
    auto m = motor(44100);
    const int n = 512;
    std::vector<float> l(n, 0.25f), st(2 * n);
    // 40 blocks of 512 are 20,480 frames, far beyond the latency of 5956, so stems are flowing
    // before the reset.
    for (int b = 0; b < 40; ++b) {
        m->schiebe(l.data(), l.data(), n);
        m->hole(n, nullptr, nullptr, st.data(), nullptr);
        m->abwarten();
    }
    ASSERT_TRUE(m->hole(n, nullptr, nullptr, st.data(), nullptr));
    // The request is taken by the next push, which is dropped; the worker's
    // next step discards what was pushed before.
    m->zuruecksetzen();
    m->schiebe(l.data(), l.data(), n);
    EXPECT_FALSE(m->hole(n, nullptr, nullptr, st.data(), nullptr));
    EXPECT_LT(m->fuellstand(), 0.99);
    m->abwarten();
    EXPECT_FALSE(m->bereit());
    // Five more blocks are only 2560 frames, less than the latency, so each fetch must still fail.
    for (int b = 0; b < 5; ++b) {
        m->schiebe(l.data(), l.data(), n);
        EXPECT_FALSE(m->hole(n, nullptr, nullptr, st.data(), nullptr));
        m->abwarten();
    }
    EXPECT_EQ(m->luecken(), 0) << "a reset's warm-up is no gap";

    // Without a worker step, pushing past the input ring drops whole blocks.
    auto voll = motor(44100);
    // 16 blocks of 65,536 are 1,048,576 frames, which just fit. The single frame after them is the
    // first to overflow.
    std::vector<float> gross(65536, 0.1f);
    for (int b = 0; b < 16; ++b)
        voll->schiebe(gross.data(), gross.data(), 65536);
    EXPECT_EQ(voll->ueberlaeufe(), 0);
    voll->schiebe(gross.data(), gross.data(), 1);
    EXPECT_EQ(voll->ueberlaeufe(), 1);
}

TEST(SKIMotor, BeendenGibtDenRestAus) {
    auto m = motor(48000);
    // 1000 frames at 48 kHz are about 919 at the model's rate, less than one hop of 3000. The
    // worker's own step cannot make the motor ready; only beende pushes the rest through.
    std::vector<float> l(1000, 0.2f);
    m->schiebe(l.data(), l.data(), 1000);
    m->abwarten();
    EXPECT_FALSE(m->bereit());
    m->beende();
    EXPECT_TRUE(m->bereit());
}

// The reserve is 1.5 times the measured time per window at 44.1 kHz, never
// below the module's minimum; a failed or meaningless measurement keeps the
// minimum.
TEST(SKIMotor, ReserveAusDerGemessenenRechenzeit) {
    constexpr double unendlich = std::numeric_limits<double>::infinity();
    struct Fall {
        double rechenzeit;
        std::int64_t mindestens, reserve;
    };
    // The result is 1.5 * seconds * 44,100, so the four-stem minimum of 13,230 holds up to 0.2 s:
    // 0.1 s would give 6615 and is raised, 0.5 s gives 33,075. The last row shows that a larger
    // minimum wins over the same 0.5 s.
    const Fall faelle[] = {
        {0.0, SKIMotor::reserveVier, 13230},
        {-0.5, SKIMotor::reserveVier, 13230},
        {unendlich, SKIMotor::reserveVier, 13230}, // the kernel threw while measured
        {-unendlich, SKIMotor::reserveVier, 13230},
        {std::numeric_limits<double>::quiet_NaN(), SKIMotor::reserveVier, 13230},
        {std::numeric_limits<double>::denorm_min(), SKIMotor::reserveVier, 13230},
        {0.001, SKIMotor::reserveVier, 13230},
        {0.1, SKIMotor::reserveVier, 13230},
        {0.25, SKIMotor::reserveVier, 16538}, // 16,537.5 rounded up
        {0.5, SKIMotor::reserveVier, 33075},
        {2.0, SKIMotor::reserveVier, 132300},
        {10.0, SKIMotor::reserveVier, 661500},
        {0.5, 50000, 50000},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SKIMotor::reserveFuer(f.rechenzeit, f.mindestens), f.reserve)
            << f.rechenzeit << " s, at least " << f.mindestens;
}

// A four-stem motor built from a model folder measures its kernel and
// reports a latency that holds the reserve made from that measurement.
TEST(SKIMotor, VierSpurenLatenzEnthaeltDieReserve) {
    const auto ordner = kitest::tempOrdner("motor-reserve") / "Modell.mlmodelc";
    kitest::bassRestModell(ordner);
    for (int fs : {44100, 48000}) {
        // The empty values leave hop, right context and reserve to the motor, which then has to
        // measure its kernel.
        SKIMotor m(ordner, SKIModul::standard, fs, std::nullopt, std::nullopt, quer, std::nullopt);
        const double gemessen = m.gemesseneRechenzeit();
        EXPECT_TRUE(std::isfinite(gemessen) && gemessen > 0) << gemessen;
        EXPECT_EQ(m.hop(), SKIMotor::hopVier);
        // The measured time differs from run to run, so the expected reserve is worked out from
        // the motor's own measurement.
        const std::int64_t reserve = SKIMotor::reserveFuer(gemessen, SKIMotor::reserveVier);
        EXPECT_GE(reserve, SKIMotor::reserveVier);
        const auto latenz = [fs](std::int64_t r) {
            return std::int64_t(
                std::ceil(double(SKIMotor::rechtsVier + SKIMotor::hopVier + quer / 2 + r) * fs / 44100.0));
        };
        EXPECT_EQ(m.latenz(), latenz(reserve)) << fs;
        // Against the same motor without a reserve: the difference is the reserve.
        SKIMotor ohne(ordner, SKIModul::standard, fs, std::nullopt, std::nullopt, quer, 0);
        EXPECT_EQ(ohne.latenz(), latenz(0)) << fs;
        // Both latencies are rounded up separately, so their difference can miss the unrounded
        // reserve by just under one frame.
        EXPECT_NEAR(double(m.latenz() - ohne.latenz()), double(reserve) * fs / 44100.0, 1.0) << fs;
    }
    std::filesystem::remove_all(ordner.parent_path());
}
