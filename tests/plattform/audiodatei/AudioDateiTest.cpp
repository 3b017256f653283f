#include "plattform/audiodatei/AudioDatei.h"
#include "plattform/audiodatei/AudioEmpfaenger.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <utility>

namespace fs = std::filesystem;

namespace {

fs::path ordner() {
    const char* t = std::getenv("TMPDIR");
    fs::path p = fs::path(t ? t : "/tmp") / "audiodatei-test";
    fs::create_directories(p);
    return p;
}

AudioPuffer sinus(int rate, int kanaele, double hz, double sekunden, float pegel = 0.5f) {
    AudioPuffer p;
    p.rate = rate;
    p.kanaele = kanaele;
    const auto n = static_cast<std::size_t>(rate * sekunden);
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < kanaele; ++c)
            p.proben.push_back(pegel * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / rate)));
    return p;
}

// Rising crossings of the first channel, with hysteresis so that codec noise
// in quiet edges does not count.
int perioden(const AudioPuffer& p) {
    int n = 0;
    bool unten = false;
    for (std::size_t i = 0; i < p.frames(); ++i) {
        const float s = p.proben[i * static_cast<std::size_t>(p.kanaele)];
        if (s < -0.05f) unten = true;
        if (unten && s > 0.05f) {
            ++n;
            unten = false;
        }
    }
    return n;
}

} // namespace

TEST(AudioDatei, WavRoundTripInBothFormats) {
    const auto quelle = sinus(44100, 2, 440, 0.5);
    for (auto [format, toleranz] : {std::pair{AudioDatei::Format::pcm16, 1.0f / 32768 * 1.01f},
                                    std::pair{AudioDatei::Format::float32, 0.0f}}) {
        const auto pfad = (ordner() / "rund.wav").string();
        ASSERT_TRUE(AudioDatei::schreibenWav(pfad, quelle, format));
        EXPECT_FALSE(fs::exists(pfad + ".entsteht"));
        const auto zurueck = AudioDatei::lesen(pfad);
        ASSERT_TRUE(zurueck);
        EXPECT_EQ(zurueck->rate, 44100);
        EXPECT_EQ(zurueck->kanaele, 2);
        ASSERT_EQ(zurueck->proben.size(), quelle.proben.size());
        float abweichung = 0;
        for (std::size_t i = 0; i < quelle.proben.size(); ++i)
            abweichung = std::max(abweichung, std::abs(zurueck->proben[i] - quelle.proben[i]));
        EXPECT_LE(abweichung, toleranz);
    }
}

TEST(AudioDatei, SixteenBitClipsInsteadOfWrapping) {
    AudioPuffer laut;
    laut.rate = 8000;
    laut.kanaele = 1;
    laut.proben = {1.7f, -2.5f, 0.25f};
    const auto pfad = (ordner() / "laut.wav").string();
    ASSERT_TRUE(AudioDatei::schreibenWav(pfad, laut, AudioDatei::Format::pcm16));
    const auto z = AudioDatei::lesen(pfad);
    ASSERT_TRUE(z);
    EXPECT_GT(z->proben[0], 0.99f);
    EXPECT_LT(z->proben[1], -0.99f);
    EXPECT_NEAR(z->proben[2], 0.25f, 1e-4f);
}

TEST(AudioDatei, ChannelConversion) {
    AudioPuffer stereo;
    stereo.rate = 100;
    stereo.kanaele = 2;
    stereo.proben = {0.2f, 0.6f, -1.0f, 0.0f};
    AudioPuffer mono;
    mono.rate = 100;
    mono.kanaele = 1;
    mono.proben = {0.3f, -0.5f};
    AudioPuffer vier;
    vier.rate = 100;
    vier.kanaele = 4;
    vier.proben = {0.1f, 0.2f, 0.3f, 0.4f};
    struct Fall {
        AudioPuffer ein;
        int kanaele;
        std::vector<float> aus;
    };
    for (const auto& f : {Fall{stereo, 1, {0.4f, -0.5f}}, Fall{mono, 2, {0.3f, 0.3f, -0.5f, -0.5f}},
                          // four channels are quadraphonic: the back pair at -3 dB into each side
                          Fall{vier, 2, {0.1f + 0.3f * 0.70710678f, 0.2f + 0.4f * 0.70710678f}},
                          Fall{stereo, 0, stereo.proben}}) {
        const auto p = AudioDatei::umwandeln(f.ein, 0, f.kanaele);
        ASSERT_EQ(p.proben.size(), f.aus.size());
        for (std::size_t i = 0; i < f.aus.size(); ++i)
            EXPECT_FLOAT_EQ(p.proben[i], f.aus[i]);
    }
}

TEST(AudioDatei, RateConversionKeepsLengthAndPitch) {
    const auto p = AudioDatei::umwandeln(sinus(48000, 2, 1000, 1.0), 44100, 2);
    EXPECT_EQ(p.rate, 44100);
    EXPECT_NEAR(static_cast<double>(p.frames()), 44100.0, 50.0);
    EXPECT_NEAR(perioden(p), 1000, 2);
}

TEST(AudioDatei, FilesLibsndfileCannotOpenGoThroughFfmpeg) {
    const auto pfad = ordner() / "ton.m4a";
    fs::remove(pfad);
    const std::string befehl =
        "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=500:duration=1 -c:a aac '" + pfad.string() +
        "'";
    ASSERT_EQ(std::system(befehl.c_str()), 0);
    const auto p = AudioDatei::lesen(pfad.string(), 44100, 2);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rate, 44100);
    EXPECT_EQ(p->kanaele, 2);
    // AAC frames pad and trim the edges a little; the tone itself stays.
    EXPECT_NEAR(static_cast<double>(p->frames()), 44100.0, 3000.0);
    EXPECT_NEAR(perioden(*p), 500, 2);
}

TEST(AudioDatei, ReadsOnlyTheFirstSecondsWhenLimited) {
    // Five seconds as WAV (libsndfile) and as AAC (ffmpeg); a limit decodes
    // a little more than asked, never less, and never the whole file.
    const auto wav = (ordner() / "lang.wav").string();
    ASSERT_TRUE(AudioDatei::schreibenWav(wav, sinus(48000, 2, 500, 5.0), AudioDatei::Format::pcm16));
    const auto aac = ordner() / "lang.m4a";
    fs::remove(aac);
    const std::string befehl =
        "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=500:duration=5 -c:a aac '" + aac.string() +
        "'";
    ASSERT_EQ(std::system(befehl.c_str()), 0);
    struct Fall {
        std::string pfad;
        int rate;
        double sekunden;
        double mindestens, hoechstens; // frames at the result's rate
    };
    for (const auto& f : {Fall{wav, 0, 1.5, 72000, 72000 + 64}, Fall{wav, 44100, 2.0, 88200, 88200 + 80},
                          Fall{wav, 0, 0, 240000, 240000}, Fall{wav, 0, 60, 240000, 240000},
                          Fall{aac.string(), 44100, 1.0, 44100, 44100 + 64}}) {
        SCOPED_TRACE(f.pfad + " " + std::to_string(f.sekunden));
        const auto p = AudioDatei::lesen(f.pfad, f.rate, 2, nullptr, f.sekunden);
        ASSERT_TRUE(p);
        EXPECT_GE(static_cast<double>(p->frames()), f.mindestens);
        EXPECT_LE(static_cast<double>(p->frames()), f.hoechstens);
    }
}

// A file whose name looks like an ffmpeg protocol is still read as a local file.
TEST(AudioDatei, NamesLikeProtocolsStayLocalFiles) {
    const auto ordnerMitDoppelpunkt = ordner() / "concat:x";
    fs::create_directories(ordnerMitDoppelpunkt);
    const auto aac = ordnerMitDoppelpunkt / "ton.m4a";
    const std::string befehl =
        "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=500:duration=1 -c:a aac '" + aac.string() +
        "'";
    ASSERT_EQ(std::system(befehl.c_str()), 0);
    const auto alt = fs::current_path();
    fs::current_path(ordner());
    const auto p = AudioDatei::lesen("concat:x/ton.m4a", 44100, 2);
    fs::current_path(alt);
    ASSERT_TRUE(p);
    EXPECT_NEAR(perioden(*p), 500, 2);
}

TEST(AudioDatei, UnreadableInputGivesAReason) {
    const auto muell = ordner() / "muell.wav";
    std::ofstream(muell) << "kein Audio";
    for (const auto& pfad : {muell, ordner() / "fehlt.wav", ordner()}) {
        std::string fehler;
        EXPECT_FALSE(AudioDatei::lesen(pfad.string(), 0, 0, &fehler)) << pfad;
        EXPECT_FALSE(fehler.empty());
    }
}

TEST(AudioDatei, FailedWriteKeepsTheOldFile) {
    const auto pfad = (ordner() / "alt.wav").string();
    ASSERT_TRUE(AudioDatei::schreibenWav(pfad, sinus(8000, 1, 100, 0.1), AudioDatei::Format::pcm16));
    const auto groesse = fs::file_size(pfad);
    AudioPuffer kaputt;
    std::string fehler;
    EXPECT_FALSE(AudioDatei::schreibenWav(pfad, kaputt, AudioDatei::Format::pcm16, &fehler));
    EXPECT_FALSE(fehler.empty());
    EXPECT_EQ(fs::file_size(pfad), groesse);
    EXPECT_FALSE(AudioDatei::schreibenWav((ordner() / "gibtsnicht" / "x.wav").string(),
                                          sinus(8000, 1, 100, 0.1), AudioDatei::Format::pcm16));
}

TEST(WavSchreiber, PiecesMakeOneFileAndTheHeaderIsCurrentBeforeClosing) {
    const auto pfad = (ordner() / "stueckweise.wav").string();
    const auto ton = sinus(44100, 2, 300, 0.2);
    WavSchreiber w;
    ASSERT_TRUE(w.oeffnen(pfad, 44100, 2, AudioDatei::Format::pcm16));
    const std::size_t haelfte = ton.frames() / 2;
    ASSERT_TRUE(w.schreiben(ton.proben.data(), haelfte));
    // A reader sees what was written so far while the recording goes on.
    const auto zwischen = AudioDatei::lesen(pfad);
    ASSERT_TRUE(zwischen);
    EXPECT_EQ(zwischen->frames(), haelfte);
    ASSERT_TRUE(w.schreiben(ton.proben.data() + haelfte * 2, ton.frames() - haelfte));
    EXPECT_EQ(w.frames(), ton.frames());
    EXPECT_TRUE(w.schliessen());
    EXPECT_FALSE(w.offen());
    EXPECT_FALSE(w.schreiben(ton.proben.data(), 1));
    const auto ganz = AudioDatei::lesen(pfad);
    ASSERT_TRUE(ganz);
    EXPECT_EQ(ganz->frames(), ton.frames());
}

// Vorbis is lossy: length and pitch survive. Many short files in a row, as
// the phrase generator writes them, all stay readable.
TEST(AudioDatei, OggVorbisRoundTrip) {
    for (int i = 0; i < 20; ++i) {
        const auto ton = sinus(22050, 1, 400 + 10 * i, 0.6 + 0.05 * i);
        const auto pfad = (ordner() / ("vorbis-" + std::to_string(i) + ".ogg")).string();
        ASSERT_TRUE(
            AudioDatei::schreiben(pfad, ton, AudioDatei::Behaelter::ogg, AudioDatei::Format::float32));
        const auto z = AudioDatei::lesen(pfad);
        ASSERT_TRUE(z) << pfad;
        EXPECT_EQ(z->rate, 22050);
        EXPECT_NEAR(static_cast<double>(z->frames()), static_cast<double>(ton.frames()), 64.0);
        EXPECT_NEAR(perioden(*z), perioden(ton), 2) << pfad;
    }
}

namespace {

double effektiv(const AudioPuffer& p, int kanal) {
    double s = 0;
    for (std::size_t i = 0; i < p.frames(); ++i) {
        const double x = p.proben[i * static_cast<std::size_t>(p.kanaele) + static_cast<std::size_t>(kanal)];
        s += x * x;
    }
    return std::sqrt(s / static_cast<double>(std::max<std::size_t>(p.frames(), 1)));
}

} // namespace

// A 5.1 file (FL FR FC LFE and the surround pair) and a 7.1 file (FL FR FC
// LFE, back pair, side pair) with a tone on one channel only: every decoding
// path mixes it into stereo with the same coefficients.
TEST(AudioDatei, SurroundFilesAreMixedDownAlikeOnEveryPath) {
    struct Fall {
        int kanaele, kanal;
        double links, rechts; // gain of the tone in each output side
    };
    const double g = std::sqrt(0.5);
    for (const auto& f :
         {Fall{6, 0, 1, 0}, Fall{6, 1, 0, 1}, Fall{6, 2, g, g}, Fall{6, 3, 0, 0}, Fall{6, 4, g, 0},
          Fall{6, 5, 0, g}, Fall{8, 2, g, g}, Fall{8, 3, 0, 0}, Fall{8, 5, 0, g}}) {
        AudioPuffer p;
        p.rate = 44100;
        p.kanaele = f.kanaele;
        const auto ton = sinus(44100, 1, 440, 0.5);
        const auto k = static_cast<std::size_t>(f.kanaele);
        p.proben.assign(ton.proben.size() * k, 0.0f);
        for (std::size_t i = 0; i < ton.proben.size(); ++i)
            p.proben[i * k + static_cast<std::size_t>(f.kanal)] = ton.proben[i];
        const double pegel = effektiv(ton, 0);
        const auto wav = (ordner() / "surround.wav").string();
        const auto mka = (ordner() / "surround.mka").string();
        const auto ogg = (ordner() / "surround.ogg").string();
        ASSERT_TRUE(AudioDatei::schreibenWav(wav, p, AudioDatei::Format::float32));
        // Matroska is beyond libsndfile, so this copy takes the ffmpeg path;
        // Ogg Vorbis keeps its channels in an order of its own (FL FC FR RL RR LFE;
        // FL FC FR SL SR RL RR LFE).
        for (const auto& [ziel, codec] : {std::pair{mka, "pcm_f32le"}, std::pair{ogg, "libvorbis -q:a 8"}}) {
            const std::string befehl =
                "ffmpeg -nostdin -v error -y -i '" + wav + "' -c:a " + codec + " '" + ziel + "'";
            ASSERT_EQ(std::system(befehl.c_str()), 0);
        }
        for (const auto& pfad : {wav, mka, ogg}) {
            SCOPED_TRACE(pfad + ", " + std::to_string(f.kanaele) + " channels, channel " +
                         std::to_string(f.kanal));
            const auto s = AudioDatei::lesen(pfad, 44100, 2);
            ASSERT_TRUE(s);
            ASSERT_EQ(s->kanaele, 2);
            EXPECT_EQ(s->frames(), ton.frames());
            // Vorbis is lossy: its level is near, its silence is quiet.
            const double toleranz = pfad == ogg ? 0.01 : 1e-4;
            EXPECT_NEAR(effektiv(*s, 0), f.links * pegel, toleranz);
            EXPECT_NEAR(effektiv(*s, 1), f.rechts * pegel, toleranz);
        }
    }
}

// A header claiming a rate that is no audio (1 Hz or 8 Hz would be stretched
// 44,100- or 5,512-fold) is refused on both decoding paths with its own
// message, while a real low rate loads, and the limit holds in seconds at
// the asked rate.
TEST(AudioDatei, RatesThatAreNoAudioAreRefusedOnEveryPath) {
    struct Fall {
        int rate;
        bool audio;
    };
    for (const auto& f : {Fall{1, false}, Fall{8, false}, Fall{999, false}, Fall{1000, true}, Fall{8000, true}}) {
        AudioPuffer p;
        p.rate = f.rate;
        p.kanaele = 1;
        // 30 s at the real rates (longer than both limits), 4000 samples at the others.
        p.proben.assign(f.audio ? static_cast<std::size_t>(30 * f.rate) : 4000, 0.25f);
        const auto wav = (ordner() / ("rate-" + std::to_string(f.rate) + ".wav")).string();
        const auto mka = (ordner() / ("rate-" + std::to_string(f.rate) + ".mka")).string();
        std::string fehler;
        ASSERT_TRUE(AudioDatei::schreibenWav(wav, p, AudioDatei::Format::pcm16, &fehler)) << fehler;
        // Matroska is beyond libsndfile, so this copy takes the ffmpeg path.
        const std::string befehl =
            "ffmpeg -nostdin -v error -y -i '" + wav + "' -c:a pcm_s16le '" + mka + "'";
        ASSERT_EQ(std::system(befehl.c_str()), 0);
        for (const auto& pfad : {wav, mka}) {
            SCOPED_TRACE(pfad);
            for (double sekunden : {3.0, 20.0}) {
                fehler.clear();
                const auto s = AudioDatei::lesen(pfad, 44100, 2, &fehler, sekunden);
                if (!f.audio) {
                    EXPECT_FALSE(s);
                    EXPECT_EQ(fehler, "Die Datei gibt eine Abtastrate an, die kein Audio sein kann (unter 1000 "
                                      "oder über 768000 Hz).");
                    continue;
                }
                ASSERT_TRUE(s) << fehler;
                EXPECT_EQ(s->frames(), static_cast<std::size_t>(sekunden * 44100));
                EXPECT_NEAR(effektiv(*s, 0), 0.25, 0.01);
            }
        }
    }
}

// A decoder that hangs without output is killed after its silence time-out.
TEST(AudioDatei, HungDecoderIsKilled) {
    const auto skript = ordner() / "haengt.sh";
    const auto pidDatei = ordner() / "haengt.pid";
    const auto daten = ordner() / "kein-audio.xyz";
    fs::remove(pidDatei);
    {
        std::ofstream s(skript);
        s << "#!/bin/sh\necho $$ > '" << pidDatei.string() << "'\nexec sleep 600\n";
        std::ofstream d(daten);
        d << "nothing a decoder knows";
    }
    fs::permissions(skript, fs::perms::owner_all);
    const auto alt = AudioDatei::werkzeug();
    AudioDatei::Werkzeug w;
    w.ffmpeg = skript.string();
    w.stilleMs = 1000;
    AudioDatei::setzeWerkzeug(w);
    std::string fehler;
    EXPECT_FALSE(AudioDatei::lesen(daten.string(), 44100, 2, &fehler));
    AudioDatei::setzeWerkzeug(alt);
    EXPECT_FALSE(fehler.empty());
    // Reaped already: the process no longer exists. (On a loaded machine it
    // may be killed before it wrote its id; returning at all is the point.)
    std::ifstream ein(pidDatei);
    pid_t pid = 0;
    if (ein >> pid) {
        EXPECT_EQ(::kill(pid, 0), -1);
        EXPECT_EQ(errno, ESRCH);
    }
}
