#pragma once

#include <optional>
#include <string>

class SoundFernsteuerung;

// The program's entry: builds the application object, makes sure only one
// copy runs per session (a later start forwards its "kalvero://" URLs and
// ends), runs the event loop and ends cleanly on every way out.
// Main thread only.
class SoundApp {
public:
    // Returns the process exit status.
    static int laufe(int argc, char** argv);

    // Where received remote-control URLs go. URLs that arrive before it is
    // set wait and run when it is.
    static void setzeFernsteuerung(SoundFernsteuerung* fernsteuerung);
    // Runs a URL: why it could not be carried out, none when it was (or
    // waits, or is no command).
    static std::optional<std::string> adresseEmpfangen(const std::string& adresse);

    // The program's one way out (its menus and Ctrl+Q, the quit over the
    // session bus that the installer also sends, SIGTERM, SIGINT, SIGHUP,
    // the end of the session, the probes that end): every window closes as
    // at a user's close, none can refuse (the visualiser stays marked open
    // for the next start), the shutdown steps run and every event loop
    // ends, a modal dialog's too. Later calls do nothing.
    static void beenden();
};
