/*
 * Connects the stage's views with the controller: collects its state for the zone calculation,
 * turns a drop into a stored output choice and renders program icons. ablegen() relies on
 * abgelegteId() to reject foreign data before anything is changed.
 */
#include "main/buehne/BuehneTeile.h"

#include "main/panel/SPanelUmgebung.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/VozurOrude.h"

#include <QIcon>
#include <QMimeData>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace BuehneTeile {

std::vector<ZoneDaten> zonen(const VozurOrude& regie) {
    const SoundGeraete& g = regie.geraete();
    ZonenEingabe e;
    e.sichtbar = regie.sichtbar();
    e.ausgabe = [&regie](const std::string& id) { return regie.einstellung(id).ausgabeUID; };
    e.gruppen = regie.speicher().gruppen;
    e.standardAusgang = g.standardAusgang();
    e.ausgaenge = g.ausgaenge();
    // The device list hands out a pointer that may be null; the zone calculation gets a copy or
    // nothing instead.
    e.geraet = [&g](const std::string& uid) -> std::optional<SGeraet> {
        const SGeraet* d = g.geraet(uid);
        return d ? std::optional<SGeraet>(*d) : std::nullopt;
    };
    return zonenListe(e);
}

std::optional<std::string> abgelegteId(const VozurOrude& regie, const QMimeData* daten) {
    if (!daten || !daten->hasText()) return std::nullopt;
    const QString text = daten->text();
    if (text.isEmpty()) return std::nullopt;
    // Only the first line counts, and a carriage return left by CRLF line ends is cut, since the
    // id must match exactly.
    QString erstes = text.section('\n', 0, 0);
    if (erstes.endsWith('\r')) erstes.chop(1);
    std::string id = erstes.toStdString();
    // A web link or a file name dragged in from elsewhere must not become a
    // stored program setting.
    const auto sichtbar = regie.sichtbar();
    if (std::none_of(sichtbar.begin(), sichtbar.end(), [&id](const SProgramm& p) { return p.id == id; }))
        return std::nullopt;
    return id;
}

bool ablegen(VozurOrude& regie, const ZoneDaten& zone, const QMimeData* daten) {
    const auto id = abgelegteId(regie, daten);
    if (!id) return false;
    const auto ausgabe = zone.ausgabeFuerAblage();
    regie.aendere(*id, [ausgabe](SEinstellung& e) { e.ausgabeUID = ausgabe; });
    return true;
}

QImage programmBild(const SPanelUmgebung& u, const SProgramm& p, double seite, double dpr) {
    if (!u.programmSymbol) return {};
    const QIcon icon = u.programmSymbol(p.id);
    if (icon.isNull()) return {};
    // Physical pixels, at least 1: side 16 at ratio 2 gives 32.
    const int px = std::max(1, int(std::lround(seite * dpr)));
    QImage b = icon.pixmap(QSize(px, px)).toImage();
    if (b.isNull()) return {};
    // QIcon may deliver a size other than the one requested, so it is forced to the exact square.
    // The pixel ratio set afterwards makes the image measure `seite` points when drawn.
    if (b.size() != QSize(px, px)) b = b.scaled(px, px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    b.setDevicePixelRatio(dpr);
    return b;
}

} // namespace BuehneTeile
