#pragma once

#include <QWidget>
#include <array>

class SDJKnopf;
class SoundDJPlayer;

// The six build-up buttons of the DJ player's pad bar: a button lights while
// a build-up of its kind runs; pressing fires or stops one. Shows the model's
// state and calls one operation. Main thread.
class SDJAufbauReihe : public QWidget {
public:
    explicit SDJAufbauReihe(SoundDJPlayer& m, double breite = 112, QWidget* eltern = nullptr);
    SDJKnopf* knopf(int i) const { return knoepfe_[std::size_t(i)]; }
    bool leuchtet(int i) const;

private:
    void folgen();
    SoundDJPlayer& m_;
    double breite_;
    std::array<SDJKnopf*, 6> knoepfe_{};
};
