/*
 * Builds the surroundings the settings window needs in a test and offers helpers to click, render
 * and search widgets. EinstellStand wires a VozurOrude controller to simulated audio, a manual
 * clock and an in-memory program list, then fills the environment u that a test passes to the
 * window. Work queued on the clock runs when the clock is worked off or advanced, while Qt's own
 * queued work needs weiter(). Hook calls are kept in plain members that tests read or preset.
 */
#pragma once

#include "tests/hilfe/BildHilfe.h"

// The settings window against a controller on the simulated audio system
// with a stepped clock, options in a temporary file, and the shell's hooks
// replaced by recorders.
#include "main/einstellfenster/SEinstellUmgebung.h"
#include "main/einstellfenster/SoundEinstellungenAnsicht.h"
#include "main/einstellungen/SoundOptionen.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SAnimation.h"
#include "main/steuerung/SArbeitsplatz.h"
#include "main/steuerung/SimZeitgeber.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/audio/SimAudioSystem.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// Creates the application once for the process and never deletes it. QApplication keeps a
// reference to argc and uses argv for its whole life, hence the static variables.
inline QApplication& testApp() {
    static int argc = 1;
    static char name[] = "EinstellfensterTest";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        SAnimiert::sofort = true;
        return a;
    }();
    return *app;
}

// Runs what waits for the next turn of the event loop (refreshes, page builds).
inline void weiter() {
    // Several passes also pick up work that an earlier pass queued, such as a refresh that leads
    // to a page build. Timers that are not yet due are not waited for.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Renders `w` and keeps the picture as <build>/einstell-bilder/<name>.png.
inline QImage rendere(QWidget& w, const QString& name) {
    return testhilfe::rendere(w, "einstell-bilder", name, QColor(28, 28, 33));
}

// Clicks the centre of a rectangle of a widget.
inline void klicke(QWidget* w, QPointF wo) {
    // The point is in the widget's own coordinates and is rounded to whole pixels.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, wo.toPoint());
}
inline void klicke(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

// The widgets of a kind below `w`, in creation order. The kit's classes
// carry no meta-object of their own, so findChildren cannot tell them apart.
template <class T> std::vector<T*> alle(const QObject* w) {
    // The search is recursive and leaves out w itself, which must not be null. The cast also
    // accepts subclasses of T, and these count towards the indices the tests use.
    std::vector<T*> v;
    for (QObject* o : w->findChildren<QObject*>())
        if (auto* t = dynamic_cast<T*>(o)) v.push_back(t);
    return v;
}
template <class T> T* erstes(const QObject* w) {
    // Gives null when nothing matches, so callers assert before using the result.
    const auto v = alle<T>(w);
    return v.empty() ? nullptr : v.front();
}

// Answers from two containers that tests fill directly or through programm(). An unknown pid or id
// yields nullopt.
struct EinstellPlatz final : SArbeitsplatz {
    std::vector<Laufend> liste;
    std::map<std::string, std::string> orte; // id → desktop entry
    std::vector<Laufend> laufende() const override { return liste; }
    std::optional<Laufend> fuerPid(std::int32_t pid) const override {
        for (auto& l : liste)
            if (l.pid == pid) return l;
        return std::nullopt;
    }
    std::optional<std::string> ort(const std::string& id) const override {
        const auto it = orte.find(id);
        return it == orte.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

// Member order carries lifetimes: the controller points at sim, zeit, platz and the options, and
// the options use speicher, so each is declared before its user. The hooks capture this, so the
// object must stay where it was built.
struct EinstellStand {
    SimAudioSystem sim{48000};
    SimZeitgeber zeit;
    EinstellPlatz platz;
    std::filesystem::path ordner;
    std::unique_ptr<VorgabenSpeicher> speicher;
    std::unique_ptr<SoundOptionen> optionen;
    std::unique_ptr<VozurOrude> regie;
    SEinstellUmgebung u;
    std::int32_t naechstePid = 3000;
    int gesichert = 0;

    // Shell hooks, recorded.
    bool systemAnmeldung = false;
    bool anmeldungGelingt = false; // whether the autostart entry can be written
    // Holds every requested state in order, including requests that were refused.
    std::vector<bool> anmeldungGesetzt;
    struct Frage {
        QString nachricht, info, abbrechen, weiter;
    };
    std::vector<Frage> fragen;
    bool bestaetigt = false;
    std::vector<std::string> gewaehltePfade;
    std::vector<SInstalliertesProgramm> installiert;

    EinstellStand() {
        // Must come before any widget is made, since Qt widgets need an existing QApplication.
        testApp();
        static int nummer = 0;
        // Process id plus counter gives each instance its own folder: the first in a process ends
        // in "-1", the second in "-2". Clearing it first removes leftovers from an earlier process
        // with the same id.
        ordner = std::filesystem::temp_directory_path() /
                 ("einstell-" + std::to_string(::getpid()) + "-" + std::to_string(++nummer));
        std::filesystem::remove_all(ordner);
        std::filesystem::create_directories(ordner);
        speicher = std::make_unique<VorgabenSpeicher>(ordner / "vorgaben.json");
        optionen = std::make_unique<SoundOptionen>(*speicher);
        // Fixes the language so that label checks do not depend on the machine's locale.
        optionen->setzeSprache("de");
        // Notices from the simulation are queued on the stepped clock with no delay instead of
        // running inside the call that caused them. They arrive when the clock is worked off.
        sim.setzeZusteller([this](std::function<void()> f) { zeit.spaeter(0, std::move(f)); });
        sim.steckeEin({0, "lautsprecher", "Lautsprecher", true, false, "Eingebaut", 48000, 2});
        sim.steckeEin({0, "boxen", "Studio Boxen", true, false, "USB", 48000, 2});
        VozurOrude::Umgebung w;
        w.audio = &sim;
        w.zeit = &zeit;
        w.arbeitsplatz = &platz;
        w.eigenePid = 1;
        // Nothing is loaded, so the controller begins without stored state; saving merely raises a
        // counter.
        w.ablage.laden = [] { return VozurOrude::Ablage::Geladen{std::nullopt, {}}; };
        w.ablage.sichern = [this](const VozurOrude::Speicher&) { ++gesichert; };
        // The hooks ask the options at each call, so a changed option counts without rebuilding
        // the controller. The raw pointer holds because optionen outlives regie.
        SoundOptionen* o = optionen.get();
        w.optionen.ausnahmen = [o] { return o->ausnahmen(); };
        w.optionen.startAusgabe = [o] { return o->startAusgabe(); };
        w.optionen.geraeteAlias = [o](const std::string& uid) { return o->geeraeteAliasFuer(uid); };
        w.optionen.geraeteVersteckt = [o] { return o->geraeteVersteckt(); };
        regie = std::make_unique<VozurOrude>(std::move(w));
        regie->starten();
        zeit.abarbeiten();

        u.regie = regie.get();
        u.optionen = optionen.get();
        u.argumente = {QStringLiteral("/usr/bin/kalvero")};
        u.beiAnmeldung = [this] { return systemAnmeldung; };
        // The request is recorded before success is decided. With anmeldungGelingt false, a call
        // with true adds an entry but leaves systemAnmeldung as it was.
        u.setzeBeiAnmeldung = [this](bool an) {
            anmeldungGesetzt.push_back(an);
            if (anmeldungGelingt) systemAnmeldung = an;
        };
        u.bestaetigen = [this](QWidget*, const QString& n, const QString& i, const QString& a,
                               const QString& w2) {
            fragen.push_back({n, i, a, w2});
            return bestaetigt;
        };
        u.programmeWaehlen = [this](QWidget*) { return gewaehltePfade; };
        u.installiert = [this] { return installiert; };
        // This is static and shared between tests, so it is cleared here and again in the
        // destructor.
        SoundEinstellungenAnsicht::wunsch.reset();
    }
    ~EinstellStand() {
        // The current language is process-wide as well; a test that ended in English would
        // otherwise change the labels of the next one.
        SoundSprache::setzeAktuell("de");
        SoundEinstellungenAnsicht::wunsch.reset();
        regie.reset();
        std::filesystem::remove_all(ordner);
    }

    // A program that plays on the default output.
    std::uint32_t programm(const std::string& id, const std::string& name = "") {
        // The process is entered both in the program list and in the simulation under the same
        // pid, so the controller can match its sound to a program. An empty name falls back to the
        // id in the list.
        const auto pid = naechstePid++;
        platz.liste.push_back({pid, id, name.empty() ? id : name, SArbeitsplatz::Art::regulaer});
        SimSignal ton;
        ton.pegel = 0.5f;
        return sim.starteProzess({pid, id, name, ton, true, false, ""});
    }
    void laufe(double sekunden) {
        // One step is 4800 frames, which at 48000 Hz is 0.1 s, so audio and clock advance
        // together. The small tolerance absorbs rounding: ten additions of 0.1 give slightly less
        // than 1.0, and without it laufe(1.0) would take eleven steps. Partial steps round up, so
        // 0.25 runs three.
        for (double t = 0; t < sekunden - 1e-9; t += 0.1) {
            sim.schritt(4800);
            zeit.vorwaerts(0.1);
        }
    }
    // A device plugged in, and the device list read again.
    void steckeEin(const std::string& uid, const std::string& name, bool aus, bool ein,
                   const std::string& art) {
        sim.steckeEin({0, uid, name, aus, ein, art, 48000, 2});
        // Delivers the queued notices first, then reads the list explicitly so the new device is
        // known on return.
        zeit.abarbeiten();
        regie->geraete().neuLesen();
    }
};
