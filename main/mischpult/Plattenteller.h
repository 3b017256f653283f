#pragma once

#include <QImage>
#include <QObject>
#include <QTimer>
#include <QWidget>

// The rotation of one turntable: speeds up towards its target and runs down
// with inertia, a tenth of the gap per step, 30 steps a second. Main thread.
class SPlattenDreher : public QObject {
    Q_OBJECT
public:
    explicit SPlattenDreher(QObject* eltern = nullptr, bool mitUhr = true);

    // Target speed in degrees per second for a playing state and tempo.
    static double zielFuer(bool spielt, double bpm);
    void setzeZiel(bool spielt, double bpm) { ziel_ = zielFuer(spielt, bpm); }
    // One step of 1/30 s.
    void schritt();

    double winkel() const { return winkel_; }
    double ziel() const { return ziel_; }
    double tempo() const { return tempo_; }

signals:
    void gedreht();

private:
    double winkel_ = 0;
    double ziel_ = 0;
    double tempo_ = 0;
    QTimer uhr_;
};

// One desk channel as a small spinning record with the program's icon on
// its label; it fades with the channel's volume. 64 × 64 points. Main thread.
class Plattenteller : public QWidget {
public:
    Plattenteller(QImage symbol, bool spielt, double bpm, double lautstaerke, QWidget* eltern = nullptr,
                  bool mitUhr = true);
    void setze(QImage symbol, bool spielt, double bpm, double lautstaerke);

    // Opacity of the whole picture for a channel volume.
    static double deckkraft(double lautstaerke);
    SPlattenDreher& dreher() { return dreher_; }
    QSize sizeHint() const override { return {64, 64}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage symbol_;
    bool spielt_ = false;
    double bpm_ = 0;
    double lautstaerke_ = 0;
    SPlattenDreher dreher_;
};
