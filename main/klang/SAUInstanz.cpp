#include "main/klang/SAUInstanz.h"

#include "plattform/plugins/SPluginWirt.h"

#include <algorithm>
#include <thread>

SAUInstanz::SAUInstanz(SUUID eintrag, std::string kennung, std::string name, float fs,
                       std::unique_ptr<SPluginInstanz> plugin, std::optional<std::string> fehler,
                       Zweite zweite)
    : eintrag_(eintrag), kennung_(std::move(kennung)), name_(std::move(name)), fs_(fs),
      zweite_(std::move(zweite)),
      fehler_(plugin ? std::nullopt
                     : std::optional<std::string>(fehler.value_or("Modul konnte nicht geladen werden"))) {
    if (plugin) {
        regler_ = plugin->regler();
        maxBlock_ = plugin->maxBlock();
        altL_.reset(new float[static_cast<std::size_t>(std::max(maxBlock_, 1))]());
        altR_.reset(new float[static_cast<std::size_t>(std::max(maxBlock_, 1))]());
    }
    haupt_ = plugin.release();
    laufend_.store(haupt_, std::memory_order_release);
    bereit_.store(haupt_ != nullptr, std::memory_order_release);
}

SAUInstanz::~SAUInstanz() {
    freigeben();
}

bool SAUInstanz::rendere(const float* trockenL, const float* trockenR, float* l, float* r, int n) noexcept {
    // Announce, then look: the main side sets gesperrt_ and then waits for
    // laeuft_, so one of the two always sees the other.
    laeuft_.store(true, std::memory_order_seq_cst);
    if (gesperrt_.load(std::memory_order_seq_cst)) {
        laeuft_.store(false, std::memory_order_release);
        return false;
    }
    SPluginInstanz* p = laufend_.load(std::memory_order_relaxed);
    SPluginInstanz* alt = nullptr;
    if (neu_.load(std::memory_order_relaxed) != nullptr && !rueckweg_.voll()) {
        if (SPluginInstanz* neu = neu_.exchange(nullptr, std::memory_order_acq_rel)) {
            alt = p;
            p = neu;
            laufend_.store(neu, std::memory_order_relaxed);
        }
    }
    bool ok = false;
    if (p && n >= 1 && n <= p->maxBlock()) ok = p->prozess(trockenL, trockenR, l, r, n);
    if (alt) {
        // The restored instance starts without the old one's history (say a
        // reverb's tail): over this block the sound moves from the old to it,
        // unless the old one has not sounded yet.
        if (ok && gespielt_ && n <= maxBlock_ &&
            alt->prozess(trockenL, trockenR, altL_.get(), altR_.get(), n)) {
            for (int i = 0; i < n; ++i) {
                const float t = static_cast<float>(i + 1) / static_cast<float>(n);
                const auto j = static_cast<std::size_t>(i);
                l[i] = altL_[j] + (l[i] - altL_[j]) * t;
                r[i] = altR_[j] + (r[i] - altR_[j]) * t;
            }
        }
        rueckweg_.gib(alt);
    }
    gespielt_ = gespielt_ || ok;
    laeuft_.store(false, std::memory_order_release);
    return ok;
}

void SAUInstanz::aufraeumen() noexcept {
    while (SPluginInstanz* p = rueckweg_.nimm())
        delete p;
}

void SAUInstanz::ruhen(bool an) noexcept {
    if (!an) {
        gesperrt_.store(false, std::memory_order_release);
        return;
    }
    gesperrt_.store(true, std::memory_order_seq_cst);
    // At most the block in progress.
    while (laeuft_.load(std::memory_order_seq_cst))
        std::this_thread::yield();
}

const std::vector<SPluginRegler>& SAUInstanz::regler() const noexcept {
    return regler_;
}

float SAUInstanz::wert(int regler) const noexcept {
    return haupt_ ? haupt_->wert(regler) : 0.0f;
}

void SAUInstanz::setzeWert(int regler, float wert) noexcept {
    if (haupt_) haupt_->setzeWert(regler, wert);
}

std::optional<std::vector<std::uint8_t>> SAUInstanz::zustand() {
    aufraeumen();
    if (!haupt_) return std::nullopt;
    return haupt_->zustand();
}

bool SAUInstanz::ladeZustand(std::span<const std::uint8_t> bytes) {
    aufraeumen();
    if (!haupt_) return false;
    if (zweite_) {
        if (std::unique_ptr<SPluginInstanz> neu = zweite_()) {
            if (!neu->ladeZustand(bytes)) return false;
            haupt_ = neu.release();
            // An instance still in the mailbox was never run: it goes now.
            delete neu_.exchange(haupt_, std::memory_order_acq_rel);
            return true;
        }
    }
    // No second instance: the plug-in sits out while it restores.
    ruhen(true);
    SPluginInstanz* p = laufend_.load(std::memory_order_relaxed);
    bool ok = false;
    if (SPluginInstanz* wartend = neu_.exchange(nullptr, std::memory_order_acquire)) {
        delete p;
        p = wartend;
        laufend_.store(p, std::memory_order_relaxed);
    }
    if (p) ok = p->ladeZustand(bytes);
    haupt_ = p;
    ruhen(false);
    return ok;
}

void SAUInstanz::zustandSichern() {
    auto bytes = zustand();
    if (bytes && zustandGeaendert) zustandGeaendert(*this, *bytes);
}

void SAUInstanz::freigeben() {
    ruhen(true);
    // The audio side is shut out for good: everything left is ours.
    bereit_.store(false, std::memory_order_release);
    aufraeumen();
    delete neu_.exchange(nullptr, std::memory_order_acquire);
    delete laufend_.exchange(nullptr, std::memory_order_acquire);
    haupt_ = nullptr;
    regler_.clear();
}
