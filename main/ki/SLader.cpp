#include "main/ki/SLader.h"

#include "main/einstellungen/SUUID.h"
#include "main/einstellungen/SoundSprache.h"
#include "plattform/netz/NetzAbruf.h"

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
    auto vorbei = std::make_shared<bool>(false);
    connect(antwort, &QNetworkReply::downloadProgress, this,
            [this, vorbei, grenzen](qint64 da, qint64 gesamt) {
                // A transfer that has ended reports no more progress: Qt may still
                // report the chunk that stopped it, which would show the download
                // running again after its end.
                if (*vorbei || (grenzen.hoechstBytes > 0 && gesamt > grenzen.hoechstBytes)) return;
                if (gesamt >= 1) emit fortschritt(static_cast<double>(da) / static_cast<double>(gesamt));
            });
    // No whole time fits a download of any size; a server that stops
    // sending, or sends a byte now and then, fails within stilleMs.
    NetzAbruf::Grenzen g;
    g.hoechstBytes = grenzen.hoechstBytes;
    g.stilleMs = grenzen.stilleMs;
    g.mindestBytes = grenzen.mindestBytes;
    NetzAbruf::bewachen(
        antwort, g,
        [this, vorbei, fertig = std::move(fertig)](NetzAbruf::Ergebnis e) {
            *vorbei = true;
            if (e.abbruch == NetzAbruf::Abbruch::keiner && !datei_->flush()) abbruch_ = datei_->errorString();
            datei_->close();
            const std::filesystem::path pfad = datei_->fileName().toStdString();
            QString fehler;
            switch (e.abbruch) {
            case NetzAbruf::Abbruch::zuGross:
                fehler = zuGross();
                break;
            case NetzAbruf::Abbruch::zeit:
            case NetzAbruf::Abbruch::stillstand:
                fehler = stillstand();
                break;
            case NetzAbruf::Abbruch::ablage:
            case NetzAbruf::Abbruch::keiner:
                fehler = abbruch_;
                break;
            }
            if (fehler.isEmpty() && e.status && *e.status != 200)
                fehler = nichtGeliefert();
            else if (fehler.isEmpty() && e.fehler != QNetworkReply::NoError)
                fehler = e.fehlerText;
            else if (fehler.isEmpty() && !e.status && !e.url.isLocalFile())
                fehler = nichtGeliefert(); // only a local file comes without a status
            if (!fehler.isEmpty()) {
                datei_->remove();
                fertig({{}, fehler});
            } else {
                fertig({pfad, {}});
            }
        },
        // A full disk must not pass for a complete file.
        [this](const QByteArray& teil) {
            if (datei_->write(teil) == teil.size()) return true;
            abbruch_ = datei_->errorString();
            return false;
        });
}
