#include "main/klang/SBegrenzer.h"

#include <algorithm>
#include <cassert>
#include <cmath>

SBegrenzerStufe::SBegrenzerStufe(int fenster, double decke, double freigabeKurz, double freigabeLang,
                                 double fs)
    : fenster_(std::max(fenster, 4)), verzoegerung_(fenster_ - 1), m1_(fenster_ / 2),
      m2_(std::max(fenster_ - m1_, 2)), minWert_(new double[fenster_ + 1]),
      minPos_(new long long[fenster_ + 1]), ring1_(new double[m1_]), ring2_(new double[m2_]), summe1_(m1_),
      summe2_(m2_), kKurz_(1.0 - std::exp(-1.0 / (freigabeKurz * fs))),
      kLang_(1.0 - std::exp(-1.0 / (freigabeLang * fs))), decke_(decke) {
    std::fill_n(minWert_.get(), fenster_ + 1, 1.0);
    std::fill_n(minPos_.get(), fenster_ + 1, 0LL);
    std::fill_n(ring1_.get(), m1_, 1.0);
    std::fill_n(ring2_.get(), m2_, 1.0);
}

double SBegrenzerStufe::schritt(double x) noexcept {
    const double g = x > decke_ ? decke_ / x : 1.0;
    const int kap = fenster_ + 1;

    // Monotonic queue: the head holds the smallest gain of the window.
    while (anzahl_ > 0) {
        const int letzter = ende_ == 0 ? kap - 1 : ende_ - 1;
        if (g > minWert_[letzter]) break;
        ende_ = letzter;
        --anzahl_;
    }
    minWert_[ende_] = g;
    minPos_[ende_] = takt_;
    if (++ende_ == kap) ende_ = 0;
    ++anzahl_;
    while (anzahl_ > 0 && minPos_[kopf_] <= takt_ - fenster_) {
        if (++kopf_ == kap) kopf_ = 0;
        --anzahl_;
    }
    const double m = minWert_[kopf_];
    ++takt_;

    envKurz_ = m < envKurz_ ? m : envKurz_ + (m - envKurz_) * kKurz_;
    envLang_ = m < envLang_ ? m : envLang_ + (m - envLang_) * kLang_;
    const double v = (envKurz_ + envLang_) * 0.5;

    summe1_ = summe1_ - ring1_[i1_] + v;
    ring1_[i1_] = v;
    if (++i1_ == m1_) i1_ = 0;
    const double a = summe1_ / m1_;

    summe2_ = summe2_ - ring2_[i2_] + a;
    ring2_[i2_] = a;
    if (++i2_ == m2_) i2_ = 0;
    return std::min(summe2_ / m2_, 1.0);
}

SBegrenzer::SBegrenzer(double fs, double decke, double vorausMs, double freigabeKurz, double freigabeLang)
    : fs_(fs), decke_(decke) {
    assert(std::isfinite(fs) && fs > 0);
    const int fenster = std::max(static_cast<int>(vorausMs * fs / 1000.0), 16);
    latenz_ = fenster - 1;
    stufe_ = std::make_unique<SBegrenzerStufe>(fenster, decke, freigabeKurz, freigabeLang, fs);
    vL_.reset(new double[latenz_]());
    vR_.reset(new double[latenz_]());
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
    double* vL = vL_.get();
    double* vR = vR_.get();
    for (int i = 0; i < n; ++i) {
        const double x = std::max(std::fabs(static_cast<double>(l[i])), std::fabs(static_cast<double>(r[i])));
        const double s = stufe.schritt(x);
        const double dL = vL[vi_];
        const double dR = vR[vi_];
        vL[vi_] = l[i];
        vR[vi_] = r[i];
        if (++vi_ == latenz_) vi_ = 0;
        l[i] = static_cast<float>(std::clamp(dL * s, -c, c));
        r[i] = static_cast<float>(std::clamp(dR * s, -c, c));
        kleinste = std::min(kleinste, s);
        summe += s;
    }
    if (kleinste < 1.0) {
        const double neu = -20.0 * std::log10(std::max(kleinste, 0.000001));
        double alt = maxAbsenkungDB_.load(std::memory_order_relaxed);
        while (neu > alt && !maxAbsenkungDB_.compare_exchange_weak(alt, neu, std::memory_order_relaxed)) {
        }
    }
    const double mittel = -20.0 * std::log10(std::max(summe / n, 0.000001));
    const double k = 1.0 - std::exp(-n / (1.5 * fs_));
    absenkungGlattDB_ += (mittel - absenkungGlattDB_) * k;
}
