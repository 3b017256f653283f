#include "main/ki/SLader.h"

#include "main/einstellungen/SUUID.h"
#include "main/einstellungen/SoundSprache.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

SLader::SLader(QObject* eltern) : QObject(eltern), netz_(std::make_unique<QNetworkAccessManager>()) {}

SLader::~SLader() = default;

QString SLader::nichtGeliefert() {
    return QStringLiteral("Der Update-Server hat die Datei nicht geliefert.");
}

QString SLader::zuGross() {
    return QString::fromStdString(T("Die Datei ist größer als angekündigt."));
}

QString SLader::stillstand() {
    return QString::fromStdString(T("Der Server sendet nichts mehr."));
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
    QNetworkReply* antwort = netz_->get(anfrage);
    abbruch_.clear();
    // A server that stops sending would keep the transfer open for good:
    // every arrival of data restarts the watch.
    auto* wache = new QTimer(antwort);
    wache->setSingleShot(true);
    if (grenzen.stilleMs > 0) {
        connect(wache, &QTimer::timeout, this, [this, antwort] {
            if (abbruch_.isEmpty()) abbruch_ = stillstand();
            antwort->abort();
        });
        wache->start(grenzen.stilleMs);
    }
    auto zuViel = std::make_shared<bool>(false);
    auto vorbei = std::make_shared<bool>(false);
    const std::int64_t hoechstens = grenzen.hoechstBytes;
    // Bytes beyond the limit are never written: the transfer stops there.
    auto schreiben = [this, antwort, zuViel, hoechstens] {
        if (*zuViel || !abbruch_.isEmpty()) return;
        const QByteArray teil = antwort->readAll();
        if (hoechstens > 0 && datei_->size() + teil.size() > hoechstens) {
            *zuViel = true;
            antwort->abort();
            return;
        }
        // A full disk must not pass for a complete file.
        if (datei_->write(teil) != teil.size()) {
            abbruch_ = datei_->errorString();
            antwort->abort();
        }
    };
    connect(antwort, &QNetworkReply::readyRead, this, [schreiben, wache] {
        if (wache->isActive()) wache->start();
        schreiben();
    });
    connect(antwort, &QNetworkReply::downloadProgress, this,
            [this, antwort, zuViel, hoechstens, vorbei](qint64 da, qint64 gesamt) {
                // A transfer that was stopped or has ended reports no more
                // progress: Qt may still report the chunk that stopped it, which
                // would show the download running again after its end.
                if (*vorbei || *zuViel || !abbruch_.isEmpty()) return;
                if (hoechstens > 0 && gesamt > hoechstens) {
                    *zuViel = true;
                    antwort->abort();
                    return;
                }
                if (gesamt >= 1) emit fortschritt(static_cast<double>(da) / static_cast<double>(gesamt));
            });
    connect(antwort, &QNetworkReply::finished, this,
            [this, antwort, zuViel, vorbei, schreiben, wache, fertig = std::move(fertig)] {
                *vorbei = true;
                wache->stop();
                antwort->deleteLater();
                schreiben();
                if (abbruch_.isEmpty() && !*zuViel && !datei_->flush()) abbruch_ = datei_->errorString();
                datei_->close();
                const std::filesystem::path pfad = datei_->fileName().toStdString();
                const QVariant status = antwort->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                if (*zuViel) {
                    datei_->remove();
                    fertig({{}, zuGross()});
                } else if (!abbruch_.isEmpty()) {
                    datei_->remove();
                    fertig({{}, abbruch_});
                } else if (status.isValid() && status.toInt() != 200) {
                    datei_->remove();
                    fertig({{}, nichtGeliefert()});
                } else if (antwort->error() != QNetworkReply::NoError) {
                    datei_->remove();
                    fertig({{}, antwort->errorString()});
                } else if (!status.isValid() && !antwort->url().isLocalFile()) {
                    // Only a local file comes without a status.
                    datei_->remove();
                    fertig({{}, nichtGeliefert()});
                } else {
                    fertig({pfad, {}});
                }
            });
}
