#pragma once

// A DJ player model on the real engine with the simulated output, a stepped
// clock and its own defaults file, for the model's tests.

#include "main/djplayer/SoundDJPlayer.h"
#include "main/ki/SKIKonfig.h"
#include "main/ki/SPlayerStems.h"
#include "main/player/SPlayerAusgabe.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "main/player/SPlayerWarteschlange.h"
#include "main/steuerung/SimZeitgeber.h"
#include "plattform/audio/SimAudioSystem.h"
#include "plattform/audiodatei/AudioDatei.h"
#include "plattform/ausgabe/SimAusgabe.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/hilfe/DJSimStand.h"
#include "tests/hilfe/QtTestHilfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace djtest {

namespace fs = std::filesystem;

// A conductor that records what the model asks of it.
struct Dirigent final : SDJDirigentBasis {
    std::vector<bool> ki;
    std::vector<double> eifer;
    std::vector<int> freie;
    int ticks = 0;
    int gewechselt = 0;
    bool sperre[2] = {false, false};
    bool einwurf = false; // a vocal drop-in of the automatic DJ runs
    std::optional<PlanKurz> plan;
    std::string text;
    std::vector<std::string> gespielte; // files the set has played

    void kiAenderung(bool an) override { ki.push_back(an); }
    void setzeEifer(double e) override { eifer.push_back(e); }
    bool showAbbrechen() override { return false; }
    bool einwurfAktiv() const override { return einwurf; }
    void zwischenspieleAbbrechen() override {}
    void tick() override { ++ticks; }
    const std::string& planText() const override { return text; }
    std::optional<PlanKurz> planKurz() const override { return plan; }
    void freiesDeck(int d) override { freie.push_back(d); }
    bool laedt(int d) const override { return sperre[d]; }
    void ladeSperre(int d, bool an) override { sperre[d] = an; }
    void titelGewechselt() override { ++gewechselt; }
    bool gespielt(const std::string& url) const override {
        return std::find(gespielte.begin(), gespielte.end(), url) != gespielte.end();
    }
};

struct Aufbau : testhilfe::DJSimStand {
    int jobs = 0;
    bool demo = false;
    Dirigent* dirigent = nullptr;
    // Changes to the model's environment before it is built.
    std::function<void(SoundDJPlayer::Umgebung&)> umgebung;
    SDJMusikApp* musikApp = nullptr; // the music player's remote control; none: the shared one

    explicit Aufbau(const std::string& name, bool demoModus = false)
        : DJSimStand("djplayer-" + name), demo(demoModus) {}
    ~Aufbau() { m.reset(); }

    SoundDJPlayer& baue() {
        m.reset();
        SoundDJPlayer::setzeDirigentBau([this](SoundDJPlayer&) {
            auto d = std::make_unique<Dirigent>();
            dirigent = d.get();
            return d;
        });
        SoundDJPlayer::Umgebung u = simUmgebung();
        u.demo = demo;
        u.musikApp = musikApp;
        // Jobs run at once on this thread; their results still come back as
        // queued calls, which ruhen() delivers.
        u.hintergrund = [this](std::function<void()> job) {
            ++jobs;
            job();
        };
        if (umgebung) umgebung(u);
        m = std::make_unique<SoundDJPlayer>(u);
        return *m;
    }

    // Delivers queued results (repeatedly: one result may start the next job).
    void ruhen() {
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
    }
    // One clock step of 50 ms (runs the model's tick when it runs).
    void schritt(int n = 1) {
        for (int i = 0; i < n; ++i) {
            zeit.vorwaerts(0.05);
            ruhen();
        }
    }
    // Renders seconds of the player's output (the output must run).
    void rechnen(double sekunden) {
        ASSERT_NE(sim, nullptr);
        const int n = int(sekunden * 44100);
        std::vector<float> l(static_cast<std::size_t>(n)), r(static_cast<std::size_t>(n));
        ASSERT_TRUE(sim->rechnen(l.data(), r.data(), n));
    }

    // A stereo WAV with a sine tone.
    fs::path wav(const std::string& name, double sekunden = 4, double hz = 440) {
        AudioPuffer p;
        p.rate = 44100;
        p.kanaele = 2;
        const std::size_t n = std::size_t(sekunden * 44100);
        p.proben.resize(n * 2);
        for (std::size_t i = 0; i < n; ++i) {
            const float v = 0.3f * float(std::sin(2 * std::numbers::pi * hz * double(i) / 44100.0));
            p.proben[2 * i] = v;
            p.proben[2 * i + 1] = v;
        }
        const fs::path ziel = ordner / name;
        fs::create_directories(ziel.parent_path());
        EXPECT_TRUE(AudioDatei::schreibenWav(ziel.string(), p, AudioDatei::Format::pcm16));
        return ziel;
    }

    std::vector<std::string> namen(int seite) const {
        std::vector<std::string> n;
        for (const auto& e : m->listen()[std::size_t(seite)])
            n.push_back(e.url.filename().string());
        return n;
    }
};

// A track in memory, silent, with a beat grid.
inline std::shared_ptr<SPlayerTitel> rasterTitel(double sekunden, double bpm, double anker = 0,
                                                 const char* pfad = "/musik/raster.wav") {
    auto t = std::make_shared<SPlayerTitel>(std::int64_t(sekunden * 44100));
    t->bpm = bpm;
    t->periode = 44100.0 * 60.0 / bpm;
    t->anker = anker;
    t->sicherheit = 1.0f;
    t->url = pfad;
    t->name = std::filesystem::path(pfad).stem().string();
    t->musikEnde = t->frames;
    return t;
}

// The separation model counts as installed while one lives; the decks'
// current tracks get their stems as the stem service would attach them.
struct MitStems {
    SoundDJPlayer& m;
    explicit MitStems(SoundDJPlayer& modell) : m(modell) {
        SKIKonfig::setzeModellURL(std::filesystem::path("/nirgends/modell"));
        for (int d = 0; d < 2; ++d) {
            const auto t = m.mischer().deck(d).aktuellerTitel();
            m.mischer().deck(d).setzeStems(std::make_shared<SPlayerStems>(t->frames));
        }
        m.stemsBereit = {true, true};
    }
    ~MitStems() { SKIKonfig::setzeModellURL(std::nullopt); }
    MitStems(const MitStems&) = delete;
    MitStems& operator=(const MitStems&) = delete;
    std::array<float, 4> motor(int d) const { return m.mischer().deck(d).stemGains(); }
};

} // namespace djtest
