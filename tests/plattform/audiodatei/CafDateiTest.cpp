/*
 * Writes a known stereo signal as CAF and checks the stored bytes through libsndfile directly
 * before reading them with the project's own reader, then checks that refused writes leave neither
 * a target nor an ".entsteht" file.
 */
#include "plattform/audiodatei/CafDatei.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Nothing here deletes the folder, so files stay between runs and names expected to be absent must
// not be written elsewhere.
fs::path cafOrdner() {
    const char* t = std::getenv("TMPDIR");
    fs::path p = fs::path(t ? t : "/tmp") / "caf-test";
    fs::create_directories(p);
    return p;
}

// A stereo float file at 48 kHz reads back sample for sample, as CAF.
TEST(CafDatei, SchreibtFloatStereoVerlustfrei) {
    AudioPuffer p;
    p.rate = 48000;
    p.kanaele = 2;
    // Periods of 97 and 31 frames with opposite signs make swapped or shifted channels show up;
    // frame 98 holds 0.25/97 and -2.5/31.
    for (int i = 0; i < 4800; ++i) {
        p.proben.push_back(0.25f * float(i % 97) / 97.0f);
        p.proben.push_back(-0.5f * float(i % 31) / 31.0f);
    }
    const fs::path ziel = cafOrdner() / "a.caf";
    std::string fehler;
    ASSERT_TRUE(AudioDatei::schreibenCaf(ziel.string(), p, &fehler)) << fehler;
    EXPECT_FALSE(fs::exists(ziel.string() + ".entsteht"));

    SF_INFO info{};
    SNDFILE* d = sf_open(ziel.c_str(), SFM_READ, &info);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_CAF);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 2);
    // Room for 9600 floats, because sf_readf_float counts frames: 4800 frames of 2 samples each.
    std::vector<float> zurueck(p.proben.size());
    EXPECT_EQ(sf_readf_float(d, zurueck.data(), 4800), 4800);
    sf_close(d);
    EXPECT_EQ(zurueck, p.proben);

    const auto gelesen = AudioDatei::lesen(ziel.string());
    ASSERT_TRUE(gelesen);
    EXPECT_EQ(gelesen->frames(), 4800u);
}

TEST(CafDatei, FehlerLassenNichtsZurueck) {
    AudioPuffer ok;
    ok.rate = 48000;
    ok.kanaele = 2;
    ok.proben = {0.1f, 0.2f};
    // Differs from the valid buffer in the rate alone, so nothing else can cause the refusal.
    AudioPuffer ohneRate = ok;
    ohneRate.rate = 0;
    struct Fall {
        AudioPuffer p;
        fs::path ziel;
    };
    const Fall faelle[] = {
        {ohneRate, cafOrdner() / "ohne-rate.caf"},
        {ok, cafOrdner() / "fehlt" / "tief" / "b.caf"}, // folder does not exist
    };
    for (const Fall& f : faelle) {
        std::string fehler;
        EXPECT_FALSE(AudioDatei::schreibenCaf(f.ziel.string(), f.p, &fehler)) << f.ziel;
        EXPECT_FALSE(fehler.empty());
        EXPECT_FALSE(fs::exists(f.ziel));
        EXPECT_FALSE(fs::exists(f.ziel.string() + ".entsteht"));
    }
}

} // namespace
