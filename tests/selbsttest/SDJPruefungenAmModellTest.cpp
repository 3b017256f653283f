// The effect test, the DJ feature test and the technique test on the real DJ
// player model and engine with its performance layer, the simulated output
// and a stepped clock: their waits run on the model's clock, so a test steps
// through them 50 ms at a time while the mixer renders.
#include "main/autodj/SDJLeistung.h"
#include "main/autodj/SDJStellenDienst.h"
#include "main/klang/SoundKette.h"
#include "main/selbsttest/SDJEffektPruefung.h"
#include "main/selbsttest/SDJNeuPruefen.h"
#include "main/selbsttest/SDJSelbsttest.h"
#include "main/selbsttest/SDJTechnikenPruefen.h"
#include "tests/djplayer/SoundDJPlayerHilfe.h"

#include <cstdlib>

using namespace djtest;

namespace {

// A track with a kick on every beat and a tone between, on a beat grid with
// bar sections every 16 beats.
std::shared_ptr<SPlayerTitel> musik(double sekunden, double bpm, const char* pfad) {
    auto t = rasterTitel(sekunden, bpm, 0, pfad);
    const double periode = t->periode;
    for (std::int64_t i = 0; i < t->frames; ++i) {
        const double imSchlag = std::fmod(double(i), periode) / 44100.0;
        const double kick = imSchlag < 0.08 ? std::sin(2 * std::numbers::pi * 55 * imSchlag) * 0.6 : 0.0;
        const double ton = 0.15 * std::sin(2 * std::numbers::pi * 330 * double(i) / 44100.0);
        t->l[i] = t->r[i] = float(kick + ton);
    }
    for (std::int64_t s = 16; s < t->schlagAnzahl(); s += 16)
        t->abschnitte.push_back(s);
    t->analysiert = true;
    return t;
}

struct Buehne {
    Aufbau a;
    SoundDJPlayer* m = nullptr;
    std::vector<std::string> zeilen;

    explicit Buehne(const std::string& name) : a(name) {
        static const bool registriert = [] {
            SoundDJPlayer::leistungBauHinzufuegen(&SDJLeistung::fuer);
            SDJStellenDienst::anmelden();
            return true;
        }();
        (void)registriert;
        m = &a.baue();
        m->starten();
        m->mischer().deck(0).laden(musik(90, 120, "/musik/a.wav"));
        m->mischer().deck(1).laden(musik(90, 124, "/musik/b.wav"));
        auto* p = m;
        SDJSelbsttest::Umgebung u;
        u.spektrum = [p] {
            auto& k = p->mischer().kette();
            k.setzeSpektrumAn(true);
            return k.spektrumKopie();
        };
        SDJSelbsttest::setzeUmgebung(std::move(u));
        laufen(0.1);
    }
    ~Buehne() { SDJSelbsttest::setzeUmgebung({}); }

    void laufen(double sekunden) {
        for (int i = 0; i < int(sekunden * 20 + 0.5); ++i) {
            a.rechnen(0.05);
            a.schritt(1);
        }
    }
    SDJSchreiber schreiber() {
        return [this](const std::string& t) { zeilen.push_back(t); };
    }
    // Runs a check to its end on the stepped clock (at most `sekunden`).
    template <class T> std::optional<T> fahre(SDJAblauf<T> ablauf, double sekunden) {
        auto ergebnis = std::make_shared<std::optional<T>>();
        [](SDJAblauf<T> a, std::shared_ptr<std::optional<T>> e)
            -> SDJAblauf<> { *e = co_await a; }(std::move(ablauf), ergebnis).loslassen();
        for (int i = 0; i < int(sekunden * 20) && !*ergebnis; ++i)
            laufen(0.05);
        return *ergebnis;
    }
    std::string alle() const {
        std::string t;
        for (const auto& z : zeilen)
            t += z + "\n";
        return t;
    }
    // The line that begins with `anfang`; empty when there is none.
    std::string zeile(const std::string& anfang) const {
        for (const auto& z : zeilen)
            if (z.rfind(anfang, 0) == 0) return z;
        return {};
    }
};

bool endetMit(const std::string& t, const std::string& ende) {
    return t.size() >= ende.size() && t.compare(t.size() - ende.size(), ende.size(), ende) == 0;
}

// The four recordings behind the studio sounds, as short noise bursts.
fs::path klaenge(Aufbau& a) {
    for (const char* name : {"horn", "sirene", "knall_tief", "knall_hart"})
        a.wav(std::string("Klaenge/") + name + ".wav", 0.5, 200);
    return a.ordner / "Klaenge";
}

} // namespace

TEST(SDJPruefungenAmModell, NeuTestAufLaufenderMusik) {
    struct Fall {
        bool mitAufnahmen;
        const char* aufnahmen;
    };
    for (const auto& f : {Fall{true, "NEU-TEST Aufnahmen gefunden:  → OK"},
                          Fall{false, "NEU-TEST Aufnahmen gefunden:  → FEHLER"}}) {
        Buehne b(f.mitAufnahmen ? "neu-mit" : "neu-ohne");
        const auto ordner = f.mitAufnahmen ? klaenge(b.a) : b.a.ordner / "leer";
        ::setenv("KALVERO_KLAENGE", ordner.c_str(), 1);
        b.m->abspielen(0);
        b.laufen(3.0);
        ASSERT_TRUE(b.m->mischer().deck(0).spielt());
        const auto ok = b.fahre(sdjNeuPruefen(*b.m, b.schreiber()), 120);
        ::unsetenv("KALVERO_KLAENGE");
        ASSERT_TRUE(ok) << b.alle();
        EXPECT_EQ(b.zeilen.front(), f.aufnahmen) << b.alle();
        for (const char* klang : {"hupe", "sirene", "laser", "einschlag"})
            EXPECT_TRUE(endetMit(b.zeile(std::string("NEU-TEST Klang ") + klang + ": "), " → OK"))
                << b.alle();
        for (const char* ok :
             {"NEU-TEST Ansage-Lautstärke: Musik ", "NEU-TEST Klang-Anzeige: höchster Ausschlag ",
              "NEU-TEST Regler fährt sichtbar: Bass 0.50 → ", "NEU-TEST Aufbauten: aufbau ",
              "NEU-TEST Technik Filter-Welle: Filter bis "})
            EXPECT_TRUE(endetMit(b.zeile(ok), " → OK")) << ok << "\n" << b.alle();
        EXPECT_EQ(b.zeile("NEU-TEST Ausgangs-Regel: "), "NEU-TEST Ausgangs-Regel:  → OK");
        // Without stems the console's vocal removal cannot be tried and the waveform is left out.
        EXPECT_EQ(b.zeile("NEU-TEST Hinweis: DJ-Pult"),
                  "NEU-TEST Hinweis: DJ-Pult Stimme weg gerade nicht prüfbar");
        EXPECT_EQ(b.zeile("NEU-TEST Farbige Wellenform"), "");
        EXPECT_FALSE(b.zeile("NEU-TEST DJ-Pult Bass weg: Effekte an ").empty());
        EXPECT_FALSE(b.zeile("NEU-TEST Vorhör-Wahl: ").empty());
        // The filter wave handed the music to deck B and left the desk at rest.
        EXPECT_TRUE(b.m->mischer().deck(1).spielt());
        EXPECT_FALSE(b.m->mischer().deck(0).spielt());
        EXPECT_FALSE(b.m->mixShow());
        EXPECT_TRUE(b.m->zwischenspieleAn());
        if (!f.mitAufnahmen) {
            EXPECT_FALSE(*ok);
        }
    }
}

TEST(SDJPruefungenAmModell, EffektTestOhneEinzelspuren) {
    Buehne b("effekt");
    ::setenv("KALVERO_KLAENGE", klaenge(b.a).c_str(), 1);
    b.m->abspielen(0);
    b.laufen(3.0);
    const auto r =
        b.fahre(sdjEffektePruefen(*b.m, b.schreiber(), SDJEffektUebergabe{std::nullopt, 0.0, true}), 300);
    ::unsetenv("KALVERO_KLAENGE");
    ASSERT_TRUE(r) << b.alle();
    ASSERT_GE(b.zeilen.size(), 6u) << b.alle();
    // No deck started by a vocal swap: it cannot stand where it stood.
    EXPECT_EQ(b.zeilen[0],
              "GESANG-TEST aus: alle Spuren an 1, gestartetes Deck -1 steht (spielt 0, bei -1.0 s, vorher "
              "0.0 s) 0 → FEHLER");
    EXPECT_FALSE(r->ausOK);
    // Refused stem effects are reported and skipped.
    for (std::size_t i = 1; i <= 3; ++i)
        EXPECT_EQ(b.zeilen[i].rfind("EFFEKT-TEST wartet (", 0), 0u) << b.zeilen[i];
    // The build-up sounds, but without stems there is no drop.
    EXPECT_EQ(b.zeile("EFFEKT-TEST Hinweis: "),
              "EFFEKT-TEST Hinweis: keine Einzelspuren für Deck 0 · Status ruhig · "
              "Einzelspuren [false, false]");
    EXPECT_EQ(b.zeile("EFFEKT-TEST aufbau: "),
              "EFFEKT-TEST aufbau: Klang 1, Drop 0, danach alles wie vorher 1, Spuren "
              "[[1.0, 1.0, 1.0, 1.0], [1.0, 1.0, 1.0, 1.0]] → FEHLER");
    EXPECT_TRUE(
        endetMit(b.zeile("EFFEKT-TEST markante Stellen: "), " gefunden, steht dort 1, nächste Stelle 1 → OK"))
        << b.alle();
    EXPECT_TRUE(endetMit(b.zeile("EFFEKT-TEST Schleife: "), ", danach gelöst 1 → OK")) << b.alle();
    EXPECT_FALSE(r->effektOK);
    // It ends with the feature test.
    EXPECT_FALSE(b.zeile("NEU-TEST Aufbauten: ").empty());
}

TEST(SDJPruefungenAmModell, TechnikTestWartetAufEinzelspuren) {
    Buehne b("technik");
    const auto a = b.a.wav("a.wav", 4), c = b.a.wav("c.wav", 4, 330);
    b.m->kiDJ = true;
    const auto ok =
        b.fahre(sdjTechnikenPruefen(*b.m, {a, c}, b.schreiber(), {SDJTechnik::weich, SDJTechnik::echo}), 400);
    ASSERT_TRUE(ok) << b.alle();
    EXPECT_FALSE(*ok);
    EXPECT_EQ(b.zeilen, (std::vector<std::string>{"TECHNIK-TEST weich: Einzelspuren nicht fertig → FEHLER",
                                                  "TECHNIK-TEST echo: Einzelspuren nicht fertig → FEHLER"}));
    // Both files were loaded, the automatic DJ stays off and the interludes come back.
    EXPECT_EQ(b.m->mischer().deck(0).aktuellerTitel()->url, c);
    EXPECT_EQ(b.m->mischer().deck(1).aktuellerTitel()->url, a);
    EXPECT_FALSE(b.m->kiDJ());
    EXPECT_TRUE(b.m->zwischenspieleAn());

    b.zeilen.clear();
    const auto einer = b.fahre(sdjTechnikenPruefen(*b.m, {a}, b.schreiber()), 10);
    ASSERT_TRUE(einer);
    EXPECT_FALSE(*einer);
    EXPECT_EQ(b.zeilen, std::vector<std::string>{"TECHNIK-TEST: zu wenige Titel"});
}
