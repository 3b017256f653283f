#include "installer/main/InstallerDateiSchritte.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

// The process that owns the running program's name on the session bus.
std::optional<pid_t> busBesitzer() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    auto anruf = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    anruf << QStringLiteral("org.kalvero.Kalvero");
    const QDBusMessage antwort = bus.call(anruf, QDBus::Block, 2000);
    if (antwort.type() != QDBusMessage::ReplyMessage || antwort.arguments().isEmpty()) return std::nullopt;
    bool ok = false;
    const uint pid = antwort.arguments().first().toUInt(&ok);
    if (!ok || pid == 0) return std::nullopt;
    return pid_t(pid);
}

// Asks the running program to quit over its name on the session bus.
void busBitten() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto anruf = QDBusMessage::createMethodCall(
        QStringLiteral("org.kalvero.Kalvero"), QStringLiteral("/org/kalvero/Kalvero"),
        QStringLiteral("org.kalvero.Kalvero"), QStringLiteral("Beenden"));
    bus.call(anruf, QDBus::Block, 2000);
}

} // namespace

InstallerDateiSchritte::InstallerDateiSchritte(std::function<InstallerKopie::Orte()> orte,
                                               InstallerKopie::Prozesse prozesse, QObject* eltern)
    : QObject(eltern), orte_(std::move(orte)), prozesse_(std::move(prozesse)) {}

InstallerDateiSchritte::~InstallerDateiSchritte() {
    for (auto& t : arbeiter_)
        if (t.joinable()) t.join();
}

InstallerKopie::Orte InstallerDateiSchritte::echteOrte() {
    auto o = InstallerKopie::orte();
    Q_INIT_RESOURCE(installer);
    QFile vorlage(QStringLiteral(":/installer/kalvero.desktop"));
    if (vorlage.open(QIODevice::ReadOnly)) o.desktopVorlage = vorlage.readAll().toStdString();
    return o;
}

InstallerKopie::Prozesse InstallerDateiSchritte::echteProzesse(const std::filesystem::path& programm) {
    InstallerKopie::Prozesse p;
    p.finden = [programm] {
        auto gefunden = InstallerKopie::prozesseMitProgramm(programm);
        if (const auto besitzer = busBesitzer();
            besitzer && std::find(gefunden.begin(), gefunden.end(), *besitzer) == gefunden.end())
            gefunden.push_back(*besitzer);
        return gefunden;
    };
    // The program that holds the bus name is asked over the bus; a signal
    // reaches only this user's processes of the installed program.
    p.beenden = [programm](pid_t pid, bool hart) {
        if (!hart && busBesitzer() == pid) return busBitten();
        InstallerKopie::signalSenden(pid, hart, programm);
    };
    p.warten = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    return p;
}

void InstallerDateiSchritte::imHintergrund(std::function<void()> arbeit) {
    arbeiter_.emplace_back(std::move(arbeit));
}

void InstallerDateiSchritte::laufendesBeenden(std::function<void()> fertig) {
    imHintergrund([this, fertig = std::move(fertig)] {
        InstallerKopie::laufendesBeenden(prozesse_);
        QMetaObject::invokeMethod(this, fertig, Qt::QueuedConnection);
    });
}

void InstallerDateiSchritte::kopieren(std::function<void(double)> fortschritt,
                                      std::function<void(std::optional<std::string>)> fertig) {
    imHintergrund([this, o = orte_(), fortschritt = std::move(fortschritt), fertig = std::move(fertig)] {
        const auto fehler = InstallerKopie::kopieren(o, [this, &fortschritt](double x) {
            QMetaObject::invokeMethod(
                this, [fortschritt, x] { fortschritt(x); }, Qt::QueuedConnection);
        });
        std::optional<std::string> meldung;
        if (fehler) meldung = fehler->beschreibung();
        QMetaObject::invokeMethod(
            this, [fertig, meldung] { fertig(meldung); }, Qt::QueuedConnection);
    });
}

void InstallerDateiSchritte::echtheitPruefen(std::function<void(std::optional<std::string>)> fertig) {
    // Hashing a large tree would hold up the window, so it runs aside too.
    imHintergrund([this, o = orte_(), fertig = std::move(fertig)] {
        const auto fehler = InstallerKopie::echtheitPruefen(o);
        std::optional<std::string> meldung;
        if (fehler) meldung = fehler->beschreibung();
        QMetaObject::invokeMethod(
            this, [fertig, meldung] { fertig(meldung); }, Qt::QueuedConnection);
    });
}

void InstallerDateiSchritte::kiWunschSchreiben(bool gewuenscht) {
    InstallerKopie::kiWunschSchreiben(orte_(), gewuenscht);
}

void InstallerDateiSchritte::starten() {
    const auto programm = orte_().programm();
    QProcess::startDetached(QString::fromStdString(programm.string()), {});
}

void InstallerTimerUhr::nach(int ms, std::function<void()> aufgabe) {
    QTimer::singleShot(ms, kontext_, std::move(aufgabe));
}
