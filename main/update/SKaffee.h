#pragma once

#include "plattform/netz/NetzAbruf.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>
#include <string_view>

// The kinds of coffee a user can buy the makers, in button order.
enum class SKaffeeSorte { espresso, americano, cappuccino, karamell };

namespace SKaffeeSorten {
constexpr std::array<SKaffeeSorte, 4> alle{SKaffeeSorte::espresso, SKaffeeSorte::americano,
                                           SKaffeeSorte::cappuccino, SKaffeeSorte::karamell};
std::string_view rohwert(SKaffeeSorte s);
// Exactly the four raw values, letter case included.
std::optional<SKaffeeSorte> ausRohwert(std::string_view text);
QString name(SKaffeeSorte s);   // shown; only the long name is translated
QString spruch(SKaffeeSorte s); // translated
int cent(SKaffeeSorte s);       // 199 + 100 × position
} // namespace SKaffeeSorten

// The model of the tip window: asks the web service for a payment page and
// opens it in the browser, and fetches the amount passed on to climate
// protection. Main thread; requests in flight never keep the model alive.
class SKaffee : public QObject {
    Q_OBJECT
public:
    struct Umgebung {
        std::function<std::string()> dienst;
        bool demo = false;
        // Hands an address to the default browser.
        std::function<void(const QUrl&)> oeffnen;
        // Whether a reply from this address may name a page to open: only
        // replies that came over a verified https connection.
        std::function<bool(const QUrl& antwortVon)> vertraut;
    };
    static Umgebung standardUmgebung();

    explicit SKaffee(Umgebung u = standardUmgebung(), QObject* eltern = nullptr);

    // Both replies are small JSON objects: at most this much, within 30 s in
    // all (a longer or slower one counts as none).
    static constexpr NetzAbruf::Grenzen klimaGrenzen{.hoechstBytes = 16 * 1024, .gesamtMs = 30000};
    static constexpr NetzAbruf::Grenzen kaffeeGrenzen{.hoechstBytes = 64 * 1024, .gesamtMs = 30000};

    const std::optional<SKaffeeSorte>& laeuft() const { return laeuft_; }
    const std::optional<QString>& meldung() const { return meldung_; }
    int klimaCent() const { return klimaCent_; }

    // Both return at once; `fertig` runs when the reply has been handled (or
    // at once when nothing is sent).
    void standHolen(std::function<void()> fertig = {});
    void spendieren(SKaffeeSorte sorte, std::function<void()> fertig = {});

    // "1,99 €" in German, "€1.99" in English; no thousands separator.
    static QString euro(int cent);

signals:
    void geaendert();

private:
    Umgebung u_;
    std::optional<SKaffeeSorte> laeuft_;
    std::optional<QString> meldung_;
    int klimaCent_ = 0;
};
