/*
 * Builds a drop from raw speech in one pass through fixed stages. The input is resampled to 48 kHz
 * and cut to its loud part, then equalised and compressed in mono. Only then is the signal copied
 * to two channels, which echo and reverb change in place. Fades and normalising come last because
 * they depend on the finished tail. A stage that finds too little to work with returns nothing.
 */
#include "main/sampler/SDropper.h"

#include "main/klang/SFilter.h"
#include "main/klang/SZeitEffekte.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// Both tables are indexed by the reduced style number, 0 to 4, so they must keep five entries
// each.
constexpr std::array<float, 5> echoZeit{0.30f, 0.22f, 0.36f, 0.26f, 0.33f};
constexpr std::array<float, 5> hallGroesse{0.62f, 0.50f, 0.72f, 0.56f, 0.60f};

} // namespace

std::optional<std::pair<std::vector<float>, std::vector<float>>>
SDropper::veredeln(const std::vector<float>& proben, double eingangsRate, int stil, bool maennlich) {
    // Written as a negated comparison so that a NaN rate is refused too.
    if (proben.size() <= 64 || !(eingangsRate > 4000.0)) return std::nullopt;

    // Linear interpolation to 48 kHz, positions in double precision.
    const std::size_t anzahl = proben.size();
    // Input samples per output sample: 24000 Hz gives 0.5, so 24000 samples become 48000. Output
    // sample 3 then lies at 1.5, halfway between input samples 1 and 2.
    const double schritt = eingangsRate / static_cast<double>(rate);
    const auto m = static_cast<std::size_t>(static_cast<double>(anzahl) / schritt);
    if (m == 0) return std::nullopt;
    std::vector<float> x(m);
    for (std::size_t j = 0; j < m; ++j) {
        const double pos = static_cast<double>(j) * schritt;
        const auto ganz = static_cast<std::size_t>(pos);
        // Both neighbours are held at the last sample, so the end of the input is never read past.
        const std::size_t i0 = std::min(ganz, anzahl - 1);
        const std::size_t i1 = std::min(ganz + 1, anzahl - 1);
        const auto a = static_cast<float>(pos - static_cast<double>(ganz));
        float v = proben[i0] + (proben[i1] - proben[i0]) * a;
        x[j] = std::isfinite(v) ? v : 0.0f;
    }

    // Cut to the spoken part: 20 ms before, 50 ms after.
    float spitze = 0.0f;
    for (float v : x)
        spitze = std::max(spitze, std::fabs(v));
    if (spitze <= 0.0001f) return std::nullopt;
    const float schwelle = 0.02f * spitze;
    std::size_t erster = 0;
    // Needs no bounds check: the peak itself lies above 2 percent of the peak, so the search stops
    // there at the latest.
    while (std::fabs(x[erster]) < schwelle)
        ++erster;
    std::size_t letzter = m - 1;
    while (letzter > erster && std::fabs(x[letzter]) < schwelle)
        --letzter;
    const std::size_t start = erster >= 960 ? erster - 960 : 0;
    const std::size_t ende = std::min(letzter + 2400, m - 1);
    if (start + 100 >= ende) return std::nullopt;

    // Voice equaliser and a 3:1 compressor above 0.126.
    const float fs = static_cast<float>(rate);
    SBiquad hoch, praesenz, regal;
    hoch.k = SFilter::hochpass(85.0f, 0.7f, fs);
    praesenz.k = SFilter::peak(3200.0f, 0.9f, 1.5f, fs);
    regal.k = maennlich ? SFilter::tiefRegal(160.0f, 2.5f, fs) : SFilter::hochRegal(8000.0f, 2.0f, fs);
    std::vector<float> s;
    s.reserve(ende - start + 1 + 67200);
    float huelle = 0.0f;
    for (std::size_t i = start; i <= ende; ++i) {
        float y = regal.tick(praesenz.tick(hoch.tick(x[i])));
        const float b = std::fabs(y);
        // The envelope rises with a time constant of about 2 ms and falls with one of about 80 ms.
        huelle += (b - huelle) * (b > huelle ? 0.0103626251f : 0.000260353088f);
        // An envelope of 0.252, twice the threshold, gives a gain of about 0.63: 6 dB too much
        // becomes 2 dB.
        if (huelle > 0.126f) y *= std::pow(huelle / 0.126f, -0.6666666f);
        s.push_back(y);
    }
    s.resize(s.size() + 67200, 0.0f); // room for the tail
    std::vector<float> l = s;
    std::vector<float> r = std::move(s);

    // The remainder is taken before the absolute value: -7 gives -2 and so style 2.
    const std::size_t st = static_cast<std::size_t>(std::abs(stil % 5));
    SEcho echo(fs);
    SHall hall(fs);
    const std::array<float, 4> echoP{echoZeit[st], 0.28f, 0.55f, 0.16f};
    const std::array<float, 4> hallP{hallGroesse[st], 0.5f, 0.85f, 0.15f};
    echo.setze(echoP);
    hall.setze(hallP);
    const int k = static_cast<int>(l.size());
    for (int i = 0; i < k; i += 1024) {
        const int n = std::min(1024, k - i);
        echo.prozess(l.data() + i, r.data() + i, n);
        hall.prozess(l.data() + i, r.data() + i, n);
    }

    // 0.2 s fade-out ending in an exact 0.
    for (int i = k - 1; i >= std::max(k - 9601, 0); --i) {
        const float g = static_cast<float>(k - 1 - i) / 9600.0f;
        l[static_cast<std::size_t>(i)] *= g;
        r[static_cast<std::size_t>(i)] *= g;
    }
    float gipfel = 0.0f;
    for (int i = 0; i < k; ++i)
        gipfel = std::max(
            {gipfel, std::fabs(l[static_cast<std::size_t>(i)]), std::fabs(r[static_cast<std::size_t>(i)])});
    if (!(gipfel > 0.0001f)) return std::nullopt;
    // Measured after the fade-out and over both channels, so one common gain keeps their balance.
    const float g = 0.89f / gipfel;
    for (int i = 0; i < k; ++i) {
        l[static_cast<std::size_t>(i)] *= g;
        r[static_cast<std::size_t>(i)] *= g;
    }
    // A 4 ms fade-in (192 samples) that starts at exactly 0 and avoids a click.
    for (int i = 0; i < 192 && i < k; ++i) {
        const float f = static_cast<float>(i) / 192.00002f;
        l[static_cast<std::size_t>(i)] *= f;
        r[static_cast<std::size_t>(i)] *= f;
    }
    return std::make_pair(std::move(l), std::move(r));
}
