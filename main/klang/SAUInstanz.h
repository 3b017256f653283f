#pragma once

#include "main/einstellungen/SUUID.h"
#include "main/klang/SRueckweg.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class SPluginInstanz;
struct SPluginRegler;

// One loaded plug-in for one effect entry in one chain (or one editor
// window). Made by SAUVerwaltung; the chain's slot owns it through a
// shared_ptr, the registry only watches it.
//
// Threads: everything but rendere belongs to the main thread. rendere runs
// on the owning chain's audio thread and never waits: it runs the plug-in it
// has. zustand reads the state while the plug-in may be running (a save may
// run alongside the audio, as LV2 allows). ladeZustand restores into a
// second instance made for it and posts that; rendere takes it at the start
// of its next block, cross-fades from the old one over that block and hands
// the old one back, to be destroyed on the main thread. Only without a
// second instance does the plug-in sit out (dry blocks) while it restores.
// freigeben shuts the audio side out, waiting for at most the block in
// progress, and then destroys the plug-ins.
class SAUInstanz {
public:
    // Makes a fresh instance of the same plug-in; none when it cannot.
    using Zweite = std::function<std::unique_ptr<SPluginInstanz>()>;

    SAUInstanz(SUUID eintrag, std::string kennung, std::string name, float fs,
               std::unique_ptr<SPluginInstanz> plugin, std::optional<std::string> fehler, Zweite zweite = {});
    ~SAUInstanz();
    SAUInstanz(const SAUInstanz&) = delete;
    SAUInstanz& operator=(const SAUInstanz&) = delete;

    const SUUID& eintrag() const noexcept { return eintrag_; }
    const std::string& kennung() const noexcept { return kennung_; }
    const std::string& name() const noexcept { return name_; }
    float fs() const noexcept { return fs_; }
    // Why loading failed; none while the plug-in runs (or after it was released).
    const std::optional<std::string>& fehler() const noexcept { return fehler_; }
    // The plug-in is loaded and not released.
    bool bereit() const noexcept { return bereit_.load(std::memory_order_acquire); }

    // Audio thread: renders n frames from the dry copies into l and r. False
    // when it did not (busy, not loaded, released, or the plug-in failed);
    // l and r are then undefined and the caller puts the dry block back.
    bool rendere(const float* trockenL, const float* trockenR, float* l, float* r, int n) noexcept;

    // The plug-in's controls (empty when not loaded or released) and their
    // values; a new value reaches the next block.
    const std::vector<SPluginRegler>& regler() const noexcept;
    float wert(int regler) const noexcept;
    void setzeWert(int regler, float wert) noexcept;

    // The full state, or none (not loaded, or the plug-in cannot write it).
    std::optional<std::vector<std::uint8_t>> zustand();
    // Restores a saved state; false (and nothing changed) when it does not
    // apply. The audio side takes it at its next block.
    bool ladeZustand(std::span<const std::uint8_t> bytes);

    // Saves the state now and hands it to zustandGeaendert (nothing when
    // there is no state).
    void zustandSichern();
    std::function<void(SAUInstanz&, const std::vector<std::uint8_t>&)> zustandGeaendert;

    // Releases the plug-in; afterwards rendere passes and the state is none.
    void freigeben();

private:
    void aufraeumen() noexcept;
    void ruhen(bool an) noexcept;

    SUUID eintrag_;
    std::string kennung_;
    std::string name_;
    float fs_;
    Zweite zweite_;
    std::vector<SPluginRegler> regler_; // a copy, the same for every instance of the plug-in
    int maxBlock_ = 0;
    SPluginInstanz* haupt_ = nullptr; // main side: the newest instance
    // Owned through these: the one the audio side runs, one posted and not
    // yet taken, those given back. Between two main-side calls the audio side
    // gives back at most two.
    std::atomic<SPluginInstanz*> laufend_{nullptr};
    std::atomic<SPluginInstanz*> neu_{nullptr};
    SRueckweg<SPluginInstanz, 4> rueckweg_;
    std::atomic<bool> laeuft_{false};      // the audio side is inside rendere
    std::atomic<bool> gesperrt_{false};    // the audio side must leave the plug-in alone
    std::unique_ptr<float[]> altL_, altR_; // the old instance's output during a cross-fade
    bool gespielt_ = false;                // audio side: a block came from the plug-in
    std::atomic<bool> bereit_{false};
    std::optional<std::string> fehler_;
};
