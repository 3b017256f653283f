#pragma once

// A DJ player model on the real engine with the simulated audio system and
// output, a stepped clock and its own defaults file, for the views bound to
// the model. The simulated system also answers the output's device queries.

#include "main/djplayer/SoundDJPlayer.h"
#include "main/player/SPlayerAusgabe.h"
#include "main/player/SPlayerMischer.h"
#include "main/steuerung/SimZeitgeber.h"
#include "plattform/audio/SimAudioSystem.h"
#include "plattform/ausgabe/SimAusgabe.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <QCoreApplication>
#include <QDir>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace djtest {

struct ModellStand {
    std::filesystem::path ordner;
    std::unique_ptr<VorgabenSpeicher> vorgaben;
    SimZeitgeber zeit;
    SimAudioSystem system{44100};
    SimAusgabe* sim = nullptr;
    // Every output stream opened from now on fails to start with this reason.
    std::optional<std::string> startFehler;
    std::unique_ptr<SoundDJPlayer> m;

    explicit ModellStand(const std::string& name, bool demo = false) {
        ordner =
            std::filesystem::temp_directory_path() / ("djwidgets-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(ordner);
        std::filesystem::create_directories(ordner);
        vorgaben = std::make_unique<VorgabenSpeicher>(ordner / "optionen.json");
        // The device queries of the output type go to this system.
        SPlayerAusgabe::setzeUmgebung(&system, [] { return std::make_unique<SimAusgabe>(); });
        SoundDJPlayer::Umgebung u;
        u.vorgaben = vorgaben.get();
        u.zeitgeber = &zeit;
        u.demo = demo;
        u.cacheOrdner = ordner / "cache";
        u.ausgabe = [this](std::shared_ptr<SPlayerMischer> mischer) {
            return std::make_unique<SPlayerAusgabe>(mischer, &system, [this] {
                auto s = std::make_unique<SimAusgabe>();
                s->setzeStartFehler(startFehler);
                sim = s.get();
                return s;
            });
        };
        u.hintergrund = [](std::function<void()> job) { job(); };
        m = std::make_unique<SoundDJPlayer>(u);
    }
    ~ModellStand() {
        m.reset();
        SPlayerAusgabe::setzeUmgebung(nullptr, {});
        std::error_code f;
        std::filesystem::remove_all(ordner, f);
    }

    void geraet(const std::string& uid, const std::string& name) {
        AudioGeraet g;
        g.uid = uid;
        g.name = name;
        g.ausgang = true;
        system.steckeEin(g);
    }
    void standard(const std::string& uid) { system.setzeStandard(AudioRichtung::ausgang, uid); }

    void ruhen() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    void schritt(int n = 1) {
        for (int i = 0; i < n; ++i) {
            zeit.vorwaerts(0.05);
            ruhen();
        }
    }
};

} // namespace djtest
