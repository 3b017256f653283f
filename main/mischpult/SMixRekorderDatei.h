#pragma once

#include "main/klang/SMixDienste.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class WavSchreiber;

// Records what the desk or the DJ player plays into a 16-bit stereo WAV file.
// A desk recording takes channels 0 and 1, the processed outputs of the two
// desk programs; a DJ recording takes only the player's master
// (spielerKanal). Everything else that writes meanwhile is left out, so a
// desk program never lands in a DJ mix and the player never overwrites
// channel A of a desk mix. Audio threads only copy their blocks into a
// pre-allocated ring, placed by time stamp; a worker (and every abholen call)
// takes what both channels have finished 0.4 s behind the clock, mixes it and
// appends it to the file, whose header is kept current. One recording at a
// time for the whole program.
//
// Threads: schreibe on any audio thread (no lock, no allocation, no I/O).
// starte, abholen and stoppe on any other thread; they serialise among
// themselves. The constructor allocates the ring.
class SMixRekorderDatei final : public SMixRekorder {
public:
    // Whose recording runs: it decides which writers are taken.
    enum class Quelle { mischpult, djPlayer };

    struct Ergebnis {
        std::string pfad;
        double sekunden = 0;
    };

    // fs: the highest rate the ring is sized for (12 s of it). With a worker
    // the file is fed every 50 ms on the recorder's clock.
    explicit SMixRekorderDatei(double fs = 96000, bool mitArbeiter = false);
    ~SMixRekorderDatei() override;
    SMixRekorderDatei(const SMixRekorderDatei&) = delete;
    SMixRekorderDatei& operator=(const SMixRekorderDatei&) = delete;

    // The program's recorder (with its worker), installed for every chain.
    static SMixRekorderDatei& gemeinsam();

    void schreibe(int kanal, const float* l, const float* r, int n, double jetzt, int rate) noexcept override;

    // Creates "Kalvero-Mix-<date>.wav" in the folder (made if missing) and
    // records quelle's sound into it; a running recording is ended first.
    // None on failure, with the German reason in *fehler.
    std::optional<std::string> starte(const std::string& ordner, double jetzt,
                                      Quelle quelle = Quelle::mischpult, std::string* fehler = nullptr);
    std::optional<std::string> starte(const std::string& ordner) { return starte(ordner, uhr()); }
    void abholen(double jetzt);
    // Ends whatever recording is open.
    std::optional<Ergebnis> stoppe(double jetzt);
    std::optional<Ergebnis> stoppe() { return stoppe(uhr()); }
    // Ends the open recording only when it is quelle's: one owner's stop
    // never cuts off a recording the other has started since.
    std::optional<Ergebnis> stoppe(Quelle quelle, double jetzt);
    // The owner of the open recording; none when no file is open.
    std::optional<Quelle> quelle() const;

    // The 44-byte header of a 16-bit stereo WAV file.
    static std::vector<std::uint8_t> kopf(std::int64_t fs, std::int64_t abtastwerte);
    // Frames beyond this do not fit the header's 32-bit sizes.
    static constexpr std::int64_t hoechstFrames = (0xFFFFFFFFll - 36) / 4;

    int rate() const noexcept { return rate_.load(std::memory_order_relaxed); }
    bool ratenKonflikt() const noexcept { return ratenKonflikt_.load(std::memory_order_relaxed); }
    // Writing failed and the recording was halted.
    bool fehler() const noexcept { return fehler_.load(std::memory_order_relaxed); }
    // The file reached its largest size and the recording was halted.
    bool voll() const noexcept { return voll_.load(std::memory_order_relaxed); }
    std::optional<std::string> pfad() const;
    float spitze() const noexcept { return spitze_.load(std::memory_order_relaxed); }
    std::int64_t geschriebene() const;
    std::int64_t kap() const noexcept { return kap_; }

    // The local date and time in a file name; replaceable for tests.
    std::function<std::string()> datumsStempel;

private:
    void abschnitt(std::int64_t bis);
    std::optional<Ergebnis> beenden(double jetzt); // with m_ held
    void arbeiten();

    const std::int64_t kap_;
    std::unique_ptr<std::atomic<float>[]> ring_[2]; // made by the first starte()
    std::atomic<bool> ringeDa_{false};
    std::atomic<std::int64_t> schreibPos_[2];
    std::atomic<double> startHost_{0};
    std::atomic<Quelle> quelle_{Quelle::mischpult};
    std::atomic<int> rate_{0};
    std::atomic<bool> ratenKonflikt_{false};
    std::atomic<bool> fehler_{false};
    std::atomic<bool> voll_{false};
    std::atomic<float> spitze_{0};

    mutable std::mutex m_;
    std::unique_ptr<WavSchreiber> datei_;
    int dateiRate_ = 0;
    std::optional<std::string> pfad_;
    std::int64_t lesePos_ = 0;
    std::int64_t geschriebene_ = 0;
    std::vector<float> puffer_;

    std::mutex weckM_;
    std::condition_variable wecker_;
    bool ende_ = false;
    std::thread arbeiter_;
};
