#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SMixDienste.h"
#include "main/klang/STaktEffekte.h"
#include "main/klang/STempoDehner.h"
#include "main/klang/SoundKette.h"
#include "tests/klang/TaktTestHilfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

// The beat spy and the desk stretchers reach the mixing desk through a chain.

namespace {

TEST(STaktKette, SpionSchleifeMeldetDasTempoIhresKanals) {
    SoundKette k(48000.0f);
    SEinstellung e;
    SEffektEinstellung spion(SEffektArt::schleife);
    spion.an = false;
    spion.auName = "mix:spion:A";
    e.effekte.push_back(spion);
    k.setze(e);
    EXPECT_EQ(k.aufnahmeKanal(), 0);
    auto s = takttest::klickSpur(48000.0, 118.0, 14.0);
    for (int i = 0; i < s.frames(); i += 512)
        k.bearbeite(s.l.data() + i, s.r.data() + i, std::min(512, s.frames() - i));
    const auto eintrag = SMixTaktAblage::lies(0);
    ASSERT_TRUE(eintrag.has_value());
    EXPECT_NEAR(eintrag->bpm, 118.0, 0.3);
    EXPECT_GE(eintrag->sicherheit, 0.5);
    // The spy is off: the sound passes (the chain's limiter aside).
    EXPECT_GT(takttest::rms(s.l.data() + 48000, 48000), 0.05);
}

TEST(STaktKette, MarkierterDehnerWirdDesPultsDehner) {
    SoundKette k(48000.0f);
    SEinstellung e;
    SEffektEinstellung d(SEffektArt::tempoDehner);
    d.auName = "mix:dehner:A";
    e.effekte.push_back(d);
    k.setze(e);
    const auto objekt = SMixDehnerRegister::dehner(0);
    ASSERT_NE(objekt, nullptr);
    auto* dehner = dynamic_cast<STempoDehner*>(objekt.get());
    ASSERT_NE(dehner, nullptr);
    // The desk drives it from the main thread; the chain's audio side follows.
    dehner->tempoRampe(1.1, 0.0);
    auto s = takttest::rauschen(48000.0, 1.0, 0.1f);
    for (int i = 0; i < s.frames(); i += 480)
        k.bearbeite(s.l.data() + i, s.r.data() + i, 480);
    EXPECT_DOUBLE_EQ(dehner->tempoFaktor(), 1.1);
    EXPECT_LT(dehner->ausgabeVerzoegerung(), 2.0 - 0.05);
}

} // namespace
