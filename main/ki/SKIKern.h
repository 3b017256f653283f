#pragma once

#include "main/ki/SKIModell.h"
#include "main/ki/SKITrenner.h"

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

class SFft;

// Constants of the four-stem model; frame counts at 44,100 Hz.
struct SKIK {
    static constexpr int sr = 44100;
    static constexpr std::int64_t seg = 343980;
    static constexpr int nfft = 4096;
    static constexpr int hop = 1024;
    static constexpr std::int64_t zeilen = 2048;
    static constexpr std::int64_t bilder = 336;
    static constexpr int rahmen = 340;
    static constexpr int spuren = 4;
    static constexpr std::int64_t lang1 = 347136;
    static constexpr std::int64_t lang2 = 351232;
};

// Spectrogram and its inverse for the four-stem model: 4,096-point periodic
// Hann frames every 1,024 samples over a twice reflection-padded window,
// scaled to the DFT / 64. All buffers are made once.
//
// Threads: as the kernel that owns it.
class SKIFourier {
public:
    SKIFourier();
    ~SKIFourier();
    SKIFourier(const SKIFourier&) = delete;
    SKIFourier& operator=(const SKIFourier&) = delete;

    // eingabe: one window (2·seg floats, left then right). mag: 4 planes of
    // 2,048 bins × 336 frames (left re, left im, right re, right im), bin-major;
    // only frames [bildVon, bildBis) are written.
    void spektrum(const float* eingabe, float* mag, std::int64_t bildVon = 0,
                  std::int64_t bildBis = SKIK::bilder) noexcept;
    // freq: one stem's spectrogram in the same layout; zeit: its waveform
    // (2·seg). aus (2·seg) = inverse of freq + zeit over samples [von, bis),
    // from frames [bildVon, bildBis) (those that reach them); zero elsewhere.
    void rueck(const float* freq, const float* zeit, float* aus, std::int64_t von = 0,
               std::int64_t bis = SKIK::seg, std::int64_t bildVon = 0,
               std::int64_t bildBis = SKIK::bilder) noexcept;
    // The frames whose inverse reaches samples [von, bis).
    static std::pair<std::int64_t, std::int64_t> bilderFuer(std::int64_t von, std::int64_t bis) noexcept;

private:
    std::unique_ptr<SFft> fft_;
    std::vector<float> hann_, invEnv_, p1_, p2_, akku_;
};

// The four-stem kernel: prepares the model's inputs "mix" and "mag", runs one
// prediction and turns "freq_out" and "time_out" into four waveforms.
//
// Threads: not thread-safe (see SKITrenner).
class SKIKern final : public SKITrenner {
public:
    // Throws SKIFehler (modellFehlt) or the runtime's loading error.
    explicit SKIKern(const std::filesystem::path& modellURL);
    // With a model already made (tests give their own).
    explicit SKIKern(std::unique_ptr<SKIModell> modell);
    ~SKIKern() override;

    std::int64_t seg() const noexcept override { return SKIK::seg; }
    // Throws the prediction's error, or SKIFehler (modellLeer
    // "freq_out/time_out") when an output is missing or too small.
    void trenne(const float* fenster, float* aus) override;
    // Only the frames that reach the stretch are read from the model and
    // inverted; the model is told so (SKIModell::nurBilder).
    void nurBereich(std::int64_t von, std::int64_t bis) noexcept override;

private:
    std::int64_t von_ = 0, bis_ = SKIK::seg, bildVon_ = 0, bildBis_ = SKIK::bilder;
    std::int64_t magVon_ = 0, magBis_ = SKIK::bilder; // the frames the model reads
    SKIFourier fourier_;
    std::unique_ptr<SKIModell> modell_;
    std::vector<float> mix_, mag_, freqF_, zeitF_;
    std::vector<SKIModell::Eingabe> eingabe_;
};
