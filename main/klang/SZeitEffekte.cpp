/*
 * Builds echo, reverb, modulated delays, level and pan movement and pitch shift from delay lines
 * and slow oscillators, on stereo blocks in place. Positions, phases and filter states live in
 * members and carry over from one prozess call to the next, so blocks have to arrive in order. The
 * hall and the chorus cut a block into pieces of at most stueck_ samples, bounded by the line
 * lengths, which lets them handle a line's reads and writes for a whole piece at once, four
 * samples at a time. The others go sample by sample.
 */
#include "main/klang/SZeitEffekte.h"

#include "main/klang/SVier.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

constexpr float zweiPi = 6.283185f;
constexpr float pi = 3.14159265f;
// Added to what enters a delay line so that a fading tail settles here, far above the smallest
// normal float (about 1.2e-38), and does not slow the arithmetic with denormals.
constexpr float klein = 1e-18f;

void weiter(float& phase, float rate, float fs) noexcept {
    // One subtraction is enough while a step stays below a full turn; with parameters up to 1 the
    // rates passed here reach about 12 Hz at most.
    phase += zweiPi * rate / fs;
    if (phase > zweiPi) phase -= zweiPi;
}

} // namespace

// --- SEcho ---

SEcho::SEcho(float fs) : SEffekt(fs), laenge(static_cast<int>(fs * 1.2f) + 4), dl(laenge), dr(laenge) {}

void SEcho::aktualisiere() noexcept {
    dl1.k = dr1.k = SFilter::tiefpass(1500.0f + 12000.0f * (1.0f - p_[2]), 0.707f, fs_);
}

int SEcho::verzoegerung() const noexcept {
    const int d = static_cast<int>(fs_ * (0.02f + 0.98f * p_[0]));
    return std::clamp(d, 1, laenge - 2);
}

void SEcho::prozess(float* l, float* r, int n) noexcept {
    const int d = verzoegerung();
    // Capped below 1 so that the crossed loop dies away.
    const float g = std::min(0.92f * p_[1], 0.92f);
    const float t = p_[3];
    // The damping filters' states held locally for the block: the lines
    // cannot alias them, so they stay in registers.
    SBiquad fl = dl1, fr = dr1;
    int j = pos;
    for (int i = 0; i < n; ++i) {
        const int k = j >= d ? j - d : j - d + laenge; // 1 <= d < laenge: no division per sample
        const float a = dl[k];
        const float b = dr[k];
        // Each line takes the other's delayed sample, so repeats change sides; a and b are both
        // read before either line is written.
        dl[j] = g * fl.tick(b) + l[i] + klein;
        dr[j] = g * fr.tick(a) + r[i] + klein;
        j = j + 1 == laenge ? 0 : j + 1;
        l[i] += a * t;
        r[i] += b * t;
    }
    pos = j;
    dl1 = fl;
    dr1 = fr;
}

// --- SHall ---

SHall::SHall(float fs) : SEffekt(fs) {
    // Scales the line lengths, counted at 44.1 kHz, so that the delays keep their duration: at 48
    // kHz 1116 becomes 1214 and 225 becomes 244.
    const double s = static_cast<double>(fs) / 44100.0;
    constexpr std::array<int, 8> kamm{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    constexpr std::array<int, 4> allpass{556, 441, 341, 225};
    for (std::size_t i = 0; i < 8; ++i)
        kammLaengen[i] = std::max(1, static_cast<int>(kamm[i] * s));
    for (std::size_t i = 0; i < 4; ++i)
        allpassLaengen[i] = std::max(1, static_cast<int>(allpass[i] * s));
    baue(links_, kammLaengen, allpassLaengen, 0);
    // 23 samples more in each line of the right side make the two sides ring differently from the
    // same input.
    baue(rechts_, kammLaengen, allpassLaengen, 23);
    // A piece may not be longer than the shortest line, or it would come back round to slots it
    // has read but not yet rewritten. The right side's lines are longer, so the left lengths
    // decide.
    stueck_ = std::min({stueckMax, allpassLaengen[3], allpassLaengen[2], kammLaengen[0]});
}

void SHall::baue(Seite& s, const std::array<int, 8>& k, const std::array<int, 4>& a, int extra) {
    for (std::size_t i = 0; i < 8; ++i) {
        s.laenge[i] = k[i] + extra;
        s.kamm[i].reset(new float[static_cast<std::size_t>(s.laenge[i])]());
    }
    for (std::size_t i = 0; i < 4; ++i) {
        s.apLaenge[i] = a[i] + extra;
        s.ap[i].reset(new float[static_cast<std::size_t>(s.apLaenge[i])]());
    }
}

namespace {

using vier::I4;
using vier::lade;
using vier::lege;
using vier::V4;

// Turns rows into columns and is its own inverse, which is how vierSchritte gets back to its rows.
void transponiere(V4& a, V4& b, V4& c, V4& d) noexcept {
#if defined(__SSE__)
    __m128 w = a, x = b, y = c, z = d;
    _MM_TRANSPOSE4_PS(w, x, y, z);
    a = w;
    b = x;
    c = y;
    d = z;
#else
    const V4 p{a[0], b[0], c[0], d[0]}, q{a[1], b[1], c[1], d[1]}, s{a[2], b[2], c[2], d[2]},
        t{a[3], b[3], c[3], d[3]};
    a = p;
    b = q;
    c = s;
    d = t;
#endif
}

// m samples of a ring of length n from position p into z, or back.
void ausRing(const float* ring, int n, int p, float* z, int m) noexcept {
    const int erst = std::min(m, n - p);
    std::memcpy(z, ring + p, sizeof(float) * static_cast<std::size_t>(erst));
    std::memcpy(z + erst, ring, sizeof(float) * static_cast<std::size_t>(m - erst));
}

void inRing(float* ring, int n, int p, const float* q, int m) noexcept {
    const int erst = std::min(m, n - p);
    std::memcpy(ring + p, q, sizeof(float) * static_cast<std::size_t>(erst));
    std::memcpy(ring, q + erst, sizeof(float) * static_cast<std::size_t>(m - erst));
}

// One allpass over k contiguous samples of its line, x in place.
void allpass(float* line, float* x, int k) noexcept {
    int t = 0;
    // Each sample uses only its own slot of the line, filled in an earlier piece, so four can go
    // at once. A stored 0.4 and an input of 1 leave 1.2 in the line and -0.6 in x.
    for (; t + 4 <= k; t += 4) {
        const V4 b = lade(line + t);
        const V4 e = lade(x + t);
        lege(line + t, e + 0.5f * b);
        lege(x + t, b - e);
    }
    for (; t < k; ++t) {
        const float b = line[t];
        line[t] = x[t] + 0.5f * b;
        x[t] = b - x[t];
    }
}

// Four samples of four combs' damping filters: the rows transposed into one
// register per sample, the recursion, the values to write back transposed
// back into the rows.
[[gnu::always_inline]] inline void vierSchritte(float* z0, float* z1, float* z2, float* z3, V4& f,
                                                const float* in, int t, float a, float dm,
                                                float fb) noexcept {
    // z0 to z3 are indexed by t, while `in` must already point to sample t. After the
    // transposition s0 holds sample t of all four combs, s1 sample t + 1.
    V4 s0 = lade(z0 + t), s1 = lade(z1 + t), s2 = lade(z2 + t), s3 = lade(z3 + t);
    transponiere(s0, s1, s2, s3);
    V4 h = f;
    h = s0 * a + h * dm;
    s0 = in[0] + h * fb + klein;
    // Each step needs h of the sample before, so this chain has to run in time order; only the
    // combs go side by side.
    h = s1 * a + h * dm;
    s1 = in[1] + h * fb + klein;
    h = s2 * a + h * dm;
    s2 = in[2] + h * fb + klein;
    h = s3 * a + h * dm;
    s3 = in[3] + h * fb + klein;
    f = h;
    transponiere(s0, s1, s2, s3);
    lege(z0 + t, s0);
    lege(z1 + t, s1);
    lege(z2 + t, s2);
    lege(z3 + t, s3);
}

} // namespace

void SHall::stueck(Seite& li, Seite& re, const float* in, float* outL, float* outR, int m, float fb,
                   float dm) noexcept {
    // What the combs of both sides read in this piece, later what they write back.
    alignas(16) float y[16][stueckMax];
    Seite* seiten[2] = {&li, &re};
    float* summen[2] = {outL, outR};
    // The sums have to be taken first, because the filter loop below overwrites y with the values
    // to write back. The positions stay put until then, since reading and writing use the same
    // slots: that makes a comb's delay its full length.
    for (std::size_t k = 0; k < 2; ++k) {
        Seite& s = *seiten[k];
        for (std::size_t c = 0; c < 8; ++c)
            ausRing(s.kamm[c].get(), s.laenge[c], s.pos[c], y[8 * k + c], m);

        // The combs' sum, added in the same order as one sample at a time.
        float* out = summen[k];
        const float(*yk)[stueckMax] = y + 8 * k;
        int t = 0;
        for (; t + 4 <= m; t += 4) {
            V4 o = 0.0f + lade(yk[0] + t);
            for (std::size_t c = 1; c < 8; ++c)
                o += lade(yk[c] + t);
            lege(out + t, o);
        }
        for (; t < m; ++t) {
            float o = 0.0f + yk[0][t];
            for (std::size_t c = 1; c < 8; ++c)
                o += yk[c][t];
            out[t] = o;
        }
    }

    // The damping filters, four combs to a register and all four registers
    // in one loop, so that their recursions overlap: filter = y (1 - dm) +
    // filter dm, written back: in + filter fb.
    const float a = 1.0f - dm;
    V4 f[4];
    for (std::size_t g = 0; g < 4; ++g) {
        const auto& fs = seiten[g / 2]->filter;
        const std::size_t c = 4 * (g % 2);
        f[g] = V4{fs[c], fs[c + 1], fs[c + 2], fs[c + 3]};
    }
    V4 f0 = f[0], f1 = f[1], f2 = f[2], f3 = f[3];
    int t = 0;
    for (; t + 4 <= m; t += 4) {
        vierSchritte(y[0], y[1], y[2], y[3], f0, in + t, t, a, dm, fb);
        vierSchritte(y[4], y[5], y[6], y[7], f1, in + t, t, a, dm, fb);
        vierSchritte(y[8], y[9], y[10], y[11], f2, in + t, t, a, dm, fb);
        vierSchritte(y[12], y[13], y[14], y[15], f3, in + t, t, a, dm, fb);
    }
    f[0] = f0;
    f[1] = f1;
    f[2] = f2;
    f[3] = f3;
    // Up to three samples remain; each register is filled with one sample of four combs, so no
    // transposition is needed.
    for (; t < m; ++t) {
        for (std::size_t g = 0; g < 4; ++g) {
            float* z0 = y[4 * g];
            float* z1 = y[4 * g + 1];
            float* z2 = y[4 * g + 2];
            float* z3 = y[4 * g + 3];
            const V4 v{z0[t], z1[t], z2[t], z3[t]};
            f[g] = v * a + f[g] * dm;
            const V4 w = in[t] + f[g] * fb + klein;
            z0[t] = w[0];
            z1[t] = w[1];
            z2[t] = w[2];
            z3[t] = w[3];
        }
    }

    for (std::size_t k = 0; k < 2; ++k) {
        Seite& s = *seiten[k];
        for (std::size_t c = 0; c < 4; ++c) {
            s.filter[c] = f[2 * k][c];
            s.filter[4 + c] = f[2 * k + 1][c];
        }
        for (std::size_t c = 0; c < 8; ++c) {
            inRing(s.kamm[c].get(), s.laenge[c], s.pos[c], y[8 * k + c], m);
            s.pos[c] += m;
            if (s.pos[c] >= s.laenge[c]) s.pos[c] -= s.laenge[c];
        }

        // The allpasses in series, each over the whole piece.
        float* out = summen[k];
        for (std::size_t j = 0; j < 4; ++j) {
            float* line = s.ap[j].get();
            const int n = s.apLaenge[j];
            int& p = s.apPos[j];
            // A piece that crosses the end of the line is handled in two runs; otherwise the
            // second is empty.
            const int erst = std::min(m, n - p);
            allpass(line + p, out, erst);
            allpass(line, out + erst, m - erst);
            p += m;
            if (p >= n) p -= n;
        }
    }
}

void SHall::prozess(float* l, float* r, int n) noexcept {
    // The damping filter passes a constant unchanged, so fb alone sets the loop gain there: 0.7 to
    // 0.98, below 1, and the combs decay.
    const float fb = 0.7f + 0.28f * p_[0];
    const float dm = 0.1f + 0.8f * p_[1];
    // At p_[2] 1 each side hears its own tail alone (1 and 0); at 0 both get the same
    // half-and-half sum.
    const float wet1 = 0.5f + 0.5f * p_[2];
    const float wet2 = 0.5f - 0.5f * p_[2];
    const float pegel = p_[3] * 3.0f;
    alignas(16) float in[stueckMax], outL[stueckMax], outR[stueckMax];
    for (int a = 0; a < n; a += stueck_) {
        const int m = std::min(stueck_, n - a);
        float* pl = l + a;
        float* pr = r + a;
        for (int t = 0; t < m; ++t)
            in[t] = (pl[t] + pr[t]) * 0.015f;
        stueck(links_, rechts_, in, outL, outR, m, fb, dm);
        for (int t = 0; t < m; ++t) {
            pl[t] += (wet1 * outL[t] + wet2 * outR[t]) * pegel;
            pr[t] += (wet1 * outR[t] + wet2 * outL[t]) * pegel;
        }
    }
}

// --- SChorus ---

namespace {

// Longest delay of the chorus in seconds: its base 18 ms plus a sweep of 8 ms.
constexpr float chorusWeiteste = 0.026f;

// sin(x) for 0 <= x < 4 pi, four at a time: reduced by multiples of pi in
// two parts, then an odd polynomial on [-pi/2, pi/2].
void sinusInPlatz(float* x, int m) noexcept {
    constexpr float einDurchPi = 0.318309886f;
    constexpr float piHoch = 3.140625f; // exact in a float, and times k < 8 too
    constexpr float piTief = 9.67653589793e-4f;
    // Fitted for the smallest largest error; about 1.2e-7 in floats.
    constexpr float c3 = -1.666665673e-1f, c5 = 8.333017118e-3f, c7 = -1.980661473e-4f, c9 = 2.600054813e-6f;
    // Goes in whole groups of four, so up to three floats beyond m are read and written; x needs
    // that room.
    for (int t = 0; t < m; t += 4) {
        const V4 v = lade(x + t);
        const I4 k = __builtin_convertvector(v * einDurchPi + 0.5f, I4); // v >= 0: truncation rounds
        const V4 kf = __builtin_convertvector(k, V4);
        const V4 rr = (v - kf * piHoch) - kf * piTief;
        const V4 q = rr * rr;
        V4 s = rr + rr * q * (c3 + q * (c5 + q * (c7 + q * c9)));
        // An odd k flips the sign: x = 4 gives k 1 and a remainder of about 0.858, whose sine
        // 0.757 becomes -0.757.
        const I4 ungerade = (k & 1) * std::numeric_limits<int>::min(); // the sign bit
        I4 bits;
        std::memcpy(&bits, &s, sizeof bits);
        bits ^= ungerade;
        std::memcpy(&s, &bits, sizeof s);
        lege(x + t, s);
    }
}

} // namespace

// Each piece is written into the lines before it is read, so the piece and the longest delay must
// fit into a line together; otherwise its end would overwrite old samples its start still needs.
// At 48 kHz that leaves about 2590 samples of 3844, before the cap stueckMax.
SChorus::SChorus(float fs)
    : SEffekt(fs), len(static_cast<int>(fs * 0.08f) + 4), dl(len), dr(len),
      stueck_(std::clamp(len - static_cast<int>(chorusWeiteste * fs) - 4, 1, stueckMax)) {}

void SChorus::prozess(float* l, float* r, int n) noexcept {
    const float D = 0.008f * fs_ * p_[1];
    const float phi = 3.1415925f * p_[2];
    const float basis = 0.018f * fs_;
    const float rate = 0.1f + 4.9f * p_[0];
    const float t = p_[3];
    const float schritt = zweiPi * rate / fs_;
    const float laenge = static_cast<float>(len);
    // Room for the polynomial's last group of four.
    alignas(16) float sl[stueckMax + 4], sr[stueckMax + 4];
    for (int a = 0; a < n; a += stueck_) {
        const int m = std::min(stueck_, n - a);
        float* pl = l + a;
        float* pr = r + a;

        float ph = phase;
        for (int i = 0; i < m; ++i) {
            sl[i] = ph;
            // At most 2 pi + pi for p_[2] up to 1, within the range sinusInPlatz accepts.
            sr[i] = ph + phi;
            ph += schritt;
            if (ph > zweiPi) ph -= zweiPi;
        }
        phase = ph;
        // Fills the last group, which sinusInPlatz would otherwise read uninitialised.
        for (int i = m; i < ((m + 3) & ~3); ++i)
            sl[i] = sr[i] = 0.0f;
        sinusInPlatz(sl, m);
        sinusInPlatz(sr, m);

        // The piece into the lines, in at most two runs.
        const int erst = std::min(m, len - pos);
        for (int i = 0; i < erst; ++i) {
            dl[pos + i] = pl[i] + klein;
            dr[pos + i] = pr[i] + klein;
        }
        for (int i = erst; i < m; ++i) {
            dl[i - erst] = pl[i] + klein;
            dr[i - erst] = pr[i] + klein;
        }

        // SVerzoegerung::lies four samples at a time, with x >= 0 so that
        // truncation is the floor; the same operations as one at a time.
        const I4 laengeI = {len, len, len, len};
        auto lies = [&](const SVerzoegerung& d, I4 q, V4 verz) noexcept {
            // A negative x lies before the start of the line: with q 5 and a delay of 900.25 in a
            // line of 3844, x becomes 2948.75, so slot 2948 weighs 0.25 and slot 2949 weighs 0.75.
            V4 x = __builtin_convertvector(q, V4) - verz;
            x = x < 0.0f ? x + laenge : x;
            I4 i = __builtin_convertvector(x, I4);
            const V4 fl = __builtin_convertvector(i, V4);
            // Adding laenge to a tiny negative x can round to laenge itself; that index wraps to
            // 0, and fl is taken before the wrap so that f stays a fraction.
            i = i >= laengeI ? i - laengeI : i;
            const V4 f = x - fl;
            const I4 j = i + 1 == laengeI ? 0 : i + 1;
            const V4 a{d[i[0]], d[i[1]], d[i[2]], d[i[3]]};
            const V4 b{d[j[0]], d[j[1]], d[j[2]], d[j[3]]};
            return f * b + (1.0f - f) * a;
        };
        // Slots of the piece's first four samples; pos still points to its start and moves only at
        // the end.
        I4 q = I4{0, 1, 2, 3} + pos;
        q = q >= laengeI ? q - laengeI : q;
        int i = 0;
        for (; i + 4 <= m; i += 4) {
            const V4 wl = lies(dl, q, basis + D * lade(sl + i));
            const V4 wr = lies(dr, q, basis + D * lade(sr + i));
            const V4 el = lade(pl + i), er = lade(pr + i);
            lege(pl + i, el + (wl - el) * t);
            lege(pr + i, er + (wr - er) * t);
            q += 4;
            q = q >= laengeI ? q - laengeI : q;
        }
        for (; i < m; ++i) {
            const int k = q[0];
            const V4 wl = lies(dl, I4{k, k, k, k}, V4{} + (basis + D * sl[i]));
            const V4 wr = lies(dr, I4{k, k, k, k}, V4{} + (basis + D * sr[i]));
            pl[i] = mix(pl[i], wl[0], t);
            pr[i] = mix(pr[i], wr[0], t);
            q = q + 1 == laengeI ? 0 : q + 1;
        }
        pos = pos + m >= len ? pos + m - len : pos + m;
    }
}

// --- SPhaser ---

void SPhaser::prozess(float* l, float* r, int n) noexcept {
    const float rate = 0.05f + 3.0f * p_[0];
    const float oktaven = 4.0f * p_[1];
    const float rk = 0.85f * p_[2];
    const float t = p_[3];
    const float grenze = 0.45f * fs_;
    auto koeff = [&](float m) noexcept {
        // Sweeps from 300 Hz up by `oktaven` octaves, to 4800 Hz at p_[1] 1. The cap at 0.45 fs_
        // keeps the tangent's argument under pi / 2, where it would blow up.
        const float f = std::min(300.0f * std::exp2((0.5f * m + 0.5f) * oktaven), grenze);
        const float tn = std::tan(pi * f / fs_);
        return (tn - 1.0f) / (tn + 1.0f);
    };
    auto stufen = [](float a, float x, std::array<float, 4>& x1, std::array<float, 4>& y1) noexcept {
        for (std::size_t i = 0; i < 4; ++i) {
            const float y = a * x + x1[i] - a * y1[i];
            x1[i] = x;
            y1[i] = y + 1e-20f;
            x = y;
        }
        return x;
    };
    for (int i = 0; i < n; ++i) {
        const float aL = koeff(std::sin(phase));
        const float aR = koeff(std::sin(phase + 0.6f));
        const float yL = stufen(aL, l[i] + rk * rueckL, x1L, y1L);
        const float yR = stufen(aR, r[i] + rk * rueckR, x1R, y1R);
        rueckL = yL;
        rueckR = yR;
        // Half the input and half the allpassed sound cancel where the chain turns the phase by
        // half a turn; those notches move with the sweep.
        l[i] = mix(l[i], (yL + l[i]) * 0.5f, t);
        r[i] = mix(r[i], (yR + r[i]) * 0.5f, t);
        weiter(phase, rate, fs_);
    }
}

// --- SFlanger ---

SFlanger::SFlanger(float fs) : SEffekt(fs), len(static_cast<int>(fs * 0.012f) + 4), dl(len), dr(len) {}

void SFlanger::prozess(float* l, float* r, int n) noexcept {
    // The delay swings around 2.8 ms by up to 2.2 ms, so between 0.6 and 5 ms, well inside the 12
    // ms line.
    const float D = 0.0022f * fs_ * p_[1];
    const float k = (2.0f * p_[2] - 1.0f) * 0.8f;
    const float basis = 0.0028f * fs_;
    const float rate = 0.05f + 2.0f * p_[0];
    const float t = p_[3];
    for (int i = 0; i < n; ++i) {
        const float h = dl.lies(pos, basis + D * std::sin(phase));
        const float g = dr.lies(pos, basis + D * std::sin(phase + 1.2f));
        dl[pos] = k * h + l[i] + klein;
        dr[pos] = k * g + r[i] + klein;
        if (++pos == len) pos = 0;
        weiter(phase, rate, fs_);
        l[i] = mix(l[i], (h + l[i]) * 0.5f, t);
        r[i] = mix(r[i], (g + r[i]) * 0.5f, t);
    }
}

// --- STremolo ---

void STremolo::prozess(float* l, float* r, int n) noexcept {
    const float rate = 0.5f + 11.5f * p_[0] * p_[0];
    const float t = p_[3];
    for (int i = 0; i < n; ++i) {
        const float s = std::sin(phase);
        // tanh(6) is about 0.9999877, so the near-square wave peaks at 1 like the sine.
        const float q = std::tanh(6.0f * s) / 0.9999877f;
        const float w = p_[2] * q + (1.0f - p_[2]) * s;
        // w = 1 leaves the level alone and w = -1 lowers it to 1 - p_[1]; with p_[1] 0.5 the gain
        // moves between 1 and 0.5.
        const float gain = 1.0f - 0.5f * p_[1] * (1.0f - w);
        l[i] = mix(l[i], l[i] * gain, t);
        r[i] = mix(r[i], r[i] * gain, t);
        weiter(phase, rate, fs_);
    }
}

// --- SAutoPan ---

void SAutoPan::prozess(float* l, float* r, int n) noexcept {
    const float rate = 0.1f + 4.9f * p_[0] * p_[0];
    const float t = p_[3];
    const float wurzel2 = std::sqrt(2.0f);
    for (int i = 0; i < n; ++i) {
        // At the centre theta is pi / 4 and both factors are 1; at p_[1] 1 it swings from 0 to pi
        // / 2, fully left to fully right. The squares of cosine and sine add to 1, so the summed
        // power stays the same.
        const float theta = (1.0f + p_[1] * std::sin(phase)) * pi / 4.0f;
        const float m = (l[i] + r[i]) * 0.5f;
        l[i] = mix(l[i], wurzel2 * std::cos(theta) * m, t);
        r[i] = mix(r[i], wurzel2 * std::sin(theta) * m, t);
        weiter(phase, rate, fs_);
    }
}

// --- STonhoehe ---

STonhoehe::STonhoehe(float fs) : SEffekt(fs), len(static_cast<int>(fs * 0.3f) + 4), dl(len), dr(len) {}

void STonhoehe::prozess(float* l, float* r, int n) noexcept {
    // p_[0] 0.5 leaves the pitch, 0 and 1 shift it by twelve semitones down and up: ratios 0.5 and
    // 2.
    const float verhaeltnis = std::exp2((p_[0] - 0.5f) * 24.0f / 12.0f);
    const float W = (0.03f + 0.07f * p_[1]) * fs_;
    // The delay ph * W changes by 1 - verhaeltnis per sample. At ratio 2 it shrinks by 1, so the
    // read point advances two samples for each one written.
    const float schritt = (1.0f - verhaeltnis) / W;
    const float t = p_[3];
    for (int i = 0; i < n; ++i) {
        dl[pos] = l[i] + klein;
        dr[pos] = r[i] + klein;
        ph += schritt;
        if (ph >= 1.0f) ph -= 1.0f;
        if (ph < 0.0f) ph += 1.0f;
        float ph2 = ph + 0.5f;
        if (ph2 >= 1.0f) ph2 -= 1.0f;
        const float s1 = std::sin(pi * ph);
        const float s2 = std::sin(pi * ph2);
        // The gain is 0 where a read point's delay jumps by W, which hides the jump, and half a
        // window apart the two squares add to 1: at ph 0.25 both are 0.5.
        const float g1 = s1 * s1;
        const float g2 = s2 * s2;
        // Two samples of margin keep both interpolated neighbours on samples already written.
        const float d1 = ph * W + 2.0f;
        const float d2 = ph2 * W + 2.0f;
        l[i] = mix(l[i], g1 * dl.lies(pos, d1) + g2 * dl.lies(pos, d2), t);
        r[i] = mix(r[i], g1 * dr.lies(pos, d1) + g2 * dr.lies(pos, d2), t);
        if (++pos == len) pos = 0;
    }
}
