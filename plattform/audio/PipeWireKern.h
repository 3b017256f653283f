#pragma once

// What the files of the PipeWire audio system share: the state of one
// connection (the graph as this process sees it, the waiting room, the
// routes) and a few small helpers. Used only by the PipeWire*.cpp files here.

#include "plattform/audio/AudioZuordnung.h"
#include "plattform/audio/PipeWireAudioSystem.h"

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

namespace PwHilfe {

inline constexpr std::uint32_t maxN = AudioBlock::maxFrames;
inline constexpr int wartezeitMs = 5000;
// Links one input port of a device takes at most (PipeWire 0.3's audio
// mixer has this many inputs); a further stream linked there fails.
inline constexpr int mischEingaenge = 128;

inline void kopiere(const spa_dict* dict, Eigenschaften& ziel) {
    if (!dict) return;
    const spa_dict_item* item;
    spa_dict_for_each(item, dict) {
        if (item->key && item->value) ziel[item->key] = item->value;
    }
}

inline std::string wert(const Eigenschaften& e, std::string_view k) {
    auto it = e.find(k);
    return it == e.end() ? std::string() : it->second;
}

inline std::int64_t zahl(const std::string& text) {
    std::int64_t z = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), z);
    return ec == std::errc() ? z : 0;
}

inline std::int64_t monotonNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

inline std::string alsText(std::uint64_t z) {
    char puffer[24];
    auto [p, ec] = std::to_chars(puffer, puffer + sizeof puffer, z);
    return std::string(puffer, p);
}

// The format every node of ours takes: planar float stereo.
inline const spa_pod* stereoFormat(spa_pod_builder& b, std::uint32_t rate) {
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

} // namespace PwHilfe

using namespace PwHilfe;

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
    // The library found its memory with the server out of step on this core
    // (set from whatever thread logged it; the event hands it to the loop).
    spa_source* speicherWeckruf = nullptr;
    std::atomic<pw_core*> speicherVerdorben{nullptr};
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
    // Null sinks this connection made (node name to proxy); the server
    // removes them with the proxy or the connection.
    std::map<std::string, pw_proxy*> eigeneSenken;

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
    // Sends the streams of routes whose sink failed to the waiting room, in
    // the loop's next turn: not from inside the callback of a stream that
    // is going away, where a write on a broken connection would tear the
    // connection and that very stream down under it.
    spa_source* parker = nullptr;
    void parkeBald();
    static void beiParker(void* d, std::uint64_t);
    // Streams wait at most this long when nobody lets them go.
    static constexpr std::int64_t warteGrenzeNs = 3'000'000'000;
    // A stream heard on a device stays there until the output of the route
    // that takes it is linked (PwWeg::verschiebe); this looks again while
    // some route holds one back.
    spa_source* torWaechter = nullptr;
    void torWaechterAn();
    void oeffneTore();
    static void beiTorWaechter(void* d, std::uint64_t);
    // Some link goes from node `aus` to a node `ein` says yes to.
    template <class F> bool verbundenMit(std::uint32_t aus, F&& ein) const {
        return std::any_of(verbindungen.begin(), verbindungen.end(),
                           [&](const auto& v) { return v.second.aus == aus && ein(v.second.ein); });
    }
    // The stream is linked to a device (or another program's sink): it is heard now.
    bool spieltAufGeraet(std::uint32_t strom) const {
        return verbundenMit(strom, [&](std::uint32_t ein) {
            auto kn = knoten.find(ein);
            return kn != knoten.end() && AudioZuordnung::istGeraet(kn->second->props);
        });
    }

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
    // Whether the stream's target is the waiting room.
    bool zumWarteraum(std::uint32_t strom) const;
    void kappeFalscheVerbindung(std::uint32_t verbindung);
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
    // The connection is gone or useless: let go of it and connect anew soon.
    void verbindungVerloren();
    static void speicherAusDemTritt(void* d, pw_core* core);
    static void beiSpeicherWeckruf(void* d, std::uint64_t);
    void fegeVerwaiste();
    void standardNeu();
    // What the registry announces fills in the graph above.
    static const pw_registry_events registryEreignisse;
};

using Kern = PipeWireAudioSystem::Kern;
