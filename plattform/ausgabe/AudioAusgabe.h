#pragma once

#include <optional>
#include <string>

// One audio output stream: opened on a device (or the default output), it
// pulls planar stereo float blocks from a source on its own real-time
// thread until it is stopped. Open and stop on the owner's thread (main
// thread); the source's fuellen runs on the stream's thread.
class AudioAusgabe {
public:
    // What the stream plays. fuellen must not allocate, lock (try_lock only),
    // throw or do I/O: it runs on the real-time thread.
    class Quelle {
    public:
        virtual ~Quelle() = default;
        // Writes n frames (1…maxBlock) into l and r.
        virtual void fuellen(float* l, float* r, int n) noexcept = 0;
    };

    struct Format {
        int rate = 48000;
        int maxBlock = 4096; // the largest block fuellen is asked for
        // The frames of the rate a cycle should carry: the stream's share of
        // the latency, and how often the server wakes it (and the graph).
        // 0: no wish of its own, the stream runs at the graph's cycle.
        int block = 256;
    };

    virtual ~AudioAusgabe() = default;

    // Starts pulling from the source (which must outlive the stream or the
    // next stoppen()). geraet: a device UID (PipeWire node.name); none plays
    // on the default output. False with a German reason (the caller passes
    // it through T) when the stream cannot start; then nothing runs. Opening a running stream
    // stops it first.
    virtual bool oeffnen(const std::optional<std::string>& geraet, Quelle& quelle, const Format& format,
                         std::string* fehler = nullptr) = 0;
    // Stops pulling; fuellen is not called any more once this returns.
    virtual void stoppen() = 0;
    virtual bool laeuft() const = 0;
};
