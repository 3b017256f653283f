/*
 * Declares the adapter that lets the keys and the remote control work on a VozurOrude without
 * knowing that type. It adds no public methods to the interface beyond its constructor, and keeps
 * no device or profile data itself. A forward declaration is enough here because the controller is
 * held by reference.
 */
#pragma once

#include "main/app/SteuerungFuerFernbedienung.h"

#include <functional>

class VozurOrude;

// The controller and its device list behind the narrow interface the
// global keys and the remote control use. Main thread.
class SoundSteuerungsAnbindung final : public SteuerungFuerFernbedienung {
public:
    // hauptfenster opens or brings forward the main window.
    SoundSteuerungsAnbindung(VozurOrude& steuerung, std::function<void()> hauptfenster);

    void hauptfensterZeigen() override;
    void meldeHinweis(const std::string& text) override;
    std::string standardAusgang() const override;
    std::vector<Ausgabe> ausgaenge() const override;
    bool geraetBekannt(const std::string& uid) const override;
    std::optional<float> lautstaerke(const std::string& uid) const override;
    bool setzeLautstaerke(const std::string& uid, float wert) override;
    void setzeStandardAusgang(const std::string& uid) override;
    void setzeSystemTon(const std::string& uid) override;
    void stummUmschalten() override;

    std::vector<Programm> programme() const override;
    std::vector<std::string> favoriten() const override;
    std::vector<std::string> gespeicherteProgramme() const override;
    std::optional<std::string> anzeigename(const std::string& id) const override;
    void aendere(const std::string& id, const std::function<void(SEinstellung&)>& aenderung) override;
    std::vector<Profil> profile() const override;
    void profilLaden(const std::string& id) override;
    void alleRegelnSetzen(bool an) override;

private:
    // Not owned: the controller must outlive this object.
    VozurOrude& s_;
    // May be empty; hauptfensterZeigen then does nothing.
    std::function<void()> hauptfenster_;
};
