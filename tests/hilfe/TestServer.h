#pragma once

// A small HTTP/1.1 server on the loopback interface for the network tests:
// answers each path with a fixed reply (status, body) and records what it
// was asked. One request per connection.

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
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
    };
    struct Anfrage {
        QByteArray methode, pfad, koerper;
        QMap<QByteArray, QByteArray> kopf; // names in lower case
    };

    TestServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (auto* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { lesen(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    QString basis() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    void setze(const QByteArray& pfad, Antwort a) { antworten_[pfad] = std::move(a); }
    const QVector<Anfrage>& anfragen() const { return anfragen_; }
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
        if (!antwort.nurBis) s->disconnectFromHost();
    }

    QTcpServer server_;
    QMap<QByteArray, Antwort> antworten_;
    QMap<QTcpSocket*, QByteArray> puffer_;
    QVector<Anfrage> anfragen_;
};
