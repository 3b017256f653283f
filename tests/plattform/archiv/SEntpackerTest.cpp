/*
 * Tests the unpacking of zips into a target folder, above all that no entry name or link leads out
 * of it. The rules for names and links are first checked on plain strings, then through archives
 * built for each case and through links on disk. The tests that write files use a fixture whose
 * folder is emptied before and removed after each of them.
 */
#include "plattform/archiv/SEntpacker.h"

#include "tests/hilfe/ArchivBau.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class Entpacker : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart. Tests of one process
        // share the path, so leftovers are cleared before it is created.
        basis = fs::temp_directory_path() / ("entpacker-" + std::to_string(::getpid()));
        fs::remove_all(basis);
        fs::create_directories(basis);
    }
    void TearDown() override { fs::remove_all(basis); }
    fs::path basis;
};

TEST(SEntpackerNamen, SichereUndUnsichereNamen) {
    struct Fall {
        const char* name;
        bool sicher;
    };
    // A name must lead to something below the top folder: "a/./.." ends at the top itself and is
    // refused like "." and the empty name. The name with backslashes is refused although, split at
    // slashes, it is a single part.
    const Fall faelle[] = {{"Kalvero/kalvero", true}, {"Kalvero/", true}, {"./Kalvero/a", true},
                           {"/etc/passwd", false},    {"../x", false},    {"Kalvero/../../x", false},
                           {"a/./..", false},         {"", false},        {".", false},
                           {"a\\..\\b", false}};
    for (const auto& f : faelle)
        EXPECT_EQ(SEntpacker::nameSicher(f.name), f.sicher) << f.name;

    struct Verweis {
        const char* name;
        const char* ziel;
        bool sicher;
    };
    // A target counts from the folder that holds the link. From Kalvero/a, "../Kalvero/b" climbs
    // to the top and comes back in, but "../.." climbs one step further and is out.
    const Verweis verweise[] = {{"Kalvero/lib/a.so", "b.so", true},
                                {"Kalvero/lib/a.so", "../x", true},
                                {"Kalvero/a", "../Kalvero/b", true},
                                {"Kalvero/a", "../..", false},
                                {"Kalvero/a", "/usr/bin/bash", false},
                                {"a", "..", false},
                                {"a", "", false}};
    for (const auto& v : verweise)
        EXPECT_EQ(SEntpacker::verweisSicher(v.name, v.ziel), v.sicher) << v.name << " -> " << v.ziel;
}

// Links followed through each other, as the file system will follow them.
TEST(SEntpackerNamen, VerweisKettenWerdenAufgeloest) {
    struct Fall {
        const char* was;
        SEntpacker::Verweise verweise;
        bool sicher;
    };
    // By its text alone d/.. would be the top folder, but d -> . makes d the top itself, so its
    // parent lies outside. In the fourth case lib leads to daten and daten to K, and two steps up
    // from K end above the top. A loop has no end to judge and is refused.
    const Fall faelle[] = {
        {"d -> . then e -> d/..", {{"d", "."}, {"e", "d/.."}}, false},
        {"deeper: a/d -> .. then a/e -> d/..", {{"a/d", ".."}, {"a/e", "d/.."}}, false},
        {"three links", {{"x", "."}, {"y", "x/x/x"}, {"z", "y/.."}}, false},
        {"link to a link of a parent", {{"K/lib", "daten"}, {"K/daten", "."}, {"K/a", "lib/../.."}}, false},
        {"loop", {{"a", "b"}, {"b", "a"}}, false},
        {"inside: lib -> daten, x -> lib/../daten", {{"K/lib", "daten"}, {"K/x", "lib/../daten"}}, true},
        {"inside: d -> ., e -> d/d/sub", {{"K/d", "."}, {"K/e", "d/d/sub"}}, true},
        {"none", {}, true},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SEntpacker::verweiseSicher(f.verweise), f.sicher) << f.was;
}

TEST_F(Entpacker, PacktEinenOrdnerMitRechtenAus) {
    // daten has no folder entry of its own, so unpacking has to create it for a.txt. auch leads
    // through another link: lib is daten, one step up is Kalvero, then daten again.
    archivbau::zip(basis / "gut.zip",
                   {{.name = "Kalvero/", .ordner = true},
                    {.name = "Kalvero/kalvero", .inhalt = "#!/bin/bash\n", .rechte = 04755},
                    {.name = "Kalvero/daten/a.txt", .inhalt = "eins"},
                    {.name = "Kalvero/lib", .verweis = "daten"},
                    {.name = "Kalvero/auch", .verweis = "lib/../daten"}});
    std::string grund;
    ASSERT_TRUE(SEntpacker::entpacken(basis / "gut.zip", basis / "aus", &grund)) << grund;
    EXPECT_EQ(archivbau::lies(basis / "aus/Kalvero/daten/a.txt"), "eins");
    struct stat s {};
    ASSERT_EQ(::stat((basis / "aus/Kalvero/kalvero").c_str(), &s), 0);
    EXPECT_TRUE(s.st_mode & S_IXUSR);
    EXPECT_FALSE(s.st_mode & S_ISUID) << "set-id bits are dropped";
    EXPECT_TRUE(fs::is_symlink(basis / "aus/Kalvero/lib"));
    EXPECT_EQ(archivbau::lies(basis / "aus/Kalvero/auch/a.txt"), "eins");
}

TEST_F(Entpacker, VerweigertAllesWasNachAussenSchreibt) {
    // In the last case e comes before d: at that moment d/.. still looks like the top folder, and
    // only the later d -> . turns it into the parent outside. Judging each link once, on arrival,
    // would miss it.
    const std::vector<std::pair<const char*, std::vector<archivbau::Eintrag>>> faelle = {
        {"absoluter Pfad", {{.name = (fs::temp_directory_path() / "boese-abs.txt").string(), .inhalt = "x"}}},
        {"Punktpunkt", {{.name = "Kalvero/../../boese.txt", .inhalt = "x"}}},
        {"Verweis nach außen", {{.name = "Kalvero/aus", .verweis = "../../.."}}},
        {"absoluter Verweis", {{.name = "Kalvero/etc", .verweis = "/etc"}}},
        {"durch einen Verweis schreiben",
         {{.name = "Kalvero/hier", .verweis = "."},
          {.name = "Kalvero/hier/x", .verweis = ".."},
          {.name = "Kalvero/hier/x/boese.txt", .inhalt = "x"}}},
        {"Verweiskette nach außen",
         {{.name = "Kalvero/d", .verweis = "."}, {.name = "Kalvero/e", .verweis = "d/../.."}}},
        {"Verweiskette, spätere Verweis dreht die frühere",
         {{.name = "e", .verweis = "d/.."}, {.name = "d", .verweis = "."}}},
    };
    int i = 0;
    for (const auto& [was, eintraege] : faelle) {
        const auto zip = basis / ("boese" + std::to_string(i) + ".zip");
        const auto ziel = basis / ("aus" + std::to_string(i++));
        archivbau::zip(zip, eintraege);
        std::string grund;
        EXPECT_FALSE(SEntpacker::entpacken(zip, ziel, &grund)) << was;
    }
    // Where the first two names would land: Kalvero/../../boese.txt, unpacked into aus1, ends in
    // basis.
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "boese-abs.txt"));
    EXPECT_FALSE(fs::exists(basis / "boese.txt"));
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "boese.txt"));
}

// The links below a folder on disk, judged against that folder alone.
TEST_F(Entpacker, VerweiseInnenGemessenAmOrdnerSelbst) {
    struct Fall {
        const char* was;
        std::vector<std::pair<const char*, const char*>> verweise; // name below "m", target
        bool innen;
    };
    const Fall faelle[] = {
        {"keine", {}, true},
        {"auf eine Datei daneben", {{"l", "d.bin"}}, true},
        {"aus dem Unterordner zurück", {{"u/l", "../d.bin"}}, true},
        {"eine Stufe hinaus", {{"l", "../x"}}, false},
        {"absolut", {{"l", "/etc"}}, false},
        {"Kette hinaus", {{"d", "."}, {"e", "d/.."}}, false},
    };
    for (const auto& f : faelle) {
        const auto m = basis / "m";
        // Clears the links of the previous case; create_directories then makes basis again along
        // with m and u.
        fs::remove_all(basis);
        fs::create_directories(m / "u");
        archivbau::schreibe(m / "d.bin", "x");
        for (const auto& [name, ziel] : f.verweise)
            fs::create_symlink(ziel, m / name);
        EXPECT_EQ(SEntpacker::verweiseInnen(m), f.innen) << f.was;
    }
    // A folder that does not exist gives false, unlike an existing one without links.
    EXPECT_FALSE(SEntpacker::verweiseInnen(basis / "fehlt"));
}

TEST_F(Entpacker, KaputtesArchiv) {
    archivbau::schreibe(basis / "kaputt.zip", "PK\x03\x04 nur ein Anfang");
    EXPECT_FALSE(SEntpacker::entpacken(basis / "kaputt.zip", basis / "aus"));
    EXPECT_FALSE(SEntpacker::entpacken(basis / "fehlt.zip", basis / "aus"));
}

} // namespace

namespace {

// An archive may unpack to far more than it weighs: with a limit, more bytes
// than that in all entries together are refused.
TEST_F(Entpacker, HoechstensSovielBytes) {
    archivbau::zip(basis / "voll.zip", {{.name = "M/", .ordner = true},
                                        {.name = "M/a.bin", .inhalt = std::string(60000, '\0')},
                                        {.name = "M/b.bin", .inhalt = std::string(40000, '\0')}});
    // Guards the premise: the archive is far smaller than its content, so a limit held against the
    // archive's own size would let 99999 and 60000 pass.
    ASSERT_LT(fs::file_size(basis / "voll.zip"), 10000u);
    struct Fall {
        std::optional<std::uintmax_t> hoechstens;
        bool gut;
    };
    // The limit is inclusive and counts all entries together: 100000 passes, 99999 does not, and
    // 60000 has room for a.bin but not for both files. Zero is a real limit; only an empty
    // optional means none.
    for (const auto& f : {Fall{std::nullopt, true}, Fall{100000, true}, Fall{99999, false},
                          Fall{60000, false}, Fall{0, false}}) {
        const fs::path ziel = basis / ("aus-" + std::to_string(f.hoechstens.value_or(1)));
        std::string grund;
        EXPECT_EQ(SEntpacker::entpacken(basis / "voll.zip", ziel, &grund, f.hoechstens), f.gut)
            << f.hoechstens.value_or(-1) << " " << grund;
        if (!f.gut) {
            EXPECT_TRUE(grund.starts_with("zu groß ausgepackt")) << grund;
        }
    }
}

} // namespace
