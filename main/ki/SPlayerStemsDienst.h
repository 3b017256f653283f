#pragma once

#include "main/ki/SPlayerStems.h"
#include "main/ki/SPlayerStemsTrennung.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class SKISerie;
class SKITrenner;

using SStemsRueckruf = std::function<void(std::shared_ptr<SPlayerStems>)>;

// One order of a track's stems. Read from any thread; every view takes the
// job's lock for a moment.
class SPlayerStemsAuftrag {
public:
    explicit SPlayerStemsAuftrag(SStemTitel titel);

    const SStemTitel& titel() const noexcept { return titel_; }
    double fortschritt() const;
    bool abgebrochen() const;
    bool fertig() const;
    std::shared_ptr<SPlayerStems> ergebnis() const;
    bool ausMerkliste() const;
    double sekunden() const;
    std::optional<std::string> fehler() const;
    // Only asks: a waiting job ends at its turn, a running one at the next block.
    void abbrechen();

private:
    friend class SPlayerStemsDienst;
    const SStemTitel titel_;
    mutable std::mutex sperre_;
    double fortschritt_ = 0;
    bool abbruch_ = false, fertig_ = false, ausMerkliste_ = false;
    std::shared_ptr<SPlayerStems> ergebnis_;
    double sekunden_ = 0;
    std::optional<std::string> fehler_;
    std::vector<SStemsRueckruf> rueckruf_;
};

// Where the DJ player orders the four stems of a track: one job at a time on
// the worker "kalvero.player.stems", served from the stem cache when it can,
// else separated with the four-stem model (loaded once, released a minute
// after the queue runs dry). A second order of the same track object joins
// its job; an order with priority moves a waiting job to the front.
//
// Threads: bestelle, alleAbbrechen and anzahl from any thread (they take the
// job list's lock for a moment, never wait for a separation). Callbacks run
// on the worker, or, for a job that had already ended, on a thread of their
// own; a caller that touches main-thread state moves there itself.
class SPlayerStemsDienst {
public:
    using Uhr = std::function<std::chrono::steady_clock::time_point()>;
    using KernBau = std::function<std::unique_ptr<SKITrenner>(const std::filesystem::path&)>;
    struct Umgebung {
        Uhr uhr;         // the worker's clock (release after a minute)
        KernBau kernBau; // loads the kernel; throws like SKIKern
    };

    static SPlayerStemsDienst& gemeinsam();
    explicit SPlayerStemsDienst(Umgebung u = {});
    ~SPlayerStemsDienst();
    SPlayerStemsDienst(const SPlayerStemsDienst&) = delete;
    SPlayerStemsDienst& operator=(const SPlayerStemsDienst&) = delete;

    std::shared_ptr<SPlayerStemsAuftrag> bestelle(const SStemTitel& titel, bool vorrang,
                                                  SStemsRueckruf fertig = {});
    // The same for a shared track of the player engine.
    template <class Titel>
    std::shared_ptr<SPlayerStemsAuftrag> bestelle(const std::shared_ptr<Titel>& titel, bool vorrang,
                                                  SStemsRueckruf fertig = {}) {
        return bestelle(SStemTitel::von(titel), vorrang, std::move(fertig));
    }
    void alleAbbrechen();
    int anzahl() const;

    // Read by the worker when a job starts; the program leaves them as they are.
    void setzeModellURL(std::optional<std::filesystem::path> p);
    void setzeSchritt(std::int64_t hop, std::int64_t rechts);
    void setzeRest(SPlayerStemsRest r);
    void setzeMerklisteAn(bool an);

    // For tests: whether a kernel is loaded, and waiting until the worker is idle.
    bool kernGeladen() const;
    void abwarten();
    void wecken();

private:
    void naechster();
    void arbeite(const std::shared_ptr<SPlayerStemsAuftrag>& a);
    void beende(const std::shared_ptr<SPlayerStemsAuftrag>& a, std::shared_ptr<SPlayerStems> stems,
                bool ausMerkliste, std::optional<std::string> fehler, std::optional<double> fortschritt,
                double start);
    double jetztSek() const;

    Umgebung u_;
    mutable std::mutex verwaltung_;
    std::vector<std::shared_ptr<SPlayerStemsAuftrag>> wartend_;
    std::shared_ptr<SPlayerStemsAuftrag> laeuft_;
    std::shared_ptr<std::atomic<bool>> abbau_;
    // Worker only.
    std::unique_ptr<SKITrenner> kern_;
    std::optional<std::filesystem::path> kernURL_;
    std::atomic<bool> kernDa_{false};
    // Settings.
    mutable std::mutex einstellung_;
    std::optional<std::filesystem::path> modellURL_;
    std::int64_t hop_ = SPlayerStemsTrennung::hopStandard, rechts_ = SPlayerStemsTrennung::rechtsStandard;
    SPlayerStemsRest rest_ = SPlayerStemsRest::differenz;
    bool merklisteAn_ = true;
    std::unique_ptr<SKISerie> queue_; // last: stops first
};
