#pragma once

#include "installer/main/InstallerAblauf.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class Hintergrund;
class Fortschrittspunkte;

// The whole content of the installer's window: the background, the view of
// the current step and the step dots. Steps set with animation come and go
// with their transitions. Redraws every frame while shown. Main thread.
class InstallerAnsicht : public QWidget {
public:
    // `beenden` ends the installer (the final step's open button).
    InstallerAnsicht(InstallerAblauf& a, std::function<void()> beenden, QWidget* eltern = nullptr);

    // Lays everything out for the frame of time `t`.
    void bild(double t);
    QWidget* stufe() const { return stufe_; }
    QWidget* gehend() const { return gehend_; }
    Fortschrittspunkte& punkte() { return *punkte_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    // The window is moved by dragging its background.
    void mousePressEvent(QMouseEvent*) override;

private:
    QWidget* baue(ISchritt s);
    void wechsel(ISchritt s, bool animiert);
    void setzeUebergang(QWidget* w, double deckkraft, double skala);

    InstallerAblauf& a_;
    std::function<void()> beenden_;
    Hintergrund* hintergrund_ = nullptr;
    Fortschrittspunkte* punkte_ = nullptr;
    QPointer<QWidget> stufe_;
    QPointer<QWidget> gehend_;
    ISchritt stufeArt_, gehendArt_ = ISchritt::willkommen;
    double wechselSeit_ = -1;
    QTimer bildTakt_;
};
