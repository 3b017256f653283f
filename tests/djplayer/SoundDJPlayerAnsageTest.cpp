#include "tests/djplayer/SoundDJPlayerHilfe.h"

#include "main/einstellungen/SoundSprache.h"

#include <QTimer>

#include <deque>
#include <tuple>

using namespace djtest;

namespace {

// The sentences and the voice the model speaks through, recorded; the voice
// answers on a later main-loop turn, as the real one does.
struct Ansagen {
    using Text = std::tuple<std::string, std::optional<std::string>, std::string, long long>;
    using Spruch = std::tuple<std::string, std::optional<std::string>, std::optional<std::string>, bool>;
    std::vector<Text> texte;
    std::vector<Spruch> sprueche;
    // With three candidates each takes a third of the range from 0 to 1, which the redraw test
    // relies on.
    std::vector<std::string> kandidaten{"Satz eins", "Satz zwei", "Satz drei"};
    std::vector<std::string> erzeugt;
    // Without a value the voice answers that it has nothing to play.
    std::optional<std::vector<float>> clip = std::vector<float>(4410, 0.2f);
    int gesprochen = 0;
    // A voice that never answers by itself; the test calls the answers later.
    bool stumm = false;
    std::vector<std::function<void(SDJAnsagen::Clip)>> offen;

    // The hooks hold a pointer to this object and are registered for the whole class, so the
    // object has to stay where it is while they are in use; the destructor takes them out again.
    Ansagen() {
        SDJAnsagen a;
        a.ansageText = [this](const std::string& n, const std::optional<std::string>& v,
                              const std::string& dj, long long variante) {
            texte.emplace_back(n, v, dj, variante);
            return "Ansage für " + n;
        };
        a.spruchTexte = [this](const std::string& dj, const std::optional<std::string>& jetzt,
                               const std::optional<std::string>& naechster, bool englisch) {
            sprueche.emplace_back(dj, jetzt, naechster, englisch);
            return kandidaten;
        };
        a.erzeugen = [this](const std::string& satz, std::function<void(SDJAnsagen::Clip)> fertig) {
            erzeugt.push_back(satz);
            if (stumm)
                offen.push_back(fertig);
            else
                QTimer::singleShot(0, [c = clip, fertig] { fertig(c); });
        };
        a.sprich = [this](SPlayerMischer& m, const std::vector<float>& c) {
            ++gesprochen;
            m.legeEin(c, c, 0.22f);
        };
        SoundDJPlayer::setzeAnsagen(std::move(a));
    }
    ~Ansagen() { SoundDJPlayer::setzeAnsagen({}); }
};

// A performance layer that counts the build-up cancels.
struct Leistung final : SDJLeistungBasis {
    // The counter belongs to the test, since the model takes ownership of this object.
    int* abgebrochen;
    explicit Leistung(int* z) : abgebrochen(z) {}
    void aufbauAbbrechen() override { ++*abgebrochen; }
};

// Draws come from a fixed sequence (then the last value again).
struct Wuerfel {
    std::deque<double> folge;
    int gezogen = 0;
    // The last value stays in the queue, so {0.1} answers 0.1 however often it is asked; an empty
    // queue gives 0.
    double operator()() {
        ++gezogen;
        const double z = folge.empty() ? 0.0 : folge.front();
        if (folge.size() > 1) folge.pop_front();
        return z;
    }
};

} // namespace

// A name that is empty or only whitespace selects variant 1, a real one variant 4. The check
// ignores surrounding blanks, but the name handed on keeps them, as "  Nova " shows.
TEST(SoundDJPlayerAnsage, ProbeAnsageMitVarianteNachDemDJNamen) {
    struct Fall {
        const char* dj;
        long long variante;
        bool stimme;
    };
    for (const Fall f :
         {Fall{"DJ Kalle", 4, true}, Fall{" \t ", 1, true}, Fall{"", 1, true}, Fall{"  Nova ", 4, false}}) {
        SCOPED_TRACE(std::string("\"") + f.dj + "\"");
        Aufbau a("probe");
        Ansagen ansagen;
        if (!f.stimme) ansagen.clip.reset();
        auto& m = a.baue();
        m.djName = f.dj;
        m.ansageProbieren();
        // Nobody called starten(): asking for a sample starts the player by itself.
        EXPECT_TRUE(m.laeuft());
        ASSERT_EQ(ansagen.texte.size(), 1u);
        EXPECT_EQ(ansagen.texte[0],
                  (Ansagen::Text{T("Interpret – Liedtitel"), std::nullopt, f.dj, f.variante}))
            << "the name is passed as it stands";
        EXPECT_EQ(ansagen.erzeugt, (std::vector<std::string>{"Ansage für " + T("Interpret – Liedtitel")}));
        EXPECT_EQ(m.meldung(), std::optional<std::string>(T("Probe-Ansage wird erzeugt …")));
        a.ruhen();
        if (f.stimme) {
            EXPECT_EQ(m.meldung(), std::optional<std::string>(""));
            EXPECT_EQ(ansagen.gesprochen, 1);
            EXPECT_TRUE(m.mischer().einblendungLaeuft()) << "the voice plays over the mix";
        } else {
            EXPECT_EQ(m.meldung(), std::optional<std::string>(T("Die Sprachausgabe lieferte keine Stimme.")));
            EXPECT_EQ(ansagen.gesprochen, 0);
            EXPECT_FALSE(m.mischer().einblendungLaeuft());
        }
    }
}

// A voice that fails without a word does not leave the message waiting for
// ever: after the watchdog's 15 s the model reports no voice, and a late
// answer changes nothing.
TEST(SoundDJPlayerAnsage, WaechterBeendetDasWartenAufDieStimme) {
    Aufbau a("waechter");
    Ansagen ansagen;
    ansagen.stumm = true;
    auto& m = a.baue();
    m.ansageProbieren();
    EXPECT_EQ(m.meldung(), std::optional<std::string>(T("Probe-Ansage wird erzeugt …")));
    // At 20 steps a second, 15 s are 300 steps. After 298 the model must still be waiting, and
    // four more take it past the limit.
    a.schritt(int(SoundDJPlayer::ansageWaechterSek * 20) - 2);
    EXPECT_EQ(m.meldung(), std::optional<std::string>(T("Probe-Ansage wird erzeugt …")));
    a.schritt(4);
    EXPECT_EQ(m.meldung(), std::optional<std::string>(T("Die Sprachausgabe lieferte keine Stimme.")));
    ASSERT_EQ(ansagen.offen.size(), 1u);
    // A message of its own makes visible whether the late answer overwrites anything; an answer
    // wrongly accepted would clear it.
    m.meldung = std::string("danach");
    ansagen.offen[0](std::vector<float>(4410, 0.2f));
    EXPECT_EQ(ansagen.gesprochen, 0) << "the late answer is dropped";
    EXPECT_EQ(m.meldung(), std::optional<std::string>("danach"));

    // An answer in time ends the watchdog: it reports nothing afterwards.
    m.ansageProbieren();
    ASSERT_EQ(ansagen.offen.size(), 2u);
    ansagen.offen[1](std::vector<float>(4410, 0.2f));
    EXPECT_EQ(ansagen.gesprochen, 1);
    EXPECT_EQ(m.meldung(), std::optional<std::string>(""));
    // Goes four steps past the full limit, so a watchdog still armed from the answered request
    // would have put its error text here.
    a.schritt(int(SoundDJPlayer::ansageWaechterSek * 20) + 4);
    EXPECT_EQ(m.meldung(), std::optional<std::string>(""));
}

// The current title comes from the deck that plays and the next from one that is loaded but
// silent. With both playing there is no next title, and with nothing playing the loaded deck
// counts as next. The titles are the file names without folder and extension.
TEST(SoundDJPlayerAnsage, JetztUndNaechsterNachDenDecks) {
    struct Fall {
        const char* name;
        bool aDa, bDa;
        bool aSpielt, bSpielt;
        std::optional<std::string> jetzt, naechster;
    };
    const Fall faelle[] = {
        {"nichts spielt, A führt und ist geladen, B leer", true, false, false, false, std::nullopt, "alpha"},
        {"A spielt, B wartet", true, true, true, false, "alpha", "beta"},
        {"beide spielen", true, true, true, true, "alpha", std::nullopt},
        {"nur B spielt", true, true, false, true, "beta", "alpha"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Aufbau a("sprueche");
        Ansagen ansagen;
        int abgebrochen = 0;
        auto& m = a.baue();
        m.leistungAnmelden(std::make_unique<Leistung>(&abgebrochen));
        m.djName = "DJ Kalle";
        m.starten();
        if (f.aDa) m.mischer().deck(0).laden(rasterTitel(30, 120, 0, "/musik/alpha.wav"));
        if (f.bDa) m.mischer().deck(1).laden(rasterTitel(30, 120, 0, "/musik/beta.wav"));
        if (f.aSpielt) m.mischer().deck(0).abspielen();
        if (f.bSpielt) m.mischer().deck(1).abspielen();
        a.rechnen(0.05);
        a.schritt();
        m.djAnsageSprechen();
        ASSERT_EQ(ansagen.sprueche.size(), 1u);
        EXPECT_EQ(ansagen.sprueche[0],
                  (Ansagen::Spruch{"DJ Kalle", f.jetzt, f.naechster, SoundSprache::englisch()}));
        ASSERT_EQ(ansagen.erzeugt.size(), 1u);
        EXPECT_EQ(m.meldung(), std::optional<std::string>("🎙 " + ansagen.erzeugt[0]))
            << "the sentence shows at once";
        // Asking for the sentence must not disturb a build-up; the cancel comes only with the
        // voice, after ruhen().
        EXPECT_EQ(abgebrochen, 0);
        a.ruhen();
        EXPECT_EQ(abgebrochen, 1) << "the voice cancels a running build-up";
        EXPECT_EQ(ansagen.gesprochen, 1);
        EXPECT_EQ(m.meldung(), std::optional<std::string>("🎙 " + ansagen.erzeugt[0]));
    }
}

TEST(SoundDJPlayerAnsage, OhneTitelUndOhneStimme) {
    Aufbau a("ohne");
    Ansagen ansagen;
    auto& m = a.baue();
    m.djAnsageSprechen();
    EXPECT_EQ(m.meldung(), std::optional<std::string>(T("Erst ein Lied starten.")));
    // Unlike the sample announcement, a refused one leaves the player stopped, asks for no
    // sentence and adds nothing to the history.
    EXPECT_FALSE(m.laeuft());
    EXPECT_TRUE(ansagen.sprueche.empty());
    EXPECT_TRUE(m.spruchVerlauf.empty());

    m.starten();
    m.mischer().deck(0).laden(rasterTitel(30, 120));
    a.schritt();
    ansagen.clip.reset();
    m.djAnsageSprechen();
    const std::string satz = ansagen.erzeugt.at(0);
    a.ruhen();
    EXPECT_EQ(m.meldung(), std::optional<std::string>(T("Die Sprachausgabe lieferte keine Stimme.")));
    // The history is filled when the sentence is chosen, not when it is heard, so a failing voice
    // does not take it out again.
    EXPECT_EQ(m.spruchVerlauf, (std::vector<std::string>{satz})) << "the sentence still counts as spoken";
}

// A draw picks the candidate at draw times 3, rounded down: 0.1 gives the first, 0.5 the second,
// 0.9 the third. A sentence found in the history is drawn again, up to eight times. After that,
// nine draws in all, the last one is spoken even though it is a repeat.
TEST(SoundDJPlayerAnsage, KuerzlichGesprocheneWerdenNeuGezogen) {
    struct Fall {
        const char* name;
        std::vector<double> folge;
        std::string erwartet;
        int gezogen;
    };
    // Candidates "Satz eins" (draws below 1/3), "Satz zwei", "Satz drei" (from 2/3);
    // "Satz eins" and "Satz zwei" were spoken lately.
    const Fall faelle[] = {
        {"frisch beim ersten Zug", {0.9}, "Satz drei", 1},
        {"beim dritten Zug frisch", {0.1, 0.5, 0.9}, "Satz drei", 3},
        {"acht Neuzüge treffen nur Bekanntes", {0.1}, "Satz eins", 9},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Aufbau a("neuziehen");
        Ansagen ansagen;
        Wuerfel w;
        a.umgebung = [&w](SoundDJPlayer::Umgebung& u) { u.zufall = [&w] { return w(); }; };
        auto& m = a.baue();
        m.starten();
        m.mischer().deck(0).laden(rasterTitel(30, 120));
        a.schritt();
        m.spruchVerlauf = {"Satz zwei", "Satz eins"};
        w.folge.assign(f.folge.begin(), f.folge.end());
        m.djAnsageSprechen();
        EXPECT_EQ(ansagen.erzeugt, (std::vector<std::string>{f.erwartet}));
        // The counter runs from the start of the case, so this also shows that starting and
        // loading drew nothing.
        EXPECT_EQ(w.gezogen, f.gezogen);
        EXPECT_EQ(m.spruchVerlauf.back(), f.erwartet);
    }
}

// Thirteen different sentences go in and the oldest drops out, leaving numbers 1 to 12 in spoken
// order.
TEST(SoundDJPlayerAnsage, VerlaufHaeltDieLetztenZwoelf) {
    Aufbau a("verlauf");
    Ansagen ansagen;
    ansagen.kandidaten.clear();
    for (int i = 0; i < 20; ++i)
        ansagen.kandidaten.push_back("Satz " + std::to_string(i));
    Wuerfel w;
    a.umgebung = [&w](SoundDJPlayer::Umgebung& u) { u.zufall = [&w] { return w(); }; };
    auto& m = a.baue();
    m.starten();
    m.mischer().deck(0).laden(rasterTitel(30, 120));
    a.schritt();
    for (int i = 0; i < 13; ++i) {
        // Aims at the middle of slot i to stay clear of rounding at its edges: for i = 3 the draw
        // is 0.175, and 0.175 * 20 = 3.5 picks number 3. No number comes twice, so nothing is
        // redrawn.
        w.folge = {(double(i) + 0.5) / 20.0};
        m.djAnsageSprechen();
    }
    std::vector<std::string> erwartet;
    for (int i = 1; i < 13; ++i)
        erwartet.push_back("Satz " + std::to_string(i));
    EXPECT_EQ(m.spruchVerlauf, erwartet);
}
