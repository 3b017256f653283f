/*
 * Checks the pure judging functions of the self-test: report lines, environment values, a
 * recording's levels and clicks, transition counts, and limits for techniques, sound and controls.
 * Each test feeds small tables of made-up inputs and compares with exact texts, numbers or pass
 * flags, with most cases placed close to either side of a limit. Recordings are built in two
 * steps: sekunden turns one level per second into samples, and wav packs those into the bytes that
 * pruefeAufnahme reads. The German report texts are compared character by character, so a changed
 * wording, space or arrow breaks a test.
 */
#include "main/selbsttest/SDJSelbsttestPruefung.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace P = SDJSelbsttestPruefung;

namespace {

// A recording as the mix recorder writes it: 44-byte header, 16-bit stereo.
std::vector<std::uint8_t> wav(const std::vector<double>& links) {
    // The header bytes stay zero; only their number matters to the recording check here, since
    // these buffers are judged by the samples behind them.
    std::vector<std::uint8_t> d(44, 0);
    for (double x : links) {
        // The upper clamp stops one step below 1.0: 1.0 * 32768 would be 32768, one more than a
        // 16-bit sample holds. 0.5 becomes 16384, and -1.0 becomes -32768.
        const auto s =
            static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0, 32767.0 / 32768.0) * 32768.0));
        for (int k = 0; k < 2; ++k) {
            // Low byte first. The cast to unsigned comes before the shift, so a negative sample
            // splits into its plain bit pattern: -32768 is 0x8000 and gives 00, then 80. Both
            // channels get the same value.
            d.push_back(std::uint8_t(std::uint16_t(s) & 0xFF));
            d.push_back(std::uint8_t(std::uint16_t(s) >> 8));
        }
    }
    return d;
}

// Seconds of a steady level; a square wave of amplitude a has RMS a.
std::vector<double> sekunden(const std::vector<double>& pegel) {
    std::vector<double> s;
    for (double p : pegel)
        for (int i = 0; i < 44100; ++i)
            s.push_back(p);
    return s;
}

} // namespace

TEST(SDJSelbsttestPruefung, ZeileZeigtSekundenMitEinerStelle) {
    struct Fall {
        double s;
        const char* erwartet;
    };
    // Rounded, not cut off: 0.96 reads 1.0, while 12.34 goes down to 12.3.
    for (const auto& f :
         {Fall{12.34, "12.3 s  KI-DJ an\n"}, Fall{0.0, "0.0 s  KI-DJ an\n"}, Fall{0.96, "1.0 s  KI-DJ an\n"}})
        EXPECT_EQ(P::zeile(f.s, "KI-DJ an"), f.erwartet);
}

// A media file's name with a line break (or any control character) stays on
// its report line, escaped, and reads back unambiguously.
TEST(SDJSelbsttestPruefung, ZeileSchreibtNamenMaskiert) {
    struct Fall {
        std::string text, erwartet;
    };
    // The third text passes its length of 5, because building a string from the bare literal would
    // end at the zero byte after x. Umlauts and the dash pass through unchanged, so only control
    // characters and the backslash may be escaped.
    const Fall faelle[] = {
        {"Analyse zwei\nZeilen.mp3: FEHLER", "1.0 s  Analyse zwei\\nZeilen.mp3: FEHLER\n"},
        {"a\r\tb", "1.0 s  a\\r\\tb\n"},
        {std::string("x\0y\x1b\x7f", 5), "1.0 s  x\\x00y\\x1B\\x7F\n"},
        {"C:\\n", "1.0 s  C:\\\\n\n"}, // a backslash in a name is no escape
        {"Café – Ä", "1.0 s  Café – Ä\n"},
    };
    for (const auto& f : faelle) {
        const std::string z = P::zeile(1.0, f.text);
        EXPECT_EQ(z, f.erwartet);
        // The one line break left is the one that ends the report line.
        EXPECT_EQ(std::count(z.begin(), z.end(), '\n'), 1) << z;
    }
}

TEST(SDJSelbsttestPruefung, UmgebungsWerte) {
    // Only the exact text "1" switches on; a leading blank or a second digit already means off.
    // Null stands for an unset variable and must be accepted by all of these functions.
    EXPECT_TRUE(P::schalter("1"));
    for (const char* w : {"", "0", "11", "ja", " 1"})
        EXPECT_FALSE(P::schalter(w)) << w;
    EXPECT_FALSE(P::schalter(nullptr));
    EXPECT_FALSE(P::pfad(""));
    EXPECT_FALSE(P::pfad(nullptr));
    EXPECT_EQ(P::pfad("/x"), "/x");

    struct Fall {
        const char* wert;
        long long ziel;
        long long noetig;
    };
    // Anything that is not wholly a number, a lone plus sign included, falls back to a target of
    // 5. The required count is the target, but at most 3: a target of 10 requires 3, 2 requires 2,
    // and -1 stays -1.
    for (const auto& f :
         {Fall{nullptr, 5, 3}, Fall{"", 5, 3}, Fall{"zwei", 5, 3}, Fall{"2x", 5, 3}, Fall{"0", 0, 0},
          Fall{"1", 1, 1}, Fall{"+2", 2, 2}, Fall{"10", 10, 3}, Fall{"-1", -1, -1}, Fall{"+", 5, 3}})
        EXPECT_TRUE(P::uebergaengeZiel(f.wert) == f.ziel && P::uebergaengeNoetig(f.wert) == f.noetig)
            << (f.wert ? f.wert : "(unset)");
}

TEST(SDJSelbsttestPruefung, KurzeDateiFehltUndTeilsekundeHatKeinenPegel) {
    // A header without samples gives no result at all. A hundred frames do give one, but hold no
    // full second, so there is no level to judge, the start of the silence stays at -1 and the
    // verdict is a failure.
    EXPECT_FALSE(P::pruefeAufnahme(std::vector<std::uint8_t>(44, 0)));
    const auto a = P::pruefeAufnahme(wav(std::vector<double>(100, 0.5)));
    ASSERT_TRUE(a);
    EXPECT_EQ(P::aufnahmeText(*a),
              "AUFNAHME (ganzer Lauf): 0 s, Pegel 0.000, längste Stille 0 s (ab -1 s) → FEHLER");
}

TEST(SDJSelbsttestPruefung, StilleUndPegel) {
    struct Fall {
        std::vector<double> pegel;
        int stille;
        int ab;
        bool fehler;
    };
    const std::vector<double> laut(6, 0.2); // seconds 0 to 5 are not looked at
    // Puts six loud seconds in front, so the first value of rest is second 6. In the first case
    // the zeros therefore lie at seconds 7 and 8: a silence of 2 from 7, still allowed, where 3 is
    // not.
    auto mit = [&](std::vector<double> rest) {
        auto p = laut;
        p.insert(p.end(), rest.begin(), rest.end());
        return p;
    };
    // The third case has two silences, seconds 6 to 7 and 9 to 12; the longer one is reported, not
    // the first. The last case is silent only in the seconds that are skipped, so it reports none.
    const std::vector<Fall> faelle{
        {mit({0.2, 0, 0, 0.2}), 2, 7, false},
        {mit({0.2, 0, 0, 0, 0.2}), 3, 7, true},
        {mit({0, 0, 0.2, 0, 0, 0, 0, 0.2}), 4, 9, true},
        // 132 / 32768: the smallest 16-bit level not below 0.004 is no silence.
        {mit({0.00403, 0.00403, 0.00403, 0.2}), 0, -1, false},
        {{0, 0, 0, 0, 0, 0, 0.2, 0.2}, 0, -1, false},
    };
    for (std::size_t i = 0; i < faelle.size(); ++i) {
        const auto a = P::pruefeAufnahme(wav(sekunden(faelle[i].pegel)));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->pegel.size(), faelle[i].pegel.size()) << i;
        EXPECT_EQ(a->laengsteStille, faelle[i].stille) << i;
        EXPECT_EQ(a->stilleAb, faelle[i].ab) << i;
        EXPECT_EQ(a->fehler, faelle[i].fehler) << i;
    }
    // A quiet whole run fails on its overall level alone.
    EXPECT_TRUE(P::pruefeAufnahme(wav(sekunden(std::vector<double>(10, 0.02))))->fehler);
}

TEST(SDJSelbsttestPruefung, KnackserNachDenErstenDreiSekunden) {
    // Each pair below leaps from -0.9 to 0.9, a jump of 1.8. As the two pairs are adjacent, the
    // fall from 0.9 back to -0.9 between them is a jump as well, which makes three in a row.
    auto s = sekunden(std::vector<double>(14, 0.0));
    for (std::size_t i : {std::size_t(132300), std::size_t(132302)})
        s[i] = 0.9, s[i - 1] = -0.9;
    // Ten jumps inside second 12.
    for (int k = 0; k < 10; ++k) {
        // The leap from -0.6 to 0.7 is 1.3, just over the limit of 1.2, while the steps from and
        // back to zero stay below it. A distance of 4 frames leaves zeros between the pairs, so
        // each adds exactly one click.
        const std::size_t i = 12 * 44100 + 100 + std::size_t(k) * 4;
        s[i] = 0.7;
        s[i - 1] = -0.6;
    }
    const auto a = P::pruefeAufnahme(wav(s));
    ASSERT_TRUE(a);
    // The jump into frame 132,300 is skipped; those into 132,301 and 132,302 count.
    EXPECT_EQ(a->knackser, 2 + 10);
    // All 12 clicks are counted, but only the seconds of the first six are listed.
    EXPECT_EQ(P::knackserText(*a),
              "KNACKSER: 12 Stellen (Sprung > 1,2) bei s: [3, 3, 12, 12, 12, 12] → FEHLER");
    EXPECT_EQ(P::knackserText(P::Aufnahme{}), "KNACKSER: 0 Stellen (Sprung > 1,2)  → OK");
}

TEST(SDJSelbsttestPruefung, Urteil) {
    // OK needs both a clear error flag and at least the required number of transitions. With the
    // flag set, even 5 of 3 required is a failure.
    EXPECT_EQ(P::ergebnis(false, 3, 3), "ERGEBNIS: OK (3 Übergänge)");
    EXPECT_EQ(P::ergebnis(false, 99, 3), "ERGEBNIS: OK (99 Übergänge)");
    EXPECT_EQ(P::ergebnis(false, 2, 3), "ERGEBNIS: FEHLER (nur 2 Übergänge)");
    EXPECT_EQ(P::ergebnis(true, 5, 3), "ERGEBNIS: FEHLER (nur 5 Übergänge)");
    EXPECT_EQ(P::ergebnis(false, 0, 0), "ERGEBNIS: OK (0 Übergänge)");
}

TEST(SDJSelbsttestPruefung, ShowZusammenfassung) {
    struct Fall {
        std::vector<std::string> log;
        P::Show show;
        std::vector<std::string> zeilen;
        bool fehler;
    };
    // The two stem lines, Stimmen-Roll and Gesang-Tausch, appear only in the second case, which
    // sets stemsMoeglich. There a system voice counts as an announcement but not as one from the
    // server, and a missed refrain still counts for the preview. A voice insert needs as many ends
    // as starts, so none at all is fine.
    const std::vector<Fall> faelle{
        {{"ZWISCHENSPIEL 12 s", "ANSAGE KI-Stimme Hallo", "REFRAIN vorab"},
         {.einblendungen = 3},
         {"SHOW-TEST: Zwischenspiel OK", "SHOW-TEST: Ansage mit KI-Stimme vom Server OK",
          "SHOW-TEST: Stimmen-Einwurf gestartet 0×, beendet 0× OK",
          "SHOW-TEST: Ansage OK, Refrain-Vorschau OK, Einblendungen im Mischer: 3"},
         false},
        {{"ANSAGE Systemstimme", "REFRAIN verpasst", "STIMMEN-EINWURF Deck 1"},
         {.stemsMoeglich = true, .rollFertig = true, .stimmenRollZaehler = 0, .gesangFertig = true},
         {"SHOW-TEST: Stimmen-Roll FEHLER (nicht ausgelöst, Spuren nie bereit?)",
          "SHOW-TEST: Gesang-Tausch OK", "SHOW-TEST: Zwischenspiel FEHLER (keins)",
          "SHOW-TEST: Ansage mit KI-Stimme vom Server FEHLER (nur Mac-Stimme)",
          "SHOW-TEST: Stimmen-Einwurf gestartet 1×, beendet 0× FEHLER",
          "SHOW-TEST: Ansage OK, Refrain-Vorschau OK, Einblendungen im Mischer: 0"},
         true},
        {{},
         {},
         {"SHOW-TEST: Zwischenspiel FEHLER (keins)",
          "SHOW-TEST: Ansage mit KI-Stimme vom Server FEHLER (nur Mac-Stimme)",
          "SHOW-TEST: Stimmen-Einwurf gestartet 0×, beendet 0× OK",
          "SHOW-TEST: Ansage FEHLER (keine), Refrain-Vorschau FEHLER (keine), Einblendungen im Mischer: 0"},
         true},
    };
    for (std::size_t i = 0; i < faelle.size(); ++i) {
        const auto e = P::showZusammenfassung(faelle[i].log, faelle[i].show);
        EXPECT_EQ(e.zeilen, faelle[i].zeilen) << i;
        EXPECT_EQ(e.fehler, faelle[i].fehler) << i;
    }
}

TEST(SDJSelbsttestPruefung, ZahlenUndListenAlsText) {
    EXPECT_EQ(P::kurz(0.1), "0.1");
    EXPECT_EQ(P::kurz(1.5792448245246113), "1.5792448245246113");
    // A float is written with the digits a float needs; widened to double it would read
    // 0.949999988079071. The lists below hold doubles, which is why 1.4f shows its widened digits
    // there. They also write whole numbers with ".0", which kurz does not.
    EXPECT_EQ(P::kurz(0.95f), "0.95");
    EXPECT_EQ(P::kurz(1.0f), "1");
    EXPECT_EQ(P::liste(std::vector<double>{1, 0.5, 1.4f}), "[1.0, 0.5, 1.399999976158142]");
    EXPECT_EQ(P::liste(std::vector<std::vector<double>>{{1, 0}, {}}), "[[1.0, 0.0], []]");
    EXPECT_EQ(P::liste(std::array<bool, 2>{true, false}), "[true, false]");
    struct Fall {
        SPlayerMischStatus s;
        const char* text;
    };
    for (const auto& f : {Fall{SPlayerMischStatus::ruhig(), "ruhig"},
                          Fall{SPlayerMischStatus::vorlauf(3.5), "vorlauf(beatsBisStart: 3.5)"},
                          Fall{SPlayerMischStatus::uebergang(0.25), "uebergang(fortschritt: 0.25)"}})
        EXPECT_EQ(P::statusText(f.s), f.text);
}

TEST(SDJSelbsttestPruefung, AbstandImTakt) {
    struct Fall {
        double schlaege, rest;
    };
    // The signed distance to the nearest multiple of four beats: 3 is one before 4 and gives -1,
    // while -6.5 lies 1.5 after -8. Exactly half way, 2 and -2 keep their own sign.
    for (const auto& f : {Fall{0, 0}, Fall{3, -1}, Fall{-3, 1}, Fall{2, 2}, Fall{-2, -2}, Fall{2.5, -1.5},
                          Fall{9.25, 1.25}, Fall{-6.5, -2.5 + 4}, Fall{0.59, 0.59}, Fall{16, 0}})
        EXPECT_DOUBLE_EQ(P::taktRest(f.schlaege), f.rest) << f.schlaege;
    // Beat 8 of a grid starting at frame 1000 with downbeat phase 1.
    EXPECT_DOUBLE_EQ(P::schlagZahl(1000 + 9 * 22050.0, 1000, 22050, 1), 8.0);
}

TEST(SDJSelbsttestPruefung, GesangsTauschSpuren) {
    using G = std::array<float, 4>;
    struct Fall {
        G quelle, andere;
        bool voll, richtig;
    };
    // The last of the four gains is the vocals. The source deck must play nothing else, at a gain
    // from 0.3 to 3.0, and the other deck everything but them. A stray 0.1 on either side fails,
    // and so do correct gains while voll is false.
    for (const auto& f :
         {Fall{{0, 0, 0, 1.2f}, {1, 1, 1, 0}, true, true}, Fall{{0, 0, 0, 0.3f}, {1, 1, 1, 0}, true, true},
          Fall{{0, 0, 0, 3.0f}, {1, 1, 1, 0}, true, true}, Fall{{0, 0, 0, 0.29f}, {1, 1, 1, 0}, true, false},
          Fall{{0, 0, 0, 1.2f}, {1, 1, 1, 0}, false, false},
          Fall{{0, 0, 0.1f, 1.2f}, {1, 1, 1, 0}, true, false},
          Fall{{0, 0, 0, 1.2f}, {1, 1, 1, 0.1f}, true, false}})
        EXPECT_EQ(P::gesangSpurenRichtig(f.quelle, f.andere, f.voll), f.richtig) << f.quelle[3];
}

TEST(SDJSelbsttestPruefung, TechnikUrteil) {
    // 23 quiet looks in a row still pass, 24 do not (the run is summed in 0.05 steps).
    struct Fall {
        int still;
        bool bestanden;
    };
    for (const auto& f : {Fall{0, true}, Fall{23, true}, Fall{24, false}}) {
        // Each case needs a fresh measurement, since schritt adds to the duration and the silences
        // seen so far. The 30 loud looks alone last 1.5 s, so only the silence decides here: 23
        // looks are 1.15 s, 24 about 1.2 s.
        P::TechnikMessung m;
        m.name = "weich";
        m.beendet = m.neutral = m.neuesLied = true;
        m.pegel = 0.3;
        for (int i = 0; i < 30; ++i)
            m.stille.schritt(0.5);
        for (int i = 0; i < f.still; ++i)
            m.stille.schritt(0.001);
        m.stille.schritt(0.5);
        EXPECT_EQ(m.bestanden(), f.bestanden) << f.still << " " << m.stille.laengste;
    }
    P::TechnikMessung m;
    m.name = "echo";
    m.alt = 1;
    m.neu = 0;
    m.beendet = m.neutral = m.neuesLied = true;
    m.pegel = 0.5;
    for (int i = 0; i < 20; ++i)
        m.stille.schritt(0.5);
    // Twenty looks (one second) are too short.
    EXPECT_FALSE(m.bestanden());
    EXPECT_EQ(m.zeile(),
              "TECHNIK-TEST echo (B→A): 1.0 s, neues Lied läuft 1, Regler neutral 1, Pegel danach 0.50, "
              "längste Stille 0.00 s → FEHLER");
    // The same measurement goes on: the 21st look brings it to 1.05 s, and that alone turns the
    // verdict.
    m.stille.schritt(0.5);
    EXPECT_TRUE(m.bestanden());
    // The plus sign turns each lambda into a plain function pointer; without it the four would
    // have different types and could not share one list.
    for (auto verdirb :
         {+[](P::TechnikMessung& t) { t.neutral = false; },
          +[](P::TechnikMessung& t) { t.neuesLied = false; },
          +[](P::TechnikMessung& t) { t.beendet = false; }, +[](P::TechnikMessung& t) { t.pegel = 0.01; }}) {
        // Spoils a copy, so each round has exactly one flaw and the passing measurement stays
        // intact for the next.
        auto t = m;
        verdirb(t);
        EXPECT_FALSE(t.bestanden());
    }
}

TEST(SDJSelbsttestPruefung, KlangGrenzen) {
    auto ton = [](double sekunden, float a) {
        // Adding 0.5 rounds to the nearest frame, so a product that falls just below a whole
        // number does not lose one.
        std::vector<float> x(std::size_t(sekunden * 44100 + 0.5));
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = i % 2 ? a : -a;
        return x;
    };
    struct Fall {
        double sekunden;
        float a;
        bool studio, aufbau;
    };
    // The two checks have different limits. Studio sound passes from 1 to 4 s but not at 0.4 or 8
    // s, the build-up at 4 and 8 s but not at 2 s. At 4 s, 0.169 is too quiet only for the studio,
    // and 0.81 too loud only for the build-up.
    for (const auto& f :
         {Fall{1.0, 0.5f, true, false}, Fall{0.4, 0.5f, false, false}, Fall{8.0, 0.5f, false, true},
          Fall{4.0, 0.2f, true, true}, Fall{4.0, 0.169f, false, true}, Fall{4.0, 0.08f, false, false},
          Fall{4.0, 0.8f, true, true}, Fall{4.0, 0.81f, true, false}, Fall{4.0, 0.98f, false, false},
          Fall{2.0, 0.5f, true, false}}) {
        const auto x = ton(f.sekunden, f.a);
        const auto m = P::miss(x, x);
        EXPECT_EQ(P::studioKlangOK(m), f.studio) << f.sekunden << " " << f.a;
        EXPECT_EQ(P::aufbauKlangOK(m), f.aufbau) << f.sekunden << " " << f.a;
    }
    auto x = ton(1.0, 0.5f);
    const auto gut = P::miss(x, x);
    EXPECT_DOUBLE_EQ(gut.laut, 0.5);
    EXPECT_DOUBLE_EQ(gut.spitze, 0.5);
    // A single NaN among 44,100 samples must fail. Comparisons with NaN are false, so a limit
    // written as "reject if greater" would let it through.
    auto nan = x;
    nan[100] = std::nanf("");
    EXPECT_FALSE(P::studioKlangOK(P::miss(nan, x)));
    // Channels of unequal length fail too.
    EXPECT_FALSE(P::studioKlangOK(P::miss(x, ton(0.9, 0.5f))));
}

TEST(SDJSelbsttestPruefung, ReglerWelleUndPult) {
    // The passing call; each call below changes one of its five values, so the failure belongs to
    // that value. A final value 0.0011 off is already too far.
    EXPECT_TRUE(P::reglerGriffOK(0.5, 0.25, 0.0, 0.0, 0.5));
    EXPECT_FALSE(P::reglerGriffOK(0.5, 0.02, 0.0, 0.0, 0.5)); // jumped instead of moving
    EXPECT_FALSE(P::reglerGriffOK(0.5, 0.46, 0.0, 0.0, 0.5)); // hardly moved
    EXPECT_FALSE(P::reglerGriffOK(0.5, 0.25, 0.01, 0.0, 0.5));
    EXPECT_FALSE(P::reglerGriffOK(0.5, 0.25, 0.0, 0.05, 0.5));
    EXPECT_FALSE(P::reglerGriffOK(0.5, 0.25, 0.0, 0.0, 0.5011));

    std::vector<std::vector<std::uint8_t>> welle(4, std::vector<std::uint8_t>(1001, 10));
    for (auto& r : welle)
        r[500] = 21;
    EXPECT_TRUE(P::spurwelleOK(welle));
    // Only the last of the four rows drops from 21 to 20, so every row has to have a sufficient
    // peak.
    welle[3][500] = 20;
    EXPECT_FALSE(P::spurwelleOK(welle));
    // Restores the peak, so that the next failure comes from the length alone.
    welle[3][500] = 21;
    for (auto& r : welle)
        r.pop_back();
    EXPECT_FALSE(P::spurwelleOK(welle)); // 1000 values are not enough

    std::array<std::array<double, 3>, 2> eq{{{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}}};
    EXPECT_TRUE(P::pultNeutral(eq, {0.5, 0.5}));
    EXPECT_FALSE(P::pultNeutral(eq, {0.5, 0.49}));
    eq[1][2] = 0.51;
    EXPECT_FALSE(P::pultNeutral(eq, {0.5, 0.5}));
}

TEST(SDJSelbsttestPruefung, StemEffekte) {
    struct Fall {
        SDJStemEffekt e;
        const char* name;
        std::array<float, 4> spuren;
    };
    // The gains are compared exactly, without tolerance. Vocals alone are raised above full level,
    // to 1.4.
    for (const auto& f : {Fall{SDJStemEffekt::nurGesang, "nurGesang", {0, 0, 0, 1.4f}},
                          Fall{SDJStemEffekt::ohneGesang, "ohneGesang", {1, 1, 1, 0}},
                          Fall{SDJStemEffekt::drop, "drop", {0, 0, 0.9f, 1}},
                          Fall{SDJStemEffekt::ohneSchlagzeug, "ohneSchlagzeug", {0, 1, 1, 1}}}) {
        EXPECT_EQ(P::stemName(f.e), f.name);
        EXPECT_EQ(P::stemSpuren(f.e), f.spuren);
    }
}

TEST(SDJSelbsttestPruefung, UebergaengeZaehlen) {
    // One look each: the history's running total and newest entry, a forced
    // style, the mixer's count; then the count, and what the look reports.
    struct Blick {
        std::size_t gesamt;
        std::optional<SDJStil> neuester;
        bool erzwungen;
        long long mischer;
        long long gezaehlt;
        bool neuerStil, vomMischer;
    };
    struct Fall {
        const char* was;
        std::vector<Blick> blicke;
    } faelle[] = {
        {"forced style: every launched transition counts, the mixer's count does not",
         {{0, std::nullopt, true, 0, 0, false, false},
          {1, SDJStil::filter, true, 1, 1, true, false},
          {1, SDJStil::filter, true, 4, 1, false, false},
          {2, SDJStil::filter, true, 4, 2, true, false}}},
        {"free choice: stem styles count at launch, the rest through the mixer",
         {{1, SDJStil::bassTausch, false, 0, 0, true, false},
          {1, SDJStil::bassTausch, false, 1, 1, false, true},
          {2, SDJStil::stimmen, false, 1, 2, true, false},
          {3, SDJStil::echoOut, false, 3, 3, true, true}}},
        {"several new entries at once: only the newest is judged",
         {{3, SDJStil::mashup, false, 0, 1, true, false}, {5, SDJStil::bremse, true, 0, 2, true, false}}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        // Both values are carried from look to look and updated by zaehle, so the order of the
        // looks matters; each case starts again from zero.
        std::size_t stilAnzahl = 0;
        long long gezaehlt = 0;
        for (const auto& b : f.blicke) {
            // In the free-choice case, bassTausch leaves the count at 0 until the mixer reports 1,
            // while stimmen lifts it to 2 at once. The mixer's 3 then exceeds that and counts
            // again. Several new entries add only one: a total going from 0 to 3 counts 1.
            const auto s = P::zaehle(stilAnzahl, gezaehlt, b.gesamt, b.neuester, b.erzwungen, b.mischer);
            EXPECT_EQ(gezaehlt, b.gezaehlt) << b.gesamt;
            EXPECT_EQ(s.neuerStil, b.neuerStil) << b.gesamt;
            EXPECT_EQ(s.mischer, b.vomMischer) << b.gesamt;
            // The seen total catches up even when nothing was counted, so an entry is not judged
            // twice.
            EXPECT_EQ(stilAnzahl, b.gesamt);
        }
    }

    // A forced style past the history's eight entries: the history stands at
    // eight, the running total goes on, and so does the count.
    std::size_t stilAnzahl = 0;
    long long gezaehlt = 0;
    for (std::size_t n = 1; n <= 12; ++n)
        P::zaehle(stilAnzahl, gezaehlt, n, SDJStil::ueberblenden, true, 0);
    EXPECT_EQ(gezaehlt, 12);
}
