#pragma once

#include <cstring>

// Four samples in one register through the compiler's vector extension,
// loaded and stored from any address (the chain's buffers are not aligned).
namespace vier {

using V4 = float __attribute__((vector_size(16)));
using I4 = int __attribute__((vector_size(16)));

inline V4 lade(const float* p) noexcept {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void lege(float* p, V4 v) noexcept {
    std::memcpy(p, &v, sizeof v);
}

} // namespace vier
