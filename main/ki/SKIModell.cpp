/*
 * Loads a separation model and runs the fixed-mask kind. The loader tries the built-in separator,
 * an ONNX network and a folder of fixed masks, in that order. For the mask folder it folds the
 * layers into one mask and one set of time weights while loading, so a prediction costs the same
 * however many layers there were. Results go into arrays allocated once, as 32-bit floats or
 * packed to 16 bits by the half-float conversions here.
 */
#include "main/ki/SKIModell.h"

#include "main/ki/SKIKlassik.h"
#include "main/ki/SKIKonfig.h"
#include "main/ki/SKIOnnxModell.h"

#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

// Ignores the strides, so the run must be contiguous, and the caller must keep ab + n within
// anzahl().
void SKIFeld::kopiere(std::int64_t ab, std::int64_t n, float* ziel) const noexcept {
    if (halb) {
        const std::uint16_t* q = f16.data() + ab;
        for (std::int64_t i = 0; i < n; ++i)
            ziel[i] = SKIHalb::zuFloat(q[i]);
    } else {
        std::memcpy(ziel, f32.data() + ab, static_cast<std::size_t>(n) * sizeof(float));
    }
}

float SKIHalb::zuFloat(std::uint16_t h) noexcept {
    const std::uint32_t vorz = std::uint32_t(h & 0x8000u) << 16;
    const std::uint32_t exp = (h >> 10) & 0x1Fu;
    std::uint32_t mant = h & 0x3FFu;
    std::uint32_t bits;
    if (exp == 0) {
        if (mant == 0) {
            bits = vorz;
        } else { // subnormal: normalise
            // Each shift that brings the leading one up to bit 10 costs one step of exponent. For
            // 0x0001 ten shifts leave e at 9, the exponent field is 103 and the value 2^-24.
            int e = -1;
            do {
                ++e;
                mant <<= 1;
            } while ((mant & 0x400u) == 0);
            bits = vorz | std::uint32_t(127 - 15 - e) << 23 | (mant & 0x3FFu) << 13;
        }
    } else if (exp == 31) {
        bits = vorz | 0x7F800000u | mant << 13;
    } else {
        // 112 is the difference of the two exponent biases, 127 - 15; 0x3C00 has exponent 15,
        // which becomes 127 and reads 1.0.
        bits = vorz | (exp + 112) << 23 | mant << 13;
    }
    return std::bit_cast<float>(bits);
}

std::uint16_t SKIHalb::ausFloat(float f) noexcept {
    const std::uint32_t x = std::bit_cast<std::uint32_t>(f);
    const std::uint16_t vorz = std::uint16_t((x >> 16) & 0x8000u);
    const std::uint32_t exp = (x >> 23) & 0xFFu;
    std::uint32_t mant = x & 0x7FFFFFu;
    if (exp == 255) return vorz | 0x7C00u | (mant ? 0x200u : 0u);
    const int e = int(exp) - 127 + 15;
    if (e >= 31) return vorz | 0x7C00u;
    if (e <= 0) {
        // Below 2^-25 even rounding cannot reach the smallest half, 2^-24, so only the sign is
        // left.
        if (e < -10) return vorz;
        mant |= 0x800000u;
        // The hidden one is now explicit, and the shift puts the value in units of 2^-24: 2^-15
        // has e = 0, shifts by 14 and gives 0x200. Rounding up to 0x400 yields the smallest normal
        // number.
        const int schieb = 14 - e;
        std::uint32_t h = mant >> schieb;
        const std::uint32_t rest = mant & ((1u << schieb) - 1);
        const std::uint32_t halbe = 1u << (schieb - 1);
        if (rest > halbe || (rest == halbe && (h & 1u))) ++h;
        return vorz | std::uint16_t(h);
    }
    std::uint32_t h = std::uint32_t(e) << 10 | mant >> 13;
    // The 13 bits cut off decide the rounding, and a tie goes to the even neighbour: 1 + 2^-11
    // stays 0x3C00, 1 + 3 * 2^-11 becomes 0x3C02. From 65520 upwards the carry gives infinity.
    const std::uint32_t rest = mant & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (h & 1u))) ++h; // may carry into the exponent, as it should
    return vorz | std::uint16_t(h);
}

namespace {

constexpr std::int64_t zeilen4 = 2048, bilder4 = 336, seg4 = 343980;
constexpr std::int64_t zeilenZ = 2050, bilderZ = 351, baenderZ = 3958;

// Applies the masks that the loader has multiplied up. The arrays get their size in the
// constructor and are overwritten by each prediction, so a pointer from ausgabe() stays good while
// its content changes.
class SKIMaskenModell final : public SKIModell {
public:
    SKIMaskenModell(bool vier, bool halb, std::vector<float> maske, std::vector<float> zeit)
        : vier_(vier), halb_(halb), maske_(std::move(maske)), zeit_(std::move(zeit)) {
        if (vier_) {
            freq_.form = {1, 4, 4, zeilen4, bilder4};
            // Row-major strides, each the product of the dimensions after it: stem 1, plane 2, bin
            // 3, frame 5 lies at 2752512 + 1376256 + 1008 + 5.
            freq_.schritte = {4 * 4 * zeilen4 * bilder4, 4 * zeilen4 * bilder4, zeilen4 * bilder4, bilder4,
                              1};
            zeitF_.form = {1, 4, 2, seg4};
            zeitF_.schritte = {4 * 2 * seg4, 2 * seg4, seg4, 1};
            vorbereiten(freq_);
            vorbereiten(zeitF_);
        } else {
            masken_.form = {1, baenderZ, bilderZ, 2};
            masken_.schritte = {baenderZ * bilderZ * 2, bilderZ * 2, 2, 1};
            vorbereiten(masken_);
        }
    }

    void vorhersage(std::span<const Eingabe> eingaben) override {
        if (vier_) {
            const float* mix = eingang(eingaben, "mix", {1, 2, seg4});
            const float* mag = eingang(eingaben, "mag", {1, 4, zeilen4, bilder4});
            for (std::int64_t t = 0; t < 4; ++t) {
                for (std::int64_t p = 0; p < 4; ++p)
                    for (std::int64_t b = 0; b < zeilen4; ++b) {
                        const float m = maske_[t * zeilen4 + b];
                        const float* q = mag + (p * zeilen4 + b) * bilder4;
                        const std::int64_t ziel = ((t * 4 + p) * zeilen4 + b) * bilder4;
                        for (std::int64_t f = 0; f < bilder4; ++f)
                            setze(freq_, ziel + f, q[f] * m);
                    }
                for (std::int64_t i = 0; i < 2 * seg4; ++i)
                    setze(zeitF_, t * 2 * seg4 + i, mix[i] * zeit_[t]);
            }
        } else {
            // Checked for presence and shape only: the band masks are fixed and do not depend on
            // the spectrogram.
            eingang(eingaben, "spek", {1, zeilenZ, bilderZ, 2});
            for (std::int64_t i = 0; i < baenderZ; ++i)
                for (std::int64_t t = 0; t < bilderZ; ++t)
                    for (int p = 0; p < 2; ++p)
                        setze(masken_, (i * bilderZ + t) * 2 + p, maske_[i * 2 + p]);
        }
    }

    const SKIFeld* ausgabe(std::string_view name) const override {
        if (vier_ && name == "freq_out") return &freq_;
        if (vier_ && name == "time_out") return &zeitF_;
        if (!vier_ && name == "masken") return &masken_;
        return nullptr;
    }

private:
    void vorbereiten(SKIFeld& f) {
        std::int64_t n = 1;
        for (auto d : f.form)
            n *= d;
        f.halb = halb_;
        if (halb_)
            f.f16.assign(static_cast<std::size_t>(n), 0);
        else
            f.f32.assign(static_cast<std::size_t>(n), 0.0f);
    }
    static void setze(SKIFeld& f, std::int64_t i, float v) noexcept {
        if (f.halb)
            f.f16[i] = SKIHalb::ausFloat(v);
        else
            f.f32[i] = v;
    }
    static const float* eingang(std::span<const Eingabe> eingaben, std::string_view name,
                                const std::vector<std::int64_t>& form) {
        for (const auto& e : eingaben)
            if (e.name == name) {
                if (e.form != form || !e.daten)
                    throw SKIModellFehler("Eingabe „" + std::string(name) + "“ hat die falsche Form");
                return e.daten;
            }
        throw SKIModellFehler("Eingabe „" + std::string(name) + "“ fehlt");
    }

    bool vier_, halb_;
    std::vector<float> maske_; // multiplied masks of all layers
    std::vector<float> zeit_;  // summed time weights (four-stem)
    SKIFeld freq_, zeitF_, masken_;
};

} // namespace

const std::filesystem::path& SKIModell::eingebaut() {
    // Not a path a folder can have: it has no separator and a colon.
    static const std::filesystem::path ort("kalvero:eingebaut");
    return ort;
}

// The error code form makes a path that cannot be examined count as absent instead of throwing.
bool SKIModell::vorhanden(const std::filesystem::path& ort) {
    std::error_code fc;
    return ort == eingebaut() || std::filesystem::exists(ort, fc);
}

std::unique_ptr<SKIModell> SKIModell::laden(const std::filesystem::path& ort) {
    if (ort == eingebaut()) return std::make_unique<SKIKlassik>();
    std::error_code fc;
    if (!std::filesystem::exists(ort, fc)) throw SKIFehler{SKIFehler::ModellFehlt{ort.string()}};
    if (std::filesystem::is_regular_file(ort / SKIOnnx::datei, fc))
        return SKIOnnx::laden(ort / SKIOnnx::datei);
    std::ifstream kopf(ort / "modell.json", std::ios::binary);
    if (!kopf) throw SKIModellFehler("„modell.json“ fehlt im Modellordner");
    nlohmann::json j = nlohmann::json::parse(kopf, nullptr, false);
    const auto text = [&](const char* k) -> std::string {
        return j.is_object() && j.contains(k) && j[k].is_string() ? j[k].get<std::string>() : std::string();
    };
    if (!j.is_object() || text("format") != "kalvero-ki-modell" || !j.contains("version") ||
        j["version"] != 1 || !j.contains("schichten") || !j["schichten"].is_array())
        throw SKIModellFehler("„modell.json“ ist kein Modell in unserem Format");
    const std::string art = text("art");
    if (art != "vierSpuren" && art != "stimme") throw SKIModellFehler("unbekannte Modellart „" + art + "“");
    // A missing entry means float32; one that is not a string reads as empty and is refused below.
    const std::string ausgabe = j.contains("ausgabe") ? text("ausgabe") : "float32";
    if (ausgabe != "float32" && ausgabe != "float16")
        throw SKIModellFehler("unbekannter Ausgabetyp „" + ausgabe + "“");
    const bool vier = art == "vierSpuren";

    std::ifstream gw(ort / "gewichte.bin", std::ios::binary);
    if (!gw) throw SKIModellFehler("„gewichte.bin“ fehlt im Modellordner");
    std::vector<char> roh((std::istreambuf_iterator<char>(gw)), std::istreambuf_iterator<char>());
    if (roh.size() % 4 != 0) throw SKIModellFehler("„gewichte.bin“ ist beschädigt");
    std::size_t pos = 0;
    // All layers read through the same position, so the order in the JSON list must be the order
    // in the weight file.
    const auto lies = [&](std::size_t n, std::vector<float>& ziel) {
        if (pos + n * 4 > roh.size()) throw SKIModellFehler("„gewichte.bin“ ist zu kurz");
        ziel.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Going through uint8_t keeps a negative char from filling the upper bits, and the
            // shifts make the result independent of the host's byte order.
            std::uint32_t b = std::uint32_t(std::uint8_t(roh[pos])) |
                              std::uint32_t(std::uint8_t(roh[pos + 1])) << 8 |
                              std::uint32_t(std::uint8_t(roh[pos + 2])) << 16 |
                              std::uint32_t(std::uint8_t(roh[pos + 3])) << 24;
            const float v = std::bit_cast<float>(b);
            // A NaN or infinity would otherwise spread through every later product.
            ziel[i] = std::isfinite(v) ? v : 0.0f;
            pos += 4;
        }
    };

    // Layers start from their neutral value: 1 for real masks, 1 + 0i for complex ones and 0 for
    // the summed time weights. Without a zeitGewicht layer "time_out" is therefore silent.
    std::vector<float> maske(vier ? std::size_t(4 * zeilen4) : std::size_t(baenderZ * 2), 0.0f);
    if (vier)
        std::fill(maske.begin(), maske.end(), 1.0f);
    else
        for (std::size_t i = 0; i < maske.size(); i += 2)
            maske[i] = 1.0f;
    std::vector<float> zeit(4, 0.0f), w;
    for (const auto& s : j["schichten"]) {
        const std::string typ =
            s.is_object() && s.contains("typ") && s["typ"].is_string() ? s["typ"].get<std::string>() : "";
        if (vier && typ == "binMaske") {
            lies(maske.size(), w);
            for (std::size_t i = 0; i < maske.size(); ++i)
                maske[i] *= w[i];
        } else if (vier && typ == "zeitGewicht") {
            lies(4, w);
            for (int i = 0; i < 4; ++i)
                zeit[i] += w[i];
        } else if (!vier && typ == "bandMaske") {
            lies(maske.size(), w);
            for (std::size_t i = 0; i < maske.size(); i += 2) {
                // Both parts are computed before either is stored, since each needs the old pair;
                // (0, 1) by (0, 1), that is i times i, gives (-1, 0).
                const float re = maske[i] * w[i] - maske[i + 1] * w[i + 1];
                const float im = maske[i] * w[i + 1] + maske[i + 1] * w[i];
                maske[i] = re;
                maske[i + 1] = im;
            }
        } else {
            throw SKIModellFehler("unbekannte Schicht „" + typ + "“ für die Modellart „" + art + "“");
        }
    }
    // Leftover weights mean the list and the file do not belong together. One binMaske and one
    // zeitGewicht need 8192 + 4 floats, exactly 32784 bytes.
    if (pos != roh.size()) throw SKIModellFehler("„gewichte.bin“ passt nicht zu den Schichten");
    return std::make_unique<SKIMaskenModell>(vier, ausgabe == "float16", std::move(maske), std::move(zeit));
}
