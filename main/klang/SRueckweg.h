#pragma once

#include <array>
#include <atomic>

// Objects on their way from an audio thread back to the main thread, which
// frees them: the audio side never releases what it replaces. Single
// producer (audio side), single consumer (main side), no waiting on either.
template <typename T, unsigned N> class SRueckweg {
public:
    // Audio side: true when gib would have no room.
    bool voll() const noexcept {
        return kopf_.load(std::memory_order_relaxed) - schwanz_.load(std::memory_order_acquire) >= N;
    }
    // Audio side; only after voll() said false.
    void gib(T* t) noexcept {
        const unsigned k = kopf_.load(std::memory_order_relaxed);
        platz_[k % N] = t;
        kopf_.store(k + 1, std::memory_order_release);
    }
    // Main side: the oldest object given back, or nullptr.
    T* nimm() noexcept {
        const unsigned w = schwanz_.load(std::memory_order_relaxed);
        if (w == kopf_.load(std::memory_order_acquire)) return nullptr;
        T* t = platz_[w % N];
        schwanz_.store(w + 1, std::memory_order_release);
        return t;
    }

private:
    std::array<T*, N> platz_{};
    std::atomic<unsigned> kopf_{0};    // written by the audio side
    std::atomic<unsigned> schwanz_{0}; // written by the main side
};
