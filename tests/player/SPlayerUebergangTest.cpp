#include "main/mischpult/SMixKurven.h"
#include "main/player/SDJHaende.h"
#include "main/player/SPlayerMischer.h"
#include "tests/hilfe/AllokationsZaehler.h"
#include "tests/player/SpielwerkHilfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

using namespace spielwerk;

namespace {

constexpr double P = 22050; // frames per beat at 120 bpm

struct Lauf {
    SPlayerMischer m;
    std::vector<float> l = std::vector<float>(64), r = std::vector<float>(64);
    std::shared_ptr<SPlayerTitel> ta, tb;

    // A: 140 beats of noise whose music ends on beat 120; B: a second track
    // at bpmB that the mix enters on beat 8.
    explicit Lauf(double bpmB = 120, float sicherheit = 1.0f, bool rasterA = true) {
        ta = rauschen(70, 1);
        if (rasterA) raster(*ta, 120, 0, sicherheit);
        ta->musikEnde = static_cast<std::int64_t>(120 * P);
        tb = rauschen(70, 2);
        raster(*tb, bpmB, 0, sicherheit);
        tb->einstiegSchlag = 8;
        m.a().laden(ta);
        m.b().laden(tb);
        m.wartung();
        schritt();
    }
    void schritt(int n = 64) {
        l.resize(static_cast<std::size_t>(n));
        r.resize(static_cast<std::size_t>(n));
        m.render(l.data(), r.data(), n);
    }
    // Steps until the condition holds; false after `sekunden`.
    template <class F> bool bis(F f, double sekunden) {
        for (int i = 0; i < sekunden * fs / 64; ++i) {
            if (f()) return true;
            schritt();
        }
        return f();
    }
};

TEST(SPlayerUebergang, AutomixSchlaegeNurAchtSechzehnZweiunddreissig) {
    SPlayerMischer m;
    for (auto [ein, aus] : std::vector<std::pair<int, int>>{
             {8, 8}, {16, 16}, {32, 32}, {12, 8}, {24, 16}, {25, 32}, {0, 8}, {100, 32}, {-7, 8}, {13, 16}}) {
        m.setzeAutomixSchlaege(ein);
        EXPECT_EQ(m.automixSchlaege(), aus) << ein;
    }
}

TEST(SPlayerUebergang, AutomixMitRasterVonAnachB) {
    Lauf t(126);
    t.m.setzeAutomixAn(true);
    t.m.a().springe(96 * P);
    t.m.a().abspielen();
    t.schritt();
    EXPECT_EQ(t.m.status(), SPlayerMischStatus::ruhig());

    // Fires at the first step where beat 104 (16 before the end) is at most 4 beats ahead.
    ASSERT_TRUE(t.bis([&] { return t.m.status().art != SPlayerMischStatus::Art::ruhig; }, 5));
    const double posA = t.m.a().position();
    EXPECT_GE(posA, 100 * P);
    EXPECT_LT(posA, 100 * P + 2 * 64 * 1.1);
    EXPECT_EQ(t.m.status().art, SPlayerMischStatus::Art::vorlauf);
    EXPECT_EQ(t.m.letzteSchlaege(), 16);
    const auto abgleich = STempoAbgleich::aufteilen(120, 126);
    ASSERT_TRUE(t.m.tempoAbgleich());
    EXPECT_DOUBLE_EQ(t.m.tempoAbgleich()->faktorAbgehend, abgleich.faktorAbgehend);
    EXPECT_TRUE(t.m.hinweis().empty());
    // The incoming deck already runs, silent, 4 to 5 beats before its entry (beat 8).
    EXPECT_TRUE(t.m.b().spielt());
    const double vorB = (8 * P * 120 / 126 - t.m.b().position()) / (P * 120 / 126);
    EXPECT_GT(vorB, 4.0);
    EXPECT_LE(vorB, 5.0);
    EXPECT_EQ(t.m.anzeige(1).laut, 0.0f);

    // Start on beat 105: the first beat at or after the position 4 beats ahead.
    ASSERT_TRUE(t.bis([&] { return t.m.status().art == SPlayerMischStatus::Art::uebergang; }, 5));
    EXPECT_NEAR(t.m.letzterStartPosition(), 105 * P, 64 * 1.1);
    EXPECT_LT(t.m.letzterStartFehlerMs(), 64 / 44.1 * 1.1);
    const double periodeB = 44100 * 60 / 126.0;
    EXPECT_NEAR(t.m.b().position(), 8 * periodeB, 200);

    // The curves at points of the transition.
    for (double ziel : {2.0, 6.0, 8.5, 13.0}) {
        double vor = 0;
        ASSERT_TRUE(t.bis(
            [&] {
                vor = t.m.a().position();
                return (vor - 105 * P) / P >= ziel;
            },
            10));
        t.schritt();
        const double x = (vor - 105 * P) / P;
        const auto paar = SMixKurven::berechne(SMixArt::ueberblenden, SMixStimmenPlan{}, x, 16);
        const auto griff = SDJHaende::griffe(x / 16, 16, true);
        EXPECT_NEAR(t.m.anzeige(0).laut, std::min(paar.ab.lautstaerke, 1.0), 1e-5) << x;
        EXPECT_NEAR(t.m.anzeige(1).laut, std::min(paar.an.lautstaerke, 1.0), 1e-5) << x;
        EXPECT_NEAR(t.m.anzeige(0).bass, std::max(paar.ab.bassDB + griff.alt.bass, -60.0), 1e-4) << x;
        EXPECT_NEAR(t.m.anzeige(1).bass, std::max(paar.an.bassDB + griff.neu.bass, -60.0), 1e-4) << x;
        EXPECT_NEAR(t.m.anzeige(0).mitten, griff.alt.mitten, 1e-4) << x;
        EXPECT_NEAR(t.m.anzeige(1).hoehen, griff.neu.hoehen, 1e-4) << x;
        EXPECT_NEAR(t.m.reglerLage(), SMixKurven::glatt(x / 16), 1e-5) << x;
        EXPECT_NEAR(t.m.status().wert, x / 16, 1e-9);
        // Locked: the incoming deck keeps its beats on the outgoing deck's.
        EXPECT_LT(std::fabs(t.m.phasenFehlerMs()), 3.0) << x;
    }

    ASSERT_TRUE(t.bis([&] { return t.m.uebergaenge() == 1; }, 10));
    EXPECT_EQ(t.m.status(), SPlayerMischStatus::ruhig());
    EXPECT_EQ(t.m.crossfader(), 1.0f);
    EXPECT_EQ(t.m.fuehrend(), 1);
    EXPECT_TRUE(t.m.frei(0));
    EXPECT_FALSE(t.m.a().spielt());
    EXPECT_TRUE(t.m.b().spielt());
    EXPECT_EQ(t.m.b().tempoFaktorZiel(), 1.0);
    EXPECT_LT(t.m.b().tempoIst(), 0.99); // gliding home over 10 s
    EXPECT_EQ(t.m.anzeige(1).laut, 1.0f);

    // The freed deck asks for the next track, then takes a prepared one.
    std::vector<int> gefragt;
    t.m.braucheNaechsten = [&](int d) { gefragt.push_back(d); };
    t.m.wartung();
    EXPECT_EQ(gefragt, std::vector<int>{0});
    auto naechster = rauschen(5, 3);
    t.m.naechsterTitel = naechster;
    t.m.wartung();
    EXPECT_FALSE(t.m.frei(0));
    EXPECT_EQ(t.m.a().aktuellerTitel(), naechster);
    EXPECT_EQ(t.m.naechsterTitel, nullptr);
}

// The deck a transition freed still holds the track it played out: the
// mixer never mixes back into it at the end of the new track. A track put on
// it by hand is the deck's new track: the deck is no longer free, nothing
// replaces it, and the next transition goes into it.
TEST(SPlayerUebergang, FreiesDeckWirdNichtWiederEingemischt) {
    for (const bool vonHand : {false, true}) {
        SCOPED_TRACE(vonHand ? "a track by hand" : "left as freed");
        Lauf t;
        t.tb->musikEnde = static_cast<std::int64_t>(40 * P);
        t.m.setzeAutomixAn(true);
        t.m.a().springe(100 * P);
        t.m.a().abspielen();
        ASSERT_TRUE(t.bis([&] { return t.m.uebergaenge() == 1; }, 30));
        ASSERT_TRUE(t.m.frei(0));
        std::vector<int> gefragt;
        t.m.braucheNaechsten = [&](int d) { gefragt.push_back(d); };
        std::shared_ptr<SPlayerTitel> neu;
        if (vonHand) {
            neu = rauschen(70, 3);
            raster(*neu, 120);
            t.m.a().laden(neu);
        }
        t.m.wartung();
        EXPECT_EQ(t.m.frei(0), !vonHand);
        EXPECT_EQ(gefragt.size(), vonHand ? 0u : 1u);
        // B's music ends at beat 40: its mixer start comes 16 beats before.
        ASSERT_TRUE(t.bis([&] { return t.m.b().position() > 30 * P; }, 30));
        const bool gestartet = t.bis([&] { return t.m.status().art != SPlayerMischStatus::Art::ruhig; }, 8);
        EXPECT_EQ(gestartet, vonHand);
        EXPECT_EQ(t.m.a().spielt(), vonHand) << "the played-out track never starts again";
        if (vonHand) {
            EXPECT_EQ(t.m.a().aktuellerTitel(), neu);
        }
    }
}

TEST(SPlayerUebergang, UnsichererTaktBlendetEinfach) {
    Lauf t(120, 0.4f);
    t.m.setzeAutomixAn(true);
    t.m.a().springe(99 * P);
    t.m.a().abspielen();
    ASSERT_TRUE(t.bis([&] { return t.m.status().art == SPlayerMischStatus::Art::vorlauf; }, 3));
    EXPECT_EQ(t.m.hinweis(), "Kein sicherer Takt erkannt – einfaches Überblenden.");
    EXPECT_FALSE(t.m.tempoAbgleich());
    EXPECT_FALSE(t.m.b().spielt()); // no lock: B waits for the start beat
    ASSERT_TRUE(t.bis([&] { return t.m.b().spielt(); }, 5));
    EXPECT_EQ(t.m.b().tempoIst(), 1.0);
    EXPECT_NEAR(t.m.b().position(), 8 * P, 70);
}

TEST(SPlayerUebergang, OhneRasterZehnSekundenVorDemEnde) {
    Lauf t(120, 1.0f, false);
    t.m.setzeAutomixAn(true);
    t.m.a().springe(40 * 44100);
    t.m.a().abspielen();
    ASSERT_TRUE(t.bis([&] { return t.m.status().art != SPlayerMischStatus::Art::ruhig; }, 15));
    // Music ends at 60 s: 16 · 0.5 + 2 = 10 s before it.
    // Checked before the step's frames are rendered: at most two steps past.
    EXPECT_GE(t.m.a().position(), 50 * 44100);
    EXPECT_LT(t.m.a().position(), 50 * 44100 + 2 * 64);
    ASSERT_TRUE(t.bis([&] { return t.m.status().art == SPlayerMischStatus::Art::uebergang; }, 5));
    EXPECT_NEAR(t.m.letzterStartPosition(), 52 * 44100, 140);
    EXPECT_EQ(t.m.letzterStartFehlerMs(), 0);
}

TEST(SPlayerUebergang, GeplanterStart) {
    struct Fall {
        double voraus; // beats
        double erwarteterStart;
    };
    // From just past beat 40: 2 beats ahead stays; 20 ahead goes to the
    // first bar line (beats ≡ eins = 0 mod 4) after the 4-beat pre-roll.
    for (const Fall& f : {Fall{2, 42}, Fall{20, 48}}) {
        Lauf t;
        t.m.a().springe(40 * P);
        t.m.a().abspielen();
        t.schritt();
        t.m.uebergangGeplant(t.m.a().position() + f.voraus * P, std::nullopt);
        ASSERT_TRUE(t.bis([&] { return t.m.status().art == SPlayerMischStatus::Art::uebergang; }, 5));
        EXPECT_NEAR(t.m.letzterStartPosition(), f.erwarteterStart * P + (f.voraus == 2 ? 64 : 0), 140)
            << f.voraus;
    }
}

TEST(SPlayerUebergang, StoppImVorlaufBrichtAb) {
    Lauf t;
    t.m.a().springe(40 * P);
    t.m.a().abspielen();
    t.schritt();
    t.m.uebergangJetzt();
    ASSERT_TRUE(t.bis([&] { return t.m.status().art == SPlayerMischStatus::Art::vorlauf; }, 1));
    EXPECT_TRUE(t.m.b().spielt());
    t.m.a().pause();
    ASSERT_TRUE(t.bis([&] { return t.m.status() == SPlayerMischStatus::ruhig(); }, 1));
    t.schritt();
    EXPECT_FALSE(t.m.b().spielt());
    EXPECT_EQ(t.m.uebergaenge(), 0);
    EXPECT_FALSE(t.m.frei(0));
    EXPECT_EQ(t.m.crossfader(), 0.0f);
}

TEST(SPlayerUebergang, WunschBeiLaufendemAnderenDeckVerfaellt) {
    Lauf t;
    t.m.a().abspielen();
    t.m.b().abspielen();
    t.schritt();
    t.m.uebergangJetzt();
    for (int i = 0; i < 100; ++i)
        t.schritt();
    EXPECT_EQ(t.m.status(), SPlayerMischStatus::ruhig());
    t.m.b().pause();
    for (int i = 0; i < 100; ++i)
        t.schritt();
    EXPECT_EQ(t.m.status(), SPlayerMischStatus::ruhig()); // the request was dropped
}

TEST(SPlayerUebergang, VorbereitungUndVerlaufAllokierenNichts) {
    Lauf t(126);
    t.m.a().springe(40 * P);
    t.m.a().abspielen();
    t.schritt();
    t.m.uebergangJetzt();
    const auto vor = testhilfe::allokationen();
    for (int i = 0; i < 9000; ++i)
        t.schritt();
    EXPECT_EQ(testhilfe::allokationen(), vor);
    EXPECT_EQ(t.m.uebergaenge(), 1);
}

TEST(SPlayerUebergang, ZuSpaeterUebergangLaesstDieLetztenZweiTakteKreisen) {
    Lauf t;
    t.m.a().springe(110 * P);
    t.m.a().abspielen();
    t.schritt();
    t.m.uebergangJetzt();
    t.schritt();
    // Start on the bar line 116 after the pre-roll; 16 beats would end 12
    // beats after the music (beat 120): the last two bars (112…120) loop.
    EXPECT_EQ(t.m.letzteSchlaege(), 16);
    EXPECT_EQ(t.m.a().schleifenLaenge(), 8 * P);
    ASSERT_TRUE(t.bis([&] { return t.m.a().schleifenRunden() >= 1; }, 10));
    EXPECT_GE(t.m.a().position(), 112 * P);
    EXPECT_LT(t.m.a().position(), 120 * P);
    EXPECT_EQ(t.m.status().art, SPlayerMischStatus::Art::uebergang);
    ASSERT_TRUE(t.bis([&] { return t.m.uebergaenge() == 1; }, 15));
    EXPECT_EQ(t.m.a().schleifenLaenge(), 0);
    EXPECT_FALSE(t.m.a().spielt());
    EXPECT_TRUE(t.m.b().spielt());
}

TEST(SPlayerUebergang, OhneRasterWirdDieLaengeAufDenRestGekuerzt) {
    Lauf t(120, 1.0f, false);
    t.m.a().springe(65.5 * 44100);
    t.m.a().abspielen();
    t.schritt();
    t.m.uebergangJetzt();
    t.schritt();
    // Start 2 s ahead, just after 67.5 s; less than 2.5 s of the 70-s track
    // are left there: 4 whole half-second beats.
    EXPECT_EQ(t.m.letzteSchlaege(), 4);
    EXPECT_EQ(t.m.a().schleifenLaenge(), 0);
}

TEST(SPlayerUebergang, GeplanterEintrittImKommendenTitel) {
    Lauf t;
    t.m.a().springe(40 * P);
    t.m.a().abspielen();
    t.schritt();
    // On a beat: the phase lock pulls the incoming beats onto the outgoing ones.
    const double planA = 42 * P;
    t.m.uebergangGeplant(planA, 16 * P);
    ASSERT_TRUE(t.bis([&] { return t.m.status().art == SPlayerMischStatus::Art::uebergang; }, 5));
    // B's entry (beat 16) falls on A's planned start: both are as far past it.
    EXPECT_NEAR(t.m.b().position() - 16 * P, t.m.a().position() - planA, 8);
    EXPECT_LT(t.m.a().position() - planA, 2 * 64);
}

} // namespace

namespace {

enum class Farbe { bass, mitten, hell };

// Noise shaped like a mix. bass: most of its power below 250 Hz (a one-pole
// low-pass at 100 Hz), the rest spread over the whole band; mitten: a band
// of 300 Hz to 3 kHz, as guitars and voices; hell: a band of 1.5 to 8 kHz,
// as cymbals and distorted guitars. Tracks made with different seeds are uncorrelated.
std::shared_ptr<SPlayerTitel> farbRauschen(double sekunden, unsigned saat, Farbe farbe = Farbe::bass) {
    std::mt19937 zufall(saat);
    std::uniform_real_distribution<float> v(-1.0f, 1.0f);
    const auto pol = [](double hz) { return static_cast<float>(std::exp(-2 * std::numbers::pi * hz / fs)); };
    const float a100 = pol(100), a300 = pol(300), a1500 = pol(1500), a3000 = pol(3000), a8000 = pol(8000);
    std::array<std::array<float, 2>, 2> z{};
    return titel(static_cast<std::int64_t>(sekunden * fs), [&, farbe](std::int64_t, int kanal) {
        const float w = v(zufall);
        auto& s = z[std::size_t(kanal)];
        switch (farbe) {
        case Farbe::bass:
            s[0] = a100 * s[0] + (1 - a100) * w;
            return 1.6f * s[0] + 0.06f * w;
        case Farbe::mitten: {
            s[0] = a300 * s[0] + (1 - a300) * w;
            const float hoch = w - s[0];
            s[1] = a3000 * s[1] + (1 - a3000) * hoch;
            return 0.6f * s[1];
        }
        case Farbe::hell: {
            s[0] = a1500 * s[0] + (1 - a1500) * w;
            s[1] = a8000 * s[1] + (1 - a8000) * (w - s[0]);
            return 0.5f * s[1];
        }
        }
        return 0.0f;
    });
}

double leistung(const std::vector<float>& x, std::size_t von, std::size_t bis) {
    double q = 0;
    for (std::size_t i = von; i < bis; ++i)
        q += double(x[i]) * x[i];
    return q / double(std::max<std::size_t>(bis - von, 1));
}

} // namespace

// Two uncorrelated tracks: across the whole transition the summed power
// stays within 3 dB of each track alone, also where the basses swap (the
// swap crosses, it never leaves a moment without bass) and while the filters
// cross on music whose power sits in the middle or the top of the band.
TEST(SPlayerUebergang, SummeDerLeistungBleibtUeberDenUebergang) {
    for (SMixArt art : {SMixArt::ueberblenden, SMixArt::bassTausch, SMixArt::filter}) {
        for (Farbe farbe : {Farbe::bass, Farbe::mitten, Farbe::hell}) {
            SCOPED_TRACE(testing::Message()
                         << "art " << static_cast<int>(art) << ", colour " << static_cast<int>(farbe));
            SPlayerMischer m;
            auto ta = farbRauschen(70, 11, farbe);
            raster(*ta, 120);
            ta->musikEnde = static_cast<std::int64_t>(120 * P);
            auto tb = farbRauschen(70, 12, farbe);
            raster(*tb, 120);
            tb->einstiegSchlag = 8;
            m.a().laden(ta);
            m.b().laden(tb);
            m.wartung();
            m.setzeAutomixArt(art);
            m.setzeAutomixAn(true);
            m.a().springe(96 * P);
            m.a().abspielen();

            std::vector<float> aus;
            std::optional<std::size_t> anfang, ende;
            std::array<float, 64> l{}, r{};
            for (int i = 0; i < 30 * fs / 64 && !(ende && aus.size() > *ende + 3 * fs); ++i) {
                m.render(l.data(), r.data(), 64);
                for (std::size_t k = 0; k < 64; ++k)
                    aus.push_back(0.5f * (l[k] + r[k]));
                if (!anfang && m.status().art == SPlayerMischStatus::Art::uebergang) anfang = aus.size();
                if (anfang && !ende && m.uebergaenge() == 1) ende = aus.size();
            }
            ASSERT_TRUE(anfang && ende);
            ASSERT_GT(*anfang, std::size_t(3 * fs));
            const double vorher = leistung(aus, *anfang - std::size_t(2.5 * fs), *anfang);
            const double nachher =
                leistung(aus, *ende + std::size_t(0.5 * fs), *ende + std::size_t(2.5 * fs));
            const double bezug = std::min(vorher, nachher);
            ASSERT_GT(bezug, 1e-4);
            EXPECT_LT(std::fabs(10 * std::log10(vorher / nachher)), 1.0);
            const auto fenster = static_cast<std::size_t>(0.125 * fs);
            for (std::size_t i = *anfang; i + fenster <= *ende; i += fenster / 2) {
                const double db = 10 * std::log10(leistung(aus, i, i + fenster) / bezug);
                EXPECT_GT(db, -3.0) << "at beat " << double(i - *anfang) / P;
                EXPECT_LT(db, 3.0 + 10 * std::log10(std::max(vorher, nachher) / bezug))
                    << "at beat " << double(i - *anfang) / P;
            }
        }
    }
}
