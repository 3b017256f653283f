#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Decoding a file piece by piece into a buffer the caller owns, and the
// fallback decoder it may start. Not for audio threads.
namespace AudioDatei {

// The fallback decoder: the ffmpeg command, found at the usual install
// places before PATH (empty), and how long it may stay silent before it is
// taken for hung and killed.
struct Werkzeug {
    std::string ffmpeg;
    int stilleMs = 30000;
};

// The tool every read uses when it is given none (tests put a stand-in here).
void setzeWerkzeug(const Werkzeug& w);
Werkzeug werkzeug();

// Receives a file's frames piece by piece, interleaved.
class Empfaenger {
public:
    virtual ~Empfaenger() = default;
    // Once, before any frames: the format and an upper bound on the frames
    // that follow (0 when the length is not known). False stops the read.
    virtual bool beginne(int rate, int kanaele, std::size_t hoechstensFrames) = 0;
    virtual void nimm(const float* interleaved, std::size_t frames) = 0;
    // The same as one array per channel, as a decoder that works by channel
    // gives them; a receiver that stores by channel takes them as they are
    // (by default they are interleaved for nimm()).
    virtual void nimmGetrennt(const float* const* kanaele, int anzahl, std::size_t frames);
};

// What lesen() does, block by block into `ziel`: nothing holds the whole file
// on the way. Channels beyond two are mixed down by the file's layout; with
// `hoechstensSekunden` > 0 exactly the first so many seconds at `rate` (or
// all of a shorter file) arrive.
bool lesenIn(const std::string& pfad, Empfaenger& ziel, int rate = 0, int kanaele = 0,
             std::string* fehler = nullptr, double hoechstensSekunden = 0,
             const std::optional<Werkzeug>& werkzeug = std::nullopt);

} // namespace AudioDatei
