#pragma once

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QString>

// Symbols of the DJ window: its own few beside the program's and the DJ
// views' sets, coloured or in the long brand gradient. Null when no set has
// that name. Main thread.
namespace SDJFensterSymbol {
QImage bild(const QString& name, double punkte, const QColor& farbe);
QImage marke(const QString& name, double punkte);
// Painted with `pinsel` over the symbol's square (a gradient from top to bottom, say).
QImage verlauf(const QString& name, double punkte, const QBrush& pinsel);
} // namespace SDJFensterSymbol
