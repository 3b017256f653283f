#pragma once

#include "main/panel/SAnimation.h"
#include "main/panel/SZeichnung.h"
#include "main/steuerung/SGeraet.h"

#include <QString>
#include <QWidget>
#include <functional>

// A clickable tile showing one audio device by its symbol and name; the
// selected device's tile is lit. A click calls `tippen`; the tile changes
// nothing itself, the caller passes the new `aktiv`. Main thread.
class SGeraeteKachel : public QWidget {
public:
    // Room around the 94 × 74 tile for its hover growth and glow.
    static constexpr int rand = 5;
    static constexpr double breite = 94, hoehe = 74;

    // `name` and `symbol` are the device's (`SGeraet::name`, `SGeraet::symbol()`).
    SGeraeteKachel(QString name, QString symbol, bool aktiv, std::function<void()> tippen,
                   QWidget* eltern = nullptr);
    SGeraeteKachel(const SGeraet& geraet, bool aktiv, std::function<void()> tippen, QWidget* eltern = nullptr)
        : SGeraeteKachel(QString::fromStdString(geraet.name), QString::fromStdString(geraet.symbol()), aktiv,
                         std::move(tippen), eltern) {}

    void setzeAktiv(bool aktiv);
    QString symbolName() const { return symbol_; }
    bool aktiv() const { return aktiv_; }
    bool hover() const { return hover_; }
    // The tile's rectangle inside the widget.
    QRectF kachel() const { return {rand, rand, breite, hoehe}; }
    // The name as laid out: at most two lines, the second cut when too long.
    QStringList namenZeilen() const;

    QSize sizeHint() const override { return {int(breite) + 2 * rand, int(hoehe) + 2 * rand}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QString name_, symbol_;
    bool aktiv_;
    std::function<void()> tippen_;
    bool hover_ = false;
    bool gedrueckt_ = false;
    SAnimiert aktivAnteil_;
    SAnimiert hoverAnteil_;
    STakt takt_;
};
