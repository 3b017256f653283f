#include "main/einstellungen/SEinstellungsSchreiber.h"
#include "main/einstellungen/SEinstellungsDatei.h"
#include "main/einstellungen/SoundProtokoll.h"
#include "main/einstellungen/SoundSicherung.h"
#include "main/einstellungen/SoundSprache.h"

#include "tests/einstellungen/EigenesDateisystem.h"
#include "tests/einstellungen/GrosserSpeicher.h"
#include "tests/einstellungen/ImProtokoll.h"
#include "tests/einstellungen/TestOrdner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto nie = std::chrono::hours(1); // a pause that never ends inside a test

// Records every write; the first write can be held until released.
struct Aufzeichnung {
    std::mutex m;
    std::condition_variable cv;
    std::vector<VozurOrudeSpeicher> geschrieben;
    bool ersterHaengt = false;
    bool ersterLaeuft = false;

    SEinstellungsSchreiber::Schreiben schreiben() {
        return [this](std::string_view text) {
            std::unique_lock l(m);
            if (geschrieben.empty() && ersterHaengt) {
                ersterLaeuft = true;
                cv.notify_all();
                cv.wait(l, [&] { return !ersterHaengt; });
            }
            auto gelesen = VozurOrudeSpeicher::ausJson(nlohmann::json::parse(text));
            EXPECT_TRUE(gelesen.has_value());
            if (gelesen) geschrieben.push_back(std::move(*gelesen));
            return true;
        };
    }
    void warteAufErsten() {
        std::unique_lock l(m);
        cv.wait(l, [&] { return ersterLaeuft; });
    }
    void loslassen() {
        std::lock_guard l(m);
        ersterHaengt = false;
        cv.notify_all();
    }
};

VozurOrudeSpeicher mitStufe(std::int64_t stufe) {
    VozurOrudeSpeicher s;
    s.lautStufe = stufe % 3;
    s.regelMerker["nummer"] = std::to_string(stufe);
    return s;
}

double monoton() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

} // namespace

// While one write runs, a hundred edits come; the next write holds the
// newest of them, and no state in between is written.
TEST(SEinstellungsSchreiber, EditsDuringAWriteBecomeOneWriteOfTheNewest) {
    Aufzeichnung a;
    a.ersterHaengt = true;
    SEinstellungsSchreiber w(a.schreiben(), 0ms);
    w.vormerken(mitStufe(0));
    a.warteAufErsten();
    for (int i = 1; i <= 100; ++i)
        w.vormerken(mitStufe(i));
    a.loslassen();
    EXPECT_TRUE(w.abschliessen());
    std::lock_guard l(a.m);
    ASSERT_EQ(a.geschrieben.size(), 2u);
    EXPECT_EQ(a.geschrieben[0].regelMerker.at("nummer"), "0");
    EXPECT_EQ(a.geschrieben[1].regelMerker.at("nummer"), "100");
    EXPECT_EQ(w.schreibvorgaenge(), 2u);
}

// Quit, signals and the session's end wait for the newest edit; the pause
// does not hold them up, and the destructor writes what is still pending.
TEST(SEinstellungsSchreiber, FlushAndDestructorWriteThePendingEditAtOnce) {
    Aufzeichnung a;
    {
        SEinstellungsSchreiber w(a.schreiben(), nie);
        EXPECT_TRUE(w.abschliessen()); // nothing pending
        w.vormerken(mitStufe(1));
        const auto vorher = std::chrono::steady_clock::now();
        EXPECT_TRUE(w.abschliessen());
        EXPECT_LT(std::chrono::steady_clock::now() - vorher, 10min);
        {
            std::lock_guard l(a.m);
            ASSERT_EQ(a.geschrieben.size(), 1u);
            EXPECT_EQ(a.geschrieben[0].lautStufe, 1);
        }
        w.vormerken(mitStufe(2));
    }
    std::lock_guard l(a.m);
    ASSERT_EQ(a.geschrieben.size(), 2u);
    EXPECT_EQ(a.geschrieben[1].lautStufe, 2);
}

// The writer shares unchanged profiles between its copies; what it writes is
// still the whole record, and a changed profile is written changed.
TEST(SEinstellungsSchreiber, WritesTheWholeRecordWithItsNewestProfiles) {
    Aufzeichnung a;
    SEinstellungsSchreiber w(a.schreiben(), nie);
    auto s = grosserSpeicher(20, 3, 4);
    s.gruppen.push_back({SGruppe::neueId(), "Beide", {"a", "b"}});
    s.pfade["org.example.Programm1"] = "/usr/bin/programm1";
    s.autoGeraete["hdmi"] = false;
    s.gesamtAn = true;
    s.gesamt.lautstaerke = 0.25f;
    s.lautSeit = 12345.0;
    s.schema = 7;
    w.vormerken(s);
    ASSERT_TRUE(w.abschliessen());
    s.profile.aendern()[2].programme["org.example.Programm3"].lautstaerke = 0.125f;
    s.profile.pop_back();
    s.programme.erase("org.example.Programm5");
    w.vormerken(s);
    ASSERT_TRUE(w.abschliessen());
    std::lock_guard l(a.m);
    ASSERT_EQ(a.geschrieben.size(), 2u);
    EXPECT_EQ(a.geschrieben[1].alsJson(), s.alsJson());
    EXPECT_EQ(a.geschrieben[1].profile, s.profile);
}

// The text with the profiles spliced in is the text of the whole record,
// also where names are not valid UTF-8 or a program is called "profile".
TEST(SEinstellungsSchreiber, TextWithMadeProfilesEqualsTheWholeText) {
    for (int profile : {0, 1, 3}) {
        auto s = grosserSpeicher(5, 2, profile);
        s.programme["profile"].lautstaerke = 0.5f;
        s.programme["kaputt\xff"].stumm = true;
        if (profile) s.profile.aendern()[0].name = "Abend \"laut\" \xc3";
        s.regelMerker["a"] = "\n";
        EXPECT_EQ(s.alsText(VozurOrudeSpeicher::profileAlsText(s.profile)), s.alsText()) << profile;
        EXPECT_EQ(s.alsText(), s.alsJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
}

// Copies of a record share their profiles until one copy changes them; the
// other copies keep what they had.
TEST(SEinstellungsSchreiber, CopiesShareProfilesUntilOneChangesThem) {
    auto s = grosserSpeicher(3, 2, 2);
    const auto kopie = s;
    EXPECT_TRUE(kopie.profile.teilt(s.profile));
    auto zweite = s;
    zweite.profile.erase_if([](const VozurOrudeProfil&) { return false; });
    EXPECT_TRUE(zweite.profile.teilt(s.profile)); // nothing removed, still shared

    s.profile.aendern()[0].name = "Neu";
    EXPECT_FALSE(kopie.profile.teilt(s.profile));
    EXPECT_EQ(kopie.profile[0].name, "Profil 0");
    EXPECT_EQ(zweite.profile[0].name, "Profil 0");
    EXPECT_EQ(s.profile[0].name, "Neu");
    EXPECT_FALSE(kopie.profile == s.profile);
    EXPECT_EQ(kopie.profile, zweite.profile);

    EXPECT_EQ(zweite.profile.erase_if([](const VozurOrudeProfil& p) { return p.name == "Profil 1"; }), 1u);
    EXPECT_EQ(zweite.profile.size(), 1u);
    EXPECT_EQ(kopie.profile.size(), 2u);
    VozurOrudeSpeicher leer;
    leer.profile.push_back(kopie.profile[1]);
    EXPECT_EQ(leer.profile.size(), 1u);
    EXPECT_TRUE(VozurOrudeSpeicher{}.profile.empty());

    // Reading a record repairs profiles only where needed: a clean one is kept as read.
    auto gelesen = VozurOrudeSpeicher::ausJson(kopie.alsJson());
    ASSERT_TRUE(gelesen);
    EXPECT_EQ(gelesen->profile, kopie.profile);
}

// A write that fails is reported by abschliessen; the next edit tries again.
TEST(SEinstellungsSchreiber, FailedWriteIsReportedAndRetriedWithTheNextEdit) {
    int versuche = 0;
    SEinstellungsSchreiber w(
        [&](std::string_view) {
            ++versuche;
            return versuche > 1;
        },
        nie);
    w.vormerken(mitStufe(1));
    EXPECT_FALSE(w.abschliessen());
    w.vormerken(mitStufe(2));
    EXPECT_TRUE(w.abschliessen());
    EXPECT_EQ(versuche, 2);
}

// A write that fails is tried again on the worker, without a further edit,
// after pauses that double up to their limit, and the state that lands is
// the newest handed.
TEST(SEinstellungsSchreiber, FailedWriteIsRetriedWithoutAnEditAfterGrowingPauses) {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::chrono::steady_clock::time_point> versuche;
    std::optional<VozurOrudeSpeicher> geschrieben;
    constexpr int fehlschlaege = 5;
    SEinstellungsSchreiber w(
        [&](std::string_view text) {
            std::lock_guard l(m);
            versuche.push_back(std::chrono::steady_clock::now());
            if (versuche.size() <= fehlschlaege) return false;
            geschrieben = VozurOrudeSpeicher::ausJson(nlohmann::json::parse(text));
            cv.notify_all();
            return true;
        },
        0ms, {4ms, 16ms});
    w.vormerken(mitStufe(1));
    {
        // Edits while the first write fails wait for the retry.
        std::unique_lock l(m);
        cv.wait_for(l, 1ms);
    }
    w.vormerken(mitStufe(2));
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, 60s, [&] { return geschrieben.has_value(); }));
    EXPECT_EQ(geschrieben->regelMerker["nummer"], "2");
    ASSERT_EQ(versuche.size(), fehlschlaege + 1u);
    // The pauses after each failure: 4, 8, 16, 16, 16 ms at least.
    auto mindestens = 4ms;
    for (std::size_t i = 1; i < versuche.size(); ++i) {
        EXPECT_GE(versuche[i] - versuche[i - 1], mindestens) << "retry " << i;
        mindestens = std::min(2 * mindestens, std::chrono::milliseconds(16ms));
    }
}

namespace {

std::string nummerIn(const fs::path& datei) {
    const auto gelesen = VozurOrudeSpeicher::ausJson(nlohmann::json::parse(lies(datei), nullptr, false));
    return gelesen ? gelesen->regelMerker.at("nummer") : "unlesbar";
}

// The settings file on a small tmpfs of its own, saved by a writer with a
// short back-off; the hints it gives are kept.
struct AufKleinemDateisystem {
    explicit AufKleinemDateisystem(const fs::path& ordner)
        : platte(EigenesDateisystem::tmpfs(ordner / "klein")), datei(platte.ort() / "einstellungen.json"),
          d(datei, false, ordner / "frueher.json", {ordner / "Sicherungen", datei, nullptr}),
          w([this](std::string_view text) { return d.speichern(text); }, 0ms, {1ms, 8ms}) {
        d.setzeMelden([this](const std::string& text) {
            std::lock_guard l(m);
            hinweise.push_back(text);
        });
    }
    std::vector<std::string> gemeldet() {
        std::lock_guard l(m);
        return hinweise;
    }
    EigenesDateisystem platte;
    fs::path datei;
    SEinstellungsDatei d;
    std::mutex m;
    std::vector<std::string> hinweise;
    SEinstellungsSchreiber w; // ends first: it writes through d
};

const std::string vollText =
    "Kalvero kann die Einstellungen nicht speichern: %@. Änderungen bleiben erhalten, "
    "solange Kalvero läuft, und es versucht es weiter.";

} // namespace

// A full disk during 200 edits: the file stays whole at the last state that
// fit, the user is told once why, and once space returns the newest state
// reaches the disk without a further edit, and the user is told that too.
TEST(SEinstellungsSchreiber, FullDiskIsToldOnceAndTheNewestStateLandsWhenSpaceReturns) {
    AufKleinemDateisystem k(testOrdner());
    if (!k.platte.bereit())
        GTEST_SKIP() << "no own tmpfs (" << k.platte.fehler << "); needs the right to mount";
    const ImProtokoll gesagt("Einstellungen können nicht gespeichert werden (" + k.datei.string() +
                             "): der Datenträger ist voll");
    const ImProtokoll wieder("Einstellungen werden wieder gespeichert: " + k.datei.string());
    k.w.vormerken(mitStufe(0));
    ASSERT_TRUE(k.w.abschliessen());
    k.platte.fuellen();

    for (int i = 1; i <= 200; ++i) {
        k.w.vormerken(mitStufe(i));
        if (i % 20 == 0) std::this_thread::sleep_for(1ms); // let retries run between the edits
    }
    EXPECT_FALSE(k.w.abschliessen());
    EXPECT_EQ(k.d.fehler(), ENOSPC);
    EXPECT_EQ(nummerIn(k.datei), "0");
    EXPECT_EQ(k.gemeldet(), std::vector<std::string>{mitWert(T(vollText), T("der Datenträger ist voll"))});
    EXPECT_EQ(gesagt.neu(), 1);

    k.platte.freigeben();
    const auto bis = std::chrono::steady_clock::now() + 60s;
    while (nummerIn(k.datei) != "200" && std::chrono::steady_clock::now() < bis)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(nummerIn(k.datei), "200");
    EXPECT_EQ(k.gemeldet().size(), 2u);
    EXPECT_EQ(k.gemeldet().back(), T("Kalvero kann die Einstellungen wieder speichern."));
    EXPECT_EQ(gesagt.neu(), 1);
    EXPECT_EQ(wieder.neu(), 1);
    // No temporary file of the failed writes is left.
    for (const auto& e : fs::directory_iterator(k.platte.ort()))
        EXPECT_EQ(e.path().filename(), "einstellungen.json");
}

// Quitting while the disk is full tries the newest state once more and,
// when that fails, says so in the log and on stderr.
TEST(SEinstellungsSchreiber, QuitOnAFullDiskSaysSoInTheLogAndOnStderr) {
    AufKleinemDateisystem k(testOrdner());
    if (!k.platte.bereit())
        GTEST_SKIP() << "no own tmpfs (" << k.platte.fehler << "); needs the right to mount";
    k.w.vormerken(mitStufe(0));
    ASSERT_TRUE(k.w.abschliessen());
    k.platte.fuellen();
    k.w.vormerken(mitStufe(1));
    const ImProtokoll verloren("Beim Beenden nicht gespeichert, die letzten Änderungen gehen verloren (" +
                               k.datei.string() + "): der Datenträger ist voll");

    // What the shell does at quit.
    ::testing::internal::CaptureStderr();
    if (!k.w.abschliessen()) k.d.meldeVerlustBeimBeenden();
    const std::string fehlerAusgabe = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(fehlerAusgabe.find(T("der Datenträger ist voll")), std::string::npos) << fehlerAusgabe;
    EXPECT_NE(fehlerAusgabe.find(k.datei.string()), std::string::npos) << fehlerAusgabe;
    EXPECT_EQ(verloren.neu(), 1);
    EXPECT_EQ(nummerIn(k.datei), "0");

    // Space back before the process ends: the newest state is still written.
    k.platte.freigeben();
    EXPECT_TRUE(k.w.abschliessen());
    EXPECT_EQ(nummerIn(k.datei), "1");
}

namespace {

// What the killed child reports after each finished write: when the write
// began and ended, and the stamp of the state it wrote.
struct Schreibbericht {
    double beginn, ende, stempel;
};

// The record's stamp, read from its text ("lautSeit" is a top-level key only).
double stempelIn(std::string_view text) {
    constexpr std::string_view schluessel = "\"lautSeit\":";
    const auto stelle = text.find(schluessel);
    if (stelle == std::string_view::npos) return -1;
    return std::strtod(std::string(text.substr(stelle + schluessel.size(), 40)).c_str(), nullptr);
}

} // namespace

// A process that edits a large record without pause, into the real file, is
// killed at several moments. Each edit stamps the record with the monotonic
// clock, which parent and child share. The file always reads as a whole
// record, never older than the last write the child finished; and it trails
// the kill by at most half a second, plus what the machine itself took for
// two writes (the one running and the next), which a loaded machine
// stretches and the writer cannot shorten. What two writes take here is
// measured first, text included: a write that is cut by the kill reports
// nothing, and under a sanitizer making the text takes seconds.
TEST(SEinstellungsSchreiber, KilledProcessLeavesAWholeRecentFile) {
    const fs::path ordner = testOrdner();
    constexpr auto pause = 100ms;
    double hierEinSchreiben = 0;
    {
        SEinstellungsDatei d(ordner / "probe" / "einstellungen.json", false, ordner / "frueher.json",
                             {ordner / "Sicherungen", ordner / "probe" / "einstellungen.json", nullptr});
        auto s = grosserSpeicher();
        for (int i = 0; i < 2; ++i) {
            s.programme["org.example.Programm7"].lautstaerke = 0.25f * static_cast<float>(i);
            const double beginn = monoton();
            ASSERT_TRUE(d.schreiben(s.alsText()));
            hierEinSchreiben = std::max(hierEinSchreiben, monoton() - beginn);
        }
    }
    for (const int laufzeitMs : {300, 700, 1100, 1500}) {
        const fs::path datei = ordner / std::to_string(laufzeitMs) / "einstellungen.json";
        int bereit[2], berichte[2];
        ASSERT_EQ(::pipe(bereit), 0);
        ASSERT_EQ(::pipe(berichte), 0);
        const pid_t kind = ::fork();
        ASSERT_GE(kind, 0);
        if (kind == 0) {
            ::close(bereit[0]);
            ::close(berichte[0]);
            SEinstellungsDatei d(datei, false, ordner / "frueher.json",
                                 {ordner / "Sicherungen", datei, nullptr});
            SEinstellungsSchreiber w(
                [&](std::string_view text) {
                    Schreibbericht b{monoton(), 0, stempelIn(text)};
                    const bool gut = d.schreiben(text);
                    b.ende = monoton();
                    [[maybe_unused]] auto n = ::write(berichte[1], &b, sizeof b);
                    return gut;
                },
                pause);
            auto s = grosserSpeicher();
            s.lautSeit = monoton();
            w.vormerken(s);
            w.abschliessen();
            [[maybe_unused]] auto n = ::write(bereit[1], "x", 1);
            for (std::uint64_t i = 0;; ++i) {
                s.programme["org.example.Programm7"].lautstaerke = static_cast<float>(i % 100) / 100.0f;
                s.lautSeit = monoton();
                w.vormerken(s);
                ::usleep(1000);
            }
        }
        ::close(bereit[1]);
        ::close(berichte[1]);
        char c;
        const bool gestartet = ::read(bereit[0], &c, 1) == 1;
        const double bereitAm = monoton();
        ::close(bereit[0]);
        if (gestartet) ::usleep(static_cast<useconds_t>(laufzeitMs) * 1000);
        const double getoetet = monoton();
        ::kill(kind, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(kind, &status, 0), kind);
        std::vector<Schreibbericht> liste;
        for (Schreibbericht b{}; ::read(berichte[0], &b, sizeof b) == sizeof b;)
            liste.push_back(b);
        ::close(berichte[0]);
        ASSERT_TRUE(gestartet) << "child did not start";
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_FALSE(liste.empty());

        SEinstellungsDatei d(datei, false, ordner / "frueher.json", {ordner / "Sicherungen", datei, nullptr});
        const auto g = d.laden();
        ASSERT_TRUE(g.speicher) << "unreadable after kill at " << laufzeitMs << " ms";
        EXPECT_TRUE(g.hinweise.empty());
        EXPECT_EQ(g.speicher->programme.size(), 200u);
        EXPECT_EQ(g.speicher->profile.size(), 20u);
        EXPECT_GE(g.speicher->lautSeit, liste.back().stempel);
        double laengste =
            hierEinSchreiben; // and the child's writes after the first, which made the profiles' text too
        for (std::size_t i = 1; i < liste.size(); ++i)
            laengste = std::max(laengste, liste[i].ende - liste[i].beginn);
        // Counted from when the child was ready: what it saved before then was
        // written in full (its first write, which the last check covers), and
        // how long that took, making the text included, is no measure of the
        // writer's delay.
        EXPECT_LE(getoetet - std::max(g.speicher->lautSeit, bereitAm), 0.5 + 2 * laengste)
            << "kill at " << laufzeitMs << " ms, " << liste.size() << " writes, longest " << laengste << " s";
    }
    fs::remove_all(ordner);
}

// A backup copies the settings file; it first waits for the edit that the
// writer still holds, and a restore is never undone by a later save.
TEST(SEinstellungsSchreiber, BackupHoldsThePendingEditAndARestoreStays) {
    // A fresh path: a restore locks its path for the rest of the process.
    const fs::path ordner = testOrdner() / SUUID::neu().text();
    const fs::path datei = ordner / "einstellungen.json";
    const SoundSicherung::Orte orte{ordner / "Sicherungen", datei, nullptr};
    SEinstellungsDatei d(datei, false, ordner / "frueher.json", orte);
    SEinstellungsSchreiber w([&d](std::string_view text) { return d.schreiben(text); }, nie);
    SEinstellungsDatei::setzeAusstehend([&w] { w.abschliessen(); });
    w.vormerken(mitStufe(2));
    const auto sicherung = SoundSicherung::anlegen("test", orte);
    SEinstellungsDatei::setzeAusstehend(nullptr);
    ASSERT_TRUE(sicherung.ok()) << sicherung.fehler;
    const auto gesichert = nlohmann::json::parse(lies(sicherung.ordner / "einstellungen.json"));
    EXPECT_EQ(gesichert["lautStufe"], 2);

    w.vormerken(mitStufe(1));
    const auto eintraege = SoundSicherung::liste(orte);
    ASSERT_EQ(eintraege.size(), 1u);
    EXPECT_EQ(SoundSicherung::wiederherstellen(eintraege.front(), orte), std::nullopt);
    EXPECT_FALSE(w.abschliessen()); // the path is locked until the next start
    w.vormerken(mitStufe(0));
    EXPECT_FALSE(w.abschliessen());
    EXPECT_EQ(nlohmann::json::parse(lies(datei))["lautStufe"], 2);
}
