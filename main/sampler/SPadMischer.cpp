/*
 * Sums the playing voices into stereo blocks, applies the master volume and hands the result to
 * the limiter. starte and stoppe never touch a voice; they raise its wanted generation in soll_,
 * and a start also queues an order. fuellen then takes up the orders, drops outdated voices and
 * lets mische advance the rest.
 */
#include "main/sampler/SPadMischer.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float vorVerstaerkung = 0.70794576f; // −3 dB into the limiter
constexpr double decke = 0.989;                // −0.1 dBFS
} // namespace

SPadMischer::SPadMischer(double fs) : begrenzer_(fs, decke, 2.0, 0.03, 0.03) {}

bool SPadMischer::starte(int stimme, const SPadPuffer* puffer, float gain, bool schleife,
                         std::uint32_t marke) {
    if (stimme < 0 || stimme >= stimmen) return false;
    const std::uint32_t g = ++naechsteGeneration_;
    // Stored before the order is queued; otherwise fuellen could pop the order, compare it with
    // the old generation and discard it. An unusable buffer or a full queue still silences the
    // voice this way.
    soll_[static_cast<std::size_t>(stimme)].store(g, std::memory_order_seq_cst);
    if (!puffer || puffer->frames() <= 0) return false;
    return auftraege_.schieben({stimme, g, puffer, gain, schleife, schleife ? 0u : marke});
}

void SPadMischer::stoppe(int stimme) {
    if (stimme < 0 || stimme >= stimmen) return;
    soll_[static_cast<std::size_t>(stimme)].store(++naechsteGeneration_, std::memory_order_seq_cst);
}

void SPadMischer::mische(Stimme& s, int index, float* l, float* r, int n) noexcept {
    const SPadPuffer& p = *s.puffer;
    const int laenge = p.frames();
    const float* ql = p.l.data();
    const float* qr = p.r.data();
    int i = 0;
    while (i < n) {
        // Copies up to the block's or the sound's end, whichever comes first: a 100-frame loop
        // fills 250 frames as 100, 100 and 50. A length of 0 would never advance, which starte
        // rules out.
        const int stueck = std::min(n - i, laenge - s.pos);
        for (int j = 0; j < stueck; ++j) {
            l[i + j] += s.gain * ql[s.pos + j];
            r[i + j] += s.gain * qr[s.pos + j];
        }
        i += stueck;
        s.pos += stueck;
        if (s.pos < laenge) continue;
        if (s.schleife) {
            s.pos = 0;
            continue;
        }
        if (s.marke != 0) enden_.schieben({index, s.marke});
        s = Stimme{};
        return;
    }
}

void SPadMischer::fuellen(float* l, float* r, int n) noexcept {
    if (n <= 0) return;
    // Starts whose voice has been started or stopped again meanwhile are stale.
    Auftrag a;
    while (auftraege_.holen(a)) {
        const auto v = static_cast<std::size_t>(a.stimme);
        if (a.generation == soll_[v].load(std::memory_order_seq_cst))
            stimmen_[v] = Stimme{a.puffer, a.generation, 0, a.gain, a.schleife, a.marke};
    }
    // Catches stops, and starts whose order never got into the queue.
    for (std::size_t v = 0; v < stimmen_.size(); ++v)
        if (stimmen_[v].puffer && stimmen_[v].generation != soll_[v].load(std::memory_order_seq_cst))
            stimmen_[v] = Stimme{};

    for (int start = 0; start < n; start += maxBlock) {
        const int m = std::min(n - start, maxBlock);
        float* bl = l + start;
        float* br = r + start;
        std::fill_n(bl, m, 0.0f);
        std::fill_n(br, m, 0.0f);
        for (int v = 0; v < stimmen; ++v)
            if (stimmen_[static_cast<std::size_t>(v)].puffer)
                mische(stimmen_[static_cast<std::size_t>(v)], v, bl, br, m);

        // The master volume glides over one block so a change does not click.
        const float ziel = lautstaerke_.load(std::memory_order_relaxed);
        // The negative initial value makes the first block start at the target without a glide.
        const float von = lautstaerkeIst_ < 0.0f ? ziel : lautstaerkeIst_;
        const float schritt = (ziel - von) / static_cast<float>(m);
        for (int i = 0; i < m; ++i) {
            const float g = (von + schritt * static_cast<float>(i + 1)) * vorVerstaerkung;
            float x = bl[i] * g;
            float y = br[i] * g;
            // NaN or infinity becomes silence before it can reach the limiter.
            bl[i] = std::isfinite(x) ? x : 0.0f;
            br[i] = std::isfinite(y) ? y : 0.0f;
        }
        lautstaerkeIst_ = ziel;
        begrenzer_.bearbeite(bl, br, m);
    }
    // Counted once per call, after the last buffer read.
    bloecke_.fetch_add(1, std::memory_order_seq_cst);
}
