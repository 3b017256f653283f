#pragma once

#include "main/autodj/SDJKopfhoerer.h"
#include "main/djplayer/SDJDirigentBasis.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class SoundDJPlayer;

// Headphone pre-listening of one DJ player model: the DJ hears a deck on a
// second output device, in addition to the audience or, when the audience
// does not hear that deck, on their own (the mixer then keeps it out of the
// main output). Built with the model through its registration; the model's
// tick runs the guard. Views and keys find it by their model. Main thread.
class SDJVorhoeren final : public SDJLeistungBasis {
public:
    struct Umgebung {
        // Makes the headphone stream; empty: no headphones can start.
        SDJKopfhoerer::StromBau strom;
        // The controller's call protection; empty: the shared controller's.
        std::function<bool()> anrufSchutz;
    };

    SDJVorhoeren(SoundDJPlayer& m, Umgebung u);
    ~SDJVorhoeren() override;
    SDJVorhoeren(const SDJVorhoeren&) = delete;
    SDJVorhoeren& operator=(const SDJVorhoeren&) = delete;

    // Makes every model built from now on carry pre-listening.
    static void anmelden(Umgebung u);
    // The pre-listening of model m; nullptr when it has none.
    static SDJVorhoeren* fuer(const SoundDJPlayer& m);

    // The main output's device: the model's geraetUID, else the default's.
    std::optional<std::string> hauptGeraetUID() const;
    // The headphone device chosen from the model's device list.
    std::optional<std::string> vorhoerZiel() const;
    // Its name, or T("bitte wählen").
    std::string vorhoerName() const;
    // The deck the audience is not listening to.
    int stillesDeck() const;
    bool publikumHoert(int d) const;

    void vorhoerenUmschalten(int d);
    void vorhoerenStarten(int d);
    void vorhoerenBeenden() override;
    // Remembers the device; a running pre-listening moves there.
    void vorhoerGeraetWaehlen(const std::string& uid);
    void vorhoerWaechter() override;
    void vorhoerLautstaerke(float wert) override { kopf_.setzeLautstaerke(wert); }

    SDJKopfhoerer& vorhoerGeraet() { return kopf_; }

private:
    bool anrufSchutz() const;
    // The deck plays through the music application.
    bool extern_(int d) const;
    void geraeteAuffrischen();
    void cueFreigeben();

    SoundDJPlayer& m_;
    Umgebung u_;
    SDJKopfhoerer kopf_;
    std::int64_t titel_ = 0; // the track on the pre-listened deck at the start
    // The deck the pre-listening started has been seen playing: only then does
    // its stop count as the DJ's (the start reaches the engine a block later).
    bool gesehen_ = false;
};
