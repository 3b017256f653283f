/*
 * Checks the spot, loop and beat-jump moves of SDJStellen against a fake model that records what
 * it is asked to do. titel builds tracks with a known beat grid, mitStellen plants a finished spot
 * list in the cache, and the tests then make a move and read back seeks, loop requests, pauses and
 * messages. Two states per deck matter: merker is the cache the finder fills, stand is what
 * stepping has published. A planted list belongs to the key of its track and stems state, so
 * changing either can make it stale.
 */
#include "main/autodj/SDJStellen.h"
#include "main/player/SPlayerTitel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

// Frames per beat: 44100 × 60 / 120 = 22050. Expected seek targets are the anchor plus beat × this
// value.
constexpr double periode = 22050; // 120 bpm

// A track of `schlaege` beats at 120 bpm, beat 0 at frame `anker`; with
// `klang` quiet with loud stretches from beat 64 and from beat 128 (the high point).
std::shared_ptr<SPlayerTitel> titel(const std::string& name, std::int64_t schlaege, double anker = 0,
                                    bool klang = false) {
    // The anchor adds to the length: 200 beats with an anchor of 1000 give 1000 + 200 × 22050 =
    // 4411000 frames.
    const auto frames = static_cast<std::int64_t>(anker + static_cast<double>(schlaege) * periode);
    auto t = std::make_shared<SPlayerTitel>(frames);
    t->name = name;
    t->bpm = 120;
    t->periode = periode;
    t->anker = anker;
    t->eins = 0;
    // Tracks of up to 140 beats get -1, no high point, because beat 128 would lie too near their
    // end or beyond it.
    t->hochSchlag = schlaege > 140 ? 128 : -1;
    // Without klang the loop ends at once. Tests that plant their own spots need no sound, and a
    // track of 300 beats has 6615000 frames.
    for (std::int64_t i = 0; klang && i < frames; ++i) {
        const double schlag = (static_cast<double>(i) - anker) / periode;
        // Both loud stretches last 32 beats and exclude their end: beat 95 has 0.4, beat 96 is
        // back at 0.05.
        const double a = schlag >= 128 && schlag < 160 ? 0.8 : schlag >= 64 && schlag < 96 ? 0.4 : 0.05;
        const auto x =
            static_cast<float>(a * std::sin(2 * std::numbers::pi * 220.0 * static_cast<double>(i) / 44100.0));
        t->l[i] = x;
        t->r[i] = x;
    }
    return t;
}

// Model double without an engine. Its state is plain members that a test sets directly; commands
// either change that state or are recorded, so a test can also prove that nothing was sent.
class FakeStellen final : public SDJStellenModell {
public:
    struct Deck {
        Titel titel;
        bool spielt = false;
        int pausen = 0;
        // Target of the last seek in frames. Empty means that no seek was sent, which a plain
        // number could not tell from a seek to frame 0.
        std::optional<double> sprung;
        std::vector<double> schlagSpruenge;
        std::vector<std::optional<double>> schleifen; // every request sent
    };
    std::array<Deck, 2> decks;
    bool ruhig_ = true, stumm = false;
    std::array<bool, 2> ext{false, false}, bereit{false, false};
    double cf = 0.5;
    std::optional<int> vorhoer;
    // Published state and cache are kept apart so that a test can see which of them a move wrote.
    std::array<SDJStellenStand, 2> stand, merker;
    std::array<int, 2> schleife_{0, 0};
    // Handed out by reference through cuePlatz, so SDJStellen writes the headphone position, in
    // seconds, straight into it.
    double platz = 0;
    std::vector<std::string> meldungen;
    int gesangEnde = 0, showEnde = 0;

    bool ruhig() const override { return ruhig_; }
    bool cueStumm() const override { return stumm; }
    Titel aktuellerTitel(int d) const override { return decks[d].titel; }
    bool geladen(int d) const override { return decks[d].titel != nullptr; }
    bool spielt(int d) const override { return decks[d].spielt; }
    // Stays null even when bereit is true. The stems state then changes the key, but the finder
    // gets no stems to work with.
    std::shared_ptr<SPlayerStems> stemsAnsicht(int) const override { return nullptr; }
    // Clears spielt as well as counting, so code that asks again after the pause sees a standing
    // deck.
    void pause(int d) override {
        ++decks[d].pausen;
        decks[d].spielt = false;
    }
    void springe(int d, double f, bool aufSchlag) override {
        // Spot moves work out the exact frame themselves; a seek with aufSchlag set fails the test
        // here.
        EXPECT_FALSE(aufSchlag);
        decks[d].sprung = f;
    }
    void springeSchlaege(int d, double s) override { decks[d].schlagSpruenge.push_back(s); }
    // Records a length in beats, or nullopt for a release. It does not touch schleife_, which
    // changes through setzeSchleife, so the tests can check both halves of a loop move.
    void deckSchleife(int d, std::optional<double> s) override { decks[d].schleifen.push_back(s); }
    bool extern_(int d) const override { return ext[d]; }
    bool stemsBereit(int d) const override { return bereit[d]; }
    double crossfader() const override { return cf; }
    std::optional<int> vorhoerDeck() const override { return vorhoer; }
    SDJStellenStand stellenStand(int d) const override { return stand[d]; }
    void setzeStellenStand(int d, const SDJStellenStand& s) override { stand[d] = s; }
    SDJStellenStand& stellenMerker(int d) override { return merker[d]; }
    int schleife(int d) const override { return schleife_[d]; }
    void setzeSchleife(int d, int s) override { schleife_[d] = s; }
    double& cuePlatz() override { return platz; }
    void setzeMeldung(const std::string& t) override { meldungen.push_back(t); }
    void gesangBeenden() override { ++gesangEnde; }
    void showAbbrechen() override { ++showEnde; }

    // Deck d holds a short track whose cached list has spots at the given beats.
    void mitStellen(int d, const std::vector<std::int64_t>& schlaege, double anker = 0) {
        // 300 beats leave room for the planted ones, the latest of which is beat 240.
        decks[d].titel = titel("Lied" + std::to_string(d), 300, anker);
        // The key uses bereit as it is now. A test that wants the planted list to go stale changes
        // bereit after this call.
        SDJStellenStand s{SDJStellen::schluessel(*decks[d].titel, bereit[d]), {}, -1};
        for (auto b : schlaege)
            s.liste.push_back(
                {b, b == schlaege.front() ? SDJStelle::Art::hoehepunkt : SDJStelle::Art::abschnitt});
        // Fills the cache but publishes nothing: stand keeps its number -1 until a step is made.
        merker[d] = s;
    }
    std::string letzte() const { return meldungen.empty() ? "" : meldungen.back(); }
};

const std::string keineStellen = "In diesem Lied wurden keine markanten Stellen gefunden.";
const std::string laeuftSchon = "Gerade läuft schon ein Übergang oder eine Show.";

// The key joins name, frame count and stems state, so two tracks of the same name but different
// length do not share a list.
TEST(SDJStellen, SchluesselNenntTitelFramesUndStems) {
    SPlayerTitel t(2'646'000);
    t.name = "Intro";
    EXPECT_EQ(SDJStellen::schluessel(t, false), "Intro\u00B72646000\u00B7ohne");
    EXPECT_EQ(SDJStellen::schluessel(t, true), "Intro\u00B72646000\u00B7mit");
}

TEST(SDJStellen, FinderLaeuftEinmalJeSchluesselUndLagenSindBruchteile) {
    FakeStellen m;
    SDJStellen s(m);
    m.decks[0].titel = titel("Lang", 200, 1000, true);
    const auto a = s.stellen(0);
    ASSERT_FALSE(a.liste.empty());
    EXPECT_EQ(a.nummer, -1);
    EXPECT_EQ(a.titel, SDJStellen::schluessel(*m.decks[0].titel, false));
    // Strictly rising beats also rule out two spots on the same beat.
    for (std::size_t i = 1; i < a.liste.size(); ++i)
        EXPECT_LT(a.liste[i - 1].schlag, a.liste[i].schlag);
    EXPECT_EQ(m.merker[0], a);
    // A changed cache entry with the same key is returned as is: the finder did not run again.
    m.merker[0].liste.resize(1);
    EXPECT_EQ(s.stellen(0).liste.size(), 1u);

    const auto lagen = s.stellenLagen(0);
    ASSERT_EQ(lagen.size(), 1u);
    const double frames = static_cast<double>(m.decks[0].titel->frames);
    // Positions are fractions of the whole track and include the anchor. A spot on beat 64, for
    // example, would lie at (1000 + 64 × 22050) / 4411000, about 0.32.
    EXPECT_DOUBLE_EQ(lagen[0], (1000 + periode * static_cast<double>(a.liste[0].schlag)) / frames);
}

// Four different reasons for an empty list end in the same message, with no seek and nothing
// published. The last case has sound and a grid, so the ext flag alone has to keep the list empty.
TEST(SDJStellen, OhneStellenNurMeldung) {
    struct Fall {
        const char* name;
        std::int64_t schlaege; // 0: no track
        bool raster;
        bool ext;
    };
    for (const Fall& f : {Fall{"leeres Deck", 0, true, false}, Fall{"zu kurz", 30, true, false},
                          Fall{"ohne Takt", 200, false, false}, Fall{"Musik-App", 200, true, true}}) {
        SCOPED_TRACE(f.name);
        FakeStellen m;
        SDJStellen s(m);
        if (f.schlaege > 0) m.decks[1].titel = titel("X", f.schlaege, 0, true);
        // The grid is taken away through bpm alone, while periode keeps its value. A case with
        // raster false needs a track, as the pointer is used without a check.
        if (!f.raster) m.decks[1].titel->bpm = 0;
        m.ext[1] = f.ext;
        EXPECT_TRUE(s.stellen(1).liste.empty());
        EXPECT_TRUE(s.stellenLagen(1).empty());
        s.naechsteStelle(1, 1);
        EXPECT_EQ(m.letzte(), keineStellen);
        EXPECT_FALSE(m.decks[1].sprung);
        EXPECT_EQ(m.stand[1], SDJStellenStand{});
    }
}

// Steps wrap at both ends of the five spots: 4 forward gives 0, 0 back gives 4. From "none chosen"
// a step back must give 4 as well; plain arithmetic modulo 5 would turn -1 - 1 into 3.
TEST(SDJStellen, SchrittArithmetikMitUmlauf) {
    struct Fall {
        int vorher;
        int richtung;
        int nachher;
    };
    const std::vector<std::int64_t> beats{16, 40, 64, 96, 128};
    for (const Fall& f :
         {Fall{-1, 1, 0}, Fall{-1, -1, 4}, Fall{4, 1, 0}, Fall{0, -1, 4}, Fall{2, 1, 3}, Fall{2, -1, 1}}) {
        SCOPED_TRACE(std::to_string(f.vorher) + " " + std::to_string(f.richtung));
        FakeStellen m;
        SDJStellen s(m);
        m.mitStellen(0, beats, 500);
        // The published state is set as if earlier steps had led there. For -1 it is emptied again
        // below, so that step has to take its list from the cache.
        m.stand[0] = m.merker[0];
        m.stand[0].nummer = f.vorher;
        if (f.vorher < 0) m.stand[0] = {};
        s.naechsteStelle(0, f.richtung);
        EXPECT_EQ(m.stand[0].nummer, f.nachher);
        EXPECT_EQ(m.stand[0].liste.size(), 5u);
        // Example: from 2 forward, spot 3 lies on beat 96, so the seek goes to 500 + 96 × 22050 =
        // 2117300.
        const double ziel = 500 + static_cast<double>(beats[static_cast<std::size_t>(f.nachher)]) * periode;
        EXPECT_EQ(m.decks[0].sprung, ziel);
        // The message counts from 1, the stored number from 0.
        EXPECT_TRUE(m.letzte().starts_with("Stelle " + std::to_string(f.nachher + 1) + " von 5 bei "))
            << m.letzte();
        // A step also calls off a show and a vocal swap, once each.
        EXPECT_EQ(m.showEnde, 1);
        EXPECT_EQ(m.gesangEnde, 1);
    }
}

// Cutting off keeps 65.9 s at "1:05", where rounding would say "1:06". Beat 8 lies at 4 s and
// shows that the seconds are padded to two digits.
TEST(SDJStellen, ZeitImBerichtAufSekundenAbgeschnitten) {
    struct Fall {
        double anker;
        std::int64_t schlag;
        const char* zeit;
    };
    // Beat 131 at 120 bpm lies at 65.5 s; with an anchor of 0.4 s at 65.9 s.
    for (const Fall& f : {Fall{17640, 131, "1:05"}, Fall{0, 8, "0:04"}, Fall{0, 240, "2:00"}}) {
        FakeStellen m;
        SDJStellen s(m);
        m.mitStellen(0, {f.schlag}, f.anker);
        s.naechsteStelle(0, 1);
        EXPECT_EQ(m.letzte(), std::string("Stelle 1 von 1 bei ") + f.zeit +
                                  " – steht bereit: START, DJ-Hören oder „Übergang“");
    }
}

TEST(SDJStellen, SpielzustandUndBericht) {
    const std::string bereit = "steht bereit: START, DJ-Hören oder „Übergang“";
    const std::string weiter = "läuft weiter, weil sonst nichts zu hören wäre";
    const std::string kopf = "du hörst sie im Kopfhörer: „Übergang“ mischt von hier";
    struct Fall {
        const char* name;
        int d;
        bool spielt, andereSpielt;
        double cf;
        std::optional<int> vorhoer;
        bool stumm;
        bool pausiert;
        std::string bericht;
    };
    for (const Fall& f : {
             Fall{"B neben hörbarem A", 1, true, true, 0.5, {}, false, true, bereit},
             Fall{"nur B hörbar", 1, true, true, 0.97, {}, false, false, weiter},
             Fall{"A neben hörbarem B", 0, true, true, 0.06, {}, false, true, bereit},
             Fall{"B ganz weggeblendet", 0, true, true, 0.04, {}, false, false, weiter},
             Fall{"steht", 1, false, true, 0.5, {}, false, false, bereit},
             Fall{"im Kopfhörer stumm", 0, true, true, 0.5, 0, true, false, kopf},
             Fall{"vorgehört aber laut", 0, true, true, 0.5, 0, false, true, bereit},
             Fall{"anderes Deck vorgehört", 0, true, true, 0.5, 1, true, true, bereit},
         }) {
        SCOPED_TRACE(f.name);
        FakeStellen m;
        SDJStellen s(m);
        m.mitStellen(f.d, {40});
        // The other deck gets a track too, so that it counts as loaded when SDJStellen asks what
        // else can be heard.
        m.decks[1 - f.d].titel = titel("Andere", 60);
        m.decks[f.d].spielt = f.spielt;
        m.decks[1 - f.d].spielt = f.andereSpielt;
        m.cf = f.cf;
        m.vorhoer = f.vorhoer;
        m.stumm = f.stumm;
        s.naechsteStelle(f.d, 1);
        EXPECT_EQ(m.decks[f.d].pausen, f.pausiert ? 1 : 0);
        EXPECT_TRUE(m.letzte().ends_with(" – " + f.bericht)) << m.letzte();
        // Only the headphone case stores a cue position: 40 × 22050 / 44100 = 20 seconds. In the
        // other cases the 0 from the start has to stay.
        EXPECT_EQ(m.platz, f.bericht == kopf ? 40 * periode / 44100 : 0.0);
    }
}

// Once a spot is chosen, the published list holds as long as the same track is on the deck. If
// stems finishing in the background renewed the list, the spot numbers would change under the
// user's hands.
TEST(SDJStellen, StemsWechselBehaeltGewaehlteStelle) {
    FakeStellen m;
    SDJStellen s(m);
    m.mitStellen(0, {16, 48, 80, 112});
    s.naechsteStelle(0, 1);
    s.naechsteStelle(0, 1);
    s.naechsteStelle(0, 1);
    ASSERT_EQ(m.stand[0].nummer, 2);
    m.bereit[0] = true; // stems ready after spot 3 was chosen
    const auto a = s.stellen(0);
    EXPECT_EQ(a, m.stand[0]);
    EXPECT_TRUE(a.titel.ends_with("ohne"));

    // Before any step, the stems state changes the key and the list is computed anew.
    FakeStellen n;
    SDJStellen t(n);
    n.mitStellen(0, {16, 48});
    EXPECT_EQ(t.stellen(0).liste.size(), 2u);
    n.bereit[0] = true;
    const auto b = t.stellen(0);
    EXPECT_TRUE(b.titel.ends_with("\u00B7mit"));
    EXPECT_EQ(b.nummer, -1);
    // The new list also replaces the planted one in the cache, so the next request under the key
    // with stems finds it there.
    EXPECT_EQ(n.merker[0], b);
    // Another track on the deck: the old numbering is not shown.
    m.decks[0].titel = titel("Neu", 300);
    EXPECT_EQ(s.stellen(0).nummer, -1);
}

// A loop button is a switch per length. Pressing the running length again releases the loop;
// pressing another length replaces it with a single request, without a release in between.
TEST(SDJStellen, Schleifen) {
    using Anfragen = std::vector<std::optional<double>>;
    struct Fall {
        const char* name;
        std::vector<int> druecke;
        int ende;
        Anfragen gesendet;
    };
    for (const Fall& f : {
             Fall{"4 an", {4}, 4, {4.0}},
             Fall{"4 zweimal löst", {4, 4}, 0, {4.0, std::nullopt}},
             Fall{"4 dann 8 direkt", {4, 8}, 8, {4.0, 8.0}},
             Fall{"8 zweimal", {8, 8}, 0, {8.0, std::nullopt}},
         }) {
        SCOPED_TRACE(f.name);
        FakeStellen m;
        SDJStellen s(m);
        m.mitStellen(0, {16});
        for (int k : f.druecke)
            s.schleifeUmschalten(0, k);
        EXPECT_EQ(m.schleife_[0], f.ende);
        EXPECT_EQ(m.decks[0].schleifen, f.gesendet);
        // A loop that could be set or released says nothing; messages are kept for refusals.
        EXPECT_TRUE(m.meldungen.empty());
    }
}

TEST(SDJStellen, AbsagenUndStilleFaelle) {
    // Loop without beat grid, loop and spot step during a transition.
    FakeStellen m;
    SDJStellen s(m);
    m.mitStellen(0, {16});
    m.decks[0].titel->bpm = 0;
    s.schleifeUmschalten(0, 4);
    EXPECT_EQ(m.letzte(), "Ohne erkannten Takt geht keine Schleife.");
    // With the grid back, the next refusal can only come from ruhig_.
    m.decks[0].titel->bpm = 120;
    m.ruhig_ = false;
    s.schleifeUmschalten(0, 4);
    EXPECT_EQ(m.letzte(), laeuftSchon);
    s.naechsteStelle(0, 1);
    EXPECT_EQ(m.letzte(), laeuftSchon);
    // A refused move leaves no trace: no spot chosen, no seek, no loop length and no request to
    // the deck.
    EXPECT_EQ(m.stand[0].nummer, -1);
    EXPECT_FALSE(m.decks[0].sprung);
    EXPECT_EQ(m.schleife_[0], 0);
    EXPECT_TRUE(m.decks[0].schleifen.empty());
    // The beat jump does not care about the mixer.
    s.taktSprung(0, 8);
    EXPECT_EQ(m.decks[0].schlagSpruenge, std::vector<double>{8});

    // Empty deck and music-app deck: nothing happens, nothing is said.
    for (bool ext : {false, true}) {
        FakeStellen e;
        SDJStellen t(e);
        if (ext) {
            // In the second round the deck holds a track with a valid grid, so the ext flag alone
            // has to stop both moves.
            e.mitStellen(1, {16});
            e.ext[1] = true;
        }
        t.schleifeUmschalten(1, 4);
        t.taktSprung(1, -8);
        EXPECT_TRUE(e.meldungen.empty());
        EXPECT_TRUE(e.decks[1].schleifen.empty());
        EXPECT_TRUE(e.decks[1].schlagSpruenge.empty());
        EXPECT_EQ(e.schleife_[1], 0);
    }
    // Releasing a loop that is not running sends nothing.
    FakeStellen r;
    SDJStellen u(r);
    u.schleifeLoesen(0);
    EXPECT_TRUE(r.decks[0].schleifen.empty());
}

// A jump or a spot step moves the play position away from the running loop, so the loop has to be
// released on the way. Otherwise the deck could be held in the old loop.
TEST(SDJStellen, SprungUndStelleLoesenLaufendeSchleife) {
    struct Fall {
        const char* name;
        bool sprung;
    };
    for (const Fall& f : {Fall{"Sprung", true}, Fall{"Stelle", false}}) {
        SCOPED_TRACE(f.name);
        FakeStellen m;
        SDJStellen s(m);
        m.mitStellen(1, {16, 32});
        s.schleifeUmschalten(1, 8);
        if (f.sprung)
            s.taktSprung(1, -8);
        else
            s.naechsteStelle(1, 1);
        // The model's number and the deck's requests have to agree: 0 shown, and a release sent
        // after the 8 beats.
        EXPECT_EQ(m.schleife_[1], 0);
        EXPECT_EQ(m.decks[1].schleifen, (std::vector<std::optional<double>>{8.0, std::nullopt}));
    }
}

} // namespace
