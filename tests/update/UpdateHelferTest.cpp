/*
 * Runs the shell script that replaces an installed program with a new one and inspects what is
 * left on disk. helfer() runs it in one go for tests that need only the exit code and the folders.
 * Heim puts counting wrappers in front of the commands, so a test can stop the script at a chosen
 * point: call starten(), wait with haelt(), then either kill the process group or change files and
 * call weiter(). Programs are signed folders told apart by version and build, and the version that
 * starts afterwards shows which one is in place.
 */
#include "ReleaseBau.h"
#include "main/update/SProgrammPruefung.h"
#include "main/update/SoundUpdate.h"
#include "tests/hilfe/QtTestHilfe.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path helferQuelle() {
    return qEnvironmentVariable("KALVERO_HELFER").toStdString();
}

QString q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// Runs the helper script of the installed program (the first folder) for
// real, as the updater starts it but in the foreground; the process id is one
// no process can have.
int helfer(const std::vector<fs::path>& ordner, const QString& name, const SKrypto::Schluesselpaar& paar,
           const QString& starten = "starten", std::int64_t build = 240) {
    testApp();
    // Each value is an argument of its own and never part of a command line, so blanks, quotes and
    // line breaks in a path reach the script unchanged. The folders follow in the order program,
    // new program, backup folder, marker file.
    QStringList a{q(SProgrammOrt::helfer(ordner.front())), "999999999"};
    for (const auto& o : ordner)
        a << q(o);
    // Heim::starten() passes the same order and adds the work folder as one more argument at the
    // end.
    a << starten << name << QString::number(build) << QString::fromStdString(release::pubText(paar));
    QProcess p;
    p.start("/bin/bash", a);
    p.waitForFinished(60000);
    return p.exitCode();
}

TEST(UpdateHelfer, WerteWerdenNieAlsBefehlGelesen) {
    const auto basis = testOrdner("helfer-namen");
    // Every path carries a command that would create a file of its own number: 1 to 3 the
    // program's path, 4 the new folder, 5 the backup folder, 6 the marker. A file that turns up
    // therefore names the value that was executed.
    const auto boese = basis / "Kal vero $(touch PWNED1) `touch PWNED2`; touch PWNED3 '\"";
    const auto programm = boese / "Kalvero";
    const auto neu = basis / "neu $(touch PWNED4)" / "Kalvero";
    const auto sicherung = basis / "Sicherung; touch PWNED5";
    const auto marke = basis / "marke $(touch PWNED6).txt";
    const auto paar = SKrypto::ed25519Neu();
    release::programmOrdner(programm, "2.3", 230, paar, helferQuelle());
    release::programmOrdner(neu, "2.4", 240, paar, helferQuelle());
    // "nicht" in place of "starten" keeps the script from launching the swapped program.
    ASSERT_EQ(helfer({programm, neu, sicherung, marke}, "Programm-vorher", paar, "nicht"), 0);
    EXPECT_EQ(SProgrammPruefung::info(programm)->version, "2.4");
    EXPECT_EQ(SProgrammPruefung::info(sicherung / "Programm-vorher")->version, "2.3");
    EXPECT_EQ(release::lies(marke), "2.4\n");
    // rfind with position 0 matches only at the start of a name. The folders of this test have the
    // word inside their names and must not count as hits.
    for (const auto& e : fs::recursive_directory_iterator(basis))
        EXPECT_EQ(e.path().filename().string().rfind("PWNED", 0), std::string::npos) << e.path();
    // `touch` with a bare name writes to the working directory, which the script inherits from the
    // test, so that place is searched as well.
    for (int i = 1; i <= 6; ++i) {
        EXPECT_FALSE(fs::exists(fs::current_path() / ("PWNED" + std::to_string(i))));
    }
    fs::remove_all(basis);
}

TEST(UpdateHelfer, UngueltigeUebergabenAendernNichts) {
    const auto basis = testOrdner("helfer-ungueltig");
    const auto programm = basis / "Kalvero";
    const auto paar = SKrypto::ed25519Neu();
    release::programmOrdner(programm, "2.3", 230, paar, helferQuelle());
    release::programmOrdner(basis / "neu" / "Kalvero", "2.4", 240, paar);
    fs::create_directories(basis / "ziel");
    // The link leads to a complete, signed 2.4, so being a link is the only thing that can get
    // this case refused.
    fs::create_directory_symlink(basis / "neu" / "Kalvero", basis / "ziel" / "Kalvero");
    const auto sicherung = basis / "Sicherung";
    struct Fall {
        const char* was;
        std::vector<fs::path> ordner;
        QString name;
    };
    // Each case spoils one argument and leaves the others valid, so a refusal can be traced to it.
    // "../weg" would put the old program outside the backup folder; passing the program as its own
    // successor would leave nothing new to install.
    const Fall faelle[] = {
        {"neuer Ordner fehlt", {programm, basis / "fehlt", sicherung, basis / "m.txt"}, "Programm-vorher"},
        {"neuer gleich altem", {programm, programm, sicherung, basis / "m.txt"}, "Programm-vorher"},
        {"Name mit Schrägstrich",
         {programm, basis / "neu" / "Kalvero", sicherung, basis / "m.txt"},
         "../weg"},
        {"leerer Name", {programm, basis / "neu" / "Kalvero", sicherung, basis / "m.txt"}, ""},
        // What is copied is the folder itself, never a link in its place.
        {"neuer Ordner ist ein Verweis",
         {programm, basis / "ziel" / "Kalvero", sicherung, basis / "m.txt"},
         "Programm-vorher"},
        {"Zeilenende im Sicherungsordner",
         {programm, basis / "neu" / "Kalvero", basis / "Sich\nerung", basis / "m.txt"},
         "Programm-vorher"},
    };
    // The cases share one folder, so anything a refused run leaves behind also shows in the cases
    // after it and in the listing at the end.
    for (const auto& f : faelle) {
        EXPECT_NE(helfer(f.ordner, f.name, paar, "nicht"), 0) << f.was;
        EXPECT_EQ(SProgrammPruefung::info(programm)->version, "2.3") << f.was;
        EXPECT_FALSE(fs::exists(basis / "m.txt")) << f.was;
        EXPECT_FALSE(fs::exists(sicherung)) << f.was;
    }
    // No half-made folders are left beside the program.
    std::vector<std::string> namen;
    for (const auto& e : fs::directory_iterator(basis))
        namen.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before comparing. The full list also
    // catches what the loop does not ask for, such as the backup folder with a line break in its
    // name.
    std::sort(namen.begin(), namen.end());
    EXPECT_EQ(namen, (std::vector<std::string>{"Kalvero", "neu", "ziel"}));
    fs::remove_all(basis);
}

TEST(UpdateHelfer, OhneSchreibrechtBleibtDasAlteUndStartetWieder) {
    // Root passes permission checks, so the swap would succeed and the test would fail for no
    // reason.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    const auto basis = testOrdner("helfer-rueckbau");
    const auto ort = basis / "ort";
    const auto programm = ort / "Kalvero";
    const auto starts = basis / "starts.txt";
    const auto paar = SKrypto::ed25519Neu();
    // `starts` is the file in which the program notes its version when launched; both versions
    // write to the same one, so its content shows which was started.
    release::programmOrdner(programm, "2.3", 230, paar, helferQuelle(), starts);
    release::programmOrdner(basis / "neu" / "Kalvero", "2.4", 240, paar, {}, starts);
    // Without write permission on the parent no entry in it can be created or renamed, which
    // blocks the swap although the program folder itself stays writable.
    fs::permissions(ort, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_NE(helfer({programm, basis / "neu" / "Kalvero", basis / "Sicherung", basis / "m.txt"},
                     "Programm-vorher", paar),
              0);
    // Given back before the checks, because remove_all() at the end could not delete the program's
    // entry without it.
    fs::permissions(ort, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(SProgrammPruefung::info(programm)->version, "2.3");
    EXPECT_FALSE(fs::exists(basis / "m.txt"));
    // The old program is started again.
    EXPECT_TRUE(warteBis([&] { return release::lies(starts) == "2.3\n"; }));
    fs::remove_all(basis);
}

// A private home with an installed 2.3, its command, its data folder and an
// update to 2.4 in the updater's work folder; the helper runs with stand-ins
// for the commands it calls, which count their calls and hold at the one a
// test names until it is killed or let go.
struct Heim {
    SKrypto::Schluesselpaar paar = SKrypto::ed25519Neu();
    fs::path basis = testOrdner("helfer-heim");
    fs::path lib = basis / "home" / ".local" / "lib";
    fs::path programm = lib / "kalvero";
    fs::path befehl = basis / "home" / ".local" / "bin" / "kalvero";
    fs::path sicherung = basis / "home" / ".local" / "share" / "Kalvero" / "Programm-Sicherung";
    fs::path marke = basis / "home" / ".local" / "share" / "Kalvero" / "update_ok.txt";
    fs::path tmp = basis / "tmp";
    // Passed to the script as its last argument; it has to be gone after a run, which the empty
    // listing of `tmp` shows.
    fs::path arbeit = tmp / "kalvero-update-Ab12Cd";
    fs::path neu = arbeit / "Kalvero";
    // Holds the wrappers, their counters and the two signal files: `halt` appears when the script
    // stops, `weiter` lets it go on.
    fs::path haken = basis / "haken";

    Heim() {
        testApp();
        release::programmOrdner(programm, "2.3", 230, paar, helferQuelle());
        // The installed swap step is a stand-in too; the folder is signed
        // with it, so the version it ends up as still passes its checks.
        ersatz("kalvero-tausch", qEnvironmentVariable("KALVERO_TAUSCH").toStdString(),
               SProgrammOrt::tauschWerkzeug(programm));
        release::signiereOrdner(programm, paar);
        fs::create_directories(befehl.parent_path());
        // A relative link is resolved from the folder it lies in, so the command leads to whatever
        // program stands in `lib` at the moment.
        fs::create_symlink("../lib/kalvero/kalvero", befehl);
        release::programmOrdner(neu, "2.4", 240, paar, helferQuelle());
        // Wrapped under their bare names but calling the real ones by full path; looked up through
        // PATH, a wrapper would find itself again.
        for (const char* c : {"cp", "mv", "sleep"})
            ersatz(c, fs::path("/bin") / c, haken / c);
    }
    ~Heim() { fs::remove_all(basis); }

    // Writes a wrapper that counts its calls, runs the real command and passes on its exit code.
    // HALT has the form name:call:vor or name:call:nach; with "mv:2:nach" the first mv passes and
    // the second is carried out, then held. Holding polls with /bin/sleep so as not to disturb the
    // count of the wrapped sleep. The path of the real command is put in single quotes and must
    // not contain one.
    void ersatz(const std::string& name, const fs::path& echt, const fs::path& wo) {
        release::schreibe(wo,
                          "#!/bin/bash\n"
                          "z=$(( $(/bin/cat \"$HAKEN/" +
                              name +
                              ".zahl\" 2>/dev/null || echo 0) + 1 ))\n"
                              "echo $z > \"$HAKEN/" +
                              name +
                              ".zahl\"\n"
                              "halten() { : > \"$HAKEN/halt\"; until [ -e \"$HAKEN/weiter\" ]; do /bin/sleep "
                              "0.02; done; }\n"
                              "[ \"${HALT:-}\" = " +
                              name +
                              ":$z:vor ] && halten\n"
                              "'" +
                              echt.string() +
                              "' \"$@\"; r=$?\n"
                              "[ \"${HALT:-}\" = " +
                              name +
                              ":$z:nach ] && halten\n"
                              "exit $r\n",
                          fs::perms::owner_all);
    }

    // Starts the helper in a process group of its own, waiting for `pid`.
    std::unique_ptr<QProcess> starten(const QString& halt, qint64 pid = 999999999) {
        auto p = std::make_unique<QProcess>();
        auto umgebung = QProcessEnvironment::systemEnvironment();
        // The wrappers come first, so the script's bare cp, mv and sleep reach them.
        umgebung.insert("PATH", q(haken) + ":" + umgebung.value("PATH"));
        umgebung.insert("HAKEN", q(haken));
        umgebung.insert("HALT", halt);
        p->setProcessEnvironment(umgebung);
        // Runs in the child before the script starts. Its own group lets a test kill the script
        // together with the wrapper it is waiting for, without hitting the test process.
        p->setChildProcessModifier([] { ::setpgid(0, 0); });
        p->start("/bin/bash", {q(SProgrammOrt::helfer(programm)), QString::number(pid), q(programm), q(neu),
                               q(sicherung), q(marke), "nicht", "Programm-vorher", "240",
                               QString::fromStdString(release::pubText(paar)), q(arbeit)});
        // The process id that the kill needs is valid only once the process has started.
        p->waitForStarted();
        return p;
    }
    // False if the script never reaches the named point, for instance because it ended earlier.
    bool haelt() const {
        return warteBis([&] { return fs::exists(haken / "halt"); });
    }
    // The file stays, but HALT names a single point, so the script then runs through to its end.
    void weiter() const { release::schreibe(haken / "weiter", ""); }

    // What the desktop's command starts now.
    std::string version() const {
        // Goes through the command link, as a user would. A crash or a non-zero exit gives a text
        // that equals no version, so a broken program fails the comparison.
        QProcess p;
        p.start(q(befehl), {"--version"});
        p.waitForFinished(10000);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return "startet nicht";
        return p.readAllStandardOutput().trimmed().toStdString();
    }
    // The next start of the program in place, as the shell runs it.
    void naechsterStart() const {
        SoundUpdate::Umgebung u;
        u.programmOrdner = programm;
        u.programmSicherung = sicherung;
        u.updateMarker = marke;
        // Runs to its end before returning, so the clean-up is finished when the caller looks at
        // the folders. It has the test's own environment, without HALT, and therefore never holds.
        u.ausfuehren = [](const QString& p, const QStringList& a) {
            QProcess prozess;
            prozess.start(p, a);
            prozess.waitForFinished(60000);
            return prozess.exitCode();
        };
        SoundUpdate(u).tauschNachholen();
    }
    std::vector<std::string> namen(const fs::path& ordner) const {
        std::vector<std::string> n;
        // With an error code a folder that is gone gives an empty list instead of an exception.
        // Names starting with a dot are listed too, so hidden leftovers are seen.
        std::error_code f;
        for (const auto& e : fs::directory_iterator(ordner, f))
            n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }
};

// Killed at any step, the helper leaves a complete program in place (the old
// or the new), and the next start clears what it left.
TEST(UpdateHelfer, GetoetetBleibtImmerEinGanzesProgramm) {
    struct Fall {
        const char* was;
        QString halt;
        bool altesLaeuftNoch;
        std::string version; // in place afterwards
    };
    // The cases follow the script's course and the swap is the turning point: stopped anywhere
    // before it the old 2.3 starts, anywhere after it the new 2.4.
    const Fall faelle[] = {
        {"beim Warten", "sleep:1:vor", true, "2.3"},
        {"vor dem Kopieren", "cp:1:vor", false, "2.3"},
        {"nach dem Kopieren", "cp:1:nach", false, "2.3"},
        {"vor dem Tausch", "kalvero-tausch:1:vor", false, "2.3"},
        {"nach dem Tausch", "kalvero-tausch:1:nach", false, "2.4"},
        {"beim Behalten", "mv:2:nach", false, "2.4"},
        {"nach dem Behalten", "mv:3:nach", false, "2.4"},
        {"nach der Marke", "mv:4:nach", false, "2.4"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Heim h;
        QProcess altes;
        // The script can be caught waiting only if the process it waits for is alive; the other
        // cases use an id no process has and pass that step.
        if (f.altesLaeuftNoch) {
            altes.start("/bin/sleep", {"600"});
            ASSERT_TRUE(altes.waitForStarted());
        }
        auto p = h.starten(f.halt, f.altesLaeuftNoch ? altes.processId() : 999999999);
        ASSERT_TRUE(h.haelt());
        // The minus sign addresses the whole group. SIGKILL cannot be caught, so the script gets
        // no chance to tidy up, as in a power cut.
        ASSERT_EQ(::kill(-pid_t(p->processId()), SIGKILL), 0);
        p->waitForFinished(10000);
        if (f.altesLaeuftNoch) {
            altes.kill();
            altes.waitForFinished();
        }

        // Asked before and after the next start: the first shows that the kill alone leaves a
        // working program, the second that the clean-up does not change which one it is.
        EXPECT_EQ(h.version(), f.version);
        h.naechsterStart();
        EXPECT_EQ(h.version(), f.version);
        // Nothing of the run is left but what it keeps.
        EXPECT_EQ(h.namen(h.lib), std::vector<std::string>{"kalvero"});
        EXPECT_EQ(h.namen(h.tmp), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(h.sicherung / ".tausch"));
        // The build must fit the version in place, 230 for 2.3 and 240 for 2.4, or the check below
        // fails.
        const auto build = f.version == "2.3" ? 230 : 240;
        EXPECT_TRUE(
            SProgrammPruefung::pruefen(h.programm, release::pubText(h.paar), build, "de.dorlek.kalvero"));
        // Holds even for the kill right after the swap, when the old program was not yet kept and
        // no marker written: the next start has to complete both.
        if (f.version == "2.4") {
            EXPECT_TRUE(SProgrammPruefung::pruefen(SProgrammOrt::vorige(h.sicherung),
                                                   release::pubText(h.paar), 230, "de.dorlek.kalvero"));
            EXPECT_EQ(release::lies(h.marke), "2.4\n");
        } else {
            // Before the swap nothing was replaced, so neither a kept version nor a success marker
            // may exist.
            EXPECT_FALSE(fs::exists(SProgrammOrt::vorige(h.sicherung)));
            EXPECT_FALSE(fs::exists(h.marke));
        }
    }
}

// Whatever is put in the copy's place between the copy and the swap, only a
// folder that passes its check right before the swap goes in.
TEST(UpdateHelfer, NurDasGepruefteKommtHinein) {
    struct Fall {
        const char* was;
        std::function<void(Heim&)> aendern; // while the helper holds after its copy
        std::string version;
    };
    // The foreign folders carry the expected build 240, so it is their signature that gives them
    // away. Their version 6.6, or the output "fremd", would show up in version() if one got in.
    const Fall faelle[] = {
        {"unverändert", [](Heim&) {}, "2.4"},
        {"Programm der Kopie ersetzt",
         [](Heim& h) {
             for (const auto& e : fs::directory_iterator(h.lib))
                 if (e.path().filename().string().starts_with(".kalvero.neu."))
                     release::schreibe(e.path() / "kalvero", "#!/bin/bash\necho fremd\n");
         },
         "2.3"},
        {"Kopie durch fremd signierten Ordner ersetzt",
         [](Heim& h) {
             for (const auto& e : fs::directory_iterator(h.lib))
                 if (e.path().filename().string().starts_with(".kalvero.neu.")) {
                     fs::remove_all(e.path());
                     release::programmOrdner(e.path(), "6.6", 240, SKrypto::ed25519Neu(), helferQuelle());
                 }
         },
         "2.3"},
        // The updater's folder no longer matters once copied.
        {"Arbeitsordner ersetzt",
         [](Heim& h) {
             fs::remove_all(h.neu);
             release::programmOrdner(h.neu, "6.6", 240, SKrypto::ed25519Neu(), helferQuelle());
         },
         "2.4"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Heim h;
        // Held when the copy is complete but not yet checked, the one moment in which a change to
        // it has to be noticed.
        auto p = h.starten("cp:1:nach");
        ASSERT_TRUE(h.haelt());
        // Change first, then release: the other way round the script could finish before the
        // change is made.
        f.aendern(h);
        h.weiter();
        ASSERT_TRUE(p->waitForFinished(60000));
        // Success is reported exactly when the new version went in; a refusal must end with a
        // non-zero code.
        EXPECT_EQ(p->exitCode() == 0, f.version == "2.4");
        EXPECT_EQ(h.version(), f.version);
        // After a refusal too, the rejected copy beside the program and the work folder are gone.
        EXPECT_EQ(h.namen(h.lib), std::vector<std::string>{"kalvero"});
        EXPECT_EQ(h.namen(h.tmp), std::vector<std::string>{});
        // A refused swap must not have moved the old program into the backup folder.
        EXPECT_EQ(fs::exists(SProgrammOrt::vorige(h.sicherung)), f.version == "2.4");
    }
}

} // namespace
