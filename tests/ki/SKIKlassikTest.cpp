#include "main/ki/SKIKlassik.h"
#include "main/ki/SKIKern.h"
#include "main/ki/SKIModell.h"
#include "main/ki/SKIStrom.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace {

constexpr std::int64_t seg = SKIK::seg;

// One window of four known sources, stereo: a voice-like tone with partials
// in the centre, a low tone in the centre, clicks, and a tone panned to the
// left.
struct Quellen {
    std::array<std::vector<float>, 4> s; // drums, bass, other, vocals; left then right
    std::vector<float> mix = std::vector<float>(2 * seg, 0.0f);
    Quellen() {
        for (auto& q : s)
            q.assign(2 * seg, 0.0f);
        std::mt19937 zufall(3);
        std::normal_distribution<float> rauschen(0.0f, 1.0f);
        for (std::int64_t i = 0; i < seg; ++i) {
            const double t = double(i) / 44100.0, w = 2 * M_PI;
            const double stimme =
                0.1 * std::sin(w * 440 * t) + 0.05 * std::sin(w * 880 * t) + 0.03 * std::sin(w * 1320 * t);
            s[3][i] = s[3][seg + i] = float(stimme);
            s[1][i] = s[1][seg + i] = float(0.15 * std::sin(w * 82 * t));
            const double anderes = 0.1 * std::sin(w * 659 * t) + 0.04 * std::sin(w * 1977 * t);
            s[2][i] = float(anderes);
            s[2][seg + i] = float(0.2 * anderes);
        }
        for (std::int64_t k = 11025; k + 2000 < seg; k += 22050)
            for (std::int64_t j = 0; j < 2000; ++j) {
                const float v = 0.4f * rauschen(zufall) * std::exp(-float(j) / 250.0f);
                s[0][k + j] = v;
                s[0][seg + k + j] = 0.9f * v;
            }
        for (const auto& q : s)
            for (std::int64_t i = 0; i < 2 * seg; ++i)
                mix[i] += q[i];
    }
};

double sdr(const float* wahr, const float* schaetzung) {
    double sig = 0, feh = 0;
    // The inner part: the edges of a window are never used by the stream.
    for (int c = 0; c < 2; ++c)
        for (std::int64_t i = c * seg + 22050; i < (c + 1) * seg - 22050; ++i) {
            sig += double(wahr[i]) * wahr[i];
            feh += (double(wahr[i]) - schaetzung[i]) * (double(wahr[i]) - schaetzung[i]);
        }
    return 10 * std::log10(sig / std::max(feh, 1e-20));
}

} // namespace

TEST(SKIKlassik, JedeQuelleLandetInIhrerSpurUndDieSpurenErgebenDieMischung) {
    const Quellen q;
    SKIKern kern(SKIModell::eingebaut());
    std::vector<float> aus(8 * seg);
    kern.trenne(q.mix.data(), aus.data());
    const char* namen[4] = {"drums", "bass", "other", "vocals"};
    for (int s = 0; s < 4; ++s) {
        const double wert = sdr(q.s[s].data(), aus.data() + s * 2 * seg);
        // Mixing every source into the wrong stems would give 0 dB or less.
        EXPECT_GT(wert, 6.0) << namen[s];
    }
    // The masks add up to one: the stems add up to the mixture.
    double fehler = 0;
    for (std::int64_t i = 0; i < 2 * seg; ++i) {
        const float summe = aus[i] + aus[2 * seg + i] + aus[4 * seg + i] + aus[6 * seg + i];
        fehler = std::max(fehler, double(std::abs(summe - q.mix[i])));
    }
    EXPECT_LT(fehler, 2e-3);
}

TEST(SKIKlassik, EingebautIstDaUndMeldetFalscheEingaben) {
    EXPECT_TRUE(SKIModell::vorhanden(SKIModell::eingebaut()));
    EXPECT_FALSE(SKIModell::vorhanden("/gibt/es/nicht"));
    SKIKlassik m;
    std::vector<float> mag(4 * SKIK::zeilen * SKIK::bilder, 0.0f);
    const SKIModell::Eingabe falsch{"mag", mag.data(), {1, 4, SKIK::zeilen, SKIK::bilder - 1}};
    EXPECT_THROW(m.vorhersage(std::span(&falsch, 1)), SKIModellFehler);
    EXPECT_THROW(m.vorhersage({}), SKIModellFehler);
    // Silence in, silence out; no NaN from the divisions.
    const SKIModell::Eingabe still{"mag", mag.data(), {1, 4, SKIK::zeilen, SKIK::bilder}};
    m.vorhersage(std::span(&still, 1));
    const SKIFeld* f = m.ausgabe("freq_out");
    ASSERT_NE(f, nullptr);
    for (float v : f->f32)
        ASSERT_EQ(v, 0.0f);
    EXPECT_NE(m.ausgabe("time_out"), nullptr);
    EXPECT_EQ(m.ausgabe("masken"), nullptr);
}

TEST(SKIKlassik, NurDerGeleseneTeilGleichDerGanzenRechnung) {
    const Quellen q;
    SKIKern ganz(SKIModell::eingebaut());
    std::vector<float> soll(8 * seg), ist(8 * seg);
    ganz.trenne(q.mix.data(), soll.data());
    struct Fall {
        std::int64_t von, bis;
    };
    const auto live = SKIStrom::gelesen(seg, 44100, 33075, 4096);
    // The live stream's stretch, the window's two edges, a single sample,
    // and the whole window again after a part.
    for (const auto& f : {Fall{live.first, live.second}, Fall{0, 5000}, Fall{seg - 3000, seg},
                          Fall{100000, 100001}, Fall{0, seg}}) {
        SCOPED_TRACE(std::to_string(f.von) + ".." + std::to_string(f.bis));
        SKIKern kern(SKIModell::eingebaut());
        kern.nurBereich(f.von, f.bis);
        // Another window first: what it leaves behind must not leak into the next.
        std::vector<float> anders(q.mix.rbegin(), q.mix.rend());
        kern.trenne(anders.data(), ist.data());
        kern.trenne(q.mix.data(), ist.data());
        double innen = 0, aussen = 0;
        for (int k = 0; k < 8; ++k)
            for (std::int64_t i = 0; i < seg; ++i) {
                const std::size_t j = std::size_t(k * seg + i);
                if (i >= f.von && i < f.bis)
                    innen = std::max(innen, double(std::abs(ist[j] - soll[j])));
                else
                    aussen = std::max(aussen, double(std::abs(ist[j])));
            }
        EXPECT_EQ(innen, 0.0) << "the same sums in the same order";
        EXPECT_EQ(aussen, 0.0);
    }
    EXPECT_EQ(live, (std::pair<std::int64_t, std::int64_t>{seg - 33075 - 44100 - 2048, seg - 33075 + 2048}));
}
