/*
 * Decides whether interface texts appear in German or English and translates them on demand. The
 * setting is held in one atomic pointer; T() asks englisch(), which settles a fixed "de" or "en"
 * at once and otherwise judges the first language reported by the environment. German is the
 * source language, so each German text is both the lookup key and the fallback when the table has
 * no entry.
 */
#include "main/einstellungen/SoundSprache.h"

#include "main/einstellungen/SoundEnglisch.h"

#include <cstdlib>

namespace {
// Points at one of three literals, so a reader never sees a torn text.
std::atomic<const char*> aktuelleSprache{"system"};
} // namespace

std::string_view SoundSprache::aktuell() {
    return aktuelleSprache.load(std::memory_order_relaxed);
}

void SoundSprache::setzeAktuell(std::string_view sprache) {
    aktuelleSprache.store(sprache == "de"   ? "de"
                          : sprache == "en" ? "en"
                                            : "system",
                          std::memory_order_relaxed);
}

namespace {

// "de_DE.UTF-8@euro" → "de-DE"; "C" and "POSIX" name no language.
std::string alsSprachTag(std::string_view locale) {
    auto ende = locale.find_first_of(".@");
    if (ende != std::string_view::npos) locale = locale.substr(0, ende);
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    std::string tag(locale);
    for (char& c : tag)
        if (c == '_') c = '-';
    return tag;
}

// The desktop's language list: LANGUAGE (a colon-separated preference list)
// first, then the locale that decides messages.
std::vector<std::string> ausUmgebung() {
    std::vector<std::string> liste;
    // Entries that name no language are dropped here, so the list never holds an empty tag.
    auto hinzu = [&liste](std::string_view s) {
        std::string tag = alsSprachTag(s);
        if (!tag.empty()) liste.push_back(std::move(tag));
    };
    const char* messages = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* wert = std::getenv(name);
        if (wert && *wert) {
            messages = wert;
            break;
        }
    }
    // LANGUAGE is ignored by gettext when the locale is "C"; do the same.
    const char* language = std::getenv("LANGUAGE");
    // LANG=C with LANGUAGE=en:de leaves the tag empty, so LANGUAGE is skipped and the list stays
    // empty. The same happens when none of the three locale variables is set.
    if (language && *language && !alsSprachTag(messages ? messages : "").empty()) {
        std::string_view rest(language);
        while (!rest.empty()) {
            auto doppelpunkt = rest.find(':');
            hinzu(rest.substr(0, doppelpunkt));
            // The last entry has no colon after it. Without this break, npos + 1 would wrap to 0,
            // nothing would be removed and the loop would not end.
            if (doppelpunkt == std::string_view::npos) break;
            rest.remove_prefix(doppelpunkt + 1);
        }
    }
    if (messages) hinzu(messages);
    return liste;
}

} // namespace

SoundSprache::SprachQuelle SoundSprache::sprachQuelle = &ausUmgebung;

std::vector<std::string> SoundSprache::bevorzugteSprachen() {
    return sprachQuelle();
}

bool SoundSprache::englischFuer(std::string_view einstellung, const std::vector<std::string>& bevorzugt) {
    if (einstellung == "en") return true;
    if (einstellung == "de") return false;
    // An empty list counts as German. Otherwise only the first entry decides: "de-AT" gives
    // German, "fr-FR" gives English even if "de-DE" follows.
    const std::string_view erste =
        bevorzugt.empty() ? std::string_view("de") : std::string_view(bevorzugt.front());
    return !erste.starts_with("de");
}

bool SoundSprache::englisch() {
    const std::string_view einstellung = aktuell();
    // Fixed settings are answered first, so the environment is read only for "system".
    if (einstellung == "en") return true;
    if (einstellung == "de") return false;
    return englischFuer(einstellung, bevorzugteSprachen());
}

std::string T(std::string_view deutsch) {
    if (!SoundSprache::englisch()) return std::string(deutsch);
    const auto& tabelle = SoundEnglisch::tabelle();
    auto it = tabelle.find(deutsch);
    return std::string(it == tabelle.end() ? deutsch : it->second);
}

// Works on its own copy of the format; a text without the placeholder comes back unchanged.
std::string mitWert(std::string format, std::string_view wert) {
    const auto stelle = format.find("%@");
    if (stelle != std::string::npos) format.replace(stelle, 2, wert);
    return format;
}
