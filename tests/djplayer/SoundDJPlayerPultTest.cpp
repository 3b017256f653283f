// The console bridge on the real model: the console's switched-on pads as
// the controller hands them over, the player's pads, stem effects and the
// master effect list the engine gets.
#include "tests/djplayer/SoundDJPlayerHilfe.h"

#include "main/djpult/SDJKern.h"
#include "main/klang/SoundKette.h"

using namespace djtest;

namespace {

// A performance layer that runs stem effects on the model's record only.
struct Spuren final : SDJLeistungBasis {
    SoundDJPlayer& m;
    // While this is set, each start is refused with this text and nothing is recorded.
    std::optional<std::string> absage;
    std::vector<SDJStemEffekt> gestartet;
    int beendet = 0;
    explicit Spuren(SoundDJPlayer& modell) : m(modell) {}
    bool traegtStemEffekte() const override { return true; }
    // An empty result means success. The running effect is written into the model's own stemEffekt
    // field, where stemEffektBeenden and the tests read it back; without a given deck it goes to
    // deck 0.
    std::optional<std::string> stemEffektStarten(SDJStemEffekt art, std::optional<int> deck) override {
        if (absage) return absage;
        gestartet.push_back(art);
        m.stemEffekt = SDJStemStand{art, deck.value_or(0), {1, 1, 1, 1}};
        return std::nullopt;
    }
    void stemEffektBeenden() override {
        if (!m.stemEffekt()) return;
        ++beendet;
        m.stemEffekt = std::nullopt;
    }
};

// The id must be one that SDJKern::pad knows, because the result is dereferenced at once. The
// first parameter is p0 and the other three are 0.2, which shows whether the console's parameters
// were carried over.
SEffektEinstellung pultPad(const std::string& id, bool an = true, float p0 = 0.8f) {
    const SDJPad* pad = SDJKern::pad(id);
    SEffektEinstellung e = SDJKern::eintrag(*pad, an);
    e.p.assign(4, 0.2f);
    e.p[0] = p0;
    return e;
}

struct Pult {
    Aufbau a;
    SoundDJPlayer* m = nullptr;
    Spuren* spuren = nullptr;
    explicit Pult(const std::string& name) : a(name) {
        m = &a.baue();
        auto s = std::make_unique<Spuren>(*m);
        // The plain pointer is taken before the move, since s is empty afterwards.
        spuren = s.get();
        m->leistungAnmelden(std::move(s));
        m->starten();
        m->mischer().deck(0).laden(rasterTitel(60, 120));
        a.rechnen(0.01);
        a.schritt(1);
    }
    // abspielen switches in both directions, so it is called only when the state differs. The deck
    // is rendered first and the model stepped after that, so that decks() shows the new state.
    void spielen(bool an) {
        if (m->mischer().deck(0).spielt() != an) m->abspielen(0);
        a.rechnen(0.01);
        a.schritt(1);
        ASSERT_EQ(m->decks()[0].spielt, an);
    }
    // The master list's pad entries as "id" (on) or "-id" (off), in order.
    std::vector<std::string> masterPads() {
        std::vector<std::string> l;
        for (const auto& e : m->mischer().kette().plan().effekte)
            if (auto id = SDJKern::padID(e)) l.push_back((e.an ? "" : "-") + *id);
        return l;
    }
    const SEffektEinstellung* master(const std::string& id) {
        for (const auto& e : m->mischer().kette().plan().effekte)
            if (SDJKern::padID(e) == id) return &e;
        return nullptr;
    }
};

const std::vector<std::string> aus = {"-schleife", "-roll",    "-gate",   "-echoout",     "-filterfahrt",
                                      "-hallraum", "-flanger", "-bremse", "-rueckwaerts", "-bassweg"};

// Derives an expected list: pads named in `an` lose their minus sign but keep their place, and
// `dazu` goes to the end. With aus, {"hallraum"} and {"karaoke"}, "hallraum" stays sixth without
// its sign and "karaoke" becomes the eleventh entry.
std::vector<std::string> mit(std::vector<std::string> l, const std::vector<std::string>& an,
                             const std::vector<std::string>& dazu = {}) {
    for (auto& e : l)
        for (const auto& a : an)
            if (e == "-" + a) e = a;
    l.insert(l.end(), dazu.begin(), dazu.end());
    return l;
}

} // namespace

TEST(SoundDJPlayerPult, HallSchaltetDenEigenenHallraumMitDenParameternDesPults) {
    Pult t("pult-hall");
    auto& m = *t.m;
    // Of these three entries only the first leaves a trace: gate is switched off, and the bare
    // echo shows up neither among the pads nor in the master list.
    m.pultUebernehmen(
        {pultPad("hall", true, 0.9f), pultPad("gate", false), SEffektEinstellung(SEffektArt::echo)});
    EXPECT_EQ(m.pultPads(), (std::set<std::string>{"hallraum"}));
    EXPECT_EQ(t.masterPads(), mit(aus, {"hallraum"}));
    ASSERT_NE(t.master("hallraum"), nullptr);
    // The console's voice reverb is another kind than the player's room:
    // switched on, with the player's own parameters.
    ASSERT_NE(SDJKern::pad("hall")->art, SEffektArt::hall);
    EXPECT_EQ(t.master("hallraum")->art, SEffektArt::hall);
    EXPECT_EQ(t.master("hallraum")->p.at(0), SoundDJPlayer::padInfo("hallraum")->p[0]);
    // Through the controller's door, as each reconciliation calls it.
    m.dienst().pultUebernehmen({});
    // An empty list means that no console pad is on, so the hallraum taken over before goes off
    // again.
    EXPECT_TRUE(m.pultPads().empty());
    EXPECT_EQ(t.masterPads(), aus);
}

TEST(SoundDJPlayerPult, SpurPadsWerdenStemEffekteOderKettenEffekte) {
    struct Schritt {
        std::vector<std::string> pult; // switched-on console pads
        bool spielt;
        std::optional<std::string> spur;
        std::optional<SDJStemEffekt> effekt;
        std::vector<std::string> master; // console pads appended after the player's own
    };
    struct Fall {
        std::string name;
        std::vector<Schritt> schritte;
    };
    const auto ohne = SDJStemEffekt::ohneGesang;
    // Only one console pad at a time holds the stem effect; the others run in the chain. In the
    // take-over case karaoke holds it first and beatpause is a chain entry; once karaoke is
    // missing from the list, beatpause leaves the chain and starts ohneSchlagzeug.
    const std::vector<Fall> faelle = {
        {"karaoke while a deck plays, then off",
         {{{"karaoke"}, true, "karaoke", ohne, {}}, {{}, true, std::nullopt, std::nullopt, {}}}},
        {"karaoke while nothing plays runs as a chain effect",
         {{{"karaoke"}, false, std::nullopt, std::nullopt, {"karaoke"}}}},
        {"karaoke wins over nurstimme", {{{"nurstimme", "karaoke"}, true, "karaoke", ohne, {"nurstimme"}}}},
        {"a running stem effect is not replaced",
         {{{"karaoke"}, true, "karaoke", ohne, {}},
          {{"karaoke", "beatpause"}, true, "karaoke", ohne, {"beatpause"}}}},
        {"the next stem pad takes over once the first is off",
         {{{"karaoke", "beatpause"}, true, "karaoke", ohne, {"beatpause"}},
          {{"beatpause"}, true, "beatpause", SDJStemEffekt::ohneSchlagzeug, {}}}},
        {"foreign pads sorted by id",
         {{{"nurstimme", "karaoke", "hall"}, false, std::nullopt, std::nullopt, {"karaoke", "nurstimme"}}}},
    };
    for (const auto& f : faelle) {
        Pult t("pult-spur");
        auto& m = *t.m;
        for (std::size_t i = 0; i < f.schritte.size(); ++i) {
            const Schritt& s = f.schritte[i];
            // The deck's state has to be set before the list is handed over, since it decides
            // between stem effect and chain effect.
            t.spielen(s.spielt);
            std::vector<SEffektEinstellung> liste;
            for (const auto& id : s.pult)
                liste.push_back(pultPad(id));
            m.pultUebernehmen(liste);
            const std::string wo = f.name + " step " + std::to_string(i);
            EXPECT_EQ(m.pultSpur, s.spur) << wo;
            EXPECT_EQ(m.stemEffekt() ? std::optional(m.stemEffekt()->art) : std::nullopt, s.effekt) << wo;
            // hall is the one console pad of this table that switches a player pad, and that pad
            // has another name; it therefore changes an entry in place instead of adding one.
            std::vector<std::string> eigene;
            for (const auto& id : s.pult)
                if (id == "hall") eigene.push_back("hallraum");
            EXPECT_EQ(t.masterPads(), mit(aus, eigene, s.master)) << wo;
        }
    }
}

TEST(SoundDJPlayerPult, AbgelehnterStemEffektMeldetUndLaeuftAlsKette) {
    Pult t("pult-absage");
    auto& m = *t.m;
    t.spielen(true);
    // The deck already plays here, so the refusal is what sends karaoke to the chain.
    t.spuren->absage = "Mit einem kopiergeschützten Titel geht das nicht.";
    m.pultUebernehmen({pultPad("karaoke")});
    EXPECT_EQ(m.meldung(), "Mit einem kopiergeschützten Titel geht das nicht.");
    EXPECT_EQ(m.pultSpur, std::nullopt);
    EXPECT_EQ(t.masterPads(), mit(aus, {}, {"karaoke"}));
}

TEST(SoundDJPlayerPult, GleicheListeZweimalAendertNichts) {
    Pult t("pult-gleich");
    auto& m = *t.m;
    t.spielen(true);
    const auto liste = std::vector<SEffektEinstellung>{pultPad("karaoke"), pultPad("roll")};
    m.pultUebernehmen(liste);
    ASSERT_EQ(t.spuren->gestartet.size(), 1u);
    int meldungen = 0;
    // Connected after the first hand-over and without looking at the field, so a report of any
    // field during the second one counts.
    QObject::connect(&m, &SoundDJPlayer::geaendert, [&] { ++meldungen; });
    const auto vorher = m.mischer().kette().plan();
    m.pultUebernehmen(liste);
    EXPECT_EQ(meldungen, 0) << "nothing published";
    EXPECT_EQ(t.spuren->gestartet.size(), 1u);
    EXPECT_EQ(m.mischer().kette().plan(), vorher);

    // Two switched-on entries with the same pad id: the later one counts.
    m.pultUebernehmen({pultPad("roll", true, 0.1f), pultPad("roll", true, 0.6f)});
    // Unlike hall, whose player pad keeps its own parameters, roll takes the console's value
    // through to the master entry.
    EXPECT_EQ(m.pultEffekte.at("roll").p.at(0), 0.6f);
    EXPECT_EQ(t.master("roll")->p.at(0), 0.6f);
    EXPECT_TRUE(t.master("roll")->an);
    EXPECT_EQ(t.spuren->beendet, 1) << "karaoke went off: its stem effect ended";
}
