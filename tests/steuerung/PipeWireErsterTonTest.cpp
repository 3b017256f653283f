// Programs with a stored setting on the headless PipeWire, from their first
// sample: real players (pw-cat, paplay) started again and again while both
// sinks' monitors are recorded, judged in 10 ms windows. A new program's
// streams wait for its route instead of playing unprocessed on the default
// output, a program with only a device goes straight there, and a second
// instance of a routed program joins its route without the first dropping out.
#include "main/steuerung/ProcArbeitsplatz.h"
#include "main/steuerung/QtZeitgeber.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/SoundWeg.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/audio/PipeWireAudioSystem.h"

#include "tests/hilfe/PipeWireGraph.h"
#include "tests/hilfe/PipeWireTestHilfe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <set>

using testhilfe::fensterPegel;
using testhilfe::liesWav;
using testhilfe::schreibeTon;
using testhilfe::tmp;
using testhilfe::warte;

namespace {

constexpr std::size_t fenster = 480; // 10 ms at 48 kHz

struct Aufbau {
    int argc = 1;
    char name[5] = "test";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    PipeWireAudioSystem audio;
    QtZeitgeber zeit;
    ProcArbeitsplatz platz;
    std::vector<std::string> log;
    std::unique_ptr<VozurOrude> s;

    explicit Aufbau(VozurOrude::Speicher sp) {
        audio.synchronisieren();
        VozurOrude::Umgebung u;
        u.audio = &audio;
        u.zeit = &zeit;
        u.arbeitsplatz = &platz;
        u.protokoll = [this](std::string_view t) { log.emplace_back(t); };
        u.ablage.laden = [sp] { return VozurOrude::Ablage::Geladen{sp, {}}; };
        u.ablage.sichern = [](const VozurOrude::Speicher&) {};
        s = std::make_unique<VozurOrude>(std::move(u));
        s->starten();
    }
    // What the controller did, for a failed run.
    void zeigeLog() const {
        for (const auto& z : log)
            std::cerr << "log: " << z << "\n";
    }
};

// The default sink and the fixture's other one.
std::pair<std::string, std::string> senken() {
    PipeWireAudioSystem audio;
    audio.synchronisieren();
    const std::string standard = audio.standardAusgang();
    return {standard, standard == "test_lautsprecher" ? "blackhole_2ch" : "test_lautsprecher"};
}

// Records the monitors of both sinks while `spiel` runs.
class Mitschnitt {
public:
    explicit Mitschnitt(const std::vector<std::string>& senken) : senken_(senken) {
        for (const auto& senke : senken) {
            dateien_.push_back(tmp(QString::fromStdString("erster-ton-" + senke + ".wav")));
            QFile::remove(dateien_.back());
            rec_.push_back(std::make_unique<QProcess>());
            rec_.back()->start("pw-record", {"--target", QString::fromStdString(senke), "-P",
                                             "{ stream.capture.sink = true }", "--format", "f32", "--rate",
                                             "48000", "--channels", "2", dateien_.back()});
        }
    }
    // True once every recorder has written a quarter second.
    bool laeuft() {
        return warte(
            [&] {
                return std::all_of(dateien_.begin(), dateien_.end(),
                                   [](const QString& d) { return QFileInfo(d).size() > 48000 * 8 / 4; });
            },
            10);
    }
    std::map<std::string, std::vector<float>> ende() {
        for (auto& r : rec_) {
            r->terminate();
            r->waitForFinished(10000);
        }
        std::map<std::string, std::vector<float>> e;
        for (std::size_t i = 0; i < senken_.size(); ++i)
            e[senken_[i]] = liesWav(dateien_[i]);
        return e;
    }

private:
    std::vector<std::string> senken_;
    std::vector<QString> dateien_;
    std::vector<std::unique_ptr<QProcess>> rec_;
};

// Plays the file with the player to its end.
bool spiele(const QString& spieler, const QString& datei, const QStringList& mehr = {}) {
    QProcess p;
    if (spieler == "pw-cat")
        p.start("pw-cat", QStringList{"--playback"} + mehr + QStringList{datei});
    else
        p.start(spieler, mehr + QStringList{datei});
    if (!p.waitForStarted()) return false;
    const bool fertig = warte([&] { return p.state() == QProcess::NotRunning; }, 15);
    if (!fertig) p.kill();
    p.waitForFinished(5000);
    return fertig && p.exitCode() == 0;
}

// Runs of windows above a floor: each start of a player is one. Gaps of up to
// 100 ms belong to the tone around them: a cycle the loaded machine ran late
// drops a few windows, and the players start 300 ms apart.
std::vector<std::pair<std::size_t, std::size_t>> ausbrueche(const std::vector<double>& pegel, double boden) {
    std::vector<std::pair<std::size_t, std::size_t>> r;
    for (std::size_t i = 0; i < pegel.size(); ++i) {
        if (pegel[i] <= boden) continue;
        if (!r.empty() && i - r.back().second <= 10) {
            r.back().second = i + 1;
            continue;
        }
        r.push_back({i, i + 1});
    }
    return r;
}

// The waiting room is there and the session manager has it in hand (it gives
// a sink monitor ports then), as it is a moment after the program starts.
bool warteraumBereit() {
    return warte(
        [] {
            const auto g = testhilfe::graph();
            std::set<std::string> raeume;
            for (const auto& o : g)
                if (o.value("type", "") == "PipeWire:Interface:Node" &&
                    testhilfe::prop(o, "node.name").rfind("Pelinklang Warteraum", 0) == 0)
                    raeume.insert(std::to_string(o.value("id", -1)));
            for (const auto& o : g)
                if (o.value("type", "") == "PipeWire:Interface:Port" &&
                    raeume.count(testhilfe::prop(o, "node.id")) &&
                    o["info"]["props"].value("port.monitor", false))
                    return true;
            return false;
        },
        20);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

} // namespace

// A program stored at 30 % with the equaliser on, started ten times each as
// pw-cat and as paplay: no 10 ms window louder than the processed level + 3 dB,
// every start heard, and nothing on the other sink.
TEST(PipeWireErsterTon, NeueProgrammeKlingenVomErstenTonAnWieEingestellt) {
    VozurOrude::Speicher sp;
    SEinstellung leise;
    leise.lautstaerke = 0.3f;
    leise.eqAn = true;
    leise.eq[5] = 6.0f;
    sp.programme["pw-cat"] = leise;
    // paplay is a link to pacat, the binary it runs as.
    sp.programme["pacat"] = leise;
    Aufbau a(sp);
    ASSERT_TRUE(warte([&] { return !a.s->geraete().standardAusgang().empty(); }, 5));
    const std::string senke = a.s->geraete().standardAusgang();
    const std::string andere = senke == "test_lautsprecher" ? "blackhole_2ch" : "test_lautsprecher";

    ASSERT_TRUE(warteraumBereit());
    const QString ton = tmp("erster-ton.wav");
    schreibeTon(ton, 0.8, 440.0, 0.4);
    Mitschnitt m({senke, andere});
    ASSERT_TRUE(m.laeuft());
    constexpr int starts = 10;
    for (int i = 0; i < starts; ++i) {
        for (const QString spieler : {"pw-cat", "paplay"}) {
            ASSERT_TRUE(spiele(spieler, ton)) << spieler.toStdString() << " start " << i;
            warte([] { return false; }, 0.3);
        }
    }
    warte([] { return false; }, 0.5);
    auto aufnahme = m.ende();
    const auto pegel = fensterPegel(aufnahme[senke], fenster);
    const auto daneben = fensterPegel(aufnahme[andere], fenster);
    ASSERT_GT(pegel.size(), 2000u) << "about 30 s recorded";

    const auto toene = ausbrueche(pegel, 0.003);
    EXPECT_EQ(toene.size(), std::size_t(2 * starts)) << "every start heard once, none cut in two";
    std::vector<double> innen;
    for (auto [von, bis] : toene)
        for (std::size_t i = von + 2; i + 2 < bis; ++i)
            innen.push_back(pegel[i]);
    const double eingestellt = median(innen);
    // The dry tone is 0.28 RMS; 30 % on the volume curve is far below it.
    EXPECT_GT(eingestellt, 0.005);
    EXPECT_LT(eingestellt, 0.28 * 0.3);
    const double grenze = eingestellt * std::pow(10.0, 3.0 / 20.0);
    int zuLaut = 0;
    for (std::size_t i = 0; i < pegel.size(); ++i)
        if (pegel[i] > grenze) {
            if (zuLaut < 5)
                ADD_FAILURE() << "window at " << double(i) * 0.01 << " s: " << pegel[i] << " > " << grenze;
            ++zuLaut;
        }
    EXPECT_EQ(zuLaut, 0);
    // Each tone is heard as long as it is: nothing of it was lost while it
    // waited (a lost wait would cost 100 ms or more on every start).
    std::size_t gehoert = 0;
    for (std::size_t i = 0; i < pegel.size(); ++i)
        gehoert += pegel[i] > 0.003;
    EXPECT_GE(gehoert, std::size_t(2 * starts * 75)) << "of " << 2 * starts * 80 << " windows of tone";
    EXPECT_LT(*std::max_element(daneben.begin(), daneben.end()), 1e-4) << "nothing on the other sink";
    if (HasFailure()) a.zeigeLog();
}

// A program whose only setting is the other sink: its new streams go there at
// once, never by way of the default output.
TEST(PipeWireErsterTon, NurGeraetGehtSofortAufsGeraet) {
    const auto [standard, andere] = senken();
    VozurOrude::Speicher sp;
    SEinstellung dort;
    dort.ausgabeUID = andere;
    sp.programme["pw-cat"] = dort;
    Aufbau a(sp);
    ASSERT_TRUE(warte([&] { return !a.s->geraete().standardAusgang().empty(); }, 5));

    const QString ton = tmp("erster-ton-geraet.wav");
    schreibeTon(ton, 0.6, 440.0, 0.4);
    Mitschnitt m({standard, andere});
    ASSERT_TRUE(m.laeuft());
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(spiele("pw-cat", ton));
        warte([] { return false; }, 0.3);
    }
    warte([] { return false; }, 0.5);
    auto aufnahme = m.ende();
    const auto hier = fensterPegel(aufnahme[standard], fenster);
    const auto dort2 = fensterPegel(aufnahme[andere], fenster);
    for (std::size_t i = 0; i < hier.size(); ++i)
        if (hier[i] > 1e-4)
            ADD_FAILURE() << "on the default output at " << double(i) * 0.01 << " s: " << hier[i];
    EXPECT_EQ(ausbrueche(dort2, 0.05).size(), 8u) << "every start heard on the chosen sink";
    const auto gehoert = std::count_if(dort2.begin(), dort2.end(), [](double p) { return p > 0.05; });
    EXPECT_GE(gehoert, 8 * 55) << "the whole tones, of " << 8 * 60 << " windows";
}

// Two instances of one routed program: the first plays on, without a gap,
// while the second starts, plays and quits, three times over.
TEST(PipeWireErsterTon, ZweiteInstanzUnterbrichtDieErsteNicht) {
    VozurOrude::Speicher sp;
    SEinstellung halb;
    halb.lautstaerke = 0.5f;
    sp.programme["pw-cat"] = halb;
    Aufbau a(sp);
    ASSERT_TRUE(warte([&] { return !a.s->geraete().standardAusgang().empty(); }, 5));
    const std::string senke = a.s->geraete().standardAusgang();

    ASSERT_TRUE(warteraumBereit());
    const QString lang = tmp("erster-ton-lang.wav");
    const QString kurz = tmp("erster-ton-kurz.wav");
    schreibeTon(lang, 14, 440.0, 0.4);
    schreibeTon(kurz, 1.0, 660.0, 0.4);
    QProcess erste;
    erste.start("pw-cat", {"--playback", lang});
    ASSERT_TRUE(erste.waitForStarted());
    ASSERT_TRUE(warte([&] { return a.s->weg("pw-cat") && a.s->weg("pw-cat")->bloecke() > 50; }, 5));
    const SoundWeg* weg = a.s->weg("pw-cat");

    Mitschnitt m({senke});
    ASSERT_TRUE(m.laeuft());
    warte([] { return false; }, 1.0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(spiele("pw-cat", kurz));
        warte([] { return false; }, 1.0);
    }
    auto aufnahme = m.ende();
    erste.kill();
    erste.waitForFinished(5000);

    const auto pegel = fensterPegel(aufnahme[senke], fenster);
    ASSERT_GT(pegel.size(), 500u);
    const double allein = median(std::vector<double>(pegel.begin() + 5, pegel.begin() + 60));
    EXPECT_GT(allein, 0.02);
    // A rebuilt route drops the running instance for 10 to 50 ms each time the
    // other comes or goes; a machine under load may drop a cycle or two of its own.
    std::size_t luecken = 0;
    for (std::size_t i = 5; i < pegel.size(); ++i) // the recorder's own first windows are empty
        luecken += pegel[i] < allein * 0.7;
    EXPECT_LT(luecken, pegel.size() / 50) << "the first instance played on";
    EXPECT_EQ(a.s->weg("pw-cat"), weg) << "one route throughout, never rebuilt";
    EXPECT_EQ(std::count_if(a.log.begin(), a.log.end(),
                            [](const std::string& z) { return z.starts_with("Abgriff gestartet"); }),
              1);
    // The second instance was heard through the same route: louder while it played.
    EXPECT_GT(*std::max_element(pegel.begin(), pegel.end()), allein * 1.2);
    if (HasFailure()) a.zeigeLog();
}

// A player that chose its own device (pw-cat --target) and has only a volume
// stored is routed to that device, from its first sample, never to the default.
TEST(PipeWireErsterTon, EigenesGeraetDesSpielersBleibt) {
    const auto [standard, andere] = senken();
    VozurOrude::Speicher sp;
    SEinstellung halb;
    halb.lautstaerke = 0.5f;
    sp.programme["pw-cat"] = halb;
    Aufbau a(sp);
    ASSERT_TRUE(warteraumBereit());

    const QString ton = tmp("erster-ton-eigen.wav");
    schreibeTon(ton, 0.6, 440.0, 0.4);
    Mitschnitt m({standard, andere});
    ASSERT_TRUE(m.laeuft());
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(spiele("pw-cat", ton, {"--target", QString::fromStdString(andere)}));
        warte([] { return false; }, 0.3);
    }
    auto aufnahme = m.ende();
    const auto hier = fensterPegel(aufnahme[standard], fenster);
    const auto dort = fensterPegel(aufnahme[andere], fenster);
    EXPECT_LT(*std::max_element(hier.begin(), hier.end()), 1e-4) << "nothing on the default output";
    const auto toene = ausbrueche(dort, 0.003);
    EXPECT_EQ(toene.size(), 4u);
    std::vector<double> innen;
    for (auto [von, bis] : toene)
        for (std::size_t i = von + 2; i + 2 < bis; ++i)
            innen.push_back(dort[i]);
    EXPECT_LT(median(innen), 0.28 * 0.7) << "processed: half volume";
    EXPECT_LT(*std::max_element(dort.begin(), dort.end()), median(innen) * std::pow(10.0, 3.0 / 20.0));
    EXPECT_NE(std::find(a.log.begin(), a.log.end(),
                        "Abgriff gestartet: pw-cat → " + a.s->geraete().geraet(andere)->name),
              a.log.end());
    if (HasFailure()) a.zeigeLog();
}
