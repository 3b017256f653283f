#pragma once

#include "main/djplayer/SDJDirigentBasis.h"

#include <functional>
#include <optional>
#include <string>

class SoundDJPlayer;

// The two outputs of the DJ player: where the main output (what everybody
// hears) plays, the model's device list, and keeping the DJ's headphones and
// the main output on different, sensible devices. It keeps no state of its
// own: it reads and writes the model's published fields and calls the output
// engine, so views may make their own instance on the shared model. The one
// registered with the model (anmelden) answers the model's start, its
// once-a-second re-check and the controller's device changes. Main thread.
class SDJAusgaenge final : public SDJLeistungBasis {
public:
    struct Umgebung {
        // The DJ mixer's stored output in the routing settings; empty: the
        // controller's setting of VozurOrude::djMixerID.
        std::function<std::optional<std::string>()> mixerZiel;
        // The DJ self-test runs; none: the command line holds "--djselbsttest".
        std::optional<bool> selbsttest;
    };

    // Headphone pre-listening as the routing reaches it: choosing its device
    // (a running pre-listening moves along) and ending it. The pre-listening
    // layer sets it; without one, choosing only remembers the device and
    // there is nothing to end.
    struct Vorhoeren {
        std::function<void(SoundDJPlayer&, const std::string&)> geraetWaehlen;
        std::function<void(SoundDJPlayer&)> beenden;
    };
    static void setzeVorhoeren(Vorhoeren v);

    explicit SDJAusgaenge(SoundDJPlayer& m);
    SDJAusgaenge(SoundDJPlayer& m, Umgebung u);

    // Registers one instance with every model built from now on.
    static void anmelden();

    // The main output by precedence: the pick in the DJ window, the DJ
    // mixer's routing setting, the system default.
    void ausgabeAngleichen() override;
    // The periodic and device-change re-check.
    void ausgabeNachfassen() override;
    void geraeteAuffrischen();
    void geraetWaehlen(const std::optional<std::string>& uid);
    void alleGeraetWaehlen(const std::optional<std::string>& uid);
    void djGeraetWaehlen(const std::string& uid);
    void ausgabeZuruecksetzen();
    std::string alleName() const;
    bool ausgaengeGleich() const;

    // The main output's device: the model's geraetUID, else the default's.
    std::optional<std::string> hauptGeraetUID() const;

private:
    bool selbsttest() const;
    bool ohneUmleitung() const; // self-test or showcase
    std::optional<std::string> mixerZiel() const;
    std::string nameVon(const std::string& uid) const;
    void vorhoerGeraetWaehlen(const std::string& uid);
    void vorhoerenStoppen();

    SoundDJPlayer& m_;
    Umgebung u_;
};
