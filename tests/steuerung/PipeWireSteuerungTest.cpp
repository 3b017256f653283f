// The controller on the headless PipeWire of the test fixture: pw-cat with a
// stored setting of half volume is routed through its own node into the
// default sink, and plays directly again once the setting is deleted.
#include "main/steuerung/ProcArbeitsplatz.h"
#include "main/steuerung/QtZeitgeber.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/SoundWeg.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/audio/PipeWireAudioSystem.h"

#include "tests/hilfe/PipeWireTestHilfe.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <sstream>

using testhilfe::fensterPegel;
using testhilfe::mitschnitt;
using testhilfe::pegelAn;
using testhilfe::schreibeTon;
using testhilfe::tmp;
using testhilfe::warte;

namespace {

// The controller on the PipeWire this process reaches, with pw-cat stored at
// the given volume and the event log collected.
struct Regie {
    PipeWireAudioSystem audio;
    QtZeitgeber zeit;
    ProcArbeitsplatz platz;
    std::vector<std::string> log;
    std::unique_ptr<VozurOrude> s;

    explicit Regie(float lautstaerke) {
        VozurOrude::Umgebung u;
        u.audio = &audio;
        u.zeit = &zeit;
        u.arbeitsplatz = &platz;
        u.protokoll = [this](std::string_view t) { log.emplace_back(t); };
        u.ablage.laden = [lautstaerke] {
            VozurOrude::Speicher sp;
            SEinstellung e;
            e.lautstaerke = lautstaerke;
            sp.programme["pw-cat"] = e;
            return VozurOrude::Ablage::Geladen{sp, {}};
        };
        u.ablage.sichern = [](const VozurOrude::Speicher&) {};
        s = std::make_unique<VozurOrude>(std::move(u));
        s->starten();
    }
    ~Regie() { s.reset(); }
    bool geroutet() const { return s->weg("pw-cat") && s->weg("pw-cat")->laeuft(); }
    // Log lines that begin with `anfang`.
    std::vector<std::string> zeilen(std::string_view anfang) const {
        std::vector<std::string> z;
        for (const auto& l : log)
            if (l.starts_with(anfang)) z.push_back(l);
        return z;
    }
};

// The id of the sink of the program's route; -1 when there is none.
int wegSenke(const std::string& programm = "pw-cat") {
    QProcess p;
    p.start("pw-dump", {});
    if (!p.waitForFinished(20000)) return -1;
    // The first array is the graph as it stood; what follows are changes meanwhile.
    std::istringstream text(p.readAllStandardOutput().toStdString());
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_array()) return -1;
    for (const auto& o : j) {
        if (o.value("type", "") != "PipeWire:Interface:Node" || !o.contains("info")) continue;
        const auto& props = o["info"]["props"];
        if (props.value("media.class", "") == "Audio/Sink" && props.contains("kalvero.weg") &&
            props.value("node.name", "").starts_with("Pelinklang " + programm + " "))
            return o.value("id", -1);
    }
    return -1;
}

// The graph as it stands (pw-dump's first array); null when it cannot be read.
nlohmann::json graph() {
    QProcess p;
    p.start("pw-dump", {});
    if (!p.waitForFinished(20000)) return nullptr;
    std::istringstream text(p.readAllStandardOutput().toStdString());
    auto j = nlohmann::json::parse(text, nullptr, false);
    return j.is_array() ? j : nlohmann::json();
}

// The ids of the route's sink and of its output to the device; -1 for one
// that is not there.
std::pair<int, int> wegKnoten(const nlohmann::json& g, const std::string& programm = "pw-cat") {
    std::pair<int, int> ids{-1, -1};
    for (const auto& o : g) {
        if (o.value("type", "") != "PipeWire:Interface:Node" || !o.contains("info")) continue;
        const auto& props = o["info"]["props"];
        if (!props.contains("kalvero.weg")) continue;
        const auto name = props.value("node.name", "");
        if (name.starts_with("Pelinklang " + programm + " > "))
            ids.second = o.value("id", -1);
        else if (name.starts_with("Pelinklang " + programm + " ") &&
                 props.value("media.class", "") == "Audio/Sink")
            ids.first = o.value("id", -1);
    }
    return ids;
}

// Links from the program's own streams to anything but a node of ours
// (a route or the waiting room): the program plays past its route.
int vorbeiVerbunden(const nlohmann::json& g, const std::string& programm = "pw-cat") {
    std::map<int, nlohmann::json> knoten;
    for (const auto& o : g)
        if (o.value("type", "") == "PipeWire:Interface:Node" && o.contains("info"))
            knoten[o.value("id", -1)] = o["info"]["props"];
    int n = 0;
    for (const auto& o : g) {
        if (o.value("type", "") != "PipeWire:Interface:Link" || !o.contains("info")) continue;
        const auto aus = knoten.find(o["info"].value("output-node-id", -1));
        const auto ein = knoten.find(o["info"].value("input-node-id", -1));
        if (aus == knoten.end() || aus->second.contains("kalvero.weg") ||
            aus->second.value("application.name", "") != programm)
            continue;
        if (ein == knoten.end() || !ein->second.value("node.name", "").starts_with("Pelinklang ")) ++n;
    }
    return n;
}

// The level of each half second the sink's monitor plays over `sekunden`.
std::vector<double> pegelVerlauf(const std::string& senke, double sekunden) {
    auto m = mitschnitt({senke}, sekunden);
    return fensterPegel(m[senke], 24000);
}

} // namespace

TEST(PipeWireSteuerung, HalbeLautstaerkeUeberDenWegUndZurueck) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);

    PipeWireAudioSystem audio;
    ASSERT_TRUE(audio.verbunden());
    audio.synchronisieren();
    QtZeitgeber zeit;
    ProcArbeitsplatz platz;
    std::vector<std::string> log;
    VozurOrude::Umgebung u;
    u.audio = &audio;
    u.zeit = &zeit;
    u.arbeitsplatz = &platz;
    u.protokoll = [&](std::string_view t) { log.emplace_back(t); };
    u.ablage.laden = [] {
        VozurOrude::Speicher sp;
        SEinstellung halb;
        halb.lautstaerke = 0.5f;
        sp.programme["pw-cat"] = halb;
        return VozurOrude::Ablage::Geladen{sp, {}};
    };
    u.ablage.sichern = [](const VozurOrude::Speicher&) {};
    VozurOrude s(std::move(u));
    s.starten();
    ASSERT_TRUE(warte([&] { return !s.geraete().standardAusgang().empty(); }, 5));
    const std::string senke = s.geraete().standardAusgang();

    const QString ton = tmp("steuerung-ton.wav");
    schreibeTon(ton, 30);
    QProcess cat;
    cat.start("pw-cat", {"--playback", ton});
    ASSERT_TRUE(cat.waitForStarted());

    EXPECT_TRUE(warte([&] { return s.weg("pw-cat") && s.weg("pw-cat")->laeuft(); }, 2.5))
        << "routed within two seconds (and a tick)";
    ASSERT_TRUE(s.weg("pw-cat"));
    EXPECT_EQ(s.weg("pw-cat")->ausgabeUID(), senke);
    EXPECT_TRUE(warte([&] { return s.weg("pw-cat")->bloecke() > 10; }, 5)) << "the chain runs";
    const double verarbeitet = pegelAn(senke);

    // The player stands still for five seconds (SIGSTOP), as on a machine
    // too busy to run it, and goes on: the route stays, nothing is logged,
    // and the player is heard at its setting afterwards.
    const SoundWeg* weg = s.weg("pw-cat");
    const auto zeilen = log.size();
    const auto pid = pid_t(cat.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    warte([] { return false; }, 5);
    EXPECT_EQ(s.weg("pw-cat"), weg) << "kept while the player stood";
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    warte([] { return false; }, 1);
    EXPECT_EQ(s.weg("pw-cat"), weg);
    EXPECT_TRUE(weg->laeuft());
    for (std::size_t i = zeilen; i < log.size(); ++i)
        ADD_FAILURE() << "logged: " << log[i];
    EXPECT_NEAR(pegelAn(senke), verarbeitet, verarbeitet * 0.15);

    // PipeWire removes the route's sink, as when its node fails: the watchdog
    // says so, a new route takes the player, and it is heard at its setting.
    const int knoten = wegSenke();
    ASSERT_GT(knoten, 0);
    const std::string gestartet = "Abgriff gestartet: pw-cat → " + s.geraete().geraet(senke)->name;
    ASSERT_EQ(QProcess::execute("pw-cli", {"destroy", QString::number(knoten)}), 0);
    EXPECT_TRUE(warte(
        [&] {
            return std::count(log.begin(), log.end(), gestartet) == 2 && s.weg("pw-cat") &&
                   s.weg("pw-cat")->laeuft();
        },
        5));
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& z) {
        return z.starts_with("Abgriff beendet (Wächter): pw-cat");
    }));
    EXPECT_NE(wegSenke(), knoten);
    EXPECT_NEAR(pegelAn(senke), verarbeitet, verarbeitet * 0.15);

    s.zuruecksetzen("pw-cat");
    EXPECT_FALSE(s.weg("pw-cat"));
    QThread::msleep(500);
    warte([] { return false; }, 0.5);
    const double direkt = pegelAn(senke);

    cat.kill();
    cat.waitForFinished(5000);

    // The dry tone is 0.4 peak, about 0.28 RMS; half volume on the chain's
    // curve is clearly quieter than that, and not silent.
    EXPECT_GT(verarbeitet, 0.02);
    EXPECT_GT(direkt, 0.2);
    EXPECT_LT(verarbeitet, direkt * 0.7);
    EXPECT_NE(
        std::find(log.begin(), log.end(), "Abgriff gestartet: pw-cat → " + s.geraete().geraet(senke)->name),
        log.end());
}

// A headset is the default output, and pw-cat is stored at 30 %. Neither a
// plain recording from the headset's microphone (a voice memo) nor one that
// says it is a call (media.role Communication) touches the route: pw-cat
// keeps its level at the headset's monitor the whole time, during the call
// and after it. The call only arms the protection of what would play into it.
TEST(PipeWireSteuerung, AufnahmeUndAnrufAmHeadsetLassenDenWeg) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    testhilfe::EigenesPipeWire pw({"+headset"}, "pw-steuerung-headset");
    ASSERT_TRUE(pw.laeuft()) << pw.fehler().toStdString();
    const std::string headset = "alsa_output.usb-Logitech_USB_Headset-00.analog-stereo";
    const std::string mikrofon = "alsa_input.usb-Logitech_USB_Headset-00.analog-stereo";

    Regie r(0.3f);
    ASSERT_TRUE(r.audio.verbunden());
    ASSERT_TRUE(warte([&] { return r.s->geraete().standardAusgang() == headset; }, 10));
    ASSERT_TRUE(r.s->geraete().geraet(headset)->eingang) << "a headset with its microphone";

    const QString ton = tmp("steuerung-headset-ton.wav");
    schreibeTon(ton, 60);
    QProcess cat;
    cat.start("pw-cat", {"--playback", ton});
    ASSERT_TRUE(cat.waitForStarted());
    ASSERT_TRUE(warte([&] { return r.geroutet() && r.s->weg("pw-cat")->bloecke() > 10; }, 10));
    const SoundWeg* weg = r.s->weg("pw-cat");
    const double gesetzt = pegelAn(headset);
    EXPECT_GT(gesetzt, 0.01);
    EXPECT_LT(gesetzt, 0.28 * 0.6) << "30 % is well below the dry tone's 0.28";

    // The recorder under a binary of its own: as pw-record it would be pw-cat,
    // the player's own program, which is never tapped while it records.
    const QString diktat = tmp("diktat");
    QFile::remove(diktat);
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable("pw-cat"), diktat));
    QFile::setPermissions(diktat, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Records from the headset's microphone under the given role, for several
    // seconds; pw-cat's level at the monitor stays at its setting throughout.
    auto nimmtAuf = [&](const char* datei, QStringList rolle, bool anruf) {
        const QString ziel = tmp(datei);
        QFile::remove(ziel);
        QProcess aufnahme;
        aufnahme.start(diktat, QStringList{"--record", "--target", QString::fromStdString(mikrofon)} + rolle +
                                   QStringList{ziel});
        ASSERT_TRUE(aufnahme.waitForStarted());
        // A busy session manager may take many seconds to link a new recorder.
        ASSERT_TRUE(warte([&] { return QFileInfo(ziel).size() > 48000 * 4; }, 40)) << datei << " records";
        EXPECT_TRUE(warte([&] { return r.s->mikroInBenutzung() == anruf; }, 3)) << datei;
        const auto verlauf = pegelVerlauf(headset, 6.0);
        ASSERT_GE(verlauf.size(), 10u);
        for (std::size_t i = 0; i < verlauf.size(); ++i)
            EXPECT_NEAR(verlauf[i], gesetzt, gesetzt * 0.15) << datei << ", half second " << i;
        EXPECT_EQ(r.s->anrufSchutzAktiv(), anruf) << datei;
        aufnahme.kill();
        aufnahme.waitForFinished(5000);
    };
    nimmtAuf("steuerung-memo.wav", {}, false);
    nimmtAuf("steuerung-anruf.wav", {"--media-role", "Communication"}, true);
    // After the call: the protection is off again, and nothing came back,
    // because nothing went.
    EXPECT_TRUE(warte([&] { return !r.s->mikroInBenutzung(); }, 3));
    const auto danach = pegelVerlauf(headset, 6.0);
    for (std::size_t i = 0; i < danach.size(); ++i)
        EXPECT_NEAR(danach[i], gesetzt, gesetzt * 0.15) << "after the call, half second " << i;
    EXPECT_EQ(r.s->weg("pw-cat"), weg) << "the same route all along";
    EXPECT_TRUE(r.zeilen("Abgriff beendet").empty());

    cat.kill();
    cat.waitForFinished(5000);
}

// Music with pauses reaches its route: a click track (10 ms clicks with
// digital zeros between), digital zeros throughout, noise at -60 dBFS and
// tone-gap-tone, each routed at half volume for seconds. The route receives
// the program's stream all along, so the hint "Es kommt nur Stille an" never
// shows and the route is never built again; the clicks are heard at the device.
TEST(PipeWireSteuerung, PausenImTonSindKeineStille) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    Regie r(0.5f);
    ASSERT_TRUE(r.audio.verbunden());
    ASSERT_TRUE(warte([&] { return !r.s->geraete().standardAusgang().empty(); }, 5));
    const std::string senke = r.s->geraete().standardAusgang();
    std::uint32_t zufall = 1;
    struct Fall {
        const char* name;
        std::function<double(double)> probe;
    } faelle[] = {
        {"clicks",
         [](double t) {
             return std::fmod(t, 0.5) < 0.01 ? 0.5 * std::sin(2 * std::numbers::pi * 1000 * t) : 0.0;
         }},
        {"zeros", [](double) { return 0.0; }},
        {"noise at -60 dBFS",
         [&](double) {
             zufall = zufall * 1664525u + 1013904223u;
             return 0.001 * (double(zufall >> 8) / double(1u << 24) * 2 - 1);
         }},
        {"tone-gap-tone",
         [](double t) {
             return std::fmod(t, 4.0) < 1.0 ? 0.3 * std::sin(2 * std::numbers::pi * 440 * t) : 0.0;
         }},
    };
    for (const auto& f : faelle) {
        const QString datei = tmp("steuerung-pausen.wav");
        testhilfe::schreibeWav(datei, 20, f.probe);
        QProcess cat;
        cat.start("pw-cat", {"--playback", datei});
        ASSERT_TRUE(cat.waitForStarted());
        ASSERT_TRUE(warte([&] { return r.geroutet() && r.s->weg("pw-cat")->bloecke() > 10; }, 10)) << f.name;
        const SoundWeg* weg = r.s->weg("pw-cat");
        if (std::string(f.name) == "clicks") {
            const auto m = mitschnitt({senke}, 2.0);
            ASSERT_FALSE(m.empty());
            double spitze = 0;
            for (float x : m.at(senke))
                spitze = std::max(spitze, double(std::abs(x)));
            EXPECT_GT(spitze, 0.05) << "the clicks reach the device";
        }
        const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(7);
        bool hinweis = false;
        while (std::chrono::steady_clock::now() < ende) {
            hinweis = hinweis || r.s->freigabeFehlt();
            warte([] { return false; }, 0.1);
        }
        EXPECT_FALSE(hinweis) << f.name;
        EXPECT_EQ(r.s->weg("pw-cat"), weg) << f.name << ": the same route all along";
        EXPECT_TRUE(r.zeilen("Abgriff bekommt keinen Ton").empty()) << f.name;
        EXPECT_TRUE(r.zeilen("Abgriffe liefern nur Stille").empty()) << f.name;
        cat.kill();
        cat.waitForFinished(5000);
        ASSERT_TRUE(warte([&] { return !r.s->weg("pw-cat"); }, 10)) << f.name;
    }
}

// PipeWire removes nodes of a running route (pw-cli destroy, as when a node
// fails): the route's sink, its output to the device, or both. Each time the
// watchdog logs it, a new route takes the player and it is heard at its
// setting again; meanwhile the player is never linked past its route (it
// waits, silent, in the waiting room).
TEST(PipeWireSteuerung, WegOhneKnotenWirdGemeldetUndNeuGebaut) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    Regie r(0.5f);
    ASSERT_TRUE(r.audio.verbunden());
    ASSERT_TRUE(warte([&] { return !r.s->geraete().standardAusgang().empty(); }, 5));
    const std::string senke = r.s->geraete().standardAusgang();
    const QString ton = tmp("steuerung-knoten.wav");
    schreibeTon(ton, 120);
    QProcess cat;
    cat.start("pw-cat", {"--playback", ton});
    ASSERT_TRUE(cat.waitForStarted());
    ASSERT_TRUE(warte([&] { return r.geroutet() && r.s->weg("pw-cat")->bloecke() > 10; }, 10));
    ASSERT_TRUE(warte([&] { return vorbeiVerbunden(graph()) == 0; }, 5));
    const double verarbeitet = pegelAn(senke);
    ASSERT_GT(verarbeitet, 0.02);

    const struct {
        const char* name;
        bool senke, ausgabe;
    } faelle[] = {{"its sink", true, false}, {"its output", false, true}, {"both", true, true}};
    for (const auto& f : faelle) {
        const auto alt = wegKnoten(graph());
        ASSERT_GT(alt.first, 0) << f.name;
        ASSERT_GT(alt.second, 0) << f.name;
        const auto gemeldet = r.zeilen("Abgriff beendet (Wächter): pw-cat").size();
        for (const auto& [weg, id] : {std::pair{f.senke, alt.first}, std::pair{f.ausgabe, alt.second}})
            if (weg) {
                ASSERT_EQ(QProcess::execute("pw-cli", {"destroy", QString::number(id)}), 0) << f.name;
            }
        int vorbei = 0;
        const bool neu = warte(
            [&] {
                const auto g = graph();
                vorbei += vorbeiVerbunden(g);
                const auto jetzt = wegKnoten(g);
                return jetzt.first > 0 && jetzt.second > 0 && jetzt.first != alt.first &&
                       jetzt.second != alt.second && r.geroutet() && r.s->weg("pw-cat")->bloecke() > 10;
            },
            10);
        EXPECT_TRUE(neu) << f.name;
        EXPECT_EQ(vorbei, 0) << f.name << ": never linked past its route";
        EXPECT_EQ(r.zeilen("Abgriff beendet (Wächter): pw-cat").size(), gemeldet + 1) << f.name;
        EXPECT_TRUE(warte([&] { return std::abs(pegelAn(senke) - verarbeitet) < 0.15 * verarbeitet; }, 5))
            << f.name << ": back at its setting";
        EXPECT_EQ(vorbeiVerbunden(graph()), 0) << f.name;
    }
    cat.kill();
    cat.waitForFinished(5000);
}

// PipeWire killed, a few times, with the program routed: each time the route
// the server took with it is said once in the log, and the route is built
// again on the restarted server, its program back at its setting and never
// linked past it. A server of its own: the fixture's is shared.
TEST(PipeWireSteuerung, NachEinemAbbruchWirdDerWegGemeldetUndNeuGebaut) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    testhilfe::EigenesPipeWire pw({}, "pw-steuerung-abbruch");
    ASSERT_TRUE(pw.laeuft()) << pw.fehler().toStdString();
    Regie r(0.5f);
    ASSERT_TRUE(r.audio.verbunden());
    ASSERT_TRUE(warte([&] { return !r.s->geraete().standardAusgang().empty(); }, 5));
    const std::string senke = r.s->geraete().standardAusgang();
    const QString ton = tmp("steuerung-abbruch.wav");
    schreibeTon(ton, 120);
    auto cat = std::make_unique<QProcess>();
    cat->start("pw-cat", {"--playback", ton});
    ASSERT_TRUE(cat->waitForStarted());
    ASSERT_TRUE(warte([&] { return r.geroutet() && r.s->weg("pw-cat")->bloecke() > 10; }, 10));
    ASSERT_TRUE(warte([&] { return vorbeiVerbunden(graph()) == 0; }, 5));
    const double verarbeitet = pegelAn(senke);
    ASSERT_GT(verarbeitet, 0.02);

    auto beendet = [&] {
        return r.zeilen("Abgriff beendet (Verbindung verloren): pw-cat").size() +
               r.zeilen("Abgriff beendet (Wächter): pw-cat, Verbindung zu PipeWire verloren").size();
    };
    for (int runde = 1; runde <= 3; ++runde) {
        SCOPED_TRACE(runde);
        const auto vorher = beendet();
        const auto abbrueche = r.audio.abbrueche();
        ASSERT_TRUE(pw.neustart("pipewire")) << pw.fehler().toStdString();
        // The player ends with its server, as players do; it is started again.
        cat->kill();
        cat->waitForFinished(5000);
        cat = std::make_unique<QProcess>();
        cat->start("pw-cat", {"--playback", ton});
        ASSERT_TRUE(cat->waitForStarted());
        int vorbei = 0;
        EXPECT_TRUE(warte(
            [&] {
                vorbei += vorbeiVerbunden(graph());
                return r.audio.abbrueche() > abbrueche && r.audio.verbunden() && r.geroutet() &&
                       r.s->weg("pw-cat")->bloecke() > 10;
            },
            20))
            << "the break is noticed and the route built again";
        EXPECT_EQ(beendet(), vorher + 1) << "the route that went with the server is said once";
        EXPECT_TRUE(warte([&] { return std::abs(pegelAn(senke) - verarbeitet) < 0.15 * verarbeitet; }, 10))
            << "back at its setting";
        EXPECT_EQ(vorbei, 0) << "never linked past its route";
        EXPECT_EQ(vorbeiVerbunden(graph()), 0);
    }
    cat->kill();
    cat->waitForFinished(5000);
}
