#include "main/player/SPlayerTonart.h"

#include "plattform/fft/SFft.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr int fftLaenge = 16384;
constexpr int64_t mindestFrames = 65537;
constexpr int64_t hoechstFenster = 100;
constexpr double stilleGrenze = 1e-4;
constexpr double annahme = 0.35;
constexpr double vorsprung = 0.04;
constexpr double toleranz = 0.35;
constexpr double breitbandGrenze = 0.3;
constexpr double rauschGrenze = 0.75;

double korrelation(const std::array<double, 12>& tabelle, const std::array<double, 12>& profil, int tonika,
                   double mu) {
    double nu = 0;
    for (double q : tabelle)
        nu += q;
    nu /= 12;
    double zaehler = 0, pp = 0, qq = 0;
    for (int j = 0; j < 12; ++j) {
        const double p = profil[static_cast<std::size_t>((tonika + j) % 12)] - mu;
        const double q = tabelle[static_cast<std::size_t>(j)] - nu;
        zaehler += p * q;
        pp += p * p;
        qq += q * q;
    }
    if (!(pp > 0) || !(qq > 0)) return 0;
    return zaehler / std::sqrt(pp * qq);
}

bool gueltig(int64_t t) {
    return t >= 0 && t < 24;
}

} // namespace

SPlayerTonart::Ergebnis SPlayerTonart::erkenne(const float* l, const float* r, int64_t frames, double rate) {
    if (frames < mindestFrames || !l || !r || !(rate > 0) || !std::isfinite(rate)) return {};
    std::unique_ptr<SFft> fft;
    try {
        fft = std::make_unique<SFft>(fftLaenge);
    } catch (...) {
        return {};
    }
    // The normalised periodic Hann window: scaled by sqrt(2/3) instead of 1/2,
    // so its mean square is 1 and the silence limit applies to the signal's
    // own level.
    std::vector<float> hann(fftLaenge);
    const double skala = std::sqrt(2.0 / 3.0);
    for (int k = 0; k < fftLaenge; ++k)
        hann[static_cast<std::size_t>(k)] =
            static_cast<float>(skala * (1.0 - std::cos(2.0 * std::numbers::pi * k / fftLaenge)));
    std::array<double, 12> profil{};

    const int64_t a = frames - fftLaenge;
    const int64_t w = a < 262144 ? 8 : std::min<int64_t>(a / 32768, hoechstFenster);
    const int binVon = static_cast<int>(65.0 * fftLaenge / rate);
    const int binBis = std::min(static_cast<int>(2100.0 * fftLaenge / rate), fftLaenge / 2 - 1);
    const double halbton = std::pow(2.0, 1.0 / 12.0);
    std::vector<double> laufend(static_cast<std::size_t>(fftLaenge / 2) + 2, 0.0);
    float* x = fft->zeit();
    const std::complex<float>* spektrum = fft->spektrum();

    for (int64_t i = 0; i < w; ++i) {
        const auto s =
            static_cast<int64_t>(static_cast<double>(i) * static_cast<double>(a) / static_cast<double>(w));
        double energie = 0;
        for (int k = 0; k < fftLaenge; ++k) {
            const float v = (l[s + k] + r[s + k]) * 0.5f * hann[static_cast<std::size_t>(k)];
            x[k] = v;
            energie += static_cast<double>(v) * v;
        }
        if (energie < stilleGrenze) continue;
        fft->vorwaerts();
        // How broadband the window is: the spectral flatness (geometric over
        // arithmetic mean of the magnitudes) of the analysed range, about
        // 0.05 for played notes alone, 0.5-0.65 for distorted guitars with
        // drums and 0.85 for noise. Distortion, cymbals and noise spread
        // their energy over every bin alike; taken whole (and compressed by
        // the square root) that floor flattens a loud, distorted song's
        // profile until no key reaches the acceptance or a relative wins. So
        // in a broadband window a bin counts only with what it stands above
        // the mean of the bins within a semitone around it (the notes stand
        // out of the floor as peaks), and a window that is nearly all noise
        // does not count at all. Clean music is counted as before.
        const int rand = std::min(fftLaenge / 2 - 1, static_cast<int>(std::ceil(binBis * halbton)) + 1);
        double logSumme = 0, summeBetrag = 0;
        for (int b = 0; b <= rand; ++b) {
            const double v = std::abs(spektrum[b]);
            laufend[static_cast<std::size_t>(b) + 1] = laufend[static_cast<std::size_t>(b)] + v;
            if (b >= binVon && b <= binBis) {
                logSumme += std::log(v + 1e-12);
                summeBetrag += v;
            }
        }
        const double binAnzahl = static_cast<double>(std::max(binBis - binVon + 1, 1));
        const double flachheit =
            summeBetrag > 0 ? std::exp(logSumme / binAnzahl) / (summeBetrag / binAnzahl) : 1.0;
        if (flachheit > rauschGrenze) continue;
        const bool breitband = flachheit > breitbandGrenze;
        std::array<double, 12> chroma{};
        for (int b = std::max(binVon, 0); b <= binBis; ++b) {
            const double f = b * rate / fftLaenge;
            const double m = 12.0 * std::log2(f / 440.0) + 69.0;
            const double n = std::round(m);
            if (std::fabs(m - n) > toleranz) continue;
            double wert = std::abs(spektrum[b]);
            if (breitband) {
                const int von = std::max(1, static_cast<int>(std::floor(b / halbton)));
                const int bis = std::min(rand, static_cast<int>(std::ceil(b * halbton)));
                const double umgebung =
                    (laufend[static_cast<std::size_t>(bis) + 1] - laufend[static_cast<std::size_t>(von)]) /
                    static_cast<double>(bis - von + 1);
                wert -= umgebung;
                if (!(wert > 0)) continue;
            }
            const int klasse = ((static_cast<int>(n) % 12) + 12) % 12;
            chroma[static_cast<std::size_t>(klasse)] += std::sqrt(wert);
        }
        double summe = 0;
        for (double c : chroma)
            summe += c;
        if (!(summe > 0)) continue;
        for (int k = 0; k < 12; ++k)
            profil[static_cast<std::size_t>(k)] += chroma[static_cast<std::size_t>(k)] / summe;
    }

    double mu = 0;
    for (double p : profil)
        mu += p;
    mu /= 12;
    if (!(mu > 0)) return {};

    struct Wert {
        int index;
        double punkte;
    };
    std::vector<Wert> werte;
    for (int t = 0; t < 12; ++t)
        werte.push_back({t, korrelation(dur, profil, t, mu)});
    for (int t = 0; t < 12; ++t)
        werte.push_back({12 + t, korrelation(moll, profil, t, mu)});
    std::stable_sort(werte.begin(), werte.end(),
                     [](const Wert& p, const Wert& q) { return p.punkte > q.punkte; });
    if (!(werte[0].punkte > annahme)) return {};
    return {werte[0].index, werte[0].punkte - werte[1].punkte >= vorsprung};
}

std::string SPlayerTonart::klartext(int64_t tonart) {
    if (!gueltig(tonart)) return "–";
    if (tonart < 12) return std::string(namen[static_cast<std::size_t>(tonart)]) + "-Dur";
    std::string name = namen[static_cast<std::size_t>(tonart - 12)];
    name[0] = static_cast<char>(name[0] - 'A' + 'a');
    return name + "-Moll";
}

std::string SPlayerTonart::camelot(int64_t tonart) {
    if (!gueltig(tonart)) return "–";
    const bool istDur = tonart < 12;
    const int64_t tonika = istDur ? tonart : (tonart - 12 + 3) % 12;
    return std::to_string((7 * tonika + 7) % 12 + 1) + (istDur ? "B" : "A");
}

bool SPlayerTonart::passt(int64_t a, int64_t b) {
    if (!gueltig(a) || !gueltig(b)) return false;
    const std::string ca = camelot(a), cb = camelot(b);
    const int na = std::stoi(ca.substr(0, ca.size() - 1));
    const int nb = std::stoi(cb.substr(0, cb.size() - 1));
    if (na == nb) return true;
    const int abstand = std::min((nb - na + 12) % 12, (na - nb + 12) % 12);
    return abstand == 1 && ca.back() == cb.back();
}
