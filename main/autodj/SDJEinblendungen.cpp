/*
 * Decorates the time before a transition with a spoken announcement, a chorus preview or a vocal
 * drop-in from the next track. Each plan starts with bereiteEinblendungenVor, which decides by
 * chance and settings what is wanted and has the announcement rendered in the background.
 * refrainPruefen then has to be called repeatedly with the leading deck's position, while
 * ansageAusloesen plays the announcement at the moment it is called. A drop-in borrows the idle
 * deck: einwurfVersuch saves its position and sets it up, einwurfSchritt advances it tick by tick,
 * and einwurfBeenden puts everything back. The optional einwurf_ is what marks a drop-in as
 * running.
 */
#include "main/autodj/SDJEinblendungen.h"

#include "main/autodj/SDJNamen.h"
#include "main/autodj/SDJStimmenAblauf.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/player/SPlayerTitel.h"
#include "main/player/SPlayerTonart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>

namespace {

constexpr double fs = 44100.0;

// A number with a fixed count of decimals, independent of the locale.
std::string zahl(double x, int nachkomma) {
    // NaN and infinity are shown as 0 so that a log line stays readable.
    if (!std::isfinite(x)) x = 0;
    char puffer[64];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::fixed, nachkomma);
    return std::string(puffer, r.ptr);
}

// Fills the placeholders "%.Nf" and "%@" of a format in order.
std::string fuelle(std::string_view format, std::initializer_list<std::string> werte) {
    // The digit in "%.Nf" is skipped, not applied: values arrive already formatted by zahl, so
    // both must agree on the decimals. "%.1f s (%@)" with "3.2" and "Mac-Stimme" gives "3.2 s
    // (Mac-Stimme)". Once the values run out, further placeholders are copied literally.
    std::string aus;
    auto w = werte.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && w != werte.end()) {
            if (format[i + 1] == '@') {
                aus += *w++;
                ++i;
                continue;
            }
            if (format[i + 1] == '.' && i + 3 < format.size() && format[i + 3] == 'f') {
                aus += *w++;
                i += 3;
                continue;
            }
        }
        aus += format[i];
    }
    return aus;
}

} // namespace

// The conductor is held by reference and has to outlive this object; modell is used without a
// check and must not be null.
SDJEinblendungen::SDJEinblendungen(SDJDirigent& dirigent, std::unique_ptr<SDJEinblendungsModell> modell)
    : dirigent_(dirigent), m_(std::move(modell)) {}

// Announcement callbacks hold only a weak pointer to this flag, so one that arrives later finds it
// false or gone and leaves the destroyed object alone.
SDJEinblendungen::~SDJEinblendungen() {
    *lebt_ = false;
}

// ---------------------------------------------------------------- announcements and previews

void SDJEinblendungen::bereiteEinblendungenVor(const SDJUebergang& plan,
                                               const SDJDirigentModell::Titel& vorher,
                                               const SDJDirigentModell::Titel& naechster) {
    // The new number makes callbacks of earlier plans drop their clips. The "done" flags start as
    // true and go false only for a decoration that is really wanted, so an early return leaves
    // nothing pending. A running drop-in is not touched here.
    ++planNr_;
    einwurfGewaehlt_ = false;
    einAnsage_.reset();
    einRefrain_.reset();
    refrainBpm_ = 0;
    ansageErledigt_ = true;
    refrainErledigt_ = true;
    willAnsage_ = false;
    willRefrain_ = false;
    SDJDirigentModell* d = dirigent_.modell();
    if (!d || !naechster) return;
    const bool show = dirigent_.showModus();
    const double eifer = dirigent_.eifer();

    // Show mode wants the preview whenever it is allowed; otherwise the chance grows with eifer,
    // so 0.5 gives 0.70. Plans whose style needs the stems get no preview.
    if (m_->refrainAn() && !SDJStile::brauchtStems(plan.stil) &&
        (show || dirigent_.zufall() < 0.45 + 0.5 * eifer)) {
        if (auto r = SDJEinblendung::refrain(*naechster, 8)) {
            einRefrain_ = std::move(r);
            refrainBpm_ = naechster->hatRaster() ? naechster->bpm : 0.0;
            willRefrain_ = true;
            refrainErledigt_ = false;
            // A drop-in is chosen only together with a preview, because refrainPruefen tries it
            // first and falls back to the preview if it never starts.
            einwurfGewaehlt_ = show || dirigent_.zufall() < 0.8;
        }
    }

    const std::string dj = m_->djName();
    const bool mitName = !SDJNamen::getrimmt(dj).empty();
    // With a DJ name the chance is a fixed 0.9; without one it depends on eifer, 0.60 at 0.5.
    if (m_->ansagenAn() &&
        (mitName ? (show || dirigent_.zufall() < 0.9) : (show || dirigent_.zufall() < 0.35 + 0.5 * eifer))) {
        willAnsage_ = true;
        ansageErledigt_ = false;
        std::optional<std::string> vorherName;
        if (vorher) vorherName = d->name(vorher);
        // The cap keeps the variant at 999 even if the random draw is exactly 1.
        const auto variante = std::min<long long>(static_cast<long long>(dirigent_.zufall() * 1000), 999);
        const std::string satz = SDJEinblendung::ansageText(d->name(naechster), vorherName, dj, variante);
        const int nr = planNr_;
        std::weak_ptr<bool> lebt = lebt_;
        m_->ansageErzeugen(satz, [this, lebt, nr](std::optional<std::vector<float>> clip) {
            // A clip for an abandoned plan, or for a conductor that is gone, is dropped.
            const auto l = lebt.lock();
            if (!l || !*l || planNr_ != nr) return;
            // The clip may be none when no voice could speak; ansageAusloesen then skips the
            // announcement.
            einAnsage_ = std::move(clip);
        });
    }
}

void SDJEinblendungen::refrainPruefen(const SDJUebergang& plan, int lead) {
    if (!willRefrain_ || refrainErledigt_ || !einRefrain_) return;
    SDJDirigentModell* d = dirigent_.modell();
    if (!d) return;
    // p, m and the windows below are seconds in the leading track, while L is the preview's own
    // playing time before any stretching.
    const double p = d->positionSekunden(lead);
    const double L = double(einRefrain_->links.size()) / fs;
    const double m = plan.startA;
    // Less than 1.5 s before the mix point there is no room left, so the preview is given up for
    // this plan.
    if (p >= m - 1.5) {
        refrainErledigt_ = true;
        dirigent_.logEin("REFRAIN verpasst (Plan zu spät)");
        return;
    }
    // For a mix point at 200 s and an 8 s preview this window runs from 186 to 188.5 s, ahead of
    // the preview's plain start at 190 s. A drop-in that starts replaces the preview.
    if (einwurfGewaehlt_ && !einwurf_ && m - L - 6 <= p && p <= m - L - 3.5) {
        // A refused drop-in is tried again on the next tick inside the window.
        if (!einwurfVersuch(lead, &plan, false)) {
            refrainErledigt_ = true;
            return;
        }
    }
    // With both beat grids the preview plays at the running track's tempo
    // (its octave nearest to the clip's own) and starts on the running
    // track's next bar line, a bar at most after the plain start: so it ends
    // as early before the mix point as before.
    const auto t = d->aktuellerTitel(lead);
    const double laufend = d->bpmWirksam(lead);
    double faktor = 0;
    if (t && t->hatRaster() && t->bpm > 0 && laufend > 0 && refrainBpm_ > 0) {
        faktor = laufend / refrainBpm_;
        // Removes whole octaves: 170 against 84 BPM gives 2.02, which becomes 1.01. What still
        // needs more than a quarter of change, such as 100 against 75 BPM with 1.33, is played
        // unstretched and off the grid.
        faktor *= std::exp2(-std::round(std::log2(faktor)));
        if (faktor < 0.75 || faktor > 1.25) faktor = 0;
    }
    // Seconds of the running track that pass per real second; it converts playing times into track
    // positions.
    const double tempoLauf = t && t->bpm > 0 && laufend > 0 ? laufend / t->bpm : 1.0;
    const double takt = faktor > 0 ? 4 * t->periode / fs : 0.0;
    const double dauer = faktor > 0 ? L / faktor * tempoLauf : L;
    // Leaves about two seconds between the preview's end and the mix point, plus one bar for
    // waiting on the bar line. At 120 BPM, unstretched, with 8 s and a mix point at 200 s, this
    // opens at 188 s.
    if (p >= m - dauer - 2 - takt) {
        // While a drop-in or another insert occupies the mixer the preview stays pending, and
        // later ticks try again until the limit above.
        if (einwurf_) return;
        if (d->einblendungLaeuft()) return;
        double ab = p * fs;
        if (faktor > 0) {
            const double eins = t->anker + static_cast<double>(t->eins) * t->periode;
            // The bar line must lie at least 0.15 s of playing time ahead. With bars of 2 s
            // counted from frame 0, a position of 188 s therefore yields 190 s, not the bar line
            // it stands on.
            const double frueh = p * fs + 0.15 * fs * tempoLauf;
            ab = eins + std::ceil((frueh - eins) / (4 * t->periode)) * 4 * t->periode;
        }
        // Stretching comes before the level fitting, because it changes the clip's length and
        // samples in place and the music peaks are taken over that new length.
        if (faktor > 0) m_->dehne(einRefrain_->links, einRefrain_->rechts, faktor);
        // Music and preview together never reach full scale: the music under
        // it is known (the leading deck's track from here on).
        SDJEinblendung::Einpassung e;
        if (t)
            e = SDJEinblendung::einpassen(
                einRefrain_->links, einRefrain_->rechts,
                SDJEinblendung::musikSpitzen(*t, ab, tempoLauf, einRefrain_->links.size()));
        // The mixer receives only the duck value, so the preview's own gain has to be worked into
        // the samples first.
        if (e.gain < 1.0f)
            for (auto* kanal : {&einRefrain_->links, &einRefrain_->rechts})
                for (float& x : *kanal)
                    x *= e.gain;
        if (faktor > 0)
            m_->legeEinImTakt(einRefrain_->links, einRefrain_->rechts, e.duck, lead, ab);
        else
            m_->legeEin(einRefrain_->links, einRefrain_->rechts, e.duck);
        // Also guards the clip: it was altered in place, and a second pass would stretch and
        // attenuate it again.
        refrainErledigt_ = true;
        dirigent_.logEin(
            fuelle("REFRAIN %.1f s bei %.0f s (Mischpunkt %.0f s)", {zahl(L, 1), zahl(p, 0), zahl(m, 0)}));
    }
}

void SDJEinblendungen::ansageAusloesen() {
    if (!willAnsage_ || ansageErledigt_) return;
    SDJDirigentModell* d = dirigent_.modell();
    if (!d) return;
    // Set before the outcome is known, so there is one attempt per plan; a clip that is missing or
    // meets a busy insert is skipped, not postponed.
    ansageErledigt_ = true;
    if (einAnsage_ && !d->einblendungLaeuft()) {
        m_->sprich(*einAnsage_);
        dirigent_.logEin(
            fuelle("ANSAGE %.1f s (%@)", {zahl(double(einAnsage_->size()) / fs, 1), m_->letzteQuelle()}));
    } else {
        dirigent_.logEin("ANSAGE nicht rechtzeitig fertig \u2013 übersprungen");
    }
}

// ---------------------------------------------------------------- vocal drop-ins

void SDJEinblendungen::alleStems(int deck, float wert) {
    // Callers must have checked the model already, as it is used here without a test for null.
    SDJDirigentModell* d = dirigent_.modell();
    for (int s = 0; s < 4; ++s)
        d->stemSetzen(deck, s, wert);
}

std::optional<std::string> SDJEinblendungen::einwurfVersuch(int lead, const SDJUebergang* plan,
                                                            bool manuell) {
    SDJDirigentModell* d = dirigent_.modell();
    if (!d) return T("Erst ein Lied starten.");
    // Any lead other than 0 counts as deck 1, so other is always the opposite deck.
    lead = lead == 0 ? 0 : 1;
    const int other = 1 - lead;
    const SDJDirigentModell::Titel next = d->aktuellerTitel(other);

    // Up to the setup further down, a refusal leaves the decks and the crossfader untouched and
    // returns the reason as text; std::nullopt means the drop-in has started.
    if (m_->gesangLaeuft()) return T("Gerade läuft dein Gesang-Tausch.");
    if (!m_->stemsMoeglich()) return T("Dafür braucht Kalvero das KI-Modul (Einstellungen → KI).");
    if (!d->stemsBereit(lead) || !d->stemsBereit(other))
        return T(
            "Die Einzelspuren der beiden Lieder sind noch nicht fertig \u2013 das dauert je Lied etwas.");
    // The other deck must be loaded and idle, since the drop-in moves it to another place and
    // plays it.
    if (!d->geladen(other) || d->spielt(other) || d->zuEnde(other) || !next)
        return T("Auf dem anderen Plattenteller muss das nächste Lied bereitliegen.");
    if (d->einblendungLaeuft())
        return T("Gerade läuft eine Ansage oder Vorschau \u2013 gleich nochmal versuchen.");
    if (!next->hatRaster() || next->bpm <= 0) return T("Im nächsten Lied wurde kein sicherer Takt erkannt.");
    const double b = d->bpmWirksam(lead);
    // No octave is folded here, unlike for the preview. 128 against 110 BPM differs by 16.4 %,
    // which is refused automatically but allowed by hand.
    if (b <= 0 || std::fabs(b / next->bpm - 1) > (manuell ? 0.3 : 0.16))
        return fuelle(T("Das Tempo passt nicht zusammen (%.0f gegen %.0f Schläge pro Minute)."),
                      {zahl(b, 0), zahl(next->bpm, 0)});

    const bool show = dirigent_.showModus();
    bool umgekehrt = false;
    if (!manuell) {
        const SDJDirigentModell::Titel vor = d->aktuellerTitel(lead);
        // Keys can block a drop-in only when both are known with certainty. Show mode ignores a
        // clash; otherwise it takes an eifer of at least 0.5 and a 35 % chance to go on.
        if (vor && vor->tonart >= 0 && vor->tonartSicher && next->tonart >= 0 && next->tonartSicher &&
            !SPlayerTonart::passt(vor->tonart, next->tonart)) {
            const bool weiter = show || (dirigent_.eifer() >= 0.5 && dirigent_.zufall() < 0.35);
            if (!weiter) return T("Die Tonarten passen nicht zusammen.");
        }
        umgekehrt = show ? (zaehlerUmgekehrt_ % 2 == 1) : dirigent_.zufall() < 0.35;
    }
    // Show mode alternates the two kinds by this counter. It also advances when no sung passage is
    // found below, so the next automatic try there is a reversed one, which needs no passage.
    ++zaehlerUmgekehrt_;
    const double mischpunkt = plan ? plan->startA : 0.0;
    const double tempo = std::clamp(b / next->bpm, 0.7, 1.3);

    if (umgekehrt) {
        Einwurf e;
        e.deck = other;
        e.lead = lead;
        e.start = dirigent_.jetzt();
        // 960 / b is the length of 16 beats in seconds: 8 s at 120 BPM, while 90 BPM would give
        // 10.7 s and is capped at 10.
        e.dauer = std::min(960.0 / b, 10.0);
        // Position and crossfader must be read before the calls below change them, as
        // einwurfBeenden restores from these values.
        e.vorherPos = d->positionSekunden(other);
        e.vorherCF = m_->crossfader();
        e.tausch = true;
        e.umgekehrt = true;
        einwurf_ = e;
        // Silences the borrowed deck before it moves; einwurfSchritt starts it and fades the stems
        // in only after synchronising.
        alleStems(other, 0);
        d->springe(other, std::max(0.0, next->schlagLage(next->einstiegSchlag)), true);
        d->setzeTempoSofort(other, tempo);
        d->setzeCrossfader(0.5);
        dirigent_.logEin(fuelle("STIMMEN-EINWURF %.1f s (umgekehrt: der laufende Gesang über der Musik des "
                                "nächsten Liedes) bei Mischpunkt %.0f s",
                                {zahl(e.dauer, 1), zahl(mischpunkt, 0)}));
        return std::nullopt;
    }

    const auto stems = m_->stems(other);
    // Missing stems and a track without a suitable passage end in the same refusal.
    const auto stelle = stems ? SDJEinblendung::gesangStelle(*next, *stems) : std::nullopt;
    if (!stelle) return T("Im nächsten Lied wurde keine Stelle mit durchgehendem Gesang gefunden.");
    Einwurf e;
    e.deck = other;
    e.lead = lead;
    e.start = dirigent_.jetzt();
    e.dauer = stelle->laenge;
    e.vorherPos = d->positionSekunden(other);
    e.vorherCF = m_->crossfader();
    // With tausch the running track's vocals fade out while the next one's sing; started by hand
    // this always happens, otherwise in half of the cases.
    e.tausch = manuell ? true : dirigent_.zufall() < 0.5;
    einwurf_ = e;
    alleStems(other, 0);
    d->springe(other, stelle->start * fs, true);
    d->setzeTempoSofort(other, tempo);
    d->setzeCrossfader(lead == 0 ? 0.42 : 0.58);
    const std::string art = e.tausch
                                ? "Stimmentausch: Gesang des laufenden Liedes weg, der des nächsten singt"
                                : "nur Gesang des nächsten Liedes";
    dirigent_.logEin(
        fuelle("STIMMEN-EINWURF %.1f s (%@, Gesang ab %.0f s im nächsten Lied, Gesangspegel %.3f) "
               "bei Mischpunkt %.0f s",
               {zahl(e.dauer, 1), art, zahl(stelle->start, 0), zahl(stelle->pegel, 3), zahl(mischpunkt, 0)}));
    return std::nullopt;
}

void SDJEinblendungen::einwurfSchritt() {
    if (!einwurf_) return;
    SDJDirigentModell* d = dirigent_.modell();
    if (!d) return;
    Einwurf& e = *einwurf_;
    const double jetzt = dirigent_.jetzt();
    const double el = jetzt - e.start;
    const int D = e.deck;
    const int L = e.lead;
    // Stages 0 to 3 run with the borrowed deck muted and take at least 0.52 s together: start in
    // sync, align the bar twice, then settle. Each stage resets e.start, so from stage 4 on el
    // counts the audible time from zero. The end conditions further down apply only from there.
    switch (e.syncStufe) {
    case 0:
        if (el > 0.08) {
            d->synchronisiere(D, L, false);
            d->abspielen(D);
            e.syncStufe = 1;
            e.start = jetzt;
        }
        return;
    case 1:
    case 2:
        if (el > 0.16) {
            m_->taktAngleich(D, L);
            ++e.syncStufe;
            e.start = jetzt;
        }
        return;
    case 3:
        if (el > 0.12) {
            e.syncStufe = 4;
            e.start = jetzt;
        }
        return;
    default:
        break;
    }
    // A transition or a vocal sequence starting, or the leading deck stopping, ends the drop-in
    // early.
    if (el >= e.dauer || dirigent_.uebergangGestartet() || dirigent_.stimmenLaufAktiv() || !d->ruhig() ||
        !d->spielt(L)) {
        // This empties einwurf_, so the reference e must not be used afterwards.
        einwurfBeenden();
        return;
    }
    // Fades in over 0.8 s and out over the last 1.6 s; a drop-in of 8 s is at full level from 0.8
    // to 6.4 s.
    const float o =
        (1.0f - SDJStimmenAblauf::rampe(el, e.dauer - 1.6, e.dauer)) * SDJStimmenAblauf::rampe(el, 0, 0.8);
    // Stem 3 is the vocals, 0 to 2 the music. Reversed, the music of the two decks is exchanged
    // and the running vocals rise to 1.4; the next track's vocals stay at the 0 set at the start.
    if (e.umgekehrt) {
        for (int s = 0; s < 3; ++s) {
            d->stemSetzen(D, s, o);
            d->stemSetzen(L, s, 1 - o);
        }
        d->stemSetzen(L, 3, 1 + 0.4f * o);
    } else {
        d->stemSetzen(D, 3, 1.4f * o);
        if (e.tausch) d->stemSetzen(L, 3, 1 - o);
    }
}

void SDJEinblendungen::einwurfBeenden() {
    if (!einwurf_) return;
    SDJDirigentModell* d = dirigent_.modell();
    // Copied before the reset, which makes a second call return at once; without a model the
    // drop-in is merely forgotten.
    const Einwurf e = *einwurf_;
    einwurf_.reset();
    if (!d) return;
    // The deck is paused before its stems come back, otherwise the next track would be heard at
    // full level. Its tempo returns to 1, not to an earlier setting.
    d->pause(e.deck);
    d->springe(e.deck, e.vorherPos * fs, false);
    d->setzeTempoSofort(e.deck, 1);
    alleStems(e.deck, 1);
    alleStems(e.lead, 1);
    d->setzeCrossfader(e.vorherCF);
    dirigent_.logEin(fuelle("STIMMEN-EINWURF Ende nach %.1f s (Platz im Lied wiederhergestellt: %.0f s)",
                            {zahl(dirigent_.jetzt() - e.start, 1), zahl(e.vorherPos, 0)}));
}
