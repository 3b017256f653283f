#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The sampler's built-in sounds: 825 constant rows. Rows 0-749 are spoken
// phrases (50 per speaker, played from recordings), rows 750-824 are
// synthesised from their kind and parameters. Bank k holds rows 25k…25k+24.
// Plain C++; the tables are built once on first use and are read-only
// afterwards, so any thread may read them.

// The kind of a sound; stimme rows are recordings, every other kind is
// rendered by SSampleSynth.
enum class SSynthArt : std::uint8_t {
    stimme,
    kick,
    snare,
    clap,
    hat,
    tom,
    perc,
    bass,
    sirene,
    horn,
    laser,
    riser,
    impact,
    stab,
    effekt
};

struct SSample {
    std::int64_t nr = 0; // row number, also the identity
    std::string name;
    std::string kategorie;
    SSynthArt art = SSynthArt::stimme;
    std::vector<float> p;
    std::optional<std::string> text;    // spoken rows: the whole phrase
    std::optional<std::string> sprache; // spoken rows: "en-US" or "de-DE"

    std::int64_t id() const { return nr; }
    bool operator==(const SSample&) const = default;
};

struct SSprecher {
    std::string_view name;
    std::string_view geschlecht; // "m" or "w"
    std::string_view sprache;    // "EN" or "DE"
};

struct SSampleKatalog {
    static constexpr int proSprecher = 50;
    static constexpr int sprueche = 750;
    static constexpr int proBank = 25;

    static const std::array<SSprecher, 15>& sprecher();
    static const std::vector<SSample>& alle();
    static int bankAnzahl();
    // The 25 rows of bank b, b clamped into 0…bankAnzahl()-1; a new list each call.
    static std::vector<SSample> bank(int b);
    // Untranslated bank title: "Onyx (EN) 1" … for 0-29, "DJ-Effekte", "Drums",
    // "Bass & Stabs" for 30, 31 and everything above. Negative numbers are
    // treated like bank 0.
    static std::string bankName(int b);

    // The name a spoken row shows: the text without its final "!" or "?",
    // cut to 23 characters plus "…" (trailing blanks and commas dropped)
    // when longer than 24 characters. Characters are Unicode code points.
    static std::string nameAusText(std::string_view text);
};

// The 15 speakers' 50 phrase texts each, in row order.
struct SSpruchTexte {
    static const std::array<std::array<std::string_view, 50>, 15>& alle();
};
