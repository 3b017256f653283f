#pragma once

#include "main/update/SKaffee.h"

#include <QWidget>

#include <memory>

class QPainter;
class QVBoxLayout;

// The drawn cup of one kind, a small comic figure; fills the space given.
class SKaffeeBild : public QWidget {
public:
    explicit SKaffeeBild(SKaffeeSorte sorte, QWidget* eltern = nullptr);
    // Draws the figure into the rectangle `r`.
    static void zeichnen(QPainter& p, const QRectF& r, SKaffeeSorte sorte);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SKaffeeSorte sorte_;
};

// The tip window's content: title, explanation, one card per kind, the
// climate amount and a status line. Owns its model for its lifetime.
class SoundKaffeeAnsicht : public QWidget {
public:
    explicit SoundKaffeeAnsicht(std::unique_ptr<SKaffee> m = nullptr, QWidget* eltern = nullptr);
    SKaffee& modell() { return *m_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void aufbauen();
    std::unique_ptr<SKaffee> m_;
    QVBoxLayout* spalte_;
};

// The panel's cup button; opens the tip window.
class SoundKaffeeKnopf : public QWidget {
public:
    explicit SoundKaffeeKnopf(QWidget* eltern = nullptr);
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
};
