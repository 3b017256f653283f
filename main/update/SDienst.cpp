/*
 * Finds the web service's address, looking from the most specific source to the built-in one, and
 * checks signatures over a scope and a document joined into one message. Both built-in values are
 * macros that a build can set beforehand.
 */
#include "main/update/SDienst.h"

#include "main/einstellungen/SBase64.h"
#include "plattform/krypto/SKrypto.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <cstdlib>
#include <vector>

#ifndef KALVERO_DIENST_STANDARD
#define KALVERO_DIENST_STANDARD "https://kalvero.dorlek.de"
#endif
#ifndef KALVERO_UPDATE_SCHLUESSEL
#define KALVERO_UPDATE_SCHLUESSEL "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="
#endif

std::string_view SDienst::standardAdresse() {
    return KALVERO_DIENST_STANDARD;
}

std::string_view SDienst::standardSchluessel() {
    return KALVERO_UPDATE_SCHLUESSEL;
}

std::string SDienst::dienst() {
    if (const char* umgebung = std::getenv("KALVERO_DIENST")) return umgebung;
    if (auto wert = VorgabenSpeicher::standard().text("dienstAdresse")) return *wert;
    return std::string(standardAdresse());
}

bool SDienst::signaturOK(std::span<const std::uint8_t> dokument, std::span<const std::uint8_t> signatur,
                         std::string_view bereich, std::optional<std::string_view> pub) {
    const auto schluessel = SBase64::dekodiere(pub.value_or(standardSchluessel()));
    // A key that does not decode or has another length is refused before any signature is
    // computed.
    if (!schluessel || schluessel->size() != 32) return false;
    // The scope comes first in the signed bytes, so a signature made for one scope does not hold
    // for the same document under another.
    std::vector<std::uint8_t> nachricht(bereich.begin(), bereich.end());
    nachricht.insert(nachricht.end(), dokument.begin(), dokument.end());
    return SKrypto::ed25519Gueltig(nachricht, signatur, *schluessel);
}
