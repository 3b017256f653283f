/*
 * Polls the tempo and confidence published by the loop effect and shows them as a dot with a short
 * text. lesen() turns the two values into text_, punkt_ and the tooltip; sizeHint() and
 * paintEvent() use only that stored state. The timer runs between showEvent() and hideEvent(), so
 * a hidden display does no polling.
 */
#include "main/djpult/TaktAnzeige.h"

#include "main/klang/STaktEffekte.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"

#include <QPainter>

#include <array>
#include <charconv>
#include <cmath>

namespace {

// "%.0f BPM", independent of the locale.
QString bpmText(float bpm) {
    std::array<char, 32> p{};
    // to_chars writes no terminating zero, so the length comes from ende. For example 127.6 gives
    // "128" and then "128 BPM".
    const auto [ende, f] =
        std::to_chars(p.data(), p.data() + p.size(), double(bpm), std::chars_format::fixed, 0);
    return QString::fromLatin1(p.data(), int(ende - p.data())) + QStringLiteral(" BPM");
}

} // namespace

TaktAnzeige::TaktAnzeige(QWidget* eltern) : QWidget(eltern) {
    uhr_.setInterval(500);
    connect(&uhr_, &QTimer::timeout, this, &TaktAnzeige::lesen);
    lesen();
}

void TaktAnzeige::lesen() {
    const float bpm = STaktAnzeige::bpm.load(std::memory_order_relaxed);
    const float sicherheit = STaktAnzeige::sicherheit.load(std::memory_order_relaxed);
    QString text;
    if (sicher(bpm, sicherheit)) {
        text = bpmText(bpm);
        punkt_ = QColor(52, 199, 89);
        setToolTip(tq("Tempo erkannt: Die Schleife beginnt auf dem nächsten Schlag und ist eine ganze Zahl "
                      "Schläge lang."));
    } else {
        text = bpm > 0.0f ? tq("Takt unsicher") : tq("kein Takt");
        punkt_ = bpm > 0.0f ? QColor(255, 204, 0) : QColor(142, 142, 147);
        setToolTip(
            tq("Takt noch nicht sicher erkannt: Die Schleife läuft dann nach festen Sekunden. Nach etwa "
               "6 Sekunden Musik steht der Takt."));
    }
    // The width depends on the text alone, so the layout is asked again only when it changed; a
    // new dot colour needs just the repaint below.
    if (text != text_) {
        text_ = text;
        updateGeometry();
    }
    update();
}

QSize TaktAnzeige::sizeHint() const {
    const QFontMetricsF m(sSchrift(9, QFont::DemiBold));
    // 6 for the dot and 4 for the gap match the text start at x = 10 in paintEvent(). A text 41.3
    // wide gives ceil(51.3) + 1 = 53.
    return {int(std::ceil(6 + 4 + m.horizontalAdvance(text_))) + 1, int(std::ceil(m.height()))};
}

void TaktAnzeige::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(punkt_);
    p.drawEllipse(QRectF(0, (height() - 6) / 2.0, 6, 6));
    p.setFont(sSchrift(9, QFont::DemiBold));
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.65f));
    p.drawText(QRectF(10, 0, width() - 10, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               text_);
}

void TaktAnzeige::showEvent(QShowEvent* e) {
    // Reads at once, because the first timeout comes only 500 ms after the start.
    lesen();
    uhr_.start();
    QWidget::showEvent(e);
}

void TaktAnzeige::hideEvent(QHideEvent* e) {
    uhr_.stop();
    QWidget::hideEvent(e);
}
