#pragma once

#include <QFile>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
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
    struct Grenzen {
        std::filesystem::path ordner;  // where the file goes; empty: the temporary folder
        std::int64_t hoechstBytes = 0; // more, announced or sent, fails the transfer; 0: no limit
        // A transfer that receives less than mindestBytes in any span of
        // stilleMs fails, so a server that falls silent or trickles ends it.
        int stilleMs = 60000;
        std::int64_t mindestBytes = 1024;
    };
    // Calls `fertig` once when the transfer has ended. A reply other than
    // HTTP 200 (a local file has none) fails with "Der Update-Server hat die
    // Datei nicht geliefert." and leaves no file behind; so does any other
    // failure. The file is readable by this user only.
    void laden(const QUrl& adresse, std::function<void(Ergebnis)> fertig) {
        laden(adresse, Grenzen{}, std::move(fertig));
    }
    void laden(const QUrl& adresse, const Grenzen& grenzen, std::function<void(Ergebnis)> fertig);

    static QString nichtGeliefert();
    static QString zuGross();
    static QString stillstand();

signals:
    // Bytes received / bytes expected, only while the expected size is known.
    void fortschritt(double anteil);

private:
    std::unique_ptr<QNetworkAccessManager> netz_;
    std::unique_ptr<QFile> datei_;
    QString abbruch_; // why this side ended the transfer, when it did
};
