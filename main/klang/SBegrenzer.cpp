#include "main/klang/SBegrenzer.h"

#include "main/klang/SBetrag.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

SBegrenzerStufe::SBegrenzerStufe(int fenster, double decke, double freigabeKurz, double freigabeLang,
                                 double fs)
    : fenster_(std::max(fenster, 4)), verzoegerung_(fenster_ - 1), m1_(fenster_ / 2),
      m2_(std::max(fenster_ - m1_, 2)), minWert_(new double[fenster_ + 1]),
      minPos_(new long long[fenster_ + 1]), ring1_(new double[m1_]), ring2_(new double[m2_]),
      kKurz_(1.0 - std::exp(-1.0 / (freigabeKurz * fs))), kLang_(1.0 - std::exp(-1.0 / (freigabeLang * fs))),
      decke_(decke) {
    z_.summe1 = m1_;
    z_.summe2 = m2_;
    std::fill_n(minWert_.get(), fenster_ + 1, 1.0);
    std::fill_n(minPos_.get(), fenster_ + 1, 0LL);
    std::fill_n(ring1_.get(), m1_, 1.0);
    std::fill_n(ring2_.get(), m2_, 1.0);
}

// Each step reads the constants through `this` and the state through `z`,
// a copy the calling loop keeps in registers.
[[gnu::always_inline]] inline double SBegrenzerStufe::schritt(Zustand& z, double x) noexcept {
    const double g = x > decke_ ? decke_ / x : 1.0;
    const int kap = fenster_ + 1;

    // Monotonic queue: the head holds the smallest gain of the window.
    while (z.anzahl > 0) {
        const int letzter = z.ende == 0 ? kap - 1 : z.ende - 1;
        if (g > minWert_[letzter]) break;
        z.ende = letzter;
        --z.anzahl;
    }
    minWert_[z.ende] = g;
    minPos_[z.ende] = z.takt;
    if (++z.ende == kap) z.ende = 0;
    ++z.anzahl;
    while (z.anzahl > 0 && minPos_[z.kopf] <= z.takt - fenster_) {
        if (++z.kopf == kap) z.kopf = 0;
        --z.anzahl;
    }
    const double m = minWert_[z.kopf];
    ++z.takt;

    z.envKurz = m < z.envKurz ? m : z.envKurz + (m - z.envKurz) * kKurz_;
    z.envLang = m < z.envLang ? m : z.envLang + (m - z.envLang) * kLang_;
    const double v = (z.envKurz + z.envLang) * 0.5;

    z.summe1 = z.summe1 - ring1_[z.i1] + v;
    ring1_[z.i1] = v;
    if (++z.i1 == m1_) z.i1 = 0;
    const double a = z.summe1 / m1_;

    z.summe2 = z.summe2 - ring2_[z.i2] + a;
    ring2_[z.i2] = a;
    if (++z.i2 == m2_) z.i2 = 0;
    return std::min(z.summe2 / m2_, 1.0);
}

double SBegrenzerStufe::schritt(double x) noexcept {
    Zustand z = z_;
    const double g = schritt(z, x);
    z_ = z;
    ruht_ = false;
    return g;
}

bool SBegrenzerStufe::inRuhe() const noexcept {
    const auto eins = [](const double* a, int n) {
        return std::all_of(a, a + n, [](double v) { return v == 1.0; });
    };
    return z_.anzahl == 1 && minWert_[z_.kopf] == 1.0 && z_.envKurz == 1.0 && z_.envLang == 1.0 &&
           z_.summe1 == m1_ && z_.summe2 == m2_ && eins(ring1_.get(), m1_) && eins(ring2_.get(), m2_);
}

bool SBegrenzerStufe::schritte(const double* spitze, double* g, int n) noexcept {
    // At rest (the window's only gain, both envelopes and both filters at
    // exactly 1) and with no peak over the ceiling, every step gives 1 and
    // leaves the state as it was but for the clock. Streams that have never
    // come near the ceiling are at rest, and the steps were the larger part of
    // their cost. (Once limited, the envelopes stay a hair under 1.)
    if (n > 0 && std::none_of(spitze, spitze + n, [this](double x) { return x > decke_; }) && ruhen(n)) {
        std::fill_n(g, n, 1.0);
        return true;
    }
    Zustand z = z_;
    for (int i = 0; i < n; ++i)
        g[i] = schritt(z, spitze[i]);
    z_ = z;
    ruht_ = inRuhe();
    return false;
}

bool SBegrenzerStufe::ruhen(int n) noexcept {
    if (n <= 0 || !ruht_) return false;
    z_.takt += n;
    minPos_[z_.kopf] = z_.takt - 1;
    z_.i1 = static_cast<int>((z_.i1 + n) % m1_);
    z_.i2 = static_cast<int>((z_.i2 + n) % m2_);
    return true;
}

// At rest every gain is 1: only the delay, in runs up to the line's end,
// without the per-sample gain and statistics.
void SBegrenzer::verzoegere(float* l, float* r, int n, int& vi, double c) noexcept {
    // Clamping a float to the float nearest the ceiling gives what clamping
    // it as a double and rounding would: no float lies between the two.
    const auto cf = static_cast<float>(c);
    for (int i = 0; i < n;) {
        const int lauf = std::min(n - i, latenz_ - vi);
        float* const dl = vL_.get() + vi;
        float* const dr = vR_.get() + vi;
        float* const xl = l + i;
        float* const xr = r + i;
        for (int j = 0; j < lauf; ++j) {
            const float aL = dl[j];
            const float aR = dr[j];
            dl[j] = xl[j];
            dr[j] = xr[j];
            xl[j] = std::clamp(aL, -cf, cf);
            xr[j] = std::clamp(aR, -cf, cf);
        }
        i += lauf;
        vi += lauf;
        if (vi == latenz_) vi = 0;
    }
}

SBegrenzer::SBegrenzer(double fs, double decke, double vorausMs, double freigabeKurz, double freigabeLang)
    : fs_(fs), decke_(decke) {
    assert(std::isfinite(fs) && fs > 0);
    const int fenster = std::max(static_cast<int>(vorausMs * fs / 1000.0), 16);
    latenz_ = fenster - 1;
    stufe_ = std::make_unique<SBegrenzerStufe>(fenster, decke, freigabeKurz, freigabeLang, fs);
    vL_.reset(new float[latenz_]());
    vR_.reset(new float[latenz_]());
}

void SBegrenzer::setzeDecke(double d) noexcept {
    decke_ = d;
    stufe_->setzeDecke(d);
}

double SBegrenzer::holeMaxAbsenkungDB() noexcept {
    return maxAbsenkungDB_.exchange(0.0, std::memory_order_relaxed);
}

void SBegrenzer::bearbeite(float* l, float* r, int n) noexcept {
    assert(n >= 0);
    if (n <= 0) return;
    const double c = std::max(decke_, 1.0);
    double kleinste = 1.0;
    double summe = 0.0;
    SBegrenzerStufe& stufe = *stufe_;
    float* vL = vL_.get();
    float* vR = vR_.get();
    int vi = vi_;
    const int latenz = latenz_;
    // A block that stays under the ceiling while the stage rests is only
    // delayed: one look at its peak instead of a step per sample.
    const std::uint32_t spitzeBits = SBetrag::groesster(l, r, n);
    const bool unterDecke =
        spitzeBits < SBetrag::unendlich && static_cast<double>(std::bit_cast<float>(spitzeBits)) <= decke_;
    const bool ruhig = unterDecke && stufe.ruhen(n);
    constexpr int stueck = 256;
    double spitze[stueck], g[stueck];
    for (int anfang = 0; anfang < n && !ruhig; anfang += stueck) {
        const int k = std::min(stueck, n - anfang);
        float* const bl = l + anfang;
        float* const br = r + anfang;
        for (int i = 0; i < k; ++i)
            spitze[i] =
                std::max(std::fabs(static_cast<double>(bl[i])), std::fabs(static_cast<double>(br[i])));
        if (stufe.schritte(spitze, g, k)) {
            verzoegere(bl, br, k, vi, c);
            summe += k;
            continue;
        }
        for (int i = 0; i < k; ++i) {
            const double s = g[i];
            const double dL = vL[vi];
            const double dR = vR[vi];
            vL[vi] = bl[i];
            vR[vi] = br[i];
            if (++vi == latenz) vi = 0;
            bl[i] = static_cast<float>(std::clamp(dL * s, -c, c));
            br[i] = static_cast<float>(std::clamp(dR * s, -c, c));
            kleinste = std::min(kleinste, s);
            summe += s;
        }
    }
    if (ruhig) {
        verzoegere(l, r, n, vi, c);
        summe = n;
    }
    vi_ = vi;
    if (kleinste < 1.0) {
        const double neu = -20.0 * std::log10(std::max(kleinste, 0.000001));
        double alt = maxAbsenkungDB_.load(std::memory_order_relaxed);
        while (neu > alt && !maxAbsenkungDB_.compare_exchange_weak(alt, neu, std::memory_order_relaxed)) {
        }
    }
    // At rest nothing was taken off: no logarithm needed for that.
    const double mittel = summe == n ? 0.0 : -20.0 * std::log10(std::max(summe / n, 0.000001));
    if (n != glattN_) {
        glattN_ = n;
        glattK_ = 1.0 - std::exp(-n / (1.5 * fs_));
    }
    absenkungGlattDB_ += (mittel - absenkungGlattDB_) * glattK_;
}
