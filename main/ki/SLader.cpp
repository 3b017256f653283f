#include "main/ki/SLader.h"

#include "main/einstellungen/SUUID.h"
#include "main/einstellungen/SoundSprache.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

SLader::SLader(QObject* eltern) : QObject(eltern), netz_(std::make_unique<QNetworkAccessManager>()) {}

SLader::~SLader() = default;

QString SLader::nichtGeliefert() {
    return QStringLiteral("Der Update-Server hat die Datei nicht geliefert.");
}

QString SLader::zuGross() {
    return QString::fromStdString(T("Die Datei ist größer als angekündigt."));
}

void SLader::laden(const QUrl& adresse, const Grenzen& grenzen, std::function<void(Ergebnis)> fertig) {
    const QString name = QString::fromStdString(SUUID::neu().text()) + QStringLiteral(".zip");
    const QString ordner =
        grenzen.ordner.empty() ? QDir::tempPath() : QString::fromStdString(grenzen.ordner.string());
    datei_ = std::make_unique<QFile>(QDir(ordner).filePath(name));
    if (!datei_->open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString fehler = datei_->errorString();
        fertig({{}, fehler});
        return;
    }
    QNetworkRequest anfrage(adresse);
    // Never follow a redirect from https to plain http.
    anfrage.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (grenzen.stilleMs > 0) anfrage.setTransferTimeout(grenzen.stilleMs);
    QNetworkReply* antwort = netz_->get(anfrage);
    auto zuViel = std::make_shared<bool>(false);
    const std::int64_t hoechstens = grenzen.hoechstBytes;
    // Bytes beyond the limit are never written: the transfer stops there.
    auto schreiben = [this, antwort, zuViel, hoechstens] {
        if (*zuViel) return;
        const QByteArray teil = antwort->readAll();
        if (hoechstens > 0 && datei_->size() + teil.size() > hoechstens) {
            *zuViel = true;
            antwort->abort();
            return;
        }
        datei_->write(teil);
    };
    connect(antwort, &QNetworkReply::readyRead, this, schreiben);
    connect(antwort, &QNetworkReply::downloadProgress, this,
            [this, antwort, zuViel, hoechstens](qint64 da, qint64 gesamt) {
                if (hoechstens > 0 && gesamt > hoechstens && !*zuViel) {
                    *zuViel = true;
                    antwort->abort();
                    return;
                }
                if (gesamt >= 1) emit fortschritt(static_cast<double>(da) / static_cast<double>(gesamt));
            });
    connect(antwort, &QNetworkReply::finished, this,
            [this, antwort, zuViel, schreiben, fertig = std::move(fertig)] {
                antwort->deleteLater();
                schreiben();
                datei_->close();
                const std::filesystem::path pfad = datei_->fileName().toStdString();
                const QVariant status = antwort->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                if (*zuViel) {
                    datei_->remove();
                    fertig({{}, zuGross()});
                } else if (status.isValid() && status.toInt() != 200) {
                    datei_->remove();
                    fertig({{}, nichtGeliefert()});
                } else if (antwort->error() != QNetworkReply::NoError) {
                    datei_->remove();
                    fertig({{}, antwort->errorString()});
                } else if (!status.isValid()) {
                    datei_->remove();
                    fertig({{}, nichtGeliefert()});
                } else {
                    fertig({pfad, {}});
                }
            });
}
