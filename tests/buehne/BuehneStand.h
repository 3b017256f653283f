/*
 * Gives the stage tests a complete controller without real devices, plus helpers that send input
 * straight to a widget and judge its picture. Callbacks of the simulated audio system are queued
 * on the stepped clock, so after a change to devices or programs a test has to let the clock work,
 * by `zeit.abarbeiten()` or `laufe`, before it looks at the result. Widgets built on `u` must go
 * before the stand does, because `u` only points to objects the stand owns.
 */
#pragma once

#include "tests/hilfe/BildHilfe.h"

// The stage against a controller on the simulated audio system with a
// stepped clock; options and view state in a temporary file. Devices: the
// built-in speaker (default output), USB boxes, Bluetooth headphones, a
// virtual cable and a microphone.
#include "main/einstellungen/SoundOptionen.h"
#include "main/panel/SAnimation.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SPanelUmgebung.h"
#include "main/steuerung/SArbeitsplatz.h"
#include "main/steuerung/SimZeitgeber.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/audio/SimAudioSystem.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

inline QApplication& testApp() {
    // QApplication keeps referring to argc and argv for as long as it lives, so they are static.
    // The application itself is created once, on the first call, and is never deleted.
    static int argc = 1;
    static char name[] = "BuehneTest";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        SAnimiert::sofort = true;
        return a;
    }();
    return *app;
}

// Renders `w` over the panel's dark background and keeps the picture as
// <build>/buehne-bilder/<name>.png.
inline QImage rendere(QWidget& w, const QString& name, QColor grund = QColor(28, 28, 33)) {
    return testhilfe::rendere(w, "buehne-bilder", name, grund);
}

// Pixels that differ from the background by more than a trace.
inline int gezeichnetePixel(const QImage& bild, QColor grund = QColor(28, 28, 33), QRect feld = {}) {
    // A null rectangle means the whole picture.
    if (feld.isNull()) feld = bild.rect();
    int n = 0;
    for (int y = feld.top(); y <= feld.bottom(); ++y)
        for (int x = feld.left(); x <= feld.right(); ++x) {
            const QColor c = bild.pixelColor(x, y);
            // The three channel differences are added up: (36, 36, 41) on the default background
            // gives 24 and does not count, (37, 36, 41) gives 25 and does.
            if (std::abs(c.red() - grund.red()) + std::abs(c.green() - grund.green()) +
                    std::abs(c.blue() - grund.blue()) >
                24)
                ++n;
        }
    return n;
}

// `gedrueckt` is the button state after the event, so a release has to pass Qt::NoButton. A move
// has no causing button, only held ones. Delivery is synchronous: the effect can be checked right
// after the call.
inline void maus(QWidget& w, QEvent::Type art, QPointF wo, Qt::MouseButtons gedrueckt = Qt::LeftButton) {
    const Qt::MouseButton knopf = art == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(art, wo, w.mapToGlobal(wo), knopf, gedrueckt, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}
inline void klick(QWidget& w, QPointF wo) {
    maus(w, QEvent::MouseButtonPress, wo);
    maus(w, QEvent::MouseButtonRelease, wo, Qt::NoButton);
}

// Answers from a list the test fills itself; an unknown pid gives nullopt.
struct BuehnePlatz final : SArbeitsplatz {
    std::vector<Laufend> liste;
    std::vector<Laufend> laufende() const override { return liste; }
    std::optional<Laufend> fuerPid(std::int32_t pid) const override {
        for (auto& l : liste)
            if (l.pid == pid) return l;
        return std::nullopt;
    }
    std::optional<std::string> ort(const std::string&) const override { return std::nullopt; }
};

// Member order matters: `regie` comes after `sim`, `zeit` and `platz`, whose addresses it
// receives, and `optionen` and `vorgaben` come after the `speicher` they are built on.
struct BuehneStand {
    SimAudioSystem sim{48000};
    SimZeitgeber zeit;
    BuehnePlatz platz;
    std::filesystem::path datei;
    std::unique_ptr<VorgabenSpeicher> speicher;
    std::unique_ptr<SoundOptionen> optionen;
    std::unique_ptr<SPanelVorgaben> vorgaben;
    std::unique_ptr<VozurOrude> regie;
    SPanelUmgebung u;
    std::int32_t naechstePid = 3000;
    int gesichert = 0;

    BuehneStand() {
        // Comes first because Qt allows no widget without an application object.
        testApp();
        static int nummer = 0;
        // Process id and counter keep test processes running side by side, and several stands in
        // one process, from sharing a file.
        datei = std::filesystem::temp_directory_path() /
                ("buehne-vorgaben-" + std::to_string(::getpid()) + "-" + std::to_string(++nummer) + ".json");
        std::filesystem::remove(datei);
        speicher = std::make_unique<VorgabenSpeicher>(datei);
        optionen = std::make_unique<SoundOptionen>(*speicher);
        vorgaben = std::make_unique<SPanelVorgaben>(*speicher);
        // The callback holds `this`, so a stand must stay where it was built.
        sim.setzeZusteller([this](std::function<void()> f) { zeit.spaeter(0, std::move(f)); });
        sim.steckeEin({0, "lautsprecher", "Lautsprecher", true, false, "Eingebaut", 48000, 2});
        sim.steckeEin({0, "boxen", "Studio Boxen", true, false, "USB", 48000, 2});
        sim.steckeEin({0, "kopfhoerer", "Kopfhörer", true, true, "Bluetooth", 48000, 2});
        sim.steckeEin({0, "kabel", "Kabel", true, false, "Virtuell", 48000, 0});
        sim.steckeEin({0, "mikro", "Mikrofon", false, true, "USB", 48000, 1});
        VozurOrude::Umgebung w;
        w.audio = &sim;
        w.zeit = &zeit;
        w.arbeitsplatz = &platz;
        w.eigenePid = 1;
        // Each stand starts with no saved state, and saving is only counted.
        w.ablage.laden = [] { return VozurOrude::Ablage::Geladen{std::nullopt, {}}; };
        w.ablage.sichern = [this](const VozurOrude::Speicher&) { ++gesichert; };
        regie = std::make_unique<VozurOrude>(std::move(w));
        regie->starten();
        // Runs what starting has queued, so that a test begins with a settled controller.
        zeit.abarbeiten();
        u.regie = regie.get();
        u.optionen = optionen.get();
        u.vorgaben = vorgaben.get();
    }
    ~BuehneStand() {
        regie.reset();
        std::filesystem::remove(datei);
    }

    // A program that plays a sine on the default output.
    std::uint32_t programm(const std::string& id, const std::string& name = "") {
        const auto pid = naechstePid++;
        // Listed before the process starts, so that a lookup by pid already finds it. An empty
        // name is replaced by the id here, but goes to the audio system as it is.
        platz.liste.push_back({pid, id, name.empty() ? id : name, SArbeitsplatz::Art::regulaer});
        SimSignal ton;
        ton.pegel = 0.5f;
        return sim.starteProzess({pid, id, name, ton, true, false, ""});
    }
    // Time passes: the audio system plays and the clock runs.
    void laufe(double sekunden) {
        // Each step is 4800 frames at 48 kHz, or 0.1 s, for both sound and clock. The margin
        // absorbs rounding: ten additions of 0.1 end just below 1.0 and would otherwise cause an
        // eleventh step.
        for (double t = 0; t < sekunden - 1e-9; t += 0.1) {
            sim.schritt(4800);
            zeit.vorwaerts(0.1);
        }
    }
    SEinstellung s(const std::string& id) const { return regie->einstellung(id); }
    SoundGeraete& geraete() { return regie->geraete(); }
};

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

// A drag with `text` hovers over `w` and, when `fallen`, drops there.
// Returns whether the drop was accepted (false without a drop).
inline bool ablegen(QWidget& w, const QString& text, bool fallen = true, bool mitText = true) {
    QMimeData daten;
    if (mitText) daten.setText(text);
    const QPoint mitte = w.rect().center();
    QDragEnterEvent rein(mitte, Qt::MoveAction | Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &rein);
    // The hover stays open here; `verlassen` ends it.
    if (!fallen) return false;
    QDropEvent fall(QPointF(mitte), Qt::MoveAction | Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &fall);
    return fall.isAccepted();
}
// Ends a hover that `ablegen` began without dropping.
inline void verlassen(QWidget& w) {
    QDragLeaveEvent raus;
    QApplication::sendEvent(&w, &raus);
}
