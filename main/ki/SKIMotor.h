#pragma once

#include "main/ki/SKIKonfig.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class SKITrenner;
class SKIStrom;
class SKINeuabtaster;

// Runs one separation model in real time beside an audio route. The route's
// audio thread pushes each stereo block into lock-free input rings and
// fetches four stereo stems of the same length from lock-free output rings;
// the worker thread ("kalvero.ki.motor", woken every 5 ms, at nice -10 where
// the user's limits allow) converts to 44.1 kHz, runs the streaming
// separator and writes the stems back at the route's rate. The stems a block receives belong to the audio pushed
// `latenz` frames earlier, so the audio thread never waits.
//
// Threads: schiebe and hole on one audio thread (no lock, no allocation);
// zuruecksetzen from any thread; the constructor, beende and abwarten from a
// control thread (never the worker).
class SKIMotor {
public:
    // Loads the module's kernel and measures its time per window (on the
    // stretch the stream reads, at the worker's nice value); hop and rechts
    // default to the module's values, the reserve to the module's or 1.5
    // times the measured time, whichever is longer. Throws the kernel's
    // loading errors or SKIFehler (rateUnmoeglich).
    SKIMotor(const std::filesystem::path& modellURL, SKIModul modul, int fs, std::optional<std::int64_t> hop,
             std::optional<std::int64_t> rechts, std::int64_t quer, std::optional<std::int64_t> reserve);
    // With a kernel made already; `takt` false leaves the stepping to abwarten().
    SKIMotor(std::unique_ptr<SKITrenner> kern, SKIModul modul, int fs, std::int64_t hop, std::int64_t rechts,
             std::int64_t quer, std::int64_t reserve, double rechenzeit, bool takt);
    ~SKIMotor();
    SKIMotor(const SKIMotor&) = delete;
    SKIMotor& operator=(const SKIMotor&) = delete;

    void schiebe(const float* l, const float* r, int n) noexcept;
    // Each destination (optional) takes 2·n floats, left then right. False,
    // with silent destinations, while the stems are not complete.
    bool hole(int n, float* drums, float* bass, float* other, float* vocals) noexcept;
    void zuruecksetzen() noexcept;
    void zuruecksetzenBitte() noexcept { zuruecksetzen(); }
    // Pushes the rest through, the last window included, and stops the clock.
    void beende();
    // One worker step, now.
    void abwarten();

    bool bereit() const noexcept { return z_[zAus].load() > 0; }
    std::int64_t ueberlaeufe() const noexcept { return z_[zUeber].load(); }
    // Fetches that came back incomplete although the stems had already been
    // flowing since the last reset: the worker fell behind its latency.
    std::int64_t luecken() const noexcept { return z_[zLuecke].load(); }
    std::int64_t verworfeneFenster() const noexcept { return verworfen_.load(); }
    double fuellstand() const noexcept;
    SKIModul modul() const noexcept { return modul_; }
    std::int64_t hop() const noexcept { return hop_; }
    double gemesseneRechenzeit() const noexcept { return rechenzeit_; }
    std::int64_t latenz() const noexcept { return latenz_; }
    int fs() const noexcept { return fs_; }

    static constexpr std::int64_t kapEin = 1048576;
    // The four-stem module's right context, step and reserve.
    static constexpr std::int64_t rechtsVier = 33075, hopVier = 44100, reserveVier = 13230;
    // The reserve for a kernel that needs `rechenzeit` seconds per window:
    // 1.5 times that at 44.1 kHz, never below `mindestens`.
    static std::int64_t reserveFuer(double rechenzeit, std::int64_t mindestens) noexcept;

private:
    enum : int { zEinS = 0, zEinL, zAus, zUeber, zFlag, zHole, zOk, zLuecke };
    void aufbauen(std::int64_t rechts, std::int64_t quer, std::int64_t reserve, bool takt);
    void schritt();
    void senke(const float* b, std::int64_t n);
    void ringSchreiben(int c, std::int64_t ab, const float* q, std::int64_t n) noexcept;

    int fs_;
    SKIModul modul_;
    std::int64_t hop_ = 0;
    double rechenzeit_ = 0;
    std::int64_t latenz_ = 0, kapAus_ = 0;
    std::unique_ptr<SKITrenner> kern_;
    std::unique_ptr<SKIStrom> strom_;
    std::vector<std::unique_ptr<SKINeuabtaster>> neuEin_, neuAus_;
    std::array<std::vector<float>, 2> ein_;
    std::array<std::vector<float>, 8> aus_;
    std::array<std::vector<float>, 2> tmp_, tmp44_;
    std::vector<float> tmpA_;
    std::array<std::atomic<std::int64_t>, 8> z_{};
    std::int64_t holeZ_ = 0; // audio thread only
    bool flieszt_ = false;   // audio thread only: a complete fetch since the reset
    std::atomic<std::int64_t> verworfen_{0};
    // Worker side.
    std::mutex schritt_;
    std::mutex taktM_;
    std::condition_variable taktCv_;
    bool taktEnde_ = false;
    std::thread takt_;
};
