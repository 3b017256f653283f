/*
 * Drives SoundUpdate against a loopback server, a temporary installed program and a real helper
 * script, with manifests and program folders signed by a key made for the test. Aufbau holds that
 * world and hands the updater an environment whose callbacks record backups, starts, questions and
 * quit requests instead of acting on the running test. A typical test publishes an offer,
 * searches, installs, then compares the phase with what was recorded, downloaded or left in the
 * work folder. Where the swap itself matters, the recorded arguments are passed to the helper,
 * which runs as a separate process. The environment's callbacks point back into Aufbau, so it has
 * to be built before the updater and outlive it.
 */
#include "main/update/SoundUpdate.h"

#include "ReleaseBau.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/ki/SLader.h"
#include "main/update/SProgrammPruefung.h"
#include "plattform/archiv/SEntpacker.h"
#include "tests/hilfe/QtTestHilfe.h"
#include "tests/hilfe/Speicherbelegung.h"
#include "tests/hilfe/TestServer.h"

#include <QProcess>
#include <gnu/libc-version.h>
#include <gtest/gtest.h>

#include <limits>

namespace {

namespace fs = std::filesystem;
using Art = SoundUpdate::Art;

// The helper script comes from outside the test binary. With KALVERO_HELFER unset the path is
// empty, so the variable has to be set before the tests run.
fs::path helferQuelle() {
    return qEnvironmentVariable("KALVERO_HELFER").toStdString();
}

// A loopback service, an installed program 2.3 (build 230) with the helper,
// and a signed release 2.4 (build 240) on offer.
struct Aufbau {
    // The server's socket needs the application object first.
    bool app = (testApp(), true);
    // Members are initialised in the order they are declared, so this has to stay below app.
    TestServer server;
    SKrypto::Schluesselpaar paar = SKrypto::ed25519Neu();
    // Set by the constructor's initialiser list, but at this place in the order. The paths derived
    // from it in the following members therefore have to stay below it.
    fs::path basis;
    // Sits in a folder of its own, so that a test can take away the write permission around the
    // program without touching the work or backup folders.
    fs::path programm = basis / "installiert" / "Kalvero";
    fs::path sicherung = basis / "daten" / "Programm-Sicherung";
    fs::path marker = basis / "daten" / "update_ok.txt";
    // The set-up's programs are built with this path, and a started one adds a line with its
    // version, which shows that the helper really launched it.
    fs::path starts = basis / "starts.txt";
    // One entry per start request, with the program at index 0 and its arguments after it. An
    // argument's index here is thus one higher than in the list the updater passed.
    std::vector<QStringList> gestartet;
    std::vector<std::string> sicherungen;
    QStringList hinweise;
    int beendet = 0;
    bool mikro = false;
    // Empty means that the backup succeeds; a text makes it fail with that message.
    std::optional<std::string> sicherungsFehler;
    // The updater's clock stands still until a test moves it, so time limits can be checked to the
    // second without waiting.
    QDateTime uhr = QDateTime(QDate(2026, 12, 16), QTime(8, 0, 0));
    // Runs inside the backup step, which puts the caller in the middle of an installation. Tests
    // use it to call the updater again at that moment.
    std::function<void()> beimSichern;
    fs::path arbeit = basis / "tmp";
    QStringList fragen;
    // What the simulated user answers to a confirmation question.
    bool antwort = true;

    // Each set-up at the same time needs a name of its own.
    explicit Aufbau(const std::string& name = "update") : basis(testOrdner(name)) {
        release::programmOrdner(programm, "2.3", 230, paar, helferQuelle(), starts);
        fs::create_directories(arbeit);
    }
    // What the updater left in the temporary folder.
    std::vector<fs::path> reste() const {
        // The listing goes into subfolders too, so an empty result means that the work folder
        // holds nothing at all.
        std::vector<fs::path> r;
        for (const auto& e : fs::recursive_directory_iterator(arbeit))
            r.push_back(e.path());
        return r;
    }
    ~Aufbau() {
        // One test takes the owner's write permission from this folder. Without giving it back,
        // remove_all could not delete the entries inside.
        fs::permissions(basis / "installiert", fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(basis);
    }

    // The callbacks read mikro, uhr, antwort and the other fields when they are called, so a test
    // may change these after building the updater. The paths, in contrast, are copied here; a test
    // that needs other ones changes the returned value before passing it on.
    SoundUpdate::Umgebung umgebung() {
        SoundUpdate::Umgebung u;
        u.dienst = [this] { return server.basis().toStdString(); };
        // The updater gets the public half of the pair, while the helpers below sign with the
        // whole pair. A signature by a different pair must therefore fail.
        u.schluessel = release::pubText(paar);
        u.meineBuild = 230;
        u.meineVersion = "2.3";
        // An offer asking for 6.2 is just above this, which one search test uses.
        u.system = {6, 1, 0};
        u.programmOrdner = programm;
        u.programmSicherung = sicherung;
        u.updateMarker = marker;
        u.mikroInBenutzung = [this] { return mikro; };
        u.hinweis = [this](const QString& t) { hinweise << t; };
        u.sichern = [this](const std::string& grund) {
            sicherungen.push_back(grund);
            // Called after the reason is recorded and before the error is returned, so the hook
            // sees its own backup already listed.
            if (beimSichern) beimSichern();
            return sicherungsFehler;
        };
        u.starten = [this](const QString& p, const QStringList& a) {
            // Nothing is started here. The test sees a successful hand-over and can run the helper
            // itself when it wants to.
            gestartet.push_back(QStringList{p} + a);
            return true;
        };
        u.beenden = [this] { ++beendet; };
        u.bestaetigen = [this](const QString& frage) {
            fragen << frage;
            return antwort;
        };
        u.ausfuehren = [](const QString& p, const QStringList& a) {
            // Unlike starten this runs the real process and blocks until it ends, for at most 60
            // s, because the caller needs the exit code.
            QProcess prozess;
            prozess.start(p, a);
            prozess.waitForFinished(60000);
            return prozess.exitCode();
        };
        u.arbeitsOrdner = arbeit;
        u.jetzt = [this] { return uhr; };
        u.beendenNachMs = 0;
        return u;
    }

    // Publishes a release: program folder, archive and signed manifest.
    nlohmann::json anbieten(std::int64_t build = 240, bool migration = false,
                            const std::function<void(const fs::path&)>& vorDemPacken = {}) {
        // The source folder is named after the build, but rel.zip, the manifest and the download
        // address are shared by all builds. Of two offers in a row the later one counts.
        const auto quelle = basis / ("quelle-" + std::to_string(build)) / "Kalvero";
        fs::remove_all(quelle.parent_path());
        release::programmOrdner(quelle, "2.4", build, paar, helferQuelle(), starts);
        // The hook sees the finished folder before it is packed. What it changes ends up in an
        // archive whose checksum is still right, so a refusal has to come from the checks on the
        // unpacked folder.
        if (vorDemPacken) vorDemPacken(quelle);
        const auto zip = basis / "rel.zip";
        release::zipOrdner(zip, quelle);
        const auto sha = SKrypto::hex(*SKrypto::sha256Datei(zip));
        auto manifest = release::infoJson(build, "2.4", sha, migration);
        veroeffentlichen(manifest);
        server.setze("/dl/Kalvero-2.4.zip",
                     {200, QByteArray::fromStdString(release::lies(zip)), "application/zip"});
        // Returned so that a test can alter single fields and publish the result again with a
        // valid signature.
        return manifest;
    }
    // Publishes an archive of these entries under a signed manifest that
    // announces its true size.
    void anbietenMit(const std::vector<release::Eintrag>& eintraege, std::int64_t build = 240) {
        // Takes the entries as they are, which allows archives that no plain folder would give,
        // such as one with a link at the top.
        const auto zip = basis / "rel.zip";
        release::zip(zip, eintraege);
        auto manifest = release::infoJson(build, "2.4", SKrypto::hex(*SKrypto::sha256Datei(zip)));
        manifest["groesse"] = std::int64_t(fs::file_size(zip));
        veroeffentlichen(manifest);
        server.setze("/dl/Kalvero-2.4.zip",
                     {200, QByteArray::fromStdString(release::lies(zip)), "application/zip"});
    }
    // Signs exactly the text that is sent and replaces the server's previous answer, so a changed
    // manifest has to go through here again to be accepted.
    void veroeffentlichen(const nlohmann::json& manifest) {
        server.setze("/v1/version",
                     {200, QByteArray::fromStdString(release::antwort(manifest.dump(), paar))});
    }
};

// Starts a check and waits for its completion callback. A failing ASSERT leaves this function but
// not the calling test, which is why callers look at info() themselves before using it.
void suchen(SoundUpdate& u) {
    ASSERT_TRUE(warte([&](auto f) { u.suchen(f); }));
}
// The flag is the user's consent to adaptations. Refused installations have to call back as well,
// or the wait fails.
void installieren(SoundUpdate& u, bool ja) {
    ASSERT_TRUE(warte([&](auto f) { u.installieren(ja, f); }));
}

// Runs the helper for real with the arguments the updater handed over; the
// process id is one that no process can have, so it does not wait.
int helferLaufen(QStringList argumente) {
    // The first three entries are the shell, its option and the command line. Bash gives the next
    // entry to the command as $0, which is the helper script, and the rest as "$@".
    EXPECT_EQ(argumente.value(0), "/bin/bash");
    EXPECT_EQ(argumente.value(1), "-c");
    EXPECT_EQ(argumente.value(2), "nohup /bin/bash \"$0\" \"$@\" >/dev/null 2>&1 &");
    // Drops the detaching shell and keeps the script with its arguments. The script then runs in
    // the foreground, so its exit code and its finished work can be checked.
    argumente = argumente.mid(3);
    // The process id stood at index 4 of the full list and is at index 1 after the cut.
    argumente[1] = QStringLiteral("999999999");
    QProcess p;
    p.start(QStringLiteral("/bin/bash"), argumente);
    p.waitForFinished(60000);
    return p.exitCode();
}

TEST(SoundUpdate, PhasenText) {
    struct Fall {
        SoundUpdate::Phase phase;
        const char* text;
    };
    // Progress keeps at least one decimal, so 0 gives "laedt(0.0)", while 0.425 keeps its three.
    // Other tests compare phases through these texts and depend on the format.
    const Fall faelle[] = {
        {{Art::ruhig}, "ruhig"},
        {{Art::sucht}, "sucht"},
        {{Art::sichert}, "sichert"},
        {{Art::laedt, 0}, "laedt(0.0)"},
        {{Art::laedt, 0.425}, "laedt(0.425)"},
        {{Art::laedt, 1}, "laedt(1.0)"},
        {{Art::prueft}, "prueft"},
        {{Art::ersetzt}, "ersetzt"},
        {SoundUpdate::Phase::fehlerMit("Ohne deine Zustimmung zu den Anpassungen wird nichts installiert."),
         "fehler(\"Ohne deine Zustimmung zu den Anpassungen wird nichts installiert.\")"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SoundUpdate::text(f.phase).toStdString(), f.text);
}

TEST(SoundUpdate, SuchenEntscheidetNachManifest) {
    Aufbau a;
    SoundUpdate u(a.umgebung());
    EXPECT_EQ(u.phaseText(), "ruhig");
    // Before the first check nothing is known, so the program must not claim to be up to date.
    EXPECT_FALSE(u.aktuell());

    a.anbieten(240);
    suchen(u);
    ASSERT_TRUE(u.info());
    EXPECT_EQ(u.info()->build, 240);
    EXPECT_FALSE(u.aktuell());
    EXPECT_EQ(u.geprueftAm(), a.uhr);
    EXPECT_EQ(u.phaseText(), "ruhig");

    // Failures keep the earlier offer and change nothing but the phase.
    const auto gut = release::infoJson(241);
    struct Fall {
        const char* was;
        TestServer::Antwort antwort;
    };
    // The first and third answers carry build 241, higher than the 240 on offer. If the status or
    // the signature were ignored, the offer would change to 241 and the case would fail.
    const Fall faelle[] = {
        {"Status 500", {500, QByteArray::fromStdString(release::antwort(gut.dump(), a.paar))}},
        {"Status 304", {304, {}}},
        {"falscher Schlüssel",
         {200, QByteArray::fromStdString(release::antwort(gut.dump(), SKrypto::ed25519Neu()))}},
        {"kein Objekt", {200, "[1]"}},
        {"HTML", {200, "<html>", "text/html"}},
    };
    // Moves the clock so that a failed check that stamped its time would show. geprueftAm has to
    // stay 100 s behind.
    a.uhr = a.uhr.addSecs(100);
    for (const auto& f : faelle) {
        a.server.setze("/v1/version", f.antwort);
        suchen(u);
        ASSERT_TRUE(u.info()) << f.was;
        EXPECT_EQ(u.info()->build, 240) << f.was;
        EXPECT_EQ(u.geprueftAm(), a.uhr.addSecs(-100)) << f.was;
        EXPECT_EQ(u.phaseText(), "ruhig") << f.was;
    }

    // The same build as the running one withdraws the offer.
    a.veroeffentlichen(release::infoJson(230));
    suchen(u);
    EXPECT_FALSE(u.info());
    EXPECT_TRUE(u.aktuell());
    // An answer without a newer build is still a successful check, so the time moves forward here.
    EXPECT_EQ(u.geprueftAm(), a.uhr);

    // A higher system requirement is treated like an older build.
    auto hoch = release::infoJson(250);
    // The environment reports 6.1.0. Build 250 alone would be an offer, so the requirement is what
    // rules it out.
    hoch["mindestmacos"] = "6.2";
    a.veroeffentlichen(hoch);
    suchen(u);
    EXPECT_FALSE(u.info());
    EXPECT_TRUE(u.aktuell());
}

TEST(SoundUpdate, OhneDienstEndetDieSucheStill) {
    Aufbau a;
    auto umg = a.umgebung();
    umg.dienst = [] { return std::string(); };
    SoundUpdate u(umg);
    suchen(u);
    EXPECT_EQ(u.phaseText(), "ruhig");
    EXPECT_FALSE(u.info());
    // A check that ended without an answer does not count as one that was made.
    EXPECT_FALSE(u.geprueftAm());
}

TEST(SoundUpdate, SuchenWennNoetigNachZehnSekunden) {
    Aufbau a;
    a.veroeffentlichen(release::infoJson(230));
    SoundUpdate u(a.umgebung());
    ASSERT_TRUE(warte([&](auto f) { u.suchenWennNoetig(f); }));
    EXPECT_EQ(a.server.zahl("/v1/version"), 1);
    // The seconds add up: the steps fall 5, 10, 11 and 14 s after the first check. At exactly 10 s
    // nothing is asked yet, at 11 s the second request goes out, and at 14 s that one is only 3 s
    // old.
    struct Schritt {
        int sekunden;
        int anfragen;
    };
    // Within 10 s of the last success nothing is asked; after it, once more.
    for (const Schritt s : {Schritt{5, 1}, Schritt{5, 1}, Schritt{1, 2}, Schritt{3, 2}}) {
        a.uhr = a.uhr.addSecs(s.sekunden);
        ASSERT_TRUE(warte([&](auto f) { u.suchenWennNoetig(f); }));
        EXPECT_EQ(a.server.zahl("/v1/version"), s.anfragen) << s.sekunden;
    }
    // After failing checks every activation asks again.
    a.server.setze("/v1/version", {500, {}});
    // The last success was at 11 s and the clock now reaches 25 s, so the limit has passed. The
    // clock then stands still for three calls.
    a.uhr = a.uhr.addSecs(11);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(warte([&](auto f) { u.suchenWennNoetig(f); }));
    ASSERT_TRUE(warte([&](auto f) { u.suchenWennNoetig(f); }));
    // Two requests from before and three failing ones. Had a failure counted as a check, the
    // second and third calls would have asked nothing.
    EXPECT_EQ(a.server.zahl("/v1/version"), 5);
}

TEST(SoundUpdate, AblehnungenVorJedemSchritt) {
    struct Fall {
        const char* was;
        bool mikro, migration, zugestimmt, schreibgeschuetzt;
        QString meldung;
    };
    // Each row leaves a single reason to refuse. The first gives consent although adaptations are
    // announced, so the microphone in use has to be what stops it.
    const Fall faelle[] = {
        {"Telefonat, auch mit Zustimmung", true, true, true, false, SoundUpdate::anrufText()},
        {"Anpassungen ohne Zustimmung", false, true, false, false, SoundUpdate::zustimmungText()},
        {"Ort nicht beschreibbar", false, false, true, true, SoundUpdate::ortText()},
    };
    for (const auto& f : faelle) {
        Aufbau a;
        a.anbieten(240, f.migration);
        SoundUpdate u(a.umgebung());
        suchen(u);
        ASSERT_TRUE(u.info());
        // Set after the search, so the refusal belongs to the installation and the offer is
        // already there.
        a.mikro = f.mikro;
        if (f.schreibgeschuetzt) {
            if (::geteuid() == 0) continue; // root may write anywhere
            // The parent folder matters because the swap renames the program folder inside it,
            // which needs write permission there rather than in the program itself.
            fs::permissions(a.programm.parent_path(), fs::perms::owner_write, fs::perm_options::remove);
        }
        installieren(u, f.zugestimmt);
        EXPECT_EQ(u.phase(), SoundUpdate::Phase::fehlerMit(f.meldung)) << f.was;
        EXPECT_TRUE(a.sicherungen.empty()) << f.was;
        // Not one download request may have reached the server; a refusal after loading would show
        // the same phase.
        EXPECT_EQ(a.server.zahl("/dl/Kalvero-2.4.zip"), 0) << f.was;
        EXPECT_TRUE(u.info()) << "the offer stays for another try";
    }
    // Without an offer nothing happens, not even to the phase.
    Aufbau a;
    SoundUpdate u(a.umgebung());
    // installieren still has to call back when there is no offer, otherwise the wait in this
    // helper fails.
    installieren(u, true);
    EXPECT_EQ(u.phaseText(), "ruhig");
}

TEST(SoundUpdate, ZustimmungZaehltNurBeiAnpassungen) {
    Aufbau a;
    a.anbieten(240, false);
    SoundUpdate u(a.umgebung());
    suchen(u);
    // Refused consent must not matter here, because the manifest announces no adaptations.
    installieren(u, false);
    EXPECT_EQ(u.phaseText(), "ersetzt");
}

TEST(SoundUpdate, KeineSucheWaehrendDerInstallation) {
    Aufbau a;
    a.anbieten(240);
    SoundUpdate u(a.umgebung());
    suchen(u);
    int anfragenVorher = 0;
    QString phaseBeimSichern;
    a.beimSichern = [&] {
        // Counted right before the nested call, so the search that found the offer is not mixed
        // in.
        anfragenVorher = a.server.zahl("/v1/version");
        u.suchen();
        phaseBeimSichern = u.phaseText();
    };
    installieren(u, true);
    // A search that got through would have changed the phase to "sucht" in the middle of the
    // backup.
    EXPECT_EQ(phaseBeimSichern, "sichert");
    EXPECT_EQ(a.server.zahl("/v1/version"), anfragenVorher);
}

TEST(SoundUpdate, GanzerWegBisZurUebergabeUndZurueck) {
    Aufbau a;
    a.anbieten(240, true);
    SoundUpdate u(a.umgebung());
    suchen(u);
    ASSERT_TRUE(u.info());
    QStringList phasen;
    // Notes a phase only when its text differs from the last one, so repeated signals for the same
    // phase do not disturb the positions checked below.
    QObject::connect(&u, &SoundUpdate::geaendert, [&] {
        if (phasen.isEmpty() || phasen.back() != u.phaseText()) phasen << u.phaseText();
    });
    installieren(u, true);
    ASSERT_EQ(u.phaseText(), "ersetzt");
    // The backup's name carries the version being replaced, not the new one.
    EXPECT_EQ(a.sicherungen, (std::vector<std::string>{"vor-Update-2.3"}));
    // Backup, download from 0 to the whole file, checks, hand-over, in order.
    ASSERT_GE(phasen.size(), 5);
    EXPECT_EQ(phasen.front(), "sichert");
    EXPECT_EQ(phasen[1], "laedt(0.0)");
    // Looked up by content, because the number of progress steps between start and end is not
    // fixed.
    EXPECT_TRUE(phasen.contains("laedt(1.0)"));
    EXPECT_EQ(phasen[phasen.size() - 2], "prueft");
    EXPECT_EQ(phasen.back(), "ersetzt");
    // The quit request may come after the completion callback, so the test waits for it.
    ASSERT_TRUE(warteBis([&] { return a.beendet == 1; }));

    ASSERT_EQ(a.gestartet.size(), 1u);
    const QStringList& arg = a.gestartet[0];
    // Three entries for the shell, then the helper, process id, program folder, new folder, backup
    // folder, marker, start word, name for the old copy, build, key and work folder. That makes 3
    // + 11 = 14.
    ASSERT_EQ(arg.size(), 14);
    // Only the checked program waits for the helper, in a folder of this
    // user's alone; the archive is gone.
    const fs::path arbeit = arg[13].toStdString();
    EXPECT_EQ(arbeit.parent_path(), a.arbeit);
    EXPECT_EQ(fs::status(arbeit).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(std::distance(fs::directory_iterator(arbeit), fs::directory_iterator()), 1);
    EXPECT_EQ(fs::path(arg[6].toStdString()), arbeit / "Kalvero");
    EXPECT_EQ(arg[3].toStdString(), SProgrammOrt::helfer(a.programm).string());
    EXPECT_EQ(arg[4], QString::number(::getpid()));
    EXPECT_EQ(arg[5].toStdString(), a.programm.string());
    EXPECT_EQ(fs::path(arg[6].toStdString()).filename(), "Kalvero");
    EXPECT_EQ(arg[7].toStdString(), a.sicherung.string());
    EXPECT_EQ(arg[8].toStdString(), a.marker.string());
    EXPECT_EQ(arg[9], "starten");
    EXPECT_EQ(arg[10], "Programm-vorher");
    // The helper checks its own copy again against the offer's build and
    // the updater's key.
    EXPECT_EQ(arg[11], "240");
    EXPECT_EQ(arg[12].toStdString(), release::pubText(a.paar));
    // The updater has to create this folder before the hand-over; the helper has not run yet at
    // this point.
    EXPECT_TRUE(fs::is_directory(a.sicherung));

    // The helper swaps the folders, keeps the old one, writes the marker and
    // starts the new program.
    ASSERT_EQ(helferLaufen(arg), 0);
    // The helper clears the work folder, which still held the new program a moment ago.
    EXPECT_EQ(a.reste(), std::vector<fs::path>{});
    EXPECT_EQ(SProgrammPruefung::info(a.programm)->version, "2.4");
    EXPECT_EQ(SProgrammPruefung::info(a.sicherung / "Programm-vorher")->version, "2.3");
    EXPECT_EQ(release::lies(a.marker), "2.4\n");
    // The new program runs as a process of its own, so its line can appear after the helper has
    // ended.
    ASSERT_TRUE(warteBis([&] { return release::lies(a.starts) == "2.4\n"; }));
    EXPECT_TRUE(SProgrammPruefung::pruefen(a.programm, release::pubText(a.paar), 240, "de.dorlek.kalvero"));

    // The next start tells once which version is now in place.
    SoundUpdate neu(a.umgebung());
    // The first call shows the notice and removes the marker; the second finds none and stays
    // silent.
    neu.nachUpdateHinweis();
    neu.nachUpdateHinweis();
    ASSERT_EQ(a.hinweise.size(), 1);
    EXPECT_EQ(a.hinweise[0],
              "Kalvero wurde auf Version 2.4 aktualisiert – deine Einstellungen, Profile und Bilder "
              "sind unverändert.");
    EXPECT_FALSE(fs::exists(a.marker));

    // Back to the kept version, after asking.
    ASSERT_TRUE(neu.vorigeVersionDa());
    a.antwort = false;
    neu.zurueckZurVorigenVersion();
    EXPECT_EQ(a.fragen, QStringList{SoundUpdate::rueckkehrFrage()});
    // A refused question leaves the one start from the update as it was.
    EXPECT_EQ(a.gestartet.size(), 1u);
    a.antwort = true;
    neu.zurueckZurVorigenVersion();
    EXPECT_EQ(a.sicherungen.back(), "vor-Rueckkehr");
    // One request from the update and one from the return. The return has made its request by the
    // time the call ends, so no waiting is needed here.
    EXPECT_EQ(a.beendet, 2);
    ASSERT_EQ(a.gestartet.size(), 2u);
    EXPECT_EQ(fs::path(a.gestartet[1][6].toStdString()), a.sicherung / "Programm-vorher");
    EXPECT_EQ(a.gestartet[1][10], "Programm-zurueck");
    // The build belongs to the kept copy, so the helper checks that copy against its own number
    // and not against the offer's.
    EXPECT_EQ(a.gestartet[1][11], "230");
    // One entry fewer than for an update: the source is the kept folder itself, so there is no
    // work folder to pass on and clear.
    EXPECT_EQ(a.gestartet[1].size(), 13);
    ASSERT_EQ(helferLaufen(a.gestartet[1]), 0);
    EXPECT_EQ(SProgrammPruefung::info(a.programm)->version, "2.3");
    EXPECT_EQ(SProgrammPruefung::info(a.sicherung / "Programm-zurueck")->version, "2.4");
    // The replaced 2.4 is kept under "Programm-zurueck", while the return looks for
    // "Programm-vorher". Going back therefore works once and does not toggle between the two
    // versions.
    EXPECT_FALSE(neu.vorigeVersionDa());
    EXPECT_EQ(release::lies(a.marker), "2.3\n");
    ASSERT_TRUE(warteBis([&] { return release::lies(a.starts) == "2.4\n2.3\n"; }));

    // Without a kept version the return does nothing.
    neu.zurueckZurVorigenVersion();
    EXPECT_EQ(a.gestartet.size(), 2u);
    EXPECT_EQ(neu.phaseText(), "ruhig");
}

TEST(SoundUpdate, FehlerDerInstallation) {
    struct Fall {
        const char* was;
        std::function<void(Aufbau&)> vorbereiten;
        QString meldung;
    };
    // Publishing again signs the altered manifest properly, so the altered field is tested and not
    // the signature.
    const auto andereDatei = [](Aufbau& a, nlohmann::json m) { a.veroeffentlichen(m); };
    const Fall faelle[] = {
        {"Prüfsumme in Großbuchstaben",
         [&](Aufbau& a) {
             auto m = a.anbieten();
             // The same checksum in other letters. The comparison is exact, so upper case is
             // refused like a wrong value.
             m["sha256"] = QString::fromStdString(m["sha256"].get<std::string>()).toUpper().toStdString();
             andereDatei(a, m);
         },
         SoundUpdate::fehlerText(3)},
        {"Archiv fehlt (404)",
         [](Aufbau& a) {
             a.anbieten();
             a.server.setze("/dl/Kalvero-2.4.zip", {404, "weg", "text/plain"});
         },
         SoundUpdate::fehlerText(1)},
        {"kein ZIP",
         [&](Aufbau& a) {
             auto m = a.anbieten();
             const QByteArray muell = "kein zip";
             a.server.setze("/dl/Kalvero-2.4.zip", {200, muell, "application/zip"});
             // The checksum is made to fit the junk. The download then passes that step and the
             // unpacking is what fails.
             m["sha256"] = SKrypto::hex(SKrypto::sha256(muell.toStdString()));
             andereDatei(a, m);
         },
         SoundUpdate::fehlerText(4)},
        {"Build im Ordner anders als im Manifest",
         [&](Aufbau& a) {
             a.anbieten(245);
             auto m = a.anbieten(240, false, [&](const fs::path& q) {
                 // The hook rebuilds the folder as build 245 after the manifest's number was set
                 // to 240. Checksum and signature are right, and only the two build numbers
                 // disagree.
                 release::programmOrdner(q, "2.4", 245, a.paar, helferQuelle());
             });
             (void)m;
         },
         SoundUpdate::fehlerText(5)},
        {"Ordner mit fremdem Schlüssel signiert",
         [](Aufbau& a) {
             // Signs the folder a second time with a fresh pair, while the manifest keeps the
             // right signature.
             a.anbieten(240, false,
                        [](const fs::path& q) { release::signiereOrdner(q, SKrypto::ed25519Neu()); });
         },
         SoundUpdate::fehlerText(5)},
        {"Ordner nach dem Signieren verändert",
         [](Aufbau& a) {
             a.anbieten(240, false, [](const fs::path& q) {
                 // Overwrites a file after the folder was signed. The text is never run; it only
                 // has to differ from what the signature covers.
                 release::schreibe(q / "kalvero", "#!/bin/bash\nrm -rf ~\n");
             });
         },
         SoundUpdate::fehlerText(5)},
        {"Helfer fehlt im laufenden Programm",
         [](Aufbau& a) {
             a.anbieten();
             // Removed from the running program, not from the download, since the installed copy's
             // helper is the one that gets started.
             fs::remove(SProgrammOrt::helfer(a.programm));
         },
         SoundUpdate::fehlerText(6)},
    };
    for (const auto& f : faelle) {
        // A fresh set-up per case. The previous one is destroyed at the end of the loop body,
        // which frees the shared folder name "update".
        Aufbau a;
        f.vorbereiten(a);
        SoundUpdate u(a.umgebung());
        suchen(u);
        ASSERT_TRUE(u.info()) << f.was;
        installieren(u, true);
        EXPECT_EQ(u.phase(), SoundUpdate::Phase::fehlerMit(f.meldung))
            << f.was << ": " << u.phaseText().toStdString();
        EXPECT_TRUE(a.gestartet.empty()) << f.was;
        EXPECT_EQ(a.beendet, 0) << f.was;
        EXPECT_EQ(SProgrammPruefung::info(a.programm)->version, "2.3") << f.was;
        // Neither the archive nor an unpacked, unchecked program is left.
        EXPECT_EQ(a.reste(), std::vector<fs::path>{}) << f.was;
    }
    // A failed backup stops before the download.
    Aufbau a;
    a.anbieten();
    // The backup's own message is expected in the phase word for word, not a general text.
    a.sicherungsFehler = "Die Sicherung ließ sich nicht anlegen.";
    SoundUpdate u(a.umgebung());
    suchen(u);
    installieren(u, true);
    EXPECT_EQ(u.phaseText(), "fehler(\"Die Sicherung ließ sich nicht anlegen.\")");
    EXPECT_EQ(a.server.zahl("/dl/Kalvero-2.4.zip"), 0);
    // A check after an error replaces it.
    suchen(u);
    EXPECT_EQ(u.phaseText(), "ruhig");
}

// A second click while an install runs starts no second download and no
// second helper.
TEST(SoundUpdate, ZweiteInstallationWaehrendEinerLaufendenWirdAbgewiesen) {
    Aufbau a;
    a.anbieten(240);
    SoundUpdate u(a.umgebung());
    suchen(u);
    int zweiteFertig = 0;
    // The refused second call still has to report back, and exactly once, or a caller waiting for
    // it would hang.
    a.beimSichern = [&] { u.installieren(true, [&] { ++zweiteFertig; }); };
    installieren(u, true);
    EXPECT_EQ(zweiteFertig, 1);
    EXPECT_EQ(u.phaseText(), "ersetzt");
    EXPECT_EQ(a.sicherungen.size(), 1u);
    EXPECT_EQ(a.server.zahl("/dl/Kalvero-2.4.zip"), 1);
    ASSERT_EQ(a.gestartet.size(), 1u);
    // Nor after the hand-over, while the program is about to quit; and no
    // roll-back either.
    a.beimSichern = {};
    // The phase is "ersetzt" by now, and the offer is still known. The updater has to refuse
    // because of the running hand-over.
    installieren(u, true);
    u.zurueckZurVorigenVersion();
    EXPECT_EQ(a.gestartet.size(), 1u);
    EXPECT_EQ(a.server.zahl("/dl/Kalvero-2.4.zip"), 1);
}

// The signed offer names the archive's size: more bytes are never written.
TEST(SoundUpdate, EinArchivUeberDerAngekuendigtenGroesseWirdAbgebrochen) {
    Aufbau a;
    auto m = a.anbieten(240);
    // The archive and its checksum stay right; only the announced size is too small, so the size
    // limit is what ends the download.
    m["groesse"] = 1000;
    a.veroeffentlichen(m);
    SoundUpdate u(a.umgebung());
    suchen(u);
    installieren(u, true);
    EXPECT_EQ(u.phase(), SoundUpdate::Phase::fehlerMit(SoundUpdate::zuGrossText()));
    EXPECT_EQ(a.reste(), std::vector<fs::path>{});
    EXPECT_TRUE(a.gestartet.empty());
    // An ordinary announced size is itself the limit. The next lines announce 1 TiB, where a fixed
    // ceiling of 2 GiB takes over.
    EXPECT_EQ(SoundUpdate::hoechstBytes(*u.info()), 1000);
    auto riesig = *u.info();
    riesig.groesse = std::int64_t(1) << 40;
    EXPECT_EQ(SoundUpdate::hoechstBytes(riesig), std::int64_t(2) << 30);
}

// What the archive holds must be the checked folder itself, unpacked within
// what its signed offer announces.
TEST(SoundUpdate, NurEinEchterOrdnerInDerAngekuendigtenGroesse) {
    struct Fall {
        const char* was;
        std::function<std::vector<release::Eintrag>(Aufbau&)> eintraege;
        QString meldung; // empty: handed over
    };
    const auto quelle = [](Aufbau& a, const std::function<void(const fs::path&)>& dazu = {}) {
        const auto q = a.basis / "quelle" / "Kalvero";
        fs::remove_all(q.parent_path());
        release::programmOrdner(q, "2.4", 240, a.paar, helferQuelle());
        // Recorded sound, which packs no smaller, as a real program carries.
        std::string rauschen(1 << 20, '\0');
        // A fixed start value gives the same bytes in each run. The top byte is used because the
        // low bits of such a generator repeat after short periods; the unsigned overflow is
        // intended and well defined.
        std::uint32_t z = 12345;
        for (char& c : rauschen)
            c = char((z = z * 1103515245u + 12345u) >> 24);
        release::schreibe(q / "daten" / "rauschen.bin", rauschen);
        // The file was added after programmOrdner had built the folder, so the signature has to be
        // made again to cover it. The same goes for what dazu adds.
        release::signiereOrdner(q, a.paar);
        if (dazu) {
            dazu(q);
            release::signiereOrdner(q, a.paar);
        }
        return q;
    };
    // The first row is the counterpart to the refusals: a real folder has to pass the same limits.
    const Fall faelle[] = {
        {"echter Ordner", [&](Aufbau& a) { return release::ordnerEintraege(quelle(a)); }, {}},
        // "Kalvero" a link to a correctly signed tree beside it.
        {"Kalvero als Verweis",
         [&](Aufbau& a) {
             // The tree is packed under the name x, and the link added next leads to it. A check
             // that followed the link would find a correctly signed program.
             auto e = release::ordnerEintraege(quelle(a), "x");
             e.push_back({.name = "Kalvero", .verweis = "x"});
             return e;
         },
         SoundUpdate::fehlerText(5)},
        // Signed, but it unpacks to far more than three times the archive.
        {"Bombe",
         [&](Aufbau& a) {
             return release::ordnerEintraege(quelle(a, [](const fs::path& q) {
                 // Eight MiB of zeros pack to almost nothing, while the noise keeps about 1 MiB.
                 // Three times the archive is then only a little above 3 MiB, against more than 9
                 // MiB unpacked.
                 release::schreibe(q / "daten" / "null.bin", std::string(8 << 20, '\0'));
             }));
         },
         SoundUpdate::fehlerText(4)},
    };
    for (const auto& f : faelle) {
        Aufbau a;
        a.anbietenMit(f.eintraege(a));
        SoundUpdate u(a.umgebung());
        suchen(u);
        ASSERT_TRUE(u.info()) << f.was;
        installieren(u, true);
        if (f.meldung.isEmpty()) {
            EXPECT_EQ(u.phaseText(), "ersetzt") << f.was;
            EXPECT_EQ(a.gestartet.size(), 1u) << f.was;
            // The checks below do not fit a success, since the unpacked program is still waiting
            // in the work folder for the helper.
            continue;
        }
        EXPECT_EQ(u.phase(), SoundUpdate::Phase::fehlerMit(f.meldung))
            << f.was << ": " << u.phaseText().toStdString();
        EXPECT_TRUE(a.gestartet.empty()) << f.was;
        EXPECT_EQ(a.beendet, 0) << f.was;
        EXPECT_EQ(a.reste(), std::vector<fs::path>{}) << f.was;
        EXPECT_EQ(SProgrammPruefung::info(a.programm)->version, "2.3") << f.was;
    }
    EXPECT_EQ(SEntpacker::hoechstensAusgepackt(1000), 3000u);
    // Three times the largest value would overflow, so the result has to stop at the maximum. A
    // wrapped product would be a wrong, smaller limit.
    EXPECT_EQ(SEntpacker::hoechstensAusgepackt(std::numeric_limits<std::uintmax_t>::max()),
              std::numeric_limits<std::uintmax_t>::max());
}

// A path the helper cannot write into its note is refused while the program
// still runs, before anything is saved, loaded or handed over.
TEST(SoundUpdate, PfadMitZeilenendeWirdVorDemBeendenAbgelehnt) {
    // The helper's note holds one path per line, as the interrupted-swap test below writes it. A
    // line break inside a path would shift the lines after it.
    struct Fall {
        const char* was;
        std::function<void(SoundUpdate::Umgebung&, Aufbau&)> aendern;
    };
    const Fall faelle[] = {
        {"Programmordner",
         [](SoundUpdate::Umgebung& u, Aufbau& a) {
             const auto neu = a.basis / "inst\nalliert" / "Kalvero";
             fs::create_directories(neu.parent_path());
             // The program is really moved there, so the folder exists and the line break in its
             // name is the only thing wrong with it.
             fs::rename(a.programm, neu);
             u.programmOrdner = neu;
         }},
        {"Sicherungsordner",
         [](SoundUpdate::Umgebung& u, Aufbau& a) { u.programmSicherung = a.basis / "Si\ncherung"; }},
        {"Arbeitsordner",
         [](SoundUpdate::Umgebung& u, Aufbau& a) {
             u.arbeitsOrdner = a.basis / "t\nmp";
             fs::create_directories(u.arbeitsOrdner);
         }},
    };
    for (const auto& f : faelle) {
        Aufbau a;
        a.anbieten(240);
        auto umg = a.umgebung();
        f.aendern(umg, a);
        // Built from the changed copy of the environment; changing it afterwards would not reach
        // the updater.
        SoundUpdate u(umg);
        suchen(u);
        ASSERT_TRUE(u.info()) << f.was;
        installieren(u, true);
        EXPECT_EQ(u.phase(), SoundUpdate::Phase::fehlerMit(SoundUpdate::ortText())) << f.was;
        EXPECT_TRUE(a.sicherungen.empty()) << f.was;
        EXPECT_EQ(a.server.zahl("/dl/Kalvero-2.4.zip"), 0) << f.was;
        EXPECT_TRUE(a.gestartet.empty()) << f.was;
        EXPECT_EQ(a.beendet, 0) << f.was;
    }
    // The return to a kept version likewise.
    Aufbau a;
    // A kept copy with a valid signature has to exist, otherwise the return would do nothing and
    // the refusal would not be tested.
    release::programmOrdner(SProgrammOrt::vorige(a.sicherung), "2.2", 220, a.paar, helferQuelle());
    auto umg = a.umgebung();
    // This time the line break is in the marker's path, which the helper receives as well.
    umg.updateMarker = a.basis / "update\nok.txt";
    SoundUpdate u(umg);
    EXPECT_EQ(u.zurueckZurVorigenVersion(), SoundUpdate::ortText());
    EXPECT_TRUE(a.gestartet.empty());
    EXPECT_EQ(a.beendet, 0);
}

// The version check and the archive download against hostile servers, all
// at once: an endless body, a Content-Length of 2 GiB, a byte every 5 s and
// silence after the headers each end with their reason for the user within
// the limits (30 s for the check, 30 s without progress for the download),
// the process grows by far less than 50 MB, and nothing is left behind.
TEST(SoundUpdate, FeindlicheServerEndenMitIhremGrundUndFuellenKeinenSpeicher) {
    testApp();
    const auto feindlich = TestServer::feindlich("application/zip");
    const QString zuGross = QString::fromStdString(T("Antwort des Servers zu groß"));
    const QString zuSpaet = QString::fromStdString(T("keine rechtzeitige Antwort vom Server"));
    // Both lists follow the order in which TestServer::feindlich gives its servers: endless body,
    // huge length, slow bytes, silence. A change in that order has to be made here too.
    const QString suchGrund[] = {zuGross, zuGross, zuSpaet, zuSpaet};
    const QString ladeGrund[] = {SLader::zuGross(), SLader::zuGross(), SLader::stillstand(),
                                 SLader::stillstand()};

    // Held by pointer because the environments' callbacks keep each set-up's address, which a
    // growing vector of values would change. Declared before the updaters, so it is destroyed
    // after them.
    std::vector<std::unique_ptr<Aufbau>> aufbauten;
    std::vector<std::unique_ptr<SoundUpdate>> suchen_, laden;
    int fertig = 0;
    for (qsizetype i = 0; i < feindlich.size(); ++i) {
        // Set-ups alternate: the one for the search is at 2 * i and the one for the download at 2
        // * i + 1. Their names differ because they exist side by side.
        auto& s = *aufbauten.emplace_back(std::make_unique<Aufbau>("update-feind-s" + std::to_string(i)));
        s.server.setze("/v1/version", feindlich[i].antwort);
        suchen_.push_back(std::make_unique<SoundUpdate>(s.umgebung()));

        auto& l = *aufbauten.emplace_back(std::make_unique<Aufbau>("update-feind-l" + std::to_string(i)));
        l.anbieten(240);
        laden.push_back(std::make_unique<SoundUpdate>(l.umgebung()));
        // The download side first gets an honest offer. Its archive answer is replaced only
        // afterwards, because anbieten sets the same address.
        suchen(*laden.back());
        ASSERT_TRUE(laden.back()->info());
        l.server.setze("/dl/Kalvero-2.4.zip", feindlich[i].antwort);
    }
    // Measured after the set-up, so the archives already built do not count as growth.
    const std::int64_t vorher = belegtBytes();
    std::int64_t hoechstens = vorher;
    for (std::size_t i = 0; i < suchen_.size(); ++i) {
        // None of these calls is waited for here, so the time limits run side by side and the test
        // takes about as long as the slowest one.
        suchen_[i]->suchen([&] { ++fertig; });
        laden[i]->installieren(true, [&] { ++fertig; });
    }
    // The bound only keeps a broken limit from hanging the test.
    EXPECT_TRUE(warteBis(
        [&] {
            // Measured each time the condition is evaluated, so a peak in between counts too and
            // not just the memory at the end.
            hoechstens = std::max(hoechstens, belegtBytes());
            return fertig == 2 * static_cast<int>(suchen_.size());
        },
        120));
    for (qsizetype i = 0; i < feindlich.size(); ++i) {
        SCOPED_TRACE(feindlich[i].name);
        const auto k = static_cast<std::size_t>(i);
        const SoundUpdate& s = *suchen_[k];
        // A failed search leaves its reason in suchFehler and standText while the phase returns to
        // "ruhig". A failed download shows its reason as the phase.
        EXPECT_EQ(s.suchFehler().value_or("(keiner)").toStdString(), suchGrund[i].toStdString());
        EXPECT_TRUE(s.standText().contains(suchGrund[i])) << s.standText().toStdString();
        EXPECT_EQ(s.phaseText(), "ruhig");
        EXPECT_FALSE(s.aktuell());
        EXPECT_EQ(laden[k]->phaseText().toStdString(),
                  SoundUpdate::text(SoundUpdate::Phase::fehlerMit(ladeGrund[i])).toStdString());
        // With k = 1 this is index 3, the download set-up of the second server.
        const Aufbau& l = *aufbauten[2 * k + 1];
        EXPECT_TRUE(l.gestartet.empty());
        EXPECT_EQ(l.reste(), std::vector<fs::path>{});
    }
    EXPECT_LT(hoechstens - vorher, 50 << 20) << "vorher " << vorher << ", höchstens " << hoechstens;
}

// The roll-back puts back only a kept copy that passes the download's checks,
// and never during a call.
TEST(SoundUpdate, RueckkehrPrueftDieGesicherteVersion) {
    struct Fall {
        const char* was;
        std::function<void(Aufbau&, const fs::path& vorige)> aendern;
        bool mikro;
        QString meldung; // empty: handed to the helper
    };
    // An extra file is refused like a changed one, so the check has to cover the folder's whole
    // content and not just the files that were signed.
    const Fall faelle[] = {
        {"unverändert", [](Aufbau&, const fs::path&) {}, false, {}},
        {"Programm verändert",
         [](Aufbau&, const fs::path& v) { release::schreibe(v / "kalvero", "#!/bin/bash\nrm -rf ~\n"); },
         false, SoundUpdate::rueckkehrPruefungText()},
        {"Datei dazugelegt", [](Aufbau&, const fs::path& v) { release::schreibe(v / "x.so", "x"); }, false,
         SoundUpdate::rueckkehrPruefungText()},
        {"fremder Schlüssel",
         [](Aufbau&, const fs::path& v) { release::signiereOrdner(v, SKrypto::ed25519Neu()); }, false,
         SoundUpdate::rueckkehrPruefungText()},
        {"Telefonat", [](Aufbau&, const fs::path&) {}, true, SoundUpdate::anrufText()},
    };
    for (const auto& f : faelle) {
        Aufbau a;
        const auto vorige = SProgrammOrt::vorige(a.sicherung);
        release::programmOrdner(vorige, "2.2", 220, a.paar, helferQuelle());
        // Applied after the copy was built and signed, so the signature no longer fits what lies
        // there.
        f.aendern(a, vorige);
        a.mikro = f.mikro;
        SoundUpdate u(a.umgebung());
        const auto abgelehnt = u.zurueckZurVorigenVersion();
        if (f.meldung.isEmpty()) {
            // An empty result means handed over; otherwise it holds the refusal's text.
            EXPECT_FALSE(abgelehnt) << f.was;
            EXPECT_EQ(a.gestartet.size(), 1u) << f.was;
            EXPECT_EQ(a.beendet, 1) << f.was;
            continue;
        }
        // The refusal goes back to where the user asked, and shows as the phase.
        EXPECT_EQ(abgelehnt, f.meldung) << f.was;
        EXPECT_EQ(u.phase(), SoundUpdate::Phase::fehlerMit(f.meldung)) << f.was;
        EXPECT_TRUE(a.gestartet.empty()) << f.was;
        EXPECT_TRUE(a.sicherungen.empty()) << f.was;
        EXPECT_EQ(a.beendet, 0) << f.was;
    }
}

// A helper that died between its two renames leaves a note; the next start
// (or the helper's next run) completes or reverts the swap from it.
TEST(SoundUpdate, EinAbgebrochenerTauschWirdNachgeholt) {
    struct Fall {
        const char* was;
        bool altesWeg, neuesDa;
        std::string version; // in the program folder afterwards
        bool behalten;       // the old one kept as "Programm-vorher"
    };
    // The swap first moves the program to alt, then bereit to its place. Stopped before the second
    // move, the old version has to be back in place; stopped after it, the new one stays and the
    // old one moves to the backup.
    const Fall faelle[] = {
        {"vor dem ersten Umbenennen", false, false, "2.3", false},
        {"zwischen den beiden", true, false, "2.3", false},
        {"nach dem zweiten", true, true, "2.4", true},
    };
    for (const auto& f : faelle) {
        for (bool beimStart : {true, false}) {
            Aufbau a;
            const auto eltern = a.programm.parent_path();
            const auto alt = eltern / ".Kalvero.alt.4242";
            const auto bereit = eltern / ".Kalvero.neu.4242";
            release::programmOrdner(bereit, "2.4", 240, a.paar, helferQuelle());
            fs::create_directories(a.sicherung);
            // The note's four lines are the program folder, the old copy's interim name, the
            // prepared new folder and the name under which the old one is kept.
            release::schreibe(a.sicherung / ".tausch", a.programm.string() + "\n" + alt.string() + "\n" +
                                                           bereit.string() + "\nProgramm-vorher\n");
            // The helper of a copy that still runs does the work in both ways.
            const auto helfer = a.basis / "helfer.sh";
            fs::copy_file(helferQuelle(), helfer);
            // The order counts: the program's place has to be empty before the new folder can take
            // it.
            if (f.altesWeg) fs::rename(a.programm, alt);
            if (f.neuesDa) fs::rename(bereit, a.programm);
            if (beimStart) {
                auto umg = a.umgebung();
                // The program folder may be missing at this point, so the updater runs from
                // another folder that holds just the helper.
                umg.programmOrdner = a.basis / "laufend";
                fs::create_directories(umg.programmOrdner / "ressourcen");
                fs::copy_file(helfer, SProgrammOrt::helfer(umg.programmOrdner));
                SoundUpdate u(umg);
                // The result is checked right after this call, so the helper's work has to be
                // finished when it returns.
                u.tauschNachholen();
            } else {
                // The helper's next run, for an update it then refuses.
                QProcess p;
                // The same order as in a hand-over. The new folder /fehlt does not exist, so the
                // requested update cannot go ahead, but the old note has to be settled all the
                // same.
                p.start("/bin/bash",
                        {QString::fromStdString(helfer.string()), "999999999",
                         QString::fromStdString(a.programm.string()), "/fehlt",
                         QString::fromStdString(a.sicherung.string()), "/fehlt/m", "nicht", "x"});
                p.waitForFinished(60000);
            }
            const std::string wie = std::string(f.was) + (beimStart ? " (Start)" : " (Helfer)");
            // Stops here if no program is in place, since the next line dereferences the result.
            ASSERT_TRUE(SProgrammPruefung::info(a.programm)) << wie;
            EXPECT_EQ(SProgrammPruefung::info(a.programm)->version, f.version) << wie;
            EXPECT_FALSE(fs::exists(alt)) << wie;
            EXPECT_FALSE(fs::exists(bereit)) << wie;
            EXPECT_FALSE(fs::exists(a.sicherung / ".tausch")) << wie;
            EXPECT_EQ(fs::exists(SProgrammOrt::vorige(a.sicherung)), f.behalten) << wie;
        }
    }
}

// A note naming folders other than the swap's own is dropped, nothing moved.
TEST(SoundUpdate, EineFremdeTauschNotizBewegtNichts) {
    Aufbau a;
    const auto fremd = a.basis / "fremd";
    release::programmOrdner(fremd, "9.9", 990, a.paar);
    fs::create_directories(a.sicherung);
    // Leaves the program's place empty, the state in which an interrupted swap would move the old
    // folder back. If the note were believed, fremd would land there.
    fs::rename(a.programm, a.basis / "installiert" / "weg");
    release::schreibe(a.sicherung / ".tausch",
                      a.programm.string() + "\n" + fremd.string() + "\n/tmp/x\nProgramm-vorher\n");
    auto umg = a.umgebung();
    // The moved program is the running one, so its helper can still be found and started.
    umg.programmOrdner = a.basis / "installiert" / "weg";
    SoundUpdate u(umg);
    u.tauschNachholen();
    EXPECT_TRUE(fs::exists(fremd / "info.json"));
    EXPECT_FALSE(fs::exists(a.programm));
    // The note is gone although nothing was moved, so it is not tried again at the next start.
    EXPECT_FALSE(fs::exists(a.sicherung / ".tausch"));
}

// An offer's lowest system is the C library's version on Linux.
TEST(SoundUpdate, MindestSystemIstDieCBibliothek) {
    const auto u = SoundUpdate::standardUmgebung();
    EXPECT_EQ(u.system, SUpdateManifest::osVersion(::gnu_get_libc_version()));
    // The first number is the major version, which is 2 for glibc.
    EXPECT_EQ(u.system[0], 2);
}

TEST(SoundUpdate, HinweisNachDemUpdate) {
    struct Fall {
        const char* was;
        std::optional<std::string> marke;
        int hinweise;
    };
    // The byte 0xff cannot occur in UTF-8. Such a marker must lead to no notice rather than to one
    // with a garbled version.
    const Fall faelle[] = {
        {"keine Marke", std::nullopt, 0},
        {"Marke mit Zeilenende", "2.4\n", 1},
        {"kein UTF-8", std::string("2.\xff\n"), 0},
    };
    for (const auto& f : faelle) {
        Aufbau a;
        if (f.marke) release::schreibe(a.marker, *f.marke);
        SoundUpdate u(a.umgebung());
        u.nachUpdateHinweis();
        EXPECT_EQ(a.hinweise.size(), f.hinweise) << f.was;
        if (f.hinweise) {
            EXPECT_TRUE(a.hinweise[0].contains("Version 2.4 aktualisiert")) << f.was;
            EXPECT_FALSE(fs::exists(a.marker));
        }
    }
}

TEST(SoundUpdate, SchaukastenPlantNichts) {
    Aufbau a;
    auto umg = a.umgebung();
    umg.demo = true;
    SoundUpdate u(umg);
    u.planen();
    // The timer is looked for among the updater's child objects, so planen has to create it with
    // the updater as its parent for this test to see it.
    EXPECT_TRUE(u.findChildren<QTimer*>().isEmpty());
    // The counterpart with the same environment but without demo. It shows that the empty result
    // above comes from that switch.
    SoundUpdate echt(a.umgebung());
    echt.planen();
    const auto takte = echt.findChildren<QTimer*>();
    ASSERT_EQ(takte.size(), 1);
    // In milliseconds, so one tick a minute.
    EXPECT_EQ(takte[0]->interval(), 60000);
    EXPECT_TRUE(takte[0]->isActive());
}

} // namespace
