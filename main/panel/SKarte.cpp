/*
 * Builds a collapsible card whose state is read and written through the binding zu_. The chevron
 * writes the binding and calls anwenden, which aims offen_ at 0 or 1 and starts takt_; after each
 * step nachSchritt turns the share into the body's visibility and height limit. Changes made
 * elsewhere take the same path through aktualisieren.
 */
#include "main/panel/SKarte.h"

#include "main/panel/KartenPfeil.h"
#include "main/panel/SFarbe.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace {
// The card's title, filled with the brand gradient over its own width.
class Titel : public QWidget {
public:
    explicit Titel(QString text, QWidget* eltern) : QWidget(eltern), text_(std::move(text)) {
        // The fixed size keeps the gradient stretched over the text instead of the whole row.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF mass(schrift());
        return {int(std::ceil(mass.horizontalAdvance(text_))), int(std::ceil(mass.height()))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFontMetricsF mass(schrift());
        QPainterPath pfad;
        // addText places the baseline, so the ascent moves the top of the text to 0.
        pfad.addText(0, mass.ascent(), schrift(), text_);
        p.fillPath(pfad, SFarbe::marke().waagrecht(QRectF(0, 0, width(), height())));
    }

private:
    static QFont schrift() { return sSchrift(15, QFont::ExtraBold); }
    QString text_;
};
} // namespace

// offen_ is initialised by reading zu_, so zu_ must stay declared before it.
SKarte::SKarte(QString titel, SBindung<bool> zu, QWidget* eltern)
    : SGlasFlaeche(SGlas{}, eltern), zu_(std::move(zu)), offen_(zu_() ? 0.0 : 1.0), takt_(this, {&offen_}) {
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(14, 14, 14, 14);
    spalte->setSpacing(0);

    kopf_ = new QHBoxLayout;
    kopf_->setSpacing(8);
    pfeil_ = new KartenPfeil({[this] { return zu_(); },
                              [this](const bool& neu) {
                                  zu_.setze(neu);
                                  anwenden();
                              }},
                             this);
    kopf_->addWidget(pfeil_);
    kopf_->addWidget(new Titel(std::move(titel), this));
    kopf_->addStretch(1);
    spalte->addLayout(kopf_);

    rumpf_ = new QWidget(this);
    inhalt_ = new QVBoxLayout(rumpf_);
    inhalt_->setContentsMargins(0, 10, 0, 0); // the column's spacing below the header
    inhalt_->setSpacing(10);
    inhalt_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    spalte->addWidget(rumpf_);

    // Applies the current share to the body. With a wanted height of 200, a share of 0.25 limits
    // it to 50; at 0 the body is hidden.
    takt_.nachSchritt = [this] {
        const double anteil = std::clamp(offen_.wert(), 0.0, 1.0);
        rumpf_->setVisible(anteil > 0);
        // At rest the content takes the room it asks for; only while the
        // card folds is its height cut.
        const bool offenInRuhe = offen_.ruht() && anteil >= 1;
        rumpf_->setMaximumHeight(offenInRuhe ? QWIDGETSIZE_MAX
                                             : int(std::lround(rumpf_->sizeHint().height() * anteil)));
    };
    // Run once by hand so the initial state shows without an animation.
    takt_.nachSchritt();
}

// The binding refers to the store, which must outlive it, but holds its own copy of the key.
SBindung<bool> SKarte::eingeklappt(VorgabenSpeicher& d, std::string schluessel) {
    return {[&d, schluessel] { return d.wahrheit(schluessel).value_or(false); },
            [&d, schluessel](const bool& zu) { d.setzeWahrheit(schluessel, zu); }};
}

void SKarte::aktualisieren() {
    anwenden();
    pfeil_->update();
}

void SKarte::anwenden() {
    const double ziel = zu_() ? 0.0 : 1.0;
    // Comparing targets rather than current values lets a running animation continue when the
    // state is applied again.
    if (ziel == offen_.ziel()) return;
    if (ziel > 0) rumpf_->setVisible(true);
    offen_.ausklingen(ziel, KartenPfeil::dauer);
    takt_.anstossen();
    // If the share is already at rest here, the end state is applied directly instead of waiting
    // for a step.
    if (offen_.ruht()) takt_.nachSchritt();
}
