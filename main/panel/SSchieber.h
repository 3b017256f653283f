#pragma once

#include "main/panel/SAnimation.h"
#include "main/panel/SBindung.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SZeichnung.h"

#include <QWidget>
#include <optional>

// The kit's horizontal slider: a rounded track with a glowing gradient fill
// and a round white thumb. A press or drag anywhere sets the value from the
// pointer's x; a double click restores `standard` when there is one. With
// the focus, the arrow keys move it by a hundredth of its range, Page Up and
// Page Down by a tenth, Home and End to its ends, as on a Qt slider. The
// value lives with the caller and is read and written through `wert`.
// Main thread.
class SSchieber : public QWidget {
public:
    explicit SSchieber(SBindung<double> wert, SBereich bereich = {}, std::optional<double> standard = {},
                       SFarbe::Verlauf farbe = SFarbe::markeKurz(), double hoehe = 8,
                       QWidget* eltern = nullptr);

    // View state.
    bool zieht() const { return zieht_; }
    bool hover() const { return hover_; }
    // Fill fraction of the current value, not limited to 0…1.
    double anteil() const;
    // Thumb diameter and glow as drawn at this moment (they animate).
    double daumenGroesse() const { return daumen_.wert(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // For a caller that changes the bound value on its own: repaints only
    // when the value drawn now differs from the last frame's.
    void folgen();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void zeichne(QPainter& p, double f) const;
    void ziehen(double x);
    void aussehenNachZustand(double antwort, double daempfung);

    SBindung<double> wert_;
    SBereich bereich_;
    std::optional<double> standard_;
    SFarbe::Verlauf farbe_;
    double hoehe_;

    bool zieht_ = false;
    bool hover_ = false;
    SAnimiert gezeigt_; // fraction as drawn while a change by the pointer springs into place
    SAnimiert daumen_{18};
    SAnimiert glanz_{0.25};
    SAnimiert glanzRadius_{5};
    STakt takt_;
    SBildCache bild_;
    std::optional<double> gemalt_; // the fraction of the last frame
};
