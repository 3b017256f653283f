#pragma once

#include <filesystem>

// The program's folders on Linux, computed anew on every call (nothing is
// cached or created here).
struct SPfade {
    // $KALVERO_DATEN when set (taken as it is), else $XDG_DATA_HOME/Kalvero
    // (~/.local/share/Kalvero).
    static std::filesystem::path daten();
    static std::filesystem::path sicherungen();       // daten / "Sicherungen"
    static std::filesystem::path programmSicherung(); // daten / "Programm-Sicherung"
    static std::filesystem::path updateMarker();      // daten / "update_ok.txt"

    // Where reports of the self-tests and probes go: $TMPDIR when set, else
    // "/tmp". Open files there without following links.
    static std::filesystem::path temp();

    // The folder of the running program (/proc/self/exe, links resolved).
    // An installed program keeps everything it carries beside itself there:
    // info.json, ressourcen/, Sprueche/, Klaenge/ (see the install rules).
    // Empty when the link cannot be read.
    static std::filesystem::path programmOrdner();

    // The user's home folder ($HOME, else the password database; only an
    // absolute path counts, else "/tmp").
    static std::filesystem::path heim();
    // An XDG base folder: the variable when it holds an absolute path, else
    // the home folder followed by the given fallback (".local/share" …).
    static std::filesystem::path xdg(const char* variable, const char* ersatz);
};
