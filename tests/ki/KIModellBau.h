#pragma once

// Builds small model folders in our format for the tests.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace kitest {

struct Schicht {
    std::string typ;
    std::vector<float> werte;
};

inline void modellSchreiben(const std::filesystem::path& ordner, const std::string& art,
                            const std::vector<Schicht>& schichten, const std::string& ausgabe = "float32") {
    std::filesystem::create_directories(ordner);
    std::string kopf = R"({"format":"kalvero-ki-modell","version":1,"art":")" + art + R"(","ausgabe":")" +
                       ausgabe + R"(","schichten":[)";
    std::ofstream gw(ordner / "gewichte.bin", std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < schichten.size(); ++i) {
        kopf += (i ? "," : "") + std::string(R"({"typ":")") + schichten[i].typ + "\"}";
        for (float v : schichten[i].werte) {
            std::uint32_t b;
            std::memcpy(&b, &v, 4);
            const char bytes[4] = {char(b & 0xFF), char(b >> 8 & 0xFF), char(b >> 16 & 0xFF),
                                   char(b >> 24 & 0xFF)};
            gw.write(bytes, 4);
        }
    }
    kopf += "]}";
    std::ofstream(ordner / "modell.json", std::ios::binary | std::ios::trunc) << kopf;
}

// Four-stem masks: bins below `grenzeHz` go to bass, the rest to other.
inline void bassRestModell(const std::filesystem::path& ordner, double grenzeHz = 200.0,
                           const std::string& ausgabe = "float32") {
    std::vector<float> m(4 * 2048, 0.0f);
    for (int b = 0; b < 2048; ++b) {
        const bool tief = b * 44100.0 / 4096.0 < grenzeHz;
        m[1 * 2048 + b] = tief ? 1.0f : 0.0f;
        m[2 * 2048 + b] = tief ? 0.0f : 1.0f;
    }
    modellSchreiben(ordner, "vierSpuren", {{"binMaske", m}}, ausgabe);
}

// Stereo two-tone signal: a low and a high sine.
inline void zweiKlang(float* l, float* r, std::int64_t n, double tief, double hoch, std::int64_t ab = 0) {
    for (std::int64_t i = 0; i < n; ++i) {
        const double t = double(ab + i) / 44100.0;
        const double a = 0.4 * std::sin(2 * M_PI * tief * t), b = 0.3 * std::sin(2 * M_PI * hoch * t);
        l[i] = float(a + b);
        r[i] = float(a - b);
    }
}

inline std::filesystem::path tempOrdner(const std::string& name) {
    auto p = std::filesystem::temp_directory_path() / ("kitest-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

// Waits until another thread made `bedingung` true. The long guard only keeps
// a broken test from hanging; no result depends on it.
inline bool warteBis(const std::function<bool()>& bedingung) {
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!bedingung() && std::chrono::steady_clock::now() < ende)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return bedingung();
}

} // namespace kitest
