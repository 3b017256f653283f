/*
 * Lets tests run the controller without real devices or waiting. A test sets up devices and stored
 * settings, calls `baue` to create the controller and drain the work already due, then starts
 * programs and lets time pass with `laufe`. The controller works through pointers to the fixture's
 * members and lambdas that capture the fixture, so it must not outlive them. Queued work runs only
 * when the clock is driven, so a change to the simulation shows its effect after the next step.
 */
#pragma once

// A controller on the simulated audio system with a stepped clock, a fake
// desktop, settings kept in memory and the event log collected.
#include "main/klang/SoundKette.h"
#include "main/steuerung/SArbeitsplatz.h"
#include "main/steuerung/SSchlafQuelle.h"
#include "main/steuerung/SimZeitgeber.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/SoundWeg.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/audio/SimAudioSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

struct FakePlatz final : SArbeitsplatz {
    std::vector<Laufend> liste;
    std::vector<Laufend> laufende() const override { return liste; }
    std::optional<Laufend> fuerPid(std::int32_t pid) const override {
        for (auto& l : liste)
            if (l.pid == pid) return l;
        return std::nullopt;
    }
    std::optional<std::string> ort(const std::string& id) const override {
        if (id == "org.example.Ruhend")
            return std::string("/usr/share/applications/org.example.Ruhend.desktop");
        return std::nullopt;
    }
};

struct FakeSchlaf final : SSchlafQuelle {
    std::function<void()> ein, auf;
    // Keeps both callbacks so that a test can fire them itself. Until the controller has
    // registered they are empty, and calling one throws std::bad_function_call.
    void beobachte(std::function<void()> e, std::function<void()> a) override {
        ein = std::move(e);
        auf = std::move(a);
    }
};

struct FakeDJ final : SDJPlayerDienst {
    int mixerAufrufe = 0;
    std::vector<SEffektEinstellung> pads;
    std::function<void()> beiMixer;
    void mixerEinstellungUebernehmen(const SEinstellung&) override {
        ++mixerAufrufe;
        if (beiMixer) beiMixer();
    }
    void pultUebernehmen(const std::vector<SEffektEinstellung>& p) override { pads = p; }
};

struct Stand {
    SimAudioSystem sim{48000};
    SimZeitgeber zeit;
    FakePlatz platz;
    FakeSchlaf schlaf;
    FakeDJ dj;
    SMixDienst mix;
    std::vector<std::string> log;
    // Called with every log line as it is written, inside the controller's work.
    std::function<void(std::string_view)> beimLog;
    int gesichert = 0;
    // Read when the controller loads, so it has to be set before `baue`. Left empty, it means that
    // nothing was stored.
    std::optional<VozurOrude::Speicher> start;
    std::vector<std::string> ausnahmen;
    std::unique_ptr<VozurOrude> s;
    std::int32_t naechstePid = 1000;

    Stand() {
        // Notifications from the audio system are queued with zero delay instead of running inside
        // the call that caused them. The controller therefore never gets re-entered from, say,
        // `steckeEin`.
        sim.setzeZusteller([this](std::function<void()> f) { zeit.spaeter(0, std::move(f)); });
        sim.steckeEin({0, "lautsprecher", "Lautsprecher", true, false, "Eingebaut", 48000, 2});
        sim.steckeEin({0, "boxen", "Studio Boxen", true, false, "USB", 48000, 2});
    }
    // The controller goes first, while all it points to still exists, whatever the order of the
    // members.
    ~Stand() { s.reset(); }

    VozurOrude& baue(bool starten = true) {
        VozurOrude::Umgebung u;
        u.audio = &sim;
        u.zeit = &zeit;
        u.arbeitsplatz = &platz;
        u.schlaf = &schlaf;
        u.dj = &dj;
        u.mix = &mix;
        u.eigenePid = 1;
        u.protokoll = [this](std::string_view t) {
            log.emplace_back(t);
            if (beimLog) beimLog(t);
        };
        u.ablage.laden = [this] { return VozurOrude::Ablage::Geladen{start, {}}; };
        // Only counts the saves and keeps no content. A test that restarts has to copy
        // `speicher()` into `start` itself.
        u.ablage.sichern = [this](const VozurOrude::Speicher&) { ++gesichert; };
        u.optionen.ausnahmen = [this] { return ausnahmen; };
        // On a second call the new controller is constructed before the old one is destroyed, and
        // references returned earlier become invalid.
        s = std::make_unique<VozurOrude>(std::move(u));
        if (starten) s->starten();
        zeit.abarbeiten();
        return *s;
    }

    // A program that plays (or not) a sine on the default output; `strom`
    // are the properties its streams carry (media.role, …).
    std::uint32_t programm(const std::string& id, bool spielt = true,
                           SArbeitsplatz::Art art = SArbeitsplatz::Art::regulaer, bool nimmtAuf = false,
                           std::string name = "", AudioZuordnung::Eigenschaften strom = {}) {
        // The same pid goes into the desktop list and the simulated process, so that one can be
        // found from the other.
        const auto pid = naechstePid++;
        platz.liste.push_back({pid, id, name.empty() ? id : name, art});
        return sim.starteProzess({pid,
                                  id,
                                  name,
                                  {SimSignal::Form::sinus, 440, 0.5f, {}},
                                  spielt,
                                  nimmtAuf,
                                  "",
                                  "",
                                  std::move(strom)});
    }
    void beende(std::uint32_t objekt, const std::string& id) {
        sim.beendeProzess(objekt);
        // Removes every list entry with this id, though only one process was ended, so it suits
        // ids started once.
        std::erase_if(platz.liste, [&](auto& l) { return l.id == id; });
    }

    // Time passes: the audio system plays and the clock runs.
    void laufe(double sekunden) {
        // The small margin absorbs rounding: ten additions of 0.1 give slightly less than 1.0, and
        // without it `laufe(1.0)` would take an eleventh step. Each step plays 4800 frames, 0.1 s
        // at 48 kHz, before the clock moves by the same amount.
        for (double t = 0; t < sekunden - 1e-9; t += 0.1) {
            sim.schritt(4800);
            zeit.vorwaerts(0.1);
        }
    }
    bool hatLog(const std::string& zeile) const {
        return std::find(log.begin(), log.end(), zeile) != log.end();
    }
    int zaehle(const std::string& zeile) const { return int(std::count(log.begin(), log.end(), zeile)); }
    bool geroutet(const std::string& id) const { return s->weg(id) != nullptr; }

    static float rms(const std::vector<float>& v) {
        double q = 0;
        for (float x : v)
            q += double(x) * x;
        return v.empty() ? 0.0f : float(std::sqrt(q / double(v.size())));
    }
    // RMS of what a device plays over the next half second.
    float hoere(const std::string& uid) {
        sim.nimmAuf(uid, true);
        // Reads and drops what was recorded so far, so that only the coming half second is
        // measured.
        sim.mitschnitt(uid);
        laufe(0.5);
        const float r = rms(sim.mitschnitt(uid));
        sim.nimmAuf(uid, false);
        return r;
    }
};

inline SEinstellung halbeLautstaerke() {
    SEinstellung e;
    e.lautstaerke = 0.5f;
    return e;
}
