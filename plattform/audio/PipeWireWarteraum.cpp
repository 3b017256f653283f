// New streams of programs with a setting: the waiting room, and where a
// stream goes when it is let go.

#include "plattform/audio/PipeWireKern.h"

void Kern::baueWarteraum() {
    warteraumName = std::string(AudioZuordnung::wegPraefix) + "Warteraum " + alsText(std::uint64_t(getpid()));
    auto* p = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CLASS, "Audio/Sink", PW_KEY_NODE_NAME, warteraumName.c_str(),
        PW_KEY_NODE_DESCRIPTION, warteraumName.c_str(), PW_KEY_NODE_VIRTUAL, "true", PW_KEY_PRIORITY_SESSION,
        "0", PW_KEY_APP_NAME, "Kalvero", SPA_KEY_AUDIO_POSITION, "[ FL FR ]", nullptr);
    pw_properties_set(p, std::string(AudioZuordnung::wegMarke).c_str(), "1");
    warteraum = pw_stream_new(core, warteraumName.c_str(), p);
    if (!warteraum) {
        warteraumName.clear();
        return;
    }
    static const pw_stream_events ereignisse = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        // An inactive driver: what is linked to it is never started, so it
        // stands still, and starts afresh on the route it is moved to. (A
        // driver that runs but never triggers a cycle would leave its
        // followers half way through one, and stall the route that takes them.)
        e.state_changed = [](void* d, pw_stream_state, pw_stream_state neu, const char*) {
            auto* k = static_cast<Kern*>(d);
            if (neu == PW_STREAM_STATE_PAUSED || neu == PW_STREAM_STATE_STREAMING)
                if (k->warteraum && pw_stream_is_driving(k->warteraum))
                    pw_stream_set_active(k->warteraum, false);
        };
        return e;
    }();
    pw_stream_add_listener(warteraum, &warteraumHook, &ereignisse, this);
    std::uint8_t speicher[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(speicher, sizeof speicher);
    const spa_pod* params[1] = {stereoFormat(b, 48000)};
    if (pw_stream_connect(
            warteraum, PW_DIRECTION_INPUT, PW_ID_ANY,
            pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_DRIVER),
            params, 1) < 0)
        entferneWarteraum();
}

void Kern::entferneWarteraum() {
    for (auto& [strom, w] : std::map<std::uint32_t, Wartend>(wartend))
        lasseGehen(strom);
    wartend.clear();
    if (warteraum) {
        spa_hook_remove(&warteraumHook);
        pw_stream_destroy(warteraum);
        warteraum = nullptr;
    }
    warteraumName.clear();
}

// A new playback stream: held in the waiting room or sent to its device when
// the rules say so. Only streams nobody has sent anywhere yet; one the session
// manager was quicker to link is taken from there at once.
void Kern::vorgabeAnwenden(const Knoten& kn) {
    if (!standard || vorgabeGesehen.count(kn.id) || !AudioZuordnung::istWiedergabe(kn.props)) return;
    if (standard->werte.count({kn.id, PW_KEY_TARGET_OBJECT})) {
        vorgabeGesehen.insert(kn.id);
        return;
    }
    // Judged on the node's own properties: a Pulse client's stream names its
    // program there, while its connection may still carry the Pulse server's.
    if (!kn.mitInfo) return;
    const auto id = AudioZuordnung::programmId(kn.props, clientVon(kn));
    if (id.empty()) return;
    vorgabeGesehen.insert(kn.id);
    if (objektVon(kn) == std::uint32_t(getpid()) || wert(kn.props, "node.dont-reconnect") == "true") return;
    if (auto z = vorgabe.ziele.find(id); z != vorgabe.ziele.end()) {
        const auto* g = geraetKnoten(z->second);
        if (g && hatAusgang(*g)) setzeZiel(kn.id, z->second);
        return;
    }
    const bool warten = vorgabe.warten.count(id) || (vorgabe.alleWarten && !vorgabe.ausser.count(id));
    if (!warten || !warteraum || warteraumName.empty()) return;
    setzeZiel(kn.id, warteraumZiel());
    wartend[kn.id] = {monotonNs(), false};
    // Cutting only asks the server; the link leaves the map with its removal.
    for (auto& [id, v] : verbindungen)
        if (v.aus == kn.id) kappeFalscheVerbindung(id);
    if (warteWaechter) {
        timespec wert{0, 250'000'000};
        pw_loop_update_timer(pw_thread_loop_get_loop(loop), warteWaechter, &wert, &wert, false);
    }
}

// A waiting stream goes where it would have gone: its own target, or the default.
void Kern::lasseGehen(std::uint32_t strom) {
    wartend.erase(strom);
    if (knoten.count(strom) && zumWarteraum(strom)) loescheZiel(strom);
}

bool Kern::zumWarteraum(std::uint32_t strom) const {
    if (!standard || !warteraum) return false;
    auto it = standard->werte.find({strom, PW_KEY_TARGET_OBJECT});
    return it != standard->werte.end() &&
           (it->second.second == warteraumName || it->second.second == warteraumZiel());
}

// The session manager may link a new stream to the default output before it
// reads the target we gave it, and on a busy machine that link plays for a
// cycle or more until it moves the stream: the program heard unprocessed at
// full level. A link it made from a stream sent to the waiting room to
// anywhere else is cut at once; the session manager then links the stream
// where its target says.
void Kern::kappeFalscheVerbindung(std::uint32_t verbindung) {
    auto v = verbindungen.find(verbindung);
    if (v == verbindungen.end() || !wartend.count(v->second.aus) || !zumWarteraum(v->second.aus)) return;
    if (v->second.ein == pw_stream_get_node_id(warteraum) || !registry) return;
    pw_registry_destroy(registry, verbindung);
}

void Kern::beiWarteWaechter(void* d, std::uint64_t) {
    auto* k = static_cast<Kern*>(d);
    const auto jetzt = monotonNs();
    for (auto& [strom, w] : std::map<std::uint32_t, Wartend>(k->wartend))
        if (jetzt - w.seitNs >= warteGrenzeNs) k->lasseGehen(strom);
    if (k->wartend.empty()) {
        timespec aus{0, 0};
        pw_loop_update_timer(pw_thread_loop_get_loop(k->loop), k->warteWaechter, &aus, nullptr, false);
    }
}

void PipeWireAudioSystem::setzeStromVorgabe(StromVorgabe vorgabe) {
    if (!k_->loop) return;
    Sperre s(k_->loop);
    k_->vorgabe = std::move(vorgabe);
    // The waiting room is there only while some program's streams may wait.
    if (k_->haeltZurueck() && !k_->warteraum && k_->verbunden && k_->core)
        k_->baueWarteraum();
    else if (!k_->haeltZurueck() && k_->warteraum)
        k_->entferneWarteraum();
}

void PipeWireAudioSystem::wartendeFreigeben() {
    if (!k_->loop) return;
    Sperre s(k_->loop);
    for (auto& [strom, w] : std::map<std::uint32_t, Kern::Wartend>(k_->wartend))
        if (w.gemeldet) k_->lasseGehen(strom);
}
