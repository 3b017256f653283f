#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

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

// The four separated stems of one track (0 drums, 1 bass, 2 other, 3 vocals),
// stereo, 32-bit float at the track's 44,100 Hz, sample-aligned with it.
// One allocation of eight rows; every row keeps `rand` zero samples before and
// after its frames, as the track's own rows do, so readers may look that far
// past either end without bounds checks.
//
// Threads: filled once by its producer (separation or cache load), read-only
// afterwards from any thread, the deck's render thread included. No lock.
class SPlayerStems {
public:
    static constexpr std::array<std::string_view, 4> namen{"d", "b", "o", "v"};
    // Same margin as the track rows.
    static constexpr std::int64_t rand = 4096;
    static constexpr std::string_view verfahren = "htdemucs-offline-v1";
    // The built-in separator's stems are cached under a name of their own,
    // so that an installed network does not get them back from the cache.
    static constexpr std::string_view verfahrenEingebaut = "eingebaut-v1";

    // Zero-filled; a negative count is stored as 0.
    explicit SPlayerStems(std::int64_t frames);
    SPlayerStems(const SPlayerStems&) = delete;
    SPlayerStems& operator=(const SPlayerStems&) = delete;

    std::int64_t frames() const noexcept { return frames_; }
    std::int64_t strich() const noexcept { return strich_; }
    // Frame 0 of stem s (0…3), channel k (0 left, 1 right). Not checked.
    float* zeiger(int s, int k) noexcept { return basis_.get() + (2 * s + k) * strich_ + rand; }
    const float* zeiger(int s, int k) const noexcept { return basis_.get() + (2 * s + k) * strich_ + rand; }
    // Size of the allocation in bytes.
    std::int64_t bytes() const noexcept { return strich_ * 32; }

    // How well the four stems add up to the track, in dB (lower is better);
    // 0 for an empty buffer or a track of another length. Diagnostic only.
    double rekonstruktionDB(const SStemTitel& titel) const;

private:
    std::int64_t frames_;
    std::int64_t strich_;
    std::unique_ptr<float[]> basis_;
};
