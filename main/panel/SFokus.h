#pragma once

#include <functional>

class QWidget;

// Makes a painted button of the kit a stop of the Tab chain: Space or Enter
// on it run `ausloesen`, as a click does. The widget draws its own focus ring
// (sFokusRing) while sFokusSichtbar says so. Main thread.
void sTastenKnopf(QWidget* w, std::function<void()> ausloesen);
