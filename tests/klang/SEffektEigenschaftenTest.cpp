// Properties every effect kind keeps, checked for all 40 kinds through the factory.
#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SEffekt.h"
#include "main/klang/SEffektFabrik.h"
#include "main/klang/SKeineDenormalen.h"
#include "main/klang/SoundKette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr float fs = 48000;

struct Stereo {
    std::vector<float> l, r;
};

// Deterministic noise plus a tone, amplitude a.
Stereo signal(int n, float a, std::uint32_t saat = 1) {
    Stereo s{std::vector<float>(n), std::vector<float>(n)};
    std::uint32_t x = saat;
    auto zufall = [&] {
        // Relies on unsigned arithmetic wrapping at 32 bits, which is well defined, so a seed
        // gives the same noise on every platform.
        x = x * 1664525u + 1013904223u;
        // The upper 24 bits run from 0 to 16777215; dividing by 8388608 and taking off 1 maps them
        // to the range from -1 up to just below 1. A float holds 24 bits exactly.
        return static_cast<float>(x >> 8) / 8388608.0f - 1.0f;
    };
    for (int i = 0; i < n; ++i) {
        const float ton = std::sin(0.05f * i);
        // Each channel draws its own random number and the tone enters them with opposite signs,
        // so left and right differ and stereo processing has something to work on.
        s.l[i] = a * (0.5f * zufall() + 0.5f * ton);
        s.r[i] = a * (0.5f * zufall() - 0.3f * ton);
    }
    return s;
}

std::vector<float> standard(SEffektArt art) {
    const auto s = SEffektArten::standard(art);
    return {s.begin(), s.end()};
}

std::string name(SEffektArt art) {
    return std::string(SEffektArten::rawValue(art));
}

// Looks from index ab onward, so a caller can skip the start of a tail; the result is 0 if nothing
// is left to look at.
float spitze(const std::vector<float>& v, std::size_t ab = 0) {
    float m = 0;
    for (std::size_t i = ab; i < v.size(); ++i)
        m = std::max(m, std::fabs(v[i]));
    return m;
}

bool endlich(const Stereo& s) {
    for (std::size_t i = 0; i < s.l.size(); ++i)
        if (!std::isfinite(s.l[i]) || !std::isfinite(s.r[i])) return false;
    return true;
}

// Works in place and shortens the last block: 20000 frames in blocks of 8192 become 8192, 8192 and
// 3616.
void inBloecken(SEffekt& e, Stereo& s, int block) {
    const int n = static_cast<int>(s.l.size());
    for (int i = 0; i < n; i += block)
        e.prozess(s.l.data() + i, s.r.data() + i, std::min(block, n - i));
}

} // namespace

// Kinds that work sample by sample; level, beat and stretch effects decide
// some things once per block by design and are left out here.
const std::vector<SEffektArt> probenweise = {
    SEffektArt::kompressor, SEffektArt::bassPlus, SEffektArt::breite,  SEffektArt::verzerrer,
    SEffektArt::echo,       SEffektArt::hall,     SEffektArt::roboter, SEffektArt::bitcrusher,
    SEffektArt::chorus,     SEffektArt::tonhoehe, SEffektArt::telefon, SEffektArt::audioUnit,
    SEffektArt::klarheit,   SEffektArt::dialog,   SEffektArt::deesser, SEffektArt::rauschtor,
    SEffektArt::phaser,     SEffektArt::flanger,  SEffektArt::tremolo, SEffektArt::autopan,
    SEffektArt::mono,       SEffektArt::waerme,   SEffektArt::filter,
};

TEST(SEffektEigenschaften, BlockgroesseAendertNichts) {
    SKeineDenormalen ftz;
    for (SEffektArt art : probenweise) {
        const Stereo ein = signal(20000, 0.5f);
        auto ganz = SEffektFabrik::neu(art, fs);
        ganz->setze(standard(art));
        Stereo g = ein;
        inBloecken(*ganz, g, 20000);
        for (int block : {1, 64, 8192}) {
            // A fresh effect for each block size, since an echo or filter still holding sound from
            // the run before would change the result.
            auto e = SEffektFabrik::neu(art, fs);
            e->setze(standard(art));
            Stereo b = ein;
            inBloecken(*e, b, block);
            ASSERT_EQ(b.l, g.l) << name(art) << " Block " << block;
            ASSERT_EQ(b.r, g.r) << name(art) << " Block " << block;
        }
    }
}

TEST(SEffektEigenschaften, EndlichBeiExtremenParametern) {
    SKeineDenormalen ftz;
    // The corners of the range from 0 to 1, then a set with values outside it. The same four
    // numbers go to each kind, so setze has to cope with them whatever the kind makes of them.
    const std::vector<std::vector<float>> saetze = {{0, 0, 0, 0}, {1, 1, 1, 1}, {1, 0, 1, 0},
                                                    {0, 1, 0, 1}, {1, 1, 0, 1}, {2, -1, 5, -3}};
    for (SEffektArt art : SEffektArten::allCases()) {
        for (const auto& p : saetze) {
            auto e = SEffektFabrik::neu(art, fs);
            e->setze(p);
            // Two seconds at up to 8 times full scale, about 18 dB over, give feedback and gain
            // stages time to run away if they are going to.
            Stereo s = signal(96000, 8.0f, 7);
            inBloecken(*e, s, 512);
            ASSERT_TRUE(endlich(s)) << name(art) << " p0 " << p[0] << " p1 " << p[1];
        }
    }
}

TEST(SEffektEigenschaften, StilleBleibtStille) {
    SKeineDenormalen ftz;
    for (SEffektArt art : SEffektArten::allCases()) {
        auto e = SEffektFabrik::neu(art, fs);
        e->setze(standard(art));
        Stereo still{std::vector<float>(48000), std::vector<float>(48000)};
        inBloecken(*e, still, 512);
        EXPECT_LT(spitze(still.l), 1e-9f) << name(art);
        EXPECT_LT(spitze(still.r), 1e-9f) << name(art);

        // After sound, the tail dies away.
        Stereo laut = signal(24000, 0.5f);
        inBloecken(*e, laut, 512);
        // The same effect object keeps running, so this silence carries the tail of the loud half
        // second. Eight seconds are rendered and just the last one is judged, which leaves seven
        // for the tail to fall below 1e-5, or -100 dB.
        Stereo danach{std::vector<float>(8 * 48000), std::vector<float>(8 * 48000)};
        inBloecken(*e, danach, 512);
        EXPECT_LT(spitze(danach.l, 7 * 48000), 1e-5f) << name(art);
        EXPECT_LT(spitze(danach.r, 7 * 48000), 1e-5f) << name(art);
    }
}

TEST(SEffektEigenschaften, NichtEndlicheEingabeInDerKette) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (SEffektArt art : SEffektArten::allCases()) {
        // A new chain for each kind, so damage left by one cannot show up under the name of
        // another.
        SoundKette k(fs);
        SEinstellung e;
        SEffektEinstellung eintrag(art);
        eintrag.an = true;
        e.effekte.push_back(eintrag);
        k.setze(e);
        Stereo s = signal(4096, 0.5f);
        for (int i = 0; i < 4096; i += 7)
            s.l[i] = nan;
        // Both strides meet at frame 14 and every 77 frames after it, so there are frames with one
        // bad channel and frames with two.
        for (int i = 3; i < 4096; i += 11)
            s.r[i] = inf;
        // 100 is not a multiple of 7, so this replaces an ordinary sample and not one of the NaNs.
        s.l[100] = -inf;
        k.bearbeite(s.l.data(), s.r.data(), 4096);
        ASSERT_TRUE(endlich(s)) << name(art);
        // The state is not poisoned: sound comes through afterwards (the
        // time stretcher plays seconds behind its input).
        const int n = 6 * 48000;
        Stereo t = signal(n, 0.5f, 3);
        for (int i = 0; i < n; i += 512)
            k.bearbeite(t.l.data() + i, t.r.data() + i, std::min(512, n - i));
        ASSERT_TRUE(endlich(t)) << name(art);
        // Echo-out cuts the music by design and lets only its first second
        // ring out; a held vinyl brake stops it.
        if (art == SEffektArt::echoOut || art == SEffektArt::vinylBremse)
            continue;
        // Judges the last half second of six. The peaks of both channels are added, so sound on
        // one side is enough.
        EXPECT_GT(spitze(t.l, n - 24000) + spitze(t.r, n - 24000), 0.01f) << name(art);
    }
}
