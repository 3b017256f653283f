/*
 * Supplies four-lane vector helpers to the included kernel bodies and hands callers a table of
 * function pointers to the build chosen at run time.
 */
#include "main/klangbild/KlangRasterZeilen.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KlangZeilen {
namespace basis {

using V = float __attribute__((vector_size(16)));
using I = int __attribute__((vector_size(16)));

inline V wurzel(V v) {
#if defined(__SSE2__)
    return _mm_sqrt_ps(v);
#else
    for (int i = 0; i < 4; ++i)
        v[i] = __builtin_sqrtf(v[i]);
    return v;
#endif
}

// Both branches return b when either lane is NaN, so the operand order matters.
inline V kleiner(V a, V b) {
#if defined(__SSE2__)
    return _mm_min_ps(a, b);
#else
    return a < b ? a : b;
#endif
}

inline V groesser(V a, V b) {
#if defined(__SSE2__)
    return _mm_max_ps(a, b);
#else
    return a > b ? a : b;
#endif
}

#include "main/klangbild/KlangRasterZeilen.inc"

} // namespace basis

#if defined(KLANGBILD_AVX2)
namespace avx2 {
const Kerne& kerne();
}
#endif

const Kerne& kerne() {
    // Before :: only namespaces and types are looked up, so the variable may share the namespace's
    // name.
    static const Kerne basis{basis::grundZeile, basis::breitZeile,  basis::mischeZeilen,
                             basis::deckeZeile, basis::radialZeile, basis::matrixZeile};
#if defined(KLANGBILD_AVX2)
    // Queried once, on the first call.
    static const bool mitAvx2 = __builtin_cpu_supports("avx2");
    if (mitAvx2) return avx2::kerne();
#endif
    return basis;
}

} // namespace KlangZeilen
