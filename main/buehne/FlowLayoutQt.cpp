/*
 * Lets Qt's layout system drive the FlowLayout arithmetic. Height queries and the final placement
 * start from the same size list, rebuilt from the items at every call, so no cached value can go
 * stale. Entry i of that list belongs to item i of `teile_`, which owns its items until takeAt
 * hands them out.
 */
#include "main/buehne/FlowLayoutQt.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

FlowLayoutQt::FlowLayoutQt(double abstand, QWidget* eltern) : QLayout(eltern), rechnung_{abstand} {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayoutQt::~FlowLayoutQt() {
    while (QLayoutItem* t = takeAt(0))
        delete t;
}

void FlowLayoutQt::addItem(QLayoutItem* item) {
    teile_.append(item);
}

QLayoutItem* FlowLayoutQt::itemAt(int i) const {
    return i >= 0 && i < teile_.size() ? teile_.at(i) : nullptr;
}

QLayoutItem* FlowLayoutQt::takeAt(int i) {
    return i >= 0 && i < teile_.size() ? teile_.takeAt(i) : nullptr;
}

// A hidden widget keeps an entry of 0 × 0 instead of being skipped, because setGeometry matches
// sizes and positions to items by index.
std::vector<FlowLayout::Groesse> FlowLayoutQt::groessen() const {
    std::vector<FlowLayout::Groesse> g;
    for (QLayoutItem* t : teile_) {
        if (t->widget() && t->widget()->isHidden()) {
            g.push_back({0, 0});
            continue;
        }
        const QSize s = t->sizeHint();
        g.push_back({double(s.width()), double(s.height())});
    }
    return g;
}

int FlowLayoutQt::heightForWidth(int breite) const {
    const QMargins m = contentsMargins();
    const double innen = std::max(0, breite - m.left() - m.right());
    return int(std::ceil(rechnung_.sizeThatFits(innen, groessen()).hoehe)) + m.top() + m.bottom();
}

QSize FlowLayoutQt::sizeHint() const {
    // The width of one line holding everything, capped at the open width.
    double breite = 0;
    // Every item adds its width and one gap, so the surplus gap comes off afterwards: widths 100
    // and 60 with gap 6 give 106 + 66 - 6 = 166. With no items the sum would be -6, which the
    // clamp raises to 0.
    for (const auto& g : groessen())
        breite += g.breite + rechnung_.abstand;
    breite = std::min(std::max(0.0, breite - rechnung_.abstand), FlowLayout::offeneBreite);
    const int b = int(std::ceil(breite));
    return {b, heightForWidth(b)};
}

// The height stays 0 because it depends on the width, which heightForWidth answers.
QSize FlowLayoutQt::minimumSize() const {
    int breite = 0;
    for (QLayoutItem* t : teile_)
        breite = std::max(breite, t->minimumSize().width());
    const QMargins m = contentsMargins();
    return {breite + m.left() + m.right(), 0};
}

void FlowLayoutQt::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    const QRect innen = r.marginsRemoved(contentsMargins());
    const auto g = groessen();
    const auto orte = rechnung_.placeSubviews(
        {double(innen.x()), double(innen.y()), double(innen.width()), double(innen.height())}, g);
    for (int i = 0; i < teile_.size(); ++i)
        teile_[i]->setGeometry(QRect(int(std::lround(orte[i].x)), int(std::lround(orte[i].y)),
                                     int(g[i].breite), int(g[i].hoehe)));
}
