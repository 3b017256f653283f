#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class AudioSystem;

// The command-line audio-path self-test: takes one playing process's sound
// through a route with its own chain onto a "BlackHole…" output, measures for
// a few seconds, writes a short German report and ends the process with a
// status that tells the result: 0 sound went through, 1 no sound on the path,
// 2 no such device or process (or one whose sound a running Kalvero routes:
// the test would take it from that route), 3 the route did not start.
// On PipeWire the output is a null sink the test makes and removes itself;
// the test runs alone, beside a running Kalvero, never as a second one.
//
// Main thread, driven by the Qt event loop (the one-second waits leave the
// loop free). The route's peaks and block counter are read without locks.
class SoundSelbsttest {
public:
    struct Umgebung {
        AudioSystem* audio = nullptr;
        std::filesystem::path bericht;
        std::string version;
        // UID of the output to play into; empty: the first whose name
        // begins with "BlackHole".
        std::string geraet;
        // Ends the process with the status; tests may catch it instead.
        std::function<void(int)> ende;
        // Why the test failed, in the interface language (before `ende`).
        std::function<void(const std::string& text)> warum;
        int pauseMs = 1000;
    };

    // Against the user's PipeWire, with a null sink of its own as the
    // output; runs the event loop of the application that exists and
    // returns the status once the sink is gone again. Says why it failed on
    // the error output.
    static int laufen(std::int32_t pid);
    // Against a given audio system; `u.ende` is called exactly once.
    static void laufen(std::int32_t pid, Umgebung u);

    // A decimal 32-bit signed number (an optional sign, then digits only).
    static std::optional<std::int32_t> pidAus(std::string_view text);
    // The pid after the first "--selbsttest" argument, when it reads as one.
    static std::optional<std::int32_t> pidAusArgumenten(const std::vector<std::string>& argumente);
    // "pelinklang_selbsttest.txt" in $TMPDIR, or in /tmp without one.
    static std::filesystem::path berichtDatei();
    // The report's file content: lines joined by line feeds, none after the last.
    static std::string berichtText(const std::vector<std::string>& zeilen);
};
