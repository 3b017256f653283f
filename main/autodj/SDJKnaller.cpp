/*
 * Turns jingles and build-ups into clips for the mixer's insert slot. klangSpielen prefers the
 * user's own file, falls back to a studio variant, levels the result and trims its tail; the
 * methods that change a choice store it first and then play through klangSpielen. aufbauStarten
 * lays in a riser that ends on a bar start and sets two timers, one for the drop and one that
 * clears the running flag. Both compare the build-up number they were given with the current one,
 * so raising it is how a jingle or a cancel disables them.
 */
#include "main/autodj/SDJKnaller.h"

#include "main/autodj/SDJEinlage.h"
#include "main/djpult/SDJKlangStudio.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/player/SPlayerTitel.h"
#include "plattform/audiodatei/AudioDatei.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <algorithm>
#include <cmath>

SDJKnaller::SDJKnaller(SDJLeistungsModell& modell) : m_(modell) {}

// Timers still waiting hold a weak reference to this flag and test it before they touch the
// object.
SDJKnaller::~SDJKnaller() {
    *lebt_ = false;
}

std::string SDJKnaller::schluesselDatei(SDJKlang k) {
    return "djKlang_" + std::string(SDJKlaenge::rawValue(k));
}

std::string SDJKnaller::schluesselVariante(SDJKlang k) {
    return "djKlangArt_" + std::string(SDJKlaenge::rawValue(k));
}

// The target is duck × foreground × music, so the duck also moves the jingle's own level. At music
// 0.2 the laser aims at 0.3, while the impact reaches 0.168 and is lifted to the minimum of 0.22.
SDJKnaller::Einsatz SDJKnaller::einsatz(SDJKlang k) {
    switch (k) {
    case SDJKlang::laser:
        return {0.5f, 3, 0.22f};
    case SDJKlang::einschlag:
        return {0.28f, 3, 0.22f};
    default:
        return {0.35f, 3, 0.22f};
    }
}

std::optional<std::filesystem::path> SDJKnaller::eigeneDatei(SDJKlang k, const VorgabenSpeicher& v) {
    const auto pfad = v.text(schluesselDatei(k));
    if (!pfad || pfad->empty()) return std::nullopt;
    // The error-code form does not throw on a path that cannot be reached; such a file counts as
    // missing.
    std::error_code f;
    if (!std::filesystem::is_regular_file(*pfad, f)) return std::nullopt;
    return std::filesystem::path(*pfad);
}

int SDJKnaller::klangVariante(SDJKlang k, const VorgabenSpeicher& v) {
    const int n = static_cast<int>(SDJKlangStudio::varianten(k).size());
    const auto gespeichert = v.ganzzahl(schluesselVariante(k)).value_or(0);
    // Clamped in 64 bits before narrowing, so a huge stored number ends at the last variant
    // instead of wrapping round.
    return static_cast<int>(std::clamp<std::int64_t>(gespeichert, 0, n - 1));
}

std::optional<SDJStereo> SDJKnaller::ladeKlang(const std::filesystem::path& datei) {
    constexpr std::size_t hoechstens = 20 * 44100;
    auto p = AudioDatei::lesen(datei.string(), 44100, 2);
    if (!p || p->kanaele != 2 || p->frames() < 1) return std::nullopt;
    const std::size_t n = std::min(p->frames(), hoechstens);
    SDJStereo s;
    s.links.resize(n);
    s.rechts.resize(n);
    float spitze = 0;
    for (std::size_t i = 0; i < n; ++i) {
        float l = p->proben[2 * i], r = p->proben[2 * i + 1];
        // One NaN or infinite sample would spoil the peak and with it the gain for the whole clip.
        if (!std::isfinite(l)) l = 0;
        if (!std::isfinite(r)) r = 0;
        s.links[i] = l;
        s.rechts[i] = r;
        spitze = std::max({spitze, std::fabs(l), std::fabs(r)});
    }
    // The gain is 0.8 / peak, so a clip below this limit would be raised more than 800 times. A
    // peak of 0.4 gives a gain of 2.
    if (!(spitze > 0.001f)) return std::nullopt;
    const float g = 0.8f / spitze;
    for (std::size_t i = 0; i < n; ++i) {
        s.links[i] *= g;
        s.rechts[i] *= g;
    }
    return s;
}

void SDJKnaller::klangSpielen(SDJKlang k) {
    if (!m_.angezeigtGeladen(0) && !m_.angezeigtGeladen(1)) {
        m_.setzeMeldung(T("Erst ein Lied starten."));
        return;
    }
    m_.starten();
    if (m_.aufbauLaeuft()) {
        // The jingle replaces the riser; a drop it started keeps running.
        ++m_.aufbauNummer();
        m_.setzeAufbauLaeuft(false);
        m_.stoppeEinblendung();
    }
    std::optional<SDJStereo> klang;
    // A file that exists but cannot be decoded leaves klang empty, and the studio variant plays
    // instead.
    if (auto datei = eigeneDatei(k, m_.vorgaben())) klang = ladeKlang(*datei);
    if (!klang) klang = SDJKlangStudio::erzeuge(k, klangVariante(k, m_.vorgaben()));
    const Einsatz e = einsatz(k);
    auto v = SDJEinlage::vorbereiten(klang->links, klang->rechts, m_.musikLaut(), e.duck, e.vordergrund,
                                     e.minimum);
    SDJEinlage::ausklangKuerzen(v, m_.musikLaut(), e.duck);
    m_.legeEin(v.links, v.rechts, e.duck, true);
}

void SDJKnaller::klangVarianteWaehlen(SDJKlang k, int variante) {
    m_.vorgaben().setzeGanzzahl(schluesselVariante(k), variante);
    // klangSpielen looks for an own file first, so the stored path has to go before the chosen
    // variant can be heard.
    m_.vorgaben().entferne(schluesselDatei(k));
    klangSpielen(k);
}

void SDJKnaller::eigenenKlangGewaehlt(SDJKlang k, const std::filesystem::path& datei) {
    // A trial load before anything is stored, so an unreadable pick leaves the earlier choice in
    // place.
    if (!ladeKlang(datei)) {
        m_.setzeMeldung(T("Diese Datei lässt sich nicht lesen."));
        return;
    }
    m_.vorgaben().setzeText(schluesselDatei(k), datei.string());
    klangSpielen(k);
}

void SDJKnaller::standardKlang(SDJKlang k) {
    m_.vorgaben().entferne(schluesselDatei(k));
    klangSpielen(k);
}

double SDJKnaller::sekundenBisEins(const SPlayerTitel* titel, double position, double bpmWirksam, double n) {
    if (!titel || !titel->hatRaster() || !(titel->periode > 0) || !(bpmWirksam > 0)) return 2.0;
    const double b = (position - titel->anker) / titel->periode - double(titel->eins);
    // b counts beats from the first downbeat, so bar starts are its multiples of 4. With b 87.5
    // and n 8, 95.5 rounds up to 96, which is 8.5 beats ahead, or 4.25 s at 120 bpm.
    const double schlaege = std::ceil((n + b) * 0.25) * 4 - b;
    return schlaege * 60 / bpmWirksam;
}

std::optional<std::string> SDJKnaller::aufbauStarten(SDJAufbauArt art) {
    int deck = m_.fuehrend() == 0 ? 0 : 1;
    // The leading deck may be paused; then the other one carries the build-up.
    if (!m_.spielt(deck)) deck = 1 - deck;
    if (!m_.spielt(deck)) return T("Erst ein Lied starten.");
    if (m_.beschaeftigt() || m_.gesangLaeuft() || m_.einwurfAktiv())
        return T("Gerade läuft schon ein Übergang oder eine Show.");
    m_.stemEffektBeenden();
    const double bpm = m_.bpmWirksam(deck);
    const double schlag = bpm > 0 ? 60 / bpm : 0.5;
    const auto titel = m_.aktuellerTitel(deck);
    const double t = sekundenBisEins(titel.get(), m_.position(deck), bpm, 8);
    const auto bis = m_.uebergangInSek();
    // The automatic DJ needs 20 s of room after the one: with t at 4.25 s, a transition due in
    // under 24.25 s refuses the build-up.
    if (m_.kiDJ() && bis && *bis > 0 && *bis < t + 20)
        return T("Gleich kommt der Übergang \u2013 danach geht der Aufbau wieder.");

    const auto riser = SDJAufbauKlang::erzeuge(art, t, schlag);
    m_.legeEin(riser.links, riser.rechts, 1.0f);
    // Raised before the timers are set, so those of an earlier build-up no longer match.
    const int n = ++m_.aufbauNummer();
    m_.setzeAufbauLaeuft(true);
    m_.setzeAufbauArt(static_cast<int>(art));

    // Four beats before the one: 2.25 s from now when t is 4.25 s and a beat lasts 0.5 s.
    const double erst = std::max(t - 4 * schlag, 0.0);
    std::weak_ptr<bool> lebt = lebt_;
    auto gilt = [this, lebt, n] {
        const auto l = lebt.lock();
        return l && *l && m_.aufbauNummer() == n;
    };
    m_.spaeter(erst, [this, gilt, deck, t, erst] {
        if (!gilt()) return;
        if (m_.stemsBereit(deck)) {
            // A stem effect started during the riser ends first, so the drop
            // does not take its gains for the ones to return to.
            m_.stemEffektBeenden();
            // The build-up is already playing, so a refused drop is kept as a hint and the riser
            // runs on without it.
            m_.aufbauHinweis() = m_.stemEffektStarten(SDJStemEffekt::drop, std::nullopt).value_or("");
        } else
            m_.aufbauHinweis() = "keine Einzelspuren für Deck " + std::to_string(deck);
        // Counted from the first timer, so the remaining wait is t - erst and the flag clears on
        // the one.
        m_.spaeter(t - erst, [this, gilt] {
            if (gilt()) m_.setzeAufbauLaeuft(false);
        });
    });
    return std::nullopt;
}

void SDJKnaller::aufbauAbbrechen() {
    if (!m_.aufbauLaeuft()) return;
    ++m_.aufbauNummer();
    m_.setzeAufbauLaeuft(false);
    m_.stoppeEinblendung();
}

void SDJKnaller::aufbauUmschalten(SDJAufbauArt art) {
    if (m_.aufbauLaeuft()) {
        const bool gleich = m_.aufbauArt() == static_cast<int>(art);
        aufbauAbbrechen();
        // aufbauAbbrechen stops the riser but leaves the stems alone, so a drop that has already
        // begun is ended here.
        m_.stemEffektBeenden();
        if (gleich) return;
    }
    if (auto absage = aufbauStarten(art)) m_.setzeMeldung(*absage);
}
