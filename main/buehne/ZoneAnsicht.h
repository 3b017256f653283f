#pragma once

#include "main/buehne/ZoneDaten.h"
#include "main/panel/SAnimation.h"
#include "main/panel/SBindung.h"
#include "main/panel/SZeichnung.h"

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class Blase;
class QScrollArea;
class SText;
class ZonenDock;
struct SPanelUmgebung;

// The card of one zone: header with symbol and name (and "Standard" for the
// default output), the bubbles of its programs in five columns, or a drop
// hint when it has none, and the zone's volume dock. Dropping a bubble on
// the card moves that program onto the zone; tapping a bubble selects or
// deselects it. Beyond two and a half rows the bubbles scroll inside the
// card, so that many programs never push the panel's other cards far down;
// the wheel goes on to the panel at either end. Main thread.
class ZoneAnsicht : public QWidget {
public:
    ZoneAnsicht(const SPanelUmgebung& u, ZoneDaten zone, SBindung<std::optional<std::string>> auswahl,
                QWidget* eltern = nullptr);

    const ZoneDaten& zone() const { return zone_; }
    // Takes the zone's new state; rebuilds the bubbles only when the
    // programs shown changed.
    void setzeZone(const ZoneDaten& zone);
    // Redraws after a change of the selection.
    void auswahlGeaendert();
    const std::vector<Blase*>& blasen() const { return blasen_; }
    // The tallest the bubbles' area grows before it scrolls.
    static int hoechsteFeldHoehe();
    // The scroll area around the bubbles.
    QScrollArea* blasenRolle() const { return rolle_; }
    ZonenDock* dock() const { return dock_; }
    bool ziel() const { return ziel_; }
    bool hinweisSichtbar() const;
    QString nameText() const;
    bool standardSichtbar() const;

    // Its height does not depend on the width: the bubbles' area has a fixed
    // height and scrolls.
    int heightForWidth(int breite) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragLeaveEvent(QDragLeaveEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    class Feld;
    void baueBlasen();
    void kopfFolgen();
    void setzeZiel(bool an);
    const SPanelUmgebung& u_;
    ZoneDaten zone_;
    SBindung<std::optional<std::string>> auswahl_;
    SText* symbol_ = nullptr;
    SText* name_ = nullptr;
    QWidget* standard_ = nullptr;
    Feld* feld_ = nullptr;
    QScrollArea* rolle_ = nullptr;
    QWidget* hinweis_ = nullptr;
    ZonenDock* dock_ = nullptr;
    std::vector<Blase*> blasen_;
    bool ziel_ = false;
    SAnimiert zielAnteil_{0.0};
    STakt takt_;
};
