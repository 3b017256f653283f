#include "main/klang/SAutoPegel.h"
#include "main/klang/SEffektFabrik.h"
#include "main/klang/SMaximierer.h"
#include "main/klang/SMixDienste.h"
#include "main/klang/SRaumklang.h"
#include "main/klang/STempoDehner.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

template <typename T> bool ist(const std::shared_ptr<SEffekt>& e) {
    return dynamic_cast<T*>(e.get()) != nullptr;
}

TEST(STaktFabrik, MachtDieEchtenEffekte) {
    EXPECT_TRUE(ist<SMaximierer>(SEffektFabrik::neu(SEffektArt::maximierer, 48000.0f)));
    EXPECT_TRUE(ist<SAutoPegel>(SEffektFabrik::neu(SEffektArt::autopegel, 48000.0f)));
    EXPECT_TRUE(ist<SRaumklang>(SEffektFabrik::neu(SEffektArt::raumklang, 44100.0f)));
    const auto d = SEffektFabrik::neu(SEffektArt::tempoDehner, 48000.0f);
    ASSERT_TRUE(ist<STempoDehner>(d));
    // Made with the default bounds.
    const auto& dehner = static_cast<const STempoDehner&>(*d);
    EXPECT_DOUBLE_EQ(dehner.grundVerzoegerung(), 2.0);
    EXPECT_DOUBLE_EQ(dehner.untergrenze(), 0.15);
    EXPECT_DOUBLE_EQ(dehner.obergrenze(), 4.0);
    EXPECT_TRUE(d->immerLaufen());
}

TEST(STaktFabrik, MarkierterDehnerMeldetSichBeimPult) {
    const auto d = SEffektFabrik::neu(SEffektArt::tempoDehner, 48000.0f);
    d->setzeMarke(std::string("mix:dehner:B"));
    SMixDehnerRegister::melde(d);
    EXPECT_EQ(SMixDehnerRegister::dehner(1), d);
    const auto andere = SEffektFabrik::neu(SEffektArt::maximierer, 48000.0f);
    andere->setzeMarke(std::string("mix:dehner:B"));
    SMixDehnerRegister::melde(andere);
    EXPECT_EQ(SMixDehnerRegister::dehner(1), d);
}

} // namespace
