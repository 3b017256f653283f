#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// The standard named colours of the DJ views (dark appearance) and small
// drawing helpers they share. Main thread.
namespace SDJFarbe {

QColor orange();
QColor cyan();
QColor blau();
QColor rot();
QColor gruen();
QColor gelb();
QColor pink();
QColor indigo();
QColor lila();
// `farbe` at `deckkraft`.
QColor mit(QColor farbe, double deckkraft);
// White at `deckkraft`; grey of white level `stufe` at full opacity.
QColor weiss(double deckkraft);
QColor grau(double stufe);
// Deck colour: orange for deck A, cyan for deck B.
QColor deck(int d);

// A stem colour of SDJSpurwelleRechnung::farben.
QColor spur(int stem);

// An icon of the program's symbol set, coloured or in the short brand
// gradient; null when no icon has that name.
QImage symbol(const QString& name, double punkte, const QColor& farbe);
QImage symbolMarke(const QString& name, double punkte);

} // namespace SDJFarbe
