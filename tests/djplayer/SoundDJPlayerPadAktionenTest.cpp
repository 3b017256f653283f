/*
 * Hands lists of pad actions to a player model and checks the switched-on pads, the number of
 * change reports and the entries that reach the master chain. The cases stand in one table, and
 * each gets a model of its own, so nothing carries over between them. Within a case the lists run
 * in order on the same model, and the checks come once after the last list.
 */
#include "tests/djplayer/SoundDJPlayerHilfe.h"

#include "main/klang/SoundKette.h"

using namespace djtest;

namespace {

// The master chain's entry of a player pad, as the engine got it.
const SEffektEinstellung* eintrag(SoundDJPlayer& m, const std::string& id) {
    for (const auto& e : m.mischer().kette().plan().effekte)
        if (e.auName == "dj:" + id) return &e;
    return nullptr;
}

} // namespace

TEST(SoundDJPlayerPadAktionen, AktionenInIhrerReihenfolge) {
    struct Fall {
        const char* name;
        // Each inner list is one call of pads, taken in list order. In the echoout case 32 stands
        // before -4, yet the pad ends off with its knob at 0.1: the place in the list decides, not
        // the number.
        std::vector<std::vector<SDJAktion>> schritte;
        std::set<std::string> an;
        std::map<std::string, float> knopf; // expected p[0] of the master entry
        bool rollHalb;
    };
    const Fall faelle[] = {
        {"Knopf vor dem Schalten",
         {{{4, "filterfahrt", true, 0.7f}}},
         {"filterfahrt"},
         {{"filterfahrt", 0.7f}},
         false},
        {"leer ändert nichts", {{{0, "gate", true, std::nullopt}}, {}}, {"gate"}, {}, false},
        {"an und wieder aus",
         {{{0, "roll", true, 0.2f}, {1, "gate", true, std::nullopt}}, {{8, "roll", false, std::nullopt}}},
         {"gate"},
         {{"roll", 0.2f}},
         true},
        {"der Schlag zählt hier nicht",
         {{{32, "echoout", true, std::nullopt}, {-4, "echoout", false, 0.1f}}},
         {},
         {{"echoout", 0.1f}},
         false},
        {"unbekanntes Pad nur im Stand", {{{0, "gibtsnicht", true, 0.5f}}}, {"gibtsnicht"}, {}, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Aufbau a("padaktionen");
        auto& m = a.baue();
        SEinstellung basis;
        // The base asks for no limiter, so the limiter expected further down does not come from
        // these settings.
        basis.begrenzer = false;
        m.mixerEinstellungUebernehmen(basis);
        int meldungen = 0;
        QObject::connect(&m, &SoundDJPlayer::geaendert, [&](SoundDJPlayer::Feld feld) {
            if (feld == SoundDJPlayer::Feld::padsAn) ++meldungen;
        });
        int erwartet = 0;
        for (const auto& schritt : f.schritte) {
            m.pads(schritt);
            erwartet += int(schritt.size());
        }
        EXPECT_EQ(meldungen, erwartet) << "one switch per action, none for an empty list";
        EXPECT_EQ(m.padsAn(), f.an);
        EXPECT_EQ(m.rollHalb, f.rollHalb);
        EXPECT_TRUE(m.mischer().kette().plan().begrenzer) << "the master limiter is always on";
        for (const auto& id : SoundDJPlayer::padListe()) {
            const SEffektEinstellung* e = eintrag(m, id);
            ASSERT_NE(e, nullptr) << id;
            EXPECT_EQ(e->an, f.an.count(id) > 0) << id;
            // A switched-off pad keeps its knob: roll ends off and still has 0.2.
            if (auto k = f.knopf.find(id); k != f.knopf.end()) {
                EXPECT_FLOAT_EQ(e->p.at(0), k->second) << id;
            }
        }
        EXPECT_EQ(eintrag(m, "gibtsnicht"), nullptr);
    }
}
