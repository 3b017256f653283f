/*
 * Keeps bindings in memory and plays key events into the receiver path of TastenDienst.
 * Registering, marking as taken and sending all cut the mask to the four stored modifier bits
 * first, so the three compare like with like. A sent key goes through sende() to melde() when its
 * combination is registered.
 */
#include "plattform/tasten/FakeTastenDienst.h"

#include "plattform/tasten/MacTasten.h"

#include <algorithm>

std::optional<TastenDienst::Handle>
FakeTastenDienst::registrieren(std::uint32_t taste, std::uint32_t modifikatoren, TastenKennung kennung) {
    modifikatoren &= MacTasten::alle;
    if (fremd_.count({taste, modifikatoren})) return std::nullopt;
    for (const auto& r : registrierungen_)
        if (r.taste == taste && r.modifikatoren == modifikatoren) return std::nullopt;
    // A refused call returns before this point and uses up no handle.
    registrierungen_.push_back({naechster_, taste, modifikatoren, kennung});
    return naechster_++;
}

void FakeTastenDienst::abmelden(Handle handle) {
    std::erase_if(registrierungen_, [handle](const Registrierung& r) { return r.handle == handle; });
}

void FakeTastenDienst::belege(std::uint32_t taste, std::uint32_t modifikatoren) {
    fremd_.insert({taste, modifikatoren & MacTasten::alle});
}

bool FakeTastenDienst::druecke(std::uint32_t taste, std::uint32_t modifikatoren) {
    return sende(taste, modifikatoren, true);
}

bool FakeTastenDienst::loslassen(std::uint32_t taste, std::uint32_t modifikatoren) {
    return sende(taste, modifikatoren, false);
}

bool FakeTastenDienst::sende(std::uint32_t taste, std::uint32_t modifikatoren, bool gedrueckt) {
    modifikatoren &= MacTasten::alle;
    auto it = std::find_if(registrierungen_.begin(), registrierungen_.end(), [&](const Registrierung& r) {
        return r.taste == taste && r.modifikatoren == modifikatoren;
    });
    if (it == registrierungen_.end()) return false;
    // The event copies kennung before the receiver runs, so a receiver may change
    // registrierungen_.
    melde({it->kennung, gedrueckt});
    return true;
}
