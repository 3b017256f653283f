// The controller's view of the showcase content: the designed devices and
// programs, and levels from the showcase music.
#include "main/steuerung/SNachbarn.h"

#include <gtest/gtest.h>

TEST(SNachbarnDemo, GeraeteUndProgramme) {
    const auto& g = SoundDemo::geraete();
    ASSERT_EQ(g.size(), 6u);
    EXPECT_EQ(g[0], (SGeraet{900001, "demo-lautsprecher", "Lautsprecher", true, false, "Eingebaut", 48000,
                             "internal"}));
    EXPECT_EQ(g[2].symbol(), "cable.connector");
    EXPECT_EQ(g[5], (SGeraet{900006, "demo-studiomikro", "Studio-Mikrofon", false, true, "USB", 48000,
                             "microphone"}));

    const auto& p = SoundDemo::programme();
    ASSERT_EQ(p.size(), 10u);
    EXPECT_EQ(p[1].id, "demo.musik");
    EXPECT_EQ(p[1].name, "Musik");
    EXPECT_EQ(p[1].demoSymbol, "music.note");
    EXPECT_FALSE(p[1].pfad);
    ASSERT_EQ(p[1].prozesse.size(), 1u);
    EXPECT_EQ(p[1].prozesse[0], (SProzess{800001, 70001, "demo.musik", true, false, {}, {}}));
    int spielen = 0;
    for (const auto& x : p)
        spielen += x.spielt();
    EXPECT_EQ(spielen, 3);
    EXPECT_EQ(p[9].prozesse[0].objekt, 800009u);
    EXPECT_EQ(p[9].prozesse[0].pid, 70009);
    EXPECT_FALSE(SoundDemo::an()); // the test runner unsets KALVERO_DEMO
}

// Outside showcase mode the music never starts: no levels, no spectra.
TEST(SNachbarnDemo, MusikOhneDemoModusStill) {
    SDemoMusik m;
    EXPECT_EQ(m.pegel("demo.musik"), 0.0f);
    EXPECT_FALSE(m.spektrum("demo.musik"));
    EXPECT_EQ(m.spektrumGesamt(), (std::array<float, 16>{}));
}
