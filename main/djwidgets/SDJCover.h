#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <optional>

// A square cover picture with rounded corners: the artwork, or a gradient in
// `farbe` with a music note. The widget leaves a margin for its shadow.
// Main thread.
class SDJCover : public QWidget {
public:
    explicit SDJCover(std::optional<QImage> bild, double groesse, QColor farbe = QColor(255, 159, 10),
                      QWidget* eltern = nullptr);
    void setze(std::optional<QImage> bild, QColor farbe);
    double groesse() const { return groesse_; }
    // The square inside the widget.
    QRectF feld() const;
    double eckRadius() const { return 0.14 * groesse_; }
    double schattenRadius() const { return 0.08 * groesse_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double rand() const;
    std::optional<QImage> bild_;
    double groesse_;
    QColor farbe_;
};
