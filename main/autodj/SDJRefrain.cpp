/*
 * Picks passages out of a track for the DJ to blend in and fits them under the music already
 * playing. One part slides a window over the waveform overview, takes the loudest stretch, cuts it
 * from the samples without its bass and levels and fades it. The peak measurement and the fitting
 * step work together on the same 10 ms blocks: the first gives the music's peaks, the second turns
 * them and the clip's peaks into a duck factor and a clip gain. The last part searches the vocal
 * stem for a densely sung stretch and returns only its position, length and level.
 */
#include "main/autodj/SDJEinblendung.h"

#include "main/ki/SPlayerStems.h"
#include "main/player/SPlayerTitel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

// ---- Finders ----

std::optional<SDJEinblendung::Refrain> SDJEinblendung::refrain(const SPlayerTitel& titel, double sekunden) {
    // Positions are computed in frames at this fixed rate, so 88200 further down means 2 seconds.
    constexpr double fs = 44100.0;
    const std::size_t n = std::min(titel.welleMin.size(), titel.welleMax.size());
    const double dauer = titel.dauer();
    // Written as a negated comparison so that a NaN duration is refused as well.
    if (!(dauer > 3 * sekunden) || n <= 60) return std::nullopt;

    // Overview points per second. For 2000 points over 200 s and a 10 s request this is 10, so the
    // window h holds 100 points and the search runs from about point 360 to about 1740.
    const double e = static_cast<double>(n) / dauer;
    const auto h = std::max<long long>(static_cast<long long>(sekunden * e), 3);
    const auto lo = static_cast<long long>(0.18 * dauer * e);
    // The first bound keeps the window inside the overview arrays, the second makes it end by 92 %
    // of the track, which leaves out the outro.
    const long long hi =
        std::min(static_cast<long long>(n) - h, static_cast<long long>((0.92 * dauer - sekunden) * e));
    if (lo >= hi) return std::nullopt;

    auto env = [&titel](long long i) {
        return (std::fabs(double(titel.welleMax[std::size_t(i)])) +
                std::fabs(double(titel.welleMin[std::size_t(i)]))) /
               2.0;
    };
    // A running sum makes the search linear: each step adds the point entering the window and
    // drops the one leaving it, so the first window has to be summed in full.
    double summe = 0;
    for (long long i = lo; i < lo + h; ++i)
        summe += env(i);
    long long best = lo;
    double bestSumme = summe;
    for (long long j = lo + 1; j <= hi; ++j) {
        summe += env(j + h - 1) - env(j - 1);
        // Strictly greater, so the earliest of equally loud windows wins.
        if (summe > bestSumme) {
            bestSumme = summe;
            best = j;
        }
    }

    double start = static_cast<double>(best) / e * fs;
    double laenge = sekunden * fs;
    if (titel.hatRaster() && titel.periode > 0) {
        // A whole number of bars, starting on a bar line.
        const double takt = 4 * titel.periode;
        // At 120 BPM a bar is 88200 frames, so 9 s or 4.5 bars becomes 5 bars or 10 s. At least
        // one bar remains however short the request.
        laenge = std::max(std::round(laenge / takt), 1.0) * takt;
        start = std::round((start - titel.anker) / takt) * takt + titel.anker;
    }
    // Rounding to a bar line can land before the first frame, hence the clamp to 0.
    const auto L = std::max<long long>(static_cast<long long>(start), 0);
    const auto M = static_cast<long long>(laenge);
    // The bar rounding may have moved or lengthened the passage, so the end of the track is
    // checked again here before the samples are read.
    if (!(L + M < titel.frames) || M <= 88200) return std::nullopt;

    Refrain r;
    r.links.resize(std::size_t(M));
    r.rechts.resize(std::size_t(M));
    const float pf = titel.pegelFaktor;
    // Coefficient of a one-pole low-pass at 220 Hz. Subtracting its output twice in a row gives a
    // two-stage high-pass, which keeps the clip's bass from piling onto that of the running track.
    const double c = std::exp(-2.0 * std::numbers::pi * 220.0 / fs);
    double quadrate = 0;
    auto kanal = [&](const float* quelle, std::vector<float>& ziel) {
        double s1 = 0, s2 = 0;
        for (long long k = 0; k < M; ++k) {
            float roh = quelle[L + k] * pf;
            // A single NaN or infinity would stay in the recursive filter states and spoil every
            // later sample, so it counts as silence.
            const double x = std::isfinite(roh) ? double(roh) : 0.0;
            s1 = c * s1 + (1 - c) * x;
            s2 = c * s2 + (1 - c) * (x - s1);
            const double y = (x - s1) - s2;
            ziel[std::size_t(k)] = static_cast<float>(y);
            quadrate += y * y;
        }
    };
    kanal(titel.l, r.links);
    kanal(titel.r, r.rechts);
    // The sum of squares covers both channels, hence 2 * M. Near silence is refused, which also
    // keeps the divisions by rms and spitze below away from zero.
    const double rms = std::sqrt(quadrate / (2.0 * double(M)));
    if (!(rms > 0.0001)) return std::nullopt;

    // Levelled to 0.13, but never driven into the soft clipper: a hard-driven
    // tanh turns loud stretches into square waves with clicking edges.
    double spitze = 0;
    for (long long k = 0; k < M; ++k)
        spitze = std::max({spitze, std::fabs(double(r.links[std::size_t(k)])),
                           std::fabs(double(r.rechts[std::size_t(k)]))});
    // The smallest of three limits wins: with an rms of 0.05 and a peak of 0.4 they are 2.6, 6 and
    // 1.25, so the gain is 1.25 and the peak enters tanh at 0.5.
    const double g = std::min({0.13 / rms, 6.0, 0.5 / spitze});
    const auto a = static_cast<long long>(0.5 * fs);
    const auto b = static_cast<long long>(1.6 * fs);
    for (long long k = 0; k < M; ++k) {
        // Quadratic fade-in over 0.5 s and an S-shaped fade-out over 1.6 s. The weight is applied
        // after tanh, so the fades do not change the saturation.
        double w = 1;
        if (k < a) {
            const double q = double(k) / double(a);
            w = q * q;
        } else if (k > M - b) {
            const double y = double(M - k) / double(b);
            w = (3 - 2 * y) * y * y;
        }
        auto& li = r.links[std::size_t(k)];
        auto& re = r.rechts[std::size_t(k)];
        li = static_cast<float>(std::tanh(li * g) * w);
        re = static_cast<float>(std::tanh(re * g) * w);
    }
    r.startSek = double(L) / fs;
    return r;
}

// Peak of the music for each 441 output frames, read from the track at the given tempo: at 1.1 a
// block spans about 485 source frames. The block count is rounded up, so 1000 frames give 3
// blocks, and blocks outside the track stay 0.
std::vector<float> SDJEinblendung::musikSpitzen(const SPlayerTitel& titel, double startFrame, double tempo,
                                                std::size_t frames) {
    constexpr std::size_t block = 441;
    const double t = std::isfinite(tempo) && tempo > 0 ? tempo : 1.0;
    const float pf = std::isfinite(titel.pegelFaktor) && titel.pegelFaktor > 0 ? titel.pegelFaktor : 1.0f;
    std::vector<float> aus((frames + block - 1) / block, 0.0f);
    for (std::size_t b = 0; b < aus.size(); ++b) {
        const double von = startFrame + double(b * block) * t;
        const double bis = von + double(block) * t;
        float s = 0;
        // Rounding outwards includes source frames that a block only partly covers.
        for (auto k = static_cast<long long>(std::max(0.0, std::floor(von)));
             k < static_cast<long long>(std::ceil(bis)) && k < titel.frames; ++k) {
            const float a = std::fabs(titel.l[k]), c = std::fabs(titel.r[k]);
            if (std::isfinite(a)) s = std::max(s, a);
            if (std::isfinite(c)) s = std::max(s, c);
        }
        aus[b] = s * pf;
    }
    return aus;
}

SDJEinblendung::Einpassung SDJEinblendung::einpassen(const std::vector<float>& links,
                                                     const std::vector<float>& rechts,
                                                     const std::vector<float>& musik) {
    constexpr std::size_t block = 441;
    const std::size_t n = std::min(links.size(), rechts.size());
    std::vector<float> clip((n + block - 1) / block, 0.0f);
    for (std::size_t k = 0; k < n; ++k) {
        const float a = std::fabs(links[k]), b = std::fabs(rechts[k]);
        clip[k / block] =
            std::max({clip[k / block], std::isfinite(a) ? a : 0.0f, std::isfinite(b) ? b : 0.0f});
    }
    // Loudest music peak of a block and its two neighbours, so that a peak just across a block
    // border still counts. Blocks past the end of the music count as silence.
    auto musikUm = [&musik](std::size_t b) {
        float s = 0;
        for (std::size_t j = b == 0 ? 0 : b - 1; j <= b + 1 && j < musik.size(); ++j)
            s = std::max(s, musik[j]);
        return s;
    };
    Einpassung e;
    // First the music gives way, down to its floor.
    for (std::size_t b = 0; b < clip.size(); ++b) {
        // If the ceiling were 0.9, a clip peak of 0.5 over music at 0.8 would ask for a duck of
        // 0.4 / 0.8 = 0.5. The factor only moves down from block to block, as one value serves the
        // whole clip.
        const float m = musikUm(b);
        if (m * e.duck + clip[b] > einDecke && m > 0)
            e.duck = std::max(duckMindestens, std::min(e.duck, (einDecke - clip[b]) / m));
    }
    // Then the preview.
    for (std::size_t b = 0; b < clip.size(); ++b) {
        // Needs the final duck factor, so it cannot be merged into the first loop. With the same
        // numbers and a floor of 0.6, the room is 0.9 - 0.48 = 0.42 and the gain falls to 0.84.
        const float raum = einDecke - musikUm(b) * e.duck;
        if (clip[b] > 0 && clip[b] * e.gain > raum) e.gain = std::max(0.0f, raum / clip[b]);
    }
    return e;
}

std::optional<SDJEinblendung::GesangStelle>
SDJEinblendung::gesangStelle(const SPlayerTitel& titel, const SPlayerStems& stems, double sekunden) {
    constexpr double fs = 44100.0;
    const auto B = static_cast<long long>(0.25 * fs);
    const long long frames = std::min<long long>(titel.frames, stems.frames());
    const long long m = frames / B;
    // Window length in quarter-second blocks, the unit of the whole search. The track and its
    // stems must share more than three such windows.
    const auto w = static_cast<long long>(4 * sekunden);
    if (w <= 0 || !(3 * w < m)) return std::nullopt;

    const SStemZeile gesang = stems.zeile(3, 0);
    std::vector<double> pegel(static_cast<std::size_t>(m));
    double p = 0;
    for (long long i = 0; i < m; ++i) {
        double q = 0;
        for (long long k = i * B; k < (i + 1) * B; ++k) {
            const double x = std::isfinite(gesang[k]) ? double(gesang[k]) : 0.0;
            q += x * x;
        }
        pegel[std::size_t(i)] = std::sqrt(q / double(B));
        p = std::max(p, pegel[std::size_t(i)]);
    }
    if (!(p > 0.004)) return std::nullopt;

    const auto lo = static_cast<long long>(0.12 * double(m));
    const long long hi = std::min(static_cast<long long>(0.92 * double(m)) - w, m - w);
    if (lo >= hi) return std::nullopt;

    // A block counts as sung above 30 % of the loudest block, which adapts the test to quiet and
    // loud vocals alike.
    const double t = 0.3 * p;
    std::optional<long long> best;
    double bestSumme = 0;
    for (long long i = lo; i <= hi; ++i) {
        long long zahl = 0;
        double summe = 0;
        for (long long k = i; k < i + w; ++k) {
            zahl += pegel[std::size_t(k)] > t;
            summe += pegel[std::size_t(k)];
        }
        // An 8 s window has 32 blocks and needs at least 20 sung ones. Without this test a few
        // shouted notes between long pauses could win on their sum.
        if (double(zahl) / double(w) < 0.6) continue;
        if (!best || summe > bestSumme) {
            best = i;
            bestSumme = summe;
        }
    }
    if (!best || !(bestSumme > 0)) return std::nullopt;

    double s = double(*best) * 0.25;
    double laenge = sekunden;
    if (titel.hatRaster() && titel.periode > 0) {
        const double g = 4 * titel.periode / fs;
        const double o = titel.anker / fs;
        laenge = std::max(std::round(sekunden / g), 1.0) * g;
        // Snaps to the nearest bar line in seconds, as the refrain search does in frames. This can
        // shift the spot either way, so the distance to both track ends is tested only afterwards.
        s = std::round((s - o) / g) * g + o;
    }
    if (!(s > 1 && s + laenge < titel.dauer() - 1)) return std::nullopt;
    // The length is capped at 10 s even if that cuts a bar. The level is the mean block level of
    // the window before snapping, without pegelFaktor.
    return GesangStelle{s, std::min(laenge, 10.0), static_cast<float>(bestSumme / double(w))};
}
