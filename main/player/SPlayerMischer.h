#pragma once

#include "main/klang/SFilter.h"
#include "main/klang/STempoDehner.h"
#include "main/mischpult/SMixTypen.h"
#include "main/player/SPlayerDeck.h"
#include "main/player/SPlayerSchnappschuss.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SoundKette;
struct SEinstellung;

// The pre-listen ring: the render thread writes the pre-listened deck's
// strip output, the headphone engine reads it on its own audio thread.
// One writer, one reader, no lock.
class SDJCueRing {
public:
    static constexpr std::int64_t groesse = 65536;

    SDJCueRing();
    // Render thread.
    void schreibe(float l, float r) noexcept;
    // Reader thread: drops everything pending.
    void leeren() noexcept;
    // Reader thread: n pairs; a reader far behind skips to the newest 0.05 s,
    // and what is missing is silence.
    void lies(float* l, float* r, int n) noexcept;
    std::int64_t geschrieben() const noexcept { return geschrieben_.load(std::memory_order_acquire); }
    std::int64_t gelesen() const noexcept { return gelesen_.load(std::memory_order_acquire); }

private:
    std::vector<float> l_, r_;
    std::atomic<std::int64_t> geschrieben_{0};
    std::atomic<std::int64_t> gelesen_{0};
};

// What the transition machine is doing, for display.
struct SPlayerMischStatus {
    enum class Art : std::uint8_t { vorlauf, uebergang, ruhig };
    Art art = Art::ruhig;
    double wert = 0; // beats until the start (vorlauf) or progress 0…1 (uebergang)

    static SPlayerMischStatus ruhig() noexcept { return {}; }
    static SPlayerMischStatus vorlauf(double beatsBisStart) noexcept { return {Art::vorlauf, beatsBisStart}; }
    static SPlayerMischStatus uebergang(double fortschritt) noexcept { return {Art::uebergang, fortschritt}; }
    bool operator==(const SPlayerMischStatus&) const = default;
};

// The real-time mixer of the track player: two decks, a channel strip per
// deck (three-band equaliser with kills, one-knob filter, channel fader,
// crossfader), the announcement insert with ducking, the master chain, the
// master volume, meters, the raw deck tap, the pre-listen ring and the
// automatic beat-matched transitions between the decks.
//
// Threads: setters and reads on the main thread are single atomic values;
// render() runs on the player output's render thread and allocates nothing
// (a transition's tempo split is looked up in a table the main thread
// fills; only a pair of tempi it has never seen is computed there).
// SDJCueRing::lies runs on the headphone engine's thread.
class SPlayerMischer {
public:
    static constexpr int stueck = 64;
    static constexpr std::int64_t einMax = 1058400;

    struct Anzeige {
        float bass = 0;
        float mitten = 0;
        float hoehen = 0;
        float filter = 0;
        float laut = 1;
    };
    // deck, left, right, frames: each deck's raw output per processing step.
    using Abgriff = std::function<void(int, const float*, const float*, int)>;
    using Titel = SPlayerDeck::Titel;

    explicit SPlayerMischer(float fs = 44100.0f);
    ~SPlayerMischer();
    SPlayerMischer(const SPlayerMischer&) = delete;
    SPlayerMischer& operator=(const SPlayerMischer&) = delete;

    SPlayerDeck& a() noexcept { return a_; }
    SPlayerDeck& b() noexcept { return b_; }
    // 0 gives deck a, any other index deck b.
    SPlayerDeck& deck(int i) noexcept { return i == 0 ? a_ : b_; }
    const SPlayerDeck& deck(int i) const noexcept { return i == 0 ? a_ : b_; }

    // --- Main thread: knobs (effective at the next processing step).
    void setzeEQ(int deck, float bass, float mitten, float hoehen) noexcept;
    void setzeKill(int deck, int band, bool an) noexcept;
    void setzeFilter(int deck, float wert) noexcept;
    void setzeKanalLautstaerke(int deck, float wert) noexcept;
    void setzeCrossfader(float wert) noexcept;
    void setzeMaster(float wert) noexcept;
    void setzeMasterEffekte(const SEinstellung& e);
    void setzeStem(int deck, int stem, float gain);
    bool stemsBereit(int deck) const;
    // Where an insert starts: when `deck` plays `position` (frames of its track).
    struct Einsatz {
        int deck = 0;
        double position = 0;
    };
    // `duck` is the music's gain under the insert. With `folgen` that is only
    // its floor: the music comes back as the insert fades, so the two
    // together keep the music's power (a jingle's tail no longer holds the
    // music down). With `einsatz` the insert waits (counted as running, the
    // music not yet ducked) for that frame of the deck, and starts on it to
    // the sample; a deck that stops, or a frame more than 4 s away, starts it
    // at once.
    void legeEin(const std::vector<float>& links, const std::vector<float>& rechts, float duck,
                 bool folgen = false, std::optional<Einsatz> einsatz = std::nullopt);
    void stoppeEinblendung() noexcept;
    bool einblendungLaeuft() const noexcept;
    Anzeige anzeige(int deck) const noexcept;

    float crossfader() const noexcept { return cf_.load(std::memory_order_relaxed); }
    float master() const noexcept { return masterLaut_.load(std::memory_order_relaxed); }
    void setzeCueDeck(int deck) noexcept { cueDeck_.store(deck, std::memory_order_relaxed); }
    int cueDeck() const noexcept { return cueDeck_.load(std::memory_order_relaxed); }
    void setzeCueStumm(bool an) noexcept { cueStumm_.store(an, std::memory_order_relaxed); }
    bool cueStumm() const noexcept { return cueStumm_.load(std::memory_order_relaxed); }
    void setzeBeideVoll(bool an) noexcept { beideVoll_.store(an, std::memory_order_relaxed); }
    bool beideVoll() const noexcept { return beideVoll_.load(std::memory_order_relaxed); }
    // Main thread; the previous tap may still run once on the render thread,
    // so it is kept until the mixer ends.
    void setzeAbgriff(Abgriff abgriff);

    float spitze(int deck) const noexcept {
        return spitze_[deck == 0 ? 0 : 1].load(std::memory_order_relaxed);
    }
    float musikLaut() const noexcept { return musikLaut_.load(std::memory_order_relaxed); }
    std::int64_t einblendungen() const noexcept { return einblendungen_.load(std::memory_order_relaxed); }
    SDJCueRing& cueRing() noexcept { return cueRing_; }
    SoundKette& kette() noexcept { return *kette_; }

    // --- Automatic transitions, main thread.
    void setzeAutomixAn(bool an) noexcept { automixAn_.store(an, std::memory_order_relaxed); }
    bool automixAn() const noexcept { return automixAn_.load(std::memory_order_relaxed); }
    void setzeAutomixArt(SMixArt art) noexcept { automixArt_.store(art, std::memory_order_relaxed); }
    SMixArt automixArt() const noexcept { return automixArt_.load(std::memory_order_relaxed); }
    // Only 8, 16 or 32 are kept; any other value goes to the nearest of them.
    void setzeAutomixSchlaege(std::int64_t schlaege) noexcept;
    std::int64_t automixSchlaege() const noexcept { return automixSchlaege_.load(std::memory_order_relaxed); }
    void setzeRuecklaufSekunden(double s) noexcept { ruecklauf_.store(s, std::memory_order_relaxed); }
    double ruecklaufSekunden() const noexcept { return ruecklauf_.load(std::memory_order_relaxed); }
    void setzeVorlaufSchlaege(double s) noexcept { vorlauf_.store(s, std::memory_order_relaxed); }
    double vorlaufSchlaege() const noexcept { return vorlauf_.load(std::memory_order_relaxed); }
    void uebergangJetzt() noexcept;
    void uebergangGeplant(double startA, std::optional<double> startB) noexcept;
    // Loads the prepared next track into a free deck, or asks for one.
    void wartung();
    // Read and written by the main thread only.
    Titel naechsterTitel;
    std::function<void(int)> braucheNaechsten;

    SPlayerMischStatus status() const noexcept { return status_.lies(); }
    int fuehrend() const noexcept { return fuehrend_.load(std::memory_order_relaxed); }
    std::string hinweis() const;
    std::int64_t uebergaenge() const noexcept { return uebergaenge_.load(std::memory_order_relaxed); }
    float reglerLage() const noexcept { return reglerLage_.load(std::memory_order_relaxed); }
    bool frei(int deck) const noexcept { return frei_[deck == 0 ? 0 : 1].load(std::memory_order_acquire); }
    double letzterStartFehlerMs() const noexcept { return startFehlerMs_.load(std::memory_order_relaxed); }
    double letzterStartPosition() const noexcept { return startPosition_.load(std::memory_order_relaxed); }
    std::int64_t letzteSchlaege() const noexcept { return letzteSchlaege_.load(std::memory_order_relaxed); }
    std::optional<STempoAufteilung> tempoAbgleich() const;
    double phasenFehlerMs() const noexcept { return phasenFehlerMs_.load(std::memory_order_relaxed); }

    // --- Render thread.
    void render(float* l, float* r, int n) noexcept;
    // Whether the deck's strip rests (silent, its filters at zero), so that
    // it is not run. Read by tests after rendering.
    bool streifenRuht(int deck) const noexcept { return streifen_[deck == 0 ? 0 : 1].ruht; }

private:
    struct Paar {
        SBiquad l, r;
    };
    struct SVF {
        float ic1 = 0, ic2 = 0;
    };
    struct SVFK {
        float a1 = 0, a2 = 0, a3 = 0;
    };
    struct Streifen {
        Paar lo1, lo2, hi1a, hi1b, mi1, mi2, hi2, hi3, ap1, ap2, ap3, ap4;
        SVF tpL, tpR, hpL, hpR;
        SVFK tpK, hpK;
        float tpAn = 0, hpAn = 0;
        float gBass = 1, gMitte = 1, gHoehe = 1;
        float tpHz = 20000, hpHz = 20;
        float gain = 0;
        // Every filter's state is zero after a silent step: while the input
        // stays silent the strip gives exact zeros without running.
        bool ruht = false;
    };
    static bool beruhige(Streifen& st) noexcept;
    struct StreifenWelle;
    enum class Phase : std::uint8_t { ruhig, vorlauf, laeuft };
    struct Lauf {
        int lead = 0;
        int other = 1;
        double startA = 0;
        double n = 16;
        double periode = 0;
        bool sicher = false;
        double oktave = 1;
        bool oStartet = false;
        SMixArt art = SMixArt::ueberblenden;
        std::optional<double> eintritt;
    };
    // A tempo split as the render thread can carry it without allocating.
    struct Abgleich {
        bool gesetzt = false;
        double faktorAbgehend = 1, faktorKommend = 1, zielBPM = 0, periodenFaktor = 1;
        bool moeglich = false, halbDoppelt = false;
        std::array<char, 240> hinweis{};
    };
    // What the last preparation left for display: its hint and tempo split.
    struct Bericht {
        Abgleich abgleich;
        std::array<char, 240> hinweis{};
    };
    struct AbgleichEintrag {
        double bpmAb = -1, bpmKo = -1;
        Abgleich wert;
    };

    void streifen(int d, int s, int off) noexcept;
    SVFK svf(float fc) const noexcept;
    void einblendung(int off, int m) noexcept;
    // Transitions (render thread).
    void startPruefung() noexcept;
    void startVorbereitet(int lead, int other, double start, bool sicher, double periode, double n) noexcept;
    void fortschritt() noexcept;
    void beende() noexcept;
    void setzeAuto(int d, const SMixZustand& z) noexcept;
    void autoZuruecksetzen() noexcept;
    void setzeStatus(SPlayerMischStatus s) noexcept;
    static void kopiereText(std::array<char, 240>& ziel, const char* text) noexcept;
    Abgleich abgleichFuer(double bpmAb, double bpmKo) noexcept;
    static Abgleich alsAbgleich(const STempoAufteilung& t) noexcept;
    void merkeAbgleiche();

    const float fs_;
    const float rate_; // the rate the chain and filters were designed for
    SPlayerDeck a_, b_;
    std::unique_ptr<SoundKette> kette_;
    std::array<std::atomic<float>, 6> eq_{};
    std::array<std::atomic<bool>, 6> kill_{};
    std::array<std::atomic<float>, 2> filterReg_{};
    std::array<std::atomic<float>, 2> kanalLaut_{};
    std::atomic<float> cf_{0};
    std::atomic<float> masterLaut_{1};
    // The insert, einMax frames each once the first one is laid in (legeEin).
    std::vector<float> einL_, einR_;
    // The insert's power per block of einBlock frames, the larger of the block
    // and the next: the duck is down as a hit starts.
    static constexpr std::int64_t einBlock = 441;
    std::vector<float> einHuelle_;
    std::atomic<std::int64_t> einLaenge_{0};
    std::atomic<std::int64_t> einPos_{0};
    std::atomic<float> einDuck_{1};
    std::atomic<bool> einFolgen_{false};
    std::atomic<int> einDeck_{-1}; // the deck an insert waits for; −1: none
    std::atomic<double> einAb_{0};
    float duckAktuell_ = 1;
    bool folgteZuletzt_ = false;
    std::atomic<std::int64_t> einblendungen_{0};
    std::atomic<bool> beideVoll_{false};
    std::atomic<float> musikLaut_{0};
    SDJCueRing cueRing_;
    std::atomic<int> cueDeck_{-1};
    std::atomic<bool> cueStumm_{false};
    std::atomic<float> reglerLage_{0};
    std::array<std::atomic<float>, 10> anz_{};
    std::array<float, 2> autoMitte_{}, autoHoehe_{};
    std::atomic<bool> automixAn_{false};
    std::atomic<std::int64_t> automixSchlaege_{16};
    std::atomic<SMixArt> automixArt_{SMixArt::ueberblenden};
    std::atomic<double> ruecklauf_{10.0};
    std::atomic<double> vorlauf_{4.0};
    std::atomic<bool> uebergangWunsch_{false};
    std::atomic<double> planStartA_{-1};
    std::atomic<double> planStartB_{-1};
    SPlayerSchnappschuss<SPlayerMischStatus> status_;
    std::atomic<int> fuehrend_{0};
    SPlayerSchnappschuss<Bericht> bericht_;
    std::atomic<std::int64_t> uebergaenge_{0};
    std::array<std::atomic<bool>, 2> frei_{};
    std::array<std::atomic<const SPlayerTitel*>, 2> freiTitel_{}; // what a free deck played out
    std::array<std::atomic<float>, 2> spitze_{};
    std::atomic<Abgriff*> abgriff_{nullptr};
    std::vector<std::unique_ptr<Abgriff>> abgriffe_; // main thread: every tap ever set
    std::atomic<double> startFehlerMs_{0};
    std::atomic<double> startPosition_{0};
    std::atomic<std::int64_t> letzteSchlaege_{0};
    std::atomic<double> phasenFehlerMs_{0};
    std::array<Streifen, 2> streifen_;
    std::array<std::vector<float>, 2> dl_, dr_;
    std::vector<float> ml_, mr_;
    float masterGain_ = 1;
    // The master chain's beat effects act per block, so it gets the blocks
    // of one fixed grid whatever the output asks for: those a 256-frame
    // cycle of 48 kHz brings (235 or 236 frames; piece k ends on frame
    // floor(k × 1176 / 5) of the chain's). The mix then does not follow the
    // server's cycle.
    std::int64_t gerendert_ = 0;
    std::int64_t schritt_ = 1;
    Phase phase_ = Phase::ruhig;
    bool manuellerStart_ = false;
    Lauf lauf_;
    std::array<float, 2> autoGain_{1, 1}, autoBass_{}, autoTP_{}, autoHP_{};
    bool autoAn_ = false;
    SPlayerMischStatus statusLokal_;
    // Tempo splits the main thread computed for the tracks on the decks.
    SSperre abgleichSperre_;
    std::array<AbgleichEintrag, 4> abgleichTafel_{};
};
