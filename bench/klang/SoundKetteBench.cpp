// Cost of one SoundKette at 48 kHz, stereo, 512-frame blocks, in three
// set-ups, and the same equaliser + limiter work done by ffmpeg's filter
// graph on the same samples, both on one thread, measured in the same run.
#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SFilter.h"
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
SEinstellung schwer();
void SchwereKette(benchmark::State& s) {
    lauf(s, schwer(), true);
}

BENCHMARK(Neutral)->Unit(benchmark::kMillisecond);
BENCHMARK(EqBassHoehenBegrenzerSpektrum)->Unit(benchmark::kMillisecond);
BENCHMARK(DazuKompressorHallEcho)->Unit(benchmark::kMillisecond);
BENCHMARK(NurEqUndBegrenzer)->Unit(benchmark::kMillisecond);
BENCHMARK(SchwereKette)->Unit(benchmark::kMillisecond);

// Interleaved 32-bit float stereo, as ffmpeg reads and writes it raw.
void schreibeRoh(const std::filesystem::path& datei, const Musik& m) {
    std::ofstream aus(datei, std::ios::binary);
    for (std::size_t i = 0; i < m.l.size(); ++i) {
        aus.write(reinterpret_cast<const char*>(&m.l[i]), sizeof(float));
        aus.write(reinterpret_cast<const char*>(&m.r[i]), sizeof(float));
    }
}

Musik leseRoh(const std::filesystem::path& datei) {
    Musik m;
    std::ifstream ein(datei, std::ios::binary);
    float paar[2];
    while (ein.read(reinterpret_cast<char*>(paar), sizeof paar)) {
        m.l.push_back(paar[0]);
        m.r.push_back(paar[1]);
    }
    return m;
}

// ffmpeg's user CPU seconds for one graph over the raw file, from -benchmark,
// on one thread like our chain (ffmpeg would otherwise spread the graph over
// every core and count all of them). With `ziel`, the output is kept there.
std::optional<double> ffmpegZeit(const std::filesystem::path& datei, const std::string& graph,
                                 const std::filesystem::path* ziel = nullptr) {
    const std::string pfad = datei.string();
    if (pfad.find('\'') != std::string::npos) return std::nullopt;
    const std::string ausgabe = ziel ? "-f f32le -y '" + ziel->string() + "'" : "-f null -";
    const std::string befehl =
        "ffmpeg -nostdin -hide_banner -nostats -benchmark -threads 1 -filter_threads 1 "
        "-f f32le -ar 48000 -ac 2 -i '" +
        pfad + "' -af '" + graph + "' " + ausgabe + " 2>&1";
    FILE* p = popen(befehl.c_str(), "r");
    if (!p) return std::nullopt;
    std::string text;
    char puffer[512];
    while (std::fgets(puffer, sizeof puffer, p))
        text += puffer;
    if (pclose(p) != 0) return std::nullopt;
    const auto stelle = text.find("utime=");
    if (stelle == std::string::npos) return std::nullopt;
    return std::strtod(text.c_str() + stelle + 6, nullptr);
}

// Largest level difference in dB over the ten equaliser octaves (and the
// whole band) between two renderings of the same input.
double groessteAbweichungDB(const Musik& a, const Musik& b) {
    const std::size_t n = std::min(a.l.size(), b.l.size());
    auto pegel = [&](const Musik& m, float mitte) {
        SBiquad fl, fr;
        fl.k = fr.k = SFilter::bandpass(mitte, 1.41f, fs);
        double summe = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const float x = mitte > 0 ? fl.tick(m.l[i]) : m.l[i];
            const float y = mitte > 0 ? fr.tick(m.r[i]) : m.r[i];
            summe += static_cast<double>(x) * x + static_cast<double>(y) * y;
        }
        return 10.0 * std::log10(summe / static_cast<double>(2 * n) + 1e-20);
    };
    double groesste = 0;
    for (float mitte :
         {0.0f, 31.25f, 62.5f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f})
        groesste = std::max(groesste, std::fabs(pegel(a, mitte) - pegel(b, mitte)));
    return groesste;
}

// Level of the whole band in dB.
double pegelDB(const Musik& m) {
    double summe = 0;
    for (std::size_t i = 0; i < m.l.size(); ++i)
        summe += static_cast<double>(m.l[i]) * m.l[i] + static_cast<double>(m.r[i]) * m.r[i];
    return 10.0 * std::log10(summe / static_cast<double>(2 * std::max<std::size_t>(m.l.size(), 1)) + 1e-20);
}

bool alleEndlich(const Musik& m) {
    for (std::size_t i = 0; i < m.l.size(); ++i)
        if (!std::isfinite(m.l[i]) || !std::isfinite(m.r[i])) return false;
    return !m.l.empty();
}

// The same equaliser as ffmpeg filters: ten peaking bands at the same
// frequencies and Q, the two shelves.
std::string ffmpegEqualiser() {
    std::string graph;
    const float mitten[10] = {31.25f, 62.5f, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    for (int b = 0; b < 10; ++b)
        graph +=
            "equalizer=f=" + std::to_string(mitten[b]) + ":t=q:w=1.41:g=" + std::to_string(kurve[b]) + ",";
    return graph + "bass=f=100:g=" + std::to_string(bassDB) +
           ":t=s:w=1,treble=f=8000:g=" + std::to_string(hoehenDB) + ":t=s:w=1,";
}

const std::string ffmpegBegrenzer = "alimiter=limit=0.944:attack=6:release=60:level=0";

// Our chain over the whole input in 512-frame blocks; CPU seconds.
double unsereZeit(const SEinstellung& e, Musik& arbeit) {
    SoundKette kette(fs);
    kette.setze(e);
    const double start = cpuSekunden();
    for (std::size_t i = 0; i + block <= arbeit.l.size(); i += block)
        kette.bearbeite(arbeit.l.data() + i, arbeit.r.data() + i, block);
    const double zeit = cpuSekunden() - start;
    benchmark::DoNotOptimize(arbeit.l.data());
    return zeit;
}

// Our chain and ffmpeg on the same 60 s of samples, both on one thread.
// `vergleichbar`: the two graphs compute the same thing, so their outputs
// must agree within 0.7 dB per octave; otherwise (different reverb, echo
// and chorus designs) the figure is the cost of the nearest ffmpeg graph.
void vergleiche(benchmark::State& state, const SEinstellung& e, const std::string& graph, bool vergleichbar) {
    constexpr int sekunden = 60;
    // 6 dB down, so that the limiters (two different designs) only catch
    // the peaks and the outputs can be compared; they run every sample anyway.
    Musik quelle = musik(static_cast<int>(fs) * sekunden);
    for (std::size_t i = 0; i < quelle.l.size(); ++i) {
        quelle.l[i] *= 0.5f;
        quelle.r[i] *= 0.5f;
    }
    const auto ordner = std::filesystem::temp_directory_path();
    const auto datei = ordner / "kalvero_bench_klang.f32";
    const auto ihreAusgabe = ordner / "kalvero_bench_klang_ffmpeg.f32";
    schreibeRoh(datei, quelle);

    // ffmpeg's graph has no automatic pre-gain: compare without ours.
    const bool vorher = SoundKette::autoVorverstaerkung.exchange(false);
    // Each side's best of the iterations: the same rule for both, so a
    // disturbance of the machine during one run favours neither.
    double unsere = 1e9, ihre = 1e9, abweichung = 0, gesamt = 0;
    bool endlich = true;
    for (auto _ : state) {
        Musik arbeit = quelle;
        const double zeit = unsereZeit(e, arbeit);
        unsere = std::min(unsere, zeit);
        const auto leer = ffmpegZeit(datei, "anull");
        const auto voll = ffmpegZeit(datei, graph, &ihreAusgabe);
        if (!leer || !voll) {
            state.SkipWithError("ffmpeg nicht verfügbar");
            break;
        }
        // Reading, converting and writing the file is not filter work: subtract it.
        ihre = std::min(ihre, std::max(*voll - *leer, 1e-6));
        // ffmpeg's echoes and chorus play out their tails after the input: compare its first n.
        Musik ihrer = leseRoh(ihreAusgabe);
        const bool lang = ihrer.l.size() >= arbeit.l.size();
        ihrer.l.resize(std::min(ihrer.l.size(), arbeit.l.size()));
        ihrer.r.resize(ihrer.l.size());
        abweichung = groessteAbweichungDB(arbeit, ihrer);
        gesamt = pegelDB(arbeit) - pegelDB(ihrer);
        endlich = alleEndlich(arbeit) && alleEndlich(ihrer) && lang;
        state.SetIterationTime(zeit);
    }
    SoundKette::autoVorverstaerkung.store(vorher);
    std::filesystem::remove(datei);
    std::filesystem::remove(ihreAusgabe);
    if (vergleichbar && abweichung > 0.7)
        state.SkipWithError(("Ausgaben weichen um " + std::to_string(abweichung) + " dB ab").c_str());
    // Different designs: at least the same length, finite, and the same
    // loudness within 3 dB (ffmpeg's echo and chorus gains are set for
    // that), so neither side skips its work.
    if (!endlich || std::fabs(gesamt) > 3.0)
        state.SkipWithError(("Ausgaben ungleich: Pegel " + std::to_string(gesamt) + " dB").c_str());
    state.counters["kalvero_echtzeit_x"] = sekunden / unsere;
    state.counters["ffmpeg_echtzeit_x"] = sekunden / ihre;
    state.counters["verhaeltnis"] = ihre / unsere;
    state.counters["abweichung_dB"] = abweichung;
    state.counters["pegel_unterschied_dB"] = gesamt;
}

void VergleichMitFfmpeg(benchmark::State& state) {
    vergleiche(state, eqUndBegrenzer(), ffmpegEqualiser() + ffmpegBegrenzer, true);
}

// Compressor, reverb, echo, chorus and width on top. ffmpeg has no
// algorithmic reverb: a multi-tap aecho stands in for it.
SEinstellung schwer() {
    SEinstellung e = eqUndBegrenzer();
    for (SEffektArt art :
         {SEffektArt::kompressor, SEffektArt::hall, SEffektArt::echo, SEffektArt::chorus, SEffektArt::breite})
        e.effekte.push_back(SEffektEinstellung(art));
    return e;
}

void SchwereKetteMitFfmpeg(benchmark::State& state) {
    const std::string graph = ffmpegEqualiser() +
                              "acompressor=threshold=0.1:ratio=4:attack=10:release=150:makeup=2,"
                              "aecho=1:1:29|37|43|53|61|71:0.5|0.45|0.4|0.35|0.3|0.25,"
                              "aecho=1:1:330:0.4,"
                              "chorus=0.7:1:50|60:0.4|0.32:0.25|0.4:2|1.3,"
                              "extrastereo=m=1.6," +
                              ffmpegBegrenzer;
    vergleiche(state, schwer(), graph, false);
}

BENCHMARK(VergleichMitFfmpeg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(SchwereKetteMitFfmpeg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
