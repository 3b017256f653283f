/*
 * Sorts output devices by words in their names and picks a new place for the main output when the
 * DJ claims its device. Both the filter for virtual devices and the search for loudspeakers go
 * through haelt, which normalises the name with klein and then looks for a plain substring.
 * Nothing is stored between calls.
 */
#include "main/djwidgets/SDJAusgangsRegel.h"

#include <algorithm>

namespace {

// Lower case for ASCII and the Latin-1 letters (UTF-8 C3 80…C3 9E), and the
// combining diaeresis after a, o, u folded into the precomposed letter, so
// "KOPFHÖRER" and a decomposed "kopfhörer" read alike.
std::string klein(std::string_view s) {
    std::string aus;
    aus.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Bytes above 0x7F would be negative in a signed char, and the comparison with 0xC3 would
        // fail.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 'A' && c <= 'Z') {
            aus.push_back(char(c + 32));
        } else if (c == 0xC3 && i + 1 < s.size()) {
            unsigned char z = static_cast<unsigned char>(s[i + 1]);
            // "Ö" is C3 96 and becomes C3 B6. 0x97 is the multiplication sign, which has no lower
            // case and would turn into the division sign.
            if (z >= 0x80 && z <= 0x9E && z != 0x97) z = static_cast<unsigned char>(z + 0x20);
            aus.push_back(char(c));
            aus.push_back(char(z));
            ++i;
        } else if (c == 0xCC && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x88 &&
                   !aus.empty() && (aus.back() == 'a' || aus.back() == 'o' || aus.back() == 'u')) {
            // The base letter is already lower-cased in the output, so "O" followed by CC 88 also
            // ends up as C3 B6.
            const char basis = aus.back();
            aus.pop_back();
            aus.push_back(char(0xC3));
            aus.push_back(basis == 'a' ? char(0xA4) : basis == 'o' ? char(0xB6) : char(0xBC));
            ++i;
        } else {
            aus.push_back(char(c));
        }
    }
    return aus;
}

} // namespace

bool SDJAusgangsRegel::haelt(std::string_view name, std::string_view wort) {
    return klein(name).find(wort) != std::string::npos;
}

bool SDJAusgangsRegel::virtuell(std::string_view name) {
    return std::any_of(virtuelleNamen.begin(), virtuelleNamen.end(),
                       [&](std::string_view w) { return haelt(name, w); });
}

std::optional<std::string> SDJAusgangsRegel::alle(const std::string& dj,
                                                  const std::optional<std::string>& alleFest,
                                                  const std::optional<std::string>& standard,
                                                  const std::vector<SDJGeraet>& geraete) {
    const std::optional<std::string> kandidat = alleFest ? alleFest : standard;
    // A fixed main device hides the default: with B fixed and the DJ choosing A, nothing moves
    // even if A is the default.
    if (!kandidat || *kandidat != dj) return std::nullopt;
    std::vector<const SDJGeraet*> brauchbar;
    for (const auto& g : geraete)
        if (g.uid != dj && !virtuell(g.name)) brauchbar.push_back(&g);
    // The device order decides, not the word order.
    for (const auto* g : brauchbar)
        for (std::string_view w : lautsprecherNamen)
            if (haelt(g->name, w)) return g->uid;
    // No loudspeaker word matched, so the first usable device serves. With none left the result is
    // empty and both outputs stay on one device.
    if (!brauchbar.empty()) return brauchbar.front()->uid;
    return std::nullopt;
}
