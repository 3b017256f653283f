#pragma once

// The program's entry: builds the application object, runs the event loop
// and ends cleanly on quit, SIGINT or SIGTERM. Main thread only.
class SoundApp {
public:
    // Returns the process exit status.
    static int laufe(int argc, char** argv);
};
