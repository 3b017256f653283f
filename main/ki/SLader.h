#pragma once

#include <QFile>
#include <QObject>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// Downloads one file into the temporary folder as "<UUID>.zip", reporting
// progress. Each download uses its own object. Main thread.
class SLader : public QObject {
    Q_OBJECT
public:
    explicit SLader(QObject* eltern = nullptr);
    ~SLader() override;

    struct Ergebnis {
        std::filesystem::path datei; // set on success
        QString fehler;              // the message otherwise
    };
    // Calls `fertig` once when the transfer has ended. A reply other than
    // HTTP 200 fails with "Der Update-Server hat die Datei nicht geliefert."
    // and leaves no file behind.
    void laden(const QUrl& adresse, std::function<void(Ergebnis)> fertig);

    static QString nichtGeliefert();

signals:
    // Bytes received / bytes expected, only while the expected size is known.
    void fortschritt(double anteil);

private:
    std::unique_ptr<QNetworkAccessManager> netz_;
    std::unique_ptr<QFile> datei_;
};
