#include "main/ki/SPlayerStems.h"

#include <algorithm>
#include <cmath>
#include <vector>

SPlayerStems::SPlayerStems(std::int64_t frames)
    : frames_(frames < 0 ? 0 : frames), strich_(frames_ + 2 * rand),
      basis_(new float[static_cast<std::size_t>(8 * strich_)]()) {}

double SPlayerStems::rekonstruktionDB(const SStemTitel& titel) const {
    if (frames_ < 1 || titel.frames != frames_ || !titel.l || !titel.r) return 0.0;
    constexpr std::int64_t block = 65536;
    std::vector<float> kratz(block);
    double fehler = 0.0, signal = 0.0;
    for (int k = 0; k < 2; ++k) {
        const float* spur = k == 0 ? titel.l : titel.r;
        const float* s0 = zeiger(0, k);
        const float* s1 = zeiger(1, k);
        const float* s2 = zeiger(2, k);
        const float* s3 = zeiger(3, k);
        for (std::int64_t a = 0; a < frames_; a += block) {
            const std::int64_t n = std::min(block, frames_ - a);
            float eBlock = 0.0f, sBlock = 0.0f;
            for (std::int64_t i = 0; i < n; ++i) {
                const std::int64_t j = a + i;
                kratz[i] = s0[j] + s1[j] + s2[j] + s3[j] - spur[j];
                eBlock += kratz[i] * kratz[i];
                sBlock += spur[j] * spur[j];
            }
            fehler += eBlock;
            signal += sBlock;
        }
    }
    return 10.0 * std::log10((fehler + 1e-30) / (signal + 1e-30));
}
