// Every interface text the program's code passes to T (or to the thin
// wrappers that call it) has an English entry, so no German text is left in
// the English interface. The code is read as it stands: literal texts, also
// joined over several lines, in every source file of the program.
#include "main/einstellungen/SoundEnglisch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The text without comments; strings and characters stay as they are.
std::string ohneKommentare(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n')
                ++i;
            r += '\n';
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            i += 2;
            while (i + 1 < s.size() && !(s[i] == '*' && s[i + 1] == '/'))
                ++i;
            ++i;
            r += ' ';
            continue;
        }
        if (c == '"' || c == '\'') {
            r += c;
            for (++i; i < s.size() && s[i] != c; ++i) {
                r += s[i];
                if (s[i] == '\\' && i + 1 < s.size()) r += s[++i];
            }
            if (i < s.size()) r += s[i];
            continue;
        }
        r += c;
    }
    return r;
}

// The value of adjacent string literals ("a" "b" → ab), escapes read.
std::string wert(const std::string& literale) {
    std::string r;
    bool innen = false;
    for (std::size_t i = 0; i < literale.size(); ++i) {
        const char c = literale[i];
        if (!innen) {
            innen = c == '"';
            continue;
        }
        if (c == '"') {
            innen = false;
        } else if (c == '\\' && i + 1 < literale.size()) {
            const char e = literale[++i];
            if (e == 'u' || e == 'U') {
                // A universal character name, written as UTF-8.
                const std::size_t n = e == 'u' ? 4 : 8;
                const auto z = static_cast<char32_t>(std::stoul(literale.substr(i + 1, n), nullptr, 16));
                i += n;
                if (z < 0x80) {
                    r += char(z);
                } else if (z < 0x800) {
                    r += char(0xC0 | (z >> 6));
                    r += char(0x80 | (z & 0x3F));
                } else if (z < 0x10000) {
                    r += char(0xE0 | (z >> 12));
                    r += char(0x80 | ((z >> 6) & 0x3F));
                    r += char(0x80 | (z & 0x3F));
                } else {
                    r += char(0xF0 | (z >> 18));
                    r += char(0x80 | ((z >> 12) & 0x3F));
                    r += char(0x80 | ((z >> 6) & 0x3F));
                    r += char(0x80 | (z & 0x3F));
                }
            } else {
                r += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            }
        } else {
            r += c;
        }
    }
    return r;
}

// Where a text passed to a translating call is, for the message.
struct Fundstelle {
    std::string datei;
    int zeile;
};

} // namespace

TEST(SoundTexteImCode, JederTextFuerTHatEinenEnglischenEintrag) {
    const fs::path wurzel = fs::path(std::getenv("KALVERO_TESTDATEN")) / ".." / "..";
    // T itself and its thin wrappers (tq, tt); some files have local ones,
    // which take the text first.
    const std::regex ruf(
        R"re((?:^|[^A-Za-z0-9_.>])(?:::)?([A-Za-z_][A-Za-z0-9_]*)\s*\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)[,)])re");
    const std::set<std::string> ueberall = {"T", "tq", "tt"};
    const std::map<std::string, std::set<std::string>> eigene = {{"SoundStatusMenue.cpp", {"t"}},
                                                                 {"KuerzelFeld.cpp", {"text"}},
                                                                 {"SoundSicherung.cpp", {"fehlerText"}},
                                                                 {"KlangBilder.cpp", {"meldungMitName"}}};
    const auto& tabelle = SoundEnglisch::tabelle();
    std::map<std::string, Fundstelle> fehlend;
    int gefunden = 0;
    for (const auto& e : fs::recursive_directory_iterator(wurzel / "main")) {
        const auto endung = e.path().extension();
        if (endung != ".cpp" && endung != ".h") continue;
        const std::string name = e.path().filename().string();
        if (name == "SoundEnglisch.cpp") continue;
        std::ifstream f(e.path());
        std::stringstream s;
        s << f.rdbuf();
        const std::string text = ohneKommentare(s.str());
        for (std::sregex_iterator it(text.begin(), text.end(), ruf), ende; it != ende; ++it) {
            const std::string funktion = (*it)[1];
            if (!ueberall.count(funktion)) {
                const auto w = eigene.find(name);
                if (w == eigene.end() || !w->second.count(funktion)) continue;
            }
            const std::string deutsch = wert((*it)[2]);
            if (deutsch.empty()) continue;
            ++gefunden;
            if (tabelle.count(deutsch)) continue;
            const int zeile = int(std::count(text.begin(), text.begin() + it->position(), '\n')) + 1;
            fehlend.emplace(deutsch, Fundstelle{fs::relative(e.path(), wurzel).string(), zeile});
        }
    }
    for (const auto& [deutsch, wo] : fehlend)
        ADD_FAILURE() << wo.datei << ":" << wo.zeile << ": no English entry for „" << deutsch << "“";
    // The search is not vacuous.
    EXPECT_GT(gefunden, 700);
}
