// The console bridge: the DJ console's switched-on pads carried over to the
// player's pads, its stem effects and its master effect list.
#include "main/djplayer/SDJPultBruecke.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djpult/SDJKern.h"

void SoundDJPlayer::pultUebernehmen(const std::vector<SEffektEinstellung>& effekte) {
    std::map<std::string, SEffektEinstellung> m;
    for (const auto& e : effekte) {
        if (!e.an) continue;
        if (auto id = SDJKern::padID(e)) m.insert_or_assign(SDJPultBruecke::mischpultID(*id), e);
    }
    // Every reconciliation calls in; an unchanged console costs one comparison.
    if (m == pultEffekte) return;
    pultEffekte = std::move(m);
    std::set<std::string> schluessel;
    for (const auto& [id, e] : pultEffekte)
        schluessel.insert(id);
    if (schluessel != pultPads()) pultPads = std::move(schluessel);
    pultSpurenAnwenden();
    padsNeuAnwenden();
}

void SoundDJPlayer::pultSpurenAnwenden() {
    if (pultSpur) {
        const std::string s = *pultSpur;
        // A running console stem effect is neither restarted nor replaced.
        if (pultEffekte.count(s)) return;
        const auto art = SDJPultBruecke::spurPad(s);
        if (stemEffekt() && art && stemEffekt()->art == *art) stemEffektBeenden();
        pultSpur = std::nullopt;
    }
    std::optional<std::pair<std::string, SDJStemEffekt>> pad;
    for (const auto& p : SDJPultBruecke::spurPads())
        if (pultEffekte.count(p.first)) {
            pad = p;
            break;
        }
    if (!pad) return;
    if (!decks()[0].spielt && !decks()[1].spielt) return;
    stemEffektBeenden();
    if (auto absage = stemEffektStarten(pad->second, std::nullopt)) {
        meldung = *absage;
        return;
    }
    pultSpur = pad->first;
}

std::map<std::string, SEffektEinstellung> SoundDJPlayer::pultKettenEffekte() const {
    auto kette = pultEffekte;
    if (pultSpur) kette.erase(*pultSpur);
    return kette;
}
