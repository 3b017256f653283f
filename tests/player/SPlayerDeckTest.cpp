#include "main/player/SPlayerDeck.h"
#include "main/ki/SPlayerStems.h"
#include "main/player/SPlayerTitel.h"
#include "tests/hilfe/AllokationsZaehler.h"
#include "tests/hilfe/SchlagZeit.h"
#include "tests/hilfe/TeiltonArtefakt.h"
#include "tests/player/SpielwerkHilfe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace spielwerk;

namespace {

constexpr int rampe = 111; // frames of the 2.5 ms gain ramp at 44.1 kHz

TEST(SPlayerDeck, FrischGeladenStehtAmAnkerMitCueUndTempoEins) {
    struct Fall {
        bool mitRaster;
        double anker;
        double erwartet;
    };
    for (const Fall& f : {Fall{true, 1000, 1000}, Fall{false, 1000, 0}}) {
        SPlayerDeck d;
        d.setzeTempoSofort(1.2);
        rendere(d, 64);
        auto t = rauschen(2);
        if (f.mitRaster) raster(*t, 120, f.anker);
        d.laden(t);
        EXPECT_TRUE(d.geladen());
        EXPECT_EQ(d.geladeneKennung(), 0); // nothing taken over before the render thread runs
        rendere(d, 64);
        EXPECT_EQ(d.geladeneKennung(), 1);
        EXPECT_DOUBLE_EQ(d.position(), f.erwartet);
        EXPECT_DOUBLE_EQ(d.cuePosition(), f.erwartet);
        EXPECT_DOUBLE_EQ(d.tempoIst(), 1.0);
        EXPECT_FALSE(d.spielt());
        EXPECT_NE(d.aktuellerTitel(), nullptr);
    }
}

TEST(SPlayerDeck, TempoEinsSpieltDieProbenGenau) {
    for (int block : {64, 500, 4096}) {
        SPlayerDeck d;
        auto t = rauschen(3);
        d.laden(t);
        d.abspielen();
        std::vector<float> l, r;
        const int n = 2 * 44100;
        rendere(d, l, r, n, block);
        for (int i = rampe; i < n; ++i) {
            ASSERT_NEAR(l[i], t->l[i], 2e-6f) << "frame " << i << " block " << block;
            ASSERT_NEAR(r[i], t->r[i], 2e-6f) << "frame " << i << " block " << block;
        }
        // The fade-in ramp itself is linear from 0.
        EXPECT_NEAR(l[50], t->l[50] * 51.0f / 110.25f, 1e-5f);
        EXPECT_NEAR(d.position(), n, 1e-9);
    }
}

TEST(SPlayerDeck, TempoAendertNichtDieTonhoehe) {
    for (double tempo : {0.8, 1.0, 1.1, 1.25}) {
        SPlayerDeck d;
        spieleMitTempo(d, sinus(8, 440), tempo);
        std::vector<float> l, r;
        const int n = 3 * 44100;
        rendere(d, l, r, n);
        EXPECT_NEAR(frequenz(l, 4410, n), 440.0, 2.0) << "tempo " << tempo;
        EXPECT_NEAR(d.position(), tempo * n, 704 * tempo + 1) << "tempo " << tempo;
        // The grains join without holes: the level stays that of the sine.
        EXPECT_NEAR(rms(l, 4410, n), 0.5 / std::sqrt(2.0), 0.03) << "tempo " << tempo;
    }
}

TEST(SPlayerDeck, TempoWuenscheWerdenBereinigt) {
    struct Fall {
        double wunsch;
        double erwartet;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Fall& f : {Fall{nan, 1.0}, Fall{inf, 1.0}, Fall{0.5, 0.75}, Fall{2.0, 1.25}, Fall{1.1, 1.1}}) {
        SPlayerDeck d;
        d.laden(rauschen(1));
        d.setzeTempoSofort(f.wunsch);
        rendere(d, 64);
        EXPECT_DOUBLE_EQ(d.tempoIst(), f.erwartet);
        EXPECT_DOUBLE_EQ(d.tempoFaktorZiel(), f.erwartet);
    }
}

TEST(SPlayerDeck, TempoGleitetMitDerVorgabeInDreiundsechzigKoernern) {
    SPlayerDeck d;
    d.laden(rauschen(10));
    d.abspielen();
    rendere(d, 704); // the first grain at tempo 1.0
    d.setzeTempo(1.25);
    rendere(d, 62 * 704, 704);
    EXPECT_LT(d.tempoIst(), 1.25);
    EXPECT_NEAR(d.tempoIst(), 1.0 + 62 * 0.25 * 704 / 44100.0, 1e-9);
    rendere(d, 704, 704);
    EXPECT_DOUBLE_EQ(d.tempoIst(), 1.25);
}

TEST(SPlayerDeck, StoppBlendetInZweieinhalbMillisekundenAus) {
    SPlayerDeck d;
    auto t = sinus(4, 300);
    d.laden(t);
    d.abspielen();
    rendere(d, 10000);
    d.pause();
    std::vector<float> l, r;
    rendere(d, l, r, 1000);
    EXPECT_FALSE(d.spielt());
    for (int i = rampe; i < 1000; ++i)
        ASSERT_EQ(l[i], 0.0f) << i;
    EXPECT_NE(l[50], 0.0f);
    // The position is where the gain reached zero.
    EXPECT_NEAR(d.position(), 10000 + 110, 2);
}

TEST(SPlayerDeck, SpruengeImStandSofortImSpielenMitBlende) {
    SPlayerDeck d;
    auto t = rauschen(10);
    raster(*t, 120, 0);
    d.laden(t);
    rendere(d, 64);
    d.springe(100000);
    rendere(d, 64);
    EXPECT_DOUBLE_EQ(d.position(), 100000);
    d.springe(30000, true); // nearest beat of a 22,050-frame grid
    rendere(d, 64);
    EXPECT_DOUBLE_EQ(d.position(), 22050);
    d.springeSchlaege(2);
    rendere(d, 64);
    EXPECT_DOUBLE_EQ(d.position(), 66150);
    d.springe(std::numeric_limits<double>::quiet_NaN());
    rendere(d, 64);
    EXPECT_DOUBLE_EQ(d.position(), 66150);

    // While playing: out, move, in again.
    d.abspielen();
    rendere(d, 2000);
    d.springe(200000);
    std::vector<float> l, r;
    rendere(d, l, r, 400, 400);
    EXPECT_TRUE(d.spielt());
    EXPECT_NEAR(d.position(), 200000 + (400 - 111), 3);
    // 111 frames fade out, then the target's first grain fades in.
    EXPECT_NEAR(l[111 + 200], t->l[200000 + 200], 1e-6f);
    EXPECT_NEAR(l[111 + 50], t->l[200000 + 50] * 51.0f / 110.25f, 1e-5f);
}

TEST(SPlayerDeck, SprungOhneRasterInSchlaegenWirdIgnoriert) {
    SPlayerDeck d;
    d.laden(rauschen(2));
    rendere(d, 64);
    d.springeSchlaege(4);
    rendere(d, 64);
    EXPECT_DOUBLE_EQ(d.position(), 0);
}

TEST(SPlayerDeck, NachDemEndeSpringtAbspielenZumCue) {
    SPlayerDeck d;
    auto t = rauschen(1);
    raster(*t, 120, 500);
    d.laden(t);
    d.abspielen();
    rendere(d, 50000);
    EXPECT_TRUE(d.zuEnde());
    EXPECT_FALSE(d.spielt());
    d.abspielen();
    rendere(d, 64);
    EXPECT_FALSE(d.spielt()); // the jump to the cue point is posted for the next call
    EXPECT_GE(d.position(), 44100);
    rendere(d, 64);
    EXPECT_TRUE(d.spielt());
    EXPECT_FALSE(d.zuEnde());
    EXPECT_DOUBLE_EQ(d.position(), 500 + 64);
}

TEST(SPlayerDeck, SyncWaehltHalbesOderDoppeltesTempo) {
    struct Fall {
        double eigen;
        double fremd;
        double erwartet;
    };
    for (const Fall& f :
         {Fall{64, 128, 1.0}, Fall{120, 126, 1.05}, Fall{100, 150, 0.75}, Fall{100, 130, 1.25}}) {
        SPlayerDeck a, b;
        auto ta = rauschen(4), tb = rauschen(4, 9);
        raster(*ta, f.eigen);
        raster(*tb, f.fremd);
        a.laden(ta);
        b.laden(tb);
        rendere(a, 64);
        rendere(b, 64);
        a.synchronisiere(b, false);
        rendere(a, 64);
        EXPECT_NEAR(a.tempoIst(), f.erwartet, 1e-12) << f.eigen << " zu " << f.fremd;
    }
}

TEST(SPlayerDeck, SyncMitPhaseSpringtUmDenPhasenunterschied) {
    SPlayerDeck a, b;
    auto ta = rauschen(6), tb = rauschen(6, 9);
    raster(*ta, 120);
    raster(*tb, 120);
    a.laden(ta);
    b.laden(tb);
    rendere(a, 64);
    rendere(b, 64);
    b.springe(0.75 * 22050 + 44100); // phase 0.75 on b, 0 on a
    a.springe(44100);
    rendere(a, 64);
    rendere(b, 64);
    a.synchronisiere(b, true);
    rendere(a, 64);
    EXPECT_NEAR(a.position(), 44100 - 0.25 * 22050, 1e-6);
}

TEST(SPlayerDeck, SchleifeBeginntAmSchlagDavorUndZaehltRunden) {
    SPlayerDeck d;
    auto t = rauschen(20);
    raster(*t, 120, 0);
    d.laden(t);
    rendere(d, 64);
    d.springe(30000);
    d.setzeSchleife(4.0);
    rendere(d, 64);
    EXPECT_DOUBLE_EQ(d.schleifenLaenge(), 4 * 22050);
    d.abspielen();
    // From 30,000 to the loop end at 110,250 and round twice more.
    rendere(d, (110250 - 30000) + 2 * 88200 + 5000);
    EXPECT_EQ(d.schleifenRunden(), 3);
    EXPECT_GE(d.position(), 22050);
    EXPECT_LT(d.position(), 110250);
    // A jump ends the loop.
    d.springe(300000);
    rendere(d, 512);
    EXPECT_EQ(d.schleifenLaenge(), 0);
    EXPECT_EQ(d.schleifenRunden(), 0);
}

TEST(SPlayerDeck, StemsMitVollerLautstaerkeSpielenDieSpurSelbst) {
    SPlayerDeck d;
    auto t = sinus(3, 440);
    d.laden(t);
    SPlayerStemsBau bau(t->frames);
    // Stems that differ from the track: only drums, a 220 Hz sine.
    for (std::int64_t i = 0; i < t->frames; ++i)
        for (int k = 0; k < 2; ++k)
            bau.zeiger(0, k)[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 220 * i / fs));
    const auto st = bau.fertig();
    auto falsch = std::make_shared<SPlayerStems>(t->frames - 1);
    d.setzeStems(falsch);
    EXPECT_FALSE(d.stemsBereit());
    d.setzeStems(st);
    EXPECT_TRUE(d.stemsBereit());
    d.abspielen();
    std::vector<float> l, r;
    rendere(d, l, r, 44100);
    EXPECT_NEAR(frequenz(l, 2000, 44100), 440, 2);
    d.setzeStemGain(1, 0.5f); // any gain but 1 switches to the stem mix
    rendere(d, l, r, 44100);
    EXPECT_NEAR(frequenz(l, 4000, 44100), 220, 2);
    EXPECT_FLOAT_EQ(d.stemGains()[1], 0.5f);
    d.setzeStemGain(7, 0.0f);
    d.setzeStemGain(2, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(d.stemGains()[2], 1.0f);
    d.setzeStemGain(3, 9.0f);
    EXPECT_FLOAT_EQ(d.stemGains()[3], 3.0f);
}

TEST(SPlayerDeck, StimmenRollWiederholtDieStimme) {
    SPlayerDeck d;
    auto t = rauschen(6);
    raster(*t, 120, 0);
    d.laden(t);
    SPlayerStemsBau bau(t->frames);
    for (std::int64_t i = 0; i < t->frames; ++i)
        bau.zeiger(3, 0)[i] = bau.zeiger(3, 1)[i] = t->l[i];
    d.setzeStems(bau.fertig());
    for (int i = 0; i < 3; ++i)
        d.setzeStemGain(i, 0.0f);
    d.springe(3 * 44100);
    d.stimmenRoll(true, false);
    d.abspielen();
    std::vector<float> l, r;
    rendere(d, l, r, 3 * 44100);
    EXPECT_TRUE(d.stimmenRollAktiv());
    // A quarter beat at 120 bpm is 5512 frames, raised to 5632; the grains
    // loop over its last 5632 - 1408 frames.
    const int m = 5632 - 1408;
    double diff = 0, energie = 0;
    for (int i = 20000; i < 20000 + 4 * m; ++i) {
        diff += std::fabs(l[i] - l[i + m]);
        energie += std::fabs(l[i]);
    }
    EXPECT_GT(energie, 100);
    EXPECT_LT(diff / energie, 1e-3);
    d.stimmenRoll(false, false);
    rendere(d, 64);
    EXPECT_FALSE(d.stimmenRollAktiv());
}

TEST(SPlayerDeck, AnfangUndEndeLesenStille) {
    SPlayerDeck d;
    auto t = titel(44100, [](std::int64_t, int) { return 0.25f; });
    d.laden(t);
    rendere(d, 64);
    d.springe(-1500);
    d.abspielen();
    std::vector<float> l, r;
    rendere(d, l, r, 3000);
    for (float v : l)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(l[200], 0.0f);
    EXPECT_NEAR(l[2500], 0.25f, 1e-5f);
}

// A held chord keeps its partials at every tempo: with too short a search a
// note of the chord flips phase at each splice and splits into two tones a few
// hertz either side. Within 0.9 … 1.1 the bounds are what SoundTouch reaches on
// the same chords at the same tempo (the stretching bench compares them side
// by side): -21.0 to -21.5 dB on C major over a C3 root, and on the low
// C major (C2 G2 C3 E3, which repeats only every 30 ms) 6 dB better than its
// best of -9 dB. The deck's extremes keep the looser bound of -13 dB.
TEST(SPlayerDeck, GehaltenerAkkordWabertNicht) {
    constexpr int n = 1 << 17;
    const std::size_t ab = 44100;
    struct Fall {
        double tempo, grenzeDb;
    };
    struct Akkord {
        const char* name;
        std::vector<teilton::Note> noten;
        std::vector<Fall> faelle;
    };
    const std::vector<Akkord> akkorde = {
        {"C-Dur",
         {{130.81, 0.12}, {261.63, 0.1}, {329.63, 0.1}, {392.0, 0.1}},
         {{0.8, -13.0}, {0.9, -21.0}, {0.95, -21.3}, {1.05, -21.5}, {1.1, -21.1}, {1.25, -13.0}}},
        {"C-Dur tief",
         {{65.41, 0.1}, {98.0, 0.1}, {130.81, 0.1}, {164.81, 0.1}},
         {{0.8, -13.0}, {0.9, -15.0}, {0.95, -15.0}, {1.05, -15.0}, {1.1, -15.0}, {1.25, -13.0}}},
    };
    for (const Akkord& a : akkorde) {
        const auto akkord = teilton::akkord(a.noten, 10, 44100.0, 8.0);
        auto t = std::make_shared<SPlayerTitel>(akkord.l, akkord.r);
        for (const Fall f : a.faelle) {
            SPlayerDeck d;
            spieleMitTempo(d, t, f.tempo);
            std::vector<float> l, r;
            rendere(d, l, r, static_cast<int>(ab) + n);
            const auto e = teilton::messe(akkord.l.data() + ab, l.data() + ab, n, 44100.0);
            EXPECT_LT(e.artefaktDb, f.grenzeDb) << a.name << " bei " << f.tempo;
            EXPECT_NEAR(e.pegelDb, 0.0, 1.5) << a.name << " bei " << f.tempo;
            EXPECT_LT(teilton::knackFaktor(akkord.l.data() + ab, l.data() + ab, n), 1.3)
                << a.name << " bei " << f.tempo;
        }
    }
}

// While the tempo glides (as in a long automatic transition) every beat comes
// out where the position the deck reports passes it, within 3 ms.
TEST(SPlayerDeck, SchlaegeBleibenBeimGleitendenTempoAufIhremPlatz) {
    const auto spur = schlagzeit::spur(fs, 123.0, 2, 26);
    const auto ein = schlagzeit::einsaetze(spur.l.data(), spur.l.size(), fs);
    ASSERT_EQ(ein.size(), spur.schlaege.size());
    auto t = std::make_shared<SPlayerTitel>(spur.l, spur.r);
    for (const double ziel : {0.92, 1.08}) {
        SPlayerDeck d;
        d.laden(t);
        d.setzeTempoGleitrate(0.01);
        d.setzeTempo(ziel);
        d.abspielen();
        // The position at the end of every block of 64 frames.
        constexpr int block = 64;
        const auto frames = static_cast<int>(static_cast<double>(spur.l.size()) / 1.08);
        std::vector<float> l(static_cast<std::size_t>(frames)), r(l.size());
        std::vector<double> lage;
        for (int i = 0; i + block <= frames; i += block) {
            d.render(l.data() + i, r.data() + i, block);
            lage.push_back(d.position());
        }
        std::vector<double> soll;
        for (double x : ein) {
            for (std::size_t k = 1; k < lage.size(); ++k)
                if (lage[k - 1] <= x && x < lage[k]) {
                    soll.push_back(block *
                                   (static_cast<double>(k) + (x - lage[k - 1]) / (lage[k] - lage[k - 1])));
                    break;
                }
        }
        ASSERT_GT(soll.size(), ein.size() - 3) << ziel;
        const auto a = schlagzeit::vergleiche(soll, schlagzeit::einsaetze(l.data(), l.size(), fs), fs);
        EXPECT_EQ(a.fehlend, 0) << ziel;
        for (std::size_t i = 0; i < a.ms.size(); ++i)
            EXPECT_LT(std::abs(a.ms[i]), 3.0) << "Schlag " << i << " zu " << ziel;
        EXPECT_LE(schlagzeit::statistik(a.ms).sd, 1.0) << ziel;
    }
}

// Held chords stay as clean as the deck kept them before it held its grains
// on beats: the stretching bench's chords and measurement (44.1 kHz, 3 s from
// 4 s on), each bound 1 dB above the value the bench printed for the deck.
TEST(SPlayerDeck, GehalteneAkkordeBleibenSoSauberWieBisher) {
    constexpr int n = 1 << 17;
    const double tempi[4] = {0.9, 0.95, 1.05, 1.1};
    const double bisher[4][4] = {{-41.6, -53.5, -50.1, -40.3},
                                 {-35.5, -43.3, -43.8, -36.1},
                                 {-43.2, -53.5, -53.8, -43.0},
                                 {-30.9, -39.1, -39.0, -30.7}};
    const auto akkorde = teilton::vergleichsAkkorde();
    ASSERT_EQ(akkorde.size(), 4u);
    for (std::size_t a = 0; a < akkorde.size(); ++a) {
        const auto x = teilton::akkord(akkorde[a].noten, akkorde[a].obertoene, fs, 12.0);
        auto t = std::make_shared<SPlayerTitel>(x.l, x.r);
        for (int k = 0; k < 4; ++k) {
            SPlayerDeck d;
            spieleMitTempo(d, t, tempi[k]);
            const auto ab = static_cast<std::size_t>(4.0 * fs);
            std::vector<float> l, r;
            rendere(d, l, r, static_cast<int>((ab + n + 1023) / 512 * 512));
            const auto e = teilton::messe(x.l.data() + ab, l.data() + ab, n, fs);
            EXPECT_LT(e.artefaktDb, bisher[a][k] + 1.0) << akkorde[a].name << " bei " << tempi[k];
        }
    }
}

// Beats stay on their place in time over a held sound: a click on every beat,
// four alone and 24 over a held pad, comes out within 3 ms of where the tempo
// puts it (standard deviation at most 1 ms), once each, also with the pad
// 18 dB louder than the clicks. A splice chosen for the pad alone moved the
// beats over it by up to 24 ms. The pad under the clicks keeps the level of
// artefacts it has with the grains held on the beats (-9.7 to -14 dB;
// SoundTouch -4.8 to -12.4 on the same track).
TEST(SPlayerDeck, SchlaegeUeberGehaltenemPadBleibenAufIhremPlatz) {
    for (const float padPegel : {1.0f, 8.0f}) {
        const auto spur = schlagzeit::spur(fs, 123.0, 4, 24, padPegel);
        const auto ein = schlagzeit::einsaetze(spur.l.data(), spur.l.size(), fs);
        ASSERT_EQ(ein.size(), spur.schlaege.size());
        std::vector<float> l0 = spur.l, r0 = spur.r;
        l0.resize(l0.size() + static_cast<std::size_t>(fs), 0.0f);
        r0.resize(l0.size(), 0.0f);
        auto t = std::make_shared<SPlayerTitel>(l0, r0);
        for (const double tempo : {0.92, 0.984, 1.016, 1.08}) {
            SPlayerDeck d;
            spieleMitTempo(d, t, tempo);
            std::vector<float> l, r;
            rendere(d, l, r, static_cast<int>(static_cast<double>(l0.size()) / tempo));
            std::vector<double> soll;
            for (double x : ein)
                soll.push_back(x / tempo);
            const auto a = schlagzeit::vergleiche(soll, schlagzeit::einsaetze(l.data(), l.size(), fs), fs);
            EXPECT_EQ(a.fehlend, 0) << "Pad " << padPegel << " bei " << tempo;
            EXPECT_EQ(a.ueberzaehlig, 0) << "Pad " << padPegel << " bei " << tempo;
            for (std::size_t i = 0; i < a.ms.size(); ++i)
                EXPECT_LT(std::abs(a.ms[i]), 3.0)
                    << "Schlag " << i << ", Pad " << padPegel << " bei " << tempo;
            EXPECT_LE(schlagzeit::statistik(a.ms).sd, 1.0) << "Pad " << padPegel << " bei " << tempo;

            constexpr int n = 1 << 17;
            const double mitte = 0.5 * (spur.padAb + static_cast<double>(spur.l.size()));
            const auto e = teilton::messe(
                spur.pad.data() + static_cast<std::size_t>(mitte - spur.padAb - n / 2),
                l.data() + static_cast<std::size_t>(mitte / tempo - n / 2), n, fs, 2.0, 2500.0);
            EXPECT_LT(e.artefaktDb, -9.0) << "Pad " << padPegel << " bei " << tempo;
        }
    }
}

// The deck's output keeps the place its position reports however long a
// held sound is blended between two read paths: a chord that ends after 10 s
// ends in the output where the position passes 10 s, within the reach of a
// blend (either path may be two search widths off). A drift not taken back
// would be a second off at 0.9 by then.
TEST(SPlayerDeck, LangesUeberblendenBleibtAufDerPosition) {
    const double fs = 44100.0;
    const auto akkord =
        teilton::akkord({{130.81, 0.12}, {261.63, 0.1}, {329.63, 0.1}, {392.0, 0.1}}, 10, fs, 10.0);
    const auto ende = static_cast<std::int64_t>(akkord.l.size());
    double pegel = 0.0;
    for (float x : akkord.l)
        pegel += static_cast<double>(x) * x;
    pegel = std::sqrt(pegel / static_cast<double>(ende));
    std::vector<float> spurL(static_cast<std::size_t>(13.0 * fs), 0.0f), spurR(spurL.size(), 0.0f);
    std::copy(akkord.l.begin(), akkord.l.end(), spurL.begin());
    std::copy(akkord.r.begin(), akkord.r.end(), spurR.begin());
    auto t = std::make_shared<SPlayerTitel>(spurL, spurR);
    for (const double tempo : {0.8, 0.93, 1.07, 1.25}) {
        SPlayerDeck d;
        spieleMitTempo(d, t, tempo);
        const int block = 256;
        const auto frames = static_cast<int>(12.0 / tempo * fs);
        std::vector<float> l(static_cast<std::size_t>(frames)), r(l.size());
        // Where the chord's end is due: the first block that starts at or
        // past it.
        std::int64_t erwartet = -1;
        for (int i = 0; i + block <= frames; i += block) {
            if (erwartet < 0 && d.position() >= static_cast<double>(ende)) erwartet = i;
            d.render(l.data() + i, r.data() + i, block);
        }
        ASSERT_GT(erwartet, 0) << tempo;
        // Where it came: the level over 10 ms falls below half the chord's.
        const int fenster = 441;
        std::int64_t gekommen = -1;
        double summe = 0.0;
        for (std::int64_t i = 0; i < frames; ++i) {
            summe += static_cast<double>(l[static_cast<std::size_t>(i)]) * l[static_cast<std::size_t>(i)];
            if (i >= fenster)
                summe -= static_cast<double>(l[static_cast<std::size_t>(i - fenster)]) *
                         l[static_cast<std::size_t>(i - fenster)];
            if (i >= 44100 && std::sqrt(std::max(summe, 0.0) / fenster) < 0.5 * pegel) {
                gekommen = i - fenster / 2;
                break;
            }
        }
        ASSERT_GT(gekommen, 0) << tempo;
        EXPECT_NEAR(static_cast<double>(gekommen), static_cast<double>(erwartet),
                    2.0 * SPlayerDeck::suchweite + block + 0.01 * fs)
            << tempo;
    }
}

// With stems of both forms: four held in 16 bits, and "other" as the
// track's remainder.
} // namespace

struct SPlayerDeckTestZugang {
    static void abkuerzen(SPlayerDeck& d, bool ja) { d.abkuerzen_ = ja; }
    static std::int64_t abgekuerzt(const SPlayerDeck& d) { return d.abgekuerzt_; }
};

namespace {

// Where the next grain's search starts on the continuation and aims at it
// (at tempo 1 from a start or jump on), the deck skips the search: the sound
// is the same to the bit as with the search run, through silence, a fade to
// −80 dB, onsets out of silence and out of −100 dB (where the search may
// leave the continuation), a tempo glide back to 1, a loop and a jump, on an
// anchor between two frames.
TEST(SPlayerDeck, FortsetzungOhneSucheGleichWieMitSuche) {
    std::mt19937 zufall(11);
    std::normal_distribution<float> rausch(0.0f, 1.0f);
    const double schlag = fs * 60 / 124;
    auto t = titel(static_cast<std::int64_t>(16 * fs), [&](std::int64_t i, int c) {
        const double s = static_cast<double>(i) / fs;
        if (s < 1) return 0.0f;
        const double im = std::fmod(static_cast<double>(i) - fs, schlag) / fs;
        const double kick =
            im < 0.12 ? std::sin(2 * std::numbers::pi * (90 - 250 * im) * im) * (1 - im / 0.12) : 0;
        const double akkord =
            0.2 * (std::sin(2 * std::numbers::pi * 220 * s) + std::sin(2 * std::numbers::pi * 330 * s + c));
        double pegel = 1;
        if (s >= 9 && s < 11) pegel = std::pow(10.0, -4 * (s - 9) / 2); // down to −80 dB
        if (s >= 11 && s < 12) return 1e-4f * rausch(zufall);
        if (s >= 12 && s < 12.5) return 1e-5f * rausch(zufall); // −100 dB before an onset
        return static_cast<float>(pegel * (0.5 * kick + akkord) + 0.01 * pegel * rausch(zufall));
    });
    raster(*t, 124, fs + 0.5);
    // Renders `frames` in calls of `block` and keeps both channels.
    struct Lauf {
        SPlayerDeck& d;
        std::vector<float> aus;
        void spiele(double sekunden, int block) {
            std::vector<float> l, r;
            rendere(d, l, r, static_cast<int>(sekunden * fs), block);
            aus.insert(aus.end(), l.begin(), l.end());
            aus.insert(aus.end(), r.begin(), r.end());
        }
    };
    // After a tempo change the grains keep the drift they gathered: the
    // search runs (and stays as it was) until a jump puts them back.
    struct Ablauf {
        const char* name;
        std::function<void(Lauf&)> schritte;
        std::int64_t mindestensAbgekuerzt;
    };
    const std::vector<Ablauf> ablaeufe = {
        {"tempo 1", [](Lauf& l) { l.spiele(15.5, 735); }, 500},
        {"zurueck auf 1",
         [](Lauf& l) {
             l.d.setzeTempoSofort(1.06);
             l.spiele(2, 256);
             l.d.setzeTempo(1.0);
             l.spiele(7, 256);
         },
         0},
        {"schleife und sprung",
         [](Lauf& l) {
             l.spiele(3, 512);
             l.d.setzeSchleife(4);
             l.spiele(5, 512);
             l.d.setzeSchleife(std::nullopt);
             l.d.springe(10.3 * fs, false);
             l.spiele(4, 512);
         },
         200},
    };
    for (const Ablauf& a : ablaeufe) {
        SCOPED_TRACE(a.name);
        std::array<std::vector<float>, 2> aus;
        std::int64_t abgekuerzt = 0;
        for (int mit = 0; mit < 2; ++mit) {
            SPlayerDeck d;
            SPlayerDeckTestZugang::abkuerzen(d, mit == 1);
            d.laden(t);
            d.abspielen();
            Lauf lauf{d, {}};
            a.schritte(lauf);
            aus[static_cast<std::size_t>(mit)] = std::move(lauf.aus);
            if (mit == 1) abgekuerzt = SPlayerDeckTestZugang::abgekuerzt(d);
        }
        ASSERT_EQ(aus[0].size(), aus[1].size());
        EXPECT_EQ(aus[0], aus[1]);
        EXPECT_GE(abgekuerzt, a.mindestensAbgekuerzt);
    }
}

TEST(SPlayerDeck, RendernAllokiertNichts) {
    for (bool rest : {false, true}) {
        SCOPED_TRACE(rest ? "other the remainder" : "four stems");
        SPlayerDeck a, b;
        auto t = rauschen(10);
        raster(*t, 120, 0);
        SPlayerStemsBau bau(t->frames);
        for (int k = 0; k < 2; ++k)
            for (std::int64_t i = 0; i < t->frames; ++i) {
                bau.zeiger(0, k)[i] = 0.5f * t->l[i];
                bau.zeiger(3, k)[i] = 0.25f * t->r[i];
            }
        const auto st = rest ? bau.fertig(SStemTitel::von(t)) : bau.fertig();
        ASSERT_EQ(st->restAbgeleitet(), rest);
        a.laden(t);
        b.laden(rauschen(10, 3));
        rendere(a, 64);
        a.setzeStems(st);
        a.setzeStemGain(0, 0.5f);
        a.abspielen();
        a.setzeTempo(1.2);
        a.setzeSchleife(2.0);
        std::vector<float> l(512), r(512);
        for (int runde = 0; runde < 6; ++runde) {
            if (runde == 2) a.springeSchlaege(-1);
            if (runde == 3) a.synchronisiere(b);
            if (runde == 4) a.stimmenRoll(true, true);
            const auto vor = testhilfe::allokationen();
            for (int i = 0; i < 40; ++i)
                a.render(l.data(), r.data(), 512);
            a.audioTempoGleite(1.0, 1.0);
            a.audioSchleifeAus();
            EXPECT_EQ(testhilfe::allokationen(), vor) << "runde " << runde;
        }
    }
}

TEST(SPlayerDeck, EntladenLeertDasDeck) {
    SPlayerDeck d;
    d.laden(rauschen(2));
    d.abspielen();
    rendere(d, 1000);
    d.entladen();
    EXPECT_FALSE(d.geladen() && d.aktuellerTitel());
    std::vector<float> l, r;
    rendere(d, l, r, 512);
    EXPECT_FALSE(d.geladen());
    EXPECT_FALSE(d.spielt());
    for (float v : l)
        ASSERT_EQ(v, 0.0f);
}

} // namespace
