/*
 * Provides the drawing tools the panel's controls share: rounded shapes, blurred glows, tinted
 * icons, the dark palette, fonts and the focus ring. Two clocks limit the work: STakt steps
 * springs until they rest, and SAnzeigeTakt polls a reading while its widget is visible. Pictures
 * are kept where drawing is costly, under keys or flags that say when they are out of date. The
 * last helpers run painting on a pool thread while the caller waits, then copy the result to the
 * widget in strips.
 */
#include "main/panel/SZeichnung.h"

#include "main/panel/SAnimation.h"
#include "main/panel/SFarbe.h"

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPalette>
#include <QSemaphore>
#include <QStyle>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <QThreadPool>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <cmath>

// Registers the icon resources explicitly, which Qt needs when they are linked in from a static
// library. Both icon functions call this before touching a path; the static local makes it happen
// once.
static void symboleEinbinden() {
    static const bool einmal = [] {
        Q_INIT_RESOURCE(symbole);
        return true;
    }();
    (void)einmal;
}

QPainterPath sKontinuierlich(const QRectF& r, double radius) {
    QPainterPath pfad;
    const double halb = std::min(r.width(), r.height()) / 2;
    // A radius beyond half the shorter side is cut to that half, and an empty or inverted
    // rectangle ends up at 0 and takes the plain path.
    radius = std::clamp(radius, 0.0, std::max(0.0, halb));
    if (radius <= 0) {
        pfad.addRect(r);
        return pfad;
    }
    // The corner curve begins 1.528 radii from the corner where room allows;
    // its control points sit close to the corner so the curvature at the
    // joint is near zero. Where the sides are too short (capsules) it tends
    // to a circular arc.
    const double voll = 1.528 * radius;
    // For 100 by 40 with radius 10, p is 15.28 and k about 2.72, giving the smooth corner. With
    // radius 20 only 20 of the wanted 30.56 fit, t falls to 0.5523 and k is about 8.95, the usual
    // cubic for a quarter circle.
    const double p = std::min(voll, halb);
    const double t =
        p >= voll ? 0.822 : 0.5523 + (0.822 - 0.5523) * std::clamp((p / radius - 1) / 0.528, 0.0, 1.0);
    const double k = p * (1 - t); // control point distance from the corner
    const double l = r.left(), o = r.top(), re = r.right(), u = r.bottom();
    pfad.moveTo(l + p, o);
    pfad.lineTo(re - p, o);
    pfad.cubicTo(re - k, o, re, o + k, re, o + p);
    pfad.lineTo(re, u - p);
    pfad.cubicTo(re, u - k, re - k, u, re - p, u);
    pfad.lineTo(l + p, u);
    pfad.cubicTo(l + k, u, l, u - k, l, u - p);
    pfad.lineTo(l, o + p);
    pfad.cubicTo(l, o + k, l + k, o, l + p, o);
    pfad.closeSubpath();
    return pfad;
}

QPainterPath sKapsel(const QRectF& r) {
    return sKontinuierlich(r, std::min(r.width(), r.height()) / 2);
}

void sFensterGrund(QPainter& p, const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor::fromRgbF(0.09f, 0.08f, 0.14f));
    g.setColorAt(1, QColor::fromRgbF(0.04f, 0.04f, 0.07f));
    p.fillRect(r, g);
}

// Three box passes approximate a Gaussian of deviation sigma.
// One box pass over n samples `schritt` bytes apart; `summen` has room for
// n + 1 running sums, `puffer` for n results.
static void boxLauf(uchar* p, int n, qsizetype schritt, int b, int* summen, uchar* puffer) {
    // With running sums each window costs one subtraction, whatever its width. Sides of at most
    // 8192 keep the total near 2.1 million, well within an int.
    summen[0] = 0;
    for (int i = 0; i < n; ++i)
        summen[i + 1] = summen[i] + p[i * schritt];
    // The divisor stays the full window even at the ends, so samples outside count as zero and the
    // glow fades out there. With b = 2 and all samples at 255, the first result is 765 / 5 = 153.
    const int breite = 2 * b + 1;
    for (int i = 0; i < n; ++i) {
        const int a = std::max(0, i - b), e = std::min(n, i + b + 1);
        puffer[i] = uchar((summen[e] - summen[a]) / breite);
    }
    for (int i = 0; i < n; ++i)
        p[i * schritt] = puffer[i];
}

// Three box passes approximate a Gaussian of deviation sigma.
static void verwischen(QImage& maske, double sigma) {
    if (sigma <= 0.3) return;
    // Three passes with windows of 2b + 1 have a variance of ((2b + 1)² − 1) / 4, which is solved
    // here for b and rounded. Sigma 3 gives b = 3, a window of 7.
    const int b = std::max(1, int(std::lround(std::sqrt(4 * sigma * sigma + 1) / 2.0)));
    const int w = maske.width(), h = maske.height();
    std::vector<int> summen(std::size_t(std::max(w, h)) + 1);
    std::vector<uchar> puffer(std::size_t(std::max(w, h)));
    uchar* daten = maske.bits();
    // Rows may be padded, so the step between rows is the stored line length and not the width.
    const qsizetype zeile = maske.bytesPerLine();
    for (int durchgang = 0; durchgang < 3; ++durchgang) {
        for (int y = 0; y < h; ++y)
            boxLauf(daten + y * zeile, w, 1, b, summen.data(), puffer.data());
        for (int x = 0; x < w; ++x)
            boxLauf(daten + x, h, zeile, b, summen.data(), puffer.data());
    }
}

void sLeuchten(QPainter& p, const QPainterPath& form, const QColor& farbe, double radius) {
    if (form.isEmpty() || farbe.alphaF() <= 0 || radius < 0) return;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QTransform zuGeraet = p.deviceTransform();
    const QPainterPath geraet = zuGeraet.map(form);
    // The device transform already contains the pixel ratio, so it is divided out of the
    // determinant again. Radius 6 at ratio 2 without other scaling gives a sigma of 6 device
    // pixels.
    const double sigma = radius / 2 * dpr * std::sqrt(std::abs(zuGeraet.determinant()) / (dpr * dpr));
    // The margin leaves room for the blur to run out: sigma 3 gives 11 pixels, and three passes
    // with b = 3 spread by 9.
    const int rand = int(std::ceil(3 * sigma)) + 2;
    const QRect feld = geraet.boundingRect().toAlignedRect().adjusted(-rand, -rand, rand, rand);
    // Very large fields get no glow at all, which also bounds the mask and the sums in boxLauf.
    if (feld.isEmpty() || feld.width() > 8192 || feld.height() > 8192) return;

    // Controls draw the same glow on every frame: keep the blurred pictures,
    // keyed by the shape relative to its whole-pixel position, the colour and
    // the blur.
    struct Glanz {
        QImage bild;
        QPoint versatz; // of the picture from the shape's whole-pixel origin
    };
    // There is no lock, so calls must not overlap. Painting through sImMalfaden keeps to this as
    // long as its callers share one thread, because the caller waits.
    static QHash<QByteArray, Glanz> gemerkt;
    // Only whole pixels are taken out of the position. Shapes at 10.25 and 40.25 share a picture,
    // while one at 10.5 gets its own because its edges are smoothed differently.
    const QPoint ursprung(int(std::floor(geraet.boundingRect().left())),
                          int(std::floor(geraet.boundingRect().top())));
    QByteArray schluessel;
    schluessel.reserve(32 + geraet.elementCount() * 12);
    auto dazu = [&schluessel](auto wert) {
        schluessel.append(reinterpret_cast<const char*>(&wert), sizeof wert);
    };
    dazu(float(sigma));
    dazu(farbe.rgba64());
    dazu(float(dpr));
    for (int i = 0; i < geraet.elementCount(); ++i) {
        const QPainterPath::Element e = geraet.elementAt(i);
        dazu(qint8(e.type));
        dazu(float(e.x - ursprung.x()));
        dazu(float(e.y - ursprung.y()));
    }
    if (auto it = gemerkt.constFind(schluessel); it != gemerkt.constEnd()) {
        const QPoint ort = ursprung + it->versatz;
        p.save();
        // The picture is already in device pixels, so the painter's transform must not apply a
        // second time. The pixel ratio still does, hence the division by dpr.
        p.resetTransform();
        p.drawImage(QPointF(ort.x() / dpr, ort.y() / dpr), it->bild);
        p.restore();
        return;
    }

    QImage maske(feld.size(), QImage::Format_Alpha8);
    maske.fill(0);
    {
        QPainter m(&maske);
        m.setRenderHint(QPainter::Antialiasing);
        m.translate(-feld.topLeft());
        m.fillPath(geraet, Qt::black);
    }
    verwischen(maske, sigma);

    QImage bild(feld.size(), QImage::Format_ARGB32_Premultiplied);
    bild.fill(farbe);
    {
        QPainter f(&bild);
        // Keeps the flat colour only in proportion to the mask's alpha, which turns the blurred
        // shape into a coloured glow.
        f.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        f.drawImage(0, 0, maske);
    }
    bild.setDevicePixelRatio(dpr);
    p.save();
    p.resetTransform();
    p.drawImage(QPointF(feld.left() / dpr, feld.top() / dpr), bild);
    p.restore();
    // Animations and resizes make new keys: keep the memory bounded, in
    // pictures and in bytes (a window-wide glow is large).
    static qsizetype bytes = 0;
    constexpr qsizetype hoechstBytes = qsizetype(64) << 20;
    // At the limit the whole store is dropped instead of single entries, and the byte count starts
    // again with it.
    if (gemerkt.size() >= 512 || bytes + bild.sizeInBytes() > hoechstBytes) {
        gemerkt.clear();
        bytes = 0;
    }
    // A picture above the limit on its own has been drawn but is not kept.
    if (bild.sizeInBytes() > hoechstBytes) return;
    gemerkt.insert(schluessel, Glanz{bild, feld.topLeft() - ursprung});
    bytes += bild.sizeInBytes();
}

static QString symbolPfad(const QString& name) {
    return QStringLiteral(":/symbole/") + name + QStringLiteral(".svg");
}

bool sSymbolVorhanden(const QString& name) {
    symboleEinbinden();
    return QFile::exists(symbolPfad(name));
}

QImage sSymbol(const QString& name, double groesse, const QBrush& pinsel, double dpr) {
    symboleEinbinden();
    QSvgRenderer zeichner(symbolPfad(name));
    // An unknown icon or a size of zero or less gives a null picture.
    if (!zeichner.isValid() || groesse <= 0) return {};
    // Size 16 at ratio 1.5 becomes 24 pixels, and a tiny icon still gets one.
    const int seite = std::max(1, int(std::lround(groesse * dpr)));
    QImage bild(seite, seite, QImage::Format_ARGB32_Premultiplied);
    bild.fill(Qt::transparent);
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing);
    zeichner.render(&p, QRectF(0, 0, seite, seite));
    // Keep the icon's shape, take the colour from the brush.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // Scaled so that a gradient brush is laid out in the icon's logical size, whatever the pixel
    // ratio.
    p.scale(dpr, dpr);
    p.fillRect(QRectF(0, 0, groesse, groesse), pinsel);
    p.end();
    bild.setDevicePixelRatio(dpr);
    return bild;
}

QPalette sDunklePalette() {
    QPalette p;
    const QColor fenster(22, 24, 34), grund(30, 32, 44), knopf(40, 43, 58), text(235, 235, 240);
    const QColor leise(255, 255, 255, 110), licht = SFarbe::glut();
    // Both groups get the same colours, so a window does not change its look when it loses the
    // focus.
    for (const auto gruppe : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(gruppe, QPalette::Window, fenster);
        p.setColor(gruppe, QPalette::WindowText, text);
        p.setColor(gruppe, QPalette::Base, grund);
        p.setColor(gruppe, QPalette::AlternateBase, knopf);
        p.setColor(gruppe, QPalette::Text, text);
        p.setColor(gruppe, QPalette::PlaceholderText, leise);
        p.setColor(gruppe, QPalette::Button, knopf);
        p.setColor(gruppe, QPalette::ButtonText, text);
        p.setColor(gruppe, QPalette::BrightText, Qt::white);
        p.setColor(gruppe, QPalette::ToolTipBase, knopf);
        p.setColor(gruppe, QPalette::ToolTipText, text);
        p.setColor(gruppe, QPalette::Highlight, licht);
        p.setColor(gruppe, QPalette::HighlightedText, Qt::black);
        p.setColor(gruppe, QPalette::Link, SFarbe::eis());
        p.setColor(gruppe, QPalette::Light, QColor(70, 74, 92));
        p.setColor(gruppe, QPalette::Midlight, QColor(52, 55, 70));
        p.setColor(gruppe, QPalette::Mid, QColor(34, 36, 48));
        p.setColor(gruppe, QPalette::Dark, QColor(14, 15, 22));
        p.setColor(gruppe, QPalette::Shadow, Qt::black);
    }
    p.setColor(QPalette::Disabled, QPalette::Window, fenster);
    p.setColor(QPalette::Disabled, QPalette::Base, fenster);
    p.setColor(QPalette::Disabled, QPalette::Button, fenster);
    for (const auto rolle :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, rolle, QColor(255, 255, 255, 90));
    p.setColor(QPalette::Disabled, QPalette::Highlight, knopf);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, QColor(255, 255, 255, 90));
    return p;
}

void sDunklesAussehen() {
    // If the style cannot be created, the current one stays and only the palettes change.
    if (QStyle* stil = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(stil);
    QApplication::setPalette(sDunklePalette());
    QToolTip::setPalette(sDunklePalette());
}

QFont sSchrift(double punkte, QFont::Weight gewicht) {
    QFont f = QApplication::font();
    // The size is set in pixels, never below 1. sEingepasst relies on this, because a font set in
    // points reports a pixel size of −1.
    f.setPixelSize(std::max(1, int(std::lround(punkte))));
    f.setWeight(gewicht);
    return f;
}

// Shrinks the caller's font in place until the text fits, so the text must be drawn with that same
// font. With 20 pixels and a factor of 0.8 it tries 19 down to 16, then shortens the text at 16. A
// font without a pixel size goes straight to shortening.
QString sEingepasst(QFont& schrift, const QString& text, double breite, double kleinstens) {
    if (QFontMetricsF(schrift).horizontalAdvance(text) <= breite) return text;
    const int groesse = schrift.pixelSize();
    if (groesse > 0) {
        const int kleinste = std::max(1, int(std::ceil(groesse * kleinstens)));
        for (int g = groesse - 1; g >= kleinste; --g) {
            schrift.setPixelSize(g);
            if (QFontMetricsF(schrift).horizontalAdvance(text) <= breite) return text;
        }
    }
    return QFontMetricsF(schrift).elidedText(text, Qt::ElideRight, breite);
}

// The clock keeps pointers to the values and to itself, so the values must live as long as it does
// and it must not be moved.
STakt::STakt(QWidget* ansicht, std::initializer_list<SAnimiert*> werte) : ansicht_(ansicht), werte_(werte) {
    uhr_.setInterval(16);
    uhr_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&uhr_, &QTimer::timeout, ansicht, [this] { schritt(); });
}

void STakt::anstossen() {
    ansicht_->update();
    const bool bewegt =
        std::any_of(werte_.begin(), werte_.end(), [](const SAnimiert* a) { return !a->ruht(); });
    // A running clock is left alone, since restarting zeit_ would lose the time since the last
    // step.
    if (!bewegt || uhr_.isActive()) return;
    zeit_.start();
    uhr_.start();
}

void STakt::schritt() {
    // After a stall of 300 ms the springs advance by only 50 ms, so they go on smoothly instead of
    // jumping.
    const double dt = std::min(0.05, double(zeit_.restart()) / 1000.0);
    bool bewegt = false;
    // The step stands before the || so that every value advances even when an earlier one is
    // already known to move.
    for (SAnimiert* a : werte_)
        bewegt = a->schritt(dt) || bewegt;
    if (nachSchritt) nachSchritt();
    // The repaint comes before the stop, so the resting position is drawn too.
    ansicht_->update();
    if (!bewegt) uhr_.stop();
}

SAnzeigeTakt::SAnzeigeTakt(QWidget* ansicht, std::function<Lesung()> lesen)
    : QObject(ansicht), ansicht_(ansicht), lesen_(std::move(lesen)) {
    // Whole milliseconds give 34, slightly fewer than 30 readings a second.
    uhr_.setInterval(1000 / 30 + 1);
    connect(&uhr_, &QTimer::timeout, this, [this] { schritt(); });
    ansicht_->installEventFilter(this);
}

void SAnzeigeTakt::wecken() {
    if (uhr_.isActive() || !ansicht_->isVisible()) return;
    ruhend_ = 0;
    schritt();
    // The first reading happens at once; if it reports rest, the clock is not started at all.
    if (ruhend_ == 0) uhr_.start();
}

void SAnzeigeTakt::schritt() {
    const Lesung l = lesen_();
    if (l.neu) ansicht_->update();
    ruhend_ = l.ruht ? ruhend_ + 1 : 0;
    // A second of rest (about 30 readings) ends the clock.
    if (ruhend_ > 30) uhr_.stop();
}

bool SAnzeigeTakt::eventFilter(QObject* o, QEvent* e) {
    if (o == ansicht_) {
        if (e->type() == QEvent::Show) {
            // The first picture after showing reads anew.
            QTimer::singleShot(0, this, [this] { wecken(); });
        } else if (e->type() == QEvent::Hide) {
            // While hidden, wecken() does nothing either, so the next Show event is what resumes
            // the readings.
            uhr_.stop();
        }
    }
    // The filter only watches; the widget still receives its events.
    return false;
}

// The length goes in before the characters, so "ab" followed by "c" cannot produce the same key as
// "a" followed by "bc".
SBildCache::Schluessel& SBildCache::Schluessel::operator<<(const QString& text) {
    *this << text.size();
    daten_.append(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
    return *this;
}

void SBildCache::male(QPainter& p, const QWidget& w, const QString& schluessel,
                      const std::function<void(QPainter&)>& zeichnen) {
    Schluessel k;
    k << schluessel;
    male(p, w, k, zeichnen);
}

void SBildCache::male(QPainter& p, const QWidget& w, const Schluessel& schluessel,
                      const std::function<void(QPainter&)>& zeichnen) {
    // Only pixels are worth keeping: a device that is not drawn in pixels
    // (a printer, a recording) gets the drawing itself, texts as texts.
    if (p.paintEngine() && p.paintEngine()->type() != QPaintEngine::Raster) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(w.font());
        zeichnen(p);
        p.restore();
        return;
    }
    const double dpr = w.devicePixelRatioF();
    const QSize pixel = w.size() * dpr;
    const auto& k = schluessel.daten_;
    // Size, pixel ratio and key decide whether the picture is reused. The widget's font is not
    // compared, so a drawing that depends on it must put it into the key.
    const bool gleich = bild_.size() == pixel && bild_.devicePixelRatio() == dpr &&
                        std::equal(k.begin(), k.end(), schluessel_.begin(), schluessel_.end());
    if (!gleich) {
        bild_ = QImage(pixel, QImage::Format_ARGB32_Premultiplied);
        bild_.setDevicePixelRatio(dpr);
        bild_.fill(Qt::transparent);
        QPainter b(&bild_);
        b.setRenderHint(QPainter::Antialiasing);
        b.setRenderHint(QPainter::TextAntialiasing);
        b.setFont(w.font());
        zeichnen(b);
        schluessel_.assign(k.begin(), k.end());
    }
    p.drawImage(QPointF(0, 0), bild_);
}

bool sFokusSichtbar(const QWidget& w) {
    return w.hasFocus() && w.isActiveWindow();
}

void sFokusRing(QPainter& p, const QPainterPath& form) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor glanz = SFarbe::eis();
    glanz.setAlphaF(0.55f);
    QColor farbe = SFarbe::eis();
    farbe.setAlphaF(0.95f);
    QPainterPathStroker strich;
    strich.setWidth(2);
    // The line is turned into a filled outline, because the glow needs a path with an area. It is
    // 2 wide, one on either side of the form.
    const QPainterPath linie = strich.createStroke(form);
    sLeuchten(p, linie, glanz, 3);
    p.fillPath(linie, farbe);
    p.restore();
}

bool sAusloeseTaste(const QKeyEvent& e) {
    // The keypad's Enter arrives with the keypad modifier, so that one is let through; Shift, Ctrl
    // and the others refuse.
    if (e.modifiers() & ~Qt::KeypadModifier) return false;
    return e.key() == Qt::Key_Space || e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter;
}

std::optional<double> sWertNachTaste(const QKeyEvent& e, double jetzt, double lo, double hi, double schritt,
                                     double seite) {
    const double spanne = hi - lo;
    // Zero stands for the default step: a range of 0 to 200 moves by 2, and by 20 per page. In a
    // reversed range the step is negative, so Right still leads towards hi.
    if (schritt == 0) schritt = spanne / 100;
    if (seite == 0) seite = spanne / 10;
    double neu = jetzt;
    switch (e.key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        neu = jetzt - schritt;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        neu = jetzt + schritt;
        break;
    case Qt::Key_PageDown:
        neu = jetzt - seite;
        break;
    case Qt::Key_PageUp:
        neu = jetzt + seite;
        break;
    case Qt::Key_Home:
        neu = lo;
        break;
    case Qt::Key_End:
        neu = hi;
        break;
    default:
        return std::nullopt;
    }
    // std::clamp needs its limits in order, which a reversed range would break.
    return std::clamp(neu, std::min(lo, hi), std::max(lo, hi));
}

void sImMalfaden(const std::function<void()>& malen) {
    QSemaphore fertig;
    // If no pool thread is free, the painting runs right here instead of waiting for one. Waiting
    // for the end is also what keeps the captured references valid.
    if (!QThreadPool::globalInstance()->tryStart([&] {
            malen();
            fertig.release();
        }))
        return malen();
    fertig.acquire();
}

void sMaleInBild(QImage& bild, QSize pixel, double dpr, const std::function<void(QPainter&)>& malen) {
    if (bild.size() != pixel || bild.format() != QImage::Format_ARGB32_Premultiplied)
        bild = QImage(pixel, QImage::Format_ARGB32_Premultiplied);
    bild.setDevicePixelRatio(dpr);
    sImMalfaden([&] {
        // A reused picture still holds the previous frame and has to be cleared first.
        bild.fill(Qt::transparent);
        QPainter p(&bild);
        malen(p);
    });
}

void sMaleSteuerung(QWidget& w, QImage& bild,
                    const std::function<void(QPainter&, QSize groesse, double dpr, bool fokus)>& malen) {
    const double dpr = w.devicePixelRatioF();
    // Widget properties are read before the painting moves to another thread. Rounding up covers
    // the last partial pixel: 101 wide at 1.25 gives 127.
    const QSize groesse = w.size(), pixel(int(std::ceil(w.width() * dpr)), int(std::ceil(w.height() * dpr)));
    const bool fokus = sFokusSichtbar(w);
    sMaleInBild(bild, pixel, dpr, [&](QPainter& p) { malen(p, groesse, dpr, fokus); });
    QPainter p(&w);
    sInStreifen(p, QRegion(w.rect()), [&] { p.drawImage(QPointF(0, 0), bild); });
}

void sGehalteneSchicht(QPainter& p, QImage& bild, QSize pixel, double dpr, bool neu,
                       const std::function<void(QPainter&)>& zeichnen) {
    // The caller reports changed content through neu; a change of size or pixel ratio is noticed
    // here.
    if (neu || bild.size() != pixel || bild.devicePixelRatio() != dpr) {
        bild = QImage(pixel, QImage::Format_ARGB32_Premultiplied);
        bild.setDevicePixelRatio(dpr);
        bild.fill(Qt::transparent);
        QPainter q(&bild);
        q.setRenderHint(QPainter::Antialiasing);
        zeichnen(q);
    }
    p.drawImage(QPointF(0, 0), bild);
}

// Calls malen once per strip of at most 88 device rows, so it must draw the same thing each time.
// A height of 100 at ratio 2 gives strips of 88, 88 and 24 rows.
void sInStreifen(QPainter& p, const QRegion& feld, const std::function<void()>& malen) {
    constexpr int zeilen = 88;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    for (const QRect& r : feld) {
        const int von = int(std::floor(r.top() * dpr)), bis = int(std::ceil((r.bottom() + 1) * dpr));
        for (int y = von; y < bis; y += zeilen) {
            p.save();
            // Intersecting keeps any clip the caller has set, and the restore lifts this strip's
            // clip before the next one.
            p.setClipRect(QRectF(r.left(), y / dpr, r.width(), std::min(zeilen, bis - y) / dpr),
                          Qt::IntersectClip);
            malen();
            p.restore();
        }
    }
}
