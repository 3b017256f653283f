/*
 * Checks the on-disk cache of track analyses: one JSON file for each audio file, named by a hash
 * of the normalised path and accepted only while path, size and modification time still fit. Most
 * tests set up a folder of their own below the temp directory, write an entry from a fully filled
 * title and read it back, often after changing the audio file or the JSON in between. The changed
 * entries show which faults make reading refuse an entry and which values it merely brings into
 * range. The rest covers titles that are not written, counting, and writers running beside a
 * reader.
 */
#include "main/player/SPlayerCache.h"

#include "main/player/SPlayerTitel.h"
#include "tests/hilfe/KeineDatei.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

fs::path basis() {
    const char* t = std::getenv("TMPDIR");
    return fs::path(t ? t : "/tmp") / "player-cache-test";
}

// Removes whatever an earlier run left under the same name, so a test begins without entries. The
// cache folder itself is not created: writing has to do that, and counting has to cope with its
// absence. Two live fixtures of one name would delete each other's files.
struct Umgebung {
    fs::path ordner, musik;
    Umgebung(const std::string& name) {
        const fs::path wurzel = basis() / name;
        fs::remove_all(wurzel);
        ordner = wurzel / "PlayerCache";
        musik = wurzel / "musik";
        fs::create_directories(musik / "a" / "b");
    }
    // The content is just repeated bytes, not audio. That is enough because the cache looks at
    // size and modification time and never decodes the file.
    fs::path datei(const std::string& rel, std::size_t bytes = 1000) const {
        const fs::path p = musik / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << std::string(bytes, 'm');
        return p;
    }
};

// Sets a file's modification time, in nanoseconds since 1970.
void setzeZeit(const fs::path& p, int64_t ns) {
    // The first element is the access time, the second the modification time. 1700000000250000000
    // splits into 1700000000 s and 250000000 ns; a negative time would leave a negative remainder,
    // which utimensat rejects.
    struct timespec zeiten[2];
    zeiten[0].tv_sec = zeiten[1].tv_sec = static_cast<time_t>(ns / 1000000000);
    zeiten[0].tv_nsec = zeiten[1].tv_nsec = static_cast<long>(ns % 1000000000);
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), zeiten, 0), 0);
}

// Every value lies inside the range that reading accepts, so an untouched entry comes back
// unchanged. The period follows from the tempo: 2646000 is the number of frames in a minute at
// 44100 Hz.
std::shared_ptr<SPlayerTitel> analysiert(const fs::path& url) {
    auto t = std::make_shared<SPlayerTitel>(441000);
    t->url = url;
    t->analysiert = true;
    t->bpm = 123.5;
    t->periode = 2646000.0 / 123.5;
    t->anker = 1234.25;
    t->sicherheit = 0.8f;
    t->einstiegSchlag = 16;
    t->musikEnde = 400000;
    t->pegelFaktor = 1.3f;
    t->tonart = 21;
    t->tonartSicher = true;
    t->welleMin.assign(1500, -0.25f);
    t->welleMax.assign(1500, 0.45f);
    // One point differs from the rest, which gives the text check below a short decimal to search
    // for.
    t->welleMin[7] = -0.1f;
    return t;
}

// Finds an entry's file without asking the cache for it, so tests can alter or replace it. The
// path is normalised before hashing; hashing it as given would yield another name for a path with
// dots.
std::string fnvDatei(const fs::path& ordner, const fs::path& url) {
    return (ordner / (SPlayerCache::fnv(SPlayerCache::standardisiert(url).string()) + ".json")).string();
}

} // namespace

TEST(SPlayerCache, FnvSchluessel) {
    struct Fall {
        const char* text;
        const char* schluessel;
    };
    // Published FNV-1a 64 test values; keys are not zero-filled.
    const Fall faelle[] = {
        {"", "cbf29ce484222325"},
        {"a", "af63dc4c8601ec8c"},
        {"foobar", "85944171f73967e8"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SPlayerCache::fnv(f.text), f.schluessel) << f.text;
    // Whatever the path contains, its key is 1 to 16 lowercase hex digits, 16 being 64 bits at 4
    // bits each. No slash or dot gets into the file name, so a key cannot lead out of the cache
    // folder.
    for (const char* pfad : {"/home/x/Musik/../../etc/passwd", "/a/b.mp3", "../../x", "/ü/ß.flac"}) {
        const auto k = SPlayerCache::fnv(pfad);
        EXPECT_GE(k.size(), 1u);
        EXPECT_LE(k.size(), 16u);
        EXPECT_EQ(k.find_first_not_of("0123456789abcdef"), std::string::npos) << pfad;
        EXPECT_NE(k.front(), '0');
    }
}

TEST(SPlayerCache, SchreibenUndLesen) {
    Umgebung u("rund");
    const auto url = u.datei("titel.mp3");
    const auto t = analysiert(url);
    SPlayerCache::schreiben(u.ordner, *t);
    EXPECT_EQ(SPlayerCache::anzahl(u.ordner), 1);
    EXPECT_TRUE(fs::exists(fnvDatei(u.ordner, url)));

    const auto e = SPlayerCache::lesen(u.ordner, url);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->fassung, 1);
    EXPECT_EQ(e->pfad, url.string());
    EXPECT_EQ(e->groesse, 1000);
    EXPECT_EQ(e->frames, 441000);
    EXPECT_EQ(e->bpm, t->bpm);
    EXPECT_EQ(e->anker, t->anker);
    EXPECT_EQ(e->periode, t->periode);
    EXPECT_EQ(e->sicherheit, t->sicherheit);
    EXPECT_EQ(e->einstiegSchlag, 16);
    EXPECT_EQ(e->musikEnde, 400000);
    EXPECT_EQ(e->pegelFaktor, t->pegelFaktor);
    EXPECT_EQ(e->tonart, 21);
    EXPECT_EQ(e->tonartSicher, true);
    EXPECT_EQ(e->welleMin, t->welleMin);
    EXPECT_EQ(e->welleMax, t->welleMax);

    // Compact, with all sixteen keys and short float forms.
    std::ifstream ein(fnvDatei(u.ordner, url));
    const std::string text((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
    // The stored path is part of this text, so the check also needs a temp directory whose path
    // has no spaces.
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(text).size(), 16u);
    // Widened to double, 1.3f would print as 1.2999999523162842, and -0.1f as
    // -0.10000000149011612. The comma in the second search rules out such a longer form.
    EXPECT_NE(text.find("\"pegelFaktor\":1.3"), std::string::npos);
    EXPECT_NE(text.find("-0.1,"), std::string::npos);

    SPlayerCache::loeschen(u.ordner, url);
    EXPECT_FALSE(SPlayerCache::lesen(u.ordner, url));
    EXPECT_EQ(SPlayerCache::anzahl(u.ordner), 0);
    SPlayerCache::loeschen(u.ordner, url); // nothing there: quietly nothing
}

TEST(SPlayerCache, PfadeMitPunktenSindEinEintrag) {
    Umgebung u("punkte");
    const auto url = u.datei("a/c.mp3");
    // "b" and ".." cancel out and "." drops away, which leaves a/c.mp3. The fixture creates a/b,
    // so the detour also resolves on disk.
    const fs::path umweg = u.musik / "a" / "b" / ".." / "." / "c.mp3";
    EXPECT_EQ(SPlayerCache::standardisiert(umweg), url);
    EXPECT_EQ(fnvDatei(u.ordner, umweg), fnvDatei(u.ordner, url));
    SPlayerCache::schreiben(u.ordner, *analysiert(umweg));
    const auto e = SPlayerCache::lesen(u.ordner, url);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->pfad, url.string());
    EXPECT_TRUE(SPlayerCache::lesen(u.ordner, umweg));
    EXPECT_EQ(SPlayerCache::anzahl(u.ordner), 1);
}

TEST(SPlayerCache, NurFuerDieUnveraenderteDatei) {
    struct Fall {
        const char* was;
        int64_t versatzNs;
        std::size_t groesse;
        bool treffer;
    };
    const Fall faelle[] = {
        {"unveraendert", 0, 1000, true},
        {"0.0005 s spaeter", 500000, 1000, true},
        // Seconds since 1970 as a double resolve about 0.2 µs today, so the
        // limit itself is not sharp; a little beyond it never matches.
        {"0.0011 s spaeter", 1100000, 1000, false},
        {"0.002 s frueher", -2000000, 1000, false},
        {"andere Groesse", 0, 1001, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Umgebung u("merkmale");
        const auto url = u.datei("t.flac");
        // The quarter second makes sure that the fraction of the modification time is stored and
        // compared too.
        setzeZeit(url, 1700000000250000000);
        SPlayerCache::schreiben(u.ordner, *analysiert(url));
        // Rewriting the file gives it a new modification time, so the wanted time must be set
        // afterwards. In the other order even the unchanged case would miss.
        std::ofstream(url, std::ios::binary) << std::string(f.groesse, 'm');
        setzeZeit(url, 1700000000250000000 + f.versatzNs);
        EXPECT_EQ(SPlayerCache::lesen(u.ordner, url).has_value(), f.treffer);
    }
    // Same size and time at another path: another key, and the path is compared too.
    Umgebung u("anderer-ort");
    const auto url = u.datei("eins.mp3");
    const auto zwei = u.datei("zwei.mp3");
    setzeZeit(url, 1700000000000000000);
    // Size and time now agree for both files, so nothing but the path can tell them apart.
    setzeZeit(zwei, 1700000000000000000);
    SPlayerCache::schreiben(u.ordner, *analysiert(url));
    EXPECT_FALSE(SPlayerCache::lesen(u.ordner, zwei));
    // A file written under another path's key (a collision) is refused by its path.
    fs::copy_file(fnvDatei(u.ordner, url), fnvDatei(u.ordner, zwei));
    EXPECT_FALSE(SPlayerCache::lesen(u.ordner, zwei));
    // No fingerprint, no entry.
    fs::remove(url);
    EXPECT_FALSE(SPlayerCache::lesen(u.ordner, url));
}

TEST(SPlayerCache, UngueltigeDateienSindKeinEintrag) {
    Umgebung u("ungueltig");
    const auto url = u.datei("t.wav");
    SPlayerCache::schreiben(u.ordner, *analysiert(url));
    const std::string pfad = fnvDatei(u.ordner, url);
    std::ifstream ein(pfad);
    const auto gut = nlohmann::json::parse(ein);

    struct Fall {
        const char* was;
        std::function<void(nlohmann::json&)> aendern;
        bool gilt;
    };
    // The musical key may be absent or null. The other cases each break one rule, and no value is
    // converted: "441000" as text, 441000.5 as a frame count or 1 as a truth value voids the whole
    // entry.
    const Fall faelle[] = {
        {"unveraendert", [](nlohmann::json&) {}, true},
        {"ohne Tonart",
         [](nlohmann::json& j) {
             j.erase("tonart");
             j.erase("tonartSicher");
         },
         true},
        {"Tonart null", [](nlohmann::json& j) { j["tonart"] = nullptr; }, true},
        {"Fassung 2", [](nlohmann::json& j) { j["fassung"] = 2; }, false},
        {"frames 0", [](nlohmann::json& j) { j["frames"] = 0; }, false},
        {"Wellen ungleich lang", [](nlohmann::json& j) { j["welleMax"].erase(0); }, false},
        {"ohne bpm", [](nlohmann::json& j) { j.erase("bpm"); }, false},
        {"ohne welleMin", [](nlohmann::json& j) { j.erase("welleMin"); }, false},
        {"frames als Text", [](nlohmann::json& j) { j["frames"] = "441000"; }, false},
        {"frames gebrochen", [](nlohmann::json& j) { j["frames"] = 441000.5; }, false},
        {"Tonart als Text", [](nlohmann::json& j) { j["tonart"] = "a-Moll"; }, false},
        {"tonartSicher als Zahl", [](nlohmann::json& j) { j["tonartSicher"] = 1; }, false},
        {"Welle mit Text", [](nlohmann::json& j) { j["welleMin"][3] = "x"; }, false},
        {"kein Objekt",
         [](nlohmann::json& j) {
             // Valid JSON, but not an object, so there are no fields to look up by name.
             j = nlohmann::json::array({1, 2});
         },
         false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        // Each case alters a fresh copy, so changes do not add up from one case to the next.
        auto j = gut;
        f.aendern(j);
        // The audio file stays untouched, so its size and time still fit and the result depends on
        // the altered field alone.
        std::ofstream(pfad, std::ios::trunc) << j.dump();
        const auto e = SPlayerCache::lesen(u.ordner, url);
        EXPECT_EQ(e.has_value(), f.gilt);
    }
    // Empty, cut off, no JSON at all, and a number beyond the range of double, which ends near
    // 1.8e308. Reading has to answer each with no entry instead of letting an exception out.
    for (const char* text : {"", "{", "nicht json", "{\"bpm\":1e999}"}) {
        std::ofstream(pfad, std::ios::trunc) << text;
        EXPECT_FALSE(SPlayerCache::lesen(u.ordner, url)) << text;
    }
    // Left in place: the next analysis overwrites it.
    EXPECT_TRUE(fs::exists(pfad));
}

// A FIFO, a link to a device or a folder in an entry's place is no entry
// and is never read; the next analysis writes a real entry in its place.
TEST(SPlayerCache, KeineDateiIstKeinEintrag) {
    Umgebung u("keine-datei");
    const auto url = u.datei("t.wav");
    SPlayerCache::schreiben(u.ordner, *analysiert(url));
    const fs::path pfad = fnvDatei(u.ordner, url);
    for (const KeineDatei k : alleKeineDateien) {
        SCOPED_TRACE(name(k));
        ASSERT_TRUE(legeKeineDatei(k, pfad));
        EXPECT_FALSE(SPlayerCache::lesen(u.ordner, url));
        // The refused read must leave the object where it is, neither removing nor replacing it.
        EXPECT_TRUE(istNoch(k, pfad));
    }
    // The object laid last may be a folder with contents, which fs::remove would refuse to delete.
    fs::remove_all(pfad);
    SPlayerCache::schreiben(u.ordner, *analysiert(url));
    EXPECT_TRUE(SPlayerCache::lesen(u.ordner, url));
}

TEST(SPlayerCache, WerteAusDerDateiImBereich) {
    Umgebung u("bereich");
    const auto url = u.datei("t.wav");
    SPlayerCache::schreiben(u.ordner, *analysiert(url));
    const std::string pfad = fnvDatei(u.ordner, url);
    std::ifstream ein(pfad);
    auto j = nlohmann::json::parse(ein);
    // These values have the right type but lie out of range, so the entry stays valid. The level
    // factor 80 becomes 2.5, the confidence -3 becomes 0, and the end of the music 99999999
    // becomes the track's 441000 frames. Key 57 is not moved to the nearest one but turned into
    // -1, no key.
    j["pegelFaktor"] = 80.0;
    j["sicherheit"] = -3;
    j["musikEnde"] = 99999999;
    j["tonart"] = 57;
    std::ofstream(pfad, std::ios::trunc) << j.dump();
    const auto e = SPlayerCache::lesen(u.ordner, url);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->pegelFaktor, 2.5f);
    EXPECT_EQ(e->sicherheit, 0.0f);
    EXPECT_EQ(e->musikEnde, e->frames);
    EXPECT_EQ(e->tonart, -1);
}

TEST(SPlayerCache, WasNichtGeschriebenWird) {
    Umgebung u("nichts");
    const auto url = u.datei("t.wav");
    struct Fall {
        const char* was;
        std::function<void(SPlayerTitel&)> aendern;
    };
    // A missing file has no size or time to store. JSON has no form for NaN or infinity, and
    // nlohmann::json would put null in their place, so a single such value, even one wave point
    // out of 1500, keeps the whole entry from being written.
    const Fall faelle[] = {
        {"nicht analysiert", [](SPlayerTitel& t) { t.analysiert = false; }},
        {"ohne Datei", [](SPlayerTitel& t) { t.url.reset(); }},
        {"Datei fehlt", [&](SPlayerTitel& t) { t.url = u.musik / "fehlt.wav"; }},
        {"bpm nicht endlich", [](SPlayerTitel& t) { t.bpm = std::nan(""); }},
        {"Welle nicht endlich", [](SPlayerTitel& t) { t.welleMax[3] = INFINITY; }},
    };
    for (const auto& f : faelle) {
        auto t = analysiert(url);
        f.aendern(*t);
        SPlayerCache::schreiben(u.ordner, *t);
        // The folder is shared by all the cases, so an entry written by mistake would also fail
        // the cases after it.
        EXPECT_EQ(SPlayerCache::anzahl(u.ordner), 0) << f.was;
    }
}

TEST(SPlayerCache, AnzahlZaehltNurJson) {
    Umgebung u("anzahl");
    EXPECT_EQ(SPlayerCache::anzahl(u.ordner), 0); // no folder yet
    fs::create_directories(u.ordner);
    // Only the last extension counts: ".c.json.Xy12ab" and "d.json.tmp" end in something else, and
    // "json" has no extension. That leaves a.json and b.json.
    for (const char* name : {"a.json", "b.json", ".c.json.Xy12ab", "notiz.txt", "d.json.tmp", "json"})
        std::ofstream(u.ordner / name) << "{}";
    EXPECT_EQ(SPlayerCache::anzahl(u.ordner), 2);
}

TEST(SPlayerCache, GleichzeitigesSchreibenUndLesen) {
    // Writers replace the file as a whole: a reader sees the entry or nothing, never half of it.
    Umgebung u("gleichzeitig");
    const auto url = u.datei("t.wav");
    const auto t = analysiert(url);
    // Written once before the threads start, so an entry exists from the first read on and all 60
    // reads must find it.
    SPlayerCache::schreiben(u.ordner, *t);
    std::vector<std::thread> schreiber;
    for (int i = 0; i < 3; ++i)
        schreiber.emplace_back([&] {
            for (int k = 0; k < 30; ++k)
                SPlayerCache::schreiben(u.ordner, *t);
        });
    int gelesen = 0;
    for (int k = 0; k < 60; ++k)
        gelesen += SPlayerCache::lesen(u.ordner, url).has_value();
    // The threads use u, url and t by reference, so they have to end before these go out of scope.
    for (auto& s : schreiber)
        s.join();
    EXPECT_EQ(gelesen, 60);
    // All the writes, 90 from the threads and the one before them, go to the same key, so one
    // entry remains.
    EXPECT_EQ(SPlayerCache::anzahl(u.ordner), 1);
}

TEST(SPlayerCache, StandardOrdnerImDatenordner) {
    // The variable applies to the whole process, so it is removed again below; otherwise later
    // tests would see this folder as well.
    setenv("KALVERO_DATEN", (basis() / "daten").c_str(), 1);
    EXPECT_EQ(SPlayerCache::standardOrdner(), basis() / "daten" / "PlayerCache");
    unsetenv("KALVERO_DATEN");
}
