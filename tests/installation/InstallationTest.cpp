#include "main/sampler/SSprache.h"
#include "main/update/SProgrammPruefung.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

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

    const auto helfer = SProgrammOrt::helfer(programm);
    struct stat st {};
    ASSERT_EQ(::stat(helfer.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);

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
