#pragma once

#include "main/djplayer/SDJSpurwelle.h"
#include "main/djwidgets/SDJWellenSchicht.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

// The overview strip of a whole track: its waveform (or the per-stem picture
// when stems are known) with the played part pale, bar ticks along the
// bottom, the planned mix point, numbered marked spots and the play head.
// A click or drag asks the caller to jump there through `springen`; with
// the focus the arrow keys do so a hundredth of the track on, Page Up and
// Page Down a tenth, Home and End to its ends, as on a Qt slider. Holds no
// state beyond what it is given. Main thread.
class SDJWelle : public QWidget {
public:
    // All positions are fractions of the track, 0 = start, 1 = end.
    struct Werte {
        std::vector<float> welleMin{};
        std::vector<float> welleMax{};
        double position = 0;
        std::vector<double> schlagBruchteile{};
        std::optional<double> mischpunkt = std::nullopt;
        QColor farbe = QColor(255, 159, 10);
        std::optional<SDJSpurwelle> spur = std::nullopt;
        std::vector<double> stellen{};
        std::function<void(double)> springen{};
    };

    explicit SDJWelle(Werte werte, QWidget* eltern = nullptr);
    void setze(Werte werte);
    // What moves while waveforms, colour, mix point and handler stay: a
    // caller that knows its waveforms unchanged sets these alone, without
    // copying them.
    struct Lage {
        double position = 0;
        std::vector<double> schlagBruchteile;
        std::vector<double> stellen;
    };
    // The play head is shown moved once that can be seen (half a device
    // pixel, or a column more or less pale); werte() holds the position given.
    void folge(Lage lage);
    const Werte& werte() const { return w_; }

    // Where a pointer at `x` jumps in a strip `breite` wide when the drag has
    // moved `seitwaerts` points from its start: a click within 11 points of a
    // marked spot lands on it.
    static double sprungZiel(double x, double breite, double seitwaerts, const std::vector<double>& stellen);

    QSize sizeHint() const override { return {300, 26}; }
    // How often the kept waveform pictures were drawn anew.
    int wellenAufbauten() const { return schicht_.aufbauten(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    // The frame is drawn into bild_ off the widget (see sMaleInBild).
    void male(QPainter& p, QSize groesse, double dpr, bool fokus);
    QImage bild_;
    void melde(double x);
    // Whether the play head at `neu` looks otherwise than where it is shown.
    bool kopfSichtbarVerschoben(double neu) const;
    Werte w_;
    double gezeigt_; // where the play head is shown: w_.position as of the last visible move
    std::optional<double> startX_;
    SDJWellenSchicht schicht_;
    std::uint64_t welleStand_ = 0;
    QImage grund_; // the frame's background
    // What the kept layer over the waveform shows.
    struct Oben {
        std::vector<double> schlagBruchteile;
        std::optional<double> mischpunkt;
        std::vector<double> stellen;
        bool operator==(const Oben&) const = default;
    };
    Oben oben_;
    QImage obenBild_;
};
