#pragma once

// The ki benches' reader of a 44.1 kHz stereo file (a test set's stem, a
// charted song): its frames de-interleaved into two rows wherever the
// caller lays them out.

#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

namespace kibench {

// Reads p whole; `ziel(frames)` returns where the left and the right row
// go (a std::pair of float*, room for `frames` each). A file that is not
// 44.1 kHz stereo ends the bench with a message. Returns the frames read.
template <class Ziel> std::int64_t liesStereo(const std::filesystem::path& p, Ziel&& ziel) {
    SF_INFO info{};
    SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
    if (!f || info.channels != 2 || info.samplerate != 44100) {
        std::fprintf(stderr, "%s: nicht lesbar oder nicht 44,1 kHz stereo\n", p.c_str());
        std::exit(1);
    }
    std::vector<float> x(std::size_t(info.frames) * 2);
    const sf_count_t n = sf_readf_float(f, x.data(), info.frames);
    sf_close(f);
    const auto [l, r] = ziel(std::int64_t(n));
    for (sf_count_t i = 0; i < n; ++i) {
        l[i] = x[std::size_t(2 * i)];
        r[i] = x[std::size_t(2 * i + 1)];
    }
    return n;
}

struct Stereo {
    std::vector<float> l, r;
};

// The two rows as vectors.
inline Stereo liesStereo(const std::filesystem::path& p) {
    Stereo s;
    liesStereo(p, [&](std::int64_t n) {
        s.l.resize(std::size_t(n));
        s.r.resize(std::size_t(n));
        return std::pair{s.l.data(), s.r.data()};
    });
    return s;
}

} // namespace kibench
