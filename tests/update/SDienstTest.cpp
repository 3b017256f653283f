/*
 * Checks where the update service is reached and which signatures it accepts. The address comes
 * from the environment variable first, then from the stored preference, then from the built-in
 * value. Signature cases are signed by the release helpers with a key pair made during the test
 * and go through signaturOK, where scope, document and key must all match. Environment and
 * preference store outlive a single test, so the address test clears both at its end.
 */
#include "main/update/SDienst.h"

#include "ReleaseBau.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// An empty optional means the source is not set at all, which differs from being set to an empty
// string.
struct AdressFall {
    std::optional<std::string> umgebung;
    std::optional<std::string> vorgabe;
    std::string erwartet;
};

TEST(SDienst, AdresseNachVorrang) {
    const AdressFall faelle[] = {
        {std::nullopt, std::nullopt, std::string(SDienst::standardAdresse())},
        {std::nullopt, "https://nah.example/", "https://nah.example/"},
        {"http://127.0.0.1:8080", "https://nah.example", "http://127.0.0.1:8080"},
        // Empty wins too: requests become bare paths and fail as transport errors.
        {"", "https://nah.example", ""},
    };
    auto& v = VorgabenSpeicher::standard();
    for (const auto& f : faelle) {
        if (f.umgebung)
            setenv("KALVERO_DIENST", f.umgebung->c_str(), 1);
        else
            unsetenv("KALVERO_DIENST");
        if (f.vorgabe)
            v.setzeText("dienstAdresse", *f.vorgabe);
        else
            v.entferne("dienstAdresse");
        EXPECT_EQ(SDienst::dienst(), f.erwartet);
        // The path is appended as it stands: a stored address ending in a slash yields two slashes
        // in a row.
        EXPECT_EQ(SDienst::dienst() + "/v1/klima", f.erwartet + "/v1/klima");
    }
    unsetenv("KALVERO_DIENST");
    v.entferne("dienstAdresse");
}

TEST(SDienst, EingebauteWerteHabenIhreForm) {
    EXPECT_EQ(SDienst::standardAdresse().substr(0, 8), "https://");
    EXPECT_NE(SDienst::standardAdresse().back(), '/');
    // 32 key bytes make 44 Base64 characters: eleven groups of four, the last one padded.
    EXPECT_EQ(SDienst::standardSchluessel().size(), 44u);
    const auto k = SBase64::dekodiere(SDienst::standardSchluessel());
    ASSERT_TRUE(k);
    EXPECT_EQ(k->size(), 32u);
}

std::vector<std::uint8_t> b(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST(SDienst, SignaturPruefung) {
    const auto p = SKrypto::ed25519Neu();
    const auto pub = release::pubText(p);
    const std::string dok = R"({"version":"2.4"})";
    const auto sig = *SBase64::dekodiere(release::signiere("update", dok, p));
    const auto sigOhneBereich = *SBase64::dekodiere(release::signiere("", dok, p));
    auto anderesDok = dok;
    // Flips the lowest bit of the fourth character, so "version" becomes "vdrsion" and the length
    // stays the same.
    anderesDok[3] ^= 1;
    // Keys of 31 and 33 bytes also encode to 44 characters, so a check of the text length alone
    // would let both through; it takes the decoded size to refuse them.
    auto kurz = p.oeffentlich;
    kurz.pop_back();
    auto lang = p.oeffentlich;
    lang.push_back(0);

    struct Fall {
        const char* was;
        std::string dokument;
        std::vector<std::uint8_t> signatur;
        std::string bereich;
        std::string pub;
        bool gueltig;
    };
    const Fall faelle[] = {
        {"gut", dok, sig, "update", pub, true},
        {"ein Byte anders", anderesDok, sig, "update", pub, false},
        {"Bereich ein Buchstabe anders", dok, sig, "updata", pub, false},
        {"Bereich andere Schreibung", dok, sig, "Update", pub, false},
        {"nur das Dokument signiert", dok, sigOhneBereich, "update", pub, false},
        {"leerer Bereich: das Dokument allein", dok, sigOhneBereich, "", pub, true},
        {"anderer Schlüssel", dok, sig, "update", release::pubText(SKrypto::ed25519Neu()), false},
        {"Schlüssel mit Zeilenende", dok, sig, "update", pub + "\n", false},
        {"Schlüssel mit 43 Zeichen", dok, sig, "update", pub.substr(0, 43), false},
        {"Schlüssel aus 31 Bytes", dok, sig, "update", SBase64::kodiere(kurz), false},
        {"Schlüssel aus 33 Bytes", dok, sig, "update", SBase64::kodiere(lang), false},
        {"Signatur zu kurz", dok, {sig.begin(), sig.end() - 1}, "update", pub, false},
        {"keine Signatur", dok, {}, "update", pub, false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SDienst::signaturOK(b(f.dokument), f.signatur, f.bereich, f.pub), f.gueltig) << f.was;
    // The built-in key of an unconfigured build accepts nothing.
    if (SDienst::standardSchluessel() == "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=") {
        EXPECT_FALSE(SDienst::signaturOK(b(dok), sig, "update"));
    }
}

} // namespace
