/*
 * Runs SKIStrom with a separator whose answer is known in advance, so that the cutting into
 * windows, the fades between them and the joining can be checked sample by sample. Audio goes in
 * through schiebe, reaches Spiegel window by window and comes out through the senke callback,
 * where Aufnahme strings the pieces together into eight channels. abschliessen brings out what is
 * still held back. The joined channels are compared with the input for good windows and for a
 * failing one, and a reset must start the positions at 0 again.
 */
#include "main/ki/SKIStrom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Hands the window back as "other" (and twice it as "vocals"); can fail on
// chosen windows, by throwing or by giving NaN.
class Spiegel final : public SKITrenner {
public:
    explicit Spiegel(std::int64_t seg) : seg_(seg) {}
    std::int64_t seg() const noexcept override { return seg_; }
    void trenne(const float* f, float* aus) override {
        // The count moves before the failure check, so a window that throws is counted too.
        // Windows are numbered from 0, which is why -1 in wirft or nan matches none.
        const int nr = aufrufe++;
        if (nr == wirft) throw std::runtime_error("kaputt");
        std::fill(aus, aus + 8 * seg_, 0.0f);
        // Rows lie one after another, seg_ values each: f holds left and right, aus eight rows.
        // Rows 4 and 5 take the input, 6 and 7 its double, and 0 to 3 stay zero.
        std::copy(f, f + 2 * seg_, aus + 4 * seg_);
        for (std::int64_t i = 0; i < 2 * seg_; ++i)
            aus[6 * seg_ + i] = 2 * f[i];
        // The NaN sits in row 0 alone, yet the test below expects silence in channel 4: one bad
        // value must discard the whole window.
        if (nr == nan) aus[3] = std::numeric_limits<float>::quiet_NaN();
    }
    int aufrufe = 0, wirft = -1, nan = -1;

private:
    std::int64_t seg_;
};

struct Lieferung {
    std::int64_t start, n;
};

struct Aufnahme {
    std::vector<Lieferung> lieferungen;
    std::vector<float> kanal[8];
    void an(SKIStrom& s) {
        // The row stride is the piece's own length n, not the window length, so channel c starts
        // at b + c * n. The callback holds this object's address, so it must stay in place while
        // the stream delivers.
        s.senke = [this](const float* b, std::int64_t start, std::int64_t n) {
            lieferungen.push_back({start, n});
            for (int c = 0; c < 8; ++c)
                kanal[c].insert(kanal[c].end(), b + c * n, b + (c + 1) * n);
        };
    }
};

// The part that repeats every 7 samples makes neighbours differ by at least about 0.01, so output
// shifted by a single sample fails the 1e-5 comparison.
std::vector<float> rampe(std::int64_t n, float faktor) {
    std::vector<float> v(n);
    for (std::int64_t i = 0; i < n; ++i)
        v[i] = faktor * std::sin(0.001f * float(i)) + 0.01f * float(i % 7);
    return v;
}

} // namespace

TEST(SKIStrom, SpiegelKernGibtDenEingangLueckenlosZurueck) {
    struct Fall {
        std::int64_t seg, hop, rechts, quer, laenge, stueck;
    };
    // The same length runs once in pieces of 4096 and once in one push, since the result must not
    // depend on the piece size. The last case, 2000 frames, stays below hop + rechts = 3500, so
    // nothing may come out before abschliessen.
    for (const auto& f :
         {Fall{20000, 6000, 3000, 1024, 70001, 4096}, Fall{20000, 6000, 3000, 1024, 70001, 70001},
          Fall{9000, 2000, 1500, 512, 31337, 777}, Fall{9000, 2000, 1500, 512, 5000, 1000},
          Fall{9000, 2000, 1500, 512, 2000, 333}}) {
        Spiegel kern(f.seg);
        SKIStrom strom(kern, f.hop, f.rechts, f.quer);
        Aufnahme a;
        a.an(strom);
        const auto l = rampe(f.laenge, 0.5f), r = rampe(f.laenge, -0.25f);
        for (std::int64_t p = 0; p < f.laenge; p += f.stueck) {
            const std::int64_t n = std::min(f.stueck, f.laenge - p);
            strom.schiebe(l.data() + p, r.data() + p, n);
            // Output is final at most hop + rechts + quer/2 behind the input.
            EXPECT_LE(strom.ausgegeben(), strom.eingangszahl());
            if (strom.eingangszahl() >= f.hop + f.rechts) {
                EXPECT_GE(strom.ausgegeben(), strom.eingangszahl() - f.hop - f.rechts - f.quer / 2);
            }
        }
        if (f.laenge < f.hop + f.rechts) {
            EXPECT_TRUE(a.lieferungen.empty());
        }
        strom.abschliessen();
        EXPECT_EQ(strom.ausgegeben(), f.laenge);
        EXPECT_EQ(strom.fehler(), 0);
        // Consecutive pieces from 0, the first hop − quer/2 long, the middle ones hop.
        std::int64_t erwartet = 0;
        for (std::size_t i = 0; i < a.lieferungen.size(); ++i) {
            EXPECT_EQ(a.lieferungen[i].start, erwartet);
            // A lone piece is also the last one and has whatever length is left, so it is exempt.
            // With hop 6000 and quer 1024 the first piece has 5488 frames, and those between first
            // and last 6000.
            if (i == 0 && a.lieferungen.size() > 1) {
                EXPECT_EQ(a.lieferungen[i].n, f.hop - f.quer / 2);
            }
            if (i > 0 && i + 1 < a.lieferungen.size()) {
                EXPECT_EQ(a.lieferungen[i].n, f.hop);
            }
            erwartet += a.lieferungen[i].n;
        }
        EXPECT_EQ(erwartet, f.laenge);
        ASSERT_EQ(std::int64_t(a.kanal[4].size()), f.laenge);
        float abw = 0;
        for (std::int64_t i = 0; i < f.laenge; ++i) {
            abw = std::max({abw, std::abs(a.kanal[4][i] - l[i]), std::abs(a.kanal[5][i] - r[i]),
                            std::abs(a.kanal[6][i] - 2 * l[i]), std::abs(a.kanal[0][i])});
        }
        EXPECT_LT(abw, 1e-5f) << f.seg << "/" << f.laenge << "/" << f.stueck;
    }
}

TEST(SKIStrom, FehlerhaftesFensterWirdStillUndGezaehlt) {
    for (bool mitNan : {false, true}) {
        const std::int64_t seg = 9000, hop = 2000, rechts = 1500, quer = 512, laenge = 16000;
        Spiegel kern(seg);
        (mitNan ? kern.nan : kern.wirft) = 1;
        SKIStrom strom(kern, hop, rechts, quer);
        Aufnahme a;
        a.an(strom);
        const auto l = rampe(laenge, 0.5f), r = rampe(laenge, 0.5f);
        strom.schiebe(l.data(), r.data(), laenge);
        strom.abschliessen();
        EXPECT_EQ(strom.fehler(), 1);
        ASSERT_EQ(std::int64_t(a.kanal[4].size()), laenge);
        // Window 1's stretch: faded out from window 0's tail, then silence.
        const std::int64_t von = hop - quer / 2, bis = 2 * hop - quer / 2;
        for (std::int64_t m = von + quer; m < bis; ++m)
            ASSERT_EQ(a.kanal[4][m], 0.0f) << m;
        EXPECT_GT(std::abs(a.kanal[4][von]), 0.0f);
        // Window 2 on is normal again (past its own head fade).
        for (std::int64_t m = bis + quer; m < laenge; ++m)
            ASSERT_NEAR(a.kanal[4][m], l[m], 1e-5f) << m;
    }
}

TEST(SKIStrom, LeeresSchiebenUndZuruecksetzen) {
    Spiegel kern(9000);
    SKIStrom strom(kern, 2000, 1500, 512);
    Aufnahme a;
    a.an(strom);
    const auto l = rampe(5000, 1.0f);
    strom.schiebe(l.data(), l.data(), 0);
    strom.schiebe(l.data(), l.data(), -3);
    EXPECT_EQ(strom.eingangszahl(), 0);
    // Finishing without input must not run the kernel on an empty window, and the stream must
    // still take input afterwards without a reset.
    strom.abschliessen();
    EXPECT_TRUE(a.lieferungen.empty());
    EXPECT_EQ(kern.aufrufe, 0);

    // 5000 frames exceed hop + rechts = 3500, so some output is already out and the reset has a
    // position to clear.
    strom.schiebe(l.data(), l.data(), 5000);
    EXPECT_GT(strom.ausgegeben(), 0);
    strom.zuruecksetzen();
    EXPECT_EQ(strom.eingangszahl(), 0);
    EXPECT_EQ(strom.ausgegeben(), 0);
    a.lieferungen.clear();
    strom.schiebe(l.data(), l.data(), 5000);
    ASSERT_FALSE(a.lieferungen.empty());
    EXPECT_EQ(a.lieferungen.front().start, 0);
}
