/*
 * Plays stereo float audio through a PipeWire stream whose whole state lives in Kern. oeffnen
 * connects to the server if needed, creates the stream and waits under the loop lock for its
 * state, while the loop's callbacks record state changes and wake that wait. The real-time
 * callback takes a buffer, has the source fill it and queues it again, without the lock. The
 * callbacks only mark a broken connection; the owner's next opening tears it down and builds a new
 * one.
 */
#include "plattform/ausgabe/PipeWireAusgabe.h"

#include "plattform/audio/PipeWireAbbruch.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/latency-utils.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

// The loop and context last as long as the output, the core is kept from one stream to the next,
// and the stream is made anew by each opening.
struct PipeWireAusgabe::Kern {
    std::string name;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook hook{};
    spa_hook coreHook{};
    // The connection broke (the server went away): connect anew next time.
    std::atomic<bool> kaputt{false};
    // Read by the real-time callback; changed only while no stream exists.
    Quelle* quelle = nullptr;
    int maxBlock = 4096;
    // Atomic because laeuft() reads it without the loop lock while callbacks write it.
    std::atomic<pw_stream_state> zustand{PW_STREAM_STATE_UNCONNECTED};
    // Needs no atomic: beiZustand writes it and oeffnen reads it with the loop lock held.
    std::string fehlerText;

    // Serialises calls from the owner's thread with the loop's callbacks.
    struct Sperre {
        pw_thread_loop* l;
        explicit Sperre(pw_thread_loop* x) : l(x) { pw_thread_loop_lock(l); }
        ~Sperre() { pw_thread_loop_unlock(l); }
    };

    static void beiZustand(void* daten, pw_stream_state, pw_stream_state neu, const char* fehler) {
        auto* k = static_cast<Kern*>(daten);
        k->zustand.store(neu);
        if (neu == PW_STREAM_STATE_ERROR && fehler) k->fehlerText = fehler;
        // Wakes oeffnen in its timed wait; false means the callback does not wait for the woken
        // thread to accept.
        pw_thread_loop_signal(k->loop, false);
    }

    // Real-time thread: fills each channel's plane from the source.
    static void beiProzess(void* daten) {
        auto* k = static_cast<Kern*>(daten);
        pw_buffer* b = pw_stream_dequeue_buffer(k->stream);
        if (!b) return;
        spa_buffer* sb = b->buffer;
        // A buffer that cannot be filled still goes back, or the stream would run out of buffers.
        if (sb->n_datas < 2 || !sb->datas[0].data || !sb->datas[1].data) {
            pw_stream_queue_buffer(k->stream, b);
            return;
        }
        // The smaller plane sets the room: 32768 bytes hold 8192 frames.
        const std::uint32_t platz =
            std::min(sb->datas[0].maxsize, sb->datas[1].maxsize) / static_cast<std::uint32_t>(sizeof(float));
        // A request of 0 is no wish from the server and fills all the room; 256 requested with
        // room for 8192 gives 256.
        std::uint32_t n = b->requested > 0
                              ? std::min<std::uint32_t>(static_cast<std::uint32_t>(b->requested), platz)
                              : platz;
        auto* l = static_cast<float*>(sb->datas[0].data);
        auto* r = static_cast<float*>(sb->datas[1].data);
        // With maxBlock 4096, 10000 frames go out as 4096, 4096 and 1808. maxBlock is at least 1,
        // so the loop advances.
        for (std::uint32_t i = 0; i < n;) {
            const int block =
                static_cast<int>(std::min<std::uint32_t>(n - i, static_cast<std::uint32_t>(k->maxBlock)));
            if (k->quelle)
                k->quelle->fuellen(l + i, r + i, block);
            else {
                std::fill_n(l + i, block, 0.0f);
                std::fill_n(r + i, block, 0.0f);
            }
            i += static_cast<std::uint32_t>(block);
        }
        // The planes are separate, so the stride is one float and the size counts one channel: 256
        // frames are 1024 bytes.
        for (int c = 0; c < 2; ++c) {
            sb->datas[c].chunk->offset = 0;
            sb->datas[c].chunk->stride = sizeof(float);
            sb->datas[c].chunk->size = n * sizeof(float);
        }
        pw_stream_queue_buffer(k->stream, b);
    }

    static void beiCoreFehler(void* daten, std::uint32_t id, int, int res, const char* meldung) {
        auto* k = static_cast<Kern*>(daten);
        // Errors on other objects leave the connection usable, so only those reported for the core
        // itself are examined.
        if (id == PW_ID_CORE && pwVerbindungWeg(res, meldung)) k->verloren();
    }

    // The connection is gone or useless (its loop thread): connect anew next
    // time, and a wait for the stream ends now.
    void verloren() {
        kaputt.store(true);
        pw_thread_loop_signal(loop, false);
    }

    // Call with the loop lock held. An intact core is reused; a broken one is cleared away first,
    // together with any stream on it.
    bool verbinden() {
        if (core && !kaputt.load()) return true;
        trennen();
        core = pw_context_connect(context, pw_properties_new(PW_KEY_APP_NAME, "Kalvero", nullptr), 0);
        if (!core) return false;
        // Cleared before the watch and the listener are attached, so a loss they report is not
        // overwritten.
        kaputt.store(false);
        PwSpeicherWacht::beobachte(
            core, [](void* d, pw_core*) { static_cast<Kern*>(d)->verloren(); }, this);
        // Static because the hook keeps a pointer to this table rather than a copy.
        static const pw_core_events ereignisse = [] {
            pw_core_events e{};
            e.version = PW_VERSION_CORE_EVENTS;
            e.error = &Kern::beiCoreFehler;
            return e;
        }();
        pw_core_add_listener(core, &coreHook, &ereignisse, this);
        return true;
    }

    // The stream goes before the core it lives on. The watch and the hook both point at this Kern,
    // so they are removed before the core is released.
    void trennen() {
        abbauen();
        if (!core) return;
        PwSpeicherWacht::vergiss(core);
        spa_hook_remove(&coreHook);
        pw_core_disconnect(core);
        core = nullptr;
    }

    void abbauen() {
        if (!stream) return;
        pw_stream_disconnect(stream);
        spa_hook_remove(&hook);
        pw_stream_destroy(stream);
        stream = nullptr;
        // Set by hand, since with the hook removed beiZustand hears nothing more from the stream.
        zustand.store(PW_STREAM_STATE_UNCONNECTED);
    }
};

PipeWireAusgabe::PipeWireAusgabe(std::string name) : k_(std::make_unique<Kern>()) {
    k_->name = std::move(name);
    static std::once_flag einmal;
    // Several outputs may exist, but the library is initialised once for all of them.
    std::call_once(einmal, [] { pw_init(nullptr, nullptr); });
    k_->loop = pw_thread_loop_new("kalvero-ausgabe", nullptr);
    if (!k_->loop) return;
    k_->context = pw_context_new(pw_thread_loop_get_loop(k_->loop),
                                 pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    if (!k_->context || pw_thread_loop_start(k_->loop) < 0) return;
}

PipeWireAusgabe::~PipeWireAusgabe() {
    if (!k_->loop) return;
    {
        // The lock must be released before the loop is stopped: stopping joins the loop's thread,
        // which needs the lock to finish. The context uses the loop and is therefore destroyed
        // before it.
        Kern::Sperre s(k_->loop);
        k_->trennen();
    }
    pw_thread_loop_stop(k_->loop);
    if (k_->context) pw_context_destroy(k_->context);
    pw_thread_loop_destroy(k_->loop);
}

bool PipeWireAusgabe::oeffnen(const std::optional<std::string>& geraet, Quelle& quelle, const Format& format,
                              std::string* fehler) {
    auto scheitern = [&](const std::string& grund) {
        if (fehler) *fehler = grund;
        return false;
    };
    if (!k_->loop || !k_->context) return scheitern("PipeWire ist nicht erreichbar.");
    Kern::Sperre s(k_->loop);
    // The real-time callback takes no lock, so the old stream must be gone before the source and
    // block size change below.
    k_->abbauen();
    if (!k_->verbinden()) return scheitern("PipeWire ist nicht erreichbar.");
    k_->quelle = &quelle;
    k_->maxBlock = std::max(format.maxBlock, 1);
    // A rate outside 8000 to 384000 falls back to 48000.
    const std::uint32_t rate = format.rate >= 8000 && format.rate <= 384000 ? format.rate : 48000;

    auto* p = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                PW_KEY_MEDIA_ROLE, "Music", PW_KEY_APP_NAME, "Kalvero", nullptr);
    pw_properties_set(p, PW_KEY_NODE_NAME, k_->name.c_str());
    pw_properties_set(p, PW_KEY_NODE_DESCRIPTION, k_->name.c_str());
    pw_properties_set(p, PW_KEY_MEDIA_NAME, k_->name.c_str());
    // The wish is a fraction of a second: 256/48000 is about 5.3 ms. A block of 16 is raised to
    // 32, and 0 leaves the property out.
    if (format.block > 0)
        pw_properties_setf(p, PW_KEY_NODE_LATENCY, "%d/%u", std::clamp(format.block, 32, 8192), rate);
    if (geraet && !geraet->empty()) pw_properties_set(p, PW_KEY_TARGET_OBJECT, geraet->c_str());
    // The stream takes ownership of p, even when creation fails, so no path here frees it.
    k_->stream = pw_stream_new(k_->core, k_->name.c_str(), p);
    if (!k_->stream) {
        // The connection may have died with the server: connect anew next time.
        k_->trennen();
        return scheitern("Die Tonausgabe konnte nicht angelegt werden.");
    }
    static const pw_stream_events ereignisse = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = &Kern::beiZustand;
        e.process = &Kern::beiProzess;
        return e;
    }();
    pw_stream_add_listener(k_->stream, &k_->hook, &ereignisse, k_.get());

    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32P;
    info.rate = rate;
    info.channels = 2;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    // params points into this buffer, which must stay alive until pw_stream_connect has read the
    // format.
    std::uint8_t speicher[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(speicher, sizeof speicher);
    const spa_pod* params[1] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
    // Keeps the text of an earlier failure out of this attempt's reason.
    k_->fehlerText.clear();
    // Mapping the buffers supplies the data pointers beiProzess checks for, and RT_PROCESS runs it
    // on the real-time thread.
    const int res = pw_stream_connect(
        k_->stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS),
        params, 1);
    if (res < 0) {
        k_->abbauen();
        return scheitern("Die Tonausgabe konnte nicht verbunden werden.");
    }
    // Wait until the server has made the node (or refused it), at most 5 s.
    timespec bis{};
    pw_thread_loop_get_time(k_->loop, &bis, 5 * SPA_NSEC_PER_SEC);
    // Waiting releases the lock, so callbacks can run. The deadline is absolute, so repeated
    // wake-ups do not extend it.
    for (;;) {
        const auto z = k_->zustand.load();
        if (z == PW_STREAM_STATE_PAUSED || z == PW_STREAM_STATE_STREAMING || z == PW_STREAM_STATE_ERROR)
            break;
        if (pw_thread_loop_timed_wait_full(k_->loop, &bis) != 0) break;
    }
    const auto z = k_->zustand.load();
    // A stream still connecting when the time is up counts as opened. A failure drops the core
    // too, so the next opening starts with a fresh connection.
    if (z == PW_STREAM_STATE_ERROR || z == PW_STREAM_STATE_UNCONNECTED || k_->kaputt.load()) {
        const std::string grund = k_->fehlerText;
        k_->trennen();
        return scheitern("Die Tonausgabe konnte nicht gestartet werden." +
                         (grund.empty() ? "" : " (" + grund + ")"));
    }
    return true;
}

// The core stays connected for the next opening; the source is forgotten only after the stream
// that reads it is gone.
void PipeWireAusgabe::stoppen() {
    if (!k_->loop) return;
    Kern::Sperre s(k_->loop);
    k_->abbauen();
    k_->quelle = nullptr;
}

// A stream that is still connecting or paused counts as running.
bool PipeWireAusgabe::laeuft() const {
    if (!k_->stream || k_->kaputt.load()) return false;
    const auto z = k_->zustand.load();
    return z != PW_STREAM_STATE_ERROR && z != PW_STREAM_STATE_UNCONNECTED;
}
