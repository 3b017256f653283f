/*
 * Declares the adapter that lets the conductor work against SDJDirigentModell while the real
 * player does the work. dirigentFuer is the way in: it wraps a model in this class and gives the
 * wrapper to a new conductor, which from then on calls the overrides. The only state is the
 * reference to the model, so the answers always come from the model or its engine.
 */
#pragma once

#include "main/autodj/SDJDirigentModell.h"

// A declaration is enough for a reference member; the bodies that call into the player need its
// full header and therefore sit in the source file.
class SoundDJPlayer;
// Code that destroys the pointer returned by dirigentFuer needs the full SDJDirigent type, which
// this declaration does not give.
class SDJDirigent;

// The conductor's view of the real DJ player model and its engine. The model
// owns the conductor, so the model outlives this binding. Main thread only.
class SDJDirigentAnbindung final : public SDJDirigentModell {
public:
    // Only binds the reference; nothing is called on the model yet.
    explicit SDJDirigentAnbindung(SoundDJPlayer& modell) : m_(modell) {}

    // The conductor for a model: time and delayed steps from the model's clock.
    static std::unique_ptr<SDJDirigent> dirigentFuer(SoundDJPlayer& modell);

    bool externBelegt() const override;
    bool handBetrieb() const override;
    bool stemsBereit(int deck) const override;
    bool zwischenspieleAn() const override;
    bool wiederholen() const override;
    void setzeKiDJ(bool an) override;
    void setzeMeldung(const std::string& text) override;
    void setzeCrossfader(double wert) override;
    double crossfaderStand() const override;
    void setzeKanalLaut(int deck, double wert) override;
    std::string name(const Titel& titel) const override;

    // This call takes the title out of the model's list, while the three reading calls after it
    // leave the lists unchanged.
    std::optional<std::string> vorgemerktNehmen() override;
    std::vector<std::string> titel(int seite) const override;
    std::optional<int> laeuftIndex(int seite) const override;
    std::optional<Eintrag> eintrag(int seite, int index) const override;
    void markiere(int seite, std::optional<int> index) override;

    void laden(int deck, const std::string& url, std::optional<int> seite, std::optional<int> index,
               Danach danach) override;
    void ladeFuerMischer(const std::string& url, Danach danach) override;

    void pads(const std::vector<SDJAktion>& aktionen) override;
    void pad(const std::string& name, bool an) override;
    void padRegler(const std::string& name, float wert) override;
    void stemSetzen(int deck, int stem, float gain) override;
    void reglerGriff(int deck, const std::string& regler, std::optional<double> ziel,
                     double sekunden) override;
    void reglerGriffeBeenden() override;

    int fuehrend() const override;
    bool ruhig() const override;
    bool frei(int deck) const override;
    std::int64_t uebergaenge() const override;
    bool naechsterBereit() const override;
    bool einblendungLaeuft() const override;
    void setzeAutomixAn(bool an) override;
    void setzeAutomixArt(int art) override;
    void setzeAutomixSchlaege(std::int64_t schlaege) override;
    void uebergangGeplant(double startA, std::optional<double> startB) override;

    bool geladen(int deck) const override;
    bool spielt(int deck) const override;
    bool zuEnde(int deck) const override;
    double positionSekunden(int deck) const override;
    double position(int deck) const override;
    double cuePosition(int deck) const override;
    double bpmWirksam(int deck) const override;
    Titel aktuellerTitel(int deck) const override;
    void cue(int deck) override;
    void abspielen(int deck) override;
    void pause(int deck) override;
    void entladen(int deck) override;
    void synchronisiere(int deck, int mit, bool mitPhase) override;
    void springe(int deck, double frames, bool aufSchlag) override;
    void setzeTempoSofort(int deck, double tempo) override;

private:
    // Not owned. Constness does not pass through a reference, so even the const methods reach a
    // changeable model; keep them to reading.
    SoundDJPlayer& m_;
};
