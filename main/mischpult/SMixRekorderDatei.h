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
// channel A of a desk mix.
//
// Each channel is a single-producer ring: its audio thread appends every
// block after the one before, counting frames, never by the clock, so
// scheduling jitter and a sound card whose clock drifts from the system's
// neither open holes nor overwrite audio. The clock only places a desk
// channel's first block and a block after a pause of more than pauseSek (a
// route that ended and came back), so that the two programs stay where they
// were heard together; the player's master is one stream whose blocks simply
// follow each other. A block that finds its ring full is dropped whole,
// counted (verloren) and logged; its time stays silent so what follows keeps
// its place. A worker (and every abholen call) mixes what the channels have
// handed over, up to where every channel that still plays has arrived, and
// appends it to the file, whose header is kept current. One recording at a
// time for the whole program.
//
// Threads: schreibe on any audio thread (no lock, no allocation, no I/O).
// starte, abholen and stoppe on any other thread; they serialise among
// themselves. stoppe waits for a block being copied in that moment (a few
// microseconds) and takes everything handed over. The constructor allocates
// nothing large; the rings come with the first recording.
class SMixRekorderDatei final : public SMixRekorder {
public:
    // Whose recording runs: it decides which writers are taken.
    enum class Quelle { mischpult, djPlayer };

    struct Ergebnis {
        std::string pfad;
        double sekunden = 0;
    };

    // A desk channel silent this long has stopped; its next block is placed
    // by the clock again.
    static constexpr double pauseSek = 1.0;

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
    // Appends what has arrived: a DJ recording everything, a desk recording
    // up to where both channels are complete, at most 0.4 s behind jetzt
    // (a channel that joins later still finds its place free).
    void abholen(double jetzt);
    // Ends whatever recording is open, taking every frame handed over.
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
    // Frames of this recording dropped because a ring was full, and how
    // many blocks that were.
    std::int64_t verloren() const noexcept { return verloren_.load(std::memory_order_relaxed); }
    std::int64_t ueberlaeufe() const noexcept { return ueberlaeufe_.load(std::memory_order_relaxed); }

    // The local date and time in a file name; replaceable for tests.
    std::function<std::string()> datumsStempel;

private:
    // Where a channel's frames go from frame abFrame of its ring on.
    struct Abschnitt {
        std::int64_t abFrame = 0;
        std::int64_t position = 0;
    };
    static constexpr std::int64_t abschnittPlaetze = 256;

    struct Kanal {
        std::unique_ptr<float[]> ring;            // 2 · kap: left, then right
        std::atomic<std::int64_t> geschrieben{0}; // frames handed over (producer)
        std::atomic<std::int64_t> gelesen{0};     // frames taken (consumer)
        Abschnitt abschnitte[abschnittPlaetze];
        std::atomic<std::int64_t> abschnitteGeschrieben{0};
        std::atomic<std::int64_t> abschnitteGelesen{0};
        // Mix position after the last frame handed over; −1 = none yet.
        std::atomic<std::int64_t> ende{-1};
        std::atomic<double> faelligNaechster{0}; // clock time the next block is due
        std::atomic<bool> besetzt{false};
        // Producer only: where the next block goes (−1 = none yet) and
        // whether it starts a new section.
        std::int64_t folge = -1;
        bool neuerAbschnitt = true;
        // Consumer only: mix position of the next frame to take, and how far
        // the consumer moved the channel later than its producer placed it.
        std::int64_t pos = -1;
        std::int64_t versatz = 0;
    };

    void abschnitt(std::int64_t bis);
    void mische(Kanal& k, std::int64_t von, std::int64_t bis);
    // Mix position up to which every channel has all its frames (abholen)
    // or has handed any (the end).
    std::int64_t ziel(double jetzt, bool schluss);
    void meldeVerluste();
    std::optional<Ergebnis> beenden(double jetzt); // with m_ held
    void arbeiten();

    const std::int64_t kap_;
    Kanal kanaele_[2];
    std::atomic<bool> offen_{false};
    std::atomic<int> imSchreiben_{0};
    std::atomic<double> startHost_{0};
    std::atomic<Quelle> quelle_{Quelle::mischpult};
    std::atomic<int> rate_{0};
    std::atomic<bool> ratenKonflikt_{false};
    std::atomic<bool> fehler_{false};
    std::atomic<bool> voll_{false};
    std::atomic<float> spitze_{0};
    std::atomic<std::int64_t> verloren_{0};
    std::atomic<std::int64_t> ueberlaeufe_{0};

    mutable std::mutex m_;
    std::unique_ptr<WavSchreiber> datei_;
    int dateiRate_ = 0;
    std::optional<std::string> pfad_;
    std::int64_t lesePos_ = 0;
    std::int64_t geschriebene_ = 0;
    std::int64_t gemeldet_ = 0; // losses already logged
    std::vector<float> puffer_;

    std::mutex weckM_;
    std::condition_variable wecker_;
    bool ende_ = false;
    std::thread arbeiter_;
};
