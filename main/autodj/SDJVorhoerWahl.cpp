/*
 * Chooses the output device for pre-listening and never returns the main one. A remembered device
 * wins if it is present; otherwise the first device whose lower-cased name contains a headphone
 * word is taken.
 */
#include "main/autodj/SDJVorhoerWahl.h"

// Entries must be lower case, since they are searched for in lower-cased names.
const std::vector<std::string>& SDJVorhoerWahl::woerter() {
    static const std::vector<std::string> w{"airpods", "kopfhörer", "headphone", "headset",
                                            "earbuds", "beats",     "ipods"};
    return w;
}

std::string SDJVorhoerWahl::klein(const std::string& text) {
    std::string s = text;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 'A' && c <= 'Z') {
            s[i] = char(c + 32);
        } else if (c == 0xC3 && i + 1 < s.size()) {
            // U+00C0…U+00DE are the capitals of U+00E0…U+00FE, except the sign ×.
            const auto d = static_cast<unsigned char>(s[i + 1]);
            // "Ö" is C3 96 in UTF-8 and becomes C3 B6, so the length never changes.
            if (d >= 0x80 && d <= 0x9E && d != 0x97) s[i + 1] = char(d + 0x20);
            ++i;
        }
    }
    return s;
}

std::optional<std::string> SDJVorhoerWahl::geraet(const std::optional<std::string>& gemerkt,
                                                  const std::optional<std::string>& haupt,
                                                  const std::vector<Geraet>& alle) {
    // A remembered device that is now the main one ends the choice; no substitute is searched by
    // name.
    if (gemerkt && haupt && *gemerkt == *haupt) return std::nullopt;
    std::vector<const Geraet*> kandidaten;
    for (const auto& g : alle)
        if (!haupt || g.uid != *haupt) kandidaten.push_back(&g);
    if (gemerkt)
        for (const Geraet* g : kandidaten)
            if (g->uid == *gemerkt) return g->uid;
    for (const Geraet* g : kandidaten) {
        const std::string name = klein(g->name);
        for (const auto& w : woerter())
            if (name.find(w) != std::string::npos) return g->uid;
    }
    return std::nullopt;
}
