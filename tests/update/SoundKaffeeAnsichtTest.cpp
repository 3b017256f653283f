/*
 * Renders the coffee pictures, the coffee view and its button without a user and checks their
 * pixels, texts and reactions. Stand connects a view with its model to a local server. A test sets
 * an answer, sends a mouse event or calls the model, waits for the model's geaendert signal and
 * then reads the texts from the widgets. Rendered pictures are also stored under a name per state.
 * Language and the window callback are shared by the whole process, so tests that change them put
 * them back at the end.
 */
#include "main/update/SoundKaffeeAnsicht.h"

#include "tests/hilfe/TestServer.h"
#include "tests/hilfe/QtTestHilfe.h"
#include "tests/hilfe/TextHilfe.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SPanelTeile.h"
#include "main/update/SUpdateFenster.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// Counts the pixels that are not fully transparent. This works only on an image with an alpha
// channel that was filled with transparent before drawing.
int gezeichnet(const QImage& b) {
    int n = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            n += qAlpha(b.pixel(x, y)) > 0;
    return n;
}

TEST(SKaffeeBild, JedeSorteSkaliertMitDerLeinwand) {
    testApp();
    for (auto s : SKaffeeSorten::alle) {
        QImage klein(96, 108, QImage::Format_ARGB32_Premultiplied),
            gross(192, 216, QImage::Format_ARGB32_Premultiplied);
        klein.fill(Qt::transparent);
        gross.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is read or saved.
            QPainter p(&klein);
            SKaffeeBild::zeichnen(p, QRectF(0, 0, 96, 108), s);
        }
        {
            QPainter p(&gross);
            SKaffeeBild::zeichnen(p, QRectF(0, 0, 192, 216), s);
        }
        // Both sides are doubled, so the drawn area should grow fourfold. The tolerance of 0.6
        // accepts ratios from 3.4 to 4.6. The lower bound for the small picture is 96 * 108 / 5 =
        // 2073 pixels, so an empty or nearly empty drawing fails.
        const double verhaeltnis = double(gezeichnet(gross)) / gezeichnet(klein);
        EXPECT_GT(gezeichnet(klein), 96 * 108 / 5) << SKaffeeSorten::rohwert(s);
        // Areas scale by four; only line widths keep their size.
        EXPECT_NEAR(verhaeltnis, 4.0, 0.6) << SKaffeeSorten::rohwert(s);
        // With KALVERO_BUILD unset the path would start at the root directory. The result of
        // saving is not checked, so the pictures do not decide the test.
        const QString ordner = QString::fromLocal8Bit(qgetenv("KALVERO_BUILD")) + "/update-bilder";
        QDir().mkpath(ordner);
        gross.save(ordner + "/kaffee-" +
                   QString::fromUtf8(SKaffeeSorten::rohwert(s)) + ".png");
    }
}

// The view is declared last and is thus destroyed first, while the server and the list its
// closures use still exist. Those closures hold this, so a Stand must not be moved.
struct Stand {
    bool app = (testApp(), true);
    TestServer server;
    QList<QUrl> geoeffnet;
    std::unique_ptr<SoundKaffeeAnsicht> ansicht;

    Stand() {
        // Set before the view is built, so that its texts are made in German whatever an earlier
        // test left behind.
        SoundSprache::setzeAktuell("de");
        SKaffee::Umgebung u;
        u.dienst = [this] { return server.basis().toStdString(); };
        u.oeffnen = [this](const QUrl& a) { geoeffnet << a; };
        u.vertraut = [](const QUrl&) { return true; };
        ansicht = std::make_unique<SoundKaffeeAnsicht>(std::make_unique<SKaffee>(u));
    }
    QStringList texte() {
        // Pending events run first, so that changes the view has queued are in the widgets before
        // they are read.
        QCoreApplication::processEvents();
        QStringList t;
        for (auto* k : ansicht->findChildren<QWidget*>())
            if (auto* s = dynamic_cast<SText*>(k)) t << s->text();
        return t;
    }
    // The cards carry the raw name of their kind as object name. The result is null if there is no
    // such card.
    QWidget* karte(const char* roh) {
        QCoreApplication::processEvents();
        return ansicht->findChild<QWidget*>(roh);
    }
};

TEST(SoundKaffeeAnsicht, KartenKlimaUndStatus) {
    Stand s;
    EXPECT_EQ(s.ansicht->width(), 580);
    auto t = s.texte();
    EXPECT_TRUE(t.contains("Gib Kalvero Energie mit Kaffee!"));
    EXPECT_TRUE(t.contains("Bezahlt wird sicher über Stripe in deinem Browser."));
    EXPECT_FALSE(t.filter("Klimaschutz").size()) << "no climate line at 0";
    for (const char* roh : {"espresso", "americano", "cappuccino", "karamell"})
        ASSERT_TRUE(s.karte(roh)) << roh;
    s.ansicht->adjustSize();
    rendere(*s.ansicht, "kaffee");

    s.server.setze("/v1/klima", {200, R"({"klima_cent":1234})"});
    ASSERT_TRUE(warte([&](auto f) { s.ansicht->modell().standHolen(f); }));
    EXPECT_TRUE(
        s.texte().contains("🌱 Bisher haben wir 12,34 € für den Klimaschutz abgeführt (Stripe Climate)."));

    // A click on a card sends its kind; meanwhile every card is disabled.
    s.server.setze("/v1/kaffee",
                   {200, R"({"status":"nein","text":"Heute ist die Kaffeemaschine kaputt, aber danke )"
                         R"(für den guten Willen – das bedeutet uns wirklich sehr viel!"})"});
    bool fertig = false;
    // The signal comes with every change, so the handler asks each time whether a request is still
    // running and does not take the first signal for the end.
    QObject::connect(&s.ansicht->modell(), &SKaffee::geaendert,
                     [&] { fertig = !s.ansicht->modell().laeuft(); });
    // A release without a press before it is enough for the card to react. The point (60, 60) has
    // to lie within the card.
    QMouseEvent los(QEvent::MouseButtonRelease, QPointF(60, 60), QPointF(60, 60), Qt::LeftButton,
                    Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(s.karte("americano"), &los);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.ansicht->modell().laeuft(), SKaffeeSorte::americano);
    // All four are blocked, not just the one clicked, because the model takes only one request at
    // a time.
    for (const char* roh : {"espresso", "americano", "cappuccino", "karamell"})
        EXPECT_FALSE(s.karte(roh)->isEnabled()) << roh;
    s.ansicht->adjustSize();
    rendere(*s.ansicht, "kaffee-laeuft");
    ASSERT_TRUE(warteBis([&] { return fertig; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(
        s.texte().contains("Heute ist die Kaffeemaschine kaputt, aber danke für den guten Willen – das "
                           "bedeutet uns wirklich sehr viel!"));
    // The message takes the place of the note about paying; the two are not shown together.
    EXPECT_FALSE(s.texte().contains("Bezahlt wird sicher über Stripe in deinem Browser."));
    EXPECT_TRUE(s.karte("espresso")->isEnabled());
    s.ansicht->adjustSize();
    rendere(*s.ansicht, "kaffee-meldung");
    // The climate request came first, so the coffee request is the entry at index 1.
    ASSERT_EQ(s.server.anfragen().size(), 2);
    EXPECT_EQ(s.server.anfragen()[1].koerper, R"({"sorte":"americano"})");
}

// The tips window in English: at rest, with the climate line, while a
// card is under way and with the window's own message. No drawn text or
// tool tip is still a German key, the explanation gets its height, and the
// window fits a 1,280 × 800 screen.
TEST(SoundKaffeeAnsicht, EnglischOhneDeutscheReste) {
    Stand s;
    SoundSprache::setzeAktuell("en");
    // Replaces the German view from the constructor with one built after the switch to English.
    // oeffnen is left out, since no answer in this test names a payment page.
    s.ansicht = std::make_unique<SoundKaffeeAnsicht>(std::make_unique<SKaffee>([&] {
        SKaffee::Umgebung u;
        u.dienst = [&s] { return s.server.basis().toStdString(); };
        u.vertraut = [](const QUrl&) { return true; };
        return u;
    }()));
    // Renders the current state, applies the checks that hold for every state and returns the
    // texts found, so that the caller can look for those of its own state.
    const auto pruefe = [&](const QString& name) {
        QCoreApplication::processEvents();
        s.ansicht->adjustSize();
        EXPECT_LE(s.ansicht->width(), 1280) << name.toStdString();
        EXPECT_LE(s.ansicht->height(), 800) << name.toStdString();
        for (auto* k : s.ansicht->findChildren<QWidget*>())
            if (k->isVisibleTo(s.ansicht.get()) && k->hasHeightForWidth()) {
                EXPECT_GE(k->height(), k->heightForWidth(k->width())) << name.toStdString();
            }
        rendere(*s.ansicht, name);
        QStringList t = testhilfe::gezeichneteTexte(*s.ansicht);
        t << testhilfe::hinweisTexte(*s.ansicht);
        // Comparing the joined texts with an empty string makes a failure print the leftovers
        // themselves.
        EXPECT_EQ(testhilfe::deutscheReste(t).join(" | ").toStdString(), "") << name.toStdString();
        return t;
    };
    const QStringList ruhig = pruefe("kaffee-en");
    EXPECT_TRUE(ruhig.contains(tq("Gib Kalvero Energie mit Kaffee!")));
    EXPECT_TRUE(ruhig.contains(tq("Die volle Party!")));

    s.server.setze("/v1/klima", {200, R"({"klima_cent":1234})"});
    ASSERT_TRUE(warte([&](auto f) { s.ansicht->modell().standHolen(f); }));
    // 1234 cents are shown as an amount beginning with 12, so searching for "12" finds the climate
    // line without fixing its English wording.
    EXPECT_FALSE(pruefe("kaffee-klima-en").filter(QStringLiteral("12")).isEmpty());

    // No payment page and no text of the server's: the window's own message.
    s.server.setze("/v1/kaffee", {200, R"({"status":"nein"})"});
    bool fertig = false;
    QObject::connect(&s.ansicht->modell(), &SKaffee::geaendert,
                     [&] { fertig = !s.ansicht->modell().laeuft(); });
    s.ansicht->modell().spendieren(SKaffeeSorte::karamell);
    // Must come before the wait, while the request is still open; afterwards this state can no
    // longer be drawn.
    pruefe("kaffee-laeuft-en");
    ASSERT_TRUE(warteBis([&] { return fertig; }));
    EXPECT_TRUE(pruefe("kaffee-meldung-en").contains(tq("Die Bezahlseite lässt sich gerade nicht öffnen.")));
    SoundSprache::setzeAktuell("de");
}

// The button does not open a window itself but calls the function stored in
// SUpdateFenster::kaffee(), which the test replaces with a counter.
TEST(SoundKaffeeKnopf, OeffnetDasKaffeeFenster) {
    testApp();
    SoundKaffeeKnopf k;
    EXPECT_EQ(k.toolTip(), "Kaffee spendieren");
    int geoeffnet = 0;
    SUpdateFenster::kaffee() = [&] { ++geoeffnet; };
    QMouseEvent los(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
    QApplication::sendEvent(&k, &los);
    EXPECT_EQ(geoeffnet, 1);
    const QImage bild = rendere(k, "kaffee-knopf");
    // Counts pixels with a grey value above 120. More than 20 of them show that a light symbol was
    // drawn and not just a dark area.
    int hell = 0;
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x)
            hell += qGray(bild.pixel(x, y)) > 120;
    EXPECT_GT(hell, 20);
    // The stored function refers to the local counter, so it must be gone before the test returns.
    // A later call would otherwise write to a variable that no longer exists.
    SUpdateFenster::kaffee() = nullptr;
}

} // namespace
