#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pure parts of the DJ self-test: report lines, the environment's
// switches and numbers, the recording check and the verdict.
namespace SDJSelbsttestPruefung {

// "%.1f s  text\n", locale-independent.
std::string zeile(double sekunden, std::string_view text);

// Switch-like variables are on only for exactly "1".
bool schalter(const char* wert);
// Path-like variables count when set and not empty.
std::optional<std::string> pfad(const char* wert);
// An optional sign and digits only; anything else is none.
std::optional<long long> ganzzahl(const char* wert);

// How many transitions end the monitor (default 5).
long long uebergaengeZiel(const char* wert);
// How many the verdict needs: the value, at most 3; 3 when unset.
long long uebergaengeNoetig(const char* wert);

struct Aufnahme {
    std::vector<double> pegel; // one per whole second
    int knackser = 0;
    std::vector<int> knackSekunden; // at most six
    double gesamt = 0;
    int laengsteStille = 0;
    int stilleAb = -1;
    bool fehler = false; // silence of 3 s or more, or an overall level of 0.03 or less
};

// Reads a 16-bit stereo WAV as the mix recorder writes it; none for fewer than 45 bytes.
std::optional<Aufnahme> pruefeAufnahme(const std::vector<std::uint8_t>& datei);
std::string knackserText(const Aufnahme& a);
std::string aufnahmeText(const Aufnahme& a);

// The final line.
std::string ergebnis(bool fehler, long long gezaehlt, long long noetig);

} // namespace SDJSelbsttestPruefung

namespace SDJSelbsttestPruefung {
// The show summary over the automatic DJ's decoration log; without a stem
// model the vocal roll and vocal swap lines are left out.
struct Show {
    bool stemsMoeglich = false;
    bool rollFertig = false;
    int stimmenRollZaehler = 0;
    bool gesangFertig = false;
    bool gesangOK = true;
    long long einblendungen = 0;
};
struct ShowErgebnis {
    std::vector<std::string> zeilen;
    bool fehler = false;
};
ShowErgebnis showZusammenfassung(const std::vector<std::string>& log, const Show& s);
} // namespace SDJSelbsttestPruefung
