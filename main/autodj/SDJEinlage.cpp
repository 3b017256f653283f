#include "main/autodj/SDJEinlage.h"

#include "main/djpult/SDJPegel.h"

#include <algorithm>
#include <cmath>

float SDJEinlage::ziel(float musik, float duck, float vordergrund, float minimum) {
    const float m = std::isfinite(musik) ? musik : 0.0f;
    return std::min(std::max(vordergrund * duck * m, minimum), decke);
}

SDJStereo SDJEinlage::vorbereiten(const std::vector<float>& links, const std::vector<float>& rechts,
                                  float musik, float duck, float vordergrund, float minimum) {
    return SDJPegel::laut(links, rechts, ziel(musik, duck, vordergrund, minimum));
}

SDJStereo SDJEinlage::sprache(const std::vector<float>& mono, float musik) {
    return vorbereiten(mono, mono, musik, sprachDuck, sprachVordergrund, sprachBoden);
}
