#include "main/player/SPlayerDehnung.h"

#include "main/player/SPlayerDeck.h"
#include "main/player/SPlayerTitel.h"

#include <algorithm>
#include <cmath>
#include <memory>

SPlayerDehnung::Clip SPlayerDehnung::dehne(const std::vector<float>& links, const std::vector<float>& rechts,
                                           double tempo) {
    Clip aus;
    if (links.empty()) return aus;
    if (!std::isfinite(tempo)) tempo = 1.0;
    tempo = std::clamp(tempo, SPlayerDeck::tempoMin, SPlayerDeck::tempoMax);
    auto titel = std::make_shared<SPlayerTitel>(links, rechts);
    SPlayerDeck deck;
    deck.setzePegelAusgleich(false);
    deck.laden(titel);
    deck.befehleAusfuehren();
    // The deck fades in over its first milliseconds; it starts that far
    // before the clip, in the track's silent margin, so the clip's first
    // attack keeps its edge.
    constexpr double vorlauf = 1024;
    deck.audioStart(-vorlauf, tempo);
    const auto weg = static_cast<std::size_t>(std::lround(vorlauf / tempo));
    const auto n = static_cast<std::size_t>(std::ceil(static_cast<double>(titel->frames) / tempo));
    std::vector<float> l(weg + n), r(weg + n);
    constexpr std::size_t block = 4096;
    for (std::size_t i = 0; i < l.size(); i += block) {
        const auto k = static_cast<int>(std::min(block, l.size() - i));
        deck.render(l.data() + i, r.data() + i, k);
    }
    aus.links.assign(l.begin() + static_cast<std::ptrdiff_t>(weg), l.end());
    aus.rechts.assign(r.begin() + static_cast<std::ptrdiff_t>(weg), r.end());
    return aus;
}
