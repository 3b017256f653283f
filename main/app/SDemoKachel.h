#pragma once

#include "main/demo/SDemoInhalt.h"

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

#include <string_view>

class QPainter;

// The painted icon tiles of the showcase programs (and of the controller's
// DJ-mixer pseudo-program): a rounded square with a two-colour gradient and
// the program's symbol in white. Main thread.
struct SDemoKachel {
    // The tile's own drawing area is 128 × 128; `ziel` scales it.
    static constexpr double seite = 128.0;

    // Paints the tile into `ziel`. A symbol name with no image leaves the
    // gradient tile without a symbol.
    static void malen(QPainter& p, const QRectF& ziel, const QString& symbol, const QColor& farbe1,
                      const QColor& farbe2);
    // An icon that paints the tile anew at whatever size it is drawn.
    static QIcon kachel(const QString& symbol, const QColor& farbe1, const QColor& farbe2);

    static QColor farbe(SDemoInhalt::Farbe farbe);
    // The tile of a showcase program by id; a null icon for any other id.
    static QIcon fuerProgramm(std::string_view id);
};
