/*
 * Translates console pads into stem effects, player pad ids and one combined effect list. The
 * functions keep no state between calls, and effekte works on copies, so it can be called again
 * with the same inputs after each change and gives a complete new list.
 */
#include "main/djplayer/SDJPultBruecke.h"

#include "main/djpult/SDJKern.h"

#include <algorithm>

const std::vector<std::pair<std::string, SDJStemEffekt>>& SDJPultBruecke::spurPads() {
    static const std::vector<std::pair<std::string, SDJStemEffekt>> t = {
        {"karaoke", SDJStemEffekt::ohneGesang},
        {"nurstimme", SDJStemEffekt::nurGesang},
        {"beatpause", SDJStemEffekt::ohneSchlagzeug},
    };
    return t;
}

std::optional<SDJStemEffekt> SDJPultBruecke::spurPad(const std::string& id) {
    for (const auto& [pad, art] : spurPads())
        if (pad == id) return art;
    return std::nullopt;
}

std::string SDJPultBruecke::mischpultID(const std::string& id) {
    return id == "hall" ? "hallraum" : id;
}

std::vector<SEffektEinstellung>
SDJPultBruecke::effekte(const std::vector<SEffektEinstellung>& basis, const std::vector<Eigenes>& eigene,
                        const std::map<std::string, SEffektEinstellung>& pult) {
    std::vector<SEffektEinstellung> liste;
    for (const auto& e : basis)
        if (!SDJKern::istPad(e)) liste.push_back(e);
    for (const auto& [id, effekt] : eigene) {
        SEffektEinstellung kopie = effekt;
        if (auto p = pult.find(id); p != pult.end()) {
            kopie.an = true;
            // Parameters are taken over only for the same kind, because another kind would read
            // the same numbers differently. The copy keeps its remaining fields from the player's
            // pad.
            if (p->second.art == kopie.art) kopie.p = p->second.p;
        }
        liste.push_back(std::move(kopie));
    }
    // std::map keeps its keys in plain character order.
    for (const auto& [id, e] : pult)
        if (std::none_of(eigene.begin(), eigene.end(), [&](const Eigenes& x) { return x.id == id; }))
            liste.push_back(e);
    return liste;
}
