#include "main/player/SPlayerAnalyse.h"

#include "main/klang/STaktErkenner.h"
#include "main/player/SPlayerStruktur.h"
#include "main/player/SPlayerTonart.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int wellenSpalten = 1500;
constexpr int64_t pegelBlock = 17640;
constexpr double zielPegel = 0.22;
constexpr int64_t mindestFramesRaster = 529200;
constexpr int64_t trackerBlock = 2205;
constexpr int64_t ersteProbe = 352800;
constexpr int64_t probenAbstand = 22050;
constexpr double framesProMinute = 2646000.0;

struct Probe {
    double tempo;
    float sicherheit;
    int64_t schlag;
};

// Transposed direct form II, as the bass band's filters are given.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double s1 = 0, s2 = 0;
    double tick(double x) noexcept {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

void welle(SPlayerTitel& t) {
    t.welleMin.assign(wellenSpalten, 0.0f);
    t.welleMax.assign(wellenSpalten, 0.0f);
    if (t.frames <= 0) return;
    for (int64_t d = 0; d < wellenSpalten; ++d) {
        const int64_t von = t.frames * d / wellenSpalten;
        const int64_t bis = std::max(von + 1, t.frames * (d + 1) / wellenSpalten);
        float lo = 0, hi = 0;
        for (int64_t i = von; i < bis; ++i) {
            const float x = (t.l[i] + t.r[i]) * 0.5f;
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        t.welleMin[static_cast<std::size_t>(d)] = lo;
        t.welleMax[static_cast<std::size_t>(d)] = hi;
    }
}

float pegelFaktor(const SPlayerTitel& t) {
    if (t.frames < pegelBlock) return 1.0f;
    const int64_t bloecke = t.frames / pegelBlock;
    std::vector<double> p(static_cast<std::size_t>(bloecke));
    double summe = 0;
    for (int64_t k = 0; k < bloecke; ++k) {
        double s = 0;
        for (int64_t i = k * pegelBlock; i < (k + 1) * pegelBlock; ++i)
            s += static_cast<double>(t.l[i]) * t.l[i] + static_cast<double>(t.r[i]) * t.r[i];
        p[static_cast<std::size_t>(k)] = s / (2.0 * pegelBlock);
        summe += p[static_cast<std::size_t>(k)];
    }
    const double mu = summe / static_cast<double>(bloecke);
    double gezaehlt = 0;
    int64_t anzahl = 0;
    for (double b : p)
        if (b >= 0.1 * mu && b > 1e-9) {
            gezaehlt += b;
            ++anzahl;
        }
    if (anzahl == 0) return 1.0f;
    const double rms = std::sqrt(gezaehlt / static_cast<double>(anzahl));
    if (rms <= 1e-6) return 2.5f;
    const double f = zielPegel / rms;
    return static_cast<float>(f < 0.2 ? 0.2 : std::min(f, 2.5));
}

std::vector<Probe> trackerProben(const SPlayerTitel& t) {
    std::vector<Probe> proben;
    STaktErkenner tracker(static_cast<float>(SPlayerTitel::abtastrate));
    int64_t marke = ersteProbe;
    for (int64_t e = trackerBlock; e <= t.frames; e += trackerBlock) {
        tracker.fuettere(t.l + (e - trackerBlock), t.r + (e - trackerBlock), static_cast<int>(trackerBlock));
        if (e < marke) continue;
        marke += probenAbstand;
        const auto schlag = tracker.letzterSchlag();
        if (schlag && tracker.bpm > 0) proben.push_back({tracker.bpm, tracker.sicherheit(), *schlag});
    }
    return proben;
}

double median(std::vector<double> werte) {
    std::sort(werte.begin(), werte.end());
    return werte[werte.size() / 2];
}

// Mean onset on the grid of beat length d and phase phi; the onset curve has
// one value per schritt frames.
double punkte(const std::vector<float>& onset, int64_t frames, double d, double phi, int64_t schritt) {
    const double n = std::trunc((static_cast<double>(frames) - phi) / d);
    if (!(n >= 1)) return 0;
    const auto anzahl = static_cast<int64_t>(n);
    const double letzte = static_cast<double>(onset.size()) - 1.0;
    double s = 0;
    for (int64_t k = 0; k < anzahl; ++k) {
        const double lage = (phi + static_cast<double>(k) * d) / static_cast<double>(schritt);
        if (lage < 0 || lage >= letzte) continue;
        const auto i = static_cast<std::size_t>(lage);
        const double bruch = lage - static_cast<double>(i);
        s += onset[i] + (onset[i + 1] - onset[i]) * bruch;
    }
    return s / static_cast<double>(anzahl);
}

// Second-order section of the cookbook form (Q = 1/sqrt 2).
Biquad abschnitt(double f, bool hoch) {
    const double w = 2 * std::numbers::pi * f / static_cast<double>(SPlayerTitel::abtastrate);
    const double c = std::cos(w);
    const double alpha = std::sin(w) / std::numbers::sqrt2;
    const double a0 = 1 + alpha;
    const double b0 = (hoch ? (1 + c) : (1 - c)) / 2 / a0;
    return {b0, hoch ? -2 * b0 : 2 * b0, b0, -2 * c / a0, (1 - alpha) / a0};
}

constexpr int64_t anschlagSchritt = 32;
constexpr int64_t grobFaktor = 8; // the coarse curve has one value per 256 frames
constexpr double tempoTiefst = 60;
constexpr double tempoHoechst = 200;

// Onsets of the bass (35-120 Hz) and of the middle band (200 Hz-4 kHz), one
// value per 32 frames: the rise of each band's log energy over 5 ms. Kicks,
// snares and struck chords count alike whatever their level, cymbals hardly.
// Besides, the rise of the energy of the middle band's low end (200-500 Hz),
// where a snare's body sounds and a hi-hat hardly; it does not count in the
// sum.
struct Anschlaege {
    std::vector<float> summe, bass, mitte, koerper;
};

Anschlaege anschlaege(const SPlayerTitel& t) {
    const Biquad hp{0.9964800782142349, -1.9929601564284698, 0.9964800782142349, -1.9929477667775177,
                    0.9929725460794218};
    const Biquad lp{7.220308814671959e-05, 1.4440617629343918e-04, 7.220308814671959e-05, -1.9758219757450781,
                    0.976110788097665};
    Biquad bass[4] = {hp, hp, lp, lp};
    Biquad mitte[3] = {abschnitt(200, true), abschnitt(200, true), abschnitt(4000, false)};
    Biquad koerper[2] = {abschnitt(500, false), abschnitt(500, false)};
    const int64_t anzahl = t.frames / anschlagSchritt;
    const auto n = static_cast<std::size_t>(std::max<int64_t>(anzahl, 0));
    std::vector<double> energie[3] = {std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)};
    for (int64_t a = 0; a < anzahl; ++a) {
        double q0 = 0, q1 = 0, q2 = 0;
        for (int64_t i = a * anschlagSchritt; i < (a + 1) * anschlagSchritt; ++i) {
            const double x = (t.l[i] + t.r[i]) * 0.5f;
            double y = x, z = x;
            for (auto& s : bass)
                y = s.tick(y);
            for (auto& s : mitte)
                z = s.tick(z);
            double u = z;
            for (auto& s : koerper)
                u = s.tick(u);
            q0 += y * y;
            q1 += z * z;
            q2 += u * u;
        }
        energie[0][static_cast<std::size_t>(a)] = q0;
        energie[1][static_cast<std::size_t>(a)] = q1;
        energie[2][static_cast<std::size_t>(a)] = q2;
    }
    Anschlaege k{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f),
                 std::vector<float>(n, 0.0f)};
    constexpr int64_t w = 7;
    std::vector<float>* ziel[3] = {&k.bass, &k.mitte, &k.koerper};
    std::vector<double> summe(n + 1);
    for (int b = 0; b < 3; ++b) {
        double mittel = 0;
        for (double v : energie[b])
            mittel += v;
        mittel /= static_cast<double>(std::max<std::size_t>(n, 1));
        if (!(mittel > 1e-12)) continue;
        // A floor 60 dB under the band's mean keeps noise in quiet passages
        // out. The low end's rise is one of energy (over the band's mean), so
        // that it tells a loud body from the faint share of a hi-hat.
        for (std::size_t i = 0; i < n; ++i)
            summe[i + 1] = summe[i] + (b == 2 ? energie[b][i] / mittel : std::log(energie[b][i] + 1e-6 * mittel));
        for (int64_t a = w; a + w < anzahl; ++a) {
            const auto i = static_cast<std::size_t>(a);
            const double anstieg = ((summe[i + w] - summe[i]) - (summe[i] - summe[i - w])) / w;
            (*ziel[b])[i] = static_cast<float>(std::max(0.0, anstieg));
            if (b < 2) k.summe[i] += (*ziel[b])[i];
        }
    }
    return k;
}

// The largest onset around each 256 frames (±8 ms), for searching tempi on a
// grid that may be a few milliseconds off.
std::vector<float> grobKurve(const std::vector<float>& onset) {
    std::vector<float> grob(onset.size() / grobFaktor, 0.0f);
    for (std::size_t j = 0; j < grob.size(); ++j) {
        const std::size_t von = j * grobFaktor >= grobFaktor ? j * grobFaktor - grobFaktor / 2 - 4 : 0;
        const std::size_t bis = std::min(onset.size(), j * grobFaktor + grobFaktor + grobFaktor / 2 + 4);
        grob[j] = *std::max_element(onset.begin() + static_cast<std::ptrdiff_t>(von),
                                    onset.begin() + static_cast<std::ptrdiff_t>(bis));
    }
    return grob;
}

// The best grid near beat length d0 (within ±spanne, in steps of stufe) on a
// curve with one value per schritt frames: beat length, phase, mean onset.
struct Gitter {
    double d = 0, phi = 0, wert = -1;
};
Gitter besteGitter(const std::vector<float>& kurve, int64_t schritt, int64_t frames, double d0, double spanne,
                   double stufe) {
    Gitter beste;
    const int stufen = static_cast<int>(std::lround(spanne / stufe));
    for (int s = -stufen; s <= stufen; ++s) {
        const double d = d0 * (1 + s * stufe);
        for (double phi = 0; phi < d; phi += static_cast<double>(schritt)) {
            const double w = punkte(kurve, frames, d, phi, schritt);
            if (w > beste.wert) beste = {d, phi, w};
        }
    }
    return beste;
}

// How strongly every other beat of a grid carries attacks, per band: the
// mean onset of the weaker half of the beats over the stronger half's.
struct Wechsel {
    double bass, mitte, koerper;
};
Wechsel wechsel(const Anschlaege& grob, int64_t frames, const Gitter& g) {
    constexpr int64_t schritt = anschlagSchritt * grobFaktor;
    double stark = g.phi, schwach = g.phi + g.d;
    if (punkte(grob.summe, frames, 2 * g.d, schwach, schritt) >
        punkte(grob.summe, frames, 2 * g.d, stark, schritt))
        std::swap(stark, schwach);
    const auto verhaeltnis = [&](const std::vector<float>& band) {
        const double s = punkte(band, frames, 2 * g.d, stark, schritt);
        return s > 0 ? punkte(band, frames, 2 * g.d, schwach, schritt) / s : 0.0;
    };
    return {verhaeltnis(grob.bass), verhaeltnis(grob.mitte), verhaeltnis(grob.koerper)};
}

// The tempo over the whole track, starting from the tracker's median m. The
// tracker hears 70-180 BPM with a preference near 130, so over a whole track
// a relative of m may fit far better, and a song of 190 is heard at 95.
// In dance and rock music every other beat of the true beat level carries a
// kick or a snare (four on the floor, backbeat); a level whose every other
// beat holds neither is a subdivision. So:
// - a relative at 3/4, 4/3, 2/3 or 3/2 of m replaces it when its grid scores
//   clearly higher (1.3 times), one at 5/4 or 4/5 when it scores 1.05 times;
// - the tempo is halved when its every other beat carries neither much bass
//   (under 0.6 of the others) nor much middle band (under 0.75): a kick on
//   some off-beats of a breakbeat does not make them beats;
// - else it is doubled when the doubled grid's every other beat carries
//   attacks as strong as the others (0.95) in both bands, as in metal with
//   kicks and guitars on every beat (strummed eighths of a slow song reach
//   about 0.9 in one band), or when its weaker half holds the kicks (bass
//   0.75 of the stronger half and clearly above the middle band) while the
//   stronger half holds the snares: kick and snare taking turns, a backbeat
//   at the doubled tempo. The same turns the other way round double as well:
//   the stronger half holds the kicks, the weaker half hardly any bass
//   (under 0.5) but nearly as much middle band (0.9) and a body at its low
//   end (0.7 of the stronger half's rise of energy there), the snares. An
//   off-beat hi-hat has attacks in the middle band too, but hardly any body
//   (under 0.05), so it does not double; and fast metal doubles, whose every
//   beat carries kick, guitar and the snare's body alike;
// all within 60-200 BPM. Between these the tracker's choice stands. The
// thresholds come from drum patterns of four styles and eight charted songs
// (bench/player/TempoBench.cpp).
// Returns the beat length in frames, fitted on the coarse curve.
double tempoWahl(const Anschlaege& k, int64_t frames, double m) {
    const Anschlaege grob{grobKurve(k.summe), grobKurve(k.bass), grobKurve(k.mitte), grobKurve(k.koerper)};
    const auto suche = [&](double u) {
        return besteGitter(grob.summe, anschlagSchritt * grobFaktor, frames, framesProMinute / u, 0.015,
                           0.0002);
    };
    auto g = suche(m);
    double u = m;
    double besterWert = 1.3 * g.wert;
    for (double r : {0.75, 4.0 / 3.0, 2.0 / 3.0, 1.5}) {
        if (m * r < tempoTiefst || m * r > tempoHoechst) continue;
        const auto h = suche(m * r);
        if (h.wert > besterWert) {
            besterWert = h.wert;
            g = h;
            u = m * r;
        }
    }
    // A grid at 4/5 or 5/4 of the true beat meets it only every fourth or
    // fifth beat and scores far lower (under 0.85 of it in the drum patterns,
    // at most level in the charted songs); so where one of these scores
    // clearly higher than m, m was the wrong one.
    if (u == m)
        for (double r : {1.25, 0.8}) {
            if (m * r < tempoTiefst || m * r > tempoHoechst) continue;
            const auto h = suche(m * r);
            if (h.wert > 1.05 * g.wert) {
                g = h;
                u = m * r;
                break;
            }
        }
    const auto w = wechsel(grob, frames, g);
    if (u / 2 >= tempoTiefst && w.bass < 0.6 && w.mitte < 0.75) return suche(u / 2).d;
    if (2 * u <= tempoHoechst) {
        const auto h = suche(2 * u);
        const auto w2 = wechsel(grob, frames, h);
        const bool dicht = std::min(w2.bass, w2.mitte) >= 0.95;
        // Fast metal: kick, guitar and the snare's body on nearly every beat
        // of the doubled grid (over 0.75, 0.8 and 0.9 of the stronger half);
        // a slow song's strummed eighths lack the body on the off-beats.
        const bool vollerSchlag = w2.bass >= 0.75 && w2.mitte >= 0.8 && w2.koerper >= 0.9;
        const bool kickImWechsel = w2.bass >= 0.75 && w2.bass >= w2.mitte + 0.2;
        const bool snareImWechsel = w2.bass < 0.5 && w2.mitte >= 0.9 && w2.koerper >= 0.7;
        if (dicht || vollerSchlag || kickImWechsel || snareImWechsel) return h.d;
    }
    return g.d;
}

constexpr int64_t angriffSchritt = 32;
constexpr int64_t angriffFenster = 4; // steps on each side of the rise

// The rise of the energy of the differentiated signal at the start of every
// step of 32 frames: the energy of the 4 steps after minus that of the 4
// before, where positive.
std::vector<double> angriffe(const SPlayerTitel& t) {
    const int64_t anzahl = t.frames / angriffSchritt;
    std::vector<double> summe(static_cast<std::size_t>(std::max<int64_t>(anzahl, 0)) + 1, 0.0);
    for (int64_t n = 0; n < anzahl; ++n) {
        double e = 0;
        for (int64_t i = std::max<int64_t>(n * angriffSchritt, 1); i < (n + 1) * angriffSchritt; ++i) {
            const double dl = static_cast<double>(t.l[i]) - t.l[i - 1];
            const double dr = static_cast<double>(t.r[i]) - t.r[i - 1];
            e += dl * dl + dr * dr;
        }
        summe[static_cast<std::size_t>(n) + 1] = summe[static_cast<std::size_t>(n)] + e;
    }
    std::vector<double> anstieg(static_cast<std::size_t>(std::max<int64_t>(anzahl, 0)), 0.0);
    for (int64_t n = angriffFenster; n + angriffFenster <= anzahl; ++n) {
        const auto i = static_cast<std::size_t>(n);
        anstieg[i] = std::max(0.0, (summe[i + angriffFenster] - summe[i]) - (summe[i] - summe[i - angriffFenster]));
    }
    return anstieg;
}

// The bass band's onsets lag the beat: its filters delay the signal, and a
// kick's bass energy builds up over tens of milliseconds after its attack. So
// the grid found on them is moved onto the broadband attacks around its
// beats: the rise of the energy of the differentiated signal (which weighs
// an attack's click over a swelling bass), summed over every beat at each
// offset up to a quarter beat either way, peaks where the attacks are. Without a clear peak
// the grid stays.
double phaseAufAnschlaege(const std::vector<double>& angriff, int64_t frames, double p, double a) {
    constexpr int64_t schritt = angriffSchritt;
    const auto anzahl = static_cast<int64_t>(angriff.size());
    if (anzahl < 4 * angriffFenster || !(p > 8 * schritt)) return a;
    auto anstieg = [&](int64_t n) { return n >= 0 && n < anzahl ? angriff[static_cast<std::size_t>(n)] : 0.0; };
    const auto weite = static_cast<int64_t>(p / 4 / schritt) - 1;
    std::vector<double> wert;
    for (int64_t d = -weite; d <= weite; ++d) {
        double s = 0;
        for (double lage = a; lage < static_cast<double>(frames); lage += p)
            s += anstieg(static_cast<int64_t>(std::llround(lage / schritt)) + d);
        wert.push_back(s);
    }
    const auto spitze = std::max_element(wert.begin(), wert.end());
    double mittel = 0;
    for (double w : wert)
        mittel += w;
    mittel /= static_cast<double>(wert.size());
    if (!(*spitze > 3 * mittel)) return a;
    const auto i = spitze - wert.begin();
    double feiner = 0;
    if (i > 0 && i + 1 < static_cast<std::ptrdiff_t>(wert.size())) {
        const double n = wert[i - 1] - 2 * wert[i] + wert[i + 1];
        if (n < 0) feiner = std::clamp(0.5 * (wert[i - 1] - wert[i + 1]) / n, -0.5, 0.5);
    }
    double neu = a + (static_cast<double>(i - weite) + feiner) * schritt;
    neu = std::fmod(neu, p);
    if (neu < 0) neu += p;
    return neu;
}

constexpr int64_t huellSchritt = 16;
constexpr int64_t onsetFenster = 22;

// Onsets of the bass band (35-120 Hz) at a sixteenth of the sample rate: the
// rise of its energy, so loud kicks weigh most. The grid's phase is found on
// these.
std::vector<float> bassOnsets(const SPlayerTitel& t) {
    Biquad hp{0.9964800782142349, -1.9929601564284698, 0.9964800782142349, -1.9929477667775177,
              0.9929725460794218};
    Biquad lp{7.220308814671959e-05, 1.4440617629343918e-04, 7.220308814671959e-05, -1.9758219757450781,
              0.976110788097665};
    Biquad stufen[4] = {hp, hp, lp, lp};
    const int64_t anzahl = t.frames / huellSchritt;
    std::vector<double> summe(static_cast<std::size_t>(anzahl) + 1, 0.0);
    for (int64_t a = 0; a < anzahl; ++a) {
        double q = 0;
        for (int64_t i = a * huellSchritt; i < (a + 1) * huellSchritt; ++i) {
            double y = (t.l[i] + t.r[i]) * 0.5f;
            for (auto& s : stufen)
                y = s.tick(y);
            q += y * y;
        }
        summe[static_cast<std::size_t>(a) + 1] = summe[static_cast<std::size_t>(a)] + q / huellSchritt;
    }
    std::vector<float> onset(static_cast<std::size_t>(anzahl), 0.0f);
    for (int64_t a = onsetFenster; a < anzahl - onsetFenster; ++a) {
        const auto i = static_cast<std::size_t>(a);
        const double nach = summe[i + onsetFenster] - summe[i];
        const double vor = summe[i] - summe[i - onsetFenster];
        onset[i] = static_cast<float>(std::max(0.0, nach - vor) / onsetFenster);
    }
    return onset;
}

struct Anpassung {
    double periode, anker;
    double besteGrob, schnittGrob; // the coarse search's best score and its beat length's mean score
};

// The beat length that best fits the attacks of the whole track: a line
// through the strongest onset within 15 ms of every beat of the grid (d, phi),
// each weighted by its height. The grid searches step in beat lengths that
// still let a five-minute grid drift by several milliseconds; this does not.
double ausgleichen(const std::vector<float>& onset, double d, double phi) {
    constexpr int64_t weite = 20; // steps of 32 frames on each side
    double sw = 0, sk = 0, st = 0, skk = 0, skt = 0;
    for (int64_t k = 0;; ++k) {
        const double mitte = (phi + static_cast<double>(k) * d) / anschlagSchritt;
        if (mitte >= static_cast<double>(onset.size()) - weite - 1) break;
        const auto m = static_cast<int64_t>(std::llround(mitte));
        if (m - weite < 1) continue;
        int64_t spitze = m;
        for (int64_t i = m - weite; i <= m + weite; ++i)
            if (onset[static_cast<std::size_t>(i)] > onset[static_cast<std::size_t>(spitze)]) spitze = i;
        const double w = onset[static_cast<std::size_t>(spitze)];
        if (!(w > 0)) continue;
        const double zeit = static_cast<double>(spitze * anschlagSchritt);
        const auto kk = static_cast<double>(k);
        sw += w;
        sk += w * kk;
        st += w * zeit;
        skk += w * kk * kk;
        skt += w * kk * zeit;
    }
    const double nenner = sw * skk - sk * sk;
    if (!(nenner > 0)) return d;
    const double steigung = (sw * skt - sk * st) / nenner;
    // Only a correction within the fine search's reach is taken.
    return std::fabs(steigung / d - 1) < 0.0003 ? steigung : d;
}

// The beat length once more on the broadband attacks: the square root of
// each attack's rise over the mean (so loud hits count more, but a few of
// them do not outweigh the rest), spread over ±6 ms, summed on every beat of
// the grid for beat lengths within ±0.02 % of d and phases within ±16 ms of
// phi. The onset curve of the searches rises over 5 ms and is broad for
// that; on dense music with stretches of weak beats its best grid can drift
// by 10 ms over a few minutes against the attacks.
double laengeAufAngriffen(const std::vector<double>& angriff, int64_t frames, double d, double phi) {
    const std::size_t n = angriff.size();
    if (n < 64) return d;
    double mittel = 0;
    for (double a : angriff)
        mittel += a;
    mittel /= static_cast<double>(n);
    if (!(mittel > 0)) return d;
    // Twice a box of 9 steps: a triangle of ±8 steps.
    std::vector<float> kurve(n, 0.0f), zwischen(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i)
        kurve[i] = static_cast<float>(std::sqrt(angriff[i] / mittel));
    constexpr std::size_t r = 4;
    for (int durchgang = 0; durchgang < 2; ++durchgang) {
        double s = 0;
        for (std::size_t i = 0; i < n; ++i) {
            s += kurve[i];
            if (i >= 2 * r + 1) s -= kurve[i - 2 * r - 1];
            if (i >= r) zwischen[i - r] = static_cast<float>(s / (2 * r + 1));
        }
        std::swap(kurve, zwischen);
    }
    // Each stretch of 16 beats counts by how clearly its attacks gather on
    // the grid: the peak of its beats' summed curve within ±16 ms over the
    // mean there. Stretches of loose or dense playing hardly count.
    const auto wert = [&](double lage) {
        const double x = lage / angriffSchritt;
        if (x < 0 || x >= static_cast<double>(n) - 1) return 0.0;
        const auto i = static_cast<std::size_t>(x);
        return kurve[i] + (kurve[i + 1] - kurve[i]) * (x - static_cast<double>(i));
    };
    constexpr int64_t strecke = 16;
    constexpr int weite = 22; // steps on each side
    std::vector<double> gewicht;
    for (int64_t k0 = 0; phi + static_cast<double>(k0) * d < static_cast<double>(frames); k0 += strecke) {
        double profil[2 * weite + 1] = {};
        for (int64_t k = k0; k < k0 + strecke; ++k)
            for (int o = -weite; o <= weite; ++o)
                profil[o + weite] += wert(phi + static_cast<double>(k) * d + o * angriffSchritt);
        double spitze = 0, summe = 0;
        for (double v : profil) {
            spitze = std::max(spitze, v);
            summe += v;
        }
        const double klar = summe > 0 ? spitze / (summe / (2 * weite + 1)) : 1.0;
        gewicht.push_back(std::pow(std::max(0.0, klar - 1), 2));
    }
    double beste = -1, besteD = d;
    for (int i = -40; i <= 40; ++i) {
        const double laenge = d * (1 + i * 0.000005);
        for (double lage = phi - 704; lage <= phi + 704; lage += 8) {
            double w = 0;
            for (std::size_t s = 0; s < gewicht.size(); ++s) {
                if (!(gewicht[s] > 0)) continue;
                double teil = 0;
                for (int64_t k = static_cast<int64_t>(s) * strecke; k < static_cast<int64_t>(s + 1) * strecke; ++k)
                    teil += wert(lage + static_cast<double>(k) * laenge);
                w += gewicht[s] * teil;
            }
            if (w > beste) {
                beste = w;
                besteD = laenge;
            }
        }
    }
    return besteD;
}

// The grid over the whole track near beat length p0: coarse and fine search
// of beat length and phase on the onset curve, then the phase onto the attacks.
// The grid over the whole track near beat length p0: beat length from a
// coarse and a fine search on the onset curve, phase on the bass onsets at
// that length, then onto the attacks.
Anpassung gitterAnpassen(const SPlayerTitel& t, const std::vector<float>& onset, double p0) {
    const auto punkteBei = [&](double d, double phi) {
        return punkte(onset, t.frames, d, phi, anschlagSchritt);
    };

    // Coarse: beat lengths within ±0.35 %, phases every 32 frames.
    double besteGrob = -1, besteD = p0, bestePhase = 0, summeBeste = 0;
    int64_t phasenBeste = 0;
    for (int i = 0; i < 36; ++i) {
        const double f = -0.0035 + 0.0002 * i;
        const double d = (1 + f) * p0;
        double dBeste = -1, dPhase = 0, dSumme = 0;
        int64_t dAnzahl = 0;
        for (double phi = 0; phi < d; phi += 32) {
            const double s = punkteBei(d, phi);
            if (s > dBeste) {
                dBeste = s;
                dPhase = phi;
            }
            dSumme += s;
            ++dAnzahl;
        }
        if (dBeste > besteGrob) {
            besteGrob = dBeste;
            besteD = d;
            bestePhase = dPhase;
            summeBeste = dSumme;
            phasenBeste = dAnzahl;
        }
    }

    // Fine: ±0.03 % around it, phase offsets in steps of 4 frames.
    double besteFein = -1, p = besteD, feinPhase = bestePhase;
    for (int i = 0; i < 31; ++i) {
        const double g = -0.0003 + 0.00002 * i;
        const double d = (1 + g) * besteD;
        for (int k = 0; k < 331; ++k) {
            const double s = punkteBei(d, bestePhase - 661.5 + 4.0 * k);
            if (s > besteFein) {
                besteFein = s;
                p = d;
                feinPhase = bestePhase - 661.5 + 4.0 * k;
            }
        }
    }
    p = ausgleichen(onset, p, feinPhase);
    const auto angriff = angriffe(t);
    p = laengeAufAngriffen(angriff, t.frames, p, feinPhase);

    // Phase on the bass onsets every 4 frames, then sub-frame from a parabola
    // through three scores.
    const auto bass = bassOnsets(t);
    const auto bassBei = [&](double phi) { return punkte(bass, t.frames, p, phi, huellSchritt); };
    double a = 0, besteBass = -1;
    for (double phi = 0; phi < p; phi += 4) {
        const double s = bassBei(phi);
        if (s > besteBass) {
            besteBass = s;
            a = phi;
        }
    }
    const double sMinus = bassBei(a - 3);
    const double sNull = bassBei(a);
    const double sPlus = bassBei(a + 3);
    const double nenner = sMinus - 2 * sNull + sPlus;
    if (nenner < -1e-12) a += 3 * std::clamp(0.5 * (sMinus - sPlus) / nenner, -1.0, 1.0);
    a = std::fmod(a, p);
    if (a < 0) a += p;
    if (a >= p) a -= p;
    return {p, phaseAufAnschlaege(angriff, t.frames, p, a), besteGrob,
            phasenBeste > 0 ? summeBeste / static_cast<double>(phasenBeste) : 0};
}

void rasterVerfeinern(SPlayerTitel& t, const std::vector<Probe>& alle, const std::vector<Probe>& gute) {
    std::vector<double> tempi;
    for (const auto& p : gute)
        tempi.push_back(p.tempo);
    const double m = median(tempi);
    int64_t stimmig = 0;
    for (const auto& p : gute)
        if (std::fabs(p.tempo / m - 1) < 0.03) ++stimmig;

    const auto k = anschlaege(t);
    const auto g = gitterAnpassen(t, k.summe, tempoWahl(k, t.frames, m));
    t.periode = g.periode;
    t.anker = g.anker;
    t.bpm = framesProMinute / g.periode;

    double mittelSicher = 0;
    for (const auto& q : alle)
        mittelSicher += q.sicherheit;
    mittelSicher /= static_cast<double>(alle.size());
    const double c1 = static_cast<double>(stimmig) / static_cast<double>(gute.size());
    const double c2 = std::min(mittelSicher / 0.7, 1.0);
    const double c3 = std::clamp(g.schnittGrob > 0 ? g.besteGrob / g.schnittGrob - 1.2 : -0.2, 0.0, 1.0);
    t.sicherheit = static_cast<float>(std::clamp(0.2 * c1 + 0.45 * c2 + 0.35 * c3, 0.0, 1.0));
}

void raster(SPlayerTitel& t) {
    if (t.frames <= mindestFramesRaster) return;
    const auto alle = trackerProben(t);
    std::vector<Probe> gute;
    for (const auto& p : alle)
        if (p.sicherheit >= 0.5f) gute.push_back(p);
    if (gute.size() >= 6) {
        rasterVerfeinern(t, alle, gute);
        return;
    }
    if (alle.size() < 4) return;
    std::vector<double> tempi;
    double mittelSicher = 0;
    for (const auto& p : alle) {
        tempi.push_back(p.tempo);
        mittelSicher += p.sicherheit;
    }
    // An unsure tracker's median is fitted over the whole track as well, but
    // the grid keeps its low confidence.
    const auto k = anschlaege(t);
    const auto g = gitterAnpassen(t, k.summe, tempoWahl(k, t.frames, median(tempi)));
    t.periode = g.periode;
    t.anker = g.anker;
    t.bpm = framesProMinute / g.periode;
    t.sicherheit = static_cast<float>(std::min(mittelSicher / static_cast<double>(alle.size()), 0.3));
}

void einstiegUndEnde(SPlayerTitel& t) {
    const int64_t n = t.schlagAnzahl() - 1;
    if (n <= 7) return;
    std::vector<float> pegel(static_cast<std::size_t>(n), 0.0f);
    const int64_t j = std::max<int64_t>(1, static_cast<int64_t>(t.periode));
    for (int64_t b = 0; b < n; ++b) {
        const auto h = static_cast<int64_t>(t.anker + static_cast<double>(b) * t.periode);
        if (h < 0 || h + j > t.frames) continue;
        double s = 0;
        for (int64_t i = h; i < h + j; ++i)
            s += static_cast<double>(t.l[i]) * t.l[i] + static_cast<double>(t.r[i]) * t.r[i];
        pegel[static_cast<std::size_t>(b)] =
            static_cast<float>(std::sqrt(s / (2.0 * static_cast<double>(j))));
    }
    std::vector<float> sortiert = pegel;
    std::sort(sortiert.begin(), sortiert.end());
    const float m = sortiert[static_cast<std::size_t>(n / 2)];
    if (m <= 1e-5f) return;

    int64_t einstieg = 0;
    for (int64_t k = 0; k <= n - 4; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (pegel[i] >= 0.6f * m && pegel[i + 1] >= 0.6f * m && pegel[i + 2] >= 0.6f * m) {
            einstieg = k;
            break;
        }
    }
    t.einstiegSchlag = einstieg / 4 * 4;

    int64_t endSchlag = 1;
    for (int64_t k = n - 1; k >= 1; --k)
        if (pegel[static_cast<std::size_t>(k)] >= 0.15f * m) {
            endSchlag = k + 1;
            break;
        }
    t.musikEnde =
        std::min(t.frames, static_cast<int64_t>(static_cast<double>(endSchlag) * t.periode + t.anker));
}

} // namespace

void SPlayerAnalyse::analysiere(SPlayerTitel& t) {
    welle(t);
    t.pegelFaktor = pegelFaktor(t);

    t.anker = 0;
    t.periode = 0;
    t.bpm = 0;
    t.sicherheit = 0;
    t.einstiegSchlag = 0;
    t.musikEnde = t.frames;
    raster(t);

    if (t.periode > 0 && t.bpm > 0) {
        einstiegUndEnde(t);
        SPlayerStruktur::analysiere(t);
    }

    const auto tonart = SPlayerTonart::erkenne(t.l, t.r, t.frames, SPlayerTitel::abtastrate);
    t.tonart = tonart.tonart;
    t.tonartSicher = tonart.sicher;
    t.analysiert = true;
}

SPlayerErgebnis<std::shared_ptr<SPlayerTitel>>
SPlayerAnalyse::ladeUndAnalysiere(const std::filesystem::path& url) {
    auto titel = lade(url, maxSekunden);
    if (titel) analysiere(**titel);
    return titel;
}
