// The conductor on the real DJ player model: the engine renders through the
// simulated output, the model's clock is stepped, loads and analyses run for
// real on synthesised click tracks.

#include "main/autodj/SDJDirigentAnbindung.h"
#include "main/autodj/SDJDirigent.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "main/player/SPlayerWarteschlange.h"
#include "plattform/audiodatei/AudioDatei.h"
#include "tests/autodj/DirigentBuehne.h"
#include "tests/hilfe/QtTestHilfe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

namespace {

namespace fs = std::filesystem;

using Buehne = autodjtest::DirigentBuehne;

TEST(SDJDirigentAnbindung, EinschaltenOhneTitelSchaltetWiederAus) {
    Buehne b("leer");
    ASSERT_NE(b.d, nullptr);
    b.m->kiDJ = true;
    EXPECT_FALSE(b.m->kiDJ());
    EXPECT_FALSE(b.d->an());
    ASSERT_TRUE(b.m->meldung());
    EXPECT_EQ(*b.m->meldung(), "Bitte zuerst Titel in eine Playliste ziehen.");
    EXPECT_FALSE(b.m->mischer().automixAn());
}

TEST(SDJDirigentAnbindung, ReichtAnDasModellDurch) {
    Buehne b("durch");
    SDJDirigentAnbindung an(*b.m);
    // Timed pad actions: the knob value first, then the switch.
    an.pads({{0, "gate", true, std::nullopt}, {0, "roll", true, 0.1f}});
    EXPECT_TRUE(b.m->padsAn().count("gate"));
    EXPECT_TRUE(b.m->padsAn().count("roll"));
    an.pad("gate", false);
    EXPECT_FALSE(b.m->padsAn().count("gate"));
    an.stemSetzen(1, 3, 0.25f);
    EXPECT_FLOAT_EQ(b.m->stemGain()[1][3], 0.25f);
    an.setzeKanalLaut(1, 0.85);
    EXPECT_DOUBLE_EQ(b.m->kanalLaut()[1], 0.85);
    EXPECT_DOUBLE_EQ(b.m->kanalLaut()[0], 1.0);
    an.reglerGriff(0, "filter", 0.82, 1.0);
    EXPECT_FALSE(b.m->griffe.empty());
    an.reglerGriffeBeenden();
    EXPECT_TRUE(b.m->griffe.empty());
    an.setzeMeldung("Hallo");
    EXPECT_EQ(b.m->meldung(), std::optional<std::string>("Hallo"));

    // The titles marked to play next are taken from the front.
    b.m->vorgemerkt = std::vector<SoundDJPlayer::Pfad>{"/m/eins.mp3", "/m/zwei.mp3"};
    EXPECT_EQ(an.vorgemerktNehmen(), std::optional<std::string>("/m/eins.mp3"));
    EXPECT_EQ(b.m->vorgemerkt(), std::vector<SoundDJPlayer::Pfad>{"/m/zwei.mp3"});
    EXPECT_EQ(an.vorgemerktNehmen(), std::optional<std::string>("/m/zwei.mp3"));
    EXPECT_FALSE(an.vorgemerktNehmen());

    // Lists: titles, entries, the playing mark.
    const fs::path x = b.klicks("x.wav", 3, 120);
    b.m->hinzufuegen({x}, 1);
    b.ruhen();
    EXPECT_EQ(an.titel(1), std::vector<std::string>{x.string()});
    ASSERT_TRUE(an.eintrag(1, 0));
    EXPECT_EQ(an.eintrag(1, 0)->url, x.string());
    EXPECT_FALSE(an.eintrag(1, 1));
    EXPECT_FALSE(an.eintrag(0, 0));
    an.markiere(1, 0);
    EXPECT_EQ(an.laeuftIndex(1), std::optional<int>(0));
    an.markiere(1, std::nullopt);
    EXPECT_FALSE(an.laeuftIndex(1));
}

TEST(SDJDirigentAnbindung, EinSetVonAnfangBisZumUebergang) {
    Buehne b("set");
    const fs::path a = b.klicks("a.wav", 40, 120);
    const fs::path zwei = b.klicks("b.wav", 40, 120);
    const fs::path drei = b.klicks("c.wav", 40, 120);
    b.m->hinzufuegen({a, drei}, 0);
    b.m->hinzufuegen({zwei}, 1);
    b.ruhen();
    ASSERT_NE(b.d, nullptr);
    b.d->setzeTestStil(SDJStil::bassTausch);

    // Switching on loads deck A from the left list and plays it, then deck B from the right one.
    b.m->kiDJ = true;
    EXPECT_TRUE(b.d->an());
    EXPECT_TRUE(b.m->mischer().automixAn());
    ASSERT_TRUE(
        b.bis([&] { return b.m->mischer().deck(0).spielt() && b.m->mischer().deck(1).geladen(); }, 2));
    EXPECT_DOUBLE_EQ(b.m->crossfader(), 0.0);
    EXPECT_EQ(b.m->mischer().deck(0).aktuellerTitel()->url, a);
    EXPECT_EQ(b.m->mischer().deck(1).aktuellerTitel()->url, zwei);
    EXPECT_FALSE(b.d->laedt(0));
    EXPECT_FALSE(b.d->laedt(1));

    // The next tick plans a bass swap from A to B on a bar line; the model shows the plan line.
    ASSERT_TRUE(b.bis([&] { return b.d->plan().has_value(); }, 1));
    const SDJUebergang plan = *b.d->plan();
    EXPECT_EQ(plan.stil, SDJStil::bassTausch);
    const SPlayerTitel& titelA = *b.m->mischer().deck(0).aktuellerTitel();
    ASSERT_TRUE(titelA.hatRaster());
    const double takt = 4 * titelA.periode / 44100;
    const double ersterTakt = (static_cast<double>(titelA.eins) * titelA.periode + titelA.anker) / 44100;
    const double takte = (plan.startA - ersterTakt) / takt;
    EXPECT_NEAR(takte, std::round(takte), 1e-6);
    b.schritt();
    EXPECT_EQ(b.m->planText(), b.d->planText());
    EXPECT_EQ(b.m->planText(), SDJDirigent::beschreibung(plan, "", "b"));
    ASSERT_TRUE(b.m->uebergangInSek());

    // Four beats before the mix point the transition goes to the mixer, which performs it.
    ASSERT_TRUE(b.bis([&] { return b.d->uebergangGestartet(); }, plan.startA + 1));
    EXPECT_GE(b.m->mischer().deck(0).positionSekunden(), plan.startA - 4 * 60.0 / 120 - 0.1);
    EXPECT_EQ(b.m->mischer().automixArt(), SMixArt::bassTausch);
    EXPECT_EQ(b.m->mischer().automixSchlaege(), 16);
    ASSERT_TRUE(b.bis([&] { return !b.d->plan().has_value(); }, 20));
    EXPECT_EQ(b.d->stile(), std::vector<SDJStil>{SDJStil::bassTausch});
    EXPECT_EQ(b.m->mischer().fuehrend(), 1);
    EXPECT_TRUE(b.m->mischer().deck(1).spielt());
    EXPECT_TRUE(b.d->planText().empty());

    // Deck A played out: the mixer asks for the next title, the conductor prepares the left list's next one.
    ASSERT_TRUE(b.bis(
        [&] { return b.m->mischer().naechsterTitel != nullptr || b.m->mischer().deck(0).geladen(); }, 30));
    const auto naechster = b.m->mischer().naechsterTitel ? b.m->mischer().naechsterTitel
                                                         : b.m->mischer().deck(0).aktuellerTitel();
    ASSERT_TRUE(naechster);
    EXPECT_EQ(naechster->url, drei);
}

// An echo-out placed late in its track is the conductor's, not a blend the
// mixer starts on its own before the music ends: neither the longer count a
// long blend before left (32 beats) nor a silent end after the music lets
// that start come first. Before, the mixer ran its own 32 or 16 beats ahead
// of the mix point, the echo never sounded, and the mixer was busy for 18 s
// instead of the echo-out's 8 beats and its lead-in.
TEST(SDJDirigentAnbindung, SpaeterEchoAusklangKommtVorDemEigenenStartDesMischers) {
    struct Fall {
        const char* name;
        double musik;        // seconds of the 61 s track with music
        std::int64_t uebrig; // the mixer's count when the plan is made
    };
    // 61 s: the latest echo-out starts on the phrase line at 48.5 s.
    for (const Fall& f :
         {Fall{"zaehlung eines langen uebergangs davor", 61, 32}, Fall{"stille nach der musik", 51, 16}}) {
        SCOPED_TRACE(f.name);
        Buehne b(std::string("echo-") + std::to_string(f.uebrig));
        const fs::path a = b.klicks("a.wav", 61, 120, {.musik = f.musik});
        const fs::path zwei = b.klicks("b.wav", 60, 120);
        b.m->hinzufuegen({a}, 0);
        b.m->hinzufuegen({zwei}, 1);
        b.ruhen();
        ASSERT_NE(b.d, nullptr);
        b.d->setzeTestStil(SDJStil::echoOut);
        b.m->eifer = 0.0; // the mix point as late as the style allows
        b.m->kiDJ = true;
        b.m->mischer().setzeAutomixSchlaege(f.uebrig); // as the transition before left it
        ASSERT_FALSE(b.d->plan());
        ASSERT_TRUE(b.bis([&] { return b.d->plan().has_value(); }, 3));
        EXPECT_EQ(b.d->plan()->stil, SDJStil::echoOut);

        const auto ruhig = [&] { return b.m->mischer().status().art == SPlayerMischStatus::Art::ruhig; };
        ASSERT_TRUE(b.bis([&] { return !ruhig(); }, 60));
        EXPECT_TRUE(b.d->uebergangGestartet())
            << "the mixer started on its own at " << b.m->mischer().deck(0).positionSekunden() << " s";
        bool echo = false;
        double besetzt = 0;
        while (!ruhig() && besetzt < 30) {
            echo = echo || b.m->padsAn().count("echoout") > 0;
            b.schritt();
            besetzt += 0.05;
        }
        EXPECT_TRUE(echo);
        // 8 beats and a lead-in of 4 at 120 bpm.
        EXPECT_LE(besetzt, 6.0 + 0.5);
        EXPECT_TRUE(b.m->mischer().deck(1).spielt());
    }
}

} // namespace
