#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// A rendered DJ sound: two channels of equal length at 44,100 Hz.
struct SDJStereo {
    std::vector<float> links;
    std::vector<float> rechts;
    bool operator==(const SDJStereo&) const = default;
};

// The four synthesised DJ sounds. The raw value is the case name; it is also
// part of the DJ player's user-defaults keys.
enum class SDJKlang : std::uint8_t { hupe, sirene, laser, einschlag };

// The sounds are made from formulas by pure functions: no state, no files,
// and the noise restarts from a fixed seed on every call, so one request
// always gives the same samples. Any thread.
struct SDJKlaenge {
    static constexpr double fs = 44100.0;

    static const std::array<SDJKlang, 4>& allCases();
    static std::string_view rawValue(SDJKlang k);
    // Exact, case-sensitive match; none otherwise.
    static std::optional<SDJKlang> ausRawValue(std::string_view text);

    static SDJStereo erzeuge(SDJKlang k);
    // A noise-and-drum riser of the given length (1…20 s) on a beat of
    // 0.25…1.2 s, followed by the impact.
    static SDJStereo aufbau(double sekunden, double schlag);

    // Building blocks shared with the build-ups and the studio sounds.
    // Reverb with a tail of `nachklang` seconds; fades out to 0 at the end.
    static std::vector<float> hall(const std::vector<float>& x, float anteil, double nachklang);
    // Soft clip to ±0.8; the right channel is the left one 200 samples later.
    static SDJStereo stereo(const std::vector<float>& x);
    // The impact with its reverb, before the stereo stage.
    static std::vector<float> einschlag();
};

// The 32-bit xorshift noise of the DJ sounds (shifts 13, 17, 5), −1…1.
class SDJRauschen {
public:
    explicit SDJRauschen(std::uint32_t saat) noexcept : x_(saat) {}
    double naechstes() noexcept {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 17;
        x_ ^= x_ << 5;
        return 2.0 * double(x_) / 4294967295.0 - 1.0;
    }

private:
    std::uint32_t x_;
};

// The grid of drum hits of the risers: the first hit at 0, each hit
// schedules the next one a step later; the time since the last hit counts
// from 10^9 s before the first one.
class SDJTrefferRaster {
public:
    // Advances to time t (seconds); true when a hit falls on this sample.
    // `schritt` is the step to the next hit, asked only when a hit falls.
    template <typename Schritt> bool takt(double t, Schritt&& schritt) {
        bool treffer = false;
        if (t >= naechster_) {
            seit_ = 0.0;
            naechster_ += schritt();
            treffer = true;
        }
        return treffer;
    }
    // Time since the last hit, for the current sample.
    double seit() const noexcept { return seit_; }
    // After the sample: one sample later.
    void weiter() noexcept { seit_ += 1.0 / SDJKlaenge::fs; }

private:
    double naechster_ = 0.0;
    double seit_ = 1e9;
};
