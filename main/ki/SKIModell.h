#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The runtime the separation kernels predict with. A model takes named float
// arrays and gives named arrays back, in 32- or 16-bit floats, read through
// their strides as the kernels do.
//
// A model folder holding "modell.onnx" is a network in the ONNX format, run
// by OpenCV's DNN module (SKIOnnxModell.h) with the kernel's input names:
//   four stems: "mix" [1, 2, seg], "mag" [1, 4, 2048, 336] → "freq_out"
//     [1, 4 stems, 4 planes, 2048, 336] and "time_out" [1, 4 stems, 2, seg];
//   vocals: "spek" [1, 2050, 351, 2] → "masken" [1, 3958, 351, 2].
// The name eingebaut() stands for the built-in classic separator
// (SKIKlassik.h), the four-stem model that is there without a download.
//
// Otherwise the folder holds our own small format of fixed masks: "modell.json" names
// the kind and a stack of layers, "gewichte.bin" holds their weights as
// little-endian 32-bit floats, one layer after the other:
//   {"format": "kalvero-ki-modell", "version": 1, "art": "vierSpuren" | "stimme",
//    "ausgabe": "float32" | "float16",
//    "schichten": [{"typ": "binMaske"}, {"typ": "zeitGewicht"}, {"typ": "bandMaske"}]}
// Four-stem kind ("mix", "mag" in; "freq_out", "time_out" out):
//   binMaske    4 × 2,048 weights, per stem and frequency bin; several layers multiply.
//   zeitGewicht 4 weights, per stem; "time_out" = the sum of the weights × "mix".
// Vocal kind ("spek" in; "masken" out):
//   bandMaske   3,958 × 2 weights, a complex mask per band row; several layers multiply.
// Masks hold over the whole window.
//
// Threads: not thread-safe; one kernel, one thread at a time.

// A loading or prediction failure that is not one of SKIFehler's cases.
struct SKIModellFehler : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One array: shape, strides in elements, and its elements.
struct SKIFeld {
    std::vector<std::int64_t> form;
    std::vector<std::int64_t> schritte;
    bool halb = false; // 16-bit floats in f16, else 32-bit in f32
    std::vector<float> f32;
    std::vector<std::uint16_t> f16;

    std::int64_t anzahl() const noexcept {
        return halb ? std::int64_t(f16.size()) : std::int64_t(f32.size());
    }
    // Copies n contiguous elements from offset `ab` to `ziel`, widening 16-bit floats.
    void kopiere(std::int64_t ab, std::int64_t n, float* ziel) const noexcept;
};

namespace SKIHalb {
// IEEE half to single: normal, subnormal, infinite and NaN values.
float zuFloat(std::uint16_t h) noexcept;
// Single to half, rounding to nearest even.
std::uint16_t ausFloat(float f) noexcept;
} // namespace SKIHalb

class SKIModell {
public:
    // A contiguous input the caller owns; the model reads it in place.
    struct Eingabe {
        std::string name;
        const float* daten = nullptr;
        std::vector<std::int64_t> form;
    };

    virtual ~SKIModell() = default;

    // Loads the model at the folder. Throws SKIFehler (modellFehlt) when
    // nothing is there, SKIModellFehler when the files are unreadable.
    static std::unique_ptr<SKIModell> laden(const std::filesystem::path& ort);
    // The place of the built-in separator; no folder on disk.
    static const std::filesystem::path& eingebaut();
    // The built-in separator, or a folder that exists.
    static bool vorhanden(const std::filesystem::path& ort);

    // One prediction; the outputs stay valid until the next one. Throws
    // SKIModellFehler for missing or misshaped inputs.
    virtual void vorhersage(std::span<const Eingabe> eingaben) = 0;
    // An output of the last prediction, or nullptr.
    virtual const SKIFeld* ausgabe(std::string_view name) const = 0;
    // From now on the caller reads only spectrogram frames [von, bis) of
    // the outputs; a model may compute just those. Returns the frames of the
    // spectrogram input it reads from then on; the base reads all.
    virtual std::pair<std::int64_t, std::int64_t> nurBilder(std::int64_t von, std::int64_t bis) noexcept {
        (void)von;
        (void)bis;
        return {0, INT64_MAX};
    }
};
