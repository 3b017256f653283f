/*
 * Describes the launch switches in one table and reads argument lists against it, without opening
 * a window or running a probe itself. pruefen() sorts out requests for help and unknown switches.
 * fuerLaufende() expects a list that passed this check and turns it into window names for a copy
 * that is already running, or names the switch that prevents it. schalterFuer() leads from such a
 * name back to the switch, and hilfe() prints the table. fuerLaufende() groups the switches in
 * lists of its own, so a switch added to the table alone is treated there as one that needs a
 * fresh start.
 */
#include "main/app/SoundSchalter.h"

#include "main/app/SoundAppDelegate.h"
#include "main/app/SoundSelbsttest.h"
#include "main/einstellungen/SPfade.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/selbsttest/SDJSelbsttest.h"
#include "main/selbsttest/SoundPadPruefung.h"

#include <algorithm>

namespace {

// Compares the scheme only, with ASCII capitals folded, so "KALVERO:x" matches too; what follows
// the colon is not looked at. The size test must come first, because std::equal reads as many
// characters from the argument as the scheme has.
bool istAdresse(std::string_view a) {
    constexpr std::string_view schema = "kalvero:";
    if (a.size() < schema.size()) return false;
    return std::equal(schema.begin(), schema.end(), a.begin(),
                      [](char s, char c) { return s == (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c); });
}

} // namespace

// The order here is the order in the help. Each entry's Wert says how many following arguments
// belong to the switch, and the parsers skip by it. A name ending in '=' carries its value in the
// same argument, which is why "--auslagern=" has a placeholder but takes no further argument. The
// texts are stored in German and go through T() when hilfe() runs.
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
        // Unknown arguments are passed over, so help is still found behind a mistyped switch.
        // "--auslagern=pads" also lands here, as only whole names are compared, and it has no
        // separate value to skip.
        if (e == liste.end()) continue;
        // Steps over the value: in "--hoerproben -h" the second argument is the folder.
        if (e->art == Wert::einer) ++i;
        // Everything after this switch is a file name, even "--help".
        if (e->art == Wert::rest) return false;
    }
    return false;
}

// A request for help wins over an unknown switch, wherever the two stand. Otherwise the first
// argument that is neither an address, a known switch nor a switch's value is reported. Values are
// not examined: "--seite --xyz" passes, with "--xyz" as the page.
SoundSchalter::Pruefung SoundSchalter::pruefen(const std::vector<std::string>& argumente) {
    if (hilfeGefragt(argumente)) return {Urteil::hilfe, {}};
    const auto& liste = alle();
    for (std::size_t i = 0; i < argumente.size(); ++i) {
        const std::string& a = argumente[i];
        if (istAdresse(a)) continue;
        const auto e = std::find_if(liste.begin(), liste.end(), [&](const Eintrag& x) {
            // Entries ending in '=' match by their beginning, so "--auslagern=abc" is accepted
            // here whatever card it names.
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

namespace {

// A first start's order of the windows (its start-up steps), so a hand-over
// leaves the same window in front.
constexpr std::string_view reihenfolge[] = {
    "klangbild", "haupt",  "panel",    "auslagern",        "ueber",    "einstellungen",
    "kaffee",    "update", "djplayer", "mischpultdateien", "mischpult"};

// Ranks by the part before the colon: "panel:--pads" counts as "panel" and gets 2. A name missing
// from the list gets 11, one past the last place, and sorts behind all the others.
std::size_t rang(std::string_view name) {
    const std::string_view art = name.substr(0, name.find(':'));
    const auto it = std::find(std::begin(reihenfolge), std::end(reihenfolge), art);
    return std::size_t(it - std::begin(reihenfolge));
}

} // namespace

// Gives either the windows to open or the first switch that rules a hand-over out. In the second
// case the windows collected so far are dropped, so a command line is never carried out in part.
SoundSchalter::Uebergabe SoundSchalter::fuerLaufende(const std::vector<std::string>& argumente) {
    static constexpr std::pair<std::string_view, std::string_view> einfach[] = {
        {"--fenster", "haupt"},       {"--ueber", "ueber"},
        {"--kaffee", "kaffee"},       {"--update", "update"},
        {"--klangbild", "klangbild"}, {"--djplayer", "djplayer"},
        {"--mischpult", "mischpult"}, {"--mischpultdateien", "mischpultdateien"},
    };
    // Read by the panel's sections each time they are shown.
    static constexpr std::string_view bereiche[] = {"--mischpultkarte", "--djaus", "--pads", "--dj",
                                                    "--gesamt"};
    // Probes and views that a running copy has built already.
    static constexpr std::string_view nurStart[] = {"--rueckholprobe", "--dockprobe", "--effekte", "--labor"};
    constexpr std::string_view auslagern = "--auslagern=";
    static constexpr std::string_view karten[] = {"mischpult", "player", "pult", "pads", "klang"};

    Uebergabe u;
    std::vector<std::string>& r = u.fenster;
    // Drops exact repeats only: "panel:--dj" and "panel:--pads" both stay.
    auto dazu = [&r](std::string name) {
        if (std::find(r.begin(), r.end(), name) == r.end()) r.push_back(std::move(name));
    };
    // The following argument, whatever it looks like; none when the switch stands last.
    const auto wert = [&argumente](std::size_t i) {
        return i + 1 < argumente.size() ? std::optional<std::string>(argumente[i + 1]) : std::nullopt;
    };
    std::optional<std::string> seite;
    bool einstellungen = false;
    bool erstesAuslagern = true;
    for (std::size_t i = 0; i < argumente.size(); ++i) {
        const std::string& a = argumente[i];
        if (istAdresse(a)) continue;
        if (a == "--seite") {
            // Only chooses where the settings open; a missing value does nothing.
            if (auto w = wert(i); w && !seite) seite = *w;
            // Also steps over the value of a second --seite, which is ignored; otherwise its page
            // would be taken for a switch.
            ++i;
            continue;
        }
        if (a == "--einstellungen") {
            einstellungen = true;
            continue;
        }
        if (a == "--hoerproben") {
            // Without a folder it does nothing, as at a first start.
            if (wert(i)) return {Uebergabe::Art::nurBeimStart, {}, a};
            // No value means the switch stood last, so there is nothing to step over.
            continue;
        }
        if (a == "--selbsttest") {
            // A value that reads as a process number calls for a run of its own, next to the
            // running copy. Any other value is skipped together with its switch.
            if (SoundSelbsttest::pidAusArgumenten({a, wert(i).value_or("")}))
                return {Uebergabe::Art::eigenerLauf, {}, a};
            ++i;
            continue;
        }
        // They run the program's own sound parts and end it.
        if (a == "--padtest" || a == "--djselbsttest") return {Uebergabe::Art::nurBeimStart, {}, a};
        if (std::find(std::begin(nurStart), std::end(nurStart), a) != std::end(nurStart))
            return {Uebergabe::Art::nurBeimStart, {}, a};
        if (a.starts_with(auslagern)) {
            // Only the first one counts; one that names no card does nothing.
            const std::string karte = a.substr(auslagern.size());
            if (erstesAuslagern && std::find(std::begin(karten), std::end(karten), karte) != std::end(karten))
                dazu("auslagern:" + karte);
            // Cleared even when the name was no card: after "--auslagern=abc", a following
            // "--auslagern=pads" is ignored as well.
            erstesAuslagern = false;
            continue;
        }
        if (std::find(std::begin(bereiche), std::end(bereiche), a) != std::end(bereiche)) {
            // Keeps the whole switch behind the colon, so schalterFuer() can hand it back
            // unchanged.
            dazu("panel:" + a);
            continue;
        }
        const auto f = std::find_if(std::begin(einfach), std::end(einfach),
                                    [&](const auto& paar) { return paar.first == a; });
        // A switch the table does not know never gets this far (pruefen),
        // nor do --help and --anruf-aktiv; anything else needs a start of its own.
        if (f == std::end(einfach)) return {Uebergabe::Art::nurBeimStart, {}, a};
        dazu(std::string(f->second));
    }
    // Added after the loop because --seite may stand before or behind --einstellungen. Either
    // order with the page "tasten" gives "einstellungen:tasten"; --seite alone opens nothing.
    if (einstellungen) dazu(seite ? "einstellungen:" + *seite : std::string("einstellungen"));
    // "--mischpult --fenster" becomes haupt, then mischpult, so the desk is opened last. The sort
    // has to be stable because several panel entries share one rank and should keep the order they
    // were given in.
    std::stable_sort(r.begin(), r.end(),
                     [](const std::string& x, const std::string& y) { return rang(x) < rang(y); });
    return u;
}

// Undoes the naming of fuerLaufende(): "panel:--pads" gives "--pads", "auslagern:pads" gives
// "--auslagern=pads". With a page, the settings yield two arguments in one string, parted by a
// space. Names without a special case just get "--" in front.
std::string SoundSchalter::schalterFuer(std::string_view fenster) {
    const auto doppel = fenster.find(':');
    const std::string_view art = fenster.substr(0, doppel);
    // Without the test for npos, adding 1 would wrap to 0 and a name without a colon would become
    // its own rest.
    const std::string_view rest = doppel == std::string_view::npos ? "" : fenster.substr(doppel + 1);
    if (art == "haupt") return "--fenster";
    if (art == "panel") return std::string(rest);
    if (art == "auslagern") return "--auslagern=" + std::string(rest);
    if (art == "einstellungen" && !rest.empty()) return "--einstellungen --seite " + std::string(rest);
    return "--" + std::string(art);
}

// Decides by a list of its own, not by the flag in alle(). The part behind the colon is cut off
// first, so "auslagern:pads" is recognised.
bool SoundSchalter::nurVorfuehrung(std::string_view fenster) {
    const std::string_view art = fenster.substr(0, fenster.find(':'));
    return art == "djplayer" || art == "mischpult" || art == "mischpultdateien" || art == "auslagern";
}

namespace {

// Columns on a terminal: UTF-8 continuation bytes take none.
std::size_t spalten(std::string_view s) {
    // Counts the bytes that begin a character: "ö" has two bytes and "…" has three, yet each
    // counts as one.
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// hilfe() calls this once to measure and once to print, so both must get the same text. The
// placeholder follows a '=' directly, as in "--auslagern=<karte>", and a blank otherwise, as in
// "--seite <seite>".
std::string linkeSpalte(const SoundSchalter::Eintrag& e) {
    std::string links = "  " + std::string(e.schalter);
    if (e.schalter == "--help") links += ", -h";
    if (!e.wert.empty()) links += (e.schalter.ends_with('=') ? "" : " ") + T(e.wert);
    return links;
}

} // namespace

// Asks each self-test for its own path, so the help cannot drift from the place the test names.
// Other switches have no report.
std::optional<std::filesystem::path> SoundSchalter::bericht(std::string_view schalter) {
    if (schalter == "--selbsttest") return SoundSelbsttest::berichtDatei();
    if (schalter == "--padtest") return SoundPadPruefung::berichtDatei(SPfade::temp());
    if (schalter == "--djselbsttest") return SDJSelbsttest::berichtDatei();
    if (schalter == "--dockprobe") return SoundAppDelegate::dockBerichtDatei(SPfade::temp());
    return std::nullopt;
}

std::string SoundSchalter::hilfe() {
    std::string text = T("Aufruf: kalvero [Schalter …] [kalvero://befehl …]");
    text += '\n';
    // The widest left column has to be known before the first line is written, hence two passes
    // over the table.
    std::size_t breite = 0;
    for (const auto& e : alle())
        breite = std::max(breite, spalten(linkeSpalte(e)));
    for (const auto& e : alle()) {
        std::string links = linkeSpalte(e);
        // Pads by columns rather than bytes, so umlauts and "…" do not shift the texts. With a
        // widest entry of 30, one of 20 gets 12 blanks. The unsigned difference cannot fall below
        // 2, because the maximum was taken over the same strings.
        links.append(breite + 2 - spalten(links), ' ');
        text += links + T(e.text);
        if (const auto datei = bericht(e.schalter)) text += " " + mitWert(T("Bericht: %@"), datei->string());
        if (e.nurVorfuehrung) text += " " + T("(nur mit KALVERO_DEMO=1)");
        text += '\n';
    }
    text += T("Ein kalvero://-Befehl geht an das laufende Kalvero, z. B. kalvero://fenster.");
    text += '\n';
    return text;
}

// Has a text only for an unknown switch; with any other verdict the result is empty.
std::string SoundSchalter::fehler(const Pruefung& p) {
    if (p.urteil == Urteil::unbekannt) return mitWert(T("Unbekannter Schalter: %@"), p.argument);
    return {};
}
