// The conductor on the real DJ player model: the engine renders through the
// simulated output, the model's clock is stepped, loads and analyses run for
// real on synthesised click tracks.

#include "main/autodj/SDJDirigentAnbindung.h"
#include "main/autodj/SDJDirigent.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/player/SPlayerAusgabe.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "main/player/SPlayerWarteschlange.h"
#include "main/steuerung/SimZeitgeber.h"
#include "plattform/audio/SimAudioSystem.h"
#include "plattform/audiodatei/AudioDatei.h"
#include "plattform/ausgabe/SimAusgabe.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/hilfe/QtTestHilfe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

namespace {

namespace fs = std::filesystem;

struct Buehne {
    fs::path ordner;
    std::unique_ptr<VorgabenSpeicher> vorgaben;
    SimZeitgeber zeit;
    SimAudioSystem system{44100};
    SimAusgabe* sim = nullptr;
    std::unique_ptr<SoundDJPlayer> m;
    SDJDirigent* d = nullptr;

    explicit Buehne(const std::string& name) {
        testApp();
        SoundSprache::setzeAktuell("de");
        ordner = testOrdner("autodj-" + name);
        vorgaben = std::make_unique<VorgabenSpeicher>(ordner / "optionen.json");
        AudioGeraet g;
        g.uid = "lautsprecher";
        g.name = "Lautsprecher";
        g.ausgang = true;
        system.steckeEin(g);
        system.setzeStandard(AudioRichtung::ausgang, "lautsprecher");

        SoundDJPlayer::setzeDirigentBau([this](SoundDJPlayer& modell) {
            auto dirigent = SDJDirigentAnbindung::dirigentFuer(modell);
            d = dirigent.get();
            return dirigent;
        });
        SoundDJPlayer::Umgebung u;
        u.vorgaben = vorgaben.get();
        u.zeitgeber = &zeit;
        u.demo = false;
        u.cacheOrdner = ordner / "cache";
        u.ausgabe = [this](std::shared_ptr<SPlayerMischer> mischer) {
            return std::make_unique<SPlayerAusgabe>(mischer, &system, [this] {
                auto s = std::make_unique<SimAusgabe>();
                sim = s.get();
                return s;
            });
        };
        u.hintergrund = [](std::function<void()> job) { job(); };
        m = std::make_unique<SoundDJPlayer>(u);
    }
    ~Buehne() {
        m.reset();
        SoundDJPlayer::setzeDirigentBau({});
        std::error_code f;
        fs::remove_all(ordner, f);
    }

    void ruhen() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    // One clock step of 50 ms with the audio of that step rendered.
    void schritt() {
        if (sim) {
            std::vector<float> l(2205), r(2205);
            sim->rechnen(l.data(), r.data(), 2205);
        }
        zeit.vorwaerts(0.05);
        ruhen();
    }
    // Steps until the condition holds; false after `sekunden` of player time.
    bool bis(const std::function<bool()>& bedingung, double sekunden) {
        for (int i = 0; i < static_cast<int>(sekunden * 20); ++i) {
            if (bedingung()) return true;
            schritt();
        }
        return bedingung();
    }

    // A click track: a low kick on every beat, louder on the downbeat; silent
    // after `musik` seconds when that is shorter.
    fs::path klicks(const std::string& name, double sekunden, double bpm, double musik = 1e9) {
        AudioPuffer p;
        p.rate = 44100;
        p.kanaele = 2;
        const auto n = static_cast<std::size_t>(sekunden * 44100);
        p.proben.assign(n * 2, 0.0f);
        const double periode = 44100 * 60 / bpm;
        const double klickEnde = std::min(static_cast<double>(n), musik * 44100);
        for (int schlag = 0; schlag * periode < klickEnde; ++schlag) {
            const auto start = static_cast<std::size_t>(schlag * periode);
            const float laut = schlag % 4 == 0 ? 0.9f : 0.6f;
            for (std::size_t i = 0; i < 6000 && start + i < n; ++i) {
                const double t = static_cast<double>(i) / 44100;
                const float v =
                    laut * static_cast<float>(std::exp(-t * 30) * std::sin(2 * std::numbers::pi * 60 * t));
                p.proben[2 * (start + i)] = v;
                p.proben[2 * (start + i) + 1] = v;
            }
        }
        const fs::path ziel = ordner / name;
        EXPECT_TRUE(AudioDatei::schreibenWav(ziel.string(), p, AudioDatei::Format::pcm16));
        return ziel;
    }
};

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
        const fs::path a = b.klicks("a.wav", 61, 120, f.musik);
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
