#pragma once

#include "main/einstellungen/SUUID.h"
#include "main/klang/SSperre.h"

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
// on the owning chain's audio thread and takes the lock only with try_lock;
// the main side holds it while it reads or restores the state and while it
// releases the plug-in, so the plug-in never runs during those.
class SAUInstanz {
public:
    SAUInstanz(SUUID eintrag, std::string kennung, std::string name, float fs,
               std::unique_ptr<SPluginInstanz> plugin, std::optional<std::string> fehler);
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
    // Restores a saved state; false (and nothing changed) when it does not apply.
    bool ladeZustand(std::span<const std::uint8_t> bytes);

    // Saves the state now and hands it to zustandGeaendert (nothing when
    // there is no state).
    void zustandSichern();
    std::function<void(SAUInstanz&, const std::vector<std::uint8_t>&)> zustandGeaendert;

    // Releases the plug-in; afterwards rendere passes and the state is none.
    void freigeben();

private:
    SUUID eintrag_;
    std::string kennung_;
    std::string name_;
    float fs_;
    SSperre sperre_;
    std::unique_ptr<SPluginInstanz> plugin_;
    std::atomic<bool> bereit_{false};
    std::optional<std::string> fehler_;
};
