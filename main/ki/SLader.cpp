#include "main/ki/SLader.h"

#include "main/einstellungen/SUUID.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

SLader::SLader(QObject* eltern) : QObject(eltern), netz_(std::make_unique<QNetworkAccessManager>()) {}

SLader::~SLader() = default;

QString SLader::nichtGeliefert() {
    return QStringLiteral("Der Update-Server hat die Datei nicht geliefert.");
}

void SLader::laden(const QUrl& adresse, std::function<void(Ergebnis)> fertig) {
    const QString name = QString::fromStdString(SUUID::neu().text()) + QStringLiteral(".zip");
    datei_ = std::make_unique<QFile>(QDir(QDir::tempPath()).filePath(name));
    if (!datei_->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QString fehler = datei_->errorString();
        fertig({{}, fehler});
        return;
    }
    QNetworkRequest anfrage(adresse);
    // Never follow a redirect from https to plain http.
    anfrage.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* antwort = netz_->get(anfrage);
    connect(antwort, &QNetworkReply::readyRead, this, [this, antwort] { datei_->write(antwort->readAll()); });
    connect(antwort, &QNetworkReply::downloadProgress, this, [this](qint64 da, qint64 gesamt) {
        if (gesamt >= 1) emit fortschritt(static_cast<double>(da) / static_cast<double>(gesamt));
    });
    connect(antwort, &QNetworkReply::finished, this, [this, antwort, fertig = std::move(fertig)] {
        antwort->deleteLater();
        datei_->write(antwort->readAll());
        datei_->close();
        const std::filesystem::path pfad = datei_->fileName().toStdString();
        const QVariant status = antwort->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() != 200) {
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
