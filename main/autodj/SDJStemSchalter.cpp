/*
 * Starts, ends and supervises a stem effect while keeping all of its state in the model: the
 * record with kind, deck and saved gains, the effect number and the last countdown value. A start
 * saves the gains before it overwrites them, and an end puts them back. The guard compares
 * countdown values from one call to the next, so it has to run regularly.
 */
#include "main/autodj/SDJStemSchalter.h"

#include "main/autodj/SDJKnaller.h"
#include "main/autodj/SDJLeistungsModell.h"
#include "main/einstellungen/SoundSprache.h"

std::optional<std::string> SDJStemSchalter::stemEffektStarten(SDJStemEffekt art, std::optional<int> deck) {
    // All refusals come before the first write, so a refused start leaves gains, record and number
    // as they were.
    if (!m_.stemsMoeglich()) return T("Dafür braucht Kalvero das KI-Modul (Einstellungen → KI).");
    if (m_.beschaeftigt() || m_.gesangLaeuft() || m_.einwurfAktiv())
        return T("Gerade läuft schon ein Übergang oder eine Show.");
    int d = 0;
    if (deck) {
        d = *deck == 0 ? 0 : 1;
    } else {
        d = m_.fuehrend() == 0 ? 0 : 1;
        if (!m_.spielt(d)) d = 1 - d;
    }
    if (!m_.spielt(d)) return T("Erst ein Lied starten.");
    if (m_.extern_(d)) return T("Mit einem kopiergeschützten Titel geht das nicht.");
    if (!m_.stemsBereit(d))
        return T("Die Einzelspuren der beiden Lieder sind noch nicht fertig – das dauert je Lied etwas.");

    // Must come before the loop below, or the saved gains would be those of the effect itself.
    m_.setzeStemStand(SDJStemStand{art, d, m_.stemGain(d)});
    const auto spuren = SDJStemEffekte::spuren(art);
    for (int s = 0; s < 4; ++s)
        m_.stemSetzen(d, s, spuren[std::size_t(s)]);
    // A start that makes the number 5 arms its timer with 5; an end makes it 6, and the late timer
    // then does nothing.
    const int nummer = ++m_.stemEffektZaehler();

    if (art == SDJStemEffekt::drop) {
        const auto titel = m_.aktuellerTitel(d);
        const double s = SDJKnaller::sekundenBisEins(titel.get(), m_.position(d), m_.bpmWirksam(d), 3.5);
        // The model's delay dies with the model; a changed number means the
        // drop was ended or replaced meanwhile.
        m_.spaeter(s, [this, nummer] {
            if (m_.stemEffektNummer() == nummer) stemEffektBeenden();
        });
    }
    return std::nullopt;
}

void SDJStemSchalter::stemEffektBeenden() {
    const auto stand = m_.stemStand();
    if (!stand) return;
    // The local copy still holds the deck and gains after the model's record is cleared. Without a
    // record the method has already returned, so calling it twice is harmless.
    m_.setzeStemStand(std::nullopt);
    ++m_.stemEffektZaehler();
    for (int s = 0; s < 4; ++s)
        m_.stemSetzen(stand->deck, s, stand->vorher[std::size_t(s)]);
}

void SDJStemSchalter::stemEffektUmschalten(SDJStemEffekt art, std::optional<int> deck) {
    if (const auto stand = m_.stemStand()) {
        stemEffektBeenden();
        // The old gains are back by now, so another effect, or the same one on the other deck, can
        // start and save them afresh.
        if (stand->art == art && (!deck || (*deck == 0 ? 0 : 1) == stand->deck)) return;
    }
    if (auto absage = stemEffektStarten(art, deck)) m_.setzeMeldung(*absage);
}

void SDJStemSchalter::stemEffektWaechter(const std::function<void(std::optional<int>)>& showSchritt) {
    const std::optional<int> jetzt = m_.uebergangInSek();
    // From 7 to 6, or from 9 to 5, this is true once; from 6 to 5 it is false, as it is when no
    // earlier value exists.
    auto& vorher = m_.letzteUebergangSek();
    // The countdown has just passed from 7 to 6 seconds or less.
    const bool gleich = m_.kiDJ() && vorher && *vorher >= 7 && jetzt && *jetzt < 7;
    // Stored before the returns below, so the next call compares with this one whichever branch is
    // taken.
    vorher = jetzt;

    if (const auto stand = m_.stemStand()) {
        if (!m_.spielt(stand->deck) || gleich) stemEffektBeenden();
        return;
    }
    if (!m_.gesangLaeuft()) {
        if (showSchritt) showSchritt(jetzt);
    } else if (gleich) {
        m_.gesangBeenden();
    }
}
