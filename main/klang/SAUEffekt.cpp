/*
 * Runs a plug-in over a stereo block in place, copying the input aside first because a failed
 * render may leave l and r undefined.
 */
#include "main/klang/SAUEffekt.h"

#include "main/klang/SAUInstanz.h"
#include "main/klang/SoundKette.h"

#include <cmath>
#include <cstring>

SAUEffekt::SAUEffekt(float fs, std::shared_ptr<SAUInstanz> instanz)
    : SEffekt(fs), instanz_(std::move(instanz)), inL_(new float[SoundKette::maxBloecke]()),
      inR_(new float[SoundKette::maxBloecke]()) {}

SAUEffekt::~SAUEffekt() = default;

void SAUEffekt::prozess(float* l, float* r, int n) noexcept {
    // The copies hold maxBloecke floats per channel, so a larger n would overrun them.
    if (n < 1 || n > SoundKette::maxBloecke || !instanz_) return;
    const auto bytes = static_cast<std::size_t>(n) * sizeof(float);
    std::memcpy(inL_.get(), l, bytes);
    std::memcpy(inR_.get(), r, bytes);
    if (!instanz_->rendere(inL_.get(), inR_.get(), l, r, n)) {
        std::memcpy(l, inL_.get(), bytes);
        std::memcpy(r, inR_.get(), bytes);
        return;
    }
    // A NaN only in l[5] restores r[5] too, keeping both channels of a frame from one source.
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(l[i]) || !std::isfinite(r[i])) {
            l[i] = inL_[static_cast<std::size_t>(i)];
            r[i] = inR_[static_cast<std::size_t>(i)];
        }
    }
}
