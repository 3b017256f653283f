/*
 * Resamples one channel by weighting the input around each output time with a windowed sinc,
 * tabulated for every phase between two input samples. The constructor builds the table,
 * verarbeite appends input to a sliding buffer, and ausgeben writes outputs while their filter
 * span is complete, then drops the samples no later output reads. abschliessen fills the last span
 * with zeros, so zuruecksetzen has to come before a new stream.
 */
#include "main/ki/SKINeuabtaster.h"

#include "main/ki/SKIKonfig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>

namespace {

// Sums the power series, each term made from the one before; it stops once a term no longer
// matters at double precision.
double besselI0(double x) {
    double summe = 1.0, glied = 1.0;
    for (int k = 1; k < 500; ++k) {
        const double q = x / 2.0 / k;
        glied *= q * q;
        summe += glied;
        if (glied <= 1e-14 * summe) break;
    }
    return summe;
}

} // namespace

SKINeuabtaster::SKINeuabtaster(int von, int nach) {
    const long g = std::gcd(long(von), long(nach));
    // 48,000 to 44,100 has g = 300, hence u = 147 and d = 160.
    u_ = g > 0 ? nach / g : 0;
    d_ = g > 0 ? von / g : 0;
    if (nach < 8000 || von < 8000 || u_ > 1000 || d_ > 1000)
        throw SKIFehler{SKIFehler::RateUnmoeglich{double(von)}};
    // The lower rate sets the band limit, so downsampling does not fold high frequencies back.
    const double fg = std::min(von, nach) / 2.0;
    const double fp = 0.907 * fg;
    const double delta = fg - fp;
    const double fc = (fg + fp) / 2.0;
    const auto h = std::int64_t(std::ceil(0.5 * 82.0 / (delta * 14.357078426905355 / von)));
    // For 48,000 to 44,100 delta is 2,050.65 Hz and h is 67, so halb_ is 69 and each output reads
    // 138 samples.
    halb_ = h + 2;
    constexpr double beta = 8.5;
    const double i0b = besselI0(beta);
    koef_.resize(std::size_t(u_ * 2 * halb_));
    for (std::int64_t o = 0; o < u_; ++o)
        for (std::int64_t j = 0; j < 2 * halb_; ++j) {
            // Distance from tap j to the output time in units of 1/u_ input samples; row o serves
            // outputs lying o/u_ after an input sample.
            const double B = double(o + u_ * (halb_ - 1 - j));
            const double theta = std::numbers::pi * 2.0 * fc * B / (double(u_) * von);
            const double sinc = B == 0.0 ? 1.0 : std::sin(theta) / theta;
            const double t = B / (double(u_) * double(halb_));
            const double fenster = besselI0(beta * std::sqrt(std::max(1.0 - t * t, 0.0))) / i0b;
            koef_[std::size_t(o * 2 * halb_ + j)] = float(sinc * (2.0 * fc / von) * fenster);
        }
    // Holds the at most 2·halb_ − 1 samples ausgeben leaves, a full maxBlock and the closing
    // zeros.
    kap_ = 4 * halb_ + 8208;
    puf_.assign(std::size_t(kap_), 0.0f);
    zuruecksetzen();
}

void SKINeuabtaster::zuruecksetzen() noexcept {
    std::fill(puf_.begin(), puf_.end(), 0.0f);
    // The leading zeros stand for the time before sample 0, so output 0 starts at l = 0 and waits
    // for halb_ + 1 real samples.
    basis_ = 1 - halb_;
    laenge_ = halb_ - 1;
    m_ = 0;
}

std::int64_t SKINeuabtaster::ausgeben(float* aus) noexcept {
    std::int64_t zahl = 0, l = 0;
    const std::int64_t breite = 2 * halb_;
    for (;;) {
        const std::int64_t p = m_ * d_;
        const std::int64_t i = p / u_, o = p % u_;
        l = i - halb_ - basis_ + 1;
        if (laenge_ < l + breite) break;
        const float* x = puf_.data() + l;
        const float* k = koef_.data() + o * breite;
        // Eight running sums side by side, which the compiler turns into one
        // vector register; a single sum would keep it to one lane.
        float teil[8] = {};
        std::int64_t j = 0;
        for (; j + 8 <= breite; j += 8)
            for (int q = 0; q < 8; ++q)
                teil[q] += x[j + q] * k[j + q];
        float s = ((teil[0] + teil[4]) + (teil[1] + teil[5])) + ((teil[2] + teil[6]) + (teil[3] + teil[7]));
        for (; j < breite; ++j)
            s += x[j] * k[j];
        aus[zahl++] = s;
        ++m_;
    }
    if (l > 0) {
        const std::int64_t weg = std::min(l, laenge_);
        std::memmove(puf_.data(), puf_.data() + weg, std::size_t(laenge_ - weg) * sizeof(float));
        // basis_ is the stream index of puf_[0]; it has to move with the data or the next l would
        // point at the wrong samples.
        basis_ += weg;
        laenge_ -= weg;
    }
    return zahl;
}

std::int64_t SKINeuabtaster::verarbeite(const float* ein, std::int64_t n, float* aus) noexcept {
    std::int64_t zahl = 0;
    for (std::int64_t pos = 0; pos < n;) {
        const std::int64_t c = std::min(maxBlock, n - pos);
        std::memcpy(puf_.data() + laenge_, ein + pos, std::size_t(c) * sizeof(float));
        laenge_ += c;
        pos += c;
        zahl += ausgeben(aus + zahl);
    }
    return zahl;
}

std::int64_t SKINeuabtaster::abschliessen(float* aus) noexcept {
    // halb_ zeros complete exactly the outputs whose time lies before the end of the input.
    const std::int64_t c = std::min(halb_, kap_ - laenge_);
    std::fill(puf_.data() + laenge_, puf_.data() + laenge_ + c, 0.0f);
    laenge_ += c;
    return ausgeben(aus);
}
