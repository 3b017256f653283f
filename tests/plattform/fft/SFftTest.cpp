/*
 * Checks a real-input FFT against a slow transform computed straight from the definition. A test
 * fills zeit(), calls vorwaerts() and reads n / 2 + 1 values from spektrum(); rueckwaerts() brings
 * them back into zeit(). The parameterised tests run over several lengths, and the random input is
 * seeded with the length, so a failure can be repeated.
 */
#include "plattform/fft/SFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// Sums in double, which keeps its rounding error well below that of the float transform. Bins
// above n / 2 are left out: for real input, bin n - k is the conjugate of bin k.
std::vector<std::complex<double>> dft(const std::vector<float>& x) {
    const int n = static_cast<int>(x.size());
    std::vector<std::complex<double>> y(static_cast<size_t>(n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k) {
        std::complex<double> s{};
        for (int t = 0; t < n; ++t) {
            const double w = -2.0 * std::numbers::pi * k * t / n;
            s += static_cast<double>(x[static_cast<size_t>(t)]) *
                 std::complex<double>(std::cos(w), std::sin(w));
        }
        y[static_cast<size_t>(k)] = s;
    }
    return y;
}

class SFftLaenge : public ::testing::TestWithParam<int> {};

TEST_P(SFftLaenge, VorwaertsGleichtDerDft) {
    const int n = GetParam();
    SFft f(n);
    ASSERT_EQ(f.bins(), n / 2 + 1);
    std::mt19937 zufall(static_cast<unsigned>(n));
    std::uniform_real_distribution<float> v(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(n));
    for (auto& s : x)
        s = v(zufall);
    for (int i = 0; i < n; ++i)
        f.zeit()[i] = x[static_cast<size_t>(i)];
    f.vorwaerts();
    const auto soll = dft(x);
    // The error allowed grows with the number of terms summed: 0.01 for n = 1000, about 0.041 for
    // n = 4096.
    const double toleranz = 1e-5 * n;
    for (int k = 0; k < f.bins(); ++k) {
        EXPECT_NEAR(f.spektrum()[k].real(), soll[static_cast<size_t>(k)].real(), toleranz) << "bin " << k;
        EXPECT_NEAR(f.spektrum()[k].imag(), soll[static_cast<size_t>(k)].imag(), toleranz) << "bin " << k;
    }
    // The forward transform leaves its input alone.
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(f.zeit()[i], x[static_cast<size_t>(i)]);
}

TEST_P(SFftLaenge, RueckwaertsIstUnnormiert) {
    const int n = GetParam();
    SFft f(n);
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] =
            std::sin(0.37f * static_cast<float>(i)) + 0.25f * static_cast<float>(i % 3);
    for (int i = 0; i < n; ++i)
        f.zeit()[i] = x[static_cast<size_t>(i)];
    // Neither direction scales, so the round trip gives n times the input and is divided by n
    // below.
    f.vorwaerts();
    f.rueckwaerts();
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(f.zeit()[i] / static_cast<float>(n), x[static_cast<size_t>(i)], 1e-5f) << i;
}

// 1000 is not a power of two, so other factors are covered as well.
INSTANTIATE_TEST_SUITE_P(Laengen, SFftLaenge, ::testing::Values(2, 8, 64, 1000, 4096));

TEST(SFft, SinusLandetInSeinemBin) {
    constexpr int n = 256;
    SFft f(n);
    for (int i = 0; i < n; ++i)
        f.zeit()[i] = std::cos(2.0f * std::numbers::pi_v<float> * 10.0f * static_cast<float>(i) / n);
    f.vorwaerts();
    // Ten whole periods fit into the 256 samples. The cosine splits evenly between bin 10 and its
    // mirror, bin 246, giving 256 / 2 = 128, and leaves nothing elsewhere.
    EXPECT_NEAR(std::abs(f.spektrum()[10]), n / 2.0f, 1e-3f);
    EXPECT_NEAR(std::abs(f.spektrum()[11]), 0.0f, 1e-3f);
    EXPECT_NEAR(std::abs(f.spektrum()[0]), 0.0f, 1e-3f);
}

TEST(SFft, UngueltigeLaengeWirdAbgelehnt) {
    EXPECT_THROW(SFft(0), std::invalid_argument);
    EXPECT_THROW(SFft(7), std::invalid_argument);
}

} // namespace
