// Levels of many players in one recording of a device's monitor, each told
// apart by its own tone: the level of every tone in every window (Goertzel),
// once playing directly and once routed, and from the two how close each
// routed program stayed to its setting.
//
//   wege_pegel <direkt.f32> <geroutet.f32> <rate> <fenster-ms> <hz> <hz> ...
//
// The recordings are raw interleaved stereo 32-bit floats. A program's setting is taken as
// the gain most programs show (the median over all programs of routed
// against direct level), so one setting for all is assumed. A window is
// "at the setting" within ±1 dB of the program's direct median plus that
// gain, "loud" above it by more than 1 dB and a dropout below it by more than
// 6 dB; for the direct recording the same against its own median.
#include "tests/hilfe/TonSpuren.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<float> lies(const char* pfad) {
    std::ifstream f(pfad, std::ios::binary | std::ios::ate);
    if (!f) {
        std::fprintf(stderr, "wege_pegel: %s cannot be read\n", pfad);
        std::exit(2);
    }
    std::vector<float> v(std::size_t(f.tellg()) / sizeof(float));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(v.data()), std::streamsize(v.size() * sizeof(float)));
    return v;
}

// Each tone's level in each window, in dB.
std::vector<std::vector<double>> pegel(const std::vector<float>& stereo, double rate, std::size_t fenster,
                                       const std::vector<double>& frequenzen) {
    std::vector<std::vector<double>> db;
    for (const auto& amplituden : testhilfe::tonPegel(stereo, rate, frequenzen, fenster, fenster)) {
        db.emplace_back();
        for (float a : amplituden)
            db.back().push_back(20 * std::log10(double(a) + 1e-9));
    }
    return db;
}

double median(std::vector<double> v) {
    if (v.empty())
        return -180;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

struct Zaehlung {
    std::size_t fenster = 0, amSoll = 0, laut = 0, aussetzer = 0;
};

Zaehlung zaehle(const std::vector<double>& db, double soll) {
    Zaehlung z;
    for (double d : db) {
        ++z.fenster;
        if (d > soll + 1)
            ++z.laut;
        else if (d < soll - 6)
            ++z.aussetzer;
        else if (d >= soll - 1)
            ++z.amSoll;
    }
    return z;
}

double anteil(std::size_t teil, std::size_t ganz) {
    return ganz == 0 ? 0 : 100.0 * double(teil) / double(ganz);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: wege_pegel <direkt.f32> <geroutet.f32> <rate> <fenster-ms> <hz>...\n");
        return 2;
    }
    const auto direkt = lies(argv[1]), geroutet = lies(argv[2]);
    const double rate = std::stod(argv[3]);
    const auto fenster = std::size_t(rate * std::stod(argv[4]) / 1000);
    std::vector<double> frequenzen;
    for (int i = 5; i < argc; ++i)
        frequenzen.push_back(std::stod(argv[i]));
    const auto d = pegel(direkt, rate, fenster, frequenzen), g = pegel(geroutet, rate, fenster, frequenzen);
    std::vector<double> direktMedian, gewinn;
    for (std::size_t p = 0; p < d.size(); ++p) {
        direktMedian.push_back(median(d[p]));
        gewinn.push_back(median(g[p]) - direktMedian.back());
    }
    const double setting = median(gewinn);
    const std::size_t n = d.size();

    Zaehlung direktSumme, geroutetSumme;
    std::size_t nichtAmSoll = 0, lauteProgramme = 0;
    std::printf("program  direct dB  routed-direct dB  at setting %%  loud %%  dropouts %% (direct)\n");
    for (std::size_t p = 0; p < n; ++p) {
        const auto zd = zaehle(d[p], direktMedian[p]);
        const auto zg = zaehle(g[p], direktMedian[p] + setting);
        direktSumme.fenster += zd.fenster, direktSumme.aussetzer += zd.aussetzer;
        geroutetSumme.fenster += zg.fenster, geroutetSumme.aussetzer += zg.aussetzer;
        geroutetSumme.laut += zg.laut, geroutetSumme.amSoll += zg.amSoll;
        const bool abweichend = std::abs(gewinn[p] - setting) > 1;
        nichtAmSoll += abweichend;
        lauteProgramme += anteil(zg.laut, zg.fenster) > 1;
        if (abweichend || anteil(zg.laut, zg.fenster) > 1 || anteil(zg.aussetzer, zg.fenster) > 1)
            std::printf("%7zu  %9.1f  %16.1f  %12.1f  %6.1f  %10.2f (%.2f)\n", p + 1, direktMedian[p], gewinn[p],
                        anteil(zg.amSoll, zg.fenster - zg.aussetzer), anteil(zg.laut, zg.fenster),
                        anteil(zg.aussetzer, zg.fenster), anteil(zd.aussetzer, zd.fenster));
    }
    // The most programs in a dropout in one window.
    std::size_t gemeinsam = 0;
    for (std::size_t w = 0; n > 0 && w < g[0].size(); ++w) {
        std::size_t k = 0;
        for (std::size_t p = 0; p < n; ++p)
            k += g[p][w] < direktMedian[p] + setting - 6;
        gemeinsam = std::max(gemeinsam, k);
    }
    std::printf("(only programs off their setting, loud or dropping out are listed)\n");
    std::printf("programs: %zu, windows of %s ms: direct %zu, routed %zu each\n", n, argv[4],
                n ? d[0].size() : 0, n ? g[0].size() : 0);
    std::printf("setting (routed against direct, median): %.2f dB\n", setting);
    std::printf("programs whose median is off the setting by more than 1 dB: %zu\n", nichtAmSoll);
    std::printf("programs loud (more than 1 dB above the setting) in more than 1 %% of windows: %zu\n",
                lauteProgramme);
    std::printf("routed windows: at the setting ±1 dB %.2f %% of those that are no dropout, loud %.2f %%, dropouts "
                "%.2f %%; most programs in one dropout window: %zu\n",
                anteil(geroutetSumme.amSoll, geroutetSumme.fenster - geroutetSumme.aussetzer),
                anteil(geroutetSumme.laut, geroutetSumme.fenster),
                anteil(geroutetSumme.aussetzer, geroutetSumme.fenster), gemeinsam);
    std::printf("direct windows: dropouts %.2f %%\n", anteil(direktSumme.aussetzer, direktSumme.fenster));
    return 0;
}
