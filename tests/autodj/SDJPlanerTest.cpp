/*
 * Checks the planner that decides how, when and where one track goes over into the next. Parts of
 * the calculation are called directly, with a draw function that returns a fixed number, so a
 * chosen point of the unit interval takes the place of chance. Whole plans mostly come from a
 * planner with a seeded generator and a forced style, which leaves the mix point, the entry and
 * the pad actions to be worked out by hand. Those figures rest on the two model tracks `spurA` and
 * `spurB`: changing their tempo, first downbeat, length or loudness shifts the expected times in
 * many tables. Reasons are compared as whole strings, so their wording is part of what is checked.
 */
#include "main/autodj/SDJPlaner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using Gewichte = std::map<SDJStil, double>;

// A track for the style choice, which gets by with tempo, grid reliability, stems and key match.
// It has no loudness per bar; cases about mix points fill that in themselves. A bpm of 0 means the
// tempo is unknown.
SDJTitelInfo titel(double bpm, bool sicher, bool stems = false) {
    SDJTitelInfo t;
    t.bpm = bpm;
    t.sicher = sicher;
    t.dauer = 200;
    t.stemsBereit = stems;
    return t;
}

// Share of each style over evenly spread draws: the designed weights show
// through as shares of the unit interval.
Gewichte anteile(const SDJTitelInfo& a, const SDJTitelInfo& b, const std::vector<SDJStil>& bisher,
                 double eifer, std::string* grund = nullptr) {
    // The draws sit in the middle of 20,000 equal slots, so the count for a style is off by less
    // than one slot, 0.00005. That is well inside the 0.0002 that erwarteAnteile allows, and the
    // result is the same on every run.
    constexpr int n = 20000;
    Gewichte g;
    for (int i = 0; i < n; ++i) {
        const double r = (i + 0.5) / n;
        const auto [stil, text] =
            SDJPlanerRechnung::waehleStil(a, b, bisher, std::nullopt, eifer, [r] { return r; });
        g[stil] += 1.0 / n;
        // Only the text of the last draw survives, so the caller checks one reason per case, not
        // one per style.
        if (grund) *grund = text;
    }
    return g;
}

// Turns weights into shares: 6, 2 and 1 become 0.667, 0.222 and 0.111. A weight below 0.01 counts
// as 0.01, the floor the planner is expected to use as well.
void erwarteAnteile(const Gewichte& ist, const Gewichte& gewichte) {
    double summe = 0;
    for (const auto& [s, w] : gewichte)
        summe += std::max(w, 0.01);
    // Equal sizes rule out a style the table does not list. The floor weight still shows up: 0.01
    // of 18.51 is about 11 of the 20,000 draws.
    ASSERT_EQ(ist.size(), gewichte.size());
    for (const auto& [s, w] : gewichte) {
        ASSERT_TRUE(ist.count(s)) << SDJStile::rohwert(s);
        EXPECT_NEAR(ist.at(s), std::max(w, 0.01) / summe, 2e-4) << SDJStile::rohwert(s);
    }
}

// The deviation is how far a / b lies from 1, with half and double tempo tried as well: 120 / 128
// = 0.9375 gives 0.0625. It is measured against the second track, so swapping the arguments can
// change the value.
TEST(SDJPlaner, TempoAbweichungErlaubtDoppeltUndHalb) {
    EXPECT_DOUBLE_EQ(SDJPlanerRechnung::abweichung(120, 60), 0);
    EXPECT_DOUBLE_EQ(SDJPlanerRechnung::abweichung(60, 120), 0);
    EXPECT_DOUBLE_EQ(SDJPlanerRechnung::abweichung(120, 128), 0.0625);
    EXPECT_NEAR(SDJPlanerRechnung::abweichung(120, 132), 0.0909, 1e-4);
}

TEST(SDJPlaner, StilwahlFolgtDenGewichten) {
    using S = SDJStil;
    // The key match belongs to the outgoing track and describes its successor. Cases that leave it
    // unset get neither the changed weights nor the addition to the reason.
    SDJTitelInfo passtJa = titel(120, true);
    passtJa.tonartPasstZuNachfolger = true;
    SDJTitelInfo passtNein = titel(120, true);
    passtNein.tonartPasstZuNachfolger = false;
    struct Fall {
        const char* name;
        SDJTitelInfo a, b;
        // Played styles, the newest last. The last two are left out of the choice: after
        // crossfade, filter and echo-out, the crossfade is allowed again. If that would leave no
        // candidate, as with echo-out and brake for tempos too far apart, both stay in.
        std::vector<SDJStil> bisher;
        // Eagerness shifts weight from the long blend to the effects. For fitting tempos the rows
        // at 0, 0.5 and 2 follow straight lines: crossfade 4 − 2e, echo-out 1.5 + e, roll 1 + 2e,
        // gate 1 + 1.5e. At 2 the crossfade reaches 0 and is held by the floor.
        double eifer;
        Gewichte gewichte;
        std::string grund;
    };
    // The tempo class picks the candidates. An unreliable or unknown tempo comes first; then the
    // deviation decides: 128 (0.0625) fits, 132 (0.091) is somewhat different, 150 (0.2) is too
    // different. A key match multiplies the crossfade by 1.5. A mismatch cuts the crossfade to a
    // quarter and the filter to 0.7, and raises echo-out and roll by 1.3. Stem styles join only
    // when both tracks have their stems.
    const Fall faelle[] = {
        {"Tempo unsicher",
         titel(120, false),
         titel(120, true),
         {},
         0.5,
         {{S::echoOut, 6}, {S::bremse, 2}, {S::ueberblenden, 1}},
         "Tempo nicht sicher erkannt: mixt ohne Tempoangleich"},
        {"Tempo unbekannt",
         titel(0, true),
         titel(120, true),
         {},
         0.5,
         {{S::echoOut, 6}, {S::bremse, 2}, {S::ueberblenden, 1}},
         "Tempo nicht sicher erkannt: mixt ohne Tempoangleich"},
        {"zu verschieden",
         titel(120, true),
         titel(150, true),
         {},
         0.5,
         {{S::echoOut, 6}, {S::bremse, 3}},
         "Tempo zu verschieden (120 gegen 150): Echo-Ausklang statt Angleich"},
        {"etwas verschieden",
         titel(120, true),
         titel(132, true),
         {},
         0.5,
         {{S::ueberblenden, 4}, {S::filter, 3}, {S::echoOut, 3}, {S::rollAufbau, 2}},
         "Tempo etwas verschieden: beide treffen sich in der Mitte"},
        {"passt",
         titel(120, true),
         titel(128, true),
         {},
         0.5,
         {{S::ueberblenden, 3},
          {S::bassTausch, 3},
          {S::filter, 3},
          {S::echoOut, 2},
          {S::rollAufbau, 2},
          {S::gateAufbau, 1.75}},
         "Tempo passt: sauberer Übergang"},
        {"halbes Tempo passt",
         titel(120, true),
         titel(60, true),
         {},
         0.0,
         {{S::ueberblenden, 4},
          {S::bassTausch, 3},
          {S::filter, 3},
          {S::echoOut, 1.5},
          {S::rollAufbau, 1},
          {S::gateAufbau, 1}},
         "Tempo passt: sauberer Übergang"},
        {"passt mit Stems",
         titel(120, true, true),
         titel(120, true, true),
         {},
         0.5,
         {{S::ueberblenden, 3},
          {S::bassTausch, 3},
          {S::filter, 3},
          {S::echoOut, 2},
          {S::rollAufbau, 2},
          {S::gateAufbau, 1.75},
          {S::stimmen, 6.5},
          {S::mashup, 7}},
         "Tempo passt, Stimmen einzeln vorhanden"},
        {"Stems nur auf einer Seite",
         titel(120, true, true),
         titel(120, true, false),
         {},
         0.5,
         {{S::ueberblenden, 3},
          {S::bassTausch, 3},
          {S::filter, 3},
          {S::echoOut, 2},
          {S::rollAufbau, 2},
          {S::gateAufbau, 1.75}},
         "Tempo passt: sauberer Übergang"},
        {"Tonarten passen",
         passtJa,
         titel(120, true),
         {},
         0.5,
         {{S::ueberblenden, 4.5},
          {S::bassTausch, 3},
          {S::filter, 3},
          {S::echoOut, 2},
          {S::rollAufbau, 2},
          {S::gateAufbau, 1.75}},
         "Tempo passt: sauberer Übergang (Tonarten passen)"},
        {"Tonarten passen nicht",
         passtNein,
         titel(132, true),
         {},
         0.5,
         {{S::ueberblenden, 1}, {S::filter, 2.1}, {S::echoOut, 3.9}, {S::rollAufbau, 2.6}},
         "Tempo etwas verschieden: beide treffen sich in der Mitte (Tonarten passen nicht: kurze Übergänge "
         "bevorzugt)"},
        {"die letzten zwei setzen aus",
         titel(120, true),
         titel(132, true),
         {S::ueberblenden, S::filter, S::echoOut},
         0.5,
         {{S::ueberblenden, 4}, {S::rollAufbau, 2}},
         "Tempo etwas verschieden: beide treffen sich in der Mitte"},
        {"nur einer bleibt",
         titel(0, false),
         titel(0, false),
         {S::echoOut, S::bremse},
         0.5,
         {{S::ueberblenden, 1}},
         "Tempo nicht sicher erkannt: mixt ohne Tempoangleich"},
        {"alles zuletzt gespielt",
         titel(120, true),
         titel(150, true),
         {S::echoOut, S::bremse},
         0.5,
         {{S::echoOut, 6}, {S::bremse, 3}},
         "Tempo zu verschieden (120 gegen 150): Echo-Ausklang statt Angleich"},
        {"ein Stil im Verlauf",
         titel(120, true),
         titel(150, true),
         {S::bremse},
         0.5,
         {{S::echoOut, 6}},
         "Tempo zu verschieden (120 gegen 150): Echo-Ausklang statt Angleich"},
        {"Gewicht null zählt 0,01",
         titel(120, true),
         titel(120, true),
         {},
         2.0,
         {{S::ueberblenden, 0},
          {S::bassTausch, 3},
          {S::filter, 3},
          {S::echoOut, 3.5},
          {S::rollAufbau, 5},
          {S::gateAufbau, 4}},
         "Tempo passt: sauberer Übergang"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        std::string grund;
        erwarteAnteile(anteile(f.a, f.b, f.bisher, f.eifer, &grund), f.gewichte);
        EXPECT_EQ(grund, f.grund);
    }
}

// A forced style wins and gives "Test" as its reason. A stem style needs the stems of both tracks;
// with one side missing the planner falls back to the free choice and gives that choice's reason.
TEST(SDJPlaner, ErzwungenerStil) {
    const auto ziehe = [] { return 0.0; }; // free choice would give the first candidate
    struct Fall {
        SDJStil erzwungen;
        bool stemsA, stemsB;
        SDJStil stil;
        const char* grund;
    };
    for (const Fall& f :
         {Fall{SDJStil::echoOut, false, false, SDJStil::echoOut, "Test"},
          Fall{SDJStil::bremse, false, false, SDJStil::bremse, "Test"},
          Fall{SDJStil::stimmen, true, true, SDJStil::stimmen, "Test"},
          Fall{SDJStil::mashup, true, true, SDJStil::mashup, "Test"},
          Fall{SDJStil::stimmen, true, false, SDJStil::ueberblenden, "Tempo passt: sauberer Übergang"},
          Fall{SDJStil::mashup, false, true, SDJStil::ueberblenden, "Tempo passt: sauberer Übergang"}}) {
        const auto [stil, grund] = SDJPlanerRechnung::waehleStil(
            titel(120, true, f.stemsA), titel(120, true, f.stemsB), {}, f.erzwungen, 0.5, ziehe);
        EXPECT_EQ(stil, f.stil) << SDJStile::rohwert(f.erzwungen);
        EXPECT_EQ(grund, f.grund) << SDJStile::rohwert(f.erzwungen);
    }
}

// One loudness value per bar, all equal; the cases then lower single stretches.
std::vector<float> energie(std::size_t n, float wert) {
    return std::vector<float>(n, wert);
}

// The outro is the bar after the last loud one, searched from the end back to the middle: 30 for
// an outro from bar 30, 21 when the whole second half is quiet. It is capped at the last bar,
// hence 39 for 40 loud bars. Short tracks skip the search: 12 bars give 12 − 8 = 4, and 8 or fewer
// give 0. The entry is the first loud bar, at most 16.
TEST(SDJPlaner, AusklangUndEinstiegsTakt) {
    struct Fall {
        const char* name;
        std::vector<float> e;
        std::int64_t ausklang, einstieg;
    };
    std::vector<float> kurz = energie(16, 1.0f);
    for (std::size_t i = 0; i < 4; ++i)
        kurz[i] = 0.1f; // four quiet bars, loud middle
    std::vector<float> laut40 = energie(40, 1.0f);
    for (std::size_t i = 0; i < 3; ++i)
        laut40[i] = 0.2f; // quiet intro of three bars
    for (std::size_t i = 30; i < 40; ++i)
        laut40[i] = 0.3f; // outro from bar 30
    std::vector<float> zweiteHaelfteLeise = energie(40, 1.0f);
    for (std::size_t i = 20; i < 40; ++i)
        zweiteHaelfteLeise[i] = 0.1f; // the search stops at the middle
    std::vector<float> langerAnfang = energie(40, 1.0f);
    for (std::size_t i = 0; i < 20; ++i)
        langerAnfang[i] = 0.1f; // the entry search stops after 16 bars
    const Fall faelle[] = {
        {"leer", {}, 0, 0},
        {"7 Takte", energie(7, 1.0f), 0, 0},
        {"8 Takte", energie(8, 1.0f), 0, 0},
        {"12 Takte", energie(12, 1.0f), 4, 0},
        {"16 Takte, leiser Anfang", kurz, 15, 4},
        {"Ausklang ab Takt 30", laut40, 30, 3},
        {"durchgehend laut", energie(40, 1.0f), 39, 0},
        {"langer leiser Anfang", langerAnfang, 39, 16},
        {"zweite Hälfte leise", zweiteHaelfteLeise, 21, 0},
    };
    for (const Fall& f : faelle) {
        // Both results are bar numbers taken from the loudness alone, so the track needs no tempo
        // or length.
        SDJTitelInfo t;
        t.energie = f.e;
        EXPECT_EQ(SDJPlanerRechnung::ausklangTakt(t), f.ausklang) << f.name;
        EXPECT_EQ(SDJPlanerRechnung::einstiegTakt(t), f.einstieg) << f.name;
    }
}

// Bars and phrases count from the first downbeat, not from 0, and a time before it is moved up to
// it. For 40.0 the bar lines are 0.5 + 19 × 2 = 38.5 and 40.5, and the phrase line below is 0.5 +
// 2 × 16 = 32.5. A time exactly on a line stays there in both directions.
TEST(SDJPlaner, TaktUndPhrasenGrenzen) {
    SDJTitelInfo t;
    t.bpm = 120; // bar 2 s, phrase 16 s
    t.anker = 0.5;
    struct Fall {
        double sek;
        double ab, auf, phrase;
    };
    for (const Fall& f :
         {Fall{0.0, 0.5, 0.5, 0.5}, Fall{0.5, 0.5, 0.5, 0.5}, Fall{3.0, 2.5, 4.5, 0.5},
          Fall{4.5, 4.5, 4.5, 0.5}, Fall{16.5, 16.5, 16.5, 16.5}, Fall{40.0, 38.5, 40.5, 32.5}}) {
        EXPECT_DOUBLE_EQ(SDJPlanerRechnung::taktGrenze(t, f.sek, true), f.ab) << f.sek;
        EXPECT_DOUBLE_EQ(SDJPlanerRechnung::taktGrenze(t, f.sek, false), f.auf) << f.sek;
        EXPECT_DOUBLE_EQ(SDJPlanerRechnung::phrasenGrenze(t, f.sek), f.phrase) << f.sek;
    }
    // Without a tempo there is no bar length to divide by, so the time comes back unchanged; not
    // even the first downbeat is applied.
    t.bpm = 0;
    EXPECT_DOUBLE_EQ(SDJPlanerRechnung::taktGrenze(t, 3.3, true), 3.3);
    EXPECT_DOUBLE_EQ(SDJPlanerRechnung::phrasenGrenze(t, 3.3), 3.3);
}

// The designed example: forced echo-out on two tracks without tempo.
TEST(SDJPlaner, PlanOhneTempo) {
    // Neither track has a tempo, a grid or loudness values, so the plan rests on the two lengths.
    // The start lies 14 s before the end of the music, the same distance as 76 from 90 in
    // SpaetesterStartVomEndeDerMusik. Eagerness keeps the planner's default, and the reason calls
    // the start early.
    SDJTitelInfo a;
    a.dauer = 100;
    SDJTitelInfo b;
    b.dauer = 50;
    SDJPlaner<SDJZufall> planer(SDJZufall(1));
    planer.erzwungen = SDJStil::echoOut;
    const SDJUebergang p = planer.plane(a, b);
    EXPECT_EQ(p.stil, SDJStil::echoOut);
    EXPECT_DOUBLE_EQ(p.startA, 86);
    EXPECT_DOUBLE_EQ(p.startB, 0);
    EXPECT_EQ(p.schlaege, 8);
    EXPECT_DOUBLE_EQ(p.tempoGemeinsam, 0);
    EXPECT_EQ(p.aktionen, (std::vector<SDJAktion>{{4, "echoout", true, std::nullopt},
                                                  {8, "echoout", false, std::nullopt}}));
    EXPECT_EQ(p.begruendung,
              "Test bei 1:26 (früh (der Mix ist laut genug für den Wechsel)), 8 Schläge, echoOut.");
}

// Track A: 120 bpm (bar 2 s, phrase 16 s), first downbeat 0.5 s, 240 s long,
// loud from bar 4 to bar 99, an outro from bar 100 on.
SDJTitelInfo spurA() {
    SDJTitelInfo a = titel(120, true);
    a.anker = 0.5;
    a.dauer = 240;
    // 119 whole bars of 2 s from 0.5 s on reach 238.5 s; one more would run past the end at 240 s.
    a.energie = energie(119, 1.0f);
    for (std::size_t i = 0; i < 4; ++i)
        a.energie[i] = 0.2f;
    for (std::size_t i = 100; i < 119; ++i)
        a.energie[i] = 0.3f;
    return a;
}

// Track B: 124 bpm, first downbeat 0.2 s, three quiet bars before it gets loud.
SDJTitelInfo spurB() {
    SDJTitelInfo b = titel(124, true);
    b.anker = 0.2;
    b.dauer = 200;
    b.energie = energie(100, 1.0f);
    for (std::size_t i = 0; i < 3; ++i)
        b.energie[i] = 0.1f;
    return b;
}

TEST(SDJPlaner, MischpunktAufDerPhraseVorDemAusklang) {
    // Outro at bar 100: H = 0.5 + 200 = 200.5 s. Bass swap, 16 beats of 0.5 s:
    // latest start I = 240 − 8 − 8 = 224. Eagerness moves the point k half bars ahead.
    struct Fall {
        // The rows fit k as eight times the eagerness, cut to a whole number: 0.1 gives 0, 0.2
        // gives 1, 0.5 gives 4 and 1.0 gives 8. Half a bar is 1 s here, so 0.5 moves the target 4
        // s ahead.
        double eifer;
        double startA;
        // Rounding down to the phrase line gives the same start in all rows, so this text alone
        // shows whether eagerness took effect. A target up to one bar before the outro still
        // counts as being at the outro.
        const char* wann;
    };
    const char* frueh = "früh (der Mix ist laut genug für den Wechsel)";
    for (const Fall& f : {Fall{0.0, 192.5, "zum Ausklang"},  // 200.5 → phrase 192.5
                          Fall{0.1, 192.5, "zum Ausklang"},  // k = 0
                          Fall{0.5, 192.5, frueh},           // 196.5 → phrase 192.5
                          Fall{1.0, 192.5, frueh},           // 192.5 on the phrase line
                          Fall{0.2, 192.5, "zum Ausklang"}}) // k = 1: 199.5, not before 198.5
    {
        // The seed has no influence here: the style is forced, and a bass swap makes no draw of
        // its own.
        SDJPlaner<SDJZufall> planer(SDJZufall(3));
        planer.erzwungen = SDJStil::bassTausch;
        planer.eifer = f.eifer;
        const SDJUebergang p = planer.plane(spurA(), spurB());
        SCOPED_TRACE(f.eifer);
        EXPECT_DOUBLE_EQ(p.startA, f.startA);
        const double phrase = (p.startA - 0.5) / 16;
        EXPECT_DOUBLE_EQ(phrase, std::round(phrase));
        // The time in the reason drops the fraction: 192.5 s reads 3:12.
        EXPECT_EQ(p.begruendung, std::string("Test bei 3:12 (") + f.wann + "), 16 Schläge, bassTausch.");
        EXPECT_EQ(p.schlaege, 16);
        // The common tempo is the geometric mean, about 121.98 bpm, so both tracks are bent by the
        // same factor of about 1.017, one up and one down.
        EXPECT_DOUBLE_EQ(p.tempoGemeinsam, std::sqrt(120.0 * 124.0));
        EXPECT_TRUE(p.aktionen.empty());
    }
}

// A section boundary near the target beats the phrase line, the nearest one winning whatever the
// order of the list. Near means within 12 bars, 24 s here: 190.5 is 6 s from the target 196.5 and
// is taken, 170 is 26.5 s away and is not. At equal distance the first in the list stays, as with
// 210.5 and 190.5 around 200.5.
TEST(SDJPlaner, AbschnittGehtDerPhraseVor) {
    const double spaetestens = 240.0 - 16 * 0.5 - 4 * 2.0; // 224
    struct Fall {
        const char* name;
        double eifer;
        std::vector<double> abschnitte;
        // A given outro time replaces the one found from the loudness, and eagerness still
        // applies: 180 − 4 = 176, next to the section at 176.5. At 230 it lies after the latest
        // start of 224 and is ignored, so the target is 196.5 again.
        std::optional<double> ausklang;
        double startA;
    };
    const Fall faelle[] = {
        {"keine", 0.5, {}, std::nullopt, 192.5},
        {"nächster zum Ziel 196.5", 0.5, {100.5, 150.5, 190.5, 210.5}, std::nullopt, 190.5},
        {"näher ist besser", 0.5, {204.5, 190.0}, std::nullopt, 190.0},
        {"gleich weit: der erste", 0.0, {210.5, 190.5}, std::nullopt, 210.5},
        {"genau 0,45 × Dauer zählt nicht", 0.5, {0.45 * 240.0}, std::nullopt, 192.5},
        {"weiter als 12 Takte", 0.5, {170.0}, std::nullopt, 192.5},
        {"Ausklang zieht das Ziel vor", 0.5, {176.5, 210.5}, 180.0, 176.5},
        {"Ausklang nach dem spätesten Start zählt nicht", 0.5, {176.5, 210.5}, 230.0, 210.5},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        SDJTitelInfo a = spurA();
        a.abschnitte = f.abschnitte;
        a.ausklang = f.ausklang;
        SDJPlaner<SDJZufall> planer(SDJZufall(3));
        planer.erzwungen = SDJStil::bassTausch;
        planer.eifer = f.eifer;
        EXPECT_DOUBLE_EQ(planer.plane(a, spurB()).startA, f.startA);
    }

    // At the latest start: loud to the end, no eagerness, so the target is I itself.
    SDJTitelInfo a = spurA();
    // Loud to the last bar, the outro is bar 118 at 236.5 s, later than the latest start; the
    // target is therefore cut to 224.
    a.energie = energie(119, 1.0f);
    SDJPlaner<SDJZufall> planer(SDJZufall(3));
    planer.erzwungen = SDJStil::bassTausch;
    planer.eifer = 0;
    a.abschnitte = {spaetestens + 0.01};
    EXPECT_DOUBLE_EQ(planer.plane(a, spurB()).startA, spaetestens + 0.01);
    a.abschnitte = {spaetestens + 0.02};
    EXPECT_DOUBLE_EQ(planer.plane(a, spurB()).startA, 208.5); // phrase line before 224
}

// The latest start counts back from where A's music ends, not from the end
// of its file: after a fade or silence the mixer's own blend at the end of
// the music started before the planned mix point and replaced it.
TEST(SDJPlaner, SpaetesterStartVomEndeDerMusik) {
    // Bass swap, 16 beats of 0.5 s, and four bars of 2 s: the latest start is
    // 16 s before the end; a section there is taken, one after it is not.
    struct Fall {
        const char* name;
        // Zero means unknown. In that case, and when the value lies past the file's 240 s, the
        // file's end is used. With 236 the latest start moves from 224 to 220, which rules out the
        // section at 224.
        double musikEnde;
        double abschnitt;
        double startA;
    };
    const Fall faelle[] = {
        {"ende unbekannt: die datei", 0, 224, 224},
        {"stille nach 236 s: zu spaet", 236, 224, 208.5}, // the phrase line before 220
        {"stille nach 236 s", 236, 220, 220},
        {"ende nach der datei zaehlt nicht", 250, 224, 224},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        SDJTitelInfo a = spurA();
        // Loud throughout, so the outro at 236.5 s lies behind the latest start in all rows and
        // the end of the music alone sets the target.
        a.energie = energie(119, 1.0f);
        a.musikEnde = f.musikEnde;
        a.abschnitte = {f.abschnitt};
        SDJPlaner<SDJZufall> planer(SDJZufall(3));
        planer.erzwungen = SDJStil::bassTausch;
        planer.eifer = 0;
        EXPECT_DOUBLE_EQ(planer.plane(a, spurB()).startA, f.startA);
    }

    // Without a tempo: echo-out, 8 half-second beats; the outro 6 s before the end.
    SDJTitelInfo a;
    a.dauer = 100;
    a.musikEnde = 90;
    SDJTitelInfo b;
    b.dauer = 50;
    SDJPlaner<SDJZufall> planer(SDJZufall(1));
    planer.erzwungen = SDJStil::echoOut;
    EXPECT_DOUBLE_EQ(planer.plane(a, b).startA, 76); // 86 when the music runs to the end
}

// B normally enters at its first loud bar, about 6.0 s. With a known drop it enters so early that
// the drop falls on the end of the transition: 40 s less 16 beats of 60 / 124 s is 32.26 s, even
// though that is not on one of B's bar lines. A drop at 7 s would need a start before 0, and one
// at 120 s is too far into the track, so both keep the normal entry.
TEST(SDJPlaner, EinstiegInBAufDemTaktUndZumDrop) {
    const double taktB = 240.0 / 124;
    const double einstieg = 0.2 + 3 * taktB; // first loud bar
    struct Fall {
        const char* name;
        SDJStil stil;
        std::optional<double> drop;
        double startB;
    };
    const Fall faelle[] = {
        {"ohne Drop", SDJStil::bassTausch, std::nullopt, einstieg},
        {"Drop nach 16 Schlägen", SDJStil::bassTausch, 40.0, 40.0 - 16 * 60.0 / 124},
        {"Drop nach 32 Schlägen", SDJStil::ueberblenden, 40.0, 40.0 - 32 * 60.0 / 124},
        {"Bremse richtet nicht aus", SDJStil::bremse, 40.0, einstieg},
        {"Drop zu früh", SDJStil::bassTausch, 7.0, einstieg},
        {"Drop zu spät", SDJStil::bassTausch, 120.0, einstieg},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        SDJTitelInfo b = spurB();
        b.hoehepunkt = f.drop;
        SDJPlaner<SDJZufall> planer(SDJZufall(3));
        planer.erzwungen = f.stil;
        planer.eifer = 0.2; // no filter move in a crossfade
        EXPECT_NEAR(planer.plane(spurA(), b).startB, f.startB, 1e-9);
    }

    // Without tempo B enters at its first loud bar of 2 s.
    SDJTitelInfo b = spurB();
    // Without a tempo a bar counts as 2 s, as at 120 bpm, while the first downbeat still applies:
    // 0.2 + 6 = 6.2 s.
    b.bpm = 0;
    SDJPlaner<SDJZufall> planer(SDJZufall(3));
    planer.erzwungen = SDJStil::echoOut;
    EXPECT_DOUBLE_EQ(planer.plane(spurA(), b).startB, 0.2 + 3 * 2.0);
}

// Actions are listed in the order of their beats, and a pad that is switched on is switched off
// again by the last beat of the transition. The roll is switched on three times with rising
// values, 0, 0.5 and 1 at beats 4, 6 and 7, and needs a single switch-off at beat 8.
TEST(SDJPlaner, AktionenJeStilNachSchlag) {
    using A = SDJAktion;
    const auto ohne = std::nullopt;
    struct Fall {
        SDJStil stil;
        double eifer;
        double ziehung; // the one draw a forced style leaves: the crossfade's filter move
        std::vector<SDJAktion> aktionen;
        // 0 means no common tempo. Echo-out, roll and brake leave both tracks at their own speed
        // even though the tempos would fit.
        double tempo;
    };
    const double gemeinsam = std::sqrt(120.0 * 124.0);
    // The three crossfade rows pin down the filter move: at an eagerness of 0.5 a draw of 0.69
    // brings it and 0.70 does not, and at 0.35 even a draw of 0 leaves it out.
    const Fall faelle[] = {
        {SDJStil::ueberblenden,
         0.5,
         0.69,
         {A{24, "filterfahrt", true, ohne}, A{28, "filterfahrt", false, ohne}},
         gemeinsam},
        {SDJStil::ueberblenden, 0.5, 0.70, {}, gemeinsam},
        {SDJStil::ueberblenden, 0.35, 0.0, {}, gemeinsam},
        {SDJStil::echoOut, 0.5, 0, {A{4, "echoout", true, ohne}, A{8, "echoout", false, ohne}}, 0},
        {SDJStil::rollAufbau,
         0.5,
         0,
         {A{4, "roll", true, 0.0f}, A{6, "roll", true, 0.5f}, A{7, "roll", true, 1.0f},
          A{8, "roll", false, ohne}},
         0},
        {SDJStil::gateAufbau, 0.5, 0, {A{0, "gate", true, ohne}, A{8, "gate", false, ohne}}, gemeinsam},
        {SDJStil::bremse, 0.5, 0, {A{0, "bremse", true, ohne}, A{2, "bremse", false, ohne}}, 0},
        {SDJStil::bassTausch, 0.5, 0, {}, gemeinsam},
        {SDJStil::filter, 0.5, 0, {}, gemeinsam},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(SDJStile::rohwert(f.stil)) + " " + std::to_string(f.eifer));
        const double r = f.ziehung;
        const SDJUebergang p =
            SDJPlanerRechnung::plane(spurA(), spurB(), {}, f.stil, f.eifer, [r] { return r; });
        EXPECT_EQ(p.aktionen, f.aktionen);
        EXPECT_EQ(p.schlaege, SDJStile::schlaege(f.stil));
        EXPECT_DOUBLE_EQ(p.tempoGemeinsam, f.tempo);
    }

    // Stem styles carry no actions; an unreliable grid gives no common tempo.
    SDJTitelInfo a = spurA(), b = spurB();
    // Both sides need their stems; otherwise the forced mashup would give way to the free choice
    // and the check would look at another style.
    a.stemsBereit = b.stemsBereit = true;
    EXPECT_TRUE(
        SDJPlanerRechnung::plane(a, b, {}, SDJStil::mashup, 0.5, [] { return 0.0; }).aktionen.empty());
    b.sicher = false;
    EXPECT_DOUBLE_EQ(
        SDJPlanerRechnung::plane(a, b, {}, SDJStil::bassTausch, 0.5, [] { return 0.0; }).tempoGemeinsam, 0);
}

// Two planners with the same seed agree only as long as they get the same calls in the same order,
// since each plan uses up draws. Both therefore plan in every round, with the same history.
TEST(SDJPlaner, GleicherSamenGleichePlaene) {
    SDJPlaner<SDJZufall> eins(SDJZufall(99)), zwei(SDJZufall(99));
    std::vector<SDJStil> verlauf;
    std::map<SDJStil, int> gesehen;
    for (int i = 0; i < 200; ++i) {
        const SDJUebergang p = eins.plane(spurA(), spurB(), verlauf);
        ASSERT_EQ(p, zwei.plane(spurA(), spurB(), verlauf));
        // The planner never repeats one of the last two styles while others are left.
        if (verlauf.size() >= 2) {
            // This tempo pair offers six styles, so four remain after the last two are left out,
            // and the fallback that allows repeats cannot apply.
            EXPECT_NE(p.stil, verlauf[verlauf.size() - 1]);
            EXPECT_NE(p.stil, verlauf[verlauf.size() - 2]);
        }
        verlauf.push_back(p.stil);
        // Eight entries are more than the two the choice looks at, so trimming the front does not
        // change a plan.
        if (verlauf.size() > 8) verlauf.erase(verlauf.begin());
        ++gesehen[p.stil];
    }
    // 120 against 124 deviates by 0.032 and so falls into the fitting class. With a fixed seed the
    // 200 rounds run the same each time, so this count does not depend on luck.
    EXPECT_EQ(gesehen.size(), 6u); // every style of the fitting class, no stem styles
}

} // namespace
