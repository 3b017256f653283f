// The show run's listening sample: kept only as a whole file at the chosen
// name, never in place of a folder or through a link, and the report line
// says so only when it is in place.
#include "main/selbsttest/SDJSelbsttest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that can't be opened gives an empty string, so a
// missing file fails the comparisons below instead of throwing.
std::string lies(const fs::path& p) {
    return std::string(std::istreambuf_iterator<char>(std::ifstream(p, std::ios::binary).rdbuf()), {});
}

} // namespace

TEST(SDJSelbsttestHoerprobe, NurAlsGanzeDateiUndNurDannGemeldet) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. The process id keeps test processes running side by side
    // out of each other's folder.
    const auto o = fs::path(tmp && *tmp ? tmp : "/tmp") / ("hoerprobe-" + std::to_string(::getpid()));
    fs::remove_all(o);
    fs::create_directories(o);
    const std::vector<std::uint8_t> probe{'R', 'I', 'F', 'F', 1, 2, 3};
    // Serves three cases: target of the link, the plain file standing where a parent folder would
    // be, and witness that nothing wrote through either.
    const auto fremd = o / "fremd.txt";
    struct Fall {
        const char* was;
        fs::path ziel;
        // Puts in place what the target path holds before the save; it is called with `ziel`.
        std::function<void(const fs::path&)> vorher;
        bool gespeichert;
        std::string zeile;
    };
    const std::vector<Fall> faelle = {
        {"neu", o / "probe.wav", [](const fs::path&) {}, true,
         "HÖRPROBE gespeichert: " + (o / "probe.wav").string()},
        {"ersetzt eine ältere", o / "alt.wav", [](const fs::path& p) { std::ofstream(p) << "alt"; }, true,
         "HÖRPROBE gespeichert: " + (o / "alt.wav").string()},
        {"Verweis wird ersetzt, nicht verfolgt", o / "verweis.wav",
         [&](const fs::path& p) { fs::create_symlink(fremd, p); }, true,
         "HÖRPROBE gespeichert: " + (o / "verweis.wav").string()},
        {"Ordner", o / "ordner",
         [](const fs::path& p) { std::ofstream((fs::create_directory(p), p / "drin")) << "x"; }, false,
         "HÖRPROBE nicht gespeichert: " + (o / "ordner").string() + " ist ein Ordner"},
        {"unter einer Datei", o / "fremd.txt" / "x.wav", [](const fs::path&) {}, false,
         "HÖRPROBE nicht gespeichert: " + (o / "fremd.txt" / "x.wav").string()},
    };
    for (const auto& f : faelle) {
        // Rewritten for each case, so a change found after the call comes from that case alone.
        std::ofstream(fremd) << "bleibt";
        f.vorher(f.ziel);
        EXPECT_EQ(SDJSelbsttest::hoerprobeBehalten(probe, f.ziel), f.zeile) << f.was;
        if (f.gespeichert) {
            // Needed beside the content check, because reading follows links: a sample written
            // through the link would compare equal too.
            EXPECT_FALSE(fs::is_symlink(f.ziel)) << f.was;
            EXPECT_EQ(lies(f.ziel), std::string(probe.begin(), probe.end())) << f.was;
        }
        EXPECT_EQ(lies(fremd), "bleibt") << f.was;
    }
    // The folder and what it holds are untouched.
    EXPECT_EQ(lies(o / "ordner" / "drin"), "x");
    // Reached even after failed checks, since EXPECT does not end the test.
    fs::remove_all(o);
}
