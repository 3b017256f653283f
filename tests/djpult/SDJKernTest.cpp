/*
 * Exercises the functions that keep DJ pads inside an ordinary effect list, where an entry is a
 * pad only because its auName starts with "dj:". Each test builds a list by hand or through
 * pult(), changes it with SDJKern calls and reads back the raw parameters or the values derived
 * from them. The list passed in carries the state from call to call. einschalten and setze create
 * missing entries, whereas the setters for lengths and for the first regler act only on an entry
 * that already exists.
 */
#include "main/djpult/SDJKern.h"
#include "main/einstellungen/SEinstellung.h"

#include <gtest/gtest.h>

namespace {

using Liste = std::vector<SEffektEinstellung>;

SEffektEinstellung eigener(SEffektArt art) {
    return SEffektEinstellung(art);
}

// The art stays echo whatever the name says, so tests using this entry show that lookup goes by
// auName and not by art.
SEffektEinstellung mitName(const std::string& name, bool an = false) {
    SEffektEinstellung e(SEffektArt::echo);
    e.auName = name;
    e.an = an;
    return e;
}

// Position counts as well as content: the key registrations in SoundDJTest use it as their number,
// so bremse is 9 and roll is 6. Moving a pad in the catalogue changes those numbers.
TEST(SDJKern, KatalogInFesterOrdnung) {
    struct {
        const char* id;
        SEffektArt art;
        std::array<float, 4> p;
        const char* titel;
    } erwartet[] = {
        {"schleife", SEffektArt::schleife, {0.4f, 0.8f, 0.35f, 1.0f}, "Echo-Schleife"},
        {"hall", SEffektArt::stimmenHall, {0.7f, 0.4f, 0.9f, 0.8f}, "Stimme im Hall"},
        {"karaoke", SEffektArt::karaoke, {1.0f, 0.5f, 0.5f, 0.35f}, "Stimme weg (Karaoke)"},
        {"nurstimme", SEffektArt::nurStimme, {1.0f, 0.5f, 0.5f, 0.35f}, "Nur Stimme"},
        {"beatpause", SEffektArt::beatPause, {1.0f, 0.5f, 0.5f, 0.5f}, "Beat-Pause"},
        {"filterfahrt", SEffektArt::filterFahrt, {1.0f / 3.0f, 0.25f, 1.0f, 0.0f}, "Filter-Fahrt"},
        {"roll", SEffektArt::beatRoll, {0.5f, 1.0f, 0.0f, 0.0f}, "Beat-Roll"},
        {"gate", SEffektArt::taktGate, {0.0f, 0.9f, 0.5f, 0.0f}, "Takt-Gate"},
        {"echoout", SEffektArt::echoOut, {0.65f, 0.85f, 0.0f, 0.0f}, "Echo-Out"},
        {"bremse", SEffektArt::vinylBremse, {0.4f, 0.5f, 0.0f, 1.0f}, "Vinyl-Bremse"},
        {"rueckwaerts", SEffektArt::rueckwaerts, {0.2f, 1.0f, 0.0f, 1.0f}, "Rückwärts"},
        {"bassweg", SEffektArt::bassWeg, {0.6f, 0.0f, 0.0f, 1.0f}, "Bass weg"},
    };
    const auto& pads = SDJKern::pads();
    // The loop below indexes erwartet by the size of the catalogue, so a longer catalogue would
    // read past the twelve rows if the test went on.
    ASSERT_EQ(pads.size(), 12u);
    for (std::size_t i = 0; i < pads.size(); ++i) {
        EXPECT_EQ(pads[i].id, erwartet[i].id);
        EXPECT_EQ(pads[i].art, erwartet[i].art) << pads[i].id;
        EXPECT_EQ(pads[i].p, erwartet[i].p) << pads[i].id;
        EXPECT_EQ(pads[i].titel, erwartet[i].titel);
        EXPECT_FALSE(pads[i].hilfe.empty());
        // The address is compared, so pad() must return the catalogue element itself and not a
        // copy.
        EXPECT_EQ(SDJKern::pad(pads[i].id), &pads[i]);
        EXPECT_EQ(SDJKern::index(pads[i].id), int(i));
    }
    EXPECT_EQ(SDJKern::pad("hallraum"), nullptr);
    EXPECT_EQ(SDJKern::pad("Hall"), nullptr);
    EXPECT_EQ(SDJKern::marke, "dj:");
}

TEST(SDJKern, MarkeUndPadID) {
    struct {
        std::optional<std::string> name;
        bool istPad;
        // A missing id means the entry is no pad, while an empty id is a pad whose name ends right
        // after the colon. The colon is required and case matters.
        std::optional<std::string> id;
    } faelle[] = {{std::nullopt, false, std::nullopt},
                  {"dj:hall", true, "hall"},
                  {"dj:", true, ""},
                  {"DJ:hall", false, std::nullopt},
                  {"mix:filter", false, std::nullopt},
                  {"dj", false, std::nullopt}};
    for (const auto& f : faelle) {
        SEffektEinstellung e(SEffektArt::echo);
        e.auName = f.name;
        EXPECT_EQ(SDJKern::istPad(e), f.istPad) << f.name.value_or("-");
        EXPECT_EQ(SDJKern::padID(e), f.id);
    }
}

TEST(SDJKern, EinschaltenZweimalUndAusschaltenBehaeltEigene) {
    Liste l{eigener(SEffektArt::hall), eigener(SEffektArt::echo)};
    const auto eigene = l;
    SDJKern::einschalten(l);
    // Two own entries plus twelve pads. Pads are appended, so pad i sits at 2 + i and the own
    // entries keep indices 0 and 1.
    ASSERT_EQ(l.size(), 14u);
    for (std::size_t i = 0; i < 12; ++i) {
        const auto& e = l[2 + i];
        EXPECT_EQ(e.auName, "dj:" + SDJKern::pads()[i].id);
        EXPECT_FALSE(e.an);
        EXPECT_EQ(e.art, SDJKern::pads()[i].art);
        EXPECT_EQ(e.p, std::vector<float>(SDJKern::pads()[i].p.begin(), SDJKern::pads()[i].p.end()));
    }
    EXPECT_TRUE(SDJKern::istEin(l));
    const auto nachEinmal = l;
    // A second call finds all twelve ids present and must neither add nor reset anything.
    SDJKern::einschalten(l);
    EXPECT_EQ(l, nachEinmal);
    // Comparing with the saved copy covers order and parameters too, so removal may not disturb
    // the own entries around the pads.
    SDJKern::ausschalten(l);
    EXPECT_EQ(l, eigene);
    EXPECT_FALSE(SDJKern::istEin(l));
    SDJKern::ausschalten(l);
    EXPECT_EQ(l, eigene);
}

TEST(SDJKern, EinschaltenErgaenztFehlendeAmEnde) {
    // One pad is already there, so eleven are missing: 2 + 11 = 13. The existing entry keeps its
    // place and stays on; the others follow in catalogue order from index 2.
    Liste l{mitName("dj:roll", true), eigener(SEffektArt::echo)};
    SDJKern::einschalten(l);
    ASSERT_EQ(l.size(), 13u);
    EXPECT_TRUE(l[0].an);
    EXPECT_EQ(l[2].auName, "dj:schleife");
    EXPECT_EQ(l.back().auName, "dj:bassweg");
}

TEST(SDJKern, Setze) {
    Liste l;
    // The return value tells whether the list changed, so an unknown id and a repeated value both
    // give false.
    EXPECT_FALSE(SDJKern::setze(l, "hallraum", true));
    EXPECT_TRUE(l.empty());
    EXPECT_TRUE(SDJKern::setze(l, "bremse", true));
    ASSERT_EQ(l.size(), 1u);
    // A single pad entry is enough for istEin, although the other eleven are absent.
    EXPECT_TRUE(SDJKern::istEin(l));
    EXPECT_TRUE(SDJKern::ist(l, "bremse"));
    EXPECT_EQ(l[0].art, SEffektArt::vinylBremse);
    const auto vorher = l;
    EXPECT_FALSE(SDJKern::setze(l, "bremse", true));
    EXPECT_EQ(l, vorher);
    EXPECT_TRUE(SDJKern::setze(l, "bremse", false));
    EXPECT_FALSE(SDJKern::ist(l, "bremse"));
    // A pad switched off that has no entry still gets one.
    EXPECT_TRUE(SDJKern::setze(l, "gate", false));
    EXPECT_EQ(l.size(), 2u);
}

TEST(SDJKern, ZweiEintraegeDerselbenIDNurDerErste) {
    // With duplicate ids, reading and writing both stop at the first match. The second entry is
    // on, yet the pad counts as off, and later writes leave the second one as it was.
    Liste l{mitName("dj:roll", false), mitName("dj:roll", true)};
    l[0].p = {0.1f, 0, 0, 0};
    l[1].p = {0.9f, 0, 0, 0};
    EXPECT_FALSE(SDJKern::ist(l, "roll"));
    EXPECT_FLOAT_EQ(SDJKern::regler1(l, "roll", 0.5f), 0.1f);
    EXPECT_TRUE(SDJKern::setze(l, "roll", true));
    EXPECT_TRUE(l[0].an);
    SDJKern::setzeRegler1(l, "roll", 7.0f); // not clamped here
    EXPECT_EQ(l[0].p[0], 7.0f);
    EXPECT_EQ(l[1].p[0], 0.9f);
}

TEST(SDJKern, LesenOhneEintrag) {
    // An entry with an empty id must not be taken for "roll", so the fallback passed by the caller
    // comes back.
    const Liste l{mitName("dj:")};
    EXPECT_FALSE(SDJKern::ist(l, "roll"));
    EXPECT_EQ(SDJKern::regler1(l, "roll", 0.5f), 0.5f);
    // With no entry, the readers return what the catalogue defaults stand for: p[0] of 0.4 is 3
    // seconds, p[3] of 1.0 is 2 beats, and a filter run of 1/3 is 4 beats.
    EXPECT_EQ(SDJKern::schleifeSekunden({}), 3.0f);
    EXPECT_EQ(SDJKern::fahrtSchlaegeGewaehlt({}), 4.0f);
    EXPECT_EQ(SDJKern::schleifeSchlaegeGewaehlt({}), 2.0f);
    Liste leer;
    // None of these setters may create an entry, because one pad entry alone would already make
    // istEin true.
    SDJKern::setzeRegler1(leer, "roll", 1.0f);
    SDJKern::schleifeLaenge(leer, 6.0f);
    SDJKern::schleifeSchlaege(leer, 4.0f);
    SDJKern::schleifeSekundenBetrieb(leer);
    SDJKern::fahrtSchlaege(leer, 8.0f);
    EXPECT_TRUE(leer.empty());
}

Liste pult() {
    Liste l;
    SDJKern::einschalten(l);
    return l;
}

// Returns a reference into the list, so the list must outlive it. A missing entry throws, which
// fails the test instead of comparing against a made-up default.
const SEffektEinstellung& eintrag(const Liste& l, const std::string& id) {
    for (const auto& e : l)
        if (e.auName == "dj:" + id) return e;
    throw std::runtime_error("kein Eintrag");
}

TEST(SDJKern, SchleifeLaengeInSekunden) {
    struct {
        // The six lengths lie 0.2 apart, so 4 seconds, the fourth, is stored as 3/5 = 0.6. Lengths
        // not on offer, here 5 and 0, are stored as 0.4, the place of 3 seconds.
        float sekunden, p0;
    } faelle[] = {{1, 0.0f}, {2, 0.2f}, {3, 0.4f}, {4, 0.6f}, {6, 0.8f}, {8, 1.0f}, {5, 0.4f}, {0, 0.4f}};
    for (const auto& f : faelle) {
        Liste l = pult();
        SDJKern::schleifeLaenge(l, f.sekunden);
        EXPECT_FLOAT_EQ(eintrag(l, "schleife").p[0], f.p0) << f.sekunden;
        // These two would read back as 3 seconds, so they have no round trip to check.
        if (f.sekunden != 5 && f.sekunden != 0) {
            EXPECT_EQ(SDJKern::schleifeSekunden(l), f.sekunden);
        }
    }
}

TEST(SDJKern, SchleifeSchlaegeGewaehlt) {
    struct {
        // One parameter holds both the mode and the length: up to 0.05 there is no beat length,
        // steps of 0.1 then select 0.5 to 8 beats, values past 0.5 stay at 8, and from 0.95 the
        // result is 2.
        float p3;
        std::optional<float> schlaege;
    } faelle[] = {{0.0f, std::nullopt}, {0.05f, std::nullopt}, {0.06f, 0.5f}, {0.1f, 0.5f},
                  {0.2f, 1.0f},         {0.3f, 2.0f},          {0.4f, 4.0f},  {0.5f, 8.0f},
                  {0.7f, 8.0f},         {0.94f, 8.0f},         {0.95f, 2.0f}, {1.0f, 2.0f}};
    for (const auto& f : faelle) {
        Liste l = pult();
        for (auto& e : l)
            if (e.auName == "dj:schleife") e.p[3] = f.p3;
        EXPECT_EQ(SDJKern::schleifeSchlaegeGewaehlt(l), f.schlaege) << f.p3;
    }
}

TEST(SDJKern, SchleifeSchlaegeUndSekundenBetrieb) {
    struct {
        // Each doubling of the length adds 0.1. Lengths not on offer, 3 and 16, are stored as 1.0,
        // which reads back as 2 beats, so the round trip below leaves them out.
        float schlaege, p3;
    } faelle[] = {{0.5f, 0.1f}, {1, 0.2f}, {2, 0.3f}, {4, 0.4f}, {8, 0.5f}, {3, 1.0f}, {16, 1.0f}};
    for (const auto& f : faelle) {
        Liste l = pult();
        SDJKern::schleifeSchlaege(l, f.schlaege);
        EXPECT_FLOAT_EQ(eintrag(l, "schleife").p[3], f.p3) << f.schlaege;
        if (f.p3 < 1.0f) {
            EXPECT_EQ(SDJKern::schleifeSchlaegeGewaehlt(l), f.schlaege);
        }
    }
    Liste l = pult();
    // Seconds mode is stored as 0.0 and not as 1.0, since 1.0 would be read as 2 beats.
    SDJKern::schleifeSekundenBetrieb(l);
    EXPECT_EQ(eintrag(l, "schleife").p[3], 0.0f);
    EXPECT_EQ(SDJKern::schleifeSchlaegeGewaehlt(l), std::nullopt);
}

TEST(SDJKern, FilterFahrt) {
    struct {
        // Four lengths share the range in thirds, so 8 beats, the third, is 2/3. Lengths not on
        // offer land on 1/3, which is 4 beats.
        float schlaege, p0;
    } faelle[] = {{2, 0.0f},  {4, 1.0f / 3.0f}, {8, 2.0f / 3.0f},
                  {16, 1.0f}, {3, 1.0f / 3.0f}, {32, 1.0f / 3.0f}};
    for (const auto& f : faelle) {
        Liste l = pult();
        SDJKern::fahrtSchlaege(l, f.schlaege);
        EXPECT_FLOAT_EQ(eintrag(l, "filterfahrt").p[0], f.p0) << f.schlaege;
    }
    struct {
        // Reading rounds to the nearest third: 0.16 × 3 = 0.48 gives step 0 and 2 beats, 0.17 × 3
        // = 0.51 gives step 1 and 4 beats. The halfway value 0.5 goes up to 8.
        float p0, schlaege;
    } lesen[] = {{0.0f, 2}, {0.16f, 2}, {0.17f, 4}, {0.5f, 8}, {0.84f, 16}, {0.83f, 8}, {1.0f, 16}};
    for (const auto& f : lesen) {
        Liste l = pult();
        for (auto& e : l)
            if (e.auName == "dj:filterfahrt") e.p[0] = f.p0;
        EXPECT_EQ(SDJKern::fahrtSchlaegeGewaehlt(l), f.schlaege) << f.p0;
    }
}

TEST(SDJKern, KurzeParameterListeWirdNichtUeberlesen) {
    Liste l{mitName("dj:schleife")};
    // An entry without parameters is not the same as no entry: the missing p[3] reads as seconds
    // mode here, where an empty list gives 2 beats.
    l[0].p.clear();
    EXPECT_EQ(SDJKern::schleifeSchlaegeGewaehlt(l), std::nullopt);
    EXPECT_EQ(SDJKern::schleifeSekunden(l), 3.0f);
    // The setter has to lengthen the list to four values before it can store p[3].
    SDJKern::schleifeSchlaege(l, 4.0f);
    ASSERT_EQ(l[0].p.size(), 4u);
    EXPECT_FLOAT_EQ(l[0].p[3], 0.4f);
}

TEST(SDJKern, PadEintragMachtEinstellungNichtNeutral) {
    SEinstellung s;
    EXPECT_TRUE(s.istStandard());
    // All pads are still off at this point, so their mere presence is what makes the setting
    // differ from the standard.
    SDJKern::einschalten(s.effekte);
    EXPECT_FALSE(s.istStandard());
}

} // namespace
