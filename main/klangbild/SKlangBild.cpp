#include "main/klangbild/SKlangBild.h"

#include "main/steuerung/VozurOrude.h"

#include <QPainter>

#include <cmath>

SKlangBild::SKlangBild(KlangBildWahl wahl, QWidget* eltern) : QWidget(eltern), wahl_(std::move(wahl)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    takt_.setTimerType(Qt::PreciseTimer);
    takt_.setInterval(16);
    connect(&takt_, &QTimer::timeout, this, [this] { schritt(); });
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
    update();
}

void SKlangBild::analysieren() {
    const double t = jetzt();
    if (!daten_) daten_ = std::make_unique<KlangDaten>(t);
    const std::array<float, 16> s = quelle_ ? quelle_() : VozurOrude::gemeinsam().spektrumGesamt();
    daten_->aktualisieren(s, t);
    zeit_ = t;
}

void SKlangBild::paintEvent(QPaintEvent*) {
    if (!daten_) analysieren();
    const double dpr = devicePixelRatioF();
    const QSize pixel(std::max(1, int(std::lround(width() * dpr))),
                      std::max(1, int(std::lround(height() * dpr))));
    if (bild_.size() != pixel) bild_ = QImage(pixel, QImage::Format_ARGB32_Premultiplied);
    bild_.setDevicePixelRatio(dpr);
    maler_.male(bild_, zeit_, *daten_, wahl_);
    QPainter p(this);
    p.drawImage(QPointF(0, 0), bild_);
}

void SKlangBild::showEvent(QShowEvent*) {
    takt_.start();
}

void SKlangBild::hideEvent(QHideEvent*) {
    takt_.stop();
}
