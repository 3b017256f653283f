/*
 * Drives whole installer runs without touching files or waiting for real time: the file steps only
 * store the callbacks they are given, and the clock moves when a test says so. A phase therefore
 * takes two moves, first calling the stored callback and then advancing the clock over the pause
 * behind it. The order is fixed, because a callback is set only once its phase has begun, and
 * calling an empty std::function throws std::bad_function_call. Call lists, step, phase, ticks and
 * ring share are then compared with what each moment should show.
 */
#include "installer/main/InstallerAblauf.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// File steps that only record their calls; the test finishes them.
struct FakeSchritte : InstallerSchritte {
    std::function<void()> beendet;
    std::function<void(double)> fortschritt;
    // No value reports success; a string is the message of the failure.
    std::function<void(std::optional<std::string>)> kopiert, geprueft;
    std::vector<std::string> aufrufe;
    // Stays empty until the wish is written, so a test can tell "not written" from "written as
    // false".
    std::optional<bool> wunsch;

    void laufendesBeenden(std::function<void()> fertig) override {
        aufrufe.push_back("beenden");
        beendet = std::move(fertig);
    }
    void kopieren(std::function<void(double)> f,
                  std::function<void(std::optional<std::string>)> fertig) override {
        aufrufe.push_back("kopieren");
        fortschritt = std::move(f);
        kopiert = std::move(fertig);
    }
    void echtheitPruefen(std::function<void(std::optional<std::string>)> fertig) override {
        aufrufe.push_back("pruefen");
        geprueft = std::move(fertig);
    }
    void kiWunschSchreiben(bool g) override {
        aufrufe.push_back("wunsch");
        wunsch = g;
    }
    void starten() override { aufrufe.push_back("starten"); }
};

// A clock the test moves on by hand.
struct StufenUhr : InstallerUhr {
    long jetzt = 0;
    // Keyed by due time; tasks due at the same moment keep the order in which they were added.
    std::multimap<long, std::function<void()>> faellig;
    void nach(int ms, std::function<void()> aufgabe) override {
        faellig.emplace(jetzt + ms, std::move(aufgabe));
    }
    // Runs what falls due in order of time, including tasks added by a task on the way. In the
    // checkbox test, a call with 2000 at time 900 runs the pause due at 1600 and then the step
    // change due at 2500, both before 2900.
    void schreite(long ms) {
        const long bis = jetzt + ms;
        while (!faellig.empty() && faellig.begin()->first <= bis) {
            auto it = faellig.begin();
            // Set before the task runs, so that a follow-up delay counts from this task's due time
            // and not from the end of the whole advance.
            jetzt = it->first;
            auto aufgabe = std::move(it->second);
            // The entry leaves the map before its task runs, and the loop looks up the earliest
            // entry anew, since the task may have added one.
            faellig.erase(it);
            aufgabe();
        }
        // Time left over after the last due task passes too, so steps of 499 and 1 add up to 500.
        jetzt = bis;
    }
};

// One installer with its fakes.
struct Lauf {
    FakeSchritte schritte;
    StufenUhr uhr;
    // Must stay below the steps and the clock: members are built in declaration order, and this
    // one is handed both.
    InstallerAblauf a{{"kalvero-installer"}, schritte, uhr};

    std::vector<bool> haken() const {
        std::vector<bool> h;
        for (const auto& p : a.phasen())
            h.push_back(p.erledigt);
        return h;
    }
    void zustand(const QString& phase, std::vector<bool> erwartet, double anteil, const char* wo) {
        EXPECT_EQ(a.phase(), phase) << wo;
        EXPECT_EQ(haken(), erwartet) << wo;
        EXPECT_DOUBLE_EQ(a.anteil(), anteil) << wo;
    }
    // Runs phase 1 and its pause, up to the start of the copy.
    void bisKopie() {
        a.installieren();
        schritte.beendet();
        uhr.schreite(500);
    }
    // Copies successfully and runs the pause, up to the start of the check.
    void bisPruefung() {
        bisKopie();
        schritte.fortschritt(1.0);
        schritte.kopiert(std::nullopt);
        uhr.schreite(400);
    }
};

// Each TEST_F gets a fresh run whose members its body can use directly.
struct Ablauf : ::testing::Test, Lauf {};

} // namespace

TEST(InstallerStart, LaunchArgumentChoosesTheFirstStep) {
    struct Fall {
        QStringList argumente;
        ISchritt schritt;
    };
    // Only the first "--schritt" counts, even if its value is unknown: "los" followed by a valid
    // pair still gives the welcome step. Case matters, and a missing value falls back in the same
    // way.
    const std::vector<Fall> faelle = {
        {{"i"}, ISchritt::willkommen},
        {{"i", "--schritt", "installieren"}, ISchritt::installieren},
        {{"i", "--schritt", "fertig"}, ISchritt::fertig},
        {{"i", "--schritt"}, ISchritt::willkommen},
        {{"i", "--schritt", "los"}, ISchritt::willkommen},
        {{"i", "--schritt", "Fertig"}, ISchritt::willkommen},
        {{"i", "--schritt", "los", "--schritt", "fertig"}, ISchritt::willkommen},
        {{"i", "--schritt", "fertig", "--schritt", "installieren"}, ISchritt::fertig},
        {{"i", "--anders", "--schritt", "installieren"}, ISchritt::installieren},
    };
    for (const auto& f : faelle) {
        FakeSchritte s;
        StufenUhr u;
        InstallerAblauf a(f.argumente, s, u);
        EXPECT_EQ(a.schritt(), f.schritt) << f.argumente.join(' ').toStdString();
        // Nothing starts by itself and the fields hold their first values.
        EXPECT_TRUE(s.aufrufe.empty());
        EXPECT_EQ(a.phase(), "Bereit");
        EXPECT_TRUE(a.phasen().empty());
        EXPECT_FALSE(a.fehler());
        EXPECT_DOUBLE_EQ(a.anteil(), 0);
        EXPECT_TRUE(a.kiMitladen());
    }
}

TEST_F(Ablauf, ASuccessfulRunTicksEachPhaseAndMovesOnToTheFinalStep) {
    std::vector<std::pair<ISchritt, bool>> schrittWechsel;
    QObject::connect(&a, &InstallerAblauf::schrittGeaendert,
                     [&](ISchritt s, bool animiert) { schrittWechsel.emplace_back(s, animiert); });
    // Starting a run does not change the step, so the move to the install step is made here and is
    // the first recorded change.
    a.weiter(ISchritt::installieren);
    a.installieren();
    zustand("Laufendes Kalvero beenden", {false, false, false}, 0, "phase 1");
    EXPECT_EQ(schritte.aufrufe, std::vector<std::string>{"beenden"});

    schritte.beendet();
    // One millisecond short of the pause, then the last one: this pins the length to exactly 500
    // ms. The later pauses are checked alike.
    uhr.schreite(499);
    zustand("Laufendes Kalvero beenden", {false, false, false}, 0, "pause after phase 1");
    uhr.schreite(1);
    zustand("Programm kopieren", {true, false, false}, 0, "phase 2");

    // Copying fills the first 85 % of the ring, so a copy progress of 0.25 shows as 0.2125.
    for (double x : {0.0, 0.25, 0.5, 1.0}) {
        schritte.fortschritt(x);
        EXPECT_DOUBLE_EQ(a.anteil(), x * 0.85);
    }
    schritte.kopiert(std::nullopt);
    uhr.schreite(399);
    zustand("Programm kopieren", {true, false, false}, 0.85, "pause after phase 2");
    uhr.schreite(1);
    zustand("Echtheit prüfen", {true, true, false}, 0.92, "phase 3");

    schritte.geprueft(std::nullopt);
    uhr.schreite(699);
    zustand("Echtheit prüfen", {true, true, false}, 0.92, "pause after phase 3");
    // The wish must not be written until the pause after the check is over.
    EXPECT_FALSE(schritte.wunsch);
    uhr.schreite(1);
    zustand("Fertig", {true, true, true}, 1.0, "finished");
    EXPECT_EQ(schritte.wunsch, std::optional<bool>(true));
    EXPECT_EQ(a.schritt(), ISchritt::installieren);

    uhr.schreite(899);
    EXPECT_EQ(a.schritt(), ISchritt::installieren);
    uhr.schreite(1);
    EXPECT_EQ(a.schritt(), ISchritt::fertig);
    EXPECT_FALSE(a.fehler());
    EXPECT_FALSE(a.laeuft());
    const std::vector<std::pair<ISchritt, bool>> erwartet = {{ISchritt::installieren, true},
                                                             {ISchritt::fertig, true}};
    EXPECT_EQ(schrittWechsel, erwartet);
    EXPECT_EQ(schritte.aufrufe, (std::vector<std::string>{"beenden", "kopieren", "pruefen", "wunsch"}));
}

TEST_F(Ablauf, TheWishFollowsTheCheckbox) {
    for (bool an : {false, true}) {
        FakeSchritte s;
        StufenUhr u;
        InstallerAblauf lauf({"i"}, s, u);
        lauf.setzeKiMitladen(an);
        lauf.installieren();
        s.beendet();
        u.schreite(500);
        s.kopiert(std::nullopt);
        u.schreite(400);
        s.geprueft(std::nullopt);
        // Covers the last two waits, 700 and 900 ms, in one go.
        u.schreite(2000);
        EXPECT_EQ(s.wunsch, std::optional<bool>(an));
        EXPECT_EQ(lauf.schritt(), ISchritt::fertig);
    }
}

TEST_F(Ablauf, AFailureStopsTheRunWhereItIsAndARetryStartsAfresh) {
    struct Fall {
        const char* name;
        // Gets the case's own run, so no state carries over between cases.
        std::function<void(Lauf&)> bisFehler;
        std::vector<bool> haken;
        double anteil;
    };
    const std::vector<Fall> faelle = {
        {"copy fails halfway",
         [](Lauf& t) {
             t.bisKopie();
             t.schritte.fortschritt(0.5);
             t.schritte.kopiert("Kopieren fehlgeschlagen: „x“: Keine Berechtigung");
         },
         {true, false, false},
         0.5 * 0.85},
        {"copy cannot start",
         [](Lauf& t) {
             t.bisKopie();
             // No progress came before this failure, so the ring stays at 0.
             t.schritte.kopiert("Das Programmpaket fehlt im Installer.");
         },
         {true, false, false},
         0},
        {"check fails",
         [](Lauf& t) {
             t.bisPruefung();
             t.schritte.geprueft(
                 "Die Echtheitsprüfung schlägt fehl: Die Signatur der Inhaltsliste ist ungültig.");
         },
         {true, true, false},
         0.92},
    };
    for (const auto& f : faelle) {
        Lauf t;
        f.bisFehler(t);
        // Longer than all pauses together: a phase still scheduled after the failure would show up
        // here.
        t.uhr.schreite(10000);
        EXPECT_EQ(t.a.phase(), "Gestoppt") << f.name;
        EXPECT_EQ(t.haken(), f.haken) << f.name;
        EXPECT_DOUBLE_EQ(t.a.anteil(), f.anteil) << f.name;
        ASSERT_TRUE(t.a.fehler()) << f.name;
        EXPECT_EQ(t.a.schritt(), ISchritt::willkommen) << f.name;
        EXPECT_FALSE(t.schritte.wunsch) << f.name;
        EXPECT_FALSE(t.a.laeuft()) << f.name;

        // The retry clears everything before phase 1 runs again.
        t.a.installieren();
        t.zustand("Laufendes Kalvero beenden", {false, false, false}, 0, f.name);
        EXPECT_FALSE(t.a.fehler()) << f.name;
        EXPECT_EQ(t.schritte.aufrufe.back(), "beenden") << f.name;
    }
}

TEST_F(Ablauf, TheMessageIsShownAsTheStepReportedIt) {
    bisKopie();
    const std::string meldung = "Ich darf nicht nach „/home/ana/.local/lib“ schreiben.";
    schritte.kopiert(meldung);
    // Fatal on purpose, since the next line dereferences the message.
    ASSERT_TRUE(a.fehler());
    EXPECT_EQ(a.fehler()->toStdString(), meldung);
}

TEST_F(Ablauf, ASecondStartWhileARunIsUnderWayDoesNothing) {
    a.installieren();
    a.installieren();
    EXPECT_EQ(schritte.aufrufe, std::vector<std::string>{"beenden"});
    schritte.beendet();
    uhr.schreite(500);
    // The second attempt comes in a later phase, during the copy; a restart would add another
    // "beenden" to the list.
    a.installieren();
    EXPECT_EQ(schritte.aufrufe, (std::vector<std::string>{"beenden", "kopieren"}));
    EXPECT_EQ(a.phase(), "Programm kopieren");
    EXPECT_TRUE(a.laeuft());
}

TEST_F(Ablauf, RingMovesForTheCheckAndTheEndAreEased) {
    std::vector<std::pair<double, int>> aenderungen;
    QObject::connect(&a, &InstallerAblauf::anteilGeaendert,
                     [&](double x, int ms) { aenderungen.emplace_back(x, ms); });
    bisPruefung();
    schritte.geprueft(std::nullopt);
    uhr.schreite(700);
    // The first entry is the reset at the start, the second the full copy progress, both without
    // easing. A finished copy adds no entry of its own.
    const std::vector<std::pair<double, int>> erwartet = {{0, 0}, {0.85, 0}, {0.92, 600}, {1.0, 500}};
    EXPECT_EQ(aenderungen, erwartet);
}

TEST_F(Ablauf, OpeningHandsOverToTheFileSteps) {
    a.starten();
    EXPECT_EQ(schritte.aufrufe, std::vector<std::string>{"starten"});
}
