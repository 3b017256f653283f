/*
 * Supplies symbol images by name for the DJ window. Each function first registers the window's own
 * resource; the two that paint with a brush also request a throwaway image from SDJFarbe, so that
 * the DJ views' set is known before sSymbol() looks up the name.
 */
#include "main/djfenster/SDJFensterSymbol.h"

#include "main/djwidgets/SDJFarbe.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SZeichnung.h"

#include <QBrush>

static void fensterSymboleEinbinden() {
    // The static's initialiser runs only on the first call. Q_INIT_RESOURCE may not be used inside
    // a namespace, so this function stands at file scope.
    static const bool einmal = [] {
        Q_INIT_RESOURCE(fenstersymbole);
        return true;
    }();
    (void)einmal;
}

namespace SDJFensterSymbol {

QImage bild(const QString& name, double punkte, const QColor& farbe) {
    fensterSymboleEinbinden();
    // The DJ views' set is made known on its first use.
    return SDJFarbe::symbol(name, punkte, farbe);
}

QImage marke(const QString& name, double punkte) {
    fensterSymboleEinbinden();
    SDJFarbe::symbol(name, 1, Qt::white);
    return sSymbol(name, punkte, QBrush(SFarbe::marke().waagrecht(QRectF(0, 0, punkte, punkte))), 2.0);
}

QImage verlauf(const QString& name, double punkte, const QBrush& pinsel) {
    fensterSymboleEinbinden();
    SDJFarbe::symbol(name, 1, Qt::white);
    return sSymbol(name, punkte, pinsel, 2.0);
}

} // namespace SDJFensterSymbol
