#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The DJ self-test: loads music files into the two play lists of the shared
// DJ player, lets the automatic DJ mix them and writes what it sees and a
// verdict to "kalvero-djtest.log" in the temp folder. Main thread only; it
// waits only through single-shot timers, so the program runs on around it.
class SDJSelbsttest {
public:
    struct Umgebung {
        // A phone or meeting call runs; empty: never.
        std::function<bool()> anruf;
        // The program's ordinary end; empty: QCoreApplication::quit.
        std::function<void()> beenden;
    };
    static void setzeUmgebung(Umgebung u);

    // Starts the run with the arguments after "--djselbsttest" and returns at once.
    static void laufen(const std::vector<std::string>& argumente);
    static bool anrufLaeuft();
    static std::filesystem::path berichtDatei();
};
