/*
 * Supplies the colours of the DJ views and renders their icons. symbol and symbolMarke both
 * register the icon resources first and then let sSymbol draw; only symbol remembers the result,
 * keyed by name, size and colour.
 */
#include "main/djwidgets/SDJFarbe.h"

#include "main/djwidgets/SDJSpurwelleRechnung.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SZeichnung.h"

#include <QBrush>
#include <QHash>
#include <QRectF>
#include <algorithm>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one; the static local
// runs it once.
static void djSymboleEinbinden() {
    static const bool einmal = [] {
        Q_INIT_RESOURCE(djsymbole);
        Q_INIT_RESOURCE(djleistungsymbole);
        return true;
    }();
    (void)einmal;
}

namespace SDJFarbe {

QColor orange() {
    return QColor(255, 159, 10);
}
QColor cyan() {
    return QColor(100, 210, 255);
}
QColor blau() {
    return QColor(10, 132, 255);
}
QColor rot() {
    return QColor(255, 69, 58);
}
QColor gruen() {
    return QColor(48, 209, 88);
}
QColor gelb() {
    return QColor(255, 214, 10);
}
QColor pink() {
    return QColor(255, 55, 95);
}
QColor indigo() {
    return QColor(94, 92, 230);
}
QColor lila() {
    return QColor(191, 90, 242);
}

// Scales the opacity the colour already has: 0.5 at 0.5 gives 0.25.
QColor mit(QColor farbe, double deckkraft) {
    farbe.setAlphaF(float(farbe.alphaF() * deckkraft));
    return farbe;
}

QColor weiss(double deckkraft) {
    return QColor::fromRgbF(1, 1, 1, float(deckkraft));
}

QColor grau(double stufe) {
    return QColor::fromRgbF(float(stufe), float(stufe), float(stufe));
}

QColor deck(int d) {
    return d == 0 ? orange() : cyan();
}

// A stem number outside 0 to 3 takes the nearest colour, so 7 uses that of 3.
QColor spur(int stem) {
    const auto& f = SDJSpurwelleRechnung::farben()[std::size_t(std::clamp(stem, 0, 3))];
    return QColor::fromRgbF(f.r, f.g, f.b);
}

QImage symbol(const QString& name, double punkte, const QColor& farbe) {
    djSymboleEinbinden();
    // Buttons draw their symbol on every repaint; an icon's picture is
    // rendered from its drawing once per size and colour.
    static QHash<QString, QImage> gemerkt;
    // rgba64 includes the opacity, so one icon at two opacities gets two entries.
    const QString schluessel =
        name + '|' + QString::number(punkte) + '|' + QString::number(farbe.rgba64(), 16);
    if (auto it = gemerkt.constFind(schluessel); it != gemerkt.constEnd()) return *it;
    // Empties the whole store at 512 entries to bound its memory; pictures already handed out stay
    // valid, as QImage shares its data by reference count.
    if (gemerkt.size() >= 512) gemerkt.clear();
    QImage bild = sSymbol(name, punkte, QBrush(farbe), 2.0);
    gemerkt.insert(schluessel, bild);
    return bild;
}

QImage symbolMarke(const QString& name, double punkte) {
    djSymboleEinbinden();
    return sSymbol(name, punkte, QBrush(SFarbe::markeKurz().waagrecht(QRectF(0, 0, punkte, punkte))), 2.0);
}

} // namespace SDJFarbe
