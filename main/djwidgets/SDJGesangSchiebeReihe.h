#pragma once

#include <QWidget>
#include <array>

class SDJKnopf;
class SText;
class SoundDJPlayer;

// The row that shifts swapped vocals while a vocal swap runs: who sings over
// whose music, and buttons for one bar back, one bar forward and the next
// place where the song sings. Empty and taking no room while no swap runs.
// Shows the model and calls its operations. Main thread.
class SDJGesangSchiebeReihe : public QWidget {
public:
    explicit SDJGesangSchiebeReihe(SoundDJPlayer& m, QWidget* eltern = nullptr);

    SDJKnopf* knopf(int i) const { return knoepfe_[std::size_t(i)]; }
    const SText* zeile() const { return zeile_; }

private:
    void folgen();
    SoundDJPlayer& m_;
    SText* zeile_ = nullptr;
    std::array<SDJKnopf*, 3> knoepfe_{};
};
