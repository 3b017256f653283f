#pragma once

// A console on a controller with the simulated audio system, a stepped
// clock, options in a temporary file and simulated global keys.
#include "main/djpult/SoundDJ.h"
#include "plattform/tasten/FakeTastenDienst.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/steuerung/SteuerungsStand.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

inline std::filesystem::path djTempDatei(const std::string& name) {
    static int zaehler = 0;
    const char* t = std::getenv("TMPDIR");
    const std::filesystem::path p =
        std::filesystem::path(t && *t ? t : "/tmp") /
        ("djpult-" + std::to_string(::getpid()) + "-" + std::to_string(++zaehler) + "-" + name);
    std::filesystem::remove(p);
    return p;
}

struct DJStand {
    Stand steuerung;
    std::filesystem::path datei = djTempDatei("optionen.json");
    std::unique_ptr<VorgabenSpeicher> vorgaben = std::make_unique<VorgabenSpeicher>(datei);
    FakeTastenDienst tasten;
    SoundDJ::KIStand ki;
    int mischpultGeleert = 0;
    int angeschlossen = 0;
    std::unique_ptr<SoundDJ> dj;

    DJStand() { steuerung.baue(); }
    ~DJStand() {
        dj.reset();
        std::filesystem::remove(datei);
    }

    VozurOrude& regie() { return *steuerung.s; }

    SoundDJ& baue() {
        SoundDJ::Umgebung u;
        u.regie = steuerung.s.get();
        u.vorgaben = vorgaben.get();
        u.tasten = &tasten;
        u.ereignisseAnschliessen = [this] { ++angeschlossen; };
        u.mischpultLeeren = [this] { ++mischpultGeleert; };
        u.ki = [this] { return ki; };
        dj = std::make_unique<SoundDJ>(std::move(u));
        return *dj;
    }

    // The options file as another start of the program would read it.
    void neuLaden() { vorgaben = std::make_unique<VorgabenSpeicher>(datei); }

    // Delivers queued key events.
    static void ereignisse() { QCoreApplication::processEvents(); }
};
