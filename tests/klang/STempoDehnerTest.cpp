#include "main/klang/STempoDehner.h"
#include "tests/hilfe/SchlagZeit.h"
#include "tests/hilfe/TeiltonArtefakt.h"
#include "tests/klang/TaktTestHilfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using takttest::Stereo;

namespace {

// Runs the whole signal through in blocks; returns the output.
Stereo durch(STempoDehner& d, const Stereo& ein, int block) {
    Stereo aus = ein;
    for (int i = 0; i < aus.frames(); i += block) {
        const int n = std::min(block, aus.frames() - i);
        d.prozess(aus.l.data() + i, aus.r.data() + i, n);
    }
    return aus;
}

// Mean frequency from rising zero crossings in [a, b).
double frequenz(const std::vector<float>& x, size_t a, size_t b, double fs) {
    std::vector<double> nulldurchgaenge;
    for (size_t i = a + 1; i < b; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            nulldurchgaenge.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
    if (nulldurchgaenge.size() < 2) return 0.0;
    return fs * static_cast<double>(nulldurchgaenge.size() - 1) /
           (nulldurchgaenge.back() - nulldurchgaenge.front());
}

TEST(STempoDehner, FesteGroessen) {
    STempoDehner a(48000.0f);
    EXPECT_EQ(a.hs(), 768);
    // 24 ms either side, so a splice can span two periods of a low root.
    EXPECT_EQ(a.suchWeite(), 1152);
    EXPECT_EQ(a.cap(), 262144);
    EXPECT_EQ(a.akkuLaenge(), 4096);
    EXPECT_DOUBLE_EQ(a.grundVerzoegerung(), 2.0);
    EXPECT_DOUBLE_EQ(a.zielVerzoegerung(), 2.0);
    EXPECT_TRUE(a.immerLaufen());
    STempoDehner b(44100.0f);
    EXPECT_EQ(b.hs(), 704);
    // The base delay stays inside the bounds; the rate is at least 8 kHz.
    STempoDehner c(4000.0f, 10.0);
    EXPECT_EQ(c.fs(), 8000.0f);
    EXPECT_DOUBLE_EQ(c.grundVerzoegerung(), 3.8);
}

TEST(STempoDehner, TempoEinsVerzoegertGenauUmDieGrundverzoegerung) {
    const double fs = 48000.0;
    const auto ein = takttest::rauschen(fs, 3.0, 0.3f);
    STempoDehner d(static_cast<float>(fs));
    Stereo aus = ein;
    const int verzoegerung = 96000;
    for (int i = 0; i < aus.frames(); i += 500) {
        const int n = std::min(500, aus.frames() - i);
        d.prozess(aus.l.data() + i, aus.r.data() + i, n);
        // bereit turns true with the first grain that reads real input.
        EXPECT_EQ(d.bereit(), i + n > verzoegerung) << i;
    }
    for (int i = 0; i < verzoegerung; ++i)
        ASSERT_EQ(aus.l[static_cast<size_t>(i)], 0.0f) << i;
    for (int i = verzoegerung; i < aus.frames(); ++i) {
        ASSERT_NEAR(aus.l[static_cast<size_t>(i)], ein.l[static_cast<size_t>(i - verzoegerung)], 1e-5f) << i;
        ASSERT_NEAR(aus.r[static_cast<size_t>(i)], ein.r[static_cast<size_t>(i - verzoegerung)], 1e-5f) << i;
    }
    EXPECT_DOUBLE_EQ(d.ausgabeVerzoegerung(), 2.0);
}

TEST(STempoDehner, SchnelleresTempoBehaeltTonhoeheUndVerbrauchtVerzoegerung) {
    const double fs = 48000.0;
    const auto ein = takttest::sinus(fs, 440.0, 10.0);
    STempoDehner d(static_cast<float>(fs));
    d.setzeTempoFaktor(1.1);
    const auto aus = durch(d, ein, 512);
    // Pitch kept: the stretched output still rings at 440 Hz.
    EXPECT_NEAR(frequenz(aus.l, 6 * 48000, 10 * 48000, fs), 440.0, 0.5);
    // Length ratio: every second of output consumes 1.1 s of source (from
    // the start, silence before it included), so after 10 s the delay has
    // fallen by 1 s.
    EXPECT_NEAR(d.ausgabeVerzoegerung(), 2.0 - 0.1 * 10.0, 0.02);
    EXPECT_NEAR(d.wirksamesTempo(), 1.1, 1e-9);
    EXPECT_FALSE(d.tempoBegrenzt());
    // The grains join smoothly: the sine keeps its level.
    EXPECT_NEAR(takttest::rms(aus.l.data() + 6 * 48000, 4 * 48000), 0.5 / std::sqrt(2.0), 0.02);
}

TEST(STempoDehner, LangsameresTempoBehaeltTonhoehe) {
    const double fs = 44100.0;
    const auto ein = takttest::sinus(fs, 300.0, 8.0);
    STempoDehner d(static_cast<float>(fs));
    d.setzeTempoFaktor(0.9);
    const auto aus = durch(d, ein, 1024);
    EXPECT_NEAR(frequenz(aus.l, static_cast<size_t>(3 * fs), static_cast<size_t>(8 * fs), fs), 300.0, 0.5);
    EXPECT_NEAR(d.ausgabeVerzoegerung(), 2.0 + 0.1 * 8.0, 0.02);
}

TEST(STempoDehner, GrenzenHaltenDieVerzoegerung) {
    struct Fall {
        double tempo;
        bool unten;
    };
    for (const auto& f : {Fall{1.15, true}, Fall{0.85, false}}) {
        const auto ein = takttest::rauschen(24000.0, 20.0, 0.2f);
        STempoDehner d(24000.0f);
        d.setzeTempoFaktor(f.tempo);
        durch(d, ein, 1000);
        if (f.unten) {
            EXPECT_LT(d.ausgabeVerzoegerung(), 0.15 + 0.05);
            EXPECT_GE(d.ausgabeVerzoegerung(), 0.15 - 0.01);
        } else {
            EXPECT_GT(d.ausgabeVerzoegerung(), 4.0 - 0.05);
            EXPECT_LE(d.ausgabeVerzoegerung(), 4.0 + 0.01);
        }
        EXPECT_TRUE(d.tempoBegrenzt()) << f.tempo;
        EXPECT_NEAR(d.wirksamesTempo(), 1.0, 0.02) << f.tempo;
    }
}

// Feeds silence grain by grain and returns the tempo seen after each grain.
std::vector<double> kornTempi(STempoDehner& d, int koerner) {
    std::vector<float> l(static_cast<size_t>(d.hs())), r(static_cast<size_t>(d.hs()));
    std::vector<double> tempi;
    for (int k = 0; k < koerner; ++k) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        d.prozess(l.data(), r.data(), d.hs());
        tempi.push_back(d.tempoFaktor());
    }
    return tempi;
}

TEST(STempoDehner, RampeWirdBegrenztUndEndetBeimDirektenSchreiben) {
    STempoDehner d(48000.0f);
    kornTempi(d, 1);
    d.tempoRampe(2.0, 3.0);
    // 3 s at 16 ms per grain: 188 grains to the end.
    auto t = kornTempi(d, 200);
    EXPECT_GT(t[0], 1.0);
    EXPECT_LT(t[0], 1.001);
    EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
    EXPECT_DOUBLE_EQ(t.back(), 1.15);

    d.tempoRampe(1.1, 0.0);
    t = kornTempi(d, 1);
    EXPECT_DOUBLE_EQ(t[0], 1.1);

    d.tempoRampe(0.9, 3.0);
    t = kornTempi(d, 10);
    EXPECT_LT(t.back(), 1.1);
    d.setzeTempoFaktor(1.05);
    t = kornTempi(d, 10);
    EXPECT_DOUBLE_EQ(t.back(), 1.05);

    d.tempoRampe(std::numeric_limits<double>::quiet_NaN(), -1.0);
    t = kornTempi(d, 1);
    EXPECT_DOUBLE_EQ(t[0], 1.0);
}

TEST(STempoDehner, ZielverzoegerungMitTotzoneUndSanfterSteuerung) {
    STempoDehner d(48000.0f);
    kornTempi(d, 5);
    d.setzeZielVerzoegerung(2.0004);
    kornTempi(d, 50);
    EXPECT_DOUBLE_EQ(d.ausgabeVerzoegerung(), 2.0);
    EXPECT_DOUBLE_EQ(d.wirksamesTempo(), 1.0);

    d.setzeZielVerzoegerung(3.0);
    double vorherAbw = d.abw();
    double kleinstes = 1.0;
    std::vector<float> l(768), r(768);
    for (int k = 0; k < 2000; ++k) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        d.prozess(l.data(), r.data(), 768);
        EXPECT_LE(std::abs(d.abw() - vorherAbw), 0.001 + 1e-12);
        vorherAbw = d.abw();
        kleinstes = std::min(kleinstes, d.wirksamesTempo());
    }
    EXPECT_GE(kleinstes, 0.96 - 1e-9);
    EXPECT_LT(kleinstes, 0.97);
    EXPECT_NEAR(d.ausgabeVerzoegerung(), 3.0, 0.002);
}

TEST(STempoDehner, AusgeschaltetKlingtTrockenMitUeberblendung) {
    const auto ein = takttest::rauschen(48000.0, 1.0, 0.3f);
    STempoDehner d(48000.0f);
    d.setzeAn(false);
    const auto aus = durch(d, ein, 256);
    for (int i = 0; i < aus.frames(); ++i)
        ASSERT_EQ(aus.l[static_cast<size_t>(i)], ein.l[static_cast<size_t>(i)]);
    // Switching on fades to the delayed stream (silent here) within 20 ms.
    d.setzeAn(true);
    auto zwei = takttest::rauschen(48000.0, 0.1, 0.3f, 9);
    const auto aus2 = durch(d, zwei, 256);
    EXPECT_NE(aus2.l[0], 0.0f);
    for (size_t i = 960; i < aus2.l.size(); ++i)
        ASSERT_EQ(aus2.l[i], 0.0f) << i;
}

// A held chord must keep its partials: a stretcher that splices at positions
// where one of the notes is out of phase splits that note into two tones a few
// hertz either side (heard as a warble). The bounds are what SoundTouch
// reaches on the same chords at the same tempo (the stretching bench compares
// them side by side): -21.0 to -21.5 dB on C major over a C3 root, and on the
// low C major (C2 G2 C3 E3, which repeats only every 30 ms) 6 dB better than
// its best of -9 dB.
TEST(STempoDehner, GehalteneAkkordeWabernNicht) {
    constexpr int n = 1 << 17;
    const std::vector<double> tempi = {0.9, 0.95, 1.05, 1.1};
    struct Fall {
        const char* name;
        std::vector<teilton::Note> noten;
        std::vector<double> grenzenDb; // per tempo
    };
    const std::vector<Fall> faelle = {
        {"C-Dur", {{130.81, 0.12}, {261.63, 0.1}, {329.63, 0.1}, {392.0, 0.1}}, {-21.0, -21.3, -21.5, -21.1}},
        {"C-Dur tief",
         {{65.41, 0.1}, {98.0, 0.1}, {130.81, 0.1}, {164.81, 0.1}},
         {-15.0, -15.0, -15.0, -15.0}},
    };
    // At the two usual device rates.
    for (const double fs : {48000.0, 44100.0}) {
        for (const Fall& f : faelle) {
            const auto akkord = teilton::akkord(f.noten, 10, fs, 7.0);
            Stereo ein;
            ein.l = akkord.l;
            ein.r = akkord.r;
            for (std::size_t i = 0; i < tempi.size(); ++i) {
                const double tempo = tempi[i];
                STempoDehner d(static_cast<float>(fs));
                d.setzeTempoFaktor(tempo);
                const auto aus = durch(d, ein, 512);
                // From 4 s on the output reads the held chord, past the base delay.
                const auto ab = static_cast<size_t>(4.0 * fs);
                ASSERT_LE(ab + n, aus.l.size());
                const auto e = teilton::messe(akkord.l.data() + ab, aus.l.data() + ab, n, fs);
                EXPECT_LT(e.artefaktDb, f.grenzenDb[i]) << f.name << ", " << fs << " Hz bei " << tempo;
                EXPECT_NEAR(e.pegelDb, 0.0, 1.5) << f.name << ", " << fs << " Hz bei " << tempo;
                EXPECT_LT(teilton::knackFaktor(akkord.l.data() + ab, aus.l.data() + ab, n), 1.3)
                    << f.name << ", " << fs << " Hz bei " << tempo;
            }
        }
    }
}

// While the tempo ramps (as the desk's sync does) every beat comes out where
// the delay the stretcher reports puts it, within 3 ms.
TEST(STempoDehner, SchlaegeBleibenBeimTempoRampeAufIhremPlatz) {
    constexpr double fs = 48000.0;
    const auto spur = schlagzeit::spur(fs, 123.0, 2, 22);
    const auto ein = schlagzeit::einsaetze(spur.l.data(), spur.l.size(), fs);
    ASSERT_EQ(ein.size(), spur.schlaege.size());
    for (const double ziel : {0.92, 1.08}) {
        STempoDehner d(static_cast<float>(fs));
        d.tempoRampe(ziel, 6.0);
        Stereo x;
        x.l = spur.l;
        x.r = spur.r;
        x.l.resize(static_cast<std::size_t>((static_cast<double>(spur.l.size()) + 2.0 * fs) / 0.92 + fs),
                   0.0f);
        x.r.resize(x.l.size(), 0.0f);
        // Where each grain's start reads the input, from the reported delay.
        std::vector<std::pair<double, double>> lage;
        constexpr int block = 64;
        for (int i = 0; i + block <= x.frames(); i += block) {
            d.prozess(x.l.data() + i, x.r.data() + i, block);
            const int64_t c = (i + block - 1) / d.hs() * d.hs();
            const double p = static_cast<double>(c) - d.ausgabeVerzoegerung() * fs;
            if (lage.empty() || lage.back().first != static_cast<double>(c)) lage.emplace_back(c, p);
        }
        std::vector<double> soll;
        for (double e : ein)
            for (std::size_t k = 1; k < lage.size(); ++k)
                if (lage[k - 1].second <= e && e < lage[k].second) {
                    const double f = (e - lage[k - 1].second) / (lage[k].second - lage[k - 1].second);
                    soll.push_back(lage[k - 1].first + f * (lage[k].first - lage[k - 1].first));
                    break;
                }
        ASSERT_EQ(soll.size(), ein.size()) << ziel;
        const auto a = schlagzeit::vergleiche(soll, schlagzeit::einsaetze(x.l.data(), x.l.size(), fs), fs);
        EXPECT_EQ(a.fehlend, 0) << ziel;
        EXPECT_EQ(a.ueberzaehlig, 0) << ziel;
        for (std::size_t i = 0; i < a.ms.size(); ++i)
            EXPECT_LT(std::abs(a.ms[i]), 3.0) << "Schlag " << i << " zu " << ziel;
        EXPECT_LE(schlagzeit::statistik(a.ms).sd, 1.0) << ziel;
    }
}

// Held chords stay as clean as the stretcher kept them before it held its
// grains on beats: the stretching bench's chords and measurement (44.1 kHz,
// 3 s from 4 s after the delay), each bound 1 dB above the worse of the
// values the bench printed before and after (the chord's entry is a beat now,
// which changes the read path from there on).
TEST(STempoDehner, GehalteneAkkordeBleibenSoSauberWieBisher) {
    constexpr int n = 1 << 17;
    constexpr double fs = 44100.0;
    const double tempi[4] = {0.9, 0.95, 1.05, 1.1};
    const double bisher[4][4] = {{-40.2, -50.5, -51.9, -41.5},
                                 {-35.3, -42.8, -43.4, -36.0},
                                 {-43.2, -53.3, -53.9, -42.8},
                                 {-30.7, -38.9, -39.0, -30.8}};
    const auto akkorde = teilton::vergleichsAkkorde();
    ASSERT_EQ(akkorde.size(), 4u);
    for (std::size_t a = 0; a < akkorde.size(); ++a) {
        const auto x = teilton::akkord(akkorde[a].noten, akkorde[a].obertoene, fs, 12.0);
        for (int k = 0; k < 4; ++k) {
            STempoDehner d(static_cast<float>(fs));
            d.setzeTempoFaktor(tempi[k]);
            // The output at c reads the input at tempo · c − the base delay.
            const double verzoegerung = d.grundVerzoegerung() / tempi[k];
            const auto ab = static_cast<std::size_t>((4.0 + verzoegerung) * fs);
            Stereo ein;
            ein.l.assign(x.l.begin(), x.l.begin() + static_cast<std::ptrdiff_t>((ab + n + 1023) / 512 * 512));
            ein.r.assign(x.r.begin(), x.r.begin() + static_cast<std::ptrdiff_t>(ein.l.size()));
            const auto aus = durch(d, ein, 512);
            const auto e =
                teilton::messe(x.l.data() + static_cast<std::size_t>(4.0 * fs), aus.l.data() + ab, n, fs);
            EXPECT_LT(e.artefaktDb, bisher[a][k] + 1.0) << akkorde[a].name << " bei " << tempi[k];
        }
    }
}

// Beats stay on their place in time over a held sound: a click on every beat,
// four alone and 24 over a held pad, comes out within 3 ms of where the tempo
// and the base delay put it (standard deviation at most 1 ms), once each, at
// both usual device rates. A splice chosen for the pad alone moved the beats
// over it by up to 24 ms, also with the pad 18 dB louder than the clicks.
// The pad under the clicks keeps the level of artefacts it has with the
// grains held on the beats (-9.7 to -14 dB; SoundTouch -4.8 to -12.4 on the
// same track).
TEST(STempoDehner, SchlaegeUeberGehaltenemPadBleibenAufIhremPlatz) {
    struct Fall {
        double fs;
        float padPegel;
    };
    for (const Fall f : {Fall{48000.0, 1.0f}, Fall{44100.0, 1.0f}, Fall{48000.0, 8.0f}}) {
        const double fs = f.fs;
        const auto spur = schlagzeit::spur(fs, 123.0, 4, 24, f.padPegel);
        const auto ein = schlagzeit::einsaetze(spur.l.data(), spur.l.size(), fs);
        ASSERT_EQ(ein.size(), spur.schlaege.size());
        for (const double tempo : {0.92, 0.984, 1.016, 1.08}) {
            STempoDehner d(static_cast<float>(fs));
            d.setzeTempoFaktor(tempo);
            const double grund = d.grundVerzoegerung() * fs;
            Stereo x;
            x.l = spur.l;
            x.r = spur.r;
            x.l.resize(static_cast<std::size_t>((static_cast<double>(spur.l.size()) + grund) / tempo + fs),
                       0.0f);
            x.r.resize(x.l.size(), 0.0f);
            const auto aus = durch(d, x, 512);
            // The output at c reads the input at tempo · c − the base delay.
            std::vector<double> soll;
            for (double e : ein)
                soll.push_back((e + grund) / tempo);
            const auto a =
                schlagzeit::vergleiche(soll, schlagzeit::einsaetze(aus.l.data(), aus.l.size(), fs), fs);
            const auto fall = [&] {
                return std::to_string(fs) + " Hz, Pad " + std::to_string(f.padPegel) + " bei " +
                       std::to_string(tempo);
            };
            EXPECT_EQ(a.fehlend, 0) << fall();
            EXPECT_EQ(a.ueberzaehlig, 0) << fall();
            for (std::size_t i = 0; i < a.ms.size(); ++i)
                EXPECT_LT(std::abs(a.ms[i]), 3.0) << "Schlag " << i << ", " << fall();
            EXPECT_LE(schlagzeit::statistik(a.ms).sd, 1.0) << fall();

            constexpr int n = 1 << 17;
            const double mitte = 0.5 * (spur.padAb + static_cast<double>(spur.l.size()));
            const auto e = teilton::messe(
                spur.pad.data() + static_cast<std::size_t>(mitte - spur.padAb - n / 2),
                aus.l.data() + static_cast<std::size_t>((mitte + grund) / tempo - n / 2), n, fs, 2.0, 2500.0);
            EXPECT_LT(e.artefaktDb, -9.0) << fall();
        }
    }
}

// The output keeps the place the reported delay gives it however long a held
// sound is blended between two read paths: a chord held for 10 s ends in the
// output where the delay at that moment puts the input's end, within the
// reach of a blend (either path may be two search widths off). A drift not
// taken back would be a second off at 0.9 by then.
TEST(STempoDehner, LangesUeberblendenBleibtAufDerVerzoegerung) {
    const double fs = 44100.0;
    const auto akkord =
        teilton::akkord({{130.81, 0.12}, {261.63, 0.1}, {329.63, 0.1}, {392.0, 0.1}}, 10, fs, 10.0);
    const auto ende = static_cast<int64_t>(akkord.l.size());
    double pegel = 0.0;
    for (float x : akkord.l)
        pegel += static_cast<double>(x) * x;
    pegel = std::sqrt(pegel / static_cast<double>(ende));
    for (const double tempo : {0.9, 0.97, 1.03, 1.1}) {
        STempoDehner d(static_cast<float>(fs));
        d.setzeTempoFaktor(tempo);
        const int block = 256;
        Stereo x;
        x.l.assign(static_cast<size_t>(16.0 * fs), 0.0f);
        x.r = x.l;
        std::copy(akkord.l.begin(), akkord.l.end(), x.l.begin());
        std::copy(akkord.r.begin(), akkord.r.end(), x.r.begin());
        // Where the input's end is due: the first block whose start reads
        // the input from its end on.
        int64_t erwartet = -1;
        for (int i = 0; i + block <= x.frames(); i += block) {
            d.prozess(x.l.data() + i, x.r.data() + i, block);
            if (erwartet < 0 &&
                static_cast<double>(i) - d.ausgabeVerzoegerung() * fs >= static_cast<double>(ende))
                erwartet = i;
        }
        ASSERT_GT(erwartet, 0) << tempo;
        // Where it came: the level over 10 ms falls below half the chord's.
        const int fenster = 441;
        int64_t gekommen = -1;
        double summe = 0.0;
        for (int64_t i = ende; i < x.frames(); ++i) {
            summe += static_cast<double>(x.l[static_cast<size_t>(i)]) * x.l[static_cast<size_t>(i)];
            if (i - fenster >= ende)
                summe -= static_cast<double>(x.l[static_cast<size_t>(i - fenster)]) *
                         x.l[static_cast<size_t>(i - fenster)];
            if (i - ende >= fenster && std::sqrt(std::max(summe, 0.0) / fenster) < 0.5 * pegel) {
                gekommen = i - fenster / 2;
                break;
            }
        }
        ASSERT_GT(gekommen, 0) << tempo;
        EXPECT_NEAR(static_cast<double>(gekommen), static_cast<double>(erwartet),
                    2.0 * d.suchWeite() + block + 0.01 * fs)
            << tempo;
    }
}

TEST(STempoDehner, BlockgroesseAendertNichts) {
    const auto ein = takttest::klickSpur(48000.0, 123.0, 4.0);
    STempoDehner a(48000.0f), b(48000.0f);
    a.setzeTempoFaktor(1.07);
    b.setzeTempoFaktor(1.07);
    const auto x = durch(a, ein, 64);
    const auto y = durch(b, ein, 8192);
    ASSERT_EQ(x.l, y.l);
    ASSERT_EQ(x.r, y.r);
}

TEST(STempoDehner, NichtEndlichesBleibtEndlichUndStilleBleibtStill) {
    STempoDehner d(48000.0f);
    d.setzeTempoFaktor(std::numeric_limits<double>::infinity());
    d.setzeZielVerzoegerung(std::numeric_limits<double>::quiet_NaN());
    auto ein = takttest::rauschen(48000.0, 4.0, 1.0f);
    for (size_t i = 0; i < ein.l.size(); i += 97)
        ein.l[i] = std::numeric_limits<float>::quiet_NaN();
    for (size_t i = 0; i < ein.r.size(); i += 89)
        ein.r[i] = -std::numeric_limits<float>::infinity();
    const auto aus = durch(d, ein, 333);
    for (size_t i = 0; i < aus.l.size(); ++i)
        ASSERT_TRUE(std::isfinite(aus.l[i]) && std::isfinite(aus.r[i])) << i;
    EXPECT_DOUBLE_EQ(d.wirksamesTempo(), 1.0);
    // After the delay and a grain, silence in gives silence out.
    const Stereo stille{std::vector<float>(48000 * 3), std::vector<float>(48000 * 3)};
    const auto still = durch(d, stille, 512);
    for (size_t i = 48000 * 2 + 2000; i < still.l.size(); ++i)
        ASSERT_EQ(still.l[i], 0.0f) << i;
}

TEST(STempoDehner, ZuruecksetzenBeginntNeuUndBehaeltTempo) {
    const auto ein = takttest::rauschen(48000.0, 2.5, 0.3f);
    STempoDehner d(48000.0f);
    d.setzeTempoFaktor(1.1);
    durch(d, ein, 512);
    EXPECT_TRUE(d.bereit());
    d.zuruecksetzen();
    EXPECT_FALSE(d.bereit());
    EXPECT_DOUBLE_EQ(d.ausgabeVerzoegerung(), 2.0);
    EXPECT_DOUBLE_EQ(d.tempoFaktor(), 1.1);
    const auto aus = durch(d, ein, 512);
    EXPECT_EQ(takttest::rms(aus.l.data(), 48000), 0.0);
}

TEST(STempoDehner, ProzessAlloziertNicht) {
    const auto ein = takttest::rauschen(48000.0, 3.0, 0.3f);
    STempoDehner d(48000.0f);
    d.tempoRampe(1.12, 1.0);
    d.setzeZielVerzoegerung(1.0);
    Stereo aus = ein;
    const auto vorher = takttest::allokationen();
    for (int i = 0; i < aus.frames(); i += 4096)
        d.prozess(aus.l.data() + i, aus.r.data() + i, std::min(4096, aus.frames() - i));
    EXPECT_EQ(takttest::allokationen(), vorher);
}

TEST(STempoAbgleich, Berechne) {
    auto e = STempoAbgleich::berechne(128, 64);
    EXPECT_TRUE(e.moeglich);
    EXPECT_TRUE(e.halbDoppelt);
    EXPECT_DOUBLE_EQ(e.faktor, 1.0);
    EXPECT_DOUBLE_EQ(e.periodenFaktor, 0.5);
    EXPECT_EQ(e.hinweis, "Kommendes Lied wird als doppeltes Tempo gerechnet (64 → 128).");

    e = STempoAbgleich::berechne(60, 124);
    EXPECT_TRUE(e.moeglich);
    EXPECT_DOUBLE_EQ(e.periodenFaktor, 2.0);
    EXPECT_EQ(e.hinweis, "Kommendes Lied wird als halbes Tempo gerechnet (124 → 62).");

    e = STempoAbgleich::berechne(120, 100);
    EXPECT_FALSE(e.moeglich);
    EXPECT_DOUBLE_EQ(e.faktor, 1.0);
    EXPECT_EQ(e.hinweis, "Tempounterschied zu groß (120 gegen 100 Schläge pro Minute) – kein Abgleich.");

    e = STempoAbgleich::berechne(120, 120);
    EXPECT_TRUE(e.moeglich);
    EXPECT_FALSE(e.halbDoppelt);
    EXPECT_EQ(e.hinweis, "Tempo schon gleich.");

    e = STempoAbgleich::berechne(126, 120);
    EXPECT_DOUBLE_EQ(e.faktor, 1.05);
    EXPECT_EQ(e.hinweis, "Kommendes Lied um 5.0 % angepasst.");

    for (double falsch : {0.0, 20.0, 400.0, std::numeric_limits<double>::quiet_NaN()}) {
        e = STempoAbgleich::berechne(falsch, 120);
        EXPECT_FALSE(e.moeglich);
        EXPECT_EQ(e.hinweis, "Tempo nicht erkannt – kein Abgleich möglich.");
    }
}

TEST(STempoAbgleich, Aufteilen) {
    auto t = STempoAbgleich::aufteilen(128, 120);
    EXPECT_TRUE(t.moeglich);
    EXPECT_NEAR(t.zielBPM, 123.9, 0.05);
    EXPECT_NEAR((t.faktorAbgehend - 1) * 100, -3.2, 0.05);
    EXPECT_NEAR((t.faktorKommend - 1) * 100, 3.3, 0.05);
    EXPECT_NEAR(120 * t.faktorKommend, t.zielBPM, 1e-9);
    EXPECT_EQ(t.hinweis,
              "Beide treffen sich bei 123.9 Schlägen pro Minute (abgehend -3.2 %, kommend +3.3 %).");

    // Narrow ranges cannot meet.
    t = STempoAbgleich::aufteilen(128, 112, {0.99, 1.01}, {0.99, 1.01});
    EXPECT_FALSE(t.moeglich);
    EXPECT_EQ(t.zielBPM, 0.0);
    EXPECT_EQ(t.hinweis, "Tempounterschied zu groß für beide Kanäle – kein Abgleich.");

    t = STempoAbgleich::aufteilen(0, 120);
    EXPECT_FALSE(t.moeglich);
    EXPECT_EQ(t.hinweis, "Tempo nicht erkannt – kein Abgleich möglich.");
}

TEST(STempoAbgleich, PhasenVerschiebung) {
    // Outgoing at a quarter of its beat, incoming 0.1 s after its beat.
    const double x = STempoAbgleich::phasenVerschiebung(0.125, 0.1, 0.5, 0.5, 2.0);
    const double phaseKommend = std::fmod(0.1 - x + 100 * 0.5, 0.5) / 0.5;
    EXPECT_NEAR(phaseKommend, 0.25, 1e-9);
    EXPECT_LE(std::abs(x - 2.0), 0.25 + 1e-9);
    // Kept inside the bounds.
    const double y = STempoAbgleich::phasenVerschiebung(0.0, 0.3, 0.5, 0.5, 0.36, 2.0, 0.35, 3.6);
    EXPECT_GE(y, 1.5 - 1e-9);
    EXPECT_LE(y, 2.5 + 1e-9);
    // Invalid input keeps the current delay.
    EXPECT_EQ(STempoAbgleich::phasenVerschiebung(0.1, 0.1, 0.05, 0.5, 1.7), 1.7);
    EXPECT_EQ(STempoAbgleich::phasenVerschiebung(-0.1, 0.1, 0.5, 0.5, 1.7), 1.7);
    EXPECT_EQ(STempoAbgleich::phasenVerschiebung(0.1, std::numeric_limits<double>::infinity(), 0.5, 0.5, 1.7),
              1.7);
}

} // namespace
