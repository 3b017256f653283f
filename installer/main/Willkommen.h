#pragma once

#include "installer/main/ITeile.h"
#include "installer/main/IZeit.h"

#include <QAbstractButton>

class InstallerAblauf;
class GrosserKnopf;
class LogoGross;
class Titel;

// The checkbox for the optional AI model with its two lines of text, bound
// both ways to the flow's wish. Main thread.
class KiKaestchen : public QAbstractButton, public IMass {
public:
    KiKaestchen(InstallerAblauf& a, QWidget* eltern = nullptr);
    QSize inhalt() const override { return size(); }
    void setzeDeckkraft(double d);

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint&) const override { return true; }

private:
    void messen();
    InstallerAblauf& a_;
    double deckkraft_ = 1;
    QRectF kopf_, text_;
};

// The welcome step: breathing logo, title, two lines, the AI checkbox and
// the start button, rising into place when the step comes on screen.
// Main thread.
class Willkommen : public QWidget {
public:
    explicit Willkommen(InstallerAblauf& a, QWidget* eltern = nullptr);
    // Lays the step out for the frame at time `t`.
    void bild(double t);
    // 0 before the entrance, 1 when in place.
    double auftritt(double t) const;
    GrosserKnopf& startKnopf() { return *start_; }
    KiKaestchen& kaestchen() { return *kaestchen_; }

protected:
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    InstallerAblauf& a_;
    LogoGross* logo_;
    Titel* titel_;
    IText* zeile1_;
    IText* zeile2_;
    KiKaestchen* kaestchen_;
    GrosserKnopf* start_;
    IText* fuss_;
    double da_ = -1; // time the step came on screen
};
