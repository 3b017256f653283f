// The mix does not depend on how many frames the output asks for at a time:
// one track through the DJ player's master chain (its pads, the limiter)
// rendered in the blocks a 256-frame cycle of 48 kHz brings (235 or 236
// frames of 44.1 kHz) and in those of 512-, 1024- and 2048-frame cycles
// gives the same samples, to the bit, with every pad off and with each pad
// held on.
#include "main/djplayer/SoundDJPlayer.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "tests/hilfe/DJMeisterKette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The whole track's output, asked for in the blocks of a `zyklus`-frame cycle at 48 kHz.
std::vector<float> mix(const std::shared_ptr<SPlayerTitel>& titel, const std::string& pad, int zyklus) {
    SPlayerMischer m;
    m.setzeMasterEffekte(testhilfe::djPadKette(pad));
    m.a().laden(titel);
    m.a().abspielen();
    const std::int64_t gesamt = titel->frames;
    std::vector<float> aus(static_cast<std::size_t>(2 * gesamt));
    std::vector<float> l(4096), r(4096);
    std::int64_t k = 0, pos = 0;
    while (pos < gesamt) {
        ++k;
        const auto bis = std::min(gesamt, k * zyklus * 44100 / 48000);
        const int n = static_cast<int>(bis - pos);
        m.render(l.data(), r.data(), n);
        std::memcpy(aus.data() + pos, l.data(), sizeof(float) * static_cast<std::size_t>(n));
        std::memcpy(aus.data() + gesamt + pos, r.data(), sizeof(float) * static_cast<std::size_t>(n));
        pos = bis;
    }
    return aus;
}

TEST(SoundDJPlayerBlock, DerMixHaengtNichtVonDerBlockgroesseAb) {
    const auto titel = testhilfe::djMusik(12, 124, 220);
    std::vector<std::string> faelle = {""};
    for (const auto& id : SoundDJPlayer::padListe())
        faelle.push_back(id);
    for (const auto& pad : faelle) {
        const auto klein = mix(titel, pad, 256);
        double summe = 0;
        for (const float x : klein)
            summe += std::fabs(x);
        EXPECT_GT(summe / static_cast<double>(klein.size()), 0.005) << "pad \"" << pad << "\" gave silence";
        for (const int zyklus : {512, 1024, 2048}) {
            const auto anders = mix(titel, pad, zyklus);
            ASSERT_EQ(klein.size(), anders.size());
            std::size_t ungleich = 0, erstes = klein.size();
            for (std::size_t i = 0; i < klein.size(); ++i)
                if (std::memcmp(&klein[i], &anders[i], sizeof(float)) != 0 && ungleich++ == 0) erstes = i;
            EXPECT_EQ(ungleich, 0u) << "pad \"" << pad << "\", cycle " << zyklus << ": first at " << erstes;
        }
    }
}

} // namespace
