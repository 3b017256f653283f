/*
 * Holds the pad catalogue and reads or edits the pad entries in an effect list owned by the
 * caller. An entry belongs to a pad through its marked auName, and eintragFuer is the lookup
 * behind the switches and the knob functions; with duplicates the first entry counts. Lengths are
 * stored as knob values, roughly 0 to 1: the setters turn a table position into such a value, and
 * the getters round it back to a position and clamp it, so a stored value that is out of range
 * still yields a table entry.
 */
#include "main/djpult/SDJKern.h"

#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SFilterFahrt.h"
#include "main/klang/STaktEffekte.h"

#include <algorithm>
#include <cmath>

namespace {

using Liste = std::vector<SEffektEinstellung>;

// The first entry for the id.
template <typename L> auto* eintragFuer(L& liste, std::string_view id) {
    // istPad has to come first, because it establishes that auName holds a value before it is
    // dereferenced. "dj:hall" matches the id "hall". The pointer returned goes stale once the list
    // grows or loses entries.
    for (auto& e : liste)
        if (SDJKern::istPad(e) && std::string_view(*e.auName).substr(SDJKern::marke.size()) == id) return &e;
    // The cast gives null the same type as &e, const for a const list, as the deduced return type
    // demands. decltype does not evaluate front(), so an empty list is fine here.
    return static_cast<decltype(&liste.front())>(nullptr);
}

// A parameter list too short for slot k reads as ersatz.
float wert(const SEffektEinstellung& e, std::size_t k, float ersatz) {
    return k < e.p.size() ? e.p[k] : ersatz;
}

// Grows a short list first; skipped slots become 0. Writing slot 3 of a two-value list leaves slot
// 2 at 0.
void setzeWert(SEffektEinstellung& e, std::size_t k, float v) {
    if (e.p.size() <= k) e.p.resize(k + 1, 0.0f);
    e.p[k] = v;
}

// lround has no defined result for NaN or infinity, so the callers filter those out beforehand.
int gerundet(float v) {
    return static_cast<int>(std::lround(v)); // halves away from zero
}

} // namespace

const std::vector<SDJPad>& SDJKern::pads() {
    // Built once on first use and never changed, so the pointers handed out by pad() stay valid.
    // The four numbers are the starting knob values: 0.4 for the loop means 3 s, its last 1.0
    // means 2 beats, and 1/3 for the filter ride means 4 beats.
    static const std::vector<SDJPad> alle{
        {"schleife",
         "Echo-Schleife",
         "Wiederholt die letzten Sekunden als Echo über das laufende Original",
         "repeat",
         SEffektArt::schleife,
         {0.4f, 0.8f, 0.35f, 1.0f}},
        {"hall",
         "Stimme im Hall",
         "Nur die Stimme bekommt Hall – Bass, Schlagzeug und Rhythmus bleiben unverändert. Nur mit KI-Modul",
         "music.mic",
         SEffektArt::stimmenHall,
         {0.7f, 0.4f, 0.9f, 0.8f}},
        {"karaoke",
         "Stimme weg (Karaoke)",
         "Dämpft die mittige Stimme (Näherung ohne KI: bei mittig abgemischtem Gesang deutlich, bei breiten "
         "Mischungen nur teilweise). Der Bass bleibt unverändert",
         "mic.slash.fill",
         SEffektArt::karaoke,
         {1.0f, 0.5f, 0.5f, 0.35f}},
        {"nurstimme",
         "Nur Stimme",
         "Behält nur die mittige Stimme, der Rest wird stark gedämpft (Näherung ohne KI). Bass und "
         "Seitliches "
         "verschwinden",
         "mic.fill",
         SEffektArt::nurStimme,
         {1.0f, 0.5f, 0.5f, 0.35f}},
        {"beatpause",
         "Beat-Pause",
         "Das Schlagzeug verschwindet, Bass, Melodie und Stimme bleiben – der klassische Breakdown. Nur mit "
         "KI-Modul",
         "pause.circle.fill",
         SEffektArt::beatPause,
         {1.0f, 0.5f, 0.5f, 0.5f}},
        {"filterfahrt",
         "Filter-Fahrt",
         "Solange gedrückt, wird der Ton über mehrere Schläge immer dumpfer und baut Spannung auf – "
         "loslassen: der "
         "Filter springt im Takt wieder auf",
         "arrow.down.right.circle.fill",
         SEffektArt::filterFahrt,
         {1.0f / 3.0f, 0.25f, 1.0f, 0.0f}},
        {"roll",
         "Beat-Roll",
         "Solange gedrückt, wiederholt sich das zuletzt Gehörte (¼, ⅛ oder 1/16 Schlag) ohne Pause – der "
         "klassische "
         "Aufbau vor dem Drop",
         "arrow.triangle.2.circlepath",
         SEffektArt::beatRoll,
         {0.5f, 1.0f, 0.0f, 0.0f}},
        {"gate",
         "Takt-Gate",
         "Zerhackt den Ton rhythmisch im Takt (Achtel oder Sechzehntel) – nur mit erkanntem Takt",
         "waveform.path",
         SEffektArt::taktGate,
         {0.0f, 0.9f, 0.5f, 0.0f}},
        {"echoout",
         "Echo-Out",
         "Das Original verschwindet, ein Echo im Takt schwingt aus – loslassen: das Original kommt zurück",
         "dot.radiowaves.right",
         SEffektArt::echoOut,
         {0.65f, 0.85f, 0.0f, 0.0f}},
        {"bremse",
         "Vinyl-Bremse",
         "Der Ton läuft aus wie bei einem angehaltenen Plattenteller – loslassen: sofort wieder live",
         "opticaldisc.fill",
         SEffektArt::vinylBremse,
         {0.4f, 0.5f, 0.0f, 1.0f}},
        {"rueckwaerts",
         "Rückwärts",
         "Spielt die letzten Sekunden rückwärts – loslassen: wieder live",
         "backward.fill",
         SEffektArt::rueckwaerts,
         {0.2f, 1.0f, 0.0f, 1.0f}},
        {"bassweg",
         "Bass weg",
         "Nimmt Bass und Bassdrum (unter ≈ 240 Hz) heraus – sehr steiler Filter",
         "speaker.slash.fill",
         SEffektArt::bassWeg,
         {0.6f, 0.0f, 0.0f, 1.0f}},
    };
    return alle;
}

const SDJPad* SDJKern::pad(std::string_view id) {
    for (const auto& p : pads())
        if (p.id == id) return &p;
    return nullptr;
}

std::optional<int> SDJKern::index(std::string_view id) {
    const auto& alle = pads();
    for (std::size_t i = 0; i < alle.size(); ++i)
        if (alle[i].id == id) return int(i);
    return std::nullopt;
}

// Checks just the prefix, not the catalogue: an entry named "dj:" plus an unknown id counts as a
// pad too, and ausschalten removes it as well.
bool SDJKern::istPad(const SEffektEinstellung& e) {
    return e.auName && e.auName->starts_with(marke);
}

std::optional<std::string> SDJKern::padID(const SEffektEinstellung& e) {
    if (!istPad(e)) return std::nullopt;
    return e.auName->substr(marke.size());
}

SEffektEinstellung SDJKern::eintrag(const SDJPad& pad, bool an) {
    SEffektEinstellung e(pad.art);
    // Replaces whatever parameters the constructor set with the four catalogue values.
    e.p.assign(pad.p.begin(), pad.p.end());
    e.an = an;
    e.auName = std::string(marke) + pad.id;
    return e;
}

void SDJKern::einschalten(Liste& liste) {
    // Existing entries keep their switch and knob values, so a second call adds nothing.
    for (const auto& p : pads())
        if (!eintragFuer(liste, p.id)) liste.push_back(eintrag(p, false));
}

void SDJKern::ausschalten(Liste& liste) {
    std::erase_if(liste, [](const SEffektEinstellung& e) { return istPad(e); });
}

// Tells whether pad entries are present, not whether one is switched on; after einschalten on an
// empty list this is true although each pad is off.
bool SDJKern::istEin(const Liste& liste) {
    return std::any_of(liste.begin(), liste.end(), [](const SEffektEinstellung& e) { return istPad(e); });
}

bool SDJKern::setze(Liste& liste, std::string_view id, bool an) {
    const SDJPad* p = pad(id);
    if (!p) return false;
    if (auto* e = eintragFuer(liste, id)) {
        if (e->an == an) return false;
        e->an = an;
        return true;
    }
    // A missing entry is appended even when an is false, and that counts as a change.
    liste.push_back(eintrag(*p, an));
    return true;
}

bool SDJKern::ist(const Liste& liste, std::string_view id) {
    const auto* e = eintragFuer(liste, id);
    return e && e->an;
}

// standard covers both a missing entry and an entry without a first parameter.
float SDJKern::regler1(const Liste& liste, std::string_view id, float standard) {
    const auto* e = eintragFuer(liste, id);
    return e ? wert(*e, 0, standard) : standard;
}

// Stores w as given, without clamping, and does not create a missing entry.
void SDJKern::setzeRegler1(Liste& liste, std::string_view id, float w) {
    if (auto* e = eintragFuer(liste, id)) setzeWert(*e, 0, w);
}

void SDJKern::schleifeLaenge(Liste& liste, float sekunden) {
    auto* e = eintragFuer(liste, "schleife");
    if (!e) return;
    const auto& t = SSchleife::laengen;
    for (std::size_t j = 0; j < t.size(); ++j)
        if (t[j] == sekunden) {
            // Six lengths lie on steps of 0.2: 4 s is at position 3 and is stored as 0.6, which
            // schleifeSekunden turns back into 3. Slot 3 stays untouched, so choosing seconds does
            // not by itself leave beat mode.
            setzeWert(*e, 0, float(j) / 5.0f);
            return;
        }
}

void SDJKern::schleifeSchlaege(Liste& liste, float schlaege) {
    auto* e = eintragFuer(liste, "schleife");
    if (!e) return;
    const auto& t = SSchleife::schlaege;
    // Lengths outside the table stop here, before the conversion to a knob value.
    if (std::find(t.begin(), t.end(), schlaege) == t.end()) return;
    setzeWert(*e, 3, SSchleife::reglerFuerSchlaege(schlaege));
}

void SDJKern::schleifeSekundenBetrieb(Liste& liste) {
    // Slot 3 holds the mode as well as the beat count; 0 selects seconds mode.
    if (auto* e = eintragFuer(liste, "schleife")) setzeWert(*e, 3, 0.0f);
}

std::optional<float> SDJKern::schleifeSchlaegeGewaehlt(const Liste& liste) {
    const auto* e = eintragFuer(liste, "schleife");
    // Without an entry the answer is 2 beats, matching the catalogue default of 1.0 in slot 3. An
    // entry that lacks the slot reads as seconds mode instead.
    if (!e) return 2.0f;
    const float v = wert(*e, 3, 0.0f);
    if (!(v > 0.05f)) return std::nullopt; // NaN counts as seconds mode too
    if (v >= 0.95f) return 2.0f;
    // Beats lie on steps of 0.1 starting at 0.1: 0.3 gives position 2, which is 2 beats, and 0.7
    // is clamped to position 4, which is 8 beats.
    const int i = std::clamp(gerundet(10.0f * v) - 1, 0, 4);
    return SSchleife::schlaege[std::size_t(i)];
}

float SDJKern::schleifeSekunden(const Liste& liste) {
    const auto* e = eintragFuer(liste, "schleife");
    // Reads the stored seconds whatever the mode. A missing or non-finite value falls back to 0.4,
    // position 2, so 3 s.
    float v = e ? wert(*e, 0, 0.4f) : 0.4f;
    if (!std::isfinite(v)) v = 0.4f;
    const int i = std::clamp(gerundet(5.0f * v), 0, 5);
    return SSchleife::laengen[std::size_t(i)];
}

void SDJKern::fahrtSchlaege(Liste& liste, float schlaege) {
    auto* e = eintragFuer(liste, "filterfahrt");
    if (!e) return;
    const auto& t = SFilterFahrt::laengen;
    if (std::find(t.begin(), t.end(), schlaege) == t.end()) return;
    setzeWert(*e, 0, SFilterFahrt::reglerFuerSchlaege(schlaege));
}

float SDJKern::fahrtSchlaegeGewaehlt(const Liste& liste) {
    const auto* e = eintragFuer(liste, "filterfahrt");
    float v = e ? wert(*e, 0, 1.0f / 3.0f) : 1.0f / 3.0f;
    if (!std::isfinite(v)) v = 1.0f / 3.0f;
    // Four lengths lie on steps of one third: 1/3 gives position 1, 4 beats; a value of 2 would
    // give 6 and is clamped to 3, 16 beats.
    const int i = std::clamp(gerundet(3.0f * v), 0, 3);
    return SFilterFahrt::laengen[std::size_t(i)];
}
