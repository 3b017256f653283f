/*
 * Holds the logic behind the form for a new rule: setters edit the trigger and the action list,
 * gueltig() decides whether the state makes a complete rule, and anlegen() turns it into one and
 * empties the form. The trigger's text is put together by zielText(), which both the check and the
 * finished rule use, so they cannot disagree. The static helpers keep no state; they merge, name
 * and sort the programs offered for choice.
 */
#include "main/einstellfenster/SRegelFormular.h"

#include "main/steuerung/SRegelMaschine.h"

#include <algorithm>
#include <set>

void SRegelFormular::setzeArt(SAusloeser::Art neu) {
    // Choosing the kind that is already set keeps the target, and the actions stay in either case.
    if (neu != art) ziel.clear();
    art = neu;
}

SRegelAktion SRegelFormular::neueAktion(SRegelAktion::Art a) {
    using A = SRegelAktion::Art;
    switch (a) {
    case A::ausgang:
    case A::eingang:
        return {a, "", 0.0f};
    case A::programmLautstaerke:
        return {a, "", 0.3f};
    case A::programmStumm:
        return {a, "", 1.0f};
    case A::obergrenze:
        // The cap needs no chosen target, but gueltig() rejects an action whose target is empty,
        // so "-" fills the place.
        return {a, "-", 0.5f};
    }
    return {a, "", 0.0f};
}

void SRegelFormular::aktionHinzufuegen(SRegelAktion::Art a) {
    aktionen.push_back(neueAktion(a));
}

void SRegelFormular::aktionEntfernen(std::size_t i) {
    if (i < aktionen.size()) aktionen.erase(aktionen.begin() + static_cast<std::ptrdiff_t>(i));
}

void SRegelFormular::setzeAktionsZiel(std::size_t i, std::string neu) {
    if (i < aktionen.size()) aktionen[i].ziel = std::move(neu);
}

void SRegelFormular::setzeWert(std::size_t i, double wert) {
    if (i >= aktionen.size()) return;
    auto& a = aktionen[i];
    const float w = static_cast<float>(wert);
    // Only the cap has a floor: 0.05 becomes 0.1 there, while a program volume of 0.05 stays as it
    // is.
    a.wert = a.art == SRegelAktion::Art::obergrenze ? std::max(w, 0.1f) : w;
}

void SRegelFormular::setzeStumm(std::size_t i, bool stumm) {
    // Mute is kept in the same number as a volume: 1 is muted, 0 is not. neueAktion() therefore
    // starts a mute action as muted.
    if (i < aktionen.size()) aktionen[i].wert = stumm ? 1.0f : 0.0f;
}

namespace {

std::string gestutzt(const std::string& s) {
    const auto a = s.find_first_not_of(" \t");
    // A text of nothing but spaces and tabs becomes empty; without this return, substr would throw
    // on npos.
    if (a == std::string::npos) return {};
    const auto b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

} // namespace

std::string SRegelFormular::zielText() const {
    // Times of " 22:00" and "06:30 " give "22:00-06:30". The chosen target plays no part for this
    // kind.
    if (art == SAusloeser::Art::uhrzeit) return gestutzt(zeitVon) + "-" + gestutzt(zeitBis);
    return ziel;
}

bool SRegelFormular::gueltig() const {
    if (art == SAusloeser::Art::uhrzeit) {
        // The joined text has to parse as a time span; for the other kinds it is enough that
        // something is chosen.
        if (!SRegelMaschine::zeitraum(zielText())) return false;
    } else if (ziel.empty()) {
        return false;
    }
    if (aktionen.empty()) return false;
    return std::none_of(aktionen.begin(), aktionen.end(),
                        [](const SRegelAktion& a) { return a.ziel.empty(); });
}

std::optional<SRegel> SRegelFormular::anlegen(const Namen& name) {
    if (!gueltig()) return std::nullopt;
    SRegel r;
    r.id = SUUID::neu();
    r.an = true;
    r.ausloeser = {art, zielText()};
    r.aktionen = aktionen;
    r.zurueck = zurueck;
    // The description is made from the rule itself, so it comes after the trigger, actions and
    // restore flag are filled in. The form is cleared only after that, since the rule copies from
    // it.
    r.name = SRegelMaschine::beschreibung(r, name);
    ziel.clear();
    aktionen.clear();
    zurueck = true;
    return r;
}

std::string SRegelFormular::prozentText(float wert) {
    return SRegelMaschine::prozent(wert) + " %";
}

SRegelFormular::Wahl SRegelFormular::programmWahl(const std::vector<std::string>& laufend,
                                                  const std::vector<std::string>& gespeichert,
                                                  const std::vector<std::string>& favoriten,
                                                  const Namen& name) {
    // Gathers the identifiers in order of the lists, looks up each name, then sorts. The order of
    // gathering matters only between equal names, where the stable sort lets the earlier list win.
    std::vector<std::string> ids;
    std::set<std::string> gesehen;
    auto nimm = [&](const std::vector<std::string>& liste, bool pruefen) {
        for (const auto& id : liste) {
            if (pruefen && gesehen.count(id)) continue;
            gesehen.insert(id);
            ids.push_back(id);
        }
    };
    // The sounding programs come as they are; the later lists add only new ones.
    nimm(laufend, false);
    nimm(gespeichert, true);
    nimm(favoriten, true);
    Wahl wahl;
    std::vector<std::string> schluessel;
    for (const auto& id : ids)
        wahl.emplace_back(id, name(id));
    // Sorts positions instead of pairs, so each lower-cased key is made once and not per
    // comparison. Names "b" and "A" give the keys "b" and "a", the order 1, 0 and the result "A",
    // "b".
    std::vector<std::size_t> ordnung(wahl.size());
    for (std::size_t i = 0; i < ordnung.size(); ++i) {
        ordnung[i] = i;
        schluessel.push_back(klein(wahl[i].second));
    }
    std::stable_sort(ordnung.begin(), ordnung.end(),
                     [&](std::size_t a, std::size_t b) { return schluessel[a] < schluessel[b]; });
    Wahl sortiert;
    for (const auto i : ordnung)
        sortiert.push_back(wahl[i]);
    return sortiert;
}

std::string SRegelFormular::programmName(const std::string& id,
                                         const std::optional<std::string>& laufenderName,
                                         const std::optional<std::string>& anzeigeName) {
    if (laufenderName) return *laufenderName;
    if (anzeigeName) {
        std::string n = *anzeigeName;
        // The search restarts at the front after each removal, so a ".app" formed by joining the
        // remains goes too.
        for (auto p = n.find(".app"); p != std::string::npos; p = n.find(".app"))
            n.erase(p, 4);
        return n;
    }
    std::string letztes;
    std::size_t anfang = 0;
    while (anfang <= id.size()) {
        const auto ende = std::min(id.find('.', anfang), id.size());
        // Empty pieces are skipped: "org.example.player" gives "player", "a.b." gives "b", and
        // "..." leaves nothing, so the identifier itself is returned.
        if (ende > anfang) letztes = id.substr(anfang, ende - anfang);
        anfang = ende + 1;
    }
    return letztes.empty() ? id : letztes;
}

std::string SRegelFormular::klein(const std::string& text) {
    std::string s = text;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 'A' && c <= 'Z') {
            s[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < s.size()) {
            // U+00C0…U+00DE (but not ×, U+00D7) are the capitals of U+00E0…U+00FE.
            auto d = static_cast<unsigned char>(s[i + 1]);
            // "Ä" is the bytes C3 84 and becomes C3 A4, "ä". The index then steps over the second
            // byte, as the pair is done.
            if (d >= 0x80 && d <= 0x9E && d != 0x97) s[i + 1] = static_cast<char>(d + 32);
            ++i;
        }
    }
    return s;
}
