/*
 * Synthesises music loops and runs them through one effect chain per playing program, so that
 * levels and spectra move. starten must come first: it renders the loops and creates the chains.
 * vergangen then turns elapsed time into whole blocks, and tick processes one block for each
 * channel. The processed samples are overwritten by the next channel; what lasts is the state in
 * each chain, which pegel and the spektrum methods read.
 */
#include "main/demo/SoundDemoMusik.h"

#include "main/demo/SDemoInhalt.h"
#include "main/klang/SoundKette.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double zweiPi = 2.0 * std::numbers::pi;

// The loops' noise: a 32-bit linear congruential generator started at 12345.
struct Rauschen {
    std::uint32_t zustand = 12345u;
    double ziehe() noexcept {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on each
        // run.
        zustand = zustand * 1664525u + 1013904223u;
        // Reading the state as signed and dividing by 2 to the 31st gives values from -1 to just
        // under 1. The first draw leaves the state at 87628868, which is about 0.041.
        return double(std::int32_t(zustand)) / 2147483648.0;
    }
};

// Sines in single precision of an argument computed in double.
inline float sinF(double x) noexcept {
    return std::sin(float(x));
}
inline float huelle(double x) noexcept {
    return float(x);
}

} // namespace

const std::vector<SoundDemoMusik::Schleife>& SoundDemoMusik::tabelle() {
    static const std::vector<Schleife> t{
        {124, 4, 220, {1.0, 1.5, 2.0, 1.5, 1.2599, 1.8877, 1.5, 1.0}},
        {126, 4, 196, {1.5, 1.2599, 1.0, 1.2599, 1.8877, 1.5, 2.0, 1.5}},
        {118, 4, 247, {1.0, 1.0, 1.5, 1.2599, 1.0, 1.8877, 1.5, 1.2599}},
    };
    return t;
}

std::vector<float> SoundDemoMusik::schleife(double bpm, int takte, double grundton,
                                            const std::vector<double>& melodie) {
    // The negated test also rejects NaN. An infinite bpm would make B zero, and the divisions
    // below rely on B being positive.
    if (!(bpm > 0) || takte <= 0 || !std::isfinite(bpm)) return {};
    // B is the number of samples per beat, 24000 at 120 bpm. It may be fractional, so beats are
    // located by division instead of by counting samples.
    const double B = 2880000.0 / bpm;
    // Four beats per bar, fraction cut off: 124 bpm and 4 bars give 371612.9, so 371612 samples.
    const auto N = static_cast<std::size_t>((B * 4) * takte);
    std::vector<float> aus(N, 0.0f);
    Rauschen rauschen;
    const double halb = B / 2, viertel = B / 4;
    const double pad[4] = {1.0, 1.2599, 1.4983, 1.8877};
    for (std::size_t i = 0; i < N; ++i) {
        const double x = double(i);
        const double t = x / rate;
        const double b = std::floor(x / B);
        // p counts samples since the last beat and q since the last half beat; the decaying
        // envelopes below start again from them.
        const double p = x - B * b;
        const double h = std::floor(x / halb);
        const double q = x - halb * h;
        const auto schlag = static_cast<std::int64_t>(b);
        const std::int64_t takt = schlag / 4;
        const std::int64_t imTakt = schlag % 4;
        const auto achtel = static_cast<std::int64_t>(h);

        float s = 0.0f;
        // Kick: the pitch term is multiplied by the elapsed time, not integrated.
        if (p < 7680)
            s += sinF((52 + 70 * std::exp(-p / 960)) * zweiPi * p / rate) * 0.62f *
                 huelle(std::exp(-p / 2160));
        if ((imTakt == 1 || imTakt == 3) && p < 5760) {
            // Both noise parts draw from one generator, and only while they sound. Changing a
            // condition or the order of the draws changes all the noise after it.
            const double n = rauschen.ziehe();
            s += 0.22f * float(n) * huelle(std::exp(-p / 1680.0000000000002)) +
                 0.1f * sinF(p * 1193.8052083641214 / rate) * huelle(std::exp(-p / 2400));
        }
        if (q < 1440) {
            const double n = rauschen.ziehe();
            s += 0.12f * float(n) * huelle(std::exp(-q / 384));
        }
        {
            // Eight half beats make a bar: the first two beats use the base pitch, the last two a
            // higher one. With grundton 220 that is 55 Hz, then about 61.7 Hz.
            const double verh = (achtel % 8) < 4 ? 1.0 : 1.1225;
            s += 0.2f * sinF(verh * (grundton * 0.25) * zweiPi * t) *
                 huelle(0.55 + 0.45 * std::exp(-q / 9600));
        }
        {
            const double c = takt % 2 == 0 ? 1.0 : 0.8909;
            // Swells once per bar between 0.3 and 1.0, since 4 * B / rate is the length of a bar
            // in seconds.
            const float w = huelle(0.65 + 0.35 * std::sin(zweiPi * t / (4 * B / rate)));
            // k is added outside the product, so it shifts the phase by k radians and the four
            // tones do not all start at zero.
            for (int k = 0; k < 4; ++k)
                s += 0.045f * w * sinF(k + grundton * c * pad[k] * zweiPi * t);
        }
        if (!melodie.empty()) {
            // A note lasts a quarter beat, so an eight-note melody repeats every two beats.
            const auto sech = static_cast<std::int64_t>(x / viertel);
            const double m = melodie[std::size_t(sech) % melodie.size()];
            const double r = x - double(sech) * viertel;
            // A factor of 1.0 with grundton 220 sounds at 440 Hz, because the melody uses twice
            // the base pitch.
            s += 0.07f * sinF(t * m * (2 * grundton) * zweiPi) * huelle(std::exp(-r / 4320));
        }
        // The parts can add up to more than 1, so the sum is limited here.
        aus[i] = std::clamp(s, -1.0f, 1.0f);
    }
    return aus;
}

float SoundDemoMusik::verstaerkung(int m) noexcept {
    // Yields 0.55, 0.64, 0.73, 0.82 and 0.91 for m = 0 to 4, then repeats from m = 5.
    return float(m % 5) * 0.09f + 0.55f;
}

void SoundDemoMusik::lies(const std::vector<float>& quelle, std::size_t start, int m, float* l, float* r,
                          int n) noexcept {
    const std::size_t laenge = quelle.size();
    if (laenge == 0) {
        std::fill_n(l, n, 0.0f);
        std::fill_n(r, n, 0.0f);
        return;
    }
    const float g = verstaerkung(m);
    const bool ungerade = m % 2 != 0;
    // Brings start into range once; after that the loop only steps and wraps. With length 5 and
    // start 7 it reads 2, 3, 4, 0.
    std::size_t pos = start % laenge;
    for (int j = 0; j < n; ++j) {
        l[j] = quelle[pos] * g;
        r[j] = ungerade ? l[j] * 0.94f : l[j];
        if (++pos == laenge) pos = 0;
    }
}

SoundDemoMusik::SoundDemoMusik(bool an, std::vector<Programm> programme, Wirksam wirksam)
    : an_(an), programme_(std::move(programme)), wirksam_(std::move(wirksam)), links_(block, 0.0f),
      rechts_(block, 0.0f) {}

SoundDemoMusik::~SoundDemoMusik() = default;

SoundDemoMusik& SoundDemoMusik::gemeinsam() {
    static SoundDemoMusik musik = [] {
        std::vector<Programm> liste;
        // Programs that do not play are listed too, so positions here match the template table.
        for (const auto& v : SDemoInhalt::vorlagen())
            liste.push_back({std::string(v.id), v.spielt});
        return SoundDemoMusik(SDemoInhalt::an(), std::move(liste));
    }();
    return musik;
}

bool SoundDemoMusik::starten() {
    if (!an_ || gestartet_) return false;
    if (quellen_.empty())
        for (const auto& s : tabelle())
            quellen_.push_back(
                std::make_shared<const std::vector<float>>(schleife(s.bpm, s.takte, s.grundton, s.melodie)));
    for (std::size_t i = 0; i < programme_.size(); ++i) {
        // The channel keeps i, its position among all programs, so skipped programs do not shift
        // the loop, gain or offset of later ones.
        if (!programme_[i].spielt) continue;
        auto k = std::make_unique<SoundKette>(float(rate));
        k->setzeSpektrumAn(true);
        kanaele_.push_back({int(i), programme_[i].id, std::move(k), std::nullopt});
    }
    gestartet_ = true;
    return true;
}

void SoundDemoMusik::tick() {
    if (!gestartet_ || quellen_.empty()) return;
    float* l = links_.data();
    float* r = rechts_.data();
    for (auto& k : kanaele_) {
        const auto& quelle = *quellen_[std::size_t(k.index) % quellen_.size()];
        if (quelle.empty()) continue;
        const SEinstellung e = wirksam_ ? wirksam_(k.id) : SEinstellung{};
        // The chain is set up only when its settings differ from the last ones; stand starts
        // empty, so the first block applies them in any case.
        if (!k.stand || *k.stand != e) {
            k.kette->setze(e);
            k.stand = e;
        }
        const std::size_t start = (zeiger_ + versatzFuer(k.index)) % quelle.size();
        lies(quelle, start, k.index, l, r, block);
        k.kette->bearbeite(l, r, block);
    }
    std::size_t kuerzeste = 0;
    for (const auto& q : quellen_)
        if (kuerzeste == 0 || q->size() < kuerzeste) kuerzeste = q->size();
    // The shared position wraps at the shortest loop that is not empty; the lower bound of 1
    // avoids a modulo by zero if there is none.
    zeiger_ = (zeiger_ + block) % std::max<std::size_t>(kuerzeste, 1);
    ++bloecke_;
}

void SoundDemoMusik::vergangen(double sekunden) {
    if (!gestartet_ || !(sekunden > 0)) return;
    // Caps the backlog at nachholen blocks, so a long pause does not set off a long burst of
    // ticks; time beyond that is dropped.
    offen_ = std::min(offen_ + sekunden * rate, double(block) * nachholen);
    while (offen_ >= block) {
        tick();
        // What is left, less than one block, stays in offen_ and counts towards the next call.
        offen_ -= block;
    }
}

// Null before starten and for programs that do not play. The chain stays owned by its channel.
const SoundKette* SoundDemoMusik::kette(const std::string& id) const {
    for (const auto& k : kanaele_)
        if (k.id == id) return k.kette.get();
    return nullptr;
}

float SoundDemoMusik::pegel(const std::string& id) const {
    const SoundKette* k = kette(id);
    return k ? k->spitzeAus() : 0.0f;
}

std::optional<std::array<float, SoundDemoMusik::baender>>
SoundDemoMusik::spektrum(const std::string& id) const {
    const SoundKette* k = kette(id);
    // No chain gives nullopt, which callers can tell apart from a silent program's bands.
    if (!k) return std::nullopt;
    std::array<float, baender> a{};
    for (int j = 0; j < baender; ++j)
        a[std::size_t(j)] = k->spektrum(j);
    return a;
}

std::array<float, SoundDemoMusik::baender> SoundDemoMusik::spektrumGesamt() const {
    std::array<float, baender> a{};
    for (const auto& k : kanaele_)
        for (int j = 0; j < baender; ++j)
            a[std::size_t(j)] = std::max(a[std::size_t(j)], k.kette->spektrum(j));
    return a;
}
