// The headless PipeWire of the test fixture: its null sinks are visible
// through libpipewire, and a real player (pw-cat) gets linked into one.
#include <gtest/gtest.h>

#include <pipewire/pipewire.h>
#include <spa/utils/dict.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A snapshot of the registry. The global callback fills both maps under the same id, so an object
// announced without properties still has an entry, with an empty inner map.
struct Graph {
    std::map<uint32_t, std::map<std::string, std::string>> objekte; // id -> props
    std::map<uint32_t, std::string> typen;
};

// Reads the registry once (a roundtrip) and returns every global with its props.
Graph leseGraph() {
    Graph g;
    pw_main_loop* loop = pw_main_loop_new(nullptr);
    pw_context* ctx = pw_context_new(pw_main_loop_get_loop(loop), nullptr, 0);
    pw_core* core = pw_context_connect(ctx, nullptr, 0);
    // EXPECT rather than ASSERT, because a function that returns a value cannot use the fatal
    // form; the failure is recorded and the caller gets an empty graph.
    EXPECT_NE(core, nullptr) << "keine Verbindung zu PipeWire";
    if (!core) {
        pw_context_destroy(ctx);
        pw_main_loop_destroy(loop);
        return g;
    }
    pw_registry* reg = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);

    struct Ctx {
        Graph* g;
        pw_main_loop* loop;
        int seq = 0;
    } c{&g, loop};

    // The listeners keep pointers to these hooks and to c, so both must outlive the loop run and
    // the hooks are removed before this function returns.
    spa_hook regHook{}, coreHook{};
    static const pw_registry_events regEvents = {
        .version = PW_VERSION_REGISTRY_EVENTS,
        .global =
            [](void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
                auto* c = static_cast<Ctx*>(data);
                c->g->typen[id] = type;
                auto& m = c->g->objekte[id];
                if (props) {
                    const spa_dict_item* it;
                    // A key whose value is null is stored as an empty string, since std::string
                    // cannot be assigned from a null pointer.
                    spa_dict_for_each(it, props) m[it->key] = it->value ? it->value : "";
                }
            },
        .global_remove = nullptr,
    };
    static const pw_core_events coreEvents = {
        .version = PW_VERSION_CORE_EVENTS,
        .info = nullptr,
        .done =
            [](void* data, uint32_t id, int seq) {
                auto* c = static_cast<Ctx*>(data);
                // Only the answer to this function's own sync ends the loop; seq was stored before
                // the loop began to dispatch events.
                if (id == PW_ID_CORE && seq == c->seq) pw_main_loop_quit(c->loop);
            },
        .ping = nullptr,
        .error = nullptr,
        .remove_id = nullptr,
        .bound_id = nullptr,
        .add_mem = nullptr,
        .remove_mem = nullptr,
    };
    pw_registry_add_listener(reg, &regHook, &regEvents, &c);
    pw_core_add_listener(core, &coreHook, &coreEvents, &c);
    // The sync is sent after the registry request and the server answers in order, so its done
    // event arrives once the existing globals have been announced.
    c.seq = pw_core_sync(core, PW_ID_CORE, 0);
    pw_main_loop_run(loop);

    spa_hook_remove(&regHook);
    spa_hook_remove(&coreHook);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(reg));
    pw_core_disconnect(core);
    pw_context_destroy(ctx);
    pw_main_loop_destroy(loop);
    return g;
}

std::string testdatei(const char* name) {
    return std::string(std::getenv("TMPDIR")) + "/" + name;
}

} // namespace

class PipeWireHarness : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the library is initialised before
    // leseGraph() creates its first loop.
    static void SetUpTestSuite() { pw_init(nullptr, nullptr); }
};

TEST_F(PipeWireHarness, NullSinksAreListedAndPwCatIsLinkedIntoOne) {
    Graph g = leseGraph();
    std::map<std::string, std::string> senken; // node.name -> description
    // operator[] adds an empty string for a missing key, so objects without a media class simply
    // fail the comparison. This only changes the local snapshot.
    for (auto& [id, p] : g.objekte)
        if (p["media.class"] == "Audio/Sink") senken[p["node.name"]] = p["node.description"];
    EXPECT_EQ(senken["test_lautsprecher"], "Test-Lautsprecher");
    EXPECT_EQ(senken["blackhole_2ch"], "BlackHole 2ch");

    const std::string wav = testdatei("ton.wav");
    // The tone lasts five seconds, which limits how long the player has a stream that can be found
    // in the graph.
    ASSERT_EQ(std::system(("sox -q -n -r 48000 -c 2 " + wav + " synth 5 sine 440 vol 0.3").c_str()), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execlp("pw-cat", "pw-cat", "-p", "--target", "blackhole_2ch", "-P",
               "{ application.name = \"HarnessApp\" }", wav.c_str(), static_cast<char*>(nullptr));
        // Reached only if execlp fails. _exit ends the child without running the exit handlers or
        // flushing the stdio buffers it inherited from the test process.
        _exit(127);
    }

    // Wait on the graph, not on a fixed sleep: a link from the player's node
    // into the chosen sink's node.
    bool verbunden = false;
    // Each round takes a fresh snapshot; with 100 pauses of 100 ms, the wait lasts at least ten
    // seconds when no link appears.
    for (int i = 0; i < 100 && !verbunden; ++i) {
        Graph h = leseGraph();
        // Ids are kept as text because a link names its two end nodes in string properties.
        std::set<std::string> spieler, ziel;
        for (auto& [id, p] : h.objekte) {
            if (p["media.class"] == "Stream/Output/Audio" && p["application.name"] == "HarnessApp")
                spieler.insert(std::to_string(id));
            if (p["node.name"] == "blackhole_2ch") ziel.insert(std::to_string(id));
        }
        // A second pass is needed: the map is ordered by id, so a link could come before the nodes
        // it joins.
        for (auto& [id, p] : h.objekte)
            if (h.typen[id] == PW_TYPE_INTERFACE_Link && spieler.count(p["link.output.node"]) &&
                ziel.count(p["link.input.node"]))
                verbunden = true;
        if (!verbunden) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Stopped and reaped before the expectation, so no player is left behind whether or not the
    // link was seen.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(verbunden) << "pw-cat wurde nicht mit BlackHole 2ch verbunden";
}
