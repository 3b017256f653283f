// Speed of the separation engine's parts: the rational resampler against
// libsoxr on the same stream, the four-stem spectrogram and its inverse, and
// the streaming separator's own work around a kernel that does nothing.
//
// libsoxr is asked for the filter ours is designed to: the same pass band
// (90.7 % of the lower Nyquist frequency), stop band from the lower Nyquist
// frequency on, the same rejection as far as it goes (a Kaiser window with
// beta 8.5 rejects about 86 dB; libsoxr's least is 90 dB), on one thread. Both streams are checked against the exact
// resampled signal before their times count.

#include "main/ki/SKIKern.h"
#include "main/ki/SKINeuabtaster.h"
#include "main/ki/SKIStrom.h"

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>
#include <string>
#include <vector>

namespace {

std::vector<float> ton(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = 0.5f * std::sin(0.03f * float(i));
    return v;
}

void Neuabtaster48auf44(benchmark::State& s) {
    const auto ein = ton(std::size_t(s.range(0)));
    SKINeuabtaster a(48000, 44100);
    std::vector<float> aus(std::size_t(a.maxAusgabe(s.range(0))));
    for (auto _ : s) benchmark::DoNotOptimize(a.verarbeite(ein.data(), s.range(0), aus.data()));
    s.SetItemsProcessed(s.iterations() * s.range(0));
}
BENCHMARK(Neuabtaster48auf44)->RangeMultiplier(4)->Range(64, 4096);

// libsoxr set to our resampler's filter, one thread.
soxr_t soxrWieUnserer(double von, double nach) {
    soxr_quality_spec_t q = soxr_quality_spec(SOXR_16_BITQ, 0);
    q.passband_end = 0.907;
    q.stopband_begin = 1.0;
    // The same rejection in bits, but libsoxr goes no lower than 15 (90 dB):
    // it is asked for a little more than ours gives.
    q.precision = std::max(15.0, (8.5 / 0.1102 + 8.7) / (20 * std::log10(2.0)));
    const soxr_runtime_spec_t lauf = soxr_runtime_spec(1);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_error_t fehler = nullptr;
    soxr_t r = soxr_create(von, nach, 1, &fehler, &io, &q, &lauf);
    return fehler ? nullptr : r;
}

void Soxr48auf44(benchmark::State& s) {
    const auto ein = ton(std::size_t(s.range(0)));
    soxr_t r = soxrWieUnserer(48000, 44100);
    if (!r) {
        s.SkipWithError("libsoxr lehnt die Einstellung ab");
        return;
    }
    std::vector<float> aus(std::size_t(s.range(0)) + 64);
    for (auto _ : s) {
        std::size_t gelesen = 0, geschrieben = 0;
        soxr_process(r, ein.data(), std::size_t(s.range(0)), &gelesen, aus.data(), aus.size(), &geschrieben);
        benchmark::DoNotOptimize(geschrieben);
    }
    soxr_delete(r);
    s.SetItemsProcessed(s.iterations() * s.range(0));
}
BENCHMARK(Soxr48auf44)->RangeMultiplier(4)->Range(64, 4096);

double cpuSekunden() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Ten seconds of tones across the pass band, and the same tones sampled at the
// other rate: what a perfect resampler gives (output m stands for input time
// m / nach, as both resamplers align it). Going down, a tone above the new
// Nyquist frequency, which a perfect resampler removes, shows the rejection.
struct Toene {
    static constexpr double freq[6] = {55.0, 440.0, 1234.5, 5000.3, 11025.7, 17600.1};
    static constexpr double amp[6] = {0.2, 0.15, 0.15, 0.12, 0.1, 0.08};
    static double wert(double t) {
        double x = 0;
        for (int k = 0; k < 6; ++k)
            x += amp[k] * std::sin(2 * std::numbers::pi * freq[k] * t + 0.7 * k);
        return x;
    }
    static std::vector<float> bei(int rate, double sekunden, double stoerung = 0) {
        std::vector<float> v(std::size_t(rate * sekunden));
        for (std::size_t i = 0; i < v.size(); ++i) {
            const double t = double(i) / rate;
            v[i] = float(wert(t) + (stoerung > 0 ? 0.1 * std::sin(2 * std::numbers::pi * stoerung * t) : 0));
        }
        return v;
    }
};

// Error of `aus` against the exact signal in dB of its level, leaving out
// the filter's reach at both ends.
double fehlerDB(const std::vector<float>& aus, const std::vector<float>& genau, std::size_t rand) {
    double f = 0, p = 0;
    const std::size_t n = std::min(aus.size(), genau.size());
    for (std::size_t i = rand; i + rand < n; ++i) {
        const double e = double(aus[i]) - double(genau[i]);
        f += e * e;
        p += double(genau[i]) * genau[i];
    }
    return p > 0 ? 10 * std::log10(f / p + 1e-30) : 0;
}

constexpr int blockLaenge = 4096;

// Ours over the whole input in blocks, then the end; CPU seconds.
double unsere(int von, int nach, const std::vector<float>& ein, std::vector<float>& aus) {
    SKINeuabtaster a(von, nach);
    aus.assign(std::size_t(a.maxAusgabe(std::int64_t(ein.size())) + a.halb() + 16), 0.0f);
    const double start = cpuSekunden();
    std::int64_t n = 0;
    for (std::size_t i = 0; i < ein.size(); i += blockLaenge) {
        const auto c = std::int64_t(std::min<std::size_t>(blockLaenge, ein.size() - i));
        n += a.verarbeite(ein.data() + i, c, aus.data() + n);
    }
    n += a.abschliessen(aus.data() + n);
    const double zeit = cpuSekunden() - start;
    aus.resize(std::size_t(n));
    return zeit;
}

// libsoxr over the same blocks, then its end; CPU seconds, or < 0.
double ihre(int von, int nach, const std::vector<float>& ein, std::vector<float>& aus) {
    soxr_t r = soxrWieUnserer(von, nach);
    if (!r) return -1;
    aus.assign(std::size_t(double(ein.size()) * nach / von) + 2 * blockLaenge, 0.0f);
    std::size_t n = 0, geschrieben = 0;
    const double start = cpuSekunden();
    for (std::size_t i = 0; i < ein.size(); i += blockLaenge) {
        const std::size_t c = std::min<std::size_t>(blockLaenge, ein.size() - i);
        std::size_t gelesen = 0;
        soxr_process(r, ein.data() + i, c, &gelesen, aus.data() + n, aus.size() - n, &geschrieben);
        n += geschrieben;
    }
    // No input: the stream has ended, it gives out the rest.
    do {
        soxr_process(r, nullptr, 0, nullptr, aus.data() + n, aus.size() - n, &geschrieben);
        n += geschrieben;
    } while (geschrieben > 0 && n < aus.size());
    const double zeit = cpuSekunden() - start;
    soxr_delete(r);
    aus.resize(n);
    return zeit;
}

// The same ten seconds through ours and through libsoxr, one thread each,
// in the same run: each side's best time, its error against the exact
// signal, and the two outputs against each other.
void NeuabtasterGegenSoxr(benchmark::State& s) {
    const int von = int(s.range(0)), nach = int(s.range(1));
    constexpr double sekunden = 10;
    const auto ein = Toene::bei(von, sekunden, von > nach ? 1.05 * nach / 2 : 0);
    const auto genau = Toene::bei(nach, sekunden);
    std::vector<float> a, b;
    double zeitA = 1e9, zeitB = 1e9;
    for (auto _ : s) {
        const double za = unsere(von, nach, ein, a);
        const double zb = ihre(von, nach, ein, b);
        if (zb < 0) {
            s.SkipWithError("libsoxr lehnt die Einstellung ab");
            return;
        }
        zeitA = std::min(zeitA, za);
        zeitB = std::min(zeitB, zb);
        s.SetIterationTime(za);
    }
    const std::size_t rand = std::size_t(nach / 50); // 20 ms
    const double fehlerA = fehlerDB(a, genau, rand), fehlerB = fehlerDB(b, genau, rand);
    const double abstand = fehlerDB(a, b, rand);
    const double laengen = std::abs(double(a.size()) - double(b.size()));
    // The same work: both within 70 dB of the exact signal, each other's
    // output too, and (nearly) the same number of samples.
    constexpr double grenzeDB = -70;
    if (fehlerA > grenzeDB || fehlerB > grenzeDB || abstand > grenzeDB || laengen > 2)
        s.SkipWithError(("Ausgaben ungleich: Fehler " + std::to_string(fehlerA) + " / " +
                         std::to_string(fehlerB) + " dB, untereinander " + std::to_string(abstand) +
                         " dB, Längen " + std::to_string(a.size()) + " / " + std::to_string(b.size()))
                            .c_str());
    s.counters["kalvero_echtzeit_x"] = sekunden / zeitA;
    s.counters["soxr_echtzeit_x"] = sekunden / zeitB;
    s.counters["verhaeltnis"] = zeitB / zeitA; // > 1: ours is faster
    s.counters["kalvero_fehler_dB"] = fehlerA;
    s.counters["soxr_fehler_dB"] = fehlerB;
    s.counters["abstand_dB"] = abstand;
    s.SetLabel(std::to_string(von) + " -> " + std::to_string(nach));
}
BENCHMARK(NeuabtasterGegenSoxr)
    ->Args({48000, 44100})
    ->Args({44100, 48000})
    ->Args({96000, 44100})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void VierSpurenSpektrumUndRueckweg(benchmark::State& s) {
    SKIFourier f;
    const auto fenster = ton(std::size_t(2 * SKIK::seg));
    std::vector<float> mag(std::size_t(4 * SKIK::zeilen * SKIK::bilder)), null(fenster.size()), aus(fenster.size());
    for (auto _ : s) {
        f.spektrum(fenster.data(), mag.data());
        f.rueck(mag.data(), null.data(), aus.data());
        benchmark::DoNotOptimize(aus.data());
    }
}
BENCHMARK(VierSpurenSpektrumUndRueckweg)->Unit(benchmark::kMillisecond);

class Leer final : public SKITrenner {
public:
    std::int64_t seg() const noexcept override { return SKIK::seg; }
    void trenne(const float*, float* aus) override { benchmark::DoNotOptimize(aus); }
};

void StromUmEinenLeerenKern(benchmark::State& s) {
    Leer kern;
    SKIStrom strom(kern, 171990, 110250);
    strom.senke = [](const float* b, std::int64_t, std::int64_t) { benchmark::DoNotOptimize(b); };
    const auto block = ton(65536);
    for (auto _ : s) strom.schiebe(block.data(), block.data(), 65536);
    s.SetItemsProcessed(s.iterations() * 65536);
}
BENCHMARK(StromUmEinenLeerenKern);

} // namespace

BENCHMARK_MAIN();
