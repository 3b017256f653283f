#include "main/sampler/SSprache.h"
#include "main/update/SProgrammPruefung.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

fs::path tempOrdner() {
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp && *tmp ? tmp : "/tmp");
}

std::string text(const fs::path& datei) {
    std::ifstream ein(datei);
    return {std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
}

// CMake wraps its messages: every run of blanks and line breaks as one blank.
std::string einzeilig(const std::string& s) {
    std::string r;
    for (char c : s) {
        const bool leer = c == ' ' || c == '\n' || c == '\t';
        if (!leer)
            r += c;
        else if (!r.empty() && r.back() != ' ')
            r += ' ';
    }
    return r;
}

std::size_t anzahl(const fs::path& ordner) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(ordner))
        if (e.is_regular_file() && e.path().filename().string().front() != '.') ++n;
    return n;
}

} // namespace

// Installs the build into a fresh prefix and checks the program folder that
// the updater and the installer replace as one piece.
TEST(Installation, EinProgrammOrdnerMitAllemWasErTraegt) {
    const char* tmp = std::getenv("TMPDIR");
    const fs::path prefix = fs::path(tmp && *tmp ? tmp : "/tmp") / "kalvero-installation";
    fs::remove_all(prefix);
    const std::string befehl = "cmake --install '" + std::string(KALVERO_BAUORDNER) + "' --prefix '" +
                               prefix.string() + "' > '" + (prefix.string() + ".log") + "' 2>&1";
    ASSERT_EQ(std::system(befehl.c_str()), 0) << "see " << prefix.string() << ".log";

    const fs::path programm = prefix / "lib" / "kalvero";
    EXPECT_TRUE(fs::is_regular_file(programm / "kalvero"));
    // The command on the search path is a relative link into the folder, so
    // the whole prefix can move.
    ASSERT_TRUE(fs::is_symlink(prefix / "bin" / "kalvero"));
    EXPECT_TRUE(fs::read_symlink(prefix / "bin" / "kalvero").is_relative());
    EXPECT_TRUE(fs::equivalent(prefix / "bin" / "kalvero", programm / "kalvero"));

    const auto info = SProgrammPruefung::info(programm);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->kennung, "de.dorlek.kalvero");
    EXPECT_FALSE(info->version.empty());

    // The helper and its step that checks and swaps, both runnable.
    for (const auto& teil : {SProgrammOrt::helfer(programm), SProgrammOrt::tauschWerkzeug(programm)}) {
        struct stat st {};
        ASSERT_EQ(::stat(teil.c_str(), &st), 0) << teil;
        EXPECT_NE(st.st_mode & S_IXUSR, 0u) << teil;
    }

    // Every phrase made in the build tree travels with the program.
    const fs::path gebaut = fs::path(KALVERO_BAUORDNER) / "Sprueche";
    ASSERT_TRUE(fs::is_directory(programm / "Sprueche"));
    EXPECT_EQ(anzahl(programm / "Sprueche"), anzahl(gebaut));
    EXPECT_GT(anzahl(programm / "Sprueche"), 0u);

    EXPECT_TRUE(fs::is_regular_file(prefix / "share" / "applications" / "kalvero.desktop"));
    // The icon the entry names.
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/icons/hicolor/scalable/apps/kalvero.svg"));
    fs::remove_all(prefix);
}

// A plain install needs only what the program's own build makes (not the
// installer), and copies nothing while any of it is missing. The build tree
// is a fresh configure of this source whose outputs are stand-ins.
TEST(Installation, KopiertNurEinenVollstaendigenBau) {
    const fs::path wurzel = tempOrdner() / "kalvero-installation-bau";
    fs::remove_all(wurzel);
    const fs::path bau = wurzel / "bau";
    const std::string konfigurieren =
        std::string("cmake -S '") + KALVERO_QUELLORDNER + "' -B '" + bau.string() + "' -G '" +
        KALVERO_GENERATOR + "' -DCMAKE_C_COMPILER='" + KALVERO_C + "' -DCMAKE_CXX_COMPILER='" + KALVERO_CXX +
        "' -DCMAKE_BUILD_TYPE=Release -DKALVERO_TESTS=OFF -DKALVERO_BENCH=OFF > '" +
        (wurzel / "konfiguration.log").string() + "' 2>&1";
    fs::create_directories(wurzel);
    ASSERT_EQ(std::system(konfigurieren.c_str()), 0) << "see " << (wurzel / "konfiguration.log").string();

    const fs::path programm = bau / "main" / "app" / "kalvero";
    const fs::path tausch = bau / "main" / "update" / "kalvero-tausch";
    const fs::path sprueche = bau / "Sprueche";
    struct Fall {
        const char* name;
        bool programm, sprueche;
    };
    const Fall faelle[] = {
        {"nothing built", false, false},
        {"phrases missing", true, false},
        {"program missing", false, true},
        {"all built", true, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const fs::path prefix = wurzel / "prefix";
        fs::remove_all(prefix);
        fs::remove(programm);
        fs::remove(tausch);
        fs::remove_all(sprueche);
        if (f.programm) {
            std::ofstream(programm) << "#!/bin/sh\n";
            std::ofstream(tausch) << "#!/bin/sh\n";
        }
        if (f.sprueche) {
            fs::create_directories(sprueche);
            std::ofstream(sprueche / ".vollstaendig");
            std::ofstream(sprueche / "a.ogg") << "a";
        }
        const fs::path log = wurzel / "installation.log";
        const std::string befehl = "cmake --install '" + bau.string() + "' --prefix '" + prefix.string() +
                                   "' > '" + log.string() + "' 2>&1";
        const int status = std::system(befehl.c_str());
        if (f.programm && f.sprueche) {
            ASSERT_EQ(status, 0) << text(log);
            EXPECT_TRUE(fs::is_regular_file(prefix / "lib/kalvero/kalvero"));
            EXPECT_TRUE(fs::is_regular_file(prefix / "lib/kalvero/ressourcen/kalvero-tausch"));
            EXPECT_TRUE(fs::is_regular_file(prefix / "lib/kalvero/Sprueche/a.ogg"));
            EXPECT_TRUE(fs::is_symlink(prefix / "bin/kalvero"));
            EXPECT_TRUE(fs::is_regular_file(prefix / "share/applications/kalvero.desktop"));
            EXPECT_TRUE(fs::is_regular_file(prefix / "share/icons/hicolor/scalable/apps/kalvero.svg"));
            EXPECT_FALSE(fs::exists(prefix / "bin/kalvero-installer"));
        } else {
            EXPECT_NE(status, 0);
            EXPECT_FALSE(fs::exists(prefix)) << "copied before failing";
            const std::string fehlt = (f.programm ? sprueche / ".vollstaendig" : programm).string();
            EXPECT_NE(einzeilig(text(log)).find(fehlt + " is missing"), std::string::npos) << text(log);
        }
    }
    fs::remove_all(wurzel);
}
