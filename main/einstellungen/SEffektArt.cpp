/*
 * Keeps the constant facts of the effect kinds in one compile-time table and answers questions
 * about a kind by indexing it. The numeric value of a kind is its row number, so enumeration and
 * table must keep the same order, which a static assertion checks during the build. The text and
 * default accessors share one row lookup; only the search by raw value walks the table. Which
 * kinds start switched off is decided in code, not by a table column.
 */
#include "main/einstellungen/SEffektArt.h"

namespace {

// One row of the table. The texts are views of string literals, which live for the whole run, so
// the accessors can hand them out without copying characters.
struct Daten {
    SEffektArt art;
    // Written into records and searched for when they are read: it must be unique, and changing
    // one makes entries stored under the old text unreadable.
    std::string_view roh;
    std::string_view name;
    std::string_view kurzname;
    std::string_view symbol;
    // Label i belongs to the default at index i below and to parameter i of a new entry.
    std::array<std::string_view, 4> regler;
    // Slider positions, not physical units; the SEffektEinstellung constructor copies them into p.
    std::array<float, 4> standard;
};

// The dash concerns only the label. The slider still has a default that goes into new entries,
// such as 0.5 on the third one of "rauschtor".
constexpr std::string_view G = "—"; // em dash: unused slider
// A different character from G, so code that tests a label for "unused" has to compare with both.
constexpr std::string_view K = "–"; // en dash: unused slider of the DJ kinds
// First default of filterFahrt; computed because one third has no exact decimal spelling.
constexpr float drittel = 1.0f / 3.0f;

using A = SEffektArt;
// Each row holds kind, raw value, long name, short name, symbol name, slider labels and defaults.
// Row order follows the enumeration: kompressor is row 0, audioUnit row 12, bassWeg row 39. A new
// kind needs an enumerator, a row at the same position and a higher anzahl. If the row is
// forgotten, the array ends in a zeroed row whose kind is 0, and the check below stops the build.
// Slider positions have no common meaning: the fourth is "Mischung" for echo, "Pegel" for bassPlus
// and "Schärfe" for karaoke.
constexpr std::array<Daten, SEffektArten::anzahl> tabelle{{
    {A::kompressor,
     "kompressor",
     "Kompressor (Lautstärke ausgleichen)",
     "Kompressor",
     "arrow.down.right.and.arrow.up.left",
     {"Schwelle", "Verhältnis", "Reaktion", "Ausgleich +dB"},
     {0.45f, 0.35f, 0.4f, 0.3f}},
    {A::maximierer,
     "maximierer",
     "Maximierer (lauter & druckvoller)",
     "Maximierer",
     "bolt.fill",
     {"Stärke", "Obergrenze", "Weichheit", "Mischung"},
     {0.45f, 0.95f, 0.5f, 1.0f}},
    {A::bassPlus,
     "bassPlus",
     "Bass+ (kräftiger Bass auch auf kleinen Boxen)",
     "Bass+",
     "speaker.wave.3.fill",
     {"Menge", "Frequenz", "Härte", "Pegel"},
     {0.5f, 0.35f, 0.4f, 0.5f}},
    {A::breite,
     "breite",
     "Stereo-Breite",
     "Breite",
     "arrow.left.and.right",
     {"Breite", G, G, "Mischung"},
     {0.6f, 0.0f, 0.0f, 1.0f}},
    {A::verzerrer,
     "verzerrer",
     "Verzerrer",
     "Verzerrer",
     "flame.fill",
     {"Stärke", "Härte", "Klangfarbe", "Mischung"},
     {0.3f, 0.3f, 0.6f, 0.6f}},
    {A::echo,
     "echo",
     "Echo",
     "Echo",
     "dot.radiowaves.left.and.right",
     {"Zeit", "Wiederholungen", "Dämpfung", "Mischung"},
     {0.35f, 0.4f, 0.4f, 0.3f}},
    {A::hall,
     "hall",
     "Hall",
     "Hall",
     "building.columns.fill",
     {"Raumgröße", "Dämpfung", "Breite", "Mischung"},
     {0.6f, 0.5f, 0.8f, 0.25f}},
    {A::roboter,
     "roboter",
     "Roboter-Stimme",
     "Roboter",
     "cpu",
     {"Frequenz", "Metall", G, "Mischung"},
     {0.4f, 0.3f, 0.0f, 0.7f}},
    {A::bitcrusher,
     "bitcrusher",
     "Bitcrusher (Retro-Klang)",
     "Bitcrusher",
     "square.grid.3x3.fill",
     {"Auflösung", "Körnung", G, "Mischung"},
     {0.5f, 0.3f, 0.0f, 0.8f}},
    {A::chorus,
     "chorus",
     "Chorus",
     "Chorus",
     "person.3.fill",
     {"Tempo", "Tiefe", "Breite", "Mischung"},
     {0.3f, 0.5f, 0.7f, 0.5f}},
    {A::tonhoehe,
     "tonhoehe",
     "Stimmverzerrer / Tonhöhe",
     "Stimmverzerrer",
     "waveform.path.ecg",
     {"Halbtöne (−12…+12)", "Fenster", G, "Mischung"},
     {0.5f, 0.5f, 0.0f, 1.0f}},
    {A::telefon,
     "telefon",
     "Telefon / Funkgerät",
     "Telefon",
     "phone.fill",
     {"Enge", "Schärfe", G, "Mischung"},
     {0.6f, 0.4f, 0.0f, 1.0f}},
    {A::audioUnit,
     "audioUnit",
     "Zusatzmodul (LV2)",
     "Zusatzmodul",
     "puzzlepiece.extension.fill",
     {G, G, G, G},
     {0.0f, 0.0f, 0.0f, 0.0f}},
    {A::autopegel,
     "autopegel",
     "Auto-Pegel (immer gleich laut)",
     "Auto-Pegel",
     "slider.horizontal.below.rectangle",
     {"Zielpegel", "Reaktion", "Höchste Anhebung", "Mischung"},
     {0.5f, 0.5f, 0.5f, 1.0f}},
    {A::raumklang,
     "raumklang",
     "Raumklang (Kopfhörer wie Lautsprecher)",
     "Raumklang",
     "headphones",
     {"Stärke", "Kopf-Schatten", "Kopfgröße", "Mischung"},
     {0.5f, 0.45f, 0.5f, 1.0f}},
    {A::klarheit,
     "klarheit",
     "Klarheit (glasklare Höhen)",
     "Klarheit",
     "sparkles",
     {"Menge", "Frequenz", "Luft", "Mischung"},
     {0.4f, 0.4f, 0.4f, 1.0f}},
    {A::dialog,
     "dialog",
     "Dialog-Fokus (Sprache verständlicher)",
     "Dialog-Fokus",
     "person.wave.2.fill",
     {"Sprache anheben", "Dröhnen senken", "Rumpeln weg", "Mischung"},
     {0.5f, 0.4f, 1.0f, 1.0f}},
    {A::deesser,
     "deesser",
     "De-Esser (scharfe S-Laute zähmen)",
     "De-Esser",
     "waveform.badge.minus",
     {"Stärke", "S-Frequenz", "Empfindlichkeit", "Mischung"},
     {0.5f, 0.5f, 0.5f, 1.0f}},
    {A::rauschtor,
     "rauschtor",
     "Rauschtor (Pausen leiser)",
     "Rauschtor",
     "door.left.hand.closed",
     {"Schwelle", "Tiefe", G, "Mischung"},
     {0.4f, 0.6f, 0.5f, 1.0f}},
    {A::phaser,
     "phaser",
     "Phaser",
     "Phaser",
     "tornado",
     {"Tempo", "Tiefe", "Rückkopplung", "Mischung"},
     {0.3f, 0.6f, 0.4f, 0.5f}},
    {A::flanger,
     "flanger",
     "Flanger",
     "Flanger",
     "airplane",
     {"Tempo", "Tiefe", "Rückkopplung", "Mischung"},
     {0.3f, 0.6f, 0.7f, 0.5f}},
    {A::tremolo,
     "tremolo",
     "Tremolo (Lautstärke wabert)",
     "Tremolo",
     "waveform.path",
     {"Tempo", "Tiefe", "Form", "Mischung"},
     {0.4f, 0.6f, 0.0f, 1.0f}},
    {A::autopan,
     "autopan",
     "Auto-Pan (Ton wandert)",
     "Auto-Pan",
     "arrow.left.and.right.circle.fill",
     {"Tempo", "Breite", G, "Mischung"},
     {0.3f, 0.7f, 0.0f, 1.0f}},
    {A::mono,
     "mono",
     "Mono (beide Seiten zusammen)",
     "Mono",
     "circle.lefthalf.filled",
     {"Stärke", G, G, G},
     {1.0f, 0.0f, 0.0f, 1.0f}},
    {A::waerme,
     "waerme",
     "Tape-Wärme (analoger Klang)",
     "Tape-Wärme",
     "thermometer.medium",
     {"Wärme", "Höhen runden", G, "Mischung"},
     {0.4f, 0.3f, 0.0f, 1.0f}},
    {A::filter,
     "filter",
     "Filter (Tief-/Hochpass)",
     "Filter",
     "slider.horizontal.3",
     {"Frequenz", "Resonanz", "Art (links Tief-, rechts Hochpass)", "Mischung"},
     {0.7f, 0.2f, 0.0f, 1.0f}},
    {A::schleife,
     "schleife",
     "Schleife (letzte Sekunden als Echo wiederholen)",
     "Schleife",
     "repeat",
     {"Länge (1–8 Sekunden)", "Lautstärke der Wiederholung", "Abklang", G},
     {0.4f, 0.7f, 0.3f, 1.0f}},
    {A::karaoke,
     "karaoke",
     "Karaoke (Stimme entfernen)",
     "Karaoke",
     "mic.slash.fill",
     {"Stärke", "Bass bleibt bis", "Stimmbereich bis", "Schärfe"},
     {1.0f, 0.5f, 0.5f, 0.35f}},
    {A::nurStimme,
     "nurStimme",
     "Nur Stimme (Begleitung entfernen)",
     "Nur Stimme",
     "mic.fill",
     {"Stärke", "Bass-Grenze", "Stimmbereich bis", "Schärfe"},
     {1.0f, 0.5f, 0.5f, 0.35f}},
    {A::beatPause,
     "beatPause",
     "Beat-Pause (Schlagzeug weg)",
     "Beat-Pause",
     "pause.circle.fill",
     {"Stärke", K, K, K},
     {1.0f, 0.5f, 0.5f, 0.5f}},
    {A::nurSchlagzeug,
     "nurSchlagzeug",
     "Nur Schlagzeug (alles andere weg)",
     "Nur Schlagzeug",
     "metronome.fill",
     {"Stärke", K, K, K},
     {1.0f, 0.5f, 0.5f, 0.5f}},
    {A::filterFahrt,
     "filterFahrt",
     "Filter-Fahrt im Takt (Ton wird dumpf)",
     "Filter-Fahrt",
     "arrow.down.right.circle.fill",
     {"Länge (Schläge)", "Resonanz", "Tiefe", K},
     {drittel, 0.25f, 1.0f, 0.0f}},
    {A::tempoDehner,
     "tempoDehner",
     "Tempo-Abgleich (Mischpult)",
     "Tempo-Abgleich",
     "metronome",
     {K, K, K, K},
     {0.0f, 0.0f, 0.0f, 0.0f}},
    {A::beatRoll,
     "beatRoll",
     "Beat-Roll (Stutter im Takt)",
     "Beat-Roll",
     "arrow.triangle.2.circlepath",
     {"Länge (¼, ⅛, 1/16 Schlag)", "Pegel", K, K},
     {0.5f, 1.0f, 0.0f, 0.0f}},
    {A::taktGate,
     "taktGate",
     "Takt-Gate (rhythmisch zerhackt)",
     "Takt-Gate",
     "waveform.path",
     {"Teilung (Achtel/Sechzehntel)", "Tiefe", "Länge des An-Teils", K},
     {0.0f, 0.9f, 0.5f, 0.0f}},
    {A::echoOut,
     "echoOut",
     "Echo-Out (Original aus, Echo schwingt aus)",
     "Echo-Out",
     "dot.radiowaves.right",
     {"Ausklang", "Echo-Pegel", K, K},
     {0.65f, 0.85f, 0.0f, 0.0f}},
    {A::stimmenHall,
     "stimmenHall",
     "Stimme im Hall (Rest unverändert)",
     "Stimme im Hall",
     "music.mic",
     {"Raumgröße", "Dämpfung", "Breite", "Hall-Menge"},
     {0.6f, 0.45f, 0.8f, 0.6f}},
    {A::vinylBremse,
     "vinylBremse",
     "Vinyl-Bremse (Ton läuft aus wie ein Plattenteller)",
     "Vinyl-Bremse",
     "opticaldisc.fill",
     {"Bremszeit", "Härte", G, G},
     {0.4f, 0.5f, 0.0f, 1.0f}},
    {A::rueckwaerts,
     "rueckwaerts",
     "Rückwärts (letzte Sekunden rückwärts abspielen)",
     "Rückwärts",
     "backward.fill",
     {"Länge (1–8 Sekunden)", "Lautstärke rückwärts", G, G},
     {0.2f, 1.0f, 0.0f, 1.0f}},
    {A::bassWeg,
     "bassWeg",
     "Bass weg (steiler Filter)",
     "Bass weg",
     "speaker.slash.fill",
     {"Grenze (80–400 Hz)", G, G, G},
     {0.6f, 0.0f, 0.0f, 1.0f}},
}};

// The table is indexed by the enumeration; this keeps the two in step.
constexpr bool tabelleGeordnet() {
    // Compares each row's kind with its index. If the rows of echo (5) and hall (6) were swapped,
    // row 5 would carry the value 6 and the result would be false.
    for (std::size_t i = 0; i < tabelle.size(); ++i)
        if (static_cast<std::size_t>(tabelle[i].art) != i) return false;
    return true;
}
// Without this a misplaced row would still compile, and daten() would return the texts and
// defaults of another kind.
static_assert(tabelleGeordnet());

// There is no range check, so art must be a real enumerator; a number of 40 or more cast to the
// type would index past the table. Text from a record meets this condition because ausRawValue
// yields only kinds found in the table. The reference stays valid for the whole run.
const Daten& daten(SEffektArt art) {
    return tabelle[static_cast<std::size_t>(art)];
}

} // namespace

const std::array<SEffektArt, SEffektArten::anzahl>& SEffektArten::allCases() {
    // The lambda runs once, on the first call; later calls return the same array, so callers may
    // keep the reference.
    static const auto alle = [] {
        std::array<SEffektArt, anzahl> a{};
        // Copying the kinds from the table gives the enumeration's order, because the assertion
        // has tied row i to value i.
        for (std::size_t i = 0; i < anzahl; ++i)
            a[i] = tabelle[i].art;
        return a;
    }();
    return alle;
}

// The counterpart of ausRawValue: SEffektEinstellung::alsJson writes this text under "art", and
// ausJson looks it up again.
std::string_view SEffektArten::rawValue(SEffektArt art) {
    return daten(art).roh;
}

std::optional<SEffektArt> SEffektArten::ausRawValue(std::string_view text) {
    // Display names do not match: "hall" finds the kind, "Hall" does not. For an unknown text the
    // none makes SEffektEinstellung::ausJson refuse the entry, and SEinstellung::ausJson then sets
    // the raw entry aside instead of guessing a kind.
    for (const Daten& d : tabelle)
        if (d.roh == text) return d.art;
    return std::nullopt;
}

std::string_view SEffektArten::name(SEffektArt art) {
    return daten(art).name;
}

std::string_view SEffektArten::kurzname(SEffektArt art) {
    return daten(art).kurzname;
}

std::string_view SEffektArten::symbol(SEffektArt art) {
    return daten(art).symbol;
}

// The array is a copy, but its labels still point at the table's literals and so outlive the call.
// For "breite" it holds "Breite", two dashes and "Mischung".
std::array<std::string_view, 4> SEffektArten::regler(SEffektArt art) {
    return daten(art).regler;
}

// The caller gets its own copy, for "filter" 0.7, 0.2, 0 and 1. The defaults in the table lie
// within 0 to 1, so the later limiting of parameters leaves them unchanged.
std::array<float, 4> SEffektArten::standard(SEffektArt art) {
    return daten(art).standard;
}

// Used in two places, so adding a kind changes both: the SEffektEinstellung constructor sets an to
// the opposite, and SEinstellung::istStandard() returns false for a setting with such an entry
// even while it is off.
bool SEffektArten::startetAus(SEffektArt art) {
    return art == SEffektArt::schleife || art == SEffektArt::vinylBremse || art == SEffektArt::rueckwaerts;
}
