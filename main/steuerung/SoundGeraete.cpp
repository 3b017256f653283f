/*
 * Keeps a filtered and sorted copy of the audio system's devices together with the default UIDs,
 * and tells listeners through Qt signals. neuLesen is the one place that refreshes this state:
 * starten, the event observer and the setters for the defaults all go through it. Two lists are
 * kept, the full one for lookups by UID and the visible one for display. In demo mode the data
 * comes from SoundDemo and the audio system is neither read nor changed.
 */
#include "main/steuerung/SoundGeraete.h"

#include "main/steuerung/SCA.h"
#include "main/steuerung/SNachbarn.h"
#include "plattform/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>
#include <numeric>

SoundGeraete::SoundGeraete(AudioSystem& audio, Optionen optionen, bool demo, QObject* eltern)
    : QObject(eltern), audio_(audio), optionen_(std::move(optionen)), demo_(demo) {}

SoundGeraete::~SoundGeraete() {
    // The observer captures this, so it has to be removed before the object is gone. It was set
    // only after a start outside demo mode.
    if (gestartet_ && !demo_) audio_.setzeBeobachter(nullptr);
}

void SoundGeraete::starten() {
    if (gestartet_) return;
    gestartet_ = true;
    neuLesen();
    if (demo_) return;
    audio_.setzeBeobachter([this](AudioEreignis e) {
        // Other events need no re-read but are still passed on. Forwarding comes last so that the
        // receiver already finds the new lists.
        if (e == AudioEreignis::geraete || e == AudioEreignis::standardAusgang ||
            e == AudioEreignis::standardEingang || e == AudioEreignis::verbindung)
            neuLesen();
        if (weiterreichen) weiterreichen(e);
    });
}

void SoundGeraete::neuLesen() {
    if (demo_) {
        alle_ = SoundDemo::geraete();
        geraete_ = alle_;
        emit geraeteGeaendert();
        standardAusgang_ = "demo-lautsprecher";
        standardEingang_ = "demo-headset";
        systemTon_ = "demo-lautsprecher";
        emit standardGeaendert();
        return;
    }
    std::vector<SGeraet> alle;
    for (const auto& a : SCA::geraete(audio_)) {
        if (a.uid.empty() || a.name.empty()) continue;
        if (a.uid.starts_with("Pelinklang") || a.name.starts_with("Pelinklang")) continue;
        if (!a.ausgang && !a.eingang) continue;
        SGeraet g{a.id,         a.uid,    a.name, a.ausgang, a.eingang, a.art.empty() ? "Sonstige" : a.art,
                  a.abtastrate, a.bauform};
        // The alias replaces the name before sorting, so the order follows the names shown.
        if (optionen_.alias)
            if (auto n = optionen_.alias(a.uid)) g.name = *n;
        alle.push_back(std::move(g));
    }
    std::stable_sort(alle.begin(), alle.end(), [](const SGeraet& a, const SGeraet& b) {
        const bool va = a.art == "Virtuell", vb = b.art == "Virtuell";
        // Puts virtual devices last: when only one of the two is virtual, a comes first exactly if
        // b is the virtual one. Within each group names compare by bytes, so "Z" sorts before "a".
        if (va != vb) return vb;
        return a.name < b.name;
    });
    alle_ = std::move(alle);
    std::vector<SGeraet> sichtbar;
    // Hidden devices are dropped from the visible list only; alle_ keeps them, so geraet still
    // finds a hidden default device.
    const auto versteckt = optionen_.versteckt ? optionen_.versteckt() : std::vector<std::string>{};
    for (const auto& g : alle_)
        if (std::find(versteckt.begin(), versteckt.end(), g.uid) == versteckt.end()) sichtbar.push_back(g);
    // Compared with the last published list, so events that change nothing visible do not make
    // listeners rebuild.
    if (sichtbar != geraete_) {
        geraete_ = std::move(sichtbar);
        emit geraeteGeaendert();
    }
    standardAusgang_ = SCA::standardAusgang(audio_);
    standardEingang_ = SCA::standardEingang(audio_);
    systemTon_ = standardAusgang_;
    emit standardGeaendert();
}

std::vector<SGeraet> SoundGeraete::ausgaenge() const {
    std::vector<SGeraet> v;
    std::copy_if(geraete_.begin(), geraete_.end(), std::back_inserter(v), [](auto& g) { return g.ausgang; });
    return v;
}

std::vector<SGeraet> SoundGeraete::eingaenge() const {
    std::vector<SGeraet> v;
    std::copy_if(geraete_.begin(), geraete_.end(), std::back_inserter(v), [](auto& g) { return g.eingang; });
    return v;
}

// The pointer leads into alle_, which neuLesen replaces; do not keep it across a re-read.
const SGeraet* SoundGeraete::geraet(const std::optional<std::string>& uid) const {
    if (!uid || uid->empty()) return nullptr;
    for (const auto& g : alle_)
        if (g.uid == *uid) return &g;
    return nullptr;
}

void SoundGeraete::setzeStandardAusgang(const std::string& uid) {
    if (!geraet(uid)) return;
    if (!demo_) audio_.setzeStandard(AudioRichtung::ausgang, uid);
    // Takes the default back from the audio system instead of assuming that the request succeeded.
    neuLesen();
}

void SoundGeraete::setzeStandardEingang(const std::string& uid) {
    if (!geraet(uid)) return;
    if (!demo_) audio_.setzeStandard(AudioRichtung::eingang, uid);
    neuLesen();
}

void SoundGeraete::setzeSystemTon(const std::string& uid) {
    // There is no separate device for system sounds: they play on the default output.
    if (!geraet(uid)) return;
    // The UID is not stored. The re-read emits standardGeaendert, so listeners can show the value
    // that really applies.
    neuLesen();
}

void SoundGeraete::stummUmschalten() {
    const SGeraet* g = geraet(standardAusgang_);
    if (!g || demo_) return;
    // A device that reports no mute state is left alone, since there is nothing to invert.
    if (auto s = audio_.stumm(g->uid, AudioRichtung::ausgang))
        audio_.setzeStumm(g->uid, AudioRichtung::ausgang, !*s);
}

std::optional<float> SoundGeraete::lautstaerke(const SGeraet& g, bool ausgang) const {
    if (demo_) return std::nullopt;
    return SCA::lautstaerke(audio_, g.uid, ausgang);
}

bool SoundGeraete::setzeLautstaerke(const SGeraet& g, bool ausgang, float wert) {
    if (demo_) return false;
    return SCA::setzeLautstaerke(audio_, g.uid, ausgang, wert);
}
