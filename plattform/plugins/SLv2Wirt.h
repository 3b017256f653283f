#pragma once

#include "plattform/plugins/SPluginWirt.h"

#include <memory>
#include <optional>
#include <thread>

// The plug-in host on LV2 through lilv: discovers the installed LV2 effect
// plug-ins once at construction (LV2_PATH, else the usual folders) and runs
// them in process. Mono plug-ins run as two copies, one per channel.
//
// Threads: construction, katalog, modul, erzeuge and the destruction of the
// host and of its instances belong to the main thread; the world they share
// is guarded by one lock (lilv is not thread-safe), which the audio side
// never takes. Instances keep the world alive as long as they exist.
class SLv2Wirt : public SPluginWirt {
public:
    // vorlesen: reads the catalogue ahead on a thread of its own, so that the
    // first katalog() does not stall the main thread.
    explicit SLv2Wirt(bool vorlesen = false);
    ~SLv2Wirt() override;
    SLv2Wirt(const SLv2Wirt&) = delete;
    SLv2Wirt& operator=(const SLv2Wirt&) = delete;

    // Read once (reading every plug-in's description takes seconds), then kept.
    std::vector<SPluginModul> katalog() override;
    std::optional<SPluginModul> modul(const std::string& kennung) override;
    Ergebnis erzeuge(const std::string& kennung, float fs, int maxBlock) override;

    struct Welt;

private:
    std::shared_ptr<Welt> welt_;
    std::thread vorleser_;
};
