/*
 * Cuts made-up tracks into four stems and checks the blocks, the progress calls, the cancelling
 * and the form the result is held in. Halbierer stands in for the model in the first two tests, so
 * expected values follow by plain arithmetic from the input; the last test runs a real model built
 * on the spot. Titel supplies the two rows with margins, and SStemTitel::von turns a shared one
 * into the view that trenne reads.
 */
#include "main/ki/SPlayerStemsTrennung.h"
#include "main/ki/SKIKern.h"
#include "tests/ki/KIModellBau.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Titel {
    // A negative n still gets its margins, since the length is raised to 0 before the allocation.
    // For n = 1000 the buffer holds 18,384 floats, with l at 4096 and r at 13,288.
    explicit Titel(std::int64_t n)
        : frames(n), basis(std::size_t(2 * (std::max<std::int64_t>(n, 0) + 8192)), 0.0f),
          l(basis.data() + 4096), r(basis.data() + std::max<std::int64_t>(n, 0) + 8192 + 4096) {}
    std::int64_t frames;
    // Must stay declared before l and r, which are set from its data pointer. A copied Titel would
    // keep pointing into the first one's buffer.
    std::vector<float> basis;
    float* l;
    float* r;
    std::optional<std::filesystem::path> url;
};

// Sends half of the window to drums and a quarter to "other"; remembers the
// largest input it saw.
class Halbierer final : public SKITrenner {
public:
    std::int64_t seg() const noexcept override { return 8000; }
    // Both sides are rows of 8000 samples: two in (left, right), eight out (two for each stem).
    // One loop over 16,000 samples thus fills both channels, at row 0 for stem 0 and at row 4 for
    // stem 2.
    void trenne(const float* f, float* aus) override {
        ++aufrufe;
        std::fill(aus, aus + 8 * 8000, 0.0f);
        for (std::int64_t i = 0; i < 2 * 8000; ++i) {
            groesste = std::max(groesste, std::abs(f[i]));
            aus[i] = 0.5f * f[i];
            aus[4 * 8000 + i] = 0.25f * f[i];
        }
    }
    int aufrufe = 0;
    float groesste = 0;
};

std::shared_ptr<Titel> titel(std::int64_t n) {
    auto t = std::make_shared<Titel>(n);
    for (std::int64_t i = 0; i < n; ++i) {
        t->l[i] = std::sin(0.003f * float(i));
        t->r[i] = 0.5f * std::cos(0.002f * float(i));
    }
    return t;
}

} // namespace

TEST(SPlayerStemsTrennung, BloeckeFortschrittUndRest) {
    struct Fall {
        std::int64_t frames;
        SPlayerStemsRest rest;
        int fortschritte; // calls including the final 1.0
    };
    // The counts fit blocks of 65,536 frames: 100,000 frames take two blocks and the closing 1.0,
    // so 3 calls; exactly 65,536 still fit one block, so 2.
    for (const auto& f :
         {Fall{100000, SPlayerStemsRest::differenz, 3}, Fall{100000, SPlayerStemsRest::modell, 3},
          Fall{65536, SPlayerStemsRest::differenz, 2}, Fall{1000, SPlayerStemsRest::modell, 2}}) {
        auto t = titel(f.frames);
        t->l[10] = 20.0f;     // reaches the model as 16
        t->r[11] = NAN;       // reaches the model as 0
        t->r[12] = -INFINITY; // likewise
        Halbierer kern;
        std::vector<double> werte;
        const auto stems = SPlayerStemsTrennung::trenne(SStemTitel::von(t), kern, 3000, 1500, 512, f.rest,
                                                        [&](double p) { werte.push_back(p); });
        ASSERT_TRUE(stems);
        EXPECT_EQ(stems->frames(), f.frames);
        EXPECT_EQ(kern.groesste, 16.0f);
        ASSERT_EQ(int(werte.size()), f.fortschritte);
        for (std::size_t i = 0; i + 1 < werte.size(); ++i)
            EXPECT_LE(werte[i], 0.98);
        EXPECT_EQ(werte.back(), 1.0);
        // Held in 16 bits: each sample within half its stem's step.
        const auto halb = [&](int s) { return stems->schritt(s) * 0.51f; };
        EXPECT_NEAR(stems->zeile(0, 0)[10], 8.0f, halb(0));
        // A remainder is kept as the track minus the others, not as a row.
        EXPECT_EQ(stems->restAbgeleitet(), f.rest == SPlayerStemsRest::differenz);
        EXPECT_EQ(stems->bytes(), (f.frames + 8192) * (f.rest == SPlayerStemsRest::differenz ? 12 : 16));
        if (f.rest == SPlayerStemsRest::differenz) {
            // The stems add up to the track itself, the untamed 20 included.
            const float summe = 1e-5f;
            for (std::int64_t i = 0; i < f.frames; i += 97)
                ASSERT_NEAR(stems->zeile(0, 0)[i] + stems->zeile(1, 0)[i] + stems->zeile(2, 0)[i] +
                                stems->zeile(3, 0)[i],
                            t->l[i], summe);
            // Frame 10 is no multiple of 97, so the loop passes it by. The model saw 16 and gave 8
            // to stem 0; the remainder counts from the track's own 20, hence 12 and not 8.
            EXPECT_NEAR(stems->zeile(2, 0)[10], 12.0f, 1e-5f);
        } else {
            EXPECT_NEAR(stems->zeile(2, 0)[500], 0.25f * t->l[500], halb(2) + 1e-6f);
            // The last frame shows that a partly filled final block is written to its end.
            EXPECT_NEAR(stems->zeile(2, 1)[f.frames - 1], 0.25f * t->r[f.frames - 1], halb(2) + 1e-6f);
        }
    }
}

TEST(SPlayerStemsTrennung, LeerOderAbgebrochen) {
    Halbierer kern;
    int fortschritte = 0;
    EXPECT_FALSE(SPlayerStemsTrennung::trenne(SStemTitel::von(titel(0)), kern, 3000, 1500, 512,
                                              SPlayerStemsRest::differenz, [&](double) { ++fortschritte; }));
    EXPECT_EQ(fortschritte, 0);
    EXPECT_FALSE(SPlayerStemsTrennung::trenne(SStemTitel::von(titel(50000)), kern, 3000, 1500, 512,
                                              SPlayerStemsRest::differenz, {}, [] { return true; }));
    // A cancel that is already set stops the work before the model runs even once.
    EXPECT_EQ(kern.aufrufe, 0);
    // Cancelled after the first block.
    int gefragt = 0;
    EXPECT_FALSE(SPlayerStemsTrennung::trenne(SStemTitel::von(titel(100000)), kern, 3000, 1500, 512,
                                              SPlayerStemsRest::differenz, {},
                                              [&] { return ++gefragt > 1; }));
    // The question comes once before each block: the first answer lets block one through, the
    // second ends the run and no stems come back.
    EXPECT_EQ(gefragt, 2);
}

TEST(SPlayerStemsTrennung, EchtesModellTrenntBassVomRest) {
    const auto ordner = kitest::tempOrdner("trennung") / "Modell.mlmodelc";
    kitest::bassRestModell(ordner);
    SKIKern kern(ordner);
    const std::int64_t n = 3 * 44100;
    auto t = std::make_shared<Titel>(n);
    kitest::zweiKlang(t->l, t->r, n, 55.0, 1500.0);
    const auto stems =
        SPlayerStemsTrennung::trenne(SStemTitel::von(t), kern, SPlayerStemsTrennung::hopStandard,
                                     SPlayerStemsTrennung::rechtsStandard, 4096, SPlayerStemsRest::modell);
    ASSERT_TRUE(stems);
    double fehlerBass = 0, fehlerRest = 0, still = 0;
    // The first and last 4096 frames are left out, so the tolerances below don't cover the track's
    // edges.
    for (std::int64_t i = 4096; i < n - 4096; ++i) {
        const double tief = 0.4 * std::sin(2 * M_PI * 55.0 * double(i) / 44100.0);
        fehlerBass = std::max(fehlerBass, std::abs(stems->zeile(1, 0)[i] - tief));
        fehlerRest = std::max(fehlerRest, std::abs(stems->zeile(2, 0)[i] - (t->l[i] - tief)));
        still = std::max(
            {still, double(std::abs(stems->zeile(0, 0)[i])), double(std::abs(stems->zeile(3, 1)[i]))});
    }
    EXPECT_LT(fehlerBass, 1e-2);
    EXPECT_LT(fehlerRest, 1e-2);
    EXPECT_LT(still, 1e-4);
}
