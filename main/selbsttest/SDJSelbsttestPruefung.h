#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pure parts of the DJ self-test: report lines, the environment's
// switches and numbers, the recording check and the verdict.
namespace SDJSelbsttestPruefung {

// "%.1f s  text\n", locale-independent. The text stays on its one line: a
// backslash is doubled, a line break is written as \n, a carriage return as
// \r, a tab as \t and any other control character as \xNN.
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

#include "main/player/SPlayerMischer.h"

#include <array>

namespace SDJSelbsttestPruefung {

// "%.Nf", locale-independent.
std::string fest(double wert, int stellen);
// The shortest decimal that reads back to the same value.
std::string kurz(double wert);
std::string kurz(float wert);
// The same with at least one digit after the point ("1.0").
std::string kurzMitPunkt(double wert);
// "[a, b, …]" of such numbers; nested rows the same way.
std::string liste(const std::vector<double>& werte);
std::string liste(const std::vector<std::vector<double>>& reihen);
std::string liste(const std::array<bool, 2>& werte);

// The mixer's state as text: "ruhig", "vorlauf(beatsBisStart: 3.5)", "uebergang(fortschritt: 0.25)".
std::string statusText(const SPlayerMischStatus& s);

// A beat offset brought into a four-beat bar: −2…2, the sign kept.
double taktRest(double schlaege);
// The beat count of a deck position (frames) on its track's grid.
double schlagZahl(double position, double anker, double periode, std::int64_t eins);

// The vocal swap's stems: the singing deck keeps only its vocals at a gain
// of 0.3…3, the other deck keeps everything but its vocals, both at full level.
bool gesangSpurenRichtig(const std::array<float, 4>& quelle, const std::array<float, 4>& andere,
                         bool beideVoll);

// Silence watch of a technique: ticks of 50 ms and the longest quiet stretch.
struct StilleWache {
    int ticks = 0;
    double lauf = 0.05;
    double laengste = 0;
    // One look at the output level; below 0.004 counts as quiet.
    void schritt(double pegel);
};

// One technique of the technique test, and its verdict and line.
struct TechnikMessung {
    std::string name;
    int alt = 0, neu = 1;
    bool beendet = false;
    StilleWache stille;
    bool neutral = false;
    bool neuesLied = false;
    double pegel = 0;
    bool bestanden() const;
    std::string zeile() const;
};

// A rendered sound: length in seconds at 44.1 kHz, loudness of the left
// channel, peak of both, and whether it is well formed (equal lengths, a
// finite left channel).
struct KlangMessung {
    double dauer = 0;
    double laut = 0;
    double spitze = 0;
    bool heil = false;
};
KlangMessung miss(const std::vector<float>& links, const std::vector<float>& rechts);
// A studio DJ sound: peak ≤ 0.971, 0.4 s < length < 8 s, loudness ≥ 0.17.
bool studioKlangOK(const KlangMessung& m);
// A build-up: peak ≤ 0.801, longer than 2 s, loudness above 0.08.
bool aufbauKlangOK(const KlangMessung& m);

// The knob gesture: down from its rest, shown at the bottom, back to rest.
bool reglerGriffOK(double vorher, double mitte, double ende, double anzeige, double danach);

// More than 1000 values and every row holding a value above 20.
bool spurwelleOK(const std::vector<std::vector<std::uint8_t>>& werte);

// The desk at rest: every EQ band and both filters at 0.5.
bool pultNeutral(const std::array<std::array<double, 3>, 2>& eq, const std::array<double, 2>& filter);

} // namespace SDJSelbsttestPruefung

#include "main/djplayer/SDJLeistungsStand.h"

namespace SDJSelbsttestPruefung {
// A stem effect's name and the four stem gains it sets (drums, bass, other, vocals).
std::string stemName(SDJStemEffekt e);
std::array<float, 4> stemSpuren(SDJStemEffekt e);
} // namespace SDJSelbsttestPruefung

#include "main/autodj/SDJUebergang.h"

namespace SDJSelbsttestPruefung {
// One look of the monitor's transition count. New entries of the automatic
// DJ's style history are told by the running total of styles it added
// (`stileGesamt`), since the history keeps only its last eight; only the
// newest entry is judged. With a forced style the mixer's count is not used.
struct Zaehlschritt {
    bool neuerStil = false; // a transition was launched since the last look
    bool mischer = false;   // the mixer's count was taken over
};
Zaehlschritt zaehle(std::size_t& stilAnzahl, long long& gezaehlt, std::size_t stileGesamt,
                    std::optional<SDJStil> neuester, bool stilErzwungen, long long mischerUebergaenge);
} // namespace SDJSelbsttestPruefung
