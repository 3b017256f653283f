#pragma once

// A small HTTP/1.1 server on the loopback interface for the network tests:
// answers each path with a fixed reply (status, body) and records what it
// was asked; it can also play a hostile server (an endless body, a false
// length, a trickle, silence after the headers). One request per
// connection.

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QVector>

#include <optional>

class TestServer : public QObject {
public:
    struct Antwort {
        int status = 200;
        QByteArray koerper;
        QByteArray art = "application/json";
        // Sends only this many bytes of the body and then stays silent with
        // the connection open (a stalled server); none sends all.
        std::optional<qsizetype> nurBis = std::nullopt;
        // A Content-Length other than the body's; negative: no length at all.
        std::optional<qint64> laenge = std::nullopt;
        // After the headers and the body (up to nurBis), a hostile server
        // keeps the connection open and sends on: as fast as the client
        // takes it (an endless body), or one byte every tropfenMs.
        bool endlos = false;
        std::optional<int> tropfenMs = std::nullopt;
    };
    struct Anfrage {
        QByteArray methode, pfad, koerper;
        QMap<QByteArray, QByteArray> kopf; // names in lower case
    };

    // The hostile answers every reader of the network is tried with: an
    // endless body, a Content-Length of 2 GiB (and a body to match, sent as
    // fast as taken), one byte every 5 s, the headers and then silence.
    struct Feindlich {
        const char* name;
        Antwort antwort;
    };
    static QVector<Feindlich> feindlich(const QByteArray& art = "application/json") {
        Antwort endlos{200, "{", art};
        endlos.laenge = -1;
        endlos.endlos = true;
        Antwort riesig{200, "{", art};
        riesig.laenge = qint64(2) << 30;
        riesig.endlos = true;
        Antwort tropfen{200, "", art};
        tropfen.laenge = 1000;
        tropfen.tropfenMs = 5000;
        Antwort still{200, "{\"a\":1}", art};
        still.nurBis = 0;
        return {{"endloser Körper", endlos},
                {"Content-Length 2 GiB", riesig},
                {"ein Byte alle 5 s", tropfen},
                {"Kopf, dann Stille", still}};
    }

    TestServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (auto* s = server_.nextPendingConnection()) {
                ++offen_;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { lesen(s); });
                connect(s, &QTcpSocket::disconnected, this, [this] { --offen_; });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    QString basis() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    void setze(const QByteArray& pfad, Antwort a) { antworten_[pfad] = std::move(a); }
    const QVector<Anfrage>& anfragen() const { return anfragen_; }
    // Connections not yet closed by either side.
    int offen() const { return offen_; }
    int zahl(const QByteArray& pfad) const {
        int n = 0;
        for (const auto& a : anfragen_)
            n += a.pfad == pfad;
        return n;
    }

private:
    void lesen(QTcpSocket* s) {
        auto& puffer = puffer_[s];
        puffer += s->readAll();
        const int ende = puffer.indexOf("\r\n\r\n");
        if (ende < 0) return;
        Anfrage a;
        const auto zeilen = puffer.left(ende).split('\n');
        const auto erste = zeilen.value(0).trimmed().split(' ');
        a.methode = erste.value(0);
        a.pfad = erste.value(1);
        for (int i = 1; i < zeilen.size(); ++i) {
            const int p = zeilen[i].indexOf(':');
            if (p > 0) a.kopf[zeilen[i].left(p).trimmed().toLower()] = zeilen[i].mid(p + 1).trimmed();
        }
        const int laenge = a.kopf.value("content-length", "0").toInt();
        if (puffer.size() < ende + 4 + laenge) return;
        a.koerper = puffer.mid(ende + 4, laenge);
        puffer_.remove(s);
        anfragen_.push_back(a);
        const Antwort antwort = antworten_.value(a.pfad, Antwort{404, "nicht da", "text/plain"});
        QByteArray r = "HTTP/1.1 " + QByteArray::number(antwort.status) + " X\r\n";
        r += "Content-Type: " + antwort.art + "\r\n";
        // A negative length sends none: the body then ends with the connection.
        if (antwort.laenge.value_or(0) >= 0)
            r += "Content-Length: " + QByteArray::number(antwort.laenge.value_or(antwort.koerper.size())) +
                 "\r\n";
        r += "Connection: close\r\n\r\n";
        r += antwort.nurBis ? antwort.koerper.left(*antwort.nurBis) : antwort.koerper;
        s->write(r);
        if (antwort.endlos) {
            // Only as much as the client has taken is written again, so the
            // server itself holds little.
            const QByteArray stueck(64 * 1024, 'x');
            connect(s, &QTcpSocket::bytesWritten, s, [s, stueck] {
                if (s->bytesToWrite() < 4 * stueck.size()) s->write(stueck);
            });
            s->write(stueck);
        } else if (antwort.tropfenMs) {
            auto* uhr = new QTimer(s);
            connect(uhr, &QTimer::timeout, s, [s] { s->write("x"); });
            uhr->start(*antwort.tropfenMs);
        } else if (!antwort.nurBis) {
            s->disconnectFromHost();
        }
    }

    QTcpServer server_;
    QMap<QByteArray, Antwort> antworten_;
    QMap<QTcpSocket*, QByteArray> puffer_;
    QVector<Anfrage> anfragen_;
    int offen_ = 0;
};
