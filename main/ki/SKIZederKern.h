#pragma once

#include "main/ki/SKIModell.h"
#include "main/ki/SKITrenner.h"

#include <array>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

class SFft;

// Constants and band tables of the high-quality vocal model; frame counts at
// 44,100 Hz.
struct SKIZeder {
    static constexpr int sr = 44100;
    static constexpr std::int64_t seg = 154350;
    static constexpr int nfft = 2048;
    static constexpr int hop = 441;
    static constexpr std::int64_t zeilen = 1025;
    static constexpr std::int64_t bilder = 351;
    static constexpr std::int64_t indizes = 2050;
    static constexpr std::int64_t baender = 3958;
    static constexpr int rand = 1024;
    static constexpr std::int64_t lang = 156398;
    // The 60 mel bands as (first row, rows) in the row space bin·2 + channel.
    static const std::array<std::pair<int, int>, 60> laeufe;
    // The rows of all bands, concatenated in band order.
    static const std::vector<std::int32_t>& freqIndex();
    // Per row, how many bands hold it (at least 1e-8).
    static const std::vector<float>& nenner();
};

// Stream settings of the vocal model for the live worker.
struct SKIZederStrom {
    static constexpr std::int64_t hop = 44100;
    static constexpr std::int64_t hopSparsam = 66150;
    static constexpr std::int64_t rechts = 22050;
    static constexpr std::int64_t quer = 4096;
    static constexpr std::int64_t reserve = 13230;
    static constexpr double langsamAb = 0.6;
    // The economical step when a window takes longer than 0.6 s or the
    // measurement failed.
    static std::int64_t hopWaehlen(double rechenzeit) noexcept;
};

// Spectrogram (2,048-point periodic Hann, hop 441, plain DFT) and the masked
// inverse of the vocal model.
class SKIZederFourier {
public:
    SKIZederFourier();
    ~SKIZederFourier();
    SKIZederFourier(const SKIZederFourier&) = delete;
    SKIZederFourier& operator=(const SKIZederFourier&) = delete;

    // fenster (2·seg) → spek (2,050 rows × 351 frames × (re, im)).
    void spektrum(const float* fenster, float* spek) noexcept;
    // Spreads the band masks (3,958 × 351 × 2) onto the rows, masks spek and
    // inverts to the vocals, 2·seg floats.
    void stimme(const float* spek, const float* masken, float* aus) noexcept;

private:
    std::unique_ptr<SFft> fft_;
    std::vector<float> hann_, invEnv_, pad_, akku_, summe_;
};

// The vocal kernel: its four "stems" are silence, silence, the accompaniment
// (input − vocals) and the vocals.
//
// Threads: not thread-safe (see SKITrenner).
class SKIZederKern final : public SKITrenner {
public:
    explicit SKIZederKern(const std::filesystem::path& modellURL);
    explicit SKIZederKern(std::unique_ptr<SKIModell> modell);
    ~SKIZederKern() override;

    std::int64_t seg() const noexcept override { return SKIZeder::seg; }
    void trenne(const float* fenster, float* aus) override;
    // Vocals of one window; throws the prediction's error or SKIFehler
    // (modellLeer "masken").
    void stimme(const float* fenster, float* aus);
    double letzteRechenzeit() const noexcept { return letzteRechenzeit_; }

private:
    SKIZederFourier fourier_;
    std::unique_ptr<SKIModell> modell_;
    std::vector<float> spek_, masken_;
    std::vector<SKIModell::Eingabe> eingabe_;
    double letzteRechenzeit_ = 0;
};
