/*
 * Plans one automatic transition from track A to track B without touching a player: it works on
 * the two track descriptions, the recent styles, an eagerness e and a random source passed in.
 * plane first lets waehleStil draw a style, whose length in beats then fixes the latest start in
 * A. From there it settles the mix point in A, the entry in B, a common tempo and the timed effect
 * actions, and words the reason. The bar and phrase helpers count from a track's anker, with four
 * beats to the bar.
 */
#include "main/autodj/SDJPlaner.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// The upper median of the middle half of the bar energies.
float mittlereEnergie(const std::vector<float>& e) {
    const std::size_t k = e.size();
    std::vector<float> teil(e.begin() + static_cast<std::ptrdiff_t>(k / 4),
                            e.begin() + static_cast<std::ptrdiff_t>(3 * k / 4));
    if (teil.empty()) return 0;
    std::sort(teil.begin(), teil.end());
    // For 16 bars the slice holds bars 4 to 11, and the fifth smallest of these eight values is
    // taken. Quiet intros and endings therefore hardly shift the level.
    return teil[teil.size() / 2];
}

// Rounds for display, 127.6 to "128"; a number too long for the buffer yields "?".
std::string ganzzahlig(double x) {
    char puffer[64];
    const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::fixed, 0);
    if (fehler != std::errc{}) return "?";
    return std::string(puffer, ende);
}

struct Kandidat {
    SDJStil stil;
    double gewicht;
};

// Styles that let both tracks sound together suffer most from clashing keys: a weight of 4 becomes
// 6 when the keys fit and 1 when they do not. The styles under default gain from a clash instead.
double tonartFaktor(SDJStil s, bool passt) {
    switch (s) {
    case SDJStil::ueberblenden:
    case SDJStil::stimmen:
    case SDJStil::mashup:
        return passt ? 1.5 : 0.25;
    case SDJStil::bassTausch:
    case SDJStil::filter:
        return passt ? 1.0 : 0.7;
    default:
        return passt ? 1.0 : 1.3;
    }
}

} // namespace

// Walks back from the last bar to the nearest one with at least 55 % of the middle level and
// returns the bar after it. With 100 bars of which 92 to 99 are quiet, the result is 92. The walk
// stops at the middle of the track, and a loud last bar gives the last index. Under 16 bars the
// energies are not used.
std::int64_t SDJPlanerRechnung::ausklangTakt(const SDJTitelInfo& t) {
    const auto k = static_cast<std::int64_t>(t.energie.size());
    if (k < 16) return k < 8 ? 0 : k - 8;
    const float m = mittlereEnergie(t.energie);
    std::int64_t i = k - 1;
    while (i > k / 2 && t.energie[static_cast<std::size_t>(i)] < 0.55f * m)
        --i;
    return std::min(i + 1, k - 1);
}

// First bar with at least 45 % of the middle level, searched no further than bar 16, so a long
// quiet intro is not skipped whole.
std::int64_t SDJPlanerRechnung::einstiegTakt(const SDJTitelInfo& t) {
    const auto k = static_cast<std::int64_t>(t.energie.size());
    if (k < 16) return 0;
    const float m = mittlereEnergie(t.energie);
    const std::int64_t grenze = std::min<std::int64_t>(16, k - 1);
    std::int64_t i = 0;
    while (i < grenze && t.energie[static_cast<std::size_t>(i)] < 0.45f * m)
        ++i;
    return i;
}

// Lines do not go below the anker, and without a tempo the time comes back unchanged. At 120 BPM
// with the anker at 0.5 a bar lasts 2 s, so 5.0 goes down to 4.5 or up to 6.5.
double SDJPlanerRechnung::taktGrenze(const SDJTitelInfo& t, double sek, bool abrunden) {
    if (!(t.bpm > 0)) return sek;
    const double takt = 240.0 / t.bpm;
    // A time already on a line stays there despite rounding in the division.
    const double q = (sek - t.anker) / takt;
    const double n = std::max(0.0, abrunden ? std::floor(q + 1e-9) : std::ceil(q - 1e-9));
    return t.anker + n * takt;
}

// Rounds down to a line of the eight-bar grid. At 120 BPM a phrase is 16 s; with the anker at 0.5,
// 40 s falls back to 32.5.
double SDJPlanerRechnung::phrasenGrenze(const SDJTitelInfo& t, double sek) {
    if (!(t.bpm > 0)) return sek;
    const double phrase = 8 * 240.0 / t.bpm;
    return t.anker + std::max(0.0, std::floor((sek - t.anker) / phrase)) * phrase;
}

// Relative tempo distance with half and double time allowed: 70 against 140 gives 0. Both values
// must be above zero.
double SDJPlanerRechnung::abweichung(double x, double y) {
    return std::min({std::abs(2 * x / y - 1), std::abs(x / (2 * y) - 1), std::abs(x / y - 1)});
}

std::pair<SDJStil, std::string> SDJPlanerRechnung::waehleStil(const SDJTitelInfo& a, const SDJTitelInfo& b,
                                                              const std::vector<SDJStil>& bisher,
                                                              std::optional<SDJStil> erzwungen, double e,
                                                              const Ziehung& ziehe) {
    const bool beideStems = a.stemsBereit && b.stemsBereit;
    // A forced style is dropped in favour of the normal draw when it needs stems that one of the
    // tracks lacks.
    if (erzwungen && (!SDJStile::brauchtStems(*erzwungen) || beideStems)) return {*erzwungen, "Test"};

    std::vector<Kandidat> liste;
    std::string grund;
    // An uncertain beat on either track counts as no tempo at all; d is then a mere filler, as the
    // first branch does not read it.
    const bool tempoBekannt = a.sicher && b.sicher && a.bpm > 0 && b.bpm > 0;
    const double d = tempoBekannt ? abweichung(a.bpm, b.bpm) : 0;
    if (!tempoBekannt) {
        liste = {{SDJStil::echoOut, 6}, {SDJStil::bremse, 2}, {SDJStil::ueberblenden, 1}};
        grund = "Tempo nicht sicher erkannt: mixt ohne Tempoangleich";
    } else if (d > 0.16) {
        liste = {{SDJStil::echoOut, 6}, {SDJStil::bremse, 3}};
        grund = "Tempo zu verschieden (" + ganzzahlig(a.bpm) + " gegen " + ganzzahlig(b.bpm) +
                "): Echo-Ausklang statt Angleich";
    } else if (d > 0.08) {
        // Distances above 0.08 and up to 0.16 land here, for example 128 against 118 BPM with
        // about 0.085.
        liste = {{SDJStil::ueberblenden, 4},
                 {SDJStil::filter, 3},
                 {SDJStil::echoOut, 3},
                 {SDJStil::rollAufbau, 2}};
        grund = "Tempo etwas verschieden: beide treffen sich in der Mitte";
    } else {
        // Eagerness shifts weight from the plain blend to the build-ups: from e = 0 to 1 the blend
        // falls from 4 to 2 while the roll rises from 1 to 3.
        liste = {{SDJStil::ueberblenden, 4 - 2 * e},
                 {SDJStil::bassTausch, 3},
                 {SDJStil::filter, 3},
                 {SDJStil::echoOut, 1.5 + e},
                 {SDJStil::rollAufbau, 1 + 2 * e},
                 {SDJStil::gateAufbau, 1 + 1.5 * e}};
        grund = "Tempo passt: sauberer Übergang";
        if (beideStems) {
            liste.push_back({SDJStil::stimmen, 5 + 3 * e});
            liste.push_back({SDJStil::mashup, 5 + 4 * e});
            grund = "Tempo passt, Stimmen einzeln vorhanden";
        }
    }

    // Without a verdict on the keys the weights stay as they are.
    if (a.tonartPasstZuNachfolger) {
        const bool passt = *a.tonartPasstZuNachfolger;
        for (Kandidat& k : liste)
            k.gewicht *= tonartFaktor(k.stil, passt);
        grund += passt ? " (Tonarten passen)" : " (Tonarten passen nicht: kurze Übergänge bevorzugt)";
    }

    // The last two styles wait their turn, unless nothing else is left.
    std::vector<Kandidat> frisch;
    const std::size_t zuletzt = std::min<std::size_t>(2, bisher.size());
    for (const Kandidat& k : liste) {
        const bool kuerzlich = std::find(bisher.end() - static_cast<std::ptrdiff_t>(zuletzt), bisher.end(),
                                         k.stil) != bisher.end();
        if (!kuerzlich) frisch.push_back(k);
    }
    // If the last two styles were the two offered for distant tempos, nothing fresh remains and
    // the full list stays in play.
    if (!frisch.empty()) liste = std::move(frisch);

    double summe = 0;
    for (const Kandidat& k : liste)
        summe += std::max(k.gewicht, 0.01);
    // Weighted draw: with weights 6 and 3, a draw of 0.7 gives 6.3, which passes the first and
    // lands on the second. The floor of 0.01 must be the same in both loops, or the shares would
    // not add up to the sum.
    double r = ziehe() * summe;
    for (const Kandidat& k : liste) {
        r -= std::max(k.gewicht, 0.01);
        if (r < 0) return {k.stil, grund};
    }
    // Reached when rounding leaves r at zero or above after the last entry.
    return {liste.back().stil, grund};
}

SDJUebergang SDJPlanerRechnung::plane(const SDJTitelInfo& a, const SDJTitelInfo& b,
                                      const std::vector<SDJStil>& bisher, std::optional<SDJStil> erzwungen,
                                      double e, const Ziehung& ziehe) {
    const auto [stil, grund] = waehleStil(a, b, bisher, erzwungen, e, ziehe);
    const std::int64_t n = SDJStile::schlaege(stil);
    const double nd = static_cast<double>(n);

    // Latest start (four bars before A's music ends: the mixer starts a
    // blend of its own shortly before that) and the outro.
    const double ende = a.musikEnde > 0 ? std::min(a.musikEnde, a.dauer) : a.dauer;
    double takt, spaetestens, ausklang;
    if (a.bpm > 0) {
        const double s = 60.0 / a.bpm;
        takt = 4 * s;
        const double laenge = nd * s;
        ausklang = a.anker + static_cast<double>(ausklangTakt(a)) * takt;
        // At 120 BPM, 32 beats take 16 s and four bars 8 s, so music ending at 240 s must start
        // its transition by 216 s.
        spaetestens = ende - laenge - 4 * takt;
    } else {
        // Without a tempo, beats count as half a second and a bar as 2 s, as at 120 BPM.
        takt = 2;
        const double laenge = 0.5 * nd;
        spaetestens = ende - laenge - 4;
        ausklang = std::max(0.0, ende - laenge - 6);
    }
    const double m = std::min(spaetestens, ausklang);

    // Eagerness moves the mix point by half bars ahead of the outro.
    const double k = std::trunc(8 * e);
    // With e = 0.5, k is 4, which means two bars or 4 s at 120 BPM.
    const double v = m - k * takt / 2;
    const double startA0 = std::max(a.anker, std::min(std::max(a.anker, spaetestens), v));

    // The track's own ausklang can pull the target earlier but not later, and counts only in the
    // second half and before the latest start.
    double ziel = startA0;
    if (a.ausklang && *a.ausklang > 0.5 * a.dauer && *a.ausklang < spaetestens)
        ziel = std::min(*a.ausklang, startA0);

    std::optional<double> abschnitt;
    for (double x : a.abschnitte) {
        // A section start qualifies past 45 % of the track, no later than the latest start and
        // within twelve bars of the target. The nearest wins, the first one on a tie; if none
        // qualifies, the phrase grid decides.
        if (!(x > 0.45 * a.dauer && x <= spaetestens + 0.01 && std::abs(x - ziel) <= 12 * takt)) continue;
        if (!abschnitt || std::abs(x - ziel) < std::abs(*abschnitt - ziel)) abschnitt = x;
    }
    const double startA = abschnitt ? *abschnitt : phrasenGrenze(a, startA0);

    // Entry in B: the first loud bar, on B's bar grid.
    const double taktB = b.bpm > 0 ? 240.0 / b.bpm : 2.0;
    double startB = b.anker + static_cast<double>(einstiegTakt(b)) * taktB;
    if (b.bpm > 0) startB = taktGrenze(b, startB, true);

    // B entered here reaches its drop exactly as the transition ends.
    if (b.hoehepunkt && b.bpm > 0 && stil != SDJStil::bremse) {
        const double w = *b.hoehepunkt - nd * 60.0 / b.bpm;
        // A drop at 60 s and 32 beats at 120 BPM put the entry at 44 s. Entries before the grid
        // begins or in the second half of B are rejected, and the first loud bar stays.
        if (w >= std::max(b.anker, 0.0) - 0.05 && w < 0.5 * b.dauer) startB = std::max(w, 0.0);
    }

    // Zero means that no common tempo is set. Otherwise it is the geometric mean, an equal ratio
    // away from both: 120 and 130 meet at about 124.9.
    double tempo = 0;
    if (stil != SDJStil::echoOut && stil != SDJStil::rollAufbau && stil != SDJStil::bremse && a.sicher &&
        b.sicher && a.bpm > 0 && b.bpm > 0)
        tempo = std::sqrt(a.bpm * b.bpm);

    std::vector<SDJAktion> aktionen;
    switch (stil) {
    case SDJStil::ueberblenden:
        // The second draw from ziehe happens only above an eagerness of 0.35, which matters to
        // callers that feed a fixed sequence.
        if (e > 0.35 && ziehe() < 0.5 + 0.4 * e) {
            aktionen.push_back({nd - 8, "filterfahrt", true, std::nullopt});
            aktionen.push_back({nd - 4, "filterfahrt", false, std::nullopt});
        }
        break;
    case SDJStil::echoOut:
        aktionen = {{nd - 4, "echoout", true, std::nullopt}, {nd, "echoout", false, std::nullopt}};
        break;
    case SDJStil::rollAufbau:
        // In a transition of 32 beats the roll starts at beat 28, steps up at 30 and 31 and lets
        // go at 32.
        aktionen = {{nd - 4, "roll", true, 0.0f},
                    {nd - 2, "roll", true, 0.5f},
                    {nd - 1, "roll", true, 1.0f},
                    {nd, "roll", false, std::nullopt}};
        break;
    case SDJStil::gateAufbau:
        aktionen = {{nd - 8, "gate", true, std::nullopt}, {nd, "gate", false, std::nullopt}};
        break;
    case SDJStil::bremse:
        aktionen = {{0, "bremse", true, std::nullopt}, {nd, "bremse", false, std::nullopt}};
        break;
    default:
        // Bass swap and filter are curves of the mixer; the vocal styles run on their own.
        break;
    }
    std::stable_sort(aktionen.begin(), aktionen.end(),
                     [](const SDJAktion& x, const SDJAktion& y) { return x.schlag < y.schlag; });

    // Early means more than one bar ahead of the outro. Where eagerness alone moves the start, e =
    // 0.25 gives exactly one bar and still reads as the outro, while 0.375 gives one and a half.
    const char* wann =
        startA0 < ausklang - takt ? "früh (der Mix ist laut genug für den Wechsel)" : "zum Ausklang";
    std::string begruendung = grund + " bei " + SDJZeitText(startA) + " (" + wann + "), " +
                              std::to_string(n) + " Schläge, " + std::string(SDJStile::rohwert(stil)) + ".";
    return {stil, startA, startB, n, tempo, std::move(aktionen), std::move(begruendung)};
}
