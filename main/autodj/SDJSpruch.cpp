/*
 * Builds the announcement texts by collecting plain sentences and then combining each with every
 * opening. Display names are first split into artist and title, and sentences whose data is absent
 * are left out. The two general sentences used without a DJ name ensure that the result is never
 * empty.
 */
#include "main/autodj/SDJSpruch.h"

#include "main/autodj/SDJNamen.h"

#include <array>

namespace {

// Either part may be absent; a missing titel means there is nothing to announce.
struct Name {
    std::optional<std::string> interpret, titel;
};

// A name that does not split into two pieces counts as a title alone. Otherwise the first piece is
// the artist and the title comes from verbinde, called with index 1.
Name teile(const std::optional<std::string>& anzeige) {
    if (!anzeige) return {};
    const std::string rest = SDJNamen::ohneKlammern(*anzeige);
    if (rest.empty()) return {};
    const auto t = SDJNamen::teile(rest);
    if (t.size() < 2) return {std::nullopt, rest};
    return {t[0], SDJNamen::verbinde(t, 1)};
}

// Spoken form of a track, such as "Title by Artist", or just the title when the artist is unknown.
std::optional<std::string> lied(const Name& n, bool englisch) {
    if (!n.titel) return std::nullopt;
    if (!n.interpret) return *n.titel;
    return *n.titel + (englisch ? " by " : " von ") + *n.interpret;
}

} // namespace

std::vector<std::string> SDJSpruch::texte(const std::string& dj, const std::optional<std::string>& jetzt,
                                          const std::optional<std::string>& naechster, bool englisch) {
    const std::string name = SDJNamen::getrimmt(dj);
    const bool mitName = !name.empty();
    const bool e = englisch;

    std::vector<std::string> saetze;
    if (mitName) {
        saetze.push_back(e ? "The hottest songs from " + name + "!" : "Die heißen Songs von " + name + "!");
        saetze.push_back(e ? "You are listening to " + name + "." : "Ihr hört " + name + ".");
        saetze.push_back(e ? name + " on the decks \u2013 the dance floor is yours!"
                           : name + " an den Reglern \u2013 die Tanzfläche gehört euch!");
        saetze.push_back(e ? "Hands up for " + name + "!" : "Hände hoch für " + name + "!");
        saetze.push_back(e ? name + " keeps you dancing all night." : name + " bringt euch durch die Nacht.");
    } else {
        saetze.push_back(e ? "The dance floor is yours!" : "Die Tanzfläche gehört euch!");
        saetze.push_back(e ? "Hands up!" : "Alle Hände nach oben!");
    }
    if (const auto track = lied(teile(jetzt), e)) {
        saetze.push_back(e ? "This is " + *track + "." : "Das ist " + *track + ".");
        if (mitName)
            saetze.push_back(e ? name + " plays " + *track + " for you."
                               : name + " spielt für euch " + *track + ".");
    }
    // Kept as a Name, unlike the current track, because one sentence needs the artist alone.
    const Name n = teile(naechster);
    if (const auto next = lied(n, e)) {
        saetze.push_back(e ? "Coming up: " + *next + "." : "Gleich kommt " + *next + ".");
        saetze.push_back(e ? "Stay right there \u2013 next is " + *next + "."
                           : "Bleibt dran \u2013 als Nächstes " + *next + ".");
        if (n.interpret)
            saetze.push_back(e ? "And here comes the next artist: " + *n.interpret + "!"
                               : "Und hier kommt der nächste Interpret: " + *n.interpret + "!");
        if (mitName)
            saetze.push_back(e ? name + " presents: " + *next + "!" : name + " präsentiert: " + *next + "!");
    }

    // The empty opening keeps each sentence in its plain form too. With a DJ name and artist and
    // title of both tracks there are 5 + 2 + 4 = 11 sentences, so 44 texts.
    const std::array<std::string, 4> anfaenge =
        e ? std::array<std::string, 4>{"", "Hey everybody! ", "Listen up! ", "Here we go! "}
          : std::array<std::string, 4>{"", "Hey Leute! ", "Aufgepasst! ", "Und weiter geht's! "};
    std::vector<std::string> texte;
    texte.reserve(saetze.size() * anfaenge.size());
    for (const auto& s : saetze)
        for (const auto& a : anfaenge)
            texte.push_back(a + s);
    return texte;
}
