// The output stream on the headless PipeWire: what it plays reaches the
// chosen sink (or the default one), read back from the sink's monitor.
#include "plattform/ausgabe/PipeWireAusgabe.h"
#include "tests/hilfe/PipeWireTestHilfe.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using testhilfe::tmp;
using testhilfe::warte;

// A 440 Hz sine of peak 0.5 on both channels.
struct Sinus final : AudioAusgabe::Quelle {
    double phase = 0;
    std::atomic<long long> frames{0};
    void fuellen(float* l, float* r, int n) noexcept override {
        for (int i = 0; i < n; ++i) {
            l[i] = r[i] = static_cast<float>(0.5 * std::sin(phase));
            phase += 2 * M_PI * 440.0 / 48000.0;
        }
        frames += n;
    }
};

using testhilfe::pegelAn;

TEST(PipeWireAusgabe, PlaysOnTheChosenDeviceOnly) {
    PipeWireAusgabe a("Kalvero Test");
    Sinus q;
    std::string fehler;
    ASSERT_TRUE(a.oeffnen(std::string("blackhole_2ch"), q, {48000, 4096}, &fehler)) << fehler;
    EXPECT_TRUE(a.laeuft());
    EXPECT_TRUE(warte([&] { return q.frames > 4800; }));
    EXPECT_NEAR(pegelAn("blackhole_2ch"), 0.5 / std::sqrt(2.0), 0.05);
    EXPECT_LT(pegelAn("test_lautsprecher"), 0.01);
    a.stoppen();
    EXPECT_FALSE(a.laeuft());
    const long long danach = q.frames;
    EXPECT_LT(pegelAn("blackhole_2ch"), 0.01);
    EXPECT_EQ(q.frames, danach);
}

TEST(PipeWireAusgabe, WithoutADevicePlaysOnTheDefaultAndOpensAgain) {
    PipeWireAusgabe a("Kalvero Test");
    Sinus q;
    ASSERT_TRUE(a.oeffnen(std::nullopt, q, {48000, 256}));
    EXPECT_TRUE(warte([&] { return q.frames > 4800; }));
    EXPECT_NEAR(pegelAn("test_lautsprecher"), 0.5 / std::sqrt(2.0), 0.05);
    // Opening again replaces the stream.
    ASSERT_TRUE(a.oeffnen(std::string("blackhole_2ch"), q, {48000, 256}));
    const long long bisher = q.frames;
    EXPECT_TRUE(warte([&] { return q.frames > bisher + 4800; }));
    EXPECT_NEAR(pegelAn("blackhole_2ch"), 0.5 / std::sqrt(2.0), 0.05);
    EXPECT_LT(pegelAn("test_lautsprecher"), 0.01);
}

TEST(PipeWireAusgabe, WithoutPipeWireItFailsWithAReason) {
    const char* alt = std::getenv("PIPEWIRE_REMOTE");
    const std::string vorher = alt ? alt : "";
    ::setenv("PIPEWIRE_REMOTE", "kalvero-gibt-es-nicht", 1);
    {
        PipeWireAusgabe a("Kalvero Test");
        Sinus q;
        std::string fehler;
        EXPECT_FALSE(a.oeffnen(std::nullopt, q, {}, &fehler));
        EXPECT_FALSE(fehler.empty());
        EXPECT_FALSE(a.laeuft());
    }
    if (alt)
        ::setenv("PIPEWIRE_REMOTE", vorher.c_str(), 1);
    else
        ::unsetenv("PIPEWIRE_REMOTE");
}

// A PipeWire of this test's own that it can stop and start again.
struct EigenesPipeWire {
    QString ordner = tmp("eigenes-pipewire");
    QString skript = qEnvironmentVariable("KALVERO_TESTDATEN") + "/../../../scripts/pw-test";
    bool start() { return QProcess::execute(skript, {"start", ordner}) == 0; }
    void stop() { QProcess::execute(skript, {"stop", ordner}); }
    ~EigenesPipeWire() { stop(); }
};

TEST(PipeWireAusgabe, ComesBackAfterTheServerRestarts) {
    EigenesPipeWire pw;
    ASSERT_TRUE(pw.start());
    const QByteArray lauf = (pw.ordner + "/run").toUtf8();
    const QByteArray vorher = qgetenv("PIPEWIRE_RUNTIME_DIR");
    qputenv("PIPEWIRE_RUNTIME_DIR", lauf);
    {
        PipeWireAusgabe a("Kalvero Test");
        Sinus q;
        ASSERT_TRUE(a.oeffnen(std::nullopt, q, {48000, 1024}));
        EXPECT_TRUE(warte([&] { return q.frames > 4800; }));
        pw.stop();
        EXPECT_TRUE(warte([&] { return !a.laeuft(); }));
        std::string fehler;
        EXPECT_FALSE(a.oeffnen(std::nullopt, q, {48000, 1024}, &fehler));
        EXPECT_FALSE(fehler.empty());
        ASSERT_TRUE(pw.start());
        ASSERT_TRUE(a.oeffnen(std::nullopt, q, {48000, 1024}, &fehler)) << fehler;
        const long long jetzt = q.frames;
        EXPECT_TRUE(warte([&] { return q.frames > jetzt + 4800; }));
        EXPECT_TRUE(a.laeuft());
    }
    qputenv("PIPEWIRE_RUNTIME_DIR", vorher);
}

// A sine whose real-time callback can be held up.
struct Haltbar final : AudioAusgabe::Quelle {
    Sinus sinus;
    std::atomic<bool> halten{false}, drin{false};
    void fuellen(float* l, float* r, int n) noexcept override {
        sinus.fuellen(l, r, n);
        while (halten.load()) {
            drin = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

// The id of a link out of the node called `name`, 0 when there is none.
int verbindungAus(const QString& name) {
    QProcess p;
    p.start("pw-dump", {});
    if (!p.waitForFinished(10000)) return 0;
    const QJsonArray objekte = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    int knoten = 0;
    for (const auto& v : objekte) {
        const QJsonObject o = v.toObject();
        if (o["type"].toString() == "PipeWire:Interface:Node" &&
            o["info"].toObject()["props"].toObject()["node.name"].toString() == name)
            knoten = o["id"].toInt();
    }
    for (const auto& v : objekte) {
        const QJsonObject o = v.toObject();
        if (knoten && o["type"].toString() == "PipeWire:Interface:Link" &&
            o["info"].toObject()["output-node-id"].toInt() == knoten)
            return o["id"].toInt();
    }
    return 0;
}

// The server dies while the output's connection is in the middle of reading
// from it, with messages of ours it never read: the library reports that
// break with the socket's own error (ECONNRESET) instead of EPIPE and tells
// the stream nothing. The output still counts it as a break and opens on the
// restarted server.
TEST(PipeWireAusgabe, NoticesABreakInTheMiddleOfReading) {
    testhilfe::EigenesPipeWire pw({}, "ausgabe-abbruch-beim-lesen");
    ASSERT_TRUE(pw.laeuft()) << pw.fehler().toStdString();
    Haltbar q;
    struct Loslassen {
        std::atomic<bool>& h;
        ~Loslassen() { h = false; }
    } loslassen{q.halten};
    PipeWireAusgabe a("Kalvero Test");
    ASSERT_TRUE(a.oeffnen(std::nullopt, q, {48000, 1024}));
    ASSERT_TRUE(warte([&] { return q.sinus.frames > 4800; }));
    int link = 0;
    ASSERT_TRUE(warte([&] { return (link = verbindungAus("Kalvero Test")) > 0; }));

    // Its link goes while the callback runs: the output's loop thread, in
    // the middle of what the server sent, waits for the callback to leave.
    q.halten = true;
    ASSERT_TRUE(warte([&] { return q.drin.load(); }, 5));
    ASSERT_EQ(QProcess::execute("pw-cli", {"destroy", QString::number(link)}), 0);
    QThread::msleep(300);
    // The server stops, gets a message of ours it never reads, and dies.
    QFile pidDatei(pw.ordner() + "/pipewire.pid");
    ASSERT_TRUE(pidDatei.open(QIODevice::ReadOnly));
    const auto server = pid_t(pidDatei.readAll().trimmed().toLongLong());
    ASSERT_GT(server, 0);
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    EXPECT_EQ(testhilfe::schreibeInDieVerbindung(), 1);
    ASSERT_TRUE(pw.neustart("pipewire")) << pw.fehler().toStdString();
    q.halten = false;

    EXPECT_TRUE(warte([&] { return !a.laeuft(); }, 10)) << "the break is noticed";
    std::string fehler;
    ASSERT_TRUE(a.oeffnen(std::nullopt, q, {48000, 1024}, &fehler)) << fehler;
    const long long jetzt = q.sinus.frames;
    EXPECT_TRUE(warte([&] { return q.sinus.frames > jetzt + 4800; })) << "it plays on the new server";
    EXPECT_TRUE(a.laeuft());
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
