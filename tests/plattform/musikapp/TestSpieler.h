/*
 * Plays an MPRIS media player on a private bus connection, so that a test can drive remote-control
 * code against known state. Incoming D-Bus messages reach handleMessage(), which notes the call,
 * changes the state in s_ and sends the reply; property reads go through eigenschaft(). The test
 * looks at the same state from its own thread through lies(), setze() and aufrufe(), with one
 * mutex between the two sides. An instance is on the bus from construction until verschwinden() or
 * destruction.
 */
#pragma once

// A small MPRIS 2 player for tests: it answers on a connection of its own,
// on a thread of its own (so a caller may block on the main thread), keeps
// its state and records every call. Only what the remote control uses.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <mutex>

class TestSpieler final : public QDBusVirtualObject {
public:
    struct Stand {
        QString status = QStringLiteral("Stopped");
        double volumen = 0.35;
        qlonglong position = 0; // microseconds
        // When empty, Metadata carries no mpris:trackid at all.
        QString spur = QStringLiteral("/org/kalvero/spur/1");
        // Microseconds as well, so 200 s.
        qlonglong laenge = 200'000'000;
        QString titel = QStringLiteral("Titel");
        QStringList kuenstler = {QStringLiteral("A"), QStringLiteral("B")};
        bool verweigern = false; // answer every call with AccessDenied
    };

    // Connects to the bus under `verbindung` and owns `name` there.
    TestSpieler(const QString& adresse, const QString& verbindung, const QString& name)
        : verbindungsName_(verbindung), name_(name) {
        faden_.start();
        // The move comes before the registration, so that no call can be delivered to the
        // constructing thread, which may be blocked waiting for a reply.
        moveToThread(&faden_);
        bus_ = QDBusConnection::connectToBus(adresse, verbindung);
        // The object goes up before the name: whoever sees the name on the bus already finds
        // something answering at the path.
        bus_.registerVirtualObject(QStringLiteral("/org/mpris/MediaPlayer2"), this);
        bus_.registerService(name);
    }
    ~TestSpieler() override {
        // Leave the bus first, so that no new calls arrive, then stop the thread. Destroying a
        // QThread that still runs aborts the program, hence the wait.
        verschwinden();
        faden_.quit();
        faden_.wait();
    }
    // The player ends: its name and its connection go.
    void verschwinden() {
        // After the first call bus_ is unconnected, so a second one, such as the destructor's,
        // does nothing.
        if (!bus_.isConnected()) return;
        bus_.unregisterService(name_);
        bus_.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
        QDBusConnection::disconnectFromBus(verbindungsName_);
        // Qt closes a connection only when the last QDBusConnection referring to it is gone;
        // without this assignment bus_ would keep it open.
        bus_ = QDBusConnection(QString());
    }

    Stand lies() {
        std::lock_guard l(m_);
        return s_;
    }
    // Replaces the whole state. A test that reads with lies(), edits and writes back also
    // overwrites what a call changed in between.
    void setze(const Stand& s) {
        std::lock_guard l(m_);
        s_ = s;
    }
    QStringList aufrufe() {
        std::lock_guard l(m_);
        return aufrufe_;
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& frage, const QDBusConnection& verbindung) override {
        std::lock_guard l(m_);
        const QString methode = frage.member();
        const QVariantList a = frage.arguments();
        // Methods without a result still get an empty reply, since a blocking caller waits for
        // one.
        auto antworte = [&](const QVariantList& werte = {}) { verbindung.send(frage.createReply(werte)); };
        // A refused call changes no state and leaves no entry in aufrufe_.
        if (s_.verweigern) {
            verbindung.send(frage.createErrorReply(QDBusError::AccessDenied, QStringLiteral("verboten")));
            return true;
        }
        if (methode == QLatin1String("Get")) {
            aufrufe_ << QStringLiteral("Get ") + a.value(1).toString();
            // Arguments are interface and property name; the interface is ignored. Get has to
            // return a D-Bus variant, hence the QDBusVariant wrapper.
            antworte({QVariant::fromValue(QDBusVariant(eigenschaft(a.value(1).toString())))});
        } else if (methode == QLatin1String("GetAll")) {
            aufrufe_ << QStringLiteral("GetAll");
            QVariantMap alle;
            for (const char* n : {"PlaybackStatus", "Volume", "Position", "Metadata"})
                alle.insert(QLatin1String(n), eigenschaft(QLatin1String(n)));
            antworte({alle});
        } else if (methode == QLatin1String("Set")) {
            const QVariant wert = a.value(2).value<QDBusVariant>().variant();
            aufrufe_ << QStringLiteral("Set ") + a.value(1).toString() + QLatin1Char(' ') + wert.toString();
            // Volume alone is stored; setting another property is recorded and acknowledged
            // without effect.
            if (a.value(1).toString() == QLatin1String("Volume")) s_.volumen = wert.toDouble();
            antworte();
        } else if (methode == QLatin1String("OpenUri")) {
            aufrufe_ << QStringLiteral("OpenUri ") + a.value(0).toString();
            s_.status = QStringLiteral("Playing");
            s_.position = 0;
            antworte();
        } else if (methode == QLatin1String("Pause")) {
            aufrufe_ << methode;
            // A stopped player stays stopped.
            if (s_.status == QLatin1String("Playing")) s_.status = QStringLiteral("Paused");
            antworte();
        } else if (methode == QLatin1String("Play")) {
            aufrufe_ << methode;
            s_.status = QStringLiteral("Playing");
            antworte();
        } else if (methode == QLatin1String("SetPosition")) {
            // The track id is recorded but not compared with spur. An entry reads "SetPosition
            // /a/1 5000000".
            aufrufe_ << QStringLiteral("SetPosition ") + a.value(0).value<QDBusObjectPath>().path() +
                            QLatin1Char(' ') + QString::number(a.value(1).toLongLong());
            s_.position = a.value(1).toLongLong();
            antworte();
        } else if (methode == QLatin1String("Seek")) {
            aufrufe_ << QStringLiteral("Seek ") + QString::number(a.value(0).toLongLong());
            // The offset is relative and may be negative: from 5000000, Seek -2000000 gives
            // 3000000.
            s_.position += a.value(0).toLongLong();
            antworte();
        } else if (methode == QLatin1String("Quit")) {
            // The player stays on the bus; a test ends it with verschwinden().
            aufrufe_ << methode;
            antworte();
        } else {
            // Lets Qt answer with an error for the unknown method.
            return false;
        }
        return true;
    }

private:
    // Expects the caller to hold m_; locking again here would deadlock, as std::mutex is not
    // recursive.
    QVariant eigenschaft(const QString& n) const {
        if (n == QLatin1String("PlaybackStatus")) return s_.status;
        if (n == QLatin1String("Volume")) return s_.volumen;
        if (n == QLatin1String("Position")) return s_.position;
        if (n == QLatin1String("Metadata")) {
            QVariantMap m;
            if (!s_.spur.isEmpty())
                m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(s_.spur)));
            m.insert(QStringLiteral("mpris:length"), s_.laenge);
            m.insert(QStringLiteral("xesam:title"), s_.titel);
            m.insert(QStringLiteral("xesam:artist"), s_.kuenstler);
            return m;
        }
        return {};
    }

    // Guards s_ and aufrufe_, which the test's thread and faden_ both use.
    std::mutex m_;
    Stand s_;
    QStringList aufrufe_;
    QThread faden_;
    QString verbindungsName_;
    QString name_;
    QDBusConnection bus_{QString()};
};
