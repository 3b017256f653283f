#include "plattform/audiodatei/CafDatei.h"

#include <sndfile.h>

#include <filesystem>

bool AudioDatei::schreibenCaf(const std::string& pfad, const AudioPuffer& p, std::string* fehler) {
    auto scheitern = [fehler](const char* grund) {
        if (fehler) *fehler = grund;
        return false;
    };
    SF_INFO info{};
    info.samplerate = p.rate;
    info.channels = p.kanaele;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    if (p.rate <= 0 || p.kanaele <= 0 || !sf_format_check(&info)) return scheitern("Ungültiges Audioformat.");

    const std::string vorlaeufig = pfad + ".entsteht";
    SNDFILE* d = sf_open(vorlaeufig.c_str(), SFM_WRITE, &info);
    if (!d) return scheitern("Die Audiodatei konnte nicht angelegt werden.");
    const auto frames = static_cast<sf_count_t>(p.frames());
    const bool geschrieben = frames == 0 || sf_writef_float(d, p.proben.data(), frames) == frames;
    const bool geschlossen = sf_close(d) == 0;
    std::error_code ec;
    if (geschrieben && geschlossen) std::filesystem::rename(vorlaeufig, pfad, ec);
    if (!geschrieben || !geschlossen || ec) {
        std::filesystem::remove(vorlaeufig, ec);
        return scheitern("Die Audiodatei konnte nicht geschrieben werden.");
    }
    return true;
}
