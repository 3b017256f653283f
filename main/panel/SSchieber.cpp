/*
 * Paints a horizontal slider and turns pointer and key input into writes to the caller's binding.
 * Dragging writes the value at once and lets gezeigt_ spring after it, while thumb size and glow
 * follow the drag and hover flags through their own springs. As soon as gezeigt_ rests, painting
 * reads the binding directly again. All four springs share one clock.
 */
#include "main/panel/SSchieber.h"

#include "main/panel/SBausatzRechnung.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace sch = SRechnung::schieber;

SSchieber::SSchieber(SBindung<double> wert, SBereich bereich, std::optional<double> standard,
                     SFarbe::Verlauf farbe, double hoehe, QWidget* eltern)
    : QWidget(eltern), wert_(std::move(wert)), bereich_(bereich), standard_(standard),
      farbe_(std::move(farbe)), hoehe_(hoehe), takt_(this, {&gezeigt_, &daumen_, &glanz_, &glanzRadius_}) {
    setFixedHeight(int(sch::hoehe));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
}

QSize SSchieber::sizeHint() const {
    return {160, int(sch::hoehe)};
}
QSize SSchieber::minimumSizeHint() const {
    return {int(sch::daumen), int(sch::hoehe)};
}

double SSchieber::anteil() const {
    return SRechnung::anteil(wert_(), bereich_.lo, bereich_.hi);
}

void SSchieber::folgen() {
    // A repaint is also requested before the first frame and while the spring runs, since the
    // drawn fraction then differs from the bound one.
    if (!gemalt_ || !gezeigt_.ruht() || anteil() != *gemalt_) update();
}

void SSchieber::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // While a spring set off by the pointer runs, draw its position; any
    // other change of the caller's value shows at once.
    const double f = gezeigt_.ruht() ? anteil() : gezeigt_.wert();
    gemalt_ = f;
    SBildCache::Schluessel k;
    k << f << daumen_.wert() << glanz_.wert() << glanzRadius_.wert() << hoehe_;
    bild_.male(p, *this, k, [&](QPainter& q) { zeichne(q, f); });
    if (sFokusSichtbar(*this)) {
        // The ring is 3 wider than the thumb and starts 1.5 further left, so it stays centred: a
        // thumb of 18 gets a ring of 21.
        const double d = daumen_.wert() + 3;
        QPainterPath ring;
        ring.addEllipse(QRectF(sch::daumenLinks(f, width()) - 1.5, sch::hoehe / 2 - d / 2, d, d));
        sFokusRing(p, ring);
    }
}

void SSchieber::zeichne(QPainter& p, double f) const {
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width();
    const double mitte = sch::hoehe / 2;

    const QRectF spur(0, mitte - hoehe_ / 2, W, hoehe_);
    p.fillPath(sKapsel(spur), QColor::fromRgbF(1, 1, 1, 0.1f));

    const QRectF fuellung(0, mitte - hoehe_ / 2, sch::fuellBreite(f, W, hoehe_), hoehe_);
    const QPainterPath fuellForm = sKapsel(fuellung);
    QColor glanz = SFarbe::glut();
    glanz.setAlphaF(float(glanz_.wert()));
    sLeuchten(p, fuellForm, glanz, glanzRadius_.wert());
    p.fillPath(fuellForm, farbe_.waagrecht(fuellung));

    // The thumb grows from its rest frame to the right and equally up and down.
    const double d = daumen_.wert();
    const double links = sch::daumenLinks(f, W);
    const QRectF daumen(links, mitte - d / 2, d, d);
    QPainterPath kreis;
    kreis.addEllipse(daumen);
    // The thumb's own size drives its glow, whose radius goes from 4 at rest to 8 at full drag
    // size, so both move in step without a further spring.
    const double t = (d - sch::daumen) / (sch::daumenZieht - sch::daumen); // 0 at rest, 1 while dragging
    sLeuchten(p, kreis, QColor::fromRgbF(1, 1, 1, 0.7f), 4 + 4 * t);
    p.fillPath(kreis, Qt::white);
    p.setPen(QPen(QBrush(SFarbe::markeKurz().waagrecht(daumen)), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(daumen);
}

void SSchieber::aussehenNachZustand(double antwort, double daempfung) {
    // The targets come from zieht_ and hover_, so callers must update those flags before calling
    // this.
    daumen_.feder(zieht_ ? sch::daumenZieht : sch::daumen, antwort, daempfung);
    glanz_.feder(zieht_ || hover_ ? 0.55 : 0.25, antwort, daempfung);
    glanzRadius_.feder(zieht_ ? 9 : 5, antwort, daempfung);
    takt_.anstossen();
}

void SSchieber::ziehen(double x) {
    // At rest gezeigt_ may hold an outdated fraction, because painting bypasses it. It is set to
    // the current one before the value is written, so the spring starts from where the thumb is
    // drawn.
    if (gezeigt_.ruht()) gezeigt_.setze(anteil());
    if (!zieht_) {
        zieht_ = true;
        aussehenNachZustand(0.18, 0.9);
    }
    const double neu = sch::wertAusX(x, width(), bereich_.lo, bereich_.hi);
    wert_.setze(neu);
    // The target is read back from the binding after the write, so the thumb heads for the value
    // the caller now reports.
    gezeigt_.feder(anteil(), 0.18, 0.9);
    takt_.anstossen();
}

void SSchieber::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    ziehen(e->position().x());
}

void SSchieber::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) ziehen(e->position().x());
}

void SSchieber::mouseReleaseEvent(QMouseEvent* e) {
    // A release without a drag that began here goes on to the base class.
    if (e->button() != Qt::LeftButton || !zieht_) return QWidget::mouseReleaseEvent(e);
    zieht_ = false;
    aussehenNachZustand(0.3, 0.7);
}

void SSchieber::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The second press of a double click also counts as a drag.
    ziehen(e->position().x());
    // Without a default the double click stays an ordinary drag to the pointer. With one, the
    // binding receives the pointer's value first and the default right after, and the running
    // spring is redirected to it.
    if (!standard_) return;
    wert_.setze(*standard_);
    gezeigt_.feder(anteil(), 0.4, 0.7);
    takt_.anstossen();
}

void SSchieber::enterEvent(QEnterEvent*) {
    hover_ = true;
    aussehenNachZustand(0.3, 0.7);
}

void SSchieber::leaveEvent(QEvent*) {
    hover_ = false;
    aussehenNachZustand(0.3, 0.7);
}

void SSchieber::keyPressEvent(QKeyEvent* e) {
    // Other keys yield no value and are passed on, so Tab and shortcuts keep working. A key press
    // starts no spring.
    const auto neu = sWertNachTaste(*e, wert_(), bereich_.lo, bereich_.hi);
    if (!neu) return QWidget::keyPressEvent(e);
    wert_.setze(*neu);
    update();
}
