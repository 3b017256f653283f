#pragma once

#include <cstdint>

// A separator kernel: one fixed window of stereo audio at 44.1 kHz in, four
// stereo stems out. The streaming separator drives it window by window.
//
// Threads: not thread-safe; one thread at a time (the worker or the stem
// service). trenne may throw; the caller counts and silences the window.
class SKITrenner {
public:
    virtual ~SKITrenner() = default;
    // Window length in frames.
    virtual std::int64_t seg() const noexcept = 0;
    // fenster: 2·seg floats (left, then right). aus: 8·seg floats, the stems
    // drums, bass, other, vocals, each left then right. On a throw aus is
    // undefined.
    virtual void trenne(const float* fenster, float* aus) = 0;
    // From now on the caller reads only frames [von, bis) of each window's
    // stems (the streaming separator keeps a central stretch); a kernel may
    // compute just those and leave the rest of `aus` zero. (0, seg()) reads
    // all again. The base ignores it.
    virtual void nurBereich(std::int64_t von, std::int64_t bis) noexcept {
        (void)von;
        (void)bis;
    }

    // Median seconds of one window over three runs after a warm-up, on a
    // window of three tones; +inf when any run fails. Allocates.
    double messeRechenzeit();
};
