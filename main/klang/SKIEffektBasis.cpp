#include "main/klang/SKIEffektBasis.h"

#include "main/klang/SMitteMaschine.h"

SKIEffektBasis::SKIEffektBasis(float fs, std::unique_ptr<SEffekt> klassisch) noexcept
    : SEffekt(fs), klassisch_(std::move(klassisch)) {}

void SKIEffektBasis::setze(std::span<const float> werte) noexcept {
    SEffekt::setze(werte);
    if (klassisch_) klassisch_->setze(werte);
}

void SKIEffektBasis::prozess(float* l, float* r, int n) noexcept {
    // No stems reach the chain yet: every block takes the fallback.
    if (klassisch_) klassisch_->prozess(l, r, n);
}

SKIKaraoke::SKIKaraoke(float fs) : SKIEffektBasis(fs, std::make_unique<SKaraoke>(fs)) {}
SKINurStimme::SKINurStimme(float fs) : SKIEffektBasis(fs, std::make_unique<SNurStimme>(fs)) {}
SKIBeatPause::SKIBeatPause(float fs) : SKIEffektBasis(fs, nullptr) {}
SKINurSchlagzeug::SKINurSchlagzeug(float fs) : SKIEffektBasis(fs, nullptr) {}
SKIStimmenHall::SKIStimmenHall(float fs) : SKIEffektBasis(fs, std::make_unique<SStimmenHall>(fs)) {}
