#pragma once

#include <functional>
#include <vector>

class QWidget;

// Makes a painted button of the kit a stop of the Tab chain: Space or Enter
// on it run `ausloesen`, as a click does. The widget draws its own focus ring
// (sFokusRing) while sFokusSichtbar says so. Main thread.
void sTastenKnopf(QWidget* w, std::function<void()> ausloesen);

// Puts the Tab chain of everything inside `bereich` in the order its layouts
// place it: down a column, along a row, a nested layout where it stands;
// children outside any layout follow their parent's. Views that build or
// replace controls after the window exists call it before the focus moves,
// since Qt puts a control that joins a window at the end of its chain.
// Returns the stops in that order.
std::vector<QWidget*> sTabReihenfolge(QWidget* bereich);
