#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

// Reading a reply from the network within limits, so that a server that
// sends more than a reply of its kind carries, never ends its body, sends a
// byte now and then or falls silent after its headers can neither hold a
// request open for good nor fill the memory. The body is read as it
// arrives; the transfer is cut off as soon as a limit is broken, and the
// caller learns which. Used on the thread the reply belongs to (which runs
// an event loop).
namespace NetzAbruf {

struct Grenzen {
    // Body bytes at most, announced (Content-Length) or received; 0: none.
    std::int64_t hoechstBytes = 0;
    // The whole transfer at most, from now on; 0: none.
    int gesamtMs = 0;
    // In every span of this length at least `mindestBytes` arrive; 0: no
    // such watch (for large downloads, where no whole time fits).
    int stilleMs = 0;
    std::int64_t mindestBytes = 1;
};

// Why this side ended the transfer.
enum class Abbruch {
    keiner,
    zuGross,    // announced or sent more than hoechstBytes
    zeit,       // took longer than gesamtMs
    stillstand, // less than mindestBytes within stilleMs
    ablage,     // the part taker refused a part (a full disk, say)
};

struct Ergebnis {
    Abbruch abbruch = Abbruch::keiner;
    QNetworkReply::NetworkError fehler = QNetworkReply::NoError;
    QString fehlerText;        // Qt's words for `fehler`
    std::optional<int> status; // the HTTP status; none without an answer (or for a local file)
    QUrl url;                  // where the reply came from, after redirects
    QByteArray koerper;        // the body, unless a part taker took it
    std::int64_t empfangen = 0;

    // The transfer ended by itself, without an error (any HTTP status).
    bool vollstaendig() const { return abbruch == Abbruch::keiner && fehler == QNetworkReply::NoError; }
};

// Takes each part of the body as it arrives; false ends the transfer
// (Abbruch::ablage).
using Teil = std::function<bool(const QByteArray& teil)>;

// Watches `antwort`, which was just sent, until it ends. `fertig` runs once,
// after the last part was taken, with the outcome; the reply is deleted
// later (deleteLater) and must not be used after `fertig`. Nothing thrown
// by the watch or by `fertig` leaves into Qt's event loop: a failed
// allocation ends the transfer as zuGross, anything `fertig` throws is
// swallowed.
void bewachen(QNetworkReply* antwort, const Grenzen& grenzen, std::function<void(Ergebnis)> fertig,
              Teil teil = {});

} // namespace NetzAbruf
