/*
 * Runs a two-channel mix over the running programs and turns its state into sound settings for
 * them. waehle() puts a program on a channel and starts or ends a 50 ms timer; tick() then feeds
 * beat readings to the mix core, moves a running transition on and requests a new balance through
 * u_.abgleichen() when the result changed. A transition begins in starte(), either at once or
 * after tempo and beats have been matched over several ticks, and ablauf_ records which phase is
 * active. ueberlagere() and arbeitsListe() change nothing here: they derive settings and a program
 * list from the current channels and output.
 */
#include "main/mischpult/SMixAnbindung.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/ki/SoundKI.h"
#include "main/klang/SKIEffektBasis.h"
#include "main/klang/SMixDienste.h"
#include "main/klang/STempoDehner.h"
#include "main/klang/SoundKette.h"
#include "main/mischpult/SMixDehner.h"
#include "main/mischpult/SMixOrdner.h"
#include "main/mischpult/SMixRekorderDatei.h"
#include "main/steuerung/QtZeitgeber.h"
#include "main/steuerung/VozurOrude.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t A = 0;
constexpr std::size_t B = 1;

// The enum value serves as array index, so channel a must be 0 and b 1; the other channel is then
// 1 - i.
std::size_t ix(SMixKanal k) {
    return static_cast<std::size_t>(k);
}

// beginneUebergang() appends this text and tick() searches for it to cut it out again, so both
// must get it from here.
std::string warteText() {
    return T("Wartet auf den nächsten Schlag …");
}

// Whole number, halves away from zero, without a locale.
std::string ganz(double x) {
    return std::to_string(static_cast<long long>(std::llround(x)));
}

std::string trimmen(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    const auto e = s.find_last_not_of(' ');
    return s.substr(a, e - a + 1);
}

// 40 Hz … 18 kHz logarithmically onto 0 … 1.
float frequenzWert(double f) {
    // The divisor is ln(18000 / 40) = ln 450. 40 Hz and below give 0, 400 Hz gives ln 10 / ln 450
    // = 0.377, and 18 kHz and above give 1.
    const double w = f < 18000 ? std::log(std::max(f, 40.0) / 40) / 6.1092475827643655 : 1.0;
    return static_cast<float>(std::clamp(w, 0.0, 1.0));
}

SEffektEinstellung eintrag(SEffektArt art, const SUUID& id, std::string marke) {
    SEffektEinstellung e(art);
    e.id = id;
    e.auName = std::move(marke);
    return e;
}

} // namespace

SMixAnbindung::SMixAnbindung(Umgebung u, QObject* eltern) : QObject(eltern), u_(std::move(u)) {
    // The ids are drawn once per channel and reused by ueberlagere(), so repeated overlays carry
    // the same ids for the mix entries instead of looking like new effects.
    for (auto* ids : {&idDehner_, &idSpion_, &idHoch_, &idTief_, &idStimme_})
        for (auto& id : *ids)
            id = SUUID::neu();
    // Before the core has delivered an output, an overlay for channel B must already be silent.
    ausgabe_.b.lautstaerke = 0;
}

SMixAnbindung::~SMixAnbindung() {
    // The timer callback captures this, so it has to be cancelled before the object goes.
    if (zeitgeber_) zeitgeber_->abbrechen();
}

SMixAnbindung& SMixAnbindung::gemeinsam() {
    // The clock lives as long as the desk (both until the process is gone):
    // the shell's exit handler stops a recording through them.
    static auto* zeit = new QtZeitgeber;
    static SMixAnbindung* b = [] {
        Umgebung u;
        u.zeit = zeit;
        u.uhr = [] { return SMixTaktAblage::jetzt(); };
        u.abgleichen = [] { VozurOrude::gemeinsam().abgleichenNachRegel(); };
        u.programme = [] { return VozurOrude::gemeinsam().programme(); };
        u.takt = [](int k) { return SMixTakt::lies(k); };
        u.taktVergessen = [](int k) { SMixTakt::vergessen(k); };
        u.dehner = [](int k) { return SMixDehner::ausRegister(k); };
        u.rekorder = &SMixRekorderDatei::gemeinsam();
        u.aufnahmeOrdner = &SMixOrdner::aufnahmen;
        u.kiVerfuegbar = [] {
            // The flag is tested first, so SoundKI::gemeinsam() is not touched while it is false.
            return SKIEffektBasis::kiMoeglich.load(std::memory_order_relaxed) &&
                   SoundKI::gemeinsam().bereit();
        };
        u.kurvenExponent = [] { return SoundKette::kurvenExponent.load(std::memory_order_relaxed); };
        u.demo = SoundDemo::an();
        // Lives until the program ends, like the controller that calls it.
        return new SMixAnbindung(std::move(u));
    }();
    return *b;
}

void SMixAnbindung::setzeMeldung(std::optional<std::string> text) {
    meldung_ = std::move(text);
}

void SMixAnbindung::rampeAlle(double auf, double dauer) {
    for (int k : {0, 1})
        if (auto d = u_.dehner(k)) d->tempoRampe(auf, dauer);
}

// Puts a program on a channel, or empties the channel with nullopt. Any running matching or
// transition is dropped, because its tempos and direction belonged to the previous pair.
void SMixAnbindung::waehle(SMixKanal k, const std::optional<std::string>& programm) {
    const std::size_t i = ix(k);
    const std::size_t j = 1 - i;
    kanal[i] = programm;
    // A program can sit on one channel at a time: choosing the program of B for A moves it and
    // leaves B empty. The test for a value keeps two empty channels from counting as the same
    // program.
    if (programm && kanal[j] == programm) {
        kanal[j].reset();
        u_.taktVergessen(static_cast<int>(j));
    }
    u_.taktVergessen(static_cast<int>(i));
    if (ablauf_ != Ablauf::aus || kern_.status() != SMixStatus::ruhig()) {
        kern_.abbrechen();
        kern_.zuruecksetzen();
        rampeAlle(1, 2);
        auftrag_.reset();
        ablauf_ = Ablauf::aus;
        gleichtAn_ = false;
        // A tick of length 0 fetches the output of the reset core without letting time pass.
        ausgabe_ = kern_.tick(0);
    }
    setzeMeldung(std::nullopt);
    if (laeuft()) {
        if (!zeitgeber_) {
            // Set before the timer starts, so the first tick does not count the time the desk
            // stood idle.
            letzteZeit_ = u_.uhr();
            zeitgeber_ = u_.zeit->wiederholt(0.05, [this] { tick(); });
        }
    } else {
        aufnahmeStoppen();
        if (zeitgeber_) zeitgeber_->abbrechen();
        zeitgeber_.reset();
        // Forgetting the last applied state makes the next tick call abgleichen() even if its
        // output equals the old one.
        angewendet_.reset();
    }
    melde();
    u_.abgleichen();
}

void SMixAnbindung::eingabenFuellen() {
    std::array<Tempo, 2> neu{};
    for (std::size_t i : {A, B}) {
        const SMixTaktLesung l = u_.takt(static_cast<int>(i));
        gemessen_[i] = l;
        double bpm = l.bpm;
        std::optional<double> seit = l.seitSchlag;
        if (auto d = u_.dehner(static_cast<int>(i)); d && d->bereit() && l.bpm > 0) {
            bpm = l.bpm * d->wirksamesTempo();
            if (seit)
                seit =
                    SMixSync::seitAusgang(*seit, d->ausgabeVerzoegerung(), 60 / l.bpm, d->wirksamesTempo());
        }
        SMixEingabe e;
        if (kanal[i]) {
            e.programm = kanal[i];
            e.bpm = bpm;
            e.sicherheit = static_cast<float>(l.sicherheit);
            e.sekundenSeitSchlag = seit;
        }
        kern_.setzeKanal(i == A ? SMixKanal::a : SMixKanal::b, e);
        neu[i] = {l.bpm, l.sicherheit};
    }
    if (neu != tempo_) {
        tempo_ = neu;
        melde();
    }
}

// Checks the request and chooses the way. With two reliable tempos and both stretchers present it
// just starts the ramps and leaves an order in auftrag_; tick() begins the transition once the
// beats fit. Otherwise the transition starts right away without matching.
void SMixAnbindung::starte(SMixArt art, std::int64_t schlaege) {
    if (!kanal[A] || !kanal[B]) {
        setzeMeldung(T("Bitte zuerst für Kanal A und B je ein Programm wählen."));
        melde();
        return;
    }
    if (ablauf_ != Ablauf::aus) {
        setzeMeldung(T("Es läuft schon ein Übergang."));
        melde();
        return;
    }
    kern_.kiVerfuegbar = u_.kiVerfuegbar();
    eingabenFuellen();
    if (art == SMixArt::stimmen && !kern_.kiVerfuegbar) {
        setzeMeldung(
            T("Der Stimmen-Übergang geht ohne KI nicht. Bitte Überblenden, Bass-Tausch oder Filter wählen."));
        melde();
        return;
    }
    // The channel the crossfader leans to is the one going out; exactly 0.5 counts as B.
    const SMixKanal ab = kern_.crossfader() >= 0.5 ? SMixKanal::b : SMixKanal::a;
    const SMixKanal an = SMixKanaele::andere(ab);
    const Tempo tAb = tempo_[ix(ab)];
    const Tempo tAn = tempo_[ix(an)];
    auto dAb = u_.dehner(static_cast<int>(ix(ab)));
    auto dAn = u_.dehner(static_cast<int>(ix(an)));
    // Written as a negation so that a NaN reading also ends in the start without matching.
    if (!(tAb.sicher >= 0.5 && tAn.sicher >= 0.5 && tAb.bpm > 0 && tAn.bpm > 0 && dAb && dAn)) {
        beginneUebergang(art, schlaege, std::nullopt, std::nullopt);
        return;
    }
    const STempoAufteilung t = STempoAbgleich::aufteilen(tAb.bpm, tAn.bpm);
    if (!t.moeglich) {
        beginneUebergang(
            art, schlaege,
            T("Tempounterschied zu groß für den Abgleich – der Übergang läuft ohne Tempoangleich."),
            std::nullopt);
        return;
    }
    std::array<double, 2> faktor{1, 1};
    faktor[ix(ab)] = t.faktorAbgehend;
    faktor[ix(an)] = t.faktorKommend;
    for (std::size_t i : {A, B})
        if (auto d = u_.dehner(static_cast<int>(i))) d->tempoRampe(faktor[i], 3);
    // The regulator works with the length of one beat at the common tempo, 0.5 s at 120. The last
    // 0 means that no ramp has been renewed yet.
    auftrag_ = Auftrag{art, schlaege, ab, faktor, SMixSyncRegler(60 / t.zielBPM), u_.uhr(), 0};
    ablauf_ = Ablauf::gleicht;
    gleichtAn_ = true;
    std::string ziel = T("Ziel: %d Schläge pro Minute.");
    // The number goes in after translation, so a translated text may place %d anywhere; without it
    // the text stays as it is.
    if (const auto stelle = ziel.find("%d"); stelle != std::string::npos)
        ziel.replace(stelle, 2, ganz(t.zielBPM));
    setzeMeldung(T("Tempo und Schläge werden angeglichen …") + " " + ziel);
    melde();
}

// Hands the transition to the core and turns its answer into a message. von is given after a
// matching phase, because the factors were set for that direction and the crossfader may have
// moved since. ablauf_ is set before the closing tick(), so the nested call does not enter the
// matching branch again.
void SMixAnbindung::beginneUebergang(SMixArt art, std::int64_t schlaege, std::optional<std::string> zusatz,
                                     std::optional<SMixKanal> von) {
    eingabenFuellen();
    const SMixStartErgebnis e = kern_.starteUebergang(art, schlaege, von, SMixAusrichtung::schlag);
    if (const auto* n = std::get_if<SMixStartErgebnis::NichtMoeglich>(&e.wert)) {
        std::string text;
        // The core's reason is recognised by how its German text begins, so rewording it there
        // breaks this choice. A reason that fits neither beginning is reported as an empty
        // channel.
        if (n->grund.rfind("Der Stimmen", 0) == 0)
            text =
                "Der Stimmen-Übergang geht ohne KI nicht. Bitte Überblenden, Bass-Tausch oder Filter wählen.";
        else if (n->grund.rfind("Es läuft", 0) == 0)
            text = "Es läuft schon ein Übergang.";
        else
            text = n->grund.find("Kanal A") != std::string::npos ? "Kanal A ist leer." : "Kanal B ist leer.";
        // The stretchers may already have been moved by the matching phase, so a refused start
        // brings them back to normal tempo.
        rampeAlle(1, 3);
        ablauf_ = Ablauf::aus;
        auftrag_.reset();
        gleichtAn_ = false;
        setzeMeldung(T(text));
        melde();
        tick();
        return;
    }
    std::optional<std::string> text;
    if (std::holds_alternative<SMixStartErgebnis::Rueckfall>(e.wert)) {
        // The fallback message replaces zusatz, which is dropped here.
        text = T("Kein sicherer Takt erkannt – einfaches Überblenden über 6 Sekunden.");
    } else {
        const auto& g = std::get<SMixStartErgebnis::Gestartet>(e.wert);
        // A wait of up to 0.05 s, one timer interval, is not worth announcing.
        if (g.wartezeit > 0.05)
            text = zusatz ? *zusatz + " " + warteText() : warteText();
        else
            text = zusatz;
    }
    ablauf_ = Ablauf::uebergang;
    gleichtAn_ = false;
    setzeMeldung(text);
    melde();
    tick();
}

void SMixAnbindung::tick() {
    const double jetzt = u_.uhr();
    const double dt = jetzt - letzteZeit_;
    // Moved on before any other work, so a nested tick from beginneUebergang() measures just the
    // time since this one began and the same span is not counted twice.
    letzteZeit_ = jetzt;
    bool geaendert = false;

    kern_.kiVerfuegbar = u_.kiVerfuegbar();
    eingabenFuellen();

    if (aufnahmeLaeuft_ && u_.rekorder) {
        u_.rekorder->abholen(jetzt);
        const auto s = static_cast<std::int64_t>(jetzt - aufnahmeStart_);
        // Listeners hear of the recording time when the whole second changes, not at each of the
        // 20 ticks a second.
        if (s != aufnahmeSekunden_) {
            aufnahmeSekunden_ = s;
            geaendert = true;
        }
    }

    if (ablauf_ == Ablauf::gleicht) {
        std::shared_ptr<SMixDehner> dAb, dAn;
        if (auftrag_) {
            dAb = u_.dehner(static_cast<int>(ix(auftrag_->ab)));
            dAn = u_.dehner(static_cast<int>(ix(SMixKanaele::andere(auftrag_->ab))));
        }
        // If a stretcher has vanished the matching is given up and no transition follows; the one
        // still there ramps back to 1.
        if (!auftrag_ || !dAb || !dAn) {
            setzeMeldung(T("Tempo-Abgleich nicht möglich – Programm nicht erreichbar."));
            rampeAlle(1, 2);
            auftrag_.reset();
            ablauf_ = Ablauf::aus;
            gleichtAn_ = false;
            geaendert = true;
        } else if (jetzt - auftrag_->start > 14) {
            const std::string text =
                T("Der Abgleich hat zu lange gedauert – der Übergang läuft mit dem erreichten Stand.");
            setzeMeldung(text);
            // Copied because the reset destroys the order while its values are still needed for
            // the call.
            const Auftrag a = *auftrag_;
            auftrag_.reset();
            // The nested tick runs to its end; this one then goes on.
            beginneUebergang(a.art, a.schlaege, text, a.ab);
        } else {
            Auftrag& a = *auftrag_;
            const std::size_t iAb = ix(a.ab);
            const std::size_t iAn = 1 - iAb;
            const SMixTaktLesung lAb = u_.takt(static_cast<int>(iAb));
            const SMixTaktLesung lAn = u_.takt(static_cast<int>(iAn));
            // Without fresh readings or ready stretchers this tick leaves the matching alone; the
            // 14 s limit above keeps the waiting finite.
            if (lAb.frisch && lAn.frisch && dAb->bereit() && dAn->bereit()) {
                SMixDehner* d[2];
                d[iAb] = dAb.get();
                d[iAn] = dAn.get();
                // A ramp lasts 3 s, so renewal waits until more than 4 s after the start or the
                // last check. It repeats the ramp for a channel more than 0.01 off, say at 1.00
                // with a target of 1.03.
                if (jetzt - a.start > 3.5 && jetzt - std::max(a.start, a.letzteRampe) > 4) {
                    for (std::size_t i : {A, B})
                        if (std::abs(d[i]->tempoFaktor() - a.faktor[i]) > 0.01)
                            d[i]->tempoRampe(a.faktor[i], 3);
                    a.letzteRampe = jetzt;
                }
                // Beats are aligned after both tempos have settled, since a ramp still running
                // would shift them again. For a target of 1.03 the factor must lie within 1.028 …
                // 1.032.
                if (std::abs(d[A]->tempoFaktor() - a.faktor[A]) <= 0.002 &&
                    std::abs(d[B]->tempoFaktor() - a.faktor[B]) <= 0.002) {
                    const auto aktion = a.regler.schritt(
                        jetzt, lAb.seitSchlag, dAb->ausgabeVerzoegerung(), lAb.bpm, dAb->wirksamesTempo(),
                        lAn.seitSchlag, dAn->ausgabeVerzoegerung(), lAn.bpm, dAn->wirksamesTempo(),
                        dAn->untergrenze(), dAn->obergrenze());
                    if (aktion.art == SMixSyncRegler::Aktion::Art::fertig) {
                        const Auftrag fertig = a;
                        auftrag_.reset();
                        beginneUebergang(fertig.art, fertig.schlaege, std::nullopt, fertig.ab);
                    } else if (aktion.art == SMixSyncRegler::Aktion::Art::schiebe)
                        dAn->setzeZielVerzoegerung(dAn->ausgabeVerzoegerung() + aktion.sekunden);
                }
            }
        }
    }

    // A clock running backwards or a non-finite difference counts as 0, and after a stall of 3 s
    // the core moves on by 0.5 s at most, so a transition does not jump.
    SMixAusgabe aus = kern_.tick(std::clamp(std::isfinite(dt) ? dt : 0.0, 0.0, 0.5));
    // The end of a transition shows as the core coming to rest; the tempos then glide back to
    // normal over 8 s.
    if (ablauf_ == Ablauf::uebergang && aus.status == SMixStatus::ruhig()) {
        ablauf_ = Ablauf::aus;
        rampeAlle(1, 8);
    }
    if (aus.status != ausgabe_.status || !(aus.a == ausgabe_.a) || !(aus.b == ausgabe_.b) ||
        aus.phase != ausgabe_.phase) {
        ausgabe_ = aus;
        geaendert = true;
    } else {
        // A change of the crossfader value alone is stored without notifying listeners.
        ausgabe_.crossfader = aus.crossfader;
    }
    // Once the core no longer waits, the waiting sentence is cut out and the rest of the message
    // stays; if nothing is left the message is cleared.
    if (aus.status.art != SMixStatus::Art::wartet && meldung_) {
        const std::string w = warteText();
        if (const auto stelle = meldung_->find(w); stelle != std::string::npos) {
            std::string rest = trimmen(meldung_->substr(0, stelle) + meldung_->substr(stelle + w.size()));
            setzeMeldung(rest.empty() ? std::nullopt : std::optional<std::string>(rest));
            geaendert = true;
        }
    }
    if (aufnahmeLaeuft_ && u_.rekorder && (u_.rekorder->fehler() || u_.rekorder->voll())) {
        // Read before stopping the recorder. If both conditions hold, the write error decides the
        // message.
        const bool voll = !u_.rekorder->fehler();
        aufnahmeStoppen();
        setzeMeldung(voll ? T("Die Aufnahme wurde beendet – die Datei hat ihre größte Länge erreicht.")
                          : T("Die Aufnahme wurde beendet – die Datei konnte nicht weitergeschrieben werden "
                              "(Datenträger voll?)."));
        geaendert = true;
    }
    if (geaendert) melde();
    // The mix depends on both channel states and the chosen programs; if these equal the last
    // applied set, the call to abgleichen() is spared.
    const Angewendet jetztAngewendet{ausgabe_.a, ausgabe_.b, kanal};
    if (angewendet_ && *angewendet_ == jetztAngewendet) return;
    angewendet_ = jetztAngewendet;
    u_.abgleichen();
}

void SMixAnbindung::abbrechen() {
    // During matching the core has not been given the transition yet, so undoing the ramps and the
    // order is enough; otherwise the core has to cancel. The closing tick() brings the result out
    // without waiting for the timer.
    if (ablauf_ == Ablauf::gleicht) {
        rampeAlle(1, 3);
        auftrag_.reset();
        ablauf_ = Ablauf::aus;
        gleichtAn_ = false;
    } else {
        kern_.abbrechen();
    }
    setzeMeldung(std::nullopt);
    melde();
    tick();
}

void SMixAnbindung::setzeCrossfader(double x) {
    kern_.setzeCrossfader(x);
    tick();
}

void SMixAnbindung::alleLeeren() {
    // Stopped first, so the waehle() calls below find no recording running and the file ends
    // before the channels are emptied.
    aufnahmeStoppen();
    kern_.abbrechen();
    waehle(SMixKanal::a, std::nullopt);
    waehle(SMixKanal::b, std::nullopt);
}

void SMixAnbindung::aufnahmeStarten() {
    if (!laeuft()) {
        setzeMeldung(T("Bitte zuerst mindestens ein Programm für einen Kanal wählen."));
        melde();
        return;
    }
    const auto pfad =
        u_.rekorder ? u_.rekorder->starte(u_.aufnahmeOrdner(), u_.uhr(), SMixRekorderDatei::Quelle::mischpult)
                    : std::nullopt;
    // No recorder and a failed start are treated alike, and the recording state is set after this
    // point, so a failure leaves the path of the previous recording in place.
    if (!pfad) {
        setzeMeldung(T("Die Aufnahme konnte nicht gestartet werden."));
        melde();
        return;
    }
    letzteAufnahme_ = pfad;
    aufnahmeLaeuft_ = true;
    aufnahmeStart_ = u_.uhr();
    aufnahmeSekunden_ = 0;
    setzeMeldung(std::nullopt);
    melde();
}

void SMixAnbindung::aufnahmeStoppen() {
    // Makes repeated calls harmless, as waehle() and alleLeeren() stop without asking first. If
    // the recorder returns no result, the path from the start stays in letzteAufnahme_.
    if (!aufnahmeLaeuft_) return;
    if (u_.rekorder)
        if (const auto erg = u_.rekorder->stoppe(SMixRekorderDatei::Quelle::mischpult, u_.uhr()))
            letzteAufnahme_ = erg->pfad;
    aufnahmeLaeuft_ = false;
    melde();
}

void SMixAnbindung::demoEinrichten() {
    // Fills the state directly without starting the timer, since a tick would overwrite these
    // values with the core's. The volumes are cosine and sine of 40.5°, 0.45 of a right angle, so
    // their squares add up to 1.
    if (!u_.demo) return;
    kanal = {std::string("demo.musik"), std::string("demo.browser")};
    tempo_ = {Tempo{124, 0.95}, Tempo{124, 0.93}};
    SMixAusgabe a;
    a.a.lautstaerke = 0.7604059656000309;
    a.b.lautstaerke = 0.6494480483301837;
    a.crossfader = 0.45;
    a.status = SMixStatus::laeuft(0.45);
    a.phase = 0;
    ausgabe_ = a;
    melde();
}

// --- Overlay and working list.

SEinstellung SMixAnbindung::ueberlagere(const std::string& id, const SEinstellung& e) const {
    // Returns a changed copy for a program on the desk and the settings as they came for any
    // other.
    std::size_t k;
    if (kanal[A] == id)
        k = A;
    else if (kanal[B] == id)
        k = B;
    else
        return e;
    const SMixZustand& z = k == A ? ausgabe_.a : ausgabe_.b;
    const std::string buchstabe = k == A ? "A" : "B";
    SEinstellung s = e;
    // The mix volume is a factor, so it is converted with the curve exponent into a slider value
    // instead of being multiplied onto the slider.
    s.lautstaerke = SMixSync::reglerFuerFaktor(e.lautstaerke, z.lautstaerke, u_.kurvenExponent());
    // The mix can take away at most 24 dB before the program's own value is added: +6 with a
    // target of −60 gives −18, while −10 with the same target is held at −24.
    auto ton = [](float eigen, double ziel) {
        return static_cast<float>(
            std::clamp(static_cast<double>(eigen) + std::max(ziel, -24.0), -24.0, 24.0));
    };
    s.bass = ton(e.bass, z.bassDB);
    s.hoehen = ton(e.hoehen, z.hoehenDB);

    SEffektEinstellung spion = eintrag(SEffektArt::schleife, idSpion_[k], "mix:spion:" + buchstabe);
    spion.an = false;
    spion.p = {0.4f, 0.7f, 0.3f, 1.0f};
    SEffektEinstellung dehner = eintrag(SEffektArt::tempoDehner, idDehner_[k], "mix:dehner:" + buchstabe);
    dehner.an = true;
    s.effekte.clear();
    // Two entries go in front of the program's own effects and up to three behind them, hence 5.
    s.effekte.reserve(e.effekte.size() + 5);
    s.effekte.push_back(std::move(spion));
    s.effekte.push_back(std::move(dehner));
    s.effekte.insert(s.effekte.end(), e.effekte.begin(), e.effekte.end());
    if (z.hochpassHz) {
        SEffektEinstellung h = eintrag(SEffektArt::filter, idHoch_[k], "mix:filter");
        // The third value tells the two filters apart, 1 for the high-pass and 0 for the low-pass;
        // both carry the same label but different ids.
        h.p = {frequenzWert(*z.hochpassHz), 0.15f, 1.0f, 1.0f};
        s.effekte.push_back(std::move(h));
    }
    if (z.tiefpassHz) {
        SEffektEinstellung t = eintrag(SEffektArt::filter, idTief_[k], "mix:filter");
        t.p = {frequenzWert(*z.tiefpassHz), 0.15f, 0.0f, 1.0f};
        s.effekte.push_back(std::move(t));
    }
    if (z.brauchtKI()) {
        SEffektEinstellung st = eintrag(SEffektArt::nurStimme, idStimme_[k], "mix:stimme");
        st.p = {static_cast<float>(std::clamp(z.stimmenAnteil, 0.0, 1.0)), 0.5f, 0.5f, 0.35f};
        s.effekte.push_back(std::move(st));
    }
    return s;
}

// Gives a copy of the list in which a single process chosen for a channel stands as a program of
// its own. With processes 100 and 200 and a channel on 200, the base program keeps 100 and a new
// entry at the end holds 200. Channel entries that name a whole program change nothing.
std::vector<SProgramm> SMixAnbindung::arbeitsListe(const std::vector<SProgramm>& liste) const {
    std::vector<SProgramm> arbeit = liste;
    for (const auto& eintrag : kanal) {
        if (!eintrag) continue;
        const auto teil = SMixTeilung::zerlege(*eintrag);
        if (!teil) continue;
        const auto basis = std::find_if(arbeit.begin(), arbeit.end(),
                                        [&](const SProgramm& p) { return p.id == teil->basis; });
        if (basis == arbeit.end()) continue;
        std::vector<SProzess> treffer, rest;
        for (const auto& pr : basis->prozesse)
            (pr.pid == teil->pid ? treffer : rest).push_back(pr);
        // The process has ended: the base program stays whole and programm() finds nothing for
        // this entry.
        if (treffer.empty()) continue;
        SProgramm neu;
        neu.id = *eintrag;
        neu.prozesse = std::move(treffer);
        neu.pfad = basis->pfad;
        neu.demoSymbol = basis->demoSymbol;
        std::vector<std::int32_t> pids;
        // Numbering uses the untouched input list. In arbeit the other channel may already have
        // taken a process out, which would shift the numbers.
        if (const auto ursprung = std::find_if(liste.begin(), liste.end(),
                                               [&](const SProgramm& p) { return p.id == teil->basis; });
            ursprung != liste.end())
            for (const auto& pr : ursprung->prozesse)
                pids.push_back(pr.pid);
        const std::int64_t nummer = SMixTeilung::nummer(teil->pid, pids).value_or(1);
        neu.name = basis->name + " – " + T("Ton") + " " + std::to_string(nummer);
        // A base program without processes left disappears. This must happen before push_back(),
        // which can invalidate basis.
        if (rest.empty())
            arbeit.erase(basis);
        else
            basis->prozesse = std::move(rest);
        arbeit.push_back(std::move(neu));
    }
    return arbeit;
}

std::optional<SProgramm> SMixAnbindung::programm(const std::optional<std::string>& eintrag) const {
    if (!eintrag) return std::nullopt;
    // Searching the working list rather than the raw one also finds single processes on a channel.
    for (auto& p : arbeitsListe(u_.programme()))
        if (p.id == *eintrag) return p;
    return std::nullopt;
}

std::vector<SMixAnbindung::Teil> SMixAnbindung::teilAngebote(const SProgramm& p) const {
    std::vector<SMixTeilung::Prozess> prozesse;
    for (const auto& pr : p.prozesse)
        prozesse.push_back({pr.pid, pr.spielt});
    std::vector<Teil> liste;
    // The label is built as in arbeitsListe(), for example "Name – Ton 2", so an offer reads like
    // the entry it becomes.
    for (const auto& a : SMixTeilung::angebote(p.id, prozesse))
        liste.push_back({a.id, p.name + " – " + T("Ton") + " " + std::to_string(a.nummer), a.spielt});
    return liste;
}
