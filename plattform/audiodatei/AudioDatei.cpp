#include "plattform/audiodatei/AudioDatei.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

void setze(std::string* fehler, std::string text) {
    if (fehler) *fehler = std::move(text);
}

// Frames of a rate that cover `sekunden`, with a small margin; 0 = no limit.
sf_count_t grenzeIn(double sekunden, int rate) {
    if (!(sekunden > 0) || rate <= 0) return 0;
    const double n = std::ceil(sekunden * rate) + 64;
    return n < 9e15 ? static_cast<sf_count_t>(n) : 0;
}

std::optional<AudioPuffer> mitSndfile(const std::string& pfad, double hoechstensSekunden) {
    SF_INFO info{};
    SNDFILE* d = sf_open(pfad.c_str(), SFM_READ, &info);
    if (!d) return std::nullopt;
    const sf_count_t grenze = grenzeIn(hoechstensSekunden, info.samplerate);
    AudioPuffer p;
    p.rate = info.samplerate;
    p.kanaele = info.channels;
    // Some formats report no length (streams); read until the end either way.
    constexpr sf_count_t stueck = 65536;
    std::vector<float> block(static_cast<std::size_t>(stueck) * static_cast<std::size_t>(info.channels));
    sf_count_t erwartet = info.frames;
    if (grenze > 0 && (erwartet <= 0 || erwartet > grenze)) erwartet = grenze;
    if (erwartet > 0 && erwartet < (sf_count_t{1} << 31))
        p.proben.reserve(static_cast<std::size_t>(erwartet) * static_cast<std::size_t>(info.channels));
    sf_count_t gelesen = 0;
    while (grenze == 0 || gelesen < grenze) {
        const sf_count_t n =
            sf_readf_float(d, block.data(), grenze > 0 ? std::min(stueck, grenze - gelesen) : stueck);
        if (n <= 0) break;
        p.proben.insert(p.proben.end(), block.begin(), block.begin() + n * info.channels);
        gelesen += n;
    }
    sf_close(d);
    if (p.rate <= 0 || p.kanaele <= 0) return std::nullopt;
    return p;
}

// ffmpeg decodes to raw float on a pipe; the path is one argument, never
// parsed by a shell.
std::optional<AudioPuffer> mitFfmpeg(const std::string& pfad, int rate, int kanaele,
                                     double hoechstensSekunden) {
    int rohr[2];
    if (::pipe2(rohr, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_adddup2(&aktionen, rohr[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&aktionen, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&aktionen, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::string r = std::to_string(rate), k = std::to_string(kanaele);
    // "file:" keeps a name that looks like a protocol ("http:", "concat:")
    // a plain local file.
    const std::string quelle = "file:" + std::filesystem::absolute(pfad).string();
    std::vector<std::string> teile{"ffmpeg", "-nostdin", "-v",  "error", "-i",  quelle, "-vn",
                                   "-f",     "f32le",    "-ac", k,       "-ar", r};
    if (const sf_count_t grenze = grenzeIn(hoechstensSekunden, rate); grenze > 0) {
        char zahl[32];
        const auto [ende, ec] = std::to_chars(zahl, zahl + sizeof zahl, static_cast<double>(grenze) / rate);
        if (ec == std::errc()) {
            teile.push_back("-t");
            teile.push_back(std::string(zahl, ende));
        }
    }
    teile.push_back("-");
    std::vector<char*> argv;
    for (auto& t : teile)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "ffmpeg", &aktionen, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&aktionen);
    ::close(rohr[1]);
    if (rc != 0) {
        ::close(rohr[0]);
        return std::nullopt;
    }
    std::vector<char> roh;
    char puffer[65536];
    for (;;) {
        const ssize_t n = ::read(rohr[0], puffer, sizeof puffer);
        if (n > 0) {
            roh.insert(roh.end(), puffer, puffer + n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(rohr[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || roh.size() < sizeof(float)) return std::nullopt;
    AudioPuffer p;
    p.rate = rate;
    p.kanaele = kanaele;
    p.proben.resize(roh.size() / sizeof(float) / static_cast<std::size_t>(kanaele) *
                    static_cast<std::size_t>(kanaele));
    std::memcpy(p.proben.data(), roh.data(), p.proben.size() * sizeof(float));
    return p;
}

AudioPuffer kanaeleAnpassen(AudioPuffer p, int kanaele) {
    if (kanaele <= 0 || kanaele == p.kanaele) return p;
    const std::size_t n = p.frames();
    const auto von = static_cast<std::size_t>(p.kanaele);
    std::vector<float> neu(n * static_cast<std::size_t>(kanaele));
    for (std::size_t i = 0; i < n; ++i) {
        const float* f = &p.proben[i * von];
        if (kanaele == 1) {
            float s = 0;
            for (std::size_t c = 0; c < von; ++c)
                s += f[c];
            neu[i] = s / static_cast<float>(von);
        } else {
            // Mono is spread to both sides; more channels keep their first two.
            neu[i * 2] = f[0];
            neu[i * 2 + 1] = von > 1 ? f[1] : f[0];
        }
    }
    p.proben = std::move(neu);
    p.kanaele = kanaele;
    return p;
}

AudioPuffer rateAnpassen(AudioPuffer p, int rate) {
    if (rate <= 0 || rate == p.rate || p.proben.empty()) {
        if (rate > 0) p.rate = rate;
        return p;
    }
    const std::size_t ein = p.frames();
    const double faktor = static_cast<double>(rate) / p.rate;
    const auto aus = static_cast<std::size_t>(std::ceil(static_cast<double>(ein) * faktor)) + 16;
    std::vector<float> neu(aus * static_cast<std::size_t>(p.kanaele));
    std::size_t gelesen = 0, geschrieben = 0;
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_error_t e = soxr_oneshot(p.rate, rate, static_cast<unsigned>(p.kanaele), p.proben.data(), ein,
                                        &gelesen, neu.data(), aus, &geschrieben, nullptr, &q, nullptr);
    if (e) return p;
    neu.resize(geschrieben * static_cast<std::size_t>(p.kanaele));
    p.proben = std::move(neu);
    p.rate = rate;
    return p;
}

} // namespace

AudioPuffer AudioDatei::umwandeln(AudioPuffer p, int rate, int kanaele) {
    return rateAnpassen(kanaeleAnpassen(std::move(p), kanaele), rate);
}

std::optional<AudioPuffer> AudioDatei::lesen(const std::string& pfad, int rate, int kanaele,
                                             std::string* fehler, double hoechstensSekunden) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(pfad, ec)) {
        setze(fehler, "Die Datei gibt es nicht.");
        return std::nullopt;
    }
    if (auto p = mitSndfile(pfad, hoechstensSekunden)) return umwandeln(std::move(*p), rate, kanaele);
    if (auto p = mitFfmpeg(pfad, rate > 0 ? rate : 48000, kanaele > 0 ? kanaele : 2, hoechstensSekunden))
        return p;
    setze(fehler, "Die Datei lässt sich nicht als Audio lesen.");
    return std::nullopt;
}

bool AudioDatei::schreiben(const std::string& pfad, const AudioPuffer& p, Behaelter b, Format f,
                           std::string* fehler) {
    if (p.rate <= 0 || p.kanaele <= 0) {
        setze(fehler, "Ungültiges Audioformat.");
        return false;
    }
    const std::string vorlaeufig = pfad + ".entsteht";
    WavSchreiber w;
    if (!w.oeffnen(vorlaeufig, p.rate, p.kanaele, f, fehler, b)) return false;
    const bool ok = w.schreiben(p.proben.data(), p.frames()) && w.schliessen();
    std::error_code ec;
    if (ok) std::filesystem::rename(vorlaeufig, pfad, ec);
    if (!ok || ec) {
        std::filesystem::remove(vorlaeufig, ec);
        setze(fehler, "Die Audiodatei konnte nicht geschrieben werden.");
        return false;
    }
    return true;
}

WavSchreiber::~WavSchreiber() {
    schliessen();
}

bool WavSchreiber::oeffnen(const std::string& pfad, int rate, int kanaele, AudioDatei::Format f,
                           std::string* fehler, AudioDatei::Behaelter b) {
    schliessen();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = kanaele;
    const int probe = f == AudioDatei::Format::pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT;
    switch (b) {
    case AudioDatei::Behaelter::wav:
        info.format = SF_FORMAT_WAV | probe;
        break;
    case AudioDatei::Behaelter::caf:
        info.format = SF_FORMAT_CAF | probe;
        break;
    case AudioDatei::Behaelter::ogg:
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        break;
    }
    if (rate <= 0 || kanaele <= 0 || !sf_format_check(&info)) {
        setze(fehler, "Ungültiges Audioformat.");
        return false;
    }
    datei_ = sf_open(pfad.c_str(), SFM_WRITE, &info);
    if (!datei_) {
        setze(fehler, "Die Audiodatei konnte nicht angelegt werden.");
        return false;
    }
    sf_command(datei_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Rewriting the header as it goes suits files with a length field; an Ogg
    // stream has none, and seeking back into it corrupts the pages.
    if (b != AudioDatei::Behaelter::ogg) sf_command(datei_, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    kanaele_ = kanaele;
    frames_ = 0;
    fehlerfrei_ = true;
    return true;
}

bool WavSchreiber::schreiben(const float* interleaved, std::size_t frames) {
    if (!datei_) return false;
    if (frames == 0) return true;
    const sf_count_t n = sf_writef_float(datei_, interleaved, static_cast<sf_count_t>(frames));
    if (n > 0) frames_ += static_cast<std::size_t>(n);
    if (n != static_cast<sf_count_t>(frames)) fehlerfrei_ = false;
    return n == static_cast<sf_count_t>(frames);
}

bool WavSchreiber::schliessen() {
    if (!datei_) return false;
    sf_write_sync(datei_);
    const bool ok = sf_close(datei_) == 0 && fehlerfrei_;
    datei_ = nullptr;
    return ok;
}
