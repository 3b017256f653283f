#pragma once

// The conductor on the real DJ player model: the engine renders through the
// simulated output, the model's clock is stepped, loads and analyses run at
// once on synthesised click tracks.

#include "main/autodj/SDJDirigent.h"
#include "main/autodj/SDJDirigentAnbindung.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/einstellungen/SoundSprache.h"
#include "plattform/audiodatei/AudioDatei.h"
#include "plattform/ausgabe/SimAusgabe.h"
#include "tests/hilfe/DJSimStand.h"
#include "tests/hilfe/QtTestHilfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace autodjtest {

namespace fs = std::filesystem;

// How a click track sounds: a decaying tone burst of `hz`, silent after
// `musik` seconds when that is shorter than the track.
struct Klang {
    double hz = 60;
    double abfall = 30;
    double musik = 1e9;
};

struct DirigentBuehne : testhilfe::DJSimStand {
    // Builds the conductor for the model; none: the program's own.
    using Bau = std::function<std::unique_ptr<SDJDirigent>(SoundDJPlayer&)>;

    SDJDirigent* d = nullptr;
    std::vector<float> aus; // the player's output, left channel

    // ladeVerzug: player seconds a background job (a load, an analysis)
    // takes; 0 runs it at once.
    explicit DirigentBuehne(const std::string& name, Bau bau = {}, double ladeVerzug = 0)
        : DJSimStand("autodj-" + name) {
        SoundSprache::setzeAktuell("de");
        SoundDJPlayer::setzeDirigentBau([this, bau = std::move(bau)](SoundDJPlayer& modell) {
            auto dirigent = bau ? bau(modell) : SDJDirigentAnbindung::dirigentFuer(modell);
            d = dirigent.get();
            return dirigent;
        });
        SoundDJPlayer::Umgebung u = simUmgebung();
        u.demo = false;
        u.hintergrund = [this, ladeVerzug](std::function<void()> job) {
            if (ladeVerzug > 0)
                zeit.spaeter(ladeVerzug, std::move(job));
            else
                job();
        };
        m = std::make_unique<SoundDJPlayer>(u);
    }
    ~DirigentBuehne() { m.reset(); }

    void ruhen() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    // One clock step of 50 ms with the audio of that step rendered.
    void schritt() {
        if (sim) {
            std::vector<float> l(2205), r(2205);
            sim->rechnen(l.data(), r.data(), 2205);
            aus.insert(aus.end(), l.begin(), l.end());
        }
        zeit.vorwaerts(0.05);
        ruhen();
    }
    // Steps until the condition holds; false after `sekunden` of player time.
    bool bis(const std::function<bool()>& bedingung, double sekunden) {
        for (int i = 0; i < static_cast<int>(sekunden * 20); ++i) {
            if (bedingung()) return true;
            schritt();
        }
        return bedingung();
    }

    // A click track: a tone burst on every beat, louder on the downbeat.
    fs::path klicks(const std::string& name, double sekunden, double bpm, Klang k = {}) {
        AudioPuffer p;
        p.rate = 44100;
        p.kanaele = 2;
        const auto n = static_cast<std::size_t>(sekunden * 44100);
        p.proben.assign(n * 2, 0.0f);
        const double periode = 44100 * 60 / bpm;
        const double klickEnde = std::min(static_cast<double>(n), k.musik * 44100);
        for (int schlag = 0; schlag * periode < klickEnde; ++schlag) {
            const auto start = static_cast<std::size_t>(std::llround(schlag * periode));
            const float laut = schlag % 4 == 0 ? 0.9f : 0.6f;
            for (std::size_t i = 0; i < 6000 && start + i < n; ++i) {
                const double t = static_cast<double>(i) / 44100;
                const float v = laut * static_cast<float>(std::exp(-t * k.abfall) *
                                                          std::sin(2 * std::numbers::pi * k.hz * t));
                p.proben[2 * (start + i)] = v;
                p.proben[2 * (start + i) + 1] = v;
            }
        }
        return wav(name, p);
    }
    // Writes a buffer as a track in the stage's folder.
    fs::path wav(const std::string& name, const AudioPuffer& p) {
        const fs::path ziel = ordner / name;
        EXPECT_TRUE(AudioDatei::schreibenWav(ziel.string(), p, AudioDatei::Format::pcm16));
        return ziel;
    }
};

} // namespace autodjtest
