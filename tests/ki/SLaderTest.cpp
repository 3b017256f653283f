// The downloader's limits against loopback servers: a size cap that stops
// the transfer at the limit, a time-out for a server that sends nothing, and
// nothing left behind on either failure.
#include "main/ki/SLader.h"

#include "tests/hilfe/QtTestHilfe.h"
#include "tests/hilfe/TestServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inhalt(const fs::path& ordner) {
    std::vector<fs::path> r;
    for (const auto& e : fs::directory_iterator(ordner))
        r.push_back(e.path());
    return r;
}

SLader::Ergebnis laden(const QUrl& adresse, const SLader::Grenzen& g) {
    SLader lader;
    SLader::Ergebnis ergebnis;
    EXPECT_TRUE(warte([&](auto fertig) {
        lader.laden(adresse, g, [&, fertig](SLader::Ergebnis e) {
            ergebnis = std::move(e);
            fertig();
        });
    }));
    return ergebnis;
}

} // namespace

TEST(SLader, GroessenGrenzeBrichtAbUndLaesstNichtsLiegen) {
    testApp();
    TestServer server;
    server.setze("/dl/a.zip", {200, QByteArray(10000, 'x'), "application/zip"});
    const QUrl adresse(server.basis() + "/dl/a.zip");
    const auto ordner = testOrdner("lader-grenze");
    struct Fall {
        std::int64_t hoechstens;
        bool ok;
    };
    for (const Fall f : {Fall{1000, false}, Fall{9999, false}, Fall{10000, true}, Fall{0, true}}) {
        SLader::Grenzen g;
        g.ordner = ordner;
        g.hoechstBytes = f.hoechstens;
        const auto e = laden(adresse, g);
        if (!f.ok) {
            EXPECT_EQ(e.fehler, SLader::zuGross()) << f.hoechstens;
            EXPECT_EQ(inhalt(ordner), std::vector<fs::path>{}) << f.hoechstens;
            continue;
        }
        ASSERT_TRUE(e.fehler.isEmpty()) << e.fehler.toStdString();
        EXPECT_EQ(e.datei.parent_path(), ordner);
        EXPECT_EQ(fs::file_size(e.datei), 10000u);
        // Readable by this user only.
        struct stat st {};
        ASSERT_EQ(::stat(e.datei.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        fs::remove(e.datei);
    }
    fs::remove_all(ordner);
}

TEST(SLader, EinStummerServerLaeuftInDieZeitGrenze) {
    testApp();
    // Takes the connection and the request, and answers nothing.
    QTcpServer stumm;
    ASSERT_TRUE(stumm.listen(QHostAddress::LocalHost, 0));
    std::vector<QTcpSocket*> offen;
    QObject::connect(&stumm, &QTcpServer::newConnection, [&] {
        while (auto* s = stumm.nextPendingConnection())
            offen.push_back(s);
    });
    const auto ordner = testOrdner("lader-stumm");
    SLader::Grenzen g;
    g.ordner = ordner;
    g.stilleMs = 300;
    const auto e = laden(QUrl(QStringLiteral("http://127.0.0.1:%1/dl/a.zip").arg(stumm.serverPort())), g);
    EXPECT_FALSE(e.fehler.isEmpty());
    EXPECT_TRUE(e.datei.empty());
    EXPECT_EQ(inhalt(ordner), std::vector<fs::path>{});
    fs::remove_all(ordner);
}

// The answer that overshoots the limit arrives in one piece (header and body
// in one write, as a busy machine reads them): the transfer ends with the
// limit, and no progress is reported after its end, which would show the
// download running again.
TEST(SLader, NachDemEndeKeinFortschrittMehr) {
    testApp();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (auto* s = server.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                if (!s->readAll().contains("\r\n\r\n")) return;
                const QByteArray koerper(10000, 'x');
                s->write("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " +
                         QByteArray::number(koerper.size()) + "\r\nConnection: close\r\n\r\n" + koerper);
                s->waitForBytesWritten(1000);
                // The client's network thread takes it all in before the
                // main thread looks at any of it, as on a busy machine.
                ::usleep(200000);
                s->disconnectFromHost();
            });
        }
    });
    const auto ordner = testOrdner("lader-ende");
    for (int runde = 0; runde < 5; ++runde) {
        SLader lader;
        bool zuEnde = false;
        int spaeter = 0;
        QObject::connect(&lader, &SLader::fortschritt, [&](double) { spaeter += zuEnde; });
        SLader::Grenzen g;
        g.ordner = ordner;
        g.hoechstBytes = 1000;
        SLader::Ergebnis ergebnis;
        ASSERT_TRUE(warte([&](auto fertig) {
            lader.laden(QUrl(QStringLiteral("http://127.0.0.1:%1/dl/a.zip").arg(server.serverPort())), g,
                        [&, fertig](SLader::Ergebnis e) {
                            ergebnis = std::move(e);
                            zuEnde = true;
                            fertig();
                        });
        }));
        // What Qt still has queued for the transfer comes in meanwhile.
        QElapsedTimer uhr;
        uhr.start();
        warteBis([&] { return uhr.elapsed() > 100; });
        EXPECT_EQ(ergebnis.fehler, SLader::zuGross());
        EXPECT_EQ(spaeter, 0) << "progress after the end, round " << runde;
        EXPECT_EQ(inhalt(ordner), std::vector<fs::path>{});
    }
    fs::remove_all(ordner);
}
