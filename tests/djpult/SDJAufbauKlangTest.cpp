/*
 * Checks the rendered risers by sample counts, levels and exact comparison, at 44100 samples a
 * second. Each sound is a riser of the asked length followed by an impact of fixed length, so
 * positions are seconds times 44100: after a 2 s riser the impact starts at 88200. The
 * parameterised cases run for all kinds; later ones single out kinds that alter the plain riser
 * and kinds whose riser is the same left and right. The last two cover the hit grid and the names.
 */
#include "main/djpult/SDJAufbauKlang.h"
#include "main/djpult/SDJKlang.h"
#include "tests/djpult/KlangMessung.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Length of the impact in samples, 2.8 s × 44100. It does not grow with the riser, so each
// expected size is riser plus this.
constexpr std::size_t knall = 123480;

class SDJAufbauArtFall : public ::testing::TestWithParam<SDJAufbauArt> {};

TEST_P(SDJAufbauArtFall, LaengeSpitzeUndKlang) {
    const SDJAufbauArt art = GetParam();
    // The riser is not rounded to whole beats: 4 s hold about 8.5 beats of 0.47 s and still give
    // exactly 4 × 44100 = 176400 samples.
    const SDJStereo s = SDJAufbauKlang::erzeuge(art, 4, 0.47);
    ASSERT_EQ(s.links.size(), 176400 + knall);
    ASSERT_EQ(s.rechts.size(), s.links.size());
    EXPECT_TRUE(klangmessung::endlich(s.links));
    EXPECT_TRUE(klangmessung::endlich(s.rechts));
    EXPECT_LE(klangmessung::spitze(s.links), 0.8f);
    EXPECT_LE(klangmessung::spitze(s.rechts), 0.8f);
    // The riser grows: its last second is louder than its first.
    const std::vector<float> anfang(s.links.begin(), s.links.begin() + 44100);
    const std::vector<float> ende(s.links.begin() + 3 * 44100, s.links.begin() + 4 * 44100);
    EXPECT_GT(klangmessung::rms(ende), klangmessung::rms(anfang)) << SDJAufbauArten::rawValue(art);
    EXPECT_GT(klangmessung::rms(ende), 0.03) << SDJAufbauArten::rawValue(art);
}

// Repeated calls must give equal sounds, so any randomness inside has to start from the same point
// each time.
TEST_P(SDJAufbauArtFall, ZweiAufrufeGleich) {
    EXPECT_EQ(SDJAufbauKlang::erzeuge(GetParam(), 1.5, 0.5), SDJAufbauKlang::erzeuge(GetParam(), 1.5, 0.5));
}

TEST_P(SDJAufbauArtFall, KlemmtLaengeUndSchlag) {
    const SDJAufbauArt art = GetParam();
    // A length of 0 becomes 1 s and 100 becomes 20 s (882000 / 44100); a beat of 0 gives the same
    // sound as 0.25 s.
    EXPECT_EQ(SDJAufbauKlang::erzeuge(art, 0, 0.5).links.size(), 44100 + knall);
    EXPECT_EQ(SDJAufbauKlang::erzeuge(art, 100, 0.5).links.size(), 882000 + knall);
    EXPECT_EQ(SDJAufbauKlang::erzeuge(art, 1, 0), SDJAufbauKlang::erzeuge(art, 1, 0.25));
}

INSTANTIATE_TEST_SUITE_P(Arten, SDJAufbauArtFall, ::testing::ValuesIn(SDJAufbauArten::allCases()),
                         [](const auto& info) { return std::string(SDJAufbauArten::rawValue(info.param)); });

TEST(SDJAufbauKlang, AufbauIstDerAufbauDerKlaenge) {
    EXPECT_EQ(SDJAufbauKlang::erzeuge(SDJAufbauArt::aufbau, 3, 0.5), SDJKlaenge::aufbau(3, 0.5));
}

TEST(SDJAufbauKlang, SchichtenAendernNurDenSteiger) {
    const SDJStereo basis = SDJKlaenge::aufbau(2, 0.5);
    for (SDJAufbauArt art : {SDJAufbauArt::hochdruck, SDJAufbauArt::feuer}) {
        const SDJStereo s = SDJAufbauKlang::erzeuge(art, 2, 0.5);
        ASSERT_EQ(s.links.size(), basis.links.size());
        // From 88200 on, the impact must match sample for sample. ASSERT leaves at the first
        // difference instead of reporting thousands.
        for (std::size_t i = 88200; i < s.links.size(); ++i) {
            ASSERT_EQ(s.links[i], basis.links[i]) << i;
            ASSERT_EQ(s.rechts[i], basis.rechts[i]) << i;
        }
        EXPECT_NE(std::vector<float>(s.links.begin(), s.links.begin() + 88200),
                  std::vector<float>(basis.links.begin(), basis.links.begin() + 88200));
    }
}

TEST(SDJAufbauKlang, MonoSteigerLinksGleichRechts) {
    const SDJStereo knallStereo = SDJKlaenge::erzeuge(SDJKlang::einschlag);
    for (SDJAufbauArt art : {SDJAufbauArt::wirbel, SDJAufbauArt::sog, SDJAufbauArt::rakete}) {
        const SDJStereo s = SDJAufbauKlang::erzeuge(art, 2, 0.5);
        for (std::size_t i = 0; i < 88200; ++i)
            ASSERT_EQ(s.links[i], s.rechts[i]) << i;
        EXPECT_EQ(s.links[88199], 0.0f); // faded end of the riser
        for (std::size_t i = 0; i < knallStereo.links.size(); ++i) {
            ASSERT_EQ(s.links[88200 + i], knallStereo.links[i]);
            ASSERT_EQ(s.rechts[88200 + i], knallStereo.rechts[i]);
        }
    }
}

TEST(SDJAufbauKlang, MonoSteigerAufZielLautheitGebracht) {
    // Levelled to 0.17 through the soft limiter: within a few percent.
    for (SDJAufbauArt art : {SDJAufbauArt::wirbel, SDJAufbauArt::sog, SDJAufbauArt::rakete}) {
        const SDJStereo s = SDJAufbauKlang::erzeuge(art, 4, 0.5);
        double summe = 0.0;
        std::size_t n = 0;
        // Quiet samples are left out, so gaps between hits do not pull the level down; the target
        // applies to the sounding part only.
        for (std::size_t i = 0; i < 176400; ++i)
            if (std::fabs(s.links[i]) > 0.01f) {
                summe += double(s.links[i]) * s.links[i];
                ++n;
            }
        EXPECT_NEAR(std::sqrt(summe / double(n)), 0.17, 0.02) << SDJAufbauArten::rawValue(art);
    }
}

TEST(SDJTrefferRaster, WirbelAbstaendeBeiAchtSekunden) {
    // The roll of "wirbel" at 8 s and a 0.5-s beat: every 0.25 s for 2 s,
    // then 0.125 s, 0.0625 s, 0.03125 s.
    SDJTrefferRaster raster;
    std::vector<double> treffer;
    for (int i = 0; i < 352800; ++i) {
        const double t = i / 44100.0;
        const double p = t / 8.0;
        // The gap is passed as a function that reads the progress p: below 0.25, the first 2 s, it
        // is 0.5 × 0.5 = 0.25 s, and it halves at 2, 4 and 6 s. weiter() runs once per sample,
        // whether or not a hit fell on it.
        if (raster.takt(t, [&] {
                return (p < 0.25 ? 0.5 : p < 0.5 ? 0.25 : p < 0.75 ? 0.125 : 0.0625) * 0.5;
            }))
            treffer.push_back(t);
        raster.weiter();
    }
    ASSERT_EQ(treffer.front(), 0.0);
    // Distance between the first hit after the given time and the one before it. The times asked
    // lie in the middle of each 2 s section, away from the changes; hits fall on whole samples,
    // hence the tolerance of one.
    auto abstand = [&](double um) {
        for (std::size_t k = 1; k < treffer.size(); ++k)
            if (treffer[k] > um) return treffer[k] - treffer[k - 1];
        return 0.0;
    };
    EXPECT_NEAR(abstand(1.0), 0.25, 1.0 / 44100);
    EXPECT_NEAR(abstand(3.0), 0.125, 1.0 / 44100);
    EXPECT_NEAR(abstand(5.0), 0.0625, 1.0 / 44100);
    EXPECT_NEAR(abstand(7.0), 0.03125, 1.0 / 44100);
}

TEST(SDJAufbauArten, TexteUndRohwerte) {
    struct {
        SDJAufbauArt art;
        const char *roh, *titel, *symbol;
    } faelle[] = {{SDJAufbauArt::aufbau, "aufbau", "Aufbau", "chart.line.uptrend.xyaxis"},
                  {SDJAufbauArt::wirbel, "wirbel", "Wirbel", "metronome.fill"},
                  {SDJAufbauArt::sog, "sog", "Sog", "wind"},
                  {SDJAufbauArt::rakete, "rakete", "Rakete", "paperplane.fill"},
                  {SDJAufbauArt::hochdruck, "hochdruck", "Hochdruck", "bolt.circle.fill"},
                  {SDJAufbauArt::feuer, "feuer", "Trommelfeuer", "flame.fill"}};
    for (const auto& f : faelle) {
        EXPECT_EQ(SDJAufbauArten::rawValue(f.art), f.roh);
        EXPECT_EQ(SDJAufbauArten::titel(f.art), f.titel);
        EXPECT_EQ(SDJAufbauArten::symbol(f.art), f.symbol);
        EXPECT_EQ(SDJAufbauArten::ausRawValue(f.roh), f.art);
        EXPECT_FALSE(SDJAufbauArten::hilfe(f.art).empty());
    }
    // The sixth kind is titled "Trommelfeuer" but stored as "feuer"; the title's spelling is no
    // raw value and gives no kind.
    EXPECT_EQ(SDJAufbauArten::ausRawValue("trommelfeuer"), std::nullopt);
    EXPECT_EQ(SDJAufbauArten::hilfe(SDJAufbauArt::wirbel),
              "Trommelwirbel, der immer schneller wird – dann der Einschlag.");
}

} // namespace
