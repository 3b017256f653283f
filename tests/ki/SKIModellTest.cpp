#include "main/ki/SKIModell.h"
#include "main/ki/SKIKern.h"
#include "main/ki/SKIKonfig.h"
#include "tests/ki/KIModellBau.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr std::int64_t seg = SKIK::seg;

// Largest difference over the part of a window away from its reflected edges.
float innenAbweichung(const float* a, const float* b) {
    float m = 0;
    for (std::int64_t s = 4096; s < seg - 4096; ++s)
        m = std::max(m, std::abs(a[s] - b[s]));
    return m;
}

double rms(const float* x, std::int64_t von, std::int64_t bis) {
    double e = 0;
    for (std::int64_t i = von; i < bis; ++i)
        e += double(x[i]) * x[i];
    return std::sqrt(e / double(bis - von));
}

// A model of our own for the stride and precision cases: stem t's
// spectrogram is "mag" times (t + 1) / 4, in a padded layout, its waveform a
// quarter of "mix".
class StreifenModell final : public SKIModell {
public:
    StreifenModell(bool halb, std::int64_t polster, bool ohneZeit = false) : ohneZeit_(ohneZeit) {
        const std::int64_t zeile = SKIK::bilder + polster;
        freq_.form = {1, 4, 4, SKIK::zeilen, SKIK::bilder};
        freq_.schritte = {0, 4 * SKIK::zeilen * zeile, SKIK::zeilen * zeile, zeile, 1};
        zeit_.form = {1, 4, 2, seg};
        zeit_.schritte = {0, 2 * seg, seg, 1};
        freq_.halb = zeit_.halb = halb;
        const std::size_t nf = std::size_t(4 * 4 * SKIK::zeilen * zeile), nz = std::size_t(8 * seg);
        if (halb) {
            freq_.f16.assign(nf, SKIHalb::ausFloat(99.0f)); // padding must never be read
            zeit_.f16.assign(nz, 0);
        } else {
            freq_.f32.assign(nf, 99.0f);
            zeit_.f32.assign(nz, 0.0f);
        }
    }
    void vorhersage(std::span<const Eingabe> ein) override {
        const float *mix = nullptr, *mag = nullptr;
        for (const auto& e : ein)
            (e.name == "mix" ? mix : mag) = e.daten;
        for (int t = 0; t < 4; ++t) {
            for (int p = 0; p < 4; ++p)
                for (std::int64_t b = 0; b < SKIK::zeilen; ++b)
                    for (std::int64_t f = 0; f < SKIK::bilder; ++f)
                        setze(freq_,
                              t * freq_.schritte[1] + p * freq_.schritte[2] + b * freq_.schritte[3] + f,
                              mag[(p * SKIK::zeilen + b) * SKIK::bilder + f] * float(t + 1) / 4.0f);
            for (std::int64_t i = 0; i < 2 * seg; ++i)
                setze(zeit_, t * 2 * seg + i, 0.25f * mix[i]);
        }
    }
    const SKIFeld* ausgabe(std::string_view n) const override {
        if (n == "freq_out") return &freq_;
        if (n == "time_out" && !ohneZeit_) return &zeit_;
        return nullptr;
    }

private:
    static void setze(SKIFeld& f, std::int64_t i, float v) {
        if (f.halb)
            f.f16[i] = SKIHalb::ausFloat(v);
        else
            f.f32[i] = v;
    }
    bool ohneZeit_;
    SKIFeld freq_, zeit_;
};

} // namespace

TEST(SKIHalb, UmwandlungInBeideRichtungen) {
    struct Fall {
        std::uint16_t h;
        float f;
    };
    for (const auto& f : {Fall{0x0000, 0.0f}, Fall{0x3C00, 1.0f}, Fall{0xC000, -2.0f},
                          Fall{0x3555, 0.333251953125f}, Fall{0x0001, 5.9604644775390625e-8f},
                          Fall{0x03FF, 6.097555160522461e-5f}, Fall{0x7BFF, 65504.0f}}) {
        EXPECT_EQ(SKIHalb::zuFloat(f.h), f.f) << f.h;
        EXPECT_EQ(SKIHalb::ausFloat(f.f), f.h) << f.f;
    }
    EXPECT_TRUE(std::isinf(SKIHalb::zuFloat(0x7C00)));
    EXPECT_TRUE(std::isnan(SKIHalb::zuFloat(0x7E00)));
    EXPECT_EQ(SKIHalb::ausFloat(1e6f), 0x7C00);
    EXPECT_EQ(SKIHalb::ausFloat(1.0f + 1.0f / 4096.0f), 0x3C00); // ties to even
}

TEST(SKIFourier, SpektrumUndRueckwegGebenDasFensterZurueck) {
    std::vector<float> x(2 * seg), mag(4 * SKIK::zeilen * SKIK::bilder), null(2 * seg, 0.0f), y(2 * seg);
    // Band-limited: the bin at half the rate is dropped on the way.
    std::mt19937 zufall(7);
    std::uniform_real_distribution<double> v(0.0, 1.0);
    for (int ton = 0; ton < 12; ++ton) {
        const double hz = 30.0 + 18000.0 * v(zufall), phase = 6.28 * v(zufall);
        for (std::int64_t i = 0; i < 2 * seg; ++i)
            x[i] += float(0.08 * std::sin(2 * M_PI * hz * double(i) / 44100.0 + phase));
    }
    SKIFourier f;
    f.spektrum(x.data(), mag.data());
    // Bin 0's imaginary part is dropped.
    for (std::int64_t fr = 0; fr < SKIK::bilder; ++fr)
        EXPECT_EQ(mag[SKIK::zeilen * SKIK::bilder + fr], 0.0f);
    f.rueck(mag.data(), null.data(), y.data());
    for (int c = 0; c < 2; ++c)
        EXPECT_LT(innenAbweichung(x.data() + c * seg, y.data() + c * seg), 1e-4f);
    // Exact up to the window's first and last sample: the envelope the
    // inverse divides by holds the frames it adds and no others. (The first
    // sample keeps a trace of the dropped bin at half the rate, which the
    // reflection at the edge puts there.)
    for (int c = 0; c < 2; ++c)
        for (std::int64_t i : {std::int64_t(0), std::int64_t(1), std::int64_t(700), std::int64_t(3000),
                               seg - 3000, seg - 700, seg - 2, seg - 1})
            EXPECT_NEAR(y[c * seg + i], x[c * seg + i], 3e-4f) << c << " " << i;
    // The waveform part is added as it is.
    std::vector<float> z(2 * seg, 0.125f);
    f.rueck(mag.data(), z.data(), y.data());
    EXPECT_NEAR(y[seg + seg / 2], x[seg + seg / 2] + 0.125f, 1e-4f);
}

TEST(SKIKern, ModellDateiTrenntZweiToeneNachFrequenz) {
    const auto ordner = kitest::tempOrdner("bassrest") / "Modell.mlmodelc";
    kitest::bassRestModell(ordner);
    SKIKern kern(ordner);
    std::vector<float> fenster(2 * seg), aus(8 * seg);
    kitest::zweiKlang(fenster.data(), fenster.data() + seg, seg, 60.0, 1000.0);
    kern.trenne(fenster.data(), aus.data());
    std::vector<float> tief(seg), hoch(seg);
    for (std::int64_t i = 0; i < seg; ++i) {
        tief[i] = float(0.4 * std::sin(2 * M_PI * 60.0 * i / 44100.0));
        hoch[i] = float(0.3 * std::sin(2 * M_PI * 1000.0 * i / 44100.0));
    }
    // bass = the low tone in both channels, other = the high tone (opposite
    // signs), drums and vocals silent.
    const float* bassL = aus.data() + 2 * seg;
    const float* restR = aus.data() + 5 * seg;
    EXPECT_LT(innenAbweichung(bassL, tief.data()), 5e-3f);
    for (auto& h : hoch)
        h = -h;
    EXPECT_LT(innenAbweichung(restR, hoch.data()), 5e-3f);
    EXPECT_LT(rms(aus.data(), 4096, seg - 4096), 1e-5);
    EXPECT_LT(rms(aus.data() + 7 * seg, 4096, seg - 4096), 1e-5);
}

TEST(SKIKern, HalbeGenauigkeitUndGepolsterteZeilen) {
    std::vector<float> fenster(2 * seg), a32(8 * seg), a16(8 * seg);
    kitest::zweiKlang(fenster.data(), fenster.data() + seg, seg, 110.0, 2500.0);
    SKIKern voll(std::make_unique<StreifenModell>(false, 0));
    SKIKern halb(std::make_unique<StreifenModell>(true, 13));
    voll.trenne(fenster.data(), a32.data());
    halb.trenne(fenster.data(), a16.data());
    for (int t = 0; t < 4; ++t) {
        // Stem t = (t + 1) / 4 of the spectrogram + a quarter of the input.
        const float faktor = float(t + 1) / 4.0f + 0.25f;
        for (int c = 0; c < 2; ++c) {
            std::vector<float> soll(seg);
            for (std::int64_t i = 0; i < seg; ++i)
                soll[i] = fenster[c * seg + i] * faktor;
            EXPECT_LT(innenAbweichung(a32.data() + (2 * t + c) * seg, soll.data()), 1e-4f) << t;
            EXPECT_LT(innenAbweichung(a16.data() + (2 * t + c) * seg, a32.data() + (2 * t + c) * seg), 2e-3f)
                << t;
        }
    }
}

TEST(SKIKern, FehlendesOderKaputtesModell) {
    // Nothing at the location.
    try {
        SKIKern k("/gibt/es/nicht.mlmodelc");
        FAIL();
    } catch (const SKIFehler& f) {
        EXPECT_EQ(f.text(), "modellFehlt(\"/gibt/es/nicht.mlmodelc\")");
    }
    // Broken files.
    const auto basis = kitest::tempOrdner("kaputt");
    struct Fall {
        const char* name;
        const char* kopf;
        int gewichte;
    };
    for (
        const auto& f :
        {Fall{"keinjson", "kein json", 0},
         Fall{"fremd", R"({"format":"anderes","version":1,"art":"vierSpuren","schichten":[]})", 0},
         Fall{
             "kurz",
             R"({"format":"kalvero-ki-modell","version":1,"art":"vierSpuren","schichten":[{"typ":"binMaske"}]})",
             100},
         Fall{"schicht",
              R"({"format":"kalvero-ki-modell","version":1,"art":"stimme","schichten":[{"typ":"binMaske"}]})",
              8192}}) {
        const auto o = basis / f.name;
        std::filesystem::create_directories(o);
        std::ofstream(o / "modell.json") << f.kopf;
        std::ofstream(o / "gewichte.bin", std::ios::binary) << std::string(std::size_t(f.gewichte) * 4, '\0');
        EXPECT_THROW(SKIModell::laden(o), SKIModellFehler) << f.name;
    }
    // A missing output is reported by name; the kernel stays usable.
    std::vector<float> fenster(2 * seg, 0.1f), aus(8 * seg);
    SKIKern ohne(std::make_unique<StreifenModell>(false, 0, true));
    try {
        ohne.trenne(fenster.data(), aus.data());
        FAIL();
    } catch (const SKIFehler& f) {
        EXPECT_EQ(f.text(), "modellLeer(\"freq_out/time_out\")");
    }
}
