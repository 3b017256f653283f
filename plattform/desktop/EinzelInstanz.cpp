#include "plattform/desktop/EinzelInstanz.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

EinzelInstanz::EinzelInstanz(QDBusConnection bus, QObject* eltern) : QObject(eltern), bus_(std::move(bus)) {}

EinzelInstanz::~EinzelInstanz() {
    if (besitzt_) {
        bus_.unregisterObject(QString::fromLatin1(objektPfad));
        bus_.unregisterService(QString::fromLatin1(dienstName));
    }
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
        return Rolle::instanz;
    }
    bus_.unregisterObject(QString::fromLatin1(objektPfad));
    if (!antwort.isValid()) return Rolle::ohneBus;
    return Rolle::andereLaeuft;
}

std::optional<QStringList> EinzelInstanz::weiterleiten(const QStringList& adressen) {
    if (!bus_.isConnected()) return std::nullopt;
    QStringList abgelehnt;
    for (const QString& a : adressen) {
        auto anruf =
            QDBusMessage::createMethodCall(QString::fromLatin1(dienstName), QString::fromLatin1(objektPfad),
                                           QString::fromLatin1(schnittstelle), QStringLiteral("Oeffne"));
        anruf << a;
        const QDBusMessage antwort = bus_.call(anruf, QDBus::Block, 5000);
        if (antwort.type() != QDBusMessage::ReplyMessage) return std::nullopt;
        // An answer without a value (an older running copy) took it.
        const QVariantList werte = antwort.arguments();
        if (!werte.isEmpty() && werte.front().typeId() == QMetaType::Bool && !werte.front().toBool())
            abgelehnt << a;
    }
    return abgelehnt;
}

void EinzelInstanz::setzePruefung(std::function<bool(const QString&)> pruefung) {
    pruefung_ = std::move(pruefung);
}

QStringList EinzelInstanz::adressenAus(const QStringList& argumente) {
    QStringList r;
    for (const QString& a : argumente)
        if (a.startsWith(QStringLiteral("kalvero:"), Qt::CaseInsensitive)) r << a;
    return r;
}

bool EinzelInstanz::Oeffne(const QString& adresse) {
    const bool befehl = !pruefung_ || pruefung_(adresse);
    emit adresseEmpfangen(adresse);
    return befehl;
}

void EinzelInstanz::Beenden() {
    emit beendenGewuenscht();
}
