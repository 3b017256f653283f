#pragma once

// A DJ player model on the headless PipeWire: the real audio system answers
// the output's device queries, the mixer plays through a PipeWire stream,
// the clock is stepped by the test and the defaults and recordings live in a
// folder of the test's own. Background jobs run at once. The caller checks
// `system` is connected before it relies on the graph. A test may give the
// output streams its own maker (one that wraps the PipeWire stream).

#include "main/djplayer/SoundDJPlayer.h"
#include "main/player/SPlayerAusgabe.h"
#include "main/player/SPlayerMischer.h"
#include "main/steuerung/SimZeitgeber.h"
#include "plattform/audio/PipeWireAudioSystem.h"
#include "plattform/ausgabe/PipeWireAusgabe.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

namespace testhilfe {

struct DJPipeWireStand {
    PipeWireAudioSystem system;
    std::filesystem::path ordner;
    std::unique_ptr<VorgabenSpeicher> vorgaben;
    SimZeitgeber zeit;
    std::unique_ptr<SoundDJPlayer> m;

    explicit DJPipeWireStand(const std::string& name, SPlayerAusgabe::StromBau bau = strom) {
        ordner = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(ordner);
        std::filesystem::create_directories(ordner);
        vorgaben = std::make_unique<VorgabenSpeicher>(ordner / "optionen.json");
        SPlayerAusgabe::setzeUmgebung(&system, bau);
        SoundDJPlayer::Umgebung u;
        u.vorgaben = vorgaben.get();
        u.zeitgeber = &zeit;
        u.demo = false;
        u.cacheOrdner = ordner / "cache";
        u.ausgabe = [this, bau](std::shared_ptr<SPlayerMischer> mischer) {
            return std::make_unique<SPlayerAusgabe>(mischer, &system, bau);
        };
        u.aufnahmeOrdner = [this] { return (ordner / "Mitschnitte").string(); };
        u.hintergrund = [](std::function<void()> job) { job(); };
        m = std::make_unique<SoundDJPlayer>(u);
    }
    ~DJPipeWireStand() {
        m.reset();
        SPlayerAusgabe::setzeUmgebung(nullptr, {});
        std::error_code f;
        std::filesystem::remove_all(ordner, f);
    }
    DJPipeWireStand(const DJPipeWireStand&) = delete;
    DJPipeWireStand& operator=(const DJPipeWireStand&) = delete;

    // The player's audience stream.
    static std::unique_ptr<AudioAusgabe> strom() {
        return std::make_unique<PipeWireAusgabe>("Kalvero DJ-Player");
    }
};

} // namespace testhilfe
