/*
 * Runs transitions between two channels on a clock of its own that advances only in tick().
 * starteUebergang() plans a run from the values last given to setzeKanal(), schritt() moves it
 * forward and writes both channel states to letzte_, and crossfader() reads the position back from
 * there. At most one of lauf_ (waiting or running) and auslauf_ (fading out after abbrechen()) is
 * set; with neither, the states follow from cf_ alone.
 */
#include "main/mischpult/SMixer.h"

#include "main/mischpult/SMixKurven.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A quarter turn: crossfader 0…1 maps to an angle whose cosine and sine are the volumes of a and
// b, so the summed power stays constant.
constexpr double viertel = std::numbers::pi / 2;

std::string letter(SMixKanal k) {
    return std::string(SMixKanaele::buchstabe(k));
}

// Whole number, halves away from zero, without a locale.
std::string ganz(double x) {
    return std::to_string(static_cast<long long>(std::llround(x)));
}

} // namespace

SMixer::SMixer() {
    letzte_ = ruhe();
}

SMixer::Zustaende SMixer::ruhe() const noexcept {
    const double x = cf_ * viertel;
    Zustaende z;
    z.a.lautstaerke = SMixKurven::snap(std::cos(x));
    z.b.lautstaerke = SMixKurven::snap(std::sin(x));
    z.a = z.a.bereinigt();
    z.b = z.b.bereinigt();
    return z;
}

// The stored entry is replaced as a whole, so a value that fails its check becomes unknown instead
// of keeping its old reading. The entry is stamped with zeit_, which lets starteUebergang() carry
// the beat phase forward.
void SMixer::setzeKanal(SMixKanal k, const SMixEingabe& ein) {
    SMixEingabe e;
    e.programm = ein.programm;
    e.bpm = std::isfinite(ein.bpm) && ein.bpm >= 30 && ein.bpm <= 300 ? ein.bpm : 0.0;
    e.sicherheit = std::isfinite(ein.sicherheit) ? std::clamp(ein.sicherheit, 0.0f, 1.0f) : 0.0f;
    if (ein.sekundenSeitSchlag && std::isfinite(*ein.sekundenSeitSchlag) && *ein.sekundenSeitSchlag >= 0)
        e.sekundenSeitSchlag = ein.sekundenSeitSchlag;
    if (ein.schlagImTakt && *ein.schlagImTakt >= 0) e.schlagImTakt = ein.schlagImTakt;
    kanal_[static_cast<std::size_t>(k)] = Stand{std::move(e), zeit_};
}

double SMixer::crossfader() const noexcept {
    const double xa = letzte_.a.lautstaerke;
    const double xb = letzte_.b.lautstaerke;
    // With both channels silent the angle means nothing, so the stored position is used.
    if (xa * xa + xb * xb < 1e-18) return cf_;
    return std::clamp(std::atan2(xb, xa) / viertel, 0.0, 1.0);
}

void SMixer::setzeCrossfader(double x) noexcept {
    if (lauf_ || auslauf_ || !std::isfinite(x)) return;
    cf_ = std::clamp(x, 0.0, 1.0);
    letzte_ = ruhe();
}

SMixStatus SMixer::status() const noexcept {
    if (auslauf_) return SMixStatus::auslauf();
    if (!lauf_) return SMixStatus::ruhig();
    if (lauf_->gestartet) return SMixStatus::laeuft(std::min(lauf_->einheit / lauf_->laenge, 1.0));
    return SMixStatus::wartet(std::max(lauf_->startZeit - zeit_, 0.0));
}

// Locks to the beat when the outgoing channel has a tempo, enough confidence and a beat phase;
// otherwise it runs a plain crossfade in seconds, whichever kind was asked for. Refusals return
// before any state is changed.
SMixStartErgebnis SMixer::starteUebergang(SMixArt art, std::int64_t schlaege, std::optional<SMixKanal> von,
                                          SMixAusrichtung ausrichtung, std::optional<SMixStimmenPlan> plan) {
    using E = SMixStartErgebnis;
    if (lauf_ || auslauf_) return {E::NichtMoeglich{"Es läuft schon ein Übergang."}};
    const SMixKanal ab = von ? *von : (crossfader() < 0.5 ? SMixKanal::a : SMixKanal::b);
    const SMixKanal an = SMixKanaele::andere(ab);
    const Stand& sa = kanal_[static_cast<std::size_t>(ab)];
    const Stand& si = kanal_[static_cast<std::size_t>(an)];
    if (!sa.e.programm) return {E::NichtMoeglich{"Kanal " + letter(ab) + " ist leer."}};
    if (!si.e.programm) return {E::NichtMoeglich{"Kanal " + letter(an) + " ist leer."}};
    if (art == SMixArt::stimmen && !kiVerfuegbar)
        return {E::NichtMoeglich{
            "Der Stimmen-Übergang geht ohne KI nicht. Bitte Überblenden, Bass-Tausch oder Filter wählen."}};
    hinweis.reset();

    const double bo = sa.e.bpm;
    const float so = sa.e.sicherheit;
    const auto& po = sa.e.sekundenSeitSchlag;
    const double bi = si.e.bpm;
    const float sii = si.e.sicherheit;

    std::optional<std::string> tempoHinweis;
    // The hint needs a confident tempo on both sides and a gap above 3 % of the outgoing one: 120
    // against 124 triggers it, 120 against 123 does not.
    if (bo > 0 && bi > 0 && so >= sicherheitMinimum && sii >= sicherheitMinimum &&
        std::abs(bo - bi) / bo > 0.03)
        tempoHinweis = "Tempo unterschiedlich (" + letter(ab) + " " + ganz(bo) + ", " + letter(an) + " " +
                       ganz(bi) + "): ohne Tempoangleich klingt der Übergang unsauber.";
    hinweis = tempoHinweis;

    if (bo > 0 && so >= sicherheitMinimum && po) {
        const SMixStimmenPlan p = plan.value_or(stimmenPlan);
        double laenge = static_cast<double>(std::clamp<std::int64_t>(schlaege, 1, 128));
        // A vocal transition ignores schlaege; its plan sets the length.
        if (art == SMixArt::stimmen) laenge = static_cast<double>(p.summe());
        if (art == SMixArt::bassTausch || art == SMixArt::filter) laenge = std::max(laenge, 2.0);

        const double c = 60 / bo;
        // Beat age as of now. At 120 bpm (c = 0.5) a beat 0.3 s old when stored 0.9 s ago gives b
        // = 1.2, so d = 2 whole beats and f = 0.2, leaving 0.3 s to the next beat.
        const double b = *po + (zeit_ - sa.stempel);
        // The small offset keeps a beat that rounding puts just below a whole multiple from being
        // missed; f can then turn slightly negative and is set to 0.
        const double d = std::floor(b / c + 1e-9);
        double f = b - c * d;
        if (f < 0) f = 0;
        const std::int64_t e = std::max<std::int64_t>(taktSchlaege, 1);

        double warten = 0;
        std::optional<std::int64_t> startSchlag;
        // Without a place in the bar the start goes to the next beat, even when bar alignment was
        // requested.
        if (!sa.e.schlagImTakt) {
            warten = f < 1e-6 ? 0.0 : c - f;
        } else {
            const std::int64_t j = ((*sa.e.schlagImTakt + static_cast<std::int64_t>(d)) % e + e) % e;
            if (f < 1e-6) {
                warten = 0;
                startSchlag = j;
            } else {
                warten = c - f;
                startSchlag = (j + 1) % e;
            }
        }
        // Waits on for the remaining beats of the bar: a start on beat 1 of 4, counted from 0,
        // adds three beats.
        if (ausrichtung == SMixAusrichtung::takt && startSchlag && *startSchlag != 0)
            warten += c * static_cast<double>(e - *startSchlag);

        lauf_ = Lauf{art, p, ab, laenge, 0, zeit_ + warten, false, false, bo};
        return {E::Gestartet{warten, static_cast<std::int64_t>(laenge)}};
    }

    const std::string meldung =
        "Kein sicherer Takt erkannt – einfaches Überblenden über " + ganz(rueckfallSekunden) + " Sekunden.";
    hinweis = tempoHinweis ? meldung + " " + *tempoHinweis : meldung;
    // Here length and progress are in seconds and the start is immediate, so no tempo is needed.
    lauf_ = Lauf{SMixArt::ueberblenden, stimmenPlan, ab, rueckfallSekunden, 0, zeit_, false, true, 0};
    return {E::Rueckfall{meldung, rueckfallSekunden}};
}

void SMixer::abbrechen() noexcept {
    if (!lauf_) return;
    const Lauf l = *lauf_;
    lauf_.reset();
    if (l.gestartet) {
        // Before the halfway point the fade returns to the outgoing channel, from there on it
        // finishes towards the incoming one: 3 of 8 beats goes back. A run still waiting is simply
        // dropped.
        const SMixKanal ziel = l.einheit / l.laenge < 0.5 ? l.ab : SMixKanaele::andere(l.ab);
        auslauf_ = Auslauf{letzte_.a, letzte_.b, ziel, 0};
    } else {
        hinweis.reset();
    }
}

void SMixer::zuruecksetzen() noexcept {
    lauf_.reset();
    auslauf_.reset();
    hinweis.reset();
    letzte_ = ruhe();
}

void SMixer::schritt(double s) noexcept {
    zeit_ += s;
    if (auslauf_) {
        const double t = auslauf_->t + s / std::max(auslaufSekunden, 0.001);
        if (t >= 1) {
            // cf_ must hold the target before ruhe() derives the resting volumes from it.
            cf_ = auslauf_->ziel == SMixKanal::b ? 1.0 : 0.0;
            auslauf_.reset();
            letzte_ = ruhe();
            return;
        }
        auslauf_->t = t;
        const SMixZustand& a0 = auslauf_->a;
        const SMixZustand& b0 = auslauf_->b;
        const double ziel = auslauf_->ziel == SMixKanal::b ? viertel : 0.0;
        // The two volumes are treated as a point with angle and radius; the angle turns to the
        // target while the radius goes to 1. From 0.5 and 0.5 towards b, g = 0.5 gives 67.5° and
        // radius 0.85.
        const double r = std::sqrt(a0.lautstaerke * a0.lautstaerke + b0.lautstaerke * b0.lautstaerke);
        const double theta = r > 1e-9 ? std::atan2(b0.lautstaerke, a0.lautstaerke) : ziel;
        const double g = SMixKurven::glatt(t);
        const double winkel = theta + (ziel - theta) * g;
        const double radius = r + (1 - r) * g;
        SMixZustand a = SMixZustand::mischen(a0, SMixZustand::neutral(), g);
        SMixZustand b = SMixZustand::mischen(b0, SMixZustand::neutral(), g);
        // Replaces the volumes mixed above, which would bring both channels to the neutral 1.
        a.lautstaerke = SMixKurven::snap(std::cos(winkel) * radius);
        b.lautstaerke = SMixKurven::snap(std::sin(winkel) * radius);
        letzte_ = {a.bereinigt(), b.bereinigt()};
        return;
    }
    if (!lauf_) {
        letzte_ = ruhe();
        return;
    }
    Lauf& l = *lauf_;
    double gezaehlt = s;
    if (!l.gestartet) {
        if (zeit_ >= l.startZeit - 1e-12) {
            l.gestartet = true;
            // Only the part of the step after the start counts: a start at 10.03 in a step ending
            // at 10.10 yields 0.07 s, so the run stays on the beat.
            gezaehlt = std::min(std::max(zeit_ - l.startZeit, 0.0), s);
        } else {
            letzte_ = ruhe();
            return;
        }
    }
    const double aktuell = kanal_[static_cast<std::size_t>(l.ab)].e.bpm;
    // The run follows tempo changes of the outgoing channel; an unknown tempo keeps the last known
    // one, so progress does not stall.
    if (aktuell > 0) l.bpm = aktuell;
    const double rate = l.sekundenModus ? 1.0 : l.bpm / 60;
    const double e = l.einheit + gezaehlt * rate;
    if (e < l.laenge) {
        l.einheit = e;
        const auto paar = SMixKurven::berechne(l.art, l.plan, e, l.laenge);
        letzte_ = l.ab == SMixKanal::a ? Zustaende{paar.ab, paar.an} : Zustaende{paar.an, paar.ab};
    } else {
        // The side is read before lauf_.reset(), because l refers into lauf_.
        cf_ = l.ab == SMixKanal::a ? 1.0 : 0.0;
        lauf_.reset();
        letzte_ = ruhe();
    }
}

std::int64_t SMixer::phase() const noexcept {
    if (!lauf_ || !lauf_->gestartet || lauf_->sekundenModus || lauf_->art != SMixArt::stimmen) return 0;
    const double p1 = static_cast<double>(lauf_->plan.phase1);
    const double p2 = static_cast<double>(lauf_->plan.phase2);
    // With the plan 8/8/4, stage 2 begins exactly at beat 8 and stage 3 at beat 16.
    if (lauf_->einheit < p1) return 1;
    if (lauf_->einheit < p1 + p2) return 2;
    return 3;
}

SMixAusgabe SMixer::tick(double dt) noexcept {
    double rest = std::isfinite(dt) && dt > 0 ? dt : 0.0;
    // Long ticks are cut into steps of at most 0.1 s, 0.25 into 0.1, 0.1 and 0.05; the threshold
    // swallows rounding remains. An invalid dt takes no step and returns the last states again.
    while (rest > 1e-12) {
        const double s = std::min(rest, 0.1);
        schritt(s);
        rest -= s;
    }
    SMixAusgabe aus;
    aus.a = letzte_.a;
    aus.b = letzte_.b;
    aus.crossfader = crossfader();
    aus.status = status();
    aus.phase = phase();
    return aus;
}
