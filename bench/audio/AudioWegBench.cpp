// Measures a route on a private headless PipeWire (started by this program
// with scripts/pw-test, so the user's own sound is never touched):
//   - the latency a route adds to an application's sound,
//   - the CPU the route costs when idle and when passing sound,
//   - xruns and audible glitches over 60 s at a quantum of 256 frames, and the
//     same alternating between the direct path and a route in one run.
// A measuring client plays (impulses or a sine) as "the application" and
// records the sink's monitor; positions are graph ticks, so both paths are
// measured the same way and their difference is what the route adds.
// The simulated system's step cost is measured as well.
#include "plattform/audio/PipeWireAudioSystem.h"
#include "plattform/audio/SimAudioSystem.h"

#include <benchmark/benchmark.h>

#include <pipewire/extensions/profiler.h>
#include <pipewire/impl.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/profiler.h>
#include <spa/pod/iter.h>
#include <spa/pod/parser.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::uint32_t rate = 48000;
const char* senke = "blackhole_2ch";

// --- private PipeWire ----------------------------------------------------------

struct PrivatesPipeWire {
    std::string ordner;
    bool laeuft = false;
    PrivatesPipeWire() {
        char vorlage[] = "/tmp/kalvero-bench-pw.XXXXXX";
        if (!mkdtemp(vorlage)) return;
        ordner = vorlage;
        const std::string befehl = std::string(KALVERO_QUELLEN) + "/scripts/pw-test start " + ordner + "/pw";
        if (std::system(befehl.c_str()) != 0) return;
        std::ifstream umgebung(ordner + "/pw/umgebung");
        std::string zeile;
        while (std::getline(umgebung, zeile)) {
            if (zeile.rfind("export ", 0) != 0) continue;
            auto gleich = zeile.find('=');
            auto name = zeile.substr(7, gleich - 7);
            auto wert = zeile.substr(gleich + 1);
            if (wert.size() >= 2 && wert.front() == '"') wert = wert.substr(1, wert.size() - 2);
            setenv(name.c_str(), wert.c_str(), 1);
        }
        laeuft = true;
    }
    ~PrivatesPipeWire() {
        if (ordner.empty()) return;
        std::system((std::string(KALVERO_QUELLEN) + "/scripts/pw-test stop " + ordner + "/pw").c_str());
        std::system(("rm -rf " + ordner).c_str());
    }
    void setzeQuantum(int q) {
        std::system(
            ("pw-metadata -n settings 0 clock.force-quantum " + std::to_string(q) + " >/dev/null").c_str());
    }
};

PrivatesPipeWire* pipewire = nullptr;

template <class F> bool warte(F bedingung, int sekunden = 20) {
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(sekunden);
    while (!bedingung()) {
        if (std::chrono::steady_clock::now() > ende) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

double cpuSekunden() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// --- the measuring client: an application that plays, an ear on the sink --------

class Messclient {
public:
    enum class Signal { stille, impulse, sinus };
    static constexpr std::uint64_t periode = 12000; // frames between impulses

    Messclient() {
        loop_ = pw_thread_loop_new("messclient", nullptr);
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_),
                                  pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
        // The profiler's protocol comes with its module.
        pw_context_load_module(context_, "libpipewire-module-profiler", nullptr, nullptr);
        pw_thread_loop_start(loop_);
        pw_thread_loop_lock(loop_);
        core_ = pw_context_connect(context_, nullptr, 0);
        if (core_) {
            registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
            static const pw_registry_events re = [] {
                pw_registry_events e{};
                e.version = PW_VERSION_REGISTRY_EVENTS;
                e.global = &Messclient::beiGlobal;
                return e;
            }();
            pw_registry_add_listener(registry_, &registryHook_, &re, this);
            app_ = neuerStrom(true);
            ohr_ = neuerStrom(false);
        }
        pw_thread_loop_unlock(loop_);
    }
    ~Messclient() {
        pw_thread_loop_stop(loop_);
        if (app_) pw_stream_destroy(app_);
        if (ohr_) pw_stream_destroy(ohr_);
        if (profiler_) pw_proxy_destroy(profiler_);
        if (registry_) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
        if (core_) pw_core_disconnect(core_);
        pw_context_destroy(context_);
        pw_thread_loop_destroy(loop_);
    }
    bool ok() const { return app_ && ohr_; }

    void spiele(Signal s) { signal_ = s; }
    // Which sign the ear takes as an impulse: a route that inverts proves the sound went through it.
    void erwarteVorzeichen(float v) { vorzeichen_ = v; }
    void zuruecksetzen() {
        std::lock_guard s(mutex_);
        impulse_ = 0;
        versatzSumme_ = 0;
        glitches_ = 0;
        luecken_ = 0;
        frames_ = 0;
        ersterTick_ = true;
        knotenZeiten_.clear();
        unfertig_ = 0;
    }
    std::uint64_t impulse() const { return impulse_; }
    double mittlererVersatz() const { return impulse_ ? double(versatzSumme_) / double(impulse_) : -1; }
    // Median and largest offset of the impulses seen since zuruecksetzen().
    std::pair<double, double> versatzMedianMax() const {
        std::vector<std::uint64_t> v(versaetze_.begin(),
                                     versaetze_.begin() + std::min<std::size_t>(impulse_, versaetze_.size()));
        if (v.empty()) return {-1, -1};
        std::sort(v.begin(), v.end());
        return {double(v[v.size() / 2]), double(v.back())};
    }
    std::uint64_t glitches() const { return glitches_; }
    std::uint64_t luecken() const { return luecken_; }
    std::uint64_t frames() const { return frames_; }
    // Node runs that had not finished when their cycle was reported: a node
    // woken too late. Null sinks count none of these as xruns.
    std::uint64_t unfertig() const { return unfertig_; }
    std::int64_t xruns() {
        std::lock_guard s(mutex_);
        std::int64_t summe = 0;
        for (auto& [id, x] : xruns_)
            summe += x;
        return summe;
    }
    // Mean and largest time our route node spent per cycle, in microseconds.
    std::pair<double, double> knotenZeit() {
        std::lock_guard s(mutex_);
        if (knotenZeiten_.empty()) return {0, 0};
        double summe = 0, groesste = 0;
        for (double t : knotenZeiten_) {
            summe += t;
            groesste = std::max(groesste, t);
        }
        return {summe / double(knotenZeiten_.size()), groesste};
    }

private:
    pw_stream* neuerStrom(bool wiedergabe) {
        auto* p = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_NODE_LATENCY, "256/48000", nullptr);
        if (wiedergabe) {
            pw_properties_set(p, PW_KEY_APP_NAME, "Messapp");
            pw_properties_set(p, PW_KEY_MEDIA_CATEGORY, "Playback");
        } else {
            pw_properties_set(p, PW_KEY_TARGET_OBJECT, senke);
            pw_properties_set(p, PW_KEY_STREAM_CAPTURE_SINK, "true");
            pw_properties_set(p, PW_KEY_MEDIA_CATEGORY, "Capture");
        }
        auto* s = pw_stream_new(core_, wiedergabe ? "Messapp" : "Messohr", p);
        static const pw_stream_events ea = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.process = &Messclient::beiSpielen;
            return e;
        }();
        static const pw_stream_events eo = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.process = &Messclient::beiHoeren;
            return e;
        }();
        pw_stream_add_listener(s, wiedergabe ? &appHook_ : &ohrHook_, wiedergabe ? &ea : &eo, this);
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.rate = rate;
        info.channels = 1;
        info.position[0] = SPA_AUDIO_CHANNEL_MONO;
        std::uint8_t speicher[512];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(speicher, sizeof speicher);
        const spa_pod* params[1] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
        pw_stream_connect(s, wiedergabe ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT, PW_ID_ANY,
                          pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                          PW_STREAM_FLAG_RT_PROCESS),
                          params, 1);
        return s;
    }

    static double sinus(std::uint64_t g) {
        // 750 Hz: exactly 64 samples per period, so the phase never drifts.
        return 0.5 * std::sin(2 * std::numbers::pi * double(g % 64) / 64.0);
    }

    static void beiSpielen(void* d) {
        auto* m = static_cast<Messclient*>(d);
        pw_buffer* b = pw_stream_dequeue_buffer(m->app_);
        if (!b) return;
        pw_time t{};
        pw_stream_get_time_n(m->app_, &t, sizeof t);
        auto& daten = b->buffer->datas[0];
        auto* x = static_cast<float*>(daten.data);
        std::uint32_t n = daten.maxsize / sizeof(float);
        if (b->requested) n = std::min<std::uint32_t>(n, std::uint32_t(b->requested));
        const auto s = m->signal_.load();
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint64_t g = t.ticks + i;
            x[i] = s == Signal::impulse ? (g % periode == 0 ? 1.0f : 0.0f)
                   : s == Signal::sinus ? float(sinus(g))
                                        : 0.0f;
        }
        daten.chunk->offset = 0;
        daten.chunk->stride = sizeof(float);
        daten.chunk->size = n * sizeof(float);
        pw_stream_queue_buffer(m->app_, b);
    }

    static void beiHoeren(void* d) {
        auto* m = static_cast<Messclient*>(d);
        pw_buffer* b = pw_stream_dequeue_buffer(m->ohr_);
        if (!b) return;
        pw_time t{};
        pw_stream_get_time_n(m->ohr_, &t, sizeof t);
        auto& daten = b->buffer->datas[0];
        const auto* x = SPA_PTROFF(daten.data, daten.chunk->offset, const float);
        const std::uint32_t n = daten.chunk->size / sizeof(float);
        // A gap in the timeline (the ear itself was late) restarts the sine check,
        // so glitches count only breaks inside continuous sound.
        bool pruefen = !m->ersterTick_;
        if (!m->ersterTick_ && t.ticks != m->naechsterTick_) {
            m->luecken_++;
            pruefen = false;
        }
        std::uint32_t gesehen = 0;
        const auto s = m->signal_.load();
        for (std::uint32_t i = 0; i < n; ++i) {
            const float v = m->vorzeichen_.load(std::memory_order_relaxed);
            if (s == Signal::impulse && v * x[i] > 0.25f && v * m->letzter_ <= 0.25f) {
                const auto k = m->impulse_++;
                m->versatzSumme_ += (t.ticks + i) % periode;
                if (k < m->versaetze_.size()) m->versaetze_[k] = (t.ticks + i) % periode;
            }
            if (s == Signal::sinus && (pruefen || gesehen >= 2)) {
                // A sine continues as 2cos(w)·x[n-1] − x[n-2]; anything else is a glitch.
                const double vorhersage =
                    2 * std::cos(2 * std::numbers::pi / 64) * m->letzter_ - m->vorletzter_;
                if (std::abs(x[i] - vorhersage) > 0.02) m->glitches_++;
            }
            m->vorletzter_ = m->letzter_;
            m->letzter_ = x[i];
            ++gesehen;
        }
        m->frames_ += n;
        m->naechsterTick_ = t.ticks + n;
        m->ersterTick_ = false;
        pw_stream_queue_buffer(m->ohr_, b);
    }

    static void beiGlobal(void* d, std::uint32_t id, std::uint32_t, const char* typ, std::uint32_t,
                          const spa_dict*) {
        auto* m = static_cast<Messclient*>(d);
        if (std::strcmp(typ, PW_TYPE_INTERFACE_Profiler) != 0 || m->profiler_) return;
        m->profiler_ =
            static_cast<pw_proxy*>(pw_registry_bind(m->registry_, id, typ, PW_VERSION_PROFILER, 0));
        static const pw_profiler_events pe = [] {
            pw_profiler_events e{};
            e.version = PW_VERSION_PROFILER_EVENTS;
            e.profile = &Messclient::beiProfil;
            return e;
        }();
        pw_profiler_add_listener(reinterpret_cast<pw_profiler*>(m->profiler_), &m->profilerHook_, &pe, m);
    }

    // One driver cycle: its xrun counter and the time every follower took.
    static void beiProfil(void* d, const spa_pod* pod) {
        constexpr std::int32_t finished = 3; // the activation state of a node that is done
        auto* m = static_cast<Messclient*>(d);
        std::lock_guard sperre(m->mutex_);
        if (!spa_pod_is_struct(pod)) return;
        const void* rumpf = SPA_POD_BODY_CONST(pod);
        const std::uint32_t groesse = SPA_POD_BODY_SIZE(pod);
        for (auto* o = static_cast<const spa_pod*>(rumpf); spa_pod_is_inside(rumpf, groesse, o);
             o = static_cast<const spa_pod*>(spa_pod_next(o))) {
            if (!spa_pod_is_object_type(o, SPA_TYPE_OBJECT_Profiler)) continue;
            std::int32_t xruns = 0, treiber = -1;
            const spa_pod_prop* p;
            SPA_POD_OBJECT_FOREACH(reinterpret_cast<const spa_pod_object*>(o), p) {
                spa_pod_parser prs;
                spa_pod_parser_pod(&prs, &p->value);
                if (p->key == SPA_PROFILER_info) {
                    std::int64_t zaehler;
                    float a, b, c;
                    spa_pod_parser_get_struct(&prs, SPA_POD_Long(&zaehler), SPA_POD_Float(&a),
                                              SPA_POD_Float(&b), SPA_POD_Float(&c), SPA_POD_Int(&xruns));
                } else if (p->key == SPA_PROFILER_driverBlock) {
                    const char* name = nullptr;
                    spa_pod_parser_get_struct(&prs, SPA_POD_Int(&treiber), SPA_POD_String(&name));
                } else if (p->key == SPA_PROFILER_followerBlock) {
                    std::int32_t id, status;
                    const char* name = nullptr;
                    std::int64_t vorher, signal, wach, fertig;
                    spa_fraction latenz;
                    if (spa_pod_parser_get_struct(&prs, SPA_POD_Int(&id), SPA_POD_String(&name),
                                                  SPA_POD_Long(&vorher), SPA_POD_Long(&signal),
                                                  SPA_POD_Long(&wach), SPA_POD_Long(&fertig),
                                                  SPA_POD_Int(&status), SPA_POD_Fraction(&latenz)) < 0)
                        continue;
                    if (status != finished) m->unfertig_++;
                    if (name && std::strncmp(name, "Pelinklang", 10) == 0 && fertig > wach &&
                        m->knotenZeiten_.size() < 1000000)
                        m->knotenZeiten_.push_back(double(fertig - wach) / 1000.0);
                }
            }
            if (treiber >= 0) m->xruns_[treiber] = xruns;
        }
    }

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    pw_proxy* profiler_ = nullptr;
    spa_hook registryHook_{}, profilerHook_{}, appHook_{}, ohrHook_{};
    pw_stream* app_ = nullptr;
    pw_stream* ohr_ = nullptr;
    std::atomic<Signal> signal_{Signal::stille};
    std::atomic<float> vorzeichen_{1.0f};

    // Written by the ear's real-time thread, read after the measurement.
    std::atomic<std::uint64_t> impulse_{0}, versatzSumme_{0}, glitches_{0}, luecken_{0}, frames_{0};
    std::atomic<std::uint64_t> unfertig_{0};
    std::uint64_t naechsterTick_ = 0;
    bool ersterTick_ = true;
    float letzter_ = 0, vorletzter_ = 0;

    std::vector<std::uint64_t> versaetze_ = std::vector<std::uint64_t>(4096);

    std::mutex mutex_;
    std::map<std::int32_t, std::int32_t> xruns_;
    std::vector<double> knotenZeiten_;
};

std::unique_ptr<AudioWeg> wegFuerUns(PipeWireAudioSystem& sys, std::uint32_t puffer, double verstaerkung) {
    std::uint32_t objekt = 0;
    warte([&] {
        for (auto& p : sys.prozesse())
            if (p.pid == getpid() && p.name == "Messapp") objekt = p.objekt;
        return objekt != 0;
    });
    WegAuftrag a;
    a.name = "Messapp";
    a.prozesse = {objekt};
    a.ausgabeUID = senke;
    a.puffer = puffer;
    a.verarbeitung = [verstaerkung](const AudioBlock& b) {
        for (std::uint32_t k = 0; k < b.kanaeleAus; ++k)
            for (std::uint32_t i = 0; i < b.frames; ++i)
                b.aus[k][i] = float(verstaerkung) * b.ein[k][i];
    };
    auto weg = sys.weg(a);
    if (weg->start()) return nullptr;
    return weg;
}

bool pipewireDa(benchmark::State& state) {
    if (pipewire && pipewire->laeuft) return true;
    state.SkipWithError("kein privates PipeWire");
    return false;
}

// Impulses through the direct path and through a route that inverts them (so
// only sound that went through the route is counted).
void BM_WegLatenz(benchmark::State& state) {
    if (!pipewireDa(state)) return;
    const auto puffer = std::uint32_t(state.range(0));
    pipewire->setzeQuantum(int(puffer));
    PipeWireAudioSystem sys;
    for (auto _ : state) {
        Messclient mess;
        mess.spiele(Messclient::Signal::impulse);
        // The application plays to the measured sink directly first.
        sys.setzeStandard(AudioRichtung::ausgang, senke);
        warte([&] { return sys.standardAusgang() == senke; });
        mess.zuruecksetzen();
        warte([&] { return mess.impulse() >= 20; }, 30);
        const auto [direkt, direktMax] = mess.versatzMedianMax();
        const double direktMittel = mess.mittlererVersatz();
        auto weg = wegFuerUns(sys, puffer, -1.0);
        if (!weg) {
            state.SkipWithError("Weg startet nicht");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        mess.erwarteVorzeichen(-1.0f);
        mess.zuruecksetzen();
        if (!warte([&] { return mess.impulse() >= 20; }, 30)) {
            state.SkipWithError("keine Impulse durch den Weg");
            break;
        }
        const auto [geroutet, gerouteMax] = mess.versatzMedianMax();
        state.counters["direkt_mittel_frames"] = direktMittel;
        state.counters["weg_mittel_frames"] = mess.mittlererVersatz();
        state.counters["direkt_frames"] = direkt;
        state.counters["direkt_max_frames"] = direktMax;
        state.counters["weg_frames"] = geroutet;
        state.counters["weg_max_frames"] = gerouteMax;
        state.counters["zusatz_frames"] = geroutet - direkt;
        state.counters["zusatz_ms"] = (geroutet - direkt) * 1000.0 / rate;
        state.counters["quantum"] = puffer;
        weg->stop();
        sys.setzeStandard(AudioRichtung::ausgang, "test_lautsprecher");
    }
    pipewire->setzeQuantum(0);
}
BENCHMARK(BM_WegLatenz)->Arg(256)->Arg(512)->Iterations(1)->Unit(benchmark::kMillisecond);

// CPU of this process (measuring client included) over 10 s: without a route,
// with an idle route, with a route passing sound; and our node's time per cycle.
void BM_WegCpu(benchmark::State& state) {
    if (!pipewireDa(state)) return;
    pipewire->setzeQuantum(256);
    PipeWireAudioSystem sys;
    auto messe = [](double sekunden) {
        const double c0 = cpuSekunden();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(sekunden));
        const double wand = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return 100.0 * (cpuSekunden() - c0) / wand;
    };
    for (auto _ : state) {
        Messclient mess;
        mess.spiele(Messclient::Signal::sinus);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.counters["cpu_ohne_weg_pct"] = messe(10);
        auto weg = wegFuerUns(sys, 256, 0.5);
        if (!weg) {
            state.SkipWithError("Weg startet nicht");
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        mess.zuruecksetzen();
        state.counters["cpu_weg_ton_pct"] = messe(10);
        auto [mittel, groesst] = mess.knotenZeit();
        state.counters["knoten_ton_us"] = mittel;
        state.counters["knoten_ton_max_us"] = groesst;
        mess.spiele(Messclient::Signal::stille);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        mess.zuruecksetzen();
        state.counters["cpu_weg_still_pct"] = messe(10);
        std::tie(mittel, groesst) = mess.knotenZeit();
        state.counters["knoten_still_us"] = mittel;
        weg->stop();
    }
    pipewire->setzeQuantum(0);
}
BENCHMARK(BM_WegCpu)->Iterations(1)->Unit(benchmark::kSecond);

// 60 s of a sine at a quantum of 256, directly and through a route: the
// server's xrun counters, gaps in the ear's timeline and glitches in the
// recorded sine (the measuring client itself runs without real-time rights
// here, so the direct run shows what the machine alone causes).
void BM_WegXruns60s(benchmark::State& state) {
    if (!pipewireDa(state)) return;
    const bool mitWeg = state.range(0) != 0;
    pipewire->setzeQuantum(256);
    PipeWireAudioSystem sys;
    for (auto _ : state) {
        Messclient mess;
        mess.spiele(Messclient::Signal::sinus);
        sys.setzeStandard(AudioRichtung::ausgang, senke);
        warte([&] { return sys.standardAusgang() == senke; });
        std::unique_ptr<AudioWeg> weg;
        if (mitWeg) {
            weg = wegFuerUns(sys, 256, 1.0);
            if (!weg) {
                state.SkipWithError("Weg startet nicht");
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        mess.zuruecksetzen();
        const auto x0 = mess.xruns();
        std::this_thread::sleep_for(std::chrono::seconds(60));
        state.counters["xruns"] = double(mess.xruns() - x0);
        state.counters["luecken"] = double(mess.luecken());
        state.counters["glitches"] = double(mess.glitches());
        state.counters["sekunden_gehoert"] = double(mess.frames()) / rate;
        if (weg) weg->stop();
        sys.setzeStandard(AudioRichtung::ausgang, "test_lautsprecher");
    }
    pipewire->setzeQuantum(0);
}
// Argument 0: the application plays directly (the baseline); 1: through a route.
BENCHMARK(BM_WegXruns60s)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// The sine of BM_WegXruns60s, alternating between the direct path and a
// route in 10 s slices, so both see the same load from the rest of the
// machine. Dropouts of either path grow with that load; their difference is
// what the route adds. Counts per path: glitches, gaps in the ear's timeline,
// node runs not finished in their cycle, and the server's xruns.
void BM_WegAussetzerWechsel(benchmark::State& state) {
    if (!pipewireDa(state)) return;
    const int paare = int(state.range(0));
    pipewire->setzeQuantum(256);
    PipeWireAudioSystem sys;
    for (auto _ : state) {
        Messclient mess;
        mess.spiele(Messclient::Signal::sinus);
        sys.setzeStandard(AudioRichtung::ausgang, senke);
        warte([&] { return sys.standardAusgang() == senke; });
        struct Summe {
            double glitches = 0, luecken = 0, unfertig = 0, xruns = 0, sekunden = 0;
        } summe[2];
        for (int scheibe = 0; scheibe < 2 * paare; ++scheibe) {
            const int mitWeg = scheibe % 2;
            std::unique_ptr<AudioWeg> weg;
            if (mitWeg && !(weg = wegFuerUns(sys, 256, 1.0))) {
                state.SkipWithError("Weg startet nicht");
                return;
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
            mess.zuruecksetzen();
            const auto x0 = mess.xruns();
            std::this_thread::sleep_for(std::chrono::seconds(10));
            auto& s = summe[mitWeg];
            s.glitches += double(mess.glitches());
            s.luecken += double(mess.luecken());
            s.unfertig += double(mess.unfertig());
            s.xruns += double(mess.xruns() - x0);
            s.sekunden += double(mess.frames()) / rate;
            if (weg) weg->stop();
        }
        for (int mitWeg = 0; mitWeg < 2; ++mitWeg) {
            const std::string vorsilbe = mitWeg ? "weg_" : "direkt_";
            state.counters[vorsilbe + "glitches"] = summe[mitWeg].glitches;
            state.counters[vorsilbe + "luecken"] = summe[mitWeg].luecken;
            state.counters[vorsilbe + "unfertig"] = summe[mitWeg].unfertig;
            state.counters[vorsilbe + "xruns"] = summe[mitWeg].xruns;
            state.counters[vorsilbe + "sekunden"] = summe[mitWeg].sekunden;
        }
        sys.setzeStandard(AudioRichtung::ausgang, "test_lautsprecher");
    }
    pipewire->setzeQuantum(0);
}
// Argument: pairs of slices (direct, then route).
BENCHMARK(BM_WegAussetzerWechsel)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);

// The simulated system: one 256-frame step of one route with a gain callback.
void BM_SimSchritt(benchmark::State& state) {
    SimAudioSystem sys;
    AudioGeraet g;
    g.uid = "a";
    g.name = "A";
    g.ausgang = true;
    sys.steckeEin(g);
    const auto p = sys.starteProzess({});
    WegAuftrag a;
    a.name = "x";
    a.prozesse = {p};
    a.ausgabeUID = "a";
    a.puffer = 256;
    a.verarbeitung = [](const AudioBlock& b) {
        for (std::uint32_t k = 0; k < b.kanaeleAus; ++k)
            for (std::uint32_t i = 0; i < b.frames; ++i)
                b.aus[k][i] = 0.5f * b.ein[k][i];
    };
    auto weg = sys.weg(a);
    weg->start();
    for (auto _ : state)
        sys.schritt(256);
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_SimSchritt);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PrivatesPipeWire pw;
    pipewire = &pw;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pipewire = nullptr;
    return 0;
}
