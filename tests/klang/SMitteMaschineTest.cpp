/*
 * Feeds synthetic stereo signals to SMitteMaschine and to the effects SKaraoke, SNurStimme and
 * SStimmenHall, then checks what comes out. The machine is stepped frame by frame, while the
 * effects overwrite their buffers block by block. Machine output lags its input by N frames, so
 * comparisons shift one signal by N and skip the start, where the overlapping windows are still
 * incomplete. The effect tests also look for finite output, block size independence and an
 * unchanged allocation count.
 */
#include "main/klang/SMitteMaschine.h"
#include "tests/klang/TaktTestHilfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using takttest::Stereo;

namespace {

constexpr float fs = 48000.0f;
constexpr int N = SMitteMaschine::N;

// Takes the signal by value, so the caller's input survives for comparison while schritt
// overwrites the copy.
Stereo durch(SMitteMaschine& m, Stereo s) {
    for (int i = 0; i < s.frames(); ++i)
        m.schritt(s.l[static_cast<size_t>(i)], s.r[static_cast<size_t>(i)]);
    return s;
}

// The last block may be shorter: 24000 frames in blocks of 512 end with one of 448. A block of 0
// would never advance the loop.
void durch(SEffekt& e, Stereo& s, int block) {
    for (int i = 0; i < s.frames(); i += block)
        e.prozess(s.l.data() + i, s.r.data() + i, std::min(block, s.frames() - i));
}

// Largest difference between out[i + N] and in[i] for i from `ab` on.
float abweichungVerzoegert(const std::vector<float>& aus, const std::vector<float>& ein, size_t ab) {
    // Stays 0 if the signal has no more than ab + N frames, which would pass any upper bound, so
    // inputs must be longer. With ab = 3072 the first pair is aus[7168] and ein[3072].
    float d = 0.0f;
    for (size_t i = ab; i + N < aus.size(); ++i)
        d = std::max(d, std::abs(aus[i + N] - ein[i]));
    return d;
}

// ab must not exceed x.size(), because the unsigned subtraction would wrap.
double rmsAb(const std::vector<float>& x, size_t ab) {
    return takttest::rms(x.data() + ab, x.size() - ab);
}

TEST(SMitteMaschine, OhneStaerkeNurVerzoegert) {
    for (auto modus : {SMitteMaschine::Modus::karaoke, SMitteMaschine::Modus::nurStimme}) {
        SMitteMaschine m(fs);
        m.modus = modus;
        m.staerke = 0.0f;
        const auto ein = takttest::rauschen(fs, 1.0, 0.3f);
        const auto aus = durch(m, ein);
        for (int i = 0; i < N; ++i)
            ASSERT_EQ(aus.l[static_cast<size_t>(i)], 0.0f);
        // Once four windows overlap, the frames reconstruct exactly.
        EXPECT_LT(abweichungVerzoegert(aus.l, ein.l, 3 * 1024), 2e-5f);
        EXPECT_LT(abweichungVerzoegert(aus.r, ein.r, 3 * 1024), 2e-5f);
    }
}

TEST(SMitteMaschine, KaraokeEntferntMonoUndLaesstEinseitigesStehen) {
    SMitteMaschine m(fs);
    // Opens the band over the whole spectrum, so that no bin escapes the removal for lying outside
    // it.
    m.setzeBand(0.0f, 1e9f);
    const auto mono = takttest::sinus(fs, 440.0, 1.0, 0.5f);
    const auto aus = durch(m, mono);
    // Starting at 24000 skips the onset. The limit is about 71 dB below the sine's RMS of 0.354.
    EXPECT_LT(rmsAb(aus.l, 24000), 1e-4);
    EXPECT_LT(rmsAb(aus.r, 24000), 1e-4);

    SMitteMaschine n(fs);
    n.setzeBand(0.0f, 1e9f);
    auto links = takttest::rauschen(fs, 1.0, 0.3f);
    std::fill(links.r.begin(), links.r.end(), 0.0f);
    const auto aus2 = durch(n, links);
    EXPECT_LT(abweichungVerzoegert(aus2.l, links.l, 3 * 1024), 1e-3f);
    // The silent right channel must stay at least 60 dB below the left input, so the removal may
    // not spill the left signal into it.
    EXPECT_LT(rmsAb(aus2.r, 8192), 1e-3 * rmsAb(links.l, 0));
}

TEST(SMitteMaschine, NurStimmeBehaeltMonoUndEntferntGegenphase) {
    SMitteMaschine m(fs);
    m.modus = SMitteMaschine::Modus::nurStimme;
    const auto mono = takttest::sinus(fs, 1000.0, 1.0, 0.5f);
    const auto aus = durch(m, mono);
    EXPECT_LT(abweichungVerzoegert(aus.l, mono.l, 12 * 1024), 1e-3f);

    SMitteMaschine g(fs);
    g.modus = SMitteMaschine::Modus::nurStimme;
    auto gegen = takttest::rauschen(fs, 1.0, 0.3f);
    // With right = -left the two channels share nothing in phase, so voice-only has nothing to
    // keep, not even during the onset.
    for (size_t i = 0; i < gegen.r.size(); ++i)
        gegen.r[i] = -gegen.l[i];
    const auto aus2 = durch(g, gegen);
    EXPECT_LT(rmsAb(aus2.l, 0), 1e-5);
    EXPECT_LT(rmsAb(aus2.r, 0), 1e-5);
}

TEST(SMitteMaschine, AusserhalbDesBandes) {
    // Below the band's low edge: karaoke lets it pass, voice-only removes it.
    const auto tief = takttest::sinus(fs, 80.0, 1.0, 0.5f);
    SMitteMaschine k(fs);
    const auto a = durch(k, tief);
    EXPECT_LT(abweichungVerzoegert(a.l, tief.l, 12 * 1024), 1e-3f);
    SMitteMaschine s(fs);
    s.modus = SMitteMaschine::Modus::nurStimme;
    const auto b = durch(s, tief);
    EXPECT_LT(rmsAb(b.l, 24000), 1e-4);
    // Band weights: zero up to the low edge, one inside, zero from 1.3 x top.
    k.setzeBand(200.0f, 10000.0f);
    // Truncates to the bin at or below hz. Bins are 48000 / 4096 = 11.72 Hz apart, so 13100 Hz
    // gives bin 1117 at about 13090 Hz, still above the upper end of 1.3 x 10000 Hz.
    const auto bin = [](float hz) { return static_cast<int>(hz * N / fs); };
    EXPECT_EQ(k.bandGewicht(bin(150)), 0.0f);
    EXPECT_EQ(k.bandGewicht(bin(1000)), 1.0f);
    EXPECT_GT(k.bandGewicht(bin(250)), 0.0f);
    EXPECT_LT(k.bandGewicht(bin(250)), 1.0f);
    EXPECT_EQ(k.bandGewicht(bin(13100)), 0.0f);
}

TEST(SKaraoke, ParameterUndEffekteigenschaften) {
    SKaraoke k(fs);
    EXPECT_TRUE(k.blendetEin());
    EXPECT_EQ(k.p(), (SEffekt::Parameter{1.0f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(k.maschine().staerke, 1.0f);
    // Band 100 Hz + 200 x p1 ... 6 kHz + 10 kHz x p2: 200 Hz to 11 kHz.
    const auto bin = [](float hz) { return static_cast<int>(hz * N / fs); };
    EXPECT_EQ(k.maschine().bandGewicht(bin(195)), 0.0f);
    // The extra 50 Hz is more than one bin, so truncation cannot land below 14300 Hz, where the
    // weight reaches zero.
    EXPECT_EQ(k.maschine().bandGewicht(bin(11000 * 1.3f + 50)), 0.0f);
    EXPECT_EQ(k.maschine().bandGewicht(bin(5000)), 1.0f);

    for (float w : {0.0f, 1.0f}) {
        SKaraoke e(fs);
        const float p[] = {w, w, w, w};
        e.setze(p);
        auto s = takttest::rauschen(fs, 0.5, 5.0f);
        for (size_t i = 0; i < s.l.size(); i += 53)
            s.l[i] = std::numeric_limits<float>::quiet_NaN();
        durch(e, s, 512);
        for (size_t i = 0; i < s.l.size(); ++i)
            ASSERT_TRUE(std::isfinite(s.l[i]) && std::isfinite(s.r[i]));
        Stereo still{std::vector<float>(24000), std::vector<float>(24000)};
        // Read after the buffers exist, so that only allocations made while processing count.
        const auto vorher = takttest::allokationen();
        durch(e, still, 512);
        EXPECT_EQ(takttest::allokationen(), vorher);
        // The same effect has just swallowed NaN. After 2 * N frames of silence the output must be
        // exactly zero, so nothing of the earlier input may linger in its state.
        for (size_t i = 2 * N; i < still.l.size(); ++i)
            ASSERT_EQ(still.l[i], 0.0f);
    }
    SNurStimme a(fs), b(fs);
    const auto ein = takttest::klickSpur(fs, 120.0, 1.0);
    auto x = ein, y = ein;
    durch(a, x, 64);
    durch(b, y, 4096);
    EXPECT_EQ(x.l, y.l);
}

TEST(SStimmenHall, OhneMengeUnveraendertSonstHallSpaeter) {
    SStimmenHall h(fs);
    EXPECT_TRUE(h.blendetEin());
    // The last value is the amount of reverb; at 0 the output must match the input to the bit,
    // without delay.
    const float aus[] = {0.6f, 0.45f, 0.8f, 0.0f};
    h.setze(aus);
    const auto ein = takttest::sinus(fs, 700.0, 0.5, 0.4f);
    auto x = ein;
    durch(h, x, 1000);
    EXPECT_EQ(x.l, ein.l);
    EXPECT_EQ(x.r, ein.r);

    SStimmenHall voll(fs);
    auto y = ein;
    durch(voll, y, 1000);
    // The voice reverb arrives 4096 samples late; the input stays untouched.
    // (The reverb's own anti-denormal offsets are far below hearing.)
    for (int i = 0; i < N; ++i)
        ASSERT_NEAR(y.l[static_cast<size_t>(i)], ein.l[static_cast<size_t>(i)], 1e-9f);
    double diff = 0.0;
    for (size_t i = N; i < y.l.size(); ++i)
        diff = std::max(diff, static_cast<double>(std::abs(y.l[i] - ein.l[i])));
    EXPECT_GT(diff, 1e-3);
    // Finite for non-finite input; no allocation.
    auto z = takttest::rauschen(fs, 0.3, 2.0f);
    z.r[100] = std::numeric_limits<float>::infinity();
    const auto vorher = takttest::allokationen();
    // A block of 8192 is twice N, so one call has to cross several window steps.
    durch(voll, z, 8192);
    EXPECT_EQ(takttest::allokationen(), vorher);
    for (size_t i = 0; i < z.l.size(); ++i)
        ASSERT_TRUE(std::isfinite(z.l[i]) && std::isfinite(z.r[i]));
}

} // namespace
