// Scenarios of the real program on the headless PipeWire of the test fixture
// (sinks "test_lautsprecher", the default, and "blackhole_2ch"): real players
// (pw-cat, paplay) play a 1 kHz tone, the program is started with a settings
// file and driven by "kalvero://" commands the way a user's launcher or key
// would, and what the devices play is recorded at their monitors over
// seconds. Each scenario starts and ends its own program.
#include "main/steuerung/ProcArbeitsplatz.h"

#include "tests/hilfe/PipeWireGraph.h"
#include "tests/hilfe/PipeWireTestHilfe.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;
using testhilfe::fensterPegel;
using testhilfe::lage;
using testhilfe::metadaten;
using testhilfe::mitschnitt;
using testhilfe::pegelAn;
using testhilfe::schreibeTon;
using testhilfe::tmp;
using testhilfe::warte;
using testhilfe::zielBeginntMit;

namespace {

const std::string lautsprecher = "test_lautsprecher";
const std::string blackhole = "blackhole_2ch";
constexpr std::size_t zehntel = 4800; // frames of a 100 ms window

// A player process; pw-cat (or a copy of it under another name) plays
// through PipeWire, paplay through its Pulse server.
class Spieler {
public:
    Spieler(const QString& programm, const QString& datei) : programm_(programm), datei_(datei) { starte(); }
    ~Spieler() {
        p_.kill();
        p_.waitForFinished(5000);
    }
    // Starts it again, as a program that reconnects after the server restarted.
    void starte() {
        p_.kill();
        p_.waitForFinished(5000);
        if (programm_ == "paplay")
            p_.start("paplay", {datei_});
        else
            p_.start(programm_, {"--playback", datei_});
        p_.waitForStarted();
    }
    qint64 pid() const { return p_.processId(); }
    bool laeuft() const { return p_.state() == QProcess::Running; }
    // The program id the controller gives it.
    std::string id() const {
        auto l = ProcArbeitsplatz().fuerPid(static_cast<std::int32_t>(pid()));
        return l ? l->id : std::string();
    }
    testhilfe::Lage lage() const { return testhilfe::lage(pid()); }
    bool auf(const std::string& senke) const {
        auto l = lage();
        return std::find(l.ziele.begin(), l.ziele.end(), senke) != l.ziele.end();
    }
    bool ueberWeg() const { return zielBeginntMit(lage(), "Pelinklang "); }

private:
    QString programm_, datei_;
    QProcess p_;
};

std::string lies(const QString& pfad) {
    std::ifstream f(pfad.toStdString(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

QString protokollDatei() {
    return qEnvironmentVariable("XDG_STATE_HOME") + "/Kalvero/ereignisse.log";
}

// The program, started with a settings file, on the session bus of the
// fixture, so that later starts forward their URL to it.
class Kalvero {
public:
    explicit Kalvero(const json& einstellungen) {
        datei_ = tmp("szenario-einstellungen.json");
        std::ofstream(datei_.toStdString()) << einstellungen.dump();
        QFile::remove(protokollDatei());
        umgebung_ = QProcessEnvironment::systemEnvironment();
        umgebung_.insert("PELINKLANG_DATEI", datei_);
        const QString bus = QString::fromStdString(
            lies(QFileInfo(qEnvironmentVariable("KALVERO_PW_UMGEBUNG")).absolutePath() + "/dbus"));
        umgebung_.insert("DBUS_SESSION_BUS_ADDRESS", bus.trimmed());
        p_.setProcessEnvironment(umgebung_);
        p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p_.start(qEnvironmentVariable("KALVERO_PROGRAMM"), {});
        p_.waitForStarted();
    }
    ~Kalvero() {
        if (p_.state() != QProcess::NotRunning) {
            p_.terminate();
            if (!p_.waitForFinished(30000)) p_.kill();
            p_.waitForFinished(5000);
        }
    }
    // A "kalvero://" command through a second start, as the desktop would
    // hand it over; true once that start has forwarded it and ended.
    bool befehl(const QString& url) {
        QProcess zweiter;
        zweiter.setProcessEnvironment(umgebung_);
        zweiter.start(qEnvironmentVariable("KALVERO_PROGRAMM"), {url});
        return zweiter.waitForFinished(30000) && zweiter.exitCode() == 0;
    }
    bool beenden() {
        p_.terminate();
        return p_.waitForFinished(30000) && p_.exitStatus() == QProcess::NormalExit && p_.exitCode() == 0;
    }
    void toeten() {
        p_.kill();
        p_.waitForFinished(10000);
    }
    bool laeuft() const { return p_.state() == QProcess::Running; }
    std::string protokoll() const { return lies(protokollDatei()); }
    int zaehle(const std::string& text) const {
        const auto p = protokoll();
        int n = 0;
        for (auto i = p.find(text); i != std::string::npos; i = p.find(text, i + 1))
            ++n;
        return n;
    }

private:
    QString datei_;
    QProcessEnvironment umgebung_;
    QProcess p_;
};

json einstellungen(const json& programme, const json& profile = json::array(),
                   const json& gruppen = json::array()) {
    return {{"schema", 1}, {"programme", programme}, {"profile", profile}, {"gruppen", gruppen}};
}

json profil(const char* uuid, const char* name, const json& programme) {
    return {{"id", uuid}, {"name", name}, {"programme", programme}};
}

// No program stream keeps a target key of ours, and no node of ours is left.
bool nichtsZurueck(const std::vector<const Spieler*>& spieler) {
    for (auto* s : spieler) {
        auto l = s->lage();
        if (!l.wegKnoten.empty() || !l.strom) return false;
        auto m = metadaten(*l.strom);
        if (m.count("target.object") || m.count("kalvero.weg")) return false;
    }
    return true;
}

double hoechstes(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}
double kleinstes(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}
// Levels per window in 1/1000 of the dry tone, for a failure's message.
std::string reihe(const std::vector<double>& v, double bezug) {
    std::string t;
    for (double x : v)
        t += std::to_string(std::lround(1000 * x / bezug)) + " ";
    return t;
}

class Szenario : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ton = tmp("szenario-ton.wav");
        schreibeTon(ton, 300, 1000, 0.4);
    }
    static inline QString ton;
    // RMS of the dry tone on a device: 0.4 peak sine.
    static constexpr double direkt = 0.4 / 1.41421356;
};

} // namespace

// Only a device chosen: the program plays there, unprocessed, for good; it
// never flips back to the default output, and no warning appears.
TEST_F(Szenario, NurGeraetGewaehltBleibtAufDemGeraet) {
    Spieler cat("pw-cat", ton);
    ASSERT_TRUE(warte([&] { return cat.auf(lautsprecher); }));
    const std::string id = cat.id();
    ASSERT_FALSE(id.empty());

    Kalvero k(einstellungen({{id, {{"ausgabeUID", blackhole}}}}));
    ASSERT_TRUE(warte([&] { return cat.auf(blackhole); })) << k.protokoll();
    const auto m = mitschnitt({blackhole, lautsprecher}, 6);
    ASSERT_EQ(m.size(), 2u);
    const auto dort = fensterPegel(m.at(blackhole), zehntel),
               hier = fensterPegel(m.at(lautsprecher), zehntel);
    ASSERT_GE(dort.size(), 55u);
    // From the second tenth on: the recording's own start fades in. pw-cat
    // reads its file in its real-time thread; on a loaded machine it now and
    // then misses one cycle (2,048 frames, a quarter of the window's level
    // gone). A flip to the default output would leave far more missing, and
    // sound there.
    const std::vector<double> ab2(dort.begin() + 2, dort.end());
    EXPECT_GT(kleinstes(ab2), 0.7 * direkt)
        << "every tenth of a second on the chosen device: " << reihe(dort, direkt);
    EXPECT_LE(std::count_if(ab2.begin(), ab2.end(), [](double x) { return x < 0.9 * direkt; }), 1)
        << reihe(dort, direkt);
    EXPECT_LT(hoechstes(dort), 1.1 * direkt) << "unprocessed";
    EXPECT_LT(hoechstes(hier), 0.01) << "never on the default output";
    EXPECT_TRUE(cat.lage().wegKnoten.empty()) << "no route node needed";

    EXPECT_EQ(k.zaehle("Umgeleitet: " + id + " → BlackHole 2ch"), 1) << k.protokoll();
    EXPECT_EQ(k.zaehle("Abgriff"), 0) << k.protokoll();
    EXPECT_EQ(k.zaehle("Es kommt nur Stille an"), 0) << k.protokoll();

    ASSERT_TRUE(k.beenden());
    EXPECT_TRUE(warte([&] { return cat.auf(lautsprecher) && nichtsZurueck({&cat}); }));
}

// Volume and mute by command, turbo, equalizer and a device group by profile,
// each heard on the device; a second program stays untouched meanwhile.
TEST_F(Szenario, LautstaerkeStummTurboEqUndGruppe) {
    Spieler cat("pw-cat", ton), pa("paplay", ton);
    ASSERT_TRUE(warte([&] { return cat.auf(lautsprecher) && pa.auf(lautsprecher); }));
    const std::string id = cat.id(), anderer = pa.id();
    ASSERT_FALSE(id.empty());
    ASSERT_NE(id, anderer);

    const char* gruppe = "6F1C2A30-0000-4000-8000-000000000001";
    const json profile =
        json::array({profil("6F1C2A30-0000-4000-8000-000000000002", "Turbo",
                            {{id, {{"verstaerkung", 2}}}, {anderer, {{"ausgabeUID", blackhole}}}}),
                     profil("6F1C2A30-0000-4000-8000-000000000003", "Leise Mitte",
                            {{id, {{"eqAn", true}, {"eq", {0, 0, 0, 0, 0, -12, 0, 0, 0, 0}}}},
                             {anderer, {{"ausgabeUID", blackhole}}}}),
                     profil("6F1C2A30-0000-4000-8000-000000000004", "Beide",
                            {{id, {{"ausgabeUID", std::string("gruppe:") + gruppe}}}})});
    const json gruppen =
        json::array({{{"id", gruppe}, {"name", "Beide"}, {"uids", {lautsprecher, blackhole}}}});
    Kalvero k(einstellungen({{anderer, {{"ausgabeUID", blackhole}}}}, profile, gruppen));
    ASSERT_TRUE(warte([&] { return pa.auf(blackhole); })) << k.protokoll();

    auto pegel = [&](const std::string& senke) {
        auto m = mitschnitt({senke}, 2);
        auto f = fensterPegel(m[senke], zehntel);
        // The last second: the change has settled.
        return f.size() < 20 ? -1.0 : *std::max_element(f.begin() + 10, f.end());
    };

    ASSERT_TRUE(k.befehl(QString::fromStdString("kalvero://programm?id=" + id + "&lautstaerke=0.5")));
    ASSERT_TRUE(warte([&] { return cat.ueberWeg(); })) << k.protokoll();
    const double halb = pegel(lautsprecher);
    EXPECT_GT(halb, 0.02);
    EXPECT_LT(halb, 0.7 * direkt);
    EXPECT_NEAR(pegel(blackhole), direkt, 0.1 * direkt) << "the other program plays on, untouched";

    ASSERT_TRUE(k.befehl(QString::fromStdString("kalvero://programm?id=" + id + "&stumm=1")));
    EXPECT_TRUE(warte([&] { return pegel(lautsprecher) < 0.001; }, 10)) << "muted";
    ASSERT_TRUE(k.befehl(QString::fromStdString("kalvero://programm?id=" + id + "&stumm=0")));
    EXPECT_TRUE(warte([&] { return pegel(lautsprecher) > 0.02; }, 10)) << "heard again";

    ASSERT_TRUE(k.befehl("kalvero://profil?name=Turbo"));
    EXPECT_TRUE(warte([&] { return pegel(lautsprecher) > 1.3 * direkt; }, 10)) << "turbo is louder than dry";

    ASSERT_TRUE(k.befehl("kalvero://profil?name=Leise%20Mitte"));
    EXPECT_TRUE(warte([&] { return pegel(lautsprecher) < 0.5 * direkt; }, 10)) << "-12 dB at 1 kHz";

    ASSERT_TRUE(k.befehl("kalvero://profil?name=Beide"));
    EXPECT_TRUE(warte([&] { return pa.auf(lautsprecher); }, 10)) << "the profile gave the other program back";
    // pw-cat's route plays into both devices; on BlackHole it is alone, at its dry level.
    EXPECT_TRUE(warte(
        [&] {
            auto l = cat.lage();
            auto hat = [&](const std::string& ende) {
                return std::any_of(l.wegKnoten.begin(), l.wegKnoten.end(), [&](const std::string& n) {
                    return n.size() > ende.size() &&
                           n.compare(n.size() - ende.size(), ende.size(), ende) == 0;
                });
            };
            return cat.ueberWeg() && hat("> " + lautsprecher) && hat("> " + blackhole) &&
                   std::abs(pegelAn(blackhole) - direkt) < 0.1 * direkt;
        },
        15))
        << "the group plays on both devices";
    EXPECT_EQ(k.zaehle("Es kommt nur Stille an"), 0) << k.protokoll();

    ASSERT_TRUE(k.beenden());
    EXPECT_TRUE(warte([&] { return nichtsZurueck({&cat, &pa}); }));
}

// The device a program plays on goes away: the program plays on the default
// output; the device comes back: the program goes back to it.
TEST_F(Szenario, GeraetDesProgrammsVerschwindet) {
    auto lade = [] {
        QProcess p;
        p.start("pactl", {"load-module", "module-null-sink", "sink_name=szenario_usb",
                          "sink_properties=device.description=Szenario-USB"});
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    auto entlade = [](const QString& modul) {
        QProcess p;
        p.start("pactl", {"unload-module", modul});
        p.waitForFinished(20000);
    };
    QString modul = lade();
    ASSERT_FALSE(modul.isEmpty());
    Spieler cat("pw-cat", ton);
    ASSERT_TRUE(warte([&] { return cat.auf(lautsprecher); }));
    const std::string id = cat.id();
    Kalvero k(einstellungen({{id, {{"lautstaerke", 0.5}, {"ausgabeUID", "szenario_usb"}}}}));
    ASSERT_TRUE(warte([&] { return cat.ueberWeg() && pegelAn("szenario_usb") > 0.02; })) << k.protokoll();

    entlade(modul);
    EXPECT_TRUE(warte([&] {
        auto m = mitschnitt({lautsprecher}, 1.5);
        auto f = fensterPegel(m[lautsprecher], zehntel);
        return f.size() > 10 && kleinstes({f.begin() + 5, f.end()}) > 0.02;
    })) << "plays on the default output\n"
        << k.protokoll();
    EXPECT_TRUE(k.laeuft());

    modul = lade();
    ASSERT_FALSE(modul.isEmpty());
    EXPECT_TRUE(warte([&] { return cat.ueberWeg() && pegelAn("szenario_usb") > 0.02; })) << k.protokoll();
    EXPECT_LT(pegelAn(lautsprecher), 0.01);
    ASSERT_TRUE(k.beenden());
    entlade(modul);
}

// The only card goes while a program is routed at half volume (the server is
// left with its "Dummy Output" or nothing): its route is not started over and
// over for seconds on end; the card comes back and the program is heard on
// it again, at its setting, after one new route.
TEST_F(Szenario, OhneJedeKarteBleibtDerWegRuhig) {
    testhilfe::EigenesPipeWire pw({"+eingebaut"}, "pw-szenario-ohne-karte");
    ASSERT_TRUE(pw.laeuft()) << pw.fehler().toStdString();
    const std::string eingebaut = "alsa_output.pci-0000_00_1f.3.analog-stereo";
    Spieler cat("pw-cat", ton);
    ASSERT_TRUE(warte([&] { return cat.auf(eingebaut); }));
    const std::string id = cat.id();
    ASSERT_FALSE(id.empty());
    Kalvero k(einstellungen({{id, {{"lautstaerke", 0.5}}}}));

    // Per 100 ms window from the third on (a recording fades in): never above
    // the setting, and at it in three windows of four at least (a loaded
    // machine drops a cycle of the route now and then).
    double soll = 0;
    auto gesetzt = [&](const std::vector<double>& f) {
        if (f.size() < 10) return false;
        std::size_t da = 0;
        for (std::size_t i = 2; i < f.size(); ++i) {
            if (f[i] > 1.15 * soll) return false;
            da += f[i] > 0.85 * soll;
        }
        return da * 4 >= (f.size() - 2) * 3;
    };
    ASSERT_TRUE(warte(
        [&] {
            if (!cat.ueberWeg()) return false;
            auto f = fensterPegel(mitschnitt({eingebaut}, 1.5)[eingebaut], zehntel);
            if (f.size() < 10) return false;
            std::vector<double> mitte(f.begin() + 3, f.end());
            std::nth_element(mitte.begin(), mitte.begin() + mitte.size() / 2, mitte.end());
            soll = mitte[mitte.size() / 2];
            return soll > 0.2 * direkt && soll < 0.7 * direkt && gesetzt(f);
        },
        20))
        << k.protokoll();

    const int vorAbziehen = k.zaehle("Abgriff gestartet");
    ASSERT_TRUE(pw.abziehen("eingebaut")) << pw.fehler().toStdString();
    // Seconds without a card: at most the one move to what is left.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const int ohneKarte = k.zaehle("Abgriff gestartet") - vorAbziehen;
    EXPECT_LE(ohneKarte, 1) << "routes started over in 5 s without a card\n" << k.protokoll();
    ASSERT_TRUE(k.laeuft());

    const int vorAnstecken = k.zaehle("Abgriff gestartet");
    ASSERT_TRUE(pw.anstecken("eingebaut")) << pw.fehler().toStdString();
    // What was seen last, for a failure: where the stream went, its target
    // key and the default output, and the level per window against the setting.
    std::string zuletzt;
    EXPECT_TRUE(warte(
        [&] {
            const auto l = cat.lage();
            const auto f = fensterPegel(mitschnitt({eingebaut}, 1.5)[eingebaut], zehntel);
            zuletzt = "stream links into:";
            for (const auto& z : l.ziele)
                zuletzt += " " + z;
            if (l.strom) zuletzt += "; target.object " + metadaten(*l.strom)["target.object"];
            zuletzt += "; default " + metadaten(0)["default.audio.sink"] + "; level/setting:";
            for (double x : f)
                zuletzt += " " + std::to_string(int(std::lround(100 * x / soll))) + "%";
            return zielBeginntMit(l, "Pelinklang ") && gesetzt(f);
        },
        20))
        << "heard on the card again at its setting\n"
        << zuletzt << "\n"
        << k.protokoll();
    // Settled: for seconds on end at its setting, with no further route.
    EXPECT_TRUE(gesetzt(fensterPegel(mitschnitt({eingebaut}, 3)[eingebaut], zehntel)));
    EXPECT_LE(k.zaehle("Abgriff gestartet") - vorAnstecken, 1) << k.protokoll();
    ASSERT_TRUE(k.beenden());
}

// The graph's rate changes under a routed program: nothing of the tone is
// heard louder than its setting, not even for a moment.
TEST_F(Szenario, AbtastrateWechseltOhneUnbearbeitetenTon) {
    Spieler cat("pw-cat", ton);
    ASSERT_TRUE(warte([&] { return cat.auf(lautsprecher); }));
    Kalvero k(einstellungen({{cat.id(), {{"lautstaerke", 0.5}}}}));
    ASSERT_TRUE(warte([&] { return cat.ueberWeg(); })) << k.protokoll();
    auto vorher = fensterPegel(mitschnitt({lautsprecher}, 2)[lautsprecher], 480);
    ASSERT_GT(vorher.size(), 100u);
    const double gesetzt = hoechstes({vorher.begin() + 50, vorher.end()});
    ASSERT_LT(gesetzt, 0.7 * direkt);

    auto rate = [](const char* r) {
        QProcess p;
        p.start("pw-metadata", {"-n", "settings", "0", "clock.force-rate", r});
        p.waitForFinished(10000);
    };
    // Recorded in 10 ms windows while the rate goes to 44.1 kHz and back.
    QTimer::singleShot(1000, [&] { rate("44100"); });
    QTimer::singleShot(3500, [&] { rate("0"); });
    const auto m = mitschnitt({lautsprecher}, 6);
    rate("0");
    const auto f = fensterPegel(m.at(lautsprecher), 480);
    ASSERT_GT(f.size(), 500u);
    EXPECT_LT(hoechstes(f), 1.2 * gesetzt) << "no burst past the set volume";
    EXPECT_TRUE(cat.ueberWeg());
    EXPECT_EQ(k.zaehle("Abgriff gestartet"), 3) << "a route for each rate, each handed over to the next\n"
                                                << k.protokoll();
    ASSERT_TRUE(k.beenden());
}

// The program is killed: its target keys stay behind; a new start sweeps
// them, and the players play on their own devices again.
TEST_F(Szenario, NachSigkillRaeumtDerNeueStartAuf) {
    Spieler cat("pw-cat", ton), pa("paplay", ton);
    ASSERT_TRUE(warte([&] { return cat.auf(lautsprecher) && pa.auf(lautsprecher); }));
    const std::string id = cat.id(), anderer = pa.id();
    const json programme = {{id, {{"lautstaerke", 0.5}}}, {anderer, {{"ausgabeUID", blackhole}}}};
    {
        Kalvero k(einstellungen(programme));
        ASSERT_TRUE(warte([&] { return cat.ueberWeg() && pa.auf(blackhole); })) << k.protokoll();
        k.toeten();
    }
    EXPECT_TRUE(warte([&] { return cat.auf(lautsprecher); })) << "WirePlumber falls back to the default";
    EXPECT_FALSE(nichtsZurueck({&cat, &pa})) << "the killed program's keys are still there";

    Kalvero neu(einstellungen(json::object()));
    EXPECT_TRUE(warte(
        [&] {
            return nichtsZurueck({&cat, &pa});
        },
        10))
        << "swept at start\n"
        << neu.protokoll();
    EXPECT_TRUE(warte([&] { return cat.auf(lautsprecher) && pa.auf(lautsprecher); }));
    ASSERT_TRUE(neu.beenden());
}

// The level of one frequency in each window of `frames` frames of
// interleaved stereo (left channel), as the RMS of a sine of that level: two
// players with tones of their own are told apart on one device. The windows
// hold whole periods of the tones used here.
std::vector<double> tonPegel(const std::vector<float>& stereo, double frequenz, std::size_t frames) {
    std::vector<double> pegel;
    const double w = 2 * std::cos(2 * 3.14159265358979323846 * frequenz / 48000);
    for (std::size_t a = 0; a + 2 * frames <= stereo.size(); a += 2 * frames) {
        double s1 = 0, s2 = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            const double s0 = stereo[a + 2 * i] + w * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double betrag = std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - w * s1 * s2));
        pegel.push_back(betrag * std::sqrt(2.0) / double(frames));
    }
    return pegel;
}

// WirePlumber and then PipeWire restart as in a crash while two players are
// routed on a desktop-shaped PipeWire of the test's own: pw-cat (1 kHz) at
// half volume on the built-in speakers, paplay (440 Hz) with only the HDMI
// output chosen. Each time, within seconds, each player is heard on its own
// device at its setting and not on the other, for seconds on end; none of
// the program's nodes from before is left (a sink of ours that the old
// WirePlumber had in hand would keep the new one from linking anything); the
// break of PipeWire is shown while it lasts and cleared after.
TEST_F(Szenario, NeustartVonWirePlumberUndPipeWire) {
    testhilfe::EigenesPipeWire pw({"+eingebaut", "+hdmi"}, "pw-szenario-neustart");
    ASSERT_TRUE(pw.laeuft()) << pw.fehler().toStdString();
    const std::string eingebaut = "alsa_output.pci-0000_00_1f.3.analog-stereo";
    const std::string hdmi = "alsa_output.pci-0000_01_00.1.hdmi-stereo";
    const QString tief = tmp("szenario-tief.wav");
    schreibeTon(tief, 300, 440, 0.4);

    auto cat = std::make_unique<Spieler>("pw-cat", ton);
    auto pa = std::make_unique<Spieler>("paplay", tief);
    ASSERT_TRUE(warte([&] { return cat->auf(eingebaut) && pa->auf(eingebaut); }));
    const std::string id = cat->id(), anderer = pa->id();
    ASSERT_FALSE(id.empty());
    ASSERT_NE(id, anderer);
    Kalvero k(einstellungen({{id, {{"lautstaerke", 0.5}}}, {anderer, {{"ausgabeUID", hdmi}}}}));

    // Per 100 ms window: pw-cat on the speakers and on HDMI, paplay on HDMI and on the speakers.
    struct Gehoert {
        std::vector<double> cat, catAufHdmi, pa, paAufLautsprechern;
    };
    auto hoere = [&](double sekunden) {
        auto m = mitschnitt({eingebaut, hdmi}, sekunden);
        return Gehoert{tonPegel(m[eingebaut], 1000, zehntel), tonPegel(m[hdmi], 1000, zehntel),
                       tonPegel(m[hdmi], 440, zehntel), tonPegel(m[eingebaut], 440, zehntel)};
    };
    // From the `ab`-th window on (a recording fades in): neither player ever
    // on the other's device nor above its setting, and each at its setting in
    // three windows of four at least (a fully loaded machine drops cycles of
    // the route now and then; the share is printed).
    double soll = 0, luecken = 0;
    auto richtig = [&](const Gehoert& g, std::size_t ab) {
        // The two recordings may differ by a window at their ends.
        const std::size_t n =
            std::min({g.cat.size(), g.catAufHdmi.size(), g.pa.size(), g.paAufLautsprechern.size()});
        if (n <= ab) return false;
        std::size_t gesetzt = 0;
        for (std::size_t i = ab; i < n; ++i) {
            // On the wrong device a player would be heard at its level; a gap
            // in the other player's tone leaks a few thousandths into its band.
            if (g.cat[i] > 1.1 * soll || g.catAufHdmi[i] > 0.05 * direkt || g.pa[i] > 1.1 * direkt ||
                g.paAufLautsprechern[i] > 0.05 * direkt)
                return false;
            gesetzt += g.cat[i] > 0.9 * soll && g.pa[i] > 0.9 * direkt;
        }
        luecken = double(n - ab - gesetzt) / double(n - ab);
        return gesetzt * 4 >= (n - ab) * 3;
    };
    auto beschreibe = [](const Gehoert& g) {
        std::ostringstream t;
        auto reihe = [&](const char* name, const std::vector<double>& v) {
            t << name << ":";
            for (double x : v)
                t << " " << std::lround(1000 * x);
            t << "\n";
        };
        reihe("pw-cat auf den Lautsprechern", g.cat);
        reihe("pw-cat auf HDMI", g.catAufHdmi);
        reihe("paplay auf HDMI", g.pa);
        reihe("paplay auf den Lautsprechern", g.paAufLautsprechern);
        return t.str();
    };

    // The level that half volume gives, taken once both are routed and settled.
    ASSERT_TRUE(warte([&] { return cat->ueberWeg() && pa->auf(hdmi); }, 20)) << k.protokoll();
    ASSERT_TRUE(warte(
        [&] {
            const auto g = hoere(1.5);
            if (g.cat.size() < 10) return false;
            std::vector<double> mitte(g.cat.begin() + 3, g.cat.end());
            std::nth_element(mitte.begin(), mitte.begin() + mitte.size() / 2, mitte.end());
            soll = mitte[mitte.size() / 2];
            return soll > 0.2 * direkt && soll < 0.7 * direkt && richtig(g, 3);
        },
        20))
        << k.protokoll();

    // The program's nodes and the links at them now, by serial (one server never reuses one).
    auto eigeneSerien = [] {
        const auto g = testhilfe::graph();
        std::set<int> knoten;
        std::set<std::string> serien;
        for (const auto& o : g)
            if (o.value("type", "") == "PipeWire:Interface:Node" &&
                testhilfe::prop(o, "node.name").rfind("Pelinklang ", 0) == 0) {
                knoten.insert(o.value("id", -1));
                serien.insert(testhilfe::prop(o, "object.serial"));
            }
        for (const auto& o : g)
            if (o.value("type", "") == "PipeWire:Interface:Link" && o.contains("info") &&
                (knoten.count(o["info"].value("output-node-id", -1)) ||
                 knoten.count(o["info"].value("input-node-id", -1))))
                serien.insert(testhilfe::prop(o, "object.serial"));
        return serien;
    };
    struct Fall {
        QString dienst;
        int abbrueche; // breaks of the connection to PipeWire, counted from the start
    };
    for (const Fall& f : {Fall{"wireplumber", 0}, Fall{"pipewire", 1}}) {
        SCOPED_TRACE(f.dienst.toStdString());
        const auto vorher = eigeneSerien();
        ASSERT_FALSE(vorher.empty());
        const auto beginn = std::chrono::steady_clock::now();
        auto sekunden = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn).count();
        };
        ASSERT_TRUE(pw.neustart(f.dienst)) << pw.fehler().toStdString();
        const double dienstZurueck = sekunden();
        // After PipeWire the players lost their server; after WirePlumber their
        // streams are never linked again (WirePlumber 0.4.13 waits forever for
        // ports that its predecessor had set up already, for every program).
        // Either way they start anew, as the user would restart them.
        cat->starte();
        pa->starte();
        Gehoert zuletzt;
        const bool zurueck = warte(
            [&] {
                zuletzt = hoere(0.6);
                return richtig(zuletzt, 2);
            },
            20);
        const double tonZurueck = sekunden();
        EXPECT_TRUE(zurueck) << "each player back on its device within seconds\n"
                             << beschreibe(zuletzt) << k.protokoll();
        std::cout << f.dienst.toStdString() << " neu gestartet: Dienst zurück nach " << dienstZurueck
                  << " s, beide Spieler richtig zu hören nach " << tonZurueck << " s\n";

        // Settled: for seconds on end, each on its own device only.
        const auto g = hoere(4);
        EXPECT_GE(g.cat.size(), 38u);
        EXPECT_TRUE(richtig(g, 2)) << beschreibe(g) << k.protokoll();
        std::cout << "  danach 4 s: " << std::lround(100 * luecken)
                  << " % der Zehntel unter der Einstellung\n";

        // Nothing of the program from before the restart is left: its route
        // for pw-cat is one sink and one output stream, new ones; paplay is
        // only sent to HDMI.
        const auto nachher = eigeneSerien();
        for (const auto& s : vorher)
            EXPECT_FALSE(f.dienst == "wireplumber" && nachher.count(s)) << "left behind: serial " << s;
        EXPECT_EQ(cat->lage().wegKnoten.size(), 2u);
        EXPECT_TRUE(cat->ueberWeg());
        const auto l = pa->lage();
        ASSERT_TRUE(l.strom);
        EXPECT_EQ(metadaten(*l.strom)["target.object"], hdmi);

        // The break was shown while it lasted (log and panel go together) and is over.
        EXPECT_EQ(k.zaehle("Verbindung zu PipeWire verloren"), f.abbrueche) << k.protokoll();
        EXPECT_EQ(k.zaehle("Wieder mit PipeWire verbunden"), f.abbrueche) << k.protokoll();
        EXPECT_TRUE(k.laeuft());
    }

    ASSERT_TRUE(k.beenden());
    EXPECT_TRUE(warte([&] { return nichtsZurueck({cat.get(), pa.get()}); })) << "nothing left behind";
    EXPECT_TRUE(warte([&] { return cat->auf(eingebaut) && pa->auf(eingebaut); }));
}

// The session manager and the server restart as in a crash, again and again,
// while three routed players play (pw-cat at 1 kHz and a copy of it at
// 620 Hz at half volume, paplay at 440 Hz at a third): the program never
// crashes, after each restart its players (started anew, as WirePlumber
// 0.4.13 never links an old stream again) are heard at their setting on the
// speakers within seconds, and after the last one for certain. KALVERO_NEUSTARTS sets how many (every third
// is PipeWire's).
TEST_F(Szenario, VieleNeustartsOhneAbsturz) {
    testhilfe::EigenesPipeWire pw({"+eingebaut"}, "pw-szenario-viele-neustarts");
    ASSERT_TRUE(pw.laeuft()) << pw.fehler().toStdString();
    const std::string eingebaut = "alsa_output.pci-0000_00_1f.3.analog-stereo";
    const QString tief = tmp("szenario-neustarts-tief.wav"), mitte = tmp("szenario-neustarts-mitte.wav");
    schreibeTon(tief, 300, 440, 0.4);
    schreibeTon(mitte, 300, 620, 0.4);
    const QString kopie = tmp("zweitcat");
    QFile::remove(kopie);
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable("pw-cat"), kopie));
    QFile::setPermissions(kopie, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    struct Teil {
        std::unique_ptr<Spieler> s;
        double frequenz, lautstaerke;
    };
    std::vector<Teil> spieler;
    spieler.push_back({std::make_unique<Spieler>("pw-cat", ton), 1000, 0.5});
    spieler.push_back({std::make_unique<Spieler>(kopie, mitte), 620, 0.5});
    spieler.push_back({std::make_unique<Spieler>("paplay", tief), 440, 1.0 / 3});
    json programme = json::object();
    for (auto& t : spieler) {
        ASSERT_TRUE(warte([&] { return t.s->auf(eingebaut); }));
        programme[t.s->id()] = {{"lautstaerke", t.lautstaerke}};
    }
    ASSERT_EQ(programme.size(), 3u);
    Kalvero k(einstellungen(programme));

    // Each player's median level over a short recording, per frequency.
    auto pegel = [&] {
        const auto m = mitschnitt({eingebaut}, 0.8);
        std::vector<double> p;
        for (auto& t : spieler) {
            auto v =
                m.count(eingebaut) ? tonPegel(m.at(eingebaut), t.frequenz, zehntel) : std::vector<double>{};
            if (v.size() < 4) return std::vector<double>{};
            v.erase(v.begin(), v.begin() + 2);
            std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
            p.push_back(v[v.size() / 2]);
        }
        return p;
    };
    // The level each setting gives, once all three are routed and settled.
    std::vector<double> soll;
    ASSERT_TRUE(warte(
        [&] {
            if (!std::all_of(spieler.begin(), spieler.end(), [](auto& t) { return t.s->ueberWeg(); }))
                return false;
            soll = pegel();
            return soll.size() == 3 && soll[0] < 0.7 * direkt && soll[2] < soll[0] * 0.9 &&
                   soll[2] > 0.05 * direkt;
        },
        30))
        << k.protokoll();
    auto richtig = [&](const std::vector<double>& p) {
        if (p.size() != soll.size()) return false;
        for (std::size_t i = 0; i < p.size(); ++i)
            if (p[i] < 0.85 * soll[i] || p[i] > 1.15 * soll[i]) return false;
        return true;
    };

    const int anzahl = qEnvironmentVariableIsSet("KALVERO_NEUSTARTS")
                           ? qEnvironmentVariableIntValue("KALVERO_NEUSTARTS")
                           : 30;
    // Never a crash. Each restart's way back is measured and printed: on a
    // loaded machine WirePlumber 0.4.13 now and then takes longer than 20 s
    // to link the restarted players again (2 of 30 in a full parallel test
    // run); after the last restart every player must be back at its setting.
    double laengste = 0;
    int spaet = 0;
    std::vector<double> zuletzt;
    for (int i = 0; i < anzahl; ++i) {
        const QString dienst = i % 3 == 2 ? "pipewire" : "wireplumber";
        SCOPED_TRACE("restart " + std::to_string(i) + " of " + dienst.toStdString());
        ASSERT_TRUE(pw.neustart(dienst)) << pw.fehler().toStdString();
        const auto beginn = std::chrono::steady_clock::now();
        for (auto& t : spieler)
            t.s->starte();
        const bool zurueck = warte(
            [&] {
                zuletzt = pegel();
                return richtig(zuletzt);
            },
            20);
        ASSERT_TRUE(k.laeuft()) << "the program ended\n" << k.protokoll();
        if (!zurueck) {
            ++spaet;
            std::cout << "Neustart " << i << " (" << dienst.toStdString() << "): nach 20 s "
                      << reihe(zuletzt, 1) << "gegen " << reihe(soll, 1) << "\n";
        }
        laengste = std::max(laengste,
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn).count());
    }
    std::cout << anzahl << " Neustarts, " << anzahl - spaet
              << " mit allen Spielern an ihrer Einstellung nach "
              << "längstens " << laengste << " s\n";
    EXPECT_TRUE(warte(
        [&] {
            zuletzt = pegel();
            return richtig(zuletzt);
        },
        30))
        << "after the last restart: levels " << reihe(zuletzt, 1) << "against " << reihe(soll, 1) << "\n"
        << k.protokoll();
    EXPECT_TRUE(k.beenden()) << "a clean exit";
}
