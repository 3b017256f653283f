#include "main/ki/SKIOnnxModell.h"
#include "main/ki/SKIKern.h"
#include "main/ki/SKIKonfig.h"
#include "main/ki/SKIModell.h"
#include "main/ki/SKIZederKern.h"
#include "tests/ki/KIModellBau.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

namespace {

std::vector<float> lies(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::vector<char> roh((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<float> v(roh.size() / 4);
    std::memcpy(v.data(), roh.data(), v.size() * 4);
    return v;
}

// The networks and their reference outputs, written once per test program by
// the repository's script with the ONNX package's own model builder.
const std::filesystem::path& netze() {
    static const std::filesystem::path ort = [] {
        const auto ziel = kitest::tempOrdner("onnx");
        const char* py = std::getenv("KALVERO_PYTHON");
        const char* daten = std::getenv("KALVERO_TESTDATEN");
        const std::string befehl = std::string(py && *py ? py : "/usr/bin/python3") + " '" +
                                   (daten ? daten : ".") + "/onnx/netze.py' '" + ziel.string() + "'";
        EXPECT_EQ(std::system(befehl.c_str()), 0) << befehl;
        return ziel;
    }();
    return ort;
}

} // namespace

TEST(SKIOnnxModell, FaltungUndLstmWieDieUnabhaengigeRechnung) {
    const auto ordner = netze() / "rekurrent";
    auto modell = SKIModell::laden(ordner);
    auto ein = lies(ordner / "ein.bin");
    ASSERT_EQ(ein.size(), 4u * 24 * 10);
    const SKIModell::Eingabe e{"spek", ein.data(), {1, 4, 24, 10}};
    // Twice: the second prediction must not carry state from the first.
    for (int lauf = 0; lauf < 2; ++lauf) {
        modell->vorhersage(std::span(&e, 1));
        for (const char* name : {"aus", "maske"}) {
            const SKIFeld* f = modell->ausgabe(name);
            ASSERT_NE(f, nullptr) << name;
            EXPECT_EQ(f->form, (std::vector<std::int64_t>{1, 4, 24, 10}));
            EXPECT_EQ(f->schritte, (std::vector<std::int64_t>{960, 240, 10, 1}));
            const auto soll = lies(ordner / (std::string(name) + ".bin"));
            ASSERT_EQ(f->anzahl(), std::int64_t(soll.size()));
            double fehler = 0, summe = 0;
            for (std::size_t i = 0; i < soll.size(); ++i) {
                fehler = std::max(fehler, double(std::abs(f->f32[i] - soll[i])));
                summe += std::abs(soll[i]);
            }
            EXPECT_LT(fehler, 2e-5) << name;
            EXPECT_GT(summe / double(soll.size()), 0.05) << name; // not a network of zeros
        }
    }
    EXPECT_EQ(modell->ausgabe("gibtsnicht"), nullptr);
}

TEST(SKIOnnxModell, FadenzahlHalbeKerneHoechstensVier) {
    struct Fall {
        unsigned kerne;
        int faeden;
    };
    for (const auto& f : {Fall{0, 1}, Fall{1, 1}, Fall{2, 1}, Fall{3, 1}, Fall{4, 2}, Fall{6, 3}, Fall{8, 4},
                          Fall{16, 4}, Fall{128, 4}})
        EXPECT_EQ(SKIOnnx::faedenFuer(f.kerne), f.faeden) << f.kerne;
    // Loading a network fixes OpenCV's pool to that number for this machine.
    SKIModell::laden(netze() / "rekurrent");
    EXPECT_EQ(SKIOnnx::faeden(), SKIOnnx::faedenFuer(std::thread::hardware_concurrency()));
}

TEST(SKIOnnxModell, FalscheEingabeUndKaputteDateiMeldenSich) {
    auto modell = SKIModell::laden(netze() / "rekurrent");
    std::vector<float> x(4 * 24 * 11, 0.5f);
    const SKIModell::Eingabe falsch{"spek", x.data(), {1, 4, 24, 11}};
    EXPECT_THROW(modell->vorhersage(std::span(&falsch, 1)), SKIModellFehler);
    const SKIModell::Eingabe leer{"spek", nullptr, {1, 4, 24, 10}};
    EXPECT_THROW(modell->vorhersage(std::span(&leer, 1)), SKIModellFehler);

    const auto kaputt = kitest::tempOrdner("onnx-kaputt");
    std::ofstream(kaputt / "modell.onnx", std::ios::binary) << "kein Netz";
    EXPECT_THROW(SKIModell::laden(kaputt), SKIModellFehler);
    try {
        SKIModell::laden(kaputt / "fehlt");
        ADD_FAILURE();
    } catch (const SKIFehler& f) {
        EXPECT_TRUE(std::holds_alternative<SKIFehler::ModellFehlt>(f.fall));
    }
}

// The four-stem kernel runs a network in ONNX with its real shapes: its
// 1×1 convolutions over the spectrogram planes and the mix channels make each
// stem a known 2×2 channel mix of the input, which the loop below computes
// directly. The comparison covers the spectrogram, the runtime's strides and
// the inverse up to the window's first and last sample.
TEST(SKIOnnxModell, VierSpurenKernMitNetzGleichDerDirektenRechnung) {
    const auto ordner = netze() / "vierspuren";
    const auto g = lies(ordner / "referenz.bin");
    ASSERT_EQ(g.size(), 32u);
    SKIKern kern(ordner);
    const std::int64_t seg = SKIK::seg;
    std::vector<float> x(2 * seg), aus(8 * seg);
    // Band-limited: the bin at half the rate is not in the model's output.
    std::mt19937 zufall(5);
    std::uniform_real_distribution<double> v(0.0, 1.0);
    for (int ton = 0; ton < 24; ++ton) {
        const double hz = 30.0 + 18000.0 * v(zufall), phase = 6.28 * v(zufall);
        const int k = ton % 2;
        for (std::int64_t i = 0; i < seg; ++i)
            x[k * seg + i] += float(0.06 * std::sin(2 * M_PI * hz * double(i) / 44100.0 + phase));
    }
    kern.trenne(x.data(), aus.data());
    double fehler = 0, randFehler = 0;
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < 2; ++c)
            for (std::int64_t i = 0; i < seg; ++i) {
                double soll = 0;
                for (int d = 0; d < 2; ++d)
                    soll += double(g[t * 4 + c * 2 + d] + g[16 + t * 4 + c * 2 + d]) * x[d * seg + i];
                const double f = std::abs(aus[(2 * t + c) * seg + i] - soll);
                fehler = std::max(fehler, f);
                if (i < 4096 || i >= seg - 4096) randFehler = std::max(randFehler, f);
            }
    EXPECT_LT(fehler, 5e-4);
    EXPECT_LT(randFehler, 5e-4);
}

namespace {

// The vocal test network computed directly: band row i is 0.5 × spectrum row
// idx[i] plus b[i], over all frames and both parts.
class BandZugriff final : public SKIModell {
public:
    explicit BandZugriff(std::vector<float> ref) : ref_(std::move(ref)) {
        f_.form = {1, SKIZeder::baender, SKIZeder::bilder, 2};
        f_.schritte = {SKIZeder::baender * SKIZeder::bilder * 2, SKIZeder::bilder * 2, 2, 1};
        f_.f32.resize(std::size_t(SKIZeder::baender * SKIZeder::bilder * 2));
    }
    void vorhersage(std::span<const Eingabe> e) override {
        const float* spek = e[0].daten;
        for (std::int64_t i = 0; i < SKIZeder::baender; ++i) {
            const auto zeile = std::int64_t(ref_[i]);
            for (std::int64_t k = 0; k < SKIZeder::bilder * 2; ++k)
                f_.f32[i * SKIZeder::bilder * 2 + k] =
                    0.5f * spek[zeile * SKIZeder::bilder * 2 + k] + ref_[SKIZeder::baender + i];
        }
    }
    const SKIFeld* ausgabe(std::string_view name) const override { return name == "masken" ? &f_ : nullptr; }

private:
    std::vector<float> ref_;
    SKIFeld f_;
};

} // namespace

TEST(SKIOnnxModell, StimmenKernMitNetzGleichDerDirektenRechnung) {
    const auto ordner = netze() / "stimme";
    auto ref = lies(ordner / "referenz.bin");
    ASSERT_EQ(ref.size(), std::size_t(2 * SKIZeder::baender));
    SKIZederKern netz(ordner);
    SKIZederKern direkt(std::make_unique<BandZugriff>(ref));
    const std::int64_t seg = SKIZeder::seg;
    std::vector<float> x(2 * seg), a(8 * seg), b(8 * seg);
    for (std::int64_t i = 0; i < seg; ++i) {
        const double t = double(i) / 44100.0;
        x[i] = float(0.02 * std::sin(2 * M_PI * 440 * t) + 0.01 * std::sin(2 * M_PI * 97 * t));
        x[seg + i] = float(0.015 * std::sin(2 * M_PI * 1250 * t + 0.3));
    }
    netz.trenne(x.data(), a.data());
    direkt.trenne(x.data(), b.data());
    double fehler = 0, pegel = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        fehler = std::max(fehler, double(std::abs(a[i] - b[i])));
        pegel = std::max(pegel, double(std::abs(b[i])));
    }
    EXPECT_GT(pegel, 0.01); // the masks do let something through
    EXPECT_LT(fehler, 1e-4 * pegel + 1e-6);
}
