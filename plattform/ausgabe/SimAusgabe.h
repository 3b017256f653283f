#pragma once

#include "plattform/ausgabe/AudioAusgabe.h"

#include <optional>
#include <string>

// The simulated output: nothing plays by itself; the owner renders offline
// by pulling blocks with rechnen(), on its own thread. Tests script a start
// failure.
class SimAusgabe final : public AudioAusgabe {
public:
    bool oeffnen(const std::optional<std::string>& geraet, Quelle& quelle, const Format& format,
                 std::string* fehler = nullptr) override;
    void stoppen() override;
    bool laeuft() const override { return quelle_ != nullptr; }

    // Pulls n frames from the source into l and r, in blocks of at most
    // the format's maxBlock. False (and nothing written) while not open.
    bool rechnen(float* l, float* r, int n);

    // The next openings fail with this reason (none: they succeed again).
    void setzeStartFehler(std::optional<std::string> grund) { startFehler_ = std::move(grund); }
    const std::optional<std::string>& geraet() const { return geraet_; }
    const Format& format() const { return format_; }
    int oeffnungen() const { return oeffnungen_; }

private:
    Quelle* quelle_ = nullptr;
    Format format_;
    std::optional<std::string> geraet_;
    std::optional<std::string> startFehler_;
    int oeffnungen_ = 0;
};
