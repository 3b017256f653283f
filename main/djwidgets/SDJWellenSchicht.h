#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <functional>

class QPainter;

// A waveform drawn one column per point, kept as two pictures (pale and
// bright) of a strip of whole columns, so that a frame copies the visible
// columns instead of stroking every one of them. Columns are numbered along
// the whole waveform; the view shows `erste` at its left edge and draws its
// columns before `grenze` pale. Strokes reach half a point into the
// neighbouring column, so the one point column where pale meets bright is
// drawn afresh. Main thread.
class SDJWellenSchicht {
public:
    // Draws the columns x of [von, bis) in the painter's coordinates, column x
    // showing column `versatz + x` of the whole; `blass` tells which are pale.
    using Maler = std::function<void(QPainter& p, std::int64_t versatz, int von, int bis,
                                     const std::function<bool(int x)>& blass)>;

    // `stand` names everything else the picture depends on (data, colour,
    // zoom); a change of it, of the size or of the pixel ratio draws the strip
    // anew, as does a view that leaves it.
    void zeichne(QPainter& p, QSize groesse, double dpr, std::int64_t erste, int grenze, std::uint64_t stand,
                 const Maler& maler);

    // How often the strip was drawn (for tests).
    int aufbauten() const { return aufbauten_; }

private:
    QImage blass_, hell_;
    std::int64_t anfang_ = 0; // column of the whole at the strip's column 0
    int spalten_ = 0;
    QSize groesse_;
    double dpr_ = 0;
    std::uint64_t stand_ = 0;
    int aufbauten_ = 0;
};
