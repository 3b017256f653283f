/*
 * Maps the pages of the settings window to their raw value, title and symbol, and decides which
 * page opens first and which ones the sidebar shows. One constant table answers the lookups in
 * both directions, so a page is described in a single row.
 */
#include "main/einstellfenster/SEinstellSeite.h"

#include <algorithm>

namespace {

struct Eintrag {
    SEinstellSeite seite;
    std::string_view roh, titel, symbol;
};

// The views point to string literals, so what the lookups return stays valid for the whole run.
constexpr Eintrag kTabelle[] = {
    {SEinstellSeite::allgemein, "allgemein", "Allgemein", "gearshape.fill"},
    {SEinstellSeite::klang, "klang", "Klang", "waveform"},
    {SEinstellSeite::geraete, "geraete", "Geräte", "hifispeaker.fill"},
    {SEinstellSeite::programme, "programme", "Programme", "square.grid.2x2.fill"},
    {SEinstellSeite::regeln, "regeln", "Regeln", "wand.and.stars"},
    {SEinstellSeite::tasten, "tasten", "Tastenkürzel", "command"},
    {SEinstellSeite::ki, "ki", "KI-Stimmentrennung", "sparkles"},
    {SEinstellSeite::handbuch, "handbuch", "Handbuch", "book.fill"},
    {SEinstellSeite::ueber, "ueber", "Über", "info.circle.fill"},
};

// A value without a row falls back to the first one, the general page, so the reference is always
// valid.
const Eintrag& eintrag(SEinstellSeite s) {
    for (const auto& e : kTabelle)
        if (e.seite == s) return e;
    return kTabelle[0];
}

} // namespace

std::string_view SEinstellSeiten::rohwert(SEinstellSeite s) {
    return eintrag(s).roh;
}

std::optional<SEinstellSeite> SEinstellSeiten::ausRohwert(std::string_view text) {
    for (const auto& e : kTabelle)
        if (e.roh == text) return e.seite;
    return std::nullopt;
}

std::string_view SEinstellSeiten::titel(SEinstellSeite s) {
    return eintrag(s).titel;
}

std::string_view SEinstellSeiten::symbol(SEinstellSeite s) {
    return eintrag(s).symbol;
}

// With no usable wish, "--seite ki" opens the AI page; "--seite" as the last word, or followed by
// an unknown one, opens the general page.
SEinstellSeite SEinstellSeiten::startSeite(std::optional<std::string>& wunsch,
                                           const std::vector<std::string>& argumente) {
    if (wunsch) {
        if (const auto s = ausRohwert(*wunsch)) {
            wunsch.reset();
            return *s;
        }
    }
    const auto it = std::find(argumente.begin(), argumente.end(), "--seite");
    if (it == argumente.end() || std::next(it) == argumente.end()) return SEinstellSeite::allgemein;
    return ausRohwert(*std::next(it)).value_or(SEinstellSeite::allgemein);
}

std::vector<SEinstellSeite> SEinstellSeiten::seitenleiste(bool kiAngeboten) {
    std::vector<SEinstellSeite> liste;
    // Walks alle, so the sidebar order is kept when the AI page is left out.
    for (const auto s : alle)
        if (s != SEinstellSeite::ki || kiAngeboten) liste.push_back(s);
    return liste;
}
