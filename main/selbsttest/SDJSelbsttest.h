#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The DJ self-test: loads music files into the two play lists of the shared
// DJ player, lets the automatic DJ mix them and writes what it sees and a
// verdict to "kalvero-djtest.log" in the temp folder. Main thread only; it
// waits only by sleeping on the main loop, so the program runs on around it.
class SDJSelbsttest {
public:
    struct Umgebung {
        // A phone or meeting call runs; empty: never.
        std::function<bool()> anruf;
        // The program's ordinary end; empty: QCoreApplication::quit.
        std::function<void()> beenden;
        // The controller's spectrum of everything that plays; empty: silence.
        std::function<std::array<float, 16>()> spektrum;
        // The controller's call protection is armed; empty: never.
        std::function<bool()> anrufSchutz;
    };
    static void setzeUmgebung(Umgebung u);
    static const Umgebung& umgebung();

    // Starts the run with the arguments after "--djselbsttest" and returns at once.
    static void laufen(const std::vector<std::string>& argumente);
    static bool anrufLaeuft();
    static std::filesystem::path berichtDatei();
    // Keeps the listening sample's bytes at `ziel` (the show run's
    // KALVERO_DJ_BEHALTEN) and returns the report line: "HÖRPROBE
    // gespeichert: …" only when the file is in place.
    static std::string hoerprobeBehalten(const std::vector<std::uint8_t>& bytes,
                                         const std::filesystem::path& ziel);
};
