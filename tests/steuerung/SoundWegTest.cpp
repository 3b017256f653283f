/*
 * Exercises a single audio route, and the small device helpers beside it, directly on the
 * simulated audio system with no controller in between. The fixture plays a 440 Hz sine from one
 * program into device "a"; a test builds a route over that program, starts it, advances the
 * simulation by a number of frames and measures what the devices played. Recording has to be
 * switched on before the frames are stepped, or there is nothing to measure.
 */
#include "main/steuerung/SoundWeg.h"
#include "main/klang/SoundKette.h"
#include "main/steuerung/SCA.h"
#include "plattform/audio/SimAudioSystem.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// `ab` counts samples, not frames: recordings are interleaved stereo, so 20000 skips the first
// 10000 frames, about 0.21 s at 48 kHz, and leaves the settled signal. An empty range yields 0
// instead of dividing by zero.
float rms(const std::vector<float>& v, std::size_t ab = 0) {
    double s = 0;
    std::size_t n = 0;
    for (std::size_t i = ab; i < v.size(); ++i, ++n)
        s += double(v[i]) * v[i];
    return n ? float(std::sqrt(s / double(n))) : 0.0f;
}

struct Aufbau {
    SimAudioSystem sim{48000};
    std::uint32_t prozess = 0;
    Aufbau() {
        sim.steckeEin({0, "a", "A", true, false, "USB", 44100, 2});
        sim.steckeEin({0, "b", "B", true, false, "USB", 48000, 2});
        sim.steckeEin({0, "c", "C", true, false, "USB", 48000, 2});
        prozess = sim.starteProzess(
            {100, "org.example.Player", "Player", {SimSignal::Form::sinus, 440, 0.5f, {}}, true, false, "a"});
    }
};

} // namespace

// Rates outside the accepted range, 0 included, fall back to 48000 and are not moved to the
// nearest limit: 768000 becomes 48000, while 384000 still passes.
TEST(SoundWeg, Abtastrate) {
    EXPECT_EQ(SoundWeg::rateFuer(44100), 44100.0f);
    EXPECT_EQ(SoundWeg::rateFuer(4000), 48000.0f);
    EXPECT_EQ(SoundWeg::rateFuer(768000), 48000.0f);
    EXPECT_EQ(SoundWeg::rateFuer(0), 48000.0f);
    EXPECT_EQ(SoundWeg::rateFuer(384000), 384000.0f);
}

TEST(SoundWeg, WeitereGeraeteOhneHauptUndOhneWiederholung) {
    Aufbau a;
    // The main device "a" is dropped from the extras and the second "x" ignored; the order of
    // first appearance stays, giving x, y.
    SoundWeg w(a.sim, "Player", {a.prozess}, "a", 44100, {"a", "x", "a", "y", "x"});
    EXPECT_EQ(w.zusatzUIDs(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(w.fs(), 44100.0f);
    EXPECT_EQ(w.kette().fs(), 44100.0f);
    EXPECT_FALSE(w.laeuft());
    EXPECT_EQ(w.bloecke(), 0u);
}

TEST(SoundWeg, VerarbeitetUndSpieltAufAllenGeraetenDerGruppe) {
    Aufbau a;
    SoundWeg w(a.sim, "Player", {a.prozess}, "b", 48000, {"c"});
    SEinstellung halb;
    halb.lautstaerke = 0.5f;
    w.kette().setze(halb);
    ASSERT_EQ(w.start(), std::nullopt);
    EXPECT_TRUE(w.laeuft());
    EXPECT_EQ(w.start(), std::nullopt); // a second start changes nothing
    for (auto u : {"a", "b", "c"})
        a.sim.nimmAuf(u, true);
    a.sim.schritt(48000);
    const auto direkt = a.sim.mitschnitt("a");
    const auto b = a.sim.mitschnitt("b");
    const auto c = a.sim.mitschnitt("c");
    EXPECT_LT(rms(direkt), 1e-6f); // taken out of its own device
    EXPECT_GT(rms(b, 20000), 0.01f);
    // A sine of amplitude 0.5 has an RMS of 0.5 * 0.7071, about 0.354, which is the unprocessed
    // level to stay below.
    EXPECT_LT(rms(b, 20000), 0.5f * 0.7071f); // half volume is quieter than the dry signal
    EXPECT_NEAR(rms(b, 20000), rms(c, 20000), 1e-6f);
    // With a buffer of 512, 48000 frames make 93 full blocks and one more for the remaining 384,
    // so 94.
    EXPECT_EQ(w.bloecke(), 48000u / SoundWeg::pufferGroesse.load() + (48000 % 512 ? 1 : 0));
    EXPECT_EQ(a.sim.wegObjekte(), (std::vector<std::string>{"Pelinklang Player"}));
    w.stop();
    w.stop();
    EXPECT_FALSE(w.laeuft());
    a.sim.schritt(4800);
    EXPECT_GT(rms(a.sim.mitschnitt("a")), 0.1f); // plays directly again
}

TEST(SoundWeg, StartfehlerMitTextUndOhneRest) {
    struct Fall {
        AudioFehler::Stufe stufe;
        std::string text;
    } faelle[] = {
        {AudioFehler::Stufe::abgriff,
         "Abgriff nicht möglich (Status -13) – evtl. fehlt die Freigabe „Audioaufnahme“"},
        {AudioFehler::Stufe::sammelgeraet, "Sammelgerät nicht möglich (Status -13)"},
        {AudioFehler::Stufe::verarbeitung, "Audio-Verarbeitung nicht möglich (Status -13)"},
        {AudioFehler::Stufe::start, "Start nicht möglich (Status -13)"},
    };
    // Fails each stage in turn with the same status. A late failure, such as at the start, must
    // also take down what the earlier stages created, hence the check that no objects remain.
    for (const auto& f : faelle) {
        Aufbau a;
        a.sim.setzeFehler(f.stufe, -13);
        SoundWeg w(a.sim, "Player", {a.prozess}, "b", 48000);
        auto fehler = w.start();
        ASSERT_TRUE(fehler);
        EXPECT_EQ(fehler->beschreibung(), f.text);
        EXPECT_FALSE(w.laeuft());
        EXPECT_TRUE(a.sim.wegObjekte().empty());
    }
}

TEST(SoundWeg, OhneEingangLaeuftDieKetteAufStille) {
    Aufbau a;
    a.sim.setzeSpielt(a.prozess, false);
    SoundWeg w(a.sim, "Player", {a.prozess}, "b", 48000);
    ASSERT_EQ(w.start(), std::nullopt);
    a.sim.nimmAuf("b", true);
    a.sim.schritt(2048);
    EXPECT_EQ(w.bloecke(), 4u);
    EXPECT_EQ(w.kette().spitzeEin(), 0.0f);
    // Silence written by the route, every sample of it (the audio system
    // leaves the output to the route and does not zero it first).
    const auto b = a.sim.mitschnitt("b");
    ASSERT_EQ(b.size(), 2 * 2048u);
    EXPECT_EQ(rms(b), 0.0f);
}

TEST(SCA, NeutraleWerte) {
    SimAudioSystem sim;
    sim.steckeEin({0, "a", "A", true, false, "USB", 44100, 2});
    EXPECT_EQ(SCA::abtastrate(sim, "a"), 44100.0);
    EXPECT_EQ(SCA::abtastrate(sim, "fehlt"), 0.0);
    EXPECT_EQ(SCA::standardAusgang(sim), "a");
    EXPECT_FALSE(SCA::lautstaerke(sim, "fehlt", true));
    EXPECT_FALSE(SCA::setzeLautstaerke(sim, "a", true, std::nanf("")));
    EXPECT_TRUE(SCA::setzeLautstaerke(sim, "a", true, 0.25f));
    EXPECT_FLOAT_EQ(*SCA::lautstaerke(sim, "a", true), 0.25f);
    sim.setzeVerbunden(false);
    EXPECT_TRUE(SCA::geraete(sim).empty());
    EXPECT_EQ(SCA::standardAusgang(sim), "");
    EXPECT_EQ(SCA::abtastrate(sim, "a"), 0.0);
}
