#pragma once

#include "main/buehne/ZoneDaten.h"
#include "main/panel/SAnimation.h"
#include "main/panel/SZeichnung.h"

#include <QWidget>
#include <functional>

class QMenu;
class VozurOrude;

// The pill of one stage zone: symbol, title, the number of its programs and
// a dot for the default output. A tap makes it the stage's current zone; a
// dropped program bubble moves that program onto the zone; a group's
// context menu dissolves the group. Main thread.
class ZonenKapsel : public QWidget {
public:
    ZonenKapsel(VozurOrude& regie, ZoneDaten zone, bool gewaehlt, std::function<void()> antippen,
                QWidget* eltern = nullptr);

    const ZoneDaten& zone() const { return zone_; }
    void setze(const ZoneDaten& zone, bool gewaehlt);
    bool gewaehlt() const { return gewaehlt_; }
    bool ziel() const { return ziel_; }
    // The context menu's items, as a right click builds them.
    void menue(QMenu& m);
    QString titelText() const;
    QString zahlText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragLeaveEvent(QDragLeaveEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    void setzeZiel(bool an);
    VozurOrude& regie_;
    ZoneDaten zone_;
    bool gewaehlt_;
    std::function<void()> antippen_;
    bool ziel_ = false;
    bool gedrueckt_ = false;
    SAnimiert skala_{1.0};
    STakt takt_;
};
