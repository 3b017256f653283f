// The model's stem-effect operations, handed to the layer that carries them.
#include "main/djplayer/SoundDJPlayer.h"

#include "main/einstellungen/SoundSprache.h"

// The first layer that carries stem effects decides, and later ones aren't asked. An empty result
// means no refusal; a text is the reason, which pultSpurenAnwenden shows as meldung.
std::optional<std::string> SoundDJPlayer::stemEffektStarten(SDJStemEffekt art, std::optional<int> deck) {
    for (auto& l : leistung_)
        if (l->traegtStemEffekte()) return l->stemEffektStarten(art, deck);
    return T("Diese Funktion steht gerade nicht zur Verfügung.");
}

// Ending goes to every layer, without asking traegtStemEffekte first.
void SoundDJPlayer::stemEffektBeenden() {
    for (auto& l : leistung_)
        l->stemEffektBeenden();
}

void SoundDJPlayer::stemEffektUmschalten(SDJStemEffekt art, std::optional<int> deck) {
    for (auto& l : leistung_)
        if (l->traegtStemEffekte()) return l->stemEffektUmschalten(art, deck);
    meldung = T("Diese Funktion steht gerade nicht zur Verfügung.");
}
