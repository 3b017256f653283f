#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One track held completely in memory (two float channels at 44.1 kHz) with
// what the analysis found out about it.
//
// Threads: created and filled by one thread (the loader); after the hand-over
// to a deck it is only read, also by the render thread. It has no lock.
// Shared by std::shared_ptr; whoever renders from it holds a reference.
//
// Each channel lives in a memory mapping of its own with 4096 zero samples
// before and after it, so readers may look a few thousand samples past either
// end without bounds checks.
class SPlayerTitel final {
public:
    static constexpr double abtastrate = 44100.0;
    static constexpr int64_t rand = 4096;

    // Both channels while a loader fills them. They grow in place, inside
    // address space reserved up front, so a stream of unknown length needs no
    // second buffer; room not yet written costs address space only. One thread.
    class Kanaele {
    public:
        // Room for max(frames, 0) frames, all zero, able to grow to
        // `hoechstens` without moving. Throws std::bad_alloc.
        explicit Kanaele(int64_t frames, int64_t hoechstens = 0);
        ~Kanaele();
        Kanaele(Kanaele&& k) noexcept;
        Kanaele& operator=(Kanaele&& k) noexcept;
        Kanaele(const Kanaele&) = delete;
        Kanaele& operator=(const Kanaele&) = delete;

        float* l() const noexcept { return l_.proben(); }
        float* r() const noexcept { return r_.proben(); }
        int64_t kapazitaet() const noexcept { return kapazitaet_; }
        // Room for at least `frames`; the samples keep their values, the new
        // room is zero. Throws std::bad_alloc.
        void reserviere(int64_t frames);
        // Gives back the room past `frames`; nothing past them may have been written.
        void kuerze(int64_t frames) noexcept;

    private:
        // Address space reserved for a channel, the front part of it usable.
        struct Abbild {
            float* basis = nullptr;
            std::size_t reserviert = 0, nutzbar = 0; // bytes
            float* proben() const noexcept { return basis ? basis + rand : nullptr; }
        };
        static Abbild anlegen(int64_t frames, int64_t hoechstens);
        static void freigeben(Abbild& a) noexcept;
        static void wachsen(Abbild& a, int64_t frames);
        static void schrumpfen(Abbild& a, int64_t frames) noexcept;

        Abbild l_, r_;
        int64_t kapazitaet_ = 0;
    };

    // Capacity max(frames, 0); all samples zero, every other field at its start value.
    explicit SPlayerTitel(int64_t frames);
    // Takes over filled channels: capacity and frames are theirs.
    explicit SPlayerTitel(Kanaele kanaele);
    // From generated samples: a shorter r repeats its last value, an absent
    // (or empty) r copies l.
    SPlayerTitel(const std::vector<float>& l, const std::optional<std::vector<float>>& r);
    SPlayerTitel(const SPlayerTitel&) = delete;
    SPlayerTitel& operator=(const SPlayerTitel&) = delete;

private:
    Kanaele kanaele_;

public:
    float* const l;
    float* const r;
    int64_t frames = 0; // may be lowered below the capacity, never raised above it
    // The file ended more than kurzGrenze frames before its header or an
    // earlier analysis of the unchanged file said: cut short.
    bool unvollstaendig = false;
    static constexpr int64_t kurzGrenze = 22050;

    std::optional<std::filesystem::path> url;
    std::string name;
    bool analysiert = false;
    double bpm = 0;     // 0: no beat grid
    double anker = 0;   // frame of beat 0
    double periode = 0; // frames per beat; bpm * periode = 2,646,000
    float sicherheit = 0;
    int64_t tonart = -1; // -1 unknown, 0-11 major, 12-23 minor (tonics C … H)
    bool tonartSicher = false;
    int64_t einstiegSchlag = 0;
    int64_t musikEnde = 0;
    int64_t eins = 0; // downbeat phase 0-3
    std::vector<int64_t> abschnitte;
    int64_t hochSchlag = -1;
    int64_t ausSchlag = -1;
    float pegelFaktor = 1.0f;
    std::vector<float> welleMin;
    std::vector<float> welleMax;
    // Mono mix at a quarter of the rate, 1024 zeros ahead and 1032 behind.
    std::unique_ptr<float[]> dezimiertBasis;
    float* dezimiert = nullptr;

    int64_t kapazitaet() const noexcept { return kanaele_.kapazitaet(); }

    // Builds the decimated copy once (main thread, before the hand-over).
    void bereiteDezimiertVor();

    double dauer() const noexcept { return static_cast<double>(frames) / abtastrate; }
    double schlagLage(int64_t n) const noexcept { return anker + static_cast<double>(n) * periode; }
    int64_t schlagAnzahl() const noexcept;
    bool hatRaster() const noexcept { return periode > 0 && bpm > 0; }
};
