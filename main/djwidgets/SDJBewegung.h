#pragma once

#include <QObject>
#include <QVariantAnimation>
#include <functional>

// One animated number of a DJ widget's look (the tone arm's angle, the ring's
// fill, a fader knob): it moves to a new target along a timing curve and
// repaints its widget on every step; a new target starts from where it
// stands. With SAnimiert::sofort set it jumps at once. Main thread.
class SDJBewegung {
public:
    enum class Kurve { linear, weich }; // weich: ease-in-out
    SDJBewegung(QObject* besitzer, double wert, double sekunden, Kurve kurve, std::function<void()> schritt);

    double wert() const { return wert_; }
    double ziel() const { return ziel_; }
    bool laeuft() const { return anim_.state() == QAbstractAnimation::Running; }
    void nach(double ziel);
    void setze(double wert);
    // Runs when a movement has reached its target.
    std::function<void()> fertig;

private:
    QVariantAnimation anim_;
    double wert_, ziel_;
    double sekunden_;
    std::function<void()> schritt_;
};
