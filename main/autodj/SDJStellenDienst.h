#pragma once

#include "main/autodj/SDJStellen.h"
#include "main/djplayer/SDJDirigentBasis.h"

class SoundDJPlayer;

// The spot, loop and beat-jump moves bound to one DJ player model: built with
// the model through its registration, so the model's vocal-swap end releases
// the loops here. Views find it by their model. Main thread only.
class SDJStellenDienst final : public SDJLeistungBasis, public SDJStellenModell {
public:
    explicit SDJStellenDienst(SoundDJPlayer& m);
    ~SDJStellenDienst() override;
    SDJStellenDienst(const SDJStellenDienst&) = delete;
    SDJStellenDienst& operator=(const SDJStellenDienst&) = delete;

    // Makes every model built from now on carry its spot moves.
    static void anmelden();
    // The moves of model m; nullptr when it has none.
    static SDJStellen* fuer(const SoundDJPlayer& m);

    SDJStellen& stellen() { return stellen_; }

    // Performance layer: the model ends a vocal swap.
    void schleifeLoesen(int deck) override { stellen_.schleifeLoesen(deck); }

    // Model side.
    bool ruhig() const override;
    bool cueStumm() const override;
    Titel aktuellerTitel(int deck) const override;
    bool geladen(int deck) const override;
    bool spielt(int deck) const override;
    std::shared_ptr<SPlayerStems> stemsAnsicht(int deck) const override;
    void pause(int deck) override;
    void springe(int deck, double frames, bool aufSchlag) override;
    void springeSchlaege(int deck, double schlaege) override;
    void deckSchleife(int deck, std::optional<double> schlaege) override;
    bool extern_(int deck) const override;
    bool stemsBereit(int deck) const override;
    double crossfader() const override;
    std::optional<int> vorhoerDeck() const override;
    SDJStellenStand stellenStand(int deck) const override;
    void setzeStellenStand(int deck, const SDJStellenStand& s) override;
    SDJStellenStand& stellenMerker(int deck) override;
    int schleife(int deck) const override;
    void setzeSchleife(int deck, int schlaege) override;
    double& cuePlatz() override;
    void setzeMeldung(const std::string& text) override;
    void gesangBeenden() override;
    void showAbbrechen() override;

private:
    SoundDJPlayer& m_;
    SDJStellen stellen_{*this};
};
