/*
 * Shows the equalizer response with ten draggable handles over an optional live spectrum. The
 * picture has three layers painted in order: the curve in the pixmap kurve_, the spectrum bars,
 * and the handles with their labels through oben_, so a new spectrum frame need not rebuild the
 * other two. Gains live with the caller behind eq_; gezeigt_ holds a spring for each band, and
 * gezeigteGains mixes both into what is drawn. A press picks the band in bearbeite, moves keep
 * editing it, and the release lets its highlight spring back.
 */
#include "main/panel/SEQKurve.h"

#include "main/panel/SBausatzRechnung.h"
#include "main/panel/SFarbe.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace eqr = SRechnung::eq;

SEQKurve::SEQKurve(SBindung<Kurve> eq, Quelle spektrum, std::function<void()> aenderung, QWidget* eltern)
    : QWidget(eltern), eq_(std::move(eq)), spektrum_(std::move(spektrum)), aenderung_(std::move(aenderung)),
      f_(SEQVoreinstellung::baender()),
      takt_(this,
            {&gezeigt_[0], &gezeigt_[1], &gezeigt_[2], &gezeigt_[3], &gezeigt_[4], &gezeigt_[5], &gezeigt_[6],
             &gezeigt_[7], &gezeigt_[8], &gezeigt_[9], &griffGroesse_, &griffGlanz_, &griffRadius_}) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Without a provider the clock is not created, so spektrumHolen may call spektrum_ unchecked,
    // while spektrumWecken and spektrumLaeuft test the pointer.
    if (spektrum_) spektrumTakt_ = new SAnzeigeTakt(this, [this] { return spektrumHolen(); });
}

namespace {
// No levels, an empty list, zeros, negative values and NaN all count as silent, because only x > 0
// is a sound.
bool stillesSpektrum(const std::optional<std::vector<float>>& v) {
    return !v || std::all_of(v->begin(), v->end(), [](float x) { return !(x > 0); });
}
} // namespace

// The bars as drawn, in half pixels: levels that move less than that leave
// the picture as it is.
std::vector<int> SEQKurve::spektrumBild(const std::optional<std::vector<float>>& v) const {
    std::vector<int> r;
    if (!v) return r;
    // Heights are doubled and rounded: 10.3 and 10.4 points both become 21 and count as the same
    // picture, while 10.2 becomes 20. A bar that would not be drawn is entered as 0.
    for (const auto& b : eqr::spektrumBalken(*v, width(), height()))
        r.push_back(b.hoehe > 0 && b.breite > 0 ? int(std::lround(2 * b.hoehe)) : 0);
    return r;
}

// One call of the provider per frame of the spectrum layer; repaints for
// other reasons (a drag, a handle's spring) reuse the frame's levels.
SAnzeigeTakt::Lesung SEQKurve::spektrumHolen() {
    auto neu = spektrum_();
    // Has to be worked out before the levels are replaced below: rest needs silence in both the
    // new levels and the stored ones.
    const bool ruht = stillesSpektrum(neu) && stillesSpektrum(spektrumWerte_);
    auto bild = spektrumBild(neu);
    const bool anders = bild != spektrumGezeichnet_;
    if (anders || !spektrumGeholt_) {
        spektrumWerte_ = std::move(neu);
        spektrumGezeichnet_ = std::move(bild);
    }
    spektrumGeholt_ = true;
    return {anders, ruht};
}

void SEQKurve::spektrumWecken() {
    if (spektrumTakt_) spektrumTakt_->wecken();
}

bool SEQKurve::spektrumLaeuft() const {
    return spektrumTakt_ && spektrumTakt_->laeuft();
}

SEQKurve::Kurve SEQKurve::gezeigteGains() const {
    Kurve k = eq_();
    // A band whose spring rests shows the caller's gain directly, so changes made elsewhere appear
    // without any copy being updated here.
    for (std::size_t i = 0; i < k.size(); ++i)
        if (!gezeigt_[i].ruht()) k[i] = float(gezeigt_[i].wert());
    return k;
}

// Call this after the gains have changed: the springs start at vorher and take their targets from
// eq_ as it stands now.
void SEQKurve::gleiteVon(const Kurve& vorher, double antwort, double daempfung) {
    const Kurve k = eq_();
    for (std::size_t i = 0; i < k.size(); ++i) {
        gezeigt_[i].setze(vorher[i]);
        gezeigt_[i].feder(k[i], antwort, daempfung);
    }
    takt_.anstossen();
}

QPointF SEQKurve::griffMitte(int band) const {
    const Kurve k = eq_();
    // A band outside the list is moved to the nearest end, so -1 gives band 0 and 12 gives band 9.
    // The position follows the caller's gain, not the handle still springing towards it.
    const auto i = std::size_t(std::clamp(band, 0, int(k.size()) - 1));
    return {eqr::x(f_[i], width()), eqr::y(k[i], height())};
}

void SEQKurve::zeichneKurve(double dpr) {
    const Kurve gains = gezeigteGains();
    const QSize groesse = size() * dpr;
    // The pixmap is reused only for equal gains and an equal size in device pixels; a move to a
    // screen with another scale changes that size and so forces a redraw.
    if (kurveFuer_ && *kurveFuer_ == gains && kurve_.size() == groesse) return;
    kurveFuer_ = gains;
    antwort_ = eqr::antwort(gains, f_);

    kurve_ = QPixmap(groesse);
    kurve_.setDevicePixelRatio(dpr);
    kurve_.fill(Qt::transparent);
    QPainter p(&kurve_);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width(), H = height();

    for (double db : {-12.0, -6.0, 0.0, 6.0, 12.0}) {
        const bool null = db == 0;
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, null ? 0.22f : 0.07f), null ? 1.2 : 0.6));
        const double y = eqr::y(db, H);
        p.drawLine(QPointF(0, y), QPointF(W, y));
    }
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.07f), 0.6));
    for (double fr : {100.0, 1000.0, 10000.0}) {
        const double x = eqr::x(fr, W);
        p.drawLine(QPointF(x, 0), QPointF(x, H));
    }

    QPainterPath linie;
    for (int d = 0; d < eqr::punkte; ++d) {
        const QPointF punkt(eqr::x(eqr::punktFrequenz(d), W), eqr::y(antwort_[std::size_t(d)], H));
        d == 0 ? linie.moveTo(punkt) : linie.lineTo(punkt);
    }
    const double mitte = H / 2;
    QPainterPath flaeche;
    flaeche.moveTo(eqr::x(eqr::punktFrequenz(0), W), mitte);
    // connectPath joins the curve to the starting point with a line, so the area stays one closed
    // outline. It runs back along mid-height, the 0 dB line, so boosts fill above it and cuts
    // below.
    flaeche.connectPath(linie);
    flaeche.lineTo(W, mitte);
    flaeche.closeSubpath();
    QLinearGradient fuellung(QPointF(0, 0), QPointF(W, 0));
    QColor links = SFarbe::feuer(), rechts = SFarbe::eis();
    links.setAlphaF(0.35f);
    rechts.setAlphaF(0.3f);
    fuellung.setColorAt(0, links);
    fuellung.setColorAt(1, rechts);
    p.fillPath(flaeche, fuellung);

    const SFarbe::Verlauf strich{{SFarbe::feuer(), SFarbe::glut(), Qt::white, SFarbe::eis()}};
    const QPen stift(QBrush(strich.waagrecht(QRectF(0, 0, W, H))), 2.5, Qt::SolidLine, Qt::RoundCap,
                     Qt::RoundJoin);
    QColor glanz = SFarbe::glut();
    glanz.setAlphaF(0.7f);
    sLeuchten(p, QPainterPathStroker(stift).createStroke(linie), glanz, 6);
    p.strokePath(linie, stift);
}

void SEQKurve::zeichneSpektrum(QPainter& p) const {
    if (!spektrum_ || !spektrumWerte_ || spektrumWerte_->empty()) return;
    for (const auto& b : eqr::spektrumBalken(*spektrumWerte_, width(), height())) {
        if (!(b.hoehe > 0) || !(b.breite > 0)) continue;
        p.fillPath(sKontinuierlich(QRectF(b.x, b.y, b.breite, b.hoehe), 2), QColor::fromRgbF(1, 1, 1, 0.1f));
    }
}

void SEQKurve::zeichneGriffe(QPainter& p, const Kurve& gains) {
    for (std::size_t i = 0; i < gains.size(); ++i) {
        // leuchtBand_ outlasts the drag, unlike aktivesBand_, so the released handle keeps the
        // animated size and glow while they spring back.
        const bool hervor = int(i) == leuchtBand_;
        const double d = hervor ? griffGroesse_.wert() : 12;
        const QPointF c(eqr::x(f_[i], width()), eqr::y(gains[i], height()));
        const QRectF kreis(c.x() - d / 2, c.y() - d / 2, d, d);
        QPainterPath form;
        form.addEllipse(kreis);
        QColor glanz = SFarbe::glut();
        glanz.setAlphaF(float(hervor ? griffGlanz_.wert() : 0.55));
        sLeuchten(p, form, glanz, hervor ? griffRadius_.wert() : 4);
        p.fillPath(form, aktivesBand_ == int(i) ? QColor(Qt::white) : QColor::fromRgbF(0.95f, 0.95f, 0.95f));
        p.setPen(QPen(QBrush(SFarbe::markeKurz().waagrecht(kreis)), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(kreis);
    }
}

std::vector<SEQKurve::Marke> SEQKurve::beschriftung() const {
    // Each label sits centred under the handle of its band, kept inside the view.
    static const struct {
        std::size_t band;
        const char* text;
    } marken[] = {{0, "31"}, {2, "125"}, {4, "500"}, {6, "2k"}, {8, "8k"}};
    const QFontMetricsF mass(sSchrift(9));
    const double hoehe = mass.height();
    std::vector<Marke> r;
    for (const auto& m : marken) {
        const QString text = QString::fromLatin1(m.text);
        const double breite = mass.horizontalAdvance(text);
        const double mitte = eqr::x(f_[m.band], width());
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow. For a label 20 wide, a view of 300 gives the bounds 2…278, and a view of
        // 15 gives 2…2 instead of 2…-7.
        const double links = std::clamp(mitte - breite / 2, 2.0, std::max(2.0, width() - 2 - breite));
        r.push_back({text, QRectF(links, height() - 2 - hoehe, breite, hoehe)});
    }
    return r;
}

void SEQKurve::zeichneBeschriftung(QPainter& p) const {
    const QFont schrift = sSchrift(9);
    p.setFont(schrift);
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.4f));
    // drawText with a point places the baseline there, so the descent is taken off to end the text
    // 2 points above the bottom edge, like the boxes of beschriftung.
    const double grundlinie = height() - 2 - QFontMetricsF(schrift).descent();
    for (const auto& m : beschriftung())
        p.drawText(QPointF(m.feld.left(), grundlinie), m.text);
}

void SEQKurve::paintEvent(QPaintEvent*) {
    const double dpr = devicePixelRatioF();
    zeichneKurve(dpr);
    if (spektrum_ && !spektrumGeholt_) { // the first frame, before the layer's clock runs
        spektrumWerte_ = spektrum_();
        spektrumGezeichnet_ = spektrumBild(spektrumWerte_);
        spektrumGeholt_ = true;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(0, 0, kurve_);
    zeichneSpektrum(p);
    const Kurve gains = gezeigteGains();
    SBildCache::Schluessel k;
    // Each value the handles are drawn from belongs in this key, above all the three highlight
    // springs; -1 stands for no band being dragged.
    k << gains << f_ << leuchtBand_ << aktivesBand_.value_or(-1) << griffGroesse_.wert() << griffGlanz_.wert()
      << griffRadius_.wert();
    oben_.male(p, *this, k, [&](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        zeichneGriffe(q, gains);
        zeichneBeschriftung(q);
    });
}

void SEQKurve::resizeEvent(QResizeEvent*) {
    kurveFuer_.reset();
    // Bar heights depend on the view's size, so the stored picture is worked out again; otherwise
    // the next frame would be compared with bars of the old size.
    spektrumGezeichnet_ = spektrumBild(spektrumWerte_);
}

void SEQKurve::bearbeite(const QPointF& punkt) {
    Kurve k = eq_();
    // The band is chosen once per drag, by x alone. Later moves keep it even when the pointer
    // passes under another handle.
    if (!aktivesBand_) {
        std::array<double, 10> griffX{};
        for (std::size_t i = 0; i < griffX.size(); ++i)
            griffX[i] = eqr::x(f_[i], width());
        aktivesBand_ = eqr::bandWahl(punkt.x(), griffX);
        leuchtBand_ = *aktivesBand_;
        griffGroesse_.setze(16);
        griffGlanz_.setze(0.95);
        griffRadius_.setze(9);
    }
    const auto i = std::size_t(*aktivesBand_);
    SAnimiert& gezeigt = gezeigt_[i];
    // Has to come before k[i] is overwritten: a resting spring starts from the old gain, and one
    // still moving carries on from where it is. With a gain of 0 and a pointer a quarter of the
    // way down, the caller gets +6 at once while the drawn handle glides from 0 to 6.
    if (gezeigt.ruht()) gezeigt.setze(k[i]);
    k[i] = eqr::gewinnAusY(punkt.y(), height());
    eq_.setze(k);
    gezeigt.feder(k[i], 0.15, 0.9);
    takt_.anstossen();
    if (aenderung_) aenderung_();
}

void SEQKurve::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    // Forgets any earlier band so that bearbeite picks one for this press; the gain follows the
    // pointer at once, without waiting for a move.
    aktivesBand_.reset();
    bearbeite(e->position());
}

void SEQKurve::mouseMoveEvent(QMouseEvent* e) {
    if ((e->buttons() & Qt::LeftButton) && aktivesBand_) bearbeite(e->position());
}

void SEQKurve::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !aktivesBand_) return QWidget::mouseReleaseEvent(e);
    aktivesBand_.reset();
    // The targets 12, 0.55 and 4 equal the fixed values of the other handles in zeichneGriffe, so
    // the highlight ends without a jump.
    griffGroesse_.feder(12, 0.3, 0.7);
    griffGlanz_.feder(0.55, 0.3, 0.7);
    griffRadius_.feder(4, 0.3, 0.7);
    takt_.anstossen();
}
