/*
 * Decides on each tick whether the automatic DJ adds a moment of its own, and starts it through
 * the jingle player or the stem effects. A changed transition count leads to a possible jingle;
 * otherwise the beat position is checked for a phrase or section start about 8 beats ahead.
 * Counters and the time of the last moment live in the model. Delayed steps check the shared life
 * flag and an effect number first, so they do nothing once this object is gone or something else
 * has taken over.
 */
#include "main/autodj/SDJKiShow.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/player/SPlayerTitel.h"

#include <array>
#include <cmath>

SDJKiShow::SDJKiShow(SDJLeistungsModell& modell, SDJKnaller& knaller) : m_(modell), knaller_(knaller) {}

SDJKiShow::~SDJKiShow() {
    *lebt_ = false;
}

void SDJKiShow::melde(const std::string& text) {
    m_.setzeMeldung(text);
    eigene_ = text;
}

void SDJKiShow::kiShowSchritt(std::optional<int> bisUebergang) {
    const int n = static_cast<int>(m_.uebergaenge());
    // The text is compared first, so a line that someone else has put up since then stays.
    if (!m_.kiDJ() && eigene_) {
        // The automatic DJ is off: what it announced is over.
        if (m_.meldung() == eigene_) m_.meldungAus();
        eigene_.reset();
    }
    if (!m_.kiDJ() || !m_.refrainAn()) {
        // Keeping the count current while switched off means that old transitions do not set off a
        // jingle when the show is switched on again.
        m_.kiShowUebergaenge() = n;
        return;
    }
    // A transition that finished meanwhile is answered once these clear.
    if (m_.beschaeftigt() || m_.gesangLaeuft() || m_.stemEffektLaeuft() || m_.aufbauLaeuft() ||
        m_.einwurfAktiv())
        return;
    const double eifer = m_.eifer();

    if (m_.kiShowUebergaenge() != n) {
        // Stored before the checks below, so a finished transition gets one chance and is not
        // rolled again on the next tick. At eagerness 0.5 that chance is 0.55.
        m_.kiShowUebergaenge() = n;
        if (m_.einblendungLaeuft()) return;
        if (!(m_.zufall() < 0.6 * eifer + 0.25)) return;
        const bool einschlag = m_.zufall() < 0.7;
        knaller_.klangSpielen(einschlag ? SDJKlang::einschlag : SDJKlang::hupe);
        ++m_.kiShowZaehler();
        melde(mitWert(T("KI-DJ: %@ nach dem Übergang"), einschlag ? T("Einschlag") : T("Hupe")));
        return;
    }

    if ((bisUebergang && *bisUebergang < 26) || m_.einblendungLaeuft()) return;
    // The wait is more than 50 s at eagerness 0 and more than 18 s at 1.
    if (!(m_.jetzt() - m_.letzterKIDrop() > 50 - 32 * eifer)) return;
    const int deck = m_.fuehrend() == 0 ? 0 : 1;
    const auto titel = m_.aktuellerTitel(deck);
    if (!m_.spielt(deck) || m_.extern_(deck) || !titel || !titel->hatRaster() || !(titel->periode > 0))
        return;
    const double b = (m_.position(deck) - titel->anker) / titel->periode;
    if (!(b > 32)) return;

    // 8 to 8.6 beats before a 32-beat phrase from the first downbeat, or
    // before a section start.
    const double eins = double(titel->eins);
    // With eins 1 and b 88.5, P is 65 and P + 32 is 97, which lies 8.5 beats ahead and so inside
    // the window.
    const double P = std::floor((b + 8 - eins) / 32) * 32 + eins;
    std::vector<double> kandidaten{P, P + 32};
    for (auto a : titel->abschnitte)
        kandidaten.push_back(double(a));
    bool gefunden = false;
    for (double c : kandidaten)
        if (c - b > 8 && c - b <= 8.6) {
            gefunden = true;
            break;
        }
    if (!gefunden) return;
    // Set before the choice, so a refused attempt also starts the wait and the next tick in the
    // same window does not try again.
    m_.letzterKIDrop() = m_.jetzt();

    const double r = m_.zufall();
    const bool stems = m_.stemsBereit(deck);
    // Vocals only and the drop both need stems, so without them a build-up is the one choice left.
    if (r < 0.45 || !stems) {
        static constexpr std::array<SDJAufbauArt, 7> arten{
            SDJAufbauArt::aufbau, SDJAufbauArt::aufbau,    SDJAufbauArt::wirbel, SDJAufbauArt::sog,
            SDJAufbauArt::rakete, SDJAufbauArt::hochdruck, SDJAufbauArt::feuer};
        const auto i = std::min<std::size_t>(6, static_cast<std::size_t>(m_.zufall() * 7));
        const SDJAufbauArt art = arten[i];
        // aufbauStarten returns a refusal text, so an empty result means that it started.
        if (!knaller_.aufbauStarten(art)) {
            ++m_.kiShowZaehler();
            melde(mitWert(T("KI-DJ: %@ → Drop"), T(SDJAufbauArten::titel(art))));
        }
        return;
    }
    std::weak_ptr<bool> lebt = lebt_;
    const double bpm = m_.bpmWirksam(deck);
    if (r < 0.75) {
        if (m_.stemEffektStarten(SDJStemEffekt::nurGesang, std::nullopt)) return;
        ++m_.kiShowZaehler();
        melde(T("KI-DJ: nur Gesang \u2013 gleich kommt alles zurück"));
        const int nummer = m_.stemEffektNummer();
        const double t = SDJKnaller::sekundenBisEins(titel.get(), m_.position(deck), bpm, 7);
        // Everything comes back on the one, with an impact.
        m_.spaeter(t, [this, lebt, nummer] {
            const auto l = lebt.lock();
            if (!l || !*l || m_.stemEffektNummer() != nummer) return;
            m_.stemEffektBeenden();
            knaller_.klangSpielen(SDJKlang::einschlag);
        });
        return;
    }
    const int aufbau = m_.aufbauNummer();
    // Bars are 4 beats apart and the target is 8 to 8.6 away, so asking for at least 7 skips the
    // bar before it. 240 / bpm is four beats, 2 s at 120 bpm; the floor of 60 bpm limits that lead
    // to 4 s.
    const double t =
        SDJKnaller::sekundenBisEins(titel.get(), m_.position(deck), bpm, 7) - 240 / std::max(bpm, 60.0);
    m_.spaeter(std::max(t, 0.0), [this, lebt, aufbau] {
        const auto l = lebt.lock();
        // Seconds have passed since the choice, so the conditions are tested again; a build-up
        // started meanwhile has raised the number and cancels this drop.
        if (!l || !*l || m_.aufbauNummer() != aufbau || !m_.kiDJ() || m_.gesangLaeuft() ||
            m_.stemEffektLaeuft())
            return;
        if (!m_.stemEffektStarten(SDJStemEffekt::drop, std::nullopt)) {
            ++m_.kiShowZaehler();
            melde(T("KI-DJ: Drop"));
        }
    });
}
