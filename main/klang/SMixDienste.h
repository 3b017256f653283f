#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class SEffekt;

// The registers through which chains and their effects reach the app mixing
// desk. They live here, below the desk, so the chain can call them; the desk
// reads them and installs its recorder.

// Beat register of the two desk channels (0 = A, 1 = B).
struct SMixTaktAblage {
    struct Eintrag {
        double bpm = 0;
        double sicherheit = 0;
        double seitSchlag = -1; // seconds since the last beat, −1 = unknown
        double zeit = 0;        // uptime in seconds when written
    };

    // 0 for exactly "mix:spion:A", 1 for "mix:spion:B", −1 otherwise.
    static int kanal(const std::optional<std::string>& auName) noexcept;
    // Audio thread, every block; no lock, no allocation. Other channels are ignored.
    static void schreibe(int kanal, double bpm, double sicherheit, double seitSchlag) noexcept;
    // Any thread: the channel's last entry, none when absent or older than 1.5 s.
    static std::optional<Eintrag> lies(int kanal) noexcept;
    // Monotonic uptime in seconds.
    static double jetzt() noexcept;
};

// The time stretchers of the desk channels, held weakly. Main thread only.
struct SMixDehnerRegister {
    // Keeps the effect when its marke is "mix:dehner:A" or "mix:dehner:B".
    static void melde(const std::shared_ptr<SEffekt>& effekt);
    // The channel's stretcher while some chain still holds it.
    static std::shared_ptr<SEffekt> dehner(int kanal);
};

// The mix recorder every chain and the DJ player feed. The desk installs
// its recorder once.
class SMixRekorder {
public:
    virtual ~SMixRekorder() = default;

    // True while a recording runs; read by audio threads without a lock.
    static inline std::atomic<bool> laeuft{false};
    // Monotonic time in seconds, the recorder's time base.
    static double uhr() noexcept;
    // The installed recorder or nullptr.
    static SMixRekorder* gemeinsam() noexcept { return installiert_.load(std::memory_order_acquire); }
    static void installiere(SMixRekorder* rekorder) noexcept {
        installiert_.store(rekorder, std::memory_order_release);
    }

    // The channel the DJ player's master is written as. Desk chains write 0
    // (A) and 1 (B); a recording takes either the desk's channels or the
    // player, so neither ends up in the other's file.
    static constexpr int spielerKanal = 2;

    // Audio thread: never blocks, never allocates.
    virtual void schreibe(int kanal, const float* l, const float* r, int n, double jetzt,
                          int rate) noexcept = 0;

private:
    static inline std::atomic<SMixRekorder*> installiert_{nullptr};
};
