// The vocal swap, the vocal shift and the instant mix-in on the real engine
// with the simulated output, a stepped clock and the real stem service
// running a small separation model (low tones to bass, middle to other, high
// tones to vocals).
#include "tests/djplayer/SoundDJPlayerHilfe.h"

#include "main/djplayer/SDJPegelAbgleich.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/ki/SKIKonfig.h"
#include "main/ki/SPlayerStems.h"
#include "main/ki/SPlayerStemsDienst.h"
#include "tests/ki/KIModellBau.h"

using namespace djtest;

namespace {

constexpr double rate = 44100.0;

// Bins below 200 Hz to bass, up to 1.5 kHz to other, above to vocals.
void gesangModell(const fs::path& ordner) {
    std::vector<float> m(4 * 2048, 0.0f);
    for (int b = 0; b < 2048; ++b) {
        const double hz = b * rate / 4096.0;
        m[std::size_t((hz < 200 ? 1 : hz < 1500 ? 2 : 3) * 2048 + b)] = 1.0f;
    }
    kitest::modellSchreiben(ordner, "vierSpuren", {{"binMaske", m}});
}

// A track with music (a 110 Hz tone) and "vocals" (a 3 kHz tone) on a beat
// grid starting at frame 0.
std::shared_ptr<SPlayerTitel> klangTitel(double sekunden, double bpm, float musik, float stimme,
                                         const char* pfad) {
    auto t = rasterTitel(sekunden, bpm, 0, pfad);
    for (std::int64_t i = 0; i < t->frames; ++i) {
        const double z = double(i) / rate;
        const float x = float(musik * std::sin(2 * std::numbers::pi * 110 * z) +
                              stimme * std::sin(2 * std::numbers::pi * 3000 * z));
        t->l[i] = x;
        t->r[i] = x;
    }
    t->analysiert = true;
    return t;
}

// Bar phase of a deck in beats, as the alignment computes it.
double taktPhase(SoundDJPlayer& m, int d) {
    const auto& deck = m.mischer().deck(d);
    const auto t = deck.aktuellerTitel();
    return (deck.position() - t->anker) / t->periode - double(t->eins);
}

struct Gesang {
    Aufbau a;
    SoundDJPlayer* m = nullptr;
    fs::path modell;

    explicit Gesang(const std::string& name, bool mitModell = true) : a("gesang-" + name) {
        SPlayerStemsDienst::gemeinsam().setzeMerklisteAn(false);
        modell = a.ordner / "Modell.mlmodelc";
        if (mitModell) {
            gesangModell(modell);
            SKIKonfig::setzeModellURL(modell);
        } else {
            SKIKonfig::setzeModellURL(std::nullopt);
        }
        m = &a.baue();
        m->starten();
    }
    ~Gesang() {
        SoundDJPlayer::setzeGesangStellenSuche({});
        SoundDJPlayer::setzeGesangsAnfaenge({});
        a.m.reset();
        SPlayerStemsDienst::gemeinsam().abwarten();
        SKIKonfig::setzeModellURL(std::nullopt);
    }

    void lege(int d, std::shared_ptr<SPlayerTitel> t) {
        m->mischer().deck(d).laden(std::move(t));
        a.rechnen(0.01);
        a.schritt(1);
    }
    // Waits until the stem service delivered both decks' stems (the guard
    // only keeps a broken test from hanging).
    bool stemsAbwarten() {
        return kitest::warteBis([&] {
            a.ruhen();
            return m->stemsBereit()[0] && m->stemsBereit()[1];
        });
    }
    // Two decks with stems: A sings loud, B softer, both at `bpm`.
    void zweiDecks(double bpmA = 120, double bpmB = 120, float stimmeB = 0.1f) {
        lege(0, klangTitel(40, bpmA, 0.3f, 0.2f, "/musik/a.wav"));
        lege(1, klangTitel(40, bpmB, 0.3f, stimmeB, "/musik/b.wav"));
        ASSERT_TRUE(stemsAbwarten());
    }
    void spiele(int d, double ab) {
        m->mischer().deck(d).springe(ab * rate);
        m->mischer().deck(d).abspielen();
        a.rechnen(0.01);
    }
    // Engine and clock side by side, in clock steps of 50 ms.
    void lauf(int schritte) {
        for (int i = 0; i < schritte; ++i) {
            a.rechnen(0.05);
            a.schritt(1);
        }
    }
    std::array<float, 4> gains(int d) const { return m->stemGain()[std::size_t(d)]; }
};

} // namespace

TEST(SoundDJPlayerGesang, AblehnungenInIhrerReihenfolge) {
    {
        Gesang g("ohne-modell", false);
        g.lege(0, klangTitel(10, 120, 0.3f, 0.2f, "/musik/a.wav"));
        EXPECT_EQ(g.m->gesangStarten(0), T("Dafür braucht Kalvero das KI-Modul (Einstellungen → KI)."));
    }
    Gesang g("ablehnung");
    auto& m = *g.m;
    g.lege(0, klangTitel(40, 145, 0.3f, 0.2f, "/musik/a.wav"));
    EXPECT_EQ(m.gesangStarten(0), T("Auf beiden Plattentellern muss ein Lied liegen."));
    g.lege(1, klangTitel(40, 100, 0.3f, 0.1f, "/musik/b.wav"));
    // The stems arrive through the main loop: before it runs they are not ready.
    EXPECT_EQ(m.gesangStarten(1),
              T("Die Einzelspuren der beiden Lieder sind noch nicht fertig – das dauert je Lied etwas."));
    ASSERT_TRUE(g.stemsAbwarten());
    EXPECT_EQ(m.gesangStarten(0), T("Erst ein Lied starten."));

    // Deck B plays at 100 against A's track of 145: refused with both tempos,
    // the vocal deck's first.
    g.spiele(1, 5);
    std::string text = T("Das Tempo passt nicht zusammen (%.0f gegen %.0f Schläge pro Minute).");
    text.replace(text.find("%.0f"), 4, "145");
    text.replace(text.find("%.0f"), 4, "100");
    EXPECT_EQ(m.gesangStarten(0), text);

    // A running transition refuses before the tempo is looked at.
    m.mischer().uebergangJetzt();
    g.a.rechnen(0.2);
    ASSERT_NE(m.mischer().status().art, SPlayerMischStatus::Art::ruhig);
    EXPECT_EQ(m.gesangStarten(0), T("Gerade läuft schon ein Übergang oder eine Show."));
    EXPECT_FALSE(m.gesang()) << "a refusal changes nothing";
    EXPECT_EQ(m.gesangNummer, 0);
    EXPECT_EQ(g.gains(0), (std::array<float, 4>{1, 1, 1, 1}));
}

TEST(SoundDJPlayerGesang, TempoAbstandMitHalbemUndDoppeltemTempo) {
    struct Fall {
        double bezug, bpm;
        bool passt;
    };
    for (const Fall& f : {Fall{100, 140, true}, Fall{100, 145, false}, Fall{90, 178, true},
                          Fall{120, 120, true}, Fall{60, 130, true}, Fall{200, 70, false}}) {
        const double r = f.bezug / f.bpm;
        const double erwartet = std::min({std::abs(r - 1), std::abs(r / 2 - 1), std::abs(2 * r - 1)});
        EXPECT_NEAR(SoundDJPlayer::tempoAbstand(f.bezug, f.bpm), erwartet, 1e-12);
        EXPECT_EQ(SoundDJPlayer::tempoAbstand(f.bezug, f.bpm) <= 0.3, f.passt) << f.bezug << " / " << f.bpm;
    }
}

TEST(SoundDJPlayerGesang, TaktSprungBleibtZwischenMinusZweiUndZwei) {
    struct Fall {
        double pa, pb, sprung;
    };
    for (const Fall& f : {Fall{0, 3.5, -0.5}, Fall{3.5, 0, 0.5}, Fall{1, 1.03, 0}, Fall{0, 2, 2},
                          Fall{2, 0, -2}, Fall{10.25, 3.0, 0.75}, Fall{-1, 5.5, -1.5}})
        EXPECT_NEAR(SoundDJPlayer::taktSprung(f.pa, f.pb), f.sprung, 1e-9) << f.pa << " → " << f.pb;
}

TEST(SoundDJPlayerGesang, TaktAngleichAufEchtenDecks) {
    Gesang g("takt", false);
    auto& m = *g.m;
    g.lege(0, rasterTitel(60, 120, 0.1 * rate, "/musik/a.wav"));
    g.lege(1, rasterTitel(60, 120, 0.3 * rate, "/musik/b.wav"));
    struct Fall {
        double a, b; // seconds
    };
    for (const Fall& f : {Fall{10.0, 21.3}, Fall{30.2, 5.05}, Fall{12.0, 12.0}}) {
        m.mischer().deck(0).springe(f.a * rate);
        m.mischer().deck(1).springe(f.b * rate);
        g.a.rechnen(0.001);
        const double vorher = taktPhase(m, 0);
        const double sprung = SoundDJPlayer::taktSprung(vorher, taktPhase(m, 1));
        SoundDJPlayer::taktAngleich(m.mischer().deck(0), m.mischer().deck(1));
        g.a.rechnen(0.001);
        EXPECT_NEAR(taktPhase(m, 0) - vorher, sprung, 1e-3) << "deck A moved by the computed jump";
        const double rest = std::fmod(std::abs(taktPhase(m, 0) - taktPhase(m, 1)), 4.0);
        EXPECT_LT(std::min(rest, 4.0 - rest), 0.05) << f.a << " / " << f.b;
    }
    // Without a beat grid on one deck nothing moves.
    g.lege(1, klangTitel(20, 0, 0.1f, 0.1f, "/musik/ohne.wav"));
    const double p = m.mischer().deck(0).position();
    SoundDJPlayer::taktAngleich(m.mischer().deck(0), m.mischer().deck(1));
    g.a.rechnen(0.001);
    EXPECT_DOUBLE_EQ(m.mischer().deck(0).position(), p);
}

TEST(SoundDJPlayerGesang, BeideSpielenTauschUndZurueck) {
    Gesang g("beide");
    auto& m = *g.m;
    g.zweiDecks();
    g.spiele(0, 10);
    g.spiele(1, 20.3);
    m.crossfader = 0.2;
    m.gesangUmschalten(0);
    ASSERT_TRUE(m.gesang());
    EXPECT_EQ(m.gesang()->quelle, 0);
    EXPECT_FALSE(m.gesang()->gestartet);
    EXPECT_DOUBLE_EQ(m.gesang()->crossfader, 0.2);
    EXPECT_DOUBLE_EQ(m.crossfader(), 0.5);
    EXPECT_EQ(
        *m.meldung(),
        mitWert(mitWert(mitWert(mitWert(T("Gesang %@ → %@: Es singt %@, dazu läuft die Musik von %@."), "A"),
                                "B"),
                        "A"),
                "B"));
    // Until the alignment job's step both decks keep all their stems.
    EXPECT_EQ(g.gains(0), (std::array<float, 4>{1, 1, 1, 1}));
    g.lauf(3);
    EXPECT_TRUE(m.mischer().beideVoll());
    // A's vocals (0.2) over B's music, matched to B's own vocals (0.1).
    EXPECT_NEAR(m.gesangBasis, 0.1f / 0.2f, 0.03f);
    EXPECT_EQ(g.gains(0), (std::array<float, 4>{0, 0, 0, float(m.gesangLaut()) * m.gesangBasis}));
    EXPECT_EQ(g.gains(1), (std::array<float, 4>{1, 1, 1, 0}));
    g.a.rechnen(0.02); // the jump is taken at the next grain
    const double rest = std::fmod(std::abs(taktPhase(m, 0) - taktPhase(m, 1)), 4.0);
    EXPECT_LT(std::min(rest, 4.0 - rest), 0.05) << "the vocal deck is bar-aligned to the music";

    // The watcher keeps both playing decks as they are.
    g.lauf(30);
    ASSERT_TRUE(m.gesang());
    m.gesangUmschalten(0);
    EXPECT_FALSE(m.gesang());
    EXPECT_DOUBLE_EQ(m.crossfader(), 0.2) << "the crossfader returns";
    EXPECT_FALSE(m.mischer().beideVoll());
    EXPECT_EQ(g.gains(0), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(g.gains(1), (std::array<float, 4>{1, 1, 1, 1}));
    g.a.rechnen(0.05);
    EXPECT_TRUE(m.mischer().deck(0).spielt() && m.mischer().deck(1).spielt()) << "no deck is paused";
}

TEST(SoundDJPlayerGesang, StillesGesangsdeckStartetLeiseUndKehrtZurueck) {
    Gesang g("still");
    auto& m = *g.m;
    SoundDJPlayer::setzeGesangStellenSuche(
        [](const SPlayerTitel&, const SPlayerStems&) -> std::optional<double> { return 14.37; });
    g.zweiDecks();
    m.mischer().deck(0).springe(3.0 * rate);
    g.spiele(1, 8);
    m.crossfader = 0.7;
    EXPECT_EQ(m.gesangStarten(0), std::nullopt);
    ASSERT_TRUE(m.gesang());
    EXPECT_EQ(m.gesang()->gestartet, 0);
    EXPECT_NEAR(m.gesang()->platz, 3.0, 1e-3);
    EXPECT_EQ(g.gains(0), (std::array<float, 4>{0, 0, 0, 0})) << "the started deck comes in silent";
    g.a.rechnen(0.001);
    // 14.37 s snapped to the nearest beat of the 0.5 s grid.
    EXPECT_NEAR(m.mischer().deck(0).positionSekunden(), 14.5, 0.01);

    g.lauf(12);
    EXPECT_TRUE(m.mischer().deck(0).spielt()) << "the alignment job started the vocal deck";
    EXPECT_EQ(g.gains(1), (std::array<float, 4>{1, 1, 1, 0}));
    EXPECT_GT(g.gains(0)[3], 0.0f);
    EXPECT_EQ(g.gains(0)[0] + g.gains(0)[1] + g.gains(0)[2], 0.0f);

    m.tempoSetzen(0, 1.1);
    g.a.rechnen(0.05);
    m.gesangBeenden();
    g.a.rechnen(0.01);
    EXPECT_FALSE(m.mischer().deck(0).spielt()) << "the started deck is paused again";
    EXPECT_NEAR(m.mischer().deck(0).positionSekunden(), 3.0, 0.01) << "back where it stood";
    EXPECT_NEAR(m.mischer().deck(0).tempoIst(), 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(m.crossfader(), 1.0) << "fully on the music deck B";
    EXPECT_TRUE(m.mischer().deck(1).spielt());
}

TEST(SoundDJPlayerGesang, WaechterBeendetAbDemElftenSchritt) {
    Gesang g("waechter");
    auto& m = *g.m;
    g.zweiDecks();
    g.spiele(0, 10);
    g.spiele(1, 10);
    m.meldung = std::string("vorher");
    ASSERT_EQ(m.gesangStarten(1), std::nullopt);
    g.lauf(3);
    m.mischer().deck(0).pause();
    g.a.rechnen(0.01);
    // Ticks 4 … 10 leave it alone: the first half second belongs to the start.
    g.lauf(7);
    EXPECT_EQ(m.gesangAlter, 10);
    EXPECT_TRUE(m.gesang());
    g.lauf(1);
    EXPECT_FALSE(m.gesang());
    EXPECT_EQ(m.meldung(), std::optional<std::string>(""));
    EXPECT_EQ(g.gains(1), (std::array<float, 4>{1, 1, 1, 1}));
}

TEST(SoundDJPlayerGesang, UmschaltenMitAndererQuelleUndVeralteterSchritt) {
    Gesang g("umschalten");
    auto& m = *g.m;
    g.zweiDecks();
    g.spiele(0, 10);
    g.spiele(1, 10);
    m.gesangUmschalten(0);
    const int erste = m.gesangNummer;
    m.gesangUmschalten(1);
    ASSERT_TRUE(m.gesang());
    EXPECT_EQ(m.gesang()->quelle, 1);
    EXPECT_EQ(m.gesangNummer, erste + 2) << "one end and one start";
    g.lauf(4);
    EXPECT_EQ(g.gains(0), (std::array<float, 4>{1, 1, 1, 0})) << "only the new swap's gains";
    EXPECT_EQ(g.gains(1)[0], 0.0f);

    // A swap ended before its job wakes applies nothing.
    m.gesangBeenden();
    ASSERT_EQ(m.gesangStarten(0), std::nullopt);
    m.gesangBeenden();
    g.lauf(6);
    EXPECT_EQ(g.gains(0), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(g.gains(1), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_FALSE(m.mischer().beideVoll());
}

TEST(SoundDJPlayerGesang, GesangLautBegrenztGespeichertUndAngewandt) {
    Gesang g("laut");
    auto& m = *g.m;
    struct Fall {
        double eingabe, gespeichert;
    };
    for (const Fall& f : {Fall{2.0, 1.5}, Fall{-1, 0}, Fall{std::nan(""), 0}, Fall{0.8, 0.8}}) {
        m.gesangLautSetzen(f.eingabe);
        EXPECT_DOUBLE_EQ(m.gesangLaut(), f.gespeichert);
        EXPECT_DOUBLE_EQ(g.a.vorgaben->alle()["djGesangLaut"].get<double>(), f.gespeichert);
    }
    EXPECT_EQ(g.gains(0), (std::array<float, 4>{1, 1, 1, 1})) << "no swap: no stem changes";
    g.zweiDecks();
    g.spiele(0, 10);
    g.spiele(1, 10);
    ASSERT_EQ(m.gesangStarten(0), std::nullopt);
    g.lauf(3);
    m.gesangLautSetzen(1.2);
    EXPECT_FLOAT_EQ(g.gains(0)[3], 1.2f * m.gesangBasis);
}

TEST(SoundDJPlayerGesang, VerschiebenUmTakte) {
    Gesang g("schieben");
    auto& m = *g.m;
    g.zweiDecks();
    m.meldung = std::string("vorher");
    m.gesangVerschieben(1);
    EXPECT_EQ(m.meldung(), std::optional<std::string>("vorher")) << "no swap: nothing at all";
    g.spiele(0, 10);
    g.spiele(1, 10);
    ASSERT_EQ(m.gesangStarten(1), std::nullopt);
    g.lauf(3);
    for (int takte : {-1, 2}) {
        const double vorher = m.mischer().deck(1).positionSekunden();
        m.gesangVerschieben(takte);
        g.a.rechnen(0.01);
        // Four beats of 0.5 s per bar, plus the 10 ms rendered.
        EXPECT_NEAR(m.mischer().deck(1).positionSekunden() - vorher, takte * 2.0 + 0.01, 0.005);
        const std::string zahl = std::to_string(takte);
        std::string text = T("Gesang um %d Takt(e) verschoben.");
        text.replace(text.find("%d"), 2, zahl);
        EXPECT_EQ(*m.meldung(), text);
    }
}

TEST(SoundDJPlayerGesang, NaechsteGesangsstelle) {
    Gesang g("stelle");
    auto& m = *g.m;
    std::vector<double> anfaenge = {12.0, 62.5, 95.0};
    SoundDJPlayer::setzeGesangsAnfaenge([&anfaenge](const SDJSpurwelle&) { return anfaenge; });
    g.lege(0, klangTitel(120, 120, 0.3f, 0.2f, "/musik/a.wav"));
    auto b = klangTitel(120, 96, 0.3f, 0.1f, "/musik/b.wav");
    b->anker = 0.13 * rate; // beats at 0.13 + k × 0.625 s
    g.lege(1, b);
    ASSERT_TRUE(g.stemsAbwarten());
    g.spiele(0, 30);
    g.spiele(1, 61.0);
    ASSERT_EQ(m.gesangStarten(1), std::nullopt);
    g.lauf(3);

    struct Fall {
        double ab, stelle;
        const char* text;
    };
    for (const Fall& f : {Fall{61.0, 95.0, "1:35"}, Fall{100.0, 12.0, "0:12"}, Fall{9.0, 12.0, "0:12"}}) {
        // A playing deck takes a jump at its next grain (within 16 ms).
        m.mischer().deck(1).springe(f.ab * rate);
        g.a.rechnen(0.02);
        m.gesangNaechsteStelle();
        g.a.rechnen(0.02);
        // The beat at or before the onset, never after; then up to 20 ms at tempo 1.25.
        const double beat = std::floor((f.stelle - 0.13) / 0.625) * 0.625 + 0.13;
        EXPECT_GE(m.mischer().deck(1).positionSekunden(), beat) << f.ab;
        EXPECT_LE(m.mischer().deck(1).positionSekunden(), beat + 0.026) << f.ab;
        std::string text = T("Gesang ab %d:%02d");
        text.replace(text.find("%d:%02d"), 7, f.text);
        EXPECT_EQ(*m.meldung(), text);
        // 0.15 s later deck B is aligned to A's bars again.
        g.lauf(4);
        const double rest = std::fmod(std::abs(taktPhase(m, 1) - taktPhase(m, 0)), 4.0);
        EXPECT_LT(std::min(rest, 4.0 - rest), 0.1);
    }

    anfaenge.clear();
    m.gesangNaechsteStelle();
    EXPECT_EQ(*m.meldung(), T("In diesem Lied wurde keine weitere Gesangsstelle gefunden."));
}

TEST(SoundDJPlayerGesang, SofortReinmischen) {
    Gesang g("rein", false);
    auto& m = *g.m;
    m.sofortReinmischen(g.a.ordner / "notiz.txt");
    EXPECT_EQ(*m.meldung(), T("Das sind keine Musikdateien (mp3, m4a, wav, aiff, flac)."));

    // Nothing plays and deck A holds a track: onto B, then fully to B and play.
    const auto eins = g.a.wav("eins.wav", 6);
    const auto zwei = g.a.wav("zwei.wav", 6, 330);
    g.lege(0, rasterTitel(30, 120, 0, "/musik/a.wav"));
    m.crossfader = 0.3;
    m.sofortReinmischen(eins);
    g.a.ruhen();
    g.lauf(12);
    ASSERT_TRUE(m.mischer().deck(1).aktuellerTitel());
    EXPECT_EQ(*m.mischer().deck(1).aktuellerTitel()->url, eins);
    EXPECT_DOUBLE_EQ(m.crossfader(), 1.0);
    EXPECT_TRUE(m.mischer().deck(1).spielt());
    EXPECT_FALSE(m.mischer().deck(0).spielt());

    // One deck plays: the other gets the track and a transition starts.
    m.mischer().deck(0).entladen();
    g.a.rechnen(0.01);
    m.sofortReinmischen(zwei);
    EXPECT_EQ(*m.meldung(), T("Wird geladen und gleich hineingemischt …"));
    g.a.ruhen();
    g.lauf(12);
    ASSERT_TRUE(m.mischer().deck(0).aktuellerTitel());
    EXPECT_EQ(*m.mischer().deck(0).aktuellerTitel()->url, zwei);
    EXPECT_NE(m.mischer().status().art, SPlayerMischStatus::Art::ruhig) << "the transition runs";
}

TEST(SoundDJPlayerGesang, ReinmischenBeiZweiLaufendenDecksNurVormerken) {
    Gesang g("vormerken", false);
    auto& m = *g.m;
    const auto eins = g.a.wav("eins.wav", 2);
    const auto zwei = g.a.wav("zwei.wav", 2);
    g.lege(0, rasterTitel(30, 120, 0, "/musik/a.wav"));
    g.lege(1, rasterTitel(30, 120, 0, "/musik/b.wav"));
    g.spiele(0, 1);
    g.spiele(1, 1);
    m.vormerken(zwei, false);
    m.sofortReinmischen(eins);
    EXPECT_EQ(m.vorgemerkt(), (std::vector<fs::path>{eins, zwei}));
    EXPECT_EQ(*m.meldung(), T("Gerade laufen beide Plattenteller – der Titel ist als Nächstes vorgemerkt."));
    g.lauf(12);
    EXPECT_EQ(*m.mischer().deck(0).aktuellerTitel()->url, fs::path("/musik/a.wav")) << "no deck changes";
}

TEST(SoundDJPlayerGesang, ReinmischenGibtNachHundertzwanzigVersuchenAuf) {
    Gesang g("aufgeben", false);
    auto& m = *g.m;
    // A file that counts as music but cannot be decoded.
    const auto kaputt = g.a.ordner / "kaputt.wav";
    std::ofstream(kaputt) << "kein Klang";
    m.sofortReinmischen(kaputt);
    g.a.ruhen();
    const auto abgelehnt = m.meldung();
    g.a.schritt(117 * 10);
    EXPECT_EQ(m.meldung(), abgelehnt) << "still waiting after 117 polls";
    g.a.schritt(50);
    EXPECT_EQ(*m.meldung(), T("Der Titel ließ sich nicht rechtzeitig laden."));
}

namespace {
// The performance layer's aborts, recorded in call order.
struct Leistung final : SDJLeistungBasis {
    std::vector<std::string>* rufe;
    explicit Leistung(std::vector<std::string>& r) : rufe(&r) {}
    void vorhoerenBeenden() override { rufe->push_back("vorhoeren"); }
    void stemEffektBeenden() override { rufe->push_back("stemeffekt"); }
    void aufbauAbbrechen() override { rufe->push_back("aufbau"); }
    void schleifeLoesen(int d) override { rufe->push_back("schleife" + std::to_string(d)); }
};
} // namespace

TEST(SoundDJPlayerGesang, BegleiterEndenMitStartUndEnde) {
    Gesang g("begleiter");
    auto& m = *g.m;
    std::vector<std::string> rufe;
    m.leistungAnmelden(std::make_unique<Leistung>(rufe));
    g.zweiDecks();
    g.spiele(0, 10);
    g.spiele(1, 10);

    // Pre-listening that mutes a deck for the audience ends with the start.
    m.vorhoerDeck = 1;
    m.mischer().setzeCueStumm(true);
    ASSERT_EQ(m.gesangStarten(0), std::nullopt);
    EXPECT_EQ(rufe, (std::vector<std::string>{"stemeffekt", "vorhoeren"}));

    rufe.clear();
    m.gesangBeenden();
    EXPECT_EQ(rufe, (std::vector<std::string>{"schleife0", "schleife1", "aufbau", "stemeffekt"}));
    // Without a swap the companions still end, and nothing else changes.
    rufe.clear();
    const int nummer = m.gesangNummer;
    m.gesangBeenden();
    EXPECT_EQ(rufe.size(), 4u);
    EXPECT_EQ(m.gesangNummer, nummer);

    // Pre-listening the audience still hears stays on.
    m.mischer().setzeCueStumm(false);
    rufe.clear();
    ASSERT_EQ(m.gesangStarten(0), std::nullopt);
    EXPECT_EQ(rufe, (std::vector<std::string>{"stemeffekt"}));
}
