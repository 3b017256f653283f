/*
 * Returns the style sheet text for a vertical scroll bar; setting the line buttons to zero height
 * is what removes the arrows.
 */
#include "main/panel/SRollBalken.h"

QString sRollBalkenStil() {
    return QStringLiteral(
        "QScrollBar:vertical { width: 8px; background: transparent; margin: 2px 1px; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,70); border-radius: 3px;"
        " min-height: 30px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");
}
