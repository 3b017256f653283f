// Headphone pre-listening on the real model and engine: the main output and
// the headphone stream are simulated and rendered block by block, the
// model's clock is stepped.
#include "main/autodj/SDJVorhoeren.h"
#include "main/autodj/SDJStellenTasten.h"
#include "tests/djplayer/SoundDJPlayerHilfe.h"
#include "tests/hilfe/SinusTitel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using testhilfe::sinusTitel;

// Marks the device as an output, so that it can count as a place to play on.
AudioGeraet ausgang(const char* uid, const char* name) {
    AudioGeraet g;
    g.uid = uid;
    g.name = name;
    g.ausgang = true;
    return g;
}

// RMS levels over one run of Kopf::laufen, for the audience and for the headphones. A tone of
// amplitude 0.5 at full level reads 0.5 / √2, about 0.354.
struct Pegel {
    double haupt = 0, kopf = 0;
};

// A model with its pre-listening: the speakers are the main output; AirPods
// and a USB interface are connected unless a case says otherwise.
struct Kopf {
    djtest::Aufbau a;
    SoundDJPlayer* m = nullptr;
    SDJVorhoeren* v = nullptr;
    // Points to the stream built last and does not own it; it is null until pre-listening first
    // builds one. A device change replaces the stream, so read it afresh instead of keeping a
    // copy.
    SimAusgabe* hp = nullptr;
    // Counts the streams built, which shows whether a device change really made a new one.
    int hpGebaut = 0;
    // Copied into a stream when it is built, so it has to be set before vorhoerenStarten.
    std::optional<std::string> hpFehler;
    // Read through the callback each time it is asked, so a test can begin a call in the middle of
    // pre-listening.
    bool anruf = false;

    explicit Kopf(const std::string& name,
                  std::vector<AudioGeraet> weitere = {ausgang("airpods", "AirPods Pro"),
                                                      ausgang("usb", "USB Interface")})
        : a(name) {
        // The devices are plugged in before the model is built and started, so they are there when
        // it first looks at the system.
        for (auto& g : weitere)
            a.system.steckeEin(g);
        // This environment is shared by the whole process, not held by the model. The destructor
        // clears it again, otherwise the next test would find a pointer to a destroyed system.
        SPlayerAusgabe::setzeUmgebung(&a.system, {});
        m = &a.baue();
        SDJVorhoeren::Umgebung u;
        u.strom = [this]() -> std::unique_ptr<AudioAusgabe> {
            auto s = std::make_unique<SimAusgabe>();
            s->setzeStartFehler(hpFehler);
            hp = s.get();
            ++hpGebaut;
            return s;
        };
        u.anrufSchutz = [this] { return anruf; };
        auto eigen = std::make_unique<SDJVorhoeren>(*m, u);
        // The raw pointer is taken before the move. From the next line on the model owns the
        // object, so v is valid only as long as the model keeps it.
        v = eigen.get();
        m->leistungAnmelden(std::move(eigen));
        m->starten();
    }
    ~Kopf() { SPlayerAusgabe::setzeUmgebung(nullptr, {}); }

    SPlayerDeck& deck(int d) { return m->mischer().deck(d); }
    // Deck A plays silence; deck B holds a tone and stands at 5 s.
    void belegen(bool aSpielt = true) {
        deck(0).laden(sinusTitel(30, 0));
        deck(1).laden(sinusTitel(30, 0.5f));
        if (aSpielt) deck(0).abspielen();
        // Deck positions are in frames: 5 s is 220500. A place other than the start lets a test
        // tell a return to this point from a jump to the beginning.
        deck(1).springe(5 * 44100.0);
        laufen(0.1);
    }
    // Renders the main output and then the headphones, 50 ms per clock step;
    // the RMS of each.
    Pegel laufen(double sekunden) {
        double sh = 0, sk = 0;
        std::size_t n = 0;
        std::vector<float> l(2205), r(2205);
        // Adding 0.5 rounds to whole steps, so a product that lands just under an integer does not
        // lose one. A run of 0.1 s is 2 steps and 0.3 s is 6; each step renders 2205 frames, which
        // is 50 ms at 44100 Hz.
        for (int i = 0; i < int(sekunden * 20 + 0.5); ++i) {
            EXPECT_TRUE(a.sim->rechnen(l.data(), r.data(), 2205));
            for (std::size_t k = 0; k < l.size(); ++k)
                sh += double(l[k]) * l[k];
            // While the stream is off nothing is added to the headphone sum, yet the frames still
            // count below. A run without headphones therefore reads 0, and one in which they stop
            // halfway reads a lower level.
            if (v->vorhoerGeraet().laeuft()) {
                hp->rechnen(l.data(), r.data(), 2205);
                for (std::size_t k = 0; k < l.size(); ++k)
                    sk += double(l[k]) * l[k];
            }
            n += l.size();
            // The clock moves after the blocks, so whatever the model does on a tick is heard from
            // the next step on. A run must have at least one step before a test can expect the
            // model to react.
            a.schritt(1);
        }
        // At least one step is needed here too, since n would otherwise be 0 and both levels NaN.
        return {std::sqrt(sh / double(n)), std::sqrt(sk / double(n))};
    }
    // Being off is spread over the model, the mixer and the stream, and all of them have to agree.
    // After an end that stops the deck, call this only once the deck stands, because the mute
    // outlasts vorhoerDeck until then.
    void aus() const {
        EXPECT_EQ(m->vorhoerDeck(), std::nullopt);
        EXPECT_EQ(m->mischer().cueDeck(), -1);
        EXPECT_FALSE(m->mischer().cueStumm());
        EXPECT_FALSE(v->vorhoerGeraet().laeuft());
    }
};

TEST(SDJVorhoeren, AbsagenLassenAllesAus) {
    struct Fall {
        const char* was;
        std::vector<AudioGeraet> weitere;
        std::function<void(Kopf&)> vorbereiten;
        const char* text;
    } faelle[] = {
        {"empty deck",
         {ausgang("airpods", "AirPods Pro")},
         [](Kopf& k) { k.deck(1).entladen(); },
         "Auf diesem Plattenteller liegt kein Titel, den man vorhören kann."},
        {"call",
         {ausgang("airpods", "AirPods Pro")},
         [](Kopf& k) { k.anruf = true; },
         "Während eines Telefonats wird nicht vorgehört."},
        {"only the speakers",
         {},
         [](Kopf&) {},
         "Zum Vorhören braucht es ein zweites Gerät, zum Beispiel Kopfhörer."},
        {"no device sounds like headphones",
         {ausgang("usb", "USB Interface"), ausgang("hdmi", "HDMI")},
         [](Kopf&) {},
         "Bitte oben bei „DJ-Kopfhörer“ dein Gerät wählen."},
        {"remembered device is the main output",
         {ausgang("airpods", "AirPods Pro")},
         [](Kopf& k) { k.m->vorhoerUID = std::string("lautsprecher"); },
         "Bitte oben bei „DJ-Kopfhörer“ dein Gerät wählen."},
        {"stream does not start",
         {ausgang("airpods", "AirPods Pro")},
         [](Kopf& k) { k.hpFehler = "weg"; },
         "Dieses Ausgabegerät ist nicht erreichbar."},
    };
    // Every case gets its own model, is prepared after the decks are loaded and then tries to
    // start. A refusal must leave a message and nothing else behind, including when the stream
    // fails to start, which comes later than the other checks.
    for (auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Kopf k("vorhoeren-absage", f.weitere);
        k.belegen();
        f.vorbereiten(k);
        k.v->vorhoerenStarten(1);
        EXPECT_EQ(k.m->meldung(), std::optional<std::string>(f.text));
        k.aus();
        EXPECT_FALSE(k.m->cueSelbstGestartet);
        // Two steps give a play command issued by mistake the time to show up in spielt().
        k.laufen(0.1);
        EXPECT_FALSE(k.deck(1).spielt()) << "the deck was not started";
    }
}

TEST(SDJVorhoeren, NurDerDJHoertDenStillenTeller) {
    Kopf k("vorhoeren-privat");
    k.belegen();
    k.m->crossfader = 0.0;
    // With the crossfader fully on A, which plays silence, the audience level is practically zero.
    // Any sound of B reaching the audience later stands out against that.
    const Pegel vorher = k.laufen(0.3);
    EXPECT_LT(vorher.haupt, 0.005);

    k.v->vorhoerenUmschalten(1);
    EXPECT_EQ(k.m->meldung(), "Nur du hörst B auf AirPods Pro. Das Publikum hört davon nichts.");
    EXPECT_EQ(k.m->vorhoerDeck(), 1);
    EXPECT_EQ(k.v->vorhoerGeraet().geraet(), "airpods");
    EXPECT_TRUE(k.m->mischer().cueStumm());
    EXPECT_TRUE(k.m->cueSelbstGestartet);
    // cuePlatz is in seconds, unlike the deck position, which is in frames. It is the place the
    // deck returns to when pre-listening ends.
    EXPECT_NEAR(k.m->cuePlatz, 5.0, 0.01);
    const Pegel dabei = k.laufen(0.5);
    EXPECT_TRUE(k.deck(1).spielt());
    // 0.7 · 0.5 / √2 is about 0.247. The tolerance leaves room for the deck's start-up, which
    // falls into this run.
    EXPECT_NEAR(dabei.kopf, 0.7 * 0.5 / std::sqrt(2.0), 0.03) << "the tone at the headphone level 0.7";
    EXPECT_LT(dabei.haupt, 0.005) << "the audience hears nothing of it";

    // Pressing again stops the deck and puts it back where it started.
    k.v->vorhoerenUmschalten(1);
    EXPECT_EQ(k.m->vorhoerDeck(), std::nullopt);
    EXPECT_FALSE(k.v->vorhoerGeraet().laeuft());
    // Ending happens in two stages. The stream and vorhoerDeck go at once, but the deck still
    // needs time to stop, so the model notes which deck it waits for and keeps it muted. Lifting
    // the mute straight away would let the audience hear the deck run down.
    EXPECT_EQ(k.m->cueWartetBisSteht, 1);
    EXPECT_TRUE(k.m->mischer().cueStumm()) << "muted until it has stopped";
    const Pegel danach = k.laufen(0.2);
    EXPECT_LT(danach.haupt, 0.005) << "its stop is not heard either";
    EXPECT_FALSE(k.deck(1).spielt());
    // Checked in frames with a tolerance of one, so the deck is back where it stood before and not
    // merely stopped nearby.
    EXPECT_NEAR(k.deck(1).position(), 5 * 44100.0, 1);
    EXPECT_EQ(k.m->cueWartetBisSteht, std::nullopt);
    k.aus();
}

TEST(SDJVorhoeren, GehoerterTellerBleibtFuersPublikumGleich) {
    Kopf k("vorhoeren-geteilt");
    // Deck A stays stopped here, so B is the one the audience hears when pre-listening begins.
    k.belegen(false);
    k.deck(1).abspielen();
    k.m->crossfader = 1.0;
    k.laufen(0.5); // past the platter's start-up
    const Pegel vorher = k.laufen(0.5);
    ASSERT_GT(vorher.haupt, 0.1);

    k.v->vorhoerenStarten(1);
    EXPECT_EQ(k.m->meldung(), "Du hörst B zusätzlich auf AirPods Pro. Das Publikum hört weiter wie bisher.");
    // A deck that is already heard is neither muted nor counted as started by pre-listening. Those
    // two flags decide what ending does, so setting either here would cut the deck off for the
    // audience.
    EXPECT_FALSE(k.m->mischer().cueStumm());
    EXPECT_FALSE(k.m->cueSelbstGestartet);
    const Pegel dabei = k.laufen(0.5);
    EXPECT_NEAR(dabei.haupt, vorher.haupt, 0.01);
    EXPECT_GT(dabei.kopf, 0.2);

    // The level follows the model's setting.
    k.m->vorhoerLaut = 0.35;
    const Pegel leiser = k.laufen(0.5);
    // Halving the setting from 0.7 to 0.35 must halve the level. Comparing the ratio keeps the
    // check independent of the tone's own loudness.
    EXPECT_NEAR(leiser.kopf / dabei.kopf, 0.5, 0.03);

    // Ending keeps the deck playing for the audience.
    k.v->vorhoerenBeenden();
    k.laufen(0.1);
    EXPECT_TRUE(k.deck(1).spielt());
    k.aus();
}

TEST(SDJVorhoeren, ReglerZumTellerHolenDasPublikumDazu) {
    struct Fall {
        // The crossfader starts at 0.1. Moving it to 0.2 brings the audience in, 0.14 is too small
        // a move towards B, and 0.0 leads away from it.
        double nach;
        bool fuerAlle;
    } faelle[] = {{0.2, true}, {0.14, false}, {0.0, false}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.nach);
        Kopf k("vorhoeren-regler");
        k.belegen();
        k.m->crossfader = 0.1;
        k.v->vorhoerenStarten(1);
        ASSERT_TRUE(k.m->mischer().cueStumm());
        k.laufen(0.2);
        // Starting has left its own message, which would hide whether the crossfader move produced
        // one.
        k.m->meldung = std::nullopt;
        k.m->crossfader = f.nach;
        k.laufen(0.1);
        EXPECT_EQ(k.m->vorhoerDeck(), 1) << "pre-listening goes on";
        EXPECT_EQ(k.m->mischer().cueStumm(), !f.fuerAlle);
        EXPECT_EQ(k.m->cueSelbstGestartet, !f.fuerAlle);
        EXPECT_EQ(k.m->meldung(), f.fuerAlle
                                      ? std::optional<std::string>("Jetzt hören alle diesen Plattenteller.")
                                      : std::nullopt);
        // Once everybody hears the deck it no longer counts as started by pre-listening, so ending
        // must not stop it or put it back.
        if (f.fuerAlle) {
            // Now ending it leaves the deck playing.
            k.v->vorhoerenBeenden();
            k.laufen(0.1);
            EXPECT_TRUE(k.deck(1).spielt());
        }
    }
}

TEST(SDJVorhoeren, WaechterBeendetImNaechstenTakt) {
    struct Fall {
        const char* was;
        std::function<void(Kopf&)> tun;
        bool endet;
    } faelle[] = {
        {"nothing changes", [](Kopf&) {}, false},
        {"a new track on the deck", [](Kopf& k) { k.deck(1).laden(sinusTitel(30, 0.5f)); }, true},
        {"a call", [](Kopf& k) { k.anruf = true; }, true},
        {"the headphone stream ended", [](Kopf& k) { k.hp->stoppen(); }, true},
        {"the headphones left the device list",
         [](Kopf& k) {
             // Replaces the model's own device list without the AirPods and leaves the stream
             // running, so the list alone has to trigger the end.
             k.m->geraete = {{"lautsprecher", "Lautsprecher"}, {"usb", "USB Interface"}};
         },
         true},
        {"the headphones became the main output", [](Kopf& k) { k.m->geraetUID = std::string("airpods"); },
         true},
        {"the DJ stopped the deck the pre-listening started", [](Kopf& k) { k.deck(1).pause(); }, true},
    };
    for (auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Kopf k("vorhoeren-waechter");
        k.belegen();
        // Keeps B private, so that pre-listening itself starts the deck. The last case depends on
        // this: stopping the deck ends pre-listening because pre-listening had started it.
        k.m->crossfader = 0.0;
        k.v->vorhoerenStarten(1);
        k.laufen(0.2);
        ASSERT_EQ(k.m->vorhoerDeck(), 1);
        f.tun(k);
        // Two clock steps are enough for the guard to notice. The case without a change runs just
        // as long, which shows that the guard does not end pre-listening by itself.
        k.laufen(0.1);
        EXPECT_EQ(k.m->vorhoerDeck().has_value(), !f.endet);
        EXPECT_EQ(k.v->vorhoerGeraet().laeuft(), !f.endet);
    }
}

TEST(SDJVorhoeren, StillesDeckUndPublikum) {
    struct Fall {
        // The silent deck is judged by what plays and, if both decks are in the same state, by the
        // crossfader, where 0.5 still counts as A leading: 0.5 gives B as the silent one, 0.51
        // gives A. Whether the audience hears B also depends on the openings: its fader counts as
        // shut at 0.02 and open at 0.03, the crossfader as shut at 0.05 and open at 0.06. A closed
        // fader does not change the silent deck.
        const char* was;
        bool a, b;
        double cf;
        double faderB;
        int still;
        bool hoertB;
    } faelle[] = {
        {"both stopped, A leads", false, false, 0.5, 1, 1, false},
        {"only A plays", true, false, 0.5, 1, 1, false},
        {"only B plays", false, true, 0.5, 1, 0, true},
        {"both play, crossfader 0.5", true, true, 0.5, 1, 1, true},
        {"both play, crossfader 0.51", true, true, 0.51, 1, 0, true},
        {"B's fader at 0.02", true, true, 0.5, 0.02, 1, false},
        {"B's fader at 0.03", true, true, 0.5, 0.03, 1, true},
        {"crossfader shuts B", true, true, 0.05, 1, 1, false},
        {"crossfader just opens B", true, true, 0.06, 1, 1, true},
    };
    for (auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Kopf k("vorhoeren-still");
        k.belegen(false);
        if (f.a) k.deck(0).abspielen();
        if (f.b) k.deck(1).abspielen();
        k.laufen(0.1);
        k.m->crossfader = f.cf;
        k.m->kanalLaut = {1.0, f.faderB};
        EXPECT_EQ(k.v->stillesDeck(), f.still);
        EXPECT_EQ(k.v->publikumHoert(1), f.hoertB);
    }
    // A deck kept out of the main output is not heard, whatever the knobs say.
    Kopf k("vorhoeren-stumm");
    k.belegen();
    k.v->vorhoerenStarten(1); // both were not heard: B is private now
    k.laufen(0.1);
    // The table shows that B would be heard at 0.5. No clock step follows, so the model cannot
    // lift the mute in between and the answer rests on the mute alone.
    k.m->crossfader = 0.5;
    EXPECT_FALSE(k.v->publikumHoert(1));
}

TEST(SDJVorhoeren, GeraetWechselNimmtDasVorhoerenMit) {
    Kopf k("vorhoeren-wechsel");
    k.belegen();
    k.m->crossfader = 0.0;
    k.v->vorhoerenStarten(1);
    k.laufen(0.2);
    EXPECT_EQ(k.v->vorhoerName(), "AirPods Pro");
    k.v->vorhoerGeraetWaehlen("usb");
    EXPECT_EQ(k.m->vorhoerUID(), "usb");
    EXPECT_EQ(k.m->vorhoerDeck(), 1);
    EXPECT_EQ(k.v->vorhoerGeraet().geraet(), "usb");
    EXPECT_EQ(k.v->vorhoerName(), "USB Interface");
    // The switch builds a second stream for the new device instead of moving the first one. The
    // factory has pointed hp to it, so the run below measures the USB interface.
    EXPECT_EQ(k.hpGebaut, 2);
    EXPECT_GT(k.laufen(0.3).kopf, 0.2);
}

// V in the DJ window switches pre-listening of the silent deck; a text field,
// Control and other windows let it pass.
TEST(SDJVorhoeren, TasteV) {
    const char* dj = "kalveroDJMischpult3";
    struct Fall {
        const char* was;
        Qt::KeyboardModifiers mod;
        bool imFeld;
        const char* fenster;
        bool schaltet;
    } faelle[] = {
        {"V", Qt::NoModifier, false, dj, true},
        {"Shift+V", Qt::ShiftModifier, false, dj, true},
        {"Ctrl+V", Qt::ControlModifier, false, dj, false},
        {"V in the search field", Qt::NoModifier, true, dj, false},
        {"another window", Qt::NoModifier, false, "einstellungen", false},
    };
    for (auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Kopf k("vorhoeren-taste");
        k.belegen(false); // both stopped, A leads: B is the silent deck
        // Registers the keys for windows with this object name. The fifth case gives its window
        // another name and must see no reaction.
        SDJStellenTasten::tastenAnmelden(*k.m, dj);
        QWidget fenster;
        fenster.setObjectName(f.fenster);
        auto* lage = new QVBoxLayout(&fenster);
        auto* feld = new QLineEdit(&fenster);
        auto* knopf = new QPushButton(QStringLiteral("x"), &fenster);
        lage->addWidget(feld);
        lage->addWidget(knopf);
        fenster.show();
        QWidget* ziel = f.imFeld ? static_cast<QWidget*>(feld) : knopf;
        // Focus decides whether V is a shortcut or a letter, so the key goes to the widget that
        // holds it: the text field in one case, the button in the others.
        ziel->setFocus();

        QTest::keyClick(ziel, Qt::Key_V, f.mod);
        EXPECT_EQ(k.m->vorhoerDeck(), f.schaltet ? std::optional<int>(1) : std::nullopt);
        if (f.imFeld) {
            // Checking the text as well shows that the key was passed on to the field and not
            // swallowed.
            EXPECT_EQ(feld->text(), "v") << "the field gets the letter";
        }
        if (!f.schaltet) continue;
        // Lets deck B start. Now B plays and A stands, which in the table above makes A the silent
        // deck, so a second press that simply looked for the silent deck would pick the wrong one.
        k.laufen(0.1);
        // Again: it ends, whatever deck is silent now.
        QTest::keyClick(ziel, Qt::Key_V, f.mod);
        EXPECT_EQ(k.m->vorhoerDeck(), std::nullopt);
    }
}

} // namespace
