/*
 * Puts one program's volume and sound controls on a glass card. The volume is not kept here: label
 * and slider read it from the controller by program id, and the slider writes it back the same
 * way. When the controller reports a change of its store, aktualisieren refreshes both, so changes
 * made elsewhere show up too. Closing is left to the callback passed in.
 */
#include "main/buehne/Labor.h"

#include "main/buehne/BuehneRechnung.h"
#include "main/buehne/BuehneTeile.h"
#include "main/panel/ProgrammDetails.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SFokus.h"
#include "main/panel/SGlas.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SPanelUmgebung.h"
#include "main/panel/SSchieber.h"
#include "main/steuerung/VozurOrude.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The icon, stretched to 30 × 30.
class Symbol : public QWidget {
public:
    Symbol(QImage bild, QWidget* eltern) : QWidget(eltern), bild_(std::move(bild)) { setFixedSize(30, 30); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, 30, 30), bild_);
    }

private:
    QImage bild_;
};

// The close button: a filled circle with the cross cut out.
class ZuKnopf : public QWidget {
public:
    ZuKnopf(std::function<void()> aktion, QWidget* eltern) : QWidget(eltern), aktion_(std::move(aktion)) {
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        // The action is reachable in two ways, through sTastenKnopf and through the mouse release
        // below; both test for an empty function, since calling one would throw.
        sTastenKnopf(this, [this] {
            if (aktion_) aktion_();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath kreis;
        kreis.addEllipse(QRectF(1, 1, 18, 18));
        QPainterPath kreuz;
        kreuz.moveTo(6.8, 6.8);
        kreuz.lineTo(13.2, 13.2);
        kreuz.moveTo(13.2, 6.8);
        kreuz.lineTo(6.8, 13.2);
        // A path of bare lines has no area to subtract. The stroker turns the cross into an
        // outline 2 wide with round ends, and cutting that out of the circle lets the card show
        // through.
        QPainterPathStroker strich;
        strich.setWidth(2);
        strich.setCapStyle(Qt::RoundCap);
        p.fillPath(kreis.subtracted(strich.createStroke(kreuz)), QColor::fromRgbF(1, 1, 1, 0.45f));
        if (sFokusSichtbar(*this)) sFokusRing(p, kreis);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts on release and only inside the button, so pressing and then sliding off before
        // letting go cancels the click.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && aktion_) aktion_();
    }

private:
    std::function<void()> aktion_;
};

} // namespace

// `u` is kept as a reference, so the environment and its controller have to outlive this widget.
Labor::Labor(const SPanelUmgebung& u, SProgramm programm, SBindung<int> reiter, std::function<void()> zu,
             QWidget* eltern)
    : QWidget(eltern), u_(u), programm_(std::move(programm)), schliessen_(std::move(zu)) {
    setObjectName("kalveroLabor");
    bild_ = BuehneTeile::programmBild(u_, programm_, 30);
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(14, 14, 14, 14);
    spalte->setSpacing(12);

    auto* kopf = new QHBoxLayout;
    kopf->setSpacing(10);
    // Without an image no placeholder is added, and the names move to the left edge.
    if (!bild_.isNull()) kopf->addWidget(new Symbol(bild_, this));
    auto* namen = new QVBoxLayout;
    namen->setSpacing(1);
    namen->addWidget(new SText(qs(programm_.name), 15, QFont::Black));
    namen->addWidget(new SText(tq("Klang-Labor"), 10, QFont::DemiBold, QColor::fromRgbF(1, 1, 1, 0.5f)));
    kopf->addLayout(namen);
    kopf->addStretch(1);
    prozent_ = new SText({}, 14, QFont::Bold);
    prozent_->setzeAusrichtung(Qt::AlignRight | Qt::AlignVCenter);
    kopf->addWidget(prozent_);
    kopf->addWidget(new ZuKnopf([this] { this->schliessen(); }, this));
    spalte->addLayout(kopf);

    // The slider's functions capture the controller pointer and a copy of the id, not `this`. The
    // setter changes just the volume inside the stored setting and leaves its other values as they
    // are.
    VozurOrude* regie = u_.regie;
    const std::string id = programm_.id;
    schieber_ = new SSchieber({[regie, id] { return double(regie->einstellung(id).lautstaerke); },
                               [regie, id](const double& v) {
                                   const float f = float(v);
                                   regie->aendere(id, [f](SEinstellung& e) { e.lautstaerke = f; });
                               }},
                              {0, 1}, 1.0);
    spalte->addWidget(schieber_);

    details_ = new ProgrammDetails(u_, id, std::move(reiter), this);
    spalte->addWidget(details_);

    connect(regie, &VozurOrude::speicherGeaendert, this, [this] { aktualisieren(); });
    // The percent label was created empty, so the first text has to be set here and not at the
    // first change.
    aktualisieren();
}

QString Labor::prozentText() const {
    const float v = u_.regie->einstellung(programm_.id).lautstaerke;
    return QString::number(BuehneRechnung::laborProzent(v)) + " %";
}

void Labor::aktualisieren() {
    prozent_->setzeText(prozentText());
    schieber_->update();
}

void Labor::schliessen() {
    if (schliessen_) schliessen_();
}

void Labor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 0.6 is half the 1.2 pen width; the border is centred on the path, so its outer
    // half still fits inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    const SGlas glas{20, 0.09};
    glas.hinten(p, r);
    glas.vorne(p, r);
    // Set after the glass is drawn, so the reduced opacity applies to the border alone.
    p.setOpacity(0.55);
    p.strokePath(sKontinuierlich(r, 20), QPen(QBrush(SFarbe::marke().waagrecht(r)), 1.2));
}
