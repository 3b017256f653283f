/*
 * Paints a deck's tinted area and turns drag events into calls of the owner's functions. Colour,
 * play state and hover state are asked for while painting, and the result is kept as a picture
 * until one of them, the size or the background changes. On enter, leave and drop the owner is
 * told first through zielSetzen; the hint then reads the state back through ziel. Each function
 * may be left unset. Nothing here watches them, so a changed answer shows at the next paint.
 */
#include "main/djwidgets/SDJDeckAblage.h"

#include "main/djwidgets/SDJFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"

#include <QDragEnterEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QUrl>
#include <cmath>

// Laid over the area's content while a drag hovers; never takes the pointer,
// so the drag and the drop still reach the area.
class SDJDeckAblage::Hinweis : public QWidget {
public:
    explicit Hinweis(SDJDeckAblage& a) : QWidget(&a), a_(a) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Hidden explicitly, because Qt would otherwise show a child together with its parent.
        hide();
    }
    // Asked again at each paint, so the words follow the play state even while the hint is up.
    QString text() const {
        return tq(a_.spielt && a_.spielt() ? "Spielt gerade – wird als Nächstes vorgemerkt"
                                           : "Hier ablegen: liegt auf diesem Plattenteller");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor f = a_.farbe ? a_.farbe() : QColor(Qt::white);
        constexpr double breite = 3;
        const QRectF r = QRectF(rect());
        p.fillPath(sKontinuierlich(r, 12), SDJFarbe::mit(f, 0.25));
        // The border lies inside the shape.
        QPen stift(Qt::white, breite, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Qt counts dashes in pen widths; dividing by 3 gives dashes of 8 and gaps of 6 units.
        stift.setDashPattern({8 / breite, 6 / breite});
        // A stroke is centred on its path. Moving in by 1.5 and using radius 10.5 puts its outer
        // edge on the filled shape's edge.
        const double h = breite / 2;
        p.strokePath(sKontinuierlich(r.adjusted(h, h, -h, -h), 12 - h), stift);
        p.setFont(sSchrift(15, QFont::Black));
        p.setPen(Qt::white);
        p.drawText(r.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, text());
    }

private:
    SDJDeckAblage& a_;
};

SDJDeckAblage::SDJDeckAblage() : SDJDeckAblage(Stil{}) {}

SDJDeckAblage::SDJDeckAblage(Stil stil, QWidget* eltern) : QWidget(eltern), stil_(stil) {
    setAcceptDrops(true);
    // The area owns the hint as its Qt parent. Without zielHinweis the pointer stays null, so each
    // use checks it.
    if (stil_.zielHinweis) hinweis_ = new Hinweis(*this);
}

QString SDJDeckAblage::hinweis() const {
    // isVisibleTo ignores whether the area itself is on screen, so the answer also holds in a
    // window not yet shown.
    return hinweis_ && hinweis_->isVisibleTo(this) ? hinweis_->text() : QString();
}

void SDJDeckAblage::hinweisFolgen() {
    if (!hinweis_) return;
    const bool zeigen = ziel && ziel();
    if (zeigen) {
        hinweis_->setGeometry(rect());
        // Above whatever the area holds, also what was added after it.
        hinweis_->raise();
    }
    hinweis_->setVisible(zeigen);
    // setVisible does nothing to a hint already showing; this repaints it in case its text or
    // colour changed.
    hinweis_->update();
}

void SDJDeckAblage::resizeEvent(QResizeEvent*) {
    if (hinweis_) hinweis_->setGeometry(rect());
}

std::vector<std::filesystem::path> SDJDeckAblage::pfade(const QMimeData* daten) {
    std::vector<std::filesystem::path> liste;
    if (!daten) return liste;
    for (const QUrl& u : daten->urls())
        if (u.isLocalFile()) liste.emplace_back(u.toLocalFile().toStdString());
    return liste;
}

void SDJDeckAblage::paintEvent(QPaintEvent* e) {
    const bool laeuft = spielt && spielt();
    const QColor f = farbe ? farbe() : QColor(Qt::white);
    const bool zielZeigen = stil_.zielStrich && ziel && ziel();
    // The moving controls on the area repaint it under them at every frame:
    // it is kept as a picture of its size and state.
    const double dpr = devicePixelRatioF();
    // Everything that can change the drawing below must be in this key, or the old picture stays.
    // The style is missing because it is fixed at construction.
    const Gemalt stand{size(), dpr, f.rgba64(), laeuft, zielZeigen, grund_ ? grund_() : QRect()};
    if (bild_.isNull() || !(stand == gemalt_)) {
        gemalt_ = stand;
        // Rounded up to whole device pixels: 101 units at a ratio of 1.25 need 126.25, so 127 are
        // made. The ratio is set before painting, so the drawing below uses widget units.
        QImage bild(QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))),
                    QImage::Format_ARGB32_Premultiplied);
        bild.setDevicePixelRatio(dpr);
        bild.fill(Qt::transparent);
        QPainter p(&bild);
        // The background goes in first, since the tinted shape is partly transparent and must
        // blend with it.
        if (grund_) sFensterGrund(p, stand.grund);
        p.setRenderHint(QPainter::Antialiasing);
        const double e = stil_.einzug;
        const QRectF r = QRectF(rect()).adjusted(e, e, -e, -e);
        const QPainterPath form = sKontinuierlich(r, stil_.radius);
        QLinearGradient v(r.topLeft(), r.bottomLeft());
        v.setColorAt(0, SDJFarbe::mit(f, laeuft ? stil_.deckkraftAn : stil_.deckkraftAus));
        v.setColorAt(1, SDJFarbe::weiss(0.04));
        p.fillPath(form, v);
        // The hover outline takes precedence over the play outline; the two are not drawn
        // together.
        if (zielZeigen) {
            QPen stift(Qt::white, 3, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
            stift.setDashPattern({6 / 3.0, 5 / 3.0});
            stift.setMiterLimit(10);
            p.strokePath(form, stift);
        } else if (laeuft) {
            p.strokePath(form, QPen(SDJFarbe::mit(f, 0.55), stil_.linie));
        }
        // The painter must let go of the image before it is moved away.
        p.end();
        bild_ = std::move(bild);
    }
    QPainter p(this);
    // Opaque over its window's background: copied, not blended.
    if (grund_) p.setCompositionMode(QPainter::CompositionMode_Source);
    sInStreifen(p, e->region(), [&] { p.drawImage(QPointF(0, 0), bild_); });
}

void SDJDeckAblage::setzeGrund(std::function<QRect()> feld) {
    grund_ = std::move(feld);
    // The attribute promises Qt that each paint covers the whole area, so it is set just while a
    // background is drawn. An empty function takes it back.
    setAttribute(Qt::WA_OpaquePaintEvent, bool(grund_));
    update();
}

void SDJDeckAblage::dragEnterEvent(QDragEnterEvent* e) {
    // Left unaccepted, a drag without addresses brings no leave or drop event here, so the hover
    // state is not touched.
    if (!e->mimeData()->hasUrls()) return;
    e->acceptProposedAction();
    if (zielSetzen) zielSetzen(true);
    hinweisFolgen();
}

void SDJDeckAblage::dragLeaveEvent(QDragLeaveEvent*) {
    if (zielSetzen) zielSetzen(false);
    hinweisFolgen();
}

void SDJDeckAblage::dropEvent(QDropEvent* e) {
    // Qt sends no leave event after a drop, so the hover state has to be ended here too.
    if (zielSetzen) zielSetzen(false);
    hinweisFolgen();
    // Taken at once; the model reads the files and reports what it cannot use.
    e->acceptProposedAction();
    // The list can be empty: a drag with web addresses alone passes the check on entering, and
    // pfade then leaves them out.
    if (abgelegt) abgelegt(pfade(e->mimeData()));
}
