#pragma once

#include "main/autodj/SDJKiShow.h"
#include "main/autodj/SDJKnaller.h"
#include "main/autodj/SDJLeistungsModell.h"
#include "main/autodj/SDJMixShow.h"
#include "main/autodj/SDJStemSchalter.h"
#include "main/djplayer/SDJDirigentBasis.h"

#include <memory>

class SoundDJPlayer;
class SDJDirigent;

// The performance layer of one DJ player model: mix techniques, jingles and
// build-ups and the automatic DJ's show moments, stepped by the model's tick
// through its registration. Main thread.
class SDJLeistung final : public SDJLeistungBasis {
public:
    explicit SDJLeistung(std::unique_ptr<SDJLeistungsModell> modell);
    ~SDJLeistung() override;

    // Built for the real model; registered once with SoundDJPlayer::leistungBauHinzufuegen.
    static std::unique_ptr<SDJLeistungBasis> fuer(SoundDJPlayer& modell);
    // The performance layer built last (the program has one model), for views.
    static SDJLeistung* gemeinsam();

    // The conductor's announcements, chorus previews and vocal drop-ins on
    // the real model.
    static void dekorationAnbringen(SDJDirigent& dirigent, SoundDJPlayer& modell);

    SDJMixShow& mixShow() { return show_; }
    SDJKnaller& knaller() { return knaller_; }
    SDJKiShow& kiShow() { return kiShow_; }
    SDJStemSchalter& stemSchalter() { return stem_; }

    // Steps of the model's tick.
    void stemEffektWaechter() override;
    void mixShowSchritt() override { show_.mixShowSchritt(); }
    void mixShowAbbrechen() override { show_.mixShowAbbrechen(); }
    void aufbauAbbrechen() override { knaller_.aufbauAbbrechen(); }
    void stemEffektBeenden() override { stem_.stemEffektBeenden(); }
    bool traegtStemEffekte() const override { return true; }
    std::optional<std::string> stemEffektStarten(SDJStemEffekt art, std::optional<int> deck) override {
        return stem_.stemEffektStarten(art, deck);
    }
    void stemEffektUmschalten(SDJStemEffekt art, std::optional<int> deck) override {
        stem_.stemEffektUmschalten(art, deck);
    }

private:
    std::unique_ptr<SDJLeistungsModell> m_;
    SDJMixShow show_;
    SDJKnaller knaller_;
    SDJKiShow kiShow_;
    SDJStemSchalter stem_{*m_};
};
