/*
 * Finds the recording of a spoken row by trying file names in the folder that ordner picks afresh
 * at each call. url does the search, and vorhanden just asks whether it found something.
 */
#include "main/sampler/SSprache.h"

#include "main/einstellungen/SPfade.h"
#include "main/einstellungen/SoundSprache.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

std::filesystem::path SSprache::ordner() {
    // An empty variable counts as unset.
    if (const char* e = std::getenv("KALVERO_SPRUECHE"); e && *e) return e;
    // Installed beside the program; the program folder moves as one piece.
    const auto installiert = SPfade::programmOrdner() / "Sprueche";
    // A program run from its build tree finds the phrases made there.
    std::error_code f;
    // Needs both conditions: if neither folder exists, the installed path is returned, and
    // fehltHinweis names that one.
    if (!std::filesystem::is_directory(installiert, f) &&
        std::filesystem::is_directory(KALVERO_BAU_SPRUECHE, f))
        return KALVERO_BAU_SPRUECHE;
    return installiert;
}

std::string SSprache::dateiName(long long nr, char stimme, std::string_view endung) {
    char puffer[48];
    // Pads to three digits but does not cut: 1234 gives "1234_m.".
    std::snprintf(puffer, sizeof puffer, "%03lld_%c.", nr, stimme);
    return puffer + std::string(endung);
}

std::optional<std::filesystem::path> SSprache::url(long long nr) {
    const auto o = ordner();
    // Both endings of "m" are tried before "w".
    for (char s : {'m', 'w'})
        for (const char* endung : {"m4a", "ogg"}) {
            auto p = o / dateiName(nr, s, endung);
            std::error_code f;
            if (std::filesystem::is_regular_file(p, f)) return p;
        }
    return std::nullopt;
}

bool SSprache::vorhanden(long long nr) {
    return url(nr).has_value();
}

std::string SSprache::fehltHinweis() {
    return mitWert(T("Die gesprochenen Sprüche fehlen in „%@“, darum bleibt dieses Pad still. "
                     "scripts/run baut sie mit (Build-Ziel kalvero_sprueche)."),
                   ordner().string());
}

std::vector<SSample> SSprache::stimmenSamples() {
    std::vector<SSample> s;
    for (const auto& x : SSampleKatalog::alle())
        if (x.art == SSynthArt::stimme) s.push_back(x);
    return s;
}

int SSprache::sprecher(long long nr) {
    return static_cast<int>(nr / SSampleKatalog::proSprecher);
}
