#pragma once

#include <string>

class SoundFernsteuerung;

// The program's entry: builds the application object, makes sure only one
// copy runs per session (a later start forwards its "kalvero://" URLs and
// ends), runs the event loop and ends cleanly on quit, SIGINT or SIGTERM.
// Main thread only.
class SoundApp {
public:
    // Returns the process exit status.
    static int laufe(int argc, char** argv);

    // Where received remote-control URLs go. URLs that arrive before it is
    // set wait and run when it is.
    static void setzeFernsteuerung(SoundFernsteuerung* fernsteuerung);
    static void adresseEmpfangen(const std::string& adresse);
};
