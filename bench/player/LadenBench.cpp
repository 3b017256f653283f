// Loading a five-minute track per format: decode time beside ffmpeg decoding
// the same file to nothing, and the loader's peak memory over the decoded
// track's size ("spitze_zu_titel", 1.0 = nothing but the track). Each load runs
// in a child process, so its peak resident size is its own.

#include "main/player/SPlayerAnalyse.h"
#include "plattform/audiodatei/AudioDatei.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int rate = 44100;
constexpr int sekunden = 300;

fs::path ordner() {
    const char* t = std::getenv("TMPDIR");
    fs::path p = fs::path(t ? t : "/tmp") / "laden-bench";
    fs::create_directories(p);
    return p;
}

// Music-like content, two sines over a noise floor, written in pieces.
fs::path quelle(const std::string& endung) {
    const fs::path wav = ordner() / "quelle.wav";
    if (!fs::exists(wav)) {
        WavSchreiber w;
        w.oeffnen(wav.string(), rate, 2, AudioDatei::Format::pcm16);
        std::mt19937 z(5);
        std::uniform_real_distribution<float> r(-0.05f, 0.05f);
        std::vector<float> block(2 * 4410);
        for (int s = 0; s < sekunden * 10; ++s) {
            for (std::size_t i = 0; i < 4410; ++i) {
                const double t = (s * 4410.0 + static_cast<double>(i)) / rate;
                const auto a = static_cast<float>(0.3 * std::sin(2 * 3.14159265 * 220 * t) +
                                                  0.2 * std::sin(2 * 3.14159265 * 331 * t));
                block[2 * i] = a + r(z);
                block[2 * i + 1] = a + r(z);
            }
            w.schreiben(block.data(), 4410);
        }
        w.schliessen();
    }
    if (endung == "wav") return wav;
    const fs::path ziel = ordner() / ("quelle." + endung);
    if (!fs::exists(ziel)) {
        const std::string befehl =
            "ffmpeg -nostdin -v error -y -i '" + wav.string() + "' '" + ziel.string() + "'";
        if (std::system(befehl.c_str()) != 0) return {};
    }
    return ziel;
}

double jetzt() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long residentKb() {
    std::ifstream s("/proc/self/status");
    std::string zeile;
    while (std::getline(s, zeile))
        if (zeile.rfind("VmRSS:", 0) == 0) return std::atol(zeile.c_str() + 6);
    return 0;
}

struct Messung {
    double sekunden = 0;
    double spitzeZuTitel = 0;
    long frames = 0;
};

// One load in a child: its time, frames, and peak memory above its start.
Messung ladenImKind(const fs::path& pfad) {
    int rohr[2];
    if (::pipe(rohr) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(rohr[0]);
        const long vorher = residentKb();
        const double t0 = jetzt();
        const auto t = SPlayerAnalyse::lade(pfad);
        Messung m;
        m.sekunden = jetzt() - t0;
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        if (t) {
            m.frames = static_cast<long>((*t)->frames);
            const double titelKb = static_cast<double>((*t)->kapazitaet()) * 2 * sizeof(float) / 1024;
            m.spitzeZuTitel = static_cast<double>(u.ru_maxrss - vorher) / titelKb;
        }
        (void)!::write(rohr[1], &m, sizeof m);
        ::_exit(0);
    }
    ::close(rohr[1]);
    Messung m;
    (void)!::read(rohr[0], &m, sizeof m);
    ::close(rohr[0]);
    ::waitpid(pid, nullptr, 0);
    return m;
}

double ffmpegSekunden(const fs::path& pfad) {
    const std::string befehl = "ffmpeg -nostdin -v error -threads 1 -i '" + pfad.string() +
                               "' -ac 2 -ar 44100 -f f32le -y /dev/null";
    const double t0 = jetzt();
    if (std::system(befehl.c_str()) != 0) return 0;
    return jetzt() - t0;
}

void BM_LadenFuenfMinuten(benchmark::State& state, const std::string& endung) {
    const fs::path pfad = quelle(endung);
    if (pfad.empty()) {
        state.SkipWithError("no test file");
        return;
    }
    Messung m;
    double peer = 0;
    for (auto _ : state) {
        m = ladenImKind(pfad);
        peer = ffmpegSekunden(pfad);
    }
    state.counters["kalvero_s"] = m.sekunden;
    state.counters["ffmpeg_s"] = peer;
    state.counters["verhaeltnis"] = peer > 0 ? m.sekunden / peer : 0;
    state.counters["spitze_zu_titel"] = m.spitzeZuTitel;
    state.counters["frames"] = static_cast<double>(m.frames);
}

BENCHMARK_CAPTURE(BM_LadenFuenfMinuten, wav, std::string("wav"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_LadenFuenfMinuten, flac, std::string("flac"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_LadenFuenfMinuten, ogg, std::string("ogg"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_LadenFuenfMinuten, mp3, std::string("mp3"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_LadenFuenfMinuten, m4a, std::string("m4a"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
