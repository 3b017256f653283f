#pragma once

// One animated number of a control's look (a thumb's size, a glow's opacity):
// it follows its target either as a damped spring, given by response time and
// damping fraction, or along an ease-out curve of a given duration. Plain C++,
// stepped by the owning control's frame clock on the main thread; a new
// target interrupts the running motion and starts from where it stands.
class SAnimiert {
public:
    SAnimiert() = default;
    explicit SAnimiert(double wert) : wert_(wert), ziel_(wert) {}

    double wert() const noexcept { return wert_; }
    double ziel() const noexcept { return ziel_; }
    bool ruht() const noexcept { return art_ == Art::keine; }

    // Jumps to `wert` and stops any motion.
    void setze(double wert) noexcept;
    // Springs towards `ziel`; keeps the current speed.
    void feder(double ziel, double antwort, double daempfung) noexcept;
    // Moves towards `ziel` along an ease-out curve lasting `dauer` seconds.
    void ausklingen(double ziel, double dauer) noexcept;
    // Advances by dt seconds; true while still moving.
    bool schritt(double dt) noexcept;

    // When set, every new target is reached at once (tests, reduced motion).
    static bool sofort;

private:
    enum class Art { keine, feder, ausklingen };
    Art art_ = Art::keine;
    double wert_ = 0, ziel_ = 0, tempo_ = 0;
    double antwort_ = 0.3, daempfung_ = 0.7;
    double start_ = 0, dauer_ = 0, zeit_ = 0;
};

// The ease-out timing curve (cubic Bézier 0, 0, 0.58, 1): progress for the
// share t (0…1) of the duration.
double sAusklingKurve(double t) noexcept;
