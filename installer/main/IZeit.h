#pragma once

#include <functional>

// The views' clock and the curves their animations follow. Every picture is
// computed from the time alone, so a test that sets the clock gets the same
// picture every time. Main thread.
struct IZeit {
    // Seconds since 1 January 2001, 00:00 UTC.
    static double jetzt();
    // Tests fix the clock; an empty function gives the wall clock back.
    static void setzeUhr(std::function<double()> uhr);

    // A spring from 0 to 1 after `t` seconds: `antwort` is its period in
    // seconds, `daempfung` the damping fraction (below 1 it overshoots).
    static double feder(double t, double antwort, double daempfung);
    static double einAus(double t, double dauer); // ease-in-out, 0…1
    static double aus(double t, double dauer);    // ease-out, 0…1
};

// A value that moves to a new target along a curve from the moment it is
// set. Read it with the time of the frame.
class IWert {
public:
    enum class Kurve { sofort, feder, einAus, aus };
    explicit IWert(double wert = 0) : von_(wert), nach_(wert) {}

    // Starts from the value shown at `jetzt`.
    void setze(double ziel, double jetzt, Kurve k = Kurve::sofort, double dauer = 0, double daempfung = 1);
    double wert(double jetzt) const;
    double ziel() const { return nach_; }
    bool ruhig(double jetzt) const;

private:
    double von_, nach_, start_ = 0, dauer_ = 0, daempfung_ = 1;
    Kurve kurve_ = Kurve::sofort;
};
