#pragma once

#include <QWidget>
#include <array>

class QHBoxLayout;
class SDJFader;
class SDJKnopf;
class SDJPegelSenkrecht;
class SoundDJPlayer;

// The mixer channel of one deck: faders for the three equalizer bands, the
// one-knob filter and the channel volume, the deck's level meter and, once
// the track is separated, a fader and a mute button per stem. The faders
// show the model's values in effect (which the automatic DJ may move) and
// write the user's values into the model. Takes the full width offered and
// a height of `hoehe` + 68, room for its largest face; a close bank takes
// just the height of its faders. Main thread.
class SDJFaderBank : public QWidget {
public:
    SDJFaderBank(SoundDJPlayer& m, int d, double hoehe = 88, QWidget* eltern = nullptr);

    // The faders' track height, and whether the bank closes up to them. The
    // faders keep their values and a running drag.
    void setzeHoehe(double hoehe, bool knapp);
    double hoehe() const { return hoehe_; }

    // Fader width for a strip w points wide, and the font size for it.
    static double faderBreite(double w);
    static double schrift(double breite);

    enum class Spuren { ohneModell, trennt, bereit, nichts };
    Spuren spuren() const;

    // For tests: the five channel faders, the four stem faders and buttons.
    SDJFader* fader(int i) const { return fader_[std::size_t(i)]; }
    SDJFader* stemFader(int i) const { return stemFader_[std::size_t(i)]; }
    SDJKnopf* stumm(int i) const { return stumm_[std::size_t(i)]; }
    SDJPegelSenkrecht* pegel() const { return pegel_; }
    QString spurenText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void aufbauen();
    void folgen();
    int gesamtHoehe() const;
    SoundDJPlayer& m_;
    int d_;
    double hoehe_;
    bool knapp_ = false;
    double breite_ = 0;
    Spuren gebaut_ = Spuren::nichts;
    bool fertig_ = false;
    QHBoxLayout* reihe_ = nullptr;
    std::array<SDJFader*, 5> fader_{};
    std::array<SDJFader*, 4> stemFader_{};
    std::array<SDJKnopf*, 4> stumm_{};
    SDJPegelSenkrecht* pegel_ = nullptr;
    QWidget* trenner_ = nullptr;
    QWidget* hinweis_ = nullptr;
};
