#include "main/klang/SoundKette.h"
#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SEffekt.h"
#include "main/klang/SMixDienste.h"
#include "tests/klang/TaktTestHilfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

struct SoundKetteTestZugang {
    static float vorZiel(const SoundKette& k) { return k.neuester_->vorZiel; }
    static float gainZiel(const SoundKette& k) { return k.neuester_->gainZiel; }
    static void analyseLeeren(SoundKette& k) {
        for (auto& b : k.analyse_)
            b.reset();
    }
};

namespace {

using Z = SoundKetteTestZugang;

struct Stereo {
    std::vector<float> l, r;
    Stereo(int n, float wl, float wr) : l(n, wl), r(n, wr) {}
    int n() const { return static_cast<int>(l.size()); }
};

void lauf(SoundKette& k, Stereo& s) {
    k.bearbeite(s.l.data(), s.r.data(), s.n());
}

// Without limiter the chain adds no delay, so gains can be read directly.
SEinstellung ohneBegrenzer() {
    SEinstellung e;
    e.begrenzer = false;
    return e;
}

SEinstellung vollerAufbau() {
    SEinstellung e;
    e.eqAn = true;
    e.eq = {3, -2, 4, 1, -1, 2, 5, -3, 2, 6};
    e.bass = 4;
    e.hoehen = -3;
    e.lautstaerke = 0.8f;
    for (SEffektArt art : {SEffektArt::kompressor, SEffektArt::hall, SEffektArt::echo, SEffektArt::chorus,
                           SEffektArt::filter, SEffektArt::phaser}) {
        SEffektEinstellung x(art);
        x.an = true;
        e.effekte.push_back(x);
    }
    return e;
}

Stereo musik(int n) {
    Stereo s(n, 0, 0);
    for (int i = 0; i < n; ++i) {
        s.l[i] = 0.4f * std::sin(0.031f * i) + 0.2f * std::sin(0.0021f * i * (1 + i % 3));
        s.r[i] = 0.4f * std::sin(0.017f * i) - 0.1f * std::sin(0.4f * i);
    }
    return s;
}

} // namespace

TEST(SoundKette, NeutralIstNurVerzoegert) {
    for (float fs : {44100.0f, 48000.0f}) {
        SoundKette k(fs);
        Stereo s = musik(4096);
        const Stereo ein = s;
        lauf(k, s);
        const int d = k.latenzWerte();
        EXPECT_EQ(d, fs == 48000.0f ? 287 : 263);
        for (int i = d; i < s.n(); ++i) {
            ASSERT_EQ(s.l[i], ein.l[i - d]);
            ASSERT_EQ(s.r[i], ein.r[i - d]);
        }
    }
}

TEST(SoundKette, StummRampeUndZurueck) {
    SoundKette k(48000);
    SEinstellung e = ohneBegrenzer();
    e.lautstaerke = 0.5f;
    k.setze(e);
    Stereo s(100, 0.5f, 0.5f);
    lauf(k, s); // a new chain starts at its setting
    EXPECT_NEAR(s.l.back(), 0.125f, 1e-6f);
    e.stumm = true;
    k.setze(e);
    Stereo t(100, 0.5f, 0.5f);
    lauf(k, t);
    for (int i = 1; i < 100; ++i)
        ASSERT_LT(t.l[i], t.l[i - 1]);
    EXPECT_NEAR(t.l[0], 0.5f * (0.25f - 0.25f / 100), 1e-6f);
    EXPECT_NEAR(t.l.back(), 0.0f, 1e-6f);
    Stereo u(50, 0.5f, 0.5f);
    lauf(k, u);
    EXPECT_EQ(u.l, std::vector<float>(50, 0.0f));
    e.stumm = false;
    k.setze(e);
    Stereo v(100, 0.5f, 0.5f);
    lauf(k, v);
    EXPECT_NEAR(v.l.back(), 0.125f, 1e-6f);
    EXPECT_NEAR(v.l[49], 0.0625f, 1e-6f);
}

// A chain that has not played yet starts at its setting, not at unity: its
// first block is no louder than the setting.
TEST(SoundKette, ErsterBlockSchonAufDerEinstellung) {
    struct Fall {
        const char* name;
        float lautstaerke;
        bool stumm;
        float bass;
        float gain; // of the volume stage
    };
    for (const auto& c :
         {Fall{"halbe Lautstaerke", 0.5f, false, 0, 0.25f}, Fall{"stumm", 1.0f, true, 0, 0.0f},
          Fall{"Bass mit Vorabsenkung", 1.0f, false, 6, 1.0f}}) {
        SoundKette k(48000);
        SEinstellung e = ohneBegrenzer();
        e.lautstaerke = c.lautstaerke;
        e.stumm = c.stumm;
        e.bass = c.bass;
        k.setze(e);
        // 10 kHz: the bass shelf leaves it alone, so only the stages' gains remain.
        Stereo s(480, 0, 0);
        for (int i = 0; i < s.n(); ++i)
            s.l[i] = s.r[i] = 0.5f * std::sin(2 * 3.14159265f * 10000 * i / 48000.0f);
        lauf(k, s);
        float spitze = 0;
        for (int i = 0; i < s.n(); ++i)
            spitze = std::max({spitze, std::fabs(s.l[i]), std::fabs(s.r[i])});
        EXPECT_LE(spitze, 0.5f * c.gain * Z::vorZiel(k) * 1.02f + 1e-6f) << c.name;
    }
}

TEST(SoundKette, Lautstaerkekurve) {
    struct Fall {
        float exponent, lautstaerke;
        std::int64_t turbo;
        float gain;
    };
    for (const auto& c : {Fall{2, 0.5f, 1, 0.25f}, Fall{1, 0.5f, 1, 0.5f}, Fall{3, 0.5f, 1, 0.125f},
                          Fall{2, 0.5f, 4, 1.0f}, Fall{2, 1.0f, 8, 8.0f}}) {
        SoundKette::kurvenExponent = c.exponent;
        SoundKette k(48000);
        SEinstellung e;
        e.lautstaerke = c.lautstaerke;
        e.verstaerkung = c.turbo;
        k.setze(e);
        EXPECT_FLOAT_EQ(Z::gainZiel(k), c.gain) << c.exponent;
    }
    SoundKette::kurvenExponent = 2.0f;
}

TEST(SoundKette, Balance) {
    struct Fall {
        float balance, l, r;
    };
    for (const auto& c : {Fall{1, 0, 1}, Fall{-0.5f, 1, 0.5f}, Fall{0.25f, 0.75f, 1}, Fall{-1, 1, 0}}) {
        SoundKette k(48000);
        SEinstellung e = ohneBegrenzer();
        e.balance = c.balance;
        k.setze(e);
        Stereo s(64, 0.5f, 0.5f);
        lauf(k, s);
        EXPECT_FLOAT_EQ(s.l.back(), 0.5f * c.l) << c.balance;
        EXPECT_FLOAT_EQ(s.r.back(), 0.5f * c.r) << c.balance;
    }
}

// A volume and balance held still scale every sample by the product of the
// two, exactly, block after block; at unity the sound passes untouched.
TEST(SoundKette, GehaltenePegelSindEinFaktorJeSeite) {
    struct Fall {
        float lautstaerke, balance;
        bool stumm;
    };
    for (const auto& c : {Fall{0.5f, 0.25f, false}, Fall{0.7f, -0.6f, false}, Fall{1.0f, 0.0f, false},
                          Fall{0.3f, 0.0f, true}}) {
        SoundKette k(48000);
        SEinstellung e = ohneBegrenzer();
        e.lautstaerke = c.lautstaerke;
        e.balance = c.balance;
        e.stumm = c.stumm;
        k.setze(e);
        const float g = Z::gainZiel(k);
        const float fl = (c.balance > 0 ? 1.0f - c.balance : 1.0f) * g;
        const float fr = (c.balance < 0 ? 1.0f + c.balance : 1.0f) * g;
        const Stereo ein = musik(3 * 256);
        for (int b = 0; b < 3; ++b) {
            Stereo s(256, 0, 0);
            std::copy_n(ein.l.begin() + 256 * b, 256, s.l.begin());
            std::copy_n(ein.r.begin() + 256 * b, 256, s.r.begin());
            lauf(k, s);
            for (int i = 0; i < 256; ++i) {
                ASSERT_EQ(s.l[i], fl * ein.l[256 * b + i])
                    << c.lautstaerke << " Block " << b << " Frame " << i;
                ASSERT_EQ(s.r[i], fr * ein.r[256 * b + i])
                    << c.lautstaerke << " Block " << b << " Frame " << i;
            }
        }
    }
}

TEST(SoundKette, WerteWerdenBegrenzt) {
    // Out-of-range and non-finite values in a setting are brought into range.
    SoundKette k(48000);
    SEinstellung e = ohneBegrenzer();
    e.lautstaerke = std::numeric_limits<float>::quiet_NaN();
    e.verstaerkung = 50;
    e.balance = 3;
    e.eqAn = true;
    e.eq[4] = std::numeric_limits<float>::infinity();
    e.hoehen = std::numeric_limits<float>::quiet_NaN();
    e.bass = 100;
    k.setze(e);
    EXPECT_FLOAT_EQ(Z::gainZiel(k), 8.0f);
    EXPECT_EQ(k.plan().balance, 1.0f);
    EXPECT_EQ(k.plan().bass, 24.0f);
    Stereo s = musik(4096);
    lauf(k, s);
    for (int i = 0; i < s.n(); ++i) {
        ASSERT_TRUE(std::isfinite(s.l[i]) && std::isfinite(s.r[i]));
        ASSERT_EQ(s.l[i], 0.0f); // balance +1
    }
    EXPECT_GT(k.spitzeAus(), 0.1f);
}

TEST(SoundKette, KleineGewinneSindAus) {
    SoundKette k(48000);
    SEinstellung e = ohneBegrenzer();
    e.eqAn = true;
    e.eq.fill(0.05f);
    e.eq[3] = -0.05f;
    e.bass = 0.05f;
    e.hoehen = -0.05f;
    k.setze(e);
    EXPECT_EQ(Z::vorZiel(k), 1.0f);
    Stereo s = musik(2048);
    const Stereo ein = s;
    lauf(k, s);
    EXPECT_EQ(s.l, ein.l);
    EXPECT_EQ(s.r, ein.r);
}

TEST(SoundKette, Vorverstaerkung) {
    SoundKette k(48000);
    SEinstellung e = ohneBegrenzer();
    e.bass = 6;
    k.setze(e);
    EXPECT_NEAR(Z::vorZiel(k), std::pow(10.0f, -6.0f / 20.0f), 0.01f);
    // Reached over the next block: a 10 kHz tone (shelf near 0 dB) comes out at about half.
    Stereo s(4800, 0, 0);
    for (int i = 0; i < s.n(); ++i)
        s.l[i] = s.r[i] = 0.8f * std::sin(2 * 3.14159265f * 10000 * i / 48000.0f);
    Stereo t = s;
    lauf(k, s);
    lauf(k, t);
    float m = 0;
    for (int i = 0; i < t.n(); ++i)
        m = std::max(m, std::fabs(t.l[i]));
    EXPECT_NEAR(m, 0.8f * Z::vorZiel(k), 0.01f);

    // The combined curve's largest boost counts; a neighbouring cut lowers it.
    e = ohneBegrenzer();
    e.eqAn = true;
    e.eq[5] = 9;
    e.eq[6] = -12;
    k.setze(e);
    const auto b5 = SFilter::peak(1000, 1.41f, 9, 48000);
    const auto b6 = SFilter::peak(2000, 1.41f, -12, 48000);
    float groesste = 0;
    for (int i = 0; i < 96; ++i) {
        const float f = 20.0f * std::pow(1000.0f, i / 95.0f);
        groesste = std::max(groesste, SFilter::betragDB(b5, f, 48000) + SFilter::betragDB(b6, f, 48000));
    }
    EXPECT_GT(groesste, 5.0f);
    EXPECT_LT(groesste, 9.0f);
    EXPECT_FLOAT_EQ(Z::vorZiel(k), std::pow(10.0f, -groesste / 20.0f));
    e.eq = {};
    e.eq[2] = -10;
    k.setze(e);
    EXPECT_EQ(Z::vorZiel(k), 1.0f);
}

TEST(SoundKette, AbtastungBei8kHz) {
    // At 8 kHz the scan stops above 3600 Hz: a treble boost, whose design is
    // limited to 3600 Hz, is measured only up to there.
    SoundKette k(8000);
    SEinstellung e = ohneBegrenzer();
    e.hoehen = 12;
    k.setze(e);
    const auto regal = SFilter::hochRegal(8000, 12, 8000);
    float m = 0;
    for (int i = 0; i < 96; ++i) {
        const float f = 20.0f * std::pow(1000.0f, i / 95.0f);
        if (f > 3600) break;
        m = std::max(m, SFilter::betragDB(regal, f, 8000));
    }
    EXPECT_FLOAT_EQ(Z::vorZiel(k), std::pow(10.0f, -m / 20.0f));
    EXPECT_LT(m, 12.0f);
}

TEST(SoundKette, NeueEinstellungAbDemNaechstenBlock) {
    // A setting is taken at the start of the next block and ramped there;
    // the block before it plays with the state it had.
    SoundKette k(48000);
    SEinstellung e = ohneBegrenzer();
    k.setze(e);
    Stereo vorher(64, 0.5f, 0.5f);
    lauf(k, vorher);
    EXPECT_EQ(vorher.l, std::vector<float>(64, 0.5f));
    e.lautstaerke = 0.5f;
    k.setze(e);
    Stereo t(64, 0.5f, 0.5f);
    lauf(k, t);
    EXPECT_NEAR(t.l[0], 0.5f * (1.0f - 0.75f / 64), 1e-6f);
    EXPECT_NEAR(t.l.back(), 0.125f, 1e-6f);
}

TEST(SoundKette, NichtEndlicheFrames) {
    SoundKette k(48000);
    k.setze(ohneBegrenzer());
    Stereo s(8, 0.5f, 0.25f);
    s.l[3] = std::numeric_limits<float>::quiet_NaN();
    s.r[5] = -std::numeric_limits<float>::infinity();
    lauf(k, s);
    EXPECT_EQ(s.l, (std::vector<float>{0.5f, 0.5f, 0.5f, 0, 0.5f, 0, 0.5f, 0.5f}));
    EXPECT_EQ(s.r, (std::vector<float>{0.25f, 0.25f, 0.25f, 0, 0.25f, 0, 0.25f, 0.25f}));
}

// The input peak is the largest magnitude of either channel wherever it
// lies in the block (the first sample, inside a run of eight, in the tail
// after the last whole run), and frames with a non-finite sample count as
// silence, also when they hold the block's largest finite value.
TEST(SoundKette, SpitzeUeberAlleLagen) {
    struct Fall {
        int n, lage;
        bool rechts;
        float wert;
        bool unendlichDaneben;
    };
    const Fall faelle[] = {
        {1, 0, false, -0.75f, false}, {7, 6, true, 0.5f, false},    {8, 3, false, -0.9f, false},
        {9, 8, true, 0.3f, false},    {37, 36, false, 2.5f, false}, {64, 17, true, -1e-20f, false},
        {37, 20, true, 0.8f, true},   {16, 15, false, -0.6f, true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(testing::Message() << "n=" << f.n << " lage=" << f.lage);
        SoundKette k(48000);
        k.setze(ohneBegrenzer());
        Stereo s(f.n, 0.0f, 0.0f);
        for (int i = 0; i < f.n; ++i)
            s.l[i] = s.r[i] = static_cast<float>((i % 3) - 1) * 1e-21f;
        (f.rechts ? s.r : s.l)[f.lage] = f.wert;
        float erwartet = std::fabs(f.wert);
        if (f.unendlichDaneben) {
            // The other channel of the same frame is broken: the frame goes, peak and all.
            (f.rechts ? s.l : s.r)[f.lage] = std::numeric_limits<float>::quiet_NaN();
            erwartet = 1e-21f; // the tiny samples around it
        }
        lauf(k, s);
        EXPECT_EQ(k.spitzeEin(), erwartet);
    }
}

TEST(SoundKette, HarterKlippOhneBegrenzer) {
    SoundKette k(48000);
    k.setze(ohneBegrenzer());
    Stereo s(2, 1.7f, -3.0f);
    lauf(k, s);
    EXPECT_EQ(s.l[1], 1.0f);
    EXPECT_EQ(s.r[1], -1.0f);
}

TEST(SoundKette, AufnahmeKanalVomErstenEintrag) {
    SoundKette k(48000);
    SEinstellung e;
    SEffektEinstellung spion(SEffektArt::schleife);
    spion.auName = "mix:spion:B";
    e.effekte = {spion};
    k.setze(e);
    EXPECT_EQ(k.aufnahmeKanal(), 1);
    e.effekte.insert(e.effekte.begin(), SEffektEinstellung(SEffektArt::echo));
    k.setze(e);
    EXPECT_EQ(k.aufnahmeKanal(), -1);
    e.effekte.clear();
    k.setze(e);
    EXPECT_EQ(k.aufnahmeKanal(), -1);
}

namespace {
struct FalscherRekorder : SMixRekorder {
    void schreibe(int kanal, const float*, const float*, int n, double, int rate) noexcept override {
        letzterKanal = kanal;
        frames += n;
        this->rate = rate;
    }
    int letzterKanal = -9, frames = 0, rate = 0;
};
} // namespace

TEST(SoundKette, AufnahmeAbgriff) {
    FalscherRekorder rek;
    SMixRekorder::installiere(&rek);
    SoundKette k(44100);
    SEinstellung e;
    SEffektEinstellung spion(SEffektArt::schleife);
    spion.auName = "mix:spion:A";
    e.effekte = {spion};
    k.setze(e);
    Stereo s(128, 0.1f, 0.1f);
    lauf(k, s);
    EXPECT_EQ(rek.frames, 0); // no recording running
    SMixRekorder::laeuft = true;
    lauf(k, s);
    SMixRekorder::laeuft = false;
    EXPECT_EQ(rek.letzterKanal, 0);
    EXPECT_EQ(rek.frames, 128);
    EXPECT_EQ(rek.rate, 44100);
    SMixRekorder::installiere(nullptr);
}

TEST(SoundKette, EffektObjekteBleibenBeiNeuenParametern) {
    SoundKette k(48000);
    SEinstellung e;
    SEffektEinstellung echo(SEffektArt::echo);
    SEffektEinstellung hall(SEffektArt::hall);
    hall.auName = "dj:hallraum";
    e.effekte = {echo, hall};
    k.setze(e);
    const auto vorher = k.effekteFuerPruefung();
    ASSERT_EQ(vorher.size(), 2u);
    EXPECT_EQ(vorher[0]->kettenKennung(), &k);
    EXPECT_EQ(vorher[1]->marke(), std::optional<std::string>("dj:hallraum"));
    e.effekte[0].p = {0.9f, 0.1f, 0.2f, 0.3f};
    e.effekte[1].an = false;
    k.setze(e);
    auto nachher = k.effekteFuerPruefung();
    EXPECT_EQ(nachher[0], vorher[0]);
    EXPECT_EQ(nachher[1], vorher[1]);
    EXPECT_FLOAT_EQ(nachher[0]->p()[0], 0.9f);
    EXPECT_FALSE(nachher[1]->an());
    // The processing takes the new values at the start of the next block.
    EXPECT_NE(nachher[0]->pWirksam()[0], 0.9f);
    Stereo s(64, 0.5f, 0.5f);
    lauf(k, s);
    EXPECT_FLOAT_EQ(nachher[0]->pWirksam()[0], 0.9f);
    // A changed kind under the same id makes a new object.
    e.effekte[0].art = SEffektArt::chorus;
    k.setze(e);
    nachher = k.effekteFuerPruefung();
    EXPECT_NE(nachher[0], vorher[0]);
    EXPECT_EQ(nachher[1], vorher[1]);
}

TEST(SoundKette, SpektrumFaelltInStille) {
    SoundKette k(48000);
    k.setzeSpektrumAn(true);
    Stereo s = musik(4096);
    lauf(k, s);
    const auto a = k.spektrumKopie();
    float summe = 0;
    for (float v : a)
        summe += v;
    EXPECT_GT(summe, 0.1f);
    // Flush the limiter's delay, then silence the ringing band filters so
    // that only the envelope rule is left.
    Stereo still(512, 0, 0);
    lauf(k, still);
    Z::analyseLeeren(k);
    const auto b = k.spektrumKopie();
    Stereo still2(512, 0, 0);
    lauf(k, still2);
    const auto c = k.spektrumKopie();
    for (int j = 0; j < SoundKette::spektrumBaender; ++j)
        EXPECT_FLOAT_EQ(c[j], 0.86f * b[j]) << j;
    k.setzeSpektrumAn(false);
    lauf(k, still2);
    EXPECT_EQ(k.spektrumKopie(), c);
}

// Nobody reads the spectrum for more than a second: it rests (a low tone
// after a high one changes nothing), and the next look has it follow again.
TEST(SoundKette, SpektrumRuhtOhneLeser) {
    SoundKette k(48000);
    k.setze(ohneBegrenzer());
    k.setzeSpektrumAn(true);
    const auto ton = [](double hz) {
        Stereo s(512, 0, 0);
        return [s, hz, i = 0]() mutable {
            for (int j = 0; j < 512; ++j, ++i)
                s.l[j] = s.r[j] = 0.5f * static_cast<float>(std::sin(2 * M_PI * hz * i / 48000.0));
            return s;
        };
    };
    auto hoch = ton(5000), tief = ton(80);
    const auto staerkstes = [&] {
        const auto a = k.spektrumKopie();
        return std::max_element(a.begin(), a.end()) - a.begin();
    };
    (void)k.spektrumKopie();
    for (int b = 0; b < 140; ++b) { // 1.5 s of the high tone, read at its start
        Stereo s = hoch();
        lauf(k, s);
    }
    for (int b = 0; b < 100; ++b) { // 1.1 s of the low one, unread
        Stereo s = tief();
        lauf(k, s);
    }
    EXPECT_GE(staerkstes(), 10) << "the spectrum went on without a reader";
    for (int b = 0; b < 10; ++b) {
        Stereo s = tief();
        lauf(k, s);
    }
    EXPECT_LE(staerkstes(), 6);
}

TEST(SoundKette, UeberlangeBloeckeNurBisMax) {
    SoundKette k(48000);
    k.setze(ohneBegrenzer());
    const int n = SoundKette::maxBloecke + 10;
    Stereo s(n, 3.0f, 3.0f);
    lauf(k, s);
    EXPECT_EQ(s.l[SoundKette::maxBloecke - 1], 1.0f);
    EXPECT_EQ(s.l[SoundKette::maxBloecke], 3.0f);
}

TEST(SoundKette, BlockgroesseAendertNichts) {
    const SEinstellung e = vollerAufbau();
    const Stereo ein = musik(30000);
    auto verarbeite = [&](int block) {
        SoundKette k(48000);
        k.setze(e);
        Stereo eins(1, 0, 0); // settles the ramps, the same for every split
        lauf(k, eins);
        Stereo s = ein;
        for (int i = 0; i < s.n(); i += block)
            k.bearbeite(s.l.data() + i, s.r.data() + i, std::min(block, s.n() - i));
        return s;
    };
    const Stereo ganz = verarbeite(30000 > SoundKette::maxBloecke ? SoundKette::maxBloecke : 30000);
    for (int block : {1, 64, 8192}) {
        const Stereo b = verarbeite(block);
        EXPECT_EQ(b.l, ganz.l) << block;
        EXPECT_EQ(b.r, ganz.r) << block;
    }
}

TEST(SoundKette, BearbeiteAllokiertNicht) {
    SoundKette k(48000);
    SEinstellung e = vollerAufbau();
    for (SEffektArt art : SEffektArten::allCases()) {
        SEffektEinstellung x(art);
        x.an = true;
        e.effekte.push_back(x);
    }
    k.setze(e);
    k.setzeSpektrumAn(true);
    Stereo s = musik(SoundKette::maxBloecke);
    const auto vorher = takttest::allokationen();
    for (int block : {1, 64, 512, 8192, 0})
        for (int i = 0; i < 4; ++i)
            k.bearbeite(s.l.data(), s.r.data(), block);
    EXPECT_EQ(takttest::allokationen(), vorher);
    // The counter sees what setze allocates.
    e.effekte.push_back(SEffektEinstellung(SEffektArt::echo));
    k.setze(e);
    EXPECT_GT(takttest::allokationen(), vorher);
}

TEST(SoundKette, SetzeWaehrendDesAudiofadens) {
    // The audio side keeps running while settings with changing effect lists come in.
    SoundKette k(48000);
    std::atomic<bool> stop{false};
    std::atomic<long> bloecke{0};
    std::thread audio([&] {
        Stereo s = musik(256);
        while (!stop) {
            k.bearbeite(s.l.data(), s.r.data(), 256);
            for (int i = 0; i < 256; ++i)
                if (!std::isfinite(s.l[i])) std::abort();
            ++bloecke;
        }
    });
    SEinstellung e = vollerAufbau();
    for (int i = 0; i < 200; ++i) {
        e.effekte.erase(e.effekte.begin());
        SEffektEinstellung x(SEffektArten::allCases()[static_cast<std::size_t>(i % 40)]);
        e.effekte.push_back(x);
        e.lautstaerke = (i % 10) / 10.0f;
        k.setze(e);
    }
    while (bloecke < 10)
        std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_EQ(k.effekteFuerPruefung().size(), e.effekte.size());
}

TEST(SoundKette, FilterEffektBlendetUeber15ms) {
    // A fading effect stays in the running list while off and moves between
    // dry and wet over 720 samples at 48 kHz.
    SoundKette k(48000);
    SEinstellung e = ohneBegrenzer();
    SEffektEinstellung f(SEffektArt::filter);
    f.p = {0, 0, 0, 1}; // 40 Hz low-pass, full mix: a 0.5 DC step passes, 10 kHz vanishes
    f.an = false;
    e.effekte = {f};
    k.setze(e);
    auto ton = [](int n) {
        Stereo s(n, 0, 0);
        for (int i = 0; i < n; ++i)
            s.l[i] = s.r[i] = 0.5f * std::sin(2 * 3.14159265f * 10000 * i / 48000.0f);
        return s;
    };
    Stereo aus = ton(1024);
    const Stereo roh = aus;
    lauf(k, aus);
    EXPECT_EQ(aus.l, roh.l); // off and faded out: untouched
    e.effekte[0].an = true;
    k.setze(e);
    Stereo ein = ton(2048);
    lauf(k, ein);
    auto spitzeIn = [](const std::vector<float>& v, int a, int b) {
        float m = 0;
        for (int i = a; i < b; ++i)
            m = std::max(m, std::fabs(v[i]));
        return m;
    };
    EXPECT_GT(spitzeIn(ein.l, 0, 100), 0.4f);
    EXPECT_GT(spitzeIn(ein.l, 300, 400), 0.15f);
    EXPECT_LT(spitzeIn(ein.l, 800, 2048), 0.01f);
    const auto objekt = k.effekteFuerPruefung()[0];
    EXPECT_FLOAT_EQ(objekt->blende(), 1.0f);
    e.effekte[0].an = false;
    k.setze(e);
    Stereo zurueck = ton(2048);
    const Stereo roh2 = zurueck;
    lauf(k, zurueck);
    EXPECT_FLOAT_EQ(objekt->blende(), 0.0f);
    for (int i = 800; i < 2048; ++i)
        ASSERT_EQ(zurueck.l[i], roh2.l[i]);
}

TEST(SoundKette, EntfernterEffektGehtAufDerHauptseite) {
    // A removed effect runs out on the audio side (its list fades to the dry
    // sound) and is freed only on the main side, once that tidies up.
    SoundKette k(48000);
    SEinstellung e;
    e.effekte = {SEffektEinstellung(SEffektArt::echo)};
    k.setze(e);
    Stereo s = musik(256);
    lauf(k, s);
    const std::weak_ptr<SEffekt> echo = k.effekteFuerPruefung().at(0);
    e.effekte.clear();
    k.setze(e);
    k.aufraeumen();
    EXPECT_FALSE(echo.expired()) << "the audio side still runs it";
    for (int i = 0; i < 8; ++i) {
        Stereo t = musik(256);
        lauf(k, t);
    }
    EXPECT_FALSE(echo.expired()) << "given back, not freed on the audio side";
    k.aufraeumen();
    EXPECT_TRUE(echo.expired());
}
