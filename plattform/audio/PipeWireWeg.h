#pragma once

// One route: its capture node, its outputs to the devices, their real-time
// callbacks, and the streams it moved with what they had before.

#include "plattform/audio/PipeWireKern.h"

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
        vorTor_.clear();
        if (!laeuft_) return;
        for (auto& [id, kn] : k_->knoten)
            pruefeStrom(*kn);
    }
    bool laeuft() const override { return laeuft_.load(); }
    std::string ausfall() const override {
        if (!k_) return {};
        Sperre s(k_->loop);
        return ausfall_;
    }
    std::uint64_t bloecke() const override { return bloecke_.load(std::memory_order_relaxed); }
    // A stream still on the device it played on before has not been moved
    // yet: on a busy machine the session manager may take seconds for it,
    // while the program plays on, unprocessed. Building the route again
    // would only put the stream at the end of its queue and silence it on
    // the way, so that counts as failed only after `zugGrenzeNs`.
    bool empfaengt() const override {
        if (!k_ || auftrag_.nurVerschieben) return true;
        Sperre s(k_->loop);
        const auto jetzt = monotonNs();
        for (auto& [strom, vorher] : verschoben_) {
            auto kn = k_->knoten.find(strom);
            if (kn == k_->knoten.end() || kn->second->zustand != PW_NODE_STATE_RUNNING) continue;
            if (jetzt - vorher.seitNs < zugGrenzeNs && k_->spieltAufGeraet(strom)) continue;
            if (!k_->verbundenMit(strom, [&](std::uint32_t ein) { return ein == knotenId_; })) return false;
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
        // Its streams may have said so first, as a stream error.
        if (laeuft_ || !ausfall_.empty()) ausfall_ = "Verbindung zu PipeWire verloren";
        verschoben_.clear();
        abbauen();
        laeuft_ = false;
    }
    // A new session manager brought empty metadata: send the streams again.
    void neuVerschieben() {
        verschoben_.clear();
        vorTor_.clear();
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
        if (laeuft_) ausfall_ = "neuer Sitzungsverwalter";
        laeuft_ = false;
        k_->laufendeWege.erase(this);
    }

    // A stream of one of our processes appeared or changed (loop lock held).
    void pruefeStrom(const PipeWireAudioSystem::Kern::Knoten& kn) {
        if (!AudioZuordnung::istWiedergabe(kn.props) || verschoben_.count(kn.id) || vorTor_.count(kn.id))
            return;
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
        vorTor_.erase(id);
        const bool hauptAusgabe = !ausgaben_.empty() && ausgaben_.front()->stream &&
                                  pw_stream_get_node_id(ausgaben_.front()->stream) == id;
        if (id == knotenId_ && laeuft_) parkeBald();
        if (id == knotenId_ || hauptAusgabe)
            ausgefallen(id == knotenId_ ? "Senke entfernt" : "Ausgabe entfernt");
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

    // Sends the streams held back once the output is linked, or when they
    // waited long enough for it (loop lock held); true while some still wait.
    bool oeffneTor(std::int64_t jetzt);

    // The route is about to end together with others: it takes no more
    // streams but keeps playing those it has until each is given back
    // (loop lock held). Returns those streams.
    std::vector<std::uint32_t> beginneUebergabe() {
        laeuft_ = false;
        if (k_) k_->laufendeWege.erase(this);
        vorTor_.clear();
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
    // Kern::beiParker parks the routes that asked for it.
    friend struct PipeWireAudioSystem::Kern;
    struct Ausgabe {
        PwWeg* w = nullptr;
        pw_stream* stream = nullptr;
        spa_hook hook{};
        std::string uid;
        std::atomic<bool> laeuft{false};
    };
    struct Vorher {
        std::optional<std::pair<std::string, std::string>> objekt, knoten;
        std::int64_t seitNs = 0; // when it was sent here (monotonNs)
    };
    static constexpr std::int64_t zugGrenzeNs = 8'000'000'000;
    // How long a stream heard on a device waits for the output to be linked.
    static constexpr std::int64_t torGrenzeNs = 2'000'000'000;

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
    // For the log: which part failed and how (the loop thread, not the real-time one).
    static std::string grund(const char* teil, pw_stream_state z, const char* fehler) {
        std::string g = std::string(teil) + (z == PW_STREAM_STATE_ERROR ? " im Fehlerzustand" : " getrennt");
        if (fehler && *fehler) g += std::string(" (") + fehler + ")";
        return g;
    }
    static void beiZustand(void* d, pw_stream_state, pw_stream_state neu, const char* fehler) {
        auto* w = static_cast<PwWeg*>(d);
        if (gescheitert(neu) && w->laeuft_) {
            w->parkeBald();
            w->ausgefallen(grund("Senke", neu, fehler));
        }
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
    static void beiAusgabeZustand(void* d, pw_stream_state, pw_stream_state neu, const char* fehler) {
        auto* a = static_cast<Ausgabe*>(d);
        if (neu == PW_STREAM_STATE_STREAMING)
            a->laeuft = true;
        else
            halte(*a);
        // Without its main device the route plays nowhere; a further device
        // that goes leaves it playing on the others.
        if (gescheitert(neu) && a->w->ausgaben_.front().get() == a)
            a->w->ausgefallen(grund("Ausgabe", neu, fehler));
        if (a->w->k_) pw_thread_loop_signal(a->w->k_->loop, false);
    }
    // The route's sink went: the session manager would send its streams to
    // the default output, unprocessed at full level, until the successor
    // takes them. They wait, silent, in the waiting room instead; the
    // successor moves them on from there, or this route gives them back
    // when it ends. Streams a successor has taken already stay with it
    // (loop lock held).
    void parkeBald() {
        if (!k_ || auftrag_.nurVerschieben || !erfassung_) return;
        parken_ = true;
        k_->parkeBald();
    }
    void parke() {
        if (!std::exchange(parken_, false) || !k_->verbunden || !k_->warteraum || !k_->standard) return;
        geparkt_ = k_->warteraumZiel();
        for (auto& [strom, vorher] : verschoben_) {
            auto it = k_->standard->werte.find({strom, PW_KEY_TARGET_OBJECT});
            if (k_->knoten.count(strom) && it != k_->standard->werte.end() && it->second.second == zielName_)
                k_->setzeZiel(strom, geparkt_);
        }
    }
    // PipeWire says the running route failed (a node error, one of our nodes
    // removed): it no longer runs, and the controller builds its successor,
    // which takes the streams over (loop lock held). A route that merely gets
    // no cycles (a busy machine, a paused program) has not failed.
    void ausgefallen(std::string warum) {
        if (!k_ || !laeuft_ || auftrag_.nurVerschieben) return;
        ausfall_ = std::move(warum);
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
    void verschiebeJetzt(std::uint32_t strom);
    bool ausgangVerbunden() const {
        if (ausgaben_.empty() || !ausgaben_.front()->stream) return false;
        return k_->verbundenMit(pw_stream_get_node_id(ausgaben_.front()->stream),
                                [](std::uint32_t) { return true; });
    }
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
    // Where parke() sent the streams; empty when it did not.
    std::string geparkt_;
    bool parken_ = false;
    std::map<std::uint32_t, Vorher> verschoben_;
    // Streams heard on a device that wait for the output to be linked, with
    // since when (monotonNs).
    std::map<std::uint32_t, std::int64_t> vorTor_;
    // Why it stopped running by itself (loop lock).
    std::string ausfall_;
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
