#include "main/klangbild/SKlangBild.h"

#include "main/panel/SZeichnung.h"
#include "main/steuerung/VozurOrude.h"

#include <QPaintEngine>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

SKlangBild::SKlangBild(KlangBildWahl wahl, QWidget* eltern) : QWidget(eltern), wahl_(std::move(wahl)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    takt_.setTimerType(Qt::PreciseTimer);
    takt_.setInterval(16);
    connect(&takt_, &QTimer::timeout, this, [this] {
        if (imTakt()) schritt();
    });
}

bool SKlangBild::imTakt() {
    // The timer comes every 16 ms; a frame is due at the display's rate (60
    // times a second unless the screen says otherwise), so now and then a
    // tick comes too early for the next one and is left out.
    const double hz =
        screen() && screen()->refreshRate() >= 30 ? std::min(screen()->refreshRate(), 240.0) : 60.0;
    const double periode = 1.0 / hz;
    const double jetzt = uhrwerk_.isValid() ? double(uhrwerk_.nsecsElapsed()) * 1e-9 : 0;
    if (!uhrwerk_.isValid() || faellig_ > jetzt + periode || faellig_ < jetzt - periode) {
        uhrwerk_.start();
        faellig_ = periode;
        return true;
    }
    if (jetzt + 0.004 < faellig_) return false;
    faellig_ += periode;
    return true;
}

SKlangBild::SKlangBild(KlangStil stil, KlangFarbe farbe, KlangReaktion reaktion, QImage bild,
                       double abdunkeln, double abgerundet, QWidget* eltern)
    : SKlangBild(KlangBildWahl{stil, farbe, reaktion, std::move(bild), abdunkeln, abgerundet}, eltern) {}

void SKlangBild::setzeWahl(KlangBildWahl wahl) {
    wahl_ = std::move(wahl);
    update();
}

double SKlangBild::jetzt() const {
    return uhr_ ? uhr_() : KlangDaten::jetztSekunden();
}

void SKlangBild::schritt() {
    analysieren();
    if (gemalt_ && *gemalt_ == standVon(wahl_, *daten_, zeit_, pixelGroesse(), devicePixelRatioF())) return;
    update();
}

SKlangBild::Stand SKlangBild::standVon(const KlangBildWahl& w, const KlangDaten& d, double zeit, QSize pixel,
                                       double dpr) {
    Stand s;
    s.stil = w.stil;
    s.farbe = w.farbe;
    s.reaktion = w.reaktion;
    s.bild = w.bild.isNull() ? 0 : w.bild.cacheKey();
    s.abdunkeln = w.abdunkeln;
    s.abgerundet = w.abgerundet;
    s.pixel = pixel;
    s.dpr = dpr;
    s.werte = d.werte;
    s.spitzen = d.spitzen;
    s.bass = d.bass;
    s.mitten = d.mitten;
    s.hoehen = d.hoehen;
    s.gesamt = d.gesamt;
    s.beat = d.beat;
    using S = KlangStil;
    using R = KlangReaktion;
    // These styles turn with the running phase, which never stands still.
    if (w.stil == S::linie || w.stil == S::kreis || w.stil == S::sonne || w.stil == S::kaleidoskop)
        s.phase = d.phase;
    // The own image's hue turns with the clock; its wobble only while a beat lasts.
    const bool farbton = w.reaktion == R::farbe || w.reaktion == R::kombi;
    const bool wackeln = (w.reaktion == R::wackeln || w.reaktion == R::kombi) && d.beat != 0;
    if (!w.bild.isNull() && (farbton || wackeln)) s.zeit = zeit;
    s.bewegt = (w.stil == S::partikel && !d.teile.empty()) || (w.stil == S::orb && !d.ringe.empty());
    return s;
}

QSize SKlangBild::pixelGroesse() const {
    const double dpr = devicePixelRatioF();
    return {std::max(1, int(std::lround(width() * dpr))), std::max(1, int(std::lround(height() * dpr)))};
}

void SKlangBild::analysieren() {
    const double t = jetzt();
    if (!daten_) daten_ = std::make_unique<KlangDaten>(t);
    const std::array<float, 16> s = quelle_ ? quelle_() : VozurOrude::gemeinsam().spektrumGesamt();
    daten_->aktualisieren(s, t);
    zeit_ = t;
}

void SKlangBild::paintEvent(QPaintEvent* e) {
    if (!daten_) analysieren();
    const double dpr = devicePixelRatioF();
    const QSize pixel = pixelGroesse();
    const Stand stand = standVon(wahl_, *daten_, zeit_, pixel, dpr);
    QPainter p(this);
    // A new frame over the whole canvas is drawn straight into the window's
    // picture where the painter draws into one (the frame covers every pixel
    // of it, as copying it did): a copy of each frame less. An expose or a
    // part shows the kept frame, drawn afresh if the last went straight.
    const bool neu = !gemalt_ || !(*gemalt_ == stand);
    if (neu && (QRegion(rect()) - e->region()).isEmpty()) {
        if (std::optional<QImage> ziel = fensterBild(p, pixel, dpr)) {
            sImMalfaden([&] { maler_.male(*ziel, zeit_, *daten_, wahl_); });
            gemalt_ = stand;
            return;
        }
    }
    gemalt_ = stand;
    // The frame covers the canvas, its rounded corners clear: copied as it is,
    // not blended (the window beneath is clear).
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(0, 0), letztesBild());
}

const QImage& SKlangBild::letztesBild() {
    if (!gemalt_ || !daten_) return bild_;
    const Stand stand = standVon(wahl_, *daten_, zeit_, pixelGroesse(), devicePixelRatioF());
    if (!bildStand_ || !(*bildStand_ == stand) || bild_.size() != stand.pixel) {
        // Equal states draw equal pictures.
        if (bild_.size() != stand.pixel) bild_ = QImage(stand.pixel, QImage::Format_ARGB32_Premultiplied);
        bild_.setDevicePixelRatio(stand.dpr);
        sImMalfaden([this] { maler_.male(bild_, zeit_, *daten_, wahl_); });
        bildStand_ = stand;
    }
    return bild_;
}

std::optional<QImage> SKlangBild::fensterBild(QPainter& p, QSize pixel, double dpr) {
    QPaintDevice* geraet = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    if (!geraet || geraet->devType() != QInternal::Image) return std::nullopt;
    const auto* bild = static_cast<const QImage*>(geraet);
    const QTransform m = p.deviceTransform();
    const QRect feld(int(m.dx()), int(m.dy()), pixel.width(), pixel.height());
    if (bild->format() != QImage::Format_ARGB32_Premultiplied || m.type() > QTransform::TxScale ||
        m.m11() != dpr || m.m22() != dpr || m.dx() != feld.x() || m.dy() != feld.y() ||
        !bild->rect().contains(feld))
        return std::nullopt;
    // The painter's own picture, written through its pixels as its engine
    // writes them (a detaching copy would miss the window).
    auto* anfang = const_cast<uchar*>(bild->constBits()) + qsizetype(feld.y()) * bild->bytesPerLine() +
                   qsizetype(feld.x()) * 4;
    QImage ziel(anfang, feld.width(), feld.height(), bild->bytesPerLine(),
                QImage::Format_ARGB32_Premultiplied);
    ziel.setDevicePixelRatio(dpr);
    return ziel;
}

void SKlangBild::showEvent(QShowEvent*) {
    takt_.start();
}

void SKlangBild::hideEvent(QHideEvent*) {
    takt_.stop();
}
