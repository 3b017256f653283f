/*
 * Runs the test announcement end to end: the hooks are wired to the real sentence and voice code,
 * the model asks for a sample, and the test waits for the worker's answer. It then renders a
 * second of the mix and measures whether anything is audible. The hooks and the insert's
 * environment are global, so they are set before the model is built and put back at the end.
 */
#include "tests/djplayer/SoundDJPlayerHilfe.h"

#include "main/autodj/SDJEinblendung.h"
#include "main/autodj/SDJEinlage.h"
#include "main/autodj/SDJSpruch.h"
#include "main/einstellungen/SoundSprache.h"

#include <chrono>
#include <thread>

using namespace djtest;

// The test announcement through the real sentences, the system voice
// (espeak-ng) and the mixer's speech insert, registered as the program does.
TEST(SoundDJPlayerAnsageEcht, ProbeAnsageKlingtUeberDemMix) {
    SDJEinblendung::Umgebung e = SDJEinblendung::umgebung();
    e.demo = true; // the system voice, never the server
    SDJEinblendung::einrichten(e);
    SDJAnsagen a;
    a.ansageText = [](const std::string& n, const std::optional<std::string>& v, const std::string& dj,
                      long long variante) { return SDJEinblendung::ansageText(n, v, dj, variante); };
    a.spruchTexte = &SDJSpruch::texte;
    a.erzeugen = [](const std::string& satz, std::function<void(SDJAnsagen::Clip)> fertig) {
        SDJEinblendung::ansageErzeugen(satz, std::move(fertig));
    };
    a.sprich = [](SPlayerMischer& mischer, const std::vector<float>& clip) {
        const auto s = SDJEinlage::sprache(clip, mischer.musikLaut());
        mischer.legeEin(s.links, s.rechts, SDJEinlage::sprachDuck);
    };
    SoundDJPlayer::setzeAnsagen(a);

    Aufbau x("ansage-echt");
    auto& m = x.baue();
    m.djName = "DJ Kalle";
    m.ansageProbieren();
    // This text doubles as the waiting condition: the loop below runs until the model replaces it,
    // whether with success or with an error.
    const std::optional<std::string> wartet = T("Probe-Ansage wird erzeugt …");
    EXPECT_EQ(m.meldung(), wartet);
    // The voice comes from a worker; the bound only guards against hanging.
    for (int i = 0; i < 1000 && m.meldung() == wartet; ++i) {
        x.ruhen();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // An empty message means the voice arrived; a failure would leave an error text here.
    EXPECT_EQ(m.meldung(), std::optional<std::string>(""));
    EXPECT_TRUE(m.mischer().einblendungLaeuft());
    ASSERT_NE(x.sim, nullptr);
    std::vector<float> l(44100), r(44100);
    ASSERT_TRUE(x.sim->rechnen(l.data(), r.data(), 44100));
    double summe = 0;
    for (float v : l)
        summe += double(v) * v;
    // Root mean square of the left channel. No deck was loaded, so the level can only come from
    // the speech insert.
    EXPECT_GT(std::sqrt(summe / double(l.size())), 0.01) << "the voice is heard with no music playing";

    SoundDJPlayer::setzeAnsagen({});
    SDJEinblendung::einrichten({});
}
