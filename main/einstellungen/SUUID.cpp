/*
 * Creates random identifiers and converts them to and from text. The 16 bytes are the only state;
 * text and ausText treat them in the same order, so a written id reads back equal.
 */
#include "main/einstellungen/SUUID.h"

#include <sodium.h>

#include <cstdlib>

namespace {
// Must run before randombytes_buf is used. The static makes the initialisation happen once, on the
// first call.
void sodiumBereit() {
    // sodium_init is idempotent and thread-safe; -1 means no entropy source,
    // which the generator cannot work without.
    static const bool bereit = sodium_init() >= 0;
    if (!bereit) std::abort();
}

int hexWert(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool istTrenner(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}
} // namespace

SUUID SUUID::neu() {
    sodiumBereit();
    SUUID u;
    randombytes_buf(u.bytes.data(), u.bytes.size());
    // These two lines fix the version and variant bits and leave the others random: 0xAB in byte 6
    // becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40);
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);
    return u;
}

std::optional<SUUID> SUUID::ausText(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    SUUID u;
    std::size_t b = 0;
    for (std::size_t i = 0; i < 36;) {
        if (istTrenner(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int hoch = hexWert(text[i]);
        // Each group has an even number of digits, so a pair starts at 34 at the latest and i + 1
        // stays within the text. 36 characters less four hyphens fill exactly 16 bytes.
        const int tief = istTrenner(i + 1) ? -1 : hexWert(text[i + 1]);
        if (hoch < 0 || tief < 0) return std::nullopt;
        u.bytes[b++] = static_cast<std::uint8_t>(hoch * 16 + tief);
        i += 2;
    }
    return u;
}

std::string SUUID::text() const {
    static constexpr char ziffern[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
        s.push_back(ziffern[bytes[i] >> 4]);
        s.push_back(ziffern[bytes[i] & 0x0F]);
    }
    return s;
}
