#pragma once

#include "main/ki/SKIKonfig.h"
#include "main/klang/SKIEffektBasis.h"

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SKIMotor;
class SKISerie;

// The one owner of the live separation worker: built on its queue
// "kalvero.ki.pool" for the active module and the owner's sample rate while
// AI effects exist, released 30 s after the last one leaves or when the
// configuration no longer allows it. One chain at a time uses the worker;
// others take it over by the rule of signal and activity. Audio threads only
// ever try the lock.
//
// Threads: anmelden, abmelden and neuBewerten from the main thread (they
// return at once); spuren on audio threads; statistik and motorDa from any
// thread.
class SKIPool final : public SKIStemQuelle {
public:
    using MotorBau = std::function<std::unique_ptr<SKIMotor>(const std::filesystem::path&, SKIModul, int fs)>;
    struct Umgebung {
        std::function<std::chrono::steady_clock::time_point()> uhr; // the queue's (30 s teardown)
        std::int64_t (*jetztNs)() noexcept = nullptr;               // the audio threads' (ownership)
        MotorBau motorBau;
        std::function<void(const std::string&)> protokoll;
    };
    struct Statistik {
        std::int64_t ueberlaeufe = -1, verworfeneFenster = -1;
        double fuellstand = 0;
        std::int64_t latenz = -1, rate = -1;
        std::int64_t luecken = -1; // the worker's late fetches (SKIMotor::luecken)
    };

    // Made on first use; registers itself with the chains' AI effects and
    // with the configuration's change callback. Lives until the program ends.
    static SKIPool& gemeinsam();
    SKIPool() : SKIPool(Umgebung{}) {}
    explicit SKIPool(Umgebung u);
    ~SKIPool() override;

    static bool istMoeglich() noexcept;
    static inline std::atomic<int> kettenRate{44100};

    void anmelden() override;
    void abmelden() override;
    void neuBewerten();
    void setzeKettenRate(int fs) noexcept override { kettenRate.store(fs); }
    bool moeglich() const noexcept override { return istMoeglich(); }
    bool spuren(const void* kette, std::int64_t block, const float* l, const float* r, int n, int rate,
                bool aktiv) noexcept override;
    bool vierSpuren() const noexcept override { return vierSpuren_.load(); }
    const float* spur(int s) const noexcept override { return spur_[s].data(); }

    Statistik statistik();
    bool motorDa();
    // For tests: until the queue has nothing ready to run.
    void abwarten();
    void wecken();

private:
    void bauenWennNoetig(std::optional<SKIModul> modul, std::optional<std::filesystem::path> url);
    void entfernen(const std::string& grund);
    void umbauen(int rate);
    void neuBewertenAufQueue(std::optional<SKIModul> modul, std::optional<std::filesystem::path> url);
    std::int64_t jetztNs() const noexcept;

    Umgebung u_;
    // Queue only.
    int anmeldungen_ = 0;
    std::shared_ptr<std::atomic<bool>> abbau_;
    bool laedt_ = false;
    int wunschRate_ = 0;
    std::optional<SKIModul> letztesModul_;
    std::optional<std::filesystem::path> letzteURL_;
    // Under sperre_.
    std::mutex sperre_;
    std::unique_ptr<SKIMotor> motor_;
    const void* besitzer_ = nullptr;
    std::int64_t besitzerZeit_ = 0, besitzerSignalZeit_ = 0, besitzerAktivZeit_ = 0;
    int motorRate_ = 0;
    bool umbauAngefordert_ = false;
    std::int64_t besitzerBlock_ = 0; // the owner's last pushed block serial
    bool letzterOK_ = false;
    std::optional<SKIModul> motorModul_;
    std::atomic<int> umbauRate_{0}; // set by an audio thread, taken by the queue's wache
    std::atomic<bool> vierSpuren_{true};
    std::array<std::vector<float>, 4> spur_;
    std::unique_ptr<SKISerie> queue_; // last: stops first
};
