/*
 * Shares beat data and time stretchers between chains and the mixing desk through process-wide
 * slots, one per channel. Beat entries are published with a sequence counter around atomic fields
 * and stamped with the monotonic clock, which readers use to reject old ones. Stretchers are found
 * by their mark and held without ownership.
 */
#include "main/klang/SMixDienste.h"

#include "main/klang/SEffekt.h"
#include "main/klang/STempoDehner.h"

#include <array>
#include <chrono>

namespace {

// One slot per channel, written by one audio thread, read anywhere: a
// sequence counter tells a reader that caught a half-written entry to retry.
struct Platz {
    std::atomic<unsigned> folge{0};
    std::atomic<double> bpm{0}, sicherheit{0}, seitSchlag{-1}, zeit{-1e9};
};

std::array<Platz, 2>& plaetze() {
    static std::array<Platz, 2> p;
    return p;
}

std::array<std::weak_ptr<SEffekt>, 2>& dehnerPlaetze() {
    static std::array<std::weak_ptr<SEffekt>, 2> d;
    return d;
}

} // namespace

double SMixTaktAblage::jetzt() noexcept {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int SMixTaktAblage::kanal(const std::optional<std::string>& auName) noexcept {
    if (!auName) return -1;
    if (*auName == "mix:spion:A") return 0;
    if (*auName == "mix:spion:B") return 1;
    return -1;
}

void SMixTaktAblage::schreibe(int kanal, double bpm, double sicherheit, double seitSchlag) noexcept {
    if (kanal != 0 && kanal != 1) return;
    Platz& p = plaetze()[static_cast<std::size_t>(kanal)];
    // A plain load and store suffice only because each slot has a single writer. The counter is
    // odd while the fields change: 4 becomes 5, then 6.
    const unsigned f = p.folge.load(std::memory_order_relaxed);
    p.folge.store(f + 1, std::memory_order_relaxed);
    // Keeps the field writes behind the odd count; a reader that sees a new field then also sees
    // that the counter has moved.
    std::atomic_thread_fence(std::memory_order_release);
    p.bpm.store(bpm, std::memory_order_relaxed);
    p.sicherheit.store(sicherheit, std::memory_order_relaxed);
    p.seitSchlag.store(seitSchlag, std::memory_order_relaxed);
    p.zeit.store(jetzt(), std::memory_order_relaxed);
    p.folge.store(f + 2, std::memory_order_release);
}

std::optional<SMixTaktAblage::Eintrag> SMixTaktAblage::lies(int kanal) noexcept {
    if (kanal != 0 && kanal != 1) return std::nullopt;
    const Platz& p = plaetze()[static_cast<std::size_t>(kanal)];
    Eintrag e;
    // Bounded tries: a reader that keeps meeting a writer gets no entry instead of waiting on.
    for (int versuch = 0; versuch < 100; ++versuch) {
        const unsigned vorher = p.folge.load(std::memory_order_acquire);
        if (vorher & 1u) continue;
        e.bpm = p.bpm.load(std::memory_order_relaxed);
        e.sicherheit = p.sicherheit.load(std::memory_order_relaxed);
        e.seitSchlag = p.seitSchlag.load(std::memory_order_relaxed);
        e.zeit = p.zeit.load(std::memory_order_relaxed);
        // Keeps the field reads ahead of the second counter check, which would otherwise prove
        // nothing.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (p.folge.load(std::memory_order_relaxed) == vorher) {
            // A slot never written holds the time -1e9, so it also counts as too old.
            if (jetzt() - e.zeit > 1.5) return std::nullopt;
            return e;
        }
    }
    return std::nullopt;
}

void SMixDehnerRegister::melde(const std::shared_ptr<SEffekt>& effekt) {
    // Only time stretchers are desk stretchers, whatever else carries the mark.
    if (!effekt || !effekt->marke() || !dynamic_cast<const STempoDehner*>(effekt.get())) return;
    const std::string& m = *effekt->marke();
    // A later effect with the same mark replaces the earlier one.
    if (m == "mix:dehner:A") dehnerPlaetze()[0] = effekt;
    if (m == "mix:dehner:B") dehnerPlaetze()[1] = effekt;
}

std::shared_ptr<SEffekt> SMixDehnerRegister::dehner(int kanal) {
    if (kanal != 0 && kanal != 1) return nullptr;
    return dehnerPlaetze()[static_cast<std::size_t>(kanal)].lock();
}

double SMixRekorder::uhr() noexcept {
    return SMixTaktAblage::jetzt();
}
