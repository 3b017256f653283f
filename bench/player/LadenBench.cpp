// Loading a five-minute track per format: decode time beside ffmpeg decoding
// the same file on one thread to 32-bit float samples ("ffmpeg -threads 1 -i
// x -f f32le -", the output thrown away), and the loader's peak memory over
// the decoded track's size ("spitze_zu_titel", 1.0 = nothing but the track).
// Each load runs in a child process, so its peak resident size is its own.
// Times are processor seconds (user and system) of the one process each, so
// other work on the machine does not count; wall-clock seconds beside them.
// Each side counts with the cheapest of five runs, taken in turn.
// The output is checked against ffmpeg's: frames and the largest and the RMS
// difference of the samples (mp3 decoders may differ by their start delay).

#include "main/player/SPlayerAnalyse.h"
#include "plattform/audiodatei/AudioDatei.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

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
    double cpu = 0;
    double spitzeZuTitel = 0;
    long frames = 0;
    long vergleichFrames = 0;
    double maxAbweichung = 0;
    double rmsAbweichung = 0;
};

double cpuSekunden(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// ffmpeg's output of the file as interleaved stereo floats.
std::vector<float> ffmpegAusgabe(const fs::path& pfad) {
    const fs::path roh = ordner() / (pfad.filename().string() + ".f32");
    const std::string befehl = "ffmpeg -nostdin -v error -threads 1 -i '" + pfad.string() +
                               "' -ac 2 -ar 44100 -f f32le -y '" + roh.string() + "'";
    if (std::system(befehl.c_str()) != 0) return {};
    std::ifstream f(roh, std::ios::binary);
    std::vector<float> x(fs::file_size(roh) / sizeof(float));
    f.read(reinterpret_cast<char*>(x.data()), static_cast<std::streamsize>(x.size() * sizeof(float)));
    fs::remove(roh);
    return x;
}

// One load in a child: its time, frames, and peak memory above its start.
Messung ladenImKind(const fs::path& pfad, const std::vector<float>& peer) {
    int rohr[2];
    if (::pipe(rohr) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(rohr[0]);
        const long vorher = residentKb();
        // The loader's own processor time and that of any decoder it runs
        // (the ffmpeg fallback for m4a).
        rusage u0{}, k0{};
        ::getrusage(RUSAGE_SELF, &u0);
        ::getrusage(RUSAGE_CHILDREN, &k0);
        const double t0 = jetzt();
        const auto t = SPlayerAnalyse::lade(pfad);
        Messung m;
        m.sekunden = jetzt() - t0;
        rusage u{}, k{};
        ::getrusage(RUSAGE_SELF, &u);
        ::getrusage(RUSAGE_CHILDREN, &k);
        m.cpu = cpuSekunden(u) - cpuSekunden(u0) + cpuSekunden(k) - cpuSekunden(k0);
        if (t) {
            m.frames = static_cast<long>((*t)->frames);
            const double titelKb = static_cast<double>((*t)->kapazitaet()) * 2 * sizeof(float) / 1024;
            m.spitzeZuTitel = static_cast<double>(u.ru_maxrss - vorher) / titelKb;
            const long n = std::min(m.frames, static_cast<long>(peer.size() / 2));
            double q = 0;
            for (long i = 0; i < n; ++i)
                for (int k = 0; k < 2; ++k) {
                    const double d =
                        (k == 0 ? (*t)->l[i] : (*t)->r[i]) - peer[static_cast<std::size_t>(2 * i + k)];
                    m.maxAbweichung = std::max(m.maxAbweichung, std::fabs(d));
                    q += d * d;
                }
            m.vergleichFrames = static_cast<long>(peer.size() / 2);
            m.rmsAbweichung = n > 0 ? std::sqrt(q / static_cast<double>(2 * n)) : 0;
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

// ffmpeg on one thread, its output thrown away: processor and wall seconds.
std::pair<double, double> ffmpegSekunden(const fs::path& pfad) {
    const double t0 = jetzt();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execlp("ffmpeg", "ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", pfad.c_str(), "-ac",
                 "2", "-ar", "44100", "-f", "f32le", "-", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage u{};
    if (pid < 0 || ::wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {0, 0};
    return {cpuSekunden(u), jetzt() - t0};
}

void BM_LadenFuenfMinuten(benchmark::State& state, const std::string& endung) {
    const fs::path pfad = quelle(endung);
    if (pfad.empty()) {
        state.SkipWithError("no test file");
        return;
    }
    const auto ausgabe = ffmpegAusgabe(pfad);
    // Both sides run five times in turn and count with their cheapest run:
    // on a busy machine a single run's processor time varies by a third
    // (page faults that wait for large pages, other work on the same core).
    // The peak is the largest of the five.
    constexpr int laeufe = 5;
    Messung m;
    std::pair<double, double> peer;
    double spitze = 0;
    for (auto _ : state) {
        for (int i = 0; i < laeufe; ++i) {
            const Messung k = ladenImKind(pfad, ausgabe);
            if (i == 0 || k.cpu < m.cpu) m = k;
            spitze = std::max(spitze, k.spitzeZuTitel);
            const auto f = ffmpegSekunden(pfad);
            if (i == 0 || f.first < peer.first) peer = f;
        }
    }
    m.spitzeZuTitel = spitze;
    state.counters["kalvero_cpu_s"] = m.cpu;
    state.counters["ffmpeg_cpu_s"] = peer.first;
    state.counters["verhaeltnis_cpu"] = peer.first > 0 ? m.cpu / peer.first : 0;
    state.counters["kalvero_s"] = m.sekunden;
    state.counters["ffmpeg_s"] = peer.second;
    state.counters["spitze_zu_titel"] = m.spitzeZuTitel;
    state.counters["frames"] = static_cast<double>(m.frames);
    state.counters["frames_ffmpeg"] = static_cast<double>(m.vergleichFrames);
    state.counters["max_abw"] = m.maxAbweichung;
    state.counters["rms_abw"] = m.rmsAbweichung;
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
