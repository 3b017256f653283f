/*
 * The tests drive the effect base class through a small subclass whose output is its input plus 1.
 * They check how parameter lists are stored, how the on/off fade blends processed and unprocessed
 * signal, and when processing is skipped. On silent input that offset turns each faded sample into
 * the blend value itself, so the fade can be read straight from the buffer. The factory tests then
 * build effects by kind and by settings entry, the latter through a static hook that outlives a
 * test unless it is reset.
 */
#include "main/klang/SEffekt.h"
#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SEffektFabrik.h"
#include "main/klang/SKIEffektBasis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Counts its process calls and adds 1 to every sample.
class Zaehler : public SEffekt {
public:
    using SEffekt::SEffekt;
    void prozess(float* l, float* r, int n) noexcept override {
        ++aufrufe;
        for (int i = 0; i < n; ++i) {
            l[i] += 1.0f;
            r[i] += 1.0f;
        }
    }
    void aktualisiere() noexcept override { ++aktualisiert; }
    bool laeuftImmerMit() const noexcept override { return mit; }
    int aufrufe = 0;
    int aktualisiert = 0;
    // Returned by laeuftImmerMit, so a test can flip it between two blocks on the same object.
    bool mit = false;
};

} // namespace

TEST(SEffekt, SetzeBegrenztUndFuelltAuf) {
    struct Fall {
        std::vector<float> ein;
        SEffekt::Parameter aus;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // In the second row 1.5 is clamped to 1, -0.3 to 0, NaN becomes 0 and the fifth value is
    // dropped. Infinity also becomes 0 and not 1, so non-finite values must be caught before
    // clamping. Missing entries are filled with 0.
    const std::vector<Fall> faelle = {
        {{0.2f}, {0.2f, 0, 0, 0}},
        {{1.5f, -0.3f, nan, 0.5f, 0.9f}, {1, 0, 0, 0.5f}},
        {{}, {0, 0, 0, 0}},
        {{inf, -inf, 0.25f, 1.0f}, {0, 0, 0.25f, 1}},
    };
    for (const auto& c : faelle) {
        Zaehler z(48000);
        z.setze(c.ein);
        EXPECT_EQ(z.p(), c.aus);
        // One call of setze means one recomputation, even for an empty list.
        EXPECT_EQ(z.aktualisiert, 1);
    }
    Zaehler z(48000);
    z.setzeP({0.1f, 0.2f, 0.3f, 0.4f});
    EXPECT_EQ(z.aktualisiert, 0); // writing p alone recomputes nothing
}

TEST(SEffekt, BlendeDauer) {
    // 44.1 kHz: the fade takes 662 samples (step 1/661.5); 1 kHz: step 1/16.
    struct Fall {
        float fs;
        int schritte;
    };
    // At 48 kHz, 720 frames are 15 ms.
    for (const auto& c : {Fall{44100, 662}, Fall{48000, 720}, Fall{1000, 16}}) {
        Zaehler z(c.fs);
        const int n = 2000;
        std::vector<float> l(n, 0.0f), r(n, 0.0f), tl(n), tr(n);
        z.prozessWeich(l.data(), r.data(), n, tl.data(), tr.data());
        int bis = 0;
        // The blend moves before a frame is mixed: l[0] already holds one step, and at 48 kHz
        // l[719] is the first full value, hence bis + 1.
        while (bis < n && l[bis] < 1.0f)
            ++bis;
        EXPECT_EQ(bis + 1, c.schritte) << c.fs; // frame index where blende reaches 1
        EXPECT_FLOAT_EQ(z.blende(), 1.0f);
    }
}

TEST(SEffekt, AusgeblendetLaeuftNicht) {
    Zaehler z(48000);
    // The blend of a new object is 0, so there is nothing to fade out and the first block already
    // skips the process call.
    z.setzeAn(false);
    std::vector<float> l(64, 0.5f), r(64, 0.5f), tl(64), tr(64);
    z.prozessWeich(l.data(), r.data(), 64, tl.data(), tr.data());
    EXPECT_EQ(z.aufrufe, 0);
    EXPECT_EQ(l, std::vector<float>(64, 0.5f));
    // With laeuftImmerMit the effect runs, but its output is discarded.
    z.mit = true;
    z.prozessWeich(l.data(), r.data(), 64, tl.data(), tr.data());
    EXPECT_EQ(z.aufrufe, 1);
    // Compared exactly: at blend 0 the added 1 must not leak through even as a rounding error.
    EXPECT_EQ(l, std::vector<float>(64, 0.5f));
}

TEST(SEffekt, UmkehrOhneSprung) {
    Zaehler z(48000);
    std::vector<float> l(300, 0.0f), r(300, 0.0f), tl(300), tr(300);
    z.prozessWeich(l.data(), r.data(), 300, tl.data(), tr.data());
    const float stand = z.blende();
    // 300 of 720 frames leave the fade at about 0.417, well inside the ramp.
    EXPECT_NEAR(stand, 300.0f / 720.0f, 1e-4f);
    z.setzeAn(false);
    std::vector<float> l2(10, 0.0f), r2(10, 0.0f);
    z.prozessWeich(l2.data(), r2.data(), 10, tl.data(), tr.data());
    // Switching off turns the ramp round where it stands: the first sample is one step below
    // stand, about 0.415. Restarting from 1 or 0 would be an audible jump.
    EXPECT_NEAR(l2[0], stand - 1.0f / 720.0f, 1e-5f);
    EXPECT_NEAR(z.blende(), stand - 10.0f / 720.0f, 1e-4f);
}

TEST(SEffekt, MixIstLinear) {
    // 1 + (3 - 1) * 0.25 = 1.5; the next two lines pin the ends, where one input must come out
    // alone.
    EXPECT_FLOAT_EQ(SEffekt::mix(1.0f, 3.0f, 0.25f), 1.5f);
    EXPECT_FLOAT_EQ(SEffekt::mix(1.0f, 3.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(SEffekt::mix(1.0f, 3.0f, 1.0f), 3.0f);
}

TEST(SEffektFabrik, JedeArtHatEinObjekt) {
    for (SEffektArt art : SEffektArten::allCases()) {
        auto e = SEffektFabrik::neu(art, 48000);
        // ASSERT and not EXPECT, because the pointer is dereferenced right after.
        ASSERT_NE(e, nullptr) << SEffektArten::rawValue(art);
        EXPECT_EQ(e->fs(), 48000.0f);
        // AI effects start switched off; their chain switches them on.
        EXPECT_EQ(e->an(), dynamic_cast<SKIEffektBasis*>(e.get()) == nullptr) << SEffektArten::rawValue(art);
        // Some effects start with their own parameters; all lie in 0…1.
        for (float w : e->p()) {
            EXPECT_GE(w, 0.0f) << SEffektArten::rawValue(art);
            EXPECT_LE(w, 1.0f) << SEffektArten::rawValue(art);
        }
        EXPECT_EQ(e->kettenKennung(), nullptr);
        EXPECT_FALSE(e->marke().has_value());
    }
    EXPECT_TRUE(SEffektFabrik::neu(SEffektArt::filter, 48000)->blendetEin());
    EXPECT_FALSE(SEffektFabrik::neu(SEffektArt::echo, 48000)->blendetEin());
}

TEST(SEffektFabrik, AudioUnitUeberDenHaken) {
    SEffektEinstellung eintrag(SEffektArt::audioUnit);
    // Before the hook is installed, and for the kind made directly: neutral.
    auto neutral = SEffektFabrik::neu(eintrag, 48000);
    std::vector<float> l{0.1f, 0.2f}, r{0.3f, 0.4f};
    neutral->prozess(l.data(), r.data(), 2);
    EXPECT_EQ(l, (std::vector<float>{0.1f, 0.2f}));

    std::shared_ptr<SEffekt> gemacht;
    // The hook keeps its product in gemacht, so the test can compare object identity and not just
    // the type.
    SEffektFabrik::audioUnitFabrik = [&](const SEffektEinstellung&, float fs) {
        gemacht = std::make_shared<Zaehler>(fs);
        return gemacht;
    };
    // gemacht is bound by reference and compared after the call, so it already holds the object
    // the hook has just made.
    EXPECT_EQ(SEffektFabrik::neu(eintrag, 44100), gemacht);
    // Asking by kind alone bypasses the hook and gives a different object.
    EXPECT_NE(SEffektFabrik::neu(SEffektArt::audioUnit, 44100), gemacht);
    // The lambda refers to a local variable, so leaving it installed would let a later test write
    // to a dead object. The checks above use EXPECT, so a failed one still reaches this reset.
    SEffektFabrik::audioUnitFabrik = nullptr;
}
