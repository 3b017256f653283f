#pragma once

#include "main/panel/SAnimation.h"
#include "main/panel/SBindung.h"
#include "main/panel/SZeichnung.h"

#include <QString>
#include <QWidget>
#include <optional>

// The kit's rotary knob: a dark knob inside a 270-degree arc, a glowing
// gradient arc for the value, a pointer line, the formatted value and a
// caption below. A vertical drag turns it (170 points up sweep the whole
// range), a double click restores `standard`; with the focus the arrow keys
// turn it by a hundredth of the range, Page Up and Page Down by a tenth, Home
// and End to its ends, as on a Qt dial. The value lives with the
// caller and is read and written through `wert`. Main thread.
class SDrehregler : public QWidget {
public:
    // `titel` arrives translated; `einheit` carries its own leading space.
    SDrehregler(SBindung<double> wert, SBereich bereich, double standard, QString titel, QString einheit = {},
                int nachkomma = 0, double groesse = 64, bool mitte = false, QWidget* eltern = nullptr);

    // View state.
    bool aktiv() const { return aktiv_; }
    std::optional<double> startWert() const { return startWert_; }
    // Fraction of the range of the current value, not limited to 0…1.
    double anteil() const;
    // The value line as shown.
    QString wertZeile() const;
    double groesse() const { return groesse_; }
    // The dial's square inside the control.
    QRectF scheibe() const;
    // Springs the drawn value from `vorher` (a value of the range) to the
    // current one, after the value was changed from outside.
    void gleiteVon(double vorher, double antwort, double daempfung);
    // The fraction of the range as drawn now.
    double gezeigterAnteil() const { return gezeigt_.ruht() ? anteil() : gezeigt_.wert(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void zeichne(QPainter& p, double g, const QString& wert) const;
    bool trifft(const QPointF& punkt) const;
    void zeichneScheibe(QPainter& p, const QRectF& feld, double g) const;

    SBindung<double> wert_;
    SBereich bereich_;
    double standard_;
    QString titel_, einheit_;
    int nachkomma_;
    double groesse_;
    bool mitte_;

    std::optional<double> startWert_;
    std::optional<double> startY_;
    bool aktiv_ = false;
    SAnimiert gezeigt_; // fraction as drawn while a reset springs into place
    SAnimiert glanz_{0.5};
    SAnimiert glanzRadius_{4};
    STakt takt_;
    SBildCache bild_;
};
