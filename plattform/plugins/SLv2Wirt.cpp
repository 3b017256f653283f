/*
 * Hosts LV2 effects through lilv: it lists the plug-ins that can run here, creates instances and
 * passes stereo audio through them. A shared Welt holds lilv's world, the URID table and the
 * cached catalogue, and each instance keeps a share of it because its plug-in description belongs
 * to that world. erzeuge finds and checks a plug-in, builds the instance and starts it, all under
 * the world's lock. Processing takes no lock of its own; control values reach it through atomics,
 * and saved state is restored through the same setter.
 */
#include "plattform/plugins/SLv2Wirt.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/port-props/port-props.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace {

// The subject the saved state is written under; it never leaves the bytes.
constexpr const char* zustandUri = "urn:kalvero:zustand";
// Bytes per atom port buffer, including the 8-byte LV2_Atom header.
constexpr std::uint32_t atomKapazitaet = 8192;
// Plug-ins run in slices of at most this many frames: some corrupt memory
// on longer blocks although they accept the announced maximum (seen with
// LSP plug-ins beyond about 4096 frames).
constexpr int teilBlock = 1024;

// Features a plug-in may require of us. A plain array, never destroyed: the
// detached catalogue reader may still check plug-ins while the program's
// static objects are destroyed at its end.
constexpr std::string_view angeboten[] = {
    LV2_URID__map,           LV2_URID__unmap,         LV2_OPTIONS__options, LV2_BUF_SIZE__boundedBlockLength,
    LV2_CORE__hardRTCapable, LV2_CORE__inPlaceBroken, LV2_CORE__isLive,
};

// Frees a node that lilv handed over to the caller. Nodes that lilv only lends, such as a port's
// symbol or a plug-in's URI, must not be put in here. Copying is off because two owners would free
// the node twice.
struct Knoten {
    LilvNode* n = nullptr;
    Knoten() = default;
    Knoten(LilvNode* k) : n(k) {}
    ~Knoten() {
        if (n) lilv_node_free(n);
    }
    Knoten(const Knoten&) = delete;
    Knoten& operator=(const Knoten&) = delete;
    operator const LilvNode*() const { return n; }
};

std::string text(const LilvNode* n) {
    if (!n) return {};
    const char* s = lilv_node_as_string(n);
    return s ? s : "";
}

std::string klein(std::string s) {
    // std::tolower is undefined for negative values, which a plain char holds for non-ASCII bytes,
    // hence the cast to unsigned char.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// Held by shared_ptr from the host, every instance and the catalogue reader, so it goes with the
// last of them. Its address must stay fixed, since map and unmap carry it as their handle.
struct SLv2Wirt::Welt {
    LilvWorld* welt = nullptr;
    // lilv's world is not thread-safe: every use of it (loading and freeing
    // plug-ins, state text) holds this.
    std::mutex sperre;
    // The catalogue is read in a world of its own (see liesKatalog); whoever
    // reads it holds this, so a second caller waits for the first's result.
    std::mutex katalogSperre;
    // Unset means not read yet, which differs from a list that was read and came out empty.
    std::optional<std::vector<SPluginModul>> katalog;

    // URID map: called by plug-ins during instantiation and state handling.
    std::mutex uridSperre;
    // Both tables grow together under uridSperre: the URI with number n is namen[n - 1]. The lock
    // is separate from sperre because plug-ins call the map while erzeuge already holds sperre.
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<std::string> namen;
    LV2_URID_Map map{};
    LV2_URID_Unmap unmap{};

    LilvNode *audioPort, *controlPort, *atomPort, *cvPort, *eingang, *ausgang, *optional;
    LilvNode *schalter, *ganzzahl, *logarithmisch, *einheit, *einheitSymbol, *aufzaehlung;

    LV2_URID atomFloat, atomDouble, atomInt, atomLong, atomBool, atomSequence, atomChunk;
    LV2_URID paramSampleRate, bufMin, bufMax, bufNominal;

    Welt() {
        welt = lilv_world_new();
        // Finds the installed bundles; lilv loads a plug-in's full description only when something
        // asks for it.
        lilv_world_load_all(welt);
        map.handle = this;
        // A lambda without captures converts to the C function pointer LV2 wants; the world comes
        // back through the handle.
        map.map = [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
            return static_cast<Welt*>(h)->urid(uri);
        };
        unmap.handle = this;
        unmap.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID id) -> const char* {
            auto* w = static_cast<Welt*>(h);
            std::lock_guard lock(w->uridSperre);
            // Number 0 and numbers never handed out give a null pointer.
            return id >= 1 && id <= w->namen.size() ? w->namen[id - 1].c_str() : nullptr;
        };
        audioPort = lilv_new_uri(welt, LV2_CORE__AudioPort);
        controlPort = lilv_new_uri(welt, LV2_CORE__ControlPort);
        atomPort = lilv_new_uri(welt, LV2_ATOM__AtomPort);
        cvPort = lilv_new_uri(welt, LV2_CORE__CVPort);
        eingang = lilv_new_uri(welt, LV2_CORE__InputPort);
        ausgang = lilv_new_uri(welt, LV2_CORE__OutputPort);
        optional = lilv_new_uri(welt, LV2_CORE__connectionOptional);
        schalter = lilv_new_uri(welt, LV2_CORE__toggled);
        ganzzahl = lilv_new_uri(welt, LV2_CORE__integer);
        logarithmisch = lilv_new_uri(welt, LV2_PORT_PROPS__logarithmic);
        einheit = lilv_new_uri(welt, LV2_UNITS__unit);
        einheitSymbol = lilv_new_uri(welt, LV2_UNITS__symbol);
        aufzaehlung = lilv_new_uri(welt, LV2_CORE__enumeration);
        atomFloat = urid(LV2_ATOM__Float);
        atomDouble = urid(LV2_ATOM__Double);
        atomInt = urid(LV2_ATOM__Int);
        atomLong = urid(LV2_ATOM__Long);
        atomBool = urid(LV2_ATOM__Bool);
        atomSequence = urid(LV2_ATOM__Sequence);
        atomChunk = urid(LV2_ATOM__Chunk);
        paramSampleRate = urid("http://lv2plug.in/ns/ext/parameters#sampleRate");
        bufMin = urid(LV2_BUF_SIZE__minBlockLength);
        bufMax = urid(LV2_BUF_SIZE__maxBlockLength);
        bufNominal = urid(LV2_BUF_SIZE__nominalBlockLength);
    }

    // The nodes belong to the world and have to be freed before it.
    ~Welt() {
        for (LilvNode* n : {audioPort, controlPort, atomPort, cvPort, eingang, ausgang, optional, schalter,
                            ganzzahl, logarithmisch, einheit, einheitSymbol, aufzaehlung})
            lilv_node_free(n);
        lilv_world_free(welt);
    }

    LV2_URID urid(const char* uri) {
        std::lock_guard lock(uridSperre);
        // Numbers start at 1 because LV2 reserves 0 for "no URID". In a new world LV2_ATOM__Float
        // becomes 1 and LV2_ATOM__Double 2; a known URI keeps its number and the proposed one is
        // dropped.
        auto [it, neu] = ids.try_emplace(uri, static_cast<LV2_URID>(namen.size() + 1));
        if (neu) namen.emplace_back(uri);
        return it->second;
    }

    // Why a plug-in cannot run here, or empty when it can. Counts its audio channels.
    std::string pruefe(const LilvPlugin* p, int* kanaele) const {
        // An instrument only sounds with notes, which a sound chain never sends.
        if (text(lilv_plugin_class_get_uri(lilv_plugin_get_class(p))) == LV2_CORE__InstrumentPlugin)
            return "kein Effekt";
        const std::uint32_t anzahl = lilv_plugin_get_num_ports(p);
        int ein = 0, aus = 0;
        for (std::uint32_t i = 0; i < anzahl; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
            if (lilv_port_is_a(p, port, audioPort)) {
                if (lilv_port_is_a(p, port, eingang))
                    ++ein;
                else if (lilv_port_is_a(p, port, ausgang))
                    ++aus;
            } else if (lilv_port_is_a(p, port, controlPort) || lilv_port_is_a(p, port, atomPort)) {
                // connected to our own buffers
            } else if (!lilv_port_has_property(p, port, optional)) {
                // Ports of other kinds, CV for example, pass only if they may stay unconnected,
                // since verbinde gives them a null pointer.
                return "unbekannte Anschlussart";
            }
        }
        // One in and one out, or two in and two out, pass; two in and one out does not.
        if (ein != aus || ein < 1 || ein > 2) return "kein Mono- oder Stereo-Effekt";
        LilvNodes* noetig = lilv_plugin_get_required_features(p);
        std::string fehlt;
        LILV_FOREACH(nodes, it, noetig) {
            std::string f = text(lilv_nodes_get(noetig, it));
            // With several missing features the last one found is reported.
            if (std::find(std::begin(angeboten), std::end(angeboten), f) == std::end(angeboten))
                fehlt = "verlangt " + f;
        }
        lilv_nodes_free(noetig);
        if (!fehlt.empty()) return fehlt;
        // Written only when the plug-in passes; callers that just want the verdict hand in null.
        if (kanaele) *kanaele = ein;
        return {};
    }

    // The caller holds sperre. The result is lent by the world and must not outlive it; null means
    // the text is no URI or no such plug-in is known.
    const LilvPlugin* plugin(const std::string& kennung) const {
        Knoten uri(lilv_new_uri(welt, kennung.c_str()));
        if (!uri.n) return nullptr;
        return lilv_plugins_get_by_uri(lilv_world_get_all_plugins(welt), uri);
    }
};

namespace {

// One effect in the chain, always stereo to the outside. A stereo plug-in runs as one copy, a mono
// plug-in as two, one for each channel, both fed with the same control values. Constructing it
// only reads the ports and prepares the features; it processes nothing until starte has succeeded.
class Lv2Instanz final : public SPluginInstanz {
public:
    Lv2Instanz(std::shared_ptr<SLv2Wirt::Welt> welt, const LilvPlugin* plugin, std::string kennung, float fs,
               int maxBlock, int kanaele)
        : welt_(std::move(welt)), plugin_(plugin), kennung_(std::move(kennung)), fs_(fs), maxBlock_(maxBlock),
          kopien_(kanaele == 1 ? 2 : 1) {
        // Needs welt_ and kopien_ set already, and the caller holding the world's lock, as it
        // queries lilv.
        lesePorts();
        for (int k = 0; k < 2; ++k)
            ein_[k].assign(static_cast<std::size_t>(maxBlock_), 0.0f);

        sampleRate_ = fs_;
        minBlock_ = 1;
        // The plug-in is told the slice length, not the host's block length: for a maxBlock of
        // 4096 it hears 1024, for 256 it hears 256.
        maxBlockWert_ = teil_ = std::min(maxBlock_, teilBlock);
        // The options point at members of this object, so it must stay at one address while a
        // plug-in may read them.
        optionen_[0] = {LV2_OPTIONS_INSTANCE, 0,           welt_->paramSampleRate, sizeof(float),
                        welt_->atomFloat,     &sampleRate_};
        optionen_[1] = {LV2_OPTIONS_INSTANCE, 0,         welt_->bufMin, sizeof(std::int32_t),
                        welt_->atomInt,       &minBlock_};
        optionen_[2] = {LV2_OPTIONS_INSTANCE, 0, welt_->bufMax, sizeof(std::int32_t), welt_->atomInt,
                        &maxBlockWert_};
        // An all-zero entry ends the option list, as the null pointer ends the feature list below.
        optionen_[3] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        fMap_ = {LV2_URID__map, &welt_->map};
        fUnmap_ = {LV2_URID__unmap, &welt_->unmap};
        fOptionen_ = {LV2_OPTIONS__options, optionen_};
        fBegrenzt_ = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        features_[0] = &fMap_;
        features_[1] = &fUnmap_;
        features_[2] = &fOptionen_;
        features_[3] = &fBegrenzt_;
        features_[4] = nullptr;
    }

    ~Lv2Instanz() override {
        // Must not run on a thread that already holds sperre. The guard is released at the end of
        // this body, before welt_ is dropped and may take the mutex with it.
        std::lock_guard g(welt_->sperre);
        for (int k = 0; k < kopien_; ++k) {
            if (!inst_[k]) continue;
            // After a failed starte no copy was activated, so those that exist are only freed.
            if (aktiv_) lilv_instance_deactivate(inst_[k]);
            lilv_instance_free(inst_[k]);
        }
    }

    // Instantiates and activates every copy; false leaves the object unusable.
    bool starte() {
        for (int k = 0; k < kopien_; ++k) {
            inst_[k] = lilv_plugin_instantiate(plugin_, fs_, features_);
            if (!inst_[k]) return false;
            verbinde(k);
        }
        // Activation waits until every copy exists and has its fixed ports connected, so a failure
        // above never leaves an active copy behind.
        for (int k = 0; k < kopien_; ++k)
            lilv_instance_activate(inst_[k]);
        aktiv_ = true;
        return true;
    }

    const std::string& kennung() const noexcept override { return kennung_; }
    float fs() const noexcept override { return fs_; }
    int maxBlock() const noexcept override { return maxBlock_; }
    const std::vector<SPluginRegler>& regler() const noexcept override { return regler_; }

    float wert(int i) const noexcept override {
        if (i < 0 || i >= static_cast<int>(regler_.size())) return 0.0f;
        // Relaxed order is enough here and in setzeWert: each control stands alone and no other
        // data is published through it.
        return werte_[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
    }

    void setzeWert(int i, float w) noexcept override {
        // NaN and infinities are dropped, because std::clamp would let a NaN through to the
        // plug-in.
        if (i < 0 || i >= static_cast<int>(regler_.size()) || !std::isfinite(w)) return;
        const SPluginRegler& r = regler_[static_cast<std::size_t>(i)];
        // A plug-in may declare its limits the wrong way round, and std::clamp requires the lower
        // one first. With limits 0 and 1 a value of 3 is stored as 1.
        w = std::clamp(w, std::min(r.minimum, r.maximum), std::max(r.minimum, r.maximum));
        werte_[static_cast<std::size_t>(i)].store(w, std::memory_order_relaxed);
    }

    // Works in buffers allocated beforehand and takes no lock. When it returns false the output
    // buffers are untouched.
    bool prozess(const float* einL, const float* einR, float* ausL, float* ausR, int n) noexcept override {
        if (n < 1 || n > maxBlock_ || !aktiv_) return false;
        const auto m = static_cast<std::size_t>(n);
        // Both inputs are copied before anything is written, so the caller may pass the same
        // buffers as input and output, and plug-ins that demand separate ones get them.
        std::memcpy(ein_[0].data(), einL, m * sizeof(float));
        std::memcpy(ein_[1].data(), einR, m * sizeof(float));
        for (int k = 0; k < kopien_; ++k) {
            Kopie& c = kopie_[k];
            // Controls are taken over once per call, so a change made meanwhile is heard from the
            // next block on. The i-th control goes to the slot of its port number.
            for (std::size_t i = 0; i < reglerPort_.size(); ++i)
                c.portWerte[reglerPort_[i]] = werte_[i].load(std::memory_order_relaxed);
        }
        float* aus[2] = {ausL, ausR};
        // With n = 2500 and teil_ = 1024 the slices start at 0, 1024 and 2048 and are 1024, 1024
        // and 452 frames long.
        for (int ab = 0; ab < n; ab += teil_) {
            const int stueck = std::min(teil_, n - ab);
            const auto o = static_cast<std::size_t>(ab);
            for (int k = 0; k < kopien_; ++k) {
                // The headers are set anew before every run, because the plug-in overwrites the
                // output header with what it wrote.
                for (auto& [puffer, eingang] : kopie_[k].atome) {
                    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(puffer.data());
                    if (eingang) {
                        // A sequence without events: its size counts only the 8-byte body, not the
                        // atom header.
                        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
                        seq->atom.type = welt_->atomSequence;
                        seq->body.unit = 0;
                        seq->body.pad = 0;
                    } else {
                        // An output port announces its room as a chunk of this size: 8192 - 8 =
                        // 8184 bytes after the header.
                        seq->atom.size = atomKapazitaet - sizeof(LV2_Atom);
                        seq->atom.type = welt_->atomChunk;
                    }
                }
                if (kopien_ == 2) {
                    // Copy k handles channel k, each through the plug-in's only audio input and
                    // output.
                    lilv_instance_connect_port(inst_[k], audioEin_[0], ein_[k].data() + o);
                    lilv_instance_connect_port(inst_[k], audioAus_[0], aus[k] + o);
                } else {
                    for (int j = 0; j < 2; ++j) {
                        lilv_instance_connect_port(inst_[k], audioEin_[j], ein_[j].data() + o);
                        lilv_instance_connect_port(inst_[k], audioAus_[j], aus[j] + o);
                    }
                }
                lilv_instance_run(inst_[k], static_cast<std::uint32_t>(stueck));
            }
        }
        return true;
    }

    // Returns lilv's text form of the state without a terminating zero. The plug-in's own state
    // comes from the first copy alone; the control values are the same for both.
    std::optional<std::vector<std::uint8_t>> zustand() override {
        if (!aktiv_) return std::nullopt;
        std::lock_guard g(welt_->sperre);
        // holeWert must hand lilv a plain address to read from, so the atomics are copied into
        // ordinary floats first.
        for (std::size_t i = 0; i < regler_.size(); ++i)
            schnappschuss_[i] = werte_[i].load();
        LilvState* s = lilv_state_new_from_instance(plugin_, inst_[0], &welt_->map, nullptr, nullptr, nullptr,
                                                    nullptr, &Lv2Instanz::holeWert, this,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_);
        if (!s) return std::nullopt;
        char* t = lilv_state_to_string(welt_->welt, &welt_->map, &welt_->unmap, s, zustandUri, nullptr);
        lilv_state_free(s);
        if (!t) return std::nullopt;
        std::vector<std::uint8_t> bytes(t, t + std::strlen(t));
        // The text was allocated by lilv and has to go back through its own free function.
        lilv_free(t);
        return bytes;
    }

    bool ladeZustand(std::span<const std::uint8_t> bytes) override {
        if (!aktiv_ || bytes.empty()) return false;
        // The text is parsed as a C string, so a zero byte would silently cut it short.
        if (std::find(bytes.begin(), bytes.end(), std::uint8_t{0}) != bytes.end()) return false;
        const std::string t(bytes.begin(), bytes.end());
        std::lock_guard g(welt_->sperre);
        LilvState* s = lilv_state_new_from_string(welt_->welt, &welt_->map, t.c_str());
        if (!s) return false;
        const LilvNode* fuer = lilv_state_get_plugin_uri(s);
        // A state names the plug-in it was saved from; one from another plug-in is refused before
        // anything changes.
        if (!fuer || !lilv_node_equals(fuer, lilv_plugin_get_uri(plugin_))) {
            lilv_state_free(s);
            return false;
        }
        // The plug-in's own state has to reach each copy. With two copies the control values pass
        // through setzeWertAus twice, with the same result.
        for (int k = 0; k < kopien_; ++k)
            lilv_state_restore(s, inst_[k], &Lv2Instanz::setzeWertAus, this, 0, features_);
        lilv_state_free(s);
        return true;
    }

private:
    // Buffers a single plug-in copy is connected to. Their memory must not move after verbinde, as
    // the plug-in keeps the pointers.
    struct Kopie {
        // Indexed by port number, not by control number, and also holds the slots that output
        // controls write to.
        std::vector<float> portWerte;
        // The 64-bit elements give the 8-byte alignment that atoms need.
        std::vector<std::pair<std::vector<std::uint64_t>, bool>> atome; // buffer, is input
    };

    // Sorts the ports into audio inputs, audio outputs and controls, and fills in each control's
    // range, name, unit and steps. Runs once, before any copy is instantiated, because the copies
    // are connected to the buffers sized here.
    void lesePorts() {
        const std::uint32_t anzahl = lilv_plugin_get_num_ports(plugin_);
        std::vector<float> standard(anzahl, 0.0f);
        for (std::uint32_t i = 0; i < anzahl; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
            const bool ein = lilv_port_is_a(plugin_, port, welt_->eingang);
            if (lilv_port_is_a(plugin_, port, welt_->audioPort)) {
                (ein ? audioEin_ : audioAus_).push_back(i);
            } else if (lilv_port_is_a(plugin_, port, welt_->controlPort)) {
                LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
                lilv_port_get_range(plugin_, port, &def, &min, &max);
                SPluginRegler r;
                r.minimum = min ? lilv_node_as_float(min) : 0.0f;
                r.maximum = max ? lilv_node_as_float(max) : 1.0f;
                r.standard = def ? lilv_node_as_float(def) : r.minimum;
                // The minimum is repaired first because the other two fall back on it: with a
                // minimum of 20 and no finite maximum the range becomes 20 to 21.
                if (!std::isfinite(r.minimum)) r.minimum = 0.0f;
                if (!std::isfinite(r.maximum)) r.maximum = r.minimum + 1.0f;
                if (!std::isfinite(r.standard)) r.standard = r.minimum;
                r.standard =
                    std::clamp(r.standard, std::min(r.minimum, r.maximum), std::max(r.minimum, r.maximum));
                for (LilvNode* n : {def, min, max})
                    if (n) lilv_node_free(n);
                // Output controls get a start value for their slot too, but they do not become a
                // control the user can set.
                standard[i] = r.standard;
                if (!ein) continue;
                r.symbol = text(lilv_port_get_symbol(plugin_, port));
                Knoten name(lilv_port_get_name(plugin_, port));
                r.name = text(name);
                r.schalter = lilv_port_has_property(plugin_, port, welt_->schalter);
                r.ganzzahl = lilv_port_has_property(plugin_, port, welt_->ganzzahl);
                r.logarithmisch = lilv_port_has_property(plugin_, port, welt_->logarithmisch);
                LilvNodes* einheiten = lilv_port_get_value(plugin_, port, welt_->einheit);
                if (einheiten && lilv_nodes_size(einheiten) > 0) {
                    const LilvNode* e = lilv_nodes_get_first(einheiten);
                    // Stays empty when the unit has no symbol of its own in the loaded data.
                    Knoten sym(lilv_world_get(welt_->welt, e, welt_->einheitSymbol, nullptr));
                    r.einheit = text(sym);
                }
                lilv_nodes_free(einheiten);
                if (LilvScalePoints* stufen = lilv_port_get_scale_points(plugin_, port)) {
                    LILV_FOREACH(scale_points, it, stufen) {
                        const LilvScalePoint* sp = lilv_scale_points_get(stufen, it);
                        r.stufen.emplace_back(lilv_node_as_float(lilv_scale_point_get_value(sp)),
                                              text(lilv_scale_point_get_label(sp)));
                    }
                    lilv_scale_points_free(stufen);
                    // lilv returns scale points in no particular order; sorted, they rise by
                    // value.
                    std::stable_sort(r.stufen.begin(), r.stufen.end(),
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
                }
                // Grows in step with regler_, so one index serves both lists, and werte_ as well.
                reglerPort_.push_back(i);
                regler_.push_back(std::move(r));
            }
        }
        // Atomics can be neither copied nor moved, so the array is allocated in one go once the
        // number of controls is known.
        werte_ = std::make_unique<std::atomic<float>[]>(regler_.size());
        schnappschuss_.assign(regler_.size(), 0.0f);
        for (std::size_t i = 0; i < regler_.size(); ++i)
            werte_[i].store(regler_[i].standard);
        for (int k = 0; k < kopien_; ++k)
            kopie_[k].portWerte = standard;
    }

    // Connects what stays fixed for the copy's whole life. Audio ports are left out, since prozess
    // connects them anew for each slice.
    void verbinde(int k) {
        Kopie& c = kopie_[k];
        const std::uint32_t anzahl = lilv_plugin_get_num_ports(plugin_);
        for (std::uint32_t i = 0; i < anzahl; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
            if (lilv_port_is_a(plugin_, port, welt_->controlPort)) {
                lilv_instance_connect_port(inst_[k], i, &c.portWerte[i]);
            } else if (lilv_port_is_a(plugin_, port, welt_->atomPort)) {
                c.atome.emplace_back(std::vector<std::uint64_t>(atomKapazitaet / sizeof(std::uint64_t), 0),
                                     lilv_port_is_a(plugin_, port, welt_->eingang));
            } else if (!lilv_port_is_a(plugin_, port, welt_->audioPort)) {
                lilv_instance_connect_port(inst_[k], i, nullptr);
            }
        }
        // The atom buffers do not move any more: connect them now.
        std::size_t a = 0;
        // Visits the ports in the same order as the loop above, so the a-th atom port gets the
        // a-th buffer.
        for (std::uint32_t i = 0; i < anzahl; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
            if (lilv_port_is_a(plugin_, port, welt_->atomPort))
                lilv_instance_connect_port(inst_[k], i, c.atome[a++].first.data());
        }
    }

    // Gives -1 for an unknown symbol and for output controls, which are not in regler_.
    int reglerNummer(const char* symbol) const {
        for (std::size_t i = 0; i < regler_.size(); ++i)
            if (regler_[i].symbol == symbol) return static_cast<int>(i);
        return -1;
    }

    // Called back by lilv while zustand saves. The address returned lies in schnappschuss_, which
    // zustand filled beforehand.
    static const void* holeWert(const char* symbol, void* selbst, std::uint32_t* groesse,
                                std::uint32_t* typ) {
        auto* s = static_cast<Lv2Instanz*>(selbst);
        const int i = s->reglerNummer(symbol);
        if (i < 0) {
            *groesse = 0;
            *typ = 0;
            return nullptr;
        }
        *groesse = sizeof(float);
        *typ = s->welt_->atomFloat;
        return &s->schnappschuss_[static_cast<std::size_t>(i)];
    }

    // Called back by lilv for each saved port value. Numbers of the listed types are converted to
    // float and stored through setzeWert, which applies the range; unknown symbols and other types
    // are skipped, so those controls keep their value.
    static void setzeWertAus(const char* symbol, void* selbst, const void* wert, std::uint32_t groesse,
                             std::uint32_t typ) {
        auto* s = static_cast<Lv2Instanz*>(selbst);
        const int i = s->reglerNummer(symbol);
        if (i < 0 || !wert) return;
        double w;
        const auto& W = *s->welt_;
        // The size is checked along with the type before the bytes are read as that type.
        if (typ == W.atomFloat && groesse == sizeof(float))
            w = *static_cast<const float*>(wert);
        else if (typ == W.atomDouble && groesse == sizeof(double))
            w = *static_cast<const double*>(wert);
        else if ((typ == W.atomInt || typ == W.atomBool) && groesse == sizeof(std::int32_t))
            w = *static_cast<const std::int32_t*>(wert);
        else if (typ == W.atomLong && groesse == sizeof(std::int64_t))
            w = static_cast<double>(*static_cast<const std::int64_t*>(wert));
        else
            return;
        s->setzeWert(i, static_cast<float>(w));
    }

    // Keeps the world alive for plugin_, which is only lent by it.
    std::shared_ptr<SLv2Wirt::Welt> welt_;
    const LilvPlugin* plugin_;
    std::string kennung_;
    float fs_;
    int maxBlock_;
    int teil_ = 1;
    int kopien_;
    // Set once every copy is activated; until then processing, saving and loading state are
    // refused.
    bool aktiv_ = false;
    LilvInstance* inst_[2] = {nullptr, nullptr};
    Kopie kopie_[2];
    // Port numbers, one per list for a mono plug-in and two for a stereo one, as pruefe has
    // ensured.
    std::vector<std::uint32_t> audioEin_, audioAus_;
    std::vector<SPluginRegler> regler_;
    std::vector<std::uint32_t> reglerPort_;
    std::unique_ptr<std::atomic<float>[]> werte_;
    std::vector<float> schnappschuss_;
    std::vector<float> ein_[2];

    // The values the options point to; they have to live as long as the copies.
    float sampleRate_ = 0.0f;
    std::int32_t minBlock_ = 1, maxBlockWert_ = 0;
    LV2_Options_Option optionen_[4];
    LV2_Feature fMap_, fUnmap_, fOptionen_, fBegrenzt_;
    // Handed over at instantiation and again whenever state is saved or restored.
    const LV2_Feature* features_[5];
};

} // namespace

namespace {
// Copies the texts, so the result stays valid after the world is gone. A missing author gives an
// empty hersteller.
SPluginModul modulVon(const LilvPlugin* p) {
    Knoten name(lilv_plugin_get_name(p));
    Knoten hersteller(lilv_plugin_get_author_name(p));
    return {text(lilv_plugin_get_uri(p)), text(name), text(hersteller)};
}

// Reading every plug-in's description takes seconds and, with a large
// collection installed, some 80 MB that lilv keeps as long as its world
// lives; a process whose memory is that much larger pays for it on every
// wake-up of its audio threads. So the catalogue is read in a world of its
// own, which goes (its memory back to the system) once the list is made;
// the host's own world loads only the descriptions of plug-ins in use.
// Caller holds w.katalogSperre.
const std::vector<SPluginModul>& liesKatalog(SLv2Wirt::Welt& w) {
    // Read once per Welt; plug-ins installed later do not appear in the list.
    if (w.katalog) return *w.katalog;
    std::vector<SPluginModul> liste;
    {
        // The inner block destroys this world before the freed memory is handed back below. The
        // check has to use its own nodes, not those of w.
        SLv2Wirt::Welt leser;
        const LilvPlugins* alle = lilv_world_get_all_plugins(leser.welt);
        LILV_FOREACH(plugins, it, alle) {
            const LilvPlugin* p = lilv_plugins_get(alle, it);
            if (leser.pruefe(p, nullptr).empty()) liste.push_back(modulVon(p));
        }
    }
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    // By maker, then by name, ignoring case; plug-ins without a maker come first.
    std::stable_sort(liste.begin(), liste.end(), [](const SPluginModul& a, const SPluginModul& b) {
        const std::string ha = klein(a.hersteller), hb = klein(b.hersteller);
        if (ha != hb) return ha < hb;
        return klein(a.name) < klein(b.name);
    });
    w.katalog = std::move(liste);
    return *w.katalog;
}
} // namespace

// The thread captures the shared world and not this object, so it never touches a host that has
// been destroyed.
SLv2Wirt::SLv2Wirt(bool vorlesen) : welt_(std::make_shared<Welt>()) {
    if (vorlesen)
        vorleser_ = std::thread([w = welt_] {
            std::lock_guard g(w->katalogSperre);
            liesKatalog(*w);
        });
}

// The reader holds its own share of the world, so it may finish after the
// host is gone; waiting for it would hold up the program's end by seconds.
SLv2Wirt::~SLv2Wirt() {
    // Destroying a thread that is still joinable would terminate the program; without vorlesen
    // there is none to detach.
    if (vorleser_.joinable()) vorleser_.detach();
}

// Waits while the reader is still at work, or reads the list itself if nobody has, and returns a
// copy.
std::vector<SPluginModul> SLv2Wirt::katalog() {
    std::lock_guard g(welt_->katalogSperre);
    return liesKatalog(*welt_);
}

// Asks the host's own world directly, so it does not have to wait for the catalogue.
std::optional<SPluginModul> SLv2Wirt::modul(const std::string& kennung) {
    std::lock_guard g(welt_->sperre);
    const LilvPlugin* p = welt_->plugin(kennung);
    if (!p || !welt_->pruefe(p, nullptr).empty()) return std::nullopt;
    return modulVon(p);
}

SPluginWirt::Ergebnis SLv2Wirt::erzeuge(const std::string& kennung, float fs, int maxBlock) {
    Ergebnis e;
    std::unique_ptr<Lv2Instanz> inst; // a failed one goes after the lock is released
    // Declared after inst and thus destroyed before it. The instance's destructor takes this same
    // mutex, which is not recursive, so the other order would deadlock when starte fails.
    std::unique_lock g(welt_->sperre);
    const LilvPlugin* p = welt_->plugin(kennung);
    if (!p) {
        e.fehler = "nicht installiert";
        // Set only here, which lets the caller tell a plug-in that is not installed from one that
        // is present but cannot run.
        e.fehlt = true;
        return e;
    }
    int kanaele = 0;
    if (std::string grund = welt_->pruefe(p, &kanaele); !grund.empty()) {
        e.fehler = grund;
        return e;
    }
    // Written as a negation so that a NaN rate is refused too.
    if (!(fs > 0.0f) || maxBlock < 1) {
        e.fehler = "ungültige Abtastrate oder Blockgröße";
        return e;
    }
    inst = std::make_unique<Lv2Instanz>(welt_, p, kennung, fs, maxBlock, kanaele);
    if (!inst->starte()) {
        e.fehler = "Modul konnte nicht geladen werden";
        return e;
    }
    e.instanz = std::move(inst);
    return e;
}
