// The graph as this process sees it: nodes, devices, clients, links and the
// metadata, and what the session manager remembers of our target writes.

#include "plattform/audio/PipeWireWeg.h"

namespace {

// Props are copied only when the change mask names them, while the state is taken from each
// report. mitInfo has to be set before the call at the end, which looks at it to finish work put
// off until now.
void knotenInfo(void* d, const pw_node_info* info) {
    auto* kn = static_cast<Kern::Knoten*>(d);
    if (info->change_mask & PW_NODE_CHANGE_MASK_PROPS) kopiere(info->props, kn->props);
    kn->mitInfo = true;
    kn->zustand = info->state;
    kn->k->knotenGeaendert(*kn, false);
}

// Receives the Props that registryGlobal subscribed to for device nodes. One report may carry only
// volumes or only mute; what it leaves out keeps its last value.
void knotenParam(void* d, int, std::uint32_t id, std::uint32_t, std::uint32_t, const spa_pod* param) {
    auto* kn = static_cast<Kern::Knoten*>(d);
    if (id != SPA_PARAM_Props || !param || !spa_pod_is_object(param)) return;
    const spa_pod_object* obj = reinterpret_cast<const spa_pod_object*>(param);
    const spa_pod_prop* prop;
    SPA_POD_OBJECT_FOREACH(obj, prop) {
        if (prop->key == SPA_PROP_channelVolumes) {
            float werte[SPA_AUDIO_MAX_CHANNELS];
            const auto n = spa_pod_copy_array(&prop->value, SPA_TYPE_Float, werte, SPA_AUDIO_MAX_CHANNELS);
            // An empty array or one of another type yields nothing and leaves the earlier volumes
            // standing.
            if (n > 0) {
                kn->laut.assign(werte, werte + n);
                kn->hatLaut = true;
            }
        } else if (prop->key == SPA_PROP_mute) {
            bool b = false;
            if (spa_pod_get_bool(&prop->value, &b) >= 0) {
                kn->stumm = b;
                kn->hatStumm = true;
            }
        }
    }
    kn->k->poste(AudioEreignis::geraete);
}

// Learns which route is active on each profile device of a card; sendeProps later needs this pair
// to address the hardware mixer.
void geraetParam(void* d, int, std::uint32_t id, std::uint32_t, std::uint32_t, const spa_pod* param) {
    auto* o = static_cast<Kern::Objekt*>(d);
    if (id != SPA_PARAM_Route || !param || !spa_pod_is_object_type(param, SPA_TYPE_OBJECT_ParamRoute)) return;
    // Both start at -1, so a report lacking either field is dropped below instead of being filed
    // under device 0.
    std::int32_t index = -1, geraet = -1;
    const spa_pod_prop* prop;
    SPA_POD_OBJECT_FOREACH(reinterpret_cast<const spa_pod_object*>(param), prop) {
        if (prop->key == SPA_PARAM_ROUTE_index) spa_pod_get_int(&prop->value, &index);
        if (prop->key == SPA_PARAM_ROUTE_device) spa_pod_get_int(&prop->value, &geraet);
    }
    // Index 2 on device 5 is stored as routen[5] = 2. A later report for device 5 overwrites it,
    // so the map follows a switch of the port.
    if (index >= 0 && geraet >= 0) o->routen[geraet] = index;
}

void objektInfoGeraet(void* d, const pw_device_info* info) {
    auto* o = static_cast<Kern::Objekt*>(d);
    if (info->change_mask & PW_DEVICE_CHANGE_MASK_PROPS) kopiere(info->props, o->props);
    o->k->poste(AudioEreignis::geraete);
}

// Besides storing the client's properties it runs each of that client's nodes through
// knotenGeaendert again, as rules that depend on the client may come out differently now.
void objektInfoClient(void* d, const pw_client_info* info) {
    auto* o = static_cast<Kern::Objekt*>(d);
    if (info->change_mask & PW_CLIENT_CHANGE_MASK_PROPS) kopiere(info->props, o->props);
    o->k->poste(AudioEreignis::prozesse);
    // The process id may come with the client after its streams were seen.
    for (auto& [id, kn] : o->k->knoten)
        if (zahl(wert(kn->props, "client.id")) == std::int64_t(o->id)) o->k->knotenGeaendert(*kn, false);
}

} // namespace

// Every appearance, change and removal of a node passes through here: it posts events, tells the
// running routes, then either clears what was kept for the id or applies the rules for streams. On
// removal the node must already be out of the node map, since loescheZiel decides by that.
void Kern::knotenGeaendert(Knoten& kn, bool entfernt) {
    if (AudioZuordnung::istGeraet(kn.props)) poste(AudioEreignis::geraete);
    if (AudioZuordnung::istWiedergabe(kn.props) || AudioZuordnung::istAufnahme(kn.props))
        poste(AudioEreignis::prozesse);
    // A route that fails leaves the set while it is walked.
    for (auto* w : std::vector<PwWeg*>(laufendeWege.begin(), laufendeWege.end())) {
        if (entfernt)
            w->knotenWeg(kn.id);
        else
            w->pruefeStrom(kn);
    }
    if (entfernt) {
        // All three are keyed by node id, and the server reuses ids; an entry left behind would be
        // applied to a different node later.
        wartend.erase(kn.id);
        vorgabeGesehen.erase(kn.id);
        gedaechtnisOffen.erase(kn.id);
        // The server gives a new node the id again: a target we left on it
        // would send that stranger somewhere, and hide it from the rules here.
        if (AudioZuordnung::istWiedergabe(kn.props) && zielVonUns(kn.id)) loescheZiel(kn.id);
    } else {
        // The erase succeeds only if bewahreGedaechtnis had put this stream off, so the delayed
        // write happens once, at the first change after the info has come.
        if (kn.mitInfo && gedaechtnisOffen.erase(kn.id)) bewahreGedaechtnis(kn.id);
        vorgabeAnwenden(kn);
    }
}

void Kern::schreibe(std::uint32_t strom, const std::string& schluessel,
                    const std::optional<std::pair<std::string, std::string>>& w) {
    // The server passes on only a change: an equal value is no write, and
    // has no echo.
    auto alt = standard->werte.find({strom, schluessel});
    // With a value, an equal entry ends the call; without one, an absent entry does. Were such a
    // write noted as an echo, the note would stay and later swallow a real change by someone else.
    if (w ? alt != standard->werte.end() && alt->second == *w : alt == standard->werte.end()) return;
    auto* meta = reinterpret_cast<pw_metadata*>(standard->proxy);
    if (w) {
        // The type is optional in metadata, so an empty one is passed as null.
        pw_metadata_set_property(meta, strom, schluessel.c_str(),
                                 w->first.empty() ? nullptr : w->first.c_str(), w->second.c_str());
        // Our copy changes at once, so that further writes in the same turn compare against the
        // new value and not against the one the server has yet to confirm.
        standard->werte[{strom, schluessel}] = *w;
    } else {
        pw_metadata_set_property(meta, strom, schluessel.c_str(), nullptr, nullptr);
        // The iterator is valid here: an absent entry has already left at the test above.
        standard->werte.erase(alt);
    }
    // Notes the write so that the metadata callback can tell it from a stranger's. Writing "77" as
    // target.object of stream 42 leaves {42, target.object, 77}; a removal is noted with an empty
    // text, which is how the callback spells a null value.
    echos.emplace(strom, schluessel, w ? w->second : std::string());
}

// Sends a stream to a target of ours. The target is written first and the memory last, because the
// session manager remembers the latest change and would otherwise keep our sink as the user's
// choice. The default metadata must be bound.
void Kern::setzeZiel(std::uint32_t strom, const std::string& ziel) {
    schreibe(strom, PW_KEY_TARGET_OBJECT, std::pair<std::string, std::string>{"", ziel});
    // The mark holds our process id, so a target set here can be told from one set by another
    // running instance.
    schreibe(strom, std::string(AudioZuordnung::wegMarke),
             std::pair<std::string, std::string>{"", alsText(std::uint64_t(getpid()))});
    bewahreGedaechtnis(strom);
}

// Takes our target and mark back. For a living stream the memory is then written anew, which also
// lets it go to its remembered device; for a stream that is gone only the leftover target.node is
// removed. The default metadata must be bound.
void Kern::loescheZiel(std::uint32_t strom) {
    schreibe(strom, PW_KEY_TARGET_OBJECT, std::nullopt);
    schreibe(strom, std::string(AudioZuordnung::wegMarke), std::nullopt);
    // A stream that is gone leaves nothing behind for the next node of its id.
    if (knoten.count(strom))
        bewahreGedaechtnis(strom);
    else if (standard->werte.count({strom, "target.node"}))
        schreibe(strom, "target.node", std::nullopt);
}

// Writes target.node after our own target, so that the session manager remembers the user's device
// again. If the memory names a node that is now id 51, {"Spa:Id", "51"} is written; if it names
// none, "-1". Without metadata or without the stream it does nothing.
void Kern::bewahreGedaechtnis(std::uint32_t strom) {
    auto kn = knoten.find(strom);
    if (!standard || kn == knoten.end()) return;
    // The key is read off properties only the node's info has (its role):
    // until they come, the memory holds our target for some milliseconds.
    if (!kn->second->mitInfo) {
        // knotenGeaendert takes the stream out of this set and calls again once the info is there.
        gedaechtnisOffen.insert(strom);
        return;
    }
    const auto schluessel = AudioZuordnung::gedaechtnisSchluessel(kn->second->props);
    if (schluessel.empty()) return;
    liesGedaechtnis();
    // "-1" makes the memory forget the key (and the stream follow the
    // default, once it has no target.object); a node it names that is not
    // there now it cannot be told, and forgets too.
    std::string ziel = "-1";
    // An entry without a value means that the key is known to have no target; it ends as "-1" just
    // as a missing entry does.
    if (auto g = gedaechtnis.find(schluessel); g != gedaechtnis.end() && g->second)
        for (auto& [id, n] : knoten)
            if (wert(n->props, PW_KEY_NODE_NAME) == *g->second) {
                ziel = alsText(id);
                break;
            }
    // The memory follows the last change of a target key; a value the key
    // already has would change nothing, so it goes first.
    const std::pair<std::string, std::string> merk{"Spa:Id", ziel};
    // schreibe would skip an equal value, and the server would not pass it on either. Removing the
    // key first makes the write after it a real change.
    if (auto alt = standard->werte.find({strom, "target.node"});
        alt != standard->werte.end() && alt->second == merk)
        schreibe(strom, "target.node", std::nullopt);
    schreibe(strom, "target.node", merk);
}

// Fills the memory from the session manager's saved state, at most once for this Kern; from then
// on fremdesZiel keeps it current.
void Kern::liesGedaechtnis() {
    if (gedaechtnisGelesen) return;
    // Set before anything can fail, so a missing or unreadable file is not tried again for each
    // stream.
    gedaechtnisGelesen = true;
    std::string ordner;
    // A relative XDG_STATE_HOME is ignored and HOME is used. With HOME=/home/u and no other
    // setting the file is /home/u/.local/state/wireplumber/restore-stream.
    if (const char* s = std::getenv("XDG_STATE_HOME"); s && *s == '/')
        ordner = s;
    else if (const char* h = std::getenv("HOME"); h && *h)
        ordner = std::string(h) + "/.local/state";
    else
        return;
    // The session manager's file: read only when it is a plain file of a
    // sane size (a FIFO would block, a link to a device never end).
    const int fd =
        ::open((ordner + "/wireplumber/restore-stream").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    std::string text;
    // 16 << 20 is 16777216 bytes, or 16 MiB.
    constexpr off_t grenze = 16 << 20;
    // The open descriptor is examined and not the path, so the file that is checked is the file
    // that is read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= grenze) {
        text.resize(std::size_t(st.st_size));
        std::size_t gelesen = 0;
        while (gelesen < text.size()) {
            const auto n = ::read(fd, text.data() + gelesen, text.size() - gelesen);
            // At the end of the file or on an error, what has been read so far is kept.
            if (n <= 0) break;
            gelesen += std::size_t(n);
        }
        // The file may have shrunk since its size was taken; without this the text would end in
        // zero bytes.
        text.resize(gelesen);
    }
    ::close(fd);
    // Entries already in the memory win over the file. A target that is a sink of ours is stored
    // as no target, since it was a route's doing and not a choice.
    for (auto& [schluessel, ziel] : AudioZuordnung::gedaechtnisZiele(text))
        if (!gedaechtnis.count(schluessel))
            gedaechtnis[schluessel] =
                AudioZuordnung::istEigenerName(ziel) ? std::nullopt : std::optional<std::string>(ziel);
}

// Someone else wrote a stream's target key: the memory now holds what the
// key resolves to, as the session manager reads it (a serial for
// target.object, an id for target.node).
void Kern::fremdesZiel(std::uint32_t strom, std::string_view schluessel, const char* w) {
    auto kn = knoten.find(strom);
    // Without the node's info its memory key cannot be worked out, so the write is left
    // unrecorded.
    if (kn == knoten.end() || !kn->second->mitInfo) return;
    const auto gschl = AudioZuordnung::gedaechtnisSchluessel(kn->second->props);
    if (gschl.empty()) return;
    liesGedaechtnis();
    // Stays empty when the key was removed, is "-1" or names no node present; the memory then
    // records that this key has no target.
    std::optional<std::string> name;
    if (w && std::string_view(w) != "-1") {
        const bool seriell = schluessel == PW_KEY_TARGET_OBJECT;
        // The two keys count differently. For a node with id 51 and serial 301, target.object must
        // say "301" and target.node "51"; comparing the wrong number could hit another node.
        for (auto& [id, n] : knoten)
            if (seriell ? n->serial != 0 && alsText(n->serial) == w : alsText(id) == w) {
                name = wert(n->props, PW_KEY_NODE_NAME);
                break;
            }
    }
    // Another instance's sinks are no one's choice either.
    if (name && AudioZuordnung::istEigenerName(*name)) return;
    gedaechtnis[gschl] = name;
}

// Drops the whole mirrored graph but leaves registry and core alone and posts no events. Each hook
// is part of the entry that holds it, so it must be unlinked from its proxy before the map frees
// that entry.
void Kern::entferneAlles() {
    for (auto& [id, kn] : knoten) {
        spa_hook_remove(&kn->hook);
        pw_proxy_destroy(kn->proxy);
    }
    knoten.clear();
    for (auto* liste : {&geraete, &clients}) {
        for (auto& [id, o] : *liste) {
            spa_hook_remove(&o->hook);
            pw_proxy_destroy(o->proxy);
        }
        liste->clear();
    }
    for (auto* m : {&standard, &einstellungen}) {
        if (*m) {
            spa_hook_remove(&(*m)->hook);
            pw_proxy_destroy((*m)->proxy);
            m->reset();
        }
    }
    // Links and monitor ports were never bound, so there are no proxies to destroy.
    verbindungen.clear();
    monitore.clear();
    ohneMonitore = false;
}

namespace {

// Metadata listeners carry the Metadaten they belong to.
struct MetaHilfe {
    // Receives each property change of both metadata objects. A null key clears everything of the
    // subject, a null value removes one key, and otherwise the value is stored.
    static int eigenschaft(void* d, std::uint32_t subjekt, const char* schluessel, const char* typ,
                           const char* w) {
        auto* ctx = static_cast<Kern::Metadaten*>(d);
        auto& werte = ctx->werte;
        // Subjects other than 0 are streams. Changes of their two target keys are sorted here into
        // echoes of our own writes and choices made by others.
        if (ctx->istStandard && subjekt != 0 && schluessel &&
            (std::strcmp(schluessel, PW_KEY_TARGET_OBJECT) == 0 ||
             std::strcmp(schluessel, "target.node") == 0)) {
            auto& echos = ctx->k->echos;
            // A noted write is used up by its echo, so if someone else later sets the same value,
            // it counts as theirs.
            if (auto e = echos.find({subjekt, schluessel, w ? w : ""}); e != echos.end())
                echos.erase(e);
            else
                ctx->k->fremdesZiel(subjekt, schluessel, w);
        }
        // Only a value taken back in live metadata means no default any more.
        auto& letzte = ctx->k->letzteStandards;
        const bool standardWert = ctx->istStandard && subjekt == 0;
        if (!schluessel) {
            std::erase_if(werte, [&](auto& e) { return e.first.first == subjekt; });
            if (standardWert) letzte.clear();
        } else if (!w) {
            werte.erase({subjekt, schluessel});
            if (standardWert) letzte.erase(std::string(schluessel));
        } else {
            werte[{subjekt, schluessel}] = {typ ? typ : "", w};
            // The last defaults leave out sinks of ours: while one of them is the default, the
            // device that was there before stays on record.
            if (standardWert && !AudioZuordnung::istEigenerName(AudioZuordnung::nameAusJson(w)))
                letzte[schluessel] = w;
        }
        if (standardWert) {
            // A null key has cleared both defaults at once, so it raises both events.
            if (!schluessel || std::strcmp(schluessel, "default.audio.sink") == 0)
                ctx->k->poste(AudioEreignis::standardAusgang);
            if (!schluessel || std::strcmp(schluessel, "default.audio.source") == 0)
                ctx->k->poste(AudioEreignis::standardEingang);
        }
        // PipeWire publishes its clock rate in the settings metadata, and geraete() works a graph
        // rate into the device list, so the list may have changed.
        if (!ctx->istStandard) ctx->k->poste(AudioEreignis::geraete);
        return 0;
    }
};

// Takes in each object the server announces, sorted by its type. Nodes, devices, clients and two
// metadata objects are bound to hear their changes; for links and ports the announced properties
// are enough.
void registryGlobal(void* d, std::uint32_t id, std::uint32_t, const char* typ, std::uint32_t,
                    const spa_dict* props) {
    auto* k = static_cast<Kern*>(d);
    if (std::strcmp(typ, PW_TYPE_INTERFACE_Node) == 0) {
        auto kn = std::make_unique<Kern::Knoten>();
        kn->k = k;
        kn->id = id;
        kopiere(props, kn->props);
        kn->serial = std::uint64_t(zahl(wert(kn->props, PW_KEY_OBJECT_SERIAL)));
        kn->proxy = static_cast<pw_proxy*>(pw_registry_bind(k->registry, id, typ, PW_VERSION_NODE, 0));
        // Nothing has been entered yet, so a failed bind leaves no half-made node behind.
        if (!kn->proxy) return;
        // The listener keeps a pointer to this table, so it must outlive the call; one static
        // table serves all nodes.
        static const pw_node_events ereignisse = [] {
            pw_node_events e{};
            e.version = PW_VERSION_NODE_EVENTS;
            e.info = knotenInfo;
            e.param = knotenParam;
            return e;
        }();
        // The listener gets the bare address of the node and of its hook. Moving the unique_ptr
        // into the map later does not move the object, so both stay valid.
        pw_node_add_listener(reinterpret_cast<pw_node*>(kn->proxy), &kn->hook, &ereignisse, kn.get());
        // Volume and mute are wanted for devices only; a stream's class begins with "Stream/" and
        // is passed over. Subscribing brings the present value as well as later changes.
        if (wert(kn->props, PW_KEY_MEDIA_CLASS).starts_with("Audio/")) {
            std::uint32_t ids[] = {SPA_PARAM_Props};
            pw_node_subscribe_params(reinterpret_cast<pw_node*>(kn->proxy), ids, 1);
        }
        auto* roh = kn.get();
        // The node has to be in the map before knotenGeaendert runs, because the calls made from
        // there look it up by id.
        k->knoten[id] = std::move(kn);
        k->knotenGeaendert(*roh, false);
        // Wakes a thread that waits on the loop for the graph to change; false means that the loop
        // does not wait for that thread to accept.
        pw_thread_loop_signal(k->loop, false);
    } else if (std::strcmp(typ, PW_TYPE_INTERFACE_Device) == 0 ||
               std::strcmp(typ, PW_TYPE_INTERFACE_Client) == 0) {
        // Devices and clients share one record type and differ only in interface version, events
        // and the map they go into.
        const bool geraet = std::strcmp(typ, PW_TYPE_INTERFACE_Device) == 0;
        auto o = std::make_unique<Kern::Objekt>();
        o->k = k;
        o->id = id;
        kopiere(props, o->props);
        o->proxy = static_cast<pw_proxy*>(
            pw_registry_bind(k->registry, id, typ, geraet ? PW_VERSION_DEVICE : PW_VERSION_CLIENT, 0));
        if (!o->proxy) return;
        if (geraet) {
            static const pw_device_events ereignisse = [] {
                pw_device_events e{};
                e.version = PW_VERSION_DEVICE_EVENTS;
                e.info = objektInfoGeraet;
                e.param = geraetParam;
                return e;
            }();
            pw_device_add_listener(reinterpret_cast<pw_device*>(o->proxy), &o->hook, &ereignisse, o.get());
            // The active routes reported through this subscription reach geraetParam.
            std::uint32_t ids[] = {SPA_PARAM_Route};
            pw_device_subscribe_params(reinterpret_cast<pw_device*>(o->proxy), ids, 1);
            k->geraete[id] = std::move(o);
        } else {
            static const pw_client_events ereignisse = [] {
                pw_client_events e{};
                e.version = PW_VERSION_CLIENT_EVENTS;
                e.info = objektInfoClient;
                return e;
            }();
            pw_client_add_listener(reinterpret_cast<pw_client*>(o->proxy), &o->hook, &ereignisse, o.get());
            k->clients[id] = std::move(o);
        }
    } else if (std::strcmp(typ, PW_TYPE_INTERFACE_Link) == 0) {
        Eigenschaften p;
        kopiere(props, p);
        // Stored as output node, then input node: a stream 40 playing to sink 51 gives {40, 51}.
        // The entry has to be made first, since kappeFalscheVerbindung is given nothing but the
        // id.
        k->verbindungen[id] = {std::uint32_t(zahl(wert(p, PW_KEY_LINK_OUTPUT_NODE))),
                               std::uint32_t(zahl(wert(p, PW_KEY_LINK_INPUT_NODE)))};
        k->kappeFalscheVerbindung(id);
        k->oeffneTore();
        k->poste(AudioEreignis::prozesse);
        pw_thread_loop_signal(k->loop, false);
    } else if (std::strcmp(typ, PW_TYPE_INTERFACE_Port) == 0) {
        Eigenschaften p;
        kopiere(props, p);
        // Only monitor ports are kept, each with the node it belongs to; other ports are ignored.
        if (wert(p, PW_KEY_PORT_MONITOR) == "true") {
            k->monitore[id] = std::uint32_t(zahl(wert(p, PW_KEY_NODE_ID)));
            pw_thread_loop_signal(k->loop, false);
        }
    } else if (std::strcmp(typ, PW_TYPE_INTERFACE_Metadata) == 0) {
        Eigenschaften p;
        kopiere(props, p);
        const auto name = wert(p, PW_KEY_METADATA_NAME);
        // Metadata objects under other names are passed over without being bound.
        auto* ziel = name == "default" ? &k->standard : name == "settings" ? &k->einstellungen : nullptr;
        if (!ziel) return;
        if (*ziel) {
            // A restarted session manager replaces the metadata object.
            spa_hook_remove(&(*ziel)->hook);
            pw_proxy_destroy((*ziel)->proxy);
        }
        auto m = std::make_unique<Kern::Metadaten>();
        m->k = k;
        m->istStandard = name == "default";
        m->id = id;
        m->proxy = static_cast<pw_proxy*>(pw_registry_bind(k->registry, id, typ, PW_VERSION_METADATA, 0));
        if (!m->proxy) return;
        static const pw_metadata_events ereignisse = [] {
            pw_metadata_events e{};
            e.version = PW_VERSION_METADATA_EVENTS;
            e.property = &MetaHilfe::eigenschaft;
            return e;
        }();
        pw_metadata_add_listener(reinterpret_cast<pw_metadata*>(m->proxy), &m->hook, &ereignisse, m.get());
        // Read out now because m is empty after the move, and standardNeu may run only once the
        // new object is in its place.
        const bool standard = m->istStandard;
        // A new session manager echoes nothing of what its predecessor was sent.
        if (standard) k->echos.clear();
        *ziel = std::move(m);
        if (standard) k->standardNeu();
        k->poste(AudioEreignis::standardAusgang);
        k->poste(AudioEreignis::standardEingang);
    }
}

// A removal carries nothing but the id, so the maps are searched one after another. An id belongs
// to one object at a time, and the first hit ends the search.
void registryGlobalWeg(void* d, std::uint32_t id) {
    auto* k = static_cast<Kern*>(d);
    if (auto it = k->knoten.find(id); it != k->knoten.end()) {
        // The node leaves the map before knotenGeaendert, so that code which looks it up finds the
        // stream gone, yet the object itself lives on until its hook and proxy are released.
        auto kn = std::move(it->second);
        k->knoten.erase(it);
        k->knotenGeaendert(*kn, true);
        spa_hook_remove(&kn->hook);
        pw_proxy_destroy(kn->proxy);
    } else if (auto it = k->geraete.find(id); it != k->geraete.end()) {
        spa_hook_remove(&it->second->hook);
        pw_proxy_destroy(it->second->proxy);
        k->geraete.erase(it);
        k->poste(AudioEreignis::geraete);
    } else if (auto it = k->clients.find(id); it != k->clients.end()) {
        spa_hook_remove(&it->second->hook);
        pw_proxy_destroy(it->second->proxy);
        k->clients.erase(it);
        k->poste(AudioEreignis::prozesse);
    } else if (k->verbindungen.erase(id)) {
        k->poste(AudioEreignis::prozesse);
    } else if (k->monitore.erase(id)) {
        // A monitor port went with its sink.
    } else {
        for (auto* m : {&k->standard, &k->einstellungen}) {
            // The id must match: if the metadata object 34 was already replaced by 60, the late
            // removal of 34 must not take the new one with it.
            if (*m && (*m)->id == id) {
                spa_hook_remove(&(*m)->hook);
                pw_proxy_destroy((*m)->proxy);
                m->reset();
                k->poste(AudioEreignis::standardAusgang);
                k->poste(AudioEreignis::standardEingang);
            }
        }
    }
    // One signal covers every kind of removal, so a thread waiting for something to vanish looks
    // again.
    pw_thread_loop_signal(k->loop, false);
}

} // namespace

// Static for the same reason as the tables above: the registry listener keeps the pointer for as
// long as it is attached.
const pw_registry_events Kern::registryEreignisse = [] {
    pw_registry_events e{};
    e.version = PW_VERSION_REGISTRY_EVENTS;
    e.global = registryGlobal;
    e.global_remove = registryGlobalWeg;
    return e;
}();
