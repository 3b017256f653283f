#include "main/mischpult/SMixRekorderDatei.h"
#include "main/einstellungen/SoundProtokoll.h"
#include "main/klang/SoundKette.h"
#include "plattform/audiodatei/AudioDatei.h"
#include "tests/hilfe/AllokationsZaehler.h"
#include "tests/hilfe/LangeWav.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path tempOrdner(const std::string& name) {
    const char* t = std::getenv("TMPDIR");
    fs::path p = fs::path(t ? t : "/tmp") / ("mischpult-" + name);
    fs::remove_all(p);
    return p;
}

std::vector<std::int16_t> samples(const std::string& pfad, int* rate = nullptr) {
    SF_INFO info{};
    SNDFILE* f = sf_open(pfad.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << pfad;
    if (!f) return {};
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    if (rate) *rate = info.samplerate;
    std::vector<std::int16_t> v(static_cast<std::size_t>(info.frames * 2));
    sf_readf_short(f, v.data(), info.frames);
    sf_close(f);
    return v;
}

std::vector<std::uint8_t> bytes(const std::string& pfad) {
    std::ifstream f(pfad, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// A small recorder (1 s of ring at 4 kHz-ish sizes keeps tests light) with
// a fixed date stamp; time is passed explicitly.
struct Aufnahme {
    SMixRekorderDatei r{8000};
    fs::path ordner;
    explicit Aufnahme(const std::string& name) : ordner(tempOrdner(name)) {
        r.datumsStempel = [] { return std::string("2026-12-16-080000"); };
    }
    void block(int kanal, double jetzt, int rate, int n, float links, float rechts) {
        std::vector<float> l(static_cast<std::size_t>(n), links), rr(static_cast<std::size_t>(n), rechts);
        r.schreibe(kanal, l.data(), rr.data(), n, jetzt, rate);
    }
};

TEST(SMixRekorderDatei, KopfNachLayout) {
    const auto k = SMixRekorderDatei::kopf(48000, 100);
    ASSERT_EQ(k.size(), 44u);
    EXPECT_EQ(std::string(k.begin(), k.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(k.begin() + 8, k.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(std::string(k.begin() + 36, k.begin() + 40), "data");
    auto u32 = [&k](int o) {
        return k[o] | k[o + 1] << 8 | k[o + 2] << 16 | static_cast<std::uint32_t>(k[o + 3]) << 24;
    };
    EXPECT_EQ(u32(4), 36u + 400u);
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u32(24), 48000u);
    EXPECT_EQ(u32(28), 192000u);
    EXPECT_EQ(u32(40), 400u);
    EXPECT_EQ(k[20] | k[21] << 8, 1);
    EXPECT_EQ(k[22] | k[23] << 8, 2);
    EXPECT_EQ(k[32] | k[33] << 8, 4);
    EXPECT_EQ(k[34] | k[35] << 8, 16);
}

TEST(SMixRekorderDatei, NimmtZweiKanaeleAufUndMischtSie) {
    Aufnahme a("mischen");
    const double t0 = 100;
    const auto pfad = a.r.starte(a.ordner.string(), t0);
    ASSERT_TRUE(pfad);
    EXPECT_EQ(fs::path(*pfad).filename(), "Kalvero-Mix-2026-12-16-080000.wav");
    EXPECT_TRUE(SMixRekorder::laeuft);
    // 2 s of 8 kHz blocks of 200 frames; channel B joins after 1 s.
    for (int i = 0; i < 80; ++i) {
        const double t = t0 + i * 0.025;
        a.block(0, t, 8000, 200, 0.25f, -0.5f);
        if (i >= 40) a.block(1, t, 8000, 200, 0.5f, -0.75f);
    }
    a.r.abholen(t0 + 0.3);
    EXPECT_EQ(a.r.geschriebene(), 0);
    a.r.abholen(t0 + 1.4);
    EXPECT_EQ(a.r.geschriebene(), 8000);
    const auto erg = a.r.stoppe(t0 + 2.0);
    ASSERT_TRUE(erg);
    EXPECT_FALSE(SMixRekorder::laeuft);
    EXPECT_EQ(erg->pfad, *pfad);
    // The stop takes every frame handed over.
    EXPECT_DOUBLE_EQ(erg->sekunden, 2.0);
    int rate = 0;
    const auto s = samples(*pfad, &rate);
    EXPECT_EQ(rate, 8000);
    ASSERT_EQ(s.size(), 2u * 16000u);
    EXPECT_EQ(s[0], static_cast<std::int16_t>(0.25 * 32767));
    EXPECT_EQ(s[1], static_cast<std::int16_t>(-0.5 * 32767));
    EXPECT_EQ(s[2 * 8000], static_cast<std::int16_t>(0.75 * 32767));
    EXPECT_EQ(s[2 * 8000 + 1], -32767); // clipped at −1
    EXPECT_EQ(a.r.spitze(), 1.0f);
    // The file's header is the documented one.
    const auto b = bytes(*pfad);
    ASSERT_EQ(b.size(), 44u + 16000u * 4u);
    const auto k = SMixRekorderDatei::kopf(8000, 16000);
    EXPECT_TRUE(std::equal(k.begin(), k.end(), b.begin()));
    EXPECT_EQ(a.r.pfad(), *pfad);
}

TEST(SMixRekorderDatei, BloeckeAusserhalbDerRegelnAendernNichts) {
    Aufnahme a("regeln");
    a.block(0, 0, 8000, 100, 1, 1); // not recording
    ASSERT_TRUE(a.r.starte(a.ordner.string(), 0));
    struct Fall {
        int kanal, rate, n;
    };
    for (const Fall f :
         {Fall{0, 7999, 100}, Fall{0, 96001, 100}, Fall{0, 8000, 0}, Fall{2, 8000, 100}, Fall{-1, 8000, 100}})
        a.block(f.kanal, 0.1, f.rate, f.n, 1, 1);
    EXPECT_EQ(a.r.rate(), 0);
    const auto erg = a.r.stoppe(1.0);
    ASSERT_TRUE(erg);
    EXPECT_EQ(erg->sekunden, 0);
    // Without any block: 48 kHz and no frames.
    const auto b = bytes(erg->pfad);
    const auto k = SMixRekorderDatei::kopf(48000, 0);
    ASSERT_EQ(b.size(), 44u);
    EXPECT_TRUE(std::equal(k.begin(), k.end(), b.begin()));
}

TEST(SMixRekorderDatei, ZweiteRateWirdVerworfen) {
    Aufnahme a("raten");
    ASSERT_TRUE(a.r.starte(a.ordner.string(), 0));
    a.block(0, 0.0, 48000, 480, 0.5f, 0.5f);
    a.block(1, 0.0, 44100, 441, 0.5f, 0.5f);
    EXPECT_EQ(a.r.rate(), 48000);
    EXPECT_TRUE(a.r.ratenKonflikt());
    const auto erg = a.r.stoppe(0.5);
    int rate = 0;
    const auto s = samples(erg->pfad, &rate);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(s[0], static_cast<std::int16_t>(0.5 * 32767));
}

// The value of frame i of a test signal: every frame differs from its
// neighbours, so a hole, a doubled or a lost block shows at once.
float signal(std::int64_t i) {
    return static_cast<float>((i * 7919) % 20011 - 10005) / 20011.0f;
}

std::int16_t alsDatei(float x) {
    return static_cast<std::int16_t>(std::trunc(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
}

// Frames [von, von + n) of the signal, the right channel inverted.
void signalBlock(SMixRekorderDatei& r, int kanal, std::int64_t von, int n, double jetzt, int rate) {
    std::vector<float> l(static_cast<std::size_t>(n)), rr(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        l[static_cast<std::size_t>(i)] = signal(von + i);
        rr[static_cast<std::size_t>(i)] = -signal(von + i);
    }
    r.schreibe(kanal, l.data(), rr.data(), n, jetzt, rate);
}

// How many of the file's frames from frame ab on are not the signal from
// its frame 0 on.
std::size_t abweichend(const std::vector<std::int16_t>& s, std::size_t ab, std::size_t frames) {
    std::size_t falsch = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t f = ab + i;
        if (2 * f + 1 >= s.size()) return falsch + (frames - i);
        falsch += s[2 * f] != alsDatei(signal(static_cast<std::int64_t>(i))) ||
                  s[2 * f + 1] != alsDatei(-signal(static_cast<std::int64_t>(i)));
    }
    return falsch;
}

// Blocks follow each other in the file as they came, whatever their time
// stamps say: late and early blocks of a busy machine and a sound card whose
// clock runs apart from the system's neither open holes nor overwrite.
TEST(SMixRekorderDatei, BloeckeFolgenEinanderWasImmerIhreZeitSagt) {
    using Q = SMixRekorderDatei::Quelle;
    struct Fall {
        const char* name;
        Q quelle;
        int kanal;
        double gang;   // the card's clock against the system's
        double zitter; // largest lateness of a block in seconds
    };
    const Fall faelle[] = {
        {"pult-spaet-und-frueh", Q::mischpult, 0, 1.0, 0.3},
        {"pult-karte-schneller", Q::mischpult, 1, 1.02, 0.08},
        {"pult-karte-langsamer", Q::mischpult, 0, 0.98, 0.08},
        {"dj-spaet-und-frueh", Q::djPlayer, SMixRekorder::spielerKanal, 1.0, 0.3},
        {"dj-karte-langsamer", Q::djPlayer, SMixRekorder::spielerKanal, 0.97, 0.0},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Aufnahme a(f.name);
        ASSERT_TRUE(a.r.starte(a.ordner.string(), 0, f.quelle));
        // 4 s in blocks of 160 frames; every seventh block comes late by up
        // to zitter, the next ones catch up.
        constexpr int n = 160;
        std::int64_t frames = 0;
        double spaet = 0;
        for (int i = 0; i < 200; ++i) {
            if (i % 7 == 3) spaet = f.zitter * (0.5 + 0.5 * std::sin(i));
            const double t = static_cast<double>(frames) / 8000 * f.gang + spaet;
            spaet = std::max(0.0, spaet - 0.03);
            signalBlock(a.r, f.kanal, frames, n, t, 8000);
            frames += n;
            if (i % 20 == 19) a.r.abholen(t);
        }
        const auto erg = a.r.stoppe(5.0);
        ASSERT_TRUE(erg);
        EXPECT_EQ(a.r.verloren(), 0);
        const auto s = samples(erg->pfad);
        // The desk's first block sits where its time puts it (0 here).
        ASSERT_EQ(s.size(), 2u * static_cast<std::size_t>(frames));
        EXPECT_EQ(abweichend(s, 0, static_cast<std::size_t>(frames)), 0u);
    }
}

// A desk channel that has stopped (its route ended) and comes back is placed
// by the clock again, so it sits beside the other channel as it was heard;
// the player's master has nothing to sit beside: its blocks just follow.
TEST(SMixRekorderDatei, PultkanalNachPauseWiederNachDerUhr) {
    using Q = SMixRekorderDatei::Quelle;
    struct Fall {
        const char* name;
        Q quelle;
        int kanal;
        std::int64_t stille; // frames of silence in the file at the pause
    };
    const Fall faelle[] = {
        {"pult", Q::mischpult, 1, 3 * 8000},
        {"dj", Q::djPlayer, SMixRekorder::spielerKanal, 0},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Aufnahme a(f.name);
        ASSERT_TRUE(a.r.starte(a.ordner.string(), 0, f.quelle));
        // 1 s, 3 s nothing, 1 s.
        for (int i = 0; i < 50; ++i)
            a.block(f.kanal, i * 0.02, 8000, 160, 0.25f, 0.25f);
        a.r.abholen(2.0);
        for (int i = 0; i < 50; ++i)
            a.block(f.kanal, 4.0 + i * 0.02, 8000, 160, 0.5f, 0.5f);
        const auto erg = a.r.stoppe(6.0);
        ASSERT_TRUE(erg);
        const auto s = samples(erg->pfad);
        ASSERT_EQ(s.size(), 2u * static_cast<std::size_t>(16000 + f.stille));
        auto wert = [&s](std::int64_t frame) { return s[static_cast<std::size_t>(2 * frame)]; };
        EXPECT_EQ(wert(7999), alsDatei(0.25f));
        if (f.stille > 0) {
            EXPECT_EQ(wert(8000), 0);
            EXPECT_EQ(wert(8000 + f.stille - 1), 0);
        }
        EXPECT_EQ(wert(8000 + f.stille), alsDatei(0.5f));
        EXPECT_EQ(wert(15999 + f.stille), alsDatei(0.5f));
    }
}

// Nobody drains for 20 s: the ring holds 12 s and never overwrites them;
// what does not fit is dropped whole, counted and logged, and its time stays
// silent so that what comes after it keeps its place.
TEST(SMixRekorderDatei, VollerRingVerwirftZaehltUndMeldet) {
    using Q = SMixRekorderDatei::Quelle;
    for (const Q quelle : {Q::mischpult, Q::djPlayer}) {
        const int kanal = quelle == Q::djPlayer ? SMixRekorder::spielerKanal : 0;
        SCOPED_TRACE(kanal);
        Aufnahme a("ring");
        const auto logVorher =
            fs::exists(SoundProtokoll::datei()) ? fs::file_size(SoundProtokoll::datei()) : 0;
        ASSERT_TRUE(a.r.starte(a.ordner.string(), 0, quelle));
        const std::int64_t kap = a.r.kap(); // 12 s at 8 kHz
        for (int i = 0; i < 800; ++i)
            signalBlock(a.r, kanal, std::int64_t(i) * 200, 200, i * 0.025, 8000);
        EXPECT_EQ(a.r.verloren(), 20 * 8000 - kap);
        EXPECT_EQ(a.r.ueberlaeufe(), (20 * 8000 - kap) / 200);
        a.r.abholen(20.5);
        // Drained: one more second fits again, after the lost stretch.
        for (int i = 800; i < 840; ++i)
            signalBlock(a.r, kanal, std::int64_t(i) * 200, 200, i * 0.025, 8000);
        const auto erg = a.r.stoppe(21.0);
        ASSERT_TRUE(erg);
        const auto s = samples(erg->pfad);
        ASSERT_EQ(s.size(), 2u * 168000u);
        EXPECT_EQ(abweichend(s, 0, static_cast<std::size_t>(kap)), 0u) << "the first 12 s as written";
        std::size_t laut = 0;
        for (std::int64_t f = kap; f < 160000; ++f)
            laut += s[static_cast<std::size_t>(2 * f)] != 0;
        EXPECT_EQ(laut, 0u) << "the lost stretch is silent";
        std::size_t falsch = 0;
        for (std::int64_t f = 160000; f < 168000; ++f)
            falsch += s[static_cast<std::size_t>(2 * f)] != alsDatei(signal(f));
        EXPECT_EQ(falsch, 0u) << "what follows keeps its place";
        // The log says what was lost.
        std::ifstream protokoll(SoundProtokoll::datei());
        protokoll.seekg(static_cast<std::streamoff>(logVorher));
        const std::string neu{std::istreambuf_iterator<char>(protokoll), {}};
        EXPECT_NE(neu.find("Mix-Aufnahme: Puffer voll, " + std::to_string(20 * 8000 - kap) + " Frames"),
                  std::string::npos)
            << neu;
    }
}

// The audio thread hands blocks over while another thread drains them into
// the file, both at their own uneven pace: the file is the signal, frame for
// frame.
TEST(SMixRekorderDatei, SchreiberUndLeserNebeneinander) {
    using Q = SMixRekorderDatei::Quelle;
    for (const Q quelle : {Q::mischpult, Q::djPlayer}) {
        const int kanal = quelle == Q::djPlayer ? SMixRekorder::spielerKanal : 1;
        SCOPED_TRACE(kanal);
        SMixRekorderDatei r(8000, true);
        r.datumsStempel = [] { return std::string("nebeneinander"); };
        const fs::path ordner = tempOrdner("nebeneinander");
        ASSERT_TRUE(r.starte(ordner.string(), SMixRekorder::uhr(), quelle));
        constexpr std::int64_t gesamt = 4 * 8000;
        std::atomic<bool> fertig{false};
        std::thread schreiber([&] {
            std::int64_t frames = 0;
            for (int i = 0; frames < gesamt; ++i) {
                const int n = static_cast<int>(std::min<std::int64_t>(64 + (i * 37) % 400, gesamt - frames));
                signalBlock(r, kanal, frames, n, SMixRekorder::uhr(), 8000);
                frames += n;
                std::this_thread::sleep_for(std::chrono::microseconds((i % 5) * 3000));
            }
            fertig = true;
        });
        while (!fertig) {
            r.abholen(SMixRekorder::uhr());
            std::this_thread::sleep_for(std::chrono::milliseconds(7));
        }
        schreiber.join();
        const auto erg = r.stoppe(SMixRekorder::uhr());
        ASSERT_TRUE(erg);
        EXPECT_EQ(r.verloren(), 0);
        const auto s = samples(erg->pfad);
        // A desk channel's first block sits where the clock put it.
        std::size_t ab = 0;
        while (2 * ab < s.size() && s[2 * ab] != alsDatei(signal(0)))
            ++ab;
        if (quelle == Q::djPlayer) {
            EXPECT_EQ(ab, 0u);
        }
        EXPECT_EQ(s.size(), 2 * (ab + gesamt));
        EXPECT_EQ(abweichend(s, ab, gesamt), 0u);
    }
}

// A recording takes its owner's writers only: the desk its two channels, the
// DJ player its master. Whatever else writes meanwhile neither lands in the
// file nor fixes its rate.
TEST(SMixRekorderDatei, NimmtNurDieSchreiberSeinerQuelle) {
    using Q = SMixRekorderDatei::Quelle;
    constexpr int spieler = SMixRekorder::spielerKanal;
    struct Block {
        int kanal, rate;
        float wert;
    };
    struct Fall {
        const char* name;
        Q quelle;
        std::vector<Block> bloecke;
        float summe;
    };
    const Fall faelle[] = {
        {"pult-ohne-spieler",
         Q::mischpult,
         {{spieler, 8000, 0.125f}, {0, 8000, 0.25f}, {1, 8000, 0.5f}},
         0.75f},
        {"dj-ohne-pult", Q::djPlayer, {{0, 8000, 0.25f}, {spieler, 8000, 0.125f}, {1, 8000, 0.5f}}, 0.125f},
        {"pultrate-verdraengt-spieler-nicht",
         Q::djPlayer,
         {{0, 16000, 0.25f}, {spieler, 8000, 0.125f}},
         0.125f},
        {"spielerrate-verdraengt-pult-nicht",
         Q::mischpult,
         {{spieler, 16000, 0.125f}, {0, 8000, 0.25f}},
         0.25f},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Aufnahme a(f.name);
        ASSERT_TRUE(a.r.starte(a.ordner.string(), 0, f.quelle));
        // 0.5 s in blocks of 25 ms, every writer at its own rate.
        for (int i = 0; i < 20; ++i)
            for (const Block& b : f.bloecke)
                a.block(b.kanal, i * 0.025, b.rate, b.rate / 40, b.wert, -b.wert);
        const auto erg = a.r.stoppe(0.5);
        ASSERT_TRUE(erg);
        EXPECT_EQ(a.r.rate(), 8000);
        EXPECT_FALSE(a.r.ratenKonflikt());
        int rate = 0;
        const auto s = samples(erg->pfad, &rate);
        EXPECT_EQ(rate, 8000);
        ASSERT_EQ(s.size(), 2u * 4000u);
        const auto soll = static_cast<std::int16_t>(f.summe * 32767);
        std::size_t falsch = 0;
        for (std::size_t i = 0; i < s.size(); i += 2)
            falsch += s[i] != soll || s[i + 1] != -soll;
        EXPECT_EQ(falsch, 0u);
    }
}

// One owner's stop never ends the recording the other has started since.
TEST(SMixRekorderDatei, StoppNurFuerDieEigeneAufnahme) {
    using Q = SMixRekorderDatei::Quelle;
    Aufnahme a("besitzer");
    EXPECT_FALSE(a.r.quelle());
    const auto dj = a.r.starte(a.ordner.string(), 0, Q::djPlayer);
    ASSERT_TRUE(dj);
    EXPECT_EQ(a.r.quelle(), Q::djPlayer);
    EXPECT_FALSE(a.r.stoppe(Q::mischpult, 0.5));
    EXPECT_TRUE(SMixRekorder::laeuft);
    // The desk starts its own: the player's file is finished first.
    const auto pult = a.r.starte(a.ordner.string(), 1, Q::mischpult);
    ASSERT_TRUE(pult);
    EXPECT_EQ(bytes(*dj).size(), 44u);
    EXPECT_EQ(a.r.quelle(), Q::mischpult);
    EXPECT_FALSE(a.r.stoppe(Q::djPlayer, 2));
    EXPECT_TRUE(SMixRekorder::laeuft) << "the desk's recording goes on";
    const auto erg = a.r.stoppe(Q::mischpult, 2);
    ASSERT_TRUE(erg);
    EXPECT_EQ(erg->pfad, *pult);
    EXPECT_FALSE(SMixRekorder::laeuft);
    EXPECT_FALSE(a.r.quelle());
}

TEST(SMixRekorderDatei, ZweiAufnahmenInDerselbenSekunde) {
    Aufnahme a("namen");
    const auto eins = a.r.starte(a.ordner.string(), 0);
    const auto zwei = a.r.starte(a.ordner.string(), 1); // ends the first
    const auto drei = a.r.starte(a.ordner.string(), 2);
    ASSERT_TRUE(eins && zwei && drei);
    EXPECT_EQ(fs::path(*zwei).filename(), "Kalvero-Mix-2026-12-16-080000-2.wav");
    EXPECT_EQ(fs::path(*drei).filename(), "Kalvero-Mix-2026-12-16-080000-3.wav");
    a.r.stoppe(3);
    EXPECT_EQ(a.r.pfad(), *drei);
    EXPECT_TRUE(fs::exists(*eins));
    EXPECT_FALSE(a.r.stoppe(4));
}

TEST(SMixRekorderDatei, OrdnerDerNichtAngelegtWerdenKann) {
    Aufnahme a("kein-ordner");
    fs::create_directories(a.ordner);
    std::ofstream(a.ordner / "datei") << "x";
    std::string fehler;
    EXPECT_FALSE(a.r.starte((a.ordner / "datei" / "unter").string(), 0, SMixRekorderDatei::Quelle::mischpult,
                            &fehler));
    EXPECT_FALSE(fehler.empty());
    EXPECT_FALSE(SMixRekorder::laeuft);
}

TEST(SMixRekorderDatei, EinLinkAufDemDateinamenWirdNichtBeschrieben) {
    Aufnahme a("link");
    fs::create_directories(a.ordner);
    const fs::path ziel = a.ordner / "fremd.txt";
    std::ofstream(ziel) << "bleibt";
    fs::create_symlink(ziel, a.ordner / "Kalvero-Mix-2026-12-16-080000.wav");
    const auto pfad = a.r.starte(a.ordner.string(), 0);
    ASSERT_TRUE(pfad);
    EXPECT_EQ(fs::path(*pfad).filename(), "Kalvero-Mix-2026-12-16-080000-2.wav");
    a.r.stoppe(1);
    std::ifstream f(ziel);
    std::string inhalt;
    f >> inhalt;
    EXPECT_EQ(inhalt, "bleibt");
}

TEST(SMixRekorderDatei, SchreibenAllokiertNicht) {
    Aufnahme a("allokation");
    ASSERT_TRUE(a.r.starte(a.ordner.string(), 0));
    std::vector<float> l(512, 0.1f), r(512, 0.2f);
    const auto vorher = testhilfe::allokationen();
    for (int i = 0; i < 100; ++i)
        a.r.schreibe(i % 2, l.data(), r.data(), 512, i * 0.064, 8000);
    EXPECT_EQ(testhilfe::allokationen(), vorher);
    a.r.stoppe(10);
}

// Most runs never record: the rings (18 MB at 96 kHz) come with the first
// recording, which then works as ever.
TEST(SMixRekorderDatei, RingeKommenMitDerErstenAufnahme) {
    const long vorher = testhilfe::statusKb("VmRSS:");
    SMixRekorderDatei r(96000);
    EXPECT_LT(testhilfe::statusKb("VmRSS:") - vorher, 4 * 1024);
    r.datumsStempel = [] { return std::string("ringe"); };
    const fs::path ordner = tempOrdner("ringe");
    const auto pfad = r.starte(ordner.string(), 0);
    ASSERT_TRUE(pfad);
    std::vector<float> l(960, 0.25f), rr(960, -0.25f);
    for (int i = 0; i < 50; ++i)
        r.schreibe(0, l.data(), rr.data(), 960, i * 0.02, 48000);
    ASSERT_TRUE(r.stoppe(1.0));
    const auto s = samples(*pfad);
    ASSERT_EQ(s.size(), 2u * 48000u);
    EXPECT_EQ(s[0], static_cast<std::int16_t>(0.25 * 32767));
    EXPECT_EQ(s[2 * 47999 + 1], static_cast<std::int16_t>(-0.25 * 32767));
}

TEST(SMixRekorderDatei, ZerstoerenBeendetDieDatei) {
    const fs::path ordner = tempOrdner("ende");
    std::string pfad;
    {
        SMixRekorderDatei r(8000);
        r.datumsStempel = [] { return std::string("x"); };
        pfad = r.starte(ordner.string(), SMixRekorder::uhr() - 2).value_or("");
        std::vector<float> l(8000, 0.5f);
        r.schreibe(0, l.data(), l.data(), 8000, SMixRekorder::uhr() - 2, 8000);
    }
    EXPECT_FALSE(SMixRekorder::laeuft);
    int rate = 0;
    const auto s = samples(pfad, &rate);
    EXPECT_EQ(rate, 8000);
    EXPECT_GE(s.size(), 2u * 8000u);
}

// The program's recorder fetches in a worker of its own, which sleeps
// without a timer while nothing records: a start must wake it, however long
// it has slept, and the end must too.
TEST(SMixRekorderDatei, ArbeiterWachtZumStartAufUndHoltAb) {
    const fs::path ordner = tempOrdner("arbeiter");
    for (int runde = 0; runde < 2; ++runde) {
        SMixRekorderDatei r(8000, true);
        r.datumsStempel = [runde] { return "arbeiter-" + std::to_string(runde); };
        // Asleep before the start (the first round starts at once).
        std::this_thread::sleep_for(std::chrono::milliseconds(300 * runde));
        const double start = SMixRekorder::uhr();
        ASSERT_TRUE(r.starte(ordner.string(), start));
        // One second of sound from 1 s on: the worker takes audio 0.4 s
        // after its time, so it cannot have passed these frames before they
        // are written unless this thread stood still for 1.4 s.
        std::vector<float> l(8000, 0.25f);
        r.schreibe(0, l.data(), l.data(), 8000, start + 1.0, 8000);
        // Nobody calls abholen here: only the worker writes into the file.
        for (int i = 0; i < 1000 && r.geschriebene() < 16000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GE(r.geschriebene(), 16000) << "round " << runde;
        const auto erg = r.stoppe(SMixRekorder::uhr());
        ASSERT_TRUE(erg);
        const auto s = samples(erg->pfad);
        ASSERT_GE(s.size(), 2u * 16000u);
        const auto voll = static_cast<std::int16_t>(0.25f * 32767);
        EXPECT_EQ(s[2 * 7999], 0) << "round " << runde;
        EXPECT_EQ(s[2 * 8000], voll) << "round " << runde;
        EXPECT_EQ(s[2 * 15999 + 1], voll) << "round " << runde;
    }
}

// A chain whose first entry is channel B's beat spy hands its processed
// output to the installed recorder; the file holds exactly that output.
TEST(SMixRekorderDatei, KetteSchreibtIhrenKanal) {
    Aufnahme a("kette");
    SMixRekorder* vorher = SMixRekorder::gemeinsam();
    SMixRekorder::installiere(&a.r);
    SEinstellung e;
    SEffektEinstellung spion(SEffektArt::schleife);
    spion.an = false;
    spion.auName = "mix:spion:B";
    e.effekte = {spion};
    SoundKette kette(48000), vergleich(48000);
    kette.setze(e);
    vergleich.setze(e);
    constexpr int n = 4096;
    std::vector<float> l(n), r(n);
    for (int i = 0; i < n; ++i) {
        l[static_cast<std::size_t>(i)] = 0.3f * std::sin(0.05f * static_cast<float>(i));
        r[static_cast<std::size_t>(i)] = 0.2f * std::cos(0.03f * static_cast<float>(i));
    }
    std::vector<float> el = l, er = r;
    vergleich.bearbeite(el.data(), er.data(), n); // not recording: writes nothing
    ASSERT_TRUE(a.r.starte(a.ordner.string(), SMixRekorder::uhr()));
    kette.bearbeite(l.data(), r.data(), n);
    const auto erg = a.r.stoppe(SMixRekorder::uhr() + 1.0);
    SMixRekorder::installiere(vorher);
    ASSERT_TRUE(erg);
    EXPECT_EQ(a.r.rate(), 48000);
    const auto s = samples(erg->pfad);
    ASSERT_GE(s.size(), static_cast<std::size_t>(2 * n));
    // The block sits where its time stamp puts it; find that place.
    auto passt = [&](std::size_t ab) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
            const auto wl = static_cast<std::int16_t>(std::clamp(el[i], -1.0f, 1.0f) * 32767.0f);
            const auto wr = static_cast<std::int16_t>(std::clamp(er[i], -1.0f, 1.0f) * 32767.0f);
            if (s[2 * (ab + i)] != wl || s[2 * (ab + i) + 1] != wr) return false;
        }
        return true;
    };
    bool gefunden = false;
    for (std::size_t ab = 0; !gefunden && 2 * (ab + n) <= s.size(); ++ab)
        gefunden = passt(ab);
    EXPECT_TRUE(gefunden);
    EXPECT_GT(a.r.spitze(), 0.1f);
}

} // namespace
