#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the maker's site says about a model archive; once installed, the same
// record is kept beside the model as its install record.
struct SKIManifest {
    // What the signing side puts in front of the manifest's bytes; the
    // detached signature lies beside the manifest as "<name>.sig".
    static constexpr std::string_view signaturBereich = "kalvero-ki-v1";

    std::string modell;
    std::int64_t version = 0;
    std::string datei;  // archive name, relative to the manifest's address
    std::string ordner; // the model folder at the archive's top level
    std::string sha256; // of the archive, any letter case
    std::int64_t groesse = 0;
    std::optional<std::string> hinweis;

    bool operator==(const SKIManifest&) const = default;

    // Strict: the six required keys with their JSON types, else none.
    static std::optional<SKIManifest> ausJson(std::string_view text);
    // Compact, without "hinweis" when there is none.
    std::string alsJson() const;
};
