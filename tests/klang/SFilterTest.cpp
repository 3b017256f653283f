/*
 * Checks the SFilter coefficient designs, their decibel magnitude, the SBiquad section and the
 * stereo cascade. A double-precision reference computes each expected design unnormalised. The
 * tests divide it by a0 before comparing coefficients, and compare its magnitude with betragDB at
 * several frequencies. The SBiquad tests then run real samples through sections and compare the
 * settled level with betragDB. The cascade test uses plain tick calls as its reference and demands
 * bit-equal samples and states.
 */
#include "main/klang/SFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace {

// Independent double-precision cookbook reference.
struct Roh {
    double b0, b1, b2, a0, a1, a2;
};

enum class Art { Peak, TiefRegal, HochRegal, Tiefpass, Hochpass, Bandpass };

Roh kochbuch(Art art, double f, double q, double gain, double fs) {
    // The divisor is 40 rather than 20 because the peak response at its centre is A squared: 6 dB
    // gives A of about 1.413 and a centre gain of about 1.995.
    const double A = std::pow(10.0, gain / 40.0);
    const double w0 = 2.0 * M_PI * f / fs;
    const double s = std::sin(w0), c = std::cos(w0);
    const double alpha = s / (2.0 * q);
    // The shelves use this in place of alpha, so q has no influence on their coefficients.
    const double as = s / 2.0 * std::sqrt(2.0); // shelf slope 1
    const double r = 2.0 * std::sqrt(A) * as;
    switch (art) {
    case Art::Peak:
        return {1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A};
    case Art::Tiefpass:
        return {(1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha};
    case Art::Hochpass:
        return {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha};
    case Art::Bandpass:
        return {alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha};
    case Art::TiefRegal:
        return {A * ((A + 1) - (A - 1) * c + r), 2 * A * ((A - 1) - (A + 1) * c),
                A * ((A + 1) - (A - 1) * c - r), (A + 1) + (A - 1) * c + r,
                -2 * ((A - 1) + (A + 1) * c),    (A + 1) + (A - 1) * c - r};
    case Art::HochRegal:
        return {A * ((A + 1) + (A - 1) * c + r), -2 * A * ((A - 1) + (A + 1) * c),
                A * ((A + 1) + (A - 1) * c - r), (A + 1) - (A - 1) * c + r,
                2 * ((A - 1) - (A + 1) * c),     (A + 1) - (A - 1) * c - r};
    }
    // Reached only for a value outside the enumerators; a0 would then be 0 and must not be divided
    // by.
    return {};
}

// Evaluates the transfer function on the unit circle. The angle is negative, so z here stands for
// one sample of delay and multiplies b1 and a1 directly. The coefficients may be unnormalised, as
// a0 takes part in the quotient. A zero numerator would give minus infinity, since there is no
// floor here as in betragDB.
double betragRef(const Roh& k, double f, double fs) {
    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * f / fs);
    const auto h = (k.b0 + k.b1 * z + k.b2 * z * z) / (k.a0 + k.a1 * z + k.a2 * z * z);
    return 20.0 * std::log10(std::abs(h));
}

struct Fall {
    Art art;
    float f, q, gain, fs;
};

SFilter::K entwirf(const Fall& c) {
    switch (c.art) {
    case Art::Peak:
        return SFilter::peak(c.f, c.q, c.gain, c.fs);
    case Art::TiefRegal:
        return SFilter::tiefRegal(c.f, c.gain, c.fs);
    case Art::HochRegal:
        return SFilter::hochRegal(c.f, c.gain, c.fs);
    case Art::Tiefpass:
        return SFilter::tiefpass(c.f, c.q, c.fs);
    case Art::Hochpass:
        return SFilter::hochpass(c.f, c.q, c.fs);
    case Art::Bandpass:
        return SFilter::bandpass(c.f, c.q, c.fs);
    }
    return {};
}

// The columns are kind, f, q, gain and fs, but shelf rows carry their gain in the third column:
// {TiefRegal, 100, 6, 0, 48000} means +6 dB at 100 Hz. Keep low-pass rows below 0.45·fs, because
// the reference does not apply that limit.
const std::vector<Fall> faelle = {
    {Art::Peak, 1000, 1.41f, 6, 48000},      {Art::Peak, 31.25f, 1.41f, -12, 44100},
    {Art::Peak, 16000, 1.41f, 24, 48000},    {Art::Peak, 2800, 1.0f, 8, 96000},
    {Art::TiefRegal, 100, 6, 0, 48000},      {Art::TiefRegal, 100, -12, 0, 44100},
    {Art::HochRegal, 8000, 9, 0, 48000},     {Art::HochRegal, 10000, -4, 0, 44100},
    {Art::Tiefpass, 1000, 0.707f, 0, 48000}, {Art::Tiefpass, 150, 4.6f, 0, 44100},
    {Art::Hochpass, 35, 0.707f, 0, 48000},   {Art::Hochpass, 5000, 0.9f, 0, 44100},
    {Art::Bandpass, 4500, 1.6f, 0, 48000},   {Art::Bandpass, 40, 4.2f, 0, 44100},
};

} // namespace

TEST(SFilter, EntwuerfeFolgenDemKochbuch) {
    for (const auto& c : faelle) {
        // The shelf designs take the gain where the table has "q".
        const bool regal = c.art == Art::TiefRegal || c.art == Art::HochRegal;
        const Roh ref = kochbuch(c.art, c.f, c.q, regal ? c.q : c.gain, c.fs);
        const SFilter::K k = regal ? (c.art == Art::TiefRegal ? SFilter::tiefRegal(c.f, c.q, c.fs)
                                                              : SFilter::hochRegal(c.f, c.q, c.fs))
                                   : entwirf(c);
        // SFilter::K has no a0, so the reference is scaled to a0 = 1. The order must match that of
        // ist below.
        const double erwartet[] = {ref.b0 / ref.a0, ref.b1 / ref.a0, ref.b2 / ref.a0, ref.a1 / ref.a0,
                                   ref.a2 / ref.a0};
        const float ist[] = {k.b0, k.b1, k.b2, k.a1, k.a2};
        for (int i = 0; i < 5; ++i) {
            // The tolerance is absolute up to magnitude 1 and relative above it: an expected -1.9
            // allows 3.8e-5.
            EXPECT_NEAR(ist[i], erwartet[i], 2e-5 * std::max(1.0, std::fabs(erwartet[i])))
                << "Art " << static_cast<int>(c.art) << " f " << c.f << " Koeffizient " << i;
        }
        for (float f : {20.0f, 100.0f, 1000.0f, 5000.0f, 15000.0f}) {
            // Single precision loses accuracy where cos w is close to 1 and in deep stop bands.
            const double soll = betragRef(ref, f, c.fs);
            // Of the probed frequencies only 20 Hz gets the 0.1 dB allowance. The 5000 Hz
            // high-pass is near -97 dB there, so it falls under the 0.5 dB rule instead.
            const double toleranz = soll < -60 ? 0.5 : (f < 100 ? 0.1 : 0.02);
            EXPECT_NEAR(SFilter::betragDB(k, f, c.fs), soll, toleranz)
                << "Art " << static_cast<int>(c.art) << " bei " << f;
        }
    }
}

TEST(SFilter, PeakMitNullDBIstDurchlass) {
    // With 0 dB, A is 1 and numerator and denominator become identical, so the section cancels to
    // unity gain at any frequency.
    const auto k = SFilter::peak(1000, 1.41f, 0, 48000);
    EXPECT_FLOAT_EQ(k.b0, 1.0f);
    EXPECT_FLOAT_EQ(k.b1, k.a1);
    EXPECT_FLOAT_EQ(k.b2, k.a2);
    for (float f : {20.0f, 1000.0f, 20000.0f})
        EXPECT_NEAR(SFilter::betragDB(k, f, 48000), 0.0f, 1e-4f);
}

TEST(SFilter, FrequenzGrenze) {
    // Low-pass is limited to 0.45·fs; the low shelf is not.
    const auto tp = SFilter::tiefpass(30000, 0.707f, 48000);
    // 0.45 · 48000 is 21600, so the request for 30000 must yield exactly this design.
    const auto tp2 = SFilter::tiefpass(21600, 0.707f, 48000);
    EXPECT_FLOAT_EQ(tp.b0, tp2.b0);
    EXPECT_FLOAT_EQ(tp.a1, tp2.a1);
    // 30000 Hz lies above half the sample rate; the formulas still evaluate, with w0 = 1.25π, and
    // the shelf has to follow them.
    const Roh ref = kochbuch(Art::TiefRegal, 30000, 6, 6, 48000);
    const auto lr = SFilter::tiefRegal(30000, 6, 48000);
    EXPECT_NEAR(lr.a1, ref.a1 / ref.a0, 1e-4);
    const auto lr2 = SFilter::tiefRegal(21600, 6, 48000);
    // A limited shelf would return the 21600 Hz design twice and the difference would be 0.
    EXPECT_GT(std::fabs(lr.a1 - lr2.a1), 1e-3f);
}

TEST(SFilter, BetragNieUnterMinus120) {
    const auto k = SFilter::bandpass(1000, 1, 48000);
    // At 0 Hz the band-pass numerator sums to alpha - alpha = 0, whose logarithm has no finite
    // value, so the floor must step in.
    EXPECT_FLOAT_EQ(SFilter::betragDB(k, 0, 48000), -120.0f);
    EXPECT_NEAR(SFilter::betragDB(k, 1000, 48000), 0.0f, 1e-3f);
}

TEST(SBiquad, StandardLaesstDurchUndZustandBleibt) {
    SBiquad b;
    for (float x : {0.5f, -1.0f, 0.25f, 3.0f})
        EXPECT_EQ(b.tick(x), x);

    b.k = SFilter::tiefpass(1000, 0.707f, 48000);
    for (int i = 0; i < 10; ++i)
        b.tick(1.0f);
    // Swapping the coefficients while audio runs must keep the delay states, so they are noted
    // before k is replaced.
    const float z1 = b.z1, z2 = b.z2;
    b.k = SFilter::hochpass(200, 0.707f, 48000);
    EXPECT_EQ(b.z1, z1);
    EXPECT_EQ(b.z2, z2);
    const auto k = b.k;
    // The reverse of the swap above: reset clears the states and leaves the coefficients.
    b.reset();
    EXPECT_EQ(b.z1, 0.0f);
    EXPECT_EQ(b.z2, 0.0f);
    EXPECT_EQ(b.k.b0, k.b0);
}

TEST(SBiquad, AntwortPasstZumBetrag) {
    // A sine through the section settles at the magnitude betragDB reports.
    const float fs = 48000, f = 1000;
    SBiquad b;
    b.k = SFilter::peak(f, 1.41f, 9, fs);
    double spitze = 0;
    for (int i = 0; i < 48000; ++i) {
        const float y = b.tick(std::sin(2.0 * M_PI * f * i / fs));
        // The first half second is skipped so the transient can die away. At 1000 Hz a period has
        // 48 samples, so sample 12 hits the crest, and a peak filter shifts no phase at its
        // centre; the largest sample is therefore the true amplitude, about 2.82 for 9 dB.
        if (i > 24000) spitze = std::max(spitze, std::fabs(static_cast<double>(y)));
    }
    EXPECT_NEAR(20 * std::log10(spitze), SFilter::betragDB(b.k, f, fs), 0.05);
    EXPECT_NEAR(SFilter::betragDB(b.k, f, fs), 9.0f, 0.01f);
}

namespace {

// The stereo cascade must give, to the bit, what ticking every section of
// each channel in order gives: for every section count, with block sizes
// shorter and longer than the cascade, and with states carried over blocks.
TEST(SFilterKaskade, GleichDemEinzelnenTickenZumBit) {
    constexpr float fs = 48000.0f;
    std::vector<SFilter::K> entwuerfe;
    for (int i = 0; i < SFilter::maxKaskade; ++i) {
        const float f = 30.0f * std::pow(1.5f, static_cast<float>(i)); // up to 13 kHz
        entwuerfe.push_back(i % 3 == 0   ? SFilter::peak(f, 1.41f, (i % 2 ? 6.0f : -9.0f), fs)
                            : i % 3 == 1 ? SFilter::tiefRegal(f, 4.0f, fs)
                                         : SFilter::hochRegal(f, -3.0f, fs));
    }
    for (int anzahl = 1; anzahl <= SFilter::maxKaskade; ++anzahl) {
        for (int block : {1, 3, 7, 64, 511}) {
            // l and r go through the cascade, el and er through single ticks. The vectors get
            // their full size here because pl and pr keep pointers to their elements.
            std::vector<SBiquad> l(static_cast<std::size_t>(anzahl)), r(l.size()), el(l.size()), er(l.size());
            std::vector<SBiquad*> pl, pr;
            for (int s = 0; s < anzahl; ++s) {
                const auto i = static_cast<std::size_t>(s);
                l[i].k = el[i].k = entwuerfe[i];
                // The right channel gets other coefficients: lanes must not mix.
                r[i].k = er[i].k = entwuerfe[static_cast<std::size_t>(SFilter::maxKaskade - 1 - s)];
                pl.push_back(&l[i]);
                pr.push_back(&r[i]);
            }
            std::uint32_t zufall = 99;
            auto naechste = [&] {
                zufall = zufall * 1664525u + 1013904223u;
                // The top 24 bits fit a float exactly; dividing by 2^23 and subtracting 1 gives
                // values from -1 up to but not including 1. A shifted value of 8388608 becomes 0.
                return static_cast<float>(zufall >> 8) / 8388608.0f - 1.0f;
            };
            for (int runde = 0; runde < 3; ++runde) {
                std::vector<float> xl(static_cast<std::size_t>(block)), xr(xl.size());
                for (std::size_t n = 0; n < xl.size(); ++n) {
                    xl[n] = naechste();
                    xr[n] = 0.5f * naechste();
                }
                // The cascade works in place, so xl and xr keep the input for the reference.
                std::vector<float> yl = xl, yr = xr;
                SFilter::kaskadeStereo(pl.data(), pr.data(), anzahl, yl.data(), yr.data(), block);
                for (std::size_t n = 0; n < xl.size(); ++n) {
                    float a = xl[n], b = xr[n];
                    for (std::size_t s = 0; s < el.size(); ++s) {
                        a = el[s].tick(a);
                        b = er[s].tick(b);
                    }
                    // Equality without tolerance means that the cascade must round as tick does;
                    // reordered or fused arithmetic can fail here.
                    ASSERT_EQ(a, yl[n]) << anzahl << " Stufen, Block " << block << ", Probe " << n;
                    ASSERT_EQ(b, yr[n]) << anzahl << " Stufen, Block " << block << ", Probe " << n;
                }
            }
            // Equal output alone could hide a state that only shows in a later block, so the final
            // states are compared as well.
            for (std::size_t s = 0; s < el.size(); ++s) {
                EXPECT_EQ(el[s].z1, l[s].z1);
                EXPECT_EQ(el[s].z2, l[s].z2);
                EXPECT_EQ(er[s].z1, r[s].z1);
                EXPECT_EQ(er[s].z2, r[s].z2);
            }
        }
    }
}

} // namespace
