#pragma once

#include "main/steuerung/SGeraet.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class AudioSystem;
enum class AudioEreignis;

// The audio devices the user can choose, and the default devices. Reads the
// audio system on start and on each of its device events; publishes the
// visible list only when it changed and the default UIDs on every re-read.
// Main thread only.
class SoundGeraete : public QObject {
    Q_OBJECT

public:
    struct Optionen {
        std::function<std::optional<std::string>(const std::string&)> alias;
        std::function<std::vector<std::string>()> versteckt;
    };

    SoundGeraete(AudioSystem& audio, Optionen optionen, bool demo, QObject* eltern = nullptr);
    // Stops following the audio system's events.
    ~SoundGeraete() override;

    // Reads the devices and starts following the audio system's events; once.
    void starten();
    void neuLesen();

    const std::vector<SGeraet>& geraete() const { return geraete_; }
    const std::vector<SGeraet>& alle() const { return alle_; }
    const std::string& standardAusgang() const { return standardAusgang_; }
    const std::string& standardEingang() const { return standardEingang_; }
    // System sounds follow the default output on Linux.
    const std::string& systemTon() const { return systemTon_; }
    std::vector<SGeraet> ausgaenge() const;
    std::vector<SGeraet> eingaenge() const;

    // Any device of the full list, hidden ones included; none for an empty or unknown UID.
    const SGeraet* geraet(const std::optional<std::string>& uid) const;

    void setzeStandardAusgang(const std::string& uid);
    void setzeStandardEingang(const std::string& uid);
    void setzeSystemTon(const std::string& uid);
    void stummUmschalten();
    // The device's volume 0…1 (mean of its channels); none without a volume control.
    std::optional<float> lautstaerke(const SGeraet& g, bool ausgang) const;
    // Clamped to 0…1; a value that is not a number is ignored (false).
    bool setzeLautstaerke(const SGeraet& g, bool ausgang, float wert);

    // Called for every event of the audio system, after the re-read.
    std::function<void(AudioEreignis)> weiterreichen;

    AudioSystem& audio() const { return audio_; }

signals:
    void geraeteGeaendert();
    void standardGeaendert();

private:
    AudioSystem& audio_;
    Optionen optionen_;
    bool demo_;
    bool gestartet_ = false;
    std::vector<SGeraet> geraete_, alle_;
    std::string standardAusgang_, standardEingang_, systemTon_;
};
