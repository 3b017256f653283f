#pragma once

#include "main/klang/SEffekt.h"

#include <memory>

class SAUInstanz;

// The effect object of an `audioUnit` entry: runs the entry's plug-in on the
// chain's block, in place. Whenever the plug-in cannot deliver a usable block
// (none, failed, released, busy, an error, non-finite samples) the block stays
// as it came in, so a plug-in never silences or breaks a program's sound.
//
// Threads: made and destroyed on the main thread; prozess on the chain's
// audio thread (see SEffekt).
class SAUEffekt : public SEffekt {
public:
    SAUEffekt(float fs, std::shared_ptr<SAUInstanz> instanz);
    ~SAUEffekt() override;

    void prozess(float* l, float* r, int n) noexcept override;

    // None when the entry's plug-in is not installed or has no identifier.
    const std::shared_ptr<SAUInstanz>& instanz() const noexcept { return instanz_; }

private:
    std::shared_ptr<SAUInstanz> instanz_;
    std::unique_ptr<float[]> inL_;
    std::unique_ptr<float[]> inR_;
};
