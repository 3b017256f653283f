/*
 * Controls a music player over D-Bus through its MPRIS interfaces, with blocking calls. The
 * commands and queries end in rufe, which gets the bus name from dienst, sends one message and
 * turns a bus error into a MusikAntwort; eigenschaft and setzeEigenschaft build property access on
 * top of it. The player chosen by dienst is remembered in gewaehlt_ under the lock m_, so later
 * calls stay with it while it runs. Calls that may have to start the player pass the long wait.
 * Values go back to the caller as text.
 */
#include "plattform/musikapp/MprisSpieler.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// MPRIS fixes this object path for every player; players differ only in their bus name.
const QString pfad = QStringLiteral("/org/mpris/MediaPlayer2");
const QString wurzel = QStringLiteral("org.mpris.MediaPlayer2");
const QString spieler = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString eigenschaften = QStringLiteral("org.freedesktop.DBus.Properties");
// Starting a player through the bus may take a while; the bus gives up at 25 s.
constexpr int startzeit = 25000;
// Every other call: a running player answers at once, a hanging one must not
// hold up the worker (and with it the program's quit) for long.
constexpr int rufzeit = 1500;

MusikAntwort ausFehler(const QDBusError& e) {
    using A = MusikAntwort::Art;
    switch (e.type()) {
    case QDBusError::AccessDenied:
        return MusikAntwort::fehlerArt(A::verweigert, e.message().toStdString());
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
    case QDBusError::UnknownObject:
        // The bus's own texts say nothing a listener could act on.
        return MusikAntwort::fehlerArt(A::verbindung);
    // A missing answer counts as fehler rather than verbindung, so oeffnen still tries the track
    // after a volume call that timed out.
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return MusikAntwort::fehlerArt(A::fehler);
    default:
        return MusikAntwort::fehlerArt(A::fehler, e.message().toStdString());
    }
}

// to_chars ignores the locale, so the decimal sign is a point everywhere, and it writes the
// shortest text that reads back to the same value. NaN and infinity become 0 to keep the field a
// number.
std::string zahl(double x) {
    if (!std::isfinite(x)) x = 0;
    char puffer[64];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, x);
    return std::string(puffer, r.ptr);
}

// A value inside a variant reply may itself be wrapped once more.
QVariant auspacken(QVariant v) {
    if (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}

QVariantMap alsMap(const QVariant& v) {
    // QtDBus leaves nested containers undecoded as a QDBusArgument; the stream operator decodes
    // them, whereas toMap would give an empty map.
    if (v.userType() == qMetaTypeId<QDBusArgument>()) {
        QVariantMap m;
        v.value<QDBusArgument>() >> m;
        return m;
    }
    return v.toMap();
}

QStringList alsListe(const QVariant& v) {
    if (v.userType() == qMetaTypeId<QDBusArgument>()) {
        QStringList l;
        v.value<QDBusArgument>() >> l;
        return l;
    }
    if (v.typeId() == QMetaType::QString) return {v.toString()};
    return v.toStringList();
}

} // namespace

// A name that already starts with praefix is kept, another one gets it put in front. A blank name
// leaves fest_ empty, and dienst then looks for a player itself.
MprisSpieler::MprisSpieler(QDBusConnection bus, QString name) : bus_(std::move(bus)) {
    name = name.trimmed();
    if (!name.isEmpty())
        fest_ = name.startsWith(QLatin1String(praefix)) ? name : QLatin1String(praefix) + name;
}

// Order of choice: the fixed name, the earlier choice while it runs, the first running player, the
// earlier choice although it has stopped, and last a player the bus can start. Empty without a bus
// or when nothing is found. The lock is held during the bus queries, so a second caller waits and
// then sees the same choice.
QString MprisSpieler::dienst() {
    std::lock_guard sperre(m_);
    if (!fest_.isEmpty()) return fest_;
    if (!bus_.isConnected()) return {};
    auto* schnittstelle = bus_.interface();
    if (!gewaehlt_.isEmpty() && schnittstelle->isServiceRegistered(gewaehlt_)) return gewaehlt_;
    QStringList laufende;
    for (const QString& n : schnittstelle->registeredServiceNames().value())
        if (n.startsWith(QLatin1String(praefix))) laufende << n;
    // Sorted so that the pick does not depend on the order of names in the bus's answer.
    std::sort(laufende.begin(), laufende.end());
    if (!laufende.isEmpty()) return gewaehlt_ = laufende.front();
    // Nothing runs, but a call to the earlier player may let the bus start it again, which keeps
    // the listener with the same one.
    if (!gewaehlt_.isEmpty()) return gewaehlt_;
    const QDBusMessage frage = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
    const QDBusMessage antwort = bus_.call(frage, QDBus::Block, rufzeit);
    QStringList startbare;
    // On an error or timeout the list stays empty and so does gewaehlt_, so the next call searches
    // again.
    if (antwort.type() == QDBusMessage::ReplyMessage && !antwort.arguments().isEmpty())
        for (const QString& n : antwort.arguments().front().toStringList())
            if (n.startsWith(QLatin1String(praefix))) startbare << n;
    std::sort(startbare.begin(), startbare.end());
    if (!startbare.isEmpty()) gewaehlt_ = startbare.front();
    return gewaehlt_;
}

bool MprisSpieler::laeuft() {
    const QString d = dienst();
    // dienst may name a player that is not running, hence the second question. It goes to the bus
    // itself and does not start the player.
    return !d.isEmpty() && bus_.isConnected() && bus_.interface()->isServiceRegistered(d).value();
}

MusikAntwort MprisSpieler::rufe(const QString& schnittstelle, const QString& methode,
                                const QList<QVariant>& argumente, QDBusMessage* antwort, int wartezeit) {
    // dienst has released its lock by the time it returns, so a slow player below does not keep
    // other threads from getting the name.
    const QString d = dienst();
    if (d.isEmpty() || !bus_.isConnected()) return MusikAntwort::fehlerArt(MusikAntwort::Art::fehlt);
    QDBusMessage frage = QDBusMessage::createMethodCall(d, pfad, schnittstelle, methode);
    frage.setArguments(argumente);
    const QDBusMessage a = bus_.call(frage, QDBus::Block, wartezeit);
    if (a.type() == QDBusMessage::ErrorMessage) return ausFehler(QDBusError(a));
    if (a.type() != QDBusMessage::ReplyMessage) return MusikAntwort::fehlerArt(MusikAntwort::Art::fehler);
    // Filled only on success; on the error paths above the caller's message stays as it was.
    if (antwort) *antwort = a;
    return {};
}

MusikAntwort MprisSpieler::eigenschaft(const QString& name, QVariant* wert, int wartezeit) {
    QDBusMessage a;
    MusikAntwort r = rufe(eigenschaften, QStringLiteral("Get"), {spieler, name}, &a, wartezeit);
    if (!r.gut()) return r;
    *wert = a.arguments().isEmpty() ? QVariant() : auspacken(a.arguments().front());
    return r;
}

MusikAntwort MprisSpieler::setzeEigenschaft(const QString& name, const QVariant& wert, int wartezeit) {
    // Set expects its value as a D-Bus variant, so it is wrapped; a bare double would give the
    // message the wrong signature.
    return rufe(eigenschaften, QStringLiteral("Set"),
                {spieler, name, QVariant::fromValue(QDBusVariant(wert))}, nullptr, wartezeit);
}

MusikAntwort MprisSpieler::lautstaerke() {
    QVariant v;
    // Asked before the first track: this may start the player.
    MusikAntwort r = eigenschaft(QStringLiteral("Volume"), &v, startzeit);
    if (!r.gut()) return r;
    bool zahlOk = false;
    const double x = v.toDouble(&zahlOk);
    if (!zahlOk || !std::isfinite(x)) return MusikAntwort::fehlerArt(MusikAntwort::Art::fehler);
    // The player's scale of 0.0 to 1.0 becomes a whole percentage: 0.256 gives "26", and 1.4 is
    // clamped to "100".
    return MusikAntwort::mit(std::to_string(int(std::lround(std::clamp(x, 0.0, 1.0) * 100.0))));
}

MusikAntwort MprisSpieler::oeffnen(const std::string& datei, int lautstaerke) {
    // The volume first, so the first sound already has it. Players without a
    // volume of their own refuse it; the track still plays.
    MusikAntwort r =
        setzeEigenschaft(QStringLiteral("Volume"), std::clamp(lautstaerke, 0, 100) / 100.0, startzeit);
    if (r.art == MusikAntwort::Art::fehlt || r.art == MusikAntwort::Art::verbindung ||
        r.art == MusikAntwort::Art::verweigert)
        return r;
    // A file URL: the path travels percent-encoded, never as text to interpret.
    const QString adresse = QUrl::fromLocalFile(QString::fromStdString(datei)).toString(QUrl::FullyEncoded);
    return rufe(spieler, QStringLiteral("OpenUri"), {adresse}, nullptr, startzeit);
}

MusikAntwort MprisSpieler::pause() {
    return rufe(spieler, QStringLiteral("Pause"), {});
}

MusikAntwort MprisSpieler::spielen() {
    return rufe(spieler, QStringLiteral("Play"), {});
}

MusikAntwort MprisSpieler::springe(double sekunden) {
    // MPRIS counts in microseconds: 12.5 s become 12500000. Negative, NaN and infinite input is
    // turned into 0 before rounding, as llround has no defined result for the last two.
    const qlonglong ziel =
        qlonglong(std::llround(std::max(0.0, std::isfinite(sekunden) ? sekunden : 0.0) * 1e6));
    QVariant meta;
    MusikAntwort r = eigenschaft(QStringLiteral("Metadata"), &meta);
    if (!r.gut()) return r;
    // SetPosition needs the id of the track it is meant for, so that a player which has moved on
    // to another track can ignore the jump.
    const QVariant spur = auspacken(alsMap(meta).value(QStringLiteral("mpris:trackid")));
    if (spur.canConvert<QDBusObjectPath>() && !spur.value<QDBusObjectPath>().path().isEmpty())
        return rufe(spieler, QStringLiteral("SetPosition"),
                    {QVariant::fromValue(spur.value<QDBusObjectPath>()), QVariant::fromValue(ziel)});
    // Without a track id only a relative move is possible.
    QVariant jetzt;
    r = eigenschaft(QStringLiteral("Position"), &jetzt);
    if (!r.gut()) return r;
    // Seek takes the distance from the current position: from 40 s to 12.5 s it is -27500000.
    return rufe(spieler, QStringLiteral("Seek"), {QVariant::fromValue(qlonglong(ziel - jetzt.toLongLong()))});
}

MusikAntwort MprisSpieler::setzeLautstaerke(int lautstaerke) {
    // The reverse of lautstaerke: 35 becomes 0.35, after clamping to 0 to 100.
    return setzeEigenschaft(QStringLiteral("Volume"), std::clamp(lautstaerke, 0, 100) / 100.0);
}

MusikAntwort MprisSpieler::beenden() {
    // Quit belongs to the root interface, unlike Play and Pause, which are sent to the player
    // interface.
    return rufe(wurzel, QStringLiteral("Quit"), {});
}

MusikAntwort MprisSpieler::stand() {
    QDBusMessage a;
    // One GetAll instead of several Gets, so that status, position and metadata come from the same
    // answer and cost one wait at most.
    MusikAntwort r = rufe(eigenschaften, QStringLiteral("GetAll"), {spieler}, &a);
    if (!r.gut()) return r;
    if (a.arguments().isEmpty()) return MusikAntwort::mit({});
    const QVariantMap alle = alsMap(a.arguments().front());
    const QString status = auspacken(alle.value(QStringLiteral("PlaybackStatus"))).toString();
    // A stopped player gets a fixed text with the same five fields, and its metadata is not looked
    // at.
    if (status == QLatin1String("Stopped")) return MusikAntwort::mit("gestoppt|0|0||");
    const QVariantMap meta = alsMap(auspacken(alle.value(QStringLiteral("Metadata"))));
    // A missing entry is an invalid QVariant, whose toLongLong is 0, so an unknown position or
    // length is reported as 0.
    const double position = double(auspacken(alle.value(QStringLiteral("Position"))).toLongLong()) / 1e6;
    const double dauer = double(auspacken(meta.value(QStringLiteral("mpris:length"))).toLongLong()) / 1e6;
    const QString name = auspacken(meta.value(QStringLiteral("xesam:title"))).toString();
    const QString kuenstler =
        alsListe(auspacken(meta.value(QStringLiteral("xesam:artist")))).join(QStringLiteral(", "));
    // Five fields in fixed order: status, position and length in seconds, title, artists. A paused
    // track may read "paused|12.5|180|Title|A, B".
    return MusikAntwort::mit(status.toLower().toStdString() + "|" + zahl(position) + "|" + zahl(dauer) + "|" +
                             name.toStdString() + "|" + kuenstler.toStdString());
}
