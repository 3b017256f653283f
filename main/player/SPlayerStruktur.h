#pragma once

class SPlayerTitel;

// Bar phase and sections of a track that has a beat grid: where the sound of
// the next eight beats differs most from that of the previous eight.
// Runs on the loader's thread before the track goes to a deck.
struct SPlayerStruktur {
    // Writes eins, abschnitte, hochSchlag, ausSchlag and may move
    // einstiegSchlag onto a bar start.
    static void analysiere(SPlayerTitel& titel);
};
