#pragma once

// Tracks for whole-set tests: click tracks of their own tone, and a file cut
// short after its header was written.

#include "plattform/audiodatei/AudioDatei.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

namespace settest {

namespace fs = std::filesystem;

// A 16-bit WAV click track: a decaying burst of `hz` on every beat, louder
// on the downbeat.
inline fs::path klickDatei(const fs::path& ziel, double sekunden, double bpm, double hz, double abfall = 30) {
    AudioPuffer p;
    p.rate = 44100;
    p.kanaele = 2;
    const auto n = static_cast<std::size_t>(sekunden * 44100);
    p.proben.assign(n * 2, 0.0f);
    const double periode = 44100 * 60 / bpm;
    for (int schlag = 0; schlag * periode < static_cast<double>(n); ++schlag) {
        const auto start = static_cast<std::size_t>(std::llround(schlag * periode));
        const float laut = schlag % 4 == 0 ? 0.9f : 0.6f;
        for (std::size_t i = 0; i < 6000 && start + i < n; ++i) {
            const double t = static_cast<double>(i) / 44100;
            const float v =
                laut * static_cast<float>(std::exp(-t * abfall) * std::sin(2 * std::numbers::pi * hz * t));
            p.proben[2 * (start + i)] = v;
            p.proben[2 * (start + i) + 1] = v;
        }
    }
    EXPECT_TRUE(AudioDatei::schreibenWav(ziel.string(), p, AudioDatei::Format::pcm16));
    return ziel;
}

// `quelle` as FLAC at `ziel`, its stream header saying the whole length,
// the file cut where the audio reaches `sekunden`: a copy or download cut
// short. FLAC compresses clicks unevenly, so the cut is found by reading back.
inline fs::path abgeschnitteneFlac(const fs::path& quelle, const fs::path& ziel, double sekunden) {
    SF_INFO ein{};
    SNDFILE* q = sf_open(quelle.c_str(), SFM_READ, &ein);
    EXPECT_NE(q, nullptr);
    SF_INFO aus{};
    aus.samplerate = ein.samplerate;
    aus.channels = ein.channels;
    aus.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* z = sf_open(ziel.c_str(), SFM_WRITE, &aus);
    EXPECT_NE(z, nullptr);
    if (!q || !z) return ziel;
    std::vector<float> puffer(static_cast<std::size_t>(ein.channels) * 4096);
    for (sf_count_t n; (n = sf_readf_float(q, puffer.data(), 4096)) > 0;)
        sf_writef_float(z, puffer.data(), n);
    sf_close(z);
    sf_close(q);
    const fs::path probe = ziel.string() + ".probe";
    std::uintmax_t lo = 0, hi = fs::file_size(ziel);
    while (hi - lo > 256) {
        const std::uintmax_t mitte = (lo + hi) / 2;
        fs::copy_file(ziel, probe, fs::copy_options::overwrite_existing);
        fs::resize_file(probe, mitte);
        SF_INFO i{};
        SNDFILE* p = sf_open(probe.c_str(), SFM_READ, &i);
        sf_count_t frames = 0;
        if (p) {
            for (sf_count_t n; (n = sf_readf_float(p, puffer.data(), 4096)) > 0;)
                frames += n;
            sf_close(p);
        }
        (static_cast<double>(frames) / ein.samplerate < sekunden ? lo : hi) = mitte;
    }
    fs::resize_file(ziel, hi);
    fs::remove(probe);
    return ziel;
}

} // namespace settest
