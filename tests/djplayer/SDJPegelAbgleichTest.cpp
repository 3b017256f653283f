#include "main/djplayer/SDJPegelAbgleich.h"

#include "main/ki/SPlayerStems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

namespace {

constexpr double fs = 44100.0;

// Stems of `sekunden` seconds; each stem's amplitude at time t (seconds).
using Huelle = std::function<double(int spur, double t)>;
std::shared_ptr<SPlayerStems> stems(double sekunden, const Huelle& huelle) {
    auto st = std::make_unique<SPlayerStemsBau>(std::int64_t(sekunden * fs));
    SPlayerStemsBau& s = *st;
    for (int spur = 0; spur < 4; ++spur)
        for (std::int64_t i = 0; i < s.frames(); ++i) {
            const double t = double(i) / fs;
            // 440 Hz: whole periods in every quarter-second block.
            const float x = float(huelle(spur, t) * std::sin(2 * std::numbers::pi * 440 * t));
            s.zeiger(spur, 0)[i] = x;
            s.zeiger(spur, 1)[i] = x;
        }
    return st->fertig();
}

Huelle konstant(double trommel, double bass, double rest, double stimme) {
    return [=](int spur, double) {
        const double a[4] = {trommel, bass, rest, stimme};
        return a[spur];
    };
}

} // namespace

TEST(SDJPegelAbgleich, LautheitEinesFensters) {
    const double a = 0.2;
    // Vocals sing only in the first `anteil` of every 4 s.
    auto mitPausen = [a](double anteil) {
        return stems(
            20, [=](int spur, double t) { return spur == 3 && std::fmod(t, 4.0) < 4.0 * anteil ? a : 0.0; });
    };
    const auto voll = stems(20, konstant(0, 0, 0, a));
    const auto halb = mitPausen(0.5);
    const auto selten = mitPausen(0.125);
    const auto leise = stems(20, konstant(0, 0, 0, 0.005));
    const double rms = a / std::sqrt(2.0);

    struct Fall {
        const SPlayerStems* st;
        double von, sekunden;
        bool nurAktiv;
        std::optional<double> erwartet;
    };
    const Fall faelle[] = {
        {voll.get(), 2, 8, true, rms},
        {voll.get(), 2, 0.99, true, std::nullopt},        // under a second: fewer than four blocks
        {voll.get(), 19.5, 8, true, std::nullopt},        // cut by the end
        {voll.get(), -3, 4, true, rms},                   // start clamped to 0
        {halb.get(), 0, 16, true, rms},                   // only the singing blocks
        {halb.get(), 0, 16, false, rms * std::sqrt(0.5)}, // every block
        {selten.get(), 0, 16, true, std::nullopt},        // too few active blocks
        {selten.get(), 0, 16, false, rms * std::sqrt(0.125)},
        {leise.get(), 0, 16, true, std::nullopt}, // loudest block at most 0.004
    };
    for (const Fall& f : faelle) {
        const auto l = SDJPegelAbgleich::lautheit(*f.st, 3, f.von, f.sekunden, f.nurAktiv);
        ASSERT_EQ(l.has_value(), f.erwartet.has_value()) << f.von << " +" << f.sekunden;
        if (l) {
            EXPECT_NEAR(*l, *f.erwartet, 1e-4) << f.von << " +" << f.sekunden;
        }
    }
    EXPECT_FALSE(SDJPegelAbgleich::lautheit(*voll, 0, 0, 16, true)) << "a silent stem";
    EXPECT_FALSE(SDJPegelAbgleich::lautheit(*voll, 3, std::nan(""), 16, true));
}

TEST(SDJPegelAbgleich, StimmFaktor) {
    const auto laut = stems(30, konstant(0.3, 0.2, 0.1, 0.2));
    const auto sanft = stems(30, konstant(0.3, 0.2, 0.1, 0.1));
    const auto instrumental = stems(30, konstant(0.6, 0.4, 0.2, 0));
    const auto stumm = stems(30, konstant(0.3, 0.2, 0.1, 0));
    const auto riesig = stems(30, konstant(0.3, 0.2, 0.1, 0.9));

    struct Fall {
        SDJPegelAbgleich::Seite q, z;
        float erwartet;
    };
    const Fall faelle[] = {
        {{laut.get(), 10, 1}, {sanft.get(), 10, 1}, 0.5f},
        {{laut.get(), 10, 1}, {sanft.get(), 10, 2}, 1.0f},     // the target deck's level factor counts
        {{laut.get(), 10, 0.01f}, {sanft.get(), 10, 1}, 3.0f}, // 10 (source level taken as 0.05), at most 3
        {{riesig.get(), 10, 1}, {sanft.get(), 10, 1}, 0.3f},   // at least 0.3 (0.11 measured)
        {{laut.get(), 10, 1}, {instrumental.get(), 10, 1}, 2.0f}, // instrumental: the music ratio
        {{stumm.get(), 10, 1}, {sanft.get(), 10, 1}, 1.0f},       // silent source vocals
        {{laut.get(), 10, 1}, {laut.get(), 10, std::nanf("")}, 1.0f},
    };
    for (const Fall& f : faelle) {
        EXPECT_NEAR(SDJPegelAbgleich::stimmFaktor(f.q, f.z), f.erwartet, 1e-3);
        // With whole-track memos: the same answer, first filling them, then from them.
        SDJPegelAbgleich::Ganz gq, gz;
        auto q = f.q, z = f.z;
        q.ganz = &gq;
        z.ganz = &gz;
        EXPECT_EQ(SDJPegelAbgleich::stimmFaktor(q, z), SDJPegelAbgleich::stimmFaktor(f.q, f.z));
        EXPECT_EQ(SDJPegelAbgleich::stimmFaktor(q, z), SDJPegelAbgleich::stimmFaktor(f.q, f.z));
    }
    // An instrumental target walks both whole tracks once: the memos hold them.
    SDJPegelAbgleich::Ganz gq, gz;
    SDJPegelAbgleich::stimmFaktor({laut.get(), 10, 1, &gq}, {instrumental.get(), 10, 1, &gz});
    ASSERT_TRUE(gq.musik && gz.musik && gz.gesang);
    EXPECT_NEAR(*gz.musik / *gq.musik, 2.0, 1e-3);
    EXPECT_FALSE(*gz.gesang) << "the target has no vocals at all";
    EXPECT_FALSE(gq.gesang) << "the source's window sufficed";

    // Around the position first: vocals that sing only late are measured there.
    const auto spaet = stems(60, [](int spur, double t) { return spur == 3 ? (t > 40 ? 0.25 : 0.1) : 0.2; });
    EXPECT_NEAR(SDJPegelAbgleich::stimmFaktor({spaet.get(), 50, 1}, {sanft.get(), 10, 1}), 0.4f, 1e-3);
    EXPECT_NEAR(SDJPegelAbgleich::stimmFaktor({spaet.get(), 10, 1}, {sanft.get(), 10, 1}), 1.0f, 1e-3);
}
