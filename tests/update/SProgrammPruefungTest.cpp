#include "main/update/SProgrammPruefung.h"

#include "ReleaseBau.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class ProgrammPruefung : public ::testing::Test {
protected:
    void SetUp() override {
        basis = fs::temp_directory_path() / ("pruefung-" + std::to_string(::getpid()));
        fs::remove_all(basis);
        fs::create_directories(basis);
    }
    void TearDown() override {
        fs::permissions(basis, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(basis);
    }
    fs::path basis;
    SKrypto::Schluesselpaar paar = SKrypto::ed25519Neu();
};

TEST_F(ProgrammPruefung, GepruefterOrdnerUndJedeVerletzung) {
    struct Fall {
        const char* was;
        std::function<void(const fs::path&)> aendern;
        std::string pub;
        std::int64_t build;
        bool gueltig;
    };
    const auto pub = release::pubText(paar);
    const Fall faelle[] = {
        {"gut", [](const fs::path&) {}, pub, 240, true},
        {"falscher Schlüssel", [](const fs::path&) {}, release::pubText(SKrypto::ed25519Neu()), 240, false},
        {"anderer Build", [](const fs::path&) {}, pub, 241, false},
        {"Datei verändert", [](const fs::path& o) { release::schreibe(o / "daten/klang.txt", "anders"); },
         pub, 240, false},
        {"Datei hinzugefügt", [](const fs::path& o) { release::schreibe(o / "daten/neu.txt", "x"); }, pub,
         240, false},
        {"Datei fehlt", [](const fs::path& o) { fs::remove(o / "daten/klang.txt"); }, pub, 240, false},
        {"Liste nach dem Signieren verändert",
         [](const fs::path& o) {
             auto l = release::lies(o / "inhalt.txt");
             l += std::string(64, '0') + "  daten/geist.txt\n";
             release::schreibe(o / "inhalt.txt", l);
         },
         pub, 240, false},
        {"Verweis im Ordner", [](const fs::path& o) { fs::create_symlink("/etc/passwd", o / "daten/p"); },
         pub, 240, false},
        {"Signatur fehlt", [](const fs::path& o) { fs::remove(o / "inhalt.sig"); }, pub, 240, false},
    };
    int i = 0;
    for (const auto& f : faelle) {
        const auto o = basis / ("p" + std::to_string(i++));
        release::programmOrdner(o, "2.4", 240, paar);
        f.aendern(o);
        EXPECT_EQ(SProgrammPruefung::pruefen(o, f.pub, f.build, "de.dorlek.kalvero"), f.gueltig) << f.was;
    }
}

TEST_F(ProgrammPruefung, KennungUndInfoMuessenPassen) {
    release::programmOrdner(basis / "fremd", "2.4", 240, paar, {}, {}, "org.example.anders");
    EXPECT_FALSE(
        SProgrammPruefung::pruefen(basis / "fremd", release::pubText(paar), 240, "de.dorlek.kalvero"));
    // A signed folder whose info.json is not what the program needs.
    release::programmOrdner(basis / "ohne", "2.4", 240, paar);
    release::schreibe(basis / "ohne/info.json", R"({"kennung":"de.dorlek.kalvero","build":240})");
    release::signiereOrdner(basis / "ohne", paar);
    EXPECT_FALSE(
        SProgrammPruefung::pruefen(basis / "ohne", release::pubText(paar), 240, "de.dorlek.kalvero"));
    const auto i = SProgrammPruefung::info(basis / "fremd");
    ASSERT_TRUE(i);
    EXPECT_EQ(i->version, "2.4");
    EXPECT_EQ(i->build, "240");
}

TEST_F(ProgrammPruefung, OrtUndVorigeVersion) {
    EXPECT_FALSE(SProgrammOrt::programmOrdner().empty());
    EXPECT_TRUE(fs::is_regular_file(SProgrammOrt::programmOrdner() / "UpdateKernTest"));
    const auto o = basis / "Kalvero";
    fs::create_directories(o);
    EXPECT_TRUE(SProgrammOrt::ersetzbar(o));
    if (::geteuid() != 0) {
        fs::permissions(basis, fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_FALSE(SProgrammOrt::ersetzbar(o)) << "the folder holding it is read-only";
        fs::permissions(basis, fs::perms::owner_write, fs::perm_options::add);
    }
    EXPECT_EQ(SProgrammOrt::helfer(o), o / "ressourcen/update_helfer.sh");
    EXPECT_FALSE(SProgrammOrt::vorigeDa(basis));
    release::programmOrdner(basis / "Programm-vorher", "2.3", 230, paar);
    EXPECT_TRUE(SProgrammOrt::vorigeDa(basis));
}

} // namespace
