#pragma once

#include "plattform/tasten/TastenDienst.h"

#include <memory>

// Global hot keys on an X server (also XWayland) through passive key grabs
// on the root window, on a connection of its own. Each combination is
// grabbed with the NumLock and CapsLock variants too, so the locks do not
// disable it. Without a display every registration fails quietly.
// Main thread only.
class XcbTastenDienst final : public TastenDienst {
public:
    // Connects to the display named by $DISPLAY (or the given name).
    explicit XcbTastenDienst(const char* anzeige = nullptr);
    ~XcbTastenDienst() override;

    std::optional<Handle> registrieren(std::uint32_t taste, std::uint32_t modifikatoren,
                                       TastenKennung kennung) override;
    void abmelden(Handle handle) override;
    int ereignisQuelle() const override;
    void verarbeiten() override;
    std::optional<std::uint32_t> tasteVonNativ(std::uint32_t nativ) const override;

    bool verbunden() const;

    // Makes XcbTastenDienst the program's shared service (TastenDienst::gemeinsam).
    static void alsGemeinsamVormerken();

private:
    struct Intern;
    std::unique_ptr<Intern> d_;
};
