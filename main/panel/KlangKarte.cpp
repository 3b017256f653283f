/*
 * Shows a preview picture chosen by three stored preferences and offers chips that change them or
 * call back into the environment. The style menu only writes a preference; the geaendert signal
 * then makes baueVorschau throw the old picture away and build a new one. Showing and hiding the
 * card registers and deregisters it with the controller, with angemeldet_ keeping the two calls in
 * pairs.
 */
#include "main/panel/KlangKarte.h"

#include "main/panel/SPanelTeile.h"
#include "main/panel/SPanelUmgebung.h"
#include "main/panel/SSpektrum.h"
#include "main/panel/SZeichnung.h"
#include "main/steuerung/VozurOrude.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// These are raw values as stored in the preferences. The first of each list is what gueltig falls
// back to, so the order matters.
const std::vector<QString> farben = {"feuerEis", "neon", "regenbogen", "weiss"};
const std::vector<QString> reaktionen = {"puls", "leuchten", "wackeln", "farbe", "kombi", "aus"};

// Reduces the style table to its raw values, in table order, for the check in gueltig.
std::vector<QString> stilWerte() {
    std::vector<QString> r;
    for (const auto& [roh, name] : KlangKarte::stile())
        r.push_back(roh);
    return r;
}

// The preview frame: rounded, outlined, 96 high.
class Vorschau : public QWidget {
public:
    explicit Vorschau(QWidget* innen) {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(innen);
        setFixedHeight(96);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath form = sKontinuierlich(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12);
        p.fillPath(form, QColor::fromRgbF(0, 0, 0, 0.4f));
    }
};

SKapsel* chip(const QString& titel, const QString& symbol, std::function<void()> tippen) {
    SKapsel::Stil st;
    st.punkte = 11;
    st.innenH = 10;
    st.innenV = 6;
    st.fuellung = QColor::fromRgbF(1, 1, 1, 0.08f);
    st.rand = QColor::fromRgbF(1, 1, 1, 0.14f);
    return new SKapsel(titel, symbol, st, std::move(tippen));
}

} // namespace

const std::vector<std::pair<const char*, const char*>>& KlangKarte::stile() {
    static const std::vector<std::pair<const char*, const char*>> s = {
        {"balken", "Balken"},
        {"spiegel", "Spiegel-Balken"},
        {"welle", "Welle"},
        {"linie", "Schwingende Linie"},
        {"kreis", "Strahlenkranz"},
        {"orb", "Pulsierender Kreis"},
        {"ringe", "Ringe"},
        {"punkte", "Punkte-Matrix"},
        {"partikel", "Funkenflug"},
        {"sonne", "Sonne"},
        {"kaleidoskop", "Kaleidoskop"},
        {"nurBild", "Nur Bild (pulsiert)"},
    };
    return s;
}

// The fallback is the first entry, so erlaubt must not be empty. For example, an unknown colour
// gives "feuerEis".
QString KlangKarte::gueltig(const QString& roh, const std::vector<QString>& erlaubt) {
    for (const auto& e : erlaubt)
        if (e == roh) return roh;
    return erlaubt.front();
}

KlangKarte::KlangKarte(const SPanelUmgebung& u, QWidget* eltern) : QWidget(eltern), u_(u) {
    auto* aussen = new QVBoxLayout(this);
    aussen->setContentsMargins(0, 0, 0, 0);
    karte_ = new SPanelKarte(u_.vorgaben->bindung("klangEingeklappt", false), this);
    aussen->addWidget(karte_);
    auto* kopf = karte_->kopf();
    kopf->setSpacing(8);
    auto* t = new SText(tq("Klang-Anzeige"), 15, QFont::Black);
    t->setzeVerlauf(&SFarbe::marke());
    kopf->addWidget(t);
    kopf->addStretch(1);
    SKapsel* stil = chip(tq("Stil"), "waveform.path", [this] {
        // The menu lives on the stack: exec blocks until it closes, and the actions with their
        // connections go with it.
        QMenu m(this);
        stilMenue(m);
        m.exec(QCursor::pos());
    });
    kopf->addWidget(stil);
    kopf->addWidget(chip(tq("Bild"), "photo.badge.plus", [this] {
        // The environment's callbacks are optional; without one the chip does nothing.
        if (u_.bilderHinzufuegen) u_.bilderHinzufuegen();
    }));
    kopf->addWidget(chip(tq("Auf den Schreibtisch"), "rectangle.on.rectangle.angled", [this] {
        if (u_.klangBildUmschalten) u_.klangBildUmschalten();
    }));
    baueVorschau();
    connect(u_.vorgaben, &SPanelVorgaben::geaendert, this, [this](const QString& k) {
        if (k == "klangEingeklappt") karte_->folgen();
        // Matches the keys for style, colour and reaction by their common prefix.
        // "klangEingeklappt" does not start with it, so collapsing the card does not rebuild the
        // picture.
        if (k.startsWith("klangbild")) baueVorschau();
    });
}

KlangKarte::~KlangKarte() {
    // A card destroyed while visible still has to give back its registration. The hideEvent below
    // can no longer do it once the base class destructor runs. The controller must therefore still
    // exist at this point.
    if (angemeldet_) u_.regie->visualAnmelden(false);
}

// Builds the preview anew from the preferences, each checked against its list so that an unknown
// stored value still gives a picture.
void KlangKarte::baueVorschau() {
    sLeeren(karte_->inhalt());
    const QString stil = gueltig(u_.vorgaben->text("klangbildStil", "balken"), stilWerte());
    const QString farbe = gueltig(u_.vorgaben->text("klangbildFarbe", "feuerEis"), farben);
    const QString reaktion = gueltig(u_.vorgaben->text("klangbildReaktion", "puls"), reaktionen);
    QWidget* bild = u_.klangBild ? u_.klangBild(stil, farbe, reaktion, nullptr) : nullptr;
    // The environment may have no picture factory, or the factory may return null. In both cases a
    // plain spectrum of everything that plays takes its place.
    if (!bild) {
        // The lambda below captures the controller's pointer and not the card, so the spectrum
        // does not reach back into the card for its data.
        VozurOrude* regie = u_.regie;
        auto* s = new SSpektrum([regie]() -> std::optional<std::vector<float>> {
            const auto a = regie->spektrumGesamt();
            return std::vector<float>(a.begin(), a.end());
        });
        connect(regie, &VozurOrude::pegelGeaendert, s, [s] { s->wecken(); });
        connect(regie, &VozurOrude::aktiveWegeGeaendert, s, [s] { s->wecken(); });
        bild = s;
        bild->setContentsMargins(8, 8, 8, 8);
    }
    vorschau_ = new Vorschau(bild);
    karte_->inhalt()->addWidget(vorschau_);
}

void KlangKarte::stilMenue(QMenu& m) {
    const QString jetzt = u_.vorgaben->text("klangbildStil", "balken");
    for (const auto& [roh, name] : stile()) {
        const QString titel = (jetzt == roh ? QString::fromUtf8("\u2713 ") : QString()) + tq(name);
        // Copied into a QString so that the handler owns the value it will store.
        const QString wert = roh;
        connect(m.addAction(titel), &QAction::triggered, this,
                [this, wert] { u_.vorgaben->setzeText("klangbildStil", wert); });
    }
}

void KlangKarte::showEvent(QShowEvent*) {
    // Guards against a second show event without a hide in between, which would register the card
    // twice and leave the count too high.
    if (!angemeldet_) {
        angemeldet_ = true;
        u_.regie->visualAnmelden(true);
    }
}

void KlangKarte::hideEvent(QHideEvent*) {
    if (angemeldet_) {
        angemeldet_ = false;
        u_.regie->visualAnmelden(false);
    }
}
