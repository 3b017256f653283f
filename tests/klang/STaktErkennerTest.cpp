#include "main/klang/STaktErkenner.h"
#include "tests/hilfe/AllokationsZaehler.h"
#include "tests/klang/TaktTestHilfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using takttest::klickSpur;
using takttest::Stereo;

// The whole state behind the readings: the onset ring, the analysis window
// and its autocorrelation, and where the analysis stands.
struct STaktErkennerTestZugang {
    static void erwarteGleicherStand(const STaktErkenner& a, const STaktErkenner& b, const std::string& wo) {
        EXPECT_TRUE(a.ring_ == b.ring_) << wo;
        EXPECT_TRUE(a.acf_ == b.acf_) << wo;
        EXPECT_TRUE(a.x_ == b.x_) << wo;
        EXPECT_TRUE(a.kamm_ == b.kamm_) << wo;
        EXPECT_EQ(a.imBild_, b.imBild_) << wo;
        EXPECT_EQ(a.stufe_, b.stufe_) << wo;
        EXPECT_EQ(a.lagZeiger_, b.lagZeiger_) << wo;
        EXPECT_EQ(a.fn_, b.fn_) << wo;
        EXPECT_EQ(a.fensterEnde_, b.fensterEnde_) << wo;
        EXPECT_EQ(a.naechsteAnalyse_, b.naechsteAnalyse_) << wo;
        EXPECT_EQ(a.pegel_, b.pegel_) << wo;
        EXPECT_EQ(a.haltBis_, b.haltBis_) << wo;
        EXPECT_EQ(a.phasenSprung_, b.phasenSprung_) << wo;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(a.energie_[i], b.energie_[i]) << wo;
            EXPECT_EQ(a.vorher_[i], b.vorher_[i]) << wo;
        }
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(a.f1_[i].z1, b.f1_[i].z1) << wo;
            EXPECT_EQ(a.f1_[i].z2, b.f1_[i].z2) << wo;
        }
    }
    // Between two analyses: the lags whose autocorrelation differs from the
    // window's products summed one after the other, lag by lag.
    static int abweichendeLags(const STaktErkenner& t) {
        int n = 0;
        const int letzte = std::min(t.fn_ - 8, t.lagMax_);
        for (int lag = std::max(t.lagMin_, 0); lag <= letzte; ++lag) {
            double s = 0.0;
            for (int q = lag; q < t.fn_; ++q)
                s += t.x_[static_cast<size_t>(q)] * t.x_[static_cast<size_t>(q - lag)];
            if (!(s / (t.fn_ - lag) == t.acf_[static_cast<size_t>(lag)])) ++n;
        }
        return n;
    }
    static int stufe(const STaktErkenner& t) { return t.stufe_; }
};

namespace {

// Feeds `s` from `ab` in blocks of `block` frames; stops early when `halt`
// says so after a block. Returns the next unfed position.
int fuettere(
    STaktErkenner& t, const Stereo& s, int ab, int block,
    const std::function<bool()>& halt = [] { return false; }) {
    int i = ab;
    while (i < s.frames()) {
        const int n = std::min(block, s.frames() - i);
        t.fuettere(s.l.data() + i, s.r.data() + i, n);
        i += n;
        if (halt()) break;
    }
    return i;
}

// Distance in samples from position p to the nearest beat of a grid.
double gitterAbstand(double p, double start, double laenge) {
    double d = std::fmod(p - start, laenge);
    if (d < 0) d += laenge;
    return std::min(d, laenge - d);
}

TEST(STaktErkenner, FesteGroessenBei48Und441kHz) {
    STaktErkenner a(48000.0f);
    EXPECT_EQ(a.hop(), 240);
    EXPECT_EQ(a.fenster(), 1600);
    EXPECT_EQ(a.lagMin(), 63);
    EXPECT_EQ(a.lagMax(), 689);
    STaktErkenner b(44100.0f);
    EXPECT_EQ(b.hop(), 221);
    EXPECT_EQ(b.fenster(), 1596);
    EXPECT_EQ(b.lagMin(), 63);
    EXPECT_EQ(b.lagMax(), 688);
}

TEST(STaktErkenner, StilleLaesstTempoUndSicherheitBeiNull) {
    STaktErkenner t(48000.0f);
    const Stereo stille{std::vector<float>(48000 * 12), std::vector<float>(48000 * 12)};
    fuettere(t, stille, 0, 512);
    EXPECT_EQ(t.bpm, 0.0);
    EXPECT_EQ(t.sicherheit(), 0.0f);
    EXPECT_FALSE(t.letzterSchlag().has_value());
}

TEST(STaktErkenner, ErsteSchaetzungErstNachDreiSekunden) {
    STaktErkenner t(48000.0f);
    const auto s = klickSpur(48000.0, 120.0, 6.0);
    // 599 onset frames: no analysis has started yet.
    fuettere(t, Stereo{{s.l.begin(), s.l.begin() + 599 * 240}, {s.r.begin(), s.r.begin() + 599 * 240}}, 0,
             240);
    EXPECT_EQ(t.bpm, 0.0);
    // The autocorrelation then runs over about 53 frames before the estimate.
    int pos = 599 * 240;
    pos = fuettere(t, s, pos, 240, [&] { return t.bpm > 0.0; });
    const int bilder = pos / 240;
    EXPECT_GT(bilder, 640);
    EXPECT_LT(bilder, 670);
    // Taken at once, on the 0.25 BPM grid (a beat lag of exactly 100 frames).
    EXPECT_EQ(t.bpm, 120.0);
    EXPECT_EQ(t.kandidatZahl(), 0);
    // While the window fills, the confidence is capped by the fill ratio.
    EXPECT_LE(t.rohSicher(), static_cast<float>(t.bild()) / t.fenster() + 1e-6f);
    EXPECT_GT(t.rohSicher(), 0.0f);
}

struct Fall {
    float fs;
    double bpm;
};

class STaktErkennerKlick : public ::testing::TestWithParam<Fall> {};

TEST_P(STaktErkennerKlick, FindetTempoPhaseUndWirdSicher) {
    const auto [fs, bpm] = GetParam();
    const double start = 0.137 * fs;
    const auto s = klickSpur(fs, bpm, 14.0, start);
    STaktErkenner t(fs);
    fuettere(t, s, 0, 512);
    EXPECT_NEAR(t.bpm, bpm, 0.3);
    EXPECT_GE(t.sicherheit(), 0.5f);
    const auto l = STaktHilfe::schlag(t, fs);
    EXPECT_TRUE(l.erkannt);
    EXPECT_NEAR(l.laenge, fs * 60.0 / bpm, fs * 60.0 / bpm * 0.003);
    // The grid sits on the kicks within 10 ms.
    ASSERT_TRUE(t.letzterSchlag().has_value());
    const double wahrL = fs * 60.0 / bpm;
    EXPECT_LT(gitterAbstand(static_cast<double>(*t.letzterSchlag()), start, wahrL), 0.010 * fs);
    EXPECT_LE(*t.letzterSchlag(), t.gesamt());
    EXPECT_EQ(*t.naechsterSchlag() - *t.letzterSchlag(), std::llround(t.schlagLaenge()));
    EXPECT_EQ(*t.abstandLetzterSchlag(), t.gesamt() - *t.letzterSchlag());
    EXPECT_EQ(*t.schlagVorher(2), *t.letzterSchlag() - std::llround(2 * t.schlagLaenge()));
    EXPECT_NEAR(*t.schlaegeSeit(t.gesamt() - std::llround(3 * t.schlagLaenge())), 3.0, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Tempi, STaktErkennerKlick,
                         ::testing::Values(Fall{48000.0f, 120.0}, Fall{48000.0f, 128.0},
                                           Fall{44100.0f, 100.0}, Fall{44100.0f, 140.0},
                                           Fall{48000.0f, 174.0}, Fall{44100.0f, 95.0}));

// Blocks of one frame, of odd sizes across the onset frames' bounds, and large.
TEST(STaktErkenner, BlockGroesseAendertNichts) {
    const auto s = klickSpur(48000.0, 126.0, 9.0, 1234.0);
    STaktErkenner b(48000.0f);
    fuettere(b, s, 0, 4096);
    for (const int block : {1, 7, 64, 241, 1000}) {
        STaktErkenner a(48000.0f);
        fuettere(a, s, 0, block);
        EXPECT_EQ(a.bpm, b.bpm) << block;
        EXPECT_EQ(a.anker(), b.anker()) << block;
        EXPECT_EQ(a.sicherheitRoh, b.sicherheitRoh) << block;
        EXPECT_EQ(a.versatz, b.versatz) << block;
        EXPECT_EQ(a.bild(), b.bild()) << block;
        EXPECT_EQ(a.gesamt(), b.gesamt()) << block;
    }
}

// Every finished analysis holds the autocorrelation a plain lag-by-lag sum
// gives, to the bit, at both rates (the window is shorter at the start).
TEST(STaktErkenner, AutokorrelationGleichDerSummeLagFuerLag) {
    for (const double fs : {44100.0, 48000.0}) {
        auto s = klickSpur(fs, 124.0, 14.0, 321.0);
        for (std::size_t i = 0; i < s.l.size(); ++i)
            s.r[i] = s.l[i] * 0.5f + 0.01f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
        STaktErkenner t(static_cast<float>(fs));
        int geprueft = 0;
        int pos = 0;
        while (pos < s.frames()) {
            pos = fuettere(t, s, pos, 235, [] { return true; });
            if (t.bild() > 800 && STaktErkennerTestZugang::stufe(t) == 0) {
                ASSERT_EQ(STaktErkennerTestZugang::abweichendeLags(t), 0) << fs << " Hz, frame " << t.bild();
                ++geprueft;
            }
        }
        EXPECT_GT(geprueft, 100) << fs;
    }
}

// Runs the tracker to its first estimate and returns the fed position.
int bisZurErstenSchaetzung(STaktErkenner& t, const Stereo& s) {
    return fuettere(t, s, 0, 240, [&] { return t.bpm > 0.0; });
}

// Feeds until the next analysis has finished (its estimate changes
// rohSicher or bpm; we watch the frame counter instead: one estimate per
// ~153 frames, so wait until a new window end is due and passed).
int eineAnalyse(STaktErkenner& t, const Stereo& s, int pos) {
    // One analysis = 100 frames of waiting + about 53 of autocorrelation + 1.
    const int64_t ziel = t.bild() + 100 + 60;
    return fuettere(t, s, pos, 240, [&] { return t.bild() >= ziel; });
}

TEST(STaktErkenner, NaherWechselZiehtVierzigProzent) {
    const auto s = klickSpur(48000.0, 120.0, 12.0);
    STaktErkenner t(48000.0f);
    int pos = bisZurErstenSchaetzung(t, s);
    ASSERT_EQ(t.bpm, 120.0);
    t.bpm = 123.0; // within 3 %
    pos = eineAnalyse(t, s, pos);
    EXPECT_NEAR(t.bpm, 123.0 + (120.0 - 123.0) * 0.4, 1e-9);
}

TEST(STaktErkenner, FremdesTempoBrauchtDreiBestaetigungenVerwandtesSechs) {
    for (const auto& [vorgabe, noetig] : {std::pair{100.0, 3}, std::pair{60.0, 6}}) {
        const auto s = klickSpur(48000.0, 120.0, 20.0);
        STaktErkenner t(48000.0f);
        int pos = bisZurErstenSchaetzung(t, s);
        ASSERT_EQ(t.bpm, 120.0);
        t.bpm = vorgabe;
        for (int k = 1; k < noetig; ++k) {
            pos = eineAnalyse(t, s, pos);
            EXPECT_EQ(t.bpm, vorgabe) << vorgabe << " nach " << k;
            EXPECT_EQ(t.kandidatZahl(), k);
            // A pending contender keeps the hold from masking the dip.
            t.sicherheitRoh = 0.3f;
            EXPECT_FLOAT_EQ(t.sicherheit(), 0.3f);
        }
        pos = eineAnalyse(t, s, pos);
        EXPECT_EQ(t.bpm, 120.0) << vorgabe;
        EXPECT_EQ(t.kandidatZahl(), 0);
        EXPECT_TRUE(t.hatAnker()); // a new anchor right away
    }
}

TEST(STaktErkenner, SicherheitHaeltSechsSekundenDurchEinTal) {
    const auto s = klickSpur(48000.0, 120.0, 14.0);
    STaktErkenner t(48000.0f);
    fuettere(t, s, 0, 512);
    ASSERT_GE(t.sicherheitRoh, 0.5f);
    t.sicherheitRoh = 0.3f;
    EXPECT_EQ(t.sicherheit(), 0.5f);
    t.sicherheitRoh = 0.05f;
    EXPECT_EQ(t.sicherheit(), 0.05f);
    // The window still holds music for eight seconds; six seconds after the
    // last confident estimate the hold is over.
    const Stereo stille{std::vector<float>(48000 * 16), std::vector<float>(48000 * 16)};
    fuettere(t, stille, 0, 512);
    t.sicherheitRoh = 0.3f;
    EXPECT_EQ(t.sicherheit(), 0.3f);
    EXPECT_EQ(t.bpm, 120.0); // silence keeps the tempo
}

TEST(STaktErkenner, AbweichenderSchlagWirdErstBeimDrittenMalUebernommen) {
    const auto s = klickSpur(48000.0, 120.0, 20.0);
    STaktErkenner t(48000.0f);
    int pos = fuettere(t, s, 0, 240, [&] { return t.gesamt() >= 8 * 48000; });
    ASSERT_TRUE(t.hatAnker());
    const double l = t.schlagLaenge();
    // Measure every beat half a beat later: off the grid by more than a quarter.
    t.versatz = -l / 2;
    const double vorher = t.anker();
    pos = eineAnalyse(t, s, pos);
    EXPECT_EQ(t.anker(), vorher);
    pos = eineAnalyse(t, s, pos);
    EXPECT_EQ(t.anker(), vorher);
    pos = eineAnalyse(t, s, pos);
    EXPECT_GT(gitterAbstand(t.anker(), vorher, l), 0.4 * l);
}

TEST(STaktErkenner, RuecksetzenLeertGitterUndBehaeltVersatz) {
    const auto s = klickSpur(48000.0, 120.0, 8.0);
    STaktErkenner t(48000.0f);
    EXPECT_FALSE(t.letzterSchlag());
    EXPECT_FALSE(t.schlaegeSeit(0));
    t.versatz = 12.0;
    fuettere(t, s, 0, 512);
    ASSERT_TRUE(t.letzterSchlag());
    t.zuruecksetzen();
    EXPECT_FALSE(t.letzterSchlag());
    EXPECT_FALSE(t.naechsterSchlag());
    EXPECT_FALSE(t.abstandLetzterSchlag());
    EXPECT_FALSE(t.schlagVorher(1));
    EXPECT_EQ(t.bpm, 0.0);
    EXPECT_EQ(t.gesamt(), 0);
    EXPECT_EQ(t.versatz, 12.0);
}

TEST(STaktErkenner, HilfeFaelltAufHalbeSekundeZurueck) {
    STaktErkenner t(44100.0f);
    auto h = STaktHilfe::schlag(t, 44100.0);
    EXPECT_FALSE(h.erkannt);
    EXPECT_EQ(h.laenge, 22050.0);
    t.bpm = 100.0;
    t.sicherheitRoh = 0.49f;
    h = STaktHilfe::schlag(t, 44100.0);
    EXPECT_FALSE(h.erkannt);
    t.sicherheitRoh = 0.5f;
    h = STaktHilfe::schlag(t, 44100.0);
    EXPECT_TRUE(h.erkannt);
    EXPECT_DOUBLE_EQ(h.laenge, 44100.0 * 60.0 / 100.0);
}

TEST(STaktErkenner, FuetternAlloziertNicht) {
    const auto s = klickSpur(48000.0, 120.0, 10.0);
    STaktErkenner t(48000.0f);
    const auto vorher = takttest::allokationen();
    fuettere(t, s, 0, 256);
    EXPECT_EQ(takttest::allokationen(), vorher);
    EXPECT_GT(t.bpm, 0.0);
}

} // namespace

namespace {

// Everything a reader of a tracker sees.
void erwarteGleich(const STaktErkenner& a, const STaktErkenner& b, const std::string& wo) {
    EXPECT_EQ(a.bpm, b.bpm) << wo;
    EXPECT_EQ(a.sicherheitRoh, b.sicherheitRoh) << wo;
    EXPECT_EQ(a.versatz, b.versatz) << wo;
    EXPECT_EQ(a.sicherheit(), b.sicherheit()) << wo;
    EXPECT_EQ(a.letzterSchlag(), b.letzterSchlag()) << wo;
    EXPECT_EQ(a.gesamt(), b.gesamt()) << wo;
    EXPECT_EQ(a.bild(), b.bild()) << wo;
    EXPECT_EQ(a.hatAnker(), b.hatAnker()) << wo;
    EXPECT_EQ(a.anker(), b.anker()) << wo;
    EXPECT_EQ(a.kandidatZahl(), b.kandidatZahl()) << wo;
    EXPECT_EQ(a.rohSicher(), b.rohSicher()) << wo;
    STaktErkennerTestZugang::erwarteGleicherStand(a, b, wo);
}

} // namespace

// Three trackers of a chain through a sharer beside three fed on their own,
// block for block: the second is given other music for a while, the third is
// reset once, the first is fed one block twice. Each shared one stays equal
// to its own-fed twin throughout, and the sharer allocates nothing.
TEST(STaktTeiler, GeteilteErkennerGleichenSelbstGefuetterten) {
    const auto s = klickSpur(48000.0, 124.0, 16.0, 300.0);
    const auto anders = klickSpur(48000.0, 97.0, 16.0, 1700.0, 3);
    constexpr int block = 480;
    STaktTeiler teiler(block);
    std::vector<STaktErkenner> geteilt, selbst;
    for (int k = 0; k < 3; ++k) {
        geteilt.emplace_back(48000.0f);
        selbst.emplace_back(48000.0f);
    }
    std::int64_t allokiert = 0, nummer = 0;
    const auto geteiltFuettern = [&](STaktErkenner& t, const float* l, const float* r) {
        const std::int64_t vorher = testhilfe::allokationen();
        teiler.fuettere(t, nummer, l, r, block);
        allokiert += testhilfe::allokationen() - vorher;
    };
    for (int i = 0; i + block <= s.frames(); i += block, ++nummer) {
        const int b = i / block;
        for (int k = 0; k < 3; ++k) {
            const bool fremd = k == 1 && b >= 500 && b < 800;
            const float* l = (fremd ? anders : s).l.data() + i;
            const float* r = (fremd ? anders : s).r.data() + i;
            if (k == 2 && b == 1000) {
                geteilt[2].zuruecksetzen();
                selbst[2].zuruecksetzen();
            }
            geteiltFuettern(geteilt[std::size_t(k)], l, r);
            selbst[std::size_t(k)].fuettere(l, r, block);
            if (k == 0 && b == 1200) {
                geteiltFuettern(geteilt[0], l, r);
                selbst[0].fuettere(l, r, block);
            }
        }
        if (b % 100 == 0)
            for (int k = 0; k < 3; ++k)
                erwarteGleich(geteilt[std::size_t(k)], selbst[std::size_t(k)],
                              "tracker " + std::to_string(k) + ", block " + std::to_string(b));
    }
    EXPECT_EQ(allokiert, 0);
    // Taken over: the second tracker's first 500 blocks (once it was given
    // other music it no longer matches the first), the third's first 1000
    // (up to its reset).
    EXPECT_EQ(teiler.uebernommen(), 1500);
    for (int k = 0; k < 3; ++k)
        erwarteGleich(geteilt[std::size_t(k)], selbst[std::size_t(k)],
                      "tracker " + std::to_string(k) + " at the end");
    EXPECT_GT(geteilt[0].bpm, 0.0);
    EXPECT_NE(geteilt[1].anker(), 0.0);
}

// Four trackers of a chain: from block 300 a pad before the second gives the
// last three other music, from block 450 a pad between the third and the
// fourth gives the fourth music of its own; from 600 on all four are given
// the same blocks again. Those that left the first together go on sharing
// among themselves (the third takes the second's state), the one that left
// them works on its own, and each equals its own-fed twin throughout.
TEST(STaktTeiler, GemeinsamAbgewicheneTeilenUntereinander) {
    const auto s = klickSpur(48000.0, 124.0, 16.0, 300.0);
    const auto anders = klickSpur(48000.0, 97.0, 16.0, 1700.0, 3);
    // With a quiet tone under it, so no block of it is silence as another's is.
    auto drittes = klickSpur(48000.0, 140.0, 16.0, 900.0, 2);
    for (std::size_t i = 0; i < drittes.l.size(); ++i) {
        drittes.l[i] += 0.001f * std::sin(0.01f * static_cast<float>(i % 628));
        drittes.r[i] = drittes.l[i];
    }
    constexpr int block = 480;
    // Room for the blocks of three trackers worked out in one block, as a
    // chain's sharer has for its short blocks.
    STaktTeiler teiler(3 * block);
    std::vector<STaktErkenner> geteilt, selbst;
    for (int k = 0; k < 4; ++k) {
        geteilt.emplace_back(48000.0f);
        selbst.emplace_back(48000.0f);
    }
    std::int64_t bloecke = 0;
    for (int i = 0; i + block <= s.frames(); i += block, ++bloecke) {
        const int b = i / block;
        for (int k = 0; k < 4; ++k) {
            const auto& quelle = k == 3 && b >= 450 && b < 600 ? drittes : k >= 1 && b >= 300 && b < 600 ? anders : s;
            const float* l = quelle.l.data() + i;
            const float* r = quelle.r.data() + i;
            teiler.fuettere(geteilt[std::size_t(k)], b, l, r, block);
            selbst[std::size_t(k)].fuettere(l, r, block);
        }
        if (b % 50 == 0)
            for (int k = 0; k < 4; ++k)
                erwarteGleich(geteilt[std::size_t(k)], selbst[std::size_t(k)],
                              "tracker " + std::to_string(k) + ", block " + std::to_string(b));
    }
    // Three take-overs a block up to 300, two up to 450, then the third's alone.
    EXPECT_EQ(teiler.uebernommen(), 3 * 300 + 2 * 150 + (bloecke - 450));
    for (int k = 0; k < 4; ++k)
        erwarteGleich(geteilt[std::size_t(k)], selbst[std::size_t(k)], "tracker " + std::to_string(k) + " at the end");
    EXPECT_GT(geteilt[2].bpm, 0.0);
    EXPECT_NE(geteilt[0].anker(), geteilt[1].anker());
}

// The first tracker of a block is reset while a second one had been made
// equal to it: the second, not reset, goes on with its own state and works
// the block out itself.
TEST(STaktTeiler, ZuruecksetzenDesErstenEndetDieGleichheit) {
    const auto s = klickSpur(48000.0, 124.0, 12.0, 300.0);
    constexpr int block = 480;
    STaktTeiler teiler(block);
    STaktErkenner erster(48000.0f), zweiter(48000.0f), zweiterSelbst(48000.0f);
    std::int64_t nummer = 0;
    for (int i = 0; i + block <= s.frames(); i += block, ++nummer) {
        const float* l = s.l.data() + i;
        const float* r = s.r.data() + i;
        if (nummer == 700) erster.zuruecksetzen();
        teiler.fuettere(erster, nummer, l, r, block);
        teiler.fuettere(zweiter, nummer, l, r, block);
        zweiterSelbst.fuettere(l, r, block);
        if (nummer % 100 == 0 || nummer == 700)
            erwarteGleich(zweiter, zweiterSelbst, "block " + std::to_string(nummer));
    }
    erwarteGleich(zweiter, zweiterSelbst, "at the end");
    EXPECT_EQ(teiler.uebernommen(), 700);
    EXPECT_NE(erster.gesamt(), zweiter.gesamt());
}
