/*
 * Works out the self-test's verdicts from plain numbers, sample data and log lines, and formats
 * them for the report. Apart from the counters that zaehle and StilleWache carry from call to
 * call, the results depend on the arguments or the measured structure alone, so no running player
 * is needed. Measuring and judging are separate steps: pruefeAufnahme and miss fill a structure,
 * which the text and OK functions then read.
 */
#include "SDJSelbsttestPruefung.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace SDJSelbsttestPruefung {

std::string fest(double wert, int stellen) {
    // The largest double has 309 digits before the point; with sign and point that leaves room for
    // 89 decimals. to_chars writes no terminating zero, so the string ends at r.ptr.
    char puffer[400];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, wert, std::chars_format::fixed, stellen);
    return std::string(puffer, r.ptr);
}

std::string zeile(double sekunden, std::string_view text) {
    std::string z = fest(sekunden, 1);
    z += " s  ";
    // Names of files, titles and devices come from outside: a line break or
    // another control character in one must not break the report's lines.
    for (const char c : text) {
        // Where char is signed, the bytes of UTF-8 umlauts are negative and would fall below 0x20;
        // the cast lets them pass unchanged.
        const auto b = static_cast<unsigned char>(c);
        // Doubling the backslash keeps one from a name distinct from an escape written here.
        if (c == '\\')
            z += "\\\\";
        else if (c == '\n')
            z += "\\n";
        else if (c == '\r')
            z += "\\r";
        else if (c == '\t')
            z += "\\t";
        else if (b < 0x20 || b == 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            z += hex;
        } else
            z += c;
    }
    z += '\n';
    return z;
}

bool schalter(const char* wert) {
    // Null, empty text, "true" and "01" all count as off.
    return wert && std::strcmp(wert, "1") == 0;
}

std::optional<std::string> pfad(const char* wert) {
    if (!wert || !*wert) return std::nullopt;
    return std::string(wert);
}

std::optional<long long> ganzzahl(const char* wert) {
    if (!wert) return std::nullopt;
    std::string_view t(wert);
    bool negativ = false;
    // from_chars accepts no leading plus, so the sign is taken off here and applied at the end.
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negativ = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return std::nullopt;
    long long n = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), n);
    // Trailing characters or a value too large for long long make the whole text invalid: "12x"
    // gives nothing, not 12.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return negativ ? -n : n;
}

long long uebergaengeZiel(const char* wert) {
    return ganzzahl(wert).value_or(5);
}

long long uebergaengeNoetig(const char* wert) {
    const auto n = ganzzahl(wert);
    // Caps the requirement at 3, which is also the value for absent or unreadable text: 2 stays 2,
    // 10 becomes 3.
    return n ? std::min(*n, 3LL) : 3;
}

// Takes the data as a 44-byte header, whose contents are not checked, and frames of two 16-bit
// values at 44100 frames a second; only the first value of each frame is judged. Clicks are
// counted but do not set fehler, so knackserText gives a verdict of its own.
std::optional<Aufnahme> pruefeAufnahme(const std::vector<std::uint8_t>& datei) {
    if (datei.size() < 45) return std::nullopt;
    const std::size_t frames = (datei.size() - 44) / 4;
    auto links = [&](std::size_t i) {
        const std::size_t o = 44 + i * 4;
        // Low byte first. The signed cast turns 0x8000 into -32768, which the division maps to
        // -1.0.
        const auto s = std::int16_t(std::uint16_t(datei[o]) | std::uint16_t(datei[o + 1]) << 8);
        return double(s) / 32768.0;
    };
    constexpr std::size_t rate = 44100;
    Aufnahme a;
    // One level per full second, taken from every eleventh frame. An incomplete last second is
    // left out, so 2.9 s give two levels.
    for (std::size_t k = 0; (k + 1) * rate <= frames; ++k) {
        double summe = 0;
        for (std::size_t j = 0; j < rate; j += 11) {
            const double x = links(k * rate + j);
            summe += x * x;
        }
        a.pegel.push_back(std::sqrt(summe / 4009.0));
    }
    double vorher = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double b = links(i);
        // Skips the first three seconds, 132300 frames; the one extra frame makes sure that vorher
        // also comes from after them.
        if (i >= 132301 && std::abs(b - vorher) > 1.2) {
            ++a.knackser;
            if (a.knackSekunden.size() < 6) a.knackSekunden.push_back(int(i / rate));
        }
        vorher = b;
    }
    double quadrate = 0;
    for (double p : a.pegel)
        quadrate += p * p;
    // Less than one full second leaves no levels; the total is then 0 and the recording fails
    // below.
    a.gesamt = a.pegel.empty() ? 0 : std::sqrt(quadrate / double(a.pegel.size()));
    int lauf = 0;
    // Silence counts from second 6 on. If seconds 7, 8 and 9 are quiet, lauf is 3 at k = 9 and the
    // start is 9 - 3 + 1 = 7. The strict comparison keeps the first of equally long silences.
    for (std::size_t k = 6; k < a.pegel.size(); ++k) {
        lauf = a.pegel[k] < 0.004 ? lauf + 1 : 0;
        if (lauf > a.laengsteStille) {
            a.laengsteStille = lauf;
            a.stilleAb = int(k) - lauf + 1;
        }
    }
    a.fehler = a.laengsteStille >= 3 || a.gesamt <= 0.03;
    return a;
}

std::string knackserText(const Aufnahme& a) {
    std::string t = "KNACKSER: " + std::to_string(a.knackser) + " Stellen (Sprung > 1,2) ";
    if (a.knackser > 0) {
        t += "bei s: [";
        for (std::size_t i = 0; i < a.knackSekunden.size(); ++i)
            t += (i ? ", " : "") + std::to_string(a.knackSekunden[i]);
        t += "]";
    }
    t += " → ";
    t += a.knackser > 0 ? "FEHLER" : "OK";
    return t;
}

std::string aufnahmeText(const Aufnahme& a) {
    return "AUFNAHME (ganzer Lauf): " + std::to_string(a.pegel.size()) + " s, Pegel " + fest(a.gesamt, 3) +
           ", längste Stille " + std::to_string(a.laengsteStille) + " s (ab " + std::to_string(a.stilleAb) +
           " s) → " + (a.fehler ? "FEHLER" : "OK");
}

std::string ergebnis(bool fehler, long long gezaehlt, long long noetig) {
    if (!fehler && gezaehlt >= noetig) return "ERGEBNIS: OK (" + std::to_string(gezaehlt) + " Übergänge)";
    return "ERGEBNIS: FEHLER (nur " + std::to_string(gezaehlt) + " Übergänge)";
}

} // namespace SDJSelbsttestPruefung

namespace SDJSelbsttestPruefung {

ShowErgebnis showZusammenfassung(const std::vector<std::string>& log, const Show& s) {
    auto beginnt = [](const std::string& t, std::string_view a) { return t.rfind(a, 0) == 0; };
    auto enthaelt = [](const std::string& t, std::string_view a) { return t.find(a) != std::string::npos; };
    ShowErgebnis e;
    // When stemsMoeglich is false, both checks stay out of the report and cannot set fehler.
    if (s.stemsMoeglich) {
        const bool roll = s.rollFertig && s.stimmenRollZaehler > 0;
        e.zeilen.push_back(std::string("SHOW-TEST: Stimmen-Roll ") +
                           (roll ? "OK" : "FEHLER (nicht ausgelöst, Spuren nie bereit?)"));
        const bool gesang = s.gesangFertig && s.gesangOK;
        e.zeilen.push_back(std::string("SHOW-TEST: Gesang-Tausch ") + (gesang ? "OK" : "FEHLER"));
        e.fehler = e.fehler || !roll || !gesang;
    }
    bool zwischen = false, kiAnsage = false, ansage = false, refrain = false;
    int begonnen = 0, beendet = 0;
    for (const auto& t : log) {
        zwischen = zwischen || beginnt(t, "ZWISCHENSPIEL ");
        ansage = ansage || beginnt(t, "ANSAGE ");
        kiAnsage = kiAnsage || (beginnt(t, "ANSAGE ") && enthaelt(t, "KI-Stimme"));
        refrain =
            refrain || (beginnt(t, "REFRAIN ") && !enthaelt(t, "verpasst")) || beginnt(t, "STIMMEN-EINWURF ");
        // Start and end lines share their prefix, so the word "Ende" tells them apart. A start
        // without its end gives 1 against 0 and fails.
        if (beginnt(t, "STIMMEN-EINWURF ") && !enthaelt(t, "Ende")) ++begonnen;
        if (beginnt(t, "STIMMEN-EINWURF Ende")) ++beendet;
    }
    e.zeilen.push_back(std::string("SHOW-TEST: Zwischenspiel ") + (zwischen ? "OK" : "FEHLER (keins)"));
    e.zeilen.push_back(std::string("SHOW-TEST: Ansage mit KI-Stimme vom Server ") +
                       (kiAnsage ? "OK" : "FEHLER (nur Mac-Stimme)"));
    e.zeilen.push_back("SHOW-TEST: Stimmen-Einwurf gestartet " + std::to_string(begonnen) + "×, beendet " +
                       std::to_string(beendet) + "× " + (begonnen == beendet ? "OK" : "FEHLER"));
    e.zeilen.push_back(std::string("SHOW-TEST: Ansage ") + (ansage ? "OK" : "FEHLER (keine)") +
                       ", Refrain-Vorschau " + (refrain ? "OK" : "FEHLER (keine)") +
                       ", Einblendungen im Mischer: " + std::to_string(s.einblendungen));
    e.fehler = e.fehler || !zwischen || !kiAnsage || !ansage || !refrain || begonnen != beendet;
    return e;
}

} // namespace SDJSelbsttestPruefung

namespace SDJSelbsttestPruefung {

std::string kurz(double wert) {
    char puffer[64];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, wert);
    return std::string(puffer, r.ptr);
}

// The shortest text depends on the type: 0.1f gives 0.1 here, but widened to double it would give
// 0.10000000149011612.
std::string kurz(float wert) {
    char puffer[64];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, wert);
    return std::string(puffer, r.ptr);
}

std::string kurzMitPunkt(double wert) {
    std::string t = kurz(wert);
    // 3 becomes 3.0, while 2.5, 1e+20, inf and nan stay as they are, since each holds one of the
    // searched characters.
    if (t.find_first_of(".eInn") == std::string::npos) t += ".0";
    return t;
}

std::string liste(const std::vector<double>& werte) {
    std::string t = "[";
    for (std::size_t i = 0; i < werte.size(); ++i)
        t += (i ? ", " : "") + kurzMitPunkt(werte[i]);
    return t + "]";
}

std::string liste(const std::vector<std::vector<double>>& reihen) {
    std::string t = "[";
    for (std::size_t i = 0; i < reihen.size(); ++i)
        t += (i ? ", " : "") + liste(reihen[i]);
    return t + "]";
}

std::string liste(const std::array<bool, 2>& werte) {
    return std::string("[") + (werte[0] ? "true" : "false") + ", " + (werte[1] ? "true" : "false") + "]";
}

std::string statusText(const SPlayerMischStatus& s) {
    switch (s.art) {
    case SPlayerMischStatus::Art::vorlauf:
        return "vorlauf(beatsBisStart: " + kurz(s.wert) + ")";
    case SPlayerMischStatus::Art::uebergang:
        return "uebergang(fortschritt: " + kurz(s.wert) + ")";
    case SPlayerMischStatus::Art::ruhig:
        break;
    }
    return "ruhig";
}

// Signed distance to the nearest multiple of four, from -2 to 2: 7 leaves 3 and becomes -1, -7
// leaves -3 and becomes 1. Exactly 2 or -2 stays, as the comparisons are strict.
double taktRest(double schlaege) {
    double r = schlaege - 4.0 * std::trunc(schlaege / 4.0);
    if (r > 2) r -= 4;
    if (r < -2) r += 4;
    return r;
}

// Position 10.5, anchor 0.5, period 0.5 and eins 4 give 20 - 4 = 16. periode must not be zero.
double schlagZahl(double position, double anker, double periode, std::int64_t eins) {
    return (position - anker) / periode - double(eins);
}

bool gesangSpurenRichtig(const std::array<float, 4>& quelle, const std::array<float, 4>& andere,
                         bool beideVoll) {
    // Index 3 is the vocal track, as in stemSpuren. Its gain has a tolerance, but the other gains
    // must be exactly 0 or 1, so values in the middle of a fade fail.
    const float g = quelle[3];
    return quelle[0] == 0 && quelle[1] == 0 && quelle[2] == 0 && g >= 0.3f && g <= 3.0f && andere[0] == 1 &&
           andere[1] == 1 && andere[2] == 1 && andere[3] == 0 && beideVoll;
}

void StilleWache::schritt(double pegel) {
    ++ticks;
    if (pegel < 0.004) {
        laengste = std::max(laengste, lauf);
        lauf += 0.05;
    } else {
        lauf = 0.05;
    }
}

bool TechnikMessung::bestanden() const {
    // More than 20 steps of 0.05 s mean over one second of observation; a shorter run cannot pass.
    return beendet && stille.ticks > 20 && stille.laengste <= 1.2 && neutral && neuesLied && pegel > 0.01;
}

std::string TechnikMessung::zeile() const {
    auto buchstabe = [](int d) { return d == 0 ? "A" : "B"; };
    return "TECHNIK-TEST " + name + " (" + buchstabe(alt) + "→" + buchstabe(neu) +
           "): " + fest(stille.ticks * 0.05, 1) + " s, neues Lied läuft " + (neuesLied ? "1" : "0") +
           ", Regler neutral " + (neutral ? "1" : "0") + ", Pegel danach " + fest(pegel, 2) +
           ", längste Stille " + fest(stille.laengste, 2) + " s → " + (bestanden() ? "OK" : "FEHLER");
}

KlangMessung miss(const std::vector<float>& links, const std::vector<float>& rechts) {
    KlangMessung m;
    m.dauer = double(links.size()) / 44100.0;
    bool endlich = true;
    double summe = 0;
    std::size_t n = 0;
    for (float x : links) {
        // std::max keeps the old peak when x is not a number, so such samples need this separate
        // check.
        if (!std::isfinite(x)) endlich = false;
        m.spitze = std::max(m.spitze, double(std::fabs(x)));
        // Only samples above 0.01 enter the loudness, so pauses and a long decay do not pull it
        // down. If none is that loud, n stays 0 and the division is avoided.
        if (std::fabs(x) > 0.01f) {
            summe += double(x) * double(x);
            ++n;
        }
    }
    for (float x : rechts)
        m.spitze = std::max(m.spitze, double(std::fabs(x)));
    m.laut = n ? std::sqrt(summe / double(n)) : 0.0;
    m.heil = endlich && links.size() == rechts.size();
    return m;
}

bool studioKlangOK(const KlangMessung& m) {
    return m.heil && m.spitze <= 0.971 && m.dauer > 0.4 && m.dauer < 8.0 && m.laut >= 0.17;
}

bool aufbauKlangOK(const KlangMessung& m) {
    return m.heil && m.spitze <= 0.801 && m.dauer > 2.0 && m.laut > 0.08;
}

bool reglerGriffOK(double vorher, double mitte, double ende, double anzeige, double danach) {
    // mitte must lie above 0.02 yet more than 0.05 under vorher, so a start of 0.07 or less cannot
    // pass. The values 0.8, 0.4, 0, 0 and 0.8 pass.
    return mitte > 0.02 && mitte < vorher - 0.05 && ende < 0.01 && anzeige < 0.05 &&
           std::fabs(danach - vorher) < 0.001;
}

bool spurwelleOK(const std::vector<std::vector<std::uint8_t>>& werte) {
    // The first row alone gives the length. Every row must also rise above 20 somewhere, so a long
    // but flat one fails.
    const std::size_t n = werte.empty() ? 0 : werte.front().size();
    if (n <= 1000) return false;
    for (const auto& reihe : werte)
        if (reihe.empty() || std::none_of(reihe.begin(), reihe.end(), [](std::uint8_t v) { return v > 20; }))
            return false;
    return true;
}

// 0.5 has an exact binary form, so a control set to it compares equal, while one merely close to
// it fails.
bool pultNeutral(const std::array<std::array<double, 3>, 2>& eq, const std::array<double, 2>& filter) {
    for (const auto& d : eq)
        for (double v : d)
            if (v != 0.5) return false;
    return filter[0] == 0.5 && filter[1] == 0.5;
}

} // namespace SDJSelbsttestPruefung

namespace SDJSelbsttestPruefung {

std::string stemName(SDJStemEffekt e) {
    switch (e) {
    case SDJStemEffekt::nurGesang:
        return "nurGesang";
    case SDJStemEffekt::ohneGesang:
        return "ohneGesang";
    case SDJStemEffekt::drop:
        return "drop";
    case SDJStemEffekt::ohneSchlagzeug:
        break;
    }
    return "ohneSchlagzeug";
}

// Expected gains with the vocals last. A value outside the listed cases ends at the final return,
// as in stemName.
std::array<float, 4> stemSpuren(SDJStemEffekt e) {
    switch (e) {
    case SDJStemEffekt::nurGesang:
        return {0, 0, 0, 1.4f};
    case SDJStemEffekt::ohneGesang:
        return {1, 1, 1, 0};
    case SDJStemEffekt::drop:
        return {0, 0, 0.9f, 1.0f};
    case SDJStemEffekt::ohneSchlagzeug:
        break;
    }
    return {0, 1, 1, 1};
}

} // namespace SDJSelbsttestPruefung

SDJSelbsttestPruefung::Zaehlschritt
SDJSelbsttestPruefung::zaehle(std::size_t& stilAnzahl, long long& gezaehlt, std::size_t stileGesamt,
                              std::optional<SDJStil> neuester, bool stilErzwungen,
                              long long mischerUebergaenge) {
    Zaehlschritt s;
    // Several styles added since the last call count as one step, because stilAnzahl jumps to the
    // total. Without a style in neuester it stays behind, so a later call can still pick the entry
    // up.
    if (stilAnzahl < stileGesamt && neuester) {
        if (SDJStile::brauchtStems(*neuester) || stilErzwungen) ++gezaehlt;
        stilAnzahl = stileGesamt;
        s.neuerStil = true;
    }
    // Raises the count to the mixer's and never lowers it: 3 against 4 becomes 4, so a transition
    // already counted by its style is not added twice. With a forced style the new entries alone
    // count.
    if (gezaehlt < mischerUebergaenge && !stilErzwungen) {
        gezaehlt = mischerUebergaenge;
        s.mischer = true;
    }
    return s;
}
