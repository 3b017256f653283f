/*
 * Connects a mixer to an output stream and keeps it playing while devices come and go. Each start
 * builds a new stream, which pulls its frames from the mixer through the embedded source. Events
 * go from meldeAllen to every registered output, and a running one decides in ereignis whether
 * neuStart must tear down and start again. The running flag has to be cleared between teardown and
 * start, because starten returns at once while it is set. Registry and control state carry no
 * lock; only the two counters are atomic.
 */
#include "main/player/SPlayerAusgabe.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/klang/SoundKette.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "plattform/audio/AudioSystem.h"

#include <algorithm>

namespace {

// Constructors copy system and bau from here, so a later setzeUmgebung reaches the static device
// queries and newly built outputs, not existing ones. The pointers in lebende are not owned: the
// constructor adds each output and the destructor removes it.
struct Umgebung {
    AudioSystem* system = nullptr;
    SPlayerAusgabe::StromBau bau;
    std::vector<SPlayerAusgabe*> lebende;
};

Umgebung& umgebung() {
    static Umgebung u;
    return u;
}

SPlayerAusgabe::Fehler fehler(SPlayerAusgabe::Fehler::Art art, std::string text = {}) {
    return SPlayerAusgabe::Fehler{art, std::move(text)};
}

} // namespace

std::string SPlayerAusgabe::Fehler::beschreibung() const {
    switch (art) {
    case Art::startFehlgeschlagen:
        return "startFehlgeschlagen(\"" + text + "\")";
    case Art::geraetUnbekannt:
        return "geraetUnbekannt";
    case Art::keineAusgabe:
        return "keineAusgabe";
    }
    return {};
}

void SPlayerAusgabe::setzeUmgebung(AudioSystem* system, StromBau bau) {
    umgebung().system = system;
    umgebung().bau = std::move(bau);
}

void SPlayerAusgabe::meldeAllen(AudioEreignis e) {
    // A copy: a rebuild's message may make its owner create or drop outputs.
    const auto lebende = umgebung().lebende;
    // Each pointer of the copy is looked up in the current list before use, since an earlier call
    // may have destroyed that output. Outputs created during the loop miss this event.
    for (SPlayerAusgabe* a : lebende)
        if (std::find(umgebung().lebende.begin(), umgebung().lebende.end(), a) != umgebung().lebende.end())
            a->ereignis(e);
}

SPlayerAusgabe::SPlayerAusgabe(SPlayerMischer& mischer)
    : SPlayerAusgabe(mischer, umgebung().system, umgebung().bau) {}

SPlayerAusgabe::SPlayerAusgabe(std::shared_ptr<SPlayerMischer> mischer)
    : SPlayerAusgabe(std::move(mischer), umgebung().system, umgebung().bau) {}

SPlayerAusgabe::SPlayerAusgabe(SPlayerMischer& mischer, AudioSystem* system, StromBau bau)
    : system_(system), bau_(std::move(bau)) {
    quelle_.mischer = &mischer;
    umgebung().lebende.push_back(this);
}

// The mixer is dereferenced before the pointer is moved into halter, so it must not be null.
// Moving the pointer leaves the mixer where it is, and quelle_.mischer stays valid.
SPlayerAusgabe::SPlayerAusgabe(std::shared_ptr<SPlayerMischer> mischer, AudioSystem* system, StromBau bau)
    : SPlayerAusgabe(*mischer, system, std::move(bau)) {
    // The render callback keeps the mixer alive while the stream runs.
    quelle_.halter = std::move(mischer);
}

SPlayerAusgabe::~SPlayerAusgabe() {
    auto& l = umgebung().lebende;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    if (laeuft_ || strom_) abbauen();
    laeuft_ = false;
}

void SPlayerAusgabe::Quelle::fuellen(float* l, float* r, int n) noexcept {
    mischer->render(l, r, n);
    // Relaxed order is enough because no other data is published through the counters. The source
    // outlives each stream, so the counts run on across rebuilds.
    gerechnet.fetch_add(n, std::memory_order_relaxed);
    aufrufe.fetch_add(1, std::memory_order_relaxed);
}

std::vector<SPlayerAusgabe::Geraet> SPlayerAusgabe::liste(const AudioSystem* system) {
    std::vector<Geraet> aus;
    if (!system) return aus;
    for (const auto& g : system->geraete()) {
        // The UID is the key for every lookup, so a device without one could never be chosen.
        if (!g.ausgang || g.uid.empty()) continue;
        aus.push_back({g.id, g.uid, g.name.empty() ? g.uid : g.name});
    }
    return aus;
}

std::optional<SPlayerAusgabe::Geraet> SPlayerAusgabe::standard(const AudioSystem* system) {
    if (!system) return std::nullopt;
    const std::string uid = system->standardAusgang();
    if (uid.empty()) return std::nullopt;
    // A default output that liste filters out counts as no default.
    return suche(system, uid);
}

std::optional<SPlayerAusgabe::Geraet> SPlayerAusgabe::suche(const AudioSystem* system,
                                                            const std::string& uid) {
    for (auto& g : liste(system))
        if (g.uid == uid) return g;
    return std::nullopt;
}

std::vector<SPlayerAusgabe::Geraet> SPlayerAusgabe::geraete() {
    return liste(umgebung().system);
}

std::optional<SPlayerAusgabe::Geraet> SPlayerAusgabe::standardGeraet() {
    return standard(umgebung().system);
}

std::optional<SPlayerAusgabe::Geraet> SPlayerAusgabe::geraet(const std::string& uid) {
    return suche(umgebung().system, uid);
}

std::vector<SPlayerAusgabe::Geraet> SPlayerAusgabe::geraeteHier() const {
    return liste(system_);
}

void SPlayerAusgabe::abbauen() {
    if (strom_) {
        strom_->stoppen();
        strom_.reset();
    }
}

std::optional<SPlayerAusgabe::Fehler> SPlayerAusgabe::starten() {
    if (laeuft_) return std::nullopt;
    // A missing default is an error only when no device is chosen.
    if (!standard(system_) && !geraeteUID_) return fehler(Fehler::Art::keineAusgabe);
    if (!bau_) return fehler(Fehler::Art::keineAusgabe);
    strom_ = bau_();
    if (!strom_) return fehler(Fehler::Art::startFehlgeschlagen, "Format");

    const auto standardJetzt = standard(system_);
    const auto ziel = geraeteUID_ ? suche(system_, *geraeteUID_) : standardJetzt;
    if (!ziel) {
        abbauen();
        // The inner error becomes the text of the outer one, giving
        // startFehlgeschlagen("geraetUnbekannt").
        return fehler(Fehler::Art::startFehlgeschlagen, fehler(Fehler::Art::geraetUnbekannt).beschreibung());
    }
    // Following the system's output, the stream is left to the server's
    // default; a chosen device is named.
    AudioAusgabe::Format format;
    format.rate = static_cast<int>(SPlayerTitel::abtastrate);
    format.maxBlock = SoundKette::maxBloecke;
    format.block = block;
    std::string grund;
    if (!strom_->oeffnen(geraeteUID_ ? std::optional<std::string>(ziel->uid) : std::nullopt, quelle_, format,
                         &grund)) {
        abbauen();
        return fehler(Fehler::Art::startFehlgeschlagen, grund);
    }
    // Empty stands for no default, the same mapping ereignis compares with. Started on "A", a
    // repeated event with "A" does nothing, while "B" or no default rebuilds.
    standardBeimStart_ = standardJetzt ? standardJetzt->uid : std::string();
    laeuft_ = true;
    return std::nullopt;
}

void SPlayerAusgabe::stoppen() {
    if (!laeuft_ && !strom_) return;
    abbauen();
    laeuft_ = false;
}

std::optional<SPlayerAusgabe::Fehler> SPlayerAusgabe::setzeGeraet(std::optional<std::string> uid) {
    // Checked before anything is touched, so an unknown UID leaves a running stream playing.
    if (uid && !suche(system_, *uid)) return fehler(Fehler::Art::geraetUnbekannt);
    if (!laeuft_) {
        geraeteUID_ = std::move(uid);
        return std::nullopt;
    }
    auto alt = geraeteUID_;
    abbauen();
    laeuft_ = false;
    geraeteUID_ = std::move(uid);
    if (auto f = starten()) {
        // Falls back to the previous choice. The caller gets the first error even if this second
        // start succeeds; laeuft() tells whether sound is running again.
        geraeteUID_ = std::move(alt);
        (void)starten();
        return f;
    }
    return std::nullopt;
}

void SPlayerAusgabe::ereignis(AudioEreignis e) {
    if (!laeuft_) return;
    switch (e) {
    case AudioEreignis::standardAusgang: {
        // A chosen device stays chosen.
        if (geraeteUID_) break;
        const auto jetzt = standard(system_);
        if ((jetzt ? jetzt->uid : std::string()) != standardBeimStart_)
            neuStart(T("Die Systemausgabe hat gewechselt."));
        break;
    }
    case AudioEreignis::geraete:
    case AudioEreignis::verbindung: {
        // Only what changes this output counts: its device went away, the
        // server ended the stream, or the server itself is gone.
        const bool weg = geraeteUID_ && !suche(system_, *geraeteUID_);
        // The connection is only looked at for a connection event; a device event relies on the
        // stream's own state.
        const bool getrennt = e == AudioEreignis::verbindung && system_ && !system_->verbunden();
        if (weg || getrennt || !strom_ || !strom_->laeuft())
            neuStart(T("Die Ausgabe wurde vom System umgestellt."));
        break;
    }
    default:
        break;
    }
}

void SPlayerAusgabe::melde(const std::string& text) {
    if (onGeraetGeaendert) onGeraetGeaendert(text);
}

// A vanished chosen device is forgotten first, so the start follows the system default and the
// owner gets two messages: the loss, then the outcome. If the start fails, the output stays
// stopped and ereignis ignores further events until starten succeeds.
void SPlayerAusgabe::neuStart(const std::string& meldung) {
    if (!laeuft_) return;
    abbauen();
    laeuft_ = false;
    if (geraeteUID_ && !suche(system_, *geraeteUID_)) {
        geraeteUID_.reset();
        melde(T("Das gewählte Gerät ist nicht mehr da – es wird die Systemausgabe benutzt."));
    }
    if (auto f = starten())
        melde(T("Die Ausgabe konnte nicht neu gestartet werden: ") + f->beschreibung());
    else
        melde(meldung);
}
