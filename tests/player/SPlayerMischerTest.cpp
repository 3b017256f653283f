/*
 * Renders a two-deck mixer block by block into float vectors and compares levels, peaks, counters
 * and single samples with expected numbers. The usual path is to load a test signal into a deck,
 * start it, set the controls, render and then read the result. Level checks look at the later part
 * of an output, when ramps and sweeps have settled. StreifenFormel is the stricter measure: it
 * recomputes a channel strip in scalar steps from the raw deck samples that the tap hands out, and
 * the mixer has to match it bit for bit.
 */
#include "main/player/SPlayerMischer.h"
#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SFilter.h"
#include "main/klang/SMixDienste.h"
#include "main/klang/SoundKette.h"
#include "tests/hilfe/AllokationsZaehler.h"
#include "tests/hilfe/LangeWav.h"
#include "tests/player/SpielwerkHilfe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace spielwerk;

namespace {

struct Ausgabe {
    std::vector<float> l, r;
};

// Renders on with the same mixer, so a second call continues where the first stopped. The last
// block is cut to what is left: 10000 frames in blocks of 3000 become three full blocks and one of
// 1000.
Ausgabe mische(SPlayerMischer& m, int n, int block = 512) {
    Ausgabe a;
    a.l.assign(static_cast<std::size_t>(n), 0.0f);
    a.r.assign(static_cast<std::size_t>(n), 0.0f);
    for (int i = 0; i < n; i += block)
        m.render(a.l.data() + i, a.r.data() + i, std::min(block, n - i));
    return a;
}

// Level of the second half of the output relative to a sine of 0.5.
float pegel(const Ausgabe& a) {
    // A sine of peak 0.5 has an RMS of 0.5 / sqrt(2) = 0.354, so 1.0 means unchanged level and a
    // cut of 24 dB reads as 0.0631. The first half is left out because gains and filters are still
    // settling there.
    return static_cast<float>(rms(a.l, a.l.size() / 2, a.l.size()) / (0.5 / std::sqrt(2.0)));
}

// Both decks play a sine of the given frequency at 0.5.
void beideSpielen(SPlayerMischer& m, double hz, double sekunden = 4) {
    m.a().laden(sinus(sekunden, hz));
    m.b().laden(sinus(sekunden, hz));
    m.a().abspielen();
    m.b().abspielen();
}

TEST(SPlayerMischer, KreuzblendeNachGleicherLeistung) {
    struct Fall {
        float cf;
        bool beideVoll;
        float a, b;
    };
    // With both-full set, 0.5 and 0.49 give both decks full level, but 0.47 is back on the
    // equal-power curve: cos and sin of 0.47 * pi / 2 = 0.738 are 0.740 and 0.673. These rows
    // enclose the lower edge of the full range.
    const float c47 = std::cos(0.47f * 3.1415925f / 2), s47 = std::sin(0.47f * 3.1415925f / 2);
    for (const Fall& f : {Fall{0, false, 1, 0}, Fall{0.5f, false, 0.70711f, 0.70711f}, Fall{0.5f, true, 1, 1},
                          Fall{0.49f, true, 1, 1}, Fall{0.47f, true, c47, s47}, Fall{1, false, 0, 1}}) {
        SPlayerMischer m;
        beideSpielen(m, 1000);
        m.setzeCrossfader(f.cf);
        m.setzeBeideVoll(f.beideVoll);
        mische(m, 22050);
        EXPECT_NEAR(m.spitze(0), 0.5f * f.a, 0.005f) << "cf " << f.cf;
        EXPECT_NEAR(m.spitze(1), 0.5f * f.b, 0.005f) << "cf " << f.cf;
        EXPECT_FLOAT_EQ(m.crossfader(), f.cf);
    }
}

TEST(SPlayerMischer, SetzerBereinigenIhreWerte) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SPlayerMischer m;
    m.setzeCrossfader(nan);
    // NaN needs a rule of its own, since comparisons with it are false and a plain clamp can let
    // it through to the gains. It becomes 0, while numbers out of range go to the nearest limit,
    // such as 3 to 1.
    EXPECT_EQ(m.crossfader(), 0.0f);
    m.setzeCrossfader(3);
    EXPECT_EQ(m.crossfader(), 1.0f);
    m.setzeMaster(5);
    EXPECT_EQ(m.master(), 2.0f);
    m.setzeEQ(0, nan, 12, -40);
    m.a().laden(sinus(1, 100));
    // The strip display is read after a render of 64 frames, one step of the strip. Gains of NaN,
    // 12 and -40 dB have to show as 0, 6 and -24.
    mische(m, 64);
    EXPECT_EQ(m.anzeige(0).bass, 0.0f);
    EXPECT_EQ(m.anzeige(0).mitten, 6.0f);
    EXPECT_EQ(m.anzeige(0).hoehen, -24.0f);
    m.setzeKill(0, 3, true); // no such band
    m.setzeKill(0, 1, true);
    mische(m, 64);
    EXPECT_EQ(m.anzeige(0).mitten, -60.0f);
    m.setzeKanalLautstaerke(1, 9);
    mische(m, 64);
    EXPECT_EQ(m.anzeige(1).laut, 1.5f);
}

TEST(SPlayerMischer, EqUndKillDerBaender) {
    struct Fall {
        double hz;
        float bass, mitten, hoehen;
        bool killBass;
        float erwartet, toleranz;
    };
    // The first three rows show that the split bands add up to level 1 again when flat. A gain of
    // -24 dB is 10^(-24/20) = 0.0631. The row with the kill also sets +6 dB, so 0.001 means the
    // kill wins. The last row cuts the other two bands and must leave 30 Hz alone.
    for (const Fall& f :
         {Fall{1000, 0, 0, 0, false, 1.0f, 0.01f}, Fall{30, 0, 0, 0, false, 1.0f, 0.01f},
          Fall{10000, 0, 0, 0, false, 1.0f, 0.01f}, Fall{30, -24, 0, 0, false, 0.0631f, 0.003f},
          Fall{12000, 0, 0, -24, false, 0.0631f, 0.004f}, Fall{30, 6, 0, 0, true, 0.001f, 0.0004f},
          Fall{30, 0, -24, -24, false, 1.0f, 0.01f}}) {
        SPlayerMischer m;
        m.a().laden(sinus(4, f.hz));
        m.a().abspielen();
        m.setzeEQ(0, f.bass, f.mitten, f.hoehen);
        m.setzeKill(0, 0, f.killBass);
        const auto x = mische(m, 44100);
        EXPECT_NEAR(pegel(x), f.erwartet, f.toleranz) << f.hz << " Hz";
    }
}

TEST(SPlayerMischer, FilterknopfTiefUndHoch) {
    struct Fall {
        float knopf;
        double hz;
        float max, min;
        float anzeige;
    };
    // At -1 the low-pass ends at 20000 * 0.006 = 120 Hz, at 1 the high-pass at 20 * 150 = 3000 Hz.
    // Knob values within 0.02 of the centre do nothing, so 0.015 shows 0. Beyond that the display
    // follows the sweep, not the knob: (0.5 - 0.02) / 0.98 = 0.4898, within the tolerance of the
    // expected 0.49041.
    for (const Fall& f :
         {Fall{-1, 1000, 0.02f, 0, -1}, Fall{-1, 40, 1.01f, 0.9f, -1}, Fall{1, 300, 0.02f, 0, 1},
          Fall{1, 12000, 1.01f, 0.95f, 1}, Fall{0.015f, 30, 1.01f, 0.99f, 0},
          Fall{0.015f, 15000, 1.01f, 0.99f, 0}, Fall{0.5f, 5000, 1.01f, 0.95f, 0.49041f},
          Fall{-0.5f, 100, 1.01f, 0.95f, -0.48966f}}) {
        SPlayerMischer m;
        m.a().laden(sinus(4, f.hz));
        m.a().abspielen();
        m.setzeFilter(0, f.knopf);
        // The cutoff moves by at most 6 % per 64 frames. From 20000 down to 120 Hz that takes 88
        // steps, about 5600 frames, so the sweep is over long before the measured half begins at
        // 22050.
        const float v = pegel(mische(m, 44100));
        EXPECT_LE(v, f.max) << f.knopf << " / " << f.hz;
        EXPECT_GE(v, f.min) << f.knopf << " / " << f.hz;
        EXPECT_NEAR(m.anzeige(0).filter, f.anzeige, 1e-3f) << f.knopf;
    }
}

TEST(SPlayerMischer, MasterLautstaerkeBlendetUeberEinenBlock) {
    SPlayerMischer m1, m2;
    for (auto* m : {&m1, &m2}) {
        m->a().laden(sinus(2, 500));
        m->a().abspielen();
        mische(*m, 4096);
    }
    m2.setzeMaster(0);
    // The master ramp spans one render call, so both mixers must render the 1024 frames as a
    // single block. Sample i is scaled by 1 - (i + 1) / 1024, which is 0.75 at 255 and 0 at 1023.
    // Comparing equal indices also requires the gain to act after the limiter's delay.
    const auto x = mische(m1, 1024, 1024);
    const auto y = mische(m2, 1024, 1024);
    for (int i : {0, 255, 511, 1000, 1023}) {
        const float soll = x.l[i] * (1.0f - static_cast<float>(i + 1) / 1024.0f);
        EXPECT_NEAR(y.l[i], soll, 1e-6f) << i;
    }
    const auto z = mische(m2, 512);
    EXPECT_EQ(rms(z.l, 0, 512), 0.0);
}

TEST(SPlayerMischer, EinblendungLaengeUndDucking) {
    struct Fall {
        std::size_t links, rechts;
        std::int64_t laenge;
    };
    // An insert is as long as its shorter channel, so 1000 and 800 give 800. The 30 s are cut to
    // einMax, and an empty channel gives no insert and leaves the counter at 0.
    for (const Fall& f :
         {Fall{1000, 800, 800}, Fall{30 * 44100, 30 * 44100, SPlayerMischer::einMax}, Fall{0, 5, 0}}) {
        SPlayerMischer m;
        m.legeEin(std::vector<float>(f.links, 0.1f), std::vector<float>(f.rechts, 0.1f), 0.5f);
        EXPECT_EQ(m.einblendungen(), f.laenge > 0 ? 1 : 0);
        if (f.laenge == 0) {
            EXPECT_FALSE(m.einblendungLaeuft());
            continue;
        }
        mische(m, static_cast<int>(f.laenge) - 1, 4096);
        EXPECT_TRUE(m.einblendungLaeuft());
        mische(m, 1);
        EXPECT_FALSE(m.einblendungLaeuft());
    }

    // The music under an insert goes down to the duck factor and comes back.
    SPlayerMischer m;
    m.a().laden(sinus(8, 700, 0.4f));
    m.a().abspielen();
    auto vor = mische(m, 22050);
    // The insert itself is silence, so what is heard under it is the ducked music alone. Its level
    // is taken from frame 11025 on, once the way down is over.
    m.legeEin(std::vector<float>(44100, 0.0f), std::vector<float>(44100, 0.0f), 0.25f);
    auto unter = mische(m, 22050);
    EXPECT_NEAR(rms(unter.l, 11025, 22050) / rms(vor.l, 11025, 22050), 0.25, 0.01);
    m.stoppeEinblendung();
    auto nach = mische(m, 3 * 44100);
    EXPECT_NEAR(rms(nach.l, 2 * 44100, 3 * 44100) / rms(vor.l, 11025, 22050), 1.0, 0.01);
}

// The insert's buffers (24 s of stereo, 8 MB) come with the first insert: a
// player that never plays one does not keep them. The first insert and the
// ones after it play what was laid in.
TEST(SPlayerMischer, EinblendungsPufferKommenMitDerErstenEinblendung) {
    // A first mixer brings in the code and the library pages, which count too.
    { SPlayerMischer erster; }
    const long vorher = testhilfe::statusKb("VmRSS:");
    SPlayerMischer m;
    EXPECT_LT(testhilfe::statusKb("VmRSS:") - vorher, 4 * 1024);
    // The second pass uses another value and sign, so leftovers of the first insert in the buffers
    // would show. Frames 2000 and 4000 lie behind the limiter's delay.
    for (const float wert : {0.2f, -0.1f}) {
        m.legeEin(std::vector<float>(4410, wert), std::vector<float>(4410, wert), 1.0f);
        const auto a = mische(m, 4410);
        EXPECT_NEAR(a.l[2000], wert, 1e-4f);
        EXPECT_NEAR(a.r[4000], wert, 1e-4f);
        EXPECT_FALSE(m.einblendungLaeuft());
    }
}

// An insert laid in for a frame of a deck starts when the deck plays that
// frame, to the sample, whatever the deck's tempo and the block size; a deck
// that stands still, or a frame more than 4 s away, starts it at once. While
// it waits it counts as running and the music stays up.
TEST(SPlayerMischer, EinblendungSetztAufDemFrameDesDecksEin) {
    struct Fall {
        double tempo;
        int block;
        bool spielt;
        double vorausFrames; // track frames from the deck's position
        bool wartet;
    };
    for (const Fall& f : {Fall{1.0, 512, true, 10000, true}, Fall{1.1, 64, true, 20000.5, true},
                          Fall{0.9, 4096, true, 33333, true}, Fall{1.0, 512, false, 10000, false},
                          Fall{1.0, 512, true, 5.0 * 44100, false}}) {
        SCOPED_TRACE(std::to_string(f.tempo) + " " + std::to_string(f.block) + " " +
                     std::to_string(f.vorausFrames));
        SPlayerMischer m;
        m.a().laden(titel(20 * 44100, [](std::int64_t, int) { return 0.0f; }));
        m.a().setzeTempoSofort(f.tempo);
        if (f.spielt) m.a().abspielen();
        mische(m, 8192, f.block);
        const double ziel = m.a().position() + f.vorausFrames;
        m.legeEin(std::vector<float>(44100, 0.1f), std::vector<float>(44100, 0.1f), 1.0f, false,
                  SPlayerMischer::Einsatz{0, ziel});
        EXPECT_TRUE(m.einblendungLaeuft());
        const auto a = mische(m, 8 * 44100, f.block);
        std::size_t erster = 0;
        while (erster < a.l.size() && std::fabs(a.l[erster]) < 0.05f)
            ++erster;
        // The master chain's limiter delays everything alike.
        const double erwartet = (f.wartet ? f.vorausFrames / f.tempo : 0.0) + m.kette().latenzWerte();
        // Track frames become output frames through the tempo: 20000.5 / 1.1 = 18182.3. An insert
        // can start only on a whole output frame, hence the tolerance of 1. The row with 5 * 44100
        // = 220500 lies beyond the 4 s limit of 176400 and expects the latency alone.
        EXPECT_NEAR(static_cast<double>(erster), erwartet, 1.0);
    }
}

TEST(SPlayerMischer, VorhoerDeckStummUndRing) {
    SPlayerMischer m;
    beideSpielen(m, 440);
    m.setzeCrossfader(0.5f);
    m.setzeCueDeck(0);
    // Muting takes the pre-listen deck out of the mix, so its peak is 0, yet the ring must still
    // receive all 10000 frames.
    m.setzeCueStumm(true);
    mische(m, 10000);
    EXPECT_EQ(m.spitze(0), 0.0f);
    EXPECT_GT(m.spitze(1), 0.3f);
    EXPECT_EQ(m.cueRing().geschrieben(), 10000);
    std::vector<float> l(4096), r(4096);
    // Far behind: only the newest 2205 pairs, then silence.
    m.cueRing().lies(l.data(), r.data(), 4096);
    EXPECT_EQ(m.cueRing().gelesen(), 10000);
    EXPECT_NE(l[2204], 0.0f);
    EXPECT_EQ(l[2205], 0.0f);
    // The last read caught up with the writer, so a request for 300 now gets just the 100 new
    // pairs and zeros after them.
    mische(m, 100);
    m.cueRing().lies(l.data(), r.data(), 300);
    EXPECT_EQ(m.cueRing().gelesen(), 10100);
    EXPECT_NE(l[99], 0.0f);
    EXPECT_EQ(l[100], 0.0f);
    mische(m, 500);
    m.cueRing().leeren();
    EXPECT_EQ(m.cueRing().gelesen(), m.cueRing().geschrieben());
}

TEST(SPlayerMischer, RingLiestAbZweitausendzweihundertfuenfVorDemNeuesten) {
    SDJCueRing ring;
    // The pairs carry their own index, negated on the right, so a wrong start or swapped channels
    // would show. The reader gets 10000 - 2205 = 7795 up to 9999, and the skipped older pairs
    // count as read.
    for (int i = 0; i < 10000; ++i)
        ring.schreibe(static_cast<float>(i), -static_cast<float>(i));
    std::vector<float> l(3000), r(3000);
    ring.lies(l.data(), r.data(), 3000);
    EXPECT_EQ(l[0], 10000.0f - 2205.0f);
    EXPECT_EQ(r[2204], -9999.0f);
    EXPECT_EQ(l[2205], 0.0f);
    EXPECT_EQ(ring.gelesen(), 10000);
}

class ZaehlRekorder final : public SMixRekorder {
public:
    void schreibe(int kanal, const float*, const float*, int n, double, int rate) noexcept override {
        kanaele |= 1 << kanal;
        frames += n;
        this->rate = rate;
    }
    int kanaele = 0;
    std::int64_t frames = 0;
    int rate = 0;
};

TEST(SPlayerMischer, RekorderBekommtDenSpielerKanalBeiPlayerRate) {
    ZaehlRekorder rek;
    // The recorder hook and its switch are static and outlive this test. Both must be undone
    // before rek goes out of scope, or a later render could write into a dead object. The switch
    // goes off first, then the pointer.
    SMixRekorder::installiere(&rek);
    SMixRekorder::laeuft = true;
    SPlayerMischer m(48000);
    m.a().laden(sinus(1, 300));
    m.a().abspielen();
    mische(m, 10000, 3000);
    SMixRekorder::laeuft = false;
    SMixRekorder::installiere(nullptr);
    EXPECT_EQ(rek.kanaele, 1 << SMixRekorder::spielerKanal);
    EXPECT_EQ(rek.frames, 10000);
    EXPECT_EQ(rek.rate, 44100);
}

TEST(SPlayerMischer, AbgriffSiehtDieRohenDecks) {
    SPlayerMischer m;
    m.a().laden(sinus(1, 300));
    m.a().abspielen();
    std::array<std::int64_t, 2> frames{};
    float groesste = 0;
    // Runs for both decks, even for deck 1, which has nothing loaded but still counts 4096 frames.
    // Deck 0 reaches 0.5 here while its peak meter, behind the closed fader, reads 0.
    m.setzeAbgriff([&](int d, const float* l, const float*, int n) {
        frames[d] += n;
        for (int i = 0; i < n; ++i)
            if (d == 0) groesste = std::max(groesste, std::fabs(l[i]));
    });
    m.setzeKanalLautstaerke(0, 0); // the tap comes before the fader
    mische(m, 4096);
    EXPECT_EQ(frames[0], 4096);
    EXPECT_EQ(frames[1], 4096);
    EXPECT_NEAR(groesste, 0.5f, 0.01f);
    EXPECT_EQ(m.spitze(0), 0.0f);
}

// A deck fallen silent is not run once its strip's filters have come to
// rest: the mix stays the same, sample for sample, as with the strip run
// throughout (the pre-listen deck always runs, its ring takes every frame),
// through the ring-out, the rest and the next start.
TEST(SPlayerMischer, EinStillerStreifenRuhtOhneAnderenKlang) {
    // The two runs differ only in whether deck 1 is the pre-listen deck, which keeps its strip
    // running. Its half second of sound leaves about 2.5 s of the first render for the filters to
    // ring out before streifenRuht is read. Loading it again then tests the start out of rest.
    const auto lauf = [](bool vorhoeren) {
        SPlayerMischer m;
        m.setzeCrossfader(0.5f);
        m.setzeEQ(1, 6, -3, 4);
        m.setzeFilter(1, -0.4f);
        if (vorhoeren) m.setzeCueDeck(1);
        m.a().laden(sinus(4, 220));
        m.a().abspielen();
        m.b().laden(sinus(0.5, 60));
        m.b().abspielen();
        Ausgabe a = mische(m, 3 * 44100);
        const bool ruhte = m.streifenRuht(1);
        m.b().laden(sinus(0.5, 60));
        m.b().abspielen();
        const Ausgabe b = mische(m, 44100);
        a.l.insert(a.l.end(), b.l.begin(), b.l.end());
        a.r.insert(a.r.end(), b.r.begin(), b.r.end());
        return std::pair{a, ruhte};
    };
    const auto voll = lauf(true).first;
    const auto [ruhend, ruhte] = lauf(false);
    EXPECT_TRUE(ruhte) << "the silent strip never came to rest";
    ASSERT_EQ(voll.l.size(), ruhend.l.size());
    EXPECT_EQ(voll.l, ruhend.l);
    EXPECT_EQ(voll.r, ruhend.r);
    EXPECT_GT(rms(ruhend.l, 3 * 44100, 3 * 44100 + 22050), 0.1);
}

// The channel strip of one deck, each filter ticked on its own in plain
// scalar steps: the mixer's strip must give exactly this, to the bit.
class StreifenFormel {
public:
    // Two equal filters of Q 0.7071 in a row form one slope of 24 dB per octave, at 250 and 2500
    // Hz. Only coefficients are set here, the states stay at zero.
    StreifenFormel() {
        const auto tp250 = SFilter::tiefpass(250, 0.7071f, 44100),
                   hp250 = SFilter::hochpass(250, 0.7071f, 44100);
        const auto tp2500 = SFilter::tiefpass(2500, 0.7071f, 44100),
                   hp2500 = SFilter::hochpass(2500, 0.7071f, 44100);
        for (int c = 0; c < 2; ++c) {
            for (int i : {lo1, lo2})
                f_[c][i].k = tp250;
            for (int i : {hi1a, hi1b})
                f_[c][i].k = hp250;
            for (int i : {mi1, mi2, ap1, ap2})
                f_[c][i].k = tp2500;
            for (int i : {hi2, hi3, ap3, ap4})
                f_[c][i].k = hp2500;
        }
        tpK_ = svf(tpHz_);
        hpK_ = svf(hpHz_);
    }

    // One step of s frames with the knob values the mixer reads; adds into
    // ml/mr, and into the ring what the pre-listen ring would get.
    void schritt(const float* xl, const float* xr, int s, float gZiel, float bass, float mitte, float hoehe,
                 float filter, bool imMix, float* ml, float* mr, std::vector<float>* ring) {
        // Outside the dead zone the knob is spread over 0 to 1 again and moves the cutoff
        // exponentially: -0.5 gives 0.49 and 20000 * 0.006^0.49, about 1630 Hz. Inside it both
        // filters head for their rest values.
        float tpZiel = 20000, hpZiel = 20;
        if (filter < -0.02f)
            tpZiel = 20000.0f * std::pow(0.006f, std::min((-0.02f - filter) / 0.98f, 1.0f));
        else if (filter > 0.02f)
            hpZiel = 20.0f * std::pow(150.0f, std::min((filter - 0.02f) / 0.98f, 1.0f));
        // The cutoff nears its target by a factor of at most 1.06 per step, so the coefficients do
        // not jump. Close to rest it snaps to exactly 20000, after which the comparison is equal
        // and no new coefficients are computed.
        const float neu = tpHz_ * std::clamp(tpZiel / tpHz_, 0.9433963f, 1.06f);
        if (neu != tpHz_) {
            tpHz_ = tpZiel >= 20000.0f && neu >= 19000.0f ? 20000.0f : neu;
            tpK_ = svf(tpHz_);
        }
        const float neuH = hpHz_ * std::clamp(hpZiel / hpHz_, 0.9433963f, 1.06f);
        if (neuH != hpHz_) {
            hpHz_ = hpZiel <= 20.0f && neuH <= 25.0f ? 20.0f : neuH;
            hpK_ = svf(hpHz_);
        }
        const float gb = linear(bass), gm = linear(mitte), gh = linear(hoehe);
        // A filter at rest is faded out entirely, since even at 20 kHz it would still colour the
        // signal. The weight depends on the cutoff reached in this step, not on the knob.
        const float tpAnZiel = tpHz_ < 19000.0f ? 1.0f : 0.0f, hpAnZiel = hpHz_ > 25.0f ? 1.0f : 0.0f;
        const float inv = 1.0f / static_cast<float>(s);
        const float dG = (gZiel - g_) * inv, dB = (gb - gB_) * inv, dM = (gm - gM_) * inv,
                    dH = (gh - gH_) * inv, dTp = (tpAnZiel - tpAn_) * inv, dHp = (hpAnZiel - hpAn_) * inv;
        // k runs from 1 to s, so the last frame lands on the target. Values are start plus k times
        // slope, not a running sum, because the rounding has to equal the mixer's.
        for (int j = 0; j < s; ++j) {
            const float k = static_cast<float>(j + 1);
            const float G = g_ + k * dG;
            float y[2];
            for (int c = 0; c < 2; ++c)
                y[c] = kanal(c, c == 0 ? xl[j] : xr[j], gB_ + k * dB, gM_ + k * dM, gH_ + k * dH,
                             tpAn_ + k * dTp, hpAn_ + k * dHp);
            // The ring takes the signal before gain G, so pre-listening works with the fader down,
            // and also when imMix keeps the strip out of the mix.
            if (ring) ring->insert(ring->end(), {y[0], y[1]});
            if (imMix) {
                ml[j] += y[0] * G;
                mr[j] += y[1] * G;
            }
        }
        g_ = gZiel;
        gB_ = gb;
        gM_ = gm;
        gH_ = gh;
        tpAn_ = tpAnZiel;
        hpAn_ = hpAnZiel;
    }

private:
    enum { lo1, lo2, hi1a, hi1b, mi1, mi2, hi2, hi3, ap1, ap2, ap3, ap4 };
    struct K {
        float a1, a2, a3;
    };
    // Coefficients of a state-variable filter with damping sqrt(2). The cutoff is capped at 0.45 *
    // 44100 = 19845 Hz because the tangent grows without bound towards half the sample rate. The
    // grouping of the products matters for equal bits.
    static K svf(float fc) {
        const float g = std::tan(3.1415925f * std::min(fc, 0.45f * 44100.0f) / 44100.0f);
        const float a1 = 1.0f / (1.0f + g * (g + 1.4142135f));
        return {a1, g * a1, g * (g * a1)};
    }
    static float linear(float db) { return db > -59.5f ? std::pow(10.0f, db / 20.0f) : 0.001f; }

    float kanal(int c, float x, float b, float mi, float h, float tpAn, float hpAn) {
        auto& f = f_[c];
        const float tief = f[lo2].tick(f[lo1].tick(x));
        const float oben = f[hi1b].tick(f[hi1a].tick(x));
        const float mitt = f[mi2].tick(f[mi1].tick(oben));
        const float hoch = f[hi3].tick(f[hi2].tick(oben));
        // Splitting mid and treble at 2500 Hz turns their phase. The bass runs through both halves
        // of the same split and is summed again, which keeps its level but turns its phase alike,
        // so the three bands add up flat.
        const float tief2 = f[ap2].tick(f[ap1].tick(tief)) + f[ap4].tick(f[ap3].tick(tief));
        float y = tief2 * b + mitt * mi + hoch * h;
        // Advances the two integrator states and returns the low-pass output, with the band-pass
        // in band. It runs even at a fade weight of 0, so the states are up to date when a filter
        // is faded in.
        const auto zustand = [](float y, const K& k, float& ic1, float& ic2, float& band) {
            const float u = y - ic2;
            band = k.a1 * ic1 + k.a2 * u;
            const float low = ic2 + k.a2 * ic1 + k.a3 * u;
            ic1 = 2 * band - ic1;
            ic2 = 2 * low - ic2;
            return low;
        };
        float band;
        const float low = zustand(y, tpK_, tp_[c][0], tp_[c][1], band);
        y = y + (low - y) * tpAn;
        const float low2 = zustand(y, hpK_, hp_[c][0], hp_[c][1], band);
        const float h2 = y - 1.4142135f * band - low2;
        return y + (h2 - y) * hpAn;
    }

    std::array<std::array<SBiquad, 12>, 2> f_{};
    float tp_[2][2]{}, hp_[2][2]{};
    K tpK_{}, hpK_{};
    float tpHz_ = 20000, hpHz_ = 20;
    float g_ = 0, gB_ = 1, gM_ = 1, gH_ = 1, tpAn_ = 0, hpAn_ = 0;
};

// Both strips against the formula, on noise and a low sine, through moving
// and held equalisers, kills, both filter sweeps, crossfader and fader
// moves, and the pre-listen deck muted and not: the mix and the ring are the
// same to the bit.
TEST(SPlayerMischer, StreifenGebenDieFormelAufsBit) {
    SPlayerMischer m;
    SEinstellung ohne;
    ohne.begrenzer = false; // the chain then only clips, and nothing here reaches 1
    m.setzeMasterEffekte(ohne);
    m.a().laden(rauschen(8, 3));
    m.b().laden(titel(8 * 44100, [](std::int64_t i, int c) {
        return static_cast<float>(0.3 * std::sin(0.013 * static_cast<double>(i) + c));
    }));
    m.a().abspielen();
    m.b().abspielen();
    std::array<std::vector<float>, 2> rohL, rohR;
    // Appending the tapped blocks keeps the raw samples at the same indices as the output in ausL,
    // which the formula relies on when it reads from position i.
    m.setzeAbgriff([&](int d, const float* l, const float* r, int n) {
        rohL[d].insert(rohL[d].end(), l, l + n);
        rohR[d].insert(rohR[d].end(), r, r + n);
    });
    struct Knopf {
        float cf, lautA, eqA[3], filterA, eqB[3], filterB;
        bool killA, cueB, stummB;
    };
    // One row per 1,000 frames; the values hold until the next row.
    const std::vector<Knopf> plan = {
        {0.0f, 1.0f, {0, 0, 0}, 0.0f, {0, 0, 0}, 0.0f, false, false, false},
        {0.5f, 1.0f, {6, -3, 4}, 0.0f, {-24, 2, 0}, 0.0f, false, false, false},
        {0.5f, 0.7f, {6, -3, 4}, -1.0f, {-24, 2, 0}, 0.6f, true, false, false},
        {0.3f, 0.7f, {-10, 6, -24}, -1.0f, {0, 0, 0}, 1.0f, true, true, false},
        {0.8f, 1.5f, {-10, 6, -24}, -0.3f, {3, 3, 3}, 0.01f, false, true, true},
        {1.0f, 1.2f, {0, 0, 0}, 0.0f, {3, 3, 3}, -0.5f, false, true, true},
        {0.5f, 1.0f, {0, 0, 0}, 0.0f, {0, 0, 0}, 0.0f, false, false, false},
    };
    std::array<StreifenFormel, 2> formel;
    std::vector<float> ring, ringFormel, erwartetL, erwartetR, ausL, ausR;
    constexpr int block = 1000;
    for (int runde = 0; runde < 20; ++runde) {
        // The first six rows serve two rounds of 1000 frames, so knobs are tested while moving and
        // then held. Rounds 12 to 19 stay on the last row, which lets the filters return to rest.
        const Knopf& k = plan[std::min<std::size_t>(runde / 2, plan.size() - 1)];
        m.setzeCrossfader(k.cf);
        m.setzeKanalLautstaerke(0, k.lautA);
        m.setzeEQ(0, k.eqA[0], k.eqA[1], k.eqA[2]);
        m.setzeEQ(1, k.eqB[0], k.eqB[1], k.eqB[2]);
        m.setzeKill(0, 1, k.killA);
        m.setzeFilter(0, k.filterA);
        m.setzeFilter(1, k.filterB);
        m.setzeCueDeck(k.cueB ? 1 : -1);
        m.setzeCueStumm(k.stummB);
        const std::size_t von = ausL.size();
        ausL.resize(von + block);
        ausR.resize(von + block);
        m.render(ausL.data() + von, ausR.data() + von, block);
        std::vector<float> rl(block), rr(block);
        m.cueRing().lies(rl.data(), rr.data(), block);
        for (int i = 0; i < block; ++i)
            if (k.cueB)
                ring.insert(ring.end(), {rl[static_cast<std::size_t>(i)], rr[static_cast<std::size_t>(i)]});
        erwartetL.resize(von + block, 0.0f);
        erwartetR.resize(von + block, 0.0f);
        const float c = k.cf;
        const float gain[2] = {k.lautA * std::cos(c * 3.1415925f / 2), std::sin(c * 3.1415925f / 2)};
        // The strip works in steps of 64 frames counted from the start of a render call: 1000
        // frames are 15 full steps and one of 40, with steeper ramps. Another division would miss
        // the exact bits.
        for (int pos = 0; pos < block; pos += 64) {
            const int s = std::min(64, block - pos);
            const std::size_t i = von + static_cast<std::size_t>(pos);
            formel[0].schritt(rohL[0].data() + i, rohR[0].data() + i, s, gain[0], k.eqA[0],
                              k.killA ? -60.0f : k.eqA[1], k.eqA[2], k.filterA, true, erwartetL.data() + i,
                              erwartetR.data() + i, nullptr);
            formel[1].schritt(rohL[1].data() + i, rohR[1].data() + i, s, gain[1], k.eqB[0], k.eqB[1],
                              k.eqB[2], k.filterB, !k.stummB, erwartetL.data() + i, erwartetR.data() + i,
                              k.cueB ? &ringFormel : nullptr);
        }
    }
    ASSERT_EQ(ausL.size(), erwartetL.size());
    EXPECT_EQ(ausL, erwartetL);
    EXPECT_EQ(ausR, erwartetR);
    EXPECT_EQ(ring, ringFormel);
    EXPECT_GT(rms(ausL, 0, ausL.size()), 0.05);
}

TEST(SPlayerMischer, RendernAllokiertNichts) {
    SPlayerMischer m;
    beideSpielen(m, 300, 10);
    m.setzeCueDeck(1);
    m.setzeFilter(0, -0.7f);
    m.legeEin(std::vector<float>(30000, 0.1f), std::vector<float>(30000, 0.1f), 0.3f);
    std::vector<float> l(1000), r(1000);
    m.render(l.data(), r.data(), 1000);
    // Counting starts after one render, so set-up work in the first call does not count. The
    // insert of 30000 frames runs out within the next 100 blocks, so its end is measured too.
    const auto vor = testhilfe::allokationen();
    for (int i = 0; i < 100; ++i)
        m.render(l.data(), r.data(), 1000);
    EXPECT_EQ(testhilfe::allokationen(), vor);
}

} // namespace
