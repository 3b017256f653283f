#include "main/sampler/SPadMischer.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float vorVerstaerkung = 0.70794576f; // −3 dB into the limiter
constexpr double decke = 0.989;                // −0.1 dBFS
} // namespace

SPadMischer::SPadMischer(double fs) : begrenzer_(fs, decke, 2.0, 0.03, 0.03) {}

std::uint64_t SPadMischer::senden(const Auftrag& a) {
    if (a.stimme < 0 || a.stimme >= stimmen) return 0;
    if (!auftraege_.schieben(a)) return 0;
    return gesendet_.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint64_t SPadMischer::starte(int stimme, const SPadPuffer* puffer, float gain, bool schleife,
                                  std::uint32_t marke) {
    if (!puffer || puffer->frames() <= 0) return 0;
    return senden({stimme, puffer, gain, schleife, schleife ? 0u : marke});
}

std::uint64_t SPadMischer::stoppe(int stimme) {
    return senden({stimme, nullptr, 0.0f, false, 0});
}

void SPadMischer::mische(Stimme& s, float* l, float* r, int n) noexcept {
    const SPadPuffer& p = *s.puffer;
    const int laenge = p.frames();
    const float* ql = p.l.data();
    const float* qr = p.r.data();
    int i = 0;
    while (i < n) {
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
        if (s.marke != 0) enden_.schieben({static_cast<int>(&s - stimmen_.data()), s.marke});
        s = Stimme{};
        return;
    }
}

void SPadMischer::fuellen(float* l, float* r, int n) noexcept {
    if (n <= 0) return;
    Auftrag a;
    while (auftraege_.holen(a)) {
        Stimme& s = stimmen_[static_cast<std::size_t>(a.stimme)];
        if (a.puffer)
            s = Stimme{a.puffer, 0, a.gain, a.schleife, a.marke};
        else
            s = Stimme{};
        verarbeitet_.fetch_add(1, std::memory_order_release);
    }

    for (int start = 0; start < n; start += maxBlock) {
        const int m = std::min(n - start, maxBlock);
        float* bl = l + start;
        float* br = r + start;
        std::fill_n(bl, m, 0.0f);
        std::fill_n(br, m, 0.0f);
        for (auto& s : stimmen_)
            if (s.puffer) mische(s, bl, br, m);

        // The master volume glides over one block so a change does not click.
        const float ziel = lautstaerke_.load(std::memory_order_relaxed);
        const float von = lautstaerkeIst_ < 0.0f ? ziel : lautstaerkeIst_;
        const float schritt = (ziel - von) / static_cast<float>(m);
        for (int i = 0; i < m; ++i) {
            const float g = (von + schritt * static_cast<float>(i + 1)) * vorVerstaerkung;
            float x = bl[i] * g;
            float y = br[i] * g;
            bl[i] = std::isfinite(x) ? x : 0.0f;
            br[i] = std::isfinite(y) ? y : 0.0f;
        }
        lautstaerkeIst_ = ziel;
        begrenzer_.bearbeite(bl, br, m);
    }
}
