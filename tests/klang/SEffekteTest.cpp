// Designed numbers of the tone, time and distortion effects.
#include "main/klang/STonEffekte.h"
#include "main/klang/SVerzerrEffekte.h"
#include "main/klang/SZeitEffekte.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The frame count comes from l alone, so a test that replaces the vectors must keep both sides
// equally long.
struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(int n, float wl = 0.0f, float wr = 0.0f) : l(n, wl), r(n, wr) {}
    int n() const { return static_cast<int>(l.size()); }
};

// Both sides get the same sine starting at phase 0, so there is no difference between the
// channels.
Stereo sinus(int n, float f, float a, float fs = 48000) {
    Stereo s(n);
    for (int i = 0; i < n; ++i)
        s.l[i] = s.r[i] = a * std::sin(2.0f * 3.14159265f * f * i / fs);
    return s;
}

// Processes the whole signal in place as a single block; a test that needs the input later must
// copy it first.
void lauf(SEffekt& e, Stereo& s) {
    e.prozess(s.l.data(), s.r.data(), s.n());
}

// Largest magnitude from index ab on, which lets a test skip the settling time. Gives 0 if ab is
// at or past the end.
float spitze(const std::vector<float>& v, int ab = 0) {
    float m = 0;
    for (std::size_t i = static_cast<std::size_t>(ab); i < v.size(); ++i)
        m = std::max(m, std::fabs(v[i]));
    return m;
}

// Exact comparison works because the expected coefficients come from the same SFilter functions
// with the same arguments; a value derived another way could differ in the last bit.
bool gleich(const SFilter::K& a, const SFilter::K& b) {
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

} // namespace

TEST(SKompressor, StandardUnterDerSchwelleNurAusgleich) {
    SKompressor k(48000);
    // These settings mean a threshold of 40 * 0.45 - 40 = -22 dB, a ratio of 19 * 0.35² + 1 =
    // 3.3275 and a make-up gain of 24 * 0.3 = 7.2 dB.
    k.setze(std::vector<float>{0.45f, 0.35f, 0.4f, 0.3f});
    auto s = sinus(48000, 1000, 0.05f); // about −26 dB, below −22 dB
    const auto ein = s.l;
    lauf(k, s);
    const float m = std::pow(10.0f, 7.2f / 20.0f);
    for (int i = 24000; i < s.n(); ++i)
        ASSERT_NEAR(s.l[i], ein[i] * m, 1e-5f) << i;
}

TEST(SKompressor, VerhaeltnisEinsSenktNie) {
    SKompressor k(48000);
    // The threshold is at its lowest, -40 dB, so the signal is far above it. A ratio of 1 makes
    // the factor 1 - 1/R zero, which leaves only the 12 dB make-up gain, from the first sample on.
    k.setze(std::vector<float>{0.0f, 0.0f, 1.0f, 0.5f});
    auto s = sinus(4800, 200, 0.9f);
    const auto ein = s.l;
    lauf(k, s);
    const float m = std::pow(10.0f, 12.0f / 20.0f);
    for (int i = 0; i < s.n(); ++i)
        ASSERT_NEAR(s.l[i], ein[i] * m, 1e-5f);
}

TEST(SKompressor, LauteSinusWirdGesenkt) {
    SKompressor k(48000);
    k.setze(std::vector<float>{0.45f, 0.35f, 0.4f, 0.0f});
    auto s = sinus(48000, 1000, 0.5f); // −6 dB: 16 dB over, ratio 3.3275
    lauf(k, s);
    // About -6.02 - 11.19 = -17.2 dB. The tolerance is wide because the envelope of a sine sags
    // between its peaks.
    const float erwartet = -6.02f - 16.0f * (1.0f - 1.0f / 3.3275f);
    EXPECT_NEAR(20 * std::log10(spitze(s.l, 40000)), erwartet, 0.5f);
}

// A steady level settles on the designed static curve: below the threshold
// only the make-up gain, above it 10^(-(20 log10 a - T)(1 - 1/R) / 20).
TEST(SKompressor, StetigerPegelLiegtAufDerKennlinie) {
    struct Fall {
        float schwelle, verhaeltnis, pegel;
    };
    // The table has levels on both sides of the threshold. First row: T = -22 dB, 16 dB over,
    // about 11.2 dB of reduction, so 0.5 ends near 0.138. The last row lies at -60 dB, below even
    // the lowest threshold of -40 dB.
    for (const Fall f : {Fall{0.45f, 0.35f, 0.5f}, Fall{0.45f, 0.35f, 0.05f}, Fall{0.2f, 1.0f, 0.9f},
                         Fall{0.8f, 0.6f, 0.3f}, Fall{0.0f, 0.5f, 0.001f}}) {
        SKompressor k(48000);
        k.setze(std::vector<float>{f.schwelle, f.verhaeltnis, 0.4f, 0.0f});
        // A constant level gives an envelope without ripple, which allows the tight relative
        // tolerance. The opposite signs show that the detector works on magnitudes and that the
        // gain keeps the sign.
        Stereo s(96000, f.pegel, -f.pegel);
        lauf(k, s);
        const float T = 40.0f * f.schwelle - 40.0f;
        const float R = 19.0f * f.verhaeltnis * f.verhaeltnis + 1.0f;
        const float ueber = std::max(20.0f * std::log10(f.pegel) - T, 0.0f);
        const float erwartet = f.pegel * std::pow(10.0f, -ueber * (1.0f - 1.0f / R) / 20.0f);
        EXPECT_NEAR(s.l.back(), erwartet, 1e-4f * erwartet)
            << f.schwelle << " " << f.verhaeltnis << " " << f.pegel;
        EXPECT_NEAR(s.r.back(), -erwartet, 1e-4f * erwartet);
    }
}

TEST(SBreite, MitteUndUnveraendert) {
    SBreite b(48000);
    Stereo s(4, 0.0f, 0.0f);
    s.l = {0.5f, -0.25f, 1.0f, 0.0f};
    s.r = {0.1f, 0.75f, -1.0f, 0.5f};
    auto t = s;
    // 0.5 is the neutral width, so both sides must come back unchanged.
    b.setze(std::vector<float>{0.5f, 0, 0, 1});
    lauf(b, t);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(t.l[i], s.l[i], 1e-6f);
        EXPECT_NEAR(t.r[i], s.r[i], 1e-6f);
    }
    // At width 0 only the mean of both sides is left; the third frame, 1 and -1, cancels to 0.
    b.setze(std::vector<float>{0.0f, 0, 0, 1});
    t = s;
    lauf(b, t);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(t.l[i], (s.l[i] + s.r[i]) * 0.5f);
        EXPECT_FLOAT_EQ(t.r[i], (s.l[i] + s.r[i]) * 0.5f);
    }
}

TEST(SMono, StaerkeEinsUndNull) {
    SMono m(48000);
    Stereo s(3);
    s.l = {0.5f, -0.25f, 1.0f};
    s.r = {0.1f, 0.75f, -1.0f};
    auto t = s;
    m.setze(std::vector<float>{1, 0, 0, 0});
    lauf(m, t);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(t.l[i], (s.l[i] + s.r[i]) * 0.5f);
        EXPECT_FLOAT_EQ(t.r[i], t.l[i]);
    }
    t = s;
    m.setze(std::vector<float>{0, 0, 0, 0});
    lauf(m, t);
    // At strength 0 the output must equal the input bit for bit, hence no tolerance.
    EXPECT_EQ(t.l, s.l);
    EXPECT_EQ(t.r, s.r);
}

TEST(SDialog, RumpelfilterErstUeberHalb) {
    // Each call builds a new object, so no filter state carries over and the results differ only
    // through p2.
    auto lauf2 = [](float p2) {
        SDialog d(48000);
        d.setze(std::vector<float>{0.5f, 0.4f, p2, 1});
        auto s = sinus(4800, 40, 0.5f);
        lauf(d, s);
        return s.l;
    };
    // Up to and including 0.5 the setting must have no effect at all on the 40 Hz tone; 0.51
    // already changes it.
    EXPECT_EQ(lauf2(0.5f), lauf2(0.0f));
    EXPECT_NE(lauf2(0.51f), lauf2(0.0f));
}

TEST(SDeEsser, StaerkeNullSenktNie) {
    SDeEsser d(48000);
    d.setze(std::vector<float>{0, 0.5f, 1, 1});
    auto s = sinus(4800, 6000, 0.9f);
    const auto ein = s.l;
    lauf(d, s);
    EXPECT_EQ(s.l, ein);
    // With strength the sibilance band is lowered.
    SDeEsser d2(48000);
    d2.setze(std::vector<float>{1, 0.5f, 1, 1});
    auto t = sinus(48000, 6250, 0.9f);
    lauf(d2, t);
    // The limit is a peak of 0.72, taken over the last 8000 frames, when the reduction has had
    // time to build up.
    EXPECT_LT(spitze(t.l, 40000), 0.8f * 0.9f);
}

TEST(SRauschtor, HaltZeitBei48k) {
    SRauschtor g(48000);
    g.setze(std::vector<float>{1, 1, 0, 1}); // threshold −30 dB, floor −40 dB
    // A loud start opens the gate and charges the envelope, which then still lies above the
    // threshold when the silence begins.
    Stereo laut(2000, 0.5f, 0.5f);
    lauf(g, laut);
    // Silence, frame by frame: count the frames the gate stays open after
    // the envelope last exceeded the threshold.
    const float theta = std::pow(10.0f, -30.0f / 20.0f);
    int letzterUeber = -1, schliesst = -1;
    float vorher = g.g;
    for (int i = 0; i < 60000; ++i) {
        float l = 0, r = 0;
        // Blocks of one frame make the state readable after every single frame.
        g.prozess(&l, &r, 1);
        if (g.env > theta) letzterUeber = i;
        // Keeps only the first frame in which g.g drops; the later ones of the same closing are
        // ignored.
        if (schliesst < 0 && g.g < vorher) schliesst = i;
        vorher = g.g;
    }
    // Without a frame above the threshold letzterUeber would still be -1 and the difference below
    // would mean nothing.
    ASSERT_GE(letzterUeber, 0);
    // 2880 frames are 60 ms at 48 kHz.
    EXPECT_EQ(schliesst - letzterUeber, 2880);
    EXPECT_LT(g.g, 0.05f); // closed toward the floor
}

TEST(SFilterEffekt, FrequenzUndGrenze) {
    SFilterEffekt f(48000);
    f.setze(std::vector<float>{1, 0, 0, 1});
    EXPECT_NEAR(f.frequenz(), 18000.0f, 0.01f);
    EXPECT_TRUE(gleich(f.a.k, SFilter::tiefpass(f.frequenz(), 0.6f, 48000)));
    SFilterEffekt g(32000);
    g.setze(std::vector<float>{1, 0, 1, 1});
    // At 32 kHz the full 18000 Hz would lie above half the sample rate, so the cutoff is held at
    // 0.45 * 32000 = 14400 Hz. A third value of 1 selects the high-pass, 0 the low-pass.
    EXPECT_TRUE(gleich(g.a.k, SFilter::hochpass(14400.0f, 0.6f, 32000)));
    EXPECT_TRUE(g.blendetEin());
}

TEST(SBassPlus, MengeNullLaesstUnberuehrt) {
    SBassPlus b(48000);
    // Only the first value is 0; the others must not touch the signal on their own.
    b.setze(std::vector<float>{0, 0.35f, 0.4f, 0.5f});
    auto s = sinus(4800, 60, 0.5f);
    const auto ein = s.l;
    lauf(b, s);
    EXPECT_EQ(s.l, ein);
}

TEST(SEcho, LaengenUndVerzoegerung) {
    SEcho e(48000);
    // 1.2 seconds plus 4 samples: 57600 + 4 here, 52920 + 4 at 44.1 kHz. The longest delay of
    // 48000 samples therefore fits into the line.
    EXPECT_EQ(e.laenge, 57604);
    e.setze(std::vector<float>{1, 0, 0, 0});
    EXPECT_EQ(e.verzoegerung(), 48000);
    e.setze(std::vector<float>{0, 0, 0, 0});
    // The shortest delay is 20 ms.
    EXPECT_EQ(e.verzoegerung(), 960);
    SEcho f(44100);
    EXPECT_EQ(f.laenge, 52924);
}

TEST(SEcho, PingPongUndMischungNull) {
    SEcho e(48000);
    e.setze(std::vector<float>{0, 1, 0, 1}); // 960 samples, feedback 0.92
    Stereo s(3000);
    // An impulse on the left only, so each repeat can be told by its side and its time.
    s.l[0] = 1.0f;
    lauf(e, s);
    EXPECT_NEAR(s.l[960], 1.0f, 1e-6f);
    EXPECT_NEAR(s.r[960], 0.0f, 1e-6f);
    // The second repeat is due near frame 1920 and must have changed to the right side.
    EXPECT_GT(std::fabs(spitze(std::vector<float>(s.r.begin() + 1900, s.r.begin() + 2000))), 0.05f);
    // Before the first repeat the left side is silent, since a full mix carries no dry signal.
    EXPECT_LT(spitze(std::vector<float>(s.l.begin() + 1, s.l.begin() + 960)), 1e-6f);

    SEcho z(48000);
    z.setze(std::vector<float>{0.3f, 0.5f, 0.5f, 0});
    auto t = sinus(4000, 300, 0.5f);
    const auto ein = t.l;
    lauf(z, t);
    EXPECT_EQ(t.l, ein);
    EXPECT_NE(z.dl[100], 0.0f); // the lines keep filling
}

TEST(SHall, LinienLaengen) {
    SHall h(48000);
    // The lengths at 44.1 kHz are scaled by the sample rate and cut off, not rounded: 1116 * 48000
    // / 44100 = 1214.7 gives 1214.
    EXPECT_EQ(h.kammLaengen, (std::array<int, 8>{1214, 1293, 1389, 1475, 1547, 1622, 1694, 1760}));
    EXPECT_EQ(h.allpassLaengen, (std::array<int, 4>{605, 480, 371, 244}));
    SHall g(44100);
    EXPECT_EQ(g.kammLaengen[0], 1116);
    EXPECT_EQ(g.allpassLaengen[3], 225);
}

TEST(SHall, BreiteTrenntKanaele) {
    // At width 0 both sides receive the same half-and-half sum of the two reverb outputs; at width
    // 1 each side hears only its own.
    for (float breite : {0.0f, 1.0f}) {
        SHall h(48000);
        h.setzeP({0.6f, 0.5f, breite, 0.25f});
        Stereo s(6000);
        s.l[0] = 1.0f;
        lauf(h, s);
        float unterschied = 0;
        // Starts at 1 because frame 0 holds the dry impulse, which is on the left only and would
        // hide the result at width 0.
        for (int i = 1; i < s.n(); ++i)
            unterschied = std::max(unterschied, std::fabs(s.l[i] - s.r[i]));
        if (breite == 0.0f)
            EXPECT_LT(unterschied, 1e-7f);
        else
            EXPECT_GT(unterschied, 1e-3f);
    }
}

TEST(STonhoehe, VerhaeltnisEinsIstVerzoegerung) {
    STonhoehe t(48000);
    t.setze(std::vector<float>{0.5f, 0.5f, 0, 1});
    Stereo s = sinus(6000, 440, 0.5f);
    const auto ein = s.l;
    lauf(t, s);
    // ph stays 0: the second tap (gain 1) reads 0.5·W + 2 = 1562 samples back.
    for (int i = 1562; i < s.n(); ++i)
        ASSERT_NEAR(s.l[i], ein[i - 1562], 1e-6f) << i;
}

TEST(STremolo, FormenDesVerlaufs) {
    for (float form : {0.0f, 1.0f}) {
        STremolo t(48000);
        t.setze(std::vector<float>{0, 1, form, 1}); // 0.5 Hz
        // The constant input 1 makes the output the gain curve itself, and 96000 frames at 0.5 Hz
        // are one full cycle, so both extremes occur.
        Stereo s(96000, 1.0f, 1.0f);
        lauf(t, s);
        float lo = 2, hi = -1;
        int mitte = 0;
        for (float v : s.l) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            // Counts the frames on the flanks. A raised sine spends about 59 % of its cycle
            // between 0.1 and 0.9, some 56600 of 96000 frames.
            if (v > 0.1f && v < 0.9f) ++mitte;
        }
        EXPECT_NEAR(lo, 0.0f, 1e-3f);
        EXPECT_NEAR(hi, 1.0f, 1e-3f);
        if (form == 0.0f)
            EXPECT_GT(mitte, 40000); // raised sine spends most time between
        else
            EXPECT_LT(mitte, 20000); // near square
    }
}

TEST(SAutoPan, OhneBreiteMonoSumme) {
    SAutoPan a(48000);
    a.setze(std::vector<float>{0.5f, 0, 0, 1});
    Stereo s(100, 0.6f, 0.2f);
    lauf(a, s);
    for (int i = 0; i < 100; ++i) {
        // Without width both sides carry the mean, (0.6 + 0.2) / 2 = 0.4.
        ASSERT_NEAR(s.l[i], 0.4f, 1e-6f);
        ASSERT_NEAR(s.r[i], 0.4f, 1e-6f);
    }
}

TEST(SFlanger, HalbeRueckkopplungIstKeine) {
    SFlanger f(48000);
    // The third value, 0.5, is the point without feedback; the mix of 0.5 must not reach the line
    // either.
    f.setze(std::vector<float>{0.3f, 0.6f, 0.5f, 0.5f});
    Stereo s = sinus(1000, 300, 0.5f);
    const auto ein = s.l;
    lauf(f, s);
    // Without feedback the line holds the plain input.
    const int pos = f.pos;
    for (int k = 1; k <= 100; ++k) {
        // pos is the slot to be written next, so pos - 1 holds frame 999. Adding the length keeps
        // the remainder from going negative after the ring has wrapped.
        const int j = (pos - k + f.len) % f.len;
        ASSERT_NEAR(f.dl[j], ein[static_cast<std::size_t>(1000 - k)], 1e-7f);
    }
}

TEST(SVerzerrer, WeichUndHart) {
    const float k = 1.0f / (0.35f + 1.0f);
    struct Fall {
        float haerte, x, erwartet;
    };
    // The soft row expects 2 * 0.741 * tanh(0.3), about 0.432. On the hard side 0.5 is still below
    // the ceiling, while 0.9 has reached it at 1.
    for (const auto& c : {Fall{0, 0.3f, 2 * k * std::tanh(0.3f)}, Fall{1, 0.5f, 2 * k * 0.625f},
                          Fall{1, 0.9f, 2 * k * 1.0f}}) {
        SVerzerrer v(48000);
        v.setze(std::vector<float>{0, c.haerte, 1, 1});
        Stereo s(48000, c.x, c.x); // DC through the tone low-pass settles at gain 1
        lauf(v, s);
        EXPECT_NEAR(s.l.back(), c.erwartet, 1e-4f);
    }
}

TEST(SBitcrusher, StufenUndHalten) {
    SBitcrusher b(48000);
    b.setze(std::vector<float>{1, 0, 0, 1});
    Stereo s(200);
    for (int i = 0; i < 200; ++i)
        s.l[i] = s.r[i] = -1.0f + 2.0f * i / 199.0f;
    lauf(b, s);
    // At the coarsest setting every output is a multiple of 0.25, so four times the value must be
    // a whole number.
    for (float v : s.l)
        EXPECT_FLOAT_EQ(v * 4.0f, std::round(v * 4.0f));

    SBitcrusher fein(48000);
    fein.setze(std::vector<float>{0, 0, 0, 1});
    Stereo t(3);
    t.l = {0.1f, 0.2f, 0.30001f};
    t.r = t.l;
    lauf(fein, t);
    // The finest setting still rounds to steps of 1/32768.
    EXPECT_FLOAT_EQ(t.l[2], std::round(0.30001f * 32768) / 32768);

    SBitcrusher grob(48000);
    grob.setze(std::vector<float>{0, 1, 0, 1}); // a new value every 32 frames
    Stereo u(64);
    for (int i = 0; i < 64; ++i)
        u.l[i] = u.r[i] = 0.01f * i;
    lauf(grob, u);
    // Frame 0 is held through frame 31; frame 32 takes the new input 0.32, which then lasts
    // through frame 63.
    EXPECT_FLOAT_EQ(u.l[31], 0.0f);
    EXPECT_FLOAT_EQ(u.l[32], std::round(0.32f * 32768) / 32768);
    EXPECT_FLOAT_EQ(u.l[63], u.l[32]);
}

TEST(SRoboter, OhneMetallRingmodulator) {
    SRoboter r(48000);
    r.setze(std::vector<float>{0.4f, 0, 0, 1});
    Stereo s(1000, 0.5f, 0.5f);
    lauf(r, s);
    // 30 + 270 * 0.4 = 138 Hz, or about 348 frames a cycle, so 1000 frames also cover the wrap of
    // the phase.
    const float schritt = 6.283185f * (30 + 270 * 0.4f) / 48000;
    float phase = 0;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_NEAR(s.l[i], 1.4f * 0.5f * std::sin(phase), 1e-4f) << i;
        phase += schritt;
        if (phase > 6.283185f) phase -= 6.283185f;
    }
}

TEST(STelefon, Band) {
    STelefon t(48000);
    // The first value narrows the band: 250 to 4200 Hz at 0, 700 to 2400 Hz at 1.
    t.setze(std::vector<float>{1, 0.4f, 0, 1});
    EXPECT_TRUE(gleich(t.hl.k, SFilter::hochpass(700, 0.9f, 48000)));
    EXPECT_TRUE(gleich(t.tl.k, SFilter::tiefpass(2400, 0.9f, 48000)));
    t.setze(std::vector<float>{0, 0.4f, 0, 1});
    EXPECT_TRUE(gleich(t.hl.k, SFilter::hochpass(250, 0.9f, 48000)));
    EXPECT_TRUE(gleich(t.tl.k, SFilter::tiefpass(4200, 0.9f, 48000)));
    Stereo s = sinus(2000, 1000, 0.5f);
    // With one side silent, equal outputs can only come from a mono sum.
    s.r.assign(2000, 0.0f);
    lauf(t, s);
    for (int i = 0; i < 2000; ++i)
        ASSERT_NEAR(s.l[i], s.r[i], 1e-6f); // full mix: the same mono signal
}

TEST(SZeitEffekte, LinienLaengen) {
    struct Fall {
        float fs;
        int chorus, flanger, tonhoehe, roboter;
    };
    // Each length is a time in samples, cut off, plus 4: 80 ms, 12 ms, 300 ms and 20 ms. The
    // flanger at 44.1 kHz shows the cut: 529.2 becomes 529, plus 4 is 533.
    for (const auto& c : {Fall{48000, 3844, 580, 14404, 964}, Fall{44100, 3532, 533, 13234, 886}}) {
        EXPECT_EQ(SChorus(c.fs).len, c.chorus) << c.fs;
        EXPECT_EQ(SFlanger(c.fs).len, c.flanger) << c.fs;
        EXPECT_EQ(STonhoehe(c.fs).len, c.tonhoehe) << c.fs;
        EXPECT_EQ(SRoboter(c.fs).vlen, c.roboter) << c.fs;
    }
}
