#pragma once

#include "main/autodj/SDJDirigent.h"
#include "main/autodj/SDJEinblendung.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SPlayerStems;

// What the decorations need of the DJ player model beyond what the conductor
// already reads (SDJDirigentModell). The program's binding sits on the
// model; tests give a fake. Main thread only.
class SDJEinblendungsModell {
public:
    using Fertig = std::function<void(std::optional<std::vector<float>>)>;

    virtual ~SDJEinblendungsModell() = default;
    virtual bool refrainAn() const = 0;
    virtual bool ansagenAn() const = 0;
    virtual std::string djName() const = 0;
    virtual double crossfader() const = 0;
    // The user's own vocal swap runs.
    virtual bool gesangLaeuft() const = 0;
    // Stem separation is available at all.
    virtual bool stemsMoeglich() const = 0;
    virtual std::shared_ptr<SPlayerStems> stems(int deck) const = 0;
    // Moves `deck` to the bar phase of `mit`.
    virtual void taktAngleich(int deck, int mit) = 0;
    // The mixer's insert: a stereo clip with the music ducked, or speech.
    virtual void legeEin(const std::vector<float>& links, const std::vector<float>& rechts, float duck) = 0;
    // The same, starting when `deck` plays `position` (frames of its track).
    virtual void legeEinImTakt(const std::vector<float>& links, const std::vector<float>& rechts, float duck,
                               int deck, double position) = 0;
    // A clip brought to `tempo` through the decks' stretcher.
    virtual void dehne(std::vector<float>& links, std::vector<float>& rechts, double tempo) = 0;
    virtual void sprich(const std::vector<float>& clip) = 0;
    // Renders an announcement; `fertig` runs later on the main thread.
    virtual void ansageErzeugen(const std::string& satz, Fertig fertig) = 0;
    virtual std::string letzteQuelle() const = 0;
};

// The conductor's decorations: spoken announcements and chorus previews
// prepared for each plan and laid in on time, and the vocal drop-ins that
// give a foretaste of the next track's vocals over the running one. Main
// thread, driven by the conductor's clock.
class SDJEinblendungen final : public SDJDekoration {
public:
    SDJEinblendungen(SDJDirigent& dirigent, std::unique_ptr<SDJEinblendungsModell> modell);
    ~SDJEinblendungen() override;

    // ---- Vocal drop-ins
    void einwurfSchritt() override;
    bool einwurfAktiv() const override { return einwurf_.has_value(); }
    void einwurfBeenden() override;
    std::optional<std::string> einwurfVersuch(int lead, const SDJUebergang* plan, bool manuell) override;

    // ---- Announcements and chorus previews
    void bereiteEinblendungenVor(const SDJUebergang& plan, const SDJDirigentModell::Titel& vorher,
                                 const SDJDirigentModell::Titel& naechster) override;
    bool willAnsage() const override { return willAnsage_; }
    bool willRefrain() const override { return willRefrain_; }
    bool einwurfGewaehlt() const override { return einwurfGewaehlt_; }
    void refrainPruefen(const SDJUebergang& plan, int lead) override;
    void ansageAusloesen() override;

    // State for display and tests.
    int planNr() const { return planNr_; }
    bool ansageErledigt() const { return ansageErledigt_; }
    bool refrainErledigt() const { return refrainErledigt_; }
    const std::optional<std::vector<float>>& einAnsage() const { return einAnsage_; }
    const std::optional<SDJEinblendung::Refrain>& einRefrain() const { return einRefrain_; }
    int zaehlerUmgekehrt() const { return zaehlerUmgekehrt_; }

    // A running drop-in.
    struct Einwurf {
        int deck = 1; // the idle deck with the next track
        int lead = 0; // the leading deck
        double start = 0;
        double dauer = 0;
        double vorherPos = 0; // seconds
        double vorherCF = 0.5;
        bool tausch = false;
        int syncStufe = 0; // 0…3 synchronising, 4 audible
        bool umgekehrt = false;
    };
    const std::optional<Einwurf>& einwurf() const { return einwurf_; }

private:
    void alleStems(int deck, float wert);

    SDJDirigent& dirigent_;
    std::unique_ptr<SDJEinblendungsModell> m_;
    std::shared_ptr<bool> lebt_ = std::make_shared<bool>(true);

    int planNr_ = 0;
    bool willAnsage_ = false;
    bool ansageErledigt_ = true;
    bool willRefrain_ = false;
    bool refrainErledigt_ = true;
    bool einwurfGewaehlt_ = false;
    std::optional<std::vector<float>> einAnsage_;
    std::optional<SDJEinblendung::Refrain> einRefrain_;
    double refrainBpm_ = 0; // the next track's tempo; 0: no beat grid
    std::optional<Einwurf> einwurf_;
    int zaehlerUmgekehrt_ = 0;
};
