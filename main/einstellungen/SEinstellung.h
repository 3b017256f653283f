#pragma once

#include "main/einstellungen/SEQVoreinstellung.h"
#include "main/einstellungen/SEffektArt.h"
#include "main/einstellungen/SFremd.h"
#include "main/einstellungen/SUUID.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One entry of a setting's effect list. A plain value; entries are told
// apart by id, so two entries of one kind with equal parameters differ.
struct SEffektEinstellung {
    // Tag with which the DJ console marks its pad entries in auName.
    static constexpr std::string_view djMarke = "dj:";

    SUUID id;
    SEffektArt art;
    bool an;
    std::vector<float> p; // normalised 0…1, in the order of the kind's sliders
    std::optional<std::string> auKennung;
    std::optional<std::string> auName; // plug-in name, or another subsystem's tag
    std::optional<std::vector<std::uint8_t>> auZustand;
    SFremd fremd; // keys of a newer version

    // A new entry: fresh id, the kind's default parameters; switched on
    // except for the kinds that start off (SEffektArten::startetAus).
    explicit SEffektEinstellung(SEffektArt art);

    // auName present and beginning with djMarke.
    bool istDJPad() const;

    bool operator==(const SEffektEinstellung&) const = default;

    // Parameters out of 0…1 are limited, non-finite ones become 0.
    void bereinige();

    nlohmann::json alsJson() const;
    // Strict: any missing or mistyped required key, an unknown kind or a
    // malformed optional value gives none. Unknown keys are kept in fremd.
    static std::optional<SEffektEinstellung> ausJson(const nlohmann::json& wert);
};

// The sound setting of one program or of the master chain. A plain value:
// copied on assignment, compared field by field.
struct SEinstellung {
    static constexpr std::string_view flachName = "Flach (Aus)";

    float lautstaerke = 1.0f;      // 0…1
    std::int64_t verstaerkung = 1; // turbo factor 1…8
    bool stumm = false;
    std::optional<std::string> ausgabeUID; // device UID or "gruppe:<id>"; none = default output
    bool eqAn = false;
    std::array<float, SEQVoreinstellung::anzahlBaender> eq{}; // dB, −24…+24
    std::string eqName{flachName};
    float bass = 0.0f;    // dB, −24…+24
    float hoehen = 0.0f;  // dB, −24…+24
    float balance = 0.0f; // −1…+1
    std::vector<SEffektEinstellung> effekte;
    bool begrenzer = true;
    // Unknown keys, and effect entries that could not be read (an unknown
    // kind perhaps), as a newer version wrote them; not used, written back.
    SFremd fremd{};

    // The neutral test: a program whose setting passes needs no route. The
    // equalizer gains, its name and the limiter are not looked at.
    bool istStandard() const;
    // Neutral apart from the output target (also true when neutral).
    bool nurGeraetGewaehlt() const;

    bool operator==(const SEinstellung&) const = default;

    // Brings every number into its range (non-finite ones to their default),
    // effect parameters included. Whoever stores a setting calls this; the
    // JSON writer applies it too, so a stray NaN never blocks a save.
    void bereinige();
    SEinstellung bereinigt() const {
        SEinstellung s = *this;
        s.bereinige();
        return s;
    }

    // Writes the sanitised values; never fails.
    nlohmann::json alsJson() const;
    // Tolerant: every key optional, mistyped values take the default, numbers
    // are limited (as bereinige does). Only a value that is not an object
    // gives none. An effect entry that cannot be read is kept in fremd at its
    // place and costs nothing else.
    static std::optional<SEinstellung> ausJson(const nlohmann::json& wert);
};
