#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The maker's web service: where it is, and the one check for the documents
// it signs. No state; any thread.
struct SDienst {
    // The base address: $KALVERO_DIENST when set (taken as it is, even empty),
    // else the option "dienstAdresse", else the built-in address (a build
    // setting). Evaluated on every call; callers append a path beginning with
    // "/".
    static std::string dienst();

    // The built-in values, both build settings.
    static std::string_view standardAdresse();
    static std::string_view standardSchluessel(); // base64 of a raw 32-byte Ed25519 key

    // True only for a valid Ed25519 signature of `bereich` followed directly
    // by `dokument`, under the key `pub` (strict padded base64 of 32 bytes;
    // none = the built-in key). Never throws, never logs.
    static bool signaturOK(std::span<const std::uint8_t> dokument, std::span<const std::uint8_t> signatur,
                           std::string_view bereich, std::optional<std::string_view> pub = std::nullopt);
};
