#pragma once

#include "plattform/ausgabe/AudioAusgabe.h"

#include <memory>
#include <string>

// An output stream on PipeWire: one playback stream (planar float stereo)
// whose real-time process callback pulls from the source. The stream has a
// thread loop of its own; a missing PipeWire makes oeffnen() fail with a
// reason and the program runs on without sound.
class PipeWireAusgabe final : public AudioAusgabe {
public:
    // name: the stream's node and media name as the desktop shows it.
    explicit PipeWireAusgabe(std::string name);
    ~PipeWireAusgabe() override;
    PipeWireAusgabe(const PipeWireAusgabe&) = delete;
    PipeWireAusgabe& operator=(const PipeWireAusgabe&) = delete;

    bool oeffnen(const std::optional<std::string>& geraet, Quelle& quelle, const Format& format,
                 std::string* fehler = nullptr) override;
    void stoppen() override;
    // False once the server has ended the stream (error or disconnect).
    bool laeuft() const override;

    struct Kern;

private:
    std::unique_ptr<Kern> k_;
};
