#pragma once

#include "plattform/tasten/TastenDienst.h"

#include <set>
#include <utility>
#include <vector>

// Simulated hot keys for tests and the showcase mode: registrations are
// kept in a list, presses are injected. Refuses a combination that is
// registered already or that was marked as taken by another program.
class FakeTastenDienst final : public TastenDienst {
public:
    struct Registrierung {
        Handle handle;
        std::uint32_t taste;
        std::uint32_t modifikatoren;
        TastenKennung kennung;
    };

    std::optional<Handle> registrieren(std::uint32_t taste, std::uint32_t modifikatoren,
                                       TastenKennung kennung) override;
    void abmelden(Handle handle) override;
    int ereignisQuelle() const override { return -1; }
    void verarbeiten() override {}
    std::optional<std::uint32_t> tasteVonNativ(std::uint32_t) const override { return std::nullopt; }

    // Another program holds this combination: registering it fails.
    void belege(std::uint32_t taste, std::uint32_t modifikatoren);

    // A press or release of the combination, delivered like a real one when
    // it is registered. Returns whether a registration matched.
    bool druecke(std::uint32_t taste, std::uint32_t modifikatoren);
    bool loslassen(std::uint32_t taste, std::uint32_t modifikatoren);

    const std::vector<Registrierung>& registrierungen() const { return registrierungen_; }

private:
    bool sende(std::uint32_t taste, std::uint32_t modifikatoren, bool gedrueckt);

    std::vector<Registrierung> registrierungen_;
    std::set<std::pair<std::uint32_t, std::uint32_t>> fremd_;
    Handle naechster_ = 1;
};
