// kalvero-paket-signieren <program folder> [<secret key file>]
//   writes the folder's content list and, with a key, its signature
// kalvero-paket-signieren --ki <manifest file> <secret key file>
//   writes the detached signature of an AI model manifest beside it
// kalvero-paket-signieren --neu <secret key file>
//   makes a key pair, keeps the secret half in the file (owner only) and
//   prints the public half for the build setting that verifies it
#include "main/einstellungen/SBase64.h"
#include "main/ki/SKIManifest.h"
#include "main/update/SProgrammPruefung.h"
#include "plattform/krypto/SKrypto.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

bool schreibe(const fs::path& datei, const std::string& inhalt, mode_t rechte = 0644) {
    const int fd = ::open(datei.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, rechte);
    if (fd < 0) return false;
    const bool ok = ::write(fd, inhalt.data(), inhalt.size()) == ssize_t(inhalt.size());
    return ::close(fd) == 0 && ok;
}

std::string ohneRand(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    return s;
}

int neu(const fs::path& datei) {
    if (fs::exists(datei)) {
        std::fprintf(stderr, "%s gibt es schon; ein Schlüssel wird nie überschrieben.\n", datei.c_str());
        return 1;
    }
    const auto paar = SKrypto::ed25519Neu();
    if (!schreibe(datei, SBase64::kodiere(paar.geheim) + "\n", 0600)) {
        std::fprintf(stderr, "%s lässt sich nicht schreiben.\n", datei.c_str());
        return 1;
    }
    std::printf("%s\n", SBase64::kodiere(paar.oeffentlich).c_str());
    return 0;
}

std::optional<SKrypto::Schluesselpaar> geheimerSchluessel(const fs::path& schluessel) {
    std::ifstream ein(schluessel);
    std::stringstream text;
    text << ein.rdbuf();
    const auto geheim = SBase64::dekodiere(ohneRand(text.str()));
    if (!ein || !geheim || geheim->size() != 64) {
        std::fprintf(stderr, "%s enthält keinen geheimen Ed25519-Schlüssel.\n", schluessel.c_str());
        return std::nullopt;
    }
    SKrypto::Schluesselpaar paar;
    paar.geheim = *geheim;
    paar.oeffentlich.assign(geheim->begin() + 32, geheim->end());
    return paar;
}

std::string signatur(std::string_view bereich, std::string_view inhalt, const SKrypto::Schluesselpaar& paar) {
    std::vector<std::uint8_t> nachricht(bereich.begin(), bereich.end());
    nachricht.insert(nachricht.end(), inhalt.begin(), inhalt.end());
    return SBase64::kodiere(SKrypto::ed25519Signieren(nachricht, paar)) + "\n";
}

// The manifest is signed byte for byte as it is published.
int kiSignieren(const fs::path& manifest, const fs::path& schluessel) {
    std::ifstream ein(manifest, std::ios::binary);
    std::stringstream text;
    text << ein.rdbuf();
    if (!ein || !SKIManifest::ausJson(text.str())) {
        std::fprintf(stderr, "%s ist kein Manifest eines KI-Modells.\n", manifest.c_str());
        return 1;
    }
    const auto paar = geheimerSchluessel(schluessel);
    if (!paar) return 1;
    return schreibe(manifest.string() + ".sig", signatur(SKIManifest::signaturBereich, text.str(), *paar))
               ? 0
               : 1;
}

int signieren(const fs::path& ordner, const fs::path& schluessel) {
    const auto liste = SProgrammPruefung::inhaltsListe(ordner);
    if (!liste) {
        // A name the list cannot hold (a line end, another control
        // character) would let one line read as two entries.
        std::fprintf(stderr,
                     "%s ist kein Ordner, enthält anderes als Dateien und Ordner oder einen Namen mit "
                     "Steuerzeichen.\n",
                     ordner.c_str());
        return 1;
    }
    fs::remove(ordner / SProgrammPruefung::signatur);
    if (!schreibe(ordner / SProgrammPruefung::liste, *liste)) return 1;
    if (schluessel.empty()) {
        std::printf(
            "%s: Inhaltsliste ohne Signatur (kein Schlüssel gesetzt); der Installer nimmt sie nicht an.\n",
            ordner.c_str());
        return 0;
    }
    const auto paar = geheimerSchluessel(schluessel);
    if (!paar) return 1;
    return schreibe(ordner / SProgrammPruefung::signatur, signatur(SProgrammPruefung::bereich, *liste, *paar))
               ? 0
               : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--neu") return neu(argv[2]);
    if (argc == 4 && std::string(argv[1]) == "--ki") return kiSignieren(argv[2], argv[3]);
    if (argc == 2 || argc == 3) return signieren(argv[1], argc == 3 ? fs::path(argv[2]) : fs::path());
    std::fprintf(stderr,
                 "Aufruf: %s <Programmordner> [<Schlüsseldatei>] | --ki <Manifest> <Schlüsseldatei> | --neu "
                 "<Schlüsseldatei>\n",
                 argv[0]);
    return 2;
}
