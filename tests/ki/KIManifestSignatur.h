#pragma once

// Manifests as the maker publishes them: each with its detached signature
// "<name>.sig" beside it, signed by a key of the test's own that the manager
// under test is given.

#include "main/einstellungen/SBase64.h"
#include "main/ki/SoundKI.h"
#include "plattform/krypto/SKrypto.h"
#include "tests/hilfe/TestServer.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kitest {

inline std::string signatur(const std::string& text, const SKrypto::Schluesselpaar& paar,
                            std::string_view bereich = SoundKI::signaturBereich) {
    std::string nachricht(bereich);
    nachricht += text;
    return SBase64::kodiere(SKrypto::ed25519Signieren(
               std::span(reinterpret_cast<const std::uint8_t*>(nachricht.data()), nachricht.size()), paar)) +
           "\n";
}

// The manifest (with any status) and its signature on the server.
inline void bieteSigniert(TestServer& server, const QByteArray& pfad, int status, const std::string& text,
                          const SKrypto::Schluesselpaar& paar) {
    server.setze(pfad, {status, QByteArray::fromStdString(text)});
    server.setze(pfad + ".sig", {200, QByteArray::fromStdString(signatur(text, paar)), "text/plain"});
}

} // namespace kitest
