/*
 * Keeps the fixed facts of the mix techniques in one table and computes where every control stands
 * at a given progress. Lookups index the table by the enum value, and the text search walks the
 * same rows. The hand picture depends on nothing but technique and progress, so it can be asked
 * for at any point and in any order. Its cut points have to agree with the entry points and event
 * times kept beside it.
 */
#include "main/autodj/SDJTechnik.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/mischpult/SMixKurven.h"

#include <algorithm>

namespace {

// The views point at string literals, so a raw value or symbol handed out stays valid. Titles and
// help texts are stored untranslated and go through T at each request.
struct Eintrag {
    std::string_view roh, titel, symbol, hilfe;
    double schlaege;
    bool spuren;
    // For echo, vinyl, rueck and roll this equals the progress at which the crossfader cuts to the
    // new deck in the hand picture, so change both together.
    double einsatz;
};

// In the order of the cases.
constexpr std::array<Eintrag, 11> katalog{{
    {"weich", "Weich", "wave.3.right", "Langes Überblenden mit Bass-Tausch in der Mitte.", 32, false, 0},
    {"spuren", "Spur für Spur", "square.stack.3d.up.fill",
     "Erst kommt das neue Schlagzeug, dann die Melodie, dann der Bass, zuletzt der Gesang.", 32, true, 0},
    {"melodie", "Melodie zuerst", "pianokeys",
     "Melodie und Gesang des neuen Liedes über dem alten Takt – dann fällt der neue Takt ein.", 32, true, 0},
    {"gesang", "Gesang bleibt", "music.mic",
     "Der Gesang des alten Liedes singt über der Musik des neuen weiter.", 32, true, 0},
    {"filter", "Filter-Welle", "waveform.path.ecg",
     "Das alte Lied wird dumpf, das neue kommt dünn herein und wird voll.", 16, false, 0},
    {"echo", "Echo-Wurf", "dot.radiowaves.right",
     "Echo auf das alte Lied, auf der nächsten „Eins“ ist das neue da.", 8, false, 0.5},
    {"roll", "Roll in den Drop", "arrow.triangle.2.circlepath",
     "Anlauf, Wiederholungen und Filter – dann der Schnitt mit Einschlag.", 16, false, 1.0},
    {"vinyl", "Vinyl-Stopp", "stop.circle", "Der Plattenteller bremst ab, dann kommt das neue Lied.", 8,
     false, 0.625},
    {"rueck", "Zurückspulen", "backward.fill", "Kurz zurückspulen, dann kommt das neue Lied.", 8, false, 0.5},
    {"hall", "Hallfahne", "cloud.fill", "Das alte Lied verschwindet in einer Hallfahne.", 16, false, 0},
    {"wechsel", "Wechselschlag", "arrow.left.arrow.right.square.fill",
     "Die beiden Lieder wechseln sich ab, immer schneller.", 16, false, 0},
}};

// There is no range check: the enum's values must run from 0 in row order, or a technique gets
// another's facts or reads past the table.
const Eintrag& eintrag(SDJTechnik t) {
    return katalog[static_cast<std::size_t>(t)];
}

} // namespace

const std::array<SDJTechnik, 11>& SDJTechniken::allCases() {
    static const std::array<SDJTechnik, 11> alle{SDJTechnik::weich,  SDJTechnik::spuren, SDJTechnik::melodie,
                                                 SDJTechnik::gesang, SDJTechnik::filter, SDJTechnik::echo,
                                                 SDJTechnik::roll,   SDJTechnik::vinyl,  SDJTechnik::rueck,
                                                 SDJTechnik::hall,   SDJTechnik::wechsel};
    return alle;
}

std::string_view SDJTechniken::rawValue(SDJTechnik t) {
    return eintrag(t).roh;
}

std::optional<SDJTechnik> SDJTechniken::ausRawValue(std::string_view text) {
    for (SDJTechnik t : allCases())
        if (eintrag(t).roh == text) return t;
    return std::nullopt;
}

std::string SDJTechniken::titel(SDJTechnik t) {
    return T(eintrag(t).titel);
}
std::string_view SDJTechniken::symbol(SDJTechnik t) {
    return eintrag(t).symbol;
}
std::string SDJTechniken::hilfe(SDJTechnik t) {
    return T(eintrag(t).hilfe);
}
double SDJTechniken::schlaege(SDJTechnik t) {
    return eintrag(t).schlaege;
}
bool SDJTechniken::brauchtSpuren(SDJTechnik t) {
    return eintrag(t).spuren;
}
double SDJTechniken::einsatz(SDJTechnik t) {
    return eintrag(t).einsatz;
}

// The impact of melodie falls on 0.5, beat 16 of 32, where the hand picture swaps all stems. That
// of wechsel, at 0.97 * 16 = 15.5 beats, falls in the last turn of the new deck.
std::vector<SDJTechniken::Ereignis> SDJTechniken::ereignisse(SDJTechnik t) {
    switch (t) {
    case SDJTechnik::melodie:
        return {{0.5, SDJTechnikEreignis::einschlag}};
    case SDJTechnik::roll:
        return {{0.0, SDJTechnikEreignis::anlauf}};
    case SDJTechnik::wechsel:
        return {{0.97, SDJTechnikEreignis::einschlag}};
    default:
        return {};
    }
}

SDJGriffBild SDJTechniken::bild(SDJTechnik t, double x) {
    const double p = std::clamp(x, 0.0, 1.0);
    // The end is handled before the switch. For roll this is the cut itself: its crossfader stays
    // at 0 up to here, and the neutral picture moves it to 1, releases the pad and resets filter
    // and bass.
    if (p >= 1.0) return SDJGriffBild::neutral();
    // R rises over a…b and F falls over it. Outside that span the argument is below 0 or above 1,
    // so the formulas below rely on the curve holding its end values there.
    auto R = [p](double a, double b) { return SMixKurven::glatt((p - a) / (b - a)); };
    auto F = [&R](double a, double b) { return 1.0 - R(a, b); };
    // The stem techniques park the crossfader in the middle and do the
    // handover with the stem gains.
    auto mitte = [&]() {
        // The three pieces meet without a jump: the first reaches 0.5 at 0.08, the last leaves 0.5
        // at 0.92 and arrives at 1.
        if (p < 0.08) return 0.5 * R(0, 0.08);
        if (p > 0.92) return 0.5 + 0.5 * R(0.92, 1.0);
        return 0.5;
    };
    auto f = [](double v) { return static_cast<float>(v); };

    SDJGriffBild b;
    switch (t) {
    case SDJTechnik::weich:
        b.blende = SMixKurven::glatt(p);
        // The old bass is fully down at 0.50, just when the new one begins to rise, so the two
        // never sound together at raised level. Over 32 beats the swap runs from about beat 15 to
        // 17.
        b.bassAlt = 0.5 * F(0.47, 0.50);
        b.bassNeu = 0.5 * R(0.50, 0.53);
        // The new deck enters with mids at 0.3 and highs at 0.15 and reaches neutral 0.5 in both,
        // while the old one sinks to 0.28 and 0.15.
        b.mittenAlt = 0.5 - 0.22 * R(0.55, 0.95);
        b.mittenNeu = 0.3 + 0.2 * R(0.15, 0.65);
        b.hoehenAlt = 0.5 - 0.35 * R(0.65, 1.0);
        b.hoehenNeu = 0.15 + 0.35 * R(0.05, 0.45);
        break;
    case SDJTechnik::spuren:
        b.blende = mitte();
        // Drums overlap from 0.10 to 0.34, but the old bass is gone at 0.50 before the new one
        // starts. The voices share only 0.76 to 0.78.
        b.spurenNeu = {f(R(0.10, 0.14)), f(R(0.50, 0.52)), f(R(0.27, 0.45)), f(R(0.76, 0.86))};
        b.spurenAlt = {f(F(0.28, 0.34)), f(F(0.48, 0.50)), f(F(0.40, 0.58)), f(F(0.68, 0.78))};
        break;
    case SDJTechnik::melodie:
        b.blende = mitte();
        // Until the middle the old drums and bass stay full under the new melody and voice. At 0.5
        // all stems switch at once, with no ramp.
        if (p < 0.5) {
            const float m = f(R(0.08, 0.24));
            const float k = f(F(0.16, 0.32));
            b.spurenNeu = {0, 0, m, m};
            b.spurenAlt = {1, 1, k, k};
        } else {
            b.spurenNeu = {1, 1, 1, 1};
            b.spurenAlt = {0, 0, 0, 0};
        }
        break;
    case SDJTechnik::gesang:
        b.blende = mitte();
        // The new bass waits for 0.30, where the old one has reached 0. The old voice holds until
        // 0.76, long after its band has left at 0.36.
        b.spurenNeu = {f(R(0.08, 0.26)), f(R(0.30, 0.34)), f(R(0.08, 0.26)), f(R(0.82, 0.92))};
        b.spurenAlt = {f(F(0.20, 0.36)), f(F(0.28, 0.30)), f(F(0.20, 0.36)), f(F(0.76, 0.84))};
        break;
    case SDJTechnik::filter:
        b.blende = SMixKurven::glatt(p);
        // The old filter runs from 0.5 to 0.08, the new one from 0.92 back to neutral, which it
        // reaches at 0.75, before the crossfader has arrived.
        b.filterAlt = 0.5 - 0.42 * R(0.10, 0.95);
        b.filterNeu = 0.92 - 0.42 * R(0, 0.75);
        b.bassAlt = 0.5 * F(0.44, 0.50);
        b.bassNeu = 0.5 * R(0.50, 0.56);
        break;
    case SDJTechnik::echo:
        b.blende = p < 0.5 ? 0 : 1;
        // Over 8 beats the pad is held from beat 1.6 to beat 4 and let go exactly at the cut.
        if (p >= 0.2 && p < 0.5) b.pads = {"echoout"};
        break;
    case SDJTechnik::roll:
        b.blende = 0;
        if (p >= 0.5) b.pads = {"roll"};
        b.filterAlt = 0.5 + 0.35 * R(0.55, 0.99);
        b.bassAlt = 0.5 * F(0.80, 0.90);
        break;
    case SDJTechnik::vinyl:
        // 0.625 of 8 beats is beat 5; the brake is held for the three beats before it.
        b.blende = p < 0.625 ? 0 : 1;
        if (p >= 0.25 && p < 0.625) b.pads = {"bremse"};
        break;
    case SDJTechnik::rueck:
        b.blende = p < 0.5 ? 0 : 1;
        if (p >= 0.25 && p < 0.5) b.pads = {"rueckwaerts"};
        break;
    case SDJTechnik::hall:
        b.blende = R(0.30, 0.85);
        // The pad is released at 0.8, shortly before the crossfader arrives at 0.85.
        if (p >= 0.2 && p < 0.8) b.pads = {"hallraum"};
        b.lautAlt = 1 - 0.8 * R(0.60, 1.0);
        b.bassAlt = 0.5 * F(0.30, 0.50);
        b.bassNeu = 0.5 * R(0.50, 0.58);
        b.hoehenAlt = 0.5 - 0.2 * R(0.50, 0.90);
        break;
    case SDJTechnik::wechsel: {
        // The two tracks take turns, the turns getting shorter.
        const double w = 16 * p;
        if (w < 4)
            b.blende = 0;
        else if (w < 8)
            b.blende = 1;
        else if (w < 10)
            b.blende = 0;
        else if (w < 12)
            b.blende = 1;
        else if (w < 13)
            b.blende = 0;
        else if (w < 14)
            b.blende = 1;
        else if (w < 14.5)
            b.blende = 0;
        else
            b.blende = 1;
        break;
    }
    }
    return b;
}
