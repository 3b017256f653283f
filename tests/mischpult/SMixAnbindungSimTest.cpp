// The desk binding on the real controller over the simulated audio system:
// the channels' programs are routed with the desk's entries, their chains'
// beat spies and stretchers reach the registers, and parts of a program are
// routed on their own.
#include "main/mischpult/SMixAnbindung.h"
#include "main/mischpult/SMixDehner.h"
#include "tests/mischpult/MischpultTestHilfe.h"
#include "tests/steuerung/SteuerungsStand.h"

#include <gtest/gtest.h>

namespace {

struct Pult {
    Stand st;
    std::unique_ptr<SMixAnbindung> mix;
    int abgleiche = 0;

    Pult() {
        testApp();
        SMixAnbindung::Umgebung m;
        m.zeit = &st.zeit;
        m.uhr = [this] { return st.zeit.jetzt(); };
        m.abgleichen = [this] {
            ++abgleiche;
            st.s->abgleichenNachRegel();
        };
        m.programme = [this] { return st.s->programme(); };
        m.takt = [](int k) { return SMixTakt::lies(k); };
        m.taktVergessen = [](int k) { SMixTakt::vergessen(k); };
        m.dehner = [](int k) { return SMixDehner::ausRegister(k); };
        m.aufnahmeOrdner = [] { return std::string("/nonexistent"); };
        m.kiVerfuegbar = [] { return false; };
        m.kurvenExponent = [] { return SoundKette::kurvenExponent.load(); };
        mix = std::make_unique<SMixAnbindung>(std::move(m));

        VozurOrude::Umgebung u;
        u.audio = &st.sim;
        u.zeit = &st.zeit;
        u.arbeitsplatz = &st.platz;
        u.schlaf = &st.schlaf;
        u.dj = &st.dj;
        u.mix = mix.get();
        u.eigenePid = 1;
        u.ablage.laden = [] { return VozurOrude::Ablage::Geladen{}; };
        u.ablage.sichern = [](const VozurOrude::Speicher&) {};
        u.optionen.ausnahmen = [] { return std::vector<std::string>{}; };
        st.s = std::make_unique<VozurOrude>(std::move(u));
        st.s->starten();
        st.zeit.abarbeiten();
    }
    ~Pult() {
        // The desk's channels go first, so its clock is gone before the controller.
        mix->alleLeeren();
        st.s.reset();
    }
};

TEST(SMixAnbindungSim, KanalProgrammeWerdenMitDenPultEintraegenGeroutet) {
    Pult p;
    p.st.programm("org.musik");
    p.st.programm("org.web");
    p.st.laufe(1.5);
    // Neutral settings: nothing is routed yet.
    EXPECT_FALSE(p.st.geroutet("org.musik"));

    p.mix->waehle(SMixKanal::a, "org.musik");
    p.mix->waehle(SMixKanal::b, "org.web");
    p.st.laufe(1.0);
    ASSERT_TRUE(p.st.geroutet("org.musik"));
    ASSERT_TRUE(p.st.geroutet("org.web"));
    const SEinstellung a = p.st.s->wirksam("org.musik");
    ASSERT_GE(a.effekte.size(), 2u);
    EXPECT_EQ(a.effekte[0].auName, "mix:spion:A");
    EXPECT_EQ(a.effekte[1].auName, "mix:dehner:A");
    // The fader rests on A: B is silent through its own chain.
    EXPECT_EQ(p.st.s->wirksam("org.web").lautstaerke, 0);
    EXPECT_GT(p.st.s->wirksam("org.musik").lautstaerke, 0);

    // The chains run: each channel's stretcher registered itself and its spy writes the beat register.
    for (int k : {0, 1}) {
        EXPECT_NE(SMixDehner::ausRegister(k), nullptr) << k;
        EXPECT_TRUE(SMixTakt::lies(k).frisch) << k;
    }

    // The fader moves to B: the controller is asked again and B becomes audible.
    p.mix->setzeCrossfader(1);
    p.st.laufe(0.2);
    EXPECT_GT(p.st.s->wirksam("org.web").lautstaerke, 0);
    EXPECT_EQ(p.st.s->wirksam("org.musik").lautstaerke, 0);

    // Emptied: the programs get their own (neutral) settings back and their routes end.
    p.mix->alleLeeren();
    p.st.laufe(1.0);
    EXPECT_FALSE(p.st.geroutet("org.musik"));
    EXPECT_FALSE(p.st.geroutet("org.web"));
    EXPECT_FALSE(p.mix->zeitgeberLaeuft());
}

TEST(SMixAnbindungSim, EinTeilEinesProgrammsLaeuftAufSeinemEigenenWeg) {
    Pult p;
    p.st.programm("org.web");
    const std::int32_t zweite = p.st.naechstePid++;
    p.st.platz.liste.push_back({zweite, "org.web", "org.web", SArbeitsplatz::Art::regulaer});
    p.st.sim.starteProzess({zweite, "org.web", "", {SimSignal::Form::sinus, 220, 0.4f, {}}, true, false, ""});
    p.st.laufe(1.5);
    const auto liste = p.st.s->programme();
    const auto web =
        std::find_if(liste.begin(), liste.end(), [](const SProgramm& x) { return x.id == "org.web"; });
    ASSERT_NE(web, liste.end());
    ASSERT_EQ(web->prozesse.size(), 2u);
    const auto teile = p.mix->teilAngebote(*web);
    ASSERT_EQ(teile.size(), 2u);

    p.mix->waehle(SMixKanal::b, teile[1].id);
    p.st.laufe(1.0);
    EXPECT_TRUE(p.st.geroutet(teile[1].id));
    ASSERT_TRUE(p.mix->programm(teile[1].id));
    EXPECT_EQ(p.mix->programm(teile[1].id)->prozesse.size(), 1u);
    EXPECT_EQ(p.st.s->wirksam(teile[1].id).effekte.front().auName, "mix:spion:B");
    // The rest of the program keeps its own (neutral) setting and no route.
    EXPECT_FALSE(p.st.geroutet("org.web"));
}

} // namespace
