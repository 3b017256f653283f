#include "plattform/desktop/EinzelInstanz.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <dbus/dbus.h>

namespace {

// The instance's own connection, so its limit leaves the program's other
// session-bus clients alone and a lost one can be replaced (Qt keeps the
// shared session connection closed once it was lost).
QDBusConnection eigeneVerbindung() {
    const QString name = QStringLiteral("kalvero-einzelinstanz");
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

} // namespace

EinzelInstanz::EinzelInstanz(QObject* eltern) : EinzelInstanz(eigeneVerbindung, eltern) {}

EinzelInstanz::EinzelInstanz(std::function<QDBusConnection()> verbinden, QObject* eltern)
    : QObject(eltern), verbinden_(std::move(verbinden)), bus_(verbinden_()) {
    begrenzen();
}

EinzelInstanz::EinzelInstanz(QDBusConnection bus, QObject* eltern) : QObject(eltern), bus_(std::move(bus)) {
    begrenzen();
}

EinzelInstanz::~EinzelInstanz() {
    if (besitzt_ && bus_.isConnected()) {
        bus_.unregisterObject(QString::fromLatin1(objektPfad));
        bus_.unregisterService(QString::fromLatin1(dienstName));
    }
}

// libdbus stops reading a connection while more than 63 MiB of received
// messages are alive, and turns reading on again from the thread that frees
// them: here the main thread, from which Qt cannot turn its socket notifier
// back on, so a single message of that size left the connection deaf for
// good. With messages above hoechstNachricht cut off at their header, no
// single message comes near that mark.
void EinzelInstanz::begrenzen() {
    if (auto* roh = static_cast<DBusConnection*>(bus_.internalPointer()))
        dbus_connection_set_max_message_size(roh, hoechstNachricht);
}

EinzelInstanz::Rolle EinzelInstanz::beanspruchen() {
    if (besitzt_) return Rolle::instanz;
    if (!bus_.isConnected() || !bus_.interface()) return Rolle::ohneBus;
    // The object is in place before the name appears, so a forwarded URL
    // never finds the name without its receiver.
    if (!bus_.registerObject(QString::fromLatin1(objektPfad), this, QDBusConnection::ExportScriptableSlots))
        return Rolle::ohneBus;
    auto antwort = bus_.interface()->registerService(QString::fromLatin1(dienstName),
                                                     QDBusConnectionInterface::DontQueueService,
                                                     QDBusConnectionInterface::DontAllowReplacement);
    if (antwort.isValid() && antwort.value() == QDBusConnectionInterface::ServiceRegistered) {
        besitzt_ = true;
        // libdbus says so on the connection itself when it is lost.
        if (verbinden_)
            bus_.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                         QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                         SLOT(verbindungVerloren()));
        return Rolle::instanz;
    }
    bus_.unregisterObject(QString::fromLatin1(objektPfad));
    if (!antwort.isValid()) return Rolle::ohneBus;
    return Rolle::andereLaeuft;
}

// The bus drops a connection that breaks its rules, and ours ends itself at
// an oversized message; a new one takes the name again. Should another start
// have taken it meanwhile, this one stays connected without it.
void EinzelInstanz::verbindungVerloren() {
    if (bus_.isConnected()) return;
    besitzt_ = false;
    bus_ = verbinden_();
    begrenzen();
    beanspruchen();
}

std::optional<EinzelInstanz::Antwort> EinzelInstanz::weiterleiten(const QStringList& adressen) {
    if (!bus_.isConnected()) return std::nullopt;
    Antwort r;
    for (const QString& a : adressen) {
        if (utf8Laenge(a) > hoechstLaenge) {
            r.abgelehnt << a;
            continue;
        }
        auto anruf =
            QDBusMessage::createMethodCall(QString::fromLatin1(dienstName), QString::fromLatin1(objektPfad),
                                           QString::fromLatin1(schnittstelle), QStringLiteral("Oeffne"));
        anruf << a;
        const QDBusMessage antwort = bus_.call(anruf, QDBus::Block, 5000);
        if (antwort.type() == QDBusMessage::ErrorMessage) {
            if (antwort.errorName() == QLatin1String(fehlerZuLang)) {
                r.abgelehnt << a;
                continue;
            }
            if (antwort.errorName() == QLatin1String(fehlerMisslungen)) {
                r.misslungen << antwort.errorMessage();
                continue;
            }
        }
        if (antwort.type() != QDBusMessage::ReplyMessage) return std::nullopt;
        // An answer without a value (an older running copy) took it.
        const QVariantList werte = antwort.arguments();
        if (!werte.isEmpty() && werte.front().typeId() == QMetaType::Bool && !werte.front().toBool())
            r.abgelehnt << a;
    }
    return r;
}

std::optional<QStringList> EinzelInstanz::zeigenLassen(const QStringList& fenster) {
    if (!bus_.isConnected()) return std::nullopt;
    auto anruf =
        QDBusMessage::createMethodCall(QString::fromLatin1(dienstName), QString::fromLatin1(objektPfad),
                                       QString::fromLatin1(schnittstelle), QStringLiteral("Zeige"));
    anruf << fenster;
    const QDBusMessage antwort = bus_.call(anruf, QDBus::Block, 5000);
    if (antwort.type() != QDBusMessage::ReplyMessage) return std::nullopt;
    // An older running copy answers without a value: it showed them all.
    const QVariantList werte = antwort.arguments();
    if (werte.isEmpty() || werte.front().typeId() != QMetaType::QStringList) return QStringList{};
    return werte.front().toStringList();
}

void EinzelInstanz::setzeFensterAbfrage(std::function<QStringList()> abfrage) {
    fensterAbfrage_ = std::move(abfrage);
}

void EinzelInstanz::setzePruefung(std::function<bool(const QString&)> pruefung) {
    pruefung_ = std::move(pruefung);
}

void EinzelInstanz::setzeAusfuehrung(std::function<std::optional<QString>(const QString&)> ausfuehrung) {
    ausfuehrung_ = std::move(ausfuehrung);
}

void EinzelInstanz::setzeZeigen(std::function<QStringList(const QStringList&)> zeigen) {
    zeigen_ = std::move(zeigen);
}

void EinzelInstanz::setzeZuLangMeldung(std::function<QString(qsizetype)> meldung) {
    zuLangMeldung_ = std::move(meldung);
}

QStringList EinzelInstanz::adressenAus(const QStringList& argumente) {
    QStringList r;
    for (const QString& a : argumente)
        if (a.startsWith(QStringLiteral("kalvero:"), Qt::CaseInsensitive)) r << a;
    return r;
}

qsizetype EinzelInstanz::utf8Laenge(const QString& text) {
    qsizetype n = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A surrogate pair is four bytes, two for each half.
        n += u < 0x80 ? 1 : u < 0x800 || c.isSurrogate() ? 2 : 3;
    }
    return n;
}

bool EinzelInstanz::Oeffne(const QString& adresse) {
    // Checked before anything reads the text.
    if (adresse.size() > hoechstLaenge || utf8Laenge(adresse) > hoechstLaenge) {
        if (calledFromDBus()) {
            const qsizetype bytes = utf8Laenge(adresse);
            sendErrorReply(QString::fromLatin1(fehlerZuLang),
                           zuLangMeldung_ ? zuLangMeldung_(bytes)
                                          : QStringLiteral("URL too long: %1 bytes").arg(bytes));
        }
        return false;
    }
    const bool befehl = !pruefung_ || pruefung_(adresse);
    emit adresseEmpfangen(adresse);
    if (ausfuehrung_)
        if (const auto fehler = ausfuehrung_(adresse); fehler && calledFromDBus())
            sendErrorReply(QString::fromLatin1(fehlerMisslungen), *fehler);
    return befehl;
}

QStringList EinzelInstanz::Zeige(const QStringList& fenster) {
    // Without a handler every name counts as shown, as every URL counts as a command.
    return zeigen_ ? zeigen_(fenster) : QStringList{};
}

QStringList EinzelInstanz::SichtbareFenster() {
    return fensterAbfrage_ ? fensterAbfrage_() : QStringList{};
}

void EinzelInstanz::Beenden() {
    emit beendenGewuenscht();
}
