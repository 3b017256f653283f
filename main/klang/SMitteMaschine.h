#pragma once

#include "main/klang/SEffekt.h"

#include <memory>
#include <vector>

class SFft;
class SHall;

// Separates the centre of a stereo mix (where the lead voice usually sits)
// from the rest, per frequency bin: a soft mask from the ratio of side to
// centre either removes the centred part (karaoke) or keeps only it.
// 4096-point frames every 1024 samples, Hann windows for analysis and
// synthesis; one sample in, one sample out, 4096 samples later.
//
// Threads: constructor on the main thread (allocates, makes the FFT plans);
// schritt and the setters on the audio thread.
class SMitteMaschine final {
public:
    enum class Modus { karaoke = 0, nurStimme = 1 };
    static constexpr int N = 4096;
    static constexpr int hop = 1024;

    explicit SMitteMaschine(float fs);
    ~SMitteMaschine();
    SMitteMaschine(const SMitteMaschine&) = delete;
    SMitteMaschine& operator=(const SMitteMaschine&) = delete;

    void setzeBand(float bass, float oben) noexcept;
    void schritt(float& l, float& r) noexcept;

    Modus modus = Modus::karaoke;
    float staerke = 1.0f;
    float schaerfe = 0.5f;

    float bandGewicht(int bin) const noexcept { return bandGew_[static_cast<size_t>(bin)]; }

private:
    void rahmen() noexcept;

    static constexpr int ringMaske = 8191;
    static constexpr int bins = N / 2 + 1;
    float fs_;
    std::unique_ptr<SFft> fftL_, fftR_;
    std::vector<float> fenster_;
    std::vector<float> inL_, inR_, olaL_, olaR_;
    std::vector<float> maske_, glatt_, bandGew_;
    long long s_ = 0;
};

// Voice removed. The chain fades it in and out.
class SKaraoke final : public SEffekt {
public:
    explicit SKaraoke(float fs);
    bool blendetEin() const noexcept override { return true; }
    void aktualisiere() noexcept override;
    void prozess(float* l, float* r, int n) noexcept override;
    const SMitteMaschine& maschine() const noexcept { return m_; }

private:
    SMitteMaschine m_;
};

// Voice only. The chain fades it in and out.
class SNurStimme final : public SEffekt {
public:
    explicit SNurStimme(float fs);
    bool blendetEin() const noexcept override { return true; }
    void aktualisiere() noexcept override;
    void prozess(float* l, float* r, int n) noexcept override;
    const SMitteMaschine& maschine() const noexcept { return m_; }

private:
    SMitteMaschine m_;
};

// Reverb on the voice alone: the voice is separated, reverberated, and only
// the reverberation is added to the untouched input.
class SStimmenHall final : public SEffekt {
public:
    explicit SStimmenHall(float fs);
    ~SStimmenHall() override;
    bool blendetEin() const noexcept override { return true; }
    void aktualisiere() noexcept override;
    void prozess(float* l, float* r, int n) noexcept override;

private:
    SMitteMaschine stimme_;
    std::unique_ptr<SHall> hall_;
    std::vector<float> vin_, tl_, tr_;
};
