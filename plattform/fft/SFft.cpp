/*
 * Runs a real transform and its inverse between two buffers owned by the object, with two plans
 * bound to those buffers at construction. Constructor and destructor share one process-wide lock
 * for their planner work, while the transforms take none.
 */
#include "plattform/fft/SFft.h"

#include <fftw3.h>

#include <mutex>
#include <new>
#include <stdexcept>

namespace {
// FFTW's planner is not thread-safe; only the execute calls are.
std::mutex& planerSperre() {
    static std::mutex m;
    return m;
}
} // namespace

SFft::SFft(int n) : n_(n) {
    if (n < 2 || n % 2 != 0) throw std::invalid_argument("SFft: Länge muss gerade und mindestens 2 sein");
    std::lock_guard<std::mutex> sperre(planerSperre());
    zeit_ = fftwf_alloc_real(static_cast<size_t>(n));
    // Real input has only n / 2 + 1 distinct bins, as the rest mirror them: n = 8 needs 5.
    auto* s = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    // The destructor does not run when a constructor throws, so each failure path frees by hand
    // what exists so far; fftwf_free accepts null.
    if (!zeit_ || !s) {
        fftwf_free(zeit_);
        fftwf_free(s);
        throw std::bad_alloc();
    }
    // fftwf_complex is layout-compatible with std::complex<float>.
    spektrum_ = reinterpret_cast<std::complex<float>*>(s);
    planVor_ = fftwf_plan_dft_r2c_1d(n, zeit_, s, FFTW_ESTIMATE);
    planRueck_ = fftwf_plan_dft_c2r_1d(n, s, zeit_, FFTW_ESTIMATE);
    if (!planVor_ || !planRueck_) {
        if (planVor_) fftwf_destroy_plan(static_cast<fftwf_plan>(planVor_));
        if (planRueck_) fftwf_destroy_plan(static_cast<fftwf_plan>(planRueck_));
        fftwf_free(zeit_);
        fftwf_free(s);
        throw std::bad_alloc();
    }
    for (int i = 0; i < n; ++i)
        zeit_[i] = 0.0f;
    for (int k = 0; k < n / 2 + 1; ++k)
        spektrum_[k] = {};
}

SFft::~SFft() {
    std::lock_guard<std::mutex> sperre(planerSperre());
    fftwf_destroy_plan(static_cast<fftwf_plan>(planVor_));
    fftwf_destroy_plan(static_cast<fftwf_plan>(planRueck_));
    fftwf_free(zeit_);
    fftwf_free(reinterpret_cast<fftwf_complex*>(spektrum_));
}

void SFft::vorwaerts() noexcept {
    fftwf_execute(static_cast<fftwf_plan>(planVor_));
}

void SFft::rueckwaerts() noexcept {
    fftwf_execute(static_cast<fftwf_plan>(planRueck_));
}
