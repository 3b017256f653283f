#pragma once

#include "main/autodj/SDJLeistungsModell.h"
#include "main/djpult/SDJAufbauKlang.h"
#include "main/djpult/SDJKlang.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// Jingles (horn, siren, laser, impact: a studio variant or the user's own
// file, remembered per sound) and beat-timed build-ups that end on a bar's
// one, with drums and bass taken out for their last four beats when the
// deck's stems are ready. Main thread.
class SDJKnaller {
public:
    explicit SDJKnaller(SDJLeistungsModell& modell);
    ~SDJKnaller();
    SDJKnaller(const SDJKnaller&) = delete;
    SDJKnaller& operator=(const SDJKnaller&) = delete;

    // Insert levels per jingle: duck, foreground factor, minimum.
    struct Einsatz {
        float duck, vordergrund, minimum;
    };
    static Einsatz einsatz(SDJKlang k);

    // Plays the jingle over the music (a loaded track is needed).
    void klangSpielen(SDJKlang k);
    // The user's own file of a jingle when it still exists.
    static std::optional<std::filesystem::path> eigeneDatei(SDJKlang k, const VorgabenSpeicher& v);
    // An audio file as a clip at 44.1 kHz, stereo, its first 20 s, peak 0.8;
    // none when unreadable or silent.
    static std::optional<SDJStereo> ladeKlang(const std::filesystem::path& datei);
    // The defaults store the choices above are kept in.
    VorgabenSpeicher& vorgaben() { return m_.vorgaben(); }
    // The chosen studio variant, clamped to the variants there are.
    static int klangVariante(SDJKlang k, const VorgabenSpeicher& v);
    void klangVarianteWaehlen(SDJKlang k, int variante);
    // The file the user picked for a jingle (the view runs the file dialog).
    void eigenenKlangGewaehlt(SDJKlang k, const std::filesystem::path& datei);
    void standardKlang(SDJKlang k);

    // None when it started, else the refusal through T.
    std::optional<std::string> aufbauStarten(SDJAufbauArt art);
    void aufbauAbbrechen();
    // The build-up button: stops a running one; starts art unless it was art.
    void aufbauUmschalten(SDJAufbauArt art);

    // Seconds from the deck's position to the first bar start at least n
    // beats ahead; 2 s without a beat grid.
    static double sekundenBisEins(const SPlayerTitel* titel, double position, double bpmWirksam, double n);

    static std::string schluesselDatei(SDJKlang k);
    static std::string schluesselVariante(SDJKlang k);

private:
    SDJLeistungsModell& m_;
    std::shared_ptr<bool> lebt_ = std::make_shared<bool>(true);
};
