/*
 * Holds the value logic behind the mixer's types: channel lookup, display texts, and the clamping
 * and blending of channel states. mischen() interpolates without limits, so its result has to pass
 * through bereinigt() before the ranges hold; that step also removes filter corners that have
 * reached the edge of the band. No state is kept between calls.
 */
#include "main/mischpult/SMixTypen.h"

#include <algorithm>
#include <cmath>

std::optional<SMixKanal> SMixKanaele::aus(std::int64_t roh) noexcept {
    if (roh == 0) return SMixKanal::a;
    if (roh == 1) return SMixKanal::b;
    return std::nullopt;
}

std::string_view SMixArten::titel(SMixArt a) noexcept {
    switch (a) {
    case SMixArt::ueberblenden:
        return "Überblenden";
    case SMixArt::bassTausch:
        return "Bass-Tausch";
    case SMixArt::filter:
        return "Filter";
    case SMixArt::stimmen:
        return "Stimmen-Übergang";
    }
    return "";
}

std::string_view SMixArten::erklaerung(SMixArt a) noexcept {
    switch (a) {
    case SMixArt::ueberblenden:
        return "Das eine Lied wird leiser, das andere gleichzeitig lauter – im Takt, ohne Lautstärkeloch.";
    case SMixArt::bassTausch:
        return "Der Bass des alten Liedes geht auf dem Schlag, der Bass des neuen kommt – so brummen nie "
               "zwei "
               "Bässe gegeneinander.";
    case SMixArt::filter:
        return "Das alte Lied wird dumpf (Tiefpass), das neue kommt klar herein (Hochpass) – ein klassischer "
               "Club-Übergang.";
    case SMixArt::stimmen:
        return "Beim alten Lied bleibt nur die Stimme übrig, das neue Lied läuft darunter ein, danach geht "
               "auch "
               "die Stimme heraus. Braucht das KI-Modul.";
    }
    return "";
}

// Lengths given here are forced into 1…64, so zero or negative input cannot produce an empty
// stage.
SMixStimmenPlan::SMixStimmenPlan(std::int64_t p1, std::int64_t p2, std::int64_t p3) noexcept
    : phase1(std::clamp<std::int64_t>(p1, 1, 64)), phase2(std::clamp<std::int64_t>(p2, 1, 64)),
      phase3(std::clamp<std::int64_t>(p3, 1, 64)) {}

namespace {

// The finite check comes first because std::clamp would hand NaN through; infinities also become
// `sonst`, not the nearest limit.
double begrenzt(double x, double lo, double hi, double sonst) noexcept {
    return std::isfinite(x) ? std::clamp(x, lo, hi) : sonst;
}

double ohneRest(double x) noexcept {
    return std::abs(x) < 1e-12 ? 0.0 : x;
}

// Geometric step between two corners; a missing corner stands at `fehlt`.
std::optional<double> eckeMischen(const std::optional<double>& von, const std::optional<double>& nach,
                                  double fehlt, double t) noexcept {
    if (!von && !nach) return std::nullopt;
    // With a corner on one side only, the filter sweeps in from or out to the band edge: from none
    // to 2000 Hz at t = 0.5, a highpass stands at 20 · 100^0.5 = 200 Hz.
    const double x = von.value_or(fehlt);
    const double y = nach.value_or(fehlt);
    return x * std::pow(y / x, t);
}

} // namespace

SMixZustand SMixZustand::bereinigt() const noexcept {
    SMixZustand z;
    z.lautstaerke = begrenzt(lautstaerke, 0, 1, 0);
    z.bassDB = begrenzt(bassDB, -60, 12, 0);
    z.mittenDB = begrenzt(mittenDB, -60, 12, 0);
    z.hoehenDB = begrenzt(hoehenDB, -60, 12, 0);
    // A highpass at 25 Hz or below is dropped, so a sweep that ends at the 20 Hz edge leaves no
    // filter behind. A non-finite corner is dropped as well.
    if (hochpassHz && std::isfinite(*hochpassHz) && *hochpassHz > 25)
        z.hochpassHz = std::min(*hochpassHz, 20000.0);
    // The mirror case: a lowpass at 19000 Hz or above is dropped, and lower corners are raised to
    // at least 20 Hz.
    if (tiefpassHz && std::isfinite(*tiefpassHz) && *tiefpassHz < 19000)
        z.tiefpassHz = std::max(*tiefpassHz, 20.0);
    z.stimmenAnteil = begrenzt(stimmenAnteil, 0, 1, 0);
    // The accompaniment falls back to 1, its neutral value, whereas a broken volume falls back to
    // silence.
    z.begleitungAnteil = begrenzt(begleitungAnteil, 0, 1, 1);
    for (double* w :
         {&z.lautstaerke, &z.bassDB, &z.mittenDB, &z.hoehenDB, &z.stimmenAnteil, &z.begleitungAnteil})
        *w = ohneRest(*w);
    return z;
}

SMixZustand SMixZustand::mischen(const SMixZustand& von, const SMixZustand& nach, double t) noexcept {
    auto lin = [t](double a, double b) { return a + (b - a) * t; };
    SMixZustand z;
    z.lautstaerke = lin(von.lautstaerke, nach.lautstaerke);
    z.bassDB = lin(von.bassDB, nach.bassDB);
    z.mittenDB = lin(von.mittenDB, nach.mittenDB);
    z.hoehenDB = lin(von.hoehenDB, nach.hoehenDB);
    z.stimmenAnteil = lin(von.stimmenAnteil, nach.stimmenAnteil);
    z.begleitungAnteil = lin(von.begleitungAnteil, nach.begleitungAnteil);
    z.hochpassHz = eckeMischen(von.hochpassHz, nach.hochpassHz, 20.0, t);
    z.tiefpassHz = eckeMischen(von.tiefpassHz, nach.tiefpassHz, 20000.0, t);
    return z;
}

// Root of the summed squares, which stays at 1 along an equal-power crossfade: two channels at
// 0.707 each give 1, although their plain sum is 1.41.
double SMixAusgabe::gesamtLeistung() const noexcept {
    return std::sqrt(a.lautstaerke * a.lautstaerke + b.lautstaerke * b.lautstaerke);
}
