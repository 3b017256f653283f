#include "main/app/SoundSchalter.h"

#include "main/einstellungen/SoundSprache.h"

#include <algorithm>

namespace {

bool istAdresse(std::string_view a) {
    constexpr std::string_view schema = "kalvero:";
    if (a.size() < schema.size()) return false;
    return std::equal(schema.begin(), schema.end(), a.begin(),
                      [](char s, char c) { return s == (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c); });
}

} // namespace

const std::vector<SoundSchalter::Eintrag>& SoundSchalter::alle() {
    using W = Wert;
    static const std::vector<Eintrag> liste = {
        {"--help", "", W::keiner, "Zeigt diese Hilfe und endet.", false},
        {"--fenster", "", W::keiner, "Öffnet das Hauptfenster (auch ohne Infobereich).", false},
        {"--einstellungen", "", W::keiner, "Öffnet die Einstellungen.", false},
        {"--seite", "<seite>", W::einer, "Seite der Einstellungen, die zuerst erscheint (z. B. geraete).",
         false},
        {"--ueber", "", W::keiner, "Öffnet das Fenster „Über Kalvero“.", false},
        {"--kaffee", "", W::keiner, "Öffnet das Fenster mit den Tipps.", false},
        {"--update", "", W::keiner, "Öffnet das Update-Fenster.", false},
        {"--klangbild", "", W::keiner, "Öffnet den Visualisierer.", false},
        {"--selbsttest", "<pid>", W::einer,
         "Prüft den Tonweg des Programms mit dieser Prozessnummer und endet.", false},
        {"--padtest", "", W::keiner, "Prüft die Sound-Pads und endet.", false},
        {"--hoerproben", "<ordner>", W::einer, "Schreibt Hörproben der DJ-Klänge in den Ordner und endet.",
         false},
        {"--djselbsttest", "<dateien…>", W::rest, "Prüft den DJ-Player mit diesen Musikdateien.", false},
        {"--anruf-aktiv", "", W::keiner,
         "Gibt „ja“ aus, wenn ein anderes Programm ein Gespräch aufnimmt, sonst „nein“.", false},
        {"--djplayer", "", W::keiner, "Öffnet den DJ-Player mit Beispielinhalt.", true},
        {"--mischpult", "", W::keiner, "Öffnet das Mischpult mit Beispielinhalt.", true},
        {"--mischpultdateien", "", W::keiner, "Öffnet das Mischpult mit dem DJ-Player als Quelle.", true},
        {"--mischpultkarte", "", W::keiner, "Zeigt im Panel die Karte des Mischpults.", true},
        {"--dj", "", W::keiner, "Zeigt im Panel die Karte der DJ-Pads, eingeschaltet.", true},
        {"--djaus", "", W::keiner, "Zeigt im Panel die Karte der DJ-Pads.", true},
        {"--pads", "", W::keiner, "Zeigt im Panel die Karte der Sound-Pads.", true},
        {"--gesamt", "", W::keiner, "Zeigt im Panel den Gesamtklang.", true},
        {"--effekte", "", W::keiner, "Zeigt auf der Bühne die Effekte.", true},
        {"--labor", "", W::keiner, "Zeigt auf der Bühne das Labor.", true},
        {"--auslagern=", "<karte>", W::keiner,
         "Löst eine Karte als eigenes Fenster (mischpult, player, pult, pads, klang).", true},
        {"--rueckholprobe", "", W::keiner, "Löst die Karte des DJ-Players und holt sie zurück.", true},
        {"--dockprobe", "", W::keiner,
         "Prüft den Eintrag in der Taskleiste beim Lösen einer Karte und endet.", true},
    };
    return liste;
}

bool SoundSchalter::hilfeGefragt(const std::vector<std::string>& argumente) {
    // A value of a switch (a folder named "-h") is not a request for help.
    for (std::size_t i = 0; i < argumente.size(); ++i) {
        const auto& a = argumente[i];
        if (a == "--help" || a == "-h") return true;
        const auto& liste = alle();
        const auto e =
            std::find_if(liste.begin(), liste.end(), [&](const Eintrag& x) { return x.schalter == a; });
        if (e == liste.end()) continue;
        if (e->art == Wert::einer) ++i;
        if (e->art == Wert::rest) return false;
    }
    return false;
}

SoundSchalter::Pruefung SoundSchalter::pruefen(const std::vector<std::string>& argumente) {
    if (hilfeGefragt(argumente)) return {Urteil::hilfe, {}};
    const auto& liste = alle();
    for (std::size_t i = 0; i < argumente.size(); ++i) {
        const std::string& a = argumente[i];
        if (istAdresse(a)) continue;
        const auto e = std::find_if(liste.begin(), liste.end(), [&](const Eintrag& x) {
            return x.schalter.ends_with('=') ? a.starts_with(x.schalter) : x.schalter == a;
        });
        if (e == liste.end()) return {Urteil::unbekannt, a};
        if (e->art == Wert::rest) break;
        // A value missing at the end leaves the switch without effect, as
        // the start-up passes it over.
        if (e->art == Wert::einer) ++i;
    }
    return {};
}

std::optional<std::vector<std::string>>
SoundSchalter::fensterFuerLaufende(const std::vector<std::string>& argumente) {
    static constexpr std::pair<std::string_view, std::string_view> fenster[] = {
        {"--fenster", "haupt"}, {"--einstellungen", "einstellungen"},
        {"--ueber", "ueber"},   {"--kaffee", "kaffee"},
        {"--update", "update"}, {"--klangbild", "klangbild"},
    };
    std::vector<std::string> r;
    for (std::size_t i = 0; i < argumente.size(); ++i) {
        const std::string& a = argumente[i];
        if (istAdresse(a)) continue;
        // The page only chooses where the settings open.
        if (a == "--seite") {
            ++i;
            continue;
        }
        const auto f = std::find_if(std::begin(fenster), std::end(fenster),
                                    [&](const auto& paar) { return paar.first == a; });
        if (f == std::end(fenster)) return std::nullopt;
        if (std::find(r.begin(), r.end(), f->second) == r.end()) r.emplace_back(f->second);
    }
    return r;
}

namespace {

// Columns on a terminal: UTF-8 continuation bytes take none.
std::size_t spalten(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string linkeSpalte(const SoundSchalter::Eintrag& e) {
    std::string links = "  " + std::string(e.schalter);
    if (e.schalter == "--help") links += ", -h";
    if (!e.wert.empty()) links += (e.schalter.ends_with('=') ? "" : " ") + std::string(e.wert);
    return links;
}

} // namespace

std::string SoundSchalter::hilfe() {
    std::string text = T("Aufruf: kalvero [Schalter …] [kalvero://befehl …]");
    text += '\n';
    std::size_t breite = 0;
    for (const auto& e : alle())
        breite = std::max(breite, spalten(linkeSpalte(e)));
    for (const auto& e : alle()) {
        std::string links = linkeSpalte(e);
        links.append(breite + 2 - spalten(links), ' ');
        text += links + T(e.text);
        if (e.nurVorfuehrung) text += " " + T("(nur mit KALVERO_DEMO=1)");
        text += '\n';
    }
    text += T("Ein kalvero://-Befehl geht an das laufende Kalvero, z. B. kalvero://fenster.");
    text += '\n';
    return text;
}

std::string SoundSchalter::fehler(const Pruefung& p) {
    if (p.urteil == Urteil::unbekannt) return mitWert(T("Unbekannter Schalter: %@"), p.argument);
    return {};
}
