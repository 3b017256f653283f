#pragma once

#include "tests/hilfe/BildHilfe.h"

// Shared by the desk's Qt tests: one application object (offscreen), German
// texts, a desk binding on fakes with a stepped clock, and PNGs kept under
// the build folder.

#include "main/einstellungen/SoundSprache.h"
#include "main/mischpult/SMixAnbindung.h"
#include "main/mischpult/SMixDehner.h"
#include "main/mischpult/SMixRekorderDatei.h"
#include "main/panel/SAnimation.h"
#include "main/steuerung/SimZeitgeber.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

inline QApplication& testApp() {
    static int argc = 1;
    static char name[] = "MischpultTest";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        auto* app = new QApplication(argc, argv);
        SoundSprache::setzeAktuell("de");
        SAnimiert::sofort = true; // pictures show the state, not a frame of a spring
        return app;
    }();
    return *a;
}

// Renders `w` over the panel's dark background and keeps the picture as
// <build>/mischpult-bilder/<name>.png.
inline QImage rendere(QWidget& w, const QString& name, QColor grund = QColor(15, 20, 43)) {
    return testhilfe::rendere(w, "mischpult-bilder", name, grund);
}

// The same as the window system would show it: the widget is shown and
// grabbed (graphics effects such as the dimmed desk draw in place).
inline QImage zeige(QWidget& w, const QString& name) {
    w.show();
    QApplication::processEvents();
    const QImage bild = w.grab().toImage();
    testhilfe::behalte(bild, "mischpult-bilder", name);
    return bild;
}

namespace fs = std::filesystem;

// A stretcher whose ramps arrive at once unless told to lag.
struct FakeDehner final : SMixDehner {
    bool istBereit = true;
    bool sofort = true;
    double faktor = 1, wirksam = 1, verzoegerung = 2, ziel = 2;
    std::vector<std::pair<double, double>> rampen;
    bool bereit() const override { return istBereit; }
    double tempoFaktor() const override { return faktor; }
    double wirksamesTempo() const override { return wirksam; }
    double ausgabeVerzoegerung() const override { return verzoegerung; }
    void setzeZielVerzoegerung(double s) override { ziel = s; }
    void tempoRampe(double auf, double dauer) override {
        rampen.emplace_back(auf, dauer);
        if (sofort) faktor = wirksam = auf;
    }
    double untergrenze() const override { return 0.15; }
    double obergrenze() const override { return 4.0; }
};

struct MixStand {
    SimZeitgeber zeit{100.0};
    double uhr = 1000; // the binding's monotonic clock, moved with the timer
    std::array<SMixTaktLesung, 2> takt{};
    std::vector<int> vergessen;
    std::array<std::shared_ptr<FakeDehner>, 2> dehner{std::make_shared<FakeDehner>(),
                                                      std::make_shared<FakeDehner>()};
    int abgleiche = 0;
    std::vector<SProgramm> programme;
    fs::path ordner;
    SMixRekorderDatei rekorder{8000};
    bool ki = false;
    std::unique_ptr<SMixAnbindung> mix;

    explicit MixStand(bool demo = false) {
        const char* t = std::getenv("TMPDIR");
        ordner = fs::path(t ? t : "/tmp") / "mischpult-anbindung";
        fs::remove_all(ordner);
        SMixAnbindung::Umgebung u;
        u.zeit = &zeit;
        u.uhr = [this] { return uhr; };
        u.abgleichen = [this] { ++abgleiche; };
        u.programme = [this] { return programme; };
        u.takt = [this](int k) {
            return k == 0 || k == 1 ? takt[static_cast<std::size_t>(k)] : SMixTaktLesung{};
        };
        u.taktVergessen = [this](int k) { vergessen.push_back(k); };
        u.dehner = [this](int k) -> std::shared_ptr<SMixDehner> {
            return k == 0 || k == 1 ? dehner[static_cast<std::size_t>(k)] : nullptr;
        };
        u.rekorder = &rekorder;
        u.aufnahmeOrdner = [this] { return ordner.string(); };
        u.kiVerfuegbar = [this] { return ki; };
        u.kurvenExponent = [] { return 2.0f; };
        u.demo = demo;
        mix = std::make_unique<SMixAnbindung>(std::move(u));
    }
    // Both clocks forward; the 50 ms timer fires on the way.
    void laufe(double sekunden) {
        for (int i = 0; i < static_cast<int>(std::lround(sekunden / 0.05)); ++i) {
            uhr += 0.05;
            zeit.vorwaerts(0.05);
        }
    }
    void takte(double bpmA, double sicherA, double bpmB, double sicherB, std::optional<double> seit = 0.2) {
        takt[0] = {bpmA, sicherA, seit, true};
        takt[1] = {bpmB, sicherB, seit, true};
    }
    void beide() {
        mix->waehle(SMixKanal::a, "x");
        mix->waehle(SMixKanal::b, "y");
    }
};
