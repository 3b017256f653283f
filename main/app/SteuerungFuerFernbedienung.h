#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct SEinstellung;

// What the global keys need of the controller and the device list. The
// controller implements it; tests use a fake. Main thread only.
class SteuerungFuerTasten {
public:
    struct Ausgabe {
        std::string uid;
        std::string name;
        std::string art; // kind text; "Virtuell" for virtual devices
    };

    virtual ~SteuerungFuerTasten() = default;

    // Opens or brings forward the main window.
    virtual void hauptfensterZeigen() = 0;
    // The transient one-line hint of the controller.
    virtual void meldeHinweis(const std::string& text) = 0;

    // UID of the current default output device, empty when there is none.
    virtual std::string standardAusgang() const = 0;
    // The output devices of the device list, in its order.
    virtual std::vector<Ausgabe> ausgaenge() const = 0;
    // Whether a device with this UID is known (hidden ones too).
    virtual bool geraetBekannt(const std::string& uid) const = 0;
    // The device's output volume 0…1; none when it has no readable volume.
    virtual std::optional<float> lautstaerke(const std::string& uid) const = 0;
    // Writes the output volume, clamped to 0…1; false when no write worked.
    virtual bool setzeLautstaerke(const std::string& uid, float wert) = 0;
    virtual void setzeStandardAusgang(const std::string& uid) = 0;
    virtual void setzeSystemTon(const std::string& uid) = 0;
    // Toggles the mute of the default output device.
    virtual void stummUmschalten() = 0;
};

// What the URL remote control needs beyond the keys: applications, stored
// settings, profiles and rules.
class SteuerungFuerFernbedienung : public SteuerungFuerTasten {
public:
    struct Programm {
        std::string id;
        std::string name;
    };
    struct Profil {
        std::string id; // the profile's UUID text
        std::string name;
    };

    // The controller's published list of sounding applications, in its order.
    virtual std::vector<Programm> programme() const = 0;
    // The settings record's favourites, in stored order.
    virtual std::vector<std::string> favoriten() const = 0;
    // The identifiers that have a stored setting.
    virtual std::vector<std::string> gespeicherteProgramme() const = 0;
    // The display name of the installed application with this identifier,
    // none when the system knows no such application.
    virtual std::optional<std::string> anzeigename(const std::string& id) const = 0;
    // Applies a change to the application's stored setting (the neutral one
    // when none is stored), then stores, saves and reconciles.
    virtual void aendere(const std::string& id, const std::function<void(SEinstellung&)>& aenderung) = 0;
    // The stored profiles, in stored order.
    virtual std::vector<Profil> profile() const = 0;
    virtual void profilLaden(const std::string& id) = 0;
    // Sets the on flag of every rule and saves the rules (also when there are none).
    virtual void alleRegelnSetzen(bool an) = 0;
};
