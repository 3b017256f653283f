/*
 * Checks how a queue loads a track by way of its cache on disk. A synthetic WAV goes through
 * ladeTitel, which analyses it on the first call and takes the stored record on the second, and a
 * flag tells the test which of the two happened. One test rewrites the record by hand between two
 * loads to see when it is still believed. Each test works in a temporary folder that is removed at
 * its end.
 */
#include "main/player/SPlayerCache.h"
#include "main/player/SPlayerTitel.h"
#include "main/player/SPlayerWarteschlange.h"
#include "plattform/audiodatei/AudioDatei.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using Q = SPlayerWarteschlange;

// Declared first in each test, so it is destroyed last, after the queue whose cache lies inside
// it. The constructor also clears whatever an aborted run left behind.
struct Ordner {
    fs::path pfad = fs::temp_directory_path() / "warteschlange_laden";
    Ordner() {
        fs::remove_all(pfad);
        fs::create_directories(pfad / "musik");
    }
    ~Ordner() { fs::remove_all(pfad); }
};

// Clicks on every beat at 120 bpm over a soft chord, stereo at 44.1 kHz.
fs::path schreibeKlicks(const fs::path& pfad, double sekunden) {
    AudioPuffer p;
    p.rate = 44100;
    p.kanaele = 2;
    const auto n = static_cast<std::size_t>(sekunden * 44100);
    p.proben.resize(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 44100;
        const double imSchlag = std::fmod(t, 0.5);
        // The decay leaves about 5 percent of the click after 50 ms. Click and chord together stay
        // below 0.7 + 0.15 = 0.85, so the 16-bit file does not clip.
        const double klick = 0.7 * std::exp(-imSchlag * 60) * std::sin(2 * M_PI * 90 * t);
        const double akkord = 0.05 * (std::sin(2 * M_PI * 261.6 * t) + std::sin(2 * M_PI * 329.6 * t) +
                                      std::sin(2 * M_PI * 392.0 * t));
        p.proben[2 * i] = p.proben[2 * i + 1] = static_cast<float>(klick + akkord);
    }
    std::string fehler;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return a path.
    EXPECT_TRUE(AudioDatei::schreibenWav(pfad.string(), p, AudioDatei::Format::pcm16, &fehler)) << fehler;
    return pfad;
}

// Must name the file exactly as the cache does, or the altered record lands where ladeTitel does
// not look.
fs::path cacheDatei(const Q& q, const fs::path& audio) {
    return q.cacheOrdner() / (Q::fnv(SPlayerCache::standardisiert(audio).string()) + ".json");
}

TEST(SPlayerWarteschlangeLaden, ErstAnalyseDannAusDemCache) {
    Ordner o;
    Q q(o.pfad / "cache");
    const auto datei = schreibeKlicks(o.pfad / "musik" / "klicks.wav", 12);
    // Starts as the opposite of the expected answer, so a flag that is never written fails the
    // test.
    bool ausMerkliste = true;
    auto erst = q.ladeTitel(datei, &ausMerkliste);
    ASSERT_TRUE(erst);
    EXPECT_FALSE(ausMerkliste);
    EXPECT_TRUE((*erst)->analysiert);
    EXPECT_EQ((*erst)->frames, 12 * 44100);
    EXPECT_EQ(q.cacheAnzahl(), 1);
    ASSERT_TRUE(q.cacheLesen(datei));

    auto zweit = q.ladeTitel(datei, &ausMerkliste);
    ASSERT_TRUE(zweit);
    EXPECT_TRUE(ausMerkliste);
    const SPlayerTitel& a = **erst;
    const SPlayerTitel& b = **zweit;
    EXPECT_EQ(b.bpm, a.bpm);
    EXPECT_EQ(b.anker, a.anker);
    EXPECT_EQ(b.periode, a.periode);
    EXPECT_EQ(b.sicherheit, a.sicherheit);
    EXPECT_EQ(b.tonart, a.tonart);
    EXPECT_EQ(b.tonartSicher, a.tonartSicher);
    EXPECT_EQ(b.pegelFaktor, a.pegelFaktor);
    EXPECT_EQ(b.welleMax, a.welleMax);
    // The structure is computed again, not cached, and comes out the same.
    EXPECT_EQ(b.eins, a.eins);
    EXPECT_EQ(b.abschnitte, a.abschnitte);
    q.cacheLoeschen(datei);
    EXPECT_EQ(q.cacheAnzahl(), 0);
}

TEST(SPlayerWarteschlangeLaden, FremdeFrameZahlOderFehlendeTonart) {
    Ordner o;
    Q q(o.pfad / "cache");
    const auto datei = schreibeKlicks(o.pfad / "musik" / "klicks.wav", 6);
    ASSERT_TRUE(q.ladeTitel(datei));
    auto eintrag = *q.cacheLesen(datei);

    struct Fall {
        bool andereFrames;
        bool ausMerkliste;
    };
    // A different frame count voids the whole record, so the track is analysed again. A missing
    // key is only filled in, and the rest of the record, here the bpm, is kept.
    for (const Fall& f : {Fall{true, false}, Fall{false, true}}) {
        auto e = eintrag;
        if (f.andereFrames)
            e.frames += 1000;
        else
            e.tonart.reset(), e.tonartSicher.reset();
        e.bpm = 77; // shows whether the record was used
        // The temporary stream closes at the end of the statement, so the record is on disk before
        // the next load.
        std::ofstream(cacheDatei(q, datei), std::ios::trunc) << *e.json();
        bool ausMerkliste = !f.ausMerkliste;
        auto r = q.ladeTitel(datei, &ausMerkliste);
        ASSERT_TRUE(r);
        EXPECT_EQ(ausMerkliste, f.ausMerkliste);
        EXPECT_EQ((*r)->bpm == 77, f.ausMerkliste);
        // Either way the record is whole again: right frames and a key.
        const auto neu = q.cacheLesen(datei);
        ASSERT_TRUE(neu);
        EXPECT_EQ(neu->frames, 6 * 44100);
        EXPECT_TRUE(neu->tonart.has_value());
        EXPECT_EQ(neu->tonart, eintrag.tonart);
    }
}

TEST(SPlayerWarteschlangeLaden, ZuKurzOderUnlesbar) {
    Ordner o;
    Q q(o.pfad / "cache");
    const auto kurz = schreibeKlicks(o.pfad / "musik" / "kurz.wav", 0.9);
    auto r = q.ladeTitel(kurz);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fehler(), SPlayerFehler::leer);
    EXPECT_EQ(q.cacheAnzahl(), 0); // refused before the cache is asked
    std::ofstream(o.pfad / "musik" / "kaputt.wav") << "kein Ton";
    EXPECT_FALSE(q.ladeTitel(o.pfad / "musik" / "kaputt.wav"));
    EXPECT_FALSE(q.ladeTitel(o.pfad / "musik" / "fehlt.wav"));
}

} // namespace
