/*
 * Checks the level measurement, the two level effects SAutoPegel and SMaximierer, and the loudness
 * stages that SLautStufe writes into a setting. Signals are scaled to a known distance from an
 * effect's target and processed in place, after which the gain the effect reports is compared with
 * the value its parameters allow. Effects keep their state between calls, so repeated passes over
 * a copy of the same second act as one long steady signal. Properties that both effects must have
 * sit in one template that each runs in its own test.
 */
#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SAutoPegel.h"
#include "main/klang/SLautStufe.h"
#include "main/klang/SMaximierer.h"
#include "tests/klang/TaktTestHilfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using takttest::Stereo;

namespace {

constexpr float fs = 48000.0f;

// Processes in place, so callers that need the input again pass a copy. The final block is cut to
// the frames left.
void durch(SEffekt& e, Stereo& s, int block) {
    for (int i = 0; i < s.frames(); i += block)
        e.prozess(s.l.data() + i, s.r.data() + i, std::min(block, s.frames() - i));
}

// Weighted level of a steady signal, as the effects measure it.
float gewichteterPegel(const Stereo& s) {
    SPegelMessung m(fs);
    for (int i = 0; i < s.frames(); ++i)
        m.messe(s.l[static_cast<size_t>(i)], s.r[static_cast<size_t>(i)]);
    // m.langsam is a mean power, hence the factor 10 rather than 20.
    return 10.0f * std::log10(m.langsam);
}

// The factor is a linear amplitude; callers turn decibels into it with 10^(dB / 20).
Stereo skaliert(Stereo s, float faktor) {
    for (auto& v : s.l)
        v *= faktor;
    for (auto& v : s.r)
        v *= faktor;
    return s;
}

TEST(SPegelMessung, SinusNachDerGewichtung) {
    const float a = 0.3f;
    const auto s = takttest::sinus(fs, 3000.0, 2.0, a);
    // The power of one channel's sine, 0.3 x 0.3 / 2 or about -13.5 dB, plus what the two
    // weighting filters add at 3 kHz.
    const float soll = 10.0f * std::log10(a * a / 2.0f) +
                       SFilter::betragDB(SFilter::hochpass(100, 0.7f, fs), 3000, fs) +
                       SFilter::betragDB(SFilter::hochRegal(1700, 4, fs), 3000, fs);
    EXPECT_NEAR(gewichteterPegel(s), soll, 0.1f);
}

TEST(SAutoPegel, Parameter) {
    SAutoPegel a(fs);
    EXPECT_FLOAT_EQ(a.zielDB(), -21.0f);
    EXPECT_FLOAT_EQ(a.maxAnhebungDB(), 12.0f);
    // One-pole coefficient for a step of 64 frames and a time constant of 2.5 s, about 0.00053.
    // The extreme setting below shortens the constant to 0.5 s, which makes the coefficient about
    // five times larger.
    EXPECT_NEAR(a.kFrei(), 1.0f - std::exp(-64.0f / fs / 2.5f), 1e-7f);
    const float extrem[] = {1.0f, 0.0f, 1.0f, 1.0f};
    a.setze(extrem);
    EXPECT_FLOAT_EQ(a.zielDB(), -12.0f);
    EXPECT_FLOAT_EQ(a.maxAnhebungDB(), 24.0f);
    EXPECT_NEAR(a.kFrei(), 1.0f - std::exp(-64.0f / fs / 0.5f), 1e-7f);
}

TEST(SAutoPegel, HebtLangsamAnUndSenktSchnell) {
    SAutoPegel a(fs);
    // Noise 10 dB below the target of -21 dB.
    auto basis = takttest::rauschen(fs, 1.0, 0.05f);
    // The noise is measured first, so that the scaling puts it at -31 dB whatever level the
    // generator gives.
    const float pegel = gewichteterPegel(basis);
    auto leise = skaliert(basis, std::pow(10.0f, (-31.0f - pegel) / 20.0f));
    // 2.5 s (one time constant of the rise): about 63 % of the way.
    for (int k = 0; k < 3; ++k) {
        auto s = leise;
        durch(a, s, 256);
    }
    // Three passes of one second at a time constant of 2.5 s give 10 x (1 - exp(-1.2)), about 7 dB
    // of the 10 dB wanted.
    EXPECT_GT(a.gainDB(), 5.0f);
    EXPECT_LT(a.gainDB(), 7.5f);
    for (int k = 0; k < 15; ++k) {
        auto s = leise;
        durch(a, s, 256);
    }
    EXPECT_NEAR(a.gainDB(), 10.0f, 0.6f); // the fast envelope lifts the noise level a little

    // A jump to 20 dB above the target: cut fast, never by more than 18 dB.
    auto laut = skaliert(leise, std::pow(10.0f, 30.0f / 20.0f));
    // Only 0.2 s of the loud signal: the gain has to fall from about +10 dB to below -8 dB in that
    // time, far faster than it rose.
    Stereo kurz{{laut.l.begin(), laut.l.begin() + 9600}, {laut.r.begin(), laut.r.begin() + 9600}};
    durch(a, kurz, 256);
    EXPECT_LT(a.gainDB(), -8.0f);
    for (int k = 0; k < 5; ++k) {
        auto s = laut;
        durch(a, s, 256);
    }
    // The signal now sits near -1 dB and would need -20 dB to reach the target, so the gain stops
    // at the -18 dB limit.
    EXPECT_NEAR(a.gainDB(), -18.0f, 0.2f);
    EXPECT_GE(a.gainDB(), -18.0f - 1e-4f);
}

TEST(SAutoPegel, HebtNieMehrAlsErlaubtUndHaeltInDerStille) {
    SAutoPegel a(fs);
    auto s = takttest::rauschen(fs, 1.0, 0.0005f); // about -64 dB: below the freeze
    durch(a, s, 512);
    // Exactly 0, not merely close: under the freeze threshold the gain may not move at all.
    EXPECT_EQ(a.gainDB(), 0.0f);
    auto leise = skaliert(takttest::rauschen(fs, 1.0, 0.05f), 0.1f); // about -45 dB
    for (int k = 0; k < 30; ++k) {
        auto x = leise;
        durch(a, x, 512);
    }
    // From about -45 dB the target is 24 dB away, so the allowed 12 dB decides.
    EXPECT_NEAR(a.gainDB(), 12.0f, 0.1f);
    EXPECT_LE(a.gainDB(), 12.0f);
    const Stereo stille{std::vector<float>(48000 * 3), std::vector<float>(48000 * 3)};
    auto st = stille;
    durch(a, st, 512);
    // Three seconds of silence are longer than the time constant, so a gain that was not held
    // would have drifted visibly by now.
    EXPECT_NEAR(a.gainDB(), 12.0f, 0.1f);
    for (float v : st.l)
        ASSERT_EQ(v, 0.0f);
}

TEST(SAutoPegel, MischungNullLaesstDurch) {
    SAutoPegel a(fs);
    // The last value is the mix. At 0 the output must equal the input to the bit, even though the
    // quiet noise makes the effect want to raise its gain.
    const float p[] = {1.0f, 0.5f, 1.0f, 0.0f};
    a.setze(p);
    const auto ein = takttest::rauschen(fs, 2.0, 0.01f);
    auto aus = ein;
    durch(a, aus, 300);
    EXPECT_EQ(aus.l, ein.l);
    EXPECT_EQ(aus.r, ein.r);
}

TEST(SMaximierer, Parameter) {
    SMaximierer m(fs);
    // The first parameter, 0.45 by default, sets both: a target of -13.7 dB and a limiter budget
    // of 3.975 dB.
    EXPECT_NEAR(m.zielDB(), 0.45f * 14 - 20, 1e-5f);
    EXPECT_NEAR(m.budgetDB(), 0.45f * 5.5f + 1.5f, 1e-5f);
    auto s = takttest::rauschen(fs, 0.01, 0.01f);
    durch(m, s, 480);
    // Default "Obergrenze" 0.95: 0.3 dB below the chain's ceiling.
    EXPECT_NEAR(m.decke(), std::pow(10.0, -0.3 / 20.0) * 0.944, 1e-6);
    EXPECT_GT(m.latenzWerte(), 0);
}

TEST(SMaximierer, HebtLeisesAnUndSenktNie) {
    SMaximierer m(fs);
    auto leise = skaliert(takttest::rauschen(fs, 1.0, 0.05f), 0.1f); // about -40 dB
    for (int k = 0; k < 20; ++k) {
        auto s = leise;
        durch(m, s, 512);
    }
    // 11.4 dB. The target is about 26 dB above this noise, so the cap is what ends the rise.
    EXPECT_NEAR(m.gainDB(), 0.45f * 12 + 6, 0.2f); // the largest boost

    SMaximierer laut(fs);
    auto s = skaliert(takttest::rauschen(fs, 3.0, 0.5f), 2.0f);
    durch(laut, s, 512);
    // Loud input leaves the gain at 0 dB instead of pulling it below; keeping the peaks under the
    // ceiling is the limiter's part.
    EXPECT_GE(laut.gainDB(), 0.0f);
    EXPECT_LT(laut.gainDB(), 0.01f);
    float spitze = 0.0f;
    for (size_t i = 0; i < s.l.size(); ++i)
        spitze = std::max({spitze, std::abs(s.l[i]), std::abs(s.r[i])});
    EXPECT_LE(spitze, static_cast<float>(laut.decke()) + 1e-6f);
    EXPECT_GT(laut.pegelDB(), 0.0f);
}

TEST(SMaximierer, BudgetBremstDieAnhebung) {
    // A dense signal just under the ceiling whose loudness is below the
    // target: the boost would drive the limiter far past its budget.
    SMaximierer m(fs);
    const float p[] = {1.0f, 1.0f, 0.5f, 1.0f}; // target -6 dB, boost up to 18 dB, budget 7 dB
    m.setze(p);
    // 80 Hz lies below the 100 Hz high-pass of the weighting, so the sine measures quieter than
    // its peaks suggest.
    auto s0 = takttest::sinus(fs, 80.0, 1.0, 0.9f);
    for (int k = 0; k < 15; ++k) {
        auto s = s0;
        durch(m, s, 512);
    }
    EXPECT_GT(m.gainDB(), 0.5f);
    // Without the budget the gain could climb to the full 18 dB; it must stop at least 1 dB short,
    // yet still lift a little.
    EXPECT_LT(m.gainDB(), 18.0f - 1.0f);
    EXPECT_LT(m.begrenzerMittel(), m.budgetDB() + 1.5);
}

TEST(SMaximierer, MischungNullGibtDasTrockeneSignalZeitgleichMitDemLimiter) {
    SMaximierer m(fs);
    const float p[] = {0.45f, 0.95f, 0.5f, 0.0f};
    m.setze(p);
    const auto ein = takttest::rauschen(fs, 0.5, 0.05f);
    auto aus = ein;
    durch(m, aus, 1000);
    // The dry signal is delayed by the limiter's latency, so that dry and processed sound line up
    // when mixed. The first lat frames are therefore zero, and frame i then equals input frame i -
    // lat exactly.
    const int lat = m.latenzWerte();
    for (int i = 0; i < lat; ++i)
        ASSERT_EQ(aus.l[static_cast<size_t>(i)], 0.0f);
    for (int i = lat; i < aus.frames(); ++i)
        ASSERT_EQ(aus.l[static_cast<size_t>(i)], ein.l[static_cast<size_t>(i - lat)]) << i;
}

// Effect properties shared by both level effects.
template <typename T> void eigenschaften() {
    // Finite output for extreme parameters and non-finite input.
    for (float wert : {0.0f, 1.0f}) {
        T e(fs);
        const float p[] = {wert, wert, wert, wert};
        e.setze(p);
        auto s = takttest::rauschen(fs, 1.0, 3.0f);
        // NaN on the left every 101 frames and infinity on the right every 77 meet only every 7777
        // frames, so the effect sees bad values in one channel as well as in both.
        for (size_t i = 0; i < s.l.size(); i += 101)
            s.l[i] = std::numeric_limits<float>::quiet_NaN();
        for (size_t i = 0; i < s.r.size(); i += 77)
            s.r[i] = std::numeric_limits<float>::infinity();
        durch(e, s, 512);
        for (size_t i = 0; i < s.l.size(); ++i)
            ASSERT_TRUE(std::isfinite(s.l[i]) && std::isfinite(s.r[i])) << i;
    }
    // Block size independence.
    {
        T a(fs), b(fs);
        const auto ein = takttest::klickSpur(fs, 120.0, 2.0);
        auto x = ein, y = ein;
        // Gains, envelopes and limiter state must advance per frame and not per call, or the two
        // outputs would differ.
        durch(a, x, 64);
        durch(b, y, 4096);
        EXPECT_EQ(x.l, y.l);
        EXPECT_EQ(x.r, y.r);
    }
    // Silence in, silence out; no allocation in process.
    {
        T e(fs);
        Stereo s{std::vector<float>(48000), std::vector<float>(48000)};
        // Taken after the buffer is built, so only allocations inside processing would change it.
        const auto vorher = takttest::allokationen();
        durch(e, s, 512);
        EXPECT_EQ(takttest::allokationen(), vorher);
        for (size_t i = 0; i < s.l.size(); ++i)
            ASSERT_EQ(s.l[i], 0.0f);
    }
}

TEST(SAutoPegel, Effekteigenschaften) {
    eigenschaften<SAutoPegel>();
}
TEST(SMaximierer, Effekteigenschaften) {
    eigenschaften<SMaximierer>();
}

TEST(SLautStufe, AnwendenErsetztDieMaximierer) {
    SEinstellung e;
    e.begrenzer = false;
    e.lautstaerke = 0.7f;
    e.effekte.emplace_back(SEffektArt::maximierer);
    e.effekte.emplace_back(SEffektArt::echo);
    e.effekte.emplace_back(SEffektArt::maximierer);
    // A switched-off maximiser has to be replaced too, so the list holds one of each kind around
    // the echo.
    e.effekte[2].an = false;

    const auto mega = SLautStufe::anwenden(e, 2);
    // Both old maximisers are gone and one new entry stands at the end, after the echo. The
    // limiter is switched on, while the volume stays as it was.
    ASSERT_EQ(mega.effekte.size(), 2u);
    EXPECT_EQ(mega.effekte[0], e.effekte[1]);
    const auto& m = mega.effekte[1];
    EXPECT_EQ(m.art, SEffektArt::maximierer);
    EXPECT_TRUE(m.an);
    EXPECT_EQ(m.p, (std::vector<float>{0.85f, 0.97f, 0.5f, 1.0f}));
    EXPECT_TRUE(mega.begrenzer);
    EXPECT_EQ(mega.lautstaerke, 0.7f);

    // Twice still leaves one maximiser, with a new identifier.
    const auto zweimal = SLautStufe::anwenden(mega, 1);
    ASSERT_EQ(zweimal.effekte.size(), 2u);
    EXPECT_EQ(zweimal.effekte[1].p[0], 0.45f);
    EXPECT_NE(zweimal.effekte[1].id, m.id);

    // Stage 0 and numbers outside the known stages return the setting unchanged, including both
    // maximisers and the limiter that is off.
    EXPECT_EQ(SLautStufe::anwenden(e, 0), e);
    EXPECT_EQ(SLautStufe::anwenden(e, 3), e);
    EXPECT_EQ(SLautStufe::anwenden(e, -1), e);
    EXPECT_EQ(SLautStufe::namen[1], "Mega laut");
}

TEST(SLautStufe, UltraLautEndetNachEinerStunde) {
    // A start time of 0 counts as not started, so nothing expires although 5000 s lie between the
    // two times.
    EXPECT_FALSE(SLautStufe::abgelaufen(2, 0, 5000));
    // The limit is inclusive: 3700 - 100 = 3600 s has expired, 3599.9 s has not. Stage 1 does not
    // expire even after 99900 s.
    EXPECT_TRUE(SLautStufe::abgelaufen(2, 100, 3700));
    EXPECT_FALSE(SLautStufe::abgelaufen(2, 100, 3699.9));
    EXPECT_FALSE(SLautStufe::abgelaufen(1, 100, 100000));
}

} // namespace
