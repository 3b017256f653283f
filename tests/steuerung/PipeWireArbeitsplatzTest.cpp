// The running programs come from the PipeWire clients of the test fixture's
// headless server: players that connect (copies of pw-cat under their own
// names, paplay through the Pulse server with a name of its own) show up
// within about a second, in the list and in the controller's program list,
// and go when they end.
#include "main/steuerung/AudioArbeitsplatz.h"
#include "main/steuerung/QtZeitgeber.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/audio/PipeWireAudioSystem.h"

#include "tests/hilfe/PipeWireTestHilfe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

using testhilfe::schreibeTon;
using testhilfe::tmp;
using testhilfe::warte;

namespace {

// A player process under a name of its own.
struct Spieler {
    QProcess p;
    Spieler(const QString& programm, const QStringList& argumente) {
        p.start(programm, argumente);
        p.waitForStarted();
    }
    ~Spieler() { ende(); }
    void ende() {
        p.kill();
        p.waitForFinished(5000);
    }
    std::int32_t pid() const { return static_cast<std::int32_t>(p.processId()); }
};

QString kopie(const QString& name) {
    const QString ziel = tmp("arbeitsplatz-" + name);
    QFile::remove(ziel);
    QFile::copy(QStandardPaths::findExecutable("pw-cat"), ziel);
    QFile(ziel).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return ziel;
}

} // namespace

TEST(PipeWireArbeitsplatz, ProgrammeFolgenDenKlienten) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);

    PipeWireAudioSystem audio;
    ASSERT_TRUE(audio.verbunden());
    audio.synchronisieren();
    // An empty /proc: everything the list knows comes from PipeWire.
    const QString leer = tmp("arbeitsplatz-proc");
    QDir(leer).removeRecursively();
    QDir().mkpath(leer);
    AudioArbeitsplatz platz(audio, leer.toStdString(), {tmp("arbeitsplatz-anwendungen").toStdString()});

    const QString ton = tmp("arbeitsplatz-ton.wav");
    schreibeTon(ton, 30, 440, 0.05);
    auto a = std::make_unique<Spieler>(kopie("spieler-a"), QStringList{"--playback", ton});
    auto b = std::make_unique<Spieler>(kopie("spieler-b"), QStringList{"--playback", ton});
    auto pulse = std::make_unique<Spieler>("paplay", QStringList{"--client-name=Pulsespieler", ton});

    auto finde = [&](const std::string& id) -> std::optional<SArbeitsplatz::Laufend> {
        for (const auto& l : platz.laufende())
            if (l.id == id) return l;
        return std::nullopt;
    };
    // paplay is pacat under another name; its client says so.
    ASSERT_TRUE(warte(
        [&] { return finde("arbeitsplatz-spieler-a") && finde("arbeitsplatz-spieler-b") && finde("pacat"); },
        5));
    EXPECT_EQ(finde("arbeitsplatz-spieler-a")->pid, a->pid());
    EXPECT_EQ(finde("arbeitsplatz-spieler-b")->pid, b->pid());
    EXPECT_EQ(finde("pacat")->pid, pulse->pid());
    EXPECT_EQ(finde("pacat")->name, "Pulsespieler") << "the client's own name";
    EXPECT_EQ(finde("pacat")->art, SArbeitsplatz::Art::zubehoer);
    EXPECT_EQ(platz.fuerPid(b->pid())->id, "arbeitsplatz-spieler-b");

    a->ende();
    EXPECT_TRUE(warte([&] { return !finde("arbeitsplatz-spieler-a"); }, 3));
    EXPECT_TRUE(finde("arbeitsplatz-spieler-b"));
    pulse->ende();
    EXPECT_TRUE(warte([&] { return !finde("pacat"); }, 3));
    EXPECT_TRUE(finde("arbeitsplatz-spieler-b"));
}

// The controller's program list on the real /proc and PipeWire: a player
// appears within about a second of starting and is gone about a second after
// it ended.
TEST(PipeWireArbeitsplatz, ProgrammlisteDerSteuerung) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);

    PipeWireAudioSystem audio;
    ASSERT_TRUE(audio.verbunden());
    audio.synchronisieren();
    QtZeitgeber zeit;
    AudioArbeitsplatz platz(audio);
    VozurOrude::Umgebung u;
    u.audio = &audio;
    u.zeit = &zeit;
    u.arbeitsplatz = &platz;
    u.ablage.laden = [] { return VozurOrude::Ablage::Geladen{VozurOrude::Speicher{}, {}}; };
    u.ablage.sichern = [](const VozurOrude::Speicher&) {};
    VozurOrude s(std::move(u));
    s.starten();

    auto gelistet = [&](const std::string& id) {
        const auto& p = s.programme();
        return std::any_of(p.begin(), p.end(), [&](const SProgramm& x) { return x.id == id; });
    };
    const QString ton = tmp("arbeitsplatz-ton2.wav");
    schreibeTon(ton, 30, 440, 0.05);
    for (const char* n : {"spieler-c", "spieler-d"}) {
        Spieler sp(kopie(n), {"--playback", ton});
        // Its own binary's name, or the desktop id of an app scope the tests run in.
        const auto laufend = ProcArbeitsplatz().fuerPid(sp.pid());
        ASSERT_TRUE(laufend);
        const std::string erwartet = laufend->id;
        EXPECT_TRUE(warte([&] { return gelistet(erwartet); }, 2.5)) << n;
        const auto p = std::find_if(s.programme().begin(), s.programme().end(),
                                    [&](const SProgramm& x) { return x.id == erwartet; });
        if (p != s.programme().end()) {
            ASSERT_EQ(p->prozesse.size(), 1u);
            EXPECT_EQ(p->prozesse[0].pid, sp.pid());
        }
        sp.ende();
        EXPECT_TRUE(warte([&] { return !gelistet(erwartet); }, 2.5)) << n;
    }
}
