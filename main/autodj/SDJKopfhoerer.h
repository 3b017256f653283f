#pragma once

#include "plattform/ausgabe/AudioAusgabe.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class SDJCueRing;

// The headphone engine: a second output stream on the DJ's headphone device
// that plays the mixer's pre-listen ring. Its render callback only reads the
// ring and scales by the level: no lock, no allocation. Main thread, except
// the stream's callback.
class SDJKopfhoerer {
public:
    using StromBau = std::function<std::unique_ptr<AudioAusgabe>()>;
    static constexpr int rate = 44100; // the player engine's rate

    explicit SDJKopfhoerer(StromBau bau) : bau_(std::move(bau)) {}
    ~SDJKopfhoerer() { stoppen(); }
    SDJKopfhoerer(const SDJKopfhoerer&) = delete;
    SDJKopfhoerer& operator=(const SDJKopfhoerer&) = delete;

    // Stops an earlier engine first, empties the ring so the headphones start
    // with the newest samples, and plays it on the device (a UID). False when
    // no stream can be made or it does not start; then nothing runs. The
    // ring must outlive the engine or the next stoppen().
    bool starten(SDJCueRing& ring, const std::string& geraet, float laut);
    void stoppen();
    bool laeuft() const { return motor_ && motor_->laeuft(); }
    // The level 0…1 of a running engine; without one nothing happens.
    void setzeLautstaerke(float laut);
    // The device it plays on; empty when stopped.
    const std::string& geraet() const { return geraet_; }

private:
    struct Quelle final : AudioAusgabe::Quelle {
        std::atomic<SDJCueRing*> ring{nullptr};
        std::atomic<float> laut{0.7f};
        void fuellen(float* l, float* r, int n) noexcept override;
    };

    StromBau bau_;
    Quelle quelle_;
    std::unique_ptr<AudioAusgabe> motor_;
    std::string geraet_;
};
