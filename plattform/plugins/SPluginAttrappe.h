#pragma once

#include "plattform/plugins/SPluginWirt.h"

#include <atomic>
#include <memory>
#include <set>

// An in-process fake host for tests. Its main plug-in is a stereo amplifier
// with the controls "verstaerkung" (0...4, default 1) and "umkehren" (switch:
// inverts the sign); its state is a short text of the control values. Tests
// make it fail on purpose through the shared Verhalten.
class SPluginAttrappe : public SPluginWirt {
public:
    static constexpr const char* verstaerker = "urn:kalvero:attrappe:verstaerker";
    // Listed in the catalogue, but every instantiation fails.
    static constexpr const char* kaputt = "urn:kalvero:attrappe:kaputt";
    // Pass the sound through; one has 30 controls "r0"..."r29" (0...1), the other none.
    static constexpr const char* dreissigRegler = "urn:kalvero:attrappe:dreissig";
    static constexpr const char* ohneRegler = "urn:kalvero:attrappe:ohne";

    // Shared by the host and all its instances; any thread.
    struct Verhalten {
        std::atomic<int> nanFrame{-1};             // this frame of the left output becomes NaN
        std::atomic<bool> prozessScheitert{false}; // prozess reports failure
        std::atomic<bool> zustandScheitert{false}; // zustand gives none
        std::atomic<int> prozessAufrufe{0};
        std::atomic<int> erzeugt{0};
        std::atomic<int> lebend{0};
        std::atomic<bool> ueberlappt{false}; // prozess ran while another call was busy on the same instance
    };

    SPluginAttrappe();

    std::vector<SPluginModul> katalog() override { return module; }
    std::optional<SPluginModul> modul(const std::string& kennung) override {
        for (const auto& m : module)
            if (m.kennung == kennung) return m;
        return std::nullopt;
    }
    Ergebnis erzeuge(const std::string& kennung, float fs, int maxBlock) override;

    std::vector<SPluginModul> module;
    std::shared_ptr<Verhalten> verhalten = std::make_shared<Verhalten>();
};
