// The downloader's limits against loopback servers: a size cap that stops
// the transfer at the limit, a time-out for a server that sends nothing, and
// nothing left behind on either failure.
#include "main/ki/SLader.h"

#include "tests/hilfe/QtTestHilfe.h"
#include "tests/hilfe/TestServer.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <sys/stat.h>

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
