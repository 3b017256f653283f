#pragma once

#include "main/djplayer/SDJStemEffekt.h"

#include <optional>
#include <string>

// What the DJ player model asks of its automatic DJ. The conductor above the
// model implements it; the program registers a factory with the model
// (SoundDJPlayer::setzeDirigentBau), and without one the model runs with a
// conductor that never acts. Main thread only.
class SDJDirigentBasis {
public:
    virtual ~SDJDirigentBasis() = default;

    // Every write of the model's kiDJ, also when unchanged.
    virtual void kiAenderung(bool an) = 0;
    // Every write of the model's eifer.
    virtual void setzeEifer(double eifer) = 0;
    // Ends a running vocal drop-in; true when one ran.
    virtual bool showAbbrechen() = 0;
    // A vocal drop-in runs.
    virtual bool einwurfAktiv() const = 0;
    // Ends running interludes.
    virtual void zwischenspieleAbbrechen() = 0;
    // The conductor's step, last in the model's tick.
    virtual void tick() = 0;
    virtual const std::string& planText() const = 0;

    // The planned transition as the model's countdown needs it: the mix
    // point in the playing track (seconds) and the style's display title.
    struct PlanKurz {
        double startA = 0;
        std::string stilTitel;
    };
    virtual std::optional<PlanKurz> planKurz() const = 0;

    // The engine asks for a track for a free deck (on a later main-loop turn).
    virtual void freiesDeck(int deck) = 0;
    // Per-deck load lock shared by manual and automatic loads.
    virtual bool laedt(int deck) const = 0;
    virtual void ladeSperre(int deck, bool an) = 0;
    // A deck got a new track by hand.
    virtual void titelGewechselt() = 0;
    // The set has played this file (the conductor takes it no more).
    virtual bool gespielt(const std::string& url) const {
        (void)url;
        return false;
    }
};

// The conductor that does nothing: the model's own until a factory is set.
class SDJDirigentLeer final : public SDJDirigentBasis {
public:
    void kiAenderung(bool) override {}
    void setzeEifer(double) override {}
    bool showAbbrechen() override { return false; }
    bool einwurfAktiv() const override { return false; }
    void zwischenspieleAbbrechen() override {}
    void tick() override {}
    const std::string& planText() const override { return text_; }
    std::optional<PlanKurz> planKurz() const override { return std::nullopt; }
    void freiesDeck(int) override {}
    bool laedt(int deck) const override { return deck == 0 || deck == 1 ? sperre_[deck] : false; }
    void ladeSperre(int deck, bool an) override {
        if (deck == 0 || deck == 1) sperre_[deck] = an;
    }
    void titelGewechselt() override {}

private:
    std::string text_;
    bool sperre_[2] = {false, false};
};

// The performance layer's per-tick steps, run by the model's tick in this
// order after the knobs reach the engine: the stem-effect guard (which runs
// the automatic DJ's show step), the mix technique step, the pre-listening
// guard. Also the aborts the model's own operations need.
class SDJLeistungBasis {
public:
    virtual ~SDJLeistungBasis() = default;
    virtual void stemEffektWaechter() {}
    virtual void mixShowSchritt() {}
    virtual void vorhoerWaechter() {}
    virtual void mixShowAbbrechen() {}
    virtual void vorhoerenBeenden() {}
    virtual void stemEffektBeenden() {}
    virtual void aufbauAbbrechen() {}
    virtual void schleifeLoesen(int /*deck*/) {}
    virtual void ausgabeNachfassen() {}
    virtual void ausgabeAngleichen() {}
    // Every write of the model's vorhoerLaut, as the headphone volume.
    virtual void vorhoerLautstaerke(float /*wert*/) {}
    // Stem effects, answered by the one layer that carries them.
    virtual bool traegtStemEffekte() const { return false; }
    virtual std::optional<std::string> stemEffektStarten(SDJStemEffekt, std::optional<int> /*deck*/) {
        return std::nullopt;
    }
    virtual void stemEffektUmschalten(SDJStemEffekt, std::optional<int> /*deck*/) {}
};
