#include "plattform/audio/PipeWireAudioSystem.h"

#include "plattform/audio/AudioZuordnung.h"

#include <QMetaObject>
#include <QObject>

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/latency-utils.h>
#include <spa/param/props.h>
#include <spa/param/route.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>
#include <spa/utils/result.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

using AudioZuordnung::Eigenschaften;

namespace {

constexpr std::uint32_t maxN = AudioBlock::maxFrames;
constexpr int wartezeitMs = 5000;
// Links one input port of a device takes at most (PipeWire 0.3's audio
// mixer has this many inputs); a further stream linked there fails.
constexpr int mischEingaenge = 128;

void kopiere(const spa_dict* dict, Eigenschaften& ziel) {
    if (!dict) return;
    const spa_dict_item* item;
    spa_dict_for_each(item, dict) {
        if (item->key && item->value) ziel[item->key] = item->value;
    }
}

std::string wert(const Eigenschaften& e, std::string_view k) {
    auto it = e.find(k);
    return it == e.end() ? std::string() : it->second;
}

std::int64_t zahl(const std::string& text) {
    std::int64_t z = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), z);
    return ec == std::errc() ? z : 0;
}

std::string alsText(std::uint64_t z) {
    char puffer[24];
    auto [p, ec] = std::to_chars(puffer, puffer + sizeof puffer, z);
    return std::string(puffer, p);
}

// The format every node of ours takes: planar float stereo.
const spa_pod* stereoFormat(spa_pod_builder& b, std::uint32_t rate) {
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32P;
    info.rate = rate;
    info.channels = 2;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    return spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info);
}

class Sperre {
public:
    explicit Sperre(pw_thread_loop* l) : l_(l) { pw_thread_loop_lock(l_); }
    ~Sperre() { pw_thread_loop_unlock(l_); }
    Sperre(const Sperre&) = delete;
    Sperre& operator=(const Sperre&) = delete;

private:
    pw_thread_loop* l_;
};

} // namespace

class PwWeg;

struct PipeWireAudioSystem::Kern {
    struct Knoten {
        Kern* k = nullptr;
        std::uint32_t id = 0;
        std::uint64_t serial = 0;
        Eigenschaften props;
        pw_proxy* proxy = nullptr;
        spa_hook hook{};
        pw_node_state zustand = PW_NODE_STATE_CREATING;
        std::vector<float> laut; // linear
        bool stumm = false;
        bool hatLaut = false;
        bool hatStumm = false;
        // The node's own info has come (the registry announces only some of
        // its properties: not the target a stream asked for, for one).
        bool mitInfo = false;
    };
    struct Objekt {
        Kern* k = nullptr;
        std::uint32_t id = 0;
        Eigenschaften props;
        pw_proxy* proxy = nullptr;
        spa_hook hook{};
        // Active routes of a sound card: card.profile.device to route index.
        std::map<std::int32_t, std::int32_t> routen;
    };
    struct Verbindung {
        std::uint32_t aus = 0, ein = 0;
    };
    struct Metadaten {
        Kern* k = nullptr;
        bool istStandard = false;
        pw_proxy* proxy = nullptr;
        spa_hook hook{};
        std::uint32_t id = 0;
        std::map<std::pair<std::uint32_t, std::string>, std::pair<std::string, std::string>> werte;
    };

    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    spa_hook coreHook{}, registryHook{};
    bool verbunden = false;
    std::uint64_t abbrueche = 0;
    // Retries after the connection broke, with a growing pause.
    spa_source* wiederholer = nullptr;
    int versuche = 0;
    int syncSeq = -1;
    bool syncFertig = false;

    std::map<std::uint32_t, std::unique_ptr<Knoten>> knoten;
    std::map<std::uint32_t, std::unique_ptr<Objekt>> geraete, clients;
    std::map<std::uint32_t, Verbindung> verbindungen;
    // Monitor ports (port id to node id): the session manager gives a sink
    // these while it takes the sink in hand.
    std::map<std::uint32_t, std::uint32_t> monitore;
    // No route of this connection got them in time: do not wait for them again.
    bool ohneMonitore = false;
    std::unique_ptr<Metadaten> standard, einstellungen;
    // The defaults last announced that name a device (key to JSON value). A
    // restarted session manager brings empty metadata and may take many
    // seconds to fill it in while it waits for the cards; meanwhile it may
    // even name a sink of our routes, the only one it has at hand. The
    // devices the user had have not changed meanwhile.
    std::map<std::string, std::string, std::less<>> letzteStandards;
    std::set<PwWeg*> wege;         // every route made, running or not
    std::set<PwWeg*> laufendeWege; // routes that take streams now

    // New streams of programs with a setting are sent, the moment they
    // appear, to the waiting room: a sink of ours that is its own driver and
    // never runs, so a stream linked to it is not scheduled and loses nothing.
    // Its route then takes it over from there; the session manager never
    // links it to the default output in between.
    AudioSystem::StromVorgabe vorgabe;
    pw_stream* warteraum = nullptr;
    spa_hook warteraumHook{};
    std::string warteraumName;
    struct Wartend {
        std::int64_t seitNs = 0;
        bool gemeldet = false; // prozesse() has reported it since it waits
    };
    std::map<std::uint32_t, Wartend> wartend;
    // Streams the rules above have been asked about (once each).
    std::set<std::uint32_t> vorgabeGesehen;
    spa_source* warteWaechter = nullptr;
    // Streams wait at most this long when nobody lets them go.
    static constexpr std::int64_t warteGrenzeNs = 3'000'000'000;

    // Events to the main thread, one pending call per kind at a time.
    std::unique_ptr<QObject> bote;
    std::array<std::atomic<bool>, 5> anstehend{};
    Beobachter beobachter; // main thread only

    void poste(AudioEreignis e) {
        auto& flag = anstehend[std::size_t(e)];
        if (flag.exchange(true) || !bote) return;
        QMetaObject::invokeMethod(
            bote.get(),
            [this, e] {
                anstehend[std::size_t(e)] = false;
                if (beobachter) beobachter(e);
            },
            Qt::QueuedConnection);
    }

    // --- lookups (loop lock held)
    const Knoten* geraetKnoten(const std::string& uid) const {
        for (auto& [id, kn] : knoten)
            if (AudioZuordnung::istGeraet(kn->props) && wert(kn->props, "node.name") == uid) return kn.get();
        return nullptr;
    }
    Knoten* geraetKnoten(const std::string& uid) {
        return const_cast<Knoten*>(static_cast<const Kern*>(this)->geraetKnoten(uid));
    }
    // The device nodes as the shared device rules see them, with their cards.
    std::vector<AudioZuordnung::GeraeteKnoten> geraeteKnoten() const {
        std::vector<AudioZuordnung::GeraeteKnoten> liste;
        for (auto& [id, kn] : knoten) {
            if (!AudioZuordnung::istGeraet(kn->props)) continue;
            auto gIt = geraete.find(std::uint32_t(zahl(wert(kn->props, PW_KEY_DEVICE_ID))));
            liste.push_back({id, &kn->props, gIt == geraete.end() ? nullptr : &gIt->second->props,
                             kn->hatLaut ? std::uint32_t(kn->laut.size()) : 0});
        }
        return liste;
    }
    // The node of one side of a device: a headset's UID names its output node,
    // and its input side is the microphone node of the same card.
    const Knoten* geraetKnoten(const std::string& uid, AudioRichtung richtung) const {
        auto it = knoten.find(AudioZuordnung::seitenKnoten(geraeteKnoten(), uid, richtung));
        return it == knoten.end() ? nullptr : it->second.get();
    }
    Knoten* geraetKnoten(const std::string& uid, AudioRichtung richtung) {
        return const_cast<Knoten*>(static_cast<const Kern*>(this)->geraetKnoten(uid, richtung));
    }
    static bool hatAusgang(const Knoten& kn) { return AudioZuordnung::hatAusgang(kn.props); }
    // How a target key names one of our own sinks: by its serial. WirePlumber
    // 0.4 resolves a serial with one lookup, a name by reading the properties
    // of every node in the graph, for every stream in every scan of it; with
    // a hundred routes that alone kept it busy for most of a second per scan.
    // (Devices stay named: a serial would be remembered as the program's own
    // choice of device; our sinks' names are gone with this process.)
    std::string zielWert(std::uint32_t id, const std::string& name) const {
        auto it = knoten.find(id);
        return it != knoten.end() && it->second->serial ? alsText(it->second->serial) : name;
    }
    std::string warteraumZiel() const {
        return warteraum ? zielWert(pw_stream_get_node_id(warteraum), warteraumName) : warteraumName;
    }
    static bool hatEingang(const Knoten& kn) { return AudioZuordnung::hatEingang(kn.props); }
    const Eigenschaften& clientVon(const Knoten& kn) const {
        static const Eigenschaften leer;
        auto it = clients.find(std::uint32_t(zahl(wert(kn.props, "client.id"))));
        return it == clients.end() ? leer : it->second->props;
    }
    std::uint32_t objektVon(const Knoten& kn) const {
        auto pid = zahl(wert(kn.props, "application.process.id"));
        if (pid <= 0) pid = zahl(wert(clientVon(kn), "application.process.id"));
        if (pid > 0 && pid < 0x40000000) return std::uint32_t(pid);
        auto client = zahl(wert(kn.props, "client.id"));
        return 0x80000000u | std::uint32_t(client > 0 ? client : kn.id);
    }
    std::string standardName(const char* schluessel) const {
        std::optional<std::string> name;
        if (standard)
            if (auto it = standard->werte.find({0, schluessel}); it != standard->werte.end())
                name = AudioZuordnung::nameAusJson(it->second.second);
        if (!name || AudioZuordnung::istEigenerName(*name)) {
            auto it = letzteStandards.find(schluessel);
            name = it == letzteStandards.end() ? std::string() : AudioZuordnung::nameAusJson(it->second);
        }
        // The Pulse server's stand-in: there is no output to name.
        return AudioZuordnung::istPlatzhalter(*name) ? std::string() : *name;
    }
    double graphRate() const {
        if (einstellungen) {
            for (const char* s : {"clock.force-rate", "clock.rate"}) {
                auto it = einstellungen->werte.find({0, s});
                if (it != einstellungen->werte.end() && zahl(it->second.second) > 0)
                    return double(zahl(it->second.second));
            }
        }
        return 48000;
    }

    // --- waiting (loop lock held, not in the loop thread)
    template <class F> bool warteBis(F bedingung, int ms = wartezeitMs) {
        timespec ende{};
        pw_thread_loop_get_time(loop, &ende, std::int64_t(ms) * SPA_NSEC_PER_MSEC);
        while (!bedingung()) {
            if (pw_thread_loop_timed_wait_full(loop, &ende) != 0) return bedingung();
        }
        return true;
    }
    bool sync(int ms) {
        if (!core || !verbunden) return false;
        syncFertig = false;
        syncSeq = pw_core_sync(core, PW_ID_CORE, syncSeq);
        return warteBis([this] { return syncFertig || !verbunden; }, ms) && verbunden;
    }

    void knotenGeaendert(Knoten& kn, bool entfernt);
    void entferneAlles();

    // --- the waiting room (loop lock held)
    bool haeltZurueck() const { return !vorgabe.warten.empty() || vorgabe.alleWarten; }
    void baueWarteraum();
    void entferneWarteraum();
    void vorgabeAnwenden(const Knoten& kn);
    void lasseGehen(std::uint32_t strom);
    // A stream's target as this process writes it: the key and our mark,
    // known here at once, before the server echoes them.
    void setzeZiel(std::uint32_t strom, const std::string& ziel);
    void loescheZiel(std::uint32_t strom);
    // One key of a stream in the default metadata as this process writes it
    // (none: taken away), known here at once; its echo is expected.
    void schreibe(std::uint32_t strom, const std::string& schluessel,
                  const std::optional<std::pair<std::string, std::string>>& w);

    // WirePlumber remembers every write to a stream's target keys, under a
    // key many streams share (AudioZuordnung::gedaechtnisSchluessel), and
    // sends every later stream with that key to the same node: one routed
    // Music stream would capture every Music stream that starts after it,
    // and our sink's name would outlive us. So every write of ours ends with
    // target.node naming what the memory held for that key before (the
    // session manager takes target.object first, so where the stream goes
    // stays ours to say). What the memory holds for a key as the user left it:
    // a node name, none to follow the default. Read from the state file once,
    // then followed through every write that is not ours.
    std::map<std::string, std::optional<std::string>, std::less<>> gedaechtnis;
    bool gedaechtnisGelesen = false;
    std::set<std::uint32_t> gedaechtnisOffen; // written before the stream's info came
    // Our writes whose echo has not come back yet: an echo is no one else's choice.
    std::multiset<std::tuple<std::uint32_t, std::string, std::string>> echos;
    void liesGedaechtnis();
    void bewahreGedaechtnis(std::uint32_t strom);
    void fremdesZiel(std::uint32_t strom, std::string_view schluessel, const char* w);

    // Whether this process wrote the stream's target keys.
    bool zielVonUns(std::uint32_t strom) const {
        if (!standard) return false;
        const auto m = standard->werte.find({strom, std::string(AudioZuordnung::wegMarke)});
        return m != standard->werte.end() && m->second.second == alsText(std::uint64_t(getpid()));
    }
    static void beiWarteWaechter(void* d, std::uint64_t);

    // --- the connection (loop lock held)
    bool verbinde();
    void trenne();
    void planeNeuverbindung();
    static void beiNeuverbindung(void* d, std::uint64_t);
    void fegeVerwaiste();
    void standardNeu();
};

// --- one route -------------------------------------------------------------

class PwWeg final : public AudioWeg {
public:
    PwWeg(PipeWireAudioSystem::Kern* k, WegAuftrag auftrag) : k_(k), auftrag_(std::move(auftrag)) {
        ziele_.push_back(auftrag_.ausgabeUID);
        for (auto& u : AudioZuordnung::zusatzOhneDoppelte(auftrag_.ausgabeUID, auftrag_.zusatzUIDs))
            ziele_.push_back(u);
        ergebnis_.assign(2 * std::size_t(grenze), 0.0f);
        stille_.assign(grenze, 0.0f);
        static std::atomic<std::uint32_t> zaehler{0};
        nummer_ = ++zaehler;
        if (!k_) return;
        Sperre s(k_->loop);
        k_->wege.insert(this);
    }

    ~PwWeg() override {
        stop();
        if (k_) {
            Sperre s(k_->loop);
            k_->wege.erase(this);
        }
    }

    void vorbereiten() override;
    std::optional<AudioFehler> start() override;
    void stop() override;
    void setzeProzesse(std::vector<std::uint32_t> prozesse) override {
        if (!k_) return;
        Sperre s(k_->loop);
        auftrag_.prozesse = std::move(prozesse);
        if (!laeuft_) return;
        for (auto& [id, kn] : k_->knoten)
            pruefeStrom(*kn);
    }
    bool laeuft() const override { return laeuft_.load(); }
    std::uint64_t bloecke() const override { return bloecke_.load(std::memory_order_relaxed); }
    bool empfaengt() const override {
        if (!k_ || auftrag_.nurVerschieben) return true;
        Sperre s(k_->loop);
        for (auto& [strom, vorher] : verschoben_) {
            auto kn = k_->knoten.find(strom);
            if (kn == k_->knoten.end() || kn->second->zustand != PW_NODE_STATE_RUNNING) continue;
            if (std::none_of(k_->verbindungen.begin(), k_->verbindungen.end(), [&](const auto& v) {
                    return v.second.aus == strom && v.second.ein == knotenId_;
                }))
                return false;
        }
        return true;
    }

    // The system goes away first: drop everything without touching it again.
    void abkoppeln() {
        abbauen();
        laeuft_ = false;
        k_ = nullptr;
    }
    // The connection broke: the server has dropped our nodes and the target
    // keys with them; let go of the streams without writing anything (loop lock held).
    void verlieren() {
        verschoben_.clear();
        abbauen();
        laeuft_ = false;
    }
    // A new session manager brought empty metadata: send the streams again.
    void neuVerschieben() {
        verschoben_.clear();
        for (auto& [id, kn] : k_->knoten)
            pruefeStrom(*kn);
    }
    // A new session manager does not take a sink in hand that its predecessor
    // had (WirePlumber 0.4 waits for its ports forever and meanwhile links
    // nothing in the whole session). A route that only moves streams just
    // sends them again; one with its own sink keeps them there, so they never
    // fall back to the default output, and counts as stopped, so the
    // controller builds its successor, which takes them over (loop lock held).
    void neuerVerwalter() {
        neuVerschieben();
        if (auftrag_.nurVerschieben) return;
        laeuft_ = false;
        k_->laufendeWege.erase(this);
    }

    // A stream of one of our processes appeared or changed (loop lock held).
    void pruefeStrom(const PipeWireAudioSystem::Kern::Knoten& kn) {
        if (!AudioZuordnung::istWiedergabe(kn.props) || verschoben_.count(kn.id)) return;
        const auto objekt = k_->objektVon(kn);
        if (std::find(auftrag_.prozesse.begin(), auftrag_.prozesse.end(), objekt) == auftrag_.prozesse.end())
            return;
        if (wert(kn.props, "node.dont-reconnect") == "true") return;
        verschiebe(kn.id);
    }
    // A node went (loop lock held): one of our processes' streams, or one of
    // ours that nobody asked to go.
    void knotenWeg(std::uint32_t id) {
        verschoben_.erase(id);
        const bool hauptAusgabe = !ausgaben_.empty() && ausgaben_.front()->stream &&
                                  pw_stream_get_node_id(ausgaben_.front()->stream) == id;
        if (id == knotenId_ || hauptAusgabe) ausgefallen();
    }
    // The target a stream had before this route took it; empty when none.
    std::string vorherZiel(std::uint32_t strom) const {
        auto it = verschoben_.find(strom);
        if (it == verschoben_.end()) return {};
        if (it->second.objekt) return it->second.objekt->second;
        return it->second.knoten ? it->second.knoten->second : std::string();
    }
    std::uint32_t knotenId() const { return knotenId_; }
    const std::vector<std::string>& ziele() const { return ziele_; }
    // The node of the device the route plays on; SPA_ID_INVALID when it is gone.
    std::uint32_t hauptGeraet() const {
        const auto* g = k_ ? k_->geraetKnoten(auftrag_.ausgabeUID) : nullptr;
        return g ? g->id : SPA_ID_INVALID;
    }

    // The route is about to end together with others: it takes no more
    // streams but keeps playing those it has until each is given back
    // (loop lock held). Returns those streams.
    std::vector<std::uint32_t> beginneUebergabe() {
        laeuft_ = false;
        if (k_) k_->laufendeWege.erase(this);
        std::vector<std::uint32_t> stroeme;
        for (auto& [strom, vorher] : verschoben_)
            stroeme.push_back(strom);
        return stroeme;
    }
    // Gives one stream its own output back; true when it was on our own sink
    // and the session manager is now to move it off (loop lock held).
    bool uebergib(std::uint32_t strom) {
        auto it = verschoben_.find(strom);
        if (it == verschoben_.end()) return false;
        const bool geschrieben = gibZurueck(strom, it->second);
        verschoben_.erase(it);
        return geschrieben && !auftrag_.nurVerschieben && knotenId_ != SPA_ID_INVALID;
    }

private:
    struct Ausgabe {
        PwWeg* w = nullptr;
        pw_stream* stream = nullptr;
        spa_hook hook{};
        std::string uid;
        std::atomic<bool> laeuft{false};
    };
    struct Vorher {
        std::optional<std::pair<std::string, std::string>> objekt, knoten;
    };

    // The latency of one side is passed on to the other, as a loopback does, so
    // the application's delay report includes the devices behind the route.
    static void reicheLatenzWeiter(const spa_pod* param, pw_stream* ziel) {
        spa_latency_info latenz;
        if (!ziel || !param || spa_latency_parse(param, &latenz) < 0) return;
        std::uint8_t speicher[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(speicher, sizeof speicher);
        const spa_pod* params[1] = {spa_latency_build(&b, SPA_PARAM_Latency, &latenz)};
        pw_stream_update_params(ziel, params, 1);
    }
    static void beiErfassungParam(void* d, std::uint32_t id, const spa_pod* param) {
        auto* w = static_cast<PwWeg*>(d);
        if (id != SPA_PARAM_Latency) return;
        for (auto& a : w->ausgaben_)
            reicheLatenzWeiter(param, a->stream);
    }
    static void beiAusgabeParam(void* d, std::uint32_t id, const spa_pod* param) {
        auto* a = static_cast<Ausgabe*>(d);
        // The first device sets the pace; the others follow it.
        if (id != SPA_PARAM_Latency || a->w->ausgaben_.empty() || a->w->ausgaben_.front().get() != a) return;
        reicheLatenzWeiter(param, a->w->erfassung_);
    }
    static bool gescheitert(pw_stream_state z) {
        return z == PW_STREAM_STATE_ERROR || z == PW_STREAM_STATE_UNCONNECTED;
    }
    static void beiZustand(void* d, pw_stream_state, pw_stream_state neu, const char*) {
        auto* w = static_cast<PwWeg*>(d);
        if (gescheitert(neu)) w->ausgefallen();
        if (w->k_) pw_thread_loop_signal(w->k_->loop, false);
    }
    // An output is about to change under the real-time thread: it leaves
    // streaming (its link goes, as when the session manager restarts and the
    // devices with it), or its buffers go. The server's messages for that
    // come to the loop thread while the capture side may be triggering the
    // output, and its converter would write into memory being unmapped. So it
    // is triggered no more, and this returns once no callback that saw it
    // running is left (the callbacks are short and take no lock).
    static void halte(Ausgabe& a) {
        a.laeuft = false;
        while (a.w->imRueckruf_.load() != 0) {
        }
    }
    static void beiAusgabePufferWeg(void* d, pw_buffer*) { halte(*static_cast<Ausgabe*>(d)); }
    // New buffers while it streams (no state change comes then): it runs again.
    static void beiAusgabePufferNeu(void* d, pw_buffer*) {
        auto* a = static_cast<Ausgabe*>(d);
        if (pw_stream_get_state(a->stream, nullptr) == PW_STREAM_STATE_STREAMING) a->laeuft = true;
    }
    static void beiAusgabeZustand(void* d, pw_stream_state, pw_stream_state neu, const char*) {
        auto* a = static_cast<Ausgabe*>(d);
        if (neu == PW_STREAM_STATE_STREAMING)
            a->laeuft = true;
        else
            halte(*a);
        // Without its main device the route plays nowhere; a further device
        // that goes leaves it playing on the others.
        if (gescheitert(neu) && a->w->ausgaben_.front().get() == a) a->w->ausgefallen();
        if (a->w->k_) pw_thread_loop_signal(a->w->k_->loop, false);
    }
    // PipeWire says the running route failed (a node error, one of our nodes
    // removed): it no longer runs, and the controller builds its successor,
    // which takes the streams over (loop lock held). A route that merely gets
    // no cycles (a busy machine, a paused program) has not failed.
    void ausgefallen() {
        if (!k_ || !laeuft_ || auftrag_.nurVerschieben) return;
        laeuft_ = false;
        k_->laufendeWege.erase(this);
        k_->poste(AudioEreignis::prozesse);
    }
    // The two channels of a planar stereo buffer that holds `n` frames;
    // false when it does not fit.
    static bool stereoZiel(const spa_buffer& b, std::uint32_t n, float* ziel[2]) {
        if (b.n_datas != 2) return false;
        for (std::uint32_t c = 0; c < b.n_datas; ++c)
            if (!b.datas[c].data || !b.datas[c].chunk || b.datas[c].maxsize / sizeof(float) < n) return false;
        ziel[0] = static_cast<float*>(b.datas[0].data);
        ziel[1] = static_cast<float*>(b.datas[1].data);
        return true;
    }
    // Puts the processed cycle (or silence) into an output buffer, or only
    // tells its size when the chain wrote into it directly (`drin`).
    void fuelle(spa_buffer& b, bool aktiv, bool drin = false) {
        for (std::uint32_t c = 0; c < b.n_datas; ++c) {
            spa_data& d = b.datas[c];
            if (!d.data || !d.chunk) continue;
            const std::uint32_t n = std::min<std::uint32_t>(fertigN_, d.maxsize / sizeof(float));
            auto* ziel = static_cast<float*>(d.data);
            const float* quelle = ergebnis_.data() + (c == 0 ? 0 : grenze);
            if (!aktiv)
                std::fill_n(ziel, n, 0.0f);
            else if (!drin)
                std::copy_n(quelle, n, ziel);
            d.chunk->offset = 0;
            d.chunk->stride = sizeof(float);
            d.chunk->size = n * sizeof(float);
        }
    }
    static void beiProzess(void* d);
    static void beiAusgabeProzess(void* d);

    std::optional<AudioFehler> baue();
    // A start that fails removes everything made so far (loop lock held).
    AudioFehler scheitert(AudioFehler::Stufe stufe, int status) {
        abbauen();
        return AudioFehler{stufe, std::int32_t(status)};
    }
    void verschiebe(std::uint32_t strom);
    void gibZurueck();
    bool gibZurueck(std::uint32_t strom, const Vorher& vorher);
    void abbauen();
    pw_properties* gemeinsameEigenschaften() const;

    PipeWireAudioSystem::Kern* k_;
    WegAuftrag auftrag_;
    std::vector<std::string> ziele_;
    std::uint32_t nummer_ = 0;

    pw_stream* erfassung_ = nullptr;
    spa_hook erfassungHook_{};
    std::vector<std::unique_ptr<Ausgabe>> ausgaben_;
    std::uint32_t knotenId_ = SPA_ID_INVALID;
    // The node the streams are sent to (ours, or the device when only moving).
    std::string zielName_;
    std::map<std::uint32_t, Vorher> verschoben_;
    // vorbereiten() made the nodes (or failed with the error kept here);
    // start() goes on from there.
    bool vorbereitet_ = false;
    std::optional<AudioFehler> vorbereitFehler_;

    // Largest cycle the route takes (PipeWire's quantum limit is 8192 by default).
    static constexpr std::uint32_t grenze = 4 * maxN;
    // The processed cycle, left channel then right, each `grenze` long; written
    // by the capture side, read by the outputs, all on the real-time thread.
    std::vector<float> ergebnis_, stille_;
    std::uint32_t fertigN_ = 0, letztesN_ = 0;
    // The capture side wrote this cycle straight into the only output's buffer.
    bool geliefert_ = false;
    std::atomic<bool> aktiv_{false};
    std::atomic<int> imRueckruf_{0};
    std::atomic<std::uint64_t> bloecke_{0};
    std::atomic<bool> laeuft_{false};
};

// The capture side runs the callback once per cycle into the route's own
// buffer, then triggers every output, whose process copies that buffer out in
// the same cycle.
void PwWeg::beiProzess(void* d) {
    auto* w = static_cast<PwWeg*>(d);
    // stop() waits until no call is inside here; a call that starts after
    // aktiv_ went false touches nothing but its own input buffer.
    w->imRueckruf_.fetch_add(1);
    pw_buffer* ein = pw_stream_dequeue_buffer(w->erfassung_);
    if (!w->aktiv_.load()) {
        if (ein) pw_stream_queue_buffer(w->erfassung_, ein);
        w->imRueckruf_.fetch_sub(1);
        return;
    }
    const float* kanal[2] = {w->stille_.data(), w->stille_.data()};
    std::uint32_t n = 0;
    if (ein && ein->buffer->n_datas > 0 && ein->buffer->datas[0].data && ein->buffer->datas[0].chunk) {
        const spa_buffer* b = ein->buffer;
        n = b->datas[0].chunk->size / sizeof(float);
        for (std::uint32_t c = 0; c < 2; ++c) {
            const std::uint32_t q = c < b->n_datas && b->datas[c].data && b->datas[c].chunk ? c : 0;
            const auto versatz = std::min(b->datas[q].chunk->offset, b->datas[q].maxsize);
            kanal[c] = SPA_PTROFF(b->datas[q].data, versatz, const float);
            n = std::min<std::uint32_t>(n, std::min(b->datas[q].chunk->size, b->datas[q].maxsize - versatz) /
                                               sizeof(float));
        }
    }
    const bool hatEingang = n > 0;
    if (!hatEingang) {
        // No sound this cycle: the callback still runs, on silence of the usual length.
        kanal[0] = kanal[1] = w->stille_.data();
        n = w->letztesN_ ? w->letztesN_ : std::min(w->auftrag_.puffer, maxN);
    }
    n = std::min(n, grenze);

    // With one device (the usual case) the chain writes straight into that
    // output's buffer, which is queued before the output is triggered: one
    // copy of the cycle less. Device groups share the route's own buffer.
    pw_buffer* direkt = nullptr;
    bool drin = false;
    float* ziel[2] = {w->ergebnis_.data(), w->ergebnis_.data() + grenze};
    if (w->ausgaben_.size() == 1 && w->ausgaben_.front()->laeuft.load()) {
        direkt = pw_stream_dequeue_buffer(w->ausgaben_.front()->stream);
        drin = direkt && stereoZiel(*direkt->buffer, n, ziel);
    }

    for (std::uint32_t anfang = 0; anfang < n; anfang += maxN) {
        const std::uint32_t m = std::min(maxN, n - anfang);
        float* aus[2] = {ziel[0] + anfang, ziel[1] + anfang};
        const float* e[2] = {kanal[0] + anfang, kanal[1] + anfang};
        AudioBlock block{e, 2, aus, 2, m};
        if (w->auftrag_.verarbeitung) {
            if (!w->auftrag_.schreibtAlles) {
                std::fill_n(aus[0], m, 0.0f);
                std::fill_n(aus[1], m, 0.0f);
            }
            w->auftrag_.verarbeitung(block);
        } else {
            std::copy_n(e[0], m, aus[0]);
            std::copy_n(e[1], m, aus[1]);
        }
        w->bloecke_.fetch_add(1, std::memory_order_relaxed);
    }
    w->fertigN_ = n;
    if (hatEingang) w->letztesN_ = n;
    if (ein) pw_stream_queue_buffer(w->erfassung_, ein);
    // The output's process call, inside the trigger below, then has nothing left to do.
    w->geliefert_ = direkt != nullptr;
    if (direkt) {
        w->fuelle(*direkt->buffer, true, drin);
        pw_stream_queue_buffer(w->ausgaben_.front()->stream, direkt);
    }

    // Only outputs that run take part: a stream still negotiating, or one whose
    // device went away, must not be triggered.
    for (auto& a : w->ausgaben_)
        if (a->laeuft.load()) pw_stream_trigger_process(a->stream);
    w->imRueckruf_.fetch_sub(1);
}

void PwWeg::beiAusgabeProzess(void* d) {
    auto* a = static_cast<Ausgabe*>(d);
    auto* w = a->w;
    w->imRueckruf_.fetch_add(1);
    if (std::exchange(w->geliefert_, false)) {
        w->imRueckruf_.fetch_sub(1);
        return;
    }
    pw_buffer* aus = pw_stream_dequeue_buffer(a->stream);
    if (!aus) {
        w->imRueckruf_.fetch_sub(1);
        return;
    }
    w->fuelle(*aus->buffer, w->aktiv_.load());
    pw_stream_queue_buffer(a->stream, aus);
    w->imRueckruf_.fetch_sub(1);
}

pw_properties* PwWeg::gemeinsameEigenschaften() const {
    const auto gruppe = "kalvero-" + alsText(std::uint64_t(getpid())) + "-" + alsText(nummer_);
    auto* p = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_NODE_GROUP, gruppe.c_str(),
                                PW_KEY_NODE_LINK_GROUP, gruppe.c_str(), "resample.prefill", "true", nullptr);
    pw_properties_set(p, std::string(AudioZuordnung::wegMarke).c_str(), "1");
    const auto beschreibung = std::string(AudioZuordnung::wegPraefix) + auftrag_.name;
    pw_properties_set(p, PW_KEY_NODE_DESCRIPTION, beschreibung.c_str());
    pw_properties_set(p, PW_KEY_MEDIA_NAME, beschreibung.c_str());
    pw_properties_set(p, PW_KEY_APP_NAME, "Kalvero");
    return p;
}

void PwWeg::vorbereiten() {
    if (!k_) return;
    Sperre s(k_->loop);
    if (laeuft_ || vorbereitet_) return;
    vorbereitFehler_ = baue();
    vorbereitet_ = true;
}

// Makes the route's nodes and asks the server for them, without waiting
// (loop lock held). A route that only moves streams is complete after it.
std::optional<AudioFehler> PwWeg::baue() {
    using S = AudioFehler::Stufe;
    if (!k_->verbunden) return AudioFehler{S::abgriff, -ECONNREFUSED};
    // The nodes of a route put aside for a new session manager go now.
    if (erfassung_ || !ausgaben_.empty()) abbauen();

    if (auftrag_.nurVerschieben) {
        const auto* ziel = k_->geraetKnoten(auftrag_.ausgabeUID);
        if (!ziel || !PipeWireAudioSystem::Kern::hatAusgang(*ziel))
            return scheitert(S::sammelgeraet, -ENOENT);
        if (!k_->standard) return scheitert(S::start, -ENOENT);
        zielName_ = auftrag_.ausgabeUID;
        laeuft_ = true;
        k_->laufendeWege.insert(this);
        for (auto& [id, kn] : k_->knoten)
            pruefeStrom(*kn);
        k_->poste(AudioEreignis::prozesse);
        return std::nullopt;
    }
    // Without a session manager (right after the server restarted) nothing
    // would link our nodes or send the streams: no nodes, no wait.
    if (!k_->standard) return scheitert(S::start, -ENOENT);

    const double rate =
        auftrag_.abtastrate >= 8000 && auftrag_.abtastrate <= 384000 ? auftrag_.abtastrate : 48000;
    const auto rateHz = std::uint32_t(std::lround(rate));

    // One stream per target device.
    for (const auto& uid : ziele_) {
        const auto* ziel = k_->geraetKnoten(uid);
        if (!ziel || !PipeWireAudioSystem::Kern::hatAusgang(*ziel)) {
            if (uid == auftrag_.ausgabeUID) return scheitert(S::sammelgeraet, -ENOENT);
            continue;
        }
        auto a = std::make_unique<Ausgabe>();
        a->w = this;
        a->uid = uid;
        auto* p = gemeinsameEigenschaften();
        const auto name = std::string(AudioZuordnung::wegPraefix) + auftrag_.name + " > " + uid;
        pw_properties_set(p, PW_KEY_NODE_NAME, name.c_str());
        pw_properties_set(p, PW_KEY_MEDIA_CLASS, "Stream/Output/Audio");
        pw_properties_set(p, PW_KEY_MEDIA_CATEGORY, "Playback");
        pw_properties_set(p, PW_KEY_TARGET_OBJECT, k_->zielWert(ziel->id, uid).c_str());
        pw_properties_set(p, PW_KEY_NODE_DONT_RECONNECT, "true");
        pw_properties_set(p, SPA_KEY_AUDIO_POSITION, "[ FL FR ]");
        a->stream = pw_stream_new(k_->core, name.c_str(), p);
        if (!a->stream) return scheitert(S::sammelgeraet, -errno);
        static const pw_stream_events ereignisse = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = &PwWeg::beiAusgabeZustand;
            e.param_changed = &PwWeg::beiAusgabeParam;
            e.process = &PwWeg::beiAusgabeProzess;
            e.add_buffer = &PwWeg::beiAusgabePufferNeu;
            e.remove_buffer = &PwWeg::beiAusgabePufferWeg;
            return e;
        }();
        pw_stream_add_listener(a->stream, &a->hook, &ereignisse, a.get());
        std::uint8_t speicher[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(speicher, sizeof speicher);
        const spa_pod* params[1] = {stereoFormat(b, rateHz)};
        auto* stream = a->stream;
        ausgaben_.push_back(std::move(a));
        const int res =
            pw_stream_connect(stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                              pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                              PW_STREAM_FLAG_RT_PROCESS | PW_STREAM_FLAG_TRIGGER),
                              params, 1);
        if (res < 0) return scheitert(S::sammelgeraet, res);
    }

    // The sink node the application's streams are moved onto.
    {
        auto* p = gemeinsameEigenschaften();
        const auto name = std::string(AudioZuordnung::wegPraefix) + auftrag_.name + " " +
                          alsText(std::uint64_t(getpid())) + "." + alsText(nummer_);
        pw_properties_set(p, PW_KEY_NODE_NAME, name.c_str());
        pw_properties_set(p, PW_KEY_MEDIA_CLASS, "Audio/Sink");
        pw_properties_set(p, PW_KEY_NODE_VIRTUAL, "true");
        pw_properties_set(p, PW_KEY_PRIORITY_SESSION, "0");
        pw_properties_set(p, PW_KEY_NODE_ALWAYS_PROCESS, "true");
        pw_properties_set(p, SPA_KEY_AUDIO_POSITION, "[ FL FR ]");
        // No node.latency: a size of our own would make the whole graph wake as
        // often as it asks. The route runs at whatever quantum the application
        // and the devices agree on, within the same cycle, so it adds no delay.
        erfassung_ = pw_stream_new(k_->core, name.c_str(), p);
        if (!erfassung_) return scheitert(S::abgriff, -errno);
        static const pw_stream_events ereignisse = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = &PwWeg::beiZustand;
            e.param_changed = &PwWeg::beiErfassungParam;
            e.process = &PwWeg::beiProzess;
            return e;
        }();
        pw_stream_add_listener(erfassung_, &erfassungHook_, &ereignisse, this);
        std::uint8_t speicher[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(speicher, sizeof speicher);
        const spa_pod* params[1] = {stereoFormat(b, rateHz)};
        const int res =
            pw_stream_connect(erfassung_, PW_DIRECTION_INPUT, PW_ID_ANY,
                              pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                              PW_STREAM_FLAG_RT_PROCESS),
                              params, 1);
        if (res < 0) return scheitert(S::abgriff, res);
    }
    return std::nullopt;
}

std::optional<AudioFehler> PwWeg::start() {
    using S = AudioFehler::Stufe;
    if (!k_) return AudioFehler{S::abgriff, -ECONNREFUSED};
    Sperre s(k_->loop);
    if (laeuft_) return std::nullopt;
    const bool vorbereitet = std::exchange(vorbereitet_, false);
    if (auto f = vorbereitet ? std::exchange(vorbereitFehler_, std::nullopt) : baue()) return f;
    if (laeuft_) return std::nullopt; // only moving: nothing to wait for

    // Wait until the server has made our nodes and negotiated their format.
    auto bereit = [&](pw_stream* st) {
        auto z = pw_stream_get_state(st, nullptr);
        return z == PW_STREAM_STATE_PAUSED || z == PW_STREAM_STATE_STREAMING;
    };
    auto fehlgeschlagen = [&](pw_stream* st) {
        auto z = pw_stream_get_state(st, nullptr);
        return z == PW_STREAM_STATE_ERROR || z == PW_STREAM_STATE_UNCONNECTED;
    };
    const bool fertig = k_->warteBis([&] {
        if (!k_->verbunden || !erfassung_ || fehlgeschlagen(erfassung_)) return true;
        for (auto& a : ausgaben_)
            if (fehlgeschlagen(a->stream)) return true;
        if (!bereit(erfassung_)) return false;
        for (auto& a : ausgaben_)
            if (!bereit(a->stream)) return false;
        const auto id = pw_stream_get_node_id(erfassung_);
        auto it = k_->knoten.find(id);
        return it != k_->knoten.end() && it->second->serial != 0;
    });
    if (!k_->verbunden || !erfassung_) return scheitert(S::verarbeitung, -EPIPE);
    if (fehlgeschlagen(erfassung_)) return scheitert(S::verarbeitung, -EIO);
    for (auto& a : ausgaben_)
        if (fehlgeschlagen(a->stream)) return scheitert(S::sammelgeraet, -ENOENT);
    if (!fertig) return scheitert(S::verarbeitung, -ETIMEDOUT);
    knotenId_ = pw_stream_get_node_id(erfassung_);
    // The streams are sent only once the session manager has our sink in
    // hand (it gives it monitor ports then). Sent earlier, WirePlumber looks
    // for the target, does not know it yet and moves the streams to the
    // default output: the program is heard there unprocessed, at full level,
    // until it learns of the sink. Without a session manager that makes them,
    // the first route's wait is the last.
    if (!k_->ohneMonitore) {
        const bool inHand = k_->warteBis([&] {
            return !k_->verbunden || std::any_of(k_->monitore.begin(), k_->monitore.end(),
                                                 [&](auto& m) { return m.second == knotenId_; });
        });
        if (!k_->verbunden) return scheitert(S::verarbeitung, -EPIPE);
        k_->ohneMonitore = !inHand;
    }
    zielName_ = k_->zielWert(knotenId_, wert(k_->knoten.at(knotenId_)->props, PW_KEY_NODE_NAME));

    // Take the application's streams.
    if (!k_->standard) return scheitert(S::start, -ENOENT);
    bloecke_ = 0;
    aktiv_ = true;
    laeuft_ = true;
    k_->laufendeWege.insert(this);
    for (auto& [id, kn] : k_->knoten)
        pruefeStrom(*kn);
    k_->poste(AudioEreignis::prozesse);
    return std::nullopt;
}

void PwWeg::verschiebe(std::uint32_t strom) {
    Vorher vorher;
    auto& werte = k_->standard->werte;
    // Keys of another route of ours (the one this route replaces) are no
    // choice of the user's to give back later.
    if (!k_->zielVonUns(strom)) {
        if (auto it = werte.find({strom, PW_KEY_TARGET_OBJECT}); it != werte.end())
            vorher.objekt = it->second;
        if (auto it = werte.find({strom, "target.node"}); it != werte.end()) vorher.knoten = it->second;
    }
    verschoben_[strom] = vorher;
    // Our sink by its serial (Kern::zielWert); the mark says which process
    // wrote the key, so the next start can sweep one left behind after a
    // crash. Known at once: a route stopped right after this one started
    // must see that the streams are no longer its own.
    k_->setzeZiel(strom, zielName_);
}

void PwWeg::gibZurueck() {
    if (!k_ || !k_->standard) {
        verschoben_.clear();
        return;
    }
    for (auto& [strom, vorher] : verschoben_)
        gibZurueck(strom, vorher);
    verschoben_.clear();
}

// False when there was nothing to write: the stream is gone, or someone else
// has moved it meanwhile (then it is left alone).
bool PwWeg::gibZurueck(std::uint32_t strom, const Vorher& vorher) {
    if (!k_ || !k_->standard || !k_->knoten.count(strom)) return false;
    auto it = k_->standard->werte.find({strom, PW_KEY_TARGET_OBJECT});
    if (it != k_->standard->werte.end() && it->second.second != zielName_) return false;
    // Where it was sent before goes into target.object: its target.node is
    // the session manager's memory's now (Kern::bewahreGedaechtnis).
    auto ziel = vorher.objekt;
    if (!ziel && vorher.knoten)
        if (auto kn = k_->knoten.find(std::uint32_t(zahl(vorher.knoten->second)));
            kn != k_->knoten.end() && kn->second->serial && vorher.knoten->second != "-1")
            ziel = std::pair<std::string, std::string>{"", alsText(kn->second->serial)};
    k_->schreibe(strom, PW_KEY_TARGET_OBJECT, ziel);
    k_->schreibe(strom, std::string(AudioZuordnung::wegMarke), std::nullopt);
    k_->bewahreGedaechtnis(strom);
    return true;
}

void PwWeg::abbauen() {
    if (!k_) return;
    gibZurueck();
    aktiv_ = false;
    // The real-time thread may be inside the callback right now; once it has
    // left, it sees aktiv_ false and never calls it again.
    while (imRueckruf_.load() != 0) {
    }
    for (auto& a : ausgaben_) {
        if (!a->stream) continue;
        spa_hook_remove(&a->hook);
        pw_stream_destroy(a->stream);
    }
    ausgaben_.clear();
    if (erfassung_) {
        spa_hook_remove(&erfassungHook_);
        pw_stream_destroy(erfassung_);
        erfassung_ = nullptr;
    }
    k_->laufendeWege.erase(this);
    knotenId_ = SPA_ID_INVALID;
    zielName_.clear();
    vorbereitet_ = false;
    vorbereitFehler_.reset();
}

void PwWeg::stop() {
    if (!k_) return;
    bool warAn;
    {
        Sperre s(k_->loop);
        warAn = laeuft_ || erfassung_;
        abbauen();
        laeuft_ = false;
        if (warAn) k_->poste(AudioEreignis::prozesse);
    }
}

// --- registry and objects ----------------------------------------------------

namespace {

using Kern = PipeWireAudioSystem::Kern;

void knotenInfo(void* d, const pw_node_info* info) {
    auto* kn = static_cast<Kern::Knoten*>(d);
    if (info->change_mask & PW_NODE_CHANGE_MASK_PROPS) kopiere(info->props, kn->props);
    kn->mitInfo = true;
    kn->zustand = info->state;
    kn->k->knotenGeaendert(*kn, false);
}

void knotenParam(void* d, int, std::uint32_t id, std::uint32_t, std::uint32_t, const spa_pod* param) {
    auto* kn = static_cast<Kern::Knoten*>(d);
    if (id != SPA_PARAM_Props || !param || !spa_pod_is_object(param)) return;
    const spa_pod_object* obj = reinterpret_cast<const spa_pod_object*>(param);
    const spa_pod_prop* prop;
    SPA_POD_OBJECT_FOREACH(obj, prop) {
        if (prop->key == SPA_PROP_channelVolumes) {
            float werte[SPA_AUDIO_MAX_CHANNELS];
            const auto n = spa_pod_copy_array(&prop->value, SPA_TYPE_Float, werte, SPA_AUDIO_MAX_CHANNELS);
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

void geraetParam(void* d, int, std::uint32_t id, std::uint32_t, std::uint32_t, const spa_pod* param) {
    auto* o = static_cast<Kern::Objekt*>(d);
    if (id != SPA_PARAM_Route || !param || !spa_pod_is_object_type(param, SPA_TYPE_OBJECT_ParamRoute)) return;
    std::int32_t index = -1, geraet = -1;
    const spa_pod_prop* prop;
    SPA_POD_OBJECT_FOREACH(reinterpret_cast<const spa_pod_object*>(param), prop) {
        if (prop->key == SPA_PARAM_ROUTE_index) spa_pod_get_int(&prop->value, &index);
        if (prop->key == SPA_PARAM_ROUTE_device) spa_pod_get_int(&prop->value, &geraet);
    }
    if (index >= 0 && geraet >= 0) o->routen[geraet] = index;
}

void objektInfoGeraet(void* d, const pw_device_info* info) {
    auto* o = static_cast<Kern::Objekt*>(d);
    if (info->change_mask & PW_DEVICE_CHANGE_MASK_PROPS) kopiere(info->props, o->props);
    o->k->poste(AudioEreignis::geraete);
}

void objektInfoClient(void* d, const pw_client_info* info) {
    auto* o = static_cast<Kern::Objekt*>(d);
    if (info->change_mask & PW_CLIENT_CHANGE_MASK_PROPS) kopiere(info->props, o->props);
    o->k->poste(AudioEreignis::prozesse);
    // The process id may come with the client after its streams were seen.
    for (auto& [id, kn] : o->k->knoten)
        if (zahl(wert(kn->props, "client.id")) == std::int64_t(o->id)) o->k->knotenGeaendert(*kn, false);
}

} // namespace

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
        wartend.erase(kn.id);
        vorgabeGesehen.erase(kn.id);
        gedaechtnisOffen.erase(kn.id);
        // The server gives a new node the id again: a target we left on it
        // would send that stranger somewhere, and hide it from the rules here.
        if (AudioZuordnung::istWiedergabe(kn.props) && zielVonUns(kn.id)) loescheZiel(kn.id);
    } else {
        if (kn.mitInfo && gedaechtnisOffen.erase(kn.id)) bewahreGedaechtnis(kn.id);
        vorgabeAnwenden(kn);
    }
}

namespace {

std::int64_t monotonNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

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

void Kern::schreibe(std::uint32_t strom, const std::string& schluessel,
                    const std::optional<std::pair<std::string, std::string>>& w) {
    // The server passes on only a change: an equal value is no write, and
    // has no echo.
    auto alt = standard->werte.find({strom, schluessel});
    if (w ? alt != standard->werte.end() && alt->second == *w : alt == standard->werte.end()) return;
    auto* meta = reinterpret_cast<pw_metadata*>(standard->proxy);
    if (w) {
        pw_metadata_set_property(meta, strom, schluessel.c_str(),
                                 w->first.empty() ? nullptr : w->first.c_str(), w->second.c_str());
        standard->werte[{strom, schluessel}] = *w;
    } else {
        pw_metadata_set_property(meta, strom, schluessel.c_str(), nullptr, nullptr);
        standard->werte.erase(alt);
    }
    echos.emplace(strom, schluessel, w ? w->second : std::string());
}

void Kern::setzeZiel(std::uint32_t strom, const std::string& ziel) {
    schreibe(strom, PW_KEY_TARGET_OBJECT, std::pair<std::string, std::string>{"", ziel});
    schreibe(strom, std::string(AudioZuordnung::wegMarke),
             std::pair<std::string, std::string>{"", alsText(std::uint64_t(getpid()))});
    bewahreGedaechtnis(strom);
}

void Kern::loescheZiel(std::uint32_t strom) {
    schreibe(strom, PW_KEY_TARGET_OBJECT, std::nullopt);
    schreibe(strom, std::string(AudioZuordnung::wegMarke), std::nullopt);
    // A stream that is gone leaves nothing behind for the next node of its id.
    if (knoten.count(strom))
        bewahreGedaechtnis(strom);
    else if (standard->werte.count({strom, "target.node"}))
        schreibe(strom, "target.node", std::nullopt);
}

void Kern::bewahreGedaechtnis(std::uint32_t strom) {
    auto kn = knoten.find(strom);
    if (!standard || kn == knoten.end()) return;
    // The key is read off properties only the node's info has (its role):
    // until they come, the memory holds our target for some milliseconds.
    if (!kn->second->mitInfo) {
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
    if (auto g = gedaechtnis.find(schluessel); g != gedaechtnis.end() && g->second)
        for (auto& [id, n] : knoten)
            if (wert(n->props, PW_KEY_NODE_NAME) == *g->second) {
                ziel = alsText(id);
                break;
            }
    // The memory follows the last change of a target key; a value the key
    // already has would change nothing, so it goes first.
    const std::pair<std::string, std::string> merk{"Spa:Id", ziel};
    if (auto alt = standard->werte.find({strom, "target.node"});
        alt != standard->werte.end() && alt->second == merk)
        schreibe(strom, "target.node", std::nullopt);
    schreibe(strom, "target.node", merk);
}

void Kern::liesGedaechtnis() {
    if (gedaechtnisGelesen) return;
    gedaechtnisGelesen = true;
    std::string ordner;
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
    constexpr off_t grenze = 16 << 20;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= grenze) {
        text.resize(std::size_t(st.st_size));
        std::size_t gelesen = 0;
        while (gelesen < text.size()) {
            const auto n = ::read(fd, text.data() + gelesen, text.size() - gelesen);
            if (n <= 0) break;
            gelesen += std::size_t(n);
        }
        text.resize(gelesen);
    }
    ::close(fd);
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
    if (kn == knoten.end() || !kn->second->mitInfo) return;
    const auto gschl = AudioZuordnung::gedaechtnisSchluessel(kn->second->props);
    if (gschl.empty()) return;
    liesGedaechtnis();
    std::optional<std::string> name;
    if (w && std::string_view(w) != "-1") {
        const bool seriell = schluessel == PW_KEY_TARGET_OBJECT;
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
    if (warteWaechter) {
        timespec wert{0, 250'000'000};
        pw_loop_update_timer(pw_thread_loop_get_loop(loop), warteWaechter, &wert, &wert, false);
    }
}

// A waiting stream goes where it would have gone: its own target, or the default.
void Kern::lasseGehen(std::uint32_t strom) {
    wartend.erase(strom);
    if (!standard) return;
    auto it = standard->werte.find({strom, PW_KEY_TARGET_OBJECT});
    if (it == standard->werte.end() || !knoten.count(strom)) return;
    if (it->second.second != warteraumName && it->second.second != warteraumZiel()) return;
    loescheZiel(strom);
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
    verbindungen.clear();
    monitore.clear();
    ohneMonitore = false;
}

namespace {

// Metadata listeners carry the Metadaten they belong to.
struct MetaHilfe {
    static int eigenschaft(void* d, std::uint32_t subjekt, const char* schluessel, const char* typ,
                           const char* w) {
        auto* ctx = static_cast<Kern::Metadaten*>(d);
        auto& werte = ctx->werte;
        if (ctx->istStandard && subjekt != 0 && schluessel &&
            (std::strcmp(schluessel, PW_KEY_TARGET_OBJECT) == 0 ||
             std::strcmp(schluessel, "target.node") == 0)) {
            auto& echos = ctx->k->echos;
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
            if (standardWert && !AudioZuordnung::istEigenerName(AudioZuordnung::nameAusJson(w)))
                letzte[schluessel] = w;
        }
        if (standardWert) {
            if (!schluessel || std::strcmp(schluessel, "default.audio.sink") == 0)
                ctx->k->poste(AudioEreignis::standardAusgang);
            if (!schluessel || std::strcmp(schluessel, "default.audio.source") == 0)
                ctx->k->poste(AudioEreignis::standardEingang);
        }
        if (!ctx->istStandard) ctx->k->poste(AudioEreignis::geraete);
        return 0;
    }
};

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
        if (!kn->proxy) return;
        static const pw_node_events ereignisse = [] {
            pw_node_events e{};
            e.version = PW_VERSION_NODE_EVENTS;
            e.info = knotenInfo;
            e.param = knotenParam;
            return e;
        }();
        pw_node_add_listener(reinterpret_cast<pw_node*>(kn->proxy), &kn->hook, &ereignisse, kn.get());
        if (wert(kn->props, PW_KEY_MEDIA_CLASS).starts_with("Audio/")) {
            std::uint32_t ids[] = {SPA_PARAM_Props};
            pw_node_subscribe_params(reinterpret_cast<pw_node*>(kn->proxy), ids, 1);
        }
        auto* roh = kn.get();
        k->knoten[id] = std::move(kn);
        k->knotenGeaendert(*roh, false);
        pw_thread_loop_signal(k->loop, false);
    } else if (std::strcmp(typ, PW_TYPE_INTERFACE_Device) == 0 ||
               std::strcmp(typ, PW_TYPE_INTERFACE_Client) == 0) {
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
        k->verbindungen[id] = {std::uint32_t(zahl(wert(p, PW_KEY_LINK_OUTPUT_NODE))),
                               std::uint32_t(zahl(wert(p, PW_KEY_LINK_INPUT_NODE)))};
        k->poste(AudioEreignis::prozesse);
        pw_thread_loop_signal(k->loop, false);
    } else if (std::strcmp(typ, PW_TYPE_INTERFACE_Port) == 0) {
        Eigenschaften p;
        kopiere(props, p);
        if (wert(p, PW_KEY_PORT_MONITOR) == "true") {
            k->monitore[id] = std::uint32_t(zahl(wert(p, PW_KEY_NODE_ID)));
            pw_thread_loop_signal(k->loop, false);
        }
    } else if (std::strcmp(typ, PW_TYPE_INTERFACE_Metadata) == 0) {
        Eigenschaften p;
        kopiere(props, p);
        const auto name = wert(p, PW_KEY_METADATA_NAME);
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
        const bool standard = m->istStandard;
        // A new session manager echoes nothing of what its predecessor was sent.
        if (standard) k->echos.clear();
        *ziel = std::move(m);
        if (standard) k->standardNeu();
        k->poste(AudioEreignis::standardAusgang);
        k->poste(AudioEreignis::standardEingang);
    }
}

void registryGlobalWeg(void* d, std::uint32_t id) {
    auto* k = static_cast<Kern*>(d);
    if (auto it = k->knoten.find(id); it != k->knoten.end()) {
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
            if (*m && (*m)->id == id) {
                spa_hook_remove(&(*m)->hook);
                pw_proxy_destroy((*m)->proxy);
                m->reset();
                k->poste(AudioEreignis::standardAusgang);
                k->poste(AudioEreignis::standardEingang);
            }
        }
    }
    pw_thread_loop_signal(k->loop, false);
}

void coreFertig(void* d, std::uint32_t id, int seq) {
    auto* k = static_cast<Kern*>(d);
    if (id == PW_ID_CORE && seq == k->syncSeq) {
        k->syncFertig = true;
        pw_thread_loop_signal(k->loop, false);
    }
}

void coreFehler(void* d, std::uint32_t id, int, int res, const char*) {
    auto* k = static_cast<Kern*>(d);
    if (id == PW_ID_CORE && res == -EPIPE) {
        if (k->verbunden) ++k->abbrueche;
        k->verbunden = false;
        k->poste(AudioEreignis::verbindung);
        // Not from inside the core's own event: the timer tears down and connects anew.
        k->versuche = 0;
        k->planeNeuverbindung();
        pw_thread_loop_signal(k->loop, false);
    }
}

} // namespace

// --- the system ----------------------------------------------------------------

PipeWireAudioSystem::PipeWireAudioSystem() : k_(std::make_unique<Kern>()) {
    static std::once_flag einmal;
    std::call_once(einmal, [] { pw_init(nullptr, nullptr); });
    k_->bote = std::make_unique<QObject>();
    k_->loop = pw_thread_loop_new("kalvero-audio", nullptr);
    if (!k_->loop) return;
    k_->context = pw_context_new(pw_thread_loop_get_loop(k_->loop),
                                 pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    if (!k_->context || pw_thread_loop_start(k_->loop) < 0) return;
    {
        Sperre s(k_->loop);
        k_->wiederholer =
            pw_loop_add_timer(pw_thread_loop_get_loop(k_->loop), &Kern::beiNeuverbindung, k_.get());
        k_->warteWaechter =
            pw_loop_add_timer(pw_thread_loop_get_loop(k_->loop), &Kern::beiWarteWaechter, k_.get());
        if (!k_->verbinde()) {
            // No server yet: keep trying, as after a break.
            k_->planeNeuverbindung();
            return;
        }
        // Two round trips: the globals, then the info of everything bound.
        k_->sync(wartezeitMs);
        k_->sync(wartezeitMs);
        k_->fegeVerwaiste();
    }
}

bool Kern::verbinde() {
    core = pw_context_connect(context, pw_properties_new(PW_KEY_APP_NAME, "Kalvero", nullptr), 0);
    if (!core) return false;
    verbunden = true;
    static const pw_core_events coreEreignisse = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.done = coreFertig;
        e.error = coreFehler;
        return e;
    }();
    pw_core_add_listener(core, &coreHook, &coreEreignisse, this);
    registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    static const pw_registry_events registryEreignisse = [] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = registryGlobal;
        e.global_remove = registryGlobalWeg;
        return e;
    }();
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
        spa_hook_remove(&coreHook);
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

PipeWireAudioSystem::~PipeWireAudioSystem() {
    if (!k_->loop) return;
    {
        Sperre s(k_->loop);
        for (auto* w : std::vector<PwWeg*>(k_->wege.begin(), k_->wege.end()))
            w->abkoppeln();
        k_->wege.clear();
        k_->entferneWarteraum();
        // Events are posted with the loop lock held; none can come after this.
        k_->bote.reset();
        if (k_->wiederholer) pw_loop_destroy_source(pw_thread_loop_get_loop(k_->loop), k_->wiederholer);
        k_->wiederholer = nullptr;
        if (k_->warteWaechter) pw_loop_destroy_source(pw_thread_loop_get_loop(k_->loop), k_->warteWaechter);
        k_->warteWaechter = nullptr;
        // The streams' targets given back just now must reach the server before
        // the connection ends, or they stay on a device the user no longer chose.
        k_->sync(1000);
    }
    pw_thread_loop_stop(k_->loop);
    k_->entferneAlles();
    if (k_->registry) {
        spa_hook_remove(&k_->registryHook);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(k_->registry));
    }
    if (k_->core) {
        spa_hook_remove(&k_->coreHook);
        pw_core_disconnect(k_->core);
    }
    if (k_->context) pw_context_destroy(k_->context);
    pw_thread_loop_destroy(k_->loop);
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
    return geraet.empty() ? name : geraet;
}

bool PipeWireAudioSystem::setzeStandard(AudioRichtung richtung, const std::string& uid) {
    if (!k_->loop) return false;
    Sperre s(k_->loop);
    const auto* kn = k_->geraetKnoten(uid, richtung);
    const bool aus = richtung == AudioRichtung::ausgang;
    if (!kn || !k_->standard || !(aus ? Kern::hatAusgang(*kn) : Kern::hatEingang(*kn))) return false;
    const auto json = AudioZuordnung::jsonMitName(wert(kn->props, PW_KEY_NODE_NAME));
    return pw_metadata_set_property(reinterpret_cast<pw_metadata*>(k_->standard->proxy), 0,
                                    aus ? "default.configured.audio.sink" : "default.configured.audio.source",
                                    "Spa:String:JSON", json.c_str()) >= 0;
}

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
    std::uint8_t speicher[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(speicher, sizeof speicher);
    const auto profilGeraet = wert(kn.props, "card.profile.device");
    auto gIt = kn.k->geraete.find(std::uint32_t(zahl(wert(kn.props, PW_KEY_DEVICE_ID))));
    if (!profilGeraet.empty() && gIt != kn.k->geraete.end()) {
        auto rIt = gIt->second->routen.find(std::int32_t(zahl(profilGeraet)));
        if (rIt != gIt->second->routen.end()) {
            spa_pod_frame f;
            spa_pod_builder_push_object(&b, &f, SPA_TYPE_OBJECT_ParamRoute, SPA_PARAM_Route);
            spa_pod_builder_prop(&b, SPA_PARAM_ROUTE_index, 0);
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
    auto* pod = baueProps(b, kn, SPA_PARAM_Props);
    return pw_node_set_param(reinterpret_cast<pw_node*>(kn.proxy), SPA_PARAM_Props, 0, pod) >= 0;
}

} // namespace

bool PipeWireAudioSystem::setzeLautstaerken(const std::string& uid, AudioRichtung richtung,
                                            const std::vector<float>& werte) {
    if (!k_->loop) return false;
    Sperre s(k_->loop);
    auto* kn = k_->geraetKnoten(uid, richtung);
    if (!kn || !kn->hatLaut || werte.empty()) return false;
    if (!(richtung == AudioRichtung::ausgang ? Kern::hatAusgang(*kn) : Kern::hatEingang(*kn))) return false;
    if (werte.size() != 1 && werte.size() != kn->laut.size()) return false;
    for (float w : werte)
        if (!std::isfinite(w)) return false;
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
    std::string wunsch;
    if (k.standard) {
        const auto& werte = k.standard->werte;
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
    if (wunsch.empty() || wunsch == "-1") return {};
    for (auto& [id, g] : k.knoten) {
        if (!AudioZuordnung::istGeraet(g->props) || !Kern::hatAusgang(*g)) continue;
        const auto name = wert(g->props, PW_KEY_NODE_NAME);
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
    std::map<std::uint32_t, std::size_t> stelle;
    for (auto& [id, kn] : k_->knoten) {
        const bool wiedergabe = AudioZuordnung::istWiedergabe(kn->props);
        if (!wiedergabe && !AudioZuordnung::istAufnahme(kn->props)) continue;
        // Reported once all it says of itself is known; until then a new
        // stream of a program with a setting waits.
        if (!kn->mitInfo) continue;
        const auto objekt = k_->objektVon(*kn);
        auto [it, neu] = stelle.try_emplace(objekt, liste.size());
        if (neu) {
            AudioProzess p;
            p.objekt = objekt;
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
        const bool laeuft = kn->zustand == PW_NODE_STATE_RUNNING;
        if (!wiedergabe) {
            p.nimmtAuf = p.nimmtAuf || laeuft;
            continue;
        }
        p.spielt = p.spielt || laeuft;
        if (p.eigenesZiel.empty()) p.eigenesZiel = eigenesZiel(*k_, *kn);
        for (auto& [lid, v] : k_->verbindungen) {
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
            for (auto g : ids)
                if (std::find(p.ausgabeGeraete.begin(), p.ausgabeGeraete.end(), g) == p.ausgabeGeraete.end())
                    p.ausgabeGeraete.push_back(g);
        }
    }
    for (auto& p : liste)
        std::sort(p.ausgabeGeraete.begin(), p.ausgabeGeraete.end());
    for (auto& [strom, w] : k_->wartend)
        w.gemeldet = true;
    return liste;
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

std::vector<AudioKlient> PipeWireAudioSystem::klienten() const {
    std::vector<AudioKlient> liste;
    if (!k_->loop) return liste;
    Sperre s(k_->loop);
    for (auto& [id, o] : k_->clients) {
        const auto serial = zahl(wert(o->props, PW_KEY_OBJECT_SERIAL));
        liste.push_back(AudioZuordnung::klient(serial > 0 ? std::uint64_t(serial) : id, o->props));
    }
    return liste;
}

std::unique_ptr<AudioWeg> PipeWireAudioSystem::weg(WegAuftrag auftrag) {
    return std::make_unique<PwWeg>(k_->loop ? k_.get() : nullptr, std::move(auftrag));
}

// WirePlumber 0.4 answers every change of a target key and every node that
// comes or goes with a scan of the whole graph, one after the other (with a
// hundred routes some 50 ms each). Nodes of ours that went before their
// streams were moved leave those streams unlinked, silent, until it has
// worked through everything queued before their key: a minute and more. So
// the streams are given back first, while their routes still play them, and
// the routes' nodes go once the streams play elsewhere. A few streams at a
// time, so that each waits for few scans between losing its old link and
// getting its new one. A device's port mixes at most `mischEingaenge`
// links, and a stream moved back while its route's output still holds one
// needs a second: the session manager gives up on a stream whose link failed
// a few times, and it stays silent for good.
void PipeWireAudioSystem::wegeBeenden(const std::vector<AudioWeg*>& wege) {
    std::vector<PwWeg*> eigene;
    for (auto* w : wege)
        if (auto* p = dynamic_cast<PwWeg*>(w)) eigene.push_back(p);
    if (k_->loop && !eigene.empty()) {
        Sperre s(k_->loop);
        std::erase_if(eigene, [&](PwWeg* w) { return !k_->wege.count(w); });
        std::map<PwWeg*, std::vector<std::uint32_t>> stroeme;
        for (auto* w : eigene)
            stroeme[w] = w->beginneUebergabe();
        // Off the route's sink: linked to some other node, or gone.
        auto woanders = [&](PwWeg* w, std::uint32_t strom) {
            if (!k_->knoten.count(strom)) return true;
            return std::any_of(k_->verbindungen.begin(), k_->verbindungen.end(), [&](auto& v) {
                return v.second.aus == strom && v.second.ein != w->knotenId();
            });
        };
        // Streams linked into a device now (each takes one of its mixer inputs).
        auto belegt = [&](std::uint32_t geraet) {
            std::set<std::uint32_t> quellen;
            for (auto& [id, v] : k_->verbindungen)
                if (v.ein == geraet) quellen.insert(v.aus);
            return int(quellen.size());
        };
        // A few streams at a time: WirePlumber 0.4 links a few in one short
        // scan, and many at once in scans that take seconds, while all of
        // them are silent. A group it has moved none of in its time says it
        // links nothing now (it is gone or stuck): the rest are handed back
        // at once, without waiting, as they are past the overall limit,
        // which keeps a quit within seconds.
        constexpr std::size_t hoechstens = 4;
        constexpr int gruppeMs = 1500, gesamtMs = 5000;
        bool stockt = false;
        timespec ende{};
        pw_thread_loop_get_time(k_->loop, &ende, std::int64_t(gesamtMs) * SPA_NSEC_PER_MSEC);
        std::size_t a = 0;
        std::vector<PwWeg*> spaeter;
        while (a < eigene.size()) {
            // As many routes as their device has room for their streams.
            std::vector<PwWeg*> gruppe;
            std::map<std::uint32_t, int> frei;
            std::size_t n = 0;
            for (; a < eigene.size() && gruppe.size() < hoechstens; ++a) {
                auto* w = eigene[a];
                const auto g = w->hauptGeraet();
                if (g != SPA_ID_INVALID && !frei.count(g)) frei[g] = mischEingaenge - belegt(g);
                const int brauche = int(stroeme[w].size());
                if (!gruppe.empty() && g != SPA_ID_INVALID && frei[g] < brauche) break;
                if (g != SPA_ID_INVALID) frei[g] -= brauche;
                gruppe.push_back(w);
                n += stroeme[w].size();
                if (n >= hoechstens) {
                    ++a;
                    break;
                }
            }
            std::vector<std::pair<PwWeg*, std::uint32_t>> warten;
            for (auto* w : gruppe)
                for (auto strom : stroeme[w])
                    if (w->uebergib(strom)) warten.push_back({w, strom});
            timespec jetzt{};
            pw_thread_loop_get_time(k_->loop, &jetzt, 0);
            const auto rest = (std::int64_t(ende.tv_sec) - jetzt.tv_sec) * 1000 +
                              (std::int64_t(ende.tv_nsec) - jetzt.tv_nsec) / 1'000'000;
            // Past the limit the rest go without waiting: they fall silent
            // until the session manager gets to them.
            if (rest > 0 && k_->verbunden && !stockt && !warten.empty()) {
                const bool alle = k_->warteBis(
                    [&] {
                        return !k_->verbunden || std::all_of(warten.begin(), warten.end(), [&](auto& st) {
                            return woanders(st.first, st.second);
                        });
                    },
                    int(std::min<std::int64_t>(rest, gruppeMs)));
                stockt = !alle && std::none_of(warten.begin(), warten.end(),
                                               [&](auto& st) { return woanders(st.first, st.second); });
            }
            // A route's nodes cost the session manager a scan each as they
            // go, so they go at the end, unless their device runs short of
            // mixer inputs for the streams still to come back.
            spaeter.insert(spaeter.end(), gruppe.begin(), gruppe.end());
            const bool knapp = std::any_of(spaeter.begin(), spaeter.end(), [&](PwWeg* w) {
                const auto g = w->hauptGeraet();
                return g != SPA_ID_INVALID && mischEingaenge - belegt(g) < int(2 * hoechstens);
            });
            if (knapp) {
                for (auto* w : spaeter)
                    w->stop();
                spaeter.clear();
            }
        }
    }
    for (auto* w : wege)
        if (w) w->stop();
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

void PipeWireAudioSystem::setzeBeobachter(Beobachter beobachter) {
    k_->beobachter = std::move(beobachter);
}
