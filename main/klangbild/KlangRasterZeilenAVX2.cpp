// The kernels for processors with AVX2; built with -mavx2 on x86-64 only.
#if defined(__AVX2__)
#include "main/klangbild/KlangRasterZeilen.h"

#include <immintrin.h>

namespace KlangZeilen::avx2 {

using V = float __attribute__((vector_size(32)));
using I = int __attribute__((vector_size(32)));

inline V wurzel(V v) {
    return _mm256_sqrt_ps(v);
}

inline V kleiner(V a, V b) {
    return _mm256_min_ps(a, b);
}

inline V groesser(V a, V b) {
    return _mm256_max_ps(a, b);
}

#include "main/klangbild/KlangRasterZeilen.inc"

const Kerne& kerne() {
    static const Kerne k{grundZeile, breitZeile, mischeZeilen, deckeZeile, radialZeile, matrixZeile};
    return k;
}

} // namespace KlangZeilen::avx2
#endif
