// The real program against what comes from elsewhere, each run in a home of
// its own on a private session bus and without PipeWire: a settings file a
// newer version wrote (a start, an unrelated edit by remote command, a
// quit), odd things where its files belong at start, and a hostile web
// service for the update check that runs by itself after every start.
#include "plattform/desktop/EinzelInstanz.h"
#include "tests/app/AppWarten.h"
#include "tests/hilfe/KeineDatei.h"
#include "tests/hilfe/Speicherbelegung.h"
#include "tests/hilfe/TestServer.h"
#include "tests/plattform/desktop/PrivaterBus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using apptest::warteBis;

std::string lies(const fs::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    std::stringstream s;
    s << ein.rdbuf();
    return s.str();
}

// One run of the program: its own home and XDG folders, its own bus.
class Lauf {
public:
    explicit Lauf(const std::string& name, const std::string& dienst = "") {
        ordner_ = fs::path(qEnvironmentVariable("TMPDIR").toStdString()) / ("eingaben-" + name);
        fs::remove_all(ordner_);
        for (const char* o : {"home", "config", "data", "state", "cache"})
            fs::create_directories(ordner_ / o);
        umgebung_.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus_.adresse()));
        umgebung_.remove("DISPLAY");
        umgebung_.remove("WAYLAND_DISPLAY");
        umgebung_.insert("QT_QPA_PLATFORM", "offscreen");
        umgebung_.insert("XDG_RUNTIME_DIR", qEnvironmentVariable("TMPDIR")); // no PipeWire there
        umgebung_.insert("KALVERO_DIENST", QString::fromStdString(dienst));
        for (auto [variable, unter] :
             {std::pair{"HOME", "home"}, std::pair{"XDG_CONFIG_HOME", "config"},
              std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_STATE_HOME", "state"},
              std::pair{"XDG_CACHE_HOME", "cache"}})
            umgebung_.insert(variable, QString::fromStdString((ordner_ / unter).string()));
        verbindung_ = QDBusConnection::connectToBus(QString::fromStdString(bus_.adresse()),
                                                    QString::fromStdString("eingaben-" + name));
        name_ = QString::fromStdString("eingaben-" + name);
    }
    ~Lauf() {
        if (prozess_ && prozess_->state() != QProcess::NotRunning) {
            prozess_->kill();
            prozess_->waitForFinished(10000);
        }
        QDBusConnection::disconnectFromBus(name_);
    }

    fs::path einstellungen() const { return ordner_ / "data" / "Kalvero" / "einstellungen.json"; }
    fs::path optionen() const { return ordner_ / "config" / "Kalvero" / "optionen.json"; }
    fs::path daten() const { return ordner_ / "data" / "Kalvero"; }
    std::string protokoll() const { return lies(ordner_ / "state" / "Kalvero" / "ereignisse.log"); }
    bool busDa() const { return bus_.laeuft() && verbindung_.isConnected(); }

    void starten() {
        prozess_ = std::make_unique<QProcess>();
        prozess_->setProcessEnvironment(umgebung_);
        prozess_->setProcessChannelMode(QProcess::ForwardedChannels);
        prozess_->start(qEnvironmentVariable("KALVERO_PROGRAMM"), {});
        ASSERT_TRUE(prozess_->waitForStarted());
    }
    QProcess& prozess() { return *prozess_; }
    qint64 pid() const { return prozess_ ? prozess_->processId() : 0; }
    bool laeuft() const { return prozess_ && prozess_->state() == QProcess::Running; }

    QDBusMessage oeffne(const QString& adresse, int frist = 5000) {
        auto anruf = QDBusMessage::createMethodCall(EinzelInstanz::dienstName, EinzelInstanz::objektPfad,
                                                    EinzelInstanz::schnittstelle, QStringLiteral("Oeffne"));
        anruf << adresse;
        return verbindung_.call(anruf, QDBus::Block, frist);
    }
    // The running program takes a plain command: it holds its name and its
    // event loop serves.
    bool antwortet() {
        for (int versuch = 0; versuch < 40; ++versuch) {
            if (!warteBis([&] {
                    return verbindung_.interface()->isServiceRegistered(
                        QString::fromLatin1(EinzelInstanz::dienstName));
                }))
                return false;
            const QDBusMessage a = oeffne(QStringLiteral("kalvero://lauter?schritt=0"));
            if (a.type() == QDBusMessage::ReplyMessage) return a.arguments().value(0).toBool();
        }
        return false;
    }
    // Quits through the bus, as the desktop's "quit" does; the exit status.
    int beenden() {
        const QDBusMessage ende = verbindung_.call(
            QDBusMessage::createMethodCall(EinzelInstanz::dienstName, EinzelInstanz::objektPfad,
                                           EinzelInstanz::schnittstelle, QStringLiteral("Beenden")),
            QDBus::Block, 30000);
        EXPECT_EQ(ende.type(), QDBusMessage::ReplyMessage) << ende.errorMessage().toStdString();
        if (!warteBis([&] { return prozess_->state() == QProcess::NotRunning; })) return -1;
        return prozess_->exitStatus() == QProcess::NormalExit ? prozess_->exitCode() : -2;
    }

private:
    PrivaterBus bus_;
    fs::path ordner_;
    QProcessEnvironment umgebung_ = QProcessEnvironment::systemEnvironment();
    QDBusConnection verbindung_{QString()};
    QString name_;
    std::unique_ptr<QProcess> prozess_;
};

const std::string echo =
    R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","art":"echo","an":true,"p":[0.1,0.2,0.3,0.4]})";
const std::string zeitlupe =
    R"({"id":"1F9619FF-8B86-D011-B42D-00C04FC964FF","art":"zeitlupe","an":true,"p":[0.5]})";
const std::string bekannteRegel =
    R"({"id":"2F9619FF-8B86-D011-B42D-00C04FC964FF","name":"R","an":true,"zurueck":true,
        "ausloeser":{"art":"geraetDa","ziel":"usb"},"aktionen":[{"art":"obergrenze","ziel":"-","wert":0.5}]})";
const std::string bluetoothRegel =
    R"({"id":"3F9619FF-8B86-D011-B42D-00C04FC964FF","name":"B","an":true,"zurueck":true,
        "ausloeser":{"art":"bluetoothDa","ziel":"kopfhoerer"},"aktionen":[{"art":"ausgang","ziel":"bt","wert":0}]})";
const std::string pausierenRegel =
    R"({"id":"4F9619FF-8B86-D011-B42D-00C04FC964FF","name":"P","an":true,"zurueck":true,
        "ausloeser":{"art":"programmLaeuft","ziel":"org.zoom"},
        "aktionen":[{"art":"pausieren","ziel":"org.musik","wert":1},{"art":"obergrenze","ziel":"-","wert":0.3}]})";

} // namespace

// The three files of the issue and an unknown action in a known rule, each
// met as a user would: a start, one unrelated edit by remote command, a
// quit. What this version reads is used, what it cannot read is in the file
// afterwards as it was, the user is told once, nothing is set aside.
TEST(SoundAppEingaben, EinstellungenEinerNeuerenVersionUeberstehenStartBearbeitenUndBeenden) {
    struct Fall {
        const char* name;
        std::string text;
        std::function<void(const json&)> pruefe; // the file after the quit
    };
    const Fall faelle[] = {
        {"effekt",
         R"({"schema":1,"programme":{"org.x":{"lautstaerke":0.5,"effekte":[)" + echo + "," + zeitlupe +
             "]}}}",
         [](const json& f) {
             EXPECT_EQ(f["programme"]["org.x"]["effekte"],
                       json::array({json::parse(echo), json::parse(zeitlupe)}));
             EXPECT_FLOAT_EQ(f["programme"]["org.x"]["lautstaerke"].get<float>(), 0.5f);
         }},
        {"ausloeser", R"({"schema":1,"regeln":[)" + bekannteRegel + "," + bluetoothRegel + "]}",
         [](const json& f) {
             EXPECT_EQ(f["regeln"], json::array({json::parse(bekannteRegel), json::parse(bluetoothRegel)}));
         }},
        {"schema2", R"({"schema":2,"alleZeigen":true,"raeume":{"kueche":["usb"]},"klangNachUhrzeit":[1,2]})",
         [](const json& f) {
             EXPECT_EQ(f["schema"], 2);
             EXPECT_EQ(f["alleZeigen"], true);
             EXPECT_EQ(f["raeume"], json::parse(R"({"kueche":["usb"]})"));
             EXPECT_EQ(f["klangNachUhrzeit"], json::parse("[1,2]"));
         }},
        {"aktion", R"({"schema":1,"regeln":[)" + pausierenRegel + "]}",
         [](const json& f) { EXPECT_EQ(f["regeln"], json::array({json::parse(pausierenRegel)})); }},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Lauf lauf(std::string("neuer-") + f.name);
        ASSERT_TRUE(lauf.busDa());
        fs::create_directories(lauf.einstellungen().parent_path());
        std::ofstream(lauf.einstellungen()) << json::parse(f.text).dump();
        ASSERT_NO_FATAL_FAILURE(lauf.starten());
        ASSERT_TRUE(lauf.antwortet());
        const QDBusMessage bearbeitet =
            lauf.oeffne(QStringLiteral("kalvero://programm?id=org.andere&lautstaerke=0.25"));
        ASSERT_EQ(bearbeitet.type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(lauf.beenden(), 0);

        const json gespeichert = json::parse(lies(lauf.einstellungen()), nullptr, false);
        ASSERT_TRUE(gespeichert.is_object()) << lies(lauf.einstellungen());
        EXPECT_FLOAT_EQ(gespeichert["programme"]["org.andere"].value("lautstaerke", -1.0f), 0.25f);
        f.pruefe(gespeichert);
        for (const auto& e : fs::directory_iterator(lauf.einstellungen().parent_path()))
            EXPECT_EQ(e.path().filename().string().find(".defekt-"), std::string::npos) << e.path();
        const std::string log = lauf.protokoll();
        EXPECT_NE(log.find("Einstellungsdatei enthält Einträge einer neueren Version"), std::string::npos)
            << log;
        EXPECT_EQ(log.find("Einstellungsdatei unlesbar"), std::string::npos) << log;
    }
}

// A FIFO, a link to /dev/zero or a folder where a file belongs that the
// program reads at every start: it starts, serves, says so where the file
// matters, and quits when asked. Before, a FIFO held it for good after it
// had taken its bus name, and the device link ended it.
TEST(SoundAppEingaben, KeineDateiAmOrtEinerStartdateiHaeltNichtsAuf) {
    struct Ort {
        const char* name;
        std::function<fs::path(const Lauf&)> pfad;
        const char* protokoll; // the line that tells; none: nothing to tell
    };
    const Ort orte[] = {
        {"einstellungen", [](const Lauf& l) { return l.einstellungen(); },
         "Einstellungsdatei unlesbar (keine gewöhnliche Datei) und nicht verschiebbar"},
        {"optionen", [](const Lauf& l) { return l.optionen(); },
         "Optionsdatei unlesbar (keine gewöhnliche Datei), beiseitegelegt als"},
        {"update-notiz", [](const Lauf& l) { return l.daten() / "update_ok.txt"; },
         "Update-Notiz nicht gelesen (keine gewöhnliche Datei)"},
        {"ki-wunsch", [](const Lauf& l) { return l.daten() / "KI-Wunsch.txt"; }, nullptr},
    };
    for (const auto& o : orte)
        for (const KeineDatei k : alleKeineDateien) {
            SCOPED_TRACE(std::string(o.name) + ": " + name(k));
            Lauf lauf(std::string("ort-") + o.name + "-" + std::to_string(static_cast<int>(k)));
            ASSERT_TRUE(lauf.busDa());
            const fs::path pfad = o.pfad(lauf);
            ASSERT_TRUE(legeKeineDatei(k, pfad));
            ASSERT_NO_FATAL_FAILURE(lauf.starten());
            EXPECT_TRUE(lauf.antwortet());
            EXPECT_TRUE(lauf.laeuft());
            EXPECT_EQ(lauf.beenden(), 0);
            if (o.protokoll) {
                EXPECT_NE(lauf.protokoll().find(o.protokoll), std::string::npos) << lauf.protokoll();
            }
            // The odd thing stays as it was: in its place, or set aside as
            // the options file is.
            if (std::string(o.name) == "optionen") {
                bool beiseite = false;
                for (const auto& e : fs::directory_iterator(pfad.parent_path()))
                    beiseite =
                        beiseite || (e.path().filename().string().starts_with("optionen.json.defekt-") &&
                                     istNoch(k, e.path()));
                EXPECT_TRUE(beiseite);
            } else {
                EXPECT_TRUE(istNoch(k, pfad));
            }
        }
}

// The update check that runs by itself 4 s after the start, against a
// hostile service: each failure is in the log within the check's limits,
// the program keeps running and serving, and it holds at most 50 MB more
// than a run against a service that merely answers 404.
TEST(SoundAppEingaben, FeindlicherDienstBeimUpdateHaeltDasProgrammAmLeben) {
    struct Fall {
        const char* name;
        TestServer::Antwort antwort;
        const char* grund;
    };
    std::vector<Fall> faelle;
    const char* gruende[] = {"Antwort des Servers zu groß", "Antwort des Servers zu groß",
                             "keine rechtzeitige Antwort vom Server",
                             "keine rechtzeitige Antwort vom Server"};
    int i = 0;
    for (const auto& f : TestServer::feindlich())
        faelle.push_back({f.name, f.antwort, gruende[i++]});
    faelle.push_back({"404 (zum Vergleich)", {404, "nicht da", "text/plain"}, "Fehler am Server (404)"});

    std::vector<std::unique_ptr<TestServer>> server;
    std::vector<std::unique_ptr<Lauf>> laeufe;
    for (std::size_t n = 0; n < faelle.size(); ++n) {
        server.push_back(std::make_unique<TestServer>());
        server.back()->setze("/v1/version", faelle[n].antwort);
        laeufe.push_back(
            std::make_unique<Lauf>("dienst-" + std::to_string(n), server.back()->basis().toStdString()));
        ASSERT_TRUE(laeufe.back()->busDa());
        ASSERT_NO_FATAL_FAILURE(laeufe.back()->starten());
    }
    const std::string zeile = "Update-Suche fehlgeschlagen: ";
    EXPECT_TRUE(warteBis(
        [&] {
            for (const auto& l : laeufe)
                if (l->protokoll().find(zeile) == std::string::npos || !l->laeuft()) return false;
            return true;
        },
        180));
    std::vector<std::int64_t> spitze;
    for (std::size_t n = 0; n < faelle.size(); ++n) {
        SCOPED_TRACE(faelle[n].name);
        Lauf& l = *laeufe[n];
        ASSERT_TRUE(l.laeuft());
        EXPECT_NE(l.protokoll().find(zeile + faelle[n].grund), std::string::npos) << l.protokoll();
        EXPECT_TRUE(l.antwortet());
        spitze.push_back(hoechstensBelegtBytes(static_cast<pid_t>(l.pid())));
    }
    for (std::size_t n = 0; n + 1 < faelle.size(); ++n)
        EXPECT_LT(spitze[n] - spitze.back(), 50 << 20)
            << faelle[n].name << ": " << spitze[n] << " gegen " << spitze.back();
    for (auto& l : laeufe)
        EXPECT_EQ(l->beenden(), 0);
}
