/*
 * Checks what SEffektFabrik::neu hands back for a kind and a sample rate. The first test looks at
 * the concrete class behind the shared pointer. The second follows parameters and sound through
 * the AI effects, with a directly built classical effect as the reference for karaoke. The last
 * passes marked effects to the static SMixDehnerRegister and reads the slot back.
 */
#include "main/klang/SAutoPegel.h"
#include "main/klang/SEffektFabrik.h"
#include "main/klang/SKIEffektBasis.h"
#include "main/klang/SMaximierer.h"
#include "main/klang/SMitteMaschine.h"
#include "main/klang/SMixDienste.h"
#include "main/klang/SRaumklang.h"
#include "main/klang/STaktEffekte.h"
#include "main/klang/STempoDehner.h"

#include "tests/klang/TaktTestHilfe.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <memory>

namespace {

// True also for classes derived from T; a null pointer gives false, because dynamic_cast of null
// is null.
template <typename T> bool ist(const std::shared_ptr<SEffekt>& e) {
    return dynamic_cast<T*>(e.get()) != nullptr;
}

TEST(STaktFabrik, MachtDieEchtenEffekte) {
    EXPECT_TRUE(ist<SMaximierer>(SEffektFabrik::neu(SEffektArt::maximierer, 48000.0f)));
    EXPECT_TRUE(ist<SAutoPegel>(SEffektFabrik::neu(SEffektArt::autopegel, 48000.0f)));
    EXPECT_TRUE(ist<SRaumklang>(SEffektFabrik::neu(SEffektArt::raumklang, 44100.0f)));
    EXPECT_TRUE(ist<SSchleife>(SEffektFabrik::neu(SEffektArt::schleife, 48000.0f)));
    EXPECT_TRUE(ist<SBeatRoll>(SEffektFabrik::neu(SEffektArt::beatRoll, 48000.0f)));
    EXPECT_TRUE(ist<STaktGate>(SEffektFabrik::neu(SEffektArt::taktGate, 48000.0f)));
    EXPECT_TRUE(ist<SEchoOut>(SEffektFabrik::neu(SEffektArt::echoOut, 48000.0f)));
    const auto d = SEffektFabrik::neu(SEffektArt::tempoDehner, 48000.0f);
    // Must stop the test on failure, since the static_cast below does not check the type itself.
    ASSERT_TRUE(ist<STempoDehner>(d));
    // Made with the default bounds.
    const auto& dehner = static_cast<const STempoDehner&>(*d);
    EXPECT_DOUBLE_EQ(dehner.grundVerzoegerung(), 2.0);
    EXPECT_DOUBLE_EQ(dehner.untergrenze(), 0.15);
    EXPECT_DOUBLE_EQ(dehner.obergrenze(), 4.0);
    EXPECT_TRUE(d->immerLaufen());
}

TEST(STaktFabrik, KIEffekteLaufenAufIhremKlassischenErsatz) {
    const auto k = SEffektFabrik::neu(SEffektArt::karaoke, 48000.0f);
    ASSERT_TRUE(ist<SKIKaraoke>(k));
    EXPECT_TRUE(dynamic_cast<const SKaraoke*>(static_cast<SKIEffektBasis&>(*k).klassisch()));
    EXPECT_TRUE(k->blendetEin());
    EXPECT_FALSE(k->laeuftImmerMit());
    // The temporary shared pointer lives until the end of the full expression, so the effect still
    // exists while its fallback is inspected.
    EXPECT_TRUE(dynamic_cast<const SNurStimme*>(
        static_cast<SKIEffektBasis&>(*SEffektFabrik::neu(SEffektArt::nurStimme, 48000.0f)).klassisch()));
    EXPECT_TRUE(dynamic_cast<const SStimmenHall*>(
        static_cast<SKIEffektBasis&>(*SEffektFabrik::neu(SEffektArt::stimmenHall, 48000.0f)).klassisch()));

    // The parameters reach the fallback, and its sound is the effect's sound.
    const float p[] = {0.7f, 0.2f, 0.9f, 0.35f};
    k->setze(p);
    SKaraoke direkt(48000.0f);
    direkt.setze(p);
    EXPECT_EQ(static_cast<SKIEffektBasis&>(*k).klassisch()->p(), direkt.p());
    // AI effects start switched off (the chain switches them on) and take
    // blocks of at most 8,192 frames, as the chains give them.
    EXPECT_FALSE(k->an());
    k->setzeAn(true);
    auto a = takttest::rauschen(48000.0, 0.5, 0.2f);
    // Copied before the loop because prozess overwrites its buffers; both effects must start from
    // the same noise.
    auto b = a;
    // Half a second at 48 kHz is 24,000 frames, so six blocks of 4,000. Both effects get the same
    // cuts, which keeps any state they carry between blocks in step and allows the exact
    // comparison below.
    for (int ab = 0; ab < int(a.frames()); ab += 4000) {
        const int n = std::min(4000, int(a.frames()) - ab);
        k->prozess(a.l.data() + ab, a.r.data() + ab, n);
        direkt.prozess(b.l.data() + ab, b.r.data() + ab, n);
    }
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);

    // Without a model, beat pause and drums only pass the sound unchanged.
    for (auto art : {SEffektArt::beatPause, SEffektArt::nurSchlagzeug}) {
        const auto e = SEffektFabrik::neu(art, 48000.0f);
        ASSERT_TRUE(dynamic_cast<SKIEffektBasis*>(e.get()));
        // Switched on so that the unchanged sound comes from the running effect, not from its
        // being off.
        e->setzeAn(true);
        const auto ein = takttest::rauschen(48000.0, 0.1, 0.2f);
        auto x = ein;
        e->prozess(x.l.data(), x.r.data(), x.frames());
        EXPECT_EQ(x.l, ein.l);
    }
}

TEST(STaktFabrik, MarkierterDehnerMeldetSichBeimPult) {
    const auto d = SEffektFabrik::neu(SEffektArt::tempoDehner, 48000.0f);
    d->setzeMarke(std::string("mix:dehner:B"));
    SMixDehnerRegister::melde(d);
    // The mark ending in B belongs to slot 1, counted from 0.
    EXPECT_EQ(SMixDehnerRegister::dehner(1), d);
    const auto andere = SEffektFabrik::neu(SEffektArt::maximierer, 48000.0f);
    andere->setzeMarke(std::string("mix:dehner:B"));
    // The mark alone is not enough: a maximiser carrying the same one must not displace the
    // stretcher in slot 1.
    SMixDehnerRegister::melde(andere);
    EXPECT_EQ(SMixDehnerRegister::dehner(1), d);
}

} // namespace
