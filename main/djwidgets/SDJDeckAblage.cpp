#include "main/djwidgets/SDJDeckAblage.h"

#include "main/djwidgets/SDJFarbe.h"
#include "main/panel/SZeichnung.h"

#include <QDragEnterEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

SDJDeckAblage::SDJDeckAblage() : SDJDeckAblage(Stil{}) {}

SDJDeckAblage::SDJDeckAblage(Stil stil, QWidget* eltern) : QWidget(eltern), stil_(stil) {
    setAcceptDrops(true);
}

std::vector<std::filesystem::path> SDJDeckAblage::pfade(const QMimeData* daten) {
    std::vector<std::filesystem::path> liste;
    if (!daten) return liste;
    for (const QUrl& u : daten->urls())
        if (u.isLocalFile()) liste.emplace_back(u.toLocalFile().toStdString());
    return liste;
}

void SDJDeckAblage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool laeuft = spielt && spielt();
    const QColor f = farbe ? farbe() : QColor(Qt::white);
    const double e = stil_.einzug;
    const QRectF r = QRectF(rect()).adjusted(e, e, -e, -e);
    const QPainterPath form = sKontinuierlich(r, stil_.radius);
    QLinearGradient v(r.topLeft(), r.bottomLeft());
    v.setColorAt(0, SDJFarbe::mit(f, laeuft ? stil_.deckkraftAn : stil_.deckkraftAus));
    v.setColorAt(1, SDJFarbe::weiss(0.04));
    p.fillPath(form, v);
    if (stil_.zielStrich && ziel && ziel()) {
        QPen stift(Qt::white, 3, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        stift.setDashPattern({6 / 3.0, 5 / 3.0});
        stift.setMiterLimit(10);
        p.strokePath(form, stift);
    } else if (laeuft) {
        p.strokePath(form, QPen(SDJFarbe::mit(f, 0.55), stil_.linie));
    }
}

void SDJDeckAblage::dragEnterEvent(QDragEnterEvent* e) {
    if (!e->mimeData()->hasUrls()) return;
    e->acceptProposedAction();
    if (zielSetzen) zielSetzen(true);
}

void SDJDeckAblage::dragLeaveEvent(QDragLeaveEvent*) {
    if (zielSetzen) zielSetzen(false);
}

void SDJDeckAblage::dropEvent(QDropEvent* e) {
    if (zielSetzen) zielSetzen(false);
    // Taken at once; the model reads the files and reports what it cannot use.
    e->acceptProposedAction();
    if (abgelegt) abgelegt(pfade(e->mimeData()));
}
