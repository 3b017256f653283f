/*
 * Opens the settings window on its sound page, taps the controls with simulated clicks and checks
 * what reaches the stored state. Each test with a window builds a Klang, whose taps go through the
 * real capsules, and reads the result back from the controller, the options or the hint text. The
 * shared stand records the questions the page asks and answers them, so a test sets the answer
 * beforehand and reads the wording afterwards. The last test needs no window and checks the
 * integer parser alone.
 */
#include "EinstellStand.h"

#include "main/einstellfenster/KlangSeite.h"
#include "main/panel/SSchalter.h"

#include <gtest/gtest.h>

namespace {

// The stand is declared before the window and is therefore destroyed after it, which matters
// because the window is built from st.u. The page pointer is only borrowed from the window and
// must not outlive it.
struct Klang {
    EinstellStand st;
    std::unique_ptr<SoundEinstellungenAnsicht> fenster;
    KlangSeite* seite = nullptr;

    Klang() {
        // The page is requested through command line words, so they must be in the list before the
        // window is constructed.
        st.u.argumente << QStringLiteral("--seite") << QStringLiteral("klang");
        fenster = std::make_unique<SoundEinstellungenAnsicht>(st.u);
        fenster->show();
        weiter();
        // The cast gives null when another page came up, so a test should assert seite before it
        // relies on it.
        seite = dynamic_cast<KlangSeite*>(fenster->seitenAnsicht());
    }
    // The choices in page order: level, curve, buffer.
    Wahl* wahl(int i) const { return alle<Wahl>(seite).at(std::size_t(i)); }
    // The first index picks the choice, the second the capsule in it: tippe(0, 2) hits the third
    // capsule of the level choice, which is Ultra. The click lands on the capsule's centre, and
    // weiter() runs before the caller reads anything.
    void tippe(int w, int i) {
        klicke(wahl(w), wahl(w)->kapsel(i).center());
        weiter();
    }
    SText* hinweis() const { return seite->findChild<SText*>(QStringLiteral("stufenHinweis")); }
    std::int64_t stufe() const { return st.regie->speicher().lautStufe; }
};

} // namespace

TEST(KlangSeite, HoehereStufeFragtErstUndAbbrechenAendertNichts) {
    Klang k;
    ASSERT_NE(k.seite, nullptr);
    // The answer is left at the stand's default here, and the expectations below count on that
    // being a refusal: one question, level still 0.
    k.tippe(0, 2);
    ASSERT_EQ(k.st.fragen.size(), 1u);
    const auto& f = k.st.fragen[0];
    EXPECT_EQ(f.nachricht, QStringLiteral("Achtung: ULTRA laut – Gehörschäden möglich!"));
    EXPECT_TRUE(f.info.startsWith(QStringLiteral("Ultra holt bei leiser Musik etwa 10 dB")));
    EXPECT_TRUE(f.info.endsWith(QStringLiteral(
        "\n\nUltra schaltet sich zu deinem Schutz nach einer Stunde von selbst auf Normal zurück.")));
    EXPECT_EQ(f.abbrechen, QStringLiteral("Abbrechen"));
    EXPECT_EQ(f.weiter, QStringLiteral("Ich verstehe – einschalten"));
    EXPECT_EQ(k.stufe(), 0);
    EXPECT_EQ(k.wahl(0)->gewaehlt(), 0);
    EXPECT_FALSE(k.hinweis()->isVisible());
}

TEST(KlangSeite, StufenwechselMitUndOhneFrage) {
    Klang k;
    k.st.bestaetigt = true;
    struct Schritt {
        int kapsel;
        std::int64_t stufe;
        std::size_t fragen; // asked so far
        const char* hinweis;
    };
    // The rows build on each other, each starting from the level the row before left behind. The
    // question count is a running total: only 0 to 1 and 1 to 2 raise the level, so it ends at 2
    // after five taps.
    const Schritt schritte[] = {
        {1, 1, 1, "MEGA LAUT ist an – Ohren schützen!"},
        {1, 1, 1, "MEGA LAUT ist an – Ohren schützen!"}, // the same level: no question, no change
        {2, 2, 2, "ULTRA LAUT ist an – Ohren schützen! Schaltet sich nach einer Stunde von selbst zurück."},
        {1, 1, 2, "MEGA LAUT ist an – Ohren schützen!"}, // lowering is immediate
        {0, 0, 2, ""},
    };
    for (const auto& s : schritte) {
        k.tippe(0, s.kapsel);
        EXPECT_EQ(k.stufe(), s.stufe);
        EXPECT_EQ(k.st.fragen.size(), s.fragen);
        EXPECT_EQ(k.hinweis()->text(), QString::fromUtf8(s.hinweis));
        EXPECT_EQ(k.hinweis()->isVisible(), s.stufe > 0);
    }
    // Mega's question carries Mega's texts, and no one-hour line.
    EXPECT_EQ(k.st.fragen[0].nachricht, QStringLiteral("Achtung: MEGA laut – das wird richtig laut!"));
    EXPECT_TRUE(k.st.fragen[0].info.startsWith(QStringLiteral("Mega holt")));
    EXPECT_FALSE(k.st.fragen[0].info.contains(QStringLiteral("einer Stunde")));
    // From Mega to Ultra asks again, with Ultra's texts.
    EXPECT_EQ(k.st.fragen[1].nachricht, QStringLiteral("Achtung: ULTRA laut – Gehörschäden möglich!"));
}

TEST(KlangSeite, UltraImEinstellungsSatzGespeichert) {
    Klang k;
    k.st.bestaetigt = true;
    // Read after the window is open, so that only saves made from the tap on count below.
    const int vorher = k.st.gesichert;
    k.tippe(0, 2);
    EXPECT_EQ(k.st.regie->speicher().lautStufe, 2);
    EXPECT_GT(k.st.regie->speicher().lautSeit, 0.0);
    EXPECT_GT(k.st.gesichert, vorher);
    rendere(*k.fenster, QStringLiteral("klang-ultra"));
}

TEST(KlangSeite, KurveBegrenzerUndPuffer) {
    Klang k;
    auto& o = *k.st.optionen;
    k.tippe(1, 0);
    EXPECT_EQ(o.kurve(), "linear");
    k.tippe(1, 2);
    EXPECT_EQ(o.kurve(), "fein");
    auto* begrenzer = erstes<SSchalter>(k.seite);
    ASSERT_NE(begrenzer, nullptr);
    // A single click has to end in off, so this relies on the limiter being on in a fresh stand.
    klicke(begrenzer);
    EXPECT_FALSE(o.begrenzerStandard());
    k.tippe(2, 0);
    EXPECT_EQ(o.puffer(), 256);
    k.tippe(2, 2);
    EXPECT_EQ(o.puffer(), 1024);
    // A buffer stored elsewhere shows no capsule; a tap stores the tapped one.
    o.setzePuffer(2048);
    // The options were changed past the page, so it needs this turn to take up 2048 before its
    // choice is read.
    weiter();
    EXPECT_EQ(k.wahl(2)->gewaehlt(), -1);
    k.tippe(2, 1);
    EXPECT_EQ(o.puffer(), 512);
}

TEST(KlangSeite, GanzzahlLesen) {
    struct Fall {
        const char* text;
        std::optional<std::int64_t> wert;
    };
    // The whole text has to be a number: one optional sign, then digits. A trailing letter, a
    // blank or a point gives no value at all, not the 12 or 1 in front of it. Both ends of the
    // 64-bit range still parse, and one above the upper end gives nothing instead of wrapping or
    // clamping.
    const Fall faelle[] = {{"512", 512},
                           {"+256", 256},
                           {"-1", -1},
                           {"0", 0},
                           {"9223372036854775807", INT64_MAX},
                           {"-9223372036854775808", INT64_MIN},
                           {"9223372036854775808", std::nullopt},
                           {"", std::nullopt},
                           {"+", std::nullopt},
                           {"+-5", std::nullopt},
                           {"12a", std::nullopt},
                           {" 12", std::nullopt},
                           {"1.5", std::nullopt}};
    for (const auto& f : faelle)
        EXPECT_EQ(KlangSeite::ganzzahl(f.text), f.wert) << f.text;
}
