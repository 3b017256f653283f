/*
 * Decides which automation rules apply to the current situation and what has to change as a
 * result. A step compares the rules with the situation and the kept state, then returns a plan of
 * values to remember, actions to set and values to put back. It carries none of this out: the
 * caller does, and reports remembered and restored values through two small methods, on which the
 * next plan depends. The rest words rules as German sentences, suggests ready-made rules for
 * installed programs and tells whether an equal rule exists.
 */
#include "main/steuerung/SRegelMaschine.h"

#include "main/einstellungen/SoundSprache.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

std::vector<std::string> teile(const std::string& text, char zeichen) {
    std::vector<std::string> stuecke;
    std::size_t anfang = 0;
    while (anfang <= text.size()) {
        // Without a further separator the end is the text's size, so the last piece is taken and
        // the loop then stops. Empty pieces are dropped.
        const std::size_t ende = std::min(text.find(zeichen, anfang), text.size());
        if (ende > anfang) stuecke.push_back(text.substr(anfang, ende - anfang));
        anfang = ende + 1;
    }
    return stuecke;
}

// A decimal integer with an optional sign and nothing else.
std::optional<long long> ganzzahl(const std::string& s) {
    if (s.empty()) return std::nullopt;
    std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (i == s.size() || s.find_first_not_of("0123456789", i) != std::string::npos) return std::nullopt;
    long long wert = 0;
    // std::from_chars takes a leading minus but no plus, so a plus is skipped here. A number too
    // large for long long makes it fail and gives none.
    const char* anfang = s.data() + (s[0] == '+' ? 1 : 0);
    auto [p, fehler] = std::from_chars(anfang, s.data() + s.size(), wert);
    if (fehler != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return wert;
}

std::optional<int> uhrzeit(const std::string& stueck) {
    std::vector<long long> zahlen;
    for (const auto& t : teile(stueck, ':'))
        if (auto z = ganzzahl(t)) zahlen.push_back(*z);
    if (zahlen.size() != 2) return std::nullopt;
    // The range is checked before the cast to int, so a huge number cannot wrap into a valid time.
    // "06:30" gives 390.
    if (zahlen[0] < 0 || zahlen[0] > 23 || zahlen[1] < 0 || zahlen[1] > 59) return std::nullopt;
    return static_cast<int>(zahlen[0] * 60 + zahlen[1]);
}

bool aktionGleich(const SRegelAktion& a, const SRegelAktion& b) {
    return a.art == b.art && a.ziel == b.ziel && a.wert == b.wert;
}

} // namespace

std::optional<std::pair<int, int>> SRegelMaschine::zeitraum(const std::string& text) {
    const auto stuecke = teile(text, '-');
    if (stuecke.size() != 2) return std::nullopt;
    const auto von = uhrzeit(stuecke[0]);
    const auto bis = uhrzeit(stuecke[1]);
    // Equal ends give no span; imZeitraum() would otherwise take its second branch and match the
    // whole day.
    if (!von || !bis || *von == *bis) return std::nullopt;
    return std::make_pair(*von, *bis);
}

bool SRegelMaschine::imZeitraum(const std::string& text, int m) {
    const auto z = zeitraum(text);
    if (!z) return false;
    const auto [von, bis] = *z;
    // The start belongs to the span, the end does not. "22:00-06:30" gives 1320 and 390 and so
    // runs across midnight: 1380 (23:00) and 389 match, 390 does not.
    return von < bis ? (von <= m && m < bis) : (m >= von || m < bis);
}

bool SRegelMaschine::trifft(const SRegel& r, const SLage& lage) {
    // A rule that is switched off counts as not met, so its hold ends in the next step just as if
    // its trigger had gone.
    if (!r.an || r.aktionen.empty()) return false;
    switch (r.ausloeser.art) {
    case SAusloeser::Art::programmLaeuft:
        return lage.laufend.count(r.ausloeser.ziel) > 0;
    case SAusloeser::Art::programmSpielt:
        return lage.spielt.count(r.ausloeser.ziel) > 0;
    case SAusloeser::Art::geraetDa:
        return lage.geraete.count(r.ausloeser.ziel) > 0;
    case SAusloeser::Art::uhrzeit:
        return imZeitraum(r.ausloeser.ziel, lage.minute);
    }
    return false;
}

// Rules with zurueck set hold their values while they apply; the others act once, when they begin
// to apply. For a held volume the first step lists the key to remember and the action to set,
// later steps list nothing, and the step after the trigger ends lists the key to put back. For
// this the caller must read the old value and pass it to gemerkt() before setting the new one, and
// call zurueckgestellt() after restoring.
SRegelPlan SRegelMaschine::schritt(const std::vector<SRegel>& regeln, const SLage& lage, SRegelZustand& z) {
    SRegelPlan plan;
    std::vector<const SRegel*> halten, neu;
    decltype(z.aktiv) jetzt;
    for (const auto& r : regeln) {
        if (!trifft(r, lage)) continue;
        halten.push_back(&r);
        jetzt.insert(r.id);
        if (!z.aktiv.count(r.id)) neu.push_back(&r);
    }
    // Where held rules want the same key, the one later in the list wins. When it ends, the
    // earlier rule's action takes over and nothing is put back yet, as the key is still wanted.
    std::map<std::string, SRegelAktion> gewollt;
    for (const SRegel* r : halten)
        if (r->zurueck)
            for (const auto& a : r->aktionen)
                gewollt.insert_or_assign(a.schluessel(), a);
    for (const auto& [schluessel, a] : gewollt) {
        // A key already remembered is not asked for again; otherwise a rule's own value would
        // replace the one to return to.
        if (a.art != SRegelAktion::Art::obergrenze && !z.gemerkt.count(schluessel))
            plan.merken.push_back(schluessel);
        auto it = z.angewendet.find(schluessel);
        // An unchanged action is not set again, so a value changed by hand while the rule holds is
        // not overwritten at each step.
        if (it != z.angewendet.end() && aktionGleich(it->second, a)) continue;
        plan.setzen.push_back(a);
        z.angewendet.insert_or_assign(schluessel, a);
    }
    for (const SRegel* r : neu)
        if (!r->zurueck)
            for (const auto& a : r->aktionen)
                plan.setzen.push_back(a);
    // Keys stay remembered until zurueckgestellt() removes them, so an unconfirmed restore is
    // listed again in the next step.
    for (const auto& [schluessel, wert] : z.gemerkt)
        if (!gewollt.count(schluessel)) plan.zurueckstellen.push_back(schluessel);
    // Forgetting the applied action lets it be set anew when a rule wants the key again.
    std::erase_if(z.angewendet, [&](const auto& e) { return !gewollt.count(e.first); });
    z.aktiv = std::move(jetzt);
    return plan;
}

void SRegelMaschine::gemerkt(const std::string& schluessel, const std::string& wert, SRegelZustand& z) {
    z.gemerkt.insert_or_assign(schluessel, wert);
}

void SRegelMaschine::zurueckgestellt(const std::string& schluessel, SRegelZustand& z) {
    z.gemerkt.erase(schluessel);
    z.angewendet.erase(schluessel);
}

std::string SRegelMaschine::prozent(float wert) {
    if (std::isnan(wert)) return "0";
    const double p = std::round(static_cast<double>(wert) * 100.0);
    // Infinity and values beyond long long are caught first, as casting them would be undefined.
    // An ordinary 0.256 gives "26".
    if (p >= 9.2e18) return std::to_string(std::numeric_limits<long long>::max());
    if (p <= -9.2e18) return std::to_string(std::numeric_limits<long long>::min());
    return std::to_string(static_cast<long long>(p));
}

std::string SRegelMaschine::beschreibung(const SRegel& r,
                                         const std::function<std::string(const std::string&)>& name) {
    std::string ausloeser;
    const auto& a = r.ausloeser;
    switch (a.art) {
    case SAusloeser::Art::programmLaeuft:
        ausloeser = name(a.ziel) + " läuft";
        break;
    case SAusloeser::Art::programmSpielt:
        ausloeser = name(a.ziel) + " Ton ausgibt";
        break;
    case SAusloeser::Art::geraetDa:
        ausloeser = name(a.ziel) + " angeschlossen ist";
        break;
    case SAusloeser::Art::uhrzeit: {
        std::string z;
        // The stored "22:00-06:30" becomes "22:00 und 06:30", to fit the sentence "Wenn es
        // zwischen … Uhr ist".
        for (char c : a.ziel)
            z += c == '-' ? std::string(" und ") : std::string(1, c);
        ausloeser = "es zwischen " + z + " Uhr ist";
        break;
    }
    }
    std::string aktionen;
    for (std::size_t i = 0; i < r.aktionen.size(); ++i) {
        const auto& x = r.aktionen[i];
        if (i > 0) aktionen += " · ";
        switch (x.art) {
        case SRegelAktion::Art::ausgang:
            aktionen += "Ausgabe " + name(x.ziel);
            break;
        case SRegelAktion::Art::eingang:
            aktionen += "Mikrofon " + name(x.ziel);
            break;
        case SRegelAktion::Art::programmLautstaerke:
            aktionen += name(x.ziel) + " auf " + prozent(x.wert) + " %";
            break;
        case SRegelAktion::Art::programmStumm:
            aktionen += name(x.ziel) + " " + (x.wert > 0.5f ? "stumm" : "hörbar");
            break;
        case SRegelAktion::Art::obergrenze:
            aktionen += "Lautstärke höchstens " + prozent(x.wert) + " %";
            break;
        }
    }
    return "Wenn " + ausloeser + ": " + aktionen + (r.zurueck ? "" : " (bleibt so)");
}

const std::vector<SRegelRezepte::Besprechung>& SRegelRezepte::besprechung() {
    // Each program's original id first, then its Linux ids (desktop file or
    // Flatpak id, binary name).
    static const std::vector<Besprechung> liste{
        {"com.microsoft.teams2", "Teams"},
        {"com.microsoft.teams", "Teams"},
        {"com.github.IsmaelMartinez.teams_for_linux", "Teams"},
        {"teams-for-linux", "Teams"},
        {"us.zoom.xos", "Zoom"},
        {"us.zoom.Zoom", "Zoom"},
        {"zoom", "Zoom"},
        {"com.tinyspeck.slackmacgap", "Slack"},
        {"com.slack.Slack", "Slack"},
        {"slack", "Slack"},
        {"com.cisco.webexmeetingsapp", "Webex"},
        {"webex", "Webex"},
        {"com.hnc.Discord", "Discord"},
        {"com.discordapp.Discord", "Discord"},
        {"discord", "Discord"},
        {"com.apple.FaceTime", "FaceTime"},
        {"com.skype.skype", "Skype"},
        {"com.skype.Client", "Skype"},
        {"skypeforlinux", "Skype"},
    };
    return liste;
}

const std::vector<std::string>& SRegelRezepte::musik() {
    static const std::vector<std::string> liste{
        "com.spotify.client",
        "com.spotify.Client",
        "spotify",
        "com.apple.Music",
        "com.coppertino.Vox",
        "com.amazon.music",
        "com.deezer.Deezer",
        "org.videolan.vlc",
        "org.videolan.VLC",
        "vlc",
    };
    return liste;
}

std::vector<SRegel> SRegelRezepte::vorschlaege(const std::set<std::string>& installiert) {
    std::vector<SRegel> liste;
    std::vector<std::string> musikDa;
    for (const auto& m : musik())
        if (installiert.count(m)) musikDa.push_back(m);
    // Without an installed music player there is nothing to turn down, so no meeting rule is
    // suggested; the night rule below is added in either case.
    if (!musikDa.empty()) {
        std::set<std::string> benutzt;
        for (const auto& b : besprechung()) {
            // Several ids can share one name; the first installed one in list order becomes the
            // trigger, so each name gets a single rule.
            if (!installiert.count(b.id) || benutzt.count(b.name)) continue;
            benutzt.insert(b.name);
            SRegel r;
            r.id = SUUID::neu();
            r.name = mitWert(T("Besprechung: %@"), b.name);
            r.an = true;
            r.ausloeser = {SAusloeser::Art::programmLaeuft, b.id};
            for (const auto& m : musikDa)
                r.aktionen.push_back({SRegelAktion::Art::programmLautstaerke, m, 0.25f});
            r.zurueck = true;
            liste.push_back(std::move(r));
        }
    }
    SRegel nacht;
    nacht.id = SUUID::neu();
    nacht.name = T("Nachtruhe");
    nacht.an = true;
    nacht.ausloeser = {SAusloeser::Art::uhrzeit, "22:00-06:30"};
    nacht.aktionen = {{SRegelAktion::Art::obergrenze, "-", 0.3f}};
    nacht.zurueck = true;
    liste.push_back(std::move(nacht));
    return liste;
}

// Compares trigger and actions only, because suggestions get a fresh id on every call; a different
// name, switch or zurueck does not make a rule new. The actions must stand in the same order with
// exactly equal values.
bool SRegelRezepte::schonDa(const SRegel& regel, const std::vector<SRegel>& regeln) {
    return std::any_of(regeln.begin(), regeln.end(), [&](const SRegel& r) {
        if (r.ausloeser.art != regel.ausloeser.art || r.ausloeser.ziel != regel.ausloeser.ziel) return false;
        if (r.aktionen.size() != regel.aktionen.size()) return false;
        for (std::size_t i = 0; i < r.aktionen.size(); ++i)
            if (!aktionGleich(r.aktionen[i], regel.aktionen[i])) return false;
        return true;
    });
}
