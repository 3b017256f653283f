#pragma once

#include "main/klang/SBegrenzer.h"
#include "plattform/ausgabe/AudioAusgabe.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// A pad's sound, ready to play: 48 kHz planar stereo, immutable once made.
struct SPadPuffer {
    static constexpr int rate = 48000;
    std::vector<float> l;
    std::vector<float> r;
    int frames() const { return static_cast<int>(l.size()); }
};

// Single-producer/single-consumer ring of plain values; one thread pushes,
// one thread pops, neither blocks nor allocates after construction.
template <typename T, std::size_t N> class SPadRing {
public:
    bool schieben(const T& x) noexcept {
        const auto k = kopf_.load(std::memory_order_relaxed);
        if (k - ende_.load(std::memory_order_acquire) >= N) return false;
        daten_[k % N] = x;
        kopf_.store(k + 1, std::memory_order_release);
        return true;
    }
    bool holen(T& x) noexcept {
        const auto e = ende_.load(std::memory_order_relaxed);
        if (e == kopf_.load(std::memory_order_acquire)) return false;
        x = daten_[e % N];
        ende_.store(e + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<T, N> daten_{};
    std::atomic<std::uint64_t> kopf_{0};
    std::atomic<std::uint64_t> ende_{0};
};

// The pad player's real-time half: 24 voices mixed into one stereo block,
// times the master volume, through a pre-gain of −3 dB and a look-ahead peak
// limiter (2 ms attack, 30 ms release). The main thread sends start and
// stop requests through a lock-free queue that the audio side drains at the
// start of each block; when a one-shot sound has played out, the audio side
// reports its voice and mark back through a second queue.
//
// Buffers: the main thread keeps every buffer alive until verarbeitet() has
// passed the number that the request replacing it got (see senden()).
class SPadMischer final : public AudioAusgabe::Quelle {
public:
    static constexpr int stimmen = 24;
    static constexpr int maxBlock = 8192;

    struct Ende {
        int stimme = -1;
        std::uint32_t marke = 0;
    };

    // Allocates the limiter and queues: main thread.
    explicit SPadMischer(double fs = SPadPuffer::rate);
    SPadMischer(const SPadMischer&) = delete;
    SPadMischer& operator=(const SPadMischer&) = delete;

    // Main thread. Each returns the request's number (counting from 1), or
    // 0 when the queue is full and nothing was sent. marke 0 = no report
    // when the sound ends; loops never end.
    std::uint64_t starte(int stimme, const SPadPuffer* puffer, float gain, bool schleife,
                         std::uint32_t marke);
    std::uint64_t stoppe(int stimme);
    // The number of requests the audio side has applied so far.
    std::uint64_t verarbeitet() const noexcept { return verarbeitet_.load(std::memory_order_acquire); }
    // Master volume; taken over at the next block with a short ramp.
    void setzeLautstaerke(float v) noexcept { lautstaerke_.store(v, std::memory_order_relaxed); }
    // Reports of one-shot sounds that played out, oldest first.
    bool holeEnde(Ende& e) noexcept { return enden_.holen(e); }

    // Audio thread.
    void fuellen(float* l, float* r, int n) noexcept override;

private:
    struct Auftrag {
        int stimme = -1;
        const SPadPuffer* puffer = nullptr; // null: stop
        float gain = 0.0f;
        bool schleife = false;
        std::uint32_t marke = 0;
    };
    struct Stimme {
        const SPadPuffer* puffer = nullptr;
        int pos = 0;
        float gain = 0.0f;
        bool schleife = false;
        std::uint32_t marke = 0;
    };

    std::uint64_t senden(const Auftrag& a);
    void mische(Stimme& s, float* l, float* r, int n) noexcept;

    SPadRing<Auftrag, 1024> auftraege_;
    SPadRing<Ende, 256> enden_;
    std::atomic<std::uint64_t> gesendet_{0};
    std::atomic<std::uint64_t> verarbeitet_{0};
    std::atomic<float> lautstaerke_{0.8f};
    float lautstaerkeIst_ = -1.0f;
    std::array<Stimme, stimmen> stimmen_{};
    SBegrenzer begrenzer_;
};
