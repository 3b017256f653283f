#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

// Flushes denormal numbers to zero on this thread while in scope (the
// audio side of a chain). Feedback paths carry their own offsets as well;
// this catches decaying filter states and envelopes.
class SKeineDenormalen {
public:
    SKeineDenormalen() noexcept {
#if defined(__SSE__) || defined(__x86_64__)
        alt_ = _mm_getcsr();
        _mm_setcsr(alt_ | 0x8040u); // flush-to-zero and denormals-are-zero
#elif defined(__aarch64__)
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(alt_));
        __asm__ __volatile__("msr fpcr, %0" : : "r"(alt_ | (1ull << 24)));
#endif
    }
    ~SKeineDenormalen() {
#if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr(alt_);
#elif defined(__aarch64__)
        __asm__ __volatile__("msr fpcr, %0" : : "r"(alt_));
#endif
    }
    SKeineDenormalen(const SKeineDenormalen&) = delete;
    SKeineDenormalen& operator=(const SKeineDenormalen&) = delete;

private:
#if defined(__aarch64__)
    unsigned long long alt_ = 0;
#else
    unsigned alt_ = 0;
#endif
};
