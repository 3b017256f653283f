/*
 * Draws one program as a round icon with volume ring, mute button and a glow that follows its
 * level, and turns mouse and key input into changes of its settings. Volume and mute are not
 * stored here: input goes through regie_.aendere(), and painting reads the result back through
 * einstellung(). The picture has two layers, an aura assembled from shared pictures in coarse
 * steps and a cached one with everything else. aura_ compares the aura last painted with the
 * present one to decide on a repaint, so painting must record what it drew. Switching the spectrum
 * on and off is tied to the current program id and has to happen in pairs.
 */
#include "main/buehne/Blase.h"

#include "main/buehne/BuehneRechnung.h"
#include "main/buehne/BuehneTeile.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SPanelUmgebung.h"
#include "main/steuerung/VozurOrude.h"

#include <QApplication>
#include <QConicalGradient>
#include <QDateTime>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <map>
#include <numbers>

namespace {

QColor mitDeckkraft(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

QImage grau(const QImage& bild) {
    // Straight, not premultiplied, ARGB lets the grey be written beside an unchanged alpha. The
    // conversion may share the pixels of bild, but scanLine() detaches them first, so the source
    // keeps its colours.
    QImage g = bild.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < g.height(); ++y) {
        auto* z = reinterpret_cast<QRgb*>(g.scanLine(y));
        for (int x = 0; x < g.width(); ++x) {
            const int l = qGray(z[x]);
            z[x] = qRgba(l, l, l, qAlpha(z[x]));
        }
    }
    g.setDevicePixelRatio(bild.devicePixelRatio());
    return g;
}

// An arc of the circle `kreis` from the on-screen angle `von` (degrees,
// clockwise from the right) over `ueber` degrees clockwise.
QPainterPath bogen(const QRectF& kreis, double von, double ueber) {
    QPainterPath p;
    // Qt counts arc angles counter-clockwise, hence the minus signs. From 135 over 270 degrees the
    // arc runs from the lower left over the top to the lower right.
    p.arcMoveTo(kreis, -von);
    p.arcTo(kreis, -von, -ueber);
    return p;
}

} // namespace

// u and its regie must outlive the bubble, as only references are kept. takt_ gets the addresses
// of skala_ and glanz_, which are declared before it and so already exist.
Blase::Blase(const SPanelUmgebung& u, SProgramm programm, bool ausgewaehlt, std::function<void()> waehlen,
             QWidget* eltern)
    : QWidget(eltern), u_(u), regie_(*u.regie), programm_(std::move(programm)), ausgewaehlt_(ausgewaehlt),
      waehlen_(std::move(waehlen)), takt_(this, {&skala_, &glanz_}) {
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    bild_ = BuehneTeile::programmBild(u_, programm_, 34);
    // A silent program's aura stands still: repaint only while it plays or
    // its level moves, and read only while there is a level or a play.
    aura_ = new SAnzeigeTakt(this, [this] {
        const float pegel = regie_.pegelLive(programm_.id);
        const bool spielt = programm_.spielt();
        const auto bild = auraBild(pegel, jetzt(), spielt, einstellung().stumm);
        // The second value asks for rest. It also requires the last painted level to be 0, so that
        // after a play ends the glow is first redrawn at its smallest and does not freeze at an
        // old level.
        return SAnzeigeTakt::Lesung{bild != gezeichneteAura_,
                                    !spielt && pegel == 0 && gezeichneterPegel_ == 0};
    });
    // Once at rest the clock has to be woken by a new level or a change in what is playing. With
    // aura_ as context the connection ends when aura_ does.
    connect(&regie_, &VozurOrude::pegelGeaendert, aura_, [this] { aura_->wecken(); });
    connect(&regie_, &VozurOrude::aktiveWegeGeaendert, aura_, [this] { aura_->wecken(); });
    setToolTip(qs(programm_.name));
}

Blase::~Blase() {
    // The base class destructor no longer reaches hideEvent() of this class, so the spectrum is
    // given back here.
    spektrum(false);
}

void Blase::setzeProgramm(const SProgramm& p) {
    if (p == programm_) return;
    const bool anderes = p.id != programm_.id;
    // Must come before programm_ is replaced: spektrum() uses the current id, and the old program
    // would otherwise stay switched on.
    if (anderes) spektrum(false);
    programm_ = p;
    bild_ = BuehneTeile::programmBild(u_, programm_, 34);
    if (anderes && isVisible()) spektrum(true);
    update();
    aura_->wecken();
}

void Blase::setzeAusgewaehlt(bool a) {
    if (a == ausgewaehlt_) return;
    ausgewaehlt_ = a;
    update();
}

void Blase::spektrum(bool an) {
    // Show, hide, program change and destructor may ask for the same state twice; the controller
    // sees only real changes, so its on and off calls stay paired.
    if (an == spektrumAn_) return;
    spektrumAn_ = an;
    regie_.spektrumAn(programm_.id, an);
}

SEinstellung Blase::einstellung() const {
    return regie_.einstellung(programm_.id);
}

QPointF Blase::ringPunkt(double winkel) const {
    // 35 - 6.5 = 28.5 is the middle of the grip from 22 to 35 that griffBei() accepts. As y grows
    // downwards, 90 degrees is straight below the centre.
    const double r = d / 2 - 6.5;
    const double w = winkel * std::numbers::pi / 180;
    return mitte() + QPointF(r * std::cos(w), r * std::sin(w));
}

QMimeData* Blase::ziehDaten() const {
    // The caller owns the result; in a drag it passes to QDrag through setMimeData().
    auto* m = new QMimeData;
    m->setText(QString::fromStdString(programm_.id));
    return m;
}

QString Blase::abzeichenText() const {
    const auto a = BuehneRechnung::abzeichen(einstellung());
    return a ? QString::fromStdString(*a) : QString();
}

QString Blase::zahlText() const {
    if (!ziehtRing_) return {};
    // Cuts off instead of rounding: 0.999 shows 99.
    return QString::number(int(BuehneRechnung::gezeigteLautstaerke(einstellung()) * 100));
}

Blase::Griff Blase::griffBei(QPointF p) const {
    const QPointF v = p - mitte();
    // The mute button is tested first because it lies on the ring: its centre is about 33.9 from
    // the middle, inside the grip from 22 to 35. In the other order a click there would turn the
    // volume.
    if (QLineF(stummKnopf(), p).length() <= 8.5) return Griff::stumm;
    const double r = std::hypot(v.x(), v.y());
    if (r <= d / 2 && r >= d / 2 - 13) return Griff::ring;
    if (r < d / 2 - 13) return Griff::symbol;
    return Griff::keiner;
}

void Blase::ringZiehen(QPointF p) {
    ziehtRing_ = true;
    glanz_.feder(1, 0.12, 0.9);
    takt_.anstossen();
    // The handle is the d × d square around the bubble's centre.
    const QPointF ecke = mitte() - QPointF(d / 2, d / 2);
    // ringWert() is given coordinates from the corner of the square, so the widget's margin is
    // taken off first.
    const float wert = float(BuehneRechnung::ringWert(p.x() - ecke.x(), p.y() - ecke.y(), d, d));
    regie_.aendere(programm_.id, [wert](SEinstellung& e) {
        e.lautstaerke = wert;
        // Turning the ring up lifts the mute; turning it to 0 leaves the mute as it was.
        if (e.stumm && wert > 0) e.stumm = false;
    });
    update();
}

void Blase::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    // The part hit by the press rules the whole gesture, so a ring drag goes on when the pointer
    // leaves the ring. A press on the ring sets the volume at once, without a move.
    griff_ = griffBei(e->position());
    druck_ = e->position();
    if (griff_ == Griff::ring) ringZiehen(e->position());
    // Ignored presses travel on to the parent widget.
    if (griff_ == Griff::keiner) e->ignore();
}

void Blase::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    if (griff_ == Griff::ring) return ringZiehen(e->position());
    if (griff_ != Griff::symbol) return;
    if (QLineF(druck_, e->position()).length() < QApplication::startDragDistance()) return;
    // Cleared before exec(), which blocks until the drop: a release arriving afterwards must not
    // count as a tap on the icon.
    griff_ = Griff::keiner;
    auto* zug = new QDrag(this);
    zug->setMimeData(ziehDaten());
    // The preview: the icon at 44 × 44 with a glow.
    QImage vorschau(QSize(64, 64) * 2, QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so the 128 pixel picture is drawn in 64 logical points and the hot spot
    // at 32, 32 is its centre.
    vorschau.setDevicePixelRatio(2);
    vorschau.fill(Qt::transparent);
    if (!bild_.isNull()) {
        QPainter p(&vorschau);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath f;
        f.addRoundedRect(QRectF(10, 10, 44, 44), 10, 10);
        sLeuchten(p, f, SFarbe::glut(), 10);
        p.drawImage(QRectF(10, 10, 44, 44), bild_);
    }
    zug->setPixmap(QPixmap::fromImage(vorschau));
    zug->setHotSpot(QPoint(32, 32));
    zug->exec(Qt::MoveAction | Qt::CopyAction);
}

void Blase::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const Griff g = griff_;
    griff_ = Griff::keiner;
    // A ring drag ends wherever the button is let go. Icon and mute act only if the release is on
    // the same part as the press, so sliding off cancels them.
    if (g == Griff::ring) {
        ziehtRing_ = false;
        glanz_.feder(0, 0.3, 0.7);
        takt_.anstossen();
        update();
    } else if (g == Griff::symbol && griffBei(e->position()) == Griff::symbol) {
        if (waehlen_) waehlen_();
    } else if (g == Griff::stumm && griffBei(e->position()) == Griff::stumm) {
        regie_.aendere(programm_.id, [](SEinstellung& s) { s.stumm = !s.stumm; });
        update();
    }
}

void Blase::keyPressEvent(QKeyEvent* e) {
    if (sAusloeseTaste(*e)) {
        if (waehlen_) waehlen_();
        return;
    }
    const int k = e->key();
    // The keypad modifier is let through because macOS sets it on the arrow keys. Any other
    // modifier leaves the key to the base class.
    if (e->modifiers() != Qt::NoModifier && e->modifiers() != Qt::KeypadModifier)
        return QWidget::keyPressEvent(e);
    if (k == Qt::Key_M) {
        regie_.aendere(programm_.id, [](SEinstellung& s) { s.stumm = !s.stumm; });
    } else if (k == Qt::Key_Up || k == Qt::Key_Right || k == Qt::Key_Down || k == Qt::Key_Left) {
        // From the volume the ring shows, as a drag does.
        const double schritt = k == Qt::Key_Up || k == Qt::Key_Right ? 0.05 : -0.05;
        // Clamped to the ring's range: 0.98 plus a step gives 1, 0.03 minus a step gives 0.
        const float wert =
            float(std::clamp(BuehneRechnung::gezeigteLautstaerke(einstellung()) + schritt, 0.0, 1.0));
        regie_.aendere(programm_.id, [wert](SEinstellung& s) {
            s.lautstaerke = wert;
            if (s.stumm && wert > 0) s.stumm = false;
        });
    } else {
        return QWidget::keyPressEvent(e);
    }
    update();
}

void Blase::enterEvent(QEnterEvent*) {
    hover_ = true;
    skala_.feder(1.04, 0.3, 0.75);
    takt_.anstossen();
}

void Blase::leaveEvent(QEvent*) {
    hover_ = false;
    skala_.feder(1.0, 0.3, 0.75);
    takt_.anstossen();
}

void Blase::showEvent(QShowEvent*) {
    spektrum(true);
}

void Blase::hideEvent(QHideEvent*) {
    spektrum(false);
}

double Blase::jetzt() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// What the aura looks like, in steps the eye can tell apart: its glow's
// radius in half points and opacity in 64ths, the waves' radii in points.
// The aura repaints only when this changes: the waves drift about 8 points
// a second, so a playing program repaints a few times a second, not 30.
std::array<int, 4> Blase::auraBild(float pegelLive, double t, bool spielt, bool stumm) {
    const double pegel = BuehneRechnung::auraPegel(pegelLive, t, spielt);
    // Level 0 gives radius step 74 (37 points) and opacity step 9; level 1 gives 90 (45 points)
    // and 31. The -1 entries mean that no wave is drawn.
    std::array<int, 4> r{int(std::lround(2 * (8 * pegel + d / 2 + 2))),
                         int(std::lround(64 * 0.35 * (pegel + 0.4))), -1, -1};
    if (spielt && !stumm) {
        const auto w = BuehneRechnung::auraWellen(t);
        // A wave fraction of 0.5 becomes 7, the whole points the wave stands outside the ring.
        r[2] = int(std::floor(14 * w[0]));
        r[3] = int(std::floor(14 * w[1]));
    }
    return r;
}

namespace {

// The aura's parts as pictures, one per look (see Blase::auraBild), shared
// by all bubbles: drawn directly, each antialiased ring or gradient of this
// size is spread over Qt's worker threads, many times a second for a
// playing program. A picture is square with its centre on a whole pixel.
const QImage& auraTeil(std::int64_t schluessel, double radius, double dpr,
                       const std::function<void(QPainter&, QPointF)>& zeichnen) {
    static std::map<std::pair<std::int64_t, double>, QImage> bilder;
    const auto k = std::make_pair(schluessel, dpr);
    // A hit returns without calling zeichnen, so whatever the drawing depends on must be in the
    // key or the pixel ratio.
    if (auto it = bilder.find(k); it != bilder.end()) return it->second;
    // Clearing comes before the new entry is added, so the reference returned now is valid. A
    // later call may clear it away, so callers draw it at once and do not keep it.
    if (bilder.size() > 256) bilder.clear();
    // Twice a whole number, so the centre falls on a whole point: radius 37 gives side 78 and
    // centre 39.
    const int seite = 2 * int(std::ceil(radius + 2));
    QImage b(QSize(seite, seite) * dpr, QImage::Format_ARGB32_Premultiplied);
    b.setDevicePixelRatio(dpr);
    b.fill(Qt::transparent);
    QPainter p(&b);
    p.setRenderHint(QPainter::Antialiasing);
    zeichnen(p, QPointF(seite / 2.0, seite / 2.0));
    // The painter has to let go of the image before it is moved into the map.
    p.end();
    return bilder.emplace(k, std::move(b)).first->second;
}

void setzeTeil(QPainter& p, QPointF mitte, const QImage& b) {
    // Pixels back to points: 156 pixels at ratio 2 are 78 points, so the picture starts 39 left of
    // and above the centre.
    const double seite = b.width() / b.devicePixelRatio();
    p.drawImage(mitte - QPointF(seite / 2, seite / 2), b);
}

} // namespace

void Blase::zeichneAura(QPainter& p, double t, const SEinstellung& s) {
    const QPointF c = mitte();
    const bool spielt = programm_.spielt();
    // The level and steps recorded here are what the aura_ reading compares with; without them it
    // would ask for repaints forever or rest too early.
    gezeichneterPegel_ = regie_.pegelLive(programm_.id);
    gezeichneteAura_ = auraBild(gezeichneterPegel_, t, spielt, s.stumm);
    const double dpr = devicePixelRatioF();
    // Drawn at the steps of auraBild: a wave's radius in whole points, the
    // glow's radius in half points and its opacity in 64ths.
    for (int i : {2, 3}) {
        const int schritt = gezeichneteAura_[std::size_t(i)];
        if (schritt < 0) continue;
        // Step 7 means half way out: radius 42 and opacity 0.25. The extra point of radius passed
        // on makes room for the pen.
        const double f = schritt / 14.0;
        const double r = d / 2 + schritt;
        setzeTeil(p, c, auraTeil(schritt, r + 1, dpr, [r, f](QPainter& q, QPointF m) {
                      q.setPen(QPen(mitDeckkraft(SFarbe::glut(), (1 - f) * 0.5), 1.5));
                      q.setBrush(Qt::NoBrush);
                      q.drawEllipse(m, r, r);
                  }));
    }
    const double R = gezeichneteAura_[0] / 2.0;
    const double a = gezeichneteAura_[1] / 64.0;
    // Radius step 74 and opacity step 9 give 75009. Starting above 1000 keeps glow keys clear of
    // the wave keys, which are the small step numbers themselves.
    const std::int64_t schluessel = 1000 + std::int64_t(gezeichneteAura_[0]) * 1000 + gezeichneteAura_[1];
    setzeTeil(p, c, auraTeil(schluessel, R, dpr, [R, a](QPainter& q, QPointF m) {
                  QRadialGradient g(m, R);
                  // The full colour reaches 17.5 points from the centre whatever the radius: for R
                  // = 37 the stop is at about 0.47.
                  const double innen = (d / 4) / R;
                  g.setColorAt(0, mitDeckkraft(SFarbe::feuer(), a));
                  g.setColorAt(innen, mitDeckkraft(SFarbe::feuer(), a));
                  // a already contains the factor 0.35; dividing it out gives this stop a share of
                  // 0.18 of the same level.
                  g.setColorAt(innen + (1 - innen) / 2, mitDeckkraft(SFarbe::eis(), a * 0.18 / 0.35));
                  g.setColorAt(1, Qt::transparent);
                  q.setPen(Qt::NoPen);
                  q.setBrush(g);
                  q.drawEllipse(m, R, R);
              }));
}

void Blase::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SEinstellung s = einstellung();
    const QPointF c = mitte();
    const double t = jetzt();

    // The aura changes on every frame; everything above it only with the
    // state, so it is kept as a picture.
    p.save();
    p.translate(c);
    p.scale(skala_.wert(), skala_.wert());
    p.translate(-c);
    zeichneAura(p, t, s);
    p.restore();
    // Whatever zeichneKugel() draws from changing state has to show up in this key, or an old
    // picture stays. Drag and hover share one number from 0 to 3. The texts go into one arg()
    // call, which replaces them in a single pass, so a percent sign in a name is not taken for a
    // placeholder.
    const QString schluessel = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                                   .arg(ausgewaehlt_)
                                   .arg(programm_.laeuft())
                                   .arg(s.stumm)
                                   .arg(BuehneRechnung::gezeigteLautstaerke(s), 0, 'g', 6)
                                   .arg(int(ziehtRing_) * 2 + int(hover_))
                                   .arg(skala_.wert(), 0, 'g', 4)
                                   .arg(abzeichenText(), zahlText(), qs(programm_.name));
    cache_.male(p, *this, schluessel, [this, &s](QPainter& b) {
        b.setRenderHint(QPainter::SmoothPixmapTransform);
        zeichneKugel(b, s);
    });
    // Drawn outside the cached picture, so the focus need not be in the key.
    if (sFokusSichtbar(*this)) {
        QPainterPath ring;
        // Clear of the volume ring, which has the same colours.
        ring.addEllipse(mitte(), d / 2 + 6, d / 2 + 6);
        sFokusRing(p, ring);
    }
}

void Blase::zeichneKugel(QPainter& p, const SEinstellung& s) {
    const QPointF c = mitte();
    p.save();
    // Moving the centre to the origin and back makes the hover scale grow from the middle of the
    // bubble.
    p.translate(c);
    p.scale(skala_.wert(), skala_.wert());
    p.translate(-c);
    // Sphere.
    const double ks = d - 14;
    const QRectF kugel(c.x() - ks / 2, c.y() - ks / 2, ks, ks);
    QPainterPath kugelForm;
    kugelForm.addEllipse(kugel);
    if (ausgewaehlt_)
        sLeuchten(p, kugelForm, mitDeckkraft(SFarbe::glut(), 0.8), 10);
    else
        sLeuchten(p, kugelForm, QColor::fromRgbF(0, 0, 0, 0.4f), 4);
    const QPointF gMitte = kugel.topLeft() + QPointF(0.35 * ks, 0.3 * ks);
    QRadialGradient kg(gMitte, 0.7 * d);
    // The gradient's radius is 49, so the first 2 points around its centre keep one flat tone.
    const double start = 2 / (0.7 * d);
    kg.setColorAt(0, QColor::fromRgbF(0.34f, 0.34f, 0.34f));
    kg.setColorAt(start, QColor::fromRgbF(0.34f, 0.34f, 0.34f));
    kg.setColorAt(1, QColor::fromRgbF(0.1f, 0.1f, 0.1f));
    p.setPen(ausgewaehlt_ ? QPen(QColor::fromRgbF(1, 1, 1, 0.9f), 2)
                          : QPen(QColor::fromRgbF(1, 1, 1, 0.2f), 1));
    p.setBrush(kg);
    p.drawEllipse(kugel);

    // Icon.
    p.setOpacity(programm_.laeuft() ? 1.0 : 0.5);
    if (!bild_.isNull()) {
        p.drawImage(QRectF(c.x() - 17, c.y() - 17, 34, 34), s.stumm ? grau(bild_) : bild_);
    } else {
        const QImage ersatz = sSymbolBild("app.fill", 26, Qt::white);
        if (!ersatz.isNull()) p.drawImage(QRectF(c.x() - 13, c.y() - 13, 26, 26), ersatz);
    }
    p.setOpacity(1);

    // Ring track and volume arc.
    const QRectF ring(c.x() - (d - 2) / 2, c.y() - (d - 2) / 2, d - 2, d - 2);
    QPen spur(QColor::fromRgbF(1, 1, 1, 0.12f), 4.5, Qt::SolidLine, Qt::RoundCap);
    p.setBrush(Qt::NoBrush);
    p.setPen(spur);
    p.drawPath(bogen(ring, 135, 270));
    const double v = BuehneRechnung::gezeigteLautstaerke(s);
    if (v > 0) {
        // Volume 0.5 gives 135 degrees and ends at the top. Values above 1 are held at the end of
        // the track.
        const QPainterPath arc = bogen(ring, 135, 270 * std::min(v, 1.0));
        const bool hell = ziehtRing_ || hover_;
        // The arc is an open line; the stroker turns it into a closed outline of the pen's width
        // for the glow to follow.
        QPainterPathStroker strich;
        strich.setWidth(4.5);
        strich.setCapStyle(Qt::RoundCap);
        sLeuchten(p, strich.createStroke(arc), mitDeckkraft(SFarbe::glut(), hell ? 0.9 : 0.4),
                  ziehtRing_ ? 8 : 3);
        // Clockwise from the arc's start on screen runs against the conical
        // gradient's direction; its zero sits at the arc's end.
        QConicalGradient g(c, 315);
        g.setColorAt(0, SFarbe::tiefEis());
        g.setColorAt(0.25, SFarbe::eis());
        g.setColorAt(0.5, SFarbe::glut());
        g.setColorAt(0.75, SFarbe::feuer());
        // The arc covers 0 to 0.75, with its start at 0.75. The colour jump sits in the middle of
        // the open gap, so each round cap, which reaches a little into the gap, keeps the colour
        // of its own end.
        g.setColorAt(0.875, SFarbe::feuer());
        g.setColorAt(0.8751, SFarbe::tiefEis());
        g.setColorAt(1, SFarbe::tiefEis());
        p.setPen(QPen(QBrush(g), 4.5, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(arc);
    }

    // The number while the ring turns.
    if (ziehtRing_) {
        const QString z = zahlText();
        p.setFont(sSchrift(18, QFont::Black));
        QPainterPath text;
        const QFontMetricsF fm(p.font());
        // addText() takes the baseline: with ascent 14 and descent 4 it lies 5 below the centre,
        // which centres the line vertically.
        const QPointF o(c.x() - fm.horizontalAdvance(z) / 2, c.y() + fm.ascent() / 2 - fm.descent() / 2);
        text.addText(o, p.font(), z);
        sLeuchten(p, text, Qt::black, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(text);
    }

    // Mute button.
    const QPointF k = stummKnopf();
    // The radius of 8.5 is the one griffBei() tests; change both together.
    const QRectF knopf(k.x() - 8.5, k.y() - 8.5, 17, 17);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.25f), 0.8));
    p.setBrush(s.stumm ? QColor(Qt::red) : QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    p.drawEllipse(knopf);
    const QImage sym = sSymbolBild(s.stumm ? "speaker.slash.fill" : "speaker.wave.1.fill", 9,
                                   s.stumm ? QColor(Qt::white) : QColor::fromRgbF(1, 1, 1, 0.7f));
    if (!sym.isNull()) p.drawImage(QRectF(k.x() - 4.5, k.y() - 4.5, 9, 9), sym);

    // Processing badge.
    const QString a = abzeichenText();
    if (!a.isEmpty()) {
        const QFont f = sSchrift(8, QFont::Black);
        p.setFont(f);
        const QFontMetricsF fm(f);
        const double w = fm.horizontalAdvance(a) + 8, h = fm.height() + 3;
        const QRectF r(c.x() - w / 2, c.y() - 31 - h / 2, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(SFarbe::markeKurz().waagrecht(r));
        p.drawPath(sKapsel(r));
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignCenter, a);
    }
    // Ends the hover scale and the shift, so the name below keeps its size and place while the
    // bubble grows.
    p.restore();

    // Name.
    // The whole width of the bubble's cell, the face a little smaller for a
    // long name before it is cut.
    QFont schrift = sSchrift(10, QFont::DemiBold);
    const double platz = breite - 4;
    // The font is handed over before it is set on the painter, because fitting may make it
    // smaller.
    const QString name = sEingepasst(schrift, qs(programm_.name), platz);
    p.setFont(schrift);
    p.setPen(QColor::fromRgbF(1, 1, 1, programm_.laeuft() ? 0.95f : 0.55f));
    // The field starts at 13 + 70 + 8 = 91 and is 14 high, ending exactly at the widget's height
    // of 105.
    const QRectF nameFeld(c.x() - platz / 2, auraRand + d + 4 + 4, platz, 14);
    p.drawText(nameFeld, Qt::AlignHCenter | Qt::AlignTop, name);
}
