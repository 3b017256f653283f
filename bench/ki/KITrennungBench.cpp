// Separation quality and speed on a four-stem test set built from recorded
// sounds (vierspuren_testsatz.py): the built-in separator against the
// frequency split and against the best fixed mask any fixed-mask model could
// hold (per stem and frequency bin, least squares from the true stems).
// Prints signal-to-distortion per stem, whole-track separation as × real
// time, and the four-stem kernel's time per window against the live worker's
// step and reserve, both kernels with untrained ONNX networks of their real
// shapes (netze_bench.py), and the live path at the sound card's pace. Runs
// on one core.
//
//   ki_trennung_bench [ordner]            (the test set is built there when missing)
//   ki_trennung_bench --faeden [ordner]   only the network's time over 1 to
//                                         8 threads, on all cores

#include "bench/ki/StereoDatei.h"
#include "main/ki/SKIKern.h"
#include "main/ki/SKIModell.h"
#include "main/ki/SKIMotor.h"
#include "main/ki/SKIOnnxModell.h"
#include "main/ki/SKIStrom.h"
#include "main/ki/SKIZederKern.h"
#include "main/ki/SPlayerStemsTrennung.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;
constexpr std::array<const char*, 4> kNamen{"drums", "bass", "other", "vocals"};

using kibench::Stereo;

std::shared_ptr<SPlayerStems> trenne(const Stereo& mix, SKITrenner& kern, double& sekunden) {
    auto halter = std::make_shared<int>(0);
    SStemTitel t;
    t.halter = halter;
    t.frames = std::int64_t(mix.l.size());
    t.l = mix.l.data();
    t.r = mix.r.data();
    const auto start = Uhr::now();
    auto stems =
        SPlayerStemsTrennung::trenne(t, kern, SPlayerStemsTrennung::hopStandard,
                                     SPlayerStemsTrennung::rechtsStandard, 4096, SPlayerStemsRest::differenz);
    sekunden = std::chrono::duration<double>(Uhr::now() - start).count();
    return stems;
}

double sdr(const Stereo& wahr, const SPlayerStems& s, int stem) {
    double sig = 0, feh = 0;
    for (int k = 0; k < 2; ++k) {
        const auto& w = k == 0 ? wahr.l : wahr.r;
        const SStemZeile e = s.zeile(stem, k);
        for (std::size_t i = 0; i < w.size(); ++i) {
            sig += double(w[i]) * w[i];
            feh += (double(w[i]) - e[i]) * (double(w[i]) - e[i]);
        }
    }
    return 10.0 * std::log10((sig + 1e-12) / (feh + 1e-12));
}

void schreibeModell(const fs::path& ordner, const std::vector<float>& masken) {
    fs::create_directories(ordner);
    std::ofstream(ordner / "modell.json")
        << R"({"format":"kalvero-ki-modell","version":1,"art":"vierSpuren","schichten":[{"typ":"binMaske"}]})";
    std::ofstream gw(ordner / "gewichte.bin", std::ios::binary);
    gw.write(reinterpret_cast<const char*>(masken.data()), std::streamsize(masken.size() * 4));
}

// Per stem and bin the real gain g minimising Σ|S − g·X|² over the whole
// track, on the kernel's own spectrogram; windows side by side.
std::vector<float> besteFesteMaske(const Stereo& mix, const std::array<Stereo, 4>& stems) {
    const std::int64_t seg = SKIK::seg, n = std::int64_t(mix.l.size());
    const std::int64_t ebene = SKIK::zeilen * SKIK::bilder;
    SKIFourier f;
    std::vector<float> fenster(2 * seg), x(4 * ebene), s(4 * ebene);
    std::vector<double> zaehler(4 * SKIK::zeilen, 0.0), nenner(SKIK::zeilen, 0.0);
    const auto laden = [&](const Stereo& q, std::int64_t a) {
        std::fill(fenster.begin(), fenster.end(), 0.0f);
        for (std::int64_t i = 0; i < seg && a + i < n; ++i) {
            fenster[i] = q.l[a + i];
            fenster[seg + i] = q.r[a + i];
        }
    };
    for (std::int64_t a = 0; a < n; a += seg) {
        laden(mix, a);
        f.spektrum(fenster.data(), x.data());
        for (std::int64_t b = 0; b < SKIK::zeilen; ++b)
            for (int p = 0; p < 4; ++p)
                for (std::int64_t t = 0; t < SKIK::bilder; ++t) {
                    const double v = x[p * ebene + b * SKIK::bilder + t];
                    nenner[b] += v * v;
                }
        for (int st = 0; st < 4; ++st) {
            laden(stems[st], a);
            f.spektrum(fenster.data(), s.data());
            for (std::int64_t b = 0; b < SKIK::zeilen; ++b)
                for (int p = 0; p < 4; ++p)
                    for (std::int64_t t = 0; t < SKIK::bilder; ++t) {
                        const std::int64_t i = p * ebene + b * SKIK::bilder + t;
                        zaehler[st * SKIK::zeilen + b] += double(x[i]) * s[i];
                    }
        }
    }
    std::vector<float> m(4 * SKIK::zeilen);
    for (int st = 0; st < 4; ++st)
        for (std::int64_t b = 0; b < SKIK::zeilen; ++b)
            m[st * SKIK::zeilen + b] = float(zaehler[st * SKIK::zeilen + b] / std::max(nenner[b], 1e-20));
    return m;
}

// Kernel time per window: median and maximum over runs after a warm-up.
std::array<double, 2> fensterZeit(SKITrenner& kern, const Stereo& mix, int laeufe) {
    const std::int64_t seg = kern.seg();
    std::vector<float> fenster(2 * seg), aus(8 * seg);
    for (std::int64_t i = 0; i < seg; ++i) {
        fenster[i] = mix.l[std::size_t(i) % mix.l.size()];
        fenster[seg + i] = mix.r[std::size_t(i) % mix.r.size()];
    }
    kern.trenne(fenster.data(), aus.data());
    std::vector<double> z;
    for (int k = 0; k < laeufe; ++k) {
        const auto a = Uhr::now();
        kern.trenne(fenster.data(), aus.data());
        z.push_back(std::chrono::duration<double>(Uhr::now() - a).count());
    }
    std::sort(z.begin(), z.end());
    return {z[z.size() / 2], z.back()};
}

} // namespace

int main(int argc, char** argv) {
    // "--faeden": only the network's time over 1 to 8 threads, on all cores
    // (OpenCV's thread pool sizes itself by the cores it may use at its start).
    const bool faedenLauf = argc > 1 && std::string(argv[1]) == "--faeden";
    if (faedenLauf) {
        --argc;
        ++argv;
    }
    cpu_set_t eins;
    CPU_ZERO(&eins);
    CPU_SET(0, &eins);
    if (!faedenLauf) sched_setaffinity(0, sizeof eins, &eins);

    const fs::path ordner = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kalvero-vierspuren";
    if (!fs::exists(ordner / "vocals.wav")) {
        const std::string befehl = std::string("/usr/bin/python3 '") + KALVERO_QUELLEN +
                                   "/bench/ki/vierspuren_testsatz.py' '" + ordner.string() + "'";
        if (std::system(befehl.c_str()) != 0) {
            std::fprintf(stderr, "Testsatz nicht gebaut: %s\n", befehl.c_str());
            return 1;
        }
    }
    std::array<Stereo, 4> wahr;
    for (int s = 0; s < 4; ++s)
        wahr[s] = kibench::liesStereo(ordner / (std::string(kNamen[s]) + ".wav"));
    Stereo mix = wahr[0];
    for (int s = 1; s < 4; ++s)
        for (std::size_t i = 0; i < mix.l.size(); ++i) {
            mix.l[i] += wahr[s].l[i];
            mix.r[i] += wahr[s].r[i];
        }
    const double dauer = double(mix.l.size()) / 44100.0;

    const fs::path netze = ordner / "netze";
    if (!fs::exists(netze / "stimme" / "modell.onnx")) {
        const std::string befehl = std::string("/usr/bin/python3 '") + KALVERO_QUELLEN +
                                   "/bench/ki/netze_bench.py' '" + netze.string() + "'";
        if (std::system(befehl.c_str()) != 0)
            std::fprintf(stderr, "Netze nicht gebaut: %s\n", befehl.c_str());
    }
    if (faedenLauf) {
        // What more threads bring the network; the engine takes
        // SKIOnnx::faedenFuer of the cores.
        SKIKern unet(netze / "unet");
        std::printf("Vierspuren-Kern, ONNX-U-Net, %u Kerne, Faeden -> s je Fenster (Median):",
                    std::thread::hardware_concurrency());
        for (int faeden : {1, 2, 4, 8}) {
            cv::setNumThreads(faeden);
            std::printf("  %d: %.3f", faeden, fensterZeit(unet, mix, 3)[0]);
        }
        std::printf("  (die Engine nimmt %d)\n", SKIOnnx::faedenFuer(std::thread::hardware_concurrency()));
        return 0;
    }

    const fs::path tmp = fs::temp_directory_path() / ("kalvero-trennung-" + std::to_string(::getpid()));
    std::vector<float> teilung(4 * SKIK::zeilen, 0.0f);
    for (std::int64_t b = 0; b < SKIK::zeilen; ++b) {
        const bool tief = double(b) * 44100.0 / 4096.0 < 200.0;
        teilung[1 * SKIK::zeilen + b] = tief ? 1.0f : 0.0f;
        teilung[2 * SKIK::zeilen + b] = tief ? 0.0f : 1.0f;
    }
    schreibeModell(tmp / "teilung", teilung);
    schreibeModell(tmp / "fest", besteFesteMaske(mix, wahr));

    struct Zeile {
        const char* name;
        fs::path ort;
        std::array<double, 4> sdr{};
        double sekunden = 0;
    };
    std::array<Zeile, 3> zeilen{Zeile{"eingebaut", SKIModell::eingebaut()},
                                Zeile{"Frequenzteilung", tmp / "teilung"},
                                Zeile{"beste feste Maske", tmp / "fest"}};
    for (auto& z : zeilen) {
        SKIKern kern(z.ort);
        auto stems = trenne(mix, kern, z.sekunden);
        for (int s = 0; s < 4; ++s)
            z.sdr[s] = sdr(wahr[s], *stems, s);
    }
    fs::remove_all(tmp);

    std::printf("Testsatz %.1f s, SDR in dB (Signal zu Verzerrung, ganze Spur, beide Kanäle), ein Kern\n\n",
                dauer);
    std::printf("%-20s %8s %8s %8s %8s %12s\n", "", "drums", "bass", "other", "vocals", "x Echtzeit");
    for (const auto& z : zeilen)
        std::printf("%-20s %8.2f %8.2f %8.2f %8.2f %12.1f\n", z.name, z.sdr[0], z.sdr[1], z.sdr[2], z.sdr[3],
                    dauer / z.sekunden);

    SKIKern eingebaut(SKIModell::eingebaut());
    const auto [median, spitze] = fensterZeit(eingebaut, mix, 7);
    std::printf(
        "\nVierspuren-Kern, eingebaut: %.3f s je Fenster (Median), %.3f s (Maximum), Fenster %.2f s\n",
        median, spitze, double(SKIK::seg) / 44100.0);
    // The live stream reads only its stretch of each window; the kernel
    // computes just that.
    const auto [von, bis] = SKIStrom::gelesen(SKIK::seg, SKIMotor::hopVier, SKIMotor::rechtsVier, 4096);
    eingebaut.nurBereich(von, bis);
    const auto [teilMedian, teilSpitze] = fensterZeit(eingebaut, mix, 7);
    std::printf("Vierspuren-Kern, eingebaut, nur der gelesene Teil (%.2f s): %.3f s je Fenster (Median), "
                "%.3f s (Maximum)\n",
                double(bis - von) / 44100.0, teilMedian, teilSpitze);
    std::printf("Live: Schritt 1,00 s -> Last %.0f %% eines Kerns; Reserve des Motors %.3f s\n",
                100.0 * teilMedian,
                double(SKIMotor::reserveFuer(teilMedian, SKIMotor::reserveVier)) / 44100.0);

    // Both kernels with untrained ONNX networks of the real shapes: what the
    // runtime costs per window on one core.
    SKIKern unet(netze / "unet");
    const auto [unetMedian, unetSpitze] = fensterZeit(unet, mix, 3);
    SKIZederKern stimme(netze / "stimme");
    const auto [stimmeMedian, stimmeSpitze] = fensterZeit(stimme, mix, 3);
    std::printf("Vierspuren-Kern, ONNX-U-Net (OpenCV DNN): %.3f s je Fenster (Median), %.3f s (Maximum)\n",
                unetMedian, unetSpitze);
    std::printf("Stimmen-Kern, ONNX-Bandnetz (OpenCV DNN): %.3f s je Fenster (Median), %.3f s (Maximum), "
                "Fenster %.2f s\n",
                stimmeMedian, stimmeSpitze, double(SKIZeder::seg) / 44100.0);

    // The live path: a route at 48 kHz pushes 512-frame blocks at the pace
    // of the sound card; the worker (on the same core) separates with the
    // built-in separator. Counted: blocks after the latency whose stems were
    // not complete.
    SKIMotor motor(SKIModell::eingebaut(), SKIModul::standard, 48000, std::nullopt, std::nullopt, 4096,
                   std::nullopt);
    const int n = 512, fs = 48000;
    const double sekunden = 20.0;
    std::vector<float> l(n), r(n), stems(8 * n);
    std::int64_t bloecke = 0, luecken = 0, gezaehlt = 0;
    const auto start = Uhr::now();
    for (std::int64_t pos = 0; pos < std::int64_t(sekunden * fs); pos += n, ++bloecke) {
        for (int i = 0; i < n; ++i) {
            const std::size_t k = std::size_t(pos + i) * 44100 / fs % mix.l.size();
            l[i] = mix.l[k];
            r[i] = mix.r[k];
        }
        std::this_thread::sleep_until(start + std::chrono::duration<double>(double(pos) / fs));
        motor.schiebe(l.data(), r.data(), n);
        const bool ganz =
            motor.hole(n, stems.data(), stems.data() + 2 * n, stems.data() + 4 * n, stems.data() + 6 * n);
        if (pos >= motor.latenz()) {
            ++gezaehlt;
            if (!ganz) ++luecken;
        }
    }
    std::printf("Live (48 kHz, Bloecke zu %d, %.0f s, ein Kern): gemessene Rechenzeit %.3f s je Fenster, "
                "Reserve %.3f s, Latenz %.2f s, unvollstaendige Bloecke nach der Latenz %lld von %lld, "
                "Ueberlaeufe %lld, verworfene Fenster %lld\n",
                n, sekunden, motor.gemesseneRechenzeit(),
                double(SKIMotor::reserveFuer(motor.gemesseneRechenzeit(), SKIMotor::reserveVier)) / 44100.0,
                double(motor.latenz()) / fs, (long long)luecken, (long long)gezaehlt,
                (long long)motor.ueberlaeufe(), (long long)motor.verworfeneFenster());
    return 0;
}
