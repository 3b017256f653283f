// Reports in a folder others may write to: what another user left at a
// report's name is never followed, written to or emptied.
#include "plattform/vorgaben/AtomareDatei.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// The temporary stream lives until the end of the whole expression, so its buffer is valid while
// the string is built. A file that cannot be opened gives an empty string.
std::string lies(const fs::path& p) {
    return std::string(std::istreambuf_iterator<char>(std::ifstream(p, std::ios::binary).rdbuf()), {});
}

fs::path ordner() {
    const char* tmp = std::getenv("TMPDIR");
    // The process number keeps runs at the same time apart, and what an earlier run with the same
    // number left is removed first.
    const auto o = fs::path(tmp && *tmp ? tmp : "/tmp") / ("bericht-" + std::to_string(::getpid()));
    fs::remove_all(o);
    fs::create_directories(o);
    return o;
}

} // namespace

TEST(BerichtOeffnen, NurEigeneRegulaereDateienOhneVerweis) {
    const auto o = ordner();
    const auto fremd = o / "fremd.txt";
    struct Fall {
        const char* was;
        std::function<void(const fs::path&)> vorher; // what lies at the name
        bool anhaengen;
        bool geoeffnet;
        // Compared only when the report was opened; the refused rows leave it empty.
        std::string danach; // the report's content after writing "neu"
    };
    // Without appending, a missing report is created and an own one emptied. Appending needs a
    // report that is already there, so a missing one is refused. Links are refused both ways.
    const std::vector<Fall> faelle = {
        {"neu", [](const fs::path&) {}, false, true, "neu"},
        {"alter eigener Bericht wird geleert", [](const fs::path& p) { std::ofstream(p) << "alt"; }, false,
         true, "neu"},
        {"eigener Bericht wird ergänzt", [](const fs::path& p) { std::ofstream(p) << "alt"; }, true, true,
         "altneu"},
        {"fehlt beim Ergänzen", [](const fs::path&) {}, true, false, ""},
        {"Verweis", [&](const fs::path& p) { fs::create_symlink(fremd, p); }, false, false, ""},
        {"Verweis beim Ergänzen", [&](const fs::path& p) { fs::create_symlink(fremd, p); }, true, false, ""},
        {"Ordner", [](const fs::path& p) { fs::create_directory(p); }, false, false, ""},
        {"Rohr", [](const fs::path& p) { ::mkfifo(p.c_str(), 0666); }, false, false, ""},
    };
    int i = 0;
    for (const auto& f : faelle) {
        // Written anew for each row, so that every row starts with the same content behind the
        // link.
        std::ofstream(fremd) << "gehört jemand anderem";
        // Each row gets a new name, because creating a link, a folder or a pipe fails where
        // something already exists.
        const auto bericht = o / ("bericht-" + std::to_string(i++) + ".txt");
        f.vorher(bericht);
        const int fd = berichtOeffnen(bericht, f.anhaengen);
        EXPECT_EQ(fd >= 0, f.geoeffnet) << f.was;
        if (fd >= 0) {
            ASSERT_EQ(::write(fd, "neu", 3), 3);
            struct stat st {};
            ASSERT_EQ(::fstat(fd, &st), 0);
            // The reports made by ofstream get their rights from the umask, for example 0644 with
            // 022. Finding 0600 on them too shows that opening narrows the rights of an existing
            // report.
            EXPECT_EQ(st.st_mode & 0777, 0600u) << f.was;
            ::close(fd);
            EXPECT_EQ(lies(bericht), f.danach) << f.was;
        }
        // Checked after every row: a followed link would show here as changed or emptied text even
        // if the open had been reported as refused.
        EXPECT_EQ(lies(fremd), "gehört jemand anderem") << f.was;
    }
    // Another user's file at the name: neither written nor emptied.
    if (::geteuid() == 0) {
        const auto bericht = o / "von-nobody.txt";
        std::ofstream(bericht) << "nobody";
        // Only root may give a file away, hence the test of the effective user above. Root could
        // also open this file whatever its rights are, so the refusal has to come from looking at
        // the owner.
        ASSERT_EQ(::chown(bericht.c_str(), 65534, 65534), 0);
        EXPECT_EQ(berichtOeffnen(bericht, false), -1);
        EXPECT_EQ(berichtOeffnen(bericht, true), -1);
        EXPECT_EQ(lies(bericht), "nobody");
    }
    fs::remove_all(o);
}
