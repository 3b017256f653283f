#pragma once

#include "main/djplayer/SDJSpurwelle.h"
#include "main/djwidgets/SDJWellenSchicht.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

// The scrolling close-up of a deck: a window of `fenster` seconds centred on
// the fixed play head, with the beat grid (stronger bar lines), coloured
// marked spots and the cue point. Dragging sideways reports the scrub in
// seconds through `verschieben` and its end through `verschiebenEnde`; a pinch
// reports its final factor through `zoom`. With the focus, Left and Right
// scrub by a 24th of the window and + and − zoom in and out. The caller
// owns all of it. Main thread.
class SDJWelleZoom : public QWidget {
public:
    // Times are seconds of track time.
    // What moves: play position, beat grid, window, marks and cue.
    struct Lage {
        double position = 0, anker = 0, periode = 0, fenster = 12;
        std::vector<double> marken;
        std::optional<double> cue;
        bool operator==(const Lage&) const = default;
    };
    struct Werte {
        std::vector<float> minW;
        std::vector<float> maxW;
        double position = 0;
        double anker = 0;
        double periode = 0;
        double fenster = 12;
        QColor farbe = QColor(255, 159, 10);
        std::optional<SDJSpurwelle> spur;
        std::vector<double> marken;
        std::optional<double> cue;
        std::function<void(double)> verschieben;
        std::function<void()> verschiebenEnde;
        std::function<void(double)> zoom;

        Lage lage() const { return {position, anker, periode, fenster, marken, cue}; }
        void setzeLage(Lage l) {
            position = l.position;
            anker = l.anker;
            periode = l.periode;
            fenster = l.fenster;
            marken = std::move(l.marken);
            cue = l.cue;
        }
    };

    explicit SDJWelleZoom(Werte werte, QWidget* eltern = nullptr);
    void setze(Werte werte);
    // What moves while waveform, colour and handlers stay: a caller that
    // knows its waveform unchanged sets these alone, without copying it.
    void folge(Lage lage);
    const Werte& werte() const { return w_; }

    // Fine-waveform slot drawn in column `i` of a view `breite` wide; may lie
    // outside the data (then the column is skipped).
    static std::int64_t slot(int i, double breite, double position, double fenster);
    // Beats drawn in a window: every beat number b ≥ 0 of the grid whose line
    // falls inside 0…breite, with whether it is a bar line.
    struct Schlag {
        std::int64_t nummer;
        double x;
        bool takt;
    };
    static std::vector<Schlag> schlaege(double breite, double position, double fenster, double anker,
                                        double periode);

    QSize sizeHint() const override { return {300, 34}; }
    // How often the kept waveform strip was drawn anew.
    int wellenAufbauten() const { return schicht_.aufbauten(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool event(QEvent*) override;

private:
    // The frame is drawn into bild_ off the widget (see sMaleInBild).
    void male(QPainter& p, QSize groesse, double dpr, bool fokus);
    // Everything over the background, within the painter's clip.
    void maleInhalt(QPainter& p, QSize groesse, double dpr, bool fokus);
    QImage bild_;
    Werte w_;
    std::optional<QPointF> start_;
    bool zieht_ = false;
    std::optional<double> letzteX_;
    std::optional<double> kneifen_; // running pinch factor
    SDJWellenSchicht schicht_;
    std::uint64_t welleStand_ = 0;
    QImage grund_; // the frame's background
    // A beat line and a bar line at each 128th of a device pixel, as needed.
    static constexpr int strichStufen = 128;
    static constexpr int strichRand = 3; // device pixels on either side of the line's column
    std::array<QImage, 2 * strichStufen> striche_;
    int strichZeilen_ = 0;
    double strichDpr_ = 0;
};
