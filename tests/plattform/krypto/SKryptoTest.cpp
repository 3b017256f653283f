/*
 * Checks SHA-256 and Ed25519 against known values and by round trips. Hex vectors are turned into
 * bytes by ausHex(), while digests are compared as hex text. For signatures, a matching message,
 * signature and key must pass; a change to one of them, or a wrong length, must give false.
 */
#include "plattform/krypto/SKrypto.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// Reads two digits per byte, so "72" becomes the single byte 114. The bound i + 1 leaves out an
// unpaired last digit and avoids subtracting from an unsigned size. Text that does not start with
// a hex digit makes stoi throw.
SKrypto::Bytes ausHex(std::string_view hex) {
    SKrypto::Bytes b;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return b;
}

struct ShaFall {
    std::string eingabe;
    std::string_view erwartet;
};

TEST(SKrypto, Sha256BekannteWerte) {
    const ShaFall faelle[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SKrypto::hex(SKrypto::sha256(f.eingabe)), f.erwartet) << f.eingabe;
}

TEST(SKrypto, Sha256EinerDateiGleichtDemSpeicher) {
    // Larger than one read block, so the streaming path is exercised.
    std::string inhalt(200000, 'a');
    // The changing letters make the position matter: in a file of one repeated letter, blocks
    // hashed in the wrong order would go unnoticed.
    for (std::size_t i = 0; i < inhalt.size(); ++i)
        inhalt[i] = static_cast<char>('a' + i % 26);
    const auto pfad = std::filesystem::temp_directory_path() / "krypto-test.bin";
    {
        // The inner scope closes the stream, so the whole content is written out before
        // sha256Datei() opens the file.
        std::ofstream aus(pfad, std::ios::binary);
        aus << inhalt;
    }
    const auto h = SKrypto::sha256Datei(pfad);
    ASSERT_TRUE(h);
    EXPECT_EQ(SKrypto::hex(*h), SKrypto::hex(SKrypto::sha256(inhalt)));
    std::filesystem::remove(pfad);
    // A file that cannot be opened gives an empty result, not the digest of no data.
    EXPECT_FALSE(SKrypto::sha256Datei(pfad));
}

// RFC 8032, section 7.1, tests 1 and 2.
struct EdFall {
    std::string_view schluessel, nachricht, signatur;
};
const EdFall rfc[] = {
    {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f"
     "0595bbe"
     "24655141438e7a100b"},
    {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2ea"
     "eb4302a"
     "eeb00d291612bb0c00"},
};

TEST(SKrypto, Ed25519NormVektoren) {
    for (const auto& f : rfc) {
        const auto k = ausHex(f.schluessel), n = ausHex(f.nachricht), s = ausHex(f.signatur);
        EXPECT_TRUE(SKrypto::ed25519Gueltig(n, s, k)) << f.nachricht;
        auto falsch = s;
        // Flips the lowest bit of one signature byte; the length stays right, so only the
        // verification itself can notice it.
        falsch[10] ^= 1;
        EXPECT_FALSE(SKrypto::ed25519Gueltig(n, falsch, k));
        auto andereNachricht = n;
        // Even an appended zero byte makes it a different message, since the length counts too.
        andereNachricht.push_back(0);
        EXPECT_FALSE(SKrypto::ed25519Gueltig(andereNachricht, s, k));
    }
    // The other vector's key.
    EXPECT_FALSE(SKrypto::ed25519Gueltig(ausHex(rfc[0].nachricht), ausHex(rfc[0].signatur),
                                         ausHex(rfc[1].schluessel)));
}

TEST(SKrypto, Ed25519FalscheLaengen) {
    const auto k = ausHex(rfc[1].schluessel), n = ausHex(rfc[1].nachricht), s = ausHex(rfc[1].signatur);
    // One byte short and one byte long of each.
    const SKrypto::Bytes kurzK(k.begin(), k.end() - 1), kurzS(s.begin(), s.end() - 1);
    // Each wrong length is tried with the other two parts intact, so a false result comes down to
    // that one part.
    auto langK = k;
    langK.push_back(0);
    auto langS = s;
    langS.push_back(0);
    EXPECT_FALSE(SKrypto::ed25519Gueltig(n, s, kurzK));
    EXPECT_FALSE(SKrypto::ed25519Gueltig(n, s, langK));
    EXPECT_FALSE(SKrypto::ed25519Gueltig(n, kurzS, k));
    EXPECT_FALSE(SKrypto::ed25519Gueltig(n, langS, k));
    EXPECT_FALSE(SKrypto::ed25519Gueltig(n, {}, {}));
    // An all-zero key is no usable key: nothing verifies under it.
    EXPECT_FALSE(SKrypto::ed25519Gueltig(n, s, SKrypto::Bytes(32, 0)));
}

TEST(SKrypto, Ed25519EigenesPaar) {
    // The key pair is new on each run, so nothing here compares fixed bytes, only the sizes
    // Ed25519 prescribes: 32 for the public key and 64 for the signature.
    const auto paar = SKrypto::ed25519Neu();
    ASSERT_EQ(paar.oeffentlich.size(), 32u);
    const std::string text = "Kalvero";
    const SKrypto::Bytes n(text.begin(), text.end());
    const auto sig = SKrypto::ed25519Signieren(n, paar);
    ASSERT_EQ(sig.size(), 64u);
    EXPECT_TRUE(SKrypto::ed25519Gueltig(n, sig, paar.oeffentlich));
    // A second new pair stands for a foreign key: the signature is valid only under the key that
    // belongs to it.
    EXPECT_FALSE(SKrypto::ed25519Gueltig(n, sig, SKrypto::ed25519Neu().oeffentlich));
}

} // namespace
