/*
 * Converts between bytes and Base64 text through libsodium, with the same variant in both
 * directions so that encoded text decodes again.
 */
#include "main/einstellungen/SBase64.h"

#include <sodium.h>

std::string SBase64::kodiere(const std::vector<std::uint8_t>& bytes) {
    const std::size_t laenge = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string text(laenge, '\0');
    sodium_bin2base64(text.data(), laenge, bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(laenge - 1); // the encoder counts the terminating zero
    return text;
}

std::optional<std::vector<std::uint8_t>> SBase64::dekodiere(std::string_view text) {
    // Three spare bytes make up for the rounding down: 7 characters give room for 6 bytes.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t laenge = 0;
    const char* ende = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &laenge, &ende,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    // Given an end pointer, libsodium can stop at a foreign character and still report success, so
    // leftover text is refused here.
    if (ende != text.data() + text.size()) return std::nullopt;
    bytes.resize(laenge);
    return bytes;
}
