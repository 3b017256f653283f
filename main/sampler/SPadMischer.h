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
    // Producer side: whether a push would succeed now.
    bool platz() const noexcept {
        return kopf_.load(std::memory_order_relaxed) - ende_.load(std::memory_order_acquire) < N;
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
// limiter (2 ms attack, 30 ms release).
//
// Each voice has a generation that the main thread raises with every start
// or stop; the audio side plays a voice only while its generation is the
// current one. So a stop always takes effect at the next block, even when
// the start queue is full (a stalled stream), and stale starts left in the
// queue are ignored. Starts travel through a lock-free queue drained at the
// start of each block; when a one-shot sound has played out, the audio side
// reports its voice and mark back through a second queue.
//
// Buffers: a buffer a voice played may be freed once bloecke() has passed
// the value it had right after the start or stop that replaced it, plus one.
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

    // Main thread. A start stops what the voice played; it is false (and
    // the voice stays silent) when the queue is full or the arguments are
    // unusable. marke 0 = no report when the sound ends; loops never end.
    bool starte(int stimme, const SPadPuffer* puffer, float gain, bool schleife, std::uint32_t marke);
    void stoppe(int stimme);
    // Whether the queue takes another start now (false while a stalled
    // stream has left it full).
    bool kannStarten() const noexcept { return auftraege_.platz(); }
    // Blocks the audio side has finished so far.
    std::uint64_t bloecke() const noexcept { return bloecke_.load(std::memory_order_seq_cst); }
    // Master volume; taken over at the next block with a short ramp.
    void setzeLautstaerke(float v) noexcept { lautstaerke_.store(v, std::memory_order_relaxed); }
    // Reports of one-shot sounds that played out, oldest first.
    bool holeEnde(Ende& e) noexcept { return enden_.holen(e); }

    // Audio thread.
    void fuellen(float* l, float* r, int n) noexcept override;

private:
    struct Auftrag {
        int stimme = -1;
        std::uint32_t generation = 0;
        const SPadPuffer* puffer = nullptr;
        float gain = 0.0f;
        bool schleife = false;
        std::uint32_t marke = 0;
    };
    struct Stimme {
        const SPadPuffer* puffer = nullptr;
        std::uint32_t generation = 0;
        int pos = 0;
        float gain = 0.0f;
        bool schleife = false;
        std::uint32_t marke = 0;
    };

    void mische(Stimme& s, int index, float* l, float* r, int n) noexcept;

    SPadRing<Auftrag, 1024> auftraege_;
    SPadRing<Ende, 256> enden_;
    std::array<std::atomic<std::uint32_t>, stimmen> soll_{};
    std::uint32_t naechsteGeneration_ = 0; // main thread
    std::atomic<std::uint64_t> bloecke_{0};
    std::atomic<float> lautstaerke_{0.8f};
    float lautstaerkeIst_ = -1.0f;
    std::array<Stimme, stimmen> stimmen_{};
    SBegrenzer begrenzer_;
};
