#include "main/klang/SAUInstanz.h"

#include "plattform/plugins/SPluginWirt.h"

#include <mutex>
#include <thread>

SAUInstanz::SAUInstanz(SUUID eintrag, std::string kennung, std::string name, float fs,
                       std::unique_ptr<SPluginInstanz> plugin, std::optional<std::string> fehler)
    : eintrag_(eintrag), kennung_(std::move(kennung)), name_(std::move(name)), fs_(fs),
      plugin_(std::move(plugin)),
      fehler_(plugin_ ? std::nullopt
                      : std::optional<std::string>(fehler.value_or("Modul konnte nicht geladen werden"))) {
    bereit_.store(plugin_ != nullptr, std::memory_order_release);
}

SAUInstanz::~SAUInstanz() {
    freigeben();
}

bool SAUInstanz::rendere(const float* trockenL, const float* trockenR, float* l, float* r, int n) noexcept {
    if (!sperre_.try_lock()) return false;
    bool ok = false;
    if (plugin_ && n >= 1 && n <= plugin_->maxBlock()) ok = plugin_->prozess(trockenL, trockenR, l, r, n);
    sperre_.unlock();
    return ok;
}

const std::vector<SPluginRegler>& SAUInstanz::regler() const noexcept {
    static const std::vector<SPluginRegler> keine;
    // plugin_ changes only on the main thread, where this is called.
    return plugin_ ? plugin_->regler() : keine;
}

float SAUInstanz::wert(int regler) const noexcept {
    return plugin_ ? plugin_->wert(regler) : 0.0f;
}

void SAUInstanz::setzeWert(int regler, float wert) noexcept {
    if (plugin_) plugin_->setzeWert(regler, wert);
}

std::optional<std::vector<std::uint8_t>> SAUInstanz::zustand() {
    std::lock_guard g(sperre_);
    if (!plugin_) return std::nullopt;
    return plugin_->zustand();
}

bool SAUInstanz::ladeZustand(std::span<const std::uint8_t> bytes) {
    std::lock_guard g(sperre_);
    return plugin_ && plugin_->ladeZustand(bytes);
}

void SAUInstanz::zustandSichern() {
    auto bytes = zustand();
    if (bytes && zustandGeaendert) zustandGeaendert(*this, *bytes);
}

void SAUInstanz::freigeben() {
    std::unique_ptr<SPluginInstanz> weg;
    {
        std::lock_guard g(sperre_);
        bereit_.store(false, std::memory_order_release);
        weg = std::move(plugin_);
    }
    // The plug-in is destroyed outside the lock: the audio side sees no
    // plug-in any more and passes its blocks dry.
}
