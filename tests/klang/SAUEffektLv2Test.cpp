/*
 * Drives real plug-ins through the effect code and checks what comes out as sound. The first test
 * sets a gain on a running instance, measures it through a chain, repeats that at a second sample
 * rate, then sends the saved state through JSON text into a new registry and measures again. The
 * second test skips chain and factory and feeds one slot directly with blocks of changing length.
 * Chains get their effects through the global `SEffektFabrik::audioUnitFabrik`, so it has to be
 * set before `setze` and cleared before the registry it captures goes away.
 */
#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SAUEffekt.h"
#include "main/klang/SAUInstanz.h"
#include "main/klang/SAUVerwaltung.h"
#include "main/klang/SEffektFabrik.h"
#include "main/klang/SoundKette.h"
#include "plattform/plugins/SLv2Wirt.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <vector>

namespace {

const std::string verzoegerung = "http://lsp-plug.in/plugins/lv2/comp_delay_stereo";

// Built on the first call and kept until the program ends, so it outlives every registry that is
// handed it.
SLv2Wirt& wirt() {
    static SLv2Wirt w;
    return w;
}

// Linear search by symbol. An unknown symbol marks the test as failed but does not stop it, so the
// caller carries on with -1.
int regler(const SAUInstanz& i, const std::string& symbol) {
    for (std::size_t k = 0; k < i.regler().size(); ++k)
        if (i.regler()[k].symbol == symbol) return static_cast<int>(k);
    ADD_FAILURE() << symbol;
    return -1;
}

// Runs one second of a sine through the chain and returns output/input RMS
// of the second half.
float verhaeltnis(SoundKette& k) {
    const int n = static_cast<int>(k.fs());
    std::vector<float> l(static_cast<std::size_t>(n)), r(l.size());
    // The step is 0.05 radians per sample, not a fixed pitch, so a period is about 126 samples at
    // either rate.
    for (int i = 0; i < n; ++i)
        l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] = 0.4f * std::sin(0.05f * i);
    const auto l0 = l;
    // The last block is shorter when the rate is no multiple of 512: 48000 samples give 93 full
    // blocks and one of 384.
    for (int a = 0; a < n; a += 512)
        k.bearbeite(l.data() + a, r.data() + a, std::min(512, n - a));
    double s = 0, s0 = 0;
    // Skipping the first half keeps start-up and parameter transitions out of the ratio. Only the
    // left channel is measured.
    for (std::size_t i = l.size() / 2; i < l.size(); ++i) {
        s += double(l[i]) * l[i];
        s0 += double(l0[i]) * l0[i];
    }
    return static_cast<float>(std::sqrt(s / s0));
}

TEST(SAUEffektLv2, ReglerWirktRatenwechselUndNeustartBehaltenDenZustand) {
    std::vector<std::pair<SUUID, std::vector<std::uint8_t>>> gesichert;
    SEinstellung s;
    s.begrenzer = false;
    SEffektEinstellung e(SEffektArt::audioUnit);
    e.auKennung = verzoegerung;
    s.effekte.push_back(e);
    {
        SAUVerwaltung v(wirt(), SoundKette::maxBloecke);
        // Each saved state goes both into the list and into `s`; the comparison after
        // `alleSichern` relies on that.
        v.zustandSichern = [&](const SUUID& id, const std::vector<std::uint8_t>& z) {
            gesichert.emplace_back(id, z);
            SAUVerwaltung::zustandEintragen(s, id, z);
        };
        SEffektFabrik::audioUnitFabrik = [&](const SEffektEinstellung& x, float fs) {
            return v.neuerEffekt(x, fs);
        };

        SoundKette k48(48000.0f);
        k48.setze(s);
        auto inst = v.vorhanden(e.id);
        ASSERT_EQ(inst.size(), 1u);
        ASSERT_TRUE(inst[0]->bereit());
        v.setzeWert(e.id, regler(*inst[0], "g_out"), 0.5f);
        EXPECT_NEAR(verhaeltnis(k48), 0.5f, 0.01f);

        // The route moves to a device at another rate: a new chain, a new
        // instance, the same sound.
        SoundKette k44(44100.0f);
        k44.setze(s);
        ASSERT_EQ(v.vorhanden(e.id).size(), 2u);
        EXPECT_NEAR(verhaeltnis(k44), 0.5f, 0.01f);
        v.alleSichern(); // as when the program quits
        ASSERT_FALSE(gesichert.empty());
        EXPECT_EQ(s.effekte[0].auZustand, gesichert.back().second);
        SEffektFabrik::audioUnitFabrik = nullptr;
    }
    // Next start: the setting comes back from the settings file (the state as
    // Base64 text) and a fresh registry restores it.
    const std::string text = s.alsJson().dump();
    EXPECT_NE(text.find("\"auZustand\""), std::string::npos);
    auto gelesen = SEinstellung::ausJson(nlohmann::json::parse(text));
    ASSERT_TRUE(gelesen);
    ASSERT_EQ(gelesen->effekte.size(), 1u);
    EXPECT_EQ(gelesen->effekte[0].auZustand, s.effekte[0].auZustand);
    // From here on the test depends only on what survived the JSON text, including the id used for
    // the lookup below.
    s = *gelesen;
    SAUVerwaltung v(wirt(), SoundKette::maxBloecke);
    SEffektFabrik::audioUnitFabrik = [&](const SEffektEinstellung& x, float fs) {
        return v.neuerEffekt(x, fs);
    };
    SoundKette k(48000.0f);
    k.setze(s);
    // The effect was already made during `setze`, so the chain keeps working without the factory.
    SEffektFabrik::audioUnitFabrik = nullptr;
    auto inst = v.vorhanden(e.id);
    ASSERT_EQ(inst.size(), 1u);
    EXPECT_FLOAT_EQ(inst[0]->wert(regler(*inst[0], "g_out")), 0.5f);
    EXPECT_NEAR(verhaeltnis(k), 0.5f, 0.01f);
}

// Real plug-ins through the slot at every block length up to the largest.
TEST(SAUEffektLv2, AlleBlocklaengenLaufen) {
    SAUVerwaltung v(wirt(), SoundKette::maxBloecke);
    for (const char* uri : {"http://lsp-plug.in/plugins/lv2/comp_delay_stereo",
                            "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo",
                            "http://lsp-plug.in/plugins/lv2/compressor_mono"}) {
        SCOPED_TRACE(uri);
        SEffektEinstellung e(SEffektArt::audioUnit);
        e.auKennung = uri;
        auto slot = v.neuerEffekt(e, 48000.0f);
        ASSERT_TRUE(static_cast<SAUEffekt*>(slot.get())->instanz()->bereit());
        std::vector<float> l(SoundKette::maxBloecke), r(l.size());
        for (std::size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = 0.3f * std::sin(0.01f * static_cast<float>(i));
        // The buffers are processed in place, so each pass takes the previous output as input.
        // 1000 and 17 are not powers of two, and 17 follows the largest block to cover a sharp
        // drop in length.
        for (int n : {64, 256, 1000, 4096, SoundKette::maxBloecke, 17}) {
            slot->prozess(l.data(), r.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(std::isfinite(l[static_cast<std::size_t>(i)]));
        }
    }
}

} // namespace
