#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Hashing and signatures for downloads and signed documents. Stateless; any
// thread.
struct SKrypto {
    using Bytes = std::vector<std::uint8_t>;
    using Hash = std::array<std::uint8_t, 32>;

    static Hash sha256(std::span<const std::uint8_t> daten);
    static Hash sha256(std::string_view daten);
    // Reads the file in blocks; none when it cannot be read.
    static std::optional<Hash> sha256Datei(const std::filesystem::path& datei);
    // 64 lower-case hexadecimal digits.
    static std::string hex(const Hash& h);

    // Pure Ed25519 (RFC 8032). False for a key that is not 32 bytes, a
    // signature that is not 64 bytes, or a signature that does not verify.
    static bool ed25519Gueltig(std::span<const std::uint8_t> nachricht,
                               std::span<const std::uint8_t> signatur,
                               std::span<const std::uint8_t> schluessel);

    // Key pairs and signing, for the release tooling and the tests.
    struct Schluesselpaar {
        Bytes oeffentlich; // 32 bytes
        Bytes geheim;      // 64 bytes (seed followed by the public key)
    };
    static Schluesselpaar ed25519Neu();
    static Bytes ed25519Signieren(std::span<const std::uint8_t> nachricht, const Schluesselpaar& paar);
};
