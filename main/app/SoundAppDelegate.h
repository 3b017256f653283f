#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program's fixed start-up and shutdown order, with the launch switches,
// the showcase probes and the updater's test hook at their places. The steps
// reach the other subsystems through Dienste, so the order itself is plain
// and can be checked against a recorder. Main thread.
class SoundAppDelegate {
public:
    // The windows the start-up opens (the kinds of SoundFenster).
    enum class Fenster { haupt, ueber, einstellungen, kaffee, update, mischpult };

    // What the start-up calls, one operation per step.
    class Dienste {
    public:
        virtual ~Dienste() = default;
        // Plug-in hosting hooks; must run before the core starts.
        virtual void pluginsEinrichten() = 0;
        virtual void protokoll(std::string_view zeile) = 0;
        virtual void kernStarten() = 0;
        // The AI-model wish the installer left behind.
        virtual void kiWunsch() = 0;
        virtual void statusMenueInstallieren() = 0;
        // The user-defaults flag "ersterStartErledigt".
        virtual bool ersterStartErledigt() = 0;
        virtual void ersterStartMerken() = 0;
        virtual void startBeiAnmeldung() = 0;
        // The stored settings hold no per-program setting and no favourite.
        virtual bool einstellungenLeer() = 0;
        virtual bool soundSourceVorhanden() = 0;
        virtual void soundSourceUebernehmen() = 0;
        // Reopens the visualiser when it was open at the last end.
        virtual void klangbildWiederherstellen() = 0;

        // The sampler self-test; it ends the process itself and calls
        // `weiter` only should it return.
        virtual void padtest(std::function<void()> weiter) = 0;
        virtual void klangbildZeigen() = 0;
        virtual bool demo() = 0;
        virtual void demoInhalt() = 0;
        // Shows the program in the taskbar (the "Vorab" builds).
        virtual void taskleiste() = 0;
        virtual void zeigen(Fenster f) = 0;

        // Card detaching by the cards' raw values ("mischpult", "player",
        // "pult", "pads", "klang").
        virtual void auslagern(std::string_view karte) = 0;
        virtual void zurueckholen(std::string_view karte) = 0;
        // The titles of the detached cards' menu entries, in menu order.
        virtual std::vector<std::string> dockMenue() = 0;
        // Whether the program shows itself as a regular application now.
        virtual bool dockSymbol() = 0;
        // Showcase content of the DJ player, its window, of the desk.
        virtual void playerDemo() = 0;
        virtual void playerFenster() = 0;
        virtual void mischpultDemo() = 0;

        // Writes the DJ sounds' audition files (synchronous).
        virtual void hoerproben(const std::string& ordner) = 0;
        // Starts the DJ engine self-test and returns at once.
        virtual void djSelbsttest(const std::vector<std::string>& dateien) = 0;

        // Creates the updater (it schedules its checks) and shows the
        // post-update hint once.
        virtual void updaterErstellen() = 0;
        virtual bool updateGefunden() = 0;
        virtual void updateSuchen(std::function<void()> fertig) = 0;
        virtual void updateInstallieren(bool zugestimmt, std::function<void()> fertig) = 0;
        // The updater's phase as text ("ruhig", "laedt(0.5)", "fehler(\"…\")").
        virtual std::string updatePhase() = 0;

        // Runs the audio-path self-test; it ends the process itself.
        virtual void selbsttest(std::int32_t pid) = 0;

        // Environment, folders, time and the end.
        virtual std::optional<std::string> umgebung(const char* name) = 0;
        virtual std::filesystem::path datenOrdner() = 0;
        virtual std::filesystem::path tempOrdner() = 0;
        // Runs `arbeit` on the main thread after `sekunden`.
        virtual void spaeter(double sekunden, std::function<void()> arbeit) = 0;
        // A normal quit: the shutdown steps run, then the process ends.
        virtual void beendenAnfragen() = 0;

        // Shutdown.
        virtual void mixAufnahmeStoppen() = 0;
        virtual void wegeBeenden() = 0;
    };

    // Steps after launch, in order. `version` is the short version string,
    // none when unknown. `d` must outlive the probes it schedules.
    static void starten(const std::vector<std::string>& argumente, const std::optional<std::string>& version,
                        Dienste& d);
    // Shutdown: the log line, the mix recording, then every route ends.
    static void beenden(Dienste& d);

    // Whole-argument, case-sensitive match.
    static bool hat(const std::vector<std::string>& argumente, std::string_view schalter);

    // The Dock probe's report file.
    static std::filesystem::path dockBerichtDatei(const std::filesystem::path& tempOrdner) {
        return tempOrdner / "kalvero-dock.txt";
    }
};
