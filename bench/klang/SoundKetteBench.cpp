// Cost of one SoundKette at 48 kHz, stereo, 512-frame blocks, in three
// set-ups, and the same equaliser + limiter work done by ffmpeg's filter
// graph on the same samples, measured in the same run.
#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SoundKette.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr float fs = 48000.0f;
constexpr int block = 512;

const std::array<float, 10> kurve{4, 3, 1, 2, -2, -2, 0, 1, 3, 4};
constexpr float bassDB = 4.0f, hoehenDB = -3.0f;

struct Musik {
    std::vector<float> l, r;
};

// Reproducible test music: a few tones, a beat and noise.
Musik musik(int frames) {
    Musik m{std::vector<float>(static_cast<std::size_t>(frames)),
            std::vector<float>(static_cast<std::size_t>(frames))};
    std::uint32_t x = 12345;
    for (int i = 0; i < frames; ++i) {
        x = x * 1664525u + 1013904223u;
        const float rauschen = static_cast<float>(x >> 8) / 8388608.0f - 1.0f;
        const float t = static_cast<float>(i) / fs;
        const float schlag = std::exp(-std::fmod(t, 0.5f) * 20.0f) * std::sin(6.283185f * 55.0f * t);
        const float ton = 0.3f * std::sin(6.283185f * 220.0f * t) + 0.2f * std::sin(6.283185f * 1330.0f * t);
        m.l[static_cast<std::size_t>(i)] = 0.6f * schlag + ton + 0.05f * rauschen;
        m.r[static_cast<std::size_t>(i)] = 0.6f * schlag + 0.8f * ton - 0.05f * rauschen;
    }
    return m;
}

SEinstellung eqUndBegrenzer() {
    SEinstellung e;
    e.eqAn = true;
    e.eq = kurve;
    e.bass = bassDB;
    e.hoehen = hoehenDB;
    e.begrenzer = true;
    return e;
}

SEinstellung mitEffekten() {
    SEinstellung e = eqUndBegrenzer();
    for (SEffektArt art : {SEffektArt::kompressor, SEffektArt::hall, SEffektArt::echo})
        e.effekte.push_back(SEffektEinstellung(art));
    return e;
}

double cpuSekunden() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One second of audio per iteration, in 512-frame blocks.
void lauf(benchmark::State& state, const SEinstellung& e, bool spektrum) {
    SoundKette kette(fs);
    kette.setze(e);
    kette.setzeSpektrumAn(spektrum);
    const Musik quelle = musik(static_cast<int>(fs));
    Musik arbeit = quelle;
    const int n = static_cast<int>(quelle.l.size());
    double cpu = 0; // CPU seconds spent in bearbeite only
    for (auto _ : state) {
        state.PauseTiming();
        arbeit = quelle;
        state.ResumeTiming();
        const double start = cpuSekunden();
        for (int i = 0; i + block <= n; i += block)
            kette.bearbeite(arbeit.l.data() + i, arbeit.r.data() + i, block);
        cpu += cpuSekunden() - start;
        benchmark::DoNotOptimize(arbeit.l.data());
    }
    const double audio =
        static_cast<double>(n / block * block) / fs * static_cast<double>(state.iterations());
    state.counters["echtzeit_x"] = audio / cpu;
    state.counters["cpu_ms_je_audio_s"] = 1e3 * cpu / audio;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (n / block * block));
}

void Neutral(benchmark::State& s) {
    lauf(s, SEinstellung(), false);
}
void EqBassHoehenBegrenzerSpektrum(benchmark::State& s) {
    lauf(s, eqUndBegrenzer(), true);
}
void DazuKompressorHallEcho(benchmark::State& s) {
    lauf(s, mitEffekten(), true);
}
void NurEqUndBegrenzer(benchmark::State& s) {
    lauf(s, eqUndBegrenzer(), false);
}

BENCHMARK(Neutral)->Unit(benchmark::kMillisecond);
BENCHMARK(EqBassHoehenBegrenzerSpektrum)->Unit(benchmark::kMillisecond);
BENCHMARK(DazuKompressorHallEcho)->Unit(benchmark::kMillisecond);
BENCHMARK(NurEqUndBegrenzer)->Unit(benchmark::kMillisecond);

// ffmpeg's user CPU seconds for one graph over the raw file, from -benchmark.
std::optional<double> ffmpegZeit(const std::filesystem::path& datei, const std::string& graph) {
    const std::string pfad = datei.string();
    if (pfad.find('\'') != std::string::npos) return std::nullopt;
    const std::string befehl =
        "ffmpeg -nostdin -hide_banner -nostats -benchmark -f f32le -ar 48000 -ac 2 -i '" + pfad + "' -af '" +
        graph + "' -f null - 2>&1";
    FILE* p = popen(befehl.c_str(), "r");
    if (!p) return std::nullopt;
    std::string ausgabe;
    char puffer[512];
    while (std::fgets(puffer, sizeof puffer, p))
        ausgabe += puffer;
    if (pclose(p) != 0) return std::nullopt;
    const auto stelle = ausgabe.find("utime=");
    if (stelle == std::string::npos) return std::nullopt;
    return std::strtod(ausgabe.c_str() + stelle + 6, nullptr);
}

// Our chain and ffmpeg on the same 60 s of samples: ten peaking bands at the
// same frequencies and Q, the two shelves and a 6 ms look-ahead limiter.
void VergleichMitFfmpeg(benchmark::State& state) {
    constexpr int sekunden = 60;
    const Musik quelle = musik(static_cast<int>(fs) * sekunden);
    const auto datei = std::filesystem::temp_directory_path() / "kalvero_bench_klang.f32";
    {
        std::ofstream aus(datei, std::ios::binary);
        for (std::size_t i = 0; i < quelle.l.size(); ++i) {
            aus.write(reinterpret_cast<const char*>(&quelle.l[i]), sizeof(float));
            aus.write(reinterpret_cast<const char*>(&quelle.r[i]), sizeof(float));
        }
    }
    std::string graph;
    const float mitten[10] = {31.25f, 62.5f, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    for (int b = 0; b < 10; ++b)
        graph +=
            "equalizer=f=" + std::to_string(mitten[b]) + ":t=q:w=1.41:g=" + std::to_string(kurve[b]) + ",";
    graph += "bass=f=100:g=" + std::to_string(bassDB) +
             ":t=s:w=1,treble=f=8000:g=" + std::to_string(hoehenDB) +
             ":t=s:w=1,alimiter=limit=0.944:attack=6:release=60:level=0";

    double unsere = 0, ihre = 0;
    for (auto _ : state) {
        Musik arbeit = quelle;
        SoundKette kette(fs);
        kette.setze(eqUndBegrenzer());
        const double start = cpuSekunden();
        for (std::size_t i = 0; i + block <= arbeit.l.size(); i += block)
            kette.bearbeite(arbeit.l.data() + i, arbeit.r.data() + i, block);
        unsere = cpuSekunden() - start;
        benchmark::DoNotOptimize(arbeit.l.data());

        const auto leer = ffmpegZeit(datei, "anull");
        const auto voll = ffmpegZeit(datei, graph);
        if (!leer || !voll) {
            state.SkipWithError("ffmpeg nicht verfügbar");
            break;
        }
        // Reading and converting the file is not filter work: subtract it.
        ihre = std::max(*voll - *leer, 1e-6);
        state.SetIterationTime(unsere);
    }
    std::filesystem::remove(datei);
    state.counters["kalvero_echtzeit_x"] = sekunden / unsere;
    state.counters["ffmpeg_echtzeit_x"] = sekunden / ihre;
    state.counters["verhaeltnis"] = ihre / unsere;
}

BENCHMARK(VergleichMitFfmpeg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
