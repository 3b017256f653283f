// Speaks every spoken row of the sample catalogue with espeak-ng and stores
// it as AAC under the name the sampler looks for. Usage:
//   kalvero_sprueche_bauen <folder>
// A file that exists is kept. The speech runs one phrase at a time (the
// synthesiser is not reentrant); the encoders run side by side in batches.

#include "main/sampler/SSampleKatalog.h"
#include "main/sampler/SSprache.h"
#include "plattform/audiodatei/AudioDatei.h"
#include "plattform/sprache/EspeakSprachausgabe.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr float spitze = 0.85f;
constexpr double mindestLaenge = 0.6; // seconds; shorter phrases get silence after them

struct Datei {
    fs::path roh, teil, ziel;
};

struct Stapel {
    pid_t pid = -1;
    std::vector<Datei> dateien;
};

// One ffmpeg for a whole batch of files (its start costs more than the
// encoding of a short phrase), its arguments as a list, never through a shell.
pid_t kodieren(const std::vector<Datei>& dateien) {
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_addopen(&a, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&a, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> t{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    for (const auto& d : dateien) {
        t.push_back("-i");
        t.push_back(d.roh.string());
    }
    for (std::size_t i = 0; i < dateien.size(); ++i)
        for (const std::string& x : {std::string("-map"), std::to_string(i), std::string("-c:a"),
                                     std::string("aac"), std::string("-b:a"), std::string("96k"),
                                     std::string("-f"), std::string("mp4"), dateien[i].teil.string()})
            t.push_back(x);
    std::vector<char*> argv;
    for (auto& x : t)
        argv.push_back(x.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "ffmpeg", &a, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&a);
    return pid;
}

// Waits for a batch; its finished files take their names.
int fertig(const Stapel& s) {
    int status = 0;
    while (::waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    int fehler = 0;
    for (const auto& d : s.dateien) {
        std::error_code ec;
        fs::remove(d.roh, ec);
        if (ok) fs::rename(d.teil, d.ziel, ec);
        if (!ok || ec) {
            fs::remove(d.teil, ec);
            std::fprintf(stderr, "Kodieren fehlgeschlagen: %s\n", d.ziel.c_str());
            ++fehler;
        }
    }
    return fehler;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Aufruf: %s <Ordner>\n", argv[0]);
        return 2;
    }
    const fs::path ordner = argv[1];
    const fs::path arbeit = ordner / ".entsteht";
    fs::create_directories(arbeit);

    EspeakSprachausgabe sprache;
    const auto& sprecher = SSampleKatalog::sprecher();
    int fehler = 0;
    std::vector<Datei> offen;
    for (const SSample& zeile : SSprache::stimmenSamples()) {
        const auto nummer = static_cast<std::size_t>(SSprache::sprecher(zeile.nr));
        if (nummer >= sprecher.size() || !zeile.text) continue;
        const SSprecher& s = sprecher[nummer];
        const fs::path ziel = ordner / SSprache::dateiName(zeile.nr, s.geschlecht == "w" ? 'w' : 'm');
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

        const std::string stamm = std::to_string(zeile.nr);
        const fs::path roh = arbeit / (stamm + ".wav");
        if (!AudioDatei::schreibenWav(roh.string(), p, AudioDatei::Format::float32)) {
            ++fehler;
            continue;
        }
        offen.push_back({roh, arbeit / (stamm + ".m4a"), ziel});
    }

    // The batches run side by side.
    const std::size_t parallel = std::max(2u, std::thread::hardware_concurrency());
    const std::size_t proStapel = std::max<std::size_t>(1, (offen.size() + parallel - 1) / parallel);
    std::vector<Stapel> stapel;
    for (std::size_t i = 0; i < offen.size(); i += proStapel) {
        Stapel s;
        s.dateien.assign(offen.begin() + static_cast<std::ptrdiff_t>(i),
                         offen.begin() + static_cast<std::ptrdiff_t>(std::min(offen.size(), i + proStapel)));
        s.pid = kodieren(s.dateien);
        if (s.pid < 0) {
            std::fprintf(stderr, "ffmpeg lässt sich nicht starten\n");
            fehler += static_cast<int>(s.dateien.size());
            continue;
        }
        stapel.push_back(std::move(s));
    }
    for (const auto& s : stapel)
        fehler += fertig(s);
    std::error_code ec;
    fs::remove_all(arbeit, ec);
    if (fehler > 0) return 1;
    std::ofstream(ordner / ".vollstaendig") << offen.size() << '\n';
    return 0;
}
