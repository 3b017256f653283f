/*
 * Checks the produced variants of the four sounds, in which numbers 0 and 1 select a production
 * and others, such as 2, 7 and -1, give the plain sound. schlicht() builds that plain sound as a
 * reference, and equality with it tells whether erzeuge fell back or really produced something.
 * The recordings are synthetic tones handed in by the caller, so a test can leave out, shorten or
 * silence one. The last tests feed the building blocks with short inputs whose results can be
 * worked out by hand.
 */
#include "main/djpult/SDJKlangStudio.h"
#include "main/djpult/SDJPegel.h"
#include "tests/djpult/KlangMessung.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The tests compare whole buffers for exact equality with this result, so the target of 0.26 has
// to match the one used by the fallback.
SDJStereo schlicht(SDJKlang k) {
    const SDJStereo s = SDJKlaenge::erzeuge(k);
    return SDJPegel::laut(s.links, s.rechts, 0.26);
}

// A stand-in recording: a decaying tone with some grit, 1.5 s.
std::vector<float> aufnahme(double f, double sekunden = 2.5) {
    std::vector<float> x(std::size_t(sekunden * 44100));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = i / 44100.0;
        // The second term does not decay, so the recording still carries signal at its end, when
        // the main tone has mostly faded.
        x[i] = float(0.6 * std::sin(2 * M_PI * f * t) * std::exp(-t / 0.8) +
                     0.05 * std::sin(2 * M_PI * 3 * f * t));
    }
    return x;
}

SDJKlangStudio::Aufnahmen alle() {
    // The values are positional: each tone goes to the field declared at that place. Different
    // pitches keep the four recordings apart.
    return {aufnahme(440), aufnahme(900), aufnahme(50), aufnahme(120)};
}

TEST(SDJKlangStudio, VariantenNamen) {
    EXPECT_EQ(SDJKlangStudio::varianten(SDJKlang::hupe)[0], "Club-Airhorn");
    EXPECT_EQ(SDJKlangStudio::varianten(SDJKlang::sirene)[1], "Dub-Sirene");
    EXPECT_EQ(SDJKlangStudio::varianten(SDJKlang::laser)[1], "Laser-Kanone");
    EXPECT_EQ(SDJKlangStudio::varianten(SDJKlang::einschlag)[0], "Kino-Einschlag");
    for (SDJKlang k : SDJKlaenge::allCases())
        EXPECT_EQ(SDJKlangStudio::varianten(k)[2], "Schlicht");
}

TEST(SDJKlangStudio, AndereVariantenSindSchlicht) {
    for (SDJKlang k : SDJKlaenge::allCases()) {
        const SDJStereo s = schlicht(k);
        // All recordings are supplied, so the number alone causes the fallback. A negative number
        // must take the same path and not be used as an index.
        for (int v : {2, 7, -1})
            EXPECT_EQ(SDJKlangStudio::erzeuge(k, v, alle()), s) << SDJKlaenge::rawValue(k) << " " << v;
    }
}

TEST(SDJKlangStudio, OhneAufnahmen) {
    // The rows expecting false are productions that work by synthesis alone; the others need a
    // recording and must turn into the plain sound without it.
    struct {
        SDJKlang k;
        int v;
        bool schlichtErwartet;
    } faelle[] = {{SDJKlang::hupe, 0, true},       {SDJKlang::hupe, 1, true},     {SDJKlang::sirene, 0, true},
                  {SDJKlang::sirene, 1, false},    {SDJKlang::laser, 0, false},   {SDJKlang::laser, 1, false},
                  {SDJKlang::einschlag, 0, false}, {SDJKlang::einschlag, 1, true}};
    for (const auto& f : faelle) {
        const SDJStereo s = SDJKlangStudio::erzeuge(f.k, f.v, {});
        EXPECT_EQ(s == schlicht(f.k), f.schlichtErwartet) << SDJKlaenge::rawValue(f.k) << " " << f.v;
    }
    // "Explosion" needs both bangs.
    SDJKlangStudio::Aufnahmen nurTief;
    // With only one of the two present, the result must be the complete plain sound, not half a
    // production.
    nurTief.knallTief = aufnahme(50);
    EXPECT_EQ(SDJKlangStudio::erzeuge(SDJKlang::einschlag, 1, nurTief), schlicht(SDJKlang::einschlag));
}

// The parameter pairs a sound with a variant number, and the suite below covers both productions
// of every sound.
class StudioFall : public ::testing::TestWithParam<std::pair<SDJKlang, int>> {};

TEST_P(StudioFall, ProduktionGelevelt) {
    const auto [k, v] = GetParam();
    const SDJStereo s = SDJKlangStudio::erzeuge(k, v, alle());
    ASSERT_EQ(s.links.size(), s.rechts.size());
    ASSERT_GT(s.links.size(), 44100u);
    // Without this check a silent fallback would go unnoticed, because the plain sound is levelled
    // to the same target.
    EXPECT_NE(s, schlicht(k));
    EXPECT_TRUE(klangmessung::endlich(s.links));
    EXPECT_TRUE(klangmessung::endlich(s.rechts));
    // 0.97 is the ceiling of the limiter in SDJPegel, which bends everything above 0.7 towards it.
    EXPECT_LE(klangmessung::spitze(s.links), 0.97f);
    EXPECT_NEAR(SDJPegel::lautheit(s.links), 0.26, 0.03);
    // Both channels must finish on exact zero, otherwise playback would stop with a click.
    EXPECT_EQ(s.links.back(), 0.0f);
    EXPECT_EQ(s.rechts.back(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Produktionen, StudioFall,
                         ::testing::Values(std::pair{SDJKlang::hupe, 0}, std::pair{SDJKlang::hupe, 1},
                                           std::pair{SDJKlang::sirene, 0}, std::pair{SDJKlang::sirene, 1},
                                           std::pair{SDJKlang::laser, 0}, std::pair{SDJKlang::laser, 1},
                                           std::pair{SDJKlang::einschlag, 0},
                                           std::pair{SDJKlang::einschlag, 1}),
                         [](const auto& info) {
                             // GoogleTest needs unique names without special characters. Each
                             // sound occurs twice, so the variant number is appended.
                             return std::string(SDJKlaenge::rawValue(info.param.first)) +
                                    std::to_string(info.param.second);
                         });

TEST(SDJKlangStudio, GrossalarmMitZuKurzerAufnahme) {
    SDJKlangStudio::Aufnahmen kurz, still;
    kurz.sirene = aufnahme(900, 0.3);
    still.sirene = std::vector<float>(44100 * 5, 0.0f);
    // A recording that is present but too short must give the same result as pure silence, so it
    // adds nothing. The production still runs, unlike the case with no recording at all.
    const SDJStereo s = SDJKlangStudio::erzeuge(SDJKlang::sirene, 0, kurz);
    EXPECT_EQ(s, SDJKlangStudio::erzeuge(SDJKlang::sirene, 0, still));
    EXPECT_NE(s, schlicht(SDJKlang::sirene));
    EXPECT_GT(klangmessung::rms(s.links), 0.05);
}

TEST(SDJKlangStudio, LiesStopptAmEndeDerAufnahme) {
    const std::vector<float> rampe{0.0f, 1.0f, 2.0f, 3.0f};
    // The start is a position in samples. With a step of 1.0 the reads fall at 0.5, 1.5 and 2.5,
    // and each is interpolated, so 1.5 lies halfway between the values 1.0 and 2.0.
    const auto x = SDJKlangStudio::lies(
        rampe, 0.5, [](double) { return 1.0; }, 0.001);
    // 0.001 s at 44100 Hz is 44.1, cut to 44. The requested length is kept even though the source
    // ends much earlier.
    ASSERT_EQ(x.size(), 44u);
    EXPECT_EQ(x[0], 0.0f); // the 4-ms fade-in starts at 0
    // The fade-in lasts 4 ms and the fade-out 25 ms, but the sound only 1 ms, so both act on every
    // sample. For k = 1 the factors are about 0.0057 and 0.039.
    auto huelle = [](int k) { return (k / 44100.0 / 0.004) * ((0.001 - k / 44100.0) / 0.025); };
    EXPECT_NEAR(x[1], 1.5 * huelle(1), 1e-6);
    EXPECT_NEAR(x[2], 2.5 * huelle(2), 1e-6);
    // The next read would be at 3.5, past the last source sample at 3, so the rest stays zero.
    for (std::size_t i = 3; i < x.size(); ++i)
        EXPECT_EQ(x[i], 0.0f) << i;
}

TEST(SDJKlangStudio, RaumEchosUndGrenzen) {
    std::vector<float> impuls(10, 0.0f);
    impuls[0] = 0.1f;
    // Echo 0 s is one sample of delay; the first echo goes fully left.
    const SDJStereo s = SDJKlangStudio::raum(impuls, 0.0, 0.5f, 0.5f, 1.0);
    // The ten input samples are followed by a tail of 1.0 s.
    ASSERT_EQ(s.links.size(), 10u + 44100u);
    // The first echo is 0.1 × 0.5 = 0.05 and the second is halved again to 0.025 on the opposite
    // side. The far channel receives 0.35 of each.
    EXPECT_NEAR(s.links[1], 0.05f, 1e-7);
    EXPECT_NEAR(s.rechts[1], 0.35f * 0.05f, 1e-7);
    EXPECT_NEAR(s.rechts[2], 0.025f, 1e-7);
    EXPECT_NEAR(s.links[2], 0.35f * 0.025f, 1e-7);
    EXPECT_EQ(s.links.back(), 0.0f);
    EXPECT_EQ(s.rechts.back(), 0.0f);
    // At most 0.03 of echo adds none at all.
    EXPECT_EQ(SDJKlangStudio::raum(impuls, 0.1, 0.5f, 0.03f, 0.5),
              SDJKlangStudio::raum(impuls, 0.1, 0.5f, 0.0f, 0.5));
    // Loud input is brought down to 0.8.
    const SDJStereo laut = SDJKlangStudio::raum(std::vector<float>(4000, 3.0f), 0.05, 0.6f, 0.5f, 0.3);
    // The loudest sample may sit in either channel, so the larger of the two peaks is compared.
    EXPECT_NEAR(std::max(klangmessung::spitze(laut.links), klangmessung::spitze(laut.rechts)), 0.8f, 1e-6);
}

TEST(SDJKlangStudio, Bausteine) {
    // With this drive, full-scale input of either sign comes out at 0.8 and silence stays at zero,
    // so the curve adds no offset.
    const auto sat = SDJKlangStudio::saettige({1.0f, -1.0f, 0.0f}, 2.6);
    EXPECT_NEAR(sat[0], 0.8f, 1e-6);
    EXPECT_NEAR(sat[1], -0.8f, 1e-6);
    EXPECT_EQ(sat[2], 0.0f);
    const auto bass = SDJKlangStudio::bassSturz(0.9, 120, 45);
    // 0.9 s × 44100 = 39690 samples; in the same way 0.17 s gives 7497 below.
    EXPECT_EQ(bass.size(), 39690u);
    EXPECT_LE(klangmessung::spitze(bass), 0.7f);
    EXPECT_NEAR(bass.back(), 0.0f, 0.01f);
    const auto zap = SDJKlangStudio::schuss(0.17, 5200, 160);
    EXPECT_EQ(zap.size(), 7497u);
    EXPECT_LE(klangmessung::spitze(zap), 0.6f);
    EXPECT_GT(klangmessung::rms(zap), 0.05);
}

} // namespace
