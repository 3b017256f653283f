#pragma once

#include <QString>

// The kit's scroll bar on the dark background: a thin light handle on a
// clear track, with no arrows, as a style sheet for a vertical QScrollBar.
QString sRollBalkenStil();
