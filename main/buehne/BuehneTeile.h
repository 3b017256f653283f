#pragma once

// What the stage's views share: the zone list on the controller's state,
// the drop rule of zone cards and capsules, and program icons. Main thread.

#include "main/buehne/ZoneDaten.h"

#include <QImage>
#include <optional>
#include <string>
#include <vector>

class QMimeData;
class VozurOrude;
struct SPanelUmgebung;

namespace BuehneTeile {

// The zones as the controller and its device list stand now.
std::vector<ZoneDaten> zonen(const VozurOrude& regie);

// The program id a drop carries: the first item of its plain text (the
// first line), when it names a program of the controller's visible list;
// none otherwise (no text, or text dragged in from elsewhere).
std::optional<std::string> abgelegteId(const VozurOrude& regie, const QMimeData* daten);
// Drops on a zone: the carried program plays on that zone from now on (the
// default output's zone clears the choice). False, storing nothing, when no
// visible program was carried.
bool ablegen(VozurOrude& regie, const ZoneDaten& zone, const QMimeData* daten);

// A program's icon at `seite` points for the pixel ratio `dpr`; null when
// it has none.
QImage programmBild(const SPanelUmgebung& u, const SProgramm& p, double seite, double dpr = 2.0);

} // namespace BuehneTeile
