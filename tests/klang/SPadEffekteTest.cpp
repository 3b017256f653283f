#include "main/klang/SPadEffekte.h"
#include "main/klang/SEffektFabrik.h"
#include "main/klang/SoundKette.h"
#include "tests/hilfe/AllokationsZaehler.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Stereo {
    std::vector<float> l, r;
};

// A 220 Hz sine, right channel at half level, from frame `ab` on.
Stereo ton(int frames, float fs, long ab = 0) {
    Stereo s{std::vector<float>(std::size_t(frames)), std::vector<float>(std::size_t(frames))};
    for (int i = 0; i < frames; ++i) {
        const double t = double(ab + i) / fs;
        s.l[std::size_t(i)] = float(0.5 * std::sin(2 * M_PI * 220 * t));
        s.r[std::size_t(i)] = 0.5f * s.l[std::size_t(i)];
    }
    return s;
}

// Runs the effect over a stretch of tone in blocks; returns the output.
// Switches the effect off first: a new effect object starts switched on.
struct Laeufer {
    Laeufer(SEffekt& effekt, float rate) : e(effekt), fs(rate) { e.setzeAn(false); }
    SEffekt& e;
    float fs;
    long frame = 0;
    Stereo lauf(int frames, int block = 256) {
        Stereo s = ton(frames, fs, frame);
        for (int a = 0; a < frames; a += block)
            e.prozess(s.l.data() + a, s.r.data() + a, std::min(block, frames - a));
        frame += frames;
        return s;
    }
};

TEST(SPadEffekte, FabrikMachtDiePadEffekte) {
    auto bremse = SEffektFabrik::neu(SEffektArt::vinylBremse, 48000.0f);
    auto rueck = SEffektFabrik::neu(SEffektArt::rueckwaerts, 48000.0f);
    auto bass = SEffektFabrik::neu(SEffektArt::bassWeg, 48000.0f);
    ASSERT_TRUE(dynamic_cast<SVinylBremse*>(bremse.get()));
    ASSERT_TRUE(dynamic_cast<SRueckwaerts*>(rueck.get()));
    ASSERT_TRUE(dynamic_cast<SBassWeg*>(bass.get()));
    EXPECT_TRUE(bremse->immerLaufen());
    EXPECT_TRUE(rueck->immerLaufen());
    EXPECT_FALSE(bass->immerLaufen());
    EXPECT_TRUE(bass->blendetEin());
    EXPECT_FALSE(bremse->blendetEin());
    EXPECT_EQ(bremse->p(), (SEffekt::Parameter{0.4f, 0.5f, 0.0f, 1.0f}));
    EXPECT_EQ(rueck->p(), (SEffekt::Parameter{0.2f, 1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(bass->p(), (SEffekt::Parameter{0.5f, 0.0f, 0.0f, 1.0f}));
}

TEST(SVinylBremse, RingGroesseUndStilleNachDerBremszeit) {
    struct {
        float fs;
        int kap;
    } faelle[] = {{48000.0f, 12 * 48000 + 8}, {44100.0f, 12 * 44100 + 8}};
    for (const auto& f : faelle) {
        SVinylBremse b(f.fs);
        EXPECT_EQ(b.kap(), f.kap);
        b.setze(std::vector<float>{0.4f, 0.5f, 0.0f, 1.0f});
        EXPECT_NEAR(b.bremszeit(), 1.38f, 1e-6);
        EXPECT_NEAR(b.haerte(), 2.5f, 1e-6);
        b.setzeAn(false);
        Laeufer lauf{b, f.fs};
        lauf.lauf(int(f.fs)); // a second of history
        b.setzeAn(true);
        // zeit adds 1/fs in single precision, so silence comes within a few ms of 1.38 s.
        const int still = int(std::ceil(1.385 * f.fs));
        const Stereo s = lauf.lauf(still + 4800);
        // It starts equal to the input and slows down: the first frame is the live one.
        const Stereo live = ton(1, f.fs, long(f.fs));
        EXPECT_NEAR(s.l[0], live.l[0], 1e-6);
        double mitte = 0.0;
        for (int i = int(0.5 * f.fs); i < int(0.6 * f.fs); ++i)
            mitte += std::fabs(s.l[std::size_t(i)]);
        EXPECT_GT(mitte, 1.0) << "still sounding half way";
        for (std::size_t i = std::size_t(still); i < s.l.size(); ++i) {
            ASSERT_EQ(s.l[i], 0.0f) << i;
            ASSERT_EQ(s.r[i], 0.0f) << i;
        }
        EXPECT_TRUE(b.bremst());
    }
}

TEST(SVinylBremse, AusUndAusgeblendetGibtDenEingangGenauWieder) {
    SVinylBremse b(48000.0f);
    b.setzeAn(false);
    Laeufer lauf{b, 48000.0f};
    const Stereo s = lauf.lauf(4000);
    EXPECT_EQ(s.l, ton(4000, 48000.0f).l);
    EXPECT_EQ(s.r, ton(4000, 48000.0f).r);
    EXPECT_EQ(b.schreib(), 4000);
    // After a run and its 30 ms fade-out the input passes exactly again.
    b.setzeAn(true);
    lauf.lauf(4800);
    b.setzeAn(false);
    lauf.lauf(int(0.03 * 48000) + 16);
    EXPECT_EQ(b.anteil(), 0.0f);
    const long ab = lauf.frame;
    const Stereo danach = lauf.lauf(1000);
    EXPECT_EQ(danach.l, ton(1000, 48000.0f, ab).l);
}

TEST(SVinylBremse, ZweiterDruckBeginntVonVorn) {
    SVinylBremse b(48000.0f);
    Laeufer lauf{b, 48000.0f};
    lauf.lauf(48000);
    b.setzeAn(true);
    lauf.lauf(4800); // 0.1 s
    EXPECT_GT(b.lag(), 1.0f);
    b.setzeAn(false);
    lauf.lauf(256);
    EXPECT_FALSE(b.bremst());
    b.setzeAn(true);
    lauf.lauf(1, 1);
    EXPECT_TRUE(b.bremst());
    EXPECT_FLOAT_EQ(b.zeit(), 1.0f / 48000.0f);
    EXPECT_FLOAT_EQ(b.lag(), 1.0f);
}

TEST(SRueckwaerts, LaengeUndUeberblendung) {
    struct {
        float fs, p0;
        int laenge, xf;
    } faelle[] = {{48000.0f, 0.2f, 96000, 192},  {44100.0f, 0.2f, 88200, 176},  {48000.0f, 0.0f, 48000, 192},
                  {48000.0f, 1.0f, 384000, 192}, {48000.0f, 0.5f, 192000, 192}, {2000.0f, 0.2f, 4000, 16}};
    for (const auto& f : faelle) {
        SRueckwaerts r(f.fs);
        r.setze(std::vector<float>{f.p0, 1.0f, 0.0f, 1.0f});
        EXPECT_EQ(r.laengeWerte(), f.laenge) << f.fs << " " << f.p0;
        EXPECT_EQ(r.xf(), f.xf);
        EXPECT_EQ(r.kap(), int(8 * f.fs) + 64);
    }
}

TEST(SRueckwaerts, WartetAufGenugVerlauf) {
    SRueckwaerts r(48000.0f);
    Laeufer lauf{r, 48000.0f};
    r.setzeAn(true);
    // 0.2 s plus 8 frames are needed: 9608 frames; blocks of 64 reach that after 151 blocks.
    for (int k = 0; k < 151; ++k) {
        lauf.lauf(64, 64);
        ASSERT_FALSE(r.laeuft()) << k;
    }
    lauf.lauf(64, 64);
    EXPECT_TRUE(r.laeuft());
    EXPECT_EQ(r.laenge(), 151 * 64 - 8);
}

TEST(SRueckwaerts, AchtSekundenGewuenschtFuenfVorhanden) {
    SRueckwaerts r(48000.0f);
    r.setze(std::vector<float>{1.0f, 1.0f, 0.0f, 1.0f});
    Laeufer lauf{r, 48000.0f};
    lauf.lauf(5 * 48000);
    r.setzeAn(true);
    lauf.lauf(1, 1);
    EXPECT_TRUE(r.laeuft());
    EXPECT_EQ(r.laenge(), 5 * 48000 - 8);
}

TEST(SRueckwaerts, SpieltRueckwaertsUndWiederholtMitUeberblendung) {
    const float fs = 8000.0f;
    SRueckwaerts r(fs);
    r.setze(std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f}); // 1 s
    // History: a ramp, so the reversed passage is a falling ramp.
    std::vector<float> l(8000), rr(8000);
    for (int i = 0; i < 8000; ++i)
        l[std::size_t(i)] = rr[std::size_t(i)] = float(i) / 8000.0f;
    r.prozess(l.data(), rr.data(), 8000);
    r.setzeAn(true);
    // Silence in: the output is the reversed passage alone (dry gain 0.15 of 0).
    const int laenge = 8000 - 8;
    std::vector<float> a(std::size_t(2 * laenge), 0.0f), b(std::size_t(2 * laenge), 0.0f);
    r.prozess(a.data(), b.data(), 2 * laenge);
    ASSERT_EQ(r.laenge(), laenge);
    const int xf = r.xf();
    // After the 6 ms fade-in the passage runs from the newest frame backwards.
    for (int k = 200; k < laenge - xf; k += 111)
        ASSERT_NEAR(a[std::size_t(k)], float(7999 - k) / 8000.0f, 1e-6) << k;
    // The end leads into the passage's first value, then it starts again.
    EXPECT_NEAR(a[std::size_t(laenge - 1)],
                float(7999) / 8000.0f * float(xf - 1) / float(xf) +
                    float(7999 - (laenge - 1)) / 8000.0f / float(xf),
                1e-5);
    EXPECT_NEAR(a[std::size_t(laenge)], 7999.0f / 8000.0f, 1e-6);
    EXPECT_NEAR(a[std::size_t(laenge + 300)], float(7999 - 300) / 8000.0f, 1e-6);
}

TEST(SRueckwaerts, LoslassenBlendetAusUndNeuerDruckNimmtNeueStelle) {
    const float fs = 48000.0f;
    SRueckwaerts r(fs);
    Laeufer lauf{r, fs};
    lauf.lauf(int(fs));
    r.setzeAn(true);
    lauf.lauf(4800);
    EXPECT_TRUE(r.laeuft());
    EXPECT_FLOAT_EQ(r.anteil(), 1.0f);
    r.setzeAn(false);
    lauf.lauf(int(0.03 * fs) - 10, 1);
    EXPECT_TRUE(r.laeuft());
    lauf.lauf(20, 1);
    EXPECT_FALSE(r.laeuft());
    const long ab = lauf.frame;
    const Stereo live = lauf.lauf(500);
    EXPECT_EQ(live.l, ton(500, fs, ab).l);
    r.setzeAn(true);
    lauf.lauf(1, 1);
    EXPECT_TRUE(r.laeuft());
    EXPECT_EQ(r.lese(), 1);
}

TEST(SRueckwaerts, AusGibtDenEingangGenauWieder) {
    SRueckwaerts r(48000.0f);
    Laeufer lauf{r, 48000.0f};
    const Stereo s = lauf.lauf(3000);
    EXPECT_EQ(s.l, ton(3000, 48000.0f).l);
    EXPECT_EQ(r.gefuellt(), 3000);
}

double pegelDB(SBassWeg& b, double hz, float fs) {
    b.setzeAn(true);
    const int n = int(fs);
    std::vector<float> l(static_cast<std::size_t>(n)), r(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        l[std::size_t(i)] = r[std::size_t(i)] = float(std::sin(2 * M_PI * hz * i / fs));
    b.prozess(l.data(), r.data(), n);
    double s = 0.0;
    for (int i = n / 2; i < n; ++i)
        s += double(l[std::size_t(i)]) * l[std::size_t(i)];
    return 10.0 * std::log10(s / (n / 2) / 0.5);
}

TEST(SBassWeg, GrenzeUndSteilheit) {
    struct {
        float p0, fc;
    } faelle[] = {{0.0f, 80.0f}, {0.5f, 240.0f}, {0.6f, 272.0f}, {1.0f, 400.0f}};
    for (const auto& f : faelle) {
        SBassWeg b(48000.0f);
        b.setze(std::vector<float>{f.p0, 0, 0, 1});
        EXPECT_NEAR(b.grenzHz(), f.fc, 1e-3);
        // Eighth-order Butterworth: −3 dB at the cut-off, −48 dB an octave below.
        float an = 0.0f, unter = 0.0f, ueber = 0.0f;
        for (const auto& s : b.links()) {
            an += SFilter::betragDB(s.k, f.fc, 48000.0f);
            unter += SFilter::betragDB(s.k, f.fc / 2, 48000.0f);
            ueber += SFilter::betragDB(s.k, f.fc * 8, 48000.0f);
        }
        EXPECT_NEAR(an, -3.01f, 0.1f) << f.fc;
        EXPECT_NEAR(unter, -48.2f, 0.5f) << f.fc;
        EXPECT_NEAR(ueber, 0.0f, 0.01f) << f.fc;
    }
    SBassWeg b(48000.0f);
    b.setze(std::vector<float>{0.6f, 0, 0, 1});
    EXPECT_LT(pegelDB(b, 60, 48000.0f), -40.0);
    EXPECT_NEAR(pegelDB(b, 2000, 48000.0f), 0.0, 0.1);
}

TEST(SBassWeg, NiedrigeRateNutztDieKappungDesEntwurfs) {
    // 0.45 × 600 Hz = 270 Hz lies under a 400 Hz cut-off.
    SBassWeg b(600.0f);
    b.setze(std::vector<float>{1.0f, 0, 0, 1});
    for (std::size_t k = 0; k < 4; ++k) {
        const auto& s = b.links()[k];
        EXPECT_TRUE(std::isfinite(s.k.b0) && std::isfinite(s.k.a1) && std::isfinite(s.k.a2));
        const SFilter::K gekappt = SFilter::hochpass(270.0f, SBassWeg::guete[k], 600.0f);
        EXPECT_EQ(s.k.b0, gekappt.b0);
        EXPECT_EQ(s.k.a1, gekappt.a1);
    }
    std::vector<float> l(600, 0.3f), r(600, 0.3f);
    b.prozess(l.data(), r.data(), 600);
    for (float v : l)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(SBassWeg, ParameterWechselBehaeltDenZustand) {
    SBassWeg b(48000.0f);
    std::vector<float> l(480, 0.5f), r(480, 0.5f);
    b.prozess(l.data(), r.data(), 480);
    const float z = b.links()[3].z1;
    EXPECT_NE(z, 0.0f);
    b.setze(std::vector<float>{1.0f, 0, 0, 1});
    EXPECT_EQ(b.links()[3].z1, z);
}

// The same output in one block or many, and no allocation while processing.
TEST(SPadEffekte, BlockgroesseEgalUndKeineAllokation) {
    for (SEffektArt art : {SEffektArt::vinylBremse, SEffektArt::rueckwaerts, SEffektArt::bassWeg}) {
        std::vector<float> ergebnis;
        for (int block : {4096, 512, 64}) {
            auto e = SEffektFabrik::neu(art, 48000.0f);
            e->setzeAn(false);
            Stereo s = ton(48000, 48000.0f);
            const auto vorher = testhilfe::allokationen();
            for (int a = 0; a < 48000; a += block) {
                // Switches on a grid every block size shares.
                if (a >= 24576) e->setzeAn(true);
                if (a >= 40960) e->setzeAn(false);
                e->prozess(s.l.data() + a, s.r.data() + a, std::min(block, 48000 - a));
            }
            EXPECT_EQ(testhilfe::allokationen(), vorher);
            if (ergebnis.empty())
                ergebnis = s.l;
            else
                EXPECT_EQ(s.l, ergebnis) << SEffektArten::rawValue(art);
        }
    }
}

// In a chain with the pad entry switched off the sound passes, and switched
// on the pad's effect is heard.
TEST(SPadEffekte, InDerKetteNachEintrag) {
    for (SEffektArt art : {SEffektArt::vinylBremse, SEffektArt::rueckwaerts, SEffektArt::bassWeg}) {
        SoundKette kette(48000.0f);
        SEinstellung e;
        SEffektEinstellung fx(art);
        fx.auName = "dj:test";
        fx.an = false;
        e.effekte.push_back(fx);
        e.begrenzer = false;
        kette.setze(e);
        Stereo s = ton(48000, 48000.0f);
        kette.bearbeite(s.l.data(), s.r.data(), 48000);
        const Stereo roh = ton(48000, 48000.0f, 48000);
        e.effekte[0].an = true;
        kette.setze(e);
        Stereo t = roh;
        for (int a = 0; a < 48000; a += 512)
            kette.bearbeite(t.l.data() + a, t.r.data() + a, std::min(512, 48000 - a));
        double diff = 0.0;
        for (std::size_t i = 24000; i < 48000; ++i)
            diff += std::fabs(t.l[i] - roh.l[i]);
        EXPECT_GT(diff, 100.0) << SEffektArten::rawValue(art);
    }
}

} // namespace

// Frame by frame, for comparing an effect at rest with one that works every frame.
struct SEffektTestZugang {
    static void ruhenErlauben(SEffekt& e, bool ja) { e.ruhen_ = ja; }
};

namespace {

// An effect at rest (off and faded out) only fills its ring: in one go it
// leaves what the frames one by one leave, so what it plays once switched
// on is the same to the bit. Blocks of uneven sizes wrap the rings; the
// effect is switched on and off twice on the way.
TEST(SPadEffekte, RuhendGleichWieBildFuerBild) {
    std::mt19937 zufall(5);
    std::uniform_real_distribution<float> v(-0.4f, 0.4f);
    const int frames = 30 * 44100;
    Stereo ein{std::vector<float>(std::size_t(frames)), std::vector<float>(std::size_t(frames))};
    for (int i = 0; i < frames; ++i) {
        const float schlag = (i % 21000) < 900 ? 0.5f : 0.0f;
        ein.l[std::size_t(i)] = v(zufall) * 0.3f + schlag;
        ein.r[std::size_t(i)] = v(zufall) * 0.3f - schlag;
    }
    std::vector<int> bloecke;
    for (int a = 0; a < frames;) {
        const int b = std::min(1 + int(zufall() % 1500), frames - a);
        bloecke.push_back(b);
        a += b;
    }
    for (const SEffektArt art : {SEffektArt::vinylBremse, SEffektArt::rueckwaerts, SEffektArt::schleife,
                                 SEffektArt::beatRoll, SEffektArt::echoOut}) {
        SCOPED_TRACE(static_cast<int>(art));
        std::array<Stereo, 2> aus{ein, ein};
        for (int mitRuhe = 0; mitRuhe < 2; ++mitRuhe) {
            auto e = SEffektFabrik::neu(art, 44100.0f);
            SEffektTestZugang::ruhenErlauben(*e, mitRuhe == 1);
            e->setzeAn(false);
            Stereo& s = aus[std::size_t(mitRuhe)];
            int a = 0;
            for (const int b : bloecke) {
                // On from 14 s to 15 s and from 26 s to 27 s, 10 s after the ring first wrapped.
                const int sekunde = a / 44100;
                e->setzeAn(sekunde == 14 || sekunde == 26);
                e->prozess(s.l.data() + a, s.r.data() + a, b);
                a += b;
            }
        }
        EXPECT_EQ(aus[0].l, aus[1].l);
        EXPECT_EQ(aus[0].r, aus[1].r);
        // The effect did play: its output is not the input.
        EXPECT_NE(aus[1].l, ein.l);
    }
}

} // namespace
