#include "main/player/SPlayerAnalyse.h"

#include "plattform/audiodatei/AudioDatei.h"
#include "plattform/audiodatei/AudioEmpfaenger.h"
#include "tests/hilfe/LangeWav.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path ordner() {
    const char* t = std::getenv("TMPDIR");
    fs::path p = fs::path(t ? t : "/tmp") / "player-laden-test";
    fs::create_directories(p);
    return p;
}

// Channel c carries a sine of (c + 1) * hz, so channels can be told apart.
AudioPuffer sinus(int rate, int kanaele, double hz, double sekunden) {
    AudioPuffer p;
    p.rate = rate;
    p.kanaele = kanaele;
    const auto n = static_cast<std::size_t>(std::llround(rate * sekunden));
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < kanaele; ++c)
            p.proben.push_back(
                0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * (c + 1) * double(i) / rate)));
    return p;
}

fs::path wav(const std::string& name, const AudioPuffer& p) {
    const fs::path pfad = ordner() / name;
    EXPECT_TRUE(AudioDatei::schreibenWav(pfad.string(), p, AudioDatei::Format::float32));
    return pfad;
}

// Rising zero crossings per second of a channel.
double frequenz(const float* x, int64_t n, double rate) {
    int nulldurchgaenge = 0;
    for (int64_t i = 1; i < n; ++i)
        if (x[i - 1] < 0 && x[i] >= 0) ++nulldurchgaenge;
    return nulldurchgaenge * rate / static_cast<double>(n);
}

std::vector<unsigned char> box(const char* typ, const std::vector<unsigned char>& inhalt) {
    const uint32_t n = static_cast<uint32_t>(inhalt.size() + 8);
    std::vector<unsigned char> b(n);
    for (int i = 0; i < 4; ++i) {
        b[static_cast<std::size_t>(i)] = static_cast<unsigned char>(n >> (24 - 8 * i));
        b[static_cast<std::size_t>(4 + i)] = static_cast<unsigned char>(typ[i]);
    }
    std::copy(inhalt.begin(), inhalt.end(), b.begin() + 8);
    return b;
}

// A minimal MP4 file whose one audio track has a sample entry of the given kind.
fs::path mp4(const std::string& name, const char* eintrag) {
    std::vector<unsigned char> stsd{0, 0, 0, 0, 0, 0, 0, 1};
    const auto e = box(eintrag, std::vector<unsigned char>(28, 0));
    stsd.insert(stsd.end(), e.begin(), e.end());
    auto moov = box("moov", box("trak", box("mdia", box("minf", box("stbl", box("stsd", stsd))))));
    auto datei = box("ftyp", {'M', '4', 'A', ' ', 0, 0, 0, 0});
    const auto frei = box("free", std::vector<unsigned char>(100, 0));
    datei.insert(datei.end(), frei.begin(), frei.end());
    datei.insert(datei.end(), moov.begin(), moov.end());
    const auto mdat = box("mdat", std::vector<unsigned char>(4000, 0x5a));
    datei.insert(datei.end(), mdat.begin(), mdat.end());
    const fs::path pfad = ordner() / name;
    std::ofstream(pfad, std::ios::binary)
        .write(reinterpret_cast<const char*>(datei.data()), static_cast<std::streamsize>(datei.size()));
    return pfad;
}

// Puts a stand-in "ffmpeg" in the tool's place that only leaves a mark and fails,
// so a test sees whether the decoder reached for the tool.
class FalschesFfmpeg {
public:
    FalschesFfmpeg() {
        const fs::path bin = ordner() / "falsch-bin";
        fs::create_directories(bin);
        marke_ = ordner() / "ffmpeg-gestartet";
        fs::remove(marke_);
        const fs::path werkzeug = bin / "ffmpeg";
        std::ofstream(werkzeug) << "#!/bin/sh\ntouch '" << marke_.string() << "'\nexit 1\n";
        fs::permissions(werkzeug, fs::perms::owner_all);
        alt_ = AudioDatei::werkzeug();
        auto w = alt_;
        w.ffmpeg = werkzeug.string();
        AudioDatei::setzeWerkzeug(w);
    }
    ~FalschesFfmpeg() { AudioDatei::setzeWerkzeug(alt_); }
    bool gestartet() const { return fs::exists(marke_); }

private:
    fs::path marke_;
    AudioDatei::Werkzeug alt_;
};

} // namespace

TEST(SPlayerAnalyseLaden, WavOhneUndMitUmwandlung) {
    struct Fall {
        std::string name;
        int rate, kanaele;
        double sekunden;
    };
    const Fall faelle[] = {
        {"stereo44.wav", 44100, 2, 2.0}, {"stereo48.wav", 48000, 2, 2.0}, {"mono44.wav", 44100, 1, 1.5},
        {"mono22.wav", 22050, 1, 1.5},   {"vier44.wav", 44100, 4, 1.0},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto quelle = sinus(f.rate, f.kanaele, 441, f.sekunden);
        const auto pfad = wav(f.name, quelle);
        const auto t = SPlayerAnalyse::lade(pfad);
        ASSERT_TRUE(t);
        const SPlayerTitel& titel = **t;
        const double erwartet = static_cast<double>(quelle.frames()) * 44100.0 / f.rate;
        EXPECT_NEAR(static_cast<double>(titel.frames), erwartet, 2.0);
        EXPECT_EQ(titel.url, pfad);
        EXPECT_EQ(titel.name, pfad.stem().string());
        EXPECT_FALSE(titel.analysiert);
        EXPECT_EQ(titel.tonart, -1);
        EXPECT_EQ(titel.bpm, 0.0);
        if (f.rate == 44100 && f.kanaele <= 2) {
            // Copied as it is: channel 0 left, channel 1 (or 0 for mono) right.
            for (int64_t i = 0; i < titel.frames; ++i) {
                const auto k = static_cast<std::size_t>(f.kanaele);
                ASSERT_EQ(titel.l[i], quelle.proben[static_cast<std::size_t>(i) * k]) << i;
                ASSERT_EQ(titel.r[i], quelle.proben[static_cast<std::size_t>(i) * k + (k > 1 ? 1 : 0)]) << i;
            }
        }
        if (f.kanaele == 4) {
            // Quadraphonic: each back channel joins its side at -3 dB.
            for (int64_t i = 0; i < titel.frames; ++i) {
                const float* q = &quelle.proben[static_cast<std::size_t>(i) * 4];
                ASSERT_NEAR(titel.l[i], q[0] + 0.70710678f * q[2], 1e-6) << i;
                ASSERT_NEAR(titel.r[i], q[1] + 0.70710678f * q[3], 1e-6) << i;
            }
        } else {
            EXPECT_NEAR(frequenz(titel.l, titel.frames, 44100), 441, 3);
            EXPECT_NEAR(frequenz(titel.r, titel.frames, 44100), f.kanaele == 1 ? 441 : 882, 3);
        }
    }
}

TEST(SPlayerAnalyseLaden, LaengeWirdAbgeschnitten) {
    const auto pfad = wav("lang.wav", sinus(44100, 2, 100, 3.0));
    struct Fall {
        double sekunden;
        int64_t frames;
    };
    for (const Fall f : {Fall{1.0, 44100}, Fall{2.5, 110250}, Fall{10.0, 132300}, Fall{1.00001, 44100}}) {
        const auto t = SPlayerAnalyse::lade(pfad, f.sekunden);
        ASSERT_TRUE(t);
        EXPECT_EQ((*t)->frames, f.frames);
        EXPECT_EQ((*t)->l[(*t)->frames], 0.0f);
    }
}

// A file that ends before its header says (a copy or download cut short)
// is loaded with what it holds and marked cut short; one that is complete,
// or that only the player's own length limit cuts, is not.
TEST(SPlayerAnalyseLaden, AbgeschnitteneDateiIstUnvollstaendig) {
    const fs::path voll = ordner() / "voll.flac";
    {
        const AudioPuffer p = sinus(44100, 2, 220, 30.0);
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(voll.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        sf_writef_float(f, p.proben.data(), static_cast<sf_count_t>(p.frames()));
        sf_close(f);
    }
    const fs::path kurz = ordner() / "kurz.flac";
    fs::copy_file(voll, kurz, fs::copy_options::overwrite_existing);
    fs::resize_file(kurz, fs::file_size(voll) * 2 / 5);
    struct Fall {
        const char* name;
        fs::path pfad;
        double grenze;
        bool unvollstaendig;
    };
    const Fall faelle[] = {
        {"vollständig", voll, 1200, false},
        {"abgeschnitten", kurz, 1200, true},
        {"von der Grenze gekürzt", voll, 10, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto t = SPlayerAnalyse::lade(f.pfad, f.grenze);
        ASSERT_TRUE(t);
        EXPECT_EQ((*t)->unvollstaendig, f.unvollstaendig);
        if (f.unvollstaendig) {
            EXPECT_GT((*t)->dauer(), 5.0) << "what the file holds is kept";
            EXPECT_LT((*t)->dauer(), 20.0);
        }
    }
}

TEST(SPlayerAnalyseLaden, Fehlerfaelle) {
    FalschesFfmpeg werkzeug;
    AudioPuffer leer;
    leer.rate = 44100;
    leer.kanaele = 2;
    const auto leerPfad = wav("leer.wav", leer);
    const fs::path muell = ordner() / "muell.mp3";
    std::ofstream(muell) << std::string(5000, 'x');
    const auto kurz = wav("kurz.wav", sinus(44100, 2, 100, 0.5));

    struct Fall {
        fs::path pfad;
        double sekunden;
        SPlayerFehler fehler;
    };
    const Fall faelle[] = {
        {leerPfad, 1200, SPlayerFehler::leer},
        {ordner() / "gibt-es-nicht.wav", 1200, SPlayerFehler::nichtLesbar},
        {muell, 1200, SPlayerFehler::nichtLesbar},
        {ordner(), 1200, SPlayerFehler::nichtLesbar},
        {kurz, 0, SPlayerFehler::leer},
        {kurz, -3, SPlayerFehler::leer},
        {kurz, std::nan(""), SPlayerFehler::leer},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.pfad.string());
        const auto t = SPlayerAnalyse::lade(f.pfad, f.sekunden);
        ASSERT_FALSE(t);
        EXPECT_EQ(t.fehler(), f.fehler);
    }
}

TEST(SPlayerAnalyseLaden, GeschuetzteDateienOhneWerkzeug) {
    struct Fall {
        fs::path pfad;
        bool geschuetzt;
    };
    const Fall faelle[] = {
        {mp4("kauf.m4a", "drms"), true},  {mp4("film.mp4", "drmi"), true},
        {mp4("cenc.m4a", "enca"), true},  {mp4("buch.m4b", "aavd"), true},
        {mp4("laden.m4p", "mp4a"), true}, // the store's protected name
        {mp4("frei.m4a", "mp4a"), false}, {mp4("frei.M4P.txt", "alac"), false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.pfad.string());
        EXPECT_EQ(SPlayerAnalyse::istGeschuetzt(f.pfad), f.geschuetzt);
        FalschesFfmpeg werkzeug;
        const auto t = SPlayerAnalyse::lade(f.pfad);
        ASSERT_FALSE(t);
        if (f.geschuetzt) {
            EXPECT_EQ(t.fehler(), SPlayerFehler::kopiergeschuetzt);
            EXPECT_FALSE(werkzeug.gestartet());
        } else {
            // Not protected: every route is tried, the tool included.
            EXPECT_EQ(t.fehler(), SPlayerFehler::nichtLesbar);
            EXPECT_TRUE(werkzeug.gestartet());
        }
    }
}

TEST(SPlayerAnalyseLaden, KaputteBoxenSindKeinSchutz) {
    // Sizes that point past the end or below the header are not followed.
    const fs::path pfad = ordner() / "kaputt.m4a";
    std::vector<unsigned char> d = box("ftyp", {'M', '4', 'A', ' '});
    const std::vector<unsigned char> moov{0xff, 0xff, 0xff, 0xf0, 'm', 'o', 'o', 'v', 0, 0, 0, 3, 't', 'r'};
    d.insert(d.end(), moov.begin(), moov.end());
    std::ofstream(pfad, std::ios::binary)
        .write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
    EXPECT_FALSE(SPlayerAnalyse::istGeschuetzt(pfad));
    EXPECT_FALSE(SPlayerAnalyse::istGeschuetzt(ordner() / "fehlt.m4a"));
    // A named pipe is not opened (that would wait for a writer) and loads as unreadable.
    const fs::path rohr = ordner() / "rohr.m4a";
    fs::remove(rohr);
    ASSERT_EQ(::mkfifo(rohr.c_str(), 0600), 0);
    EXPECT_FALSE(SPlayerAnalyse::istGeschuetzt(rohr));
    const auto t = SPlayerAnalyse::lade(rohr);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.fehler(), SPlayerFehler::nichtLesbar);
}

TEST(SPlayerAnalyseLaden, NurDasWerkzeugLiestDieDatei) {
    // AAC in MP4 is not for libsndfile; the real ffmpeg decodes it.
    const auto quelle = wav("fuer-aac.wav", sinus(48000, 2, 441, 2.0));
    const fs::path aac = ordner() / "nur werkzeug.m4a";
    fs::remove(aac);
    const std::string befehl = "/usr/bin/ffmpeg -nostdin -v error -y -i '" + quelle.string() +
                               "' -c:a aac -b:a 128k '" + aac.string() + "'";
    ASSERT_EQ(std::system(befehl.c_str()), 0);
    const auto vorher = std::distance(fs::directory_iterator(ordner()), fs::directory_iterator());

    const auto t = SPlayerAnalyse::lade(aac);
    ASSERT_TRUE(t);
    EXPECT_EQ((*t)->url, aac);
    EXPECT_EQ((*t)->name, "nur werkzeug");
    EXPECT_NEAR(static_cast<double>((*t)->frames), 88200, 3000);
    EXPECT_NEAR(frequenz((*t)->l + 4410, (*t)->frames - 8820, 44100), 441, 4);
    EXPECT_NEAR(frequenz((*t)->r + 4410, (*t)->frames - 8820, 44100), 882, 4);
    // Nothing is left behind in the temporary folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(ordner()), fs::directory_iterator()), vorher);
}

TEST(SPlayerAnalyseLaden, NichtEndlicheProbenWerdenNull) {
    auto p = sinus(44100, 2, 441, 0.1);
    p.proben[10] = std::nanf("");
    p.proben[11] = INFINITY;
    p.proben[13] = -INFINITY;
    const auto t = SPlayerAnalyse::lade(wav("nan.wav", p));
    ASSERT_TRUE(t);
    EXPECT_EQ((*t)->l[5], 0.0f);
    EXPECT_EQ((*t)->r[5], 0.0f);
    EXPECT_EQ((*t)->r[6], 0.0f);
    EXPECT_EQ((*t)->l[6], p.proben[12]);
}

namespace {

// ffmpeg's decode of a file as interleaved floats at 44.1 kHz.
std::vector<float> vonFfmpeg(const fs::path& pfad, int kanaele) {
    const fs::path roh = ordner() / (pfad.filename().string() + ".f32");
    const std::string befehl = "ffmpeg -nostdin -v error -y -i '" + pfad.string() + "' -ac " +
                               std::to_string(kanaele) + " -ar 44100 -f f32le '" + roh.string() + "'";
    if (std::system(befehl.c_str()) != 0) return {};
    std::vector<float> x(fs::file_size(roh) / sizeof(float));
    std::ifstream(roh, std::ios::binary)
        .read(reinterpret_cast<char*>(x.data()), static_cast<std::streamsize>(x.size() * sizeof(float)));
    fs::remove(roh);
    return x;
}

using testhilfe::statusKb;

// Root mean square of a channel over [von, bis) seconds.
double effektiv(const float* x, double von, double bis) {
    const auto a = static_cast<int64_t>(von * 44100), b = static_cast<int64_t>(bis * 44100);
    double s = 0;
    for (int64_t i = a; i < b; ++i)
        s += static_cast<double>(x[i]) * x[i];
    return std::sqrt(s / static_cast<double>(b - a));
}

} // namespace

// Ogg Vorbis is decoded by channel straight into the track: the samples are
// ffmpeg's up to the float rounding of two Vorbis decoders, for stereo and
// for mono (spread to both sides at full level), also when only the first
// second is kept; at another rate (our converter, not ffmpeg's) the length
// and the pitch hold.
TEST(SPlayerAnalyseLaden, OggVorbisWieFfmpeg) {
    struct Fall {
        int kanaele, rate;
        double sekunden;
    };
    for (const Fall f :
         {Fall{2, 44100, 1200}, Fall{1, 44100, 1200}, Fall{2, 44100, 1.0}, Fall{2, 48000, 1200}}) {
        SCOPED_TRACE(std::to_string(f.kanaele) + " channels, " + std::to_string(f.rate) + " Hz");
        const auto quelle = wav("fuer-vorbis.wav", sinus(f.rate, f.kanaele, 441, 3.0));
        const fs::path ogg = ordner() / "vorbis.ogg";
        const std::string befehl = "ffmpeg -nostdin -v error -y -i '" + quelle.string() +
                                   "' -c:a libvorbis -q:a 5 '" + ogg.string() + "'";
        ASSERT_EQ(std::system(befehl.c_str()), 0);
        auto peer = vonFfmpeg(ogg, f.kanaele);
        const auto k = static_cast<std::size_t>(f.kanaele);
        peer.resize(std::min(peer.size(), k * static_cast<std::size_t>(f.sekunden * 44100)));
        const auto t = SPlayerAnalyse::lade(ogg, f.sekunden);
        ASSERT_TRUE(t);
        const SPlayerTitel& titel = **t;
        EXPECT_EQ(titel.l[titel.frames], 0.0f);
        EXPECT_NEAR(frequenz(titel.r + 4410, titel.frames - 8820, 44100), f.kanaele == 1 ? 441 : 882, 3);
        if (f.rate != 44100) {
            EXPECT_NEAR(static_cast<double>(titel.frames), static_cast<double>(peer.size() / k), 64);
            continue;
        }
        ASSERT_EQ(static_cast<std::size_t>(titel.frames) * k, peer.size());
        double abweichung = 0;
        for (std::size_t i = 0; i < peer.size() / k; ++i) {
            abweichung = std::max<double>(abweichung, std::fabs(titel.l[i] - peer[k * i]));
            abweichung = std::max<double>(abweichung, std::fabs(titel.r[i] - peer[k * i + k - 1]));
        }
        EXPECT_LT(abweichung, 1e-5);
    }
}

// Loading holds nothing but the track: at most a quarter more memory at its
// peak, also when the length is known only at the end (through ffmpeg). Two
// minutes, as the last large page of each channel and the decoders' buffers
// are a few megabytes whatever the length.
TEST(SPlayerAnalyseLaden, SpitzeBleibtNaheAmTitel) {
    const auto quelle = wav("spitze.wav", sinus(44100, 2, 441, 120.0));
    const fs::path ogg = ordner() / "spitze.ogg";
    const fs::path mka = ordner() / "spitze.mka";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -i '" + quelle.string() + "' -c:a libvorbis '" +
                           ogg.string() + "' -c:a pcm_f32le '" + mka.string() + "'")
                              .c_str()),
              0);
    for (const auto& pfad : {quelle, ogg, mka}) {
        SCOPED_TRACE(pfad.string());
        // The peak (VmHWM) starts again at the current resident size.
        if (!(std::ofstream("/proc/self/clear_refs") << "5")) GTEST_SKIP() << "no /proc/self/clear_refs";
        const long vorher = statusKb("VmRSS:");
        auto t = SPlayerAnalyse::lade(pfad);
        const long spitze = statusKb("VmHWM:");
        ASSERT_TRUE(t);
        const double titelKb = static_cast<double>((*t)->kapazitaet()) * 2 * sizeof(float) / 1024;
        EXPECT_NEAR(static_cast<double>((*t)->frames), 120 * 44100, 2048);
        EXPECT_LE(static_cast<double>(spitze - vorher), 1.25 * titelKb);
    }
}

// A file that declares six hours costs what the kept 1,200 s cost, and a
// header that promises more than the file holds loads what is there: at
// its peak the load holds at most a quarter more than the track it keeps.
// The files are holes with a tone in each kept part's last second (and one
// just past the limit, which must not arrive).
TEST(SPlayerAnalyseLaden, LangeDateiKostetNurDasBehaltene) {
    constexpr double sechsStunden = 6 * 3600;
    struct Fall {
        const char* name;
        double vorhanden; // seconds of data behind the header
        std::size_t rest; // bytes of a last, broken frame
        double erwartet;  // seconds loaded
    };
    const Fall faelle[] = {
        {"sechs-stunden.wav", sechsStunden, 0, 1200},
        {"kopf-luegt.wav", 600, 0, 600},
        {"halber-frame.wav", 700, 3, 700},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const fs::path pfad = ordner() / f.name;
        testhilfe::schreibeLangeWav(pfad, sechsStunden, f.vorhanden, f.rest, {f.erwartet - 1, f.erwartet});
        if (!testhilfe::spitzeZuruecksetzen()) GTEST_SKIP() << "no /proc/self/clear_refs";
        const long vorher = statusKb("VmRSS:");
        {
            auto t = SPlayerAnalyse::lade(pfad);
            const long spitze = statusKb("VmHWM:");
            ASSERT_TRUE(t);
            const SPlayerTitel& titel = **t;
            EXPECT_EQ(titel.frames, static_cast<int64_t>(f.erwartet * 44100));
            const double titelKb = static_cast<double>(titel.kapazitaet()) * 2 * sizeof(float) / 1024;
            EXPECT_LE(static_cast<double>(titel.frames), static_cast<double>(titel.kapazitaet()));
            EXPECT_LE(static_cast<double>(spitze - vorher), 1.25 * titelKb);
            // The last kept second is the tone, the one before it silence.
            EXPECT_NEAR(effektiv(titel.l, f.erwartet - 1, f.erwartet), 0.5 / std::sqrt(2.0), 0.01);
            EXPECT_NEAR(effektiv(titel.r, f.erwartet - 1, f.erwartet), 0.5 / std::sqrt(2.0), 0.01);
            EXPECT_EQ(effektiv(titel.l, f.erwartet - 2, f.erwartet - 1), 0.0);
            EXPECT_EQ(titel.l[titel.frames], 0.0f);
        }
        fs::remove(pfad);
    }
}
