/*
 * A dial shows and sets the volume of the current default output or input device, and a separate
 * row switches automatic headphone use. The dial works on a cached percentage, refreshed when the
 * widget is shown, once a second while it stays visible, and when the default device changes. If
 * no volume can be read, the dial gives way to a painted lock symbol and a note. The row keeps no
 * state and goes through the director object for reading and writing.
 */
#include "main/panel/GeraeteKnopf.h"

#include "main/panel/SDrehregler.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchalter.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/VozurOrude.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

GeraeteKnopf::GeraeteKnopf(SoundGeraete& geraete, QString titel, bool ausgang, double groesse,
                           QWidget* eltern)
    : QWidget(eltern), geraete_(geraete), titel_(std::move(titel)), ausgang_(ausgang), groesse_(groesse) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    regler_ = new SDrehregler({[this] { return wert_; }, [this](const double& x) { schreiben(x); }}, {0, 100},
                              100, titel_, " %", 0, groesse_, false);
    l->addWidget(regler_, 0, Qt::AlignHCenter);
    regler_->hide();
    takt_.setInterval(1000);
    connect(&takt_, &QTimer::timeout, this, [this] { lesen(); });
    // Reads again only if the default device of this direction differs from the one last read;
    // volume changes on the same device are left to the timer.
    connect(&geraete_, &SoundGeraete::standardGeaendert, this, [this] {
        if (uid() != letzteUid_) lesen();
    });
}

std::string GeraeteKnopf::uid() const {
    return ausgang_ ? geraete_.standardAusgang() : geraete_.standardEingang();
}

void GeraeteKnopf::lesen() {
    letzteUid_ = uid();
    std::optional<float> v;
    // No device or no readable volume both leave v empty; 0.8 becomes 80 on the dial.
    if (const SGeraet* g = geraete_.geraet(letzteUid_)) v = geraete_.lautstaerke(*g, ausgang_);
    if (v) {
        hat_ = true;
        wert_ = double(*v * 100.0f);
    } else {
        hat_ = false;
    }
    folgen();
}

void GeraeteKnopf::schreiben(double prozent) {
    // Cached first, so the dial follows the hand at once; the next lesen() replaces it with the
    // device's own value.
    wert_ = prozent;
    if (const SGeraet* g = geraete_.geraet(uid()))
        geraete_.setzeLautstaerke(*g, ausgang_, float(prozent / 100.0));
    regler_->update();
}

void GeraeteKnopf::folgen() {
    regler_->setVisible(hat_);
    // sizeHint() depends on hat_, so the layout must ask again.
    updateGeometry();
    update();
    regler_->update();
}

QSize GeraeteKnopf::sizeHint() const {
    if (hat_) return regler_->sizeHint();
    return {int(std::max(70.0, groesse_)), int(groesse_)};
}

void GeraeteKnopf::showEvent(QShowEvent*) {
    // The timer's first tick comes a second later, so read now.
    lesen();
    takt_.start();
}

void GeraeteKnopf::hideEvent(QHideEvent*) {
    takt_.stop();
}

void GeraeteKnopf::paintEvent(QPaintEvent*) {
    if (hat_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = 20;
    const QImage b = sSymbolBild("lock.open.display", s, QColor::fromRgbF(1, 1, 1, 0.4f));
    // Centres symbol, gap and 24 units of text: height 80 gives y = 16, height 40 is clamped to 0.
    const double y = std::max(0.0, (height() - s - 4 - 24) / 2);
    if (!b.isNull()) p.drawImage(QRectF((width() - s) / 2, y, s, s), b);
    p.setFont(sSchrift(9));
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.45f));
    p.drawText(QRectF(0, y + s + 4, width(), height() - y - s - 4),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, tq("Regelt das Gerät selbst"));
}

AutomatikZeile::AutomatikZeile(VozurOrude& regie, QWidget* eltern) : QWidget(eltern), regie_(regie) {
    auto* z = new QHBoxLayout(this);
    z->setContentsMargins(0, 0, 0, 0);
    z->setSpacing(8);
    auto* s = new SText({}, 14);
    s->setzeSymbol("airpodsmax", true);
    s->setFixedWidth(20);
    z->addWidget(s);
    z->addWidget(new SText(tq("Neue Kopfhörer automatisch verwenden"), 12, QFont::DemiBold));
    z->addStretch(1);
    auto* schalter = new SSchalter(
        {[this] { return regie_.speicher().autoUmschalten; }, [this](const bool& w) { schalte(w); }});
    z->addWidget(schalter);
    // Repaints the switch when the setting changes elsewhere.
    connect(&regie_, &VozurOrude::speicherGeaendert, schalter, [schalter] { schalter->update(); });
}

void AutomatikZeile::schalte(bool an) {
    regie_.setzeAutoUmschalten(an);
}
