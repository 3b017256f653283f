/*
 * Sets up what a panel widget needs: simulated audio with two outputs, a stepped clock, a list of
 * running programs, stored options and a started controller. The constructor wires these together,
 * runs the jobs that are due and puts raw pointers into u, which tests pass to widgets. A widget
 * must therefore be declared after the stand, so that it is destroyed first. Tests then add
 * programs with programm(), let time pass with laufe() and read results through s() and kette().
 */
#pragma once

// The panel against a controller on the simulated audio system with a
// stepped clock, options and view state in a temporary file.
#include "PanelTestHilfe.h"

#include "main/einstellungen/SoundOptionen.h"
#include "main/klang/SoundKette.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SPanelUmgebung.h"
#include "main/steuerung/SArbeitsplatz.h"
#include "main/steuerung/SimZeitgeber.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/SoundWeg.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/audio/SimAudioSystem.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Reports exactly the programs that programm() has entered in the list. An unknown pid gives
// nullopt, and so does the place of any program.
struct PanelPlatz final : SArbeitsplatz {
    std::vector<Laufend> liste;
    std::vector<Laufend> laufende() const override { return liste; }
    std::optional<Laufend> fuerPid(std::int32_t pid) const override {
        for (auto& l : liste)
            if (l.pid == pid) return l;
        return std::nullopt;
    }
    std::optional<std::string> ort(const std::string&) const override { return std::nullopt; }
};

struct PanelStand {
    SimAudioSystem sim{48000};
    SimZeitgeber zeit;
    PanelPlatz platz;
    std::filesystem::path datei;
    std::unique_ptr<VorgabenSpeicher> speicher;
    std::unique_ptr<SoundOptionen> optionen;
    std::unique_ptr<SPanelVorgaben> vorgaben;
    std::unique_ptr<VozurOrude> regie;
    SPanelUmgebung u;
    std::int32_t naechstePid = 2000;
    int gesichert = 0;

    explicit PanelStand(bool demo = false) {
        testApp();
        // The pid separates processes running at the same time, the counter separates stands
        // within one process.
        static int nummer = 0;
        datei = std::filesystem::temp_directory_path() /
                ("panel-vorgaben-" + std::to_string(::getpid()) + "-" + std::to_string(++nummer) + ".json");
        std::filesystem::remove(datei);
        speicher = std::make_unique<VorgabenSpeicher>(datei);
        optionen = std::make_unique<SoundOptionen>(*speicher);
        vorgaben = std::make_unique<SPanelVorgaben>(*speicher);
        // Callbacks from the audio system are queued on the clock with no delay. They run when the
        // clock is worked off, not inside the call that caused them.
        sim.setzeZusteller([this](std::function<void()> f) { zeit.spaeter(0, std::move(f)); });
        sim.steckeEin({0, "lautsprecher", "Lautsprecher", true, false, "Eingebaut", 48000, 2});
        sim.steckeEin({0, "boxen", "Studio Boxen", true, false, "USB", 48000, 2});
        VozurOrude::Umgebung w;
        w.audio = &sim;
        w.zeit = &zeit;
        w.arbeitsplatz = &platz;
        w.demo = demo;
        w.eigenePid = 1;
        // The controller starts without a saved state, and saving only counts. Its settings never
        // reach the file.
        w.ablage.laden = [] { return VozurOrude::Ablage::Geladen{std::nullopt, {}}; };
        w.ablage.sichern = [this](const VozurOrude::Speicher&) { ++gesichert; };
        regie = std::make_unique<VozurOrude>(std::move(w));
        regie->starten();
        zeit.abarbeiten();
        u.regie = regie.get();
        u.optionen = optionen.get();
        u.vorgaben = vorgaben.get();
    }
    ~PanelStand() {
        // The controller holds pointers to sim, zeit and platz, so it goes first, while they still
        // exist.
        regie.reset();
        std::filesystem::remove(datei);
    }

    // A program that plays a sine on the default output.
    std::uint32_t programm(const std::string& id, const std::string& name = "") {
        const auto pid = naechstePid++;
        // The program is listed before its process starts, so a lookup by pid during the start
        // finds it.
        platz.liste.push_back({pid, id, name.empty() ? id : name, SArbeitsplatz::Art::regulaer});
        SimSignal ton;
        ton.pegel = 0.5f;
        return sim.starteProzess({pid, id, name, ton, true, false, ""});
    }
    // Time passes: the audio system plays and the clock runs.
    void laufe(double sekunden) {
        // Each pass is 0.1 s: 4800 frames at 48000 per second. Ten times 0.1 adds up to slightly
        // less than 1.0, and without the 1e-9 laufe(1.0) would make an eleventh pass.
        for (double t = 0; t < sekunden - 1e-9; t += 0.1) {
            sim.schritt(4800);
            zeit.vorwaerts(0.1);
        }
    }
    SEinstellung s(const std::string& id) const { return regie->einstellung(id); }
    // The setting the program's route chain works with, or none without a route.
    std::optional<SEinstellung> kette(const std::string& id) const {
        const SoundWeg* w = regie->weg(id);
        if (!w) return std::nullopt;
        return w->kette().plan();
    }
};
