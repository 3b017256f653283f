#include "main/klang/STaktEffekte.h"
#include "main/klang/SMixDienste.h"
#include "tests/klang/TaktTestHilfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using takttest::klickSpur;
using takttest::Stereo;

namespace {

constexpr float fs = 48000.0f;

// Runs frames [ab, bis) of s through the effect in blocks, in place.
void durch(SEffekt& e, Stereo& s, int block, int ab = 0, int bis = -1) {
    if (bis < 0) bis = s.frames();
    for (int i = ab; i < bis; i += block)
        e.prozess(s.l.data() + i, s.r.data() + i, std::min(block, bis - i));
}

// Trains the effect's tracker on 14 s of a click track while it is off.
template <typename T> void trainiere(T& e, double bpm) {
    e.setzeAn(false);
    auto s = klickSpur(fs, bpm, 14.0);
    durch(e, s, 512);
    ASSERT_GE(e.takt().sicherheit(), 0.5f);
    ASSERT_NEAR(e.takt().bpm, bpm, 0.3);
}

Stereo stille(double sekunden) {
    const auto n = static_cast<size_t>(fs * sekunden);
    return Stereo{std::vector<float>(n), std::vector<float>(n)};
}

TEST(SSchleife, TaktBetriebStartetAufDemNaechstenSchlagUndKlingtAb) {
    SSchleife s(fs);
    const float p[] = {0.4f, 0.7f, 0.3f, 1.0f};
    s.setze(p);
    trainiere(s, 120.0);
    const long long warten = *s.takt().naechsterSchlag() - s.takt().gesamt();
    s.setzeAn(true);
    auto ein = stille(4.0);
    auto aus = ein;
    durch(s, aus, 256);
    EXPECT_TRUE(s.schleifeAktiv());
    EXPECT_FALSE(STaktAnzeige::rueckfall.load());
    // Two beats at 120 BPM: one second.
    EXPECT_NEAR(s.laenge(), 48000, 48000 * 0.003);
    // Nothing before the next beat, the loop from it on.
    for (long long i = 0; i < warten; ++i)
        ASSERT_EQ(aus.l[static_cast<size_t>(i)], 0.0f) << i;
    const auto runde = [&](int k) {
        return takttest::rms(aus.l.data() + warten + static_cast<long long>(k) * s.laenge(),
                             static_cast<size_t>(s.laenge()));
    };
    ASSERT_GT(runde(1), 0.01);
    // Each round 1 - 0.7 x 0.3 = 0.79 as loud as the one before.
    EXPECT_NEAR(runde(2) / runde(1), 0.79, 1e-3);
}

TEST(SSchleife, OhneSicherenTaktSekundenUndRueckfall) {
    SSchleife s(fs);
    s.setzeAn(false);
    auto vor = takttest::rauschen(fs, 4.0, 0.2f);
    durch(s, vor, 512);
    s.setzeAn(true);
    auto x = takttest::rauschen(fs, 0.1, 0.2f, 5);
    durch(s, x, 512);
    EXPECT_TRUE(s.schleifeAktiv());
    EXPECT_EQ(s.laenge(), 3 * 48000); // laengen[round(0.4 x 5)] = 3 s
    EXPECT_TRUE(STaktAnzeige::rueckfall.load());
}

TEST(SSchleife, StartetErstMitGenugAufnahme) {
    SSchleife s(fs);
    auto x = takttest::rauschen(fs, 0.5, 0.2f);
    durch(s, x, 480, 0, 4800);
    EXPECT_FALSE(s.schleifeAktiv());
    durch(s, x, 480, 4800, x.frames());
    EXPECT_TRUE(s.schleifeAktiv());
    EXPECT_GE(s.laenge(), static_cast<int>(0.2f * fs));
    EXPECT_LT(s.laenge(), static_cast<int>(0.2f * fs) + 480);
}

TEST(SSchleife, SchlaegeUndRegler) {
    SSchleife s(fs);
    const float werte[] = {0.95f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.9f, 0.06f};
    const float soll[] = {2.0f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 8.0f, 0.5f};
    for (size_t i = 0; i < std::size(werte); ++i) {
        const float p[] = {0.4f, 0.7f, 0.3f, werte[i]};
        s.setze(p);
        EXPECT_EQ(s.gewaehlteSchlaege(), soll[i]) << werte[i];
    }
    for (float b : {0.5f, 1.0f, 2.0f, 4.0f, 8.0f}) {
        const float p[] = {0.4f, 0.7f, 0.3f, SSchleife::reglerFuerSchlaege(b)};
        s.setze(p);
        EXPECT_EQ(s.gewaehlteSchlaege(), b);
    }
    EXPECT_EQ(SSchleife::reglerFuerSchlaege(3.0f), 0.3f);
    const float lang[] = {1.0f, 0, 0, 0};
    s.setze(lang);
    EXPECT_EQ(s.laengeWerte(), 8 * 48000);
}

TEST(SSchleife, VeroeffentlichtNurLautUndAlsSpionBeimPult) {
    SSchleife s(fs);
    trainiere(s, 128.0);
    STaktAnzeige::bpm.store(0.0f);
    auto leise = stille(0.1);
    std::fill(leise.l.begin(), leise.l.end(), 0.0002f);
    durch(s, leise, 512);
    EXPECT_EQ(STaktAnzeige::bpm.load(), 0.0f);
    auto laut = klickSpur(fs, 128.0, 0.5);
    durch(s, laut, 512);
    EXPECT_NEAR(STaktAnzeige::bpm.load(), 128.0f, 0.3f);

    SSchleife spion(fs);
    spion.setzeMarke(std::string("mix:spion:B"));
    const float p[] = {0.4f, 0.7f, 0.3f, 1.0f};
    spion.setze(p);
    EXPECT_EQ(spion.mixKanal(), 1);
    STaktAnzeige::bpm.store(0.0f);
    trainiere(spion, 100.0);
    EXPECT_EQ(STaktAnzeige::bpm.load(), 0.0f);
    const auto eintrag = SMixTaktAblage::lies(1);
    ASSERT_TRUE(eintrag.has_value());
    EXPECT_NEAR(eintrag->bpm, 100.0, 0.3);
    EXPECT_GE(eintrag->sicherheit, 0.5);
    EXPECT_GE(eintrag->seitSchlag, 0.0);
    EXPECT_LT(eintrag->seitSchlag, 0.6 * 1.5);
}

TEST(SBeatRoll, ScheibeIstEinAchtelSchlag) {
    SBeatRoll sicher(fs);
    trainiere(sicher, 100.0);
    sicher.setzeAn(true);
    auto x = klickSpur(fs, 100.0, 0.2);
    durch(sicher, x, 512);
    EXPECT_TRUE(sicher.rollt());
    EXPECT_NEAR(sicher.laenge(), 0.125 * 0.6 * 48000, 48000 * 0.6 * 0.125 * 0.003);

    // Not yet confident: an eighth of the half-second fallback beat.
    SBeatRoll neu(fs);
    auto y = klickSpur(fs, 100.0, 1.0);
    durch(neu, y, 512);
    EXPECT_TRUE(neu.rollt());
    EXPECT_EQ(neu.laenge(), 3000);

    // The slice repeats: after the fade-in the output is periodic.
    auto z = takttest::rauschen(fs, 0.5, 0.2f);
    durch(neu, z, 512);
    for (size_t i = 10000; i < 20000; ++i)
        ASSERT_NEAR(z.l[i], z.l[i + 3000], 1e-6f) << i;
    // Off: fades out over 5 ms and passes the sound again.
    neu.setzeAn(false);
    const auto w0 = takttest::rauschen(fs, 0.1, 0.2f, 11);
    auto w = w0;
    durch(neu, w, 512);
    EXPECT_FALSE(neu.rollt());
    for (size_t i = 512; i < w.l.size(); ++i)
        ASSERT_EQ(w.l[i], w0.l[i]);
}

TEST(STaktGate, HuellkurveUndPulse) {
    EXPECT_DOUBLE_EQ(STaktGate::huellkurve(0.005, 0.5, 0.01), 0.5);
    EXPECT_DOUBLE_EQ(STaktGate::huellkurve(0.3, 0.5, 0.01), 1.0);
    EXPECT_NEAR(STaktGate::huellkurve(0.505, 0.5, 0.01), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(STaktGate::huellkurve(0.7, 0.5, 0.01), 0.0);
    EXPECT_DOUBLE_EQ(STaktGate::huellkurve(0.1, 0.5, 5.0), 0.5); // ramp clamped to 0.2

    STaktGate g(fs);
    EXPECT_EQ(g.teilung(), 2);
    trainiere(g, 120.0);
    g.setzeAn(true);
    // Clicks over a steady offset: the gain is out / in.
    auto x = klickSpur(fs, 120.0, 2.0);
    for (auto* k : {&x.l, &x.r})
        for (auto& v : *k)
            v += 0.3f;
    const auto ein = x;
    durch(g, x, 256);
    std::vector<float> gain(x.l.size());
    for (size_t i = 0; i < gain.size(); ++i)
        gain[i] = x.l[i] / ein.l[i];
    const auto [lo, hi] = std::minmax_element(gain.begin() + 24000, gain.end());
    EXPECT_NEAR(*lo, 0.1f, 0.01f); // depth 0.9
    EXPECT_NEAR(*hi, 1.0f, 0.01f);
    // Two pulses per beat: four rising edges in one second at 120 BPM.
    int pulse = 0;
    for (size_t i = 48000; i < 96000; ++i)
        if (gain[i - 1] < 0.55f && gain[i] >= 0.55f) ++pulse;
    EXPECT_EQ(pulse, 4);

    // Off: the gate opens smoothly.
    g.setzeAn(false);
    auto y = klickSpur(fs, 120.0, 0.2);
    durch(g, y, 256);
    EXPECT_GT(g.gain(), 0.999f);
}

TEST(SEchoOut, PunktierteAchtelUndNurDieErsteSekunde) {
    std::vector<std::vector<float>> ausgaben;
    for (unsigned saat : {1u, 2u}) {
        SEchoOut e(fs);
        trainiere(e, 120.0);
        e.setzeAn(true);
        auto x = takttest::rauschen(fs, 3.0, 0.2f, 40);
        // What comes after the first second must not reach the echo.
        const auto spaeter = takttest::rauschen(fs, 3.0, 0.5f, saat);
        std::copy(spaeter.l.begin() + 48000, spaeter.l.end(), x.l.begin() + 48000);
        std::copy(spaeter.r.begin() + 48000, spaeter.r.end(), x.r.begin() + 48000);
        durch(e, x, 512);
        EXPECT_TRUE(e.aktiv());
        EXPECT_EQ(e.verzoegerung(), 18000); // 0.75 x 0.5 s
        EXPECT_EQ(e.dry(), 0.0f);
        ausgaben.push_back({x.l.begin() + 48000, x.l.end()});
    }
    EXPECT_EQ(ausgaben[0], ausgaben[1]);

    // Off brings the music back over 0.4 s, then the effect goes idle.
    SEchoOut e(fs);
    e.setzeAn(true);
    auto a = takttest::rauschen(fs, 0.5, 0.2f);
    durch(e, a, 512);
    EXPECT_EQ(e.verzoegerung(), 18000); // fallback beat of half a second
    e.setzeAn(false);
    auto b = takttest::rauschen(fs, 0.6, 0.2f);
    durch(e, b, 512);
    EXPECT_FALSE(e.aktiv());
    EXPECT_EQ(e.dry(), 1.0f);
}

double rms(const Stereo& s, int von, int bis) {
    double q = 0;
    for (int i = von; i < bis; ++i)
        q += double(s.l[size_t(i)]) * s.l[size_t(i)] + double(s.r[size_t(i)]) * s.r[size_t(i)];
    return std::sqrt(q / (2.0 * std::max(bis - von, 1)));
}

// Between the outgoing and the incoming track the echo never leaves a hole:
// the first repeat follows the cut at once (what just played), and on
// release the tail fades under the returning original instead of breaking off.
TEST(SEchoOut, AusklangOhneLueckeUndOhneAbriss) {
    SEchoOut e(fs);
    trainiere(e, 120.0);
    auto musik = takttest::rauschen(fs, 2.0, 0.2f, 5);
    durch(e, musik, 512);
    const double vorher = rms(musik, 0, musik.frames());

    e.setzeAn(true);
    auto an = takttest::rauschen(fs, 2.0, 0.2f, 6);
    durch(e, an, 512);
    ASSERT_TRUE(e.aktiv());
    ASSERT_EQ(e.verzoegerung(), 18000);
    // No 50 ms of digital silence while the echo sounds.
    int lauf = 0, laengste = 0;
    for (int i = 0; i < an.frames(); ++i) {
        lauf = std::fabs(an.l[size_t(i)]) < 1e-4f && std::fabs(an.r[size_t(i)]) < 1e-4f ? lauf + 1 : 0;
        laengste = std::max(laengste, lauf);
    }
    EXPECT_LT(laengste, int(0.05 * fs));
    // The first delay after the cut carries the music of the beat before it.
    EXPECT_GT(20 * std::log10(rms(an, 480, 18000) / vorher), -3.0);

    // Released over silence: the tail fades with the returning original.
    e.setzeAn(false);
    auto danach = stille(0.6);
    durch(e, danach, 256);
    const double anfang = rms(danach, 0, 2400);
    ASSERT_GT(anfang, 0.01);
    EXPECT_LT(20 * std::log10(rms(danach, 16800, 19200) / anfang), -15.0);
    EXPECT_FALSE(e.aktiv());
}

template <typename T> void eigenschaften() {
    for (float w : {0.0f, 1.0f}) {
        T e(fs);
        const float p[] = {w, w, w, w};
        e.setze(p);
        auto s = takttest::rauschen(fs, 10.0, 4.0f);
        for (size_t i = 0; i < s.l.size(); i += 101)
            s.l[i] = std::numeric_limits<float>::quiet_NaN();
        for (size_t i = 0; i < s.r.size(); i += 67)
            s.r[i] = -std::numeric_limits<float>::infinity();
        const auto vorher = takttest::allokationen();
        durch(e, s, 512);
        EXPECT_EQ(takttest::allokationen(), vorher);
        for (size_t i = 0; i < s.l.size(); ++i)
            ASSERT_TRUE(std::isfinite(s.l[i]) && std::isfinite(s.r[i])) << i;
        // Switched off, after the tail, silence stays silent.
        e.setzeAn(false);
        auto st = stille(3.0);
        durch(e, st, 512);
        for (size_t i = 48000 * 2; i < st.l.size(); ++i)
            ASSERT_EQ(st.l[i], 0.0f) << i;
    }
}

TEST(STaktEffekte, Effekteigenschaften) {
    eigenschaften<SSchleife>();
    eigenschaften<SBeatRoll>();
    eigenschaften<STaktGate>();
    eigenschaften<SEchoOut>();
    EXPECT_TRUE(SSchleife(fs).immerLaufen());
    EXPECT_TRUE(SBeatRoll(fs).immerLaufen());
    EXPECT_TRUE(STaktGate(fs).immerLaufen());
    EXPECT_TRUE(SEchoOut(fs).immerLaufen());
}

} // namespace
