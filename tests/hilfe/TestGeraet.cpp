// A sound card for the headless PipeWire, shaped like the ones a desktop
// session manager announces: one Device object (exported by this process, as
// the session manager exports the cards it finds) with the props a real card
// carries, and its output and input nodes, which point at it by device.id and
// repeat its card props. The outputs are null sinks and the microphones test
// sources (a null sink cannot be started as a source, so nothing could record
// from it), so nothing touches hardware. The card lives as long as this process: starting it is
// plugging the card in, ending it (SIGTERM) is pulling it out. When the
// server goes away the card is announced again on the next server. When the
// session manager goes away (its "default" metadata with it), the card and
// its nodes are made anew, as a session manager's own cards die with it and
// come back with the next one.
//
//   kalvero_testgeraet <eingebaut|headset|bluetooth|hdmi>
//
// Prints "bereit <device id>" once the card and its nodes are registered.
#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/monitor/device.h>
#include <spa/monitor/utils.h>
#include <spa/utils/hook.h>
#include <spa/utils/result.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Props = std::vector<std::pair<std::string, std::string>>;

struct KnotenForm {
    Props props;
};

struct KartenForm {
    Props geraet;
    Props gemeinsam; // repeated on every node, as the card's nodes carry them
    std::vector<KnotenForm> knoten;
};

// Priorities below the built-in card's: a card plugged in later is never the
// session manager's own choice of default, so a switch to it comes from the
// program under test.
std::map<std::string, KartenForm> formen() {
    std::map<std::string, KartenForm> f;
    f["eingebaut"] = {{{"device.name", "alsa_card.pci-0000_00_1f.3"},
                       {"device.description", "Built-in Audio"},
                       {"device.nick", "HDA Intel PCH"},
                       {"device.form-factor", "internal"},
                       {"device.bus", "pci"},
                       {"device.bus-path", "pci-0000:00:1f.3"},
                       {"device.icon-name", "audio-card-analog-pci"},
                       {"device.product.name", "Cannon Lake PCH cAVS"},
                       {"device.vendor.name", "Intel Corporation"}},
                      {{"api.alsa.card", "0"}, {"api.alsa.card.name", "HDA Intel PCH"}},
                      {{{{"node.name", "alsa_output.pci-0000_00_1f.3.analog-stereo"},
                         {"node.description", "Built-in Audio Analog Stereo"},
                         {"media.class", "Audio/Sink"},
                         {"device.profile.name", "analog-stereo"},
                         {"api.alsa.path", "front:0"},
                         {"priority.session", "1009"}}},
                       {{{"node.name", "alsa_input.pci-0000_00_1f.3.analog-stereo"},
                         {"node.description", "Built-in Audio Analog Stereo"},
                         {"media.class", "Audio/Source"},
                         {"device.profile.name", "analog-stereo"},
                         {"api.alsa.path", "front:0"},
                         {"priority.session", "2009"}}}}};
    f["headset"] = {{{"device.name", "alsa_card.usb-Logitech_USB_Headset-00"},
                     {"device.description", "Logitech USB Headset"},
                     {"device.nick", "Logitech USB Headset"},
                     {"device.form-factor", "headset"},
                     {"device.bus", "usb"},
                     {"device.bus-path", "pci-0000:00:14.0-usb-0:2:1.0"},
                     {"device.icon-name", "audio-headset-usb"},
                     {"device.product.name", "Logitech USB Headset"},
                     {"device.vendor.name", "Logitech, Inc."}},
                    {{"api.alsa.card", "2"}, {"api.alsa.card.name", "Logitech USB Headset"}},
                    {{{{"node.name", "alsa_output.usb-Logitech_USB_Headset-00.analog-stereo"},
                       {"node.description", "Logitech USB Headset Analog Stereo"},
                       {"media.class", "Audio/Sink"},
                       {"device.profile.name", "analog-stereo"},
                       {"api.alsa.path", "front:2"},
                       {"priority.session", "900"}}},
                     // Stereo, not the mono many headsets have: WirePlumber 0.4.13
                     // never configures the ports of a one-channel null source, and
                     // its pending item then blocks every link of the session.
                     {{{"node.name", "alsa_input.usb-Logitech_USB_Headset-00.analog-stereo"},
                       {"node.description", "Logitech USB Headset Analog Stereo"},
                       {"media.class", "Audio/Source"},
                       {"device.profile.name", "analog-stereo"},
                       {"api.alsa.path", "hw:2"},
                       {"priority.session", "1900"}}}}};
    f["bluetooth"] = {{{"device.name", "bluez_card.00_1B_66_A1_B2_C3"},
                       {"device.description", "WH-1000XM4"},
                       {"device.alias", "WH-1000XM4"},
                       {"device.form-factor", "headphone"},
                       {"device.bus", "bluetooth"},
                       {"device.icon-name", "audio-headphones-bluetooth"},
                       {"api.bluez5.address", "00:1B:66:A1:B2:C3"}},
                      {{"api.bluez5.address", "00:1B:66:A1:B2:C3"}},
                      {{{{"node.name", "bluez_output.00_1B_66_A1_B2_C3.1"},
                         {"node.description", "WH-1000XM4"},
                         {"media.class", "Audio/Sink"},
                         {"api.bluez5.profile", "a2dp-sink"},
                         {"api.bluez5.codec", "sbc"},
                         {"device.profile.name", "a2dp-sink"},
                         {"priority.session", "800"}}}}};
    f["hdmi"] = {{{"device.name", "alsa_card.pci-0000_01_00.1"},
                  {"device.description", "GP104 High Definition Audio Controller"},
                  {"device.nick", "HDA NVidia"},
                  {"device.bus", "pci"},
                  {"device.bus-path", "pci-0000:01:00.1"},
                  {"device.icon-name", "audio-card-pci"},
                  {"device.product.name", "GP104 High Definition Audio Controller"},
                  {"device.vendor.name", "NVIDIA Corporation"}},
                 {{"api.alsa.card", "1"}, {"api.alsa.card.name", "HDA NVidia"}},
                 {{{{"node.name", "alsa_output.pci-0000_01_00.1.hdmi-stereo"},
                    {"node.description", "GP104 High Definition Audio Controller Digital Stereo (HDMI)"},
                    {"media.class", "Audio/Sink"},
                    {"device.profile.name", "hdmi-stereo"},
                    {"api.alsa.path", "hdmi:1"},
                    {"priority.session", "700"}}}}};
    for (auto& [art, k] : f) {
        const auto api = art == "bluetooth" ? "bluez5" : "alsa";
        k.geraet.insert(k.geraet.begin(), {{"media.class", "Audio/Device"}, {"device.api", api}});
        k.gemeinsam.push_back({"device.api", api});
        k.gemeinsam.push_back({"device.class", "sound"});
        for (auto& [key, w] : k.geraet)
            if (key == "device.icon-name" || key == "device.form-factor" || key == "device.bus")
                k.gemeinsam.push_back({key, w});
    }
    return f;
}

pw_properties* eigenschaften(const Props& p) {
    auto* e = pw_properties_new(nullptr, nullptr);
    for (auto& [k, w] : p)
        pw_properties_set(e, k.c_str(), w.c_str());
    return e;
}

// The exported card: it tells its props and has no params (no profiles or
// routes to switch; volume stays on the nodes).
struct Karte {
    spa_device device{};
    spa_hook_list hooks{};
    pw_properties* props = nullptr;

    static int addListener(void* o, spa_hook* listener, const spa_device_events* events, void* data) {
        auto* k = static_cast<Karte*>(o);
        spa_hook_list save;
        spa_hook_list_isolate(&k->hooks, &save, listener, events, data);
        spa_device_info info = SPA_DEVICE_INFO_INIT();
        info.change_mask = SPA_DEVICE_CHANGE_MASK_FLAGS | SPA_DEVICE_CHANGE_MASK_PROPS;
        info.props = &k->props->dict;
        spa_device_emit_info(&k->hooks, &info);
        spa_hook_list_join(&k->hooks, &save);
        return 0;
    }
    static int sync(void* o, int seq) {
        auto* k = static_cast<Karte*>(o);
        spa_device_emit_result(&k->hooks, seq, 0, 0, nullptr);
        return 0;
    }
    static int enumParams(void*, int, std::uint32_t, std::uint32_t, std::uint32_t, const spa_pod*) {
        return 0;
    }
    static int setParam(void*, std::uint32_t, std::uint32_t, const spa_pod*) { return -ENOTSUP; }

    explicit Karte(const Props& p) : props(eigenschaften(p)) {
        static const spa_device_methods methoden = {SPA_VERSION_DEVICE_METHODS, addListener, sync, enumParams,
                                                    setParam};
        device.iface = SPA_INTERFACE_INIT(SPA_TYPE_INTERFACE_Device, SPA_VERSION_DEVICE, &methoden, this);
        spa_hook_list_init(&hooks);
    }
    ~Karte() { pw_properties_free(props); }
};

struct Lauf {
    pw_main_loop* loop = nullptr;
    pw_core* core = nullptr;
    const KartenForm* form = nullptr;
    Karte* karte = nullptr;
    pw_proxy* geraet = nullptr;
    pw_registry* registry = nullptr;
    spa_hook coreHook{}, geraetHook{}, registryHook{};
    std::vector<pw_proxy*> knoten;
    std::set<std::uint32_t> verwalterMetadaten; // the session manager's "default" metadata
    int offen = 0; // nodes not yet bound
    bool getrennt = false;
    bool neuAnmelden = false;
    bool verwalterDa = false;
    bool beendet = false;

    static void global(void* d, std::uint32_t id, std::uint32_t, const char* typ, std::uint32_t,
                       const spa_dict* props) {
        auto* l = static_cast<Lauf*>(d);
        if (std::strcmp(typ, PW_TYPE_INTERFACE_Metadata) != 0 || !props) return;
        const char* name = spa_dict_lookup(props, "metadata.name");
        if (!name || std::strcmp(name, "default") != 0) return;
        l->verwalterMetadaten.insert(id);
        if (!l->verwalterDa) {
            l->verwalterDa = true;
            pw_main_loop_quit(l->loop);
        }
    }
    // Nodes that a session manager has taken in hand once are not taken in
    // hand again by the next one (WirePlumber 0.4 waits for their ports
    // forever, and holds every link of the session meanwhile).
    static void globalWeg(void* d, std::uint32_t id) {
        auto* l = static_cast<Lauf*>(d);
        if (!l->verwalterMetadaten.erase(id)) return;
        l->neuAnmelden = true;
        pw_main_loop_quit(l->loop);
    }

    static void knotenGebunden(void* d, std::uint32_t) {
        auto* l = static_cast<Lauf*>(d);
        if (--l->offen == 0) {
            std::printf("bereit %u\n", pw_proxy_get_bound_id(l->geraet));
            std::fflush(stdout);
        }
    }
    static void geraetGebunden(void* d, std::uint32_t id) {
        auto* l = static_cast<Lauf*>(d);
        if (!l->knoten.empty()) return;
        static const pw_proxy_events ereignisse = [] {
            pw_proxy_events e{};
            e.version = PW_VERSION_PROXY_EVENTS;
            e.bound = knotenGebunden;
            return e;
        }();
        static std::vector<spa_hook> hooks(8);
        l->offen = int(l->form->knoten.size());
        for (std::size_t i = 0; i < l->form->knoten.size(); ++i) {
            Props p = l->form->knoten[i].props;
            p.insert(p.end(), l->form->gemeinsam.begin(), l->form->gemeinsam.end());
            p.push_back({"device.id", std::to_string(id)});
            bool quelle = false;
            for (auto& [k, w] : p)
                quelle = quelle || (k == "media.class" && w == "Audio/Source");
            // The test source's library is named in the server's configuration (scripts/pw-test).
            p.push_back({"factory.name", quelle ? "audiotestsrc" : "support.null-audio-sink"});
            p.push_back({"monitor.channel-volumes", "true"});
            for (auto& [k, w] : l->form->geraet)
                if (k == "device.description") p.push_back({"node.nick", w});
            bool position = false;
            for (auto& [k, w] : p)
                position = position || k == "audio.position";
            if (!position) p.push_back({"audio.position", "[ FL FR ]"});
            auto* e = eigenschaften(p);
            if (!pw_properties_get(e, "priority.driver"))
                pw_properties_set(e, "priority.driver", pw_properties_get(e, "priority.session"));
            auto* proxy = static_cast<pw_proxy*>(pw_core_create_object(
                l->core, "adapter", PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, &e->dict, 0));
            pw_properties_free(e);
            if (!proxy) continue;
            hooks[i] = {};
            pw_proxy_add_listener(proxy, &hooks[i], &ereignisse, l);
            l->knoten.push_back(proxy);
        }
    }
    static void coreFehler(void* d, std::uint32_t id, int, int res, const char* text) {
        auto* l = static_cast<Lauf*>(d);
        std::fprintf(stderr, "kalvero_testgeraet: Fehler %d an %u: %s\n", res, id, text ? text : "");
        if (id == PW_ID_CORE && res == -EPIPE) {
            l->getrennt = true;
            pw_main_loop_quit(l->loop);
        }
    }
};

void beiSignal(void* d, int) {
    auto* l = static_cast<Lauf*>(d);
    l->beendet = true;
    pw_main_loop_quit(l->loop);
}

} // namespace

int main(int argc, char** argv) {
    const auto alle = formen();
    if (argc != 2 || !alle.count(argv[1])) {
        std::fprintf(stderr, "Aufruf: kalvero_testgeraet <eingebaut|headset|bluetooth|hdmi>\n");
        return 2;
    }
    const KartenForm& form = alle.at(argv[1]);
    pw_init(&argc, &argv);

    Lauf lauf;
    lauf.form = &form;
    lauf.loop = pw_main_loop_new(nullptr);
    auto* loop = pw_main_loop_get_loop(lauf.loop);
    pw_loop_add_signal(loop, SIGINT, beiSignal, &lauf);
    pw_loop_add_signal(loop, SIGTERM, beiSignal, &lauf);
    auto* context = pw_context_new(loop, nullptr, 0);

    while (!lauf.beendet) {
        // Wait for a server: the card may start before it, and a restarted
        // server gets the card again.
        lauf.core = pw_context_connect(context, nullptr, 0);
        if (!lauf.core) {
            usleep(100 * 1000);
            pw_loop_iterate(loop, 0);
            continue;
        }
        lauf.getrennt = false;
        lauf.neuAnmelden = false;
        lauf.verwalterDa = false;
        lauf.verwalterMetadaten.clear();
        static const pw_core_events coreEreignisse = [] {
            pw_core_events e{};
            e.version = PW_VERSION_CORE_EVENTS;
            e.error = Lauf::coreFehler;
            return e;
        }();
        pw_core_add_listener(lauf.core, &lauf.coreHook, &coreEreignisse, &lauf);
        lauf.registry = pw_core_get_registry(lauf.core, PW_VERSION_REGISTRY, 0);
        static const pw_registry_events registryEreignisse = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global = Lauf::global;
            e.global_remove = Lauf::globalWeg;
            return e;
        }();
        if (lauf.registry)
            pw_registry_add_listener(lauf.registry, &lauf.registryHook, &registryEreignisse, &lauf);
        // The card comes once a session manager runs, as its own cards do:
        // nodes that appear while it starts up are sometimes never taken in hand.
        if (lauf.registry) pw_main_loop_run(lauf.loop);

        Karte karte(form.geraet);
        lauf.karte = &karte;
        if (lauf.verwalterDa && !lauf.getrennt && !lauf.beendet) {
            auto* p = eigenschaften(form.geraet);
            lauf.geraet = static_cast<pw_proxy*>(
                pw_core_export(lauf.core, SPA_TYPE_INTERFACE_Device, &p->dict, &karte.device, 0));
            pw_properties_free(p);
        }
        if (lauf.geraet) {
            static const pw_proxy_events ereignisse = [] {
                pw_proxy_events e{};
                e.version = PW_VERSION_PROXY_EVENTS;
                e.bound = Lauf::geraetGebunden;
                return e;
            }();
            pw_proxy_add_listener(lauf.geraet, &lauf.geraetHook, &ereignisse, &lauf);
            pw_main_loop_run(lauf.loop);
        }

        for (auto* k : lauf.knoten)
            pw_proxy_destroy(k);
        lauf.knoten.clear();
        if (lauf.geraet) {
            spa_hook_remove(&lauf.geraetHook);
            pw_proxy_destroy(lauf.geraet);
            lauf.geraet = nullptr;
        }
        if (lauf.registry) {
            spa_hook_remove(&lauf.registryHook);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(lauf.registry));
            lauf.registry = nullptr;
        }
        spa_hook_remove(&lauf.coreHook);
        pw_core_disconnect(lauf.core);
        lauf.core = nullptr;
        lauf.karte = nullptr;
        if (!lauf.getrennt && !lauf.neuAnmelden) break;
    }
    pw_context_destroy(context);
    pw_main_loop_destroy(lauf.loop);
    pw_deinit();
    return 0;
}
