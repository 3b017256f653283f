/*
 * Checks a sample rate converter against results that can be computed by hand. A sine is cut into
 * pieces and fed through the converter, the flushed tail is appended, and the joined output is
 * compared by count, by exact value across piece sizes, and with the ideal sine at the new rate.
 * Further cases cover the reduced rate ratio, refused rate pairs, damping above the new Nyquist
 * frequency and freedom from allocation while running.
 */
#include "main/ki/SKINeuabtaster.h"
#include "main/ki/SKIKonfig.h"
#include "tests/hilfe/AllokationsZaehler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<float> sinus(std::int64_t n, double hz, int rate) {
    std::vector<float> v(n);
    for (std::int64_t i = 0; i < n; ++i)
        v[i] = float(0.5 * std::sin(2 * M_PI * hz * double(i) / rate));
    return v;
}

// The resampler is finished on return, so callers pass a new one for each run. The last piece may
// be shorter than stueck.
std::vector<float> inStuecken(SKINeuabtaster& a, const std::vector<float>& ein, std::int64_t stueck) {
    std::vector<float> aus;
    // The end flushes up to halb inputs' worth.
    std::vector<float> puf(a.maxAusgabe(std::max(stueck, a.halb())) + 8);
    for (std::int64_t p = 0; p < std::int64_t(ein.size()); p += stueck) {
        const std::int64_t n = std::min<std::int64_t>(stueck, std::int64_t(ein.size()) - p);
        const std::int64_t k = a.verarbeite(ein.data() + p, n, puf.data());
        EXPECT_LE(k, a.maxAusgabe(n));
        aus.insert(aus.end(), puf.begin(), puf.begin() + k);
    }
    const std::int64_t k = a.abschliessen(puf.data());
    aus.insert(aus.end(), puf.begin(), puf.begin() + k);
    return aus;
}

} // namespace

TEST(SKINeuabtaster, FilterEntwurfFuerRatenpaare) {
    struct Fall {
        int von, nach;
        std::int64_t u, d, halb;
    };
    // u/d is nach/von in lowest terms: 44100/48000 divided by 300 gives 147/160.
    for (const auto& f : {Fall{48000, 44100, 147, 160, 69}, Fall{44100, 48000, 160, 147, 64},
                          Fall{96000, 44100, 147, 320, 136}, Fall{88200, 44100, 1, 2, 125}}) {
        SKINeuabtaster a(f.von, f.nach);
        EXPECT_EQ(a.u(), f.u);
        EXPECT_EQ(a.d(), f.d);
        EXPECT_EQ(a.halb(), f.halb) << f.von << "→" << f.nach;
    }
    struct Falsch {
        int von, nach;
    };
    for (const auto& f :
         {Falsch{384000, 44100}, Falsch{7999, 44100}, Falsch{44100, 7999}, Falsch{44100, 1001 * 44}}) {
        try {
            SKINeuabtaster a(f.von, f.nach);
            ADD_FAILURE() << f.von;
        } catch (const SKIFehler& e) {
            ASSERT_TRUE(std::holds_alternative<SKIFehler::RateUnmoeglich>(e.fall));
            // The error carries the source rate even where the target is out of line: 44100 to
            // 7999 reports 44100.
            EXPECT_EQ(std::get<SKIFehler::RateUnmoeglich>(e.fall).rate, f.von);
        }
    }
}

TEST(SKINeuabtaster, StueckelungAnzahlUndFrequenz) {
    struct Fall {
        int von, nach;
        std::int64_t laenge;
        double hz;
    };
    for (const auto& f : {Fall{48000, 44100, 48000, 1000.0}, Fall{44100, 48000, 30001, 3000.0},
                          Fall{96000, 44100, 50000, 440.0}, Fall{88200, 44100, 20001, 12000.0}}) {
        const auto ein = sinus(f.laenge, f.hz, f.von);
        SKINeuabtaster ganz(f.von, f.nach);
        const auto soll = inStuecken(ganz, ein, f.laenge);
        // Exactly ⌈N·u/d⌉ outputs, whatever the pieces.
        const std::int64_t anzahl = (f.laenge * ganz.u() + ganz.d() - 1) / ganz.d();
        EXPECT_EQ(std::int64_t(soll.size()), anzahl);
        // Equality is exact, without tolerance, so state carried between calls must make piece
        // borders invisible, even for single samples.
        for (std::int64_t stueck : {1, 7, 513, 8192, 9000}) {
            SKINeuabtaster a(f.von, f.nach);
            const auto ist = inStuecken(a, ein, stueck);
            ASSERT_EQ(ist.size(), soll.size()) << stueck;
            for (std::size_t i = 0; i < ist.size(); ++i)
                ASSERT_EQ(ist[i], soll[i]) << stueck << " @" << i;
        }
        // The sine keeps its frequency and level, with no delay: output m is the
        // input at time m·d/u.
        double abw = 0;
        // Near both ends the filter reaches past the signal. For 44100 to 48000, 128 skipped
        // outputs span about 118 inputs, more than halb = 64.
        const std::int64_t rand = 2 * ganz.halb();
        for (std::int64_t m = rand; m < anzahl - rand; ++m)
            abw = std::max(abw, std::abs(soll[m] - 0.5 * std::sin(2 * M_PI * f.hz * double(m) / f.nach)));
        EXPECT_LT(abw, 2e-3) << f.von << "→" << f.nach;
    }
}

TEST(SKINeuabtaster, StarkeHoehenWerdenGedaempftUndNichtsWirdAngelegt) {
    // 23 kHz at 48 kHz has no place below the new Nyquist frequency: it must go.
    const auto ein = sinus(40000, 23000.0, 48000);
    SKINeuabtaster a(48000, 44100);
    std::vector<float> aus(a.maxAusgabe(4096));
    std::vector<float> alles;
    // Only whole blocks are fed, nine of them, because aus is sized for 4096 inputs.
    for (std::int64_t p = 0; p + 4096 <= 40000; p += 4096) {
        const auto k = a.verarbeite(ein.data() + p, 4096, aus.data());
        alles.insert(alles.end(), aus.begin(), aus.begin() + k);
    }
    double spitze = 0;
    // The first 500 outputs are left out, since the sine's abrupt start is not a pure 23 kHz tone.
    for (std::size_t i = 500; i < alles.size(); ++i)
        spitze = std::max(spitze, double(std::abs(alles[i])));
    EXPECT_LT(spitze, 0.5 * 1e-3);

    SKINeuabtaster b(48000, 44100);
    // Counting starts after construction, which may allocate. A second converter runs without
    // collecting output, because growing alles would count too.
    const auto start = testhilfe::allokationen();
    for (std::int64_t p = 0; p + 4096 <= 40000; p += 4096)
        b.verarbeite(ein.data() + p, 4096, aus.data());
    b.abschliessen(aus.data());
    b.zuruecksetzen();
    EXPECT_EQ(testhilfe::allokationen(), start);
}
