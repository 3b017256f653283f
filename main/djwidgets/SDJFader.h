#pragma once

#include "main/djwidgets/SDJBewegung.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

// The vertical fader of the DJ channel strip: the value above the track, a
// fill from the rest value, five ticks, a knob, a reset button below and the
// title. It shows the value the user set (`wert`) and the value in effect
// (`ist`); when they drift apart it turns yellow and follows `ist`. It owns
// no model state: every new value goes to `setze`, and the owner hands the
// new values back with setzeWerte. With the focus the arrow keys step it by
// `schritt`, as a click does, Page Up and Page Down by the distance between
// two ticks (a quarter of the range), Home and End to its ends. Main thread.
class SDJFader : public QWidget {
public:
    struct Werte {
        QString titel; // already translated
        double von = -5;
        double bis = 5;
        double ruhe = 0;
        double schritt = 1;
        double wert = 0;
        double ist = 0;
        QColor farbe = QColor(255, 159, 10);
        double hoehe = 88;
        double breite = 46;
        double schrift = 9.5;
        QString hilfe;
        std::function<QString(double)> anzeige; // empty: standardAnzeige
        std::function<void(double)> setze;
    };

    explicit SDJFader(Werte werte, QWidget* eltern = nullptr);
    void setzeWerte(double wert, double ist);
    // A new track height; the value, a running drag and the knob stay.
    void setzeHoehe(double hoehe);
    const Werte& werte() const { return w_; }

    // "0" below a magnitude of 0.25, else signed without decimals.
    static QString standardAnzeige(double v);
    QString anzeige(double v) const;

    // Geometry and state, in the fader's own coordinates.
    double weg() const { return w_.hoehe - 18; }
    // Top edge of the knob for value v, relative to the track area.
    double y(double v) const;
    QRectF spurFeld() const;
    QRectF ruheKnopf() const;
    double gezeigt() const { return zieht_ ? w_.wert : w_.ist; }
    bool driftet() const;
    bool zieht() const { return zieht_; }
    // The value a drag puts at track position y (track-area coordinates).
    double wertBei(double yImFeld) const;
    // The value a click at track position y gives.
    double klickWert(double yImFeld) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool event(QEvent*) override;

private:
    double textHoehe() const;
    void melde(double v);

    Werte w_;
    bool zieht_ = false;
    std::optional<QPointF> druck_; // where the running gesture began
    bool knopfGedrueckt_ = false;
    SDJBewegung knopf_; // the knob's drawn value
};
