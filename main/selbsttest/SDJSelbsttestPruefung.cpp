#include "SDJSelbsttestPruefung.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace SDJSelbsttestPruefung {

namespace {
std::string fest(double wert, int stellen) {
    char puffer[64];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, wert, std::chars_format::fixed, stellen);
    return std::string(puffer, r.ptr);
}
} // namespace

std::string zeile(double sekunden, std::string_view text) {
    std::string z = fest(sekunden, 1);
    z += " s  ";
    z += text;
    z += '\n';
    return z;
}

bool schalter(const char* wert) {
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
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negativ = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return std::nullopt;
    long long n = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), n);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return negativ ? -n : n;
}

long long uebergaengeZiel(const char* wert) {
    return ganzzahl(wert).value_or(5);
}

long long uebergaengeNoetig(const char* wert) {
    const auto n = ganzzahl(wert);
    return n ? std::min(*n, 3LL) : 3;
}

std::optional<Aufnahme> pruefeAufnahme(const std::vector<std::uint8_t>& datei) {
    if (datei.size() < 45) return std::nullopt;
    const std::size_t frames = (datei.size() - 44) / 4;
    auto links = [&](std::size_t i) {
        const std::size_t o = 44 + i * 4;
        const auto s = std::int16_t(std::uint16_t(datei[o]) | std::uint16_t(datei[o + 1]) << 8);
        return double(s) / 32768.0;
    };
    constexpr std::size_t rate = 44100;
    Aufnahme a;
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
        if (i >= 132301 && std::abs(b - vorher) > 1.2) {
            ++a.knackser;
            if (a.knackSekunden.size() < 6) a.knackSekunden.push_back(int(i / rate));
        }
        vorher = b;
    }
    double quadrate = 0;
    for (double p : a.pegel)
        quadrate += p * p;
    a.gesamt = a.pegel.empty() ? 0 : std::sqrt(quadrate / double(a.pegel.size()));
    int lauf = 0;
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
