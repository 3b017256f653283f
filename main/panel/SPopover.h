#pragma once

#include <QColor>
#include <QWidget>

// A popover: a floating panel that opens below its anchor, with an arrow
// whose tip touches the middle of the anchor's lower edge; a click outside
// closes it. Its content is laid out below the arrow. Main thread.
class SPopover : public QWidget {
public:
    static constexpr int pfeilHoehe = 9;
    static constexpr int pfeilBreite = 20; // at its base

    QColor fuellung = QColor::fromRgbF(0.13f, 0.12f, 0.18f, 0.98f);
    QColor rand = QColor(255, 255, 255, 36);
    double radius = 12;

    explicit SPopover(QWidget* eltern = nullptr);

    // Shows the popover below `anker`. Kept within the anchor's screen
    // sideways; the arrow moves along so it still points at the anchor.
    void zeigeUnter(const QWidget& anker);
    // The arrow tip's x in the popover's own coordinates.
    double pfeilX() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double pfeilX_ = -1; // −1: in the middle
};
