#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program's fixed start-up and shutdown order. The steps reach the other
// subsystems through SStartDienste, so the order itself is plain and can be
// checked against a recorder. Main thread.
class SoundAppDelegate {
public:
    // The windows the start-up opens (the kinds of SoundFenster).
    enum class Fenster { haupt, ueber, einstellungen, kaffee, update };

    // What the start-up calls, one operation per step.
    class Dienste {
    public:
        virtual ~Dienste() = default;
        // Plug-in hosting hooks; must run before the core starts.
        virtual void pluginsEinrichten() = 0;
        virtual void protokoll(std::string_view zeile) = 0;
        virtual void kernStarten() = 0;
        virtual void statusMenueInstallieren() = 0;
        // The user-defaults flag "ersterStartErledigt".
        virtual bool ersterStartErledigt() = 0;
        virtual void ersterStartMerken() = 0;
        virtual void startBeiAnmeldung() = 0;
        // The stored settings hold no per-program setting and no favourite.
        virtual bool einstellungenLeer() = 0;
        virtual bool soundSourceVorhanden() = 0;
        virtual void soundSourceUebernehmen() = 0;
        virtual bool demo() = 0;
        virtual void demoInhalt() = 0;
        // Shows the program in the taskbar (the "Vorab" builds).
        virtual void taskleiste() = 0;
        virtual void zeigen(Fenster f) = 0;
        // Runs the audio-path self-test; it ends the process itself.
        virtual void selbsttest(std::int32_t pid) = 0;
        virtual void wegeBeenden() = 0;
    };

    // Steps after launch, in order. `version` is the short version string,
    // none when unknown.
    static void starten(const std::vector<std::string>& argumente, const std::optional<std::string>& version,
                        Dienste& d);
    // Shutdown: the log line, then every route ends.
    static void beenden(Dienste& d);

    // Whole-argument, case-sensitive match.
    static bool hat(const std::vector<std::string>& argumente, std::string_view schalter);
};
