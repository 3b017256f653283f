// The leanest route PipeWire allows for wege-boden: one filter node of one
// process, two input and two output ports, whose links someone else makes
// (pw-link). It either halves the sound (the least any route does) or runs
// the program's own chain at half volume on it.
//
//   wege_knoten <node-name> [--kette]
#include "main/klang/SoundKette.h"

#include <pipewire/filter.h>
#include <pipewire/pipewire.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Shared between main and the process callback, which gets no user data and so reads its ports and
// chain from here. main fills them before it connects the filter. A null kette selects plain
// halving.
pw_main_loop* schleife = nullptr;
void* ein[2] = {};
void* aus[2] = {};
SoundKette* kette = nullptr;

// Runs once per graph cycle on PipeWire's realtime thread, so nothing here may block or allocate.
// The cycle's length n is read anew each time, because the graph can change it.
void prozess(void*, spa_io_position* position) {
    const auto n = position->clock.duration;
    float* o[2];
    for (int c = 0; c < 2; ++c) {
        const auto* i = static_cast<const float*>(pw_filter_get_dsp_buffer(ein[c], n));
        o[c] = static_cast<float*>(pw_filter_get_dsp_buffer(aus[c], n));
        // The chain needs both channels, so one missing output buffer ends the cycle before it
        // runs.
        if (!o[c]) return;
        // A port without a link has no input buffer; zeros keep old buffer contents from being
        // heard.
        if (!i) {
            std::memset(o[c], 0, n * sizeof(float));
        } else if (kette) {
            // Copied unscaled, because the chain works in place on the output buffers and applies
            // the volume itself.
            std::memcpy(o[c], i, n * sizeof(float));
        } else {
            for (std::uint32_t k = 0; k < n; ++k) o[c][k] = 0.5f * i[k];
        }
    }
    // Must follow the loop: it takes left and right together, and both have to be filled first.
    if (kette) kette->bearbeite(o[0], o[1], static_cast<int>(n));
}

void ende(int) { pw_main_loop_quit(schleife); }

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (argc == 3 && std::string(argv[2]) != "--kette") || argc > 3) {
        std::fprintf(stderr, "wege_knoten <node-name> [--kette]\n");
        return 2;
    }
    pw_init(&argc, &argv);
    schleife = pw_main_loop_new(nullptr);
    std::signal(SIGTERM, ende);
    std::signal(SIGINT, ende);
    SoundKette k(48000.0f);
    if (argc == 3) {
        SEinstellung e;
        e.lautstaerke = 0.5f;
        k.setze(e);
        kette = &k;
    }
    pw_filter_events ereignisse{};
    ereignisse.version = PW_VERSION_FILTER_EVENTS;
    ereignisse.process = prozess;
    auto* filter = pw_filter_new_simple(
        pw_main_loop_get_loop(schleife), argv[1],
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Filter", PW_KEY_MEDIA_ROLE, "DSP",
                          PW_KEY_NODE_NAME, argv[1], nullptr),
        &ereignisse, nullptr);
    // First index is the direction, second the channel: namen[1][0] is output_FL.
    const char* namen[2][2] = {{"input_FL", "input_FR"}, {"output_FL", "output_FR"}};
    for (int c = 0; c < 2; ++c) {
        // No per-port data is requested (size 0); the returned pointer serves only as the handle
        // for fetching buffers.
        ein[c] = pw_filter_add_port(filter, PW_DIRECTION_INPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
                                    pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio",
                                                      PW_KEY_PORT_NAME, namen[0][c], nullptr),
                                    nullptr, 0);
        aus[c] = pw_filter_add_port(filter, PW_DIRECTION_OUTPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
                                    pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio",
                                                      PW_KEY_PORT_NAME, namen[1][c], nullptr),
                                    nullptr, 0);
    }
    if (!filter || pw_filter_connect(filter, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) < 0) {
        std::fprintf(stderr, "wege_knoten: the filter node could not be made\n");
        return 1;
    }
    // Blocks until ende quits the loop. The filter is destroyed before the loop it runs on.
    pw_main_loop_run(schleife);
    pw_filter_destroy(filter);
    pw_main_loop_destroy(schleife);
    pw_deinit();
    return 0;
}
