/*
 * Connects the program to the PipeWire server through a thread loop of its own and answers
 * questions about devices, streams and clients from the graph state held in Kern. Queries and
 * setters first test that the loop exists, then hold its lock while they read or change that
 * state, because the loop's callbacks change it too. Volume and mute are read from values the
 * server reported earlier; a change goes into these values first and is then sent from them.
 * Start-up adds the loop's timers before it connects, and shutdown takes things down in a fixed
 * order: routes, event sources, loop thread, proxies, core, context.
 */
#include "plattform/audio/PipeWireAbbruch.h"
#include "plattform/audio/PipeWireWeg.h"

#include <sys/resource.h>

namespace {

// Every route holds some 18 file descriptors (its streams' sockets, shared
// memory and wake-up events): at a desktop session's soft limit of 1024 the
// 56th route finds none free, the memory the server passes for the next node
// is not mapped, and the server drops the node ("node_set_io failed"). The
// hard limit is the session's real bound; nothing here uses select().
void genugDateien() {
    // At some 18 descriptors a route, 8192 leaves room for about 450 routes.
    constexpr rlim_t gebraucht = 8192;
    rlimit r{};
    // A limit that cannot be read or is already high enough stays as it is; this never lowers one.
    if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= gebraucht) return;
    // Only the soft limit moves, and never past the hard one, so no privilege is needed. A hard
    // limit of 4096 gives 4096, one of 524288 gives 8192.
    r.rlim_cur = r.rlim_max == RLIM_INFINITY ? gebraucht : std::min(r.rlim_max, gebraucht);
    setrlimit(RLIMIT_NOFILE, &r);
}

} // namespace

// --- the system ----------------------------------------------------------------

PipeWireAudioSystem::PipeWireAudioSystem() : k_(std::make_unique<Kern>()) {
    // The descriptor limit and pw_init belong to the whole process, so a second system object must
    // not run them again. The limit is raised before any connection opens descriptors.
    static std::once_flag einmal;
    std::call_once(einmal, [] {
        genugDateien();
        pw_init(nullptr, nullptr);
    });
    // A QObject belongs to the thread that makes it, so this line decides on which thread queued
    // events arrive. It has to be created here, not on the loop thread.
    k_->bote = std::make_unique<QObject>();
    k_->loop = pw_thread_loop_new("kalvero-audio", nullptr);
    // A null loop marks a system that never came up: the other methods test for it and return
    // empty or false, and the destructor has nothing to undo.
    if (!k_->loop) return;
    k_->context = pw_context_new(pw_thread_loop_get_loop(k_->loop),
                                 pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    // The loop pointer stays set on this way out, so later calls pass their loop check, take the
    // lock and find an empty graph without a core.
    if (!k_->context || pw_thread_loop_start(k_->loop) < 0) return;
    {
        // The loop thread is already running from here on, so sources may be added and the
        // connection made only under its lock.
        Sperre s(k_->loop);
        // All sources exist before the first attempt to connect. Each gets the bare Kern pointer
        // as its data, so the destructor must destroy them before Kern goes.
        k_->wiederholer =
            pw_loop_add_timer(pw_thread_loop_get_loop(k_->loop), &Kern::beiNeuverbindung, k_.get());
        k_->warteWaechter =
            pw_loop_add_timer(pw_thread_loop_get_loop(k_->loop), &Kern::beiWarteWaechter, k_.get());
        k_->parker = pw_loop_add_timer(pw_thread_loop_get_loop(k_->loop), &Kern::beiParker, k_.get());
        k_->torWaechter =
            pw_loop_add_timer(pw_thread_loop_get_loop(k_->loop), &Kern::beiTorWaechter, k_.get());
        k_->speicherWeckruf =
            pw_loop_add_event(pw_thread_loop_get_loop(k_->loop), &Kern::beiSpeicherWeckruf, k_.get());
        if (!k_->verbinde()) {
            // No server yet: keep trying, as after a break.
            k_->planeNeuverbindung();
            return;
        }
        // Two round trips: the globals, then the info of everything bound.
        k_->sync(wartezeitMs);
        k_->sync(wartezeitMs);
        // Runs after both waits, so that it judges the graph they brought in and not an empty one.
        k_->fegeVerwaiste();
    }
}

// Works in two phases. While the loop still runs, and under its lock, routes give their streams
// back and a last round trip carries that to the server; after the loop thread has stopped,
// proxies, core, context and loop are freed without a lock.
PipeWireAudioSystem::~PipeWireAudioSystem() {
    if (!k_->loop) return;
    {
        Sperre s(k_->loop);
        // Walks a copy, so that a route leaving the set while it is being detached cannot
        // invalidate the iteration.
        for (auto* w : std::vector<PwWeg*>(k_->wege.begin(), k_->wege.end()))
            w->abkoppeln();
        k_->wege.clear();
        k_->entferneWarteraum();
        // Events are posted with the loop lock held; none can come after this.
        k_->bote.reset();
        // Sources go while the lock is held, so none of their callbacks can be running at that
        // moment or start later with a Kern that is half gone.
        if (k_->wiederholer) pw_loop_destroy_source(pw_thread_loop_get_loop(k_->loop), k_->wiederholer);
        k_->wiederholer = nullptr;
        if (k_->warteWaechter) pw_loop_destroy_source(pw_thread_loop_get_loop(k_->loop), k_->warteWaechter);
        k_->warteWaechter = nullptr;
        if (k_->parker) pw_loop_destroy_source(pw_thread_loop_get_loop(k_->loop), k_->parker);
        k_->parker = nullptr;
        if (k_->torWaechter) pw_loop_destroy_source(pw_thread_loop_get_loop(k_->loop), k_->torWaechter);
        k_->torWaechter = nullptr;
        // Has to come while the core pointer is still valid; the core is disconnected further
        // down.
        if (k_->core) PwSpeicherWacht::vergiss(k_->core);
        if (k_->speicherWeckruf)
            pw_loop_destroy_source(pw_thread_loop_get_loop(k_->loop), k_->speicherWeckruf);
        k_->speicherWeckruf = nullptr;
        // The streams' targets given back just now must reach the server before
        // the connection ends, or they stay on a device the user no longer chose.
        k_->sync(1000);
    }
    // Stopping joins the loop thread, which would deadlock with the lock held; that is why the
    // locked block ends before it. Afterwards no callback runs, and the rest needs no lock.
    pw_thread_loop_stop(k_->loop);
    k_->entferneAlles();
    if (k_->registry) {
        // The hook lies inside Kern and is linked into the proxy's listener list, so it is
        // unlinked before the proxy is destroyed.
        spa_hook_remove(&k_->registryHook);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(k_->registry));
    }
    if (k_->core) {
        spa_hook_remove(&k_->coreHook);
        pw_core_disconnect(k_->core);
    }
    // The context was made on this loop, so it must go before the loop does.
    if (k_->context) pw_context_destroy(k_->context);
    pw_thread_loop_destroy(k_->loop);
}

// Asks the server for the sink, then polls geraete() until the name turns up there, since only
// then can the UID be used by other calls. The lock is released between rounds. The waits add up
// to 20 times 250 + 50 ms, about 6 seconds; after that the sink is removed again and the caller
// gets nothing.
std::optional<std::string> PipeWireAudioSystem::senkeAnlegen(const std::string& name,
                                                             const std::string& beschreibung) {
    if (!k_->loop) return std::nullopt;
    {
        Sperre s(k_->loop);
        // A name can be held by one sink of ours at a time; a second request for it is refused,
        // and so is one made while there is no connection.
        if (!k_->core || !k_->verbunden || k_->eigeneSenken.count(name)) return std::nullopt;
        // Never anyone's default: the lowest priority, and virtual.
        pw_properties* props =
            pw_properties_new("factory.name", "support.null-audio-sink", PW_KEY_NODE_NAME, name.c_str(),
                              PW_KEY_NODE_DESCRIPTION, beschreibung.c_str(), PW_KEY_MEDIA_CLASS, "Audio/Sink",
                              "audio.position", "FL,FR", PW_KEY_NODE_VIRTUAL, "true", PW_KEY_PRIORITY_SESSION,
                              "0", PW_KEY_PRIORITY_DRIVER, "0", "monitor.channel-volumes", "true", nullptr);
        auto* proxy = static_cast<pw_proxy*>(pw_core_create_object(
            k_->core, "adapter", PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, &props->dict, 0));
        // The properties are needed for the call alone and are freed before the null test, so the
        // failing path does not leak them.
        pw_properties_free(props);
        // Null means the request failed on this side. A refusal by the server comes later, and
        // shows as a device that never appears in the loop below.
        if (!proxy) return std::nullopt;
        k_->eigeneSenken[name] = proxy;
    }
    // Registered, then bound with its info: a few round trips.
    for (int i = 0; i < 20; ++i) {
        const auto liste = geraete();
        if (std::any_of(liste.begin(), liste.end(), [&](const AudioGeraet& g) { return g.uid == name; }))
            return name;
        synchronisieren(250);
        ::usleep(50'000);
    }
    senkeEntfernen(name);
    return std::nullopt;
}

// Destroying the proxy of an object we created takes the sink off the server. An unknown name does
// nothing, so calling it twice does no harm. The closing round trip gives the server up to a
// second to carry it out before the caller goes on.
void PipeWireAudioSystem::senkeEntfernen(const std::string& name) {
    if (!k_->loop) return;
    Sperre s(k_->loop);
    const auto it = k_->eigeneSenken.find(name);
    if (it == k_->eigeneSenken.end()) return;
    pw_proxy_destroy(it->second);
    k_->eigeneSenken.erase(it);
    k_->sync(1000);
}

bool PipeWireAudioSystem::synchronisieren(int ms) {
    if (!k_->loop) return false;
    Sperre s(k_->loop);
    return k_->sync(ms);
}

std::vector<AudioGeraet> PipeWireAudioSystem::geraete() const {
    if (!k_->loop) return {};
    Sperre s(k_->loop);
    return AudioZuordnung::geraete(k_->geraeteKnoten(), k_->graphRate());
}

// Reads the default in force now. The user's stored choice sits under
// default.configured.audio.sink, which setzeStandard writes; the two differ while the chosen
// device is absent.
std::string PipeWireAudioSystem::standardAusgang() const {
    if (!k_->loop) return {};
    Sperre s(k_->loop);
    return k_->standardName("default.audio.sink");
}

std::string PipeWireAudioSystem::standardEingang() const {
    if (!k_->loop) return {};
    Sperre s(k_->loop);
    // A headset's microphone is shown as the headset.
    const auto name = k_->standardName("default.audio.source");
    const auto geraet = AudioZuordnung::geraetVonKnoten(k_->geraeteKnoten(), name);
    // A source that belongs to no listed device is returned under its own node name.
    return geraet.empty() ? name : geraet;
}

// Writes the configured default, from which the session manager picks the one in force. True means
// that the request went out; standardAusgang() and standardEingang() change only when the metadata
// comes back.
bool PipeWireAudioSystem::setzeStandard(AudioRichtung richtung, const std::string& uid) {
    if (!k_->loop) return false;
    Sperre s(k_->loop);
    const auto* kn = k_->geraetKnoten(uid, richtung);
    const bool aus = richtung == AudioRichtung::ausgang;
    // Refuses an unknown UID, a missing default metadata object, and a device without the wanted
    // direction, such as a pure microphone as output.
    if (!kn || !k_->standard || !(aus ? Kern::hatAusgang(*kn) : Kern::hatEingang(*kn))) return false;
    const auto json = AudioZuordnung::jsonMitName(wert(kn->props, PW_KEY_NODE_NAME));
    // Subject 0 stands for the whole graph; stream targets use the stream's node id in the same
    // place.
    return pw_metadata_set_property(reinterpret_cast<pw_metadata*>(k_->standard->proxy), 0,
                                    aus ? "default.configured.audio.sink" : "default.configured.audio.source",
                                    "Spa:String:JSON", json.c_str()) >= 0;
}

// Returns one value per channel on the user's scale, converted from the linear volumes that
// knotenParam stored. There is no value until the node has reported its volumes once.
std::optional<std::vector<float>> PipeWireAudioSystem::lautstaerken(const std::string& uid,
                                                                    AudioRichtung richtung) const {
    if (!k_->loop) return std::nullopt;
    Sperre s(k_->loop);
    const auto* kn = k_->geraetKnoten(uid, richtung);
    if (!kn || !kn->hatLaut) return std::nullopt;
    if (!(richtung == AudioRichtung::ausgang ? Kern::hatAusgang(*kn) : Kern::hatEingang(*kn)))
        return std::nullopt;
    std::vector<float> werte;
    for (float l : kn->laut)
        werte.push_back(AudioZuordnung::linearZuNutzer(l));
    return werte;
}

namespace {

// Writes only what the node has reported: a node whose mute was never seen is sent volumes alone,
// not a made-up mute. The pod lies in the caller's buffer and is valid only as long as that is.
spa_pod* baueProps(spa_pod_builder& b, const Kern::Knoten& kn, std::uint32_t id) {
    spa_pod_frame f;
    spa_pod_builder_push_object(&b, &f, SPA_TYPE_OBJECT_Props, id);
    if (kn.hatLaut) {
        spa_pod_builder_prop(&b, SPA_PROP_channelVolumes, 0);
        spa_pod_builder_array(&b, sizeof(float), SPA_TYPE_Float, std::uint32_t(kn.laut.size()),
                              kn.laut.data());
    }
    if (kn.hatStumm) {
        spa_pod_builder_prop(&b, SPA_PROP_mute, 0);
        spa_pod_builder_bool(&b, kn.stumm);
    }
    return static_cast<spa_pod*>(spa_pod_builder_pop(&b, &f));
}

// Sound cards keep volume and mute on the active route of the card, where the
// hardware mixer is used and the setting is saved; everything else on the node.
bool sendeProps(Kern::Knoten& kn) {
    // Channel volumes take four bytes each, so 64 channels need 256 bytes and leave ample room for
    // the object around them.
    std::uint8_t speicher[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(speicher, sizeof speicher);
    const auto profilGeraet = wert(kn.props, "card.profile.device");
    auto gIt = kn.k->geraete.find(std::uint32_t(zahl(wert(kn.props, PW_KEY_DEVICE_ID))));
    if (!profilGeraet.empty() && gIt != kn.k->geraete.end()) {
        // Both lookups must succeed for the route way: the card has to be bound and must have
        // reported a route for this profile device. Otherwise control falls through to the node's
        // own properties.
        auto rIt = gIt->second->routen.find(std::int32_t(zahl(profilGeraet)));
        if (rIt != gIt->second->routen.end()) {
            spa_pod_frame f;
            spa_pod_builder_push_object(&b, &f, SPA_TYPE_OBJECT_ParamRoute, SPA_PARAM_Route);
            spa_pod_builder_prop(&b, SPA_PARAM_ROUTE_index, 0);
            // The map runs from profile device to route index. If geraetParam stored routen[3] =
            // 1, the index sent is 1 and the device is 3; swapping them would address another
            // route.
            spa_pod_builder_int(&b, rIt->second);
            spa_pod_builder_prop(&b, SPA_PARAM_ROUTE_device, 0);
            spa_pod_builder_int(&b, rIt->first);
            spa_pod_builder_prop(&b, SPA_PARAM_ROUTE_props, 0);
            baueProps(b, kn, SPA_PARAM_Route);
            spa_pod_builder_prop(&b, SPA_PARAM_ROUTE_save, 0);
            spa_pod_builder_bool(&b, true);
            auto* pod = static_cast<spa_pod*>(spa_pod_builder_pop(&b, &f));
            return pw_device_set_param(reinterpret_cast<pw_device*>(gIt->second->proxy), SPA_PARAM_Route, 0,
                                       pod) >= 0;
        }
    }
    // The builder is still empty here, because the branch that pushes onto it always returns.
    auto* pod = baueProps(b, kn, SPA_PARAM_Props);
    return pw_node_set_param(reinterpret_cast<pw_node*>(kn.proxy), SPA_PARAM_Props, 0, pod) >= 0;
}

} // namespace

// Takes either one value for all channels or exactly one per channel. On a stereo device {0.5}
// sets both sides, {0.5, 0.8} sets each, and three values are refused. The node's known mute state
// is sent along with the volumes.
bool PipeWireAudioSystem::setzeLautstaerken(const std::string& uid, AudioRichtung richtung,
                                            const std::vector<float>& werte) {
    if (!k_->loop) return false;
    Sperre s(k_->loop);
    auto* kn = k_->geraetKnoten(uid, richtung);
    if (!kn || !kn->hatLaut || werte.empty()) return false;
    if (!(richtung == AudioRichtung::ausgang ? Kern::hatAusgang(*kn) : Kern::hatEingang(*kn))) return false;
    if (werte.size() != 1 && werte.size() != kn->laut.size()) return false;
    // All values are checked before the first is stored, so a refused call leaves the stored
    // volumes untouched.
    for (float w : werte)
        if (!std::isfinite(w)) return false;
    // The stored volumes change before the server answers, so lautstaerken() returns the new ones
    // at once; the next report of the node replaces them.
    for (std::size_t i = 0; i < kn->laut.size(); ++i)
        kn->laut[i] = AudioZuordnung::nutzerZuLinear(werte.size() == 1 ? werte[0] : werte[i]);
    return sendeProps(*kn);
}

std::optional<bool> PipeWireAudioSystem::stumm(const std::string& uid, AudioRichtung richtung) const {
    if (!k_->loop) return std::nullopt;
    Sperre s(k_->loop);
    const auto* kn = k_->geraetKnoten(uid, richtung);
    if (!kn || !kn->hatStumm) return std::nullopt;
    if (!(richtung == AudioRichtung::ausgang ? Kern::hatAusgang(*kn) : Kern::hatEingang(*kn)))
        return std::nullopt;
    return kn->stumm;
}

// Sends the stored volumes together with the new mute state. A node that has never reported a mute
// state cannot be muted here.
bool PipeWireAudioSystem::setzeStumm(const std::string& uid, AudioRichtung richtung, bool stumm) {
    if (!k_->loop) return false;
    Sperre s(k_->loop);
    auto* kn = k_->geraetKnoten(uid, richtung);
    if (!kn || !kn->hatStumm) return false;
    if (!(richtung == AudioRichtung::ausgang ? Kern::hatAusgang(*kn) : Kern::hatEingang(*kn))) return false;
    kn->stumm = stumm;
    return sendeProps(*kn);
}

namespace {

// The output device a stream asked for itself: a target the user or the
// program put into the metadata (not one of ours; what a route replaced
// counts), else the one in its own properties. Empty for the default.
std::string eigenesZiel(const Kern& k, const Kern::Knoten& kn) {
    // Sources are tried in order, and the first that is not empty wins: metadata written by
    // others, what a running route replaced, then the stream's own properties.
    std::string wunsch;
    if (k.standard) {
        const auto& werte = k.standard->werte;
        // When the entry is ours it says where a route sent the stream, not what the stream
        // wanted, so both metadata keys are skipped.
        if (!k.zielVonUns(kn.id)) {
            if (auto it = werte.find({kn.id, PW_KEY_TARGET_OBJECT}); it != werte.end())
                wunsch = it->second.second;
            else if (auto it2 = werte.find({kn.id, "target.node"}); it2 != werte.end())
                wunsch = it2->second.second;
        }
    }
    for (auto* w : k.laufendeWege)
        if (wunsch.empty()) wunsch = w->vorherZiel(kn.id);
    if (wunsch.empty()) wunsch = wert(kn.props, PW_KEY_TARGET_OBJECT);
    if (wunsch.empty()) wunsch = wert(kn.props, "node.target");
    // "-1" is a written wish for no particular target, which comes to the same as the default.
    if (wunsch.empty() || wunsch == "-1") return {};
    for (auto& [id, g] : k.knoten) {
        if (!AudioZuordnung::istGeraet(g->props) || !Kern::hatAusgang(*g)) continue;
        const auto name = wert(g->props, PW_KEY_NODE_NAME);
        // A wish may be a node name, an object serial or a node id, so "57" fits a device with
        // serial 57 or id 57. The result is the name in each case; a wish that fits no output
        // device ends as the default.
        if (name == wunsch || (g->serial != 0 && alsText(g->serial) == wunsch) || alsText(id) == wunsch)
            return name;
    }
    return {};
}

} // namespace

std::vector<AudioProzess> PipeWireAudioSystem::prozesse() const {
    std::vector<AudioProzess> liste;
    if (!k_->loop) return liste;
    Sperre s(k_->loop);
    // Holds positions and not pointers, since the list may move its entries when it grows.
    std::map<std::uint32_t, std::size_t> stelle;
    for (auto& [id, kn] : k_->knoten) {
        const bool wiedergabe = AudioZuordnung::istWiedergabe(kn->props);
        if (!wiedergabe && !AudioZuordnung::istAufnahme(kn->props)) continue;
        // Reported once all it says of itself is known; until then a new
        // stream of a program with a setting waits.
        if (!kn->mitInfo) continue;
        const auto objekt = k_->objektVon(*kn);
        // Several streams of one program share one entry. The first one seen supplies its name and
        // icon; later ones only add flags, a target and devices.
        auto [it, neu] = stelle.try_emplace(objekt, liste.size());
        if (neu) {
            AudioProzess p;
            p.objekt = objekt;
            // An object key with the top bit set is no process id: 4711 gives pid 4711, 0x80000012
            // gives pid 0.
            p.pid = objekt & 0x80000000u ? 0 : std::int32_t(objekt);
            p.programmId = AudioZuordnung::programmId(kn->props, k_->clientVon(*kn));
            p.name = wert(kn->props, PW_KEY_APP_NAME);
            if (p.name.empty()) p.name = wert(k_->clientVon(*kn), PW_KEY_APP_NAME);
            p.symbol = wert(kn->props, PW_KEY_APP_ICON_NAME);
            if (p.symbol.empty()) p.symbol = wert(k_->clientVon(*kn), PW_KEY_APP_ICON_NAME);
            liste.push_back(std::move(p));
        }
        auto& p = liste[it->second];
        p.anrufRolle = p.anrufRolle || AudioZuordnung::anrufRolle(kn->props);
        // A stream that is idle or suspended still lists its program, but counts neither as
        // playing nor as recording.
        const bool laeuft = kn->zustand == PW_NODE_STATE_RUNNING;
        if (!wiedergabe) {
            p.nimmtAuf = p.nimmtAuf || laeuft;
            continue;
        }
        p.spielt = p.spielt || laeuft;
        if (p.eigenesZiel.empty()) p.eigenesZiel = eigenesZiel(*k_, *kn);
        for (auto& [lid, v] : k_->verbindungen) {
            // Links are walked from the stream's output side. A link to a device counts directly;
            // one to a route of ours is replaced by the route's target devices, so a stream
            // feeding a route with targets 51 and 52 reports both.
            if (v.aus != id) continue;
            auto ziel = k_->knoten.find(v.ein);
            if (ziel == k_->knoten.end()) continue;
            std::vector<std::uint32_t> ids;
            if (AudioZuordnung::istGeraet(ziel->second->props)) {
                ids.push_back(v.ein);
            } else {
                for (auto* w : k_->laufendeWege)
                    if (w->knotenId() == v.ein)
                        for (auto& u : w->ziele())
                            if (auto* g = k_->geraetKnoten(u)) ids.push_back(g->id);
            }
            // A sink of another copy's: none of this connection's routes,
            // nor its waiting room.
            if (ids.empty() && AudioZuordnung::istEigenerWeg(ziel->second->props) &&
                wert(ziel->second->props, PW_KEY_NODE_NAME) != k_->warteraumName &&
                std::none_of(k_->wege.begin(), k_->wege.end(),
                             [&](PwWeg* w) { return w->knotenId() == v.ein; }))
                p.fremderWeg = true;
            // There is a link for each channel, so a stereo stream meets the same device twice; it
            // is entered once.
            for (auto g : ids)
                if (std::find(p.ausgabeGeraete.begin(), p.ausgabeGeraete.end(), g) == p.ausgabeGeraete.end())
                    p.ausgabeGeraete.push_back(g);
        }
    }
    // Sorted so that the order in which links appeared does not make two equal lists look
    // different.
    for (auto& p : liste)
        std::sort(p.ausgabeGeraete.begin(), p.ausgabeGeraete.end());
    // Marked under the same lock under which the list was built, so a stream that starts waiting
    // afterwards is not taken for reported.
    for (auto& [strom, w] : k_->wartend)
        w.gemeldet = true;
    return liste;
}

std::vector<AudioKlient> PipeWireAudioSystem::klienten() const {
    std::vector<AudioKlient> liste;
    if (!k_->loop) return liste;
    Sperre s(k_->loop);
    for (auto& [id, o] : k_->clients) {
        const auto serial = zahl(wert(o->props, PW_KEY_OBJECT_SERIAL));
        // The serial is preferred because the server hands ids out again; the id serves only when
        // there is no positive serial.
        liste.push_back(AudioZuordnung::klient(serial > 0 ? std::uint64_t(serial) : id, o->props));
    }
    return liste;
}

// Gives a route object even without a loop; it then gets a null Kern in place of the connection.
std::unique_ptr<AudioWeg> PipeWireAudioSystem::weg(WegAuftrag auftrag) {
    return std::make_unique<PwWeg>(k_->loop ? k_.get() : nullptr, std::move(auftrag));
}

bool PipeWireAudioSystem::verbunden() const {
    if (!k_->loop) return false;
    Sperre s(k_->loop);
    return k_->verbunden;
}

std::uint64_t PipeWireAudioSystem::abbrueche() const {
    if (!k_->loop) return 0;
    Sperre s(k_->loop);
    return k_->abbrueche;
}

// Takes no lock, unlike the calls above: it relies on being called on the thread on which the
// observer is run.
void PipeWireAudioSystem::setzeBeobachter(Beobachter beobachter) {
    k_->beobachter = std::move(beobachter);
}
