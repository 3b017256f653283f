// What the session manager remembers while the controller routes a program,
// on a private PipeWire with WirePlumber and desktop cards: real players
// (pw-cat copies under names of their own, each with a tone of its own
// frequency) and the monitors of the speakers and the headset, where each
// player's level is read at its frequency.
#include "main/einstellungen/SRegel.h"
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
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>

using testhilfe::mitschnitt;
using testhilfe::schreibeTon;
using testhilfe::tmp;
using testhilfe::warte;

namespace {

const std::string lautsprecher = "alsa_output.pci-0000_00_1f.3.analog-stereo";
const std::string headset = "alsa_output.usb-Logitech_USB_Headset-00.analog-stereo";

// The session manager's stream memory as its file holds it, without the
// volumes (those follow the user's volume controls, not our routes).
std::map<std::string, std::string> gedaechtnis(const QString& ordner) {
    QFile f(ordner + "/state/wireplumber/restore-stream");
    std::map<std::string, std::string> ziele;
    if (!f.open(QIODevice::ReadOnly)) return ziele;
    for (const auto& zeile : QString::fromUtf8(f.readAll()).split('\n'))
        if (zeile.contains(":target=")) {
            const auto i = zeile.indexOf('=');
            ziele[zeile.left(i).toStdString()] = zeile.mid(i + 1).toStdString();
        }
    return ziele;
}

// The session manager's default-device memory, line by line.
QStringList standardGedaechtnis(const QString& ordner) {
    QFile f(ordner + "/state/wireplumber/default-nodes");
    if (!f.open(QIODevice::ReadOnly)) return {};
    auto zeilen = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    zeilen.sort();
    return zeilen;
}

// Amplitude of one frequency in interleaved stereo (left channel).
double amplitudeBei(const std::vector<float>& stereo, double frequenz) {
    const std::size_t n = stereo.size() / 2;
    if (n == 0) return 0;
    double re = 0, im = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 2 * std::numbers::pi * frequenz * double(i) / 48000;
        re += stereo[2 * i] * std::cos(w);
        im += stereo[2 * i] * std::sin(w);
    }
    return 2 * std::hypot(re, im) / double(n);
}

// The nodes the stream of each process in `pids` is linked to, by name, from
// one look at the graph.
std::map<qint64, std::vector<std::string>> verbundenMit(const std::vector<qint64>& pids) {
    std::map<qint64, std::vector<std::string>> ziele;
    QProcess p;
    p.start("pw-dump", {});
    if (!p.waitForFinished(20000)) return ziele;
    std::istringstream text(p.readAllStandardOutput().toStdString());
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_array()) return ziele;
    // A process is named by its stream node or else by that node's client
    // (pw-cat's stream node does not name it, its client does).
    const auto prozess = [](const nlohmann::json& props) {
        for (const char* k : {"application.process.id", "pipewire.sec.pid"})
            if (props.contains(k))
                return props[k].is_string() ? QString::fromStdString(props[k].get<std::string>()).toLongLong()
                                            : props[k].get<qint64>();
        return qint64(0);
    };
    std::map<int, qint64> klienten;
    for (const auto& o : j)
        if (o.value("type", "") == "PipeWire:Interface:Client" && o.contains("info"))
            klienten[o.value("id", -1)] = prozess(o["info"]["props"]);
    std::map<int, std::string> namen;
    std::map<int, qint64> stroeme; // node id to process
    for (const auto& o : j) {
        if (o.value("type", "") != "PipeWire:Interface:Node" || !o.contains("info")) continue;
        const auto& props = o["info"]["props"];
        namen[o.value("id", -1)] = props.value("node.name", "");
        qint64 pid = prozess(props);
        if (pid == 0 && props.contains("client.id")) pid = klienten[props["client.id"].get<int>()];
        if (props.value("media.class", "") == "Stream/Output/Audio" &&
            std::find(pids.begin(), pids.end(), pid) != pids.end())
            stroeme[o.value("id", -1)] = pid;
    }
    for (const auto& o : j) {
        if (o.value("type", "") != "PipeWire:Interface:Link" || !o.contains("info")) continue;
        const auto& info = o["info"];
        if (auto s = stroeme.find(info.value("output-node-id", -2)); s != stroeme.end())
            ziele[s->second].push_back(namen[info.value("input-node-id", -1)]);
    }
    return ziele;
}

// A copy of pw-cat (or, for a player without a role, of paplay: pw-cat
// always names one) under its own name, so the program ids differ.
QString spieler(const QString& name, bool mitRolle = true) {
    const QString pfad = tmp(name);
    QFile::remove(pfad);
    QFile::copy(QStandardPaths::findExecutable(mitRolle ? "pw-cat" : "paplay"), pfad);
    QFile::setPermissions(pfad, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return pfad;
}

struct Player {
    std::unique_ptr<QProcess> p = std::make_unique<QProcess>();
    double frequenz = 0;
    void start(const QString& programm, const QString& ton, const QString& rolle) {
        // A renamed paplay is pacat: it plays a file when told its format.
        p->start(programm, rolle.isEmpty() ? QStringList{"--playback", "--file-format=wav", ton}
                                           : QStringList{"--playback", "--media-role", rolle, ton});
        p->waitForStarted();
    }
    ~Player() {
        p->kill();
        p->waitForFinished(5000);
    }
};

} // namespace

// The routed player's role, in turn Music, Movie, Game and none, is the
// first key WirePlumber would remember its move by. Players with no setting
// and each of these roles start after the route: every one plays straight
// on the device its own memory names, at full level, never through the
// route; the memory holds what the user put there before (the headset for
// Movie) and never a sink of ours, while the program runs and after it ends.
TEST(GedaechtnisPipeWire, NachbarnBleibenUnberuehrtUndDasGedaechtnisBleibtDesNutzers) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    testhilfe::EigenesPipeWire pw({"+eingebaut", "+headset"}, "pw-gedaechtnis");
    ASSERT_TRUE(pw.laeuft()) << pw.fehler().toStdString();
    const QString ordner = tmp("pw-gedaechtnis");

    // The user's own choice, before Kalvero: Movie plays on the headset.
    const QString filmTon = tmp("gedaechtnis-film.wav");
    schreibeTon(filmTon, 30, 997, 0.2);
    {
        Player film;
        film.start(spieler("filmspieler"), filmTon, "Movie");
        // Moved as a mixer moves it, until the memory has it (the stream
        // may not be there yet, and the file is written a second late).
        auto schiebe = [&] {
            QProcess liste;
            liste.start("pactl", {"list", "short", "sink-inputs"});
            liste.waitForFinished(5000);
            const auto nummer = liste.readAllStandardOutput().split('\t').value(0).trimmed();
            if (!nummer.isEmpty())
                QProcess::execute(
                    "pactl", {"move-sink-input", QString::fromUtf8(nummer), QString::fromStdString(headset)});
            return warte(
                [&] { return gedaechtnis(ordner).count("Output/Audio:media.role:Movie:target") > 0; }, 2);
        };
        ASSERT_TRUE(warte(schiebe, 20)) << "the user's move is remembered";
    }
    const auto vorher = gedaechtnis(ordner);
    ASSERT_EQ(vorher.at("Output/Audio:media.role:Movie:target"), headset);

    PipeWireAudioSystem audio;
    QtZeitgeber zeit;
    ProcArbeitsplatz platz;
    VozurOrude::Umgebung u;
    u.audio = &audio;
    u.zeit = &zeit;
    u.arbeitsplatz = &platz;
    std::vector<std::string> log;
    u.protokoll = [&](std::string_view t) { log.emplace_back(t); };
    u.ablage.laden = [] {
        VozurOrude::Speicher sp;
        SEinstellung e;
        e.lautstaerke = 0.3f;
        sp.programme["pw-cat"] = e;
        sp.programme["wegplay"] = e;
        return VozurOrude::Ablage::Geladen{sp, {}};
    };
    u.ablage.sichern = [](const VozurOrude::Speicher&) {};
    auto s = std::make_unique<VozurOrude>(std::move(u));
    s->starten();
    ASSERT_TRUE(warte([&] { return s->geraete().standardAusgang() == lautsprecher; }, 10));

    const QStringList rollen{"Music", "Movie", "Game", ""};
    const QString routeTon = tmp("gedaechtnis-weg.wav");
    schreibeTon(routeTon, 30, 440, 0.4);
    const QString wegplay = spieler("wegplay", false);
    std::vector<QString> nachbarn;
    std::vector<QString> toene;
    for (int i = 0; i < rollen.size(); ++i) {
        nachbarn.push_back(spieler(QString("nachbar%1").arg(i), !rollen[i].isEmpty()));
        toene.push_back(tmp(QString("gedaechtnis-nachbar%1.wav").arg(i)));
        schreibeTon(toene.back(), 30, 620 + 170 * i, 0.2);
    }
    const double voll = 0.2; // a neighbour's amplitude when untouched

    for (int runde = 0; runde < 10; ++runde) {
        const QString rolle = rollen[runde % rollen.size()];
        const std::string r = "round " + std::to_string(runde) + " (" + rolle.toStdString() + ")";
        const std::string id = rolle.isEmpty() ? "wegplay" : "pw-cat";
        Player geroutet;
        geroutet.start(rolle.isEmpty() ? wegplay : "pw-cat", routeTon, rolle);
        ASSERT_TRUE(warte([&] { return s->weg(id) && s->weg(id)->bloecke() > 10; }, 10)) << r;

        std::vector<std::unique_ptr<Player>> andere;
        for (int i = 0; i < rollen.size(); ++i) {
            andere.push_back(std::make_unique<Player>());
            andere.back()->frequenz = 620 + 170 * i;
            andere.back()->start(nachbarn[std::size_t(i)], toene[std::size_t(i)], rollen[i]);
        }
        // Heard only once the session manager has linked every one of them
        // (a loaded machine takes seconds to start and link four players).
        std::vector<qint64> pids;
        for (const auto& a : andere)
            pids.push_back(a->p->processId());
        ASSERT_TRUE(warte([&] { return verbundenMit(pids).size() == pids.size(); }, 20))
            << r << ": " << verbundenMit(pids).size() << " of " << pids.size() << " linked";
        const auto m = mitschnitt({lautsprecher, headset}, 2.0);
        ASSERT_EQ(m.size(), 2u) << r;
        auto verbunden = verbundenMit(pids);
        for (int i = 0; i < rollen.size(); ++i) {
            const std::string wo = rollen[i] == "Movie" ? headset : lautsprecher;
            const std::string anders = rollen[i] == "Movie" ? lautsprecher : headset;
            const double a = amplitudeBei(m.at(wo), andere[std::size_t(i)]->frequenz);
            EXPECT_NEAR(a, voll, voll * 0.1) << r << ", neighbour " << rollen[i].toStdString();
            EXPECT_LT(amplitudeBei(m.at(anders), andere[std::size_t(i)]->frequenz), voll * 0.02)
                << r << ", neighbour " << rollen[i].toStdString();
            for (const auto& ziel : verbunden[andere[std::size_t(i)]->p->processId()])
                EXPECT_EQ(ziel, wo) << r << ", neighbour " << rollen[i].toStdString();
        }
        // The routed player itself is at its setting, well below its dry 0.4.
        const double weg = amplitudeBei(m.at(lautsprecher), 440);
        EXPECT_GT(weg, 0.01) << r;
        EXPECT_LT(weg, 0.4 * 0.6) << r;

        // Meanwhile the memory is the user's.
        QThread::msleep(1200);
        EXPECT_EQ(gedaechtnis(ordner), vorher) << r;
    }
    s.reset();
    QThread::msleep(1500);
    EXPECT_EQ(gedaechtnis(ordner), vorher) << "after the end";
}

// A rule that takes the default output over (the headset, all day) makes the
// session manager remember it as the chosen default; at the program's end
// the output the user had chosen is back, in its memory as well, and a
// player started afterwards plays there.
TEST(GedaechtnisPipeWire, DasGeraetEinerRegelBleibtNichtNachDemEnde) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    testhilfe::EigenesPipeWire pw({"+eingebaut", "+headset"}, "pw-standardgedaechtnis");
    ASSERT_TRUE(pw.laeuft()) << pw.fehler().toStdString();
    const QString ordner = tmp("pw-standardgedaechtnis");

    // The user's own choice, before Kalvero: the speakers.
    ASSERT_TRUE(warte(
        [&] {
            QProcess::execute("pactl", {"set-default-sink", QString::fromStdString(lautsprecher)});
            return warte(
                [&] {
                    return standardGedaechtnis(ordner).join(' ').contains(
                        QString::fromStdString("sink=" + lautsprecher));
                },
                2);
        },
        20))
        << "the user's choice is remembered";
    const auto vorher = standardGedaechtnis(ordner);

    PipeWireAudioSystem audio;
    QtZeitgeber zeit;
    ProcArbeitsplatz platz;
    VozurOrude::Umgebung u;
    u.audio = &audio;
    u.zeit = &zeit;
    u.arbeitsplatz = &platz;
    u.protokoll = [](std::string_view) {};
    VozurOrude::Speicher gesichert;
    u.ablage.laden = [] {
        VozurOrude::Speicher sp;
        SRegel r;
        r.id = SUUID::neu();
        r.name = "Headset";
        r.ausloeser = {SAusloeser::Art::uhrzeit, "00:00-23:59"};
        r.aktionen = {{SRegelAktion::Art::ausgang, headset, 0}};
        r.zurueck = true;
        sp.regeln = {r};
        return VozurOrude::Ablage::Geladen{sp, {}};
    };
    u.ablage.sichern = [&](const VozurOrude::Speicher& sp) { gesichert = sp; };
    auto s = std::make_unique<VozurOrude>(std::move(u));
    s->starten();
    ASSERT_TRUE(warte([&] { return s->geraete().standardAusgang() == headset; }, 10)) << "the rule holds";
    ASSERT_TRUE(warte([&] { return standardGedaechtnis(ordner) != vorher; }, 5))
        << "the session manager took the rule's device as chosen";

    s->aufhoeren();
    s.reset();
    // What the user chose stands where it stood: the chosen default and the
    // choices before it in the session manager's history. The rule's device
    // stays listed below them (the history only ever moves an entry to its
    // top), which counts only when every one of the user's is gone.
    const auto enthalten = [&] {
        const auto jetzt = standardGedaechtnis(ordner);
        return std::all_of(vorher.begin(), vorher.end(), [&](const QString& z) { return jetzt.contains(z); });
    };
    EXPECT_TRUE(warte(enthalten, 5)) << "before: " << vorher.join(", ").toStdString()
                                     << "; after: " << standardGedaechtnis(ordner).join(", ").toStdString();
    EXPECT_EQ(gesichert.regelMerker.at("ausgang:"), lautsprecher) << "still known, for the next start";

    const QString ton = tmp("standardgedaechtnis.wav");
    schreibeTon(ton, 30, 700, 0.2);
    Player danach;
    danach.start(spieler("danachspieler"), ton, "Music");
    ASSERT_TRUE(warte([&] { return verbundenMit({danach.p->processId()}).size() == 1; }, 20));
    const auto m = mitschnitt({lautsprecher, headset}, 2.0);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_NEAR(amplitudeBei(m.at(lautsprecher), 700), 0.2, 0.02);
    EXPECT_LT(amplitudeBei(m.at(headset), 700), 0.004);
}
