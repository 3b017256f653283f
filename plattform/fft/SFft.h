#pragma once

#include <complex>
#include <cstddef>

// Real FFT of one fixed length on FFTW3 (single precision).
//
// Threads: the constructor and destructor make and free the plans and the
// aligned buffers; call them off the audio thread. vorwaerts/rueckwaerts only
// execute the ready plans on the object's own buffers: no allocation, no lock,
// so an audio thread may call them (one object belongs to one thread).
//
// Scaling is FFTW's: the forward transform is the plain DFT, the inverse is
// unnormalised, so rueckwaerts(vorwaerts(x)) = n * x.
class SFft {
public:
    // n >= 2 and even. Plans are made with FFTW_ESTIMATE so that set-up stays
    // quick and never touches the input buffers.
    explicit SFft(int n);
    ~SFft();
    SFft(const SFft&) = delete;
    SFft& operator=(const SFft&) = delete;

    int laenge() const noexcept { return n_; }
    int bins() const noexcept { return n_ / 2 + 1; }

    // The time buffer (n floats) and the spectrum (n/2 + 1 bins, DC first,
    // Nyquist last). Fill one, run the transform, read the other.
    float* zeit() noexcept { return zeit_; }
    std::complex<float>* spektrum() noexcept { return spektrum_; }

    // zeit() -> spektrum(). zeit() is left unchanged.
    void vorwaerts() noexcept;
    // spektrum() -> zeit(). spektrum() is overwritten (FFTW's c2r destroys it).
    void rueckwaerts() noexcept;

private:
    int n_;
    float* zeit_ = nullptr;
    std::complex<float>* spektrum_ = nullptr;
    void* planVor_ = nullptr;
    void* planRueck_ = nullptr;
};
