#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// The effects of one chain that keep a ring of what passed them (the pads
// that play the last seconds back) pass the sound on unchanged while they
// rest, so each is given the same block. The first of them in a block
// leaves it here; the others, given the same block bit for bit, only note
// where it stands instead of copying it into their own rings, and bring
// over what they need once they leave their rest (SEffekt::ringHolen). A
// ring so brought over holds what copying every block would have left.
//
// Threads: bereiten allocates on the main thread before an effect that uses
// it is published; nimm and hole belong to the chain's audio thread and
// neither allocate, lock nor throw.
class SVerlaufTeiler final {
public:
    // Room for this many seconds: the longest ring of an effect (12 s) and
    // more than any run of blocks an effect of the chain may miss.
    static constexpr double sekunden = 13.5;

    explicit SVerlaufTeiler(float fs) noexcept : fs_(fs) {}
    // Makes the room once; later calls do nothing. Main thread.
    void bereiten();
    // Frames the history holds; 0 until bereitet.
    int kapazitaet() const noexcept { return kap_.load(std::memory_order_acquire); }

    // Block `block` (the chain's serial) of n frames: the first call in a
    // block takes it into the history, a later one compares. True when the
    // history holds exactly this block; `ab` is then its first frame's
    // number (frames counted since the history began).
    bool nimm(std::int64_t block, const float* l, const float* r, int n, std::int64_t& ab) noexcept;
    // Whether the frames [ab, bis) are still held.
    bool haelt(std::int64_t ab, std::int64_t bis) const noexcept;
    // Copies the frames [ab, bis) into a ring of `kap` frames so that they
    // end just before `pos`; bis - ab <= kap.
    void hole(std::int64_t ab, std::int64_t bis, float* ringL, float* ringR, int kap, int pos) const noexcept;

    // Blocks that matched the one taken (for tests).
    std::int64_t geteilt() const noexcept { return geteilt_; }

private:
    float fs_;
    std::unique_ptr<float[]> l_, r_;
    std::atomic<int> kap_{0};
    std::int64_t block_ = -1; // the block taken last
    std::int64_t blockAb_ = 0;
    int blockN_ = 0;
    std::int64_t ende_ = 0; // frames taken so far
    std::int64_t geteilt_ = 0;
};
