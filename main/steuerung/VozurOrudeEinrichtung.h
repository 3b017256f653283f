#pragma once

#include <memory>

class AudioSystem;
class LogindSchlaf;
class ProcArbeitsplatz;
class QtZeitgeber;
class SEinstellungsDatei;
class VozurOrude;

// The controller wired to the program's real parts: the settings file, the
// app options, the event log, /proc, logind and Qt's timers, on the given
// audio system. The application shell makes one at start-up and installs
// the controller as the shared one. Main thread.
class VozurOrudeEinrichtung {
public:
    explicit VozurOrudeEinrichtung(AudioSystem& audio);
    ~VozurOrudeEinrichtung();

    VozurOrude& steuerung() { return *steuerung_; }

private:
    std::unique_ptr<QtZeitgeber> zeit_;
    std::unique_ptr<ProcArbeitsplatz> platz_;
    std::unique_ptr<LogindSchlaf> schlaf_;
    std::unique_ptr<SEinstellungsDatei> datei_;
    std::unique_ptr<VozurOrude> steuerung_;
};
