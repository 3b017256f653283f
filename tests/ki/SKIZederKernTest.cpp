/*
 * Checks the vocal separator's kernel: its band tables, the choice of step from the measured
 * computing time, and how a complex mask turns the input into vocals and accompaniment. The masks
 * are constants, supplied by a small model written to disk or by MaskenModell in memory, so the
 * expected audio follows directly from the input. The same masks in other number formats and
 * memory layouts must give the same sound, and a mask that is too short must end in an error.
 */
#include "main/ki/SKIZederKern.h"
#include "main/ki/SKIKonfig.h"
#include "tests/ki/KIModellBau.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t seg = SKIZeder::seg, bilder = SKIZeder::bilder, baender = SKIZeder::baender;

// Masks of a chosen complex value, as 16- or 32-bit floats, in a layout with
// padded frames ([1, band row, frame, part], frame stride 2 + polster).
class MaskenModell final : public SKIModell {
public:
    // Every value starts as 7, and only the real mask positions are overwritten. A kernel that
    // ignored schritte and read the padding would therefore apply a 7 and miss the expected sound.
    // fehlend shortens the buffer at its end while form still promises the full size.
    MaskenModell(float re, float im, bool halb, std::int64_t polster, std::int64_t fehlend = 0) {
        const std::int64_t st = 2 + polster;
        f_.form = {1, baender, bilder, 2};
        f_.schritte = {baender * bilder * st, bilder * st, st, 1};
        f_.halb = halb;
        const std::size_t n = std::size_t(baender * bilder * st - fehlend);
        if (halb)
            f_.f16.assign(n, SKIHalb::ausFloat(7.0f));
        else
            f_.f32.assign(n, 7.0f);
        for (std::int64_t i = 0; i < baender; ++i)
            for (std::int64_t t = 0; t < bilder; ++t)
                for (int p = 0; p < 2; ++p) {
                    // Position by strides: with polster 3 a frame takes 5 values, of which the
                    // first two are the real and imaginary part. Positions cut off by fehlend are
                    // skipped.
                    const std::size_t k = std::size_t(i * bilder * st + t * st + p);
                    if (k >= n) continue;
                    if (halb)
                        f_.f16[k] = SKIHalb::ausFloat(p ? im : re);
                    else
                        f_.f32[k] = p ? im : re;
                }
    }
    void vorhersage(std::span<const Eingabe>) override {}
    // The pointer leads into this object, so the field lives only as long as the model does. Other
    // names get null.
    const SKIFeld* ausgabe(std::string_view n) const override { return n == "masken" ? &f_ : nullptr; }

private:
    SKIFeld f_;
};

// Left and right differ in phase and in the 3300 Hz tone, so swapped channels would show. Pure
// tones carry next to no constant part, so losing it in the kernel does not count as an error.
std::vector<float> fenster() {
    std::vector<float> f(2 * seg);
    for (std::int64_t i = 0; i < seg; ++i) {
        const double t = double(i) / 44100.0;
        f[i] = float(0.3 * std::sin(2 * M_PI * 1000 * t) + 0.2 * std::sin(2 * M_PI * 3300 * t));
        f[seg + i] = float(0.3 * std::sin(2 * M_PI * 1000 * t + 1.0));
    }
    return f;
}

float abweichung(const float* a, const float* b, std::int64_t n) {
    float m = 0;
    for (std::int64_t i = 0; i < n; ++i)
        m = std::max(m, std::abs(a[i] - b[i]));
    return m;
}

} // namespace

TEST(SKIZeder, BandTabellen) {
    const auto& idx = SKIZeder::freqIndex();
    ASSERT_EQ(std::int64_t(idx.size()), baender);
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(idx[13], 13);
    // Band 0 takes entries 0 to 13, one for each row. Band 1 starts again at row 8, so rows are
    // listed once for each band that covers them, and row 10 counts 2 in nenner.
    EXPECT_EQ(idx[14], 8); // band 1 starts at row 8
    EXPECT_EQ(idx.back(), 1790 + 259);
    const auto& n = SKIZeder::nenner();
    EXPECT_EQ(n[0], 1.0f);  // only band 0
    EXPECT_EQ(n[10], 2.0f); // bands 0 and 1
    for (float v : n)
        EXPECT_GE(v, 1e-8f);
}

TEST(SKIZeder, SchrittWahl) {
    struct Fall {
        double zeit;
        std::int64_t hop;
    };
    // Up to and including 0.6 s the short step is chosen. Infinity is what messeRechenzeit gives
    // for a failing model, and NaN compares false with everything, so the short step must depend
    // on a comparison that holds.
    for (const auto& f : {Fall{0.0, 44100}, Fall{0.6, 44100}, Fall{0.61, 66150},
                          Fall{std::numeric_limits<double>::infinity(), 66150},
                          Fall{std::numeric_limits<double>::quiet_NaN(), 66150}})
        EXPECT_EQ(SKIZederStrom::hopWaehlen(f.zeit), f.hop) << f.zeit;
}

TEST(SKIZederKern, VolleMaskeGibtDieStimmeOhneGleichanteil) {
    // Through a model file of ours: one band layer of 1 + 0i.
    const auto ordner = kitest::tempOrdner("zeder") / "ZederStimme.mlmodelc";
    // Pairs of real and imaginary part; only the even places are set to 1, which makes each mask
    // value 1 + 0i and leaves the spectrum as it is.
    std::vector<float> w(baender * 2, 0.0f);
    for (std::int64_t i = 0; i < baender; ++i)
        w[2 * i] = 1.0f;
    kitest::modellSchreiben(ordner, "stimme", {{"bandMaske", w}});
    SKIZederKern kern(ordner);
    const auto f = fenster();
    std::vector<float> aus(8 * seg);
    kern.trenne(f.data(), aus.data());
    EXPECT_GT(kern.letzteRechenzeit(), 0.0);
    // Rows 6 and 7 are the vocals, 4 and 5 the accompaniment; the first four rows are not used by
    // this kernel and must be zero.
    for (int c = 0; c < 2; ++c) {
        EXPECT_LT(abweichung(aus.data() + (6 + c) * seg, f.data() + c * seg, seg), 5e-3f) << c;
        // Accompaniment = input − vocals: nearly nothing.
        EXPECT_LT(abweichung(aus.data() + (4 + c) * seg, std::vector<float>(seg, 0.0f).data(), seg), 5e-3f);
    }
    for (std::int64_t i = 0; i < 4 * seg; ++i)
        ASSERT_EQ(aus[i], 0.0f);
    // A mask of 0.5 halves the vocals and leaves half in the accompaniment.
    SKIZederKern halb(std::make_unique<MaskenModell>(0.5f, 0.0f, false, 0));
    halb.trenne(f.data(), aus.data());
    std::vector<float> haelfte(seg);
    for (std::int64_t i = 0; i < seg; ++i)
        haelfte[i] = 0.5f * f[i];
    EXPECT_LT(abweichung(aus.data() + 6 * seg, haelfte.data(), seg), 2e-3f);
    EXPECT_LT(abweichung(aus.data() + 4 * seg, haelfte.data(), seg), 2e-3f);
}

TEST(SKIZederKern, HalbeGenauigkeitMitLueckenUndZuKleineMasken) {
    const auto f = fenster();
    std::vector<float> a(2 * seg), b(2 * seg);
    SKIZederKern voll(std::make_unique<MaskenModell>(0.75f, 0.25f, false, 0));
    // 0.75 and 0.25 are exact in 16 bits, so number format and padding add no rounding of their
    // own and the two results may be held to 1e-6.
    SKIZederKern halb(std::make_unique<MaskenModell>(0.75f, 0.25f, true, 3));
    voll.stimme(f.data(), a.data());
    halb.stimme(f.data(), b.data());
    EXPECT_LT(abweichung(a.data(), b.data(), 2 * seg), 1e-6f);
    EXPECT_GT(abweichung(a.data(), f.data(), 2 * seg), 0.01f); // the phase turn did something

    // One value is missing at the very end, the imaginary part of the last frame in the last band
    // row. This must be noticed before the mask is used.
    SKIZederKern klein(std::make_unique<MaskenModell>(1.0f, 0.0f, false, 0, 1));
    try {
        klein.stimme(f.data(), a.data());
        FAIL();
    } catch (const SKIFehler& e) {
        EXPECT_EQ(e.text(), "modellLeer(\"masken\")");
    }
    // Measuring does not pass the error on but reports an infinite time, for which hopWaehlen
    // picks the long step.
    EXPECT_EQ(klein.messeRechenzeit(), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isfinite(voll.messeRechenzeit()));
}
