/*
 * Runs the long installer steps on worker threads and hands their progress and results back to the
 * object's own thread as queued calls. Questions travel the other way: a worker posts one to that
 * thread and blocks on a future until the answer arrives. The destructor first answers the open
 * questions with no and then joins the workers, because joining a worker that still waits would
 * never return. The rest finds the running program on the session bus, so that it can be asked to
 * quit instead of being signalled.
 */
#include "installer/main/InstallerDateiSchritte.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>

namespace {

// Serves both as the bus name to look up and as the interface of the quit call.
const QString busName = QStringLiteral("org.kalvero.Kalvero");

// Fits both queries used below, since each takes a single string: a name to look up or a
// connection to identify.
QDBusMessage busAnruf(const QString& methode, const QString& wert) {
    auto anruf = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"), methode);
    anruf << wert;
    return anruf;
}

// The connection that holds the running program's name on the session bus
// (its unique name) and its process.
struct BusBesitzer {
    QString verbindung;
    pid_t pid = 0;
};
// None without a session bus, without an owner of the name, or when a reply fails or takes longer
// than 2 seconds. The process is looked up by the unique connection name and not by the well-known
// one, so both fields describe the same connection even if the name changes hands between the two
// calls.
std::optional<BusBesitzer> busBesitzer() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    const QDBusMessage name = bus.call(busAnruf(QStringLiteral("GetNameOwner"), busName), QDBus::Block, 2000);
    if (name.type() != QDBusMessage::ReplyMessage || name.arguments().isEmpty()) return std::nullopt;
    BusBesitzer b{name.arguments().first().toString(), 0};
    if (b.verbindung.isEmpty()) return std::nullopt;
    const QDBusMessage antwort =
        bus.call(busAnruf(QStringLiteral("GetConnectionUnixProcessID"), b.verbindung), QDBus::Block, 2000);
    if (antwort.type() != QDBusMessage::ReplyMessage || antwort.arguments().isEmpty()) return std::nullopt;
    bool ok = false;
    const uint pid = antwort.arguments().first().toUInt(&ok);
    if (!ok || pid == 0) return std::nullopt;
    b.pid = pid_t(pid);
    return b;
}

// Asks that one connection to quit: the checked one, even if the name has
// moved on meanwhile.
void busBitten(const QString& verbindung) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto anruf = QDBusMessage::createMethodCall(verbindung, QStringLiteral("/org/kalvero/Kalvero"), busName,
                                                QStringLiteral("Beenden"));
    // The reply is not looked at; whether the program really ends shows when the processes are
    // searched again.
    bus.call(anruf, QDBus::Block, 2000);
}

} // namespace

// A promise takes only one value and throws on a second. The user's answer and the destructor's no
// may both come, so the atomic exchange lets the first through and ignores the later one.
struct InstallerDateiSchritte::OffeneFrage {
    std::promise<bool> zusage;
    std::atomic<bool> beantwortet{false};
    void antworten(bool ja) {
        if (!beantwortet.exchange(true)) zusage.set_value(ja);
    }
};

InstallerDateiSchritte::InstallerDateiSchritte(std::function<InstallerKopie::Orte()> orte,
                                               InstallerKopie::Prozesse prozesse, QObject* eltern)
    : QObject(eltern), orte_(std::move(orte)), prozesse_(std::move(prozesse)) {}

InstallerDateiSchritte::~InstallerDateiSchritte() {
    // A worker waiting for an answer that will not come gets a no.
    {
        // The lock covers only the answering and must be free again before the join, because a
        // worker released here takes it once more in fragen() to remove its question.
        std::lock_guard<std::mutex> sperre(offenSperre_);
        ende_ = true;
        for (auto& f : offen_)
            f->antworten(false);
        offen_.clear();
    }
    for (auto& t : arbeiter_)
        if (t.joinable()) t.join();
}

// Blocks the calling worker. On the object's own thread it would wait for a queued call that this
// very thread has to run. The question is shared, so an answer given after the worker has gone on
// still finds a living promise.
bool InstallerDateiSchritte::fragen(const InstallerKopie::Frage& frage) {
    auto offen = std::make_shared<OffeneFrage>();
    auto antwort = offen->zusage.get_future();
    {
        // Checking ende_ and registering the question happen under one lock: either the destructor
        // has begun and the answer is no, or the question is in the list and the destructor will
        // answer it.
        std::lock_guard<std::mutex> sperre(offenSperre_);
        if (ende_) return false;
        offen_.push_back(offen);
    }
    QMetaObject::invokeMethod(
        this,
        [this, frage, offen] {
            if (!frager_) return offen->antworten(false);
            frager_(frage, [offen](bool ja) { offen->antworten(ja); });
        },
        Qt::QueuedConnection);
    // Waits without the lock, so other workers can ask and the destructor can reach the list.
    const bool ja = antwort.get();
    std::lock_guard<std::mutex> sperre(offenSperre_);
    std::erase(offen_, offen);
    return ja;
}

InstallerKopie::Orte InstallerDateiSchritte::echteOrte() {
    auto o = InstallerKopie::orte();
    // Registers the compiled-in resources by hand, which Qt needs when they are linked from a
    // static library. If the template cannot be opened, desktopVorlage stays as orte() left it.
    Q_INIT_RESOURCE(installer);
    QFile vorlage(QStringLiteral(":/installer/kalvero.desktop"));
    if (vorlage.open(QIODevice::ReadOnly)) o.desktopVorlage = vorlage.readAll().toStdString();
    return o;
}

InstallerKopie::Prozesse InstallerDateiSchritte::echteProzesse(const std::filesystem::path& programm) {
    InstallerKopie::Prozesse p;
    p.finden = [programm] { return InstallerKopie::prozesseMitProgramm(programm); };
    // The installed program that holds the bus name is asked over the bus;
    // a signal reaches only this user's processes of the installed program.
    p.beenden = [programm](pid_t pid, bool hart) {
        // The bus is used for a soft request only, and only if the owner of the name is this very
        // process and runs the installed program. No signal follows a bus request here; a program
        // that ignores it is met by the hard round of InstallerKopie::laufendesBeenden().
        if (!hart)
            if (const auto b = busBesitzer();
                b && b->pid == pid && InstallerKopie::istProgramm(pid, programm))
                return busBitten(b->verbindung);
        InstallerKopie::signalSenden(pid, hart, programm);
    };
    p.warten = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    return p;
}

// Finished threads stay in the list until the destructor joins them. The list has no lock, so this
// is for the main thread only.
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
    // The places are fetched here on the calling thread and copied into the worker. The inner
    // callback may hold `fortschritt` by reference because the copy runs to its end within this
    // call, but the posted call copies it, since it runs later.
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

// `fertig` receives none on success and otherwise a message for the user. Questions raised by the
// check go through fragen(), so this worker may pause for as long as the user thinks.
void InstallerDateiSchritte::echtheitPruefen(std::function<void(std::optional<std::string>)> fertig) {
    // Hashing a large tree would hold up the window, so it runs aside too.
    imHintergrund([this, o = orte_(), fertig = std::move(fertig)] {
        const auto fehler =
            InstallerKopie::echtheitPruefen(o, [this](const InstallerKopie::Frage& f) { return fragen(f); });
        std::optional<std::string> meldung;
        if (fehler) meldung = fehler->beschreibung();
        QMetaObject::invokeMethod(
            this, [fertig, meldung] { fertig(meldung); }, Qt::QueuedConnection);
    });
}

// Runs directly on the caller's thread, unlike the steps above.
void InstallerDateiSchritte::kiWunschSchreiben(bool gewuenscht) {
    InstallerKopie::kiWunschSchreiben(orte_(), gewuenscht);
}

void InstallerDateiSchritte::starten() {
    // The path is passed as the program itself and not as a command line, so spaces in it do not
    // split it.
    const auto programm = orte_().programm();
    QProcess::startDetached(QString::fromStdString(programm.string()), {});
}

void InstallerTimerUhr::nach(int ms, std::function<void()> aufgabe) {
    // With the context object given, Qt drops the task if that object is destroyed before the time
    // is up.
    QTimer::singleShot(ms, kontext_, std::move(aufgabe));
}
