// The connection to the server: connect, notice a break, connect again, and
// what a new session manager or a leftover of an earlier run asks for.

#include "plattform/audio/PipeWireAbbruch.h"
#include "plattform/audio/PipeWireWeg.h"

namespace {

void coreFertig(void* d, std::uint32_t id, int seq) {
    auto* k = static_cast<Kern*>(d);
    if (id == PW_ID_CORE && seq == k->syncSeq) {
        k->syncFertig = true;
        pw_thread_loop_signal(k->loop, false);
    }
}

void coreFehler(void* d, std::uint32_t id, int, int res, const char* meldung) {
    auto* k = static_cast<Kern*>(d);
    if (id == PW_ID_CORE && pwVerbindungWeg(res, meldung)) k->verbindungVerloren();
}

} // namespace

void Kern::verbindungVerloren() {
    if (verbunden) ++abbrueche;
    verbunden = false;
    poste(AudioEreignis::verbindung);
    // Not from inside the core's own event: the timer tears down and connects anew.
    versuche = 0;
    planeNeuverbindung();
    pw_thread_loop_signal(loop, false);
}

void Kern::speicherAusDemTritt(void* d, pw_core* c) {
    auto* k = static_cast<Kern*>(d);
    k->speicherVerdorben.store(c);
    if (k->speicherWeckruf) pw_loop_signal_event(pw_thread_loop_get_loop(k->loop), k->speicherWeckruf);
}

void Kern::beiSpeicherWeckruf(void* d, std::uint64_t) {
    auto* k = static_cast<Kern*>(d);
    // Only the core it was said of: a later one is fine.
    if (k->speicherVerdorben.exchange(nullptr) == k->core && k->core && k->verbunden) k->verbindungVerloren();
}

bool Kern::verbinde() {
    core = pw_context_connect(context, pw_properties_new(PW_KEY_APP_NAME, "Kalvero", nullptr), 0);
    if (!core) return false;
    verbunden = true;
    PwSpeicherWacht::beobachte(core, &Kern::speicherAusDemTritt, this);
    static const pw_core_events coreEreignisse = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.done = coreFertig;
        e.error = coreFehler;
        return e;
    }();
    pw_core_add_listener(core, &coreHook, &coreEreignisse, this);
    registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(registry, &registryHook, &registryEreignisse, this);
    if (haeltZurueck()) baueWarteraum();
    return true;
}

void Kern::trenne() {
    // Every route, also one whose start waits right now: no stream may outlive the core.
    for (auto* w : std::vector<PwWeg*>(wege.begin(), wege.end()))
        w->verlieren();
    // The server has dropped the target keys with the connection.
    wartend.clear();
    vorgabeGesehen.clear();
    entferneWarteraum();
    entferneAlles();
    if (registry) {
        spa_hook_remove(&registryHook);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        registry = nullptr;
    }
    if (core) {
        PwSpeicherWacht::vergiss(core);
        spa_hook_remove(&coreHook);
        // Takes the proxies of its objects along.
        eigeneSenken.clear();
        pw_core_disconnect(core);
        core = nullptr;
    }
    verbunden = false;
}

void Kern::planeNeuverbindung() {
    if (!wiederholer) return;
    // 0.1 s, doubling up to 3 s: a restarted server is back within a second or two.
    const std::int64_t ms = std::min<std::int64_t>(100ll << std::min(versuche, 5), 3000);
    timespec wert{ms / 1000, (ms % 1000) * 1000000};
    pw_loop_update_timer(pw_thread_loop_get_loop(loop), wiederholer, &wert, nullptr, false);
}

void Kern::beiNeuverbindung(void* d, std::uint64_t) {
    auto* k = static_cast<Kern*>(d);
    if (k->verbunden) return;
    k->trenne();
    ++k->versuche;
    if (!k->verbinde()) {
        k->planeNeuverbindung();
        return;
    }
    k->versuche = 0;
    k->poste(AudioEreignis::verbindung);
    k->poste(AudioEreignis::geraete);
    k->poste(AudioEreignis::prozesse);
    pw_thread_loop_signal(k->loop, false);
}

void Kern::fegeVerwaiste() {
    if (!standard) return;
    std::map<std::uint32_t, std::pair<std::string, std::string>> ziele; // subject -> target, mark
    for (auto& [schluessel, w] : standard->werte) {
        if (schluessel.second == PW_KEY_TARGET_OBJECT) ziele[schluessel.first].first = w.second;
        if (schluessel.second == AudioZuordnung::wegMarke) ziele[schluessel.first].second = w.second;
    }
    auto knotenDa = [this](std::string_view name) {
        return std::any_of(knoten.begin(), knoten.end(),
                           [&](auto& e) { return wert(e.second->props, PW_KEY_NODE_NAME) == name; });
    };
    auto prozessLebt = [](std::int64_t pid) {
        return pid == std::int64_t(getpid()) || ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
    };
    for (auto& [subjekt, z] : ziele)
        if (AudioZuordnung::zielVerwaist(z.first, z.second, knotenDa, prozessLebt)) loescheZiel(subjekt);
}

// A new session manager brought its own, empty metadata: every running route
// sends its streams again, and those with a sink of their own are rebuilt.
void Kern::standardNeu() {
    ohneMonitore = false;
    // Its predecessor's waiting room is a sink it would never take in hand.
    if (warteraum) {
        entferneWarteraum();
        baueWarteraum();
    }
    if (laufendeWege.empty()) return;
    for (auto* w : std::vector<PwWeg*>(laufendeWege.begin(), laufendeWege.end()))
        w->neuerVerwalter();
    poste(AudioEreignis::prozesse);
    poste(AudioEreignis::geraete);
}
