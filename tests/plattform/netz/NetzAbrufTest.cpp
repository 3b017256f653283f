// The guarded read of a reply against a hostile loopback server: an endless
// body, a Content-Length of 2 GiB, one byte every 5 s, and headers followed
// by silence each end with the limit they break, while this process grows
// by far less than 50 MB; a well-behaved reply arrives whole.
#include "plattform/netz/NetzAbruf.h"

#include "tests/hilfe/QtTestHilfe.h"
#include "tests/hilfe/Speicherbelegung.h"
#include "tests/hilfe/TestServer.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <memory>
#include <stdexcept>
#include <vector>

using NetzAbruf::Abbruch;

namespace {

struct Lauf {
    std::unique_ptr<TestServer> server = std::make_unique<TestServer>();
    std::optional<NetzAbruf::Ergebnis> ergebnis;
};

} // namespace

TEST(NetzAbruf, HostileAnswersEndAtTheirLimitWithoutFillingTheMemory) {
    testApp();
    QNetworkAccessManager netz;
    const auto faelle = TestServer::feindlich();
    const auto n = static_cast<std::size_t>(faelle.size());
    struct Erwartet {
        Abbruch mitZeit, mitStille; // with a whole time; with a silence watch only
    };
    const Erwartet erwartet[] = {{Abbruch::zuGross, Abbruch::zuGross},
                                 {Abbruch::zuGross, Abbruch::zuGross},
                                 {Abbruch::zeit, Abbruch::stillstand},
                                 {Abbruch::zeit, Abbruch::stillstand}};
    const NetzAbruf::Grenzen mitZeit{.hoechstBytes = 1 << 20, .gesamtMs = 3000};
    const NetzAbruf::Grenzen mitStille{.hoechstBytes = 1 << 20, .stilleMs = 1500, .mindestBytes = 1024};

    const std::int64_t vorher = belegtBytes();
    std::int64_t hoechstens = vorher;
    std::vector<Lauf> laeufe(2 * n);
    for (std::size_t i = 0; i < laeufe.size(); ++i) {
        Lauf& l = laeufe[i];
        l.server->setze("/x", faelle[static_cast<qsizetype>(i % n)].antwort);
        QNetworkReply* antwort = netz.get(QNetworkRequest(QUrl(l.server->basis() + "/x")));
        NetzAbruf::bewachen(antwort, i < n ? mitZeit : mitStille,
                            [&l](NetzAbruf::Ergebnis e) { l.ergebnis = std::move(e); });
    }
    // Every transfer ends within its limits (the bound here only keeps a
    // broken watch from hanging the test).
    EXPECT_TRUE(warteBis(
        [&] {
            hoechstens = std::max(hoechstens, belegtBytes());
            return std::all_of(laeufe.begin(), laeufe.end(),
                               [](const Lauf& l) { return l.ergebnis.has_value(); });
        },
        60));
    for (std::size_t i = 0; i < laeufe.size(); ++i) {
        SCOPED_TRACE(std::string(faelle[static_cast<qsizetype>(i % n)].name) +
                     (i < n ? ", Gesamtzeit" : ", Stille"));
        ASSERT_TRUE(laeufe[i].ergebnis);
        const auto& e = *laeufe[i].ergebnis;
        const auto& w = erwartet[i % n];
        EXPECT_EQ(e.abbruch, i < n ? w.mitZeit : w.mitStille);
        EXPECT_FALSE(e.vollstaendig());
        EXPECT_TRUE(e.koerper.isEmpty()); // nothing of a broken reply is handed on
        EXPECT_LE(e.empfangen, (1 << 20) + 256 * 1024);
    }
    EXPECT_LT(hoechstens - vorher, 50 << 20) << "vorher " << vorher << ", höchstens " << hoechstens;
    // The servers saw the client go.
    for (auto& l : laeufe)
        EXPECT_TRUE(warteBis([&] { return l.server->offen() == 0; })) << l.server->basis().toStdString();
}

TEST(NetzAbruf, AWellBehavedReplyArrivesWholeWithItsStatus) {
    testApp();
    QNetworkAccessManager netz;
    TestServer server;
    const QByteArray koerper(300000, 'k');
    server.setze("/gut", {200, koerper, "application/octet-stream"});
    server.setze("/fehlt", {404, "nein", "text/plain"});
    struct Fall {
        const char* pfad;
        std::int64_t hoechst;
        int status;
        QByteArray koerper;
        Abbruch abbruch;
    };
    const Fall faelle[] = {
        {"/gut", 300000, 200, koerper, Abbruch::keiner},
        {"/gut", 0, 200, koerper, Abbruch::keiner},
        {"/gut", 299999, 200, {}, Abbruch::zuGross},
        {"/fehlt", 1000, 404, "nein", Abbruch::keiner},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::string(f.pfad) + " " + std::to_string(f.hoechst));
        std::optional<NetzAbruf::Ergebnis> ergebnis;
        NetzAbruf::bewachen(netz.get(QNetworkRequest(QUrl(server.basis() + f.pfad))),
                            {.hoechstBytes = f.hoechst, .gesamtMs = 20000},
                            [&](NetzAbruf::Ergebnis e) { ergebnis = std::move(e); });
        ASSERT_TRUE(warteBis([&] { return ergebnis.has_value(); }));
        EXPECT_EQ(ergebnis->abbruch, f.abbruch);
        EXPECT_EQ(ergebnis->status, f.status);
        EXPECT_EQ(ergebnis->koerper, f.koerper);
        EXPECT_EQ(ergebnis->url, QUrl(server.basis() + f.pfad));
    }
}

// A part taker that refuses ends the transfer; what `fertig` throws stays in
// the watch, and the event loop runs on.
TEST(NetzAbruf, ARefusedPartEndsItAndNothingThrownReachesQt) {
    testApp();
    QNetworkAccessManager netz;
    TestServer server;
    server.setze("/a", {200, QByteArray(100000, 'a'), "application/octet-stream"});
    std::optional<NetzAbruf::Ergebnis> ergebnis;
    int teile = 0;
    NetzAbruf::bewachen(
        netz.get(QNetworkRequest(QUrl(server.basis() + "/a"))), {.gesamtMs = 20000},
        [&](NetzAbruf::Ergebnis e) { ergebnis = std::move(e); },
        [&](const QByteArray&) { return ++teile < 1; });
    ASSERT_TRUE(warteBis([&] { return ergebnis.has_value(); }));
    EXPECT_EQ(ergebnis->abbruch, Abbruch::ablage);
    EXPECT_EQ(teile, 1);

    bool gerufen = false;
    NetzAbruf::bewachen(netz.get(QNetworkRequest(QUrl(server.basis() + "/a"))), {.gesamtMs = 20000},
                        [&](NetzAbruf::Ergebnis) {
                            gerufen = true;
                            throw std::runtime_error("vom Aufrufer");
                        });
    ASSERT_TRUE(warteBis([&] { return gerufen; }));
    bool weiter = false;
    QTimer::singleShot(0, [&] { weiter = true; });
    EXPECT_TRUE(warteBis([&] { return weiter; }));
}
