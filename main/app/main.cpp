/*
 * Hands the command line to SoundApp::laufe and returns its result as the exit code.
 */
#include "main/app/SoundApp.h"

int main(int argc, char** argv) {
    return SoundApp::laufe(argc, argv);
}
