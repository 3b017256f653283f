/*
 * Renders a fixed set of DJ sounds and writes them as WAV files, reporting one line per sound on a
 * stream. The short schreiben passes std::cout to the longer one, which has klaenge render the
 * complete set in memory before schreibeAlle writes the first file. Nothing is returned to the
 * caller: a failed sound appears as a FEHLER line and the loop goes on with the next one.
 */
#include "main/djpult/SDJHoerproben.h"

#include "main/djpult/SDJAufbauKlang.h"
#include "main/djpult/SDJKlangStudio.h"
#include "plattform/audiodatei/AudioDatei.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iostream>
#include <system_error>

namespace {

// Seconds with one decimal, independent of the locale.
std::string sekunden(std::size_t frames) {
    // 123480 frames give "2.8"; 32 characters are ample for a 64-bit frame count divided by the
    // rate.
    std::array<char, 32> puffer{};
    const auto [ende, fehler] = std::to_chars(puffer.data(), puffer.data() + puffer.size(),
                                              double(frames) / SDJKlaenge::fs, std::chars_format::fixed, 1);
    if (fehler != std::errc()) return "?";
    return std::string(puffer.data(), ende);
}

} // namespace

std::vector<std::pair<std::string, SDJStereo>> SDJHoerproben::klaenge() {
    std::vector<std::pair<std::string, SDJStereo>> k;
    // The string becomes the file name and need not match the enum case, as with trommelfeuer for
    // feuer. 0.47 s per beat is about 128 beats a minute.
    k.emplace_back("aufbau", SDJAufbauKlang::erzeuge(SDJAufbauArt::aufbau, 4, 0.47));
    k.emplace_back("hochdruck", SDJAufbauKlang::erzeuge(SDJAufbauArt::hochdruck, 4, 0.47));
    k.emplace_back("trommelfeuer", SDJAufbauKlang::erzeuge(SDJAufbauArt::feuer, 4, 0.47));
    k.emplace_back("rakete", SDJAufbauKlang::erzeuge(SDJAufbauArt::rakete, 4, 0.47));
    k.emplace_back("einschlag", SDJKlangStudio::erzeuge(SDJKlang::einschlag, 0));
    k.emplace_back("hupe", SDJKlangStudio::erzeuge(SDJKlang::hupe, 0));
    k.emplace_back("sirene", SDJKlangStudio::erzeuge(SDJKlang::sirene, 0));
    k.emplace_back("laser", SDJKlangStudio::erzeuge(SDJKlang::laser, 0));
    return k;
}

void SDJHoerproben::schreibeAlle(const std::filesystem::path& ordner,
                                 const std::vector<std::pair<std::string, SDJStereo>>& klaenge,
                                 std::ostream& aus) {
    std::error_code f;
    std::filesystem::create_directories(ordner, f); // a failure shows in every write below
    for (const auto& [name, s] : klaenge) {
        // The shorter channel sets the length, so the interleaving loop stays inside both vectors.
        const std::size_t n = std::min(s.links.size(), s.rechts.size());
        if (n == 0) {
            aus << "FEHLER " << name << '\n' << std::flush;
            continue;
        }
        AudioPuffer p;
        p.rate = 44100;
        p.kanaele = 2;
        p.proben.resize(2 * n);
        // Left and right alternate: frame 3 goes to slots 6 and 7.
        for (std::size_t i = 0; i < n; ++i) {
            p.proben[2 * i] = s.links[i];
            p.proben[2 * i + 1] = s.rechts[i];
        }
        const auto pfad = ordner / (name + ".wav");
        if (AudioDatei::schreibenWav(pfad.string(), p, AudioDatei::Format::pcm16))
            aus << name << ' ' << sekunden(n) << " s\n" << std::flush;
        else
            aus << "FEHLER " << name << '\n' << std::flush;
    }
}

void SDJHoerproben::schreiben(const std::filesystem::path& ordner, std::ostream& aus) {
    schreibeAlle(ordner, klaenge(), aus);
}

void SDJHoerproben::schreiben(const std::filesystem::path& ordner) {
    schreiben(ordner, std::cout);
}
