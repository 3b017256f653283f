/*
 * Steps a deck through the marked spots of its track, switches beat loops and jumps by beats, all
 * through the model interface. Spot lists are looked up by a key of track and stems state, first
 * in the model's current state, then in its memo, and only then computed. Stepping stores the
 * chosen number in the current state, which pins that list for the following steps. Moves that
 * would disturb a running transition are refused with a message.
 */
#include "main/autodj/SDJStellen.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/player/SPlayerStellen.h"
#include "main/player/SPlayerTitel.h"

#include <cmath>
#include <string_view>

namespace {

constexpr std::string_view punkt = "\u00B7";
constexpr std::string_view laeuftSchon = "Gerade läuft schon ein Übergang oder eine Show.";

// Maps every number but 0 to deck B, so the model gets only 0 or 1.
int deckNr(int d) {
    return d == 0 ? 0 : 1;
}

std::string zweistellig(long long x) {
    return (x < 10 ? "0" : "") + std::to_string(x);
}

// Fills "%d" and "%02d" in order with the numbers given, then "%@" with the text.
std::string fuelle(std::string fmt, std::initializer_list<long long> zahlen, std::string_view text) {
    std::string aus;
    auto it = zahlen.begin();
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        // A placeholder without a number left for it is copied as it stands.
        if (fmt.compare(i, 4, "%02d") == 0 && it != zahlen.end()) {
            aus += zweistellig(*it++);
            i += 3;
        } else if (fmt.compare(i, 2, "%d") == 0 && it != zahlen.end()) {
            aus += std::to_string(*it++);
            i += 1;
        } else {
            aus += fmt[i];
        }
    }
    // The text goes in last, so a "%d" inside it is not taken for a placeholder.
    return mitWert(aus, text);
}

} // namespace

std::string SDJStellen::schluessel(const SPlayerTitel& t, bool mitStems) {
    std::string k = t.name;
    k += punkt;
    k += std::to_string(t.frames);
    k += punkt;
    k += mitStems ? "mit" : "ohne";
    return k;
}

SDJStellenStand SDJStellen::stellen(int d) {
    d = deckNr(d);
    if (m_.extern_(d)) return {};
    const auto t = m_.aktuellerTitel(d);
    if (!t) return {};
    const std::string k = schluessel(*t, m_.stemsBereit(d));
    const auto stand = m_.stellenStand(d);
    if (stand.titel == k) return stand;
    // While the DJ steps through a track, its list and numbering survive the
    // stems becoming ready or going away.
    const std::string titelTeil = k.substr(0, k.rfind(punkt) + punkt.size());
    // Cutting at the last separator works even if the name contains one: "A·B·5000·mit" is
    // compared by "A·B·5000·".
    if (stand.nummer >= 0 && stand.titel.starts_with(titelTeil)) return stand;
    // A reference into the model, so the assignment below is what stores the new list for the next
    // call.
    auto& merker = m_.stellenMerker(d);
    if (merker.titel == k) return merker;
    const auto stems = m_.stemsAnsicht(d);
    merker = SDJStellenStand{k, SPlayerStellen::finde(*t, stems.get(), 8), -1};
    return merker;
}

// A spot is stored as a beat number; anker plus that many beat periods gives its frame. The length
// test guards the division.
std::vector<double> SDJStellen::stellenLagen(int d) {
    d = deckNr(d);
    const auto t = m_.aktuellerTitel(d);
    if (!t || t->frames <= 0) return {};
    std::vector<double> lagen;
    for (const auto& s : stellen(d).liste)
        lagen.push_back((t->anker + t->periode * static_cast<double>(s.schlag)) /
                        static_cast<double>(t->frames));
    return lagen;
}

void SDJStellen::naechsteStelle(int d, int richtung) {
    d = deckNr(d);
    const auto s = stellen(d);
    const auto t = m_.aktuellerTitel(d);
    if (!t || s.liste.empty()) {
        m_.setzeMeldung(T("In diesem Lied wurden keine markanten Stellen gefunden."));
        return;
    }
    if (!m_.ruhig()) {
        m_.setzeMeldung(T(laeuftSchon));
        return;
    }
    // Nothing is stopped until the checks above have passed, so a refused step leaves vocals and
    // loop running.
    m_.showAbbrechen();
    m_.gesangBeenden();
    schleifeLoesen(d);

    const int n = static_cast<int>(s.liste.size());
    // Wraps in both directions: from spot 0 of 5, one step back gives 4. With no spot chosen yet
    // (-1), a step back must be handled apart, since the formula would give 3 and miss the last
    // spot.
    const int i = s.nummer < 0 && richtung < 0 ? n - 1 : (((s.nummer + richtung) % n) + n) % n;
    m_.setzeStellenStand(d, SDJStellenStand{s.titel, s.liste, i});
    const double f = t->anker + static_cast<double>(s.liste[static_cast<std::size_t>(i)].schlag) * t->periode;

    const int andere = 1 - d;
    // The crossfader runs from 0 at deck A to 1 at deck B; within 0.05 of the far end the other
    // deck counts as inaudible.
    const bool andereHoerbar =
        m_.spielt(andere) && (d == 0 ? m_.crossfader() > 0.05 : m_.crossfader() < 0.95);
    std::string_view bericht;
    if (m_.vorhoerDeck() == d && m_.cueStumm()) {
        // Only the DJ hears this deck: it keeps playing and pre-listening returns to the spot.
        m_.cuePlatz() = f / SPlayerTitel::abtastrate;
        bericht = "du hörst sie im Kopfhörer: „Übergang“ mischt von hier";
    } else if (andereHoerbar && m_.spielt(d)) {
        // Pausing is acceptable only because the other deck is heard; otherwise the jump happens
        // while playing, to avoid silence.
        m_.pause(d);
        bericht = "steht bereit: START, DJ-Hören oder „Übergang“";
    } else if (m_.spielt(d)) {
        bericht = "läuft weiter, weil sonst nichts zu hören wäre";
    } else {
        bericht = "steht bereit: START, DJ-Hören oder „Übergang“";
    }
    m_.springe(d, f, false);
    // 75 seconds are shown as 1:15.
    const auto sek = static_cast<long long>(f / SPlayerTitel::abtastrate);
    m_.setzeMeldung(
        fuelle(T("Stelle %d von %d bei %d:%02d – %@"), {i + 1, n, sek / 60, sek % 60}, T(bericht)));
}

void SDJStellen::schleifeUmschalten(int d, int schlaege) {
    d = deckNr(d);
    if (m_.extern_(d) || !m_.geladen(d)) return;
    // Asking for the active length again switches the loop off; another length replaces it
    // directly.
    if (m_.schleife(d) == schlaege) {
        schleifeLoesen(d);
        return;
    }
    const auto t = m_.aktuellerTitel(d);
    if (!t || !t->hatRaster()) {
        m_.setzeMeldung(T("Ohne erkannten Takt geht keine Schleife."));
        return;
    }
    if (!m_.ruhig()) {
        m_.setzeMeldung(T(laeuftSchon));
        return;
    }
    // The model's number and the deck's loop are set as a pair, and schleifeLoesen clears both.
    m_.setzeSchleife(d, schlaege);
    m_.deckSchleife(d, static_cast<double>(schlaege));
}

void SDJStellen::schleifeLoesen(int d) {
    d = deckNr(d);
    if (m_.schleife(d) == 0) return;
    m_.setzeSchleife(d, 0);
    m_.deckSchleife(d, std::nullopt);
}

void SDJStellen::taktSprung(int d, double schlaege) {
    d = deckNr(d);
    if (m_.extern_(d) || !m_.geladen(d)) return;
    // The loop is released before the jump, so the target may lie outside it.
    schleifeLoesen(d);
    m_.springeSchlaege(d, schlaege);
}
