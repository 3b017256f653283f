/*
 * Tests the cache that keeps separated stems on disk. An entry is a folder named by a key of the
 * source file; it holds the stems as 16-bit files and a meta.json with version, method, length and
 * the step of each stem. speichere writes an entry and then cleans up, lade gives the stems back
 * and makes the entry the newest, and aufraeumen deletes by age until a limit is met. Whatever
 * does not fit the track, the method or the expected sizes counts as missing. Each test starts
 * with a root folder that does not exist yet.
 */
#include "main/ki/SPlayerStemsMerkliste.h"
#include "tests/ki/KIModellBau.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each channel has 4096 silent frames on both sides within one buffer. The samples are zero until
// a test writes through l and r; most of these tests need only the length and the url.
struct Titel {
    explicit Titel(std::int64_t n) : frames(n), basis(std::size_t(2 * (n + 8192)), 0.0f) {
        l = basis.data() + 4096;
        r = basis.data() + n + 8192 + 4096;
    }
    std::int64_t frames;
    std::vector<float> basis;
    float* l;
    float* r;
    std::optional<fs::path> url;
};

class Merkliste : public ::testing::Test {
protected:
    void SetUp() override {
        ordner = kitest::tempOrdner("merkliste");
        // The folder is only named here, not created. Tests can therefore take its absence as
        // proof that nothing was written.
        SPlayerStemsMerkliste::setzeWurzel(ordner / "Cache" / "Stems");
        quelle = ordner / "lied.flac";
        std::ofstream(quelle) << "musik";
    }
    std::shared_ptr<Titel> titel(std::int64_t n) {
        auto t = std::make_shared<Titel>(n);
        t->url = quelle;
        return t;
    }
    // The float stems, and the buffer made of them.
    static std::unique_ptr<SPlayerStemsBau> floats(std::int64_t n) {
        auto s = std::make_unique<SPlayerStemsBau>(n);
        for (std::int64_t i = 0; i < n; ++i) {
            s->zeiger(0, 0)[i] = 0.5f * std::sin(0.01f * float(i));
            s->zeiger(0, 1)[i] = -0.5f * std::sin(0.02f * float(i));
            s->zeiger(2, 0)[i] = 0.9f * std::cos(0.005f * float(i));
            s->zeiger(3, 1)[i] = 1e-3f * float(i % 11);
        }
        // The sines stay within 0.5, so these two samples fix the peak of stem 0 at exactly 0.5
        // and its step at 0.5 / 32767.
        s->zeiger(0, 0)[3] = 0.5f; // the peak
        s->zeiger(0, 1)[4] = -0.5f;
        return s; // stem 1 stays silent
    }
    static std::shared_ptr<SPlayerStems> stems(std::int64_t n) { return floats(n)->fertig(); }
    fs::path ordner, quelle;
};

} // namespace

TEST_F(Merkliste, HinUndZurueck) {
    const std::int64_t n = 5000;
    auto t = titel(n);
    const auto f = floats(n);
    // The float samples are copied before fertig() makes 16-bit stems of them, as the reference
    // for the rounding error. Index j runs over stem j / 2 and channel j % 2. The name hides the
    // fixture's path of the same name.
    std::vector<std::vector<float>> quelle;
    for (int j = 0; j < 8; ++j)
        quelle.emplace_back(f->zeiger(j / 2, j % 2), f->zeiger(j / 2, j % 2) + n);
    const auto s = f->fertig();
    const SStemTitel st = SStemTitel::von(t);
    EXPECT_FALSE(SPlayerStemsMerkliste::vorhanden(st));
    EXPECT_FALSE(SPlayerStemsMerkliste::lade(st));
    ASSERT_TRUE(SPlayerStemsMerkliste::speichere(*s, st));
    EXPECT_TRUE(SPlayerStemsMerkliste::vorhanden(st));
    const auto eintrag = *SPlayerStemsMerkliste::ordner(st);
    EXPECT_EQ(eintrag.parent_path(), SPlayerStemsMerkliste::wurzel());
    EXPECT_EQ(eintrag.filename().string().size(), 32u);
    // Two channels of two bytes each, so 5000 frames give 20000 bytes.
    EXPECT_EQ(fs::file_size(eintrag / "d.s16"), std::uintmax_t(n * 4));

    std::ifstream m(eintrag / "meta.json");
    const auto meta = nlohmann::json::parse(m);
    EXPECT_EQ(meta["version"], 1);
    EXPECT_EQ(meta["verfahren"], "htdemucs-offline-v1");
    EXPECT_EQ(meta["frames"], n);
    EXPECT_FLOAT_EQ(meta["skala"][0].get<float>(), 0.5f / 32767.0f);
    // The silent stem is given a peak of 1e-6 instead of 0, so its step does not become zero.
    EXPECT_FLOAT_EQ(meta["skala"][1].get<float>(), 1e-6f / 32767.0f);

    const auto z = SPlayerStemsMerkliste::lade(st);
    ASSERT_TRUE(z);
    EXPECT_NEAR(z->zeile(0, 0)[3], 0.5f, 1e-6f);
    EXPECT_NEAR(z->zeile(0, 1)[4], -0.5f, 1e-6f);
    for (int stem = 0; stem < 4; ++stem) {
        // What was held is what comes back: the same integers and step.
        EXPECT_EQ(z->schritt(stem), s->schritt(stem));
        for (int k = 0; k < 2; ++k) {
            // Rounding to the nearest step errs by at most half of it. For stem 0 the step is
            // about 1.53e-5, which allows about 7.8e-6; the extra 0.01 step and the 1e-9 cover
            // float rounding. The silent stem gets no allowance but the 1e-9.
            const float schritt = stem == 1 ? 0.0f : meta["skala"][stem].get<float>();
            ASSERT_TRUE(std::equal(z->roh(stem, k), z->roh(stem, k) + n, s->roh(stem, k)));
            for (std::int64_t i = 0; i < n; ++i) {
                if (stem == 1) {
                    ASSERT_EQ(z->zeile(stem, k)[i], 0.0f);
                }
                ASSERT_NEAR(z->zeile(stem, k)[i], quelle[std::size_t(2 * stem + k)][std::size_t(i)],
                            schritt * 0.51f + 1e-9f)
                    << stem << k << i;
            }
        }
    }
}

// Stems whose "other" is the track's remainder go into the cache as four
// files like any: "other" with a step of its own, so a later load (four
// stems in 16 bits) gives it back within half that step.
TEST_F(Merkliste, RestDerSpurAlsVierteDatei) {
    const std::int64_t n = 4000;
    auto t = titel(n);
    for (std::int64_t i = 0; i < n; ++i) {
        t->l[i] = 0.8f * std::sin(0.003f * float(i));
        t->r[i] = -0.6f * std::cos(0.004f * float(i));
    }
    const SStemTitel st = SStemTitel::von(t);
    auto f = floats(n);
    for (int k = 0; k < 2; ++k)
        for (std::int64_t i = 0; i < n; ++i) {
            // Float sums depend on their order, so the remainder is formed in a fixed one: stems 0
            // and 1, then 3, and the track minus that sum.
            float rest = f->zeiger(0, k)[i] + f->zeiger(1, k)[i];
            rest = rest + f->zeiger(3, k)[i];
            f->zeiger(2, k)[i] = (k == 0 ? t->l : t->r)[i] - rest;
        }
    // Given the track, fertig can recognise stem 2 as its remainder, which restAbgeleitet
    // confirms.
    const auto s = f->fertig(st);
    ASSERT_TRUE(s->restAbgeleitet());
    ASSERT_TRUE(SPlayerStemsMerkliste::speichere(*s, st));
    EXPECT_EQ(fs::file_size(*SPlayerStemsMerkliste::ordner(st) / "o.s16"), std::uintmax_t(n * 4));
    const auto z = SPlayerStemsMerkliste::lade(st);
    ASSERT_TRUE(z);
    // The loaded stems stand on their own: "other" was read from its file and no longer depends on
    // the track.
    EXPECT_FALSE(z->restAbgeleitet());
    // The peak runs over both channels, because a stem has one step for the two of them.
    float spitze = 0;
    for (int k = 0; k < 2; ++k)
        for (std::int64_t i = 0; i < n; ++i)
            spitze = std::max(spitze, std::abs(s->zeile(2, k)[i]));
    EXPECT_FLOAT_EQ(z->schritt(2), spitze / 32767.0f);
    for (int stem = 0; stem < 4; ++stem)
        for (int k = 0; k < 2; ++k)
            for (std::int64_t i = 0; i < n; ++i)
                ASSERT_NEAR(z->zeile(stem, k)[i], s->zeile(stem, k)[i], z->schritt(stem) * 0.51f)
                    << stem << k << i;
}

TEST_F(Merkliste, OhneDateiOderFalscheLaenge) {
    // Without a url there is no source file and so no key: nothing can be looked up or stored.
    auto ohne = std::make_shared<Titel>(100);
    EXPECT_FALSE(SPlayerStemsMerkliste::lade(SStemTitel::von(ohne)));
    EXPECT_FALSE(SPlayerStemsMerkliste::speichere(*stems(100), SStemTitel::von(ohne)));
    auto t = titel(100);
    // 99 frames of stems for a track of 100 are refused before anything is written, so not even
    // the root folder appears.
    EXPECT_FALSE(SPlayerStemsMerkliste::speichere(*stems(99), SStemTitel::von(t)));
    EXPECT_FALSE(fs::exists(SPlayerStemsMerkliste::wurzel()));
    // A source that is gone has no key.
    t->url = ordner / "fehlt.flac";
    EXPECT_FALSE(SPlayerStemsMerkliste::kennung(*t->url));
}

TEST_F(Merkliste, GeaenderteQuelleVerfehltDenEintrag) {
    auto t = titel(300);
    ASSERT_TRUE(SPlayerStemsMerkliste::speichere(*stems(300), SStemTitel::von(t)));
    ASSERT_TRUE(SPlayerStemsMerkliste::lade(SStemTitel::von(t)));
    // A new modification time alone changes the key, although the content is the same.
    fs::last_write_time(quelle, fs::last_write_time(quelle) + std::chrono::seconds(5));
    EXPECT_FALSE(SPlayerStemsMerkliste::lade(SStemTitel::von(t)));
    ASSERT_TRUE(SPlayerStemsMerkliste::speichere(*stems(300), SStemTitel::von(t)));
    // The temporary stream closes at the end of this statement, so the time set next is not
    // overwritten by a late write. The source has grown from 5 bytes to 9 since the entry was
    // stored.
    std::ofstream(quelle, std::ios::app) << "mehr";
    fs::last_write_time(quelle, fs::last_write_time(quelle) - std::chrono::seconds(5));
    EXPECT_FALSE(SPlayerStemsMerkliste::lade(SStemTitel::von(t)));
}

TEST_F(Merkliste, StemsEinesAnderenTrennersGeltenAlsFehlend) {
    // The built-in separator's stems must not come back once a network runs,
    // nor the other way round.
    auto t = titel(300);
    const auto st = SStemTitel::von(t);
    ASSERT_TRUE(SPlayerStemsMerkliste::speichere(*stems(300), st, SPlayerStems::verfahrenEingebaut));
    EXPECT_TRUE(SPlayerStemsMerkliste::lade(st, SPlayerStems::verfahrenEingebaut));
    EXPECT_FALSE(SPlayerStemsMerkliste::lade(st));
    EXPECT_FALSE(SPlayerStemsMerkliste::vorhanden(st, SPlayerStems::verfahren));
    // Stored without a method, the stems count as the network's. A source has one entry for all
    // methods, so this store replaces the built-in separator's stems, and asking for those misses
    // from now on.
    ASSERT_TRUE(SPlayerStemsMerkliste::speichere(*stems(300), st));
    EXPECT_TRUE(SPlayerStemsMerkliste::lade(st));
    EXPECT_FALSE(SPlayerStemsMerkliste::lade(st, SPlayerStems::verfahrenEingebaut));
}

TEST_F(Merkliste, BeschaedigteEintraegeGeltenAlsFehlend) {
    const std::int64_t n = 200;
    auto t = titel(n);
    const auto st = SStemTitel::von(t);
    struct Fall {
        const char* name;
        std::string meta; // empty: keep
        bool kurz;        // one byte short
    };
    // Valid steps shared by the cases, so that each description is wrong in just the one point its
    // name gives.
    const std::string skala = R"("skala":[0.1,0.1,0.1,0.1])";
    for (const auto& f :
         {Fall{"version", R"({"version":2,"verfahren":"htdemucs-offline-v1","frames":200,)" + skala + "}",
               false},
          Fall{"verfahren", R"({"version":1,"verfahren":"anders","frames":200,)" + skala + "}", false},
          Fall{"frames", R"({"version":1,"verfahren":"htdemucs-offline-v1","frames":201,)" + skala + "}",
               false},
          Fall{"skala", R"({"version":1,"verfahren":"htdemucs-offline-v1","frames":200,"skala":[1,1,1]})",
               false},
          Fall{"schluessel", R"({"version":1,"verfahren":"htdemucs-offline-v1",)" + skala + "}", false},
          Fall{"text", "kaputt", false}, Fall{"kurz", "", true}}) {
        // Stored afresh in each round. This also shows that a damaged entry does not stand in the
        // way of a new one.
        ASSERT_TRUE(SPlayerStemsMerkliste::speichere(*stems(n), st));
        const auto e = *SPlayerStemsMerkliste::ordner(st);
        if (!f.meta.empty()) std::ofstream(e / "meta.json", std::ios::trunc) << f.meta;
        // The description stays valid here; only the file size, 799 bytes instead of 800, gives
        // the damage away.
        if (f.kurz) fs::resize_file(e / "v.s16", n * 4 - 1);
        EXPECT_FALSE(SPlayerStemsMerkliste::vorhanden(st)) << f.name;
        EXPECT_FALSE(SPlayerStemsMerkliste::lade(st)) << f.name;
    }
}

TEST_F(Merkliste, AufraeumenNachAlterUndGrenze) {
    const auto w = SPlayerStemsMerkliste::wurzel();
    const auto jetzt = fs::file_time_type::clock::now();
    const auto eintrag = [&](const std::string& name, std::int64_t bytes, std::chrono::hours alter) {
        fs::create_directories(w / name);
        std::ofstream(w / name / "d.s16") << std::string(std::size_t(bytes), 'x');
        // The age is set last, since creating the file inside would make the folder new again.
        fs::last_write_time(w / name, jetzt - alter);
    };
    // Entries are named by their keys.
    const std::string montag(32, '1'), dienstag(32, '2'), mittwoch(32, 'a');
    // Folders ending in .neu are temporary: one is two hours old, the other new and perhaps still
    // being written.
    const std::string altNeu = std::string(32, 'b') + ".neu", jungNeu = std::string(32, 'c') + ".neu";
    eintrag(montag, 1000, std::chrono::hours(72));
    eintrag(dienstag, 1000, std::chrono::hours(48));
    eintrag(mittwoch, 1000, std::chrono::hours(24));
    eintrag(altNeu, 10, std::chrono::hours(2));
    eintrag(jungNeu, 10, std::chrono::hours(0));
    // Three entries of 1000 bytes and two temporary folders of 10, which count as well.
    EXPECT_EQ(SPlayerStemsMerkliste::belegt(), 3020);
    // The old temporary folder goes first, leaving 3010 bytes. That is still over 2500, so the
    // oldest entry goes; at 2010 the cleanup stops and the other two stay.
    SPlayerStemsMerkliste::aufraeumen(2500);
    EXPECT_FALSE(fs::exists(w / montag));
    EXPECT_TRUE(fs::exists(w / dienstag));
    EXPECT_TRUE(fs::exists(w / mittwoch));
    EXPECT_FALSE(fs::exists(w / altNeu));
    EXPECT_TRUE(fs::exists(w / jungNeu));

    // A load makes an entry the newest; the limit 0 empties everything but
    // young temporary folders.
    auto t = titel(100);
    ASSERT_TRUE(SPlayerStemsMerkliste::speichere(*stems(100), SStemTitel::von(t)));
    const auto e = *SPlayerStemsMerkliste::ordner(SStemTitel::von(t));
    // Made 100 hours old, the entry would be the first to go. Only the load after it, which sets
    // the folder's time to now, saves it from the cleanup below.
    fs::last_write_time(e, jetzt - std::chrono::hours(100));
    ASSERT_TRUE(SPlayerStemsMerkliste::lade(SStemTitel::von(t)));
    EXPECT_GT(fs::last_write_time(e), jetzt - std::chrono::minutes(1));
    // The two older entries and this one, 1600 bytes of stems and its description, exceed 2000, so
    // deletion starts with the one that is 48 hours old.
    SPlayerStemsMerkliste::aufraeumen(2000);
    EXPECT_TRUE(fs::exists(e));
    EXPECT_FALSE(fs::exists(w / dienstag));
    SPlayerStemsMerkliste::aufraeumen(0);
    EXPECT_FALSE(fs::exists(e));
    EXPECT_TRUE(fs::exists(w / jungNeu));
}

// The cache folder may hold what the cache did not make (the user pointed
// it at a folder of their own, or put something there): the cleanup never
// deletes or counts it.
TEST_F(Merkliste, AufraeumenLoeschtNurEigeneNamen) {
    const auto w = SPlayerStemsMerkliste::wurzel();
    const auto alt = fs::file_time_type::clock::now() - std::chrono::hours(48);
    // Each name just misses the pattern of 32 lower-case hex digits, with or without .neu: a plain
    // word, a temporary name without a key, capitals, one digit too few, one too many, and a
    // letter beyond f.
    const std::vector<std::string> fremd = {"Musik",
                                            "fremd.neu",
                                            std::string(32, 'A'),
                                            std::string(31, '1'),
                                            std::string(33, '1'),
                                            std::string(32, 'g') + ".neu"};
    for (const auto& name : fremd) {
        fs::create_directories(w / name);
        std::ofstream(w / name / "d.s16") << std::string(1000, 'x');
        // Old enough, and with a limit of 0, that a folder taken for the cache's own would be
        // deleted.
        fs::last_write_time(w / name, alt);
    }
    std::ofstream(w / "notiz.txt") << "meins";
    SPlayerStemsMerkliste::aufraeumen(0);
    for (const auto& name : fremd)
        EXPECT_TRUE(fs::exists(w / name / "d.s16")) << name;
    EXPECT_TRUE(fs::exists(w / "notiz.txt"));
}

// An entry larger than the limit is not written at all (it would go again
// at once); the entry just written is never the one the cleanup removes.
TEST_F(Merkliste, GrenzeBeimSpeichern) {
    const auto w = SPlayerStemsMerkliste::wurzel();
    // The limit is shared by the whole process. The destructor puts it back even when an ASSERT
    // leaves the test early, so later tests do not run with a tiny limit.
    struct GrenzeZurueck {
        std::int64_t wert = SPlayerStemsMerkliste::grenze();
        ~GrenzeZurueck() { SPlayerStemsMerkliste::setzeGrenze(wert); }
    } zurueck;
    // Four stems, two channels and two bytes make 16 bytes a frame.
    const std::int64_t n = 1000; // 16,000 bytes of stems
    auto t = titel(n);
    const auto st = SStemTitel::von(t);

    // One byte too little for the stems. The size is checked before writing, so the root folder is
    // not created either.
    SPlayerStemsMerkliste::setzeGrenze(n * 16 - 1);
    EXPECT_FALSE(SPlayerStemsMerkliste::speichere(*stems(n), st));
    EXPECT_FALSE(fs::exists(w));

    // Room for the new entry only: the older one goes, the new one stays.
    SPlayerStemsMerkliste::setzeGrenze(n * 16 + 100);
    const std::string aelter(32, 'e');
    fs::create_directories(w / aelter);
    std::ofstream(w / aelter / "d.s16") << std::string(8000, 'x');
    fs::last_write_time(w / aelter, fs::file_time_type::clock::now() - std::chrono::hours(1));
    ASSERT_TRUE(SPlayerStemsMerkliste::speichere(*stems(n), st));
    EXPECT_TRUE(SPlayerStemsMerkliste::vorhanden(st));
    EXPECT_FALSE(fs::exists(w / aelter));

    // The stems fit the limit but, with their description, the entry does
    // not quite: the cleanup after the store still keeps it.
    SPlayerStemsMerkliste::setzeGrenze(n * 16 + 1);
    ASSERT_TRUE(SPlayerStemsMerkliste::speichere(*stems(n), st));
    ASSERT_GT(SPlayerStemsMerkliste::belegt(), n * 16 + 1);
    EXPECT_TRUE(SPlayerStemsMerkliste::vorhanden(st));
}
