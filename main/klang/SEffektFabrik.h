#pragma once

#include "main/einstellungen/SEffektArt.h"

#include <functional>
#include <memory>

class SEffekt;
struct SEffektEinstellung;

// Turns an effect kind or entry into its effect object. Main thread only:
// the objects allocate their buffers when they are made.
struct SEffektFabrik {
    using AudioUnitHaken = std::function<std::shared_ptr<SEffekt>(const SEffektEinstellung&, float fs)>;

    // Set once at start-up by the plug-in host; makes the objects of
    // `audioUnit` entries. Without it such entries pass the sound unchanged.
    static inline AudioUnitHaken audioUnitFabrik;

    // A new effect of the kind's class; never null.
    static std::shared_ptr<SEffekt> neu(SEffektArt art, float fs);
    // As above; `audioUnit` entries go through the hook when it is set.
    static std::shared_ptr<SEffekt> neu(const SEffektEinstellung& eintrag, float fs);
};
