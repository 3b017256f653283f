/*
 * Drives the chorus previews, announcements and vocal drop-ins of SDJEinblendungen without audio,
 * on a hand-moved clock and with scripted chance. Aufbau wires a director to two fakes: FakeModell
 * holds the decks and mixer state, FakeEinblendung holds the switches and records what is laid in,
 * spoken or rendered. A test first calls bereiteEinblendungenVor, then sets the lead's position
 * and lets refrainPruefen or ansageAusloesen act. Drop-ins run on their own path: bereit sets up
 * both decks, einwurfVersuch starts or returns a refusal, einwurfSchritt advances with the clock,
 * and the end puts the decks back.
 */
#include "main/autodj/SDJEinblendungen.h"

#include "main/ki/SPlayerStems.h"
#include "tests/autodj/DirigentTestHilfe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace {

// The public fields are both script and record: tests set the switches that the const getters
// return, and read the vectors that the other methods fill. With the defaults nothing stands in
// the way of an extra, so a test changes only the condition it is about.
class FakeEinblendung final : public SDJEinblendungsModell {
public:
    bool refrain = true, ansagen = true, gesang = false, moeglich = true;
    std::string dj;
    // Reported as the crossfader's current place. A drop-in remembers it at its start and returns
    // to it at its end, so tests set an unusual value to recognise it.
    double cf = 0.5;
    std::array<std::shared_ptr<SPlayerStems>, 2> stemsDeck;
    std::vector<std::pair<int, int>> angleiche;
    struct Einlage {
        std::size_t laenge;
        float duck;
        int deck = -1; // −1: at once, at the clip's own tempo
        double position = 0;
    };
    std::vector<Einlage> eingelegt;
    std::vector<std::vector<float>> gesprochen;
    std::vector<std::string> saetze;
    std::deque<Fertig> offen; // renderings the test finishes
    std::string quelle = "KI-Stimme";

    bool refrainAn() const override { return refrain; }
    bool ansagenAn() const override { return ansagen; }
    std::string djName() const override { return dj; }
    double crossfader() const override { return cf; }
    bool gesangLaeuft() const override { return gesang; }
    bool stemsMoeglich() const override { return moeglich; }
    // Deck 0 has its own slot; every other number reads the second one, which keeps the index
    // inside the array.
    std::shared_ptr<SPlayerStems> stems(int d) const override { return stemsDeck[d == 0 ? 0 : 1]; }
    void taktAngleich(int deck, int mit) override { angleiche.push_back({deck, mit}); }
    // Only the length of the left channel and the duck factor are kept, so a preview's samples
    // have to be checked through einRefrain instead.
    void legeEin(const std::vector<float>& l, const std::vector<float>&, float duck) override {
        eingelegt.push_back({l.size(), duck});
    }
    void legeEinImTakt(const std::vector<float>& l, const std::vector<float>&, float duck, int deck,
                       double position) override {
        eingelegt.push_back({l.size(), duck, deck, position});
    }
    std::vector<double> gedehnt; // tempi
    void dehne(std::vector<float>& l, std::vector<float>& r, double tempo) override {
        gedehnt.push_back(tempo);
        // Only the length follows the tempo, as in a real stretch: 352800 samples at tempo 1.25
        // become 282240. The content is merely cut off or padded with zeros. The right channel
        // takes the new left length, so both stay equal.
        l.resize(static_cast<std::size_t>(static_cast<double>(l.size()) / tempo));
        r.resize(l.size());
    }
    void sprich(const std::vector<float>& clip) override { gesprochen.push_back(clip); }
    void ansageErzeugen(const std::string& satz, Fertig fertig) override {
        saetze.push_back(satz);
        // The callback is stored, not called, so the test decides whether the rendering arrives in
        // time, late, for an outdated plan or as a failure. The deque keeps the order of requests:
        // front is the oldest plan, back the newest.
        offen.push_back(std::move(fertig));
    }
    std::string letzteQuelle() const override { return quelle; }
};

// A track with sound in it: a quiet tone, louder from 30 to 40 s (the
// chorus preview is cut there, 8 s long without a beat grid).
std::shared_ptr<SPlayerTitel> klingenderTitel(const std::string& name, double bpm = 0) {
    // Tracks are built once per name and tempo and then shared by the whole test program. A change
    // to a returned track therefore stays for later tests, so a test that sets extra fields needs
    // a name of its own.
    static std::map<std::pair<std::string, double>, std::shared_ptr<SPlayerTitel>> fertig;
    auto& t = fertig[{name, bpm}];
    if (t) return t;
    t = neuerTitel(name, 0, 60);
    for (std::int64_t i = 0; i < t->frames; ++i) {
        const double s = double(i) / 44100;
        t->l[i] = t->r[i] =
            static_cast<float>((s >= 30 && s < 40 ? 0.5 : 0.05) * std::sin(2 * M_PI * 4410 * s));
    }
    // The waveform overview has to match the new samples. It has ten entries per second, so
    // entries 300 to 399 cover the loud part from 30 to 40 s.
    t->welleMin.clear();
    t->welleMax.clear();
    for (int k = 0; k < 600; ++k) {
        const float a = (k >= 300 && k < 400) ? 0.5f : 0.05f;
        t->welleMin.push_back(-a);
        t->welleMax.push_back(a);
    }
    // With tempo 0 the track keeps no beat grid, which the refusal for a missing beat relies on.
    // Otherwise the period is the beat length in samples: 2,646,000 is one minute at 44100, so 120
    // beats per minute give 22050.
    if (bpm > 0) {
        t->bpm = bpm;
        t->periode = 2'646'000.0 / bpm;
    }
    return t;
}

// Owns the whole chain: the director owns the model and the decoration, and the decoration owns
// its fake. The raw pointers e, deko and a.m only look into that chain and stay valid as long as
// a.d is not replaced.
struct Aufbau {
    DirigentAufbau a{false, false};
    FakeEinblendung* e = nullptr;
    SDJEinblendungen* deko = nullptr;
    std::deque<double> wuerfe; // chance in order; 0.5 when used up

    explicit Aufbau(bool show = false) : a(show, false) {
        // The director already held goes first, before a.m is pointed at a new model, so that none
        // is left working with the replaced parts.
        a.d = nullptr;
        auto modell = std::make_unique<FakeModell>();
        a.m = modell.get();
        SDJDirigent::Umgebung u;
        // These callbacks hold this, so an Aufbau must stay where it was built; a copy or move
        // would leave them pointing at the old object.
        u.uhr = [this] { return a.zeit.jetzt(); };
        u.spaeter = [this](double s, std::function<void()> f) { a.zeit.spaeter(s, std::move(f)); };
        u.zufall = [this] {
            // An empty queue gives a middling draw instead of failing, so tests that do not care
            // about chance need no list.
            if (wuerfe.empty()) return 0.5;
            const double w = wuerfe.front();
            wuerfe.pop_front();
            return w;
        };
        u.show = show;
        a.d = std::make_unique<SDJDirigent>(std::move(modell), u);
        auto f = std::make_unique<FakeEinblendung>();
        e = f.get();
        // The decoration needs the finished director as its argument, so it can only be built and
        // handed over after a.d is set.
        auto k = std::make_unique<SDJEinblendungen>(*a.d, std::move(f));
        deko = k.get();
        a.d->setzeDekoration(std::move(k));
    }
    FakeModell& m() { return *a.m; }
    const std::vector<std::string>& log() { return a.d->einblendungLog(); }
};

// Sets only the style and the mix point in seconds of the running track; the other fields keep
// their defaults.
SDJUebergang plan(double startA, SDJStil stil = SDJStil::ueberblenden) {
    SDJUebergang p;
    p.stil = stil;
    p.startA = startA;
    return p;
}

TEST(SDJEinblendungen, WahrscheinlichkeitenDerExtras) {
    // The values sit just beside the limits. The chorus goes ahead below 0.45 + 0.5 · eifer, so
    // 0.95 at full eagerness; the announcement below 0.35 + 0.5 · eifer, or below 0.9 once there
    // is a DJ name. The second draw of each pair is made only if the first succeeded, so a row
    // with both refused lists two values and one with both accepted lists four.
    struct {
        double eifer;
        std::string dj;
        std::vector<double> wuerfe; // chorus, [drop-in], announcement, [variant]
        bool refrain, ansage;
    } faelle[] = {
        {1, "", {0.9499, 0.5, 0.8499, 0.2}, true, true}, {1, "", {0.9501, 0.8501}, false, false},
        {0, "", {0.4499, 0.5, 0.3499, 0.2}, true, true}, {0, "", {0.4501, 0.3501}, false, false},
        {0, "Mia", {0.99, 0.8999, 0.2}, false, true},    {1, "Mia", {0.99, 0.9001}, false, false},
        {0.5, "  ", {0.99, 0.5999, 0.2}, false, true}, // blanks count as no name: 0.35 + 0.25
    };
    for (const auto& f : faelle) {
        Aufbau t;
        t.a.d->setzeEifer(f.eifer);
        t.e->dj = f.dj;
        t.wuerfe.assign(f.wuerfe.begin(), f.wuerfe.end());
        t.deko->bereiteEinblendungenVor(plan(100), klingenderTitel("Alt – Eins"),
                                        klingenderTitel("Neu – Zwei"));
        EXPECT_EQ(t.deko->willRefrain(), f.refrain) << f.eifer << " " << f.dj;
        EXPECT_EQ(t.deko->willAnsage(), f.ansage) << f.eifer << " " << f.dj;
        // An extra that was not chosen counts as done from the start, so the later checks need not
        // ask separately whether it was wanted.
        EXPECT_EQ(t.deko->refrainErledigt(), !f.refrain);
        EXPECT_EQ(t.deko->ansageErledigt(), !f.ansage);
        EXPECT_EQ(t.e->saetze.size(), f.ansage ? 1u : 0u);
        // A leftover value would mean that a draw was skipped and that the later ones were
        // compared with the wrong limit.
        EXPECT_TRUE(t.wuerfe.empty()) << "every draw used";
    }
}

TEST(SDJEinblendungen, ShowModusImmerMitEinwurf) {
    Aufbau t(true);
    t.wuerfe = {0.7};
    // No previous track is a valid case; the sentence then has nothing to look back on.
    t.deko->bereiteEinblendungenVor(plan(100), nullptr, klingenderTitel("Neu – Zwei"));
    EXPECT_TRUE(t.deko->willRefrain());
    EXPECT_TRUE(t.deko->einwurfGewaehlt());
    EXPECT_TRUE(t.deko->willAnsage());
    // Only the variant was drawn: 0.7 × 1000 = 700, 700 mod 4 = 0.
    ASSERT_EQ(t.e->saetze.size(), 1u);
    EXPECT_EQ(t.e->saetze[0], "Als Nächstes: Zwei von Neu.");
    EXPECT_TRUE(t.wuerfe.empty());
}

TEST(SDJEinblendungen, StilMitStemsOhneRefrain) {
    Aufbau t(true);
    // This style rules out the preview even in show mode, where it would otherwise be certain. No
    // clip is cut either, while the announcement is unaffected.
    t.deko->bereiteEinblendungenVor(plan(100, SDJStil::stimmen), nullptr, klingenderTitel("X"));
    EXPECT_FALSE(t.deko->willRefrain());
    EXPECT_FALSE(t.deko->einRefrain());
    EXPECT_TRUE(t.deko->willAnsage());
    // Chorus previews off: neither preview nor drop-in.
    Aufbau u(true);
    // The user's switch outranks show mode: what is turned off is not forced back on.
    u.e->refrain = false;
    u.deko->bereiteEinblendungenVor(plan(100), nullptr, klingenderTitel("X"));
    EXPECT_FALSE(u.deko->willRefrain());
}

TEST(SDJEinblendungen, RefrainZeitfenster) {
    // Clip of 8 s, mix point 100 s: laid in from 90 s on, missed from 98.5 s.
    struct {
        std::vector<double> positionen;
        bool einblendungBelegtBei90;
        std::size_t eingelegt;
        std::string log;
    } faelle[] = {
        {{80, 89.9, 90}, false, 1, "REFRAIN 8.0 s bei 90 s (Mischpunkt 100 s)"},
        {{90, 91}, true, 1, "REFRAIN 8.0 s bei 91 s (Mischpunkt 100 s)"},
        {{98.5}, false, 0, "REFRAIN verpasst (Plan zu spät)"},
        {{98.49}, false, 1, "REFRAIN 8.0 s bei 98 s (Mischpunkt 100 s)"},
    };
    for (const auto& f : faelle) {
        Aufbau t(true);
        // Without announcements the last log line can only come from the preview.
        t.e->ansagen = false;
        const auto p = plan(100);
        t.deko->bereiteEinblendungenVor(p, nullptr, klingenderTitel("X"));
        ASSERT_TRUE(t.deko->einRefrain());
        // 8 s at 44100 samples per second. The assertion before it guards the access, since there
        // may be no clip.
        ASSERT_EQ(t.deko->einRefrain()->links.size(), 352800u);
        for (double pos : f.positionen) {
            t.m().decks[0].sek = pos;
            t.m().einblendung = f.einblendungBelegtBei90 && pos == 90;
            t.deko->refrainPruefen(p, 0);
        }
        ASSERT_EQ(t.e->eingelegt.size(), f.eingelegt);
        if (f.eingelegt) {
            EXPECT_FLOAT_EQ(t.e->eingelegt[0].duck, 0.62f);
        }
        ASSERT_FALSE(t.log().empty());
        EXPECT_EQ(t.log().back(), f.log);
        EXPECT_TRUE(t.deko->refrainErledigt());
        // Done is done: nothing more happens.
        t.m().decks[0].sek = 91;
        t.deko->refrainPruefen(p, 0);
        EXPECT_EQ(t.e->eingelegt.size(), f.eingelegt);
    }
}

TEST(SDJEinblendungen, EinwurfVersuchNurImFenster) {
    Aufbau t(true);
    t.e->ansagen = false;
    t.e->moeglich = false; // every attempt is refused, so each one is seen
    const auto p = plan(100);
    t.deko->bereiteEinblendungenVor(p, nullptr, klingenderTitel("X"));
    ASSERT_TRUE(t.deko->einwurfGewaehlt());
    // The counter decides whether the next drop-in is normal or reversed. It may move only when
    // one really starts, or refusals would upset the alternation.
    const int vorher = t.deko->zaehlerUmgekehrt();
    for (double pos : {85.9, 86.0, 87.0, 88.5, 88.6, 89.9}) {
        t.m().decks[0].sek = pos;
        t.deko->refrainPruefen(p, 0);
    }
    // Refused attempts leave the preview to come.
    EXPECT_FALSE(t.deko->refrainErledigt());
    EXPECT_TRUE(t.e->eingelegt.empty());
    EXPECT_EQ(t.deko->zaehlerUmgekehrt(), vorher);
    // At 90 the preview's own window opens, and it is laid in although the drop-in was chosen and
    // refused before.
    t.m().decks[0].sek = 90;
    t.deko->refrainPruefen(p, 0);
    EXPECT_EQ(t.e->eingelegt.size(), 1u);
}

TEST(SDJEinblendungen, AnsageRechtzeitigOderNicht) {
    // Ready in time: spoken with its length and source.
    {
        Aufbau t(true);
        t.e->refrain = false;
        t.deko->bereiteEinblendungenVor(plan(100), klingenderTitel("A"), klingenderTitel("B"));
        ASSERT_EQ(t.e->offen.size(), 1u);
        // Calling the stored callback plays the part of the finished rendering; 44100 samples are
        // the 1.0 s in the log.
        t.e->offen.front()(std::vector<float>(44100, 0.1f));
        t.deko->ansageAusloesen();
        ASSERT_EQ(t.e->gesprochen.size(), 1u);
        EXPECT_EQ(t.log().back(), "ANSAGE 1.0 s (KI-Stimme)");
        t.deko->ansageAusloesen(); // fired once only
        EXPECT_EQ(t.e->gesprochen.size(), 1u);
    }
    // Not ready: skipped, and the late clip is kept but never played.
    {
        Aufbau t(true);
        t.e->refrain = false;
        t.deko->bereiteEinblendungenVor(plan(100), nullptr, klingenderTitel("B"));
        t.deko->ansageAusloesen();
        EXPECT_EQ(t.log().back(), "ANSAGE nicht rechtzeitig fertig – übersprungen");
        // The trigger has already used up the announcement, so a clip arriving now is stored, but
        // a second trigger does not speak it.
        t.e->offen.front()(std::vector<float>(100, 0.1f));
        EXPECT_TRUE(t.deko->einAnsage());
        t.deko->ansageAusloesen();
        EXPECT_TRUE(t.e->gesprochen.empty());
    }
    // Insert busy at the start: skipped as well.
    {
        Aufbau t(true);
        t.e->refrain = false;
        t.deko->bereiteEinblendungenVor(plan(100), nullptr, klingenderTitel("B"));
        t.e->offen.front()(std::vector<float>(100, 0.1f));
        // The clip is ready here, but only one insert can sound at a time. The log uses the same
        // words as for a late clip.
        t.m().einblendung = true;
        t.deko->ansageAusloesen();
        EXPECT_TRUE(t.e->gesprochen.empty());
        EXPECT_EQ(t.log().back(), "ANSAGE nicht rechtzeitig fertig – übersprungen");
    }
    // A clip for an older plan is dropped.
    {
        Aufbau t(true);
        t.e->refrain = false;
        t.deko->bereiteEinblendungenVor(plan(100), nullptr, klingenderTitel("B"));
        t.deko->bereiteEinblendungenVor(plan(120), nullptr, klingenderTitel("C"));
        // The front callback belongs to plan 100, which the second preparation replaced. Accepting
        // its clip would announce track B before track C.
        t.e->offen.front()(std::vector<float>(100, 0.1f));
        EXPECT_FALSE(t.deko->einAnsage());
        // An empty optional reports a failed rendering. It leaves no clip behind, so the trigger
        // takes the same path as for a late one.
        t.e->offen.back()(std::nullopt);
        EXPECT_FALSE(t.deko->einAnsage());
        t.deko->ansageAusloesen();
        EXPECT_EQ(t.log().back(), "ANSAGE nicht rechtzeitig fertig – übersprungen");
    }
}

// Two decks ready for a drop-in: A plays at `bpmA`, B holds the next track.
void bereit(Aufbau& t, double bpmA, double bpmB) {
    // Deck 0 is the running lead; deck 1 is loaded but stands still at 3 s, the place a drop-in
    // has to restore. Tempo is kept both in the track and on the deck, so a test can change the
    // deck alone.
    auto a = klingenderTitel("A", bpmA);
    auto b = klingenderTitel("B", bpmB);
    t.m().decks[0].geladen = true;
    t.m().decks[0].spielt = true;
    t.m().decks[0].titel = a;
    t.m().decks[0].bpm = bpmA;
    t.m().decks[0].sek = 50;
    t.m().decks[1].geladen = true;
    t.m().decks[1].titel = b;
    t.m().decks[1].bpm = bpmB;
    t.m().decks[1].sek = 3;
    t.m().stems = {true, true};
    // Read only, so one set serves every test (large buffers are slow to make).
    static const auto s = [&b] {
        // Stem 3 carries the vocals. They sound from 20 to 40 s, so the search for a passage with
        // continuous singing has to land near 20 s. The buffer takes its length from the first
        // track B; later ones have the same 60 s.
        SPlayerStemsBau st(b->frames);
        float* g = st.zeiger(3, 0);
        for (std::int64_t i = 20 * 44100; i < 40 * 44100; ++i)
            g[i] = (i / 50) % 2 ? 0.2f : -0.2f; // the same level in every block
        return st.fertig();
    }();
    t.e->stemsDeck[1] = s;
}

TEST(SDJEinblendungen, EinwurfAbsagen) {
    // Each row spoils one condition of a setup that is otherwise ready, so the text shows which
    // check refused. Tempo limits depend on who asks: 128 against 110 is refused only for the
    // automatic attempt, 150 against 110 also by hand.
    struct {
        const char* fall;
        std::function<void(Aufbau&)> stoeren;
        bool manuell;
        std::string text;
    } faelle[] = {
        {"gesang", [](Aufbau& t) { t.e->gesang = true; }, true, "Gerade läuft dein Gesang-Tausch."},
        {"ki", [](Aufbau& t) { t.e->moeglich = false; }, true,
         "Dafür braucht Kalvero das KI-Modul (Einstellungen → KI)."},
        {"stems", [](Aufbau& t) { t.m().stems[1] = false; }, true,
         "Die Einzelspuren der beiden Lieder sind noch nicht fertig – das dauert je Lied etwas."},
        {"spielt", [](Aufbau& t) { t.m().decks[1].spielt = true; }, true,
         "Auf dem anderen Plattenteller muss das nächste Lied bereitliegen."},
        {"leer", [](Aufbau& t) { t.m().decks[1].titel = nullptr; }, true,
         "Auf dem anderen Plattenteller muss das nächste Lied bereitliegen."},
        {"einlage", [](Aufbau& t) { t.m().einblendung = true; }, true,
         "Gerade läuft eine Ansage oder Vorschau – gleich nochmal versuchen."},
        {"raster", [](Aufbau& t) { t.m().decks[1].titel = klingenderTitel("ohne Takt"); }, true,
         "Im nächsten Lied wurde kein sicherer Takt erkannt."},
        {"tempo auto", [](Aufbau& t) { t.m().decks[0].bpm = 128; }, false,
         "Das Tempo passt nicht zusammen (128 gegen 110 Schläge pro Minute)."},
        {"tempo hand", [](Aufbau& t) { t.m().decks[0].bpm = 150; }, true,
         "Das Tempo passt nicht zusammen (150 gegen 110 Schläge pro Minute)."},
        {"keine stelle", [](Aufbau& t) { t.e->stemsDeck[1] = nullptr; }, true,
         "Im nächsten Lied wurde keine Stelle mit durchgehendem Gesang gefunden."},
    };
    for (const auto& f : faelle) {
        Aufbau t;
        bereit(t, 110, 110);
        f.stoeren(t);
        EXPECT_EQ(t.deko->einwurfVersuch(0, nullptr, f.manuell), f.text) << f.fall;
        EXPECT_FALSE(t.deko->einwurfAktiv()) << f.fall;
        // A refusal must come before the mixer is touched, or the running music would change
        // without a drop-in.
        EXPECT_TRUE(t.m().crossfader.empty()) << f.fall;
    }
}

TEST(SDJEinblendungen, EinwurfHandMitLockeremTempo) {
    Aufbau t;
    bereit(t, 128, 110);
    t.e->cf = 0.3;
    // No value means that the drop-in has started; a text is the reason for refusing. The same 128
    // against 110 fails in the automatic case.
    ASSERT_EQ(t.deko->einwurfVersuch(0, nullptr, true), std::nullopt);
    const auto& e = *t.deko->einwurf();
    EXPECT_EQ(e.deck, 1);
    EXPECT_FALSE(e.umgekehrt);
    EXPECT_TRUE(e.tausch);
    // Position and crossfader are noted before the start changes them, since the end restores
    // both.
    EXPECT_DOUBLE_EQ(e.vorherPos, 3);
    EXPECT_DOUBLE_EQ(e.vorherCF, 0.3);
    // The next track is sped up to the lead: 128 / 110 is about 1.164.
    EXPECT_NEAR(t.m().decks[1].tempo, 128.0 / 110, 1e-9);
    // The next deck starts with every stem muted, so that finding the beat is not heard.
    EXPECT_EQ(t.m().stemGain[1], (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(t.m().crossfader.back(), 0.42);
    ASSERT_TRUE(t.m().decks[1].sprung);
    EXPECT_TRUE(t.m().decks[1].sprungAufSchlag);
    // The jump target is in samples. The tolerance leaves room for moving from the start of the
    // singing to a beat.
    EXPECT_NEAR(*t.m().decks[1].sprung / 44100, 20, 2.5);
    // Only the beginning is compared, because the exact start of the vocals follows. The 8.7 s are
    // 16 beats at the next track's own tempo, 16 · 60 / 110; at the lead's 128 it would be 7.5 s.
    EXPECT_EQ(
        t.log().back().rfind("STIMMEN-EINWURF 8.7 s (Stimmentausch: Gesang des laufenden Liedes weg, der des "
                             "nächsten singt, Gesang ab ",
                             0),
        0u)
        << t.log().back();
    // Without a plan there is no mix point, and the log shows 0.
    EXPECT_NE(t.log().back().find("bei Mischpunkt 0 s"), std::string::npos);
}

TEST(SDJEinblendungen, UmgekehrtDauerUndWechselImShowModus) {
    struct {
        // Sixteen beats at 120 last 8 s. At 90 they would last 10.7 s, so the length is held at
        // 10.
        double bpm, dauer;
    } faelle[] = {{120, 8}, {90, 10}};
    for (const auto& f : faelle) {
        Aufbau t(true);
        bereit(t, f.bpm, f.bpm);
        // Counter even: normal; odd: reversed.
        ASSERT_EQ(t.deko->einwurfVersuch(0, nullptr, false), std::nullopt);
        EXPECT_FALSE(t.deko->einwurf()->umgekehrt);
        // The first drop-in has to end before another can start; its start has already raised the
        // counter to 1, which makes the next one reversed.
        t.deko->einwurfBeenden();
        const auto p = plan(77);
        ASSERT_EQ(t.deko->einwurfVersuch(0, &p, false), std::nullopt);
        EXPECT_TRUE(t.deko->einwurf()->umgekehrt);
        EXPECT_DOUBLE_EQ(t.deko->einwurf()->dauer, f.dauer);
        // The reversed form sets the crossfader to the middle, while the normal one started by
        // hand uses 0.42.
        EXPECT_EQ(t.m().crossfader.back(), 0.5);
        EXPECT_EQ(t.log().back(),
                  "STIMMEN-EINWURF " + std::string(f.dauer == 8 ? "8.0" : "10.0") +
                      " s (umgekehrt: der laufende Gesang über der Musik des nächsten Liedes) bei "
                      "Mischpunkt 77 s");
        EXPECT_EQ(t.deko->zaehlerUmgekehrt(), 2);
    }
}

TEST(SDJEinblendungen, TonartenBeimAutomatischenVersuch) {
    struct {
        double eifer;
        std::vector<double> wuerfe;
        bool startet;
    } faelle[] = {
        {0.4, {0.0}, false},           // below 0.5 always refused
        {0.5, {0.34, 0.9, 0.9}, true}, // the 35 % that go ahead
        {0.5, {0.36}, false},
    };
    for (const auto& f : faelle) {
        Aufbau t;
        bereit(t, 110, 110);
        t.a.d->setzeEifer(f.eifer);
        // These names are used nowhere else because the key fields stay in the shared tracks; set
        // on A and B they would make later automatic attempts fail.
        auto alt = klingenderTitel("Akey", 110);
        auto neu = klingenderTitel("Bkey", 110);
        alt->tonart = 0; // C major, 8B
        alt->tonartSicher = true;
        neu->tonart = 6; // F# major, 2B: no fit
        neu->tonartSicher = true;
        t.m().decks[0].titel = alt;
        t.m().decks[1].titel = neu;
        t.wuerfe.assign(f.wuerfe.begin(), f.wuerfe.end());
        const auto r = t.deko->einwurfVersuch(0, nullptr, false);
        EXPECT_EQ(!r.has_value(), f.startet) << f.eifer << " " << r.value_or("");
        if (!f.startet) {
            EXPECT_EQ(r, "Die Tonarten passen nicht zusammen.");
        }
    }
}

TEST(SDJEinblendungen, AblaufUndEnde) {
    Aufbau t;
    bereit(t, 120, 120);
    t.e->cf = 0.2;
    ASSERT_EQ(t.deko->einwurfVersuch(0, nullptr, true), std::nullopt);
    // Read now, because the drop-in no longer exists once it has ended.
    const double dauer = t.deko->einwurf()->dauer;
    // The clock has to move before the step, since each step judges the time passed since the
    // start.
    auto schritt = [&](double s) {
        t.a.zeit.vorwaerts(s);
        t.deko->einwurfSchritt();
    };
    schritt(0.05);
    EXPECT_EQ(t.deko->einwurf()->syncStufe, 0);
    schritt(0.05);
    EXPECT_EQ(t.deko->einwurf()->syncStufe, 1);
    // At 0.1 s the muted deck starts and follows deck 0 in tempo only. The phase is corrected
    // separately, by the two alignments recorded up to stage 3.
    EXPECT_EQ(t.m().decks[1].syncMit, 0);
    EXPECT_FALSE(t.m().decks[1].syncPhase);
    EXPECT_TRUE(t.m().decks[1].spielt);
    for (int i = 0; i < 3; ++i)
        schritt(0.1);
    EXPECT_EQ(t.deko->einwurf()->syncStufe, 2);
    for (int i = 0; i < 2; ++i)
        schritt(0.1);
    EXPECT_EQ(t.deko->einwurf()->syncStufe, 3);
    EXPECT_EQ(t.e->angleiche, (std::vector<std::pair<int, int>>{{1, 0}, {1, 0}}));
    // This brings the total to 0.75 s, where the silent preparation ends and the fades begin.
    schritt(0.15);
    EXPECT_EQ(t.deko->einwurf()->syncStufe, 4);
    // The audible phase: the next track's vocals fade in over 0.8 s.
    schritt(0.4);
    // Half of the 0.8 s has passed: the new vocals stand at half of 1.4, and the lead's vocals
    // have fallen from 1 to 0.5.
    EXPECT_NEAR(t.m().stemGain[1][3], 1.4f * 0.5f, 1e-5);
    EXPECT_NEAR(t.m().stemGain[0][3], 0.5f, 1e-5);
    schritt(1.0);
    EXPECT_NEAR(t.m().stemGain[1][3], 1.4f, 1e-5);
    EXPECT_NEAR(t.m().stemGain[0][3], 0.0f, 1e-5);
    // At its length it ends and puts everything back.
    t.m().decks[1].sek = 30;
    schritt(dauer);
    EXPECT_FALSE(t.deko->einwurfAktiv());
    EXPECT_FALSE(t.m().decks[1].spielt);
    EXPECT_DOUBLE_EQ(*t.m().decks[1].sprung, 3 * 44100.0);
    // The return must hit the exact old place; snapping to a beat would shift the cue.
    EXPECT_FALSE(t.m().decks[1].sprungAufSchlag);
    EXPECT_EQ(t.m().decks[1].tempo, 1);
    EXPECT_EQ(t.m().stemGain[0], (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(t.m().stemGain[1], (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(t.m().crossfader.back(), 0.2);
    EXPECT_EQ(t.log().back().rfind("STIMMEN-EINWURF Ende nach ", 0), 0u);
    EXPECT_NE(t.log().back().find("(Platz im Lied wiederhergestellt: 3 s)"), std::string::npos);
}

TEST(SDJEinblendungen, AbbruchBedingungenImHoerbarenTeil) {
    struct {
        const char* fall;
        std::function<void(Aufbau&)> stoeren;
    } faelle[] = {
        {"unruhig", [](Aufbau& t) { t.m().ruhig_ = false; }},
        {"lead steht", [](Aufbau& t) { t.m().decks[0].spielt = false; }},
    };
    for (const auto& f : faelle) {
        Aufbau t;
        bereit(t, 120, 120);
        ASSERT_EQ(t.deko->einwurfVersuch(0, nullptr, true), std::nullopt);
        // Twelve steps make 1.2 s, past the 0.75 s of preparation, and give each stage a step of
        // its own to advance.
        for (int i = 0; i < 12; ++i) {
            t.a.zeit.vorwaerts(0.1);
            t.deko->einwurfSchritt();
        }
        ASSERT_EQ(t.deko->einwurf()->syncStufe, 4) << f.fall;
        f.stoeren(t);
        // Far less than the drop-in's 8 s, so the end seen here comes from the disturbance and not
        // from the length.
        t.a.zeit.vorwaerts(0.05);
        t.deko->einwurfSchritt();
        EXPECT_FALSE(t.deko->einwurfAktiv()) << f.fall;
        EXPECT_EQ(t.m().stemGain[1], (std::array<float, 4>{1, 1, 1, 1})) << f.fall;
    }
}

TEST(SDJEinblendungen, UmgekehrterAblaufLegtStemsUm) {
    Aufbau t(true);
    bereit(t, 120, 120);
    // This first, normal drop-in only moves the counter on, so that the next one is reversed.
    ASSERT_EQ(t.deko->einwurfVersuch(0, nullptr, false), std::nullopt);
    t.deko->einwurfBeenden();
    ASSERT_EQ(t.deko->einwurfVersuch(0, nullptr, false), std::nullopt);
    ASSERT_TRUE(t.deko->einwurf()->umgekehrt);
    for (int i = 0; i < 12; ++i) {
        t.a.zeit.vorwaerts(0.1);
        t.deko->einwurfSchritt();
    }
    // Two more seconds are well past the 0.8 s fade, so the gains have reached their final values.
    t.a.zeit.vorwaerts(2);
    t.deko->einwurfSchritt();
    // The roles are swapped: the next track gives everything but its vocals, the lead only its
    // vocals, raised to 1.4 to stand above the music.
    EXPECT_EQ(t.m().stemGain[1], (std::array<float, 4>{1, 1, 1, 0}));
    EXPECT_EQ(t.m().stemGain[0], (std::array<float, 4>{0, 0, 0, 1.4f}));
}

} // namespace
