#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// What the stem code reads of a decoded track: its frame count, its two
// channel rows (each with SPlayerStems::rand zero samples before and after)
// and the source file, if any. `halter` keeps the track alive while a job or
// a cache call works on it, and its address is the track's identity (jobs are
// joined by track object, not by file). The track engine sits above this
// layer, so it hands its tracks over through SStemTitel::von().
struct SStemTitel {
    std::shared_ptr<const void> halter;
    std::int64_t frames = 0;
    const float* l = nullptr;
    const float* r = nullptr;
    std::optional<std::filesystem::path> url;

    const void* kennung() const noexcept { return halter.get(); }

    // The view of any shared track type with the fields frames, l, r and an
    // optional url (a path or a string).
    template <class Titel> static SStemTitel von(const std::shared_ptr<Titel>& t) {
        SStemTitel s;
        if (!t) return s;
        s.halter = t;
        s.frames = t->frames < 0 ? 0 : static_cast<std::int64_t>(t->frames);
        s.l = t->l;
        s.r = t->r;
        if (t->url) s.url = std::filesystem::path(*t->url);
        return s;
    }
};

// One channel row of one stem as its readers see it: row[i] is the sample of
// frame i as a float, i from −rand up to frames + rand − 1 (the margins read
// as zero). A row is 16-bit integers times the stem's step, or, for a stem
// kept as the remainder, the track's row minus the three other stems (in
// the order the separation subtracted them). A default row is none (false)
// and must not be read.
//
// Threads: any; reading never allocates or locks (the render thread mixes
// through it).
class SStemZeile {
public:
    SStemZeile() = default;
    SStemZeile(const std::int16_t* werte, float schritt) noexcept : q_{werte}, schritt_{schritt} {}
    // The remainder: spur − ((a + b) + c).
    SStemZeile(const float* spur, const SStemZeile& a, const SStemZeile& b, const SStemZeile& c) noexcept
        : spur_(spur), q_{a.q_[0], b.q_[0], c.q_[0]}, schritt_{a.schritt_[0], b.schritt_[0], c.schritt_[0]} {}

    explicit operator bool() const noexcept { return q_[0] != nullptr; }
    float operator[](std::int64_t i) const noexcept {
        if (!spur_) return float(q_[0][i]) * schritt_[0];
        float s = float(q_[0][i]) * schritt_[0] + float(q_[1][i]) * schritt_[1];
        s = s + float(q_[2][i]) * schritt_[2];
        return spur_[i] - s;
    }
    SStemZeile operator+(std::int64_t i) const noexcept {
        SStemZeile z = *this;
        for (auto*& q : z.q_)
            if (q) q += i;
        if (z.spur_) z.spur_ += i;
        return z;
    }

    // aus[i] += g · row[i] for i in [0, n): the deck's stem mix. The rows and
    // steps are taken into locals first: a float stored through aus might
    // otherwise be a step of this row, which would reload it every sample and
    // keep the loop from being vectorised.
    void addiere(float g, float* __restrict aus, std::int64_t n) const noexcept {
        const std::int16_t* __restrict a = q_[0];
        const float sa = schritt_[0];
        if (!spur_) {
            for (std::int64_t i = 0; i < n; ++i)
                aus[i] += g * (float(a[i]) * sa);
            return;
        }
        const std::int16_t* __restrict b = q_[1];
        const std::int16_t* __restrict c = q_[2];
        const float* __restrict t = spur_;
        const float sb = schritt_[1], sc = schritt_[2];
        for (std::int64_t i = 0; i < n; ++i) {
            float s = float(a[i]) * sa + float(b[i]) * sb;
            s = s + float(c[i]) * sc;
            aus[i] += g * (t[i] - s);
        }
    }
    // The sum of squares of row[0 … n), in double.
    double quadrate(std::int64_t n) const noexcept {
        double s = 0;
        for (std::int64_t i = 0; i < n; ++i) {
            const float x = (*this)[i];
            s += static_cast<double>(x) * x;
        }
        return s;
    }

private:
    const float* spur_ = nullptr;
    std::array<const std::int16_t*, 3> q_{};
    std::array<float, 3> schritt_{};
};

// The four separated stems of one track (0 drums, 1 bass, 2 other, 3 vocals),
// stereo at the track's 44,100 Hz, sample-aligned with it. Each stem is held
// as 16-bit integers with one quantisation step (its peak / 32,767), the
// form the stem cache stores: 16 bytes a frame instead of 32 for floats, and
// a track served from the cache sounds as it did. Stems whose "other" is the
// track minus the three others, as the separation makes it, keep that stem
// as the remainder of the track (which they hold on to): 12 bytes a frame,
// and the four at one gain are the track itself. One allocation of six or
// eight rows; every row keeps `rand` zero samples before and after its
// frames, as the track's own rows do, so readers may look that far past
// either end without bounds checks.
//
// Threads: filled once by its producer (separation, cache load or
// SPlayerStemsBau), read-only afterwards from any thread, the deck's render
// thread included. No lock.
class SPlayerStems {
public:
    static constexpr std::array<std::string_view, 4> namen{"d", "b", "o", "v"};
    // Same margin as the track rows.
    static constexpr std::int64_t rand = 4096;
    static constexpr std::string_view verfahren = "htdemucs-offline-v1";
    // The built-in separator's stems are cached under a name of their own,
    // so that an installed network does not get them back from the cache.
    static constexpr std::string_view verfahrenEingebaut = "eingebaut-v1";

    // Silent; a negative count is stored as 0. The rows' pages are mapped
    // lazily, so memory is taken as the producer fills them.
    explicit SPlayerStems(std::int64_t frames);
    // Stem 2 as the remainder of this track (of the same frame count).
    SPlayerStems(std::int64_t frames, const SStemTitel& rest);
    SPlayerStems(const SPlayerStems&) = delete;
    SPlayerStems& operator=(const SPlayerStems&) = delete;

    std::int64_t frames() const noexcept { return frames_; }
    std::int64_t strich() const noexcept { return strich_; }
    // Stem s (0…3), channel k (0 left, 1 right). Not checked.
    SStemZeile zeile(int s, int k) const noexcept {
        if (s == 2 && rest_.halter)
            return {k == 0 ? rest_.l : rest_.r, zeile(0, k), zeile(1, k), zeile(3, k)};
        return {roh(s, k), schritt_[std::size_t(s)]};
    }
    // Whether stem 2 is the track's remainder, without integers of its own.
    bool restAbgeleitet() const noexcept { return rest_.halter != nullptr; }
    // The step of a stem held as integers.
    float schritt(int s) const noexcept { return schritt_[std::size_t(s)]; }
    // Size of the allocation in bytes.
    std::int64_t bytes() const noexcept { return strich_ * 2 * zeilen(); }

    // For producers, before the buffer is handed on: frame 0 of a row's
    // integers (not of a derived stem 2), and the step they stand for.
    std::int16_t* roh(int s, int k) noexcept { return basis_.get() + reihe(s, k) * strich_ + rand; }
    const std::int16_t* roh(int s, int k) const noexcept {
        return basis_.get() + reihe(s, k) * strich_ + rand;
    }
    void setzeSchritt(int s, float schritt) noexcept { schritt_[std::size_t(s)] = schritt; }
    // Stem s from two float rows of `frames` samples: the step from their
    // peak, each sample rounded to the nearest step.
    void setzeStem(int s, const float* l, const float* r) noexcept;
    // The step for a peak: max(peak, 10⁻⁶) / 32,767, so the peak maps to
    // ±32,767 (a non-finite peak counts as 0).
    static float schrittFuer(float spitze) noexcept;
    // The largest absolute finite sample of n: an infinity or NaN (which
    // quantisiere() makes 0) does not flatten the whole stem.
    static float spitze(const float* x, std::int64_t n) noexcept;
    // x / step rounded to the nearest integer, held within ±32,767; a
    // non-finite result is 0.
    static std::int16_t quantisiere(float x, float kehrwert) noexcept;

    // How well the four stems add up to the track, in dB (lower is better);
    // 0 for an empty buffer or a track of another length. Diagnostic only.
    double rekonstruktionDB(const SStemTitel& titel) const;

private:
    struct Frei {
        void operator()(std::int16_t* p) const noexcept { std::free(p); }
    };
    int zeilen() const noexcept { return rest_.halter ? 6 : 8; }
    // Rows: stems in order, a derived stem 2 left out.
    std::int64_t reihe(int s, int k) const noexcept { return 2 * (rest_.halter && s == 3 ? 2 : s) + k; }

    std::int64_t frames_;
    std::int64_t strich_;
    SStemTitel rest_; // the track of a derived stem 2; empty otherwise
    std::unique_ptr<std::int16_t[], Frei> basis_;
    std::array<float, 4> schritt_{};
};

// Float stems while they are made (the separation, tests): eight rows of
// `frames` floats, written and read freely through zeiger(). fertig() turns
// them into SPlayerStems, freeing each stem's floats once it is held, so at
// no point are both forms of all four stems in memory.
//
// Threads: one at a time.
class SPlayerStemsBau {
public:
    explicit SPlayerStemsBau(std::int64_t frames);

    std::int64_t frames() const noexcept { return frames_; }
    // Frame 0 of stem s, channel k; `frames` floats. Not checked.
    float* zeiger(int s, int k) noexcept { return zeilen_[std::size_t(2 * s + k)].data(); }
    const float* zeiger(int s, int k) const noexcept { return zeilen_[std::size_t(2 * s + k)].data(); }

    // Once: afterwards the rows are gone. With a track, stem 2 is taken as
    // its remainder (the separation made it so) and not held.
    std::shared_ptr<SPlayerStems> fertig();
    std::shared_ptr<SPlayerStems> fertig(const SStemTitel& rest);

private:
    std::int64_t frames_;
    std::array<std::vector<float>, 8> zeilen_;
};
