// Many routed programs on the headless PipeWire when the routes begin or end
// together, as at the program's start and quit: thirty players, each a
// program of its own with a tone of its own, routed at half volume; the
// default sink's monitor is recorded meanwhile. Each program is told apart
// by its tone.
#include "main/steuerung/ProcArbeitsplatz.h"
#include "main/steuerung/QtZeitgeber.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/SoundWeg.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/audio/PipeWireAudioSystem.h"

#include "tests/hilfe/PipeWireTestHilfe.h"
#include "tests/hilfe/TonSpuren.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>

using testhilfe::tmp;
using testhilfe::warte;

namespace {

constexpr int programme = 30;
constexpr double amplitude = 0.02;

QString name(int i) {
    return QString("spieler-%1").arg(i + 1, 2, 10, QChar('0'));
}

// Copies of pw-cat under their own names, each playing its own tone.
class Spieler {
public:
    explicit Spieler(int anzahl = programme) {
        const QString pwCat = QStandardPaths::findExecutable("pw-cat");
        for (int i = 0; i < anzahl; ++i) {
            const QString programm = tmp("wege-ende-" + name(i));
            QFile::remove(programm);
            QFile::copy(pwCat, programm);
            QFile::setPermissions(programm, QFile::permissions(pwCat));
            const QString ton = tmp("wege-ende-" + name(i) + ".wav");
            testhilfe::schreibeTon(ton, 60, testhilfe::tonFrequenz(i), amplitude);
            p_.push_back(std::make_unique<QProcess>());
            p_.back()->start(programm, {"--playback", ton});
        }
    }
    ~Spieler() {
        for (auto& p : p_) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    bool laufen() {
        return std::all_of(p_.begin(), p_.end(), [](auto& p) { return p->waitForStarted(); });
    }

private:
    std::vector<std::unique_ptr<QProcess>> p_;
};

// The controller with the first `anzahl` players stored at half volume.
std::unique_ptr<VozurOrude> steuerung(PipeWireAudioSystem& audio, QtZeitgeber& zeit, ProcArbeitsplatz& platz,
                                      int anzahl, std::vector<std::string>& log) {
    VozurOrude::Speicher sp;
    SEinstellung halb;
    halb.lautstaerke = 0.5f;
    for (int i = 0; i < anzahl; ++i)
        sp.programme[("wege-ende-" + name(i)).toStdString()] = halb;
    VozurOrude::Umgebung u;
    u.audio = &audio;
    u.zeit = &zeit;
    u.arbeitsplatz = &platz;
    u.protokoll = [&log](std::string_view t) { log.emplace_back(t); };
    u.ablage.laden = [sp] { return VozurOrude::Ablage::Geladen{sp, {}}; };
    u.ablage.sichern = [](const VozurOrude::Speicher&) {};
    auto s = std::make_unique<VozurOrude>(std::move(u));
    s->starten();
    return s;
}

// Every player has a running route that has processed a while.
testing::AssertionResult alleGeroutet(VozurOrude& s, int anzahl) {
    const bool ja = warte(
        [&] {
            const auto ids = s.wegIds();
            return ids.size() == std::size_t(anzahl) &&
                   std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
                       return s.weg(id)->laeuft() && s.weg(id)->bloecke() > 20;
                   });
        },
        60);
    if (ja) return testing::AssertionSuccess();
    return testing::AssertionFailure() << s.wegIds().size() << " routes";
}

// The process id of the session manager of the private server in `ordner`; 0 when unknown.
pid_t wireplumberVon(const QString& ordner) {
    QFile datei(tmp(ordner) + "/wireplumber.pid");
    if (!datei.open(QIODevice::ReadOnly)) return 0;
    return pid_t(datei.readAll().trimmed().toInt());
}

// Every one of the first `anzahl` players heard on `senke` at `ziel`
// (median over a second's recording, within -30 % to +40 %).
bool alleAufPegel(const std::string& senke, int anzahl, double ziel) {
    std::vector<double> frequenzen;
    for (int i = 0; i < anzahl; ++i)
        frequenzen.push_back(testhilfe::tonFrequenz(i));
    const auto m = testhilfe::mitschnitt({senke}, 1.0);
    if (m.empty()) return false;
    const auto pegel = testhilfe::tonPegel(m.at(senke), 48000, frequenzen, 4800, 2400);
    return std::all_of(pegel.begin(), pegel.end(), [&](const std::vector<float>& p) {
        if (p.size() < 8) return false;
        std::vector<float> mitte(p.begin() + 4, p.end());
        std::nth_element(mitte.begin(), mitte.begin() + mitte.size() / 2, mitte.end());
        const float mittel = mitte[mitte.size() / 2];
        return mittel > ziel * 0.7 && mittel < ziel * 1.4;
    });
}

} // namespace

// Every route ends at once, as when the program quits: each program plays
// on, unprocessed at its own level, none silent for more than 0.5 s. (Nodes
// of ours removed before the session manager had moved their streams left
// every program silent for about two seconds here, and for over a minute
// with a hundred.)
TEST(PipeWireWegeEnde, AlleBeendenLaesstKeinProgrammVerstummen) {
    int argc = 1;
    char argv0[] = "test";
    char* argv[] = {argv0};
    QCoreApplication app(argc, argv);
    Spieler spieler;
    ASSERT_TRUE(spieler.laufen());

    PipeWireAudioSystem audio;
    audio.synchronisieren();
    QtZeitgeber zeit;
    ProcArbeitsplatz platz;
    std::vector<std::string> log;
    auto s = steuerung(audio, zeit, platz, programme, log);
    ASSERT_TRUE(alleGeroutet(*s, programme)) << s->wegIds().size() << " routes";
    const std::string senke = s->geraete().standardAusgang();

    // About 1.5 s routed, the end of every route, then 6 s more.
    const QString datei = tmp("wege-ende-monitor.wav");
    QFile::remove(datei);
    QProcess rec;
    rec.start("pw-record", {"--target", QString::fromStdString(senke), "-P", "{ stream.capture.sink = true }",
                            "--format", "f32", "--rate", "48000", "--channels", "2", datei});
    ASSERT_TRUE(warte([&] { return QFile(datei).size() > 48000 * 8 * 3 / 2; }, 20));
    // What the quit does: every route ends, then the controller goes.
    s->aufhoeren();
    EXPECT_TRUE(s->wegIds().empty());
    s.reset();
    const auto bisher = QFile(datei).size();
    ASSERT_TRUE(warte([&] { return QFile(datei).size() > bisher + 48000 * 8 * 6; }, 60));
    rec.terminate();
    rec.waitForFinished(10000);

    std::vector<double> frequenzen;
    for (int i = 0; i < programme; ++i)
        frequenzen.push_back(testhilfe::tonFrequenz(i));
    // 100 ms windows every 50 ms; the recorder's first quarter second is skipped.
    const auto pegel = testhilfe::tonPegel(testhilfe::liesWav(datei), 48000, frequenzen, 4800, 2400);
    ASSERT_EQ(pegel.size(), std::size_t(programme));
    ASSERT_GT(pegel[0].size(), 150u);
    for (int i = 0; i < programme; ++i) {
        const auto& p = pegel[std::size_t(i)];
        // Silent: below a quarter of the routed level (half volume is a
        // quarter of the amplitude).
        const auto still = testhilfe::laengsteStille(p, 5, float(amplitude / 4 / 4));
        EXPECT_LE(double(still + 1) * 0.05, 0.5)
            << name(i).toStdString() << " silent for " << still * 0.05 << " s";
        // Handed back: at its own level at the end.
        std::vector<float> ende(p.end() - 20, p.end());
        std::nth_element(ende.begin(), ende.begin() + 10, ende.end());
        EXPECT_GT(ende[10], amplitude * 0.7) << name(i).toStdString();
        EXPECT_LT(ende[10], amplitude * 1.4) << name(i).toStdString();
    }
    if (HasFailure())
        for (const auto& z : log)
            std::cerr << "log: " << z << "\n";
}

// Every route begins at once, as at the program's start with thirty programs
// playing: each goes from its own level to half of it with no more of a gap
// than the session manager's move makes. (A stream sent to a route whose
// output the session manager had not linked yet stood still, silent, until
// it had.)
TEST(PipeWireWegeEnde, AnfangLaesstKeinProgrammVerstummen) {
    int argc = 1;
    char argv0[] = "test";
    char* argv[] = {argv0};
    QCoreApplication app(argc, argv);
    Spieler spieler;
    ASSERT_TRUE(spieler.laufen());

    PipeWireAudioSystem audio;
    audio.synchronisieren();
    const QString datei = tmp("wege-anfang-monitor.wav");
    QFile::remove(datei);
    QProcess rec;
    rec.start("pw-record", {"--target", QString::fromStdString(audio.standardAusgang()), "-P",
                            "{ stream.capture.sink = true }", "--format", "f32", "--rate", "48000",
                            "--channels", "2", datei});
    // 1.5 s before the start, then until every route runs, then 2 s more.
    ASSERT_TRUE(warte([&] { return QFile(datei).size() > 48000 * 8 * 3 / 2; }, 20));
    QtZeitgeber zeit;
    ProcArbeitsplatz platz;
    std::vector<std::string> log;
    auto s = steuerung(audio, zeit, platz, programme, log);
    ASSERT_TRUE(alleGeroutet(*s, programme)) << s->wegIds().size() << " routes";
    const auto bisher = QFile(datei).size();
    ASSERT_TRUE(warte([&] { return QFile(datei).size() > bisher + 48000 * 8 * 2; }, 60));
    rec.terminate();
    rec.waitForFinished(10000);

    std::vector<double> frequenzen;
    for (int i = 0; i < programme; ++i)
        frequenzen.push_back(testhilfe::tonFrequenz(i));
    // 100 ms windows every 10 ms; the recorder's first quarter second is skipped.
    const auto pegel = testhilfe::tonPegel(testhilfe::liesWav(datei), 48000, frequenzen, 4800, 480);
    ASSERT_EQ(pegel.size(), std::size_t(programme));
    for (int i = 0; i < programme; ++i) {
        const auto& p = pegel[std::size_t(i)];
        ASSERT_GT(p.size(), 400u);
        // A window that is mostly a gap falls below a quarter of the routed
        // level. The session manager's own move leaves a gap of a few
        // cycles to 0.26 s on two busy cores; a route that took its stream
        // before its output was linked left half of them silent for 0.35 to
        // 1 s there, and up to 0.75 s on a quiet machine.
        const auto still = testhilfe::laengsteStille(p, 25, float(amplitude / 4 / 4));
        EXPECT_LE(double(still) * 0.01 + 0.05, 0.35)
            << name(i).toStdString() << " silent for about " << double(still) * 0.01 + 0.05 << " s";
        // At half volume at the end (a quarter of the amplitude).
        std::vector<float> ende(p.end() - 100, p.end());
        std::nth_element(ende.begin(), ende.begin() + 50, ende.end());
        EXPECT_GT(ende[50], amplitude / 4 * 0.7) << name(i).toStdString();
        EXPECT_LT(ende[50], amplitude / 4 * 1.4) << name(i).toStdString();
    }
    if (HasFailure())
        for (const auto& z : log)
            std::cerr << "log: " << z << "\n";
    s->aufhoeren();
}

// The session manager hangs (stopped) while routes begin for programs that
// play: their streams stay where they play, unprocessed, until it goes on;
// no route counts as failed meanwhile (built again, each would silence its
// program once more on the way), and then every program is at its setting.
TEST(PipeWireWegeEnde, LangsamerSitzungsverwalterIstKeinAusfall) {
    int argc = 1;
    char argv0[] = "test";
    char* argv[] = {argv0};
    QCoreApplication app(argc, argv);
    testhilfe::EigenesPipeWire pw({}, "pw-wege-anfang-stockt");
    ASSERT_TRUE(pw.laeuft()) << pw.fehler().toStdString();
    constexpr int anzahl = 3;
    Spieler spieler(anzahl);
    ASSERT_TRUE(spieler.laufen());
    PipeWireAudioSystem audio;
    audio.synchronisieren();
    ASSERT_TRUE(warte([&] { return audio.prozesse().size() >= std::size_t(anzahl); }, 20));

    const pid_t wireplumber = wireplumberVon("pw-wege-anfang-stockt");
    ASSERT_GT(wireplumber, 0);
    ASSERT_EQ(::kill(wireplumber, SIGSTOP), 0);
    QtZeitgeber zeit;
    ProcArbeitsplatz platz;
    std::vector<std::string> log;
    auto s = steuerung(audio, zeit, platz, anzahl, log);
    // Twelve seconds of the controller's ticks with the session manager stopped.
    QEventLoop schleife;
    QTimer::singleShot(12000, &schleife, &QEventLoop::quit);
    schleife.exec();
    ::kill(wireplumber, SIGCONT);
    const std::string senke = audio.standardAusgang();
    EXPECT_TRUE(warte([&] { return alleAufPegel(senke, anzahl, amplitude / 4); }, 30))
        << "every program at half volume once the session manager goes on";
    for (const auto& z : log)
        EXPECT_EQ(z.find("neu aufgebaut"), std::string::npos) << z;
    if (HasFailure())
        for (const auto& z : log)
            std::cerr << "log: " << z << "\n";
    s->aufhoeren();
}

// The session manager hangs (stopped) when every route ends, as at a quit:
// the end does not wait for it past its bound, every stream is handed back
// all the same, and once the session manager goes on, every program plays
// on the default output at its own level.
TEST(PipeWireWegeEnde, OhneSitzungsverwalterEndetEsDennochBald) {
    int argc = 1;
    char argv0[] = "test";
    char* argv[] = {argv0};
    QCoreApplication app(argc, argv);
    testhilfe::EigenesPipeWire pw({}, "pw-wege-ende-stockt");
    ASSERT_TRUE(pw.laeuft()) << pw.fehler().toStdString();
    constexpr int anzahl = 12;
    Spieler spieler(anzahl);
    ASSERT_TRUE(spieler.laufen());

    PipeWireAudioSystem audio;
    audio.synchronisieren();
    QtZeitgeber zeit;
    ProcArbeitsplatz platz;
    std::vector<std::string> log;
    auto s = steuerung(audio, zeit, platz, anzahl, log);
    ASSERT_TRUE(alleGeroutet(*s, anzahl));
    const std::string senke = s->geraete().standardAusgang();

    const pid_t wireplumber = wireplumberVon("pw-wege-ende-stockt");
    ASSERT_GT(wireplumber, 0);
    ASSERT_EQ(::kill(wireplumber, SIGSTOP), 0);
    const auto beginn = std::chrono::steady_clock::now();
    s->aufhoeren();
    const double dauer = std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn).count();
    EXPECT_LT(dauer, 6.0)
        << "the end waits for a session manager that links nothing no longer than its bound";
    std::cout << "Ende ohne Sitzungsverwalter nach " << dauer << " s\n";
    // The program's event loop goes on until it returns: the clock's ticks
    // that came due meanwhile build nothing again.
    const std::size_t ende = log.size();
    QEventLoop schleife;
    QTimer::singleShot(2500, &schleife, &QEventLoop::quit);
    schleife.exec();
    EXPECT_TRUE(s->wegIds().empty());
    for (std::size_t i = ende; i < log.size(); ++i)
        EXPECT_EQ(log[i].find("Abgriff gestartet"), std::string::npos) << log[i];
    s.reset();
    ::kill(wireplumber, SIGCONT);
    EXPECT_TRUE(warte([&] { return alleAufPegel(senke, anzahl, amplitude); }, 30))
        << "every program back at its own level once the session manager goes on";
}
