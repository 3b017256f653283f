// Runs against the headless PipeWire of the test fixture (sinks
// "test_lautsprecher", the default, and "blackhole_2ch"), with pw-cat as the
// application and pw-record reading back what reaches a sink.
#include "plattform/audio/PipeWireAudioSystem.h"
#include "plattform/audio/AudioZuordnung.h"

#include "tests/hilfe/PipeWireTestHilfe.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>

using testhilfe::metadaten;
using testhilfe::pegelAn;
using testhilfe::schreibeInDieVerbindung;
using testhilfe::schreibeTon;
using testhilfe::tmp;
using testhilfe::warte;

namespace {

const std::string lautsprecher = "test_lautsprecher";
const std::string blackhole = "blackhole_2ch";

// The graph as pw-dump shows it.
struct Graph {
    nlohmann::json objekte;
    // pw-dump prints one array, and further arrays with the changes that came
    // while it ran; the last word on each object counts, a null info removes it.
    static Graph jetzt() {
        QProcess p;
        p.start("pw-dump", {});
        p.waitForFinished(20000);
        std::istringstream ein(p.readAllStandardOutput().toStdString());
        std::map<int, nlohmann::json> nachId;
        while ((ein >> std::ws) && ein.peek() != EOF) {
            nlohmann::json teil;
            try {
                ein >> teil;
            } catch (const nlohmann::json::exception&) {
                break;
            }
            if (!teil.is_array()) break;
            for (auto& o : teil) {
                if (!o.contains("id") || !o["id"].is_number_integer()) continue;
                const int id = o["id"].get<int>();
                if (!o.contains("info") || o["info"].is_null())
                    nachId.erase(id);
                else if (nachId.count(id) && !o.contains("type"))
                    nachId[id]["info"] = o["info"];
                else
                    nachId[id] = o;
            }
        }
        Graph g;
        g.objekte = nlohmann::json::array();
        for (auto& [id, o] : nachId)
            g.objekte.push_back(o);
        return g;
    }
    std::vector<const nlohmann::json*> knoten() const {
        std::vector<const nlohmann::json*> k;
        for (auto& o : objekte)
            if (o.value("type", "") == "PipeWire:Interface:Node") k.push_back(&o);
        return k;
    }
    static std::string prop(const nlohmann::json& o, const char* name) {
        auto& p = o["info"]["props"];
        if (!p.contains(name)) return {};
        return p[name].is_string() ? p[name].get<std::string>() : p[name].dump();
    }
    int knotenMitName(const std::string& name) const {
        for (auto* k : knoten())
            if (prop(*k, "node.name") == name) return (*k)["id"].get<int>();
        return -1;
    }
    // The node a target key names, by serial or by name; the key itself when none.
    std::string zielName(const std::string& ziel) const {
        for (auto* k : knoten())
            if (prop(*k, "object.serial") == ziel) return prop(*k, "node.name");
        return ziel;
    }
    std::vector<int> eigeneKnoten() const {
        std::vector<int> ids;
        for (auto* k : knoten())
            if (prop(*k, "node.name").rfind("Pelinklang", 0) == 0) ids.push_back((*k)["id"].get<int>());
        return ids;
    }
    // The process id is on the stream's client.
    int stromVon(qint64 pid) const {
        for (auto* k : knoten()) {
            if (prop(*k, "media.class") != "Stream/Output/Audio" ||
                prop(*k, "node.name").rfind("Pelinklang", 0) == 0)
                continue;
            for (auto& c : objekte)
                if (c.value("type", "") == "PipeWire:Interface:Client" &&
                    std::to_string(c["id"].get<int>()) == prop(*k, "client.id") &&
                    prop(c, "application.process.id") == std::to_string(pid))
                    return (*k)["id"].get<int>();
        }
        return -1;
    }
    std::vector<int> zieleVon(int aus) const {
        std::vector<int> ziele;
        for (auto& o : objekte)
            if (o.value("type", "") == "PipeWire:Interface:Link" && o["info"]["output-node-id"] == aus)
                ziele.push_back(o["info"]["input-node-id"].get<int>());
        return ziele;
    }
    bool verbunden(int aus, int ein) const {
        auto z = zieleVon(aus);
        return aus >= 0 && ein >= 0 && std::find(z.begin(), z.end(), ein) != z.end();
    }
    // The stream plays into one of our route nodes, which plays into the sink.
    bool ueberWeg(int strom, const std::string& senke) const {
        const int ziel = knotenMitName(senke);
        for (int weg : zieleVon(strom)) {
            auto eigene = eigeneKnoten();
            if (std::find(eigene.begin(), eigene.end(), weg) == eigene.end()) continue;
            for (int aus : eigene)
                if (verbunden(aus, ziel)) return true;
        }
        return false;
    }
};

class PwCat {
public:
    explicit PwCat(const QString& datei) {
        p_.start("pw-cat", {"--playback", "-P", "{ application.name = \"TestApp\" }", datei});
        p_.waitForStarted();
    }
    ~PwCat() {
        p_.kill();
        p_.waitForFinished(5000);
    }
    qint64 pid() const { return p_.processId(); }

private:
    QProcess p_;
};

// A playback stream of this very process, playing silence to the default output.
class EigenerStrom {
public:
    EigenerStrom() {
        pw_init(nullptr, nullptr);
        loop_ = pw_thread_loop_new("teststrom", nullptr);
        pw_thread_loop_start(loop_);
        pw_thread_loop_lock(loop_);
        auto* p = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                    PW_KEY_APP_NAME, "Eigener", nullptr);
        strom_ = pw_stream_new_simple(pw_thread_loop_get_loop(loop_), "Eigener", p, &ereignisse(), this);
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.rate = 48000;
        info.channels = 1;
        info.position[0] = SPA_AUDIO_CHANNEL_MONO;
        std::uint8_t speicher[512];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(speicher, sizeof speicher);
        const spa_pod* params[1] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
        pw_stream_connect(strom_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params,
                          1);
        pw_thread_loop_unlock(loop_);
    }
    ~EigenerStrom() {
        pw_thread_loop_stop(loop_);
        pw_stream_destroy(strom_);
        pw_thread_loop_destroy(loop_);
    }

private:
    static const pw_stream_events& ereignisse() {
        static const pw_stream_events e = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.process = [](void* d) {
                auto* s = static_cast<EigenerStrom*>(d);
                pw_buffer* b = pw_stream_dequeue_buffer(s->strom_);
                if (!b) return;
                auto& daten = b->buffer->datas[0];
                const std::uint32_t n = std::min<std::uint32_t>(daten.maxsize / 4, 256);
                std::memset(daten.data, 0, n * 4);
                daten.chunk->offset = 0;
                daten.chunk->stride = 4;
                daten.chunk->size = n * 4;
                pw_stream_queue_buffer(s->strom_, b);
            };
            return e;
        }();
        return e;
    }
    pw_thread_loop* loop_ = nullptr;
    pw_stream* strom_ = nullptr;
};

class PipeWireSystem : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "AudioPipeWireTest";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        ton = tmp("kalvero-ton-1khz-120s.wav");
        schreibeTon(ton, 120, 1000, 0.5);
    }
    static inline QString ton;
};

// Halves the sound; counts its calls.
WegAuftrag halbierend(std::uint32_t prozess, std::string ziel,
                      std::atomic<std::uint64_t>* aufrufe = nullptr) {
    WegAuftrag a;
    a.name = "TestApp";
    a.prozesse = {prozess};
    a.ausgabeUID = std::move(ziel);
    a.abtastrate = 48000;
    a.puffer = 256;
    a.verarbeitung = [aufrufe](const AudioBlock& b) {
        for (std::uint32_t k = 0; k < b.kanaeleAus; ++k)
            for (std::uint32_t i = 0; i < b.frames; ++i)
                b.aus[k][i] = 0.5f * b.ein[k][i];
        if (aufrufe) aufrufe->fetch_add(1, std::memory_order_relaxed);
    };
    return a;
}

} // namespace

TEST_F(PipeWireSystem, GeraeteUndStandardAusgang) {
    PipeWireAudioSystem sys;
    ASSERT_TRUE(sys.verbunden());
    auto liste = sys.geraete();
    auto finde = [&](const std::string& uid) {
        return std::find_if(liste.begin(), liste.end(), [&](auto& g) { return g.uid == uid; });
    };
    ASSERT_NE(finde(lautsprecher), liste.end());
    ASSERT_NE(finde(blackhole), liste.end());
    EXPECT_EQ(finde(lautsprecher)->name, "Test-Lautsprecher");
    EXPECT_EQ(finde(blackhole)->name, "BlackHole 2ch");
    EXPECT_TRUE(finde(blackhole)->ausgang);
    EXPECT_FALSE(finde(blackhole)->eingang);
    EXPECT_EQ(finde(blackhole)->art, "Virtuell");
    EXPECT_EQ(finde(blackhole)->abtastrate, 48000.0);
    EXPECT_EQ(sys.standardAusgang(), lautsprecher);

    std::vector<AudioEreignis> ereignisse;
    sys.setzeBeobachter([&](AudioEreignis e) { ereignisse.push_back(e); });
    EXPECT_FALSE(sys.setzeStandard(AudioRichtung::ausgang, "gibtsnicht"));
    ASSERT_TRUE(sys.setzeStandard(AudioRichtung::ausgang, blackhole));
    EXPECT_TRUE(warte([&] { return sys.standardAusgang() == blackhole; }));
    EXPECT_TRUE(warte([&] {
        return std::find(ereignisse.begin(), ereignisse.end(), AudioEreignis::standardAusgang) !=
               ereignisse.end();
    }));
    ASSERT_TRUE(sys.setzeStandard(AudioRichtung::ausgang, lautsprecher));
    EXPECT_TRUE(warte([&] { return sys.standardAusgang() == lautsprecher; }));
}

// A restarted session manager that has only a sink of our routes at hand
// names it the default until the cards are back. The default the program
// goes by stays the device the user had: a route to "the default" built
// into one of our own sinks would feed itself, and the route holding that
// sink would never be replaced.
TEST_F(PipeWireSystem, StandardIstNieEinerUnsererKnoten) {
    PipeWireAudioSystem sys;
    ASSERT_TRUE(warte([&] { return sys.standardAusgang() == lautsprecher; }));
    auto setze = [](const std::string& name) {
        const auto json = QString::fromStdString(R"({"name":")" + name + R"("})");
        return QProcess::execute("pw-metadata",
                                 {"-n", "default", "0", "default.audio.sink", json, "Spa:String:JSON"}) == 0;
    };
    auto bleibt = [&](const std::string& soll) {
        for (int i = 0; i < 10; ++i) {
            if (sys.standardAusgang() != soll) return false;
            QThread::msleep(100);
        }
        return true;
    };
    const std::string eigener = "Pelinklang pw-cat 4711.1";
    ASSERT_TRUE(setze(eigener));
    EXPECT_TRUE(bleibt(lautsprecher));
    ASSERT_TRUE(setze(blackhole));
    EXPECT_TRUE(warte([&] { return sys.standardAusgang() == blackhole; })) << "a device named is taken";
    ASSERT_TRUE(setze(eigener));
    EXPECT_TRUE(bleibt(blackhole)) << "the last device named holds";
    ASSERT_TRUE(sys.setzeStandard(AudioRichtung::ausgang, lautsprecher));
    ASSERT_TRUE(setze(lautsprecher));
    EXPECT_TRUE(warte([&] { return sys.standardAusgang() == lautsprecher; }));
}

TEST_F(PipeWireSystem, LautstaerkeUndStummErreichenDenServer) {
    PipeWireAudioSystem sys;
    PipeWireAudioSystem anderer; // reads what the server holds, not our cache
    ASSERT_TRUE(warte([&] { return sys.lautstaerken(blackhole, AudioRichtung::ausgang).has_value(); }));
    EXPECT_EQ(sys.lautstaerken(blackhole, AudioRichtung::ausgang)->size(), 2u);
    EXPECT_FALSE(sys.lautstaerken(blackhole, AudioRichtung::eingang).has_value());
    EXPECT_FALSE(sys.setzeLautstaerken(blackhole, AudioRichtung::ausgang, {0.1f, 0.2f, 0.3f}));
    EXPECT_FALSE(sys.setzeLautstaerken(blackhole, AudioRichtung::ausgang, {NAN}));

    auto nahe = [](const std::optional<std::vector<float>>& v, float l, float r) {
        return v && v->size() == 2 && std::abs((*v)[0] - l) < 1e-3 && std::abs((*v)[1] - r) < 1e-3;
    };
    ASSERT_TRUE(sys.setzeLautstaerken(blackhole, AudioRichtung::ausgang, {0.5f, 0.8f}));
    EXPECT_TRUE(
        warte([&] { return nahe(anderer.lautstaerken(blackhole, AudioRichtung::ausgang), 0.5f, 0.8f); }));
    ASSERT_TRUE(sys.setzeStumm(blackhole, AudioRichtung::ausgang, true));
    EXPECT_TRUE(warte([&] { return anderer.stumm(blackhole, AudioRichtung::ausgang) == true; }));

    ASSERT_TRUE(sys.setzeStumm(blackhole, AudioRichtung::ausgang, false));
    ASSERT_TRUE(sys.setzeLautstaerken(blackhole, AudioRichtung::ausgang, {1.0f}));
    EXPECT_TRUE(warte([&] {
        return anderer.stumm(blackhole, AudioRichtung::ausgang) == false &&
               nahe(anderer.lautstaerken(blackhole, AudioRichtung::ausgang), 1.0f, 1.0f);
    }));
}

TEST_F(PipeWireSystem, WegFuehrtDieAnwendungDurchDenRueckrufZuZweiSenkenUndZurueck) {
    PipeWireAudioSystem sys;
    PwCat app(ton);
    const auto pid = app.pid();
    std::optional<AudioProzess> prozess;
    ASSERT_TRUE(warte([&] {
        for (auto& p : sys.prozesse())
            if (p.pid == pid && p.spielt) prozess = p;
        return prozess.has_value();
    })) << "pw-cat is listed with its pid";
    EXPECT_EQ(prozess->programmId, "pw-cat");
    EXPECT_EQ(prozess->name, "TestApp");
    EXPECT_FALSE(prozess->nimmtAuf);
    ASSERT_TRUE(warte([&] { return Graph::jetzt().stromVon(pid) >= 0; }));
    const int strom = Graph::jetzt().stromVon(pid);
    ASSERT_TRUE(
        warte([&] { return Graph::jetzt().verbunden(strom, Graph::jetzt().knotenMitName(lautsprecher)); }));

    const double direkt = pegelAn(lautsprecher);
    ASSERT_GT(direkt, 0.2) << "the tone plays on the default sink";

    std::atomic<std::uint64_t> aufrufe{0};
    for (const auto& ziel : {blackhole, lautsprecher}) {
        SCOPED_TRACE(ziel);
        const auto andere = ziel == blackhole ? lautsprecher : blackhole;
        auto weg = sys.weg(halbierend(prozess->objekt, ziel, &aufrufe));
        ASSERT_EQ(weg->start(), std::nullopt);
        EXPECT_TRUE(weg->laeuft());
        ASSERT_TRUE(warte([&] { return Graph::jetzt().ueberWeg(strom, ziel); }))
            << "the stream plays into our node, our node into the sink";
        EXPECT_TRUE(warte([&] {
            const auto geraete = sys.geraete();
            for (auto& p : sys.prozesse())
                if (p.pid == pid)
                    for (auto& g : geraete)
                        if (g.uid == ziel) return p.ausgabeGeraete == std::vector<std::uint32_t>{g.id};
            return false;
        }));
        for (auto& g : sys.geraete())
            EXPECT_NE(g.name.rfind("Pelinklang", 0), 0u) << "our node is no device";
        const double gefiltert = pegelAn(ziel);
        EXPECT_NEAR(gefiltert, 0.5 * direkt, 0.1 * direkt) << "the callback's gain of 0.5 is heard";
        EXPECT_LT(pegelAn(andere), 0.01 * direkt) << "the application is muted at its source";
        EXPECT_GT(weg->bloecke(), 10u);
        weg->stop();
        EXPECT_FALSE(weg->laeuft());
        const auto nachStop = aufrufe.load();
        ASSERT_TRUE(warte([&] { return Graph::jetzt().eigeneKnoten().empty(); }))
            << "nothing of ours is left";
        ASSERT_TRUE(warte([&] {
            return Graph::jetzt().verbunden(strom, Graph::jetzt().knotenMitName(lautsprecher));
        })) << "the stream is back on the default sink";
        EXPECT_EQ(aufrufe.load(), nachStop) << "no callback after stop";
    }
    EXPECT_NEAR(pegelAn(lautsprecher), direkt, 0.1 * direkt) << "the application sounds as before";
}

// The role a client gives its stream comes through: a player or a recording
// that says it carries a call has the call role, a plain one has not.
TEST_F(PipeWireSystem, AnrufRolleEchterStroeme) {
    PipeWireAudioSystem sys;
    ASSERT_TRUE(sys.verbunden());
    QProcess laden;
    laden.start("pactl", {"load-module", "module-null-sink", "sink_name=rollen_mikro",
                          "media.class=Audio/Source/Virtual", "channel_map=stereo"});
    ASSERT_TRUE(laden.waitForFinished(20000));
    const QString modul = QString::fromUtf8(laden.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(modul.isEmpty());
    struct Fall {
        QStringList argumente;
        bool aufnahme, anruf;
    } faelle[] = {
        {{"--playback"}, false, false},
        {{"--playback", "--media-role", "Communication"}, false, true},
        {{"--record", "--target", "rollen_mikro"}, true, false},
        {{"--record", "--target", "rollen_mikro", "--media-role", "Communication"}, true, true},
        {{"--record", "--target", "rollen_mikro", "--media-role", "Phone"}, true, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.argumente.join(' ').toStdString());
        QProcess p;
        p.start("pw-cat", f.argumente + QStringList{f.aufnahme ? tmp("rolle.wav") : ton});
        ASSERT_TRUE(p.waitForStarted());
        std::optional<AudioProzess> prozess;
        EXPECT_TRUE(warte([&] {
            for (auto& a : sys.prozesse())
                if (a.pid == p.processId() && (f.aufnahme ? a.nimmtAuf : a.spielt)) prozess = a;
            return prozess.has_value();
        }));
        if (prozess) {
            EXPECT_EQ(prozess->anrufRolle, f.anruf);
        }
        p.kill();
        p.waitForFinished(5000);
    }
    QProcess entladen;
    entladen.start("pactl", {"unload-module", modul});
    entladen.waitForFinished(20000);
}

// A route counts as running as long as PipeWire keeps it: an application that
// stands still (SIGSTOP) for seconds leaves it running, while the removal of
// the route's sink, as when its node fails, ends it.
TEST_F(PipeWireSystem, WegLaeuftBisPipeWireIhnVerliert) {
    PipeWireAudioSystem sys;
    PwCat app(ton);
    std::optional<AudioProzess> prozess;
    ASSERT_TRUE(warte([&] {
        for (auto& p : sys.prozesse())
            if (p.pid == app.pid() && p.spielt) prozess = p;
        return prozess.has_value();
    }));
    auto weg = sys.weg(halbierend(prozess->objekt, lautsprecher));
    ASSERT_EQ(weg->start(), std::nullopt);
    ASSERT_TRUE(warte([&] { return weg->bloecke() > 10; }));

    ASSERT_EQ(::kill(pid_t(app.pid()), SIGSTOP), 0);
    warte([] { return false; }, 5);
    EXPECT_TRUE(weg->laeuft()) << "an application that stands still is no failure";
    ASSERT_EQ(::kill(pid_t(app.pid()), SIGCONT), 0);
    const auto bloecke = weg->bloecke();
    EXPECT_TRUE(warte([&] { return weg->bloecke() > bloecke + 10; })) << "it goes on";
    EXPECT_TRUE(weg->laeuft());

    int senke = -1;
    const auto graph = Graph::jetzt();
    for (auto* k : graph.knoten())
        if (Graph::prop(*k, "media.class") == "Audio/Sink" && !Graph::prop(*k, "kalvero.weg").empty() &&
            Graph::prop(*k, "node.name").starts_with("Pelinklang TestApp "))
            senke = (*k)["id"].get<int>();
    ASSERT_GT(senke, 0);
    ASSERT_EQ(QProcess::execute("pw-cli", {"destroy", QString::number(senke)}), 0);
    EXPECT_TRUE(warte([&] { return !weg->laeuft(); }, 5));
    weg->stop();
    EXPECT_TRUE(warte([&] { return Graph::jetzt().eigeneKnoten().empty(); })) << "nothing of ours is left";
    EXPECT_TRUE(warte([&] {
        const auto g = Graph::jetzt();
        return g.verbunden(g.stromVon(app.pid()), g.knotenMitName(lautsprecher));
    })) << "the stream is back on its own output";
}

// The icon name a real client gives reaches the program: set on the stream
// (pw-cat), or by a Pulse client, which pipewire-pulse puts on the client
// and the stream; a client without one lists none.
TEST_F(PipeWireSystem, SymbolnameEchterProgrammeKommtAn) {
    PipeWireAudioSystem sys;
    struct Fall {
        const char* name;
        QString programm;
        QStringList argumente;
        QString pulseEigenschaft; // PULSE_PROP for a Pulse client
        std::string symbol;
    };
    const Fall faelle[] = {
        {"pw-cat mit Symbol",
         "pw-cat",
         {"--playback", "-P",
          "{ application.name = \"Symbolprobe\" application.icon-name = \"audio-x-probe\" }", ton},
         {},
         "audio-x-probe"},
        {"paplay mit Symbol",
         "paplay",
         {ton},
         "application.icon_name=multimedia-player-probe",
         "multimedia-player-probe"},
        {"pw-cat ohne Symbol",
         "pw-cat",
         {"--playback", "-P", "{ application.name = \"Ohne\" }", ton},
         {},
         ""},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        QProcess p;
        auto umgebung = QProcessEnvironment::systemEnvironment();
        if (!f.pulseEigenschaft.isEmpty()) umgebung.insert("PULSE_PROP", f.pulseEigenschaft);
        p.setProcessEnvironment(umgebung);
        p.start(f.programm, f.argumente);
        ASSERT_TRUE(p.waitForStarted());
        std::optional<AudioProzess> gefunden;
        ASSERT_TRUE(warte([&] {
            for (auto& a : sys.prozesse())
                if (a.pid == p.processId() && a.spielt) gefunden = a;
            return gefunden.has_value();
        })) << "the player is listed as playing";
        EXPECT_EQ(gefunden->symbol, f.symbol);
        // What the program lists is what the graph holds.
        const int strom = Graph::jetzt().stromVon(p.processId());
        ASSERT_GE(strom, 0);
        for (auto& o : Graph::jetzt().objekte)
            if (o.value("id", -1) == strom) {
                EXPECT_EQ(Graph::prop(o, "application.icon-name"), f.symbol);
            }
        EXPECT_GT(pegelAn(lautsprecher), 0.2) << "it plays on the default sink meanwhile";
        p.kill();
        p.waitForFinished(5000);
        ASSERT_TRUE(warte([&] { return Graph::jetzt().stromVon(p.processId()) < 0; }));
    }
}

TEST_F(PipeWireSystem, WegMitGruppeSpieltAufAllenSenken) {
    PipeWireAudioSystem sys;
    PwCat app(ton);
    std::uint32_t objekt = 0;
    ASSERT_TRUE(warte([&] {
        for (auto& p : sys.prozesse())
            if (p.pid == app.pid() && p.spielt) objekt = p.objekt;
        return objekt != 0;
    }));
    const double direkt = pegelAn(lautsprecher);
    auto auftrag = halbierend(objekt, blackhole);
    auftrag.zusatzUIDs = {blackhole, lautsprecher, lautsprecher};
    auto weg = sys.weg(auftrag);
    ASSERT_EQ(weg->start(), std::nullopt);
    ASSERT_TRUE(warte([&] {
        auto g = Graph::jetzt();
        const int strom = g.stromVon(app.pid());
        return g.ueberWeg(strom, blackhole) && g.ueberWeg(strom, lautsprecher);
    }));
    EXPECT_EQ(Graph::jetzt().eigeneKnoten().size(), 3u) << "one sink node and one stream per device";
    EXPECT_NEAR(pegelAn(blackhole), 0.5 * direkt, 0.1 * direkt);
    EXPECT_NEAR(pegelAn(lautsprecher), 0.5 * direkt, 0.1 * direkt);
    weg.reset();
    EXPECT_TRUE(warte([&] { return Graph::jetzt().eigeneKnoten().empty(); }));
}

TEST_F(PipeWireSystem, SpaeterGeoeffneterStromWirdAuchUmgeleitet) {
    PipeWireAudioSystem sys;
    // The route exists before the process opens its stream, as when a browser
    // opens a new stream for the next video.
    auto weg = sys.weg(halbierend(std::uint32_t(getpid()), blackhole));
    ASSERT_EQ(weg->start(), std::nullopt);
    EigenerStrom strom;
    EXPECT_TRUE(warte([&] {
        auto g = Graph::jetzt();
        return g.ueberWeg(g.stromVon(getpid()), blackhole);
    }));
    weg->stop();
    EXPECT_TRUE(warte([&] {
        auto g = Graph::jetzt();
        return g.eigeneKnoten().empty() && g.verbunden(g.stromVon(getpid()), g.knotenMitName(lautsprecher));
    })) << "the stream goes back to the default output";
}

TEST_F(PipeWireSystem, GeraeteKommenUndGehenMitEreignis) {
    PipeWireAudioSystem sys;
    int ereignisse = 0;
    sys.setzeBeobachter([&](AudioEreignis e) { ereignisse += e == AudioEreignis::geraete; });
    QProcess pactl;
    pactl.start("pactl", {"load-module", "module-null-sink", "sink_name=kalvero_probe",
                          "sink_properties=device.description=Probe"});
    ASSERT_TRUE(pactl.waitForFinished(20000));
    const QString modul = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(modul.isEmpty()) << pactl.readAllStandardError().toStdString();
    auto hat = [&] {
        for (auto& g : sys.geraete())
            if (g.uid == "kalvero_probe") return g.name == "Probe" && g.ausgang;
        return false;
    };
    EXPECT_TRUE(warte(hat));
    EXPECT_TRUE(warte([&] { return ereignisse > 0; }));
    ereignisse = 0;
    QProcess::execute("pactl", {"unload-module", modul});
    EXPECT_TRUE(warte([&] { return !hat(); }));
    EXPECT_TRUE(warte([&] { return ereignisse > 0; }));
}

// Routes begun together and finished one after another each take their own
// program to their own device; one that cannot be built says so at start()
// and leaves nothing, as does one begun and dropped without a start.
TEST_F(PipeWireSystem, ZusammenVorbereiteteWegeLaufenAlle) {
    PipeWireAudioSystem sys;
    PwCat a(ton);
    std::uint32_t objektA = 0, objektB = 0;
    ASSERT_TRUE(warte([&] {
        for (auto& p : sys.prozesse())
            if (p.pid == a.pid() && p.spielt) objektA = p.objekt;
        return objektA != 0;
    }));
    {
        auto fallengelassen = sys.weg(halbierend(objektA, blackhole));
        fallengelassen->vorbereiten();
    }
    ASSERT_TRUE(warte([&] { return Graph::jetzt().eigeneKnoten().empty(); }));
    ASSERT_TRUE(warte([&] {
        auto g = Graph::jetzt();
        return g.verbunden(g.stromVon(a.pid()), g.knotenMitName(lautsprecher));
    })) << "A still plays on the default sink";
    const double direkt = pegelAn(lautsprecher);
    ASSERT_GT(direkt, 0.2);
    PwCat b(ton);
    ASSERT_TRUE(warte([&] {
        for (auto& p : sys.prozesse())
            if (p.pid == b.pid() && p.spielt) objektB = p.objekt;
        return objektB != 0;
    }));

    auto zuBlackhole = sys.weg(halbierend(objektA, blackhole));
    auto zuLautsprecher = sys.weg(halbierend(objektB, lautsprecher));
    auto insLeere = sys.weg(halbierend(objektB, "gibtsnicht"));
    for (auto* w : {&zuBlackhole, &zuLautsprecher, &insLeere})
        (*w)->vorbereiten();
    EXPECT_EQ(insLeere->start(), (AudioFehler{AudioFehler::Stufe::sammelgeraet, -ENOENT}));
    EXPECT_FALSE(insLeere->laeuft());
    ASSERT_EQ(zuBlackhole->start(), std::nullopt);
    ASSERT_EQ(zuLautsprecher->start(), std::nullopt);
    ASSERT_TRUE(warte([&] {
        auto g = Graph::jetzt();
        return g.ueberWeg(g.stromVon(a.pid()), blackhole) && g.ueberWeg(g.stromVon(b.pid()), lautsprecher);
    }));
    EXPECT_EQ(Graph::jetzt().eigeneKnoten().size(), 4u) << "a sink and a stream for each running route";
    EXPECT_NEAR(pegelAn(blackhole), 0.5 * direkt, 0.15 * direkt) << "only A, at half";
    EXPECT_NEAR(pegelAn(lautsprecher), 0.5 * direkt, 0.15 * direkt) << "only B, at half";
    zuBlackhole.reset();
    zuLautsprecher.reset();
    EXPECT_TRUE(warte([&] { return Graph::jetzt().eigeneKnoten().empty(); }));
}

TEST_F(PipeWireSystem, UnbekanntesZielScheitertOhneReste) {
    PipeWireAudioSystem sys;
    auto weg = sys.weg(halbierend(4711, "gibtsnicht"));
    EXPECT_EQ(weg->start(), (AudioFehler{AudioFehler::Stufe::sammelgeraet, -ENOENT}));
    EXPECT_FALSE(weg->laeuft());
    EXPECT_TRUE(warte([&] { return Graph::jetzt().eigeneKnoten().empty(); }));
    weg->stop();
}

TEST_F(PipeWireSystem, WegOhneAnwendungLaeuftAufStille) {
    PipeWireAudioSystem sys;
    std::atomic<std::uint64_t> aufrufe{0};
    std::atomic<std::uint32_t> groesster{0};
    auto auftrag = halbierend(4711, blackhole, &aufrufe);
    auto innen = auftrag.verarbeitung;
    auftrag.verarbeitung = [&, innen](const AudioBlock& b) {
        if (b.frames > groesster.load(std::memory_order_relaxed))
            groesster.store(b.frames, std::memory_order_relaxed);
        innen(b);
    };
    auto weg = sys.weg(auftrag);
    ASSERT_EQ(weg->start(), std::nullopt);
    EXPECT_EQ(weg->start(), std::nullopt) << "a second start changes nothing";
    EXPECT_TRUE(warte([&] { return weg->bloecke() > 20; })) << "the block counter shows the route is alive";
    EXPECT_LE(groesster.load(), AudioBlock::maxFrames);
    EXPECT_GT(groesster.load(), 0u);
    weg->stop();
    weg->stop();
    EXPECT_TRUE(warte([&] { return Graph::jetzt().eigeneKnoten().empty(); }));
    ASSERT_EQ(weg->start(), std::nullopt) << "a stopped route starts again";
    EXPECT_TRUE(warte([&] { return weg->bloecke() > 0; }));
}

// The helper: holds a route for the given process until it is killed.
TEST(PipeWireHelfer, HaeltWeg) {
    const char* pid = std::getenv("KALVERO_HELFER_PID");
    if (!pid) GTEST_SKIP() << "only as helper process";
    PipeWireAudioSystem sys;
    std::uint32_t objekt = 0;
    ASSERT_TRUE(warte([&] {
        for (auto& p : sys.prozesse())
            if (p.pid == std::atoi(pid)) objekt = p.objekt;
        return objekt != 0;
    }));
    auto weg = sys.weg(halbierend(objekt, blackhole));
    ASSERT_EQ(weg->start(), std::nullopt);
    std::printf("bereit\n");
    std::fflush(stdout);
    QThread::sleep(600);
}

TEST_F(PipeWireSystem, GetoetetesProgrammLaesstNichtsZurueck) {
    PwCat app(ton);
    ASSERT_TRUE(warte([&] { return Graph::jetzt().stromVon(app.pid()) >= 0; }));
    QProcess helfer;
    auto umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert("KALVERO_HELFER_PID", QString::number(app.pid()));
    helfer.setProcessEnvironment(umgebung);
    helfer.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PipeWireHelfer.HaeltWeg"});
    ASSERT_TRUE(helfer.waitForStarted());
    ASSERT_TRUE(
        warte([&] { return Graph::jetzt().ueberWeg(Graph::jetzt().stromVon(app.pid()), blackhole); }, 60))
        << helfer.readAllStandardOutput().toStdString();
    const auto helferPid = helfer.processId();
    helfer.kill();
    helfer.waitForFinished(10000);
    EXPECT_TRUE(warte([&] { return Graph::jetzt().eigeneKnoten().empty(); }));
    EXPECT_TRUE(warte([&] {
        auto g = Graph::jetzt();
        return g.verbunden(g.stromVon(app.pid()), g.knotenMitName(lautsprecher));
    })) << "the application plays on the default again";

    // The killed program's target keys are left on the stream; the next start sweeps them.
    const int strom = Graph::jetzt().stromVon(app.pid());
    auto vorher = metadaten(strom);
    // Our sink by its serial, which names no node any more.
    const auto ziel = vorher["target.object"];
    EXPECT_TRUE(!ziel.empty() && std::all_of(ziel.begin(), ziel.end(), ::isdigit)) << ziel;
    EXPECT_TRUE(Graph::jetzt().eigeneKnoten().empty());
    EXPECT_EQ(vorher["kalvero.weg"], std::to_string(helferPid));
    PipeWireAudioSystem neu;
    EXPECT_TRUE(warte([&] {
        auto m = metadaten(strom);
        // target.node "-1" keeps the session manager's memory as it was
        // and lets the stream follow the default.
        return !m.count("target.object") && !m.count("kalvero.weg") &&
               (!m.count("target.node") || m["target.node"] == "-1");
    })) << "stale keys swept at start";
    EXPECT_TRUE(Graph::jetzt().verbunden(strom, Graph::jetzt().knotenMitName(lautsprecher)));
}

// Only a device chosen: the stream is sent to it, with no node of ours in
// between, and stays there until the route stops.
TEST_F(PipeWireSystem, NurVerschiebenSchicktDenStromOhneEigenenKnoten) {
    PipeWireAudioSystem sys;
    PwCat app(ton);
    std::uint32_t objekt = 0;
    ASSERT_TRUE(warte([&] {
        for (auto& p : sys.prozesse())
            if (p.pid == app.pid() && p.spielt) objekt = p.objekt;
        return objekt != 0;
    }));
    ASSERT_TRUE(warte([&] { return Graph::jetzt().stromVon(app.pid()) >= 0; }));
    const int strom = Graph::jetzt().stromVon(app.pid());
    ASSERT_TRUE(
        warte([&] { return Graph::jetzt().verbunden(strom, Graph::jetzt().knotenMitName(lautsprecher)); }));
    const double direkt = pegelAn(lautsprecher);
    ASSERT_GT(direkt, 0.2);

    WegAuftrag auftrag;
    auftrag.name = "TestApp";
    auftrag.prozesse = {objekt};
    auftrag.ausgabeUID = blackhole;
    auftrag.nurVerschieben = true;
    auto weg = sys.weg(auftrag);
    ASSERT_EQ(weg->start(), std::nullopt);
    EXPECT_TRUE(weg->laeuft());
    ASSERT_TRUE(
        warte([&] { return Graph::jetzt().verbunden(strom, Graph::jetzt().knotenMitName(blackhole)); }));
    EXPECT_TRUE(Graph::jetzt().eigeneKnoten().empty()) << "nothing of ours in between";
    EXPECT_TRUE(warte([&] {
        for (auto& g : sys.geraete())
            if (g.uid == blackhole)
                for (auto& p : sys.prozesse())
                    if (p.objekt == objekt) return p.ausgabeGeraete == std::vector<std::uint32_t>{g.id};
        return false;
    })) << "the process is seen on its target";
    auto m = metadaten(strom);
    EXPECT_EQ(m["target.object"], blackhole);
    EXPECT_EQ(m["kalvero.weg"], std::to_string(::getpid()));
    for (int runde = 0; runde < 2; ++runde) {
        SCOPED_TRACE(runde);
        EXPECT_NEAR(pegelAn(blackhole), direkt, 0.1 * direkt) << "unprocessed, on the chosen device";
        EXPECT_LT(pegelAn(lautsprecher), 0.01 * direkt) << "and nowhere else";
    }
    EXPECT_EQ(weg->bloecke(), 0u);

    weg->stop();
    EXPECT_FALSE(weg->laeuft());
    EXPECT_TRUE(
        warte([&] { return Graph::jetzt().verbunden(strom, Graph::jetzt().knotenMitName(lautsprecher)); }));
    EXPECT_TRUE(warte([&] {
        auto m = metadaten(strom);
        return !m.count("target.object") && !m.count("kalvero.weg");
    }));
}

namespace {

// The process object of the playing program with this pid; 0 when none comes.
std::uint32_t spielendesObjekt(const PipeWireAudioSystem& sys, qint64 pid) {
    std::uint32_t objekt = 0;
    warte([&] {
        for (auto& p : sys.prozesse())
            if (p.pid == pid && p.spielt) objekt = p.objekt;
        return objekt != 0;
    });
    return objekt;
}

// The playing `app` routed at half level to the blackhole, through `sys`,
// once its stream is through the route.
void leiteHalbUm(PipeWireAudioSystem& sys, const PwCat& app, std::unique_ptr<AudioWeg>& weg) {
    const auto objekt = spielendesObjekt(sys, app.pid());
    ASSERT_NE(objekt, 0u);
    weg = sys.weg(halbierend(objekt, blackhole));
    ASSERT_EQ(weg->start(), std::nullopt);
    ASSERT_TRUE(
        warte([&] { return Graph::jetzt().ueberWeg(Graph::jetzt().stromVon(app.pid()), blackhole); }));
}

// After PipeWire restarted: its devices are back, and a new player is routed
// and heard through its route.
void neuerWegSpielt(PipeWireAudioSystem& sys, const QString& ton) {
    ASSERT_TRUE(warte(
        [&] {
            for (auto& g : sys.geraete())
                if (g.uid == blackhole) return true;
            return false;
        },
        10));
    PwCat neu(ton);
    std::unique_ptr<AudioWeg> weg;
    ASSERT_NO_FATAL_FAILURE(leiteHalbUm(sys, neu, weg));
    EXPECT_GT(pegelAn(blackhole), 0.1);
    weg->stop();
}

} // namespace

// WirePlumber restarts: our connection stays; the route keeps the stream on
// its sink, which the new session manager will not take in hand, and counts
// as stopped until a successor takes the stream over. PipeWire restarts: the
// connection breaks, comes back by itself, and routes can be built again.
TEST_F(PipeWireSystem, VerbindetSichNachNeustartsSelbstWieder) {
    // A server of its own with the fixture's two sinks: the fixture's server
    // is shared with the tests that follow, which need it running.
    testhilfe::EigenesPipeWire pw({}, "pw-neustart-eigenes");
    ASSERT_TRUE(pw.laeuft()) << pw.fehler().toStdString();
    PipeWireAudioSystem sys;
    int verbindungsEreignisse = 0;
    sys.setzeBeobachter([&](AudioEreignis e) {
        if (e == AudioEreignis::verbindung) ++verbindungsEreignisse;
    });
    {
        PwCat app(ton);
        const auto objekt = spielendesObjekt(sys, app.pid());
        ASSERT_NE(objekt, 0u);
        auto weg = sys.weg(halbierend(objekt, blackhole));
        ASSERT_EQ(weg->start(), std::nullopt);
        ASSERT_TRUE(
            warte([&] { return Graph::jetzt().ueberWeg(Graph::jetzt().stromVon(app.pid()), blackhole); }));

        // The new session manager brings empty metadata: the route writes its
        // stream's target into it again, so the stream never falls back to
        // the default output. (The fixture's sinks, made by the server and
        // taken in hand by the old session manager, are never linked again
        // by the new one, so the sound is checked after the full restart.)
        ASSERT_TRUE(pw.neustart("wireplumber")) << pw.fehler().toStdString();
        const int strom = Graph::jetzt().stromVon(app.pid());
        auto ziel = [&] { return Graph::jetzt().zielName(metadaten(strom)["target.object"]); };
        EXPECT_TRUE(warte([&] { return ziel().rfind("Pelinklang TestApp ", 0) == 0; }, 10))
            << "the target is back within seconds";
        const std::string alt = ziel();
        EXPECT_TRUE(warte([&] { return !weg->laeuft(); }, 10)) << "put aside for a successor";
        EXPECT_TRUE(sys.verbunden());
        EXPECT_EQ(verbindungsEreignisse, 0);
        auto nachfolger = sys.weg(halbierend(objekt, blackhole));
        ASSERT_EQ(nachfolger->start(), std::nullopt);
        EXPECT_TRUE(warte([&] { return ziel().rfind("Pelinklang TestApp ", 0) == 0 && ziel() != alt; }, 10))
            << "the successor took the stream";
        const std::string neu = ziel();
        weg->stop();
        EXPECT_EQ(ziel(), neu) << "the stopped route leaves its successor's target alone";
        EXPECT_EQ(Graph::jetzt().eigeneKnoten().size(), 2u) << "only the successor's sink and stream";
        weg = std::move(nachfolger);

        ASSERT_TRUE(pw.neustart("pipewire")) << pw.fehler().toStdString();
        EXPECT_TRUE(warte([&] { return verbindungsEreignisse >= 1 && sys.verbunden(); }, 10));
        EXPECT_FALSE(weg->laeuft()) << "the route went with the old connection";
        weg->stop();
    }
    neuerWegSpielt(sys, ton);
    EXPECT_TRUE(warte([&] { return sys.standardAusgang() == lautsprecher; }, 10));
    EXPECT_TRUE(warte([&] { return Graph::jetzt().eigeneKnoten().empty(); }));
}

// The server dies while this side is in the middle of reading from it, with
// messages of ours it never read: the library then reports the broken
// connection with the socket's own error (ECONNRESET) instead of EPIPE, and
// listens to the socket no more. It is a break like any other: noticed, and
// the system connects to the restarted server by itself.
TEST_F(PipeWireSystem, MerktDenAbbruchAuchMittenImLesen) {
    testhilfe::EigenesPipeWire pw({}, "pw-abbruch-beim-lesen");
    ASSERT_TRUE(pw.laeuft()) << pw.fehler().toStdString();
    PipeWireAudioSystem sys;
    ASSERT_TRUE(sys.verbunden());
    std::atomic<bool> halten{false}, drin{false};
    {
        PwCat app(ton);
        const auto objekt = spielendesObjekt(sys, app.pid());
        ASSERT_NE(objekt, 0u);
        auto auftrag = halbierend(objekt, blackhole);
        auftrag.verarbeitung = [&](const AudioBlock& b) {
            for (std::uint32_t k = 0; k < b.kanaeleAus; ++k)
                for (std::uint32_t i = 0; i < b.frames; ++i)
                    b.aus[k][i] = 0.5f * b.ein[k][i];
            // The real-time thread held up, on purpose.
            while (halten.load()) {
                drin = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        auto weg = sys.weg(std::move(auftrag));
        ASSERT_EQ(weg->start(), std::nullopt);
        ASSERT_TRUE(
            warte([&] { return Graph::jetzt().ueberWeg(Graph::jetzt().stromVon(app.pid()), blackhole); }));
        std::future<bool> wartet;
        struct Loslassen {
            std::atomic<bool>& h;
            ~Loslassen() { h = false; }
        } loslassen{halten};

        // The route's output is removed while its callback runs: the loop
        // thread, in the middle of what the server sent, waits for the
        // callback to leave before the output's buffers go.
        halten = true;
        ASSERT_TRUE(warte([&] { return drin.load(); }, 5));
        const int ausgabe = Graph::jetzt().knotenMitName("Pelinklang TestApp > " + blackhole);
        ASSERT_GT(ausgabe, 0);
        ASSERT_EQ(QProcess::execute("pw-cli", {"destroy", QString::number(ausgabe)}), 0);
        wartet = std::async(std::launch::async, [&] { return sys.verbunden(); });
        ASSERT_EQ(wartet.wait_for(std::chrono::seconds(2)), std::future_status::timeout)
            << "the loop thread waits for the callback";
        // The server stops, gets a message of ours it never reads, and dies.
        QFile pidDatei(pw.ordner() + "/pipewire.pid");
        ASSERT_TRUE(pidDatei.open(QIODevice::ReadOnly));
        const auto server = pid_t(pidDatei.readAll().trimmed().toLongLong());
        ASSERT_GT(server, 0);
        ASSERT_EQ(::kill(server, SIGSTOP), 0);
        EXPECT_EQ(schreibeInDieVerbindung(), 1);
        ASSERT_TRUE(pw.neustart("pipewire")) << pw.fehler().toStdString();
        halten = false;
        wartet.wait();

        EXPECT_TRUE(warte([&] { return sys.abbrueche() == 1 && sys.verbunden(); }, 10))
            << "the break is noticed and the system is connected again";
        EXPECT_FALSE(weg->laeuft()) << "the route went with the old connection";
        weg->stop();
    }
    neuerWegSpielt(sys, ton);
}

// The file numbers of this process that share memory with a server.
std::set<int> geteilteSpeicher() {
    std::set<int> r;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code f;
        const auto ziel = std::filesystem::read_symlink(e.path(), f).string();
        if (!f && ziel.find("memfd:pipewire-memfd") != std::string::npos)
            r.insert(std::atoi(e.path().filename().c_str()));
    }
    return r;
}

// The library keeps the memory it shares with the server by file number. One
// closed behind its back and given out again for the next block it receives
// gives that block an old block's id: from then on its ids and the server's
// differ and what the connection links never starts. The library only logs
// it; the system takes that as a break, connects anew and routes play again.
TEST_F(PipeWireSystem, SpeicherAusDemTrittHeisstNeuVerbinden) {
    testhilfe::EigenesPipeWire pw({}, "pw-speicher-aus-dem-tritt");
    ASSERT_TRUE(pw.laeuft()) << pw.fehler().toStdString();
    // Other connections of this process (to the suite's server) keep theirs.
    const auto fremde = geteilteSpeicher();
    PipeWireAudioSystem sys;
    ASSERT_TRUE(sys.verbunden());
    PwCat app(ton);
    std::unique_ptr<AudioWeg> weg;
    ASSERT_NO_FATAL_FAILURE(leiteHalbUm(sys, app, weg));

    PwCat zweite(ton);
    const auto objekt2 = spielendesObjekt(sys, zweite.pid());
    ASSERT_NE(objekt2, 0u);

    // The blocks' numbers are closed, and every other free number below the
    // highest taken, so the next files this process receives get them. All
    // of them, not one: the server may drop a block meanwhile (buffers are
    // handed out anew when the graph changes), and a file that is no block
    // (a wake-up file) may take a number first.
    std::set<int> nummern;
    for (int fd : geteilteSpeicher())
        if (!fremde.count(fd)) nummern.insert(fd);
    ASSERT_FALSE(nummern.empty());
    for (int fd : nummern)
        ASSERT_EQ(::close(fd), 0);
    std::vector<int> platzhalter, freizugeben;
    for (int fd = -1; fd < *nummern.rbegin();) {
        fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        (nummern.count(fd) ? freizugeben : platzhalter).push_back(fd);
    }
    for (int fd : freizugeben)
        ASSERT_EQ(::close(fd), 0);
    // A second route has the server hand over new blocks.
    auto weg2 = sys.weg(halbierend(objekt2, blackhole));
    weg2->start();
    EXPECT_TRUE(warte([&] { return sys.abbrueche() == 1 && sys.verbunden(); }, 15))
        << "the break is noticed and the system is connected again";
    EXPECT_FALSE(weg->laeuft()) << "the routes went with the old connection";
    weg2->stop();
    weg->stop();
    for (int fd : platzhalter)
        ::close(fd);
    neuerWegSpielt(sys, ton);
}

TEST_F(PipeWireSystem, OhneServerBleibtAllesLeer) {
    const QByteArray vorher = qgetenv("PIPEWIRE_REMOTE");
    qputenv("PIPEWIRE_REMOTE", "kalvero-gibt-es-nicht");
    {
        PipeWireAudioSystem sys;
        EXPECT_FALSE(sys.verbunden());
        EXPECT_TRUE(sys.geraete().empty());
        EXPECT_TRUE(sys.prozesse().empty());
        EXPECT_EQ(sys.standardAusgang(), "");
        EXPECT_FALSE(sys.setzeStandard(AudioRichtung::ausgang, lautsprecher));
        EXPECT_FALSE(sys.lautstaerken(lautsprecher, AudioRichtung::ausgang).has_value());
        auto weg = sys.weg(halbierend(1, lautsprecher));
        EXPECT_EQ(weg->start(), (AudioFehler{AudioFehler::Stufe::abgriff, -ECONNREFUSED}));
        weg->stop();
    }
    qputenv("PIPEWIRE_REMOTE", vorher);
}

// A private PipeWire with cards shaped like a desktop's: each card is a Device
// object whose nodes point at it, the headset's output and microphone are two
// nodes of one card, and a Bluetooth card comes and goes while a player is
// heard on it.
TEST_F(PipeWireSystem, KartenWieAufEinemDesktop) {
    testhilfe::EigenesPipeWire pw({"+schreibtisch"}, "pw-schreibtisch");
    ASSERT_TRUE(pw.laeuft()) << pw.fehler().toStdString();
    const std::string eingebaut = "alsa_output.pci-0000_00_1f.3.analog-stereo";
    const std::string headset = "alsa_output.usb-Logitech_USB_Headset-00.analog-stereo";
    const std::string headsetMikro = "alsa_input.usb-Logitech_USB_Headset-00.analog-stereo";
    const std::string hdmi = "alsa_output.pci-0000_01_00.1.hdmi-stereo";
    const std::string bluetooth = "bluez_output.00_1B_66_A1_B2_C3.1";

    // Each node names its card by device.id, and the card carries the props.
    const Graph g = Graph::jetzt();
    auto knotenProps = [&](const std::string& name) {
        for (auto* k : g.knoten())
            if ((*k)["info"]["props"].value("node.name", "") == name) return (*k)["info"]["props"];
        return nlohmann::json();
    };
    auto karte = [&](const nlohmann::json& knoten) {
        for (auto& o : g.objekte)
            if (o.value("type", "") == "PipeWire:Interface:Device" && knoten.contains("device.id") &&
                o["id"] == knoten["device.id"])
                return o["info"]["props"];
        return nlohmann::json();
    };
    struct Fall {
        std::string knoten, formFaktor, bus, medienKlasse;
    };
    for (const Fall& f :
         {Fall{eingebaut, "internal", "pci", "Audio/Sink"}, Fall{headset, "headset", "usb", "Audio/Sink"},
          Fall{headsetMikro, "headset", "usb", "Audio/Source"}, Fall{hdmi, "", "pci", "Audio/Sink"}}) {
        const auto k = knotenProps(f.knoten);
        ASSERT_FALSE(k.is_null()) << f.knoten;
        EXPECT_EQ(k.value("media.class", ""), f.medienKlasse) << f.knoten;
        const auto d = karte(k);
        ASSERT_FALSE(d.is_null()) << f.knoten << " has no card";
        EXPECT_EQ(d.value("media.class", ""), "Audio/Device");
        EXPECT_EQ(d.value("device.form-factor", ""), f.formFaktor) << f.knoten;
        EXPECT_EQ(d.value("device.bus", ""), f.bus) << f.knoten;
    }
    EXPECT_EQ(knotenProps(headset)["device.id"], knotenProps(headsetMikro)["device.id"]);
    EXPECT_NE(knotenProps(headset)["device.id"], knotenProps(eingebaut)["device.id"]);

    PipeWireAudioSystem sys;
    ASSERT_TRUE(sys.verbunden());
    EXPECT_TRUE(warte([&] { return sys.standardAusgang() == eingebaut; }));
    auto hat = [&](const std::string& uid) {
        for (auto& d : sys.geraete())
            if (d.uid == uid) return true;
        return false;
    };
    EXPECT_TRUE(hat(eingebaut) && hat(headset) && hat(hdmi));
    EXPECT_FALSE(hat(bluetooth));

    // One device per card with its microphone; the form factor from the card.
    auto geraet = [&](const std::string& uid) {
        for (auto& d : sys.geraete())
            if (d.uid == uid) return d;
        return AudioGeraet{};
    };
    EXPECT_FALSE(hat(headsetMikro)) << "the microphone is the headset's input side";
    struct Erwartet {
        std::string uid;
        bool eingang;
        std::string art, bauform;
    };
    for (const auto& e :
         {Erwartet{eingebaut, true, "Eingebaut", "internal"}, Erwartet{headset, true, "USB", "headset"},
          Erwartet{hdmi, false, "Bildschirm", ""}}) {
        const auto d = geraet(e.uid);
        EXPECT_TRUE(d.ausgang) << e.uid;
        EXPECT_EQ(d.eingang, e.eingang) << e.uid;
        EXPECT_EQ(d.art, e.art) << e.uid;
        EXPECT_EQ(d.bauform, e.bauform) << e.uid;
    }

    // The headset as default input makes its microphone node the server's default source.
    auto standardQuelle = [] {
        QProcess p;
        p.start("pw-metadata", {"-n", "default", "0", "default.audio.source"});
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).toStdString();
    };
    // The server is asked once the session manager has answered: a client
    // that connects while the session manager changes the default (a
    // pw-metadata every few milliseconds) can keep that change from reaching
    // clients already bound to the metadata, ours among them.
    ASSERT_TRUE(sys.setzeStandard(AudioRichtung::eingang, headset));
    EXPECT_TRUE(warte([&] { return sys.standardEingang() == headset; }))
        << sys.standardEingang() << "; the server's now: " << standardQuelle();
    EXPECT_NE(standardQuelle().find("\"" + headsetMikro + "\""), std::string::npos) << standardQuelle();
    EXPECT_FALSE(sys.setzeStandard(AudioRichtung::eingang, hdmi));
    ASSERT_TRUE(sys.setzeLautstaerken(headset, AudioRichtung::eingang, {0.5f}));
    EXPECT_TRUE(warte([&] {
        auto l = sys.lautstaerken(headset, AudioRichtung::eingang);
        auto a = sys.lautstaerken(headset, AudioRichtung::ausgang);
        return l && a && std::abs((*l)[0] - 0.5f) < 0.01f && std::abs((*a)[0] - 1.0f) < 0.01f;
    })) << "the input side's volume is the microphone's";

    ASSERT_TRUE(pw.anstecken("bluetooth")) << pw.fehler().toStdString();
    EXPECT_TRUE(warte([&] { return hat(bluetooth); }));
    EXPECT_EQ(sys.standardAusgang(), eingebaut) << "a card plugged in later is not the server's own choice";
    QProcess spieler;
    spieler.start("pw-cat", {"--playback", "--target", QString::fromStdString(bluetooth), ton});
    ASSERT_TRUE(spieler.waitForStarted());
    EXPECT_GT(pegelAn(bluetooth), 0.2);
    EXPECT_LT(pegelAn(eingebaut), 0.01);
    ASSERT_TRUE(pw.abziehen("bluetooth"));
    EXPECT_TRUE(warte([&] { return !hat(bluetooth); }));
    spieler.kill();
    spieler.waitForFinished();
}

namespace {

// Links every output port of one node to the input port of the same channel
// of another, as pw-link does by hand.
void verbindeVonHand(int aus, int ein) {
    const auto g = Graph::jetzt();
    std::map<std::string, int> ausgaenge, eingaenge;
    for (auto& o : g.objekte) {
        if (o.value("type", "") != "PipeWire:Interface:Port" || Graph::prop(o, "port.monitor") == "true")
            continue;
        const auto knoten = Graph::prop(o, "node.id"), richtung = Graph::prop(o, "port.direction");
        if (knoten == std::to_string(aus) && richtung == "out")
            ausgaenge[Graph::prop(o, "audio.channel")] = o["id"];
        if (knoten == std::to_string(ein) && richtung == "in")
            eingaenge[Graph::prop(o, "audio.channel")] = o["id"];
    }
    ASSERT_FALSE(ausgaenge.empty());
    for (auto& [kanal, port] : ausgaenge)
        if (eingaenge.count(kanal))
            QProcess::execute("pw-link", {QString::number(port), QString::number(eingaenge[kanal])});
}

} // namespace

// A stream that waits plays nowhere: a link made from it to a device before
// the session manager read its target (here one made by hand, which is what
// a busy session manager's early link looks like) is cut at once. Once the
// stream has gone on to its own output, a link by hand is the user's and stays.
TEST_F(PipeWireSystem, WartenderStromSpieltNirgendsAuchWennJemandIhnVerbindet) {
    PipeWireAudioSystem sys;
    AudioSystem::StromVorgabe vorgabe;
    vorgabe.alleWarten = true;
    sys.setzeStromVorgabe(vorgabe);
    const std::string warteraum =
        std::string(AudioZuordnung::wegPraefix) + "Warteraum " + std::to_string(::getpid());
    ASSERT_TRUE(warte([&] { return Graph::jetzt().knotenMitName(warteraum) >= 0; }));

    PwCat app(ton);
    ASSERT_TRUE(warte([&] { return Graph::jetzt().stromVon(app.pid()) >= 0; }));
    const int strom = Graph::jetzt().stromVon(app.pid());
    ASSERT_TRUE(
        warte([&] { return Graph::jetzt().verbunden(strom, Graph::jetzt().knotenMitName(warteraum)); }));
    const int geraet = Graph::jetzt().knotenMitName(blackhole);
    verbindeVonHand(strom, geraet);
    EXPECT_TRUE(warte([&] { return !Graph::jetzt().verbunden(strom, geraet); }, 2)) << "the link is cut";
    EXPECT_LT(pegelAn(blackhole), 0.01) << "nothing reaches the device";

    // Nobody takes it: after its wait it plays on the default output, and a
    // link by hand from there on is left alone.
    ASSERT_TRUE(warte(
        [&] { return Graph::jetzt().verbunden(strom, Graph::jetzt().knotenMitName(lautsprecher)); }, 10));
    verbindeVonHand(strom, geraet);
    ASSERT_TRUE(warte([&] { return Graph::jetzt().verbunden(strom, geraet); }));
    EXPECT_GT(pegelAn(blackhole), 0.2) << "the user's own link plays";
    EXPECT_TRUE(Graph::jetzt().verbunden(strom, geraet));
}
