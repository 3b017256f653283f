#pragma once

#include "main/panel/SBindung.h"

#include <QWidget>

// The chevron button in the header of a collapsible card: it points right
// while the card is collapsed (`zu`) and down while it is open; a click
// writes the negation of `zu`. The card animates what it shows or hides with
// the ease-out of `dauer` seconds. Space or Enter on the focused chevron acts
// as a click. Main thread.
class KartenPfeil : public QWidget {
public:
    static constexpr double dauer = 0.2;

    explicit KartenPfeil(SBindung<bool> zu, QWidget* eltern = nullptr);

    // The symbol shown for the caller's current value.
    QString symbolName() const;

    QSize sizeHint() const override { return {18, 24}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    SBindung<bool> zu_;
    bool gedrueckt_ = false;
};
