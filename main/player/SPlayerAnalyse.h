#pragma once

#include "main/player/SPlayerFehler.h"
#include "main/player/SPlayerTitel.h"

#include <filesystem>
#include <memory>

// Audio files into tracks at 44.1 kHz, and the analysis of a decoded track.
// Everything runs on the calling (background) thread; several tracks may be
// decoded at once on different threads.
struct SPlayerAnalyse {
    // Length limit of a loaded track; longer files are cut.
    static constexpr double maxSekunden = 1200.0;

    // Decodes the whole file (at most hoechstSekunden) into a track with
    // frames >= 1, url and name set and the analysis fields at their start
    // values. Protected files are refused before any decoder sees them.
    static SPlayerErgebnis<std::shared_ptr<SPlayerTitel>> lade(const std::filesystem::path& url,
                                                               double hoechstSekunden = maxSekunden);

    // Whether the file's content is copy-protected: an encrypted store
    // purchase or audio book by its name, or an MP4 container whose audio
    // sample entries are encrypted.
    static bool istGeschuetzt(const std::filesystem::path& url);

    // lade with the default limit, then analysiere.
    static SPlayerErgebnis<std::shared_ptr<SPlayerTitel>> ladeUndAnalysiere(const std::filesystem::path& url);

    // Fills the analysis fields of a freshly decoded track: waveform
    // overview, loudness factor, beat grid with confidence, entry beat, end
    // of the music, structure and key; then sets analysiert. Writes only the
    // given track, which must not be on a deck yet.
    static void analysiere(SPlayerTitel& titel);
};
