// Speaks every spoken row of the sample catalogue with espeak-ng and stores
// it as Ogg Vorbis under the name the sampler looks for. Usage:
//   kalvero_sprueche_bauen <folder>
// A file that exists is kept; files the catalogue no longer names go.

#include "main/sampler/SSampleKatalog.h"
#include "main/sampler/SSprache.h"
#include "plattform/audiodatei/AudioDatei.h"
#include "plattform/sprache/EspeakSprachausgabe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr float spitze = 0.85f;
constexpr double mindestLaenge = 0.6; // seconds; shorter phrases get silence after them

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Aufruf: %s <Ordner>\n", argv[0]);
        return 2;
    }
    const fs::path ordner = argv[1];
    fs::create_directories(ordner);

    EspeakSprachausgabe sprache;
    const auto& sprecher = SSampleKatalog::sprecher();
    int fehler = 0;
    std::set<std::string> erwartet;
    for (const SSample& zeile : SSprache::stimmenSamples()) {
        const auto nummer = static_cast<std::size_t>(SSprache::sprecher(zeile.nr));
        if (nummer >= sprecher.size() || !zeile.text) continue;
        const SSprecher& s = sprecher[nummer];
        const std::string name = SSprache::dateiName(zeile.nr, s.geschlecht == "w" ? 'w' : 'm', "ogg");
        erwartet.insert(name);
        const fs::path ziel = ordner / name;
        std::error_code ec;
        if (fs::file_size(ziel, ec) > 0 && !ec) continue;

        // Each speaker gets a colour of its own within its gender.
        SprachStimme stimme;
        stimme.sprache = zeile.sprache.value_or("en-US").starts_with("de") ? "de" : "en-us";
        stimme.weiblich = s.geschlecht == "w";
        stimme.variante = static_cast<int>(nummer);
        Sprachausgabe::Fehler grund{};
        const auto aufnahme = sprache.sprechen(*zeile.text, stimme, &grund);
        if (!aufnahme || aufnahme->proben.empty()) {
            std::fprintf(stderr, "Nicht gesprochen: %lld (%d)\n", static_cast<long long>(zeile.nr),
                         static_cast<int>(grund));
            ++fehler;
            continue;
        }

        AudioPuffer p;
        p.rate = aufnahme->rate;
        p.kanaele = 1;
        p.proben.reserve(aufnahme->proben.size());
        float groesste = 0;
        for (const auto x : aufnahme->proben) {
            p.proben.push_back(static_cast<float>(x) / 32768.0f);
            groesste = std::max(groesste, std::abs(p.proben.back()));
        }
        if (groesste > 0)
            for (float& x : p.proben)
                x *= spitze / groesste;
        const auto mindestens = static_cast<std::size_t>(mindestLaenge * p.rate);
        if (p.proben.size() < mindestens) p.proben.resize(mindestens, 0.0f);

        std::string warum;
        if (!AudioDatei::schreiben(ziel.string(), p, AudioDatei::Behaelter::ogg, AudioDatei::Format::float32,
                                   &warum)) {
            std::fprintf(stderr, "Nicht geschrieben: %s (%s)\n", ziel.c_str(), warum.c_str());
            ++fehler;
        }
    }
    // What an earlier build left and the catalogue no longer names.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(ordner, ec))
        if (e.is_regular_file() && !erwartet.count(e.path().filename().string()) &&
            e.path().filename() != ".vollstaendig")
            fs::remove(e.path(), ec);
    if (fehler > 0) return 1;
    std::ofstream(ordner / ".vollstaendig") << erwartet.size() << '\n';
    return 0;
}
