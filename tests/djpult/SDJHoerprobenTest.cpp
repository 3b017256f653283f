/*
 * Renders the listening samples to WAV files, reads them back and checks the files, the report
 * lines and the behaviour when writing fails. The report has one line per sound, either name and
 * length or an error, in the order the sounds were given. The last test covers recordings: it
 * points the sound folder at its own files through an environment variable and sees which are
 * picked up.
 */
#include "main/djpult/SDJHoerproben.h"
#include "main/djpult/SDJKlangStudio.h"
#include "plattform/audiodatei/AudioDatei.h"
#include "tests/djpult/KlangMessung.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives a path of its own per process and clears whatever was left there. The folder is not
// created; the caller does that, or leaves it to the code under test.
fs::path tempOrdner(const std::string& name) {
    const char* t = std::getenv("TMPDIR");
    fs::path p = fs::path(t && *t ? t : "/tmp") / ("djpult-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(p);
    return p;
}

// Where the rendered sounds stay for listening: the build tree when known.
fs::path hoerOrdner() {
    const char* b = std::getenv("KALVERO_BUILD");
    return b && *b ? fs::path(b) / "hoerproben" : tempOrdner("hoerproben");
}

// Order matters: line i of the report and entry i here must be the same sound.
const std::vector<std::string> namen{"aufbau",    "hochdruck", "trommelfeuer", "rakete",
                                     "einschlag", "hupe",      "sirene",       "laser"};

std::vector<std::string> zeilen(const std::string& text) {
    std::vector<std::string> z;
    std::istringstream ein(text);
    for (std::string l; std::getline(ein, l);)
        z.push_back(l);
    return z;
}

TEST(SDJHoerproben, SchreibtAchtDateienInEinenNeuenOrdner) {
    const fs::path ordner = hoerOrdner() / "tief" / "drin";
    // Clearing the folder first proves that schreiben() makes the nested path itself and that no
    // file from an earlier run is read.
    fs::remove_all(hoerOrdner());
    std::ostringstream aus;
    SDJHoerproben::schreiben(ordner, aus);
    const auto z = zeilen(aus.str());
    ASSERT_EQ(z.size(), 8u) << aus.str();
    EXPECT_EQ(z[0], "aufbau 6.8 s"); // 4 s of riser + 2.8 s of impact
    for (std::size_t i = 0; i < namen.size(); ++i) {
        EXPECT_EQ(z[i].rfind(namen[i] + " ", 0), 0u) << z[i];
        EXPECT_EQ(z[i].substr(z[i].size() - 2), " s");
        const auto datei = AudioDatei::lesen((ordner / (namen[i] + ".wav")).string());
        ASSERT_TRUE(datei) << namen[i];
        EXPECT_EQ(datei->rate, 44100);
        EXPECT_EQ(datei->kanaele, 2);
        // Listen check by numbers: loud enough, and not white noise.
        std::vector<float> links(datei->frames());
        // Samples are interleaved, left at 2k and right at 2k + 1.
        for (std::size_t k = 0; k < links.size(); ++k)
            links[k] = datei->proben[2 * k];
        EXPECT_GT(klangmessung::rms(links), 0.05) << namen[i];
        const auto sp = klangmessung::spektrum(links, 0, links.size());
        EXPECT_GT(sp.schwerpunktHz, 30.0) << namen[i];
        EXPECT_LT(sp.schwerpunktHz, 5000.0) << namen[i];
        EXPECT_LT(sp.flachheit, 0.3) << namen[i];
        std::cout << namen[i] << ": rms " << klangmessung::rms(links) << ", centroid " << sp.schwerpunktHz
                  << " Hz, flatness " << sp.flachheit << "\n";
    }
    // The 16-bit file holds the rendered samples.
    const auto hupe = SDJKlangStudio::erzeuge(SDJKlang::hupe, 0);
    const auto datei = AudioDatei::lesen((ordner / "hupe.wav").string());
    ASSERT_EQ(datei->frames(), hupe.links.size());
    // Checks the right channel at every 997th frame. The tolerance of 1/16384 is two steps of a
    // 16-bit sample, which leaves room for rounding.
    for (std::size_t k = 0; k < hupe.links.size(); k += 997)
        ASSERT_NEAR(datei->proben[2 * k + 1], hupe.rechts[k], 1.0 / 16384) << k;
}

TEST(SDJHoerproben, OrdnerNichtAnlegbarGibtAchtFehlerzeilen) {
    // A plain file takes the place of the parent folder, so nothing can be created below it. The
    // call must carry on and report each sound instead of stopping at the first.
    const fs::path datei = tempOrdner("blockiert");
    { std::ofstream(datei) << "keine Mappe"; }
    std::ostringstream aus;
    std::vector<std::pair<std::string, SDJStereo>> klaenge;
    for (const auto& n : namen)
        klaenge.emplace_back(n, SDJStereo{{0.1f, 0.2f}, {0.1f, 0.2f}});
    SDJHoerproben::schreibeAlle(datei / "unter", klaenge, aus);
    std::string erwartet;
    for (const auto& n : namen)
        erwartet += "FEHLER " + n + "\n";
    EXPECT_EQ(aus.str(), erwartet);
    fs::remove(datei);
}

TEST(SDJHoerproben, KuerzererKanalBestimmtDieLaenge) {
    const fs::path ordner = tempOrdner("laengen");
    std::ostringstream aus;
    // The shorter channel has 22050 samples, which gives 0.5 s and 22050 frames. The second sound
    // has an empty left channel, so its length is 0: an error line and no file.
    SDJStereo ungleich{std::vector<float>(44100, 0.25f), std::vector<float>(22050, -0.25f)};
    SDJHoerproben::schreibeAlle(ordner, {{"ungleich", ungleich}, {"leer", SDJStereo{{}, {0.1f}}}}, aus);
    EXPECT_EQ(aus.str(), "ungleich 0.5 s\nFEHLER leer\n");
    const auto d = AudioDatei::lesen((ordner / "ungleich.wav").string());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->frames(), 22050u);
    EXPECT_NEAR(d->proben[0], 0.25f, 1e-4);
    EXPECT_NEAR(d->proben[1], -0.25f, 1e-4);
    EXPECT_FALSE(fs::exists(ordner / "leer.wav"));
    fs::remove_all(ordner);
}

TEST(SDJKlangStudioDateien, AufnahmenAusDemKlangOrdnerNurErsterKanal) {
    const fs::path ordner = tempOrdner("klaenge");
    fs::create_directories(ordner);
    AudioPuffer stereo;
    stereo.rate = 44100;
    stereo.kanaele = 2;
    for (int i = 0; i < 1000; ++i) {
        stereo.proben.push_back(0.5f);
        stereo.proben.push_back(-0.5f);
    }
    ASSERT_TRUE(
        AudioDatei::schreibenWav((ordner / "horn.wav").string(), stereo, AudioDatei::Format::float32));
    { std::ofstream(ordner / "sirene.wav") << "kein WAV"; }
    ::setenv("KALVERO_KLAENGE", ordner.c_str(), 1);
    EXPECT_EQ(SDJKlangStudio::ordner(), ordner);
    const auto horn = SDJKlangStudio::aufnahme("horn");
    ASSERT_TRUE(horn);
    EXPECT_EQ(*horn, std::vector<float>(1000, 0.5f));
    // A file that cannot be read as WAV counts the same as an absent one: no recording.
    EXPECT_FALSE(SDJKlangStudio::aufnahme("sirene"));
    EXPECT_FALSE(SDJKlangStudio::aufnahme("knall_tief"));
    // With the horn present the club horn is a production, not the plain sound.
    const auto a = SDJKlangStudio::alleAufnahmen();
    EXPECT_TRUE(a.horn);
    EXPECT_FALSE(a.sirene);
    // Called without recordings, erzeuge() has to find them in the folder itself, so both calls
    // must give the same sound.
    EXPECT_EQ(SDJKlangStudio::erzeuge(SDJKlang::hupe, 0), SDJKlangStudio::erzeuge(SDJKlang::hupe, 0, a));
    ::unsetenv("KALVERO_KLAENGE");
    fs::remove_all(ordner);
}

} // namespace
