/*
 * Drives the coffee model against a local HTTP server and checks its prices, messages, opened
 * pages and climate amount. Aufbau owns the server and a list of the addresses the model wanted to
 * open, and its closures link both to an SKaffee. A test sets an answer for a path, starts a
 * request inside warte or warteBis so that the event loop runs until the callback fires, and then
 * reads the model's state. The texts compared are German, so the current language, which is shared
 * by the whole process, must be "de" when a message is made.
 */
#include "main/update/SKaffee.h"

#include "main/einstellungen/SoundSprache.h"
#include "tests/hilfe/QtTestHilfe.h"
#include "tests/hilfe/Speicherbelegung.h"
#include "tests/hilfe/TestServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The closures made by umgebung() hold this, so an Aufbau must stay at one address and outlive any
// SKaffee built from it. Members are set up in declaration order, which is why app stands first:
// testApp() has run before the server is built.
struct Aufbau {
    bool app = (testApp(), true);
    TestServer server;
    QList<QUrl> geoeffnet;
    bool vertraut = true;

    SKaffee::Umgebung umgebung(bool demo = false) {
        SKaffee::Umgebung u;
        // The address is asked for through a closure, so a test can put another service in its
        // place without touching the server.
        u.dienst = [this] { return server.basis().toStdString(); };
        u.demo = demo;
        // Records the address instead of starting a browser, so a test can count what would have
        // been opened.
        u.oeffnen = [this](const QUrl& a) { geoeffnet << a; };
        // The loopback server stands in for the verified https service.
        u.vertraut = [this](const QUrl&) { return vertraut; };
        return u;
    }
};

// Ties the order of alle, the prices in cents and the raw names together by index. The raw names
// are what the service receives, and reading them back is strict: "Espresso" with a capital letter
// gives no kind, and neither does an empty text.
TEST(SKaffeeSorte, Vokabular) {
    EXPECT_EQ(SKaffeeSorten::alle.size(), 4u);
    const int preise[] = {199, 299, 399, 499};
    const char* roh[] = {"espresso", "americano", "cappuccino", "karamell"};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto s = SKaffeeSorten::alle[i];
        EXPECT_EQ(SKaffeeSorten::cent(s), preise[i]);
        EXPECT_EQ(SKaffeeSorten::rohwert(s), roh[i]);
        EXPECT_EQ(SKaffeeSorten::ausRohwert(roh[i]), s);
    }
    EXPECT_FALSE(SKaffeeSorten::ausRohwert("Espresso"));
    EXPECT_FALSE(SKaffeeSorten::ausRohwert(""));
}

TEST(SKaffee, EuroInBeidenSprachen) {
    struct Fall {
        int cent;
        const char *de, *en;
    };
    // The amounts cover the edges of the format: 5 cents needs the zeros in front (0,05), 0 still
    // shows two decimals, and 100000 gives 1000,00 without a thousands separator. German puts the
    // sign behind a space, English directly in front.
    const Fall faelle[] = {{199, "1,99 €", "€1.99"},
                           {12345, "123,45 €", "€123.45"},
                           {5, "0,05 €", "€0.05"},
                           {0, "0,00 €", "€0.00"},
                           {100000, "1000,00 €", "€1000.00"}};
    for (const auto& f : faelle) {
        SoundSprache::setzeAktuell("de");
        EXPECT_EQ(SKaffee::euro(f.cent), QString::fromUtf8(f.de));
        SoundSprache::setzeAktuell("en");
        EXPECT_EQ(SKaffee::euro(f.cent), QString::fromUtf8(f.en));
    }
    // The language outlives the test, and later tests compare German messages without setting it
    // themselves.
    SoundSprache::setzeAktuell("de");
}

QByteArray json(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

TEST(SKaffee, SpendierenNachAntwort) {
    SoundSprache::setzeAktuell("de");
    const QString danke = "Die Bezahlseite ist in deinem Browser geöffnet. Danke!";
    const QString nichtOffen = "Die Bezahlseite lässt sich gerade nicht öffnen.";
    const QString keine = "Keine Verbindung. Bitte später noch einmal.";
    const QString seite = "https://zahlen.example/s/1";
    struct Fall {
        const char* was;
        TestServer::Antwort antwort;
        bool vertraut;
        QString meldung;
        bool oeffnet;
    };
    // The body decides, not the HTTP code: a 500 with a good body still opens the page. A page
    // opens only for the exact status "ok" with an https address over a connection that vertraut
    // accepts. Otherwise the service's own text is shown if there is one, else the model's message
    // about the page, while a body that is not JSON counts as no connection.
    const Fall faelle[] = {
        {"ok mit https", {200, json({{"status", "ok"}, {"zahlung_url", seite}})}, true, danke, true},
        {"Status 500 mit gutem Körper",
         {500, json({{"status", "ok"}, {"zahlung_url", seite}})},
         true,
         danke,
         true},
        {"http-Seite mit Text",
         {200, json({{"status", "ok"}, {"zahlung_url", "http://x.example"}, {"text", "Nein"}})},
         true,
         "Nein",
         false},
        {"http-Seite ohne Text",
         {200, json({{"status", "ok"}, {"zahlung_url", "http://x.example"}})},
         true,
         nichtOffen,
         false},
        {"OK in Großbuchstaben",
         {200, json({{"status", "OK"}, {"zahlung_url", seite}})},
         true,
         nichtOffen,
         false},
        {"ok ohne Seite", {200, json({{"status", "ok"}})}, true, nichtOffen, false},
        {"Text des Dienstes",
         {200, json({{"status", "aus"}, {"text", "Heute nicht."}})},
         true,
         "Heute nicht.",
         false},
        {"HTML", {200, "<html>hallo</html>", "text/html"}, true, keine, false},
        {"Antwort über unsichere Verbindung",
         {200, json({{"status", "ok"}, {"zahlung_url", seite}})},
         false,
         nichtOffen,
         false},
    };
    for (const auto& f : faelle) {
        // A new server and model for each case keep the count of requests and opened pages at what
        // this one case caused.
        Aufbau a;
        a.vertraut = f.vertraut;
        a.server.setze("/v1/kaffee", f.antwort);
        SKaffee k(a.umgebung());
        ASSERT_TRUE(warte([&](auto fertig) {
            k.spendieren(SKaffeeSorte::cappuccino, fertig);
            // Checked before control goes back to the event loop: the running kind is set by the
            // call itself, and the message is still empty until the answer has been handled.
            EXPECT_EQ(k.laeuft(), SKaffeeSorte::cappuccino);
            EXPECT_FALSE(k.meldung());
        }));
        // The "-" stands for a missing message, which matches none of the expected texts and so
        // shows up as a failure.
        EXPECT_EQ(k.meldung().value_or("-"), f.meldung) << f.was;
        EXPECT_FALSE(k.laeuft()) << f.was;
        EXPECT_EQ(a.geoeffnet.size(), f.oeffnet ? 1 : 0) << f.was;
        // Must stop the test on failure, because the next line reads the first entry.
        ASSERT_EQ(a.server.anfragen().size(), 1);
        const auto& anf = a.server.anfragen()[0];
        EXPECT_EQ(anf.methode, "POST");
        EXPECT_EQ(anf.kopf.value("content-type"), "application/json");
        EXPECT_EQ(anf.koerper, R"({"sorte":"cappuccino"})");
    }
}

TEST(SKaffee, NurEineAnfrageZurZeitUndKeineVerbindung) {
    Aufbau a;
    a.server.setze("/v1/kaffee", {200, json({{"status", "ok"}, {"zahlung_url", "https://z.example"}})});
    SKaffee k(a.umgebung());
    ASSERT_TRUE(warte([&](auto fertig) {
        k.spendieren(SKaffeeSorte::espresso, fertig);
        bool sofort = false;
        // A second call while one is running calls back at once, sends nothing and leaves the
        // running kind at espresso. The server's count of one request below confirms it.
        k.spendieren(SKaffeeSorte::karamell, [&] { sofort = true; });
        EXPECT_TRUE(sofort);
        EXPECT_EQ(k.laeuft(), SKaffeeSorte::espresso);
    }));
    EXPECT_EQ(a.server.anfragen().size(), 1);

    // Nothing listens at this address.
    auto u = a.umgebung();
    u.dienst = [] { return std::string("http://127.0.0.1:1"); };
    SKaffee weg(u);
    ASSERT_TRUE(warte([&](auto fertig) { weg.spendieren(SKaffeeSorte::espresso, fertig); }));
    EXPECT_EQ(weg.meldung(), "Keine Verbindung. Bitte später noch einmal.");
}

TEST(SKaffee, KlimaStand) {
    Aufbau a;
    SKaffee k(a.umgebung());
    struct Fall {
        const char* was;
        TestServer::Antwort antwort;
        int cent;
    };
    // The cases share one model and build on each other, so their order matters. The list leaves
    // the 1234 from the case before, whereas an object with a text, a fraction or no value sets 0.
    // The 99 arrives with code 500 and still counts.
    const Fall faelle[] = {
        {"Zahl", {200, json({{"klima_cent", 1234}})}, 1234},
        {"Liste lässt den Stand", {200, "[1,2]"}, 1234},
        {"Text statt Zahl", {200, json({{"klima_cent", "1234"}})}, 0},
        {"Zahl wieder", {500, json({{"klima_cent", 99}})}, 99},
        {"ohne Wert", {200, json({{"anderes", 1}})}, 0},
        {"Bruch", {200, json({{"klima_cent", 12.5}})}, 0},
    };
    for (const auto& f : faelle) {
        a.server.setze("/v1/klima", f.antwort);
        ASSERT_TRUE(warte([&](auto fertig) { k.standHolen(fertig); }));
        EXPECT_EQ(k.klimaCent(), f.cent) << f.was;
    }
}

// Hostile servers for both requests, all at once: the payment request ends
// with its message within its limits, the climate amount stays as it was
// (that request never shows a message), and the process grows by far less
// than 50 MB.
TEST(SKaffee, FeindlicheServerEndenInDerFristOhneSpeicherZuFuellen) {
    testApp();
    const auto feindlich = TestServer::feindlich();
    // The closures keep the address of their Aufbau, so it lives behind a pointer that stays put
    // when the vector grows. modelle is declared second and is therefore destroyed first, while
    // the servers still exist.
    std::vector<std::unique_ptr<Aufbau>> aufbauten;
    std::vector<std::unique_ptr<SKaffee>> modelle;
    for (qsizetype i = 0; i < feindlich.size(); ++i) {
        auto& a = *aufbauten.emplace_back(std::make_unique<Aufbau>());
        a.server.setze("/v1/klima", {200, json({{"klima_cent", 1234}})});
        auto& k = *modelle.emplace_back(std::make_unique<SKaffee>(a.umgebung()));
        ASSERT_TRUE(warte([&](auto fertig) { k.standHolen(fertig); }));
        // A known amount is loaded first, so that "unchanged" later can be told from the starting
        // value 0.
        ASSERT_EQ(k.klimaCent(), 1234);
        a.server.setze("/v1/klima", feindlich[i].antwort);
        a.server.setze("/v1/kaffee", feindlich[i].antwort);
    }
    // Measured after the setup, so that servers and models do not count towards the growth.
    const std::int64_t vorher = belegtBytes();
    std::int64_t hoechstens = vorher;
    int fertig = 0;
    for (auto& k : modelle) {
        // Both requests of every model start without waiting for each other, so 2 callbacks per
        // model are due, which is the number the wait below compares with.
        k->standHolen([&] { ++fertig; });
        k->spendieren(SKaffeeSorte::cappuccino, [&] { ++fertig; });
    }
    EXPECT_TRUE(warteBis(
        [&] {
            // Memory is sampled at each poll, because a peak during the requests could be gone
            // again by the end.
            hoechstens = std::max(hoechstens, belegtBytes());
            return fertig == 2 * static_cast<int>(modelle.size());
        },
        90));
    for (qsizetype i = 0; i < feindlich.size(); ++i) {
        SCOPED_TRACE(feindlich[i].name);
        const SKaffee& k = *modelle[static_cast<std::size_t>(i)];
        EXPECT_EQ(k.klimaCent(), 1234);
        EXPECT_EQ(k.meldung().value_or("").toStdString(), "Keine Verbindung. Bitte später noch einmal.");
        EXPECT_FALSE(k.laeuft());
        EXPECT_TRUE(aufbauten[static_cast<std::size_t>(i)]->geoeffnet.isEmpty());
    }
    // 50 << 20 is 52,428,800 bytes, compared with the growth over the baseline and not with the
    // total.
    EXPECT_LT(hoechstens - vorher, 50 << 20) << "vorher " << vorher << ", höchstens " << hoechstens;
}

// In demo mode both calls still run their callbacks, so callers need no special case, but no
// request reaches the server: the amount stays 0 although 1234 is on offer, and there is no
// message.
TEST(SKaffee, SchaukastenSendetNichts) {
    Aufbau a;
    a.server.setze("/v1/klima", {200, json({{"klima_cent", 1234}})});
    SKaffee k(a.umgebung(true));
    ASSERT_TRUE(warte([&](auto fertig) { k.standHolen(fertig); }));
    ASSERT_TRUE(warte([&](auto fertig) { k.spendieren(SKaffeeSorte::espresso, fertig); }));
    EXPECT_EQ(k.klimaCent(), 0);
    EXPECT_FALSE(k.laeuft());
    EXPECT_FALSE(k.meldung());
    EXPECT_TRUE(a.server.anfragen().isEmpty());
}

} // namespace
