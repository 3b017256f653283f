/*
 * Turns a kalvero URL into one typed command, or into nothing. lesen limits the length, lets
 * zerlege split the address into scheme, host and query, picks the command by the host word and
 * converts its values with zahl and schalter. Numbers outside their range are clamped, while
 * malformed names or ids and missing required values reject the whole command. No state is kept
 * and nothing is carried out here; the caller gets the command as a value.
 */
#include "main/app/SFernbefehl.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace {

// Lowers ASCII letters only, whatever the locale, so the bytes of UTF-8 characters pass through
// unchanged.
std::string klein(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

int hexWert(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding; a "%" that does not start a valid escape stays as it is.
std::string dekodiere(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Needs two more characters: "%41" gives 4 × 16 + 1 = 65, "A", while a "%4" at the end
        // stays as text. "+" is not turned into a space. The result can hold any byte, including
        // zero, so names are checked after decoding.
        if (s[i] == '%' && i + 2 < s.size()) {
            int h = hexWert(s[i + 1]), l = hexWert(s[i + 2]);
            if (h >= 0 && l >= 0) {
                r += char(h * 16 + l);
                i += 2;
                continue;
            }
        }
        r += s[i];
    }
    return r;
}

bool istSchema(std::string_view s) {
    // The cast matters because isalpha is undefined for negative char values.
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// Length of the UTF-8 sequence that starts at `s[i]`, 0 when it is not a
// well-formed one (overlong forms, surrogates and values above U+10FFFF too).
std::size_t utf8Laenge(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    // Bounds for the second byte, narrowed for four lead bytes: after E0 and F0 lower values would
    // be overlong, after ED they would be surrogates, after F4 they would exceed U+10FFFF.
    unsigned char min = 0x80, max = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms; they end in the 0
    // below.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) min = 0xA0;
        if (c == 0xED) max = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) min = 0x90;
        if (c == 0xF4) max = 0x8F;
    } else
        return 0;
    // Must come before the following bytes are read, as a sequence may be cut off at the end of
    // the text.
    if (i + n > s.size()) return 0;
    if (b(i + 1) < min || b(i + 1) > max) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return n;
}

} // namespace

bool SFernbefehl::gueltigerName(std::string_view text) {
    // Counts bytes, not characters. An empty text passes, so callers that need a name must test
    // for that themselves.
    if (text.size() > hoechstens) return false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8Laenge(text, i);
        if (n == 0) return false;
        const auto c = static_cast<unsigned char>(text[i]);
        if (n == 1 && (c < 0x20 || c == 0x7f)) return false;
        // C1 controls U+0080…U+009F.
        if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return false;
        i += n;
    }
    return true;
}

bool SFernbefehl::gueltigeProgrammId(std::string_view id) {
    if (id.empty() || id.size() > hoechstens) return false;
    // The letters are spelled out, so the locale cannot widen the set; spaces and slashes fail.
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-' || c == '+';
    });
}

bool SFernbefehl::istUrl(std::string_view text) {
    if (text.empty()) return false;
    // Looks at raw bytes only: a control character written as "%0A" passes here and is caught
    // later by gueltigerName.
    return std::none_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

std::optional<SFernbefehl::Adresse> SFernbefehl::zerlege(std::string_view url) {
    if (!istUrl(url)) return std::nullopt;
    const auto doppelpunkt = url.find(':');
    if (doppelpunkt == std::string_view::npos || !istSchema(url.substr(0, doppelpunkt))) return std::nullopt;
    Adresse a;
    a.schema = klein(url.substr(0, doppelpunkt));
    std::string_view rest = url.substr(doppelpunkt + 1);
    // The fragment goes first, so a "?" behind "#" does not start a query.
    if (auto raute = rest.find('#'); raute != std::string_view::npos) rest = rest.substr(0, raute);

    std::string_view abfrage;
    // Split off before the host is read, so an "@" or ":" inside a value, as in "?name=a@b",
    // cannot be taken for part of the authority.
    if (auto frage = rest.find('?'); frage != std::string_view::npos) {
        abfrage = rest.substr(frage + 1);
        rest = rest.substr(0, frage);
    }
    if (rest.starts_with("//")) {
        std::string_view autoritaet = rest.substr(2);
        autoritaet = autoritaet.substr(0, autoritaet.find('/'));
        // Drops user information up to the last "@".
        if (auto at = autoritaet.rfind('@'); at != std::string_view::npos)
            autoritaet = autoritaet.substr(at + 1);
        // Cuts the port, except when there is a "]", since the colons may then belong to an IPv6
        // address.
        if (auto port = autoritaet.rfind(':');
            port != std::string_view::npos && autoritaet.find(']') == std::string_view::npos)
            autoritaet = autoritaet.substr(0, port);
        // Decoded only after the splitting, so an encoded "@" or ":" cannot move the boundaries.
        // An empty authority leaves the host unset.
        if (!autoritaet.empty()) a.host = dekodiere(autoritaet);
    }
    while (!abfrage.empty()) {
        const auto ende = abfrage.find('&');
        // Split first and decoded afterwards, so "name=a%26b" gives the value "a&b". Names are
        // lowered, values keep their case, and "id=" is entered with an empty value.
        std::string_view eintrag = abfrage.substr(0, ende);
        abfrage = ende == std::string_view::npos ? std::string_view{} : abfrage.substr(ende + 1);
        const auto gleich = eintrag.find('=');
        if (gleich == std::string_view::npos) continue; // a name without a value is not entered
        // A later item of the same name wins.
        a.abfrage[klein(dekodiere(eintrag.substr(0, gleich)))] = dekodiere(eintrag.substr(gleich + 1));
    }
    return a;
}

std::optional<float> SFernbefehl::zahl(std::string_view text) {
    std::string s(text);
    // Accepts a decimal comma: "0,5" reads as 0.5.
    std::replace(s.begin(), s.end(), ',', '.');
    std::string_view v = s;
    bool negativ = false;
    // The sign is taken off by hand because from_chars does not accept a leading "+".
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
        negativ = v[0] == '-';
        v.remove_prefix(1);
    }
    // from_chars would read a minus itself, so a second sign as in "+-5" has to be refused here.
    if (v.empty() || v[0] == '+' || v[0] == '-') return std::nullopt;
    auto format = std::chars_format::general;
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        // from_chars expects hexadecimal digits without the prefix: "0x10" is read from "10" and
        // gives 16.
        v.remove_prefix(2);
        format = std::chars_format::hex;
    }
    float x = 0;
    auto [ende, fehler] = std::from_chars(v.data(), v.data() + v.size(), x, format);
    // The whole text has to be used up; "0.5x" is no number.
    if (fehler != std::errc{} || ende != v.data() + v.size()) return std::nullopt;
    // from_chars also reads "inf" and "nan", and a NaN would pass through the later clamps
    // unchanged.
    if (!std::isfinite(x)) return std::nullopt;
    return negativ ? -x : x;
}

std::optional<bool> SFernbefehl::schalter(std::string_view text) {
    const std::string w = klein(text);
    for (const char* ja : {"1", "ja", "an", "true", "stumm"})
        if (w == ja) return true;
    for (const char* nein : {"0", "nein", "aus", "false", "laut"})
        if (w == nein) return false;
    return std::nullopt;
}

std::optional<SFernbefehl> SFernbefehl::lesen(std::string_view url) {
    // Checked before any parsing, so the work on one URL stays bounded.
    if (url.size() > hoechstLaenge) return std::nullopt;
    auto a = zerlege(url);
    if (!a || a->schema != "kalvero" || !a->host) return std::nullopt;
    const std::string wort = klein(*a->host);
    const auto& q = a->abfrage;
    // Keeps a missing item apart from one with an empty value; the program command relies on that.
    auto wert = [&](const char* name) -> std::optional<std::string> {
        auto it = q.find(name);
        if (it == q.end()) return std::nullopt;
        return it->second;
    };
    // A missing item and an unreadable number give the same empty result.
    auto zahlVon = [&](const char* name) -> std::optional<float> {
        auto w = wert(name);
        return w ? zahl(*w) : std::nullopt;
    };

    if (wort == "fenster") return SFernbefehl{Fenster{}};
    if (wort == "stumm") return SFernbefehl{StummUmschalten{}};
    if (wort == "ausgabe") return SFernbefehl{AusgabeWeiter{}};
    if (wort == "lauter" || wort == "leiser") {
        // Without a readable step it is 0.05, and a negative one becomes 0, so neither command can
        // reverse its direction. Louder is capped further: "schritt=0,5" gives 0.1 for louder but
        // 0.5 for quieter.
        const float x = std::clamp(zahlVon("schritt").value_or(0.05f), 0.0f, 1.0f);
        if (wort == "lauter") return SFernbefehl{Lauter{std::min(x, 0.1f)}};
        return SFernbefehl{Leiser{x}};
    }
    if (wort == "lautstaerke") {
        auto v = zahlVon("wert");
        if (!v) return std::nullopt;
        return SFernbefehl{Lautstaerke{std::clamp(*v, 0.0f, 1.0f)}};
    }
    if (wort == "programm") {
        Programm p;
        // Unreadable settings simply stay unset here; the command fails only if none of the three
        // remains.
        if (auto v = zahlVon("lautstaerke")) p.lautstaerke = std::clamp(*v, 0.0f, 1.0f);
        if (auto w = wert("stumm")) p.stumm = schalter(*w);
        // Signed, unlike the step of the general volume, so one command covers both directions.
        if (auto v = zahlVon("schritt")) p.schritt = std::clamp(*v, -1.0f, 1.0f);
        p.id = wert("id");
        p.name = wert("name");
        // One of the two must be given. With "id=&name=Musik&stumm=ja" the empty id skips the id
        // check, the name is checked, and the command is built.
        if (!p.id && !p.name) return std::nullopt;
        // An empty id leaves the name to find the program.
        if ((p.id && !p.id->empty() && !gueltigeProgrammId(*p.id)) || (p.name && !gueltigerName(*p.name)))
            return std::nullopt;
        if (!p.lautstaerke && !p.stumm && !p.schritt) return std::nullopt;
        return SFernbefehl{p};
    }
    if (wort == "profil") {
        auto n = wert("name");
        // The empty test is needed on its own because gueltigerName accepts an empty text.
        if (!n || n->empty() || !gueltigerName(*n)) return std::nullopt;
        return SFernbefehl{Profil{*n}};
    }
    if (wort == "regeln") {
        auto w = wert("an");
        auto an = w ? schalter(*w) : std::nullopt;
        // A missing or unknown switch word rejects the command; no default is assumed.
        if (!an) return std::nullopt;
        return SFernbefehl{Regeln{*an}};
    }
    return std::nullopt;
}
