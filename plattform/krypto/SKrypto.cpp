/*
 * Wraps libsodium for SHA-256 over memory or files and for detached Ed25519 signatures. The
 * functions that use the library call bereit first, which initialises it once per process; beyond
 * that, no state is kept between calls.
 */
#include "plattform/krypto/SKrypto.h"

#include <sodium.h>

#include <fstream>

namespace {

bool bereit() {
    // sodium_init is idempotent and thread-safe.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

} // namespace

SKrypto::Hash SKrypto::sha256(std::span<const std::uint8_t> daten) {
    bereit();
    Hash h{};
    crypto_hash_sha256(h.data(), daten.data(), daten.size());
    return h;
}

SKrypto::Hash SKrypto::sha256(std::string_view daten) {
    return sha256(std::span(reinterpret_cast<const std::uint8_t*>(daten.data()), daten.size()));
}

std::optional<SKrypto::Hash> SKrypto::sha256Datei(const std::filesystem::path& datei) {
    bereit();
    std::ifstream ein(datei, std::ios::binary);
    if (!ein) return std::nullopt;
    crypto_hash_sha256_state zustand;
    crypto_hash_sha256_init(&zustand);
    std::vector<char> puffer(1 << 16);
    // The last read usually comes up short and sets eof and fail, yet gcount still tells how much
    // arrived, so that rest is hashed too: 70000 bytes come as 65536 and then 4464.
    while (ein) {
        ein.read(puffer.data(), static_cast<std::streamsize>(puffer.size()));
        const auto n = ein.gcount();
        if (n > 0)
            crypto_hash_sha256_update(&zustand, reinterpret_cast<const unsigned char*>(puffer.data()),
                                      static_cast<unsigned long long>(n));
    }
    // Eof and fail are the normal end of the loop; bad means a read error, and a hash of half a
    // file must not be returned.
    if (ein.bad()) return std::nullopt;
    Hash h{};
    crypto_hash_sha256_final(&zustand, h.data());
    return h;
}

std::string SKrypto::hex(const Hash& h) {
    static constexpr char ziffern[] = "0123456789abcdef";
    std::string s;
    s.reserve(64);
    for (auto b : h) {
        // High half first: 0xA7 gives "a", then "7".
        s.push_back(ziffern[b >> 4]);
        s.push_back(ziffern[b & 15]);
    }
    return s;
}

bool SKrypto::ed25519Gueltig(std::span<const std::uint8_t> nachricht, std::span<const std::uint8_t> signatur,
                             std::span<const std::uint8_t> schluessel) {
    if (!bereit()) return false;
    // libsodium takes bare pointers and reads fixed lengths from them, so the sizes must be
    // checked before the call.
    if (schluessel.size() != crypto_sign_PUBLICKEYBYTES || signatur.size() != crypto_sign_BYTES) return false;
    return crypto_sign_verify_detached(signatur.data(), nachricht.data(), nachricht.size(),
                                       schluessel.data()) == 0;
}

SKrypto::Schluesselpaar SKrypto::ed25519Neu() {
    bereit();
    Schluesselpaar p{Bytes(crypto_sign_PUBLICKEYBYTES), Bytes(crypto_sign_SECRETKEYBYTES)};
    crypto_sign_keypair(p.oeffentlich.data(), p.geheim.data());
    return p;
}

SKrypto::Bytes SKrypto::ed25519Signieren(std::span<const std::uint8_t> nachricht,
                                         const Schluesselpaar& paar) {
    bereit();
    Bytes sig(crypto_sign_BYTES);
    if (paar.geheim.size() != crypto_sign_SECRETKEYBYTES) return {};
    crypto_sign_detached(sig.data(), nullptr, nachricht.data(), nachricht.size(), paar.geheim.data());
    return sig;
}
