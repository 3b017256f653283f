#pragma once

#include "main/klang/SEffekt.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SSchlagSuche;
class SWellenVergleich;

// Live time stretcher: changes the tempo of a stream without changing its
// pitch. The output runs a few seconds behind the input; playing faster eats
// into that delay, playing slower builds it up, always within the bounds.
// Grains of the delayed input (Hann, four hops long at three-quarter overlap)
// are placed by overlap-add. As the read position drifts from the nominal
// one, a second read path is found by a two-stage similarity search and
// blended in over as long as the drift takes to cover the jump, so held
// sounds change phase slowly instead of at a splice; before an onset, and
// when the drift leaves its bounds, the paths are spliced within one grain
// as a plain overlap-add would. Ahead of an onset the grains jump to where
// it comes out on its place in time and follow each other unspliced until it
// has passed, so beats keep their timing over held sounds. The delay
// can be steered to a target, which brings two streams into beat phase.
//
// Threads: constructed on the main thread (allocates every ring). prozess and
// zuruecksetzen run on the audio thread. tempoRampe, setzeTempoFaktor and
// setzeZielVerzoegerung may be called from the main thread at any time; the
// audio thread picks them up at the next grain. The readings are written by
// the audio thread and may be read anywhere.
class STempoDehner final : public SEffekt {
public:
    static constexpr double tempoMin = 0.85;
    static constexpr double tempoMax = 1.15;

    explicit STempoDehner(float fs, double grundVerzoegerung = 2.0, double untergrenze = 0.15,
                          double obergrenze = 4.0);
    ~STempoDehner() override;

    bool immerLaufen() const noexcept override { return true; }
    void prozess(float* l, float* r, int n) noexcept override;
    void zuruecksetzen() noexcept;

    // Requests a smooth ramp to `auf` over `dauer` seconds (<= 0: at once).
    void tempoRampe(double auf, double dauer) noexcept;
    double tempoFaktor() const noexcept { return tempoFaktor_.load(std::memory_order_relaxed); }
    // Writing the tempo directly ends a running ramp.
    void setzeTempoFaktor(double f) noexcept { tempoFaktor_.store(f, std::memory_order_relaxed); }
    double zielVerzoegerung() const noexcept { return zielVerzoegerung_.load(std::memory_order_relaxed); }
    void setzeZielVerzoegerung(double sekunden) noexcept {
        zielVerzoegerung_.store(sekunden, std::memory_order_relaxed);
    }

    double ausgabeVerzoegerung() const noexcept {
        return ausgabeVerzoegerung_.load(std::memory_order_relaxed);
    }
    bool bereit() const noexcept { return bereit_.load(std::memory_order_relaxed); }
    bool tempoBegrenzt() const noexcept { return tempoBegrenzt_.load(std::memory_order_relaxed); }
    double wirksamesTempo() const noexcept { return wirksamesTempo_.load(std::memory_order_relaxed); }
    double grundVerzoegerung() const noexcept { return grundVerzoegerung_; }
    double untergrenze() const noexcept { return untergrenze_; }
    double obergrenze() const noexcept { return obergrenze_; }

    int hs() const noexcept { return hs_; }
    int suchWeite() const noexcept { return suchWeite_; }
    int64_t cap() const noexcept { return cap_; }
    int akkuLaenge() const noexcept { return amask_ + 1; }
    double abw() const noexcept { return abw_; }

private:
    void korn(int64_t c) noexcept;
    double tempoAnfrage() noexcept;
    // From the read position p: the next grain's start.
    int64_t suche(int64_t p, int64_t s0, int64_t lo, int64_t hi) noexcept;
    int64_t sucheZweig(int64_t p, double drift, int64_t lo, int64_t hi, double& korr) noexcept;
    bool einsatzZwischen(int64_t von, int64_t bis, int64_t c) noexcept;
    std::optional<int64_t> ersterSchlag(int64_t von, int64_t bis, int64_t c) noexcept;
    std::optional<int64_t> haltAmEinsatz(int64_t c, int64_t p, int64_t s0, double tempo, int64_t lo,
                                         int64_t hi) noexcept;

    std::atomic<double> tempoFaktor_{1.0};
    std::atomic<double> zielVerzoegerung_;
    std::atomic<double> ausgabeVerzoegerung_;
    std::atomic<bool> bereit_{false};
    std::atomic<bool> tempoBegrenzt_{false};
    std::atomic<double> wirksamesTempo_{1.0};
    double grundVerzoegerung_;
    double untergrenze_;
    double obergrenze_;
    double rate_;
    int hs_;
    int w_;
    int suchWeite_;
    int lv_; // length of the comparison at full rate
    int lq_; // the same decimated by four
    int64_t cap_;
    int64_t mask_;
    int64_t dmask_;
    int amask_;
    std::vector<float> inL_, inR_, inM_, dez_, accL_, accR_, fenster_;
    std::vector<float> scr2_, vorFein_, einsatzDez_;
    std::unique_ptr<SWellenVergleich> vergleich_;
    std::unique_ptr<SSchlagSuche> schlaege_;
    int64_t nEin_ = 0;
    int64_t naechsterRahmen_ = 0;
    float dacc_ = 0.0f;
    double nom_ = 0.0;
    int64_t cVor_ = 0;
    bool erster_ = true;
    double abw_ = 0.0;
    // The blend to a second read path at cVor_ + zweig_ (0: none): it runs
    // from the first path's drift zweigVon_ to zweigBis_, where the second
    // one is at the nominal position.
    int64_t zweig_ = 0;
    double zweigVon_ = 0.0;
    double zweigBis_ = 0.0;
    double zweigG_ = 0.0;
    double zweigKorr_ = 0.0;
    // The onset the grains are held on (see haltAmEinsatz).
    std::optional<int64_t> anker_;
    double rest_ = 0.0;
    double letztesZiel_;
    float blende_ = 1.0f;
    bool startBlende_ = true;
    std::atomic<double> rampeAuf_{1.0};
    std::atomic<double> rampeDauer_{0.0};
    std::atomic<int64_t> rampeAnforderung_{0};
    int64_t rampeGesehen_ = 0;
    bool rampeLaeuft_ = false;
    double rampeVon_ = 1.0;
    double rampeT_ = 0.0;
    double rampeGeschrieben_ = 1.0;
};

// Result of matching the incoming stream's tempo to the outgoing one.
struct STempoAbgleichErgebnis {
    double faktor = 1.0;
    bool moeglich = false;
    bool halbDoppelt = false;
    double periodenFaktor = 1.0;
    std::string hinweis;
};

// The change split between both streams, evenly in tempo ratio.
struct STempoAufteilung {
    double faktorAbgehend = 1.0;
    double faktorKommend = 1.0;
    double zielBPM = 0.0;
    bool moeglich = false;
    bool halbDoppelt = false;
    double periodenFaktor = 1.0;
    std::string hinweis;
};

// Tempo-matching arithmetic between an outgoing and an incoming stream.
// Pure; any thread.
namespace STempoAbgleich {
inline constexpr double grenze = 0.16;
inline constexpr double kanalGrenze = 0.08;

struct Bereich {
    double unten = 1.0 - kanalGrenze;
    double oben = 1.0 + kanalGrenze;
};

STempoAbgleichErgebnis berechne(double bpmAbgehend, double bpmKommend);
STempoAufteilung aufteilen(double bpmAbgehend, double bpmKommend, Bereich bereichAbgehend = {},
                           Bereich bereichKommend = {});
// The delay (s) for the incoming stream that puts its beats on the outgoing ones.
double phasenVerschiebung(double seitSchlagAbgehend, double seitSchlagKommend, double periodeAbgehend,
                          double periodeKommend, double verzoegerung, double grundVerzoegerung = 2.0,
                          double untergrenze = 0.35, double obergrenze = 3.6) noexcept;
} // namespace STempoAbgleich
