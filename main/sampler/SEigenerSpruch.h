#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The plain part of the user's own phrases: the records kept in
// "index.json", the speaker selections, the clean-up of a phrase text, and
// reading, refining and writing one spoken version. No Qt; any thread.
// SEigeneSprueche is the observable store built on it.
struct SEigenerSpruch {
    static constexpr int maxSprueche = 5;
    static constexpr int maxZeichen = 100;

    // One spoken version of a phrase: the speaker and its file in the folder.
    struct Datei {
        int sprecher = 0;  // index into SSampleKatalog::sprecher()
        std::string datei; // "<id>_<sprecher>.caf"
        bool operator==(const Datei&) const = default;
    };

    struct Eintrag {
        std::string id;   // 8 lower-case hex digits
        std::string text; // cleaned, at most 100 characters
        double datum = 0; // seconds since 2001-01-01 00:00:00 UTC
        std::vector<Datei> dateien;
        bool operator==(const Eintrag&) const = default;
    };

    enum class Auswahl { alle, maenner, frauen, englisch, deutsch };
    static constexpr Auswahl alleAuswahlen[] = {Auswahl::alle, Auswahl::maenner, Auswahl::frauen,
                                                Auswahl::englisch, Auswahl::deutsch};
    static std::string_view rohwert(Auswahl a);
    static std::optional<Auswahl> auswahlAusRohwert(std::string_view text); // exact raw values only
    static std::string_view titel(Auswahl a);                               // German; shown through T
    // The catalogue's speakers the selection covers, in catalogue order.
    static std::vector<int> sprecher(Auswahl a);

    // "<text> · <speaker name>"; the speaker index is clamped into the table.
    static std::string anzeigeName(const Eintrag& e, const Datei& d);
    // "<id>_<sprecher>.caf"
    static std::string dateiName(std::string_view id, int sprecher);
    // A name that stays inside the folder: not empty, no "/", not "." or "..".
    static bool blosserName(std::string_view name);
    // A new identity: the first 8 characters of a random UUID, lower-cased.
    static std::string neueId();
    // Now as seconds since 2001-01-01 00:00:00 UTC.
    static double jetzt();

    // "index.json": a compact JSON array of entry objects. Read element by
    // element: an entry without all four keys of their types, or a file
    // record without both, is left out, the rest is kept; other keys are
    // ignored. None when the text is no JSON array. `vollstaendig` tells
    // whether nothing was left out.
    static std::string indexAlsText(const std::vector<Eintrag>& eintraege);
    static std::optional<std::vector<Eintrag>> indexAusText(std::string_view text,
                                                            bool* vollstaendig = nullptr);

    // A RIFF file as one mono channel (mean of the channels, full scale ±1)
    // and its rate: PCM of 8, 16, 24 or 32 bits or float of 32 or 64 bits
    // (also as WAVE_FORMAT_EXTENSIBLE); none for any other format or when it
    // cannot be read.
    static std::optional<std::pair<std::vector<float>, double>> wavLesen(std::string_view wav);
    // Reads the WAV, refines it into a drop in the speaker's style and writes
    // it as a 48 kHz stereo float CAF file at `ziel`; true when written.
    static bool verarbeite(std::string_view wav, int sprecher, const std::filesystem::path& ziel);
    // The same from mono samples that are already decoded.
    static bool verarbeiteProben(const std::vector<float>& proben, double rate, int sprecher,
                                 const std::filesystem::path& ziel);
};
