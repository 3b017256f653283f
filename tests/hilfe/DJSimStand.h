#pragma once

// A DJ player model on the real engine with the simulated audio system (one
// output device, the default) and the simulated output, a stepped clock and
// a defaults file in a folder of the test's own. Tests derive from it, set
// their conductor build and build the model from simUmgebung().

#include "main/djplayer/SoundDJPlayer.h"
#include "main/player/SPlayerAusgabe.h"
#include "main/player/SPlayerMischer.h"
#include "main/steuerung/SimZeitgeber.h"
#include "plattform/audio/SimAudioSystem.h"
#include "plattform/ausgabe/SimAusgabe.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/hilfe/QtTestHilfe.h"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace testhilfe {

struct DJSimStand {
    std::filesystem::path ordner;
    std::unique_ptr<VorgabenSpeicher> vorgaben;
    SimZeitgeber zeit;
    SimAudioSystem system{44100};
    SimAusgabe* sim = nullptr; // the output last opened
    int ausgabenGebaut = 0;
    std::unique_ptr<SoundDJPlayer> m;

    explicit DJSimStand(const std::string& name) {
        testApp();
        ordner = testOrdner(name);
        vorgaben = std::make_unique<VorgabenSpeicher>(ordner / "optionen.json");
        AudioGeraet g;
        g.uid = "lautsprecher";
        g.name = "Lautsprecher";
        g.ausgang = true;
        system.steckeEin(g);
        system.setzeStandard(AudioRichtung::ausgang, "lautsprecher");
    }
    // Derived stands reset the model first, while what it may call still lives.
    ~DJSimStand() {
        m.reset();
        SoundDJPlayer::setzeDirigentBau({});
        std::error_code f;
        std::filesystem::remove_all(ordner, f);
    }
    DJSimStand(const DJSimStand&) = delete;
    DJSimStand& operator=(const DJSimStand&) = delete;

    // The model's environment on this stage: its defaults, the stepped clock,
    // its cache and the simulated output; jobs go to the global thread pool.
    SoundDJPlayer::Umgebung simUmgebung() {
        SoundDJPlayer::Umgebung u;
        u.vorgaben = vorgaben.get();
        u.zeitgeber = &zeit;
        u.cacheOrdner = ordner / "cache";
        u.ausgabe = [this](std::shared_ptr<SPlayerMischer> mischer) {
            return std::make_unique<SPlayerAusgabe>(mischer, &system, [this] {
                ++ausgabenGebaut;
                auto s = std::make_unique<SimAusgabe>();
                sim = s.get();
                return s;
            });
        };
        return u;
    }
};

} // namespace testhilfe
