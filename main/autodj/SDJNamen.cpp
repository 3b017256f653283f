/*
 * Cleans, splits and joins track names held as UTF-8 bytes. The functions keep no state and return
 * new strings; removing brackets and trimming share one test for white space, which reports a
 * character's length in bytes so that wide blanks are skipped whole.
 */
#include "main/autodj/SDJNamen.h"

namespace {

constexpr std::string_view strich = " \u2013 ";

bool leer(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Length of a Unicode white-space character at s[i] (NBSP, the U+2000 spaces,
// line and paragraph separators, ideographic space), 0 for anything else.
std::size_t breitesLeer(std::string_view s, std::size_t i) {
    // Plain char may be signed, in which case a byte such as 0xC2 would be negative and match none
    // of the constants.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    if (i + 1 < s.size() && b(0) == 0xC2 && (b(1) == 0xA0 || b(1) == 0x85)) return 2;
    if (i + 2 < s.size() && b(0) == 0xE2 && b(1) == 0x80 &&
        ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
        return 3;
    if (i + 2 < s.size() && b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;
    if (i + 2 < s.size() && b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;
    return 0;
}

// Zero at the end of the text or on a non-blank is what stops the loops that add up this length.
std::size_t leerLaenge(std::string_view s, std::size_t i) {
    if (i >= s.size()) return 0;
    if (leer(s[i])) return 1;
    return breitesLeer(s, i);
}

} // namespace

// "Song (Live) [HD] x" becomes "Song x". Either closing bracket ends a remark, and nesting is not
// tracked: "a (b (c) d)" leaves "a d)".
std::string SDJNamen::ohneKlammern(std::string_view s) {
    std::string aus;
    aus.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        // A candidate match starts at a run of blanks or at a bracket.
        std::size_t j = i;
        while (std::size_t n = leerLaenge(s, j))
            j += n;
        if (j < s.size() && (s[j] == '(' || s[j] == '[')) {
            const std::size_t zu = s.find_first_of(")]", j + 1);
            if (zu != std::string_view::npos) {
                i = zu + 1;
                continue;
            }
            // No closing bracket follows, so nothing after this can match.
            aus.append(s.substr(i));
            break;
        }
        // Blanks not followed by a bracket are kept and copied as one run, so they are not scanned
        // again.
        if (j > i) {
            aus.append(s.substr(i, j - i));
            i = j;
        } else {
            aus.push_back(s[i]);
            ++i;
        }
    }
    return aus;
}

// Returns at least one part: text without the separator comes back whole, and a separator at the
// end adds an empty last part.
std::vector<std::string> SDJNamen::teile(std::string_view s) {
    std::vector<std::string> t;
    std::size_t von = 0;
    for (;;) {
        const std::size_t p = s.find(strich, von);
        if (p == std::string_view::npos) {
            t.emplace_back(s.substr(von));
            return t;
        }
        t.emplace_back(s.substr(von, p - von));
        von = p + strich.size();
    }
}

// Parts before ab are left out: three parts with ab = 1 give the last two joined. An ab past the
// end gives an empty string.
std::string SDJNamen::verbinde(const std::vector<std::string>& teile, std::size_t ab) {
    std::string s;
    for (std::size_t i = ab; i < teile.size(); ++i) {
        if (i > ab) s += strich;
        s += teile[i];
    }
    return s;
}

std::string SDJNamen::getrimmt(std::string_view s) {
    std::size_t a = 0;
    while (std::size_t n = leerLaenge(s, a))
        a += n;
    std::size_t e = s.size();
    // For text made up of blanks a has already reached the end, so the result is empty.
    while (e > a) {
        // Step back over one white-space character, ASCII or UTF-8.
        if (leer(s[e - 1])) {
            --e;
            continue;
        }
        bool gefunden = false;
        // The length of the last character is unknown from behind, so both widths are tried; the
        // lower bound keeps e from passing a.
        for (std::size_t n : {2u, 3u})
            if (e >= a + n && breitesLeer(s, e - n) == n) {
                e -= n;
                gefunden = true;
                break;
            }
        if (!gefunden) break;
    }
    return std::string(s.substr(a, e - a));
}
