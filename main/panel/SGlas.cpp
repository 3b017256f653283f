/*
 * Paints the glass in two layers around a widget's content. SGlasFlaeche fills its own background,
 * but Qt paints children after their parent, so the border sits in a separate child widget on top.
 * Resizing and newly added children trigger the steps that keep this layer full-sized and
 * uppermost.
 */
#include "main/panel/SGlas.h"

#include "main/panel/SZeichnung.h"

#include <QChildEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

void SGlas::hinten(QPainter& p, const QRectF& r) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(sKontinuierlich(r, radius), QColor::fromRgbF(1, 1, 1, float(std::clamp(hell, 0.0, 1.0))));
    p.restore();
}

void SGlas::vorne(QPainter& p, const QRectF& r) const {
    QLinearGradient verlauf(r.topLeft(), r.bottomRight());
    verlauf.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.22f));
    verlauf.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.03f));
    QPen stift(QBrush(verlauf), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    stift.setMiterLimit(10);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(stift);
    p.setBrush(Qt::NoBrush);
    p.drawPath(sKontinuierlich(r, radius));
    p.restore();
}

namespace {
// The border layer: above the content, invisible to the pointer.
class GlasRand : public QWidget {
public:
    // Keeps a reference, not a copy: the glass must live as long as this layer paints.
    // SGlasFlaeche passes its own member.
    GlasRand(const SGlas& glas, QWidget* eltern) : QWidget(eltern), glas_(glas) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        glas_.vorne(p, rect());
    }

private:
    const SGlas& glas_;
};
} // namespace

SGlasFlaeche::SGlasFlaeche(SGlas glas, QWidget* eltern) : QWidget(eltern), glas_(glas) {
    setAttribute(Qt::WA_TranslucentBackground);
    rand_ = new GlasRand(glas_, this);
    rand_->raise();
}

void SGlasFlaeche::paintEvent(QPaintEvent*) {
    QPainter p(this);
    glas_.hinten(p, rect());
}

void SGlasFlaeche::resizeEvent(QResizeEvent*) {
    rand_->setGeometry(rect());
    rand_->raise();
}

void SGlasFlaeche::childEvent(QChildEvent* e) {
    QWidget::childEvent(e);
    // A new child is stacked above its siblings and would cover the border. While the border layer
    // itself is being constructed, rand_ is still null.
    if (rand_ && e->added() && e->child() != rand_) rand_->raise();
}

// The surface is returned without a parent, so the caller must place or own it; the layout makes
// it the parent of inhalt. A null inhalt gives an empty surface.
SGlasFlaeche* sGlas(QWidget* inhalt, double radius, double hell) {
    auto* flaeche = new SGlasFlaeche(SGlas{radius, hell});
    auto* ordnung = new QVBoxLayout(flaeche);
    ordnung->setContentsMargins(0, 0, 0, 0);
    ordnung->setSpacing(0);
    if (inhalt) ordnung->addWidget(inhalt);
    return flaeche;
}
