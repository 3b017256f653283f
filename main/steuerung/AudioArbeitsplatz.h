#pragma once

#include "main/steuerung/ProcArbeitsplatz.h"
#include "plattform/audio/AudioSystem.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

// Running programs as the audio server knows them: every process connected
// to it is a running program. The audio system keeps its client list from the
// server's events, so asking costs only the clients, never a walk over every
// process of the machine. A process is looked up in /proc (its cgroup, for
// the desktop id of its app scope) once, when its client first shows up (and
// again only when the client's properties change, as when the server learns
// its process after it connected), and forgotten when the client leaves.
// Main thread.
class AudioArbeitsplatz final : public SArbeitsplatz {
public:
    // wurzel and anwendungen as for ProcArbeitsplatz.
    explicit AudioArbeitsplatz(const AudioSystem& audio, std::filesystem::path wurzel = "/proc",
                               std::vector<std::filesystem::path> anwendungen = {});

    std::vector<Laufend> laufende() const override;
    std::optional<Laufend> fuerPid(std::int32_t pid) const override;
    std::optional<std::string> ort(const std::string& id) const override;

private:
    // Brings the known clients up to date with the audio system's.
    void abgleichen() const;

    const AudioSystem& audio_;
    ProcArbeitsplatz proc_;
    struct Bekannt {
        AudioKlient klient;             // as it was when it was read
        std::optional<Laufend> laufend; // none when nothing names it
    };
    // Per client (AudioKlient::schluessel).
    mutable std::map<std::uint64_t, Bekannt> klienten_;
};
