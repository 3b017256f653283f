// The studio sounds' recordings on disk.
#include "main/djpult/SDJKlangStudio.h"

#include "main/einstellungen/SPfade.h"
#include "plattform/audiodatei/AudioDatei.h"

#include <cstdlib>
#include <system_error>

std::optional<std::filesystem::path> SDJKlangStudio::ordner() {
    // A variable that is set but empty counts as unset. The folder is not tested here; aufnahme()
    // finds out when it looks for the file.
    if (const char* v = std::getenv("KALVERO_KLAENGE"); v && *v) return std::filesystem::path(v);
    // The recordings travel with the installed program.
    const auto programm = SPfade::programmOrdner();
    if (programm.empty()) return std::nullopt;
    return programm / "Klaenge";
}

std::optional<std::vector<float>> SDJKlangStudio::aufnahme(std::string_view name) {
    const auto o = ordner();
    if (!o) return std::nullopt;
    const auto pfad = *o / (std::string(name) + ".wav");
    std::error_code f;
    // The overload with an error code reports a failing lookup as false instead of throwing, so it
    // ends as "no recording".
    if (!std::filesystem::is_regular_file(pfad, f)) return std::nullopt;
    auto puffer = AudioDatei::lesen(pfad.string());
    if (!puffer || puffer->kanaele < 1) return std::nullopt;
    const std::size_t frames = puffer->frames();
    if (frames < 1) return std::nullopt;
    std::vector<float> erster(frames);
    const std::size_t k = std::size_t(puffer->kanaele);
    // The samples are interleaved, so the first channel sits at every k-th place: in stereo, frame
    // 3 is read from index 6.
    for (std::size_t i = 0; i < frames; ++i)
        erster[i] = puffer->proben[i * k];
    return erster;
}

SDJKlangStudio::Aufnahmen SDJKlangStudio::alleAufnahmen() {
    // Positional: the order must match the fields of Aufnahmen. One missing file leaves the other
    // three usable.
    return {aufnahme("horn"), aufnahme("sirene"), aufnahme("knall_tief"), aufnahme("knall_hart")};
}

SDJStereo SDJKlangStudio::erzeuge(SDJKlang k, int variante) {
    // The plain sound needs no recordings.
    if (variante != 0 && variante != 1) return erzeuge(k, variante, Aufnahmen{});
    return erzeuge(k, variante, alleAufnahmen());
}
