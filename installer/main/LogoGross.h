#pragma once

#include "installer/main/ITeile.h"

// The large logo: the installer's icon over a breathing warm and cold glow.
// It starts breathing when it comes on screen. Main thread.
class LogoGross : public IStueck {
public:
    explicit LogoGross(double groesse = 130, QWidget* eltern = nullptr);
    QSize inhalt() const override;
    // 0 … 1 … 0 every 5.2 s from the moment the logo was shown.
    double atem(double t) const;

protected:
    void showEvent(QShowEvent*) override;
    void malen(QPainter& p, const QRectF& r) override;

private:
    double groesse_;
    double atmenSeit_ = -1; // not breathing yet
};

// The word mark: wide-spaced heavy letters in the gradient.
class Titel : public IStueck {
public:
    explicit Titel(const QString& text, QWidget* eltern = nullptr);
    QSize inhalt() const override;

protected:
    void malen(QPainter& p, const QRectF& r) override;

private:
    QString text_;
};
