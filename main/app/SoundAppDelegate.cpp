/*
 * Turns the command line and the version text into a fixed order of start steps, and runs the
 * steps for a quit. The code keeps no state of its own: effects go through the `Dienste` object
 * passed in, and later steps are handed to it as callbacks. A start runs the core steps first,
 * then the switches, either directly or once the sampler self-test calls back. Timed callbacks
 * hold `Dienste` by reference, so it has to outlive them.
 */
#include "main/app/SoundAppDelegate.h"

#include "main/app/SoundSelbsttest.h"
#include "plattform/vorgaben/AtomareDatei.h"

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

using Argumente = std::vector<std::string>;
using Fenster = SoundAppDelegate::Fenster;

// The argument after the first `schalter`, none when it is the last.
std::optional<std::string> wertNach(const Argumente& a, std::string_view schalter) {
    // Only the first occurrence counts: "--hoerproben /tmp/x" gives "/tmp/x", while a closing
    // "--hoerproben" gives none and is then ignored by the caller.
    const auto it = std::find(a.begin(), a.end(), schalter);
    if (it == a.end() || std::next(it) == a.end()) return std::nullopt;
    return *std::next(it);
}

// The Dock probe's report: opened without following links, so a link placed
// in the temp folder cannot redirect it. Failures drop the line.
bool dockDateiLeeren(const std::filesystem::path& datei) {
    const int fd = berichtOeffnen(datei, false);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void dockBerichten(SoundAppDelegate::Dienste& d, std::string_view text) {
    std::string zeile(text);
    zeile += ": Dock-Symbol ";
    zeile += d.dockSymbol() ? "JA" : "NEIN";
    zeile += '\n';
    const auto datei = SoundAppDelegate::dockBerichtDatei(d.tempOrdner());
    const int fd = berichtOeffnen(datei, true);
    if (fd < 0) return;
    [[maybe_unused]] const auto n = ::write(fd, zeile.data(), zeile.size());
    ::close(fd);
}

// The three timers are set in one go, so their delays count from the same start and leave two
// seconds between steps: out at 1.5, back at 3.5, last report and quit at 5.5.
void dockProbe(SoundAppDelegate::Dienste& d) {
    dockDateiLeeren(SoundAppDelegate::dockBerichtDatei(d.tempOrdner()));
    d.spaeter(1.5, [&d] {
        dockBerichten(d, "vorher");
        d.auslagern("pads");
    });
    d.spaeter(3.5, [&d] {
        std::string text = "Pads auf dem Schreibtisch (Dock-Menü: ";
        const auto titel = d.dockMenue();
        // The separator goes before every title but the first: two titles A and B give "A | B", an
        // empty menu leaves nothing after the colon and space.
        for (std::size_t i = 0; i < titel.size(); ++i)
            text += (i ? " | " : "") + titel[i];
        text += ")";
        dockBerichten(d, text);
        d.zurueckholen("pads");
    });
    d.spaeter(5.5, [&d] {
        dockBerichten(d, "Pads zurückgeholt");
        d.beendenAnfragen();
    });
}

void rueckholProbe(SoundAppDelegate::Dienste& d) {
    d.playerDemo();
    d.spaeter(2.5, [&d] { d.auslagern("player"); });
    d.spaeter(5.5, [&d] { d.zurueckholen("player"); });
}

// Only the first "--auslagern=" argument is looked at.
void auslagernProbe(const Argumente& a, SoundAppDelegate::Dienste& d) {
    constexpr std::string_view praefix = "--auslagern=";
    const auto it =
        std::find_if(a.begin(), a.end(), [&](const std::string& s) { return s.starts_with(praefix); });
    if (it == a.end()) return;
    const std::string karte = it->substr(praefix.size());
    static constexpr std::string_view karten[] = {"mischpult", "player", "pult", "pads", "klang"};
    // An unknown or empty name, as in "--auslagern=", ends the probe without a message.
    if (std::find(std::begin(karten), std::end(karten), karte) == std::end(karten)) return;
    const bool mitDateien = SoundAppDelegate::hat(a, "--mischpultdateien");
    // The name and the flag are captured by value because the callback runs after this function
    // has returned and must not touch `a`.
    d.spaeter(2.0, [&d, karte, mitDateien] {
        if (karte == "mischpult" && mitDateien) d.playerDemo();
        d.auslagern(karte);
    });
}

#if KALVERO_UPDATE_TESTHAKEN
// The updater's test hook (test builds only): up to 40 checks half a second apart until a
// release is offered, then the install with or without consent, then the
// final phase into "update_test.txt".
struct UpdateProbe : std::enable_shared_from_this<UpdateProbe> {
    SoundAppDelegate::Dienste& d;
    bool zugestimmt;
    int runde = 0;

    UpdateProbe(SoundAppDelegate::Dienste& dienste, bool z) : d(dienste), zugestimmt(z) {}

    void weiter() {
        // The count is tested before each search, so after 40 searches the install is called even
        // if no release was found. A release known at the first call skips the searching.
        if (runde >= 40 || d.updateGefunden()) {
            installieren();
            return;
        }
        ++runde;
        // Each pending callback holds a shared pointer to the probe, which is all that keeps it
        // alive between rounds. It must therefore be created through `make_shared`.
        auto selbst = shared_from_this();
        // The next round begins only when the search reports back, so searches never overlap and
        // the half second is added to the time each one takes.
        d.spaeter(0.5, [selbst] { selbst->d.updateSuchen([selbst] { selbst->weiter(); }); });
    }
    void installieren() {
        auto selbst = shared_from_this();
        d.updateInstallieren(zugestimmt, [selbst] {
            atomarSchreiben(selbst->d.datenOrdner() / "update_test.txt", selbst->d.updatePhase());
        });
    }
};

void updateHaken(SoundAppDelegate::Dienste& d) {
    const auto wert = d.umgebung("KALVERO_UPDATE_AUTO");
    // "1" installs with consent, "ohne" without it; any other value, or none, leaves the hook
    // idle.
    if (!wert || (*wert != "ohne" && *wert != "1")) return;
    std::make_shared<UpdateProbe>(d, *wert == "1")->weiter();
}
#else
// The empty version lets the start sequence call the hook without a condition of its own.
void updateHaken(SoundAppDelegate::Dienste&) {}
#endif

// Step 4 from the visualiser switch on; the sampler self-test before it may
// hold it back.
void nachPadtest(const Argumente& a, const std::optional<std::string>& version,
                 SoundAppDelegate::Dienste& d) {
    const auto hat = [&a](std::string_view s) { return SoundAppDelegate::hat(a, s); };
    if (hat("--klangbild")) d.klangbildZeigen();
    const bool demo = d.demo();
    if (demo) d.demoInhalt();

    // "--fenster" takes precedence, so the taskbar step is skipped then even for a "Vorab"
    // version. A missing version counts as empty text and opens nothing here.
    if (hat("--fenster")) {
        d.zeigen(Fenster::haupt);
    } else if (version.value_or("").find("Vorab") != std::string::npos) {
        d.taskleiste();
        d.zeigen(Fenster::haupt);
    }

    if (demo) {
        if (hat("--rueckholprobe")) rueckholProbe(d);
        if (hat("--dockprobe")) dockProbe(d);
        auslagernProbe(a, d);
    }

    if (hat("--ueber")) d.zeigen(Fenster::ueber);
    if (hat("--einstellungen")) d.zeigen(Fenster::einstellungen);
    if (hat("--kaffee")) d.zeigen(Fenster::kaffee);
    if (hat("--update")) d.zeigen(Fenster::update);

    if (auto ordner = wertNach(a, "--hoerproben")) {
        d.hoerproben(*ordner);
        // The quit ends the program; nothing after it starts.
        d.beendenAnfragen();
        return;
    }
    // Everything behind the switch is passed on, further switches included; the list is empty when
    // it comes last.
    if (const auto it = std::find(a.begin(), a.end(), "--djselbsttest"); it != a.end())
        d.djSelbsttest(Argumente(std::next(it), a.end()));

    if (demo) {
        if (hat("--djplayer")) {
            d.playerDemo();
            d.playerFenster();
        }
        if (hat("--mischpultdateien")) {
            d.playerDemo();
            d.zeigen(Fenster::mischpult);
        }
        if (hat("--mischpult")) {
            d.mischpultDemo();
            d.zeigen(Fenster::mischpult);
        }
    }

    // Comes before the hook, which searches and installs through the same services.
    d.updaterErstellen();
    updateHaken(d);
    if (auto pid = SoundSelbsttest::pidAusArgumenten(a)) d.selbsttest(*pid);
}

} // namespace

bool SoundAppDelegate::hat(const std::vector<std::string>& argumente, std::string_view schalter) {
    // Compares whole arguments, so "--mischpultdateien" does not also count as "--mischpult".
    return std::find(argumente.begin(), argumente.end(), schalter) != argumente.end();
}

void SoundAppDelegate::starten(const std::vector<std::string>& argumente,
                               const std::optional<std::string>& version, Dienste& d) {
    // Core start.
    d.pluginsEinrichten();
    d.protokoll("Kalvero gestartet, Version " + version.value_or("?"));
    d.kernStarten();
    d.kiWunsch();
    d.statusMenueInstallieren();
    if (!d.ersterStartErledigt()) {
        // Marked before the other first-start steps, so they are not repeated at the next start if
        // one of them breaks off.
        d.ersterStartMerken();
        d.startBeiAnmeldung();
        if (d.einstellungenLeer() && d.soundSourceVorhanden()) d.soundSourceUebernehmen();
    }
    d.klangbildWiederherstellen();

    // Launch switches and the remaining steps.
    if (hat(argumente, "--padtest")) {
        // The arguments and version are copied into the callback, which may run after this
        // function has returned. The return below keeps the remaining steps from running twice.
        d.padtest([argumente, version, &d] { nachPadtest(argumente, version, d); });
        return;
    }
    nachPadtest(argumente, version, d);
}

void SoundAppDelegate::beenden(Dienste& d) {
    d.protokoll("Kalvero beendet");
    d.mixAufnahmeStoppen();
    d.wegeBeenden();
}
