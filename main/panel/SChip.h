#pragma once

#include "main/panel/SAnimation.h"
#include "main/panel/SZeichnung.h"

#include <QMarginsF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

// A selection chip: a capsule whose chosen state shows black text on the
// short brand gradient and whose other state shows white text on faint
// white. A click calls `tippen`; the caller decides what is chosen and passes
// it back with `setzeGewaehlt`, which blends the two looks with a spring.
// Space or Enter on the focused chip acts as a click. Main thread.
class SChip : public QWidget {
public:
    struct Stil {
        double schrift = 11; // points
        QFont::Weight gewicht = QFont::DemiBold;
        QMarginsF innen{10, 6, 10, 6}; // padding around the text
        std::optional<QSizeF> rahmen;  // a fixed frame instead of the padding
        double textDeckkraft = 0.8;    // white text of a chip not chosen
        double grundDeckkraft = 0.1;   // white fill of a chip not chosen
    };

    // `text` arrives translated.
    SChip(QString text, bool gewaehlt, std::function<void()> tippen, Stil stil, QWidget* eltern = nullptr);
    SChip(QString text, bool gewaehlt, std::function<void()> tippen, QWidget* eltern = nullptr)
        : SChip(std::move(text), gewaehlt, std::move(tippen), Stil{}, eltern) {}

    void setzeGewaehlt(bool gewaehlt);
    bool gewaehlt() const { return gewaehlt_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QString text_;
    bool gewaehlt_;
    std::function<void()> tippen_;
    Stil stil_;
    bool gedrueckt_ = false;
    SAnimiert anteil_;
    STakt takt_;
};
