#pragma once

#include "main/panel/SBindung.h"

#include <QString>

#include <functional>

class QVBoxLayout;
class QWidget;

// The frame of the panel's detachable DJ cards, built into `karte`: the
// standard glass filling it, a column padded 14 with spacing 10, and a header
// row with the chevron, the title in the brand gradient over a dimmed
// subtitle, and the detach button when `auslagern` is given. The chevron
// writes `zu` and then runs `danach`, so the card can show or drop its
// content. Texts arrive translated. Main thread.
struct SKartenRahmen {
    QVBoxLayout* stapel = nullptr;     // the column; the header row is its first item
    QWidget* auslagernKnopf = nullptr; // none without `auslagern`

    static SKartenRahmen bauen(QWidget& karte, const QString& titel, const QString& unterzeile,
                               SBindung<bool> zu, std::function<void()> danach,
                               std::function<void()> auslagern);
};
