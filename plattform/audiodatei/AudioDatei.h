#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Interleaved float samples with their rate and channel count.
struct AudioPuffer {
    int rate = 0;
    int kanaele = 0;
    std::vector<float> proben;

    std::size_t frames() const { return kanaele > 0 ? proben.size() / static_cast<std::size_t>(kanaele) : 0; }
};

// Whole audio files in and out. Not for audio threads. Failure reasons are
// German texts for the caller to pass through T.
namespace AudioDatei {

enum class Format { pcm16, float32 };
enum class Behaelter { wav, caf, ogg }; // Ogg is always Vorbis

// Reads Ogg Vorbis through libvorbisfile, any other file libsndfile opens,
// else through the ffmpeg command (AAC and the like). Converts to `kanaele` channels (1 or 2; 0 keeps them) and to
// `rate` (0 keeps it). With `hoechstensSekunden` > 0 only about the first so
// many seconds are decoded (a little more, never less), so a long file does
// not have to fit into memory whole.
std::optional<AudioPuffer> lesen(const std::string& pfad, int rate = 0, int kanaele = 0,
                                 std::string* fehler = nullptr, double hoechstensSekunden = 0);

// Writes a whole file; an existing file is replaced only once the new one is
// complete. Samples beyond ±1 clip in 16-bit files.
bool schreiben(const std::string& pfad, const AudioPuffer& p, Behaelter b, Format f,
               std::string* fehler = nullptr);
inline bool schreibenWav(const std::string& pfad, const AudioPuffer& p, Format f,
                         std::string* fehler = nullptr) {
    return schreiben(pfad, p, Behaelter::wav, f, fehler);
}

// Channel and rate conversion as lesen() does it.
AudioPuffer umwandeln(AudioPuffer p, int rate, int kanaele);

} // namespace AudioDatei

// A WAV (or CAF) file written piece by piece, for long recordings. The header is kept
// current, so a recording cut off by a crash still opens.
class WavSchreiber {
public:
    WavSchreiber() = default;
    ~WavSchreiber();
    WavSchreiber(const WavSchreiber&) = delete;
    WavSchreiber& operator=(const WavSchreiber&) = delete;

    bool oeffnen(const std::string& pfad, int rate, int kanaele, AudioDatei::Format f,
                 std::string* fehler = nullptr, AudioDatei::Behaelter b = AudioDatei::Behaelter::wav);
    bool schreiben(const float* interleaved, std::size_t frames);
    // Finishes the file; true when every frame was written.
    bool schliessen();
    bool offen() const { return datei_ != nullptr; }
    std::size_t frames() const { return frames_; }

private:
    struct sf_private_tag* datei_ = nullptr;
    int kanaele_ = 0;
    std::size_t frames_ = 0;
    bool fehlerfrei_ = true;
};
