/*
 * Checks the plug-in host that needs no installed plug-ins: its instances apply a gain and a sign
 * change, save and load their state, and fail on demand. The switches in `verhalten` belong to the
 * host but act on instances that already exist.
 */
#include "plattform/plugins/SPluginAttrappe.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SPluginAttrappe, VerstaerktUndKehrtUm) {
    SPluginAttrappe w;
    auto e = w.erzeuge(SPluginAttrappe::verstaerker, 48000.0f, 64);
    ASSERT_TRUE(e.instanz);
    auto& p = *e.instanz;
    p.setzeWert(0, 2.0f);
    p.setzeWert(1, 1.0f);
    const float l[3] = {0.1f, -0.2f, 0.3f}, r[3] = {1.0f, 0.0f, -1.0f};
    float ol[3], orr[3];
    ASSERT_TRUE(p.prozess(l, r, ol, orr, 3));
    for (int i = 0; i < 3; ++i) {
        // Control 0 is the gain, control 1 the inversion: 0.1 becomes -0.2.
        EXPECT_FLOAT_EQ(ol[i], -2.0f * l[i]);
        EXPECT_FLOAT_EQ(orr[i], -2.0f * r[i]);
    }
}

TEST(SPluginAttrappe, ZustandUndFehlerpfade) {
    SPluginAttrappe w;
    auto a = w.erzeuge(SPluginAttrappe::verstaerker, 48000.0f, 64).instanz;
    auto b = w.erzeuge(SPluginAttrappe::verstaerker, 44100.0f, 64).instanz;
    a->setzeWert(0, 0.25f);
    ASSERT_TRUE(b->ladeZustand(*a->zustand()));
    EXPECT_EQ(b->wert(0), 0.25f);
    const std::string kaputt = "attrappe urn:kalvero:attrappe:verstaerker x 1";
    EXPECT_FALSE(b->ladeZustand(std::vector<std::uint8_t>(kaputt.begin(), kaputt.end())));
    // Counts the living instances, here a and b.
    EXPECT_EQ(w.verhalten->lebend.load(), 2);

    EXPECT_FALSE(w.erzeuge(SPluginAttrappe::kaputt, 48000.0f, 64).instanz);
    EXPECT_FALSE(w.erzeuge("urn:gibt:es:nicht", 48000.0f, 64).instanz);

    // Puts a NaN into frame 1 of the left output; the right side stays finite.
    w.verhalten->nanFrame = 1;
    const float x[2] = {1, 1};
    float ol[2], orr[2];
    ASSERT_TRUE(a->prozess(x, x, ol, orr, 2));
    EXPECT_TRUE(std::isnan(ol[1]));
    EXPECT_FALSE(std::isnan(orr[1]));
    w.verhalten->prozessScheitert = true;
    EXPECT_FALSE(a->prozess(x, x, ol, orr, 2));
}
