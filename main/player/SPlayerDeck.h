#pragma once

#include "main/klang/SSperre.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class SPlayerTitel;
class SPlayerStems;
class SSchlagSuche;
class SWellenVergleich;

// One deck of the track player: plays one analysed track on the render
// thread with tempo change without pitch change (overlap-add of Hann grains
// four steps long at three-quarter overlap; as the read position drifts, a
// second one found by a waveform-similarity search is blended in over as
// long as the drift takes to cover the jump; ahead of an onset the grains
// jump to where the onset comes out on its place in time and follow each
// other unspliced until it has passed), with transport,
// beat loops, tempo glide, beat sync, stems with gains and a vocal roll.
//
// Threads: the main-thread requests take the deck's lock and only write
// request fields; the render thread takes them over at the start of each
// render call with a try-lock (a busy lock leaves them for the next call).
// Render-side state reaches the main thread as single atomic values. The
// `audio…` operations run on the render thread only (the mixer's automatic
// transitions), as do render() and befehleAusfuehren(). The render thread
// never drops the last reference to a track or stems: what it replaces is
// parked and released by the main thread at its next laden, entladen or
// setzeStems.
class SPlayerDeck {
public:
    using Titel = std::shared_ptr<SPlayerTitel>;
    using Stems = std::shared_ptr<SPlayerStems>;

    static constexpr int schritt = 704; // output frames per grain step
    // Similarity search either side of the nominal start: 24 ms, so a splice
    // may jump beyond 32 ms, two periods of a C2 root, where every note of a
    // low held chord is in phase again, and a dense chord whose notes never
    // quite line up finds its closest match; a narrower search flips a note
    // at each splice, which then warbles.
    static constexpr int suchweite = 1056;
    static constexpr double tempoMin = 0.75;
    static constexpr double tempoMax = 1.25;

    SPlayerDeck();
    ~SPlayerDeck();
    SPlayerDeck(const SPlayerDeck&) = delete;
    SPlayerDeck& operator=(const SPlayerDeck&) = delete;

    // --- Main thread: requests (effective at the next render call).
    void laden(Titel titel);
    void entladen();
    void abspielen();
    void pause();
    void umschalten();
    void cue();
    // With aufSchlag and a beat grid the target moves to the nearest beat.
    void springe(double zu, bool aufSchlag = false);
    // A relative jump of beats × period; ignored without a grid.
    void springeSchlaege(double schlaege);
    void setzeTempo(double tempo);
    void setzeTempoSofort(double tempo);
    void synchronisiere(SPlayerDeck& mit, bool mitPhase = true);
    // None ends the loop.
    void setzeSchleife(std::optional<double> schlaege);
    // Stems whose length differs from the track's are ignored; none detaches.
    void setzeStems(Stems stems);
    void setzeStemGain(int stem, float wert);
    void stimmenRoll(bool an, bool halbSchlag);
    // The one setter without the lock: the cue point becomes the position.
    void setzeCue(bool aufSchlag = true);
    void setzePegelAusgleich(bool an) noexcept { pegelAusgleich_.store(an, std::memory_order_relaxed); }
    void setzeTempoGleitrate(double rate) noexcept;

    // --- Main thread: reads (no lock; the track as the main thread sees it).
    bool geladen() const;
    Titel aktuellerTitel() const;
    Stems stemsAnsicht() const;
    bool stemsBereit() const;
    std::array<float, 4> stemGains() const;
    double bpm() const;
    double bpmWirksam() const;
    double schlagLaengeAusgabe() const;
    std::optional<double> schlagPhase() const;
    std::optional<double> schlagPhase(double bei) const;
    std::optional<double> restSchlaege() const;

    // --- Any thread: single values the render thread publishes.
    double position() const noexcept { return position_.load(std::memory_order_relaxed); }
    double positionSekunden() const noexcept;
    bool spielt() const noexcept { return spieltA_.load(std::memory_order_relaxed); }
    bool zuEnde() const noexcept { return zuEndeA_.load(std::memory_order_relaxed); }
    double tempoIst() const noexcept { return tempoIstA_.load(std::memory_order_relaxed); }
    double tempoFaktorZiel() const noexcept { return tempoZielA_.load(std::memory_order_relaxed); }
    std::int64_t schleifenRunden() const noexcept { return rundenA_.load(std::memory_order_relaxed); }
    double schleifenLaenge() const noexcept { return schleifenLaengeA_.load(std::memory_order_relaxed); }
    double cuePosition() const noexcept { return cuePosition_.load(std::memory_order_relaxed); }
    std::int64_t geladeneKennung() const noexcept { return kennungA_.load(std::memory_order_relaxed); }
    bool stimmenRollAktiv() const noexcept { return rollAktivA_.load(std::memory_order_relaxed); }
    bool pegelAusgleich() const noexcept { return pegelAusgleich_.load(std::memory_order_relaxed); }
    double tempoGleitrate() const noexcept { return gleitrate_.load(std::memory_order_relaxed); }

    // --- Render thread only.
    void befehleAusfuehren() noexcept;
    // Writes exactly n frames.
    void render(float* l, float* r, int n) noexcept;
    void audioStart(double position, double tempo) noexcept;
    void audioTempo(double tempo) noexcept;
    void audioTempoGleite(double zu, double dauer) noexcept;
    void audioHalt() noexcept;
    void audioSchleife(double von, double bis) noexcept;
    void audioSchleifeAus() noexcept;
    // The render thread's own track (nullptr without one) and what it derives.
    const SPlayerTitel* audioTitel() const noexcept { return titel_.get(); }
    double audioBpmWirksam() const noexcept;
    double audioSchlagLaengeAusgabe() const noexcept;
    std::optional<double> audioSchlagPhase() const noexcept;

private:
    void fuehreSprungAus() noexcept;
    void kornNeustart() noexcept;
    void veroeffentlichen() noexcept;
    double renderPosition() const noexcept;
    std::int64_t kornStart(std::int64_t ns, bool blenden) noexcept;
    // From the read position q: the next grain's start.
    std::int64_t spleiss(std::int64_t q, std::int64_t ns, std::int64_t lo, std::int64_t hi) noexcept;
    bool fortsetzungSicher(std::int64_t q, std::int64_t k0, std::int64_t k1, double eRef) noexcept;
    std::int64_t sucheZweig(std::int64_t p, double drift, std::int64_t lo, std::int64_t hi,
                            double& korr) noexcept;
    bool einsatzZwischen(std::int64_t von, std::int64_t bis) const noexcept;
    std::optional<std::int64_t> ersterSchlag(std::int64_t von, std::int64_t bis) noexcept;
    std::optional<std::int64_t> amEinsatz(std::int64_t ns, std::int64_t p) noexcept;
    const float* kornQuelle(std::int64_t s, bool kanalRechts) noexcept;
    void baueMischung(std::int64_t s) noexcept;
    void waehleRollSegment(std::int64_t s) noexcept;

    // Request fields, guarded by sperre_.
    SSperre sperre_;
    Titel neuerTitel_;
    bool titelWechsel_ = false;
    std::optional<bool> wunschSpielen_;
    std::optional<double> wunschSprung_;
    std::optional<double> wunschSprungRelativ_;
    std::optional<double> wunschTempo_;
    bool wunschTempoSofort_ = false;
    SPlayerDeck* wunschSync_ = nullptr;
    bool wunschSyncPhase_ = true;
    Titel abgeloest_;
    bool wunschStemsGesetzt_ = false;
    Stems wunschStems_;
    int wunschGainMaske_ = 0;
    std::optional<bool> wunschVRoll_;
    bool wunschVRollHalb_ = false;
    std::array<float, 4> wunschGain_{1, 1, 1, 1};
    Stems stemsAbgeloest_;
    Stems stemsHaupt_;
    Titel titelHaupt_;
    std::optional<double> wunschSchleifeSchlaege_;
    bool wunschSchleifeGesetzt_ = false;

    // Render-side state.
    const int hs_ = schritt;
    const int sw_ = suchweite;
    const double fs_;
    Titel titel_;
    Stems stems_;
    bool vRollAn_ = false;
    bool vRollNeu_ = false;
    bool vRollHalb_ = false;
    std::int64_t vRollAnker_ = 0;
    std::int64_t vRollLen_ = 0;
    bool spielt_ = false;
    bool gewollt_ = false;
    bool zuEnde_ = false;
    double tempoIst_ = 1.0;
    double tempoZiel_ = 1.0;
    std::optional<double> gleitSonder_;
    double hopStart_ = 0;
    double hopF_ = 1.0;
    double naechsteNom_ = 0;
    bool hopBereit_ = false;
    int outIdx_ = 0;
    bool ersterSchritt_ = true;
    std::int64_t letzterStart_ = 0;
    // The blend to a second read path at letzterStart_ + zweig_ (0: none):
    // it runs from the first path's drift zweigVon_ to zweigBis_, where the
    // second one is at the nominal start. kornG_ is the current grain's
    // weight of the second path.
    std::int64_t zweig_ = 0;
    double zweigVon_ = 0;
    double zweigBis_ = 0;
    double zweigG_ = 0;
    double zweigKorr_ = 0;
    double kornG_ = 0;
    // The onset the grains are held on (see amEinsatz).
    std::optional<std::int64_t> anker_;
    bool schleifenSprung_ = false;
    float g_ = 0;
    float gZiel_ = 0;
    std::array<float, 4> gainIst_{1, 1, 1, 1};
    std::array<float, 4> gainZiel_{1, 1, 1, 1};
    float gainSchritt_;
    std::optional<double> offenerSprung_;
    std::optional<double> offenerSprungRel_;
    double schleifeVon_ = 0;
    double schleifeBis_ = 0;
    std::int64_t schleifenRunden_ = 0;
    double schleifenLaenge_ = 0;
    std::int64_t geladeneKennung_ = 0;
    bool stimmenRollAktiv_ = false;
    float rampe_;

    // Buffers, allocated once. The tails hold what the three earlier grains
    // still add to the next three steps.
    std::vector<float> hopL_, hopR_, tailL_, tailR_, fenster_, monoT_, monoM_, mischL_, mischR_;
    std::unique_ptr<SWellenVergleich> vergleich_;
    std::unique_ptr<SSchlagSuche> schlaege_;
    // Splices whose search was known to stay on the continuation (see
    // spleiss); tests turn the shortcut off to compare, and count.
    bool abkuerzen_ = true;
    std::int64_t abgekuerzt_ = 0;
    friend struct SPlayerDeckTestZugang;

    // Published values.
    std::atomic<double> position_{0};
    std::atomic<bool> spieltA_{false};
    std::atomic<bool> gewolltA_{false};
    std::atomic<bool> zuEndeA_{false};
    std::atomic<double> tempoIstA_{1.0};
    std::atomic<double> tempoZielA_{1.0};
    std::atomic<std::int64_t> rundenA_{0};
    std::atomic<double> schleifenLaengeA_{0};
    std::atomic<double> cuePosition_{0};
    std::atomic<std::int64_t> kennungA_{0};
    std::atomic<bool> rollAktivA_{false};
    std::atomic<bool> hatTitelA_{false};
    std::array<std::atomic<float>, 4> gainZielA_{};
    std::atomic<bool> pegelAusgleich_{true};
    std::atomic<double> gleitrate_{0.25};
};
