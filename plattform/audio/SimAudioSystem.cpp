/*
 * Simulates a PipeWire-like audio server in memory: nodes, cards, processes and routes are plain
 * data that callers change, and no sound device is touched. schritt does the audio work, called
 * directly or by the clock thread: it generates each process's signal, mixes it straight into a
 * node or through a route's callback, and records nodes on request. mutex_ guards this state, and
 * ereignisMutex_ guards the observer and the pending events. Changes queue events under mutex_,
 * and meldeAusserhalb hands them on once the lock is released, so observers may call back into the
 * system.
 */
#include "plattform/audio/SimAudioSystem.h"

#include "plattform/audio/AudioZuordnung.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <numbers>

namespace {
// Audio buffers here are allocated with this length once, and schritt cuts longer requests into
// pieces that fit.
constexpr std::uint32_t maxN = AudioBlock::maxFrames;
}

// The state of one route that the step reads; allocated when the route is made.
struct SimAudioSystem::WegZustand {
    WegAuftrag auftrag;
    std::vector<std::string> ziele; // ausgabeUID, then the further devices
    // Sized to maxN in the SimWeg constructor and not resized later, because ein and aus keep raw
    // pointers into them.
    std::vector<float> einL, einR, ausL, ausR;
    const float* ein[2]{};
    float* aus[2]{};
    // Atomic because schritt counts under mutex_ while SimWeg::bloecke reads without that lock.
    std::atomic<std::uint64_t> bloecke{0};
    // Most frames the callback gets per call; the last block of a step may be shorter.
    std::uint32_t block = 512;
    // The connection broke or the route failed: it is gone without a stop,
    // as on PipeWire, for this reason.
    bool verloren = false;
    std::string grund;
};

// A route handle that owns its WegZustand, while the system's wege_ list holds only a pointer to
// it. The pointer is listed from a successful start until stop or a loss. The handle keeps a
// reference to the system and uses its mutex_, so the system must outlive it.
class SimWeg final : public AudioWeg {
public:
    SimWeg(SimAudioSystem& system, WegAuftrag auftrag) : system_(system) {
        z_.auftrag = std::move(auftrag);
        z_.ziele.push_back(z_.auftrag.ausgabeUID);
        // A route that only moves streams has ausgabeUID as its single target; further devices
        // count only when the sound passes through the route.
        if (!z_.auftrag.nurVerschieben)
            for (auto& u : AudioZuordnung::zusatzOhneDoppelte(z_.auftrag.ausgabeUID, z_.auftrag.zusatzUIDs))
                z_.ziele.push_back(u);
        // The lower bound matters: with a block of 0 the block loop in schritt would never
        // advance. The upper bound keeps a block inside the buffers.
        z_.block = std::clamp<std::uint32_t>(z_.auftrag.puffer, 1, maxN);
        for (auto* v : {&z_.einL, &z_.einR, &z_.ausL, &z_.ausR})
            v->assign(maxN, 0.0f);
        // Taken after the assign above, since assigning may reallocate and would leave these
        // pointers dangling.
        z_.ein[0] = z_.einL.data();
        z_.ein[1] = z_.einR.data();
        z_.aus[0] = z_.ausL.data();
        z_.aus[1] = z_.ausR.data();
    }
    // Takes &z_ out of the system's list before the memory goes away; otherwise the next schritt
    // would follow a dangling pointer.
    ~SimWeg() override { stop(); }

    // Walks through the stages in order and returns the first failure, injected or real, as a
    // stage with a negative errno value. Starting a running route succeeds without effect. After a
    // loss it registers the route anew, and a failed attempt leaves it stopped with the old reason
    // no longer reported.
    std::optional<AudioFehler> start() override {
        {
            std::lock_guard sperre(system_.mutex_);
            if (laeuft_ && !z_.verloren) return std::nullopt;
            laeuft_ = false;
            z_.verloren = false;
            using S = AudioFehler::Stufe;
            // Looks up an error planted by setzeFehler. It is not consumed, so each start fails at
            // that stage until loescheFehler.
            auto eingespielt = [&](S s) -> std::optional<AudioFehler> {
                auto it = system_.fehler_.find(s);
                if (it == system_.fehler_.end()) return std::nullopt;
                return AudioFehler{s, it->second};
            };
            // The connection comes before the planted errors: with no connection and an error
            // planted for S::start, the caller sees S::abgriff with -ECONNREFUSED.
            if (!system_.verbunden_) return AudioFehler{S::abgriff, -ECONNREFUSED};
            if (auto f = eingespielt(S::abgriff)) return f;
            if (!system_.seite(z_.auftrag.ausgabeUID, AudioRichtung::ausgang))
                return AudioFehler{S::sammelgeraet, -ENOENT};
            if (auto f = eingespielt(S::sammelgeraet)) return f;
            if (auto f = eingespielt(S::verarbeitung)) return f;
            if (auto f = eingespielt(S::start)) return f;
            // The count restarts at zero before the route is listed, so blocks of an earlier run
            // are not included.
            z_.bloecke.store(0);
            system_.wege_.push_back(&z_);
            laeuft_ = true;
            system_.melde(AudioEreignis::prozesse);
        }
        // Must come after the block above has released mutex_, because meldeAusserhalb takes it
        // itself.
        system_.meldeAusserhalb();
        return std::nullopt;
    }

    // Also clears a lost route: its pointer has already left wege_, so entferneWeg finds nothing,
    // but laeuft_ and the reason for the loss are reset. A second call returns at once without an
    // event.
    void stop() override {
        {
            std::lock_guard sperre(system_.mutex_);
            if (!laeuft_) return;
            system_.entferneWeg(&z_);
            laeuft_ = false;
            z_.verloren = false;
            system_.melde(AudioEreignis::prozesse);
        }
        system_.meldeAusserhalb();
    }

    // Swaps the process list in place, so a running route takes the new processes from the next
    // step without a restart. On a stopped route the list is just kept for the next start.
    void setzeProzesse(std::vector<std::uint32_t> prozesse) override {
        {
            std::lock_guard sperre(system_.mutex_);
            z_.auftrag.prozesse = std::move(prozesse);
            if (laeuft_) system_.melde(AudioEreignis::prozesse);
        }
        system_.meldeAusserhalb();
    }

    bool laeuft() const override {
        std::lock_guard sperre(system_.mutex_);
        return laeuft_ && !z_.verloren;
    }
    // A lost route still has laeuft_ set, which tells a loss apart from an ordinary stop; the
    // reason stays readable until stop or the next start.
    std::string ausfall() const override {
        std::lock_guard sperre(system_.mutex_);
        return laeuft_ && z_.verloren ? z_.grund : std::string();
    }
    std::uint64_t bloecke() const override { return z_.bloecke.load(std::memory_order_relaxed); }
    // False as soon as one listed process plays but is detached by trenne. Silent or ended
    // processes do not count against the route, so an empty list gives true.
    bool empfaengt() const override {
        std::lock_guard sperre(system_.mutex_);
        if (z_.auftrag.nurVerschieben) return true;
        return std::none_of(z_.auftrag.prozesse.begin(), z_.auftrag.prozesse.end(), [&](std::uint32_t o) {
            auto it = system_.prozesse_.find(o);
            return it != system_.prozesse_.end() && it->second.info.spielt && it->second.abgetrennt;
        });
    }

private:
    SimAudioSystem& system_;
    SimAudioSystem::WegZustand z_;
    bool laeuft_ = false;
};

// A rate of zero, below zero or NaN fails the comparison and becomes 48000, so the later divisions
// by rate_ have a usable divisor.
SimAudioSystem::SimAudioSystem(double abtastrate) : rate_(abtastrate > 0 ? abtastrate : 48000) {}

// The clock thread uses this object, so it has to be joined before the members are destroyed.
SimAudioSystem::~SimAudioSystem() {
    stoppeTakt();
}

// Exact match on the node name, with mutex_ held by the caller. The pointer leads into the knoten_
// vector and is invalid once a node is inserted or erased.
SimAudioSystem::Knoten* SimAudioSystem::finde(const std::string& name) {
    for (auto& k : knoten_)
        if (k.name == name) return &k;
    return nullptr;
}

const SimAudioSystem::Knoten* SimAudioSystem::finde(const std::string& name) const {
    for (auto& k : knoten_)
        if (k.name == name) return &k;
    return nullptr;
}

// Builds the view that the AudioZuordnung functions work on. The entries point at the properties
// inside knoten_ and karten_, so the list is usable only while mutex_ is held and neither
// container changes. A node without a known card gets a null card.
std::vector<AudioZuordnung::GeraeteKnoten> SimAudioSystem::geraeteKnoten() const {
    std::vector<AudioZuordnung::GeraeteKnoten> liste;
    for (auto& k : knoten_) {
        auto id = k.props.find("device.id");
        auto karte = id == k.props.end() ? karten_.end() : karten_.find(id->second);
        liste.push_back(
            {k.id, &k.props, karte == karten_.end() ? nullptr : &karte->second,
             std::uint32_t(AudioZuordnung::hatAusgang(k.props) ? k.lautAus.size() : k.lautEin.size())});
    }
    return liste;
}

// Resolves a device uid to the node that carries the wanted direction, so the result's name can
// differ from uid, as with the microphone node of a headset. Null if the node found lacks that
// direction.
const SimAudioSystem::Knoten* SimAudioSystem::seite(const std::string& uid, AudioRichtung richtung) const {
    const auto id = AudioZuordnung::seitenKnoten(geraeteKnoten(), uid, richtung);
    for (auto& k : knoten_)
        if (k.id == id)
            return (richtung == AudioRichtung::ausgang ? AudioZuordnung::hatAusgang(k.props)
                                                       : AudioZuordnung::hatEingang(k.props))
                       ? &k
                       : nullptr;
    return nullptr;
}

SimAudioSystem::Knoten* SimAudioSystem::seite(const std::string& uid, AudioRichtung richtung) {
    // Casting const away is fine here because this overload runs on a non-const object.
    return const_cast<Knoten*>(static_cast<const SimAudioSystem*>(this)->seite(uid, richtung));
}

std::vector<AudioGeraet> SimAudioSystem::geraete() const {
    std::lock_guard sperre(mutex_);
    if (!verbunden_) return {};
    return AudioZuordnung::geraete(geraeteKnoten(), rate_);
}

std::string SimAudioSystem::standardAusgang() const {
    std::lock_guard sperre(mutex_);
    return verbunden_ ? standardAus_ : std::string();
}

std::string SimAudioSystem::standardEingang() const {
    std::lock_guard sperre(mutex_);
    if (!verbunden_) return {};
    // A headset's microphone is shown as the headset.
    const auto geraet = AudioZuordnung::geraetVonKnoten(geraeteKnoten(), standardEin_);
    return geraet.empty() ? standardEin_ : geraet;
}

// Stores the name of the resolved node rather than uid. Choosing the current default again returns
// true but reports no event.
bool SimAudioSystem::setzeStandard(AudioRichtung richtung, const std::string& uid) {
    {
        std::lock_guard sperre(mutex_);
        auto* g = seite(uid, richtung);
        const bool aus = richtung == AudioRichtung::ausgang;
        if (!verbunden_ || !g) return false;
        auto& ziel = aus ? standardAus_ : standardEin_;
        if (ziel != g->name) {
            ziel = g->name;
            melde(aus ? AudioEreignis::standardAusgang : AudioEreignis::standardEingang);
        }
    }
    meldeAusserhalb();
    return true;
}

std::optional<std::vector<float>> SimAudioSystem::lautstaerken(const std::string& uid,
                                                               AudioRichtung richtung) const {
    std::lock_guard sperre(mutex_);
    auto* g = seite(uid, richtung);
    const bool aus = richtung == AudioRichtung::ausgang;
    if (!verbunden_ || !g) return std::nullopt;
    return aus ? g->lautAus : g->lautEin;
}

// Takes one value for all channels or exactly one per channel. On a stereo node {0.5} sets both
// channels, {0.5, 0.2} sets each, and three values are refused.
bool SimAudioSystem::setzeLautstaerken(const std::string& uid, AudioRichtung richtung,
                                       const std::vector<float>& werte) {
    {
        std::lock_guard sperre(mutex_);
        auto* g = seite(uid, richtung);
        const bool aus = richtung == AudioRichtung::ausgang;
        if (!verbunden_ || !g) return false;
        auto& laut = aus ? g->lautAus : g->lautEin;
        if (werte.empty() || (werte.size() != 1 && werte.size() != laut.size())) return false;
        // Checked in full before anything is written, so a refused call leaves the volumes as they
        // were. std::clamp would let a NaN through.
        for (float w : werte)
            if (!std::isfinite(w)) return false;
        for (std::size_t i = 0; i < laut.size(); ++i)
            laut[i] = std::clamp(werte.size() == 1 ? werte[0] : werte[i], 0.0f, 1.0f);
        melde(AudioEreignis::geraete);
    }
    meldeAusserhalb();
    return true;
}

std::optional<bool> SimAudioSystem::stumm(const std::string& uid, AudioRichtung richtung) const {
    std::lock_guard sperre(mutex_);
    auto* g = seite(uid, richtung);
    const bool aus = richtung == AudioRichtung::ausgang;
    if (!verbunden_ || !g) return std::nullopt;
    return aus ? g->stummAus : g->stummEin;
}

bool SimAudioSystem::setzeStumm(const std::string& uid, AudioRichtung richtung, bool stumm) {
    {
        std::lock_guard sperre(mutex_);
        auto* g = seite(uid, richtung);
        const bool aus = richtung == AudioRichtung::ausgang;
        if (!verbunden_ || !g) return false;
        (aus ? g->stummAus : g->stummEin) = stumm;
        melde(AudioEreignis::geraete);
    }
    meldeAusserhalb();
    return true;
}

// Lists the processes with the outputs they are heard on. It also has a side effect: a waiting
// process is marked as seen, which wartendeFreigeben depends on.
std::vector<AudioProzess> SimAudioSystem::prozesse() const {
    std::lock_guard sperre(mutex_);
    std::vector<AudioProzess> liste;
    if (!verbunden_) return liste;
    for (auto& [objekt, p] : prozesse_) {
        AudioProzess a;
        a.objekt = objekt;
        a.pid = p.info.pid;
        a.programmId = p.info.programmId;
        a.name = p.info.name;
        a.spielt = p.info.spielt;
        a.nimmtAuf = p.info.nimmtAuf;
        // Only a process that has appeared in a listing can be released, so one that starts
        // between the listing and the release goes on waiting.
        if (p.wartet) const_cast<Prozess&>(p).gemeldet = true;
        // A target that names no present node is given as empty.
        a.eigenesZiel = finde(p.info.ausgabeUID) ? p.info.ausgabeUID : std::string();
        // The stream properties are tested as if they belonged to a stream of the given class. The
        // playback class is tested in every case, the capture class only while the process
        // records.
        auto traegtAnruf = [&](const char* klasse) {
            auto props = p.info.strom;
            props["media.class"] = klasse;
            return AudioZuordnung::anrufRolle(props);
        };
        a.anrufRolle =
            traegtAnruf("Stream/Output/Audio") || (p.info.nimmtAuf && traegtAnruf("Stream/Input/Audio"));
        const WegZustand* weg = nullptr;
        for (auto* w : wege_)
            if (std::find(w->auftrag.prozesse.begin(), w->auftrag.prozesse.end(), objekt) !=
                w->auftrag.prozesse.end())
                weg = w;
        // A routed process is listed with those of the route's targets that are present, a waiting
        // one with none. Otherwise the preset target comes first if it exists, then the process's
        // own ausgabeUID, and the default output if that is empty.
        if (weg) {
            for (auto& u : weg->ziele)
                if (auto* g = seite(u, AudioRichtung::ausgang)) a.ausgabeGeraete.push_back(g->id);
        } else if (p.wartet) {
        } else if (auto* g = finde(!p.vorgabeZiel.empty() && finde(p.vorgabeZiel) ? p.vorgabeZiel
                                   : p.info.ausgabeUID.empty()                    ? standardAus_
                                                                                  : p.info.ausgabeUID);
                   g && AudioZuordnung::hatAusgang(g->props)) {
            a.ausgabeGeraete.push_back(g->id);
        }
        liste.push_back(std::move(a));
    }
    return liste;
}

std::vector<AudioKlient> SimAudioSystem::klienten() const {
    std::lock_guard sperre(mutex_);
    std::vector<AudioKlient> liste;
    if (!verbunden_) return liste;
    for (auto& [objekt, p] : prozesse_) {
        AudioKlient k;
        k.schluessel = objekt;
        k.pid = p.info.pid;
        k.binaer = p.info.binaer;
        // The appId stays unset when it would only repeat the binary name.
        if (p.info.programmId != p.info.binaer) k.appId = p.info.programmId;
        k.name = p.info.name;
        liste.push_back(std::move(k));
    }
    return liste;
}

// Only builds the handle; nothing is checked or registered until its start is called.
std::unique_ptr<AudioWeg> SimAudioSystem::weg(WegAuftrag auftrag) {
    return std::make_unique<SimWeg>(*this, std::move(auftrag));
}

bool SimAudioSystem::verbunden() const {
    std::lock_guard sperre(mutex_);
    return verbunden_;
}

std::uint64_t SimAudioSystem::abbrueche() const {
    std::lock_guard sperre(mutex_);
    return abbrueche_;
}

// Applies to events already queued as well, because the observer is looked up at delivery and not
// when the event arises.
void SimAudioSystem::setzeBeobachter(Beobachter beobachter) {
    std::lock_guard sperre(ereignisMutex_);
    beobachter_ = std::move(beobachter);
}

namespace {

// What a card says about itself, for a device of the given kind and form.
AudioZuordnung::Eigenschaften kartenEigenschaften(const std::string& art, const std::string& bauform) {
    AudioZuordnung::Eigenschaften k;
    if (art == "Bluetooth") {
        k["device.api"] = "bluez5";
        k["device.bus"] = "bluetooth";
    } else {
        // Kinds not named below, such as "Bildschirm", get no bus; steckeEin marks a screen by its
        // profile name instead.
        k["device.api"] = "alsa";
        if (art == "USB") k["device.bus"] = "usb";
        if (art == "Thunderbolt") k["device.bus"] = "thunderbolt";
        if (art == "Eingebaut") k["device.bus"] = "pci";
    }
    if (!bauform.empty()) k["device.form-factor"] = bauform;
    return k;
}

} // namespace

// Adds a node and returns its new id; the caller holds mutex_. Node names are unique: if the name
// exists, the new node replaces the old one in its place and stelle is ignored.
std::uint32_t SimAudioSystem::neuerKnoten(AudioZuordnung::Eigenschaften props, std::size_t stelle) {
    Knoten k;
    k.id = naechsteId_++;
    // Read before props is moved away on the next line.
    k.name = props["node.name"];
    k.props = std::move(props);
    std::uint32_t kanaele = 2;
    // Without the property a node has 2 channels. Given text is limited to 1 to 64: "200" becomes
    // 64, and "abc", which atoi reads as 0, becomes 1. The result is written back so property and
    // volume lists agree.
    if (auto it = k.props.find("audio.channels"); it != k.props.end())
        kanaele = std::uint32_t(std::clamp(std::atoi(it->second.c_str()), 1, 64));
    k.props["audio.channels"] = std::to_string(kanaele);
    k.lautAus.assign(kanaele, 1.0f);
    k.lautEin.assign(kanaele, 1.0f);
    k.mischL.assign(maxN, 0.0f);
    k.mischR.assign(maxN, 0.0f);
    const auto id = k.id;
    if (auto* alt = finde(k.name)) {
        // Recording stays switched on across the replacement, but samples not yet fetched are
        // dropped with the old node.
        k.aufnahme = alt->aufnahme;
        *alt = std::move(k);
    } else {
        knoten_.insert(knoten_.begin() + std::ptrdiff_t(std::min(stelle, knoten_.size())), std::move(k));
    }
    return id;
}

// Picks a new default for a direction whose default is empty or has disappeared; called with
// mutex_ held after each change to the nodes. The comparison avoids needless events: pulling the
// last output changes the name to empty and is reported, while a further change with still no
// output is not.
void SimAudioSystem::standardsNachholen() {
    if (standardAus_.empty() || !finde(standardAus_)) {
        const auto neu = ersatzStandard(true);
        if (neu != standardAus_) {
            standardAus_ = neu;
            melde(AudioEreignis::standardAusgang);
        }
    }
    if (standardEin_.empty() || !finde(standardEin_)) {
        const auto neu = ersatzStandard(false);
        if (neu != standardEin_) {
            standardEin_ = neu;
            melde(AudioEreignis::standardEingang);
        }
    }
}

// Turns a device description into one or two nodes plus a card, and returns the id of the output
// node, or of the input node if there is no output. With neither direction no node is made and the
// id is 0.
std::uint32_t SimAudioSystem::steckeEin(AudioGeraet geraet) {
    std::uint32_t id = 0;
    {
        std::lock_guard sperre(mutex_);
        // A device already there: its nodes make way, the new ones take their place.
        std::size_t stelle = knoten_.size();
        bool aufnahme = false;
        if (auto* alt = finde(geraet.uid)) {
            // The place counts because ersatzStandard takes the first match. With A, A.mikrofon, B
            // in the list, plugging in A again removes both A nodes and inserts the new ones at 0
            // and 1, so B ends at 2 as before.
            stelle = std::size_t(alt - knoten_.data());
            const std::string alteKarte = alt->props.count("device.id") ? alt->props.at("device.id") : "";
            // Saved here because the old node is erased before neuerKnoten could copy the flag
            // from it.
            aufnahme = alt->aufnahme;
            std::erase_if(knoten_, [&](const Knoten& k) {
                return k.name == geraet.uid || (!alteKarte.empty() && k.props.count("device.id") &&
                                                k.props.at("device.id") == alteKarte);
            });
            stelle = std::min(stelle, knoten_.size());
            karten_.erase(alteKarte);
        }
        const bool virtuell = geraet.art == "Virtuell";
        std::string karte;
        // A virtual device has no card, so its nodes carry no device.id to be grouped by.
        if (!virtuell) {
            karte = std::to_string(naechsteKarte_++);
            karten_[karte] = kartenEigenschaften(geraet.art, geraet.bauform);
        }
        auto knoten = [&](const char* klasse, const std::string& name) {
            // A channel count of 0 becomes 2, and a rate of 0 leaves audio.rate out.
            AudioZuordnung::Eigenschaften p{
                {"media.class", klasse},
                {"node.name", name},
                {"node.description", geraet.name},
                {"audio.channels", std::to_string(geraet.kanaele ? geraet.kanaele : 2)}};
            if (!karte.empty()) p["device.id"] = karte;
            if (geraet.abtastrate > 0) p["audio.rate"] = std::to_string(std::lround(geraet.abtastrate));
            if (geraet.art == "Bildschirm") p["device.profile.name"] = "hdmi-stereo";
            if (virtuell) p["node.virtual"] = "true";
            return p;
        };
        // Only a virtual device puts both directions into one node; others get separate sink and
        // source nodes joined by the card.
        if (virtuell && geraet.ausgang && geraet.eingang) {
            id = neuerKnoten(knoten("Audio/Duplex", geraet.uid), stelle);
        } else {
            if (geraet.ausgang) id = neuerKnoten(knoten("Audio/Sink", geraet.uid), stelle++);
            if (geraet.eingang) {
                // The suffix keeps the two names apart; under the same name neuerKnoten would
                // replace the sink with the source.
                const auto eingang = neuerKnoten(
                    knoten("Audio/Source", geraet.ausgang ? geraet.uid + ".mikrofon" : geraet.uid), stelle);
                if (!geraet.ausgang) id = eingang;
            }
        }
        if (auto* neu = finde(geraet.uid)) neu->aufnahme = aufnahme;
        melde(AudioEreignis::geraete);
        standardsNachholen();
    }
    meldeAusserhalb();
    return id;
}

// Adds a single node from raw properties. An empty karte leaves a card already stored under that
// device.id untouched, so several nodes can be added to one card one after another.
std::uint32_t SimAudioSystem::steckeKnotenEin(AudioZuordnung::Eigenschaften props,
                                              AudioZuordnung::Eigenschaften karte) {
    std::uint32_t id;
    {
        std::lock_guard sperre(mutex_);
        // The card is stored before props is moved into the node, since the iterator points into
        // props.
        if (auto it = props.find("device.id"); it != props.end() && !karte.empty())
            karten_[it->second] = std::move(karte);
        id = neuerKnoten(std::move(props), knoten_.size());
        melde(AudioEreignis::geraete);
        standardsNachholen();
    }
    meldeAusserhalb();
    return id;
}

// The first real device in list order that has the direction, or an empty name if there is none.
std::string SimAudioSystem::ersatzStandard(bool ausgang) const {
    for (auto& k : knoten_)
        if (AudioZuordnung::istGeraet(k.props) &&
            (ausgang ? AudioZuordnung::hatAusgang(k.props) : AudioZuordnung::hatEingang(k.props)))
            return k.name;
    return {};
}

// Removes the whole device: the named node and the others on its card, then the card. zieheKnoten
// below takes out one node and leaves the card.
bool SimAudioSystem::ziehe(const std::string& uid) {
    {
        std::lock_guard sperre(mutex_);
        auto* k = finde(uid);
        if (!k) return false;
        // A copy, because erasing from knoten_ invalidates k while the card id is still needed.
        const std::string karte = k->props.count("device.id") ? k->props.at("device.id") : "";
        std::erase_if(knoten_, [&](const Knoten& n) {
            return n.name == uid ||
                   (!karte.empty() && n.props.count("device.id") && n.props.at("device.id") == karte);
        });
        karten_.erase(karte);
        melde(AudioEreignis::geraete);
        standardsNachholen();
    }
    meldeAusserhalb();
    return true;
}

bool SimAudioSystem::zieheKnoten(const std::string& name) {
    {
        std::lock_guard sperre(mutex_);
        if (std::erase_if(knoten_, [&](const Knoten& n) { return n.name == name; }) == 0) return false;
        melde(AudioEreignis::geraete);
        standardsNachholen();
    }
    meldeAusserhalb();
    return true;
}

// Nodes, processes and defaults are kept while disconnected and merely hidden by the queries, so
// they are back after reconnecting. Routes do not come back; each must be started again.
void SimAudioSystem::setzeVerbunden(bool verbunden) {
    {
        std::lock_guard sperre(mutex_);
        if (verbunden_ == verbunden) return;
        // Without a server nothing is listed, and the routes are gone with the connection.
        verbunden_ = verbunden;
        if (!verbunden) {
            // Counts only changes from connected to disconnected, as a repeated value has already
            // returned above.
            ++abbrueche_;
            for (auto* w : wege_) {
                w->verloren = true;
                w->grund = "Verbindung verloren";
            }
            wege_.clear();
        }
        melde(AudioEreignis::verbindung);
    }
    meldeAusserhalb();
}

// Registers a process under a new object number and applies the stream preset once, at this
// moment. A program with a preset target does not wait, even if that target is missing. Without
// one it waits if it is named in warten, or if alleWarten is set and ausser does not name it.
std::uint32_t SimAudioSystem::starteProzess(SimProzess prozess) {
    std::uint32_t objekt;
    {
        std::lock_guard sperre(mutex_);
        objekt = naechstesObjekt_++;
        Prozess p;
        p.info = std::move(prozess);
        // Mixing in the object number gives each process its own noise sequence, which is
        // repeatable for the same number.
        p.zufall = 0x9e3779b9u ^ objekt;
        p.puffer.assign(maxN, 0.0f);
        const auto& id = p.info.programmId;
        if (auto z = vorgabe_.ziele.find(id); z != vorgabe_.ziele.end()) {
            if (auto* g = finde(z->second); g && AudioZuordnung::hatAusgang(g->props))
                p.vorgabeZiel = z->second;
        } else {
            p.wartet = vorgabe_.warten.count(id) || (vorgabe_.alleWarten && !vorgabe_.ausser.count(id));
        }
        prozesse_.emplace(objekt, std::move(p));
        melde(AudioEreignis::prozesse);
    }
    meldeAusserhalb();
    return objekt;
}

// Affects processes started afterwards; those already present keep their target and waiting state.
void SimAudioSystem::setzeStromVorgabe(StromVorgabe vorgabe) {
    std::lock_guard sperre(mutex_);
    vorgabe_ = std::move(vorgabe);
}

void SimAudioSystem::wartendeFreigeben() {
    std::lock_guard sperre(mutex_);
    for (auto& [objekt, p] : prozesse_)
        if (p.wartet && p.gemeldet) p.wartet = false;
}

bool SimAudioSystem::beendeProzess(std::uint32_t objekt) {
    {
        std::lock_guard sperre(mutex_);
        if (prozesse_.erase(objekt) == 0) return false;
        melde(AudioEreignis::prozesse);
    }
    meldeAusserhalb();
    return true;
}

// Replaces what identifies a process, such as pid, name and program id, under the same object
// number. Signal, playing and recording state, target and stream properties are carried over from
// the present entry, and the stream preset is not applied again.
bool SimAudioSystem::aendereProzess(std::uint32_t objekt, SimProzess prozess) {
    {
        std::lock_guard sperre(mutex_);
        auto it = prozesse_.find(objekt);
        if (it == prozesse_.end()) return false;
        prozess.signal = it->second.info.signal;
        prozess.spielt = it->second.info.spielt;
        prozess.nimmtAuf = it->second.info.nimmtAuf;
        prozess.ausgabeUID = it->second.info.ausgabeUID;
        prozess.strom = it->second.info.strom;
        it->second.info = std::move(prozess);
        melde(AudioEreignis::prozesse);
    }
    meldeAusserhalb();
    return true;
}

// A detached process is left out of both the direct sound and the routes, and a route that lists
// it then answers false from empfaengt while it plays.
bool SimAudioSystem::trenne(std::uint32_t objekt, bool getrennt) {
    {
        std::lock_guard sperre(mutex_);
        auto it = prozesse_.find(objekt);
        if (it == prozesse_.end()) return false;
        it->second.abgetrennt = getrennt;
        melde(AudioEreignis::prozesse);
    }
    meldeAusserhalb();
    return true;
}

bool SimAudioSystem::setzeSpielt(std::uint32_t objekt, bool spielt) {
    {
        std::lock_guard sperre(mutex_);
        auto it = prozesse_.find(objekt);
        if (it == prozesse_.end()) return false;
        if (it->second.info.spielt != spielt) {
            it->second.info.spielt = spielt;
            melde(AudioEreignis::prozesse);
        }
    }
    meldeAusserhalb();
    return true;
}

bool SimAudioSystem::setzeNimmtAuf(std::uint32_t objekt, bool nimmtAuf) {
    {
        std::lock_guard sperre(mutex_);
        auto it = prozesse_.find(objekt);
        if (it == prozesse_.end()) return false;
        if (it->second.info.nimmtAuf != nimmtAuf) {
            it->second.info.nimmtAuf = nimmtAuf;
            melde(AudioEreignis::prozesse);
        }
    }
    meldeAusserhalb();
    return true;
}

void SimAudioSystem::setzeFehler(AudioFehler::Stufe stufe, std::int32_t status) {
    std::lock_guard sperre(mutex_);
    fehler_[stufe] = status;
}

void SimAudioSystem::loescheFehler() {
    std::lock_guard sperre(mutex_);
    fehler_.clear();
}

// Breaks the first route that lists the process, as if its node had vanished. The handle learns of
// it through laeuft and ausfall, since its state outlives the list entry.
bool SimAudioSystem::wegFaelltAus(std::uint32_t objekt) {
    {
        std::lock_guard sperre(mutex_);
        auto it = std::find_if(wege_.begin(), wege_.end(), [&](const WegZustand* w) {
            return std::find(w->auftrag.prozesse.begin(), w->auftrag.prozesse.end(), objekt) !=
                   w->auftrag.prozesse.end();
        });
        if (it == wege_.end()) return false;
        (*it)->verloren = true;
        (*it)->grund = "Knoten entfernt";
        wege_.erase(it);
        melde(AudioEreignis::prozesse);
    }
    meldeAusserhalb();
    return true;
}

// Called with mutex_ held; a pointer no longer in the list is no error.
void SimAudioSystem::entferneWeg(WegZustand* w) {
    std::erase(wege_, w);
}

// Advances the simulation by the given number of frames, and does nothing while disconnected. The
// order is fixed: signals first, then cleared mixes, direct sound, routes and finally recording,
// each building on the one before. mutex_ is held throughout, so a route's callback must not call
// methods that lock it.
void SimAudioSystem::schritt(std::uint32_t frames) {
    std::lock_guard sperre(mutex_);
    if (!verbunden_) return;
    while (frames > 0) {
        const std::uint32_t n = std::min(frames, maxN);
        frames -= n;

        auto wegVon = [&](std::uint32_t objekt) -> const WegZustand* {
            for (auto* w : wege_)
                if (std::find(w->auftrag.prozesse.begin(), w->auftrag.prozesse.end(), objekt) !=
                    w->auftrag.prozesse.end())
                    return w;
            return nullptr;
        };
        // The processes' signals for this step; one in the waiting room stands still.
        for (auto& [objekt, p] : prozesse_) {
            // A route that takes the streams owns their target from now on.
            if (wegVon(objekt)) {
                // Holds for routes that only move streams too. The preset target is forgotten for
                // good, so after the route stops the process plays on its own target or the
                // default.
                p.wartet = false;
                p.vorgabeZiel.clear();
            }
            if (p.wartet) {
                std::fill_n(p.puffer.begin(), n, 0.0f);
                continue;
            }
            auto& s = p.info.signal;
            // An empty sample list is excluded because the modulo below would divide by zero.
            const bool schleife = s.form == SimSignal::Form::schleife && s.proben && !s.proben->empty();
            const bool hoerbar = p.info.spielt && s.form != SimSignal::Form::stille &&
                                 (s.form != SimSignal::Form::schleife || schleife);
            // An inaudible process still overwrites its buffer with zeros, and its read position,
            // phase and noise state stay where they are, so it later resumes from there.
            for (std::uint32_t i = 0; i < n; ++i) {
                float x = 0;
                if (hoerbar && schleife) {
                    const auto& v = *s.proben;
                    // The offset shifts the start and wraps around: with 4 samples, offset 3 and
                    // position 2, index 5 % 4 = 1 is read.
                    x = s.pegel * v[(s.versatz + p.lesePos) % v.size()];
                    p.lesePos = (p.lesePos + 1) % v.size();
                } else if (hoerbar && s.form == SimSignal::Form::sinus) {
                    x = s.pegel * float(std::sin(p.phase));
                    // The phase is kept across steps so that the tone has no jump between them. At
                    // 48000 frames per second a 12000 Hz tone moves on by a quarter turn per
                    // frame; wrapping keeps the value small and so precise.
                    p.phase += 2 * std::numbers::pi * s.frequenz / rate_;
                    if (p.phase > 2 * std::numbers::pi) p.phase -= 2 * std::numbers::pi;
                } else if (hoerbar) {
                    // A linear congruential generator that relies on unsigned wrap-around. The
                    // upper 24 of 32 bits fit a float exactly and map to -1 up to just below 1: 0
                    // gives -1, and 1 << 23 gives 0.
                    p.zufall = p.zufall * 1664525u + 1013904223u;
                    x = s.pegel * (float(p.zufall >> 8) / float(1u << 24) * 2.0f - 1.0f);
                }
                p.puffer[i] = x;
            }
        }
        // The mixes are sums, so the previous step has to be cleared before anything is added.
        for (auto& g : knoten_) {
            std::fill_n(g.mischL.begin(), n, 0.0f);
            std::fill_n(g.mischR.begin(), n, 0.0f);
        }
        // Direct sound of the processes that are not routed; a moved one plays on its new device.
        for (auto& [objekt, p] : prozesse_) {
            const WegZustand* w = wegVon(objekt);
            // Sound that goes through a processing route is skipped here, otherwise it would be
            // heard twice, once raw and once processed.
            if (!p.info.spielt || p.wartet || p.abgetrennt || (w && !w->auftrag.nurVerschieben)) continue;
            // A target that names a missing node falls back to the default, as on PipeWire.
            const bool vorgabeDa = !p.vorgabeZiel.empty() && finde(p.vorgabeZiel);
            // After the route and an existing preset target comes the process's own ausgabeUID,
            // and the default only if that is empty. If the chosen name has no node, the process
            // is not heard.
            auto* g = finde(w                           ? w->auftrag.ausgabeUID
                            : vorgabeDa                 ? p.vorgabeZiel
                            : p.info.ausgabeUID.empty() ? standardAus_
                                                        : p.info.ausgabeUID);
            if (!g) continue;
            for (std::uint32_t i = 0; i < n; ++i) {
                g->mischL[i] += p.puffer[i];
                g->mischR[i] += p.puffer[i];
            }
        }
        // Routes: the taken processes' sound through the callback to every target.
        for (auto* w : wege_) {
            if (w->auftrag.nurVerschieben) continue;
            // With 1000 frames and a block of 512 the callback runs twice, with 512 and then 488
            // frames. anfang is the offset into the step's buffers, while the route's own buffers
            // are filled from 0 each time.
            for (std::uint32_t anfang = 0; anfang < n; anfang += w->block) {
                const std::uint32_t m = std::min(w->block, n - anfang);
                std::fill_n(w->einL.begin(), m, 0.0f);
                std::fill_n(w->einR.begin(), m, 0.0f);
                for (auto objekt : w->auftrag.prozesse) {
                    auto it = prozesse_.find(objekt);
                    // Waiting needs no check, because the signal loop above has already released
                    // every process that a route lists.
                    if (it == prozesse_.end() || !it->second.info.spielt || it->second.abgetrennt) continue;
                    for (std::uint32_t i = 0; i < m; ++i) {
                        w->einL[i] += it->second.puffer[anfang + i];
                        w->einR[i] += it->second.puffer[anfang + i];
                    }
                }
                // A callback that says it writes every sample gets full
                // scale to overwrite: a sample it leaves is heard at the device.
                const float leer = w->auftrag.schreibtAlles && w->auftrag.verarbeitung ? 1.0f : 0.0f;
                std::fill_n(w->ausL.begin(), m, leer);
                std::fill_n(w->ausR.begin(), m, leer);
                AudioBlock block{w->ein, 2, w->aus, 2, m};
                // Without a callback the route passes its input through unchanged.
                if (w->auftrag.verarbeitung) {
                    w->auftrag.verarbeitung(block);
                } else {
                    std::copy_n(w->einL.begin(), m, w->ausL.begin());
                    std::copy_n(w->einR.begin(), m, w->ausR.begin());
                }
                w->bloecke.fetch_add(1, std::memory_order_relaxed);
                // A target that is missing is skipped and the others go on playing; it is looked
                // up by name each block, so it is heard again once plugged back in.
                for (auto& u : w->ziele) {
                    auto* g = finde(u);
                    if (!g) continue;
                    for (std::uint32_t i = 0; i < m; ++i) {
                        g->mischL[anfang + i] += w->ausL[i];
                        g->mischR[anfang + i] += w->ausR[i];
                    }
                }
            }
        }
        // Runs last, when direct and routed sound are both in the mix. Samples are stored as left,
        // right pairs after volume and mute, and pile up until mitschnitt fetches them or nimmAuf
        // switches off.
        for (auto& g : knoten_) {
            if (!g.aufnahme) continue;
            const bool still = g.stummAus;
            const float l = g.lautAus.empty() ? 1.0f : AudioZuordnung::nutzerZuLinear(g.lautAus[0]);
            // A node with a single volume uses it for both sides.
            const float r = g.lautAus.size() < 2 ? l : AudioZuordnung::nutzerZuLinear(g.lautAus[1]);
            for (std::uint32_t i = 0; i < n; ++i) {
                // Muting records zeros rather than nothing, so the recording's length still
                // matches the time passed.
                g.aufgenommen.push_back(still ? 0.0f : g.mischL[i] * l);
                g.aufgenommen.push_back(still ? 0.0f : g.mischR[i] * r);
            }
        }
    }
}

// Runs schritt on a thread of its own in real time; a quantum of 480 at 48000 gives a step every
// 10 ms.
void SimAudioSystem::starteTakt(std::uint32_t quantum) {
    // A running clock must be joined first, since assigning to a joinable std::thread ends the
    // program. It also makes the reset of taktEnde_ below apply to the new thread alone.
    stoppeTakt();
    quantum = std::clamp<std::uint32_t>(quantum, 16, maxN);
    {
        std::lock_guard sperre(taktMutex_);
        taktEnde_ = false;
    }
    takt_ = std::thread([this, quantum] {
        const auto periode = std::chrono::duration<double>(quantum / rate_);
        auto naechster = std::chrono::steady_clock::now();
        std::unique_lock sperre(taktMutex_);
        while (!taktEnde_) {
            // The due time advances from the previous due time, not from now, so delays do not add
            // up; after a late step the next ones follow at once until the clock has caught up.
            naechster += std::chrono::duration_cast<std::chrono::steady_clock::duration>(periode);
            if (taktSignal_.wait_until(sperre, naechster, [this] { return taktEnde_; })) break;
            // Released during the step so that stoppeTakt can set the flag without waiting for the
            // audio work.
            sperre.unlock();
            schritt(quantum);
            sperre.lock();
        }
    });
}

// Returns once the last step has finished, and does nothing harmful without a running clock. It
// must not be called from the clock thread, for instance in a route's callback, because a thread
// cannot join itself.
void SimAudioSystem::stoppeTakt() {
    {
        // Set under the lock so that the thread cannot miss the signal between testing the flag
        // and going to sleep.
        std::lock_guard sperre(taktMutex_);
        taktEnde_ = true;
    }
    taktSignal_.notify_all();
    if (takt_.joinable()) takt_.join();
}

// Only queues, with mutex_ held by the caller, who must call meldeAusserhalb after unlocking.
// Repeated events are not merged.
void SimAudioSystem::melde(AudioEreignis e) {
    gesammelt_.push_back(e);
}

// Moves the queued events on, either to the zusteller_ or into offen_ until zustellen is called.
// The two mutexes are taken one after the other and not nested.
void SimAudioSystem::meldeAusserhalb() {
    std::vector<AudioEreignis> neu;
    {
        std::lock_guard sperre(mutex_);
        neu.swap(gesammelt_);
    }
    if (neu.empty()) return;
    std::lock_guard sperre(ereignisMutex_);
    // The zusteller_ is called with ereignisMutex_ held, and the task it gets takes the same
    // mutex. It must therefore put the task aside for later and not run it on the spot.
    if (zusteller_) {
        for (auto e : neu)
            zusteller_([this, e] {
                Beobachter b;
                {
                    std::lock_guard s(ereignisMutex_);
                    b = beobachter_;
                }
                // Called on a copy with no lock held, so the observer may replace itself or query
                // the system.
                if (b) b(e);
            });
    } else {
        offen_.insert(offen_.end(), neu.begin(), neu.end());
    }
}

// Events already waiting in offen_ stay there and still need a call to zustellen.
void SimAudioSystem::setzeZusteller(Zusteller zusteller) {
    std::lock_guard sperre(ereignisMutex_);
    zusteller_ = std::move(zusteller);
}

// Delivers the waiting events on the calling thread and returns how many were taken. Without an
// observer they are discarded but still counted. Events raised by the observer itself wait for the
// next call, as the list was swapped out beforehand.
std::size_t SimAudioSystem::zustellen() {
    std::vector<AudioEreignis> liste;
    Beobachter b;
    {
        std::lock_guard sperre(ereignisMutex_);
        liste.swap(offen_);
        b = beobachter_;
    }
    if (b)
        for (auto e : liste)
            b(e);
    return liste.size();
}

// Matches the exact node name, and an unknown one is ignored. Switching off discards samples not
// fetched yet.
void SimAudioSystem::nimmAuf(const std::string& uid, bool an) {
    std::lock_guard sperre(mutex_);
    if (auto* g = finde(uid)) {
        g->aufnahme = an;
        if (!an) g->aufgenommen.clear();
    }
}

// Hands over the samples so far and leaves an empty buffer; recording goes on, so successive calls
// give consecutive pieces. An unknown name gives an empty result.
std::vector<float> SimAudioSystem::mitschnitt(const std::string& uid) {
    std::lock_guard sperre(mutex_);
    std::vector<float> daten;
    if (auto* g = finde(uid)) daten.swap(g->aufgenommen);
    return daten;
}

// Names the objects that running routes would have on the server; a route that only moves streams
// creates none and is left out.
std::vector<std::string> SimAudioSystem::wegObjekte() const {
    std::lock_guard sperre(mutex_);
    std::vector<std::string> namen;
    for (auto* w : wege_)
        if (!w->auftrag.nurVerschieben)
            namen.push_back(std::string(AudioZuordnung::wegPraefix) + w->auftrag.name);
    return namen;
}
