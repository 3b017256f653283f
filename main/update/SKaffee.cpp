/*
 * Fetches the climate amount and orders a payment page for a coffee, which then opens in the
 * browser. Both requests take the service address from the Umgebung, go out through one shared
 * network access and are watched by NetzAbruf, whose result is read as a JSON object. The model
 * may disappear in the meantime: its fields are written only if it still exists, while the
 * caller's callback runs regardless. An order in progress is held in laeuft_, which blocks a
 * second one until the reply has been handled.
 */
#include "main/update/SKaffee.h"

#include "main/einstellungen/SoundProtokoll.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/update/SDienst.h"
#include "plattform/netz/NetzAbruf.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <cstdlib>

namespace {

QString tq(const char* deutsch) {
    return QString::fromStdString(T(deutsch));
}

// One network access shared by every model, so a reply still arrives (and a
// payment page still opens) after the window's model has gone.
QNetworkAccessManager& netz() {
    // Created on first use and never deleted, so it is not torn down during exit after Qt's
    // application object.
    static auto* n = new QNetworkAccessManager();
    return *n;
}

// The body as a JSON object; none for anything else.
std::optional<QJsonObject> objekt(const QByteArray& koerper) {
    QJsonParseError fehler{};
    const auto d = QJsonDocument::fromJson(koerper, &fehler);
    // Valid JSON alone is not enough: an array such as [1,2] parses but gives none here.
    if (fehler.error != QJsonParseError::NoError || !d.isObject()) return std::nullopt;
    return d.object();
}

std::string grund(NetzAbruf::Abbruch a) {
    return a == NetzAbruf::Abbruch::zuGross ? "Antwort zu groß" : "keine rechtzeitige Antwort";
}

} // namespace

// These texts go out in the order request as "sorte", so they are part of the protocol and must
// not be translated or renamed.
std::string_view SKaffeeSorten::rohwert(SKaffeeSorte s) {
    switch (s) {
    case SKaffeeSorte::espresso:
        return "espresso";
    case SKaffeeSorte::americano:
        return "americano";
    case SKaffeeSorte::cappuccino:
        return "cappuccino";
    case SKaffeeSorte::karamell:
        return "karamell";
    }
    return {};
}

std::optional<SKaffeeSorte> SKaffeeSorten::ausRohwert(std::string_view text) {
    // Searches through rohwert, which keeps the texts in one place. The match is exact: "Espresso"
    // with a capital gives none.
    for (auto s : alle)
        if (rohwert(s) == text) return s;
    return std::nullopt;
}

QString SKaffeeSorten::name(SKaffeeSorte s) {
    switch (s) {
    case SKaffeeSorte::espresso:
        return QStringLiteral("Espresso");
    case SKaffeeSorte::americano:
        return QStringLiteral("Americano");
    case SKaffeeSorte::cappuccino:
        return QStringLiteral("Cappuccino");
    case SKaffeeSorte::karamell:
        return tq("Mit allem & Karamell");
    }
    return {};
}

QString SKaffeeSorten::spruch(SKaffeeSorte s) {
    switch (s) {
    case SKaffeeSorte::espresso:
        return tq("Hellwach!");
    case SKaffeeSorte::americano:
        return tq("Ganz lässig.");
    case SKaffeeSorte::cappuccino:
        return tq("Mit Schnurrbart.");
    case SKaffeeSorte::karamell:
        return tq("Die volle Party!");
    }
    return {};
}

int SKaffeeSorten::cent(SKaffeeSorte s) {
    // The price follows from the enumerator's number: 0 gives 199, 2 gives 399. Reordering the
    // enum therefore changes prices.
    return 199 + 100 * static_cast<int>(s);
}

SKaffee::Umgebung SKaffee::standardUmgebung() {
    Umgebung u;
    u.dienst = [] { return SDienst::dienst(); };
    const char* demo = std::getenv("KALVERO_DEMO");
    // Only the exact value "1" turns the demo on; "true" or an empty value does not.
    u.demo = demo && std::string_view(demo) == "1";
    u.oeffnen = [](const QUrl& adresse) { QDesktopServices::openUrl(adresse); };
    // Qt verifies the server's certificate for https and fails the request
    // otherwise; no error is ever ignored here.
    u.vertraut = [](const QUrl& von) { return von.scheme() == QLatin1String("https"); };
    return u;
}

SKaffee::SKaffee(Umgebung u, QObject* eltern) : QObject(eltern), u_(std::move(u)) {}

QString SKaffee::euro(int cent) {
    // Splits into euros and two padded digits: 305 gives 3 and "05", shown as "3,05 €" or "€3.05".
    // The amount must not be negative, as the remainder would carry a minus sign of its own.
    const int ganz = cent / 100, rest = cent % 100;
    const QString zwei = QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
    if (SoundSprache::englisch()) return QStringLiteral("€%1.%2").arg(ganz).arg(zwei);
    return QStringLiteral("%1,%2 €").arg(ganz).arg(zwei);
}

void SKaffee::standHolen(std::function<void()> fertig) {
    const QUrl adresse(QString::fromStdString(u_.dienst() + "/v1/klima"), QUrl::StrictMode);
    // In the demo or with an invalid address no request is made, and the callback runs at once,
    // before this call returns.
    if (u_.demo || !adresse.isValid()) {
        if (fertig) fertig();
        return;
    }
    QNetworkReply* antwort = netz().get(QNetworkRequest(adresse));
    // Turns null when the model is destroyed, so the reply can tell whether there is still
    // anything to update.
    QPointer<SKaffee> selbst(this);
    NetzAbruf::bewachen(antwort, klimaGrenzen, [selbst, fertig = std::move(fertig)](NetzAbruf::Ergebnis e) {
        // Only the body decides; the HTTP status is not looked at. A
        // failure keeps the last amount and shows nothing.
        if (e.abbruch != NetzAbruf::Abbruch::keiner)
            SoundProtokoll::schreibe("Klimabetrag nicht geholt: " + grund(e.abbruch));
        const auto o =
            e.abbruch != NetzAbruf::Abbruch::keiner || !e.status ? std::nullopt : objekt(e.koerper);
        if (selbst && o) {
            const QJsonValue wert = o->value(QStringLiteral("klima_cent"));
            const double d = wert.toDouble();
            // Accepts whole numbers only: 1250 passes, 12.5 is cut to 12 and no longer matches,
            // and the string "1250" is not a number. An object without a usable amount sets 0,
            // unlike a failed request, which keeps the old value.
            const bool ganz = wert.isDouble() && d == static_cast<double>(static_cast<qint64>(d));
            selbst->klimaCent_ = ganz ? static_cast<int>(d) : 0;
            emit selbst->geaendert();
        }
        if (fertig) fertig();
    });
}

void SKaffee::spendieren(SKaffeeSorte sorte, std::function<void()> fertig) {
    const QUrl adresse(QString::fromStdString(u_.dienst() + "/v1/kaffee"), QUrl::StrictMode);
    if (laeuft_ || u_.demo || !adresse.isValid()) {
        if (fertig) fertig();
        return;
    }
    // Set before the signal, so listeners already see the order as running and the old message
    // gone.
    laeuft_ = sorte;
    meldung_.reset();
    emit geaendert();

    QNetworkRequest anfrage(adresse);
    anfrage.setTransferTimeout(15000);
    anfrage.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Redirects are followed, but not from https down to http.
    anfrage.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const QJsonObject koerper{{QStringLiteral("sorte"), QString::fromUtf8(SKaffeeSorten::rohwert(sorte))}};
    QNetworkReply* antwort = netz().post(anfrage, QJsonDocument(koerper).toJson(QJsonDocument::Compact));
    QPointer<SKaffee> selbst(this);
    // Copied out of the model, because the reply may arrive after it has gone and the page should
    // still open.
    auto oeffnen = u_.oeffnen;
    auto vertraut = u_.vertraut;
    // A reply too large or too slow counts as no reply.
    NetzAbruf::bewachen(antwort, kaffeeGrenzen,
                        [selbst, oeffnen, vertraut, fertig = std::move(fertig)](NetzAbruf::Ergebnis e) {
                            // Stands unless a JSON object arrives; after that one of the three
                            // branches below replaces it.
                            QString meldung = tq("Keine Verbindung. Bitte später noch einmal.");
                            if (e.abbruch != NetzAbruf::Abbruch::keiner)
                                SoundProtokoll::schreibe("Keine Bezahlseite erhalten: " + grund(e.abbruch));
                            const bool transportFehler = e.abbruch != NetzAbruf::Abbruch::keiner || !e.status;
                            if (const auto o = transportFehler ? std::nullopt : objekt(e.koerper)) {
                                const QJsonValue status = o->value(QStringLiteral("status"));
                                const QJsonValue seite = o->value(QStringLiteral("zahlung_url"));
                                const QUrl ziel(seite.toString(), QUrl::StrictMode);
                                // The page opens only if every condition holds: status "ok", a
                                // strictly valid https address, and a reply whose own address
                                // passes vertraut.
                                if (status.isString() && status.toString() == QLatin1String("ok") &&
                                    seite.isString() && ziel.isValid() &&
                                    ziel.scheme() == QLatin1String("https") && vertraut && vertraut(e.url)) {
                                    if (oeffnen) oeffnen(ziel);
                                    meldung = tq("Die Bezahlseite ist in deinem Browser geöffnet. Danke!");
                                } else if (o->value(QStringLiteral("text")).isString()) {
                                    // The service's own text comes before the general message,
                                    // even if the status was "ok" and only the address was
                                    // refused.
                                    meldung = o->value(QStringLiteral("text")).toString();
                                } else {
                                    meldung = tq("Die Bezahlseite lässt sich gerade nicht öffnen.");
                                }
                            }
                            if (selbst) {
                                selbst->meldung_ = meldung;
                                // Cleared before the signal, so a listener can start the next
                                // order right away.
                                selbst->laeuft_.reset();
                                emit selbst->geaendert();
                            }
                            if (fertig) fertig();
                        });
}
