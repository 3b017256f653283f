/*
 * Checks the four synthesised sounds, the rising build-up that ends in the impact, and the blocks
 * hall, stereo and SDJRauschen. Two parameterised tests run on each Fall: one looks at length,
 * peak and the delay between the channels, the other measures level and spectrum with the
 * klangmessung helpers. Many checks compare whole buffers for exact equality, which works only
 * because the noise source depends on nothing but its seed.
 */
#include "main/djpult/SDJKlang.h"
#include "tests/djpult/KlangMessung.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One row of expectations per sound. The length is counted in samples per channel at 44100 Hz, so
// 57330 is 1.3 s.
struct Fall {
    SDJKlang klang;
    std::size_t laenge;
    // Where the sound's body lies and what its spectrum must show.
    double schwerpunktVon, schwerpunktBis;
    // Spectral flatness is near 0 for tones and near 1 for white noise, which is why the impact
    // with its noise burst is allowed more than the horn.
    double flachheitHoechstens;
};

class SDJKlangFall : public ::testing::TestWithParam<Fall> {};

TEST_P(SDJKlangFall, LaengeKanaeleUndPegelWieEntworfen) {
    const Fall f = GetParam();
    const SDJStereo s = SDJKlaenge::erzeuge(f.klang);
    // The loops below index both channels up to this length, so the test must stop here on a
    // mismatch.
    ASSERT_EQ(s.links.size(), f.laenge);
    ASSERT_EQ(s.rechts.size(), f.laenge);
    EXPECT_TRUE(klangmessung::endlich(s.links));
    EXPECT_TRUE(klangmessung::endlich(s.rechts));
    EXPECT_LE(klangmessung::spitze(s.links), 0.8f);
    EXPECT_LE(klangmessung::spitze(s.rechts), 0.8f);
    // Only the left channel is checked for a final zero: the right one lags, so its last sample is
    // the left one from 200 samples earlier.
    EXPECT_EQ(s.links.back(), 0.0f);
    // The right channel is the left one 200 samples later.
    for (std::size_t i = 0; i < 200; ++i)
        ASSERT_EQ(s.rechts[i], 0.0f) << i;
    // The delay does not lengthen the sound, so the last 200 samples of the left channel never
    // reach the right one.
    for (std::size_t i = 200; i < f.laenge; ++i)
        ASSERT_EQ(s.rechts[i], s.links[i - 200]) << i;
}

TEST_P(SDJKlangFall, KlingtWieGemeintNichtStillNichtRauschen) {
    const Fall f = GetParam();
    const SDJStereo s = SDJKlaenge::erzeuge(f.klang);
    // Near silence would make the spectral figures below meaningless, so a minimum level is
    // required as well.
    EXPECT_GT(klangmessung::rms(s.links), 0.05);
    // Only the first half is measured, so the later part of the sound does not shift the centre of
    // gravity.
    const auto sp = klangmessung::spektrum(s.links, 0, s.links.size() / 2);
    EXPECT_GE(sp.schwerpunktHz, f.schwerpunktVon);
    EXPECT_LE(sp.schwerpunktHz, f.schwerpunktBis);
    EXPECT_LE(sp.flachheit, f.flachheitHoechstens);
}

// Horn around 466 Hz with partials, siren gliding 620–1500 Hz, laser falling
// from 2.7 kHz, impact a low boom with a burst of noise.
INSTANTIATE_TEST_SUITE_P(Klaenge, SDJKlangFall,
                         ::testing::Values(Fall{SDJKlang::hupe, 83789, 300, 2500, 0.1},
                                           Fall{SDJKlang::sirene, 171990, 500, 2500, 0.1},
                                           Fall{SDJKlang::laser, 57330, 150, 3000, 0.2},
                                           Fall{SDJKlang::einschlag, 123480, 20, 1500, 0.3}),
                         [](const auto& info) {
                             return std::string(SDJKlaenge::rawValue(info.param.klang));
                         });

TEST(SDJKlang, ZweiAufrufeGebenDieselbenSamples) {
    // Noise that carried on from the previous call instead of starting from its seed would make
    // the two buffers differ.
    for (SDJKlang k : SDJKlaenge::allCases())
        EXPECT_EQ(SDJKlaenge::erzeuge(k), SDJKlaenge::erzeuge(k)) << SDJKlaenge::rawValue(k);
    EXPECT_EQ(SDJKlaenge::aufbau(2, 0.5), SDJKlaenge::aufbau(2, 0.5));
}

TEST(SDJKlang, RohwerteNurExakt) {
    struct {
        const char* text;
        std::optional<SDJKlang> klang;
    } faelle[] = {{"hupe", SDJKlang::hupe},   {"sirene", SDJKlang::sirene},
                  {"laser", SDJKlang::laser}, {"einschlag", SDJKlang::einschlag},
                  {"Hupe", std::nullopt},     {"", std::nullopt},
                  {"hupe ", std::nullopt}};
    // No trimming and no case folding: a capital letter, a trailing blank and the empty string all
    // yield no value.
    for (const auto& f : faelle)
        EXPECT_EQ(SDJKlaenge::ausRawValue(f.text), f.klang) << f.text;
}

TEST(SDJKlang, AufbauKlemmtLaengeUndSchlag) {
    const std::size_t knall = 123480;
    struct {
        double sekunden, schlag;
        // Length of the rising part alone. Seconds are held between 1 and 20, so 0.3 gives 44100
        // samples and 60 gives 882000. NaN ends at the lower limit; converting it to a sample
        // count directly would be undefined.
        std::size_t steiger;
    } faelle[] = {{0.3, 0.5, 44100}, {60, 0.5, 882000}, {4, 0.47, 176400}, {NAN, 0.5, 44100}};
    for (const auto& f : faelle) {
        const SDJStereo s = SDJKlaenge::aufbau(f.sekunden, f.schlag);
        EXPECT_EQ(s.links.size(), f.steiger + knall) << f.sekunden;
        EXPECT_EQ(s.rechts.size(), s.links.size());
        EXPECT_LE(klangmessung::spitze(s.links), 0.8f);
        EXPECT_TRUE(klangmessung::endlich(s.links));
    }
    // The beat is clamped to 0.25…1.2 s: out-of-range beats give the clamped result.
    EXPECT_EQ(SDJKlaenge::aufbau(3, 2.0), SDJKlaenge::aufbau(3, 1.2));
    EXPECT_EQ(SDJKlaenge::aufbau(3, 0.1), SDJKlaenge::aufbau(3, 0.25));
    // If the beat were ignored altogether, the two equalities above would still hold; this line
    // rules that out.
    EXPECT_NE(SDJKlaenge::aufbau(3, 0.5), SDJKlaenge::aufbau(3, 0.25));
}

TEST(SDJKlang, AufbauEndetMitDemEinschlag) {
    // A build-up of 1 s puts the first sample of the impact at index 44100.
    const SDJStereo s = SDJKlaenge::aufbau(1, 0.5);
    const SDJStereo knall = SDJKlaenge::stereo(SDJKlaenge::einschlag());
    // The stereo stage is per sample, so the impact part equals the impact
    // alone once the 200-sample delay of the right channel is past.
    for (std::size_t i = 0; i < knall.links.size(); ++i)
        ASSERT_EQ(s.links[44100 + i], knall.links[i]) << i;
    EXPECT_EQ(SDJKlaenge::erzeuge(SDJKlang::einschlag), knall);
}

TEST(SDJKlang, HallVerlaengertUndBlendetAus) {
    const std::vector<float> impuls = [] {
        std::vector<float> x(100, 0.0f);
        x[0] = 1.0f;
        return x;
    }();
    const auto h = SDJKlaenge::hall(impuls, 0.5f, 0.5);
    // The reverb time of 0.5 s is added to the input length, giving 22050 more samples.
    ASSERT_EQ(h.size(), 100u + 22050u);
    EXPECT_FLOAT_EQ(h[0], 0.75f); // dry 1 − 0.25, the combs answer later
    EXPECT_EQ(h.back(), 0.0f);
    // The first comb echo (1422 samples) reaches the output.
    double nach = 0.0;
    // The input has only 100 samples, so whatever is found in this window comes from the reverb.
    // Magnitudes are summed because echoes of opposite sign would cancel.
    for (std::size_t i = 1400; i < 3000; ++i)
        nach += std::fabs(h[i]);
    EXPECT_GT(nach, 0.01);
    EXPECT_TRUE(klangmessung::endlich(h));
}

TEST(SDJKlang, StereoBeiKurzemSignal) {
    // Three samples are shorter than the 200-sample delay, so the right channel must be pure
    // silence of the same length.
    const SDJStereo s = SDJKlaenge::stereo({0.5f, -2.0f, 10.0f});
    ASSERT_EQ(s.links.size(), 3u);
    EXPECT_EQ(s.rechts, std::vector<float>(3, 0.0f));
    // The curve is 0.8 × tanh(x / 0.8): 0.5 becomes about 0.444 and -2 about -0.789, so louder
    // input approaches 0.8 without passing it.
    EXPECT_NEAR(s.links[0], 0.8 * std::tanh(0.5 / 0.8), 1e-6);
    EXPECT_LE(s.links[2], 0.8f);
    EXPECT_GE(s.links[1], -0.8f);
    EXPECT_LT(s.links[1], -0.7f);
}

TEST(SDJRauschen, XorshiftMitFesterSaat) {
    // The state must not be zero, since xorshift would then stay at zero for good. The three
    // shifts have to run in this order to reproduce the sequence.
    SDJRauschen r(0x92D68CA2u);
    std::uint32_t x = 0x92D68CA2u;
    for (int i = 0; i < 5; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Dividing by the largest 32-bit value maps the state onto -1 to 1.
        EXPECT_DOUBLE_EQ(r.naechstes(), 2.0 * x / 4294967295.0 - 1.0);
    }
}

} // namespace
