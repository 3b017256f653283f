#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// A remote command read from a "kalvero://" URL: the host names the command,
// the query carries its arguments. Plain value type, any thread.
struct SFernbefehl {
    struct Lauter {
        float schritt;
        bool operator==(const Lauter&) const = default;
    };
    struct Leiser {
        float schritt;
        bool operator==(const Leiser&) const = default;
    };
    struct Lautstaerke {
        float wert;
        bool operator==(const Lautstaerke&) const = default;
    };
    struct Programm {
        std::optional<std::string> id;
        std::optional<std::string> name;
        std::optional<float> lautstaerke;
        std::optional<bool> stumm;
        std::optional<float> schritt;
        bool operator==(const Programm&) const = default;
    };
    struct Profil {
        std::string name;
        bool operator==(const Profil&) const = default;
    };
    struct Regeln {
        bool an;
        bool operator==(const Regeln&) const = default;
    };
    struct Fenster {
        bool operator==(const Fenster&) const = default;
    };
    struct StummUmschalten {
        bool operator==(const StummUmschalten&) const = default;
    };
    struct AusgabeWeiter {
        bool operator==(const AusgabeWeiter&) const = default;
    };
    using Befehl = std::variant<Lauter, Leiser, Lautstaerke, Programm, Profil, Regeln, Fenster,
                                StummUmschalten, AusgabeWeiter>;

    Befehl befehl;
    bool operator==(const SFernbefehl&) const = default;

    // Longest URL read, in bytes: a command is a few hundred; anything
    // longer is refused before it is parsed.
    static constexpr std::size_t hoechstLaenge = 64 * 1024;

    // The command of a URL, or none when it is not one.
    static std::optional<SFernbefehl> lesen(std::string_view url);

    // Whether the text counts as a URL at all (texts that do not are ignored
    // without a hint): not empty and free of control characters.
    static bool istUrl(std::string_view text);

    // The parts lesen() is built from.
    struct Adresse {
        std::string schema; // lower-cased
        std::optional<std::string> host;
        std::map<std::string, std::string> abfrage; // lower-cased names, decoded values
    };
    static std::optional<Adresse> zerlege(std::string_view url);
    // A number with "," or "." as decimal mark; none unless the whole text
    // reads as one finite number.
    static std::optional<float> zahl(std::string_view text);
    // "1", "ja", "an", "true", "stumm" → true; "0", "nein", "aus", "false", "laut" → false.
    static std::optional<bool> schalter(std::string_view text);
    // Whether a decoded id or name may name a program or profile: valid
    // UTF-8, no control characters, at most `hoechstens` bytes. Anything else
    // would be stored as a program entry nobody can read or remove.
    static constexpr std::size_t hoechstens = 255;
    static bool gueltigerName(std::string_view text);
    // Whether a text is formed like a program id as the audio layer reports
    // them: a Flatpak or desktop-file id (org.mozilla.firefox), a binary
    // name (firefox-esr, .firefox-wrapped, python3.11) or pid. with the
    // process number. One to `hoechstens` characters of A–Z, a–z, 0–9 and
    // ". _ - +"; a binary name with other characters is reached by its name.
    static bool gueltigeProgrammId(std::string_view id);
};
