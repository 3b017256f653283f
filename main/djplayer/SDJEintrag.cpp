/*
 * Builds a list row from a path and analysis values, leaving id and unvollstaendig at their
 * defaults.
 */
#include "main/djplayer/SDJEintrag.h"

#include <utility>

SDJEintrag::SDJEintrag(std::filesystem::path u, Status s, double b, double d, bool si, std::int64_t t, bool g)
    : url(std::move(u)), status(s), bpm(b), dauer(d), sicher(si), tonart(t), geschuetzt(g) {}

std::string SDJEintrag::name() const {
    return url.stem().string();
}
