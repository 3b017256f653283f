#pragma once

#include "main/panel/SAnimation.h"
#include "main/panel/SZeichnung.h"
#include "main/sampler/SoundSampler.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QMimeData;

// One pad of the sampler card's grid: a square face in the pad's colour with
// its number, mode symbol, key badge and waveform, and its name below. A
// press calls `druecken` once (moving the pointer never presses again), the
// release calls `loslassen` wherever the pointer is. Dropped items go to
// `ablegen`, a secondary click to `menue`. Holds only the view state `unten`.
// Main thread.
class PadFlaeche : public QWidget {
public:
    struct Daten {
        int nummer = 0;
        bool leer = false;
        bool bereit = true;
        QString name;
        QColor farbe;
        bool leuchtet = false;
        std::optional<QString> taste; // display text of the key binding
        SoundSampler::Modus modus = SoundSampler::Modus::einmal;
        std::vector<float> welle;
        bool operator==(const Daten&) const = default;
    };

    explicit PadFlaeche(QWidget* eltern = nullptr);

    // The lit share as drawn at this moment (it animates).
    double licht() const { return licht_.wert(); }

    void setze(const Daten& d);
    const Daten& daten() const { return d_; }

    std::function<void()> druecken, loslassen;
    // True when the drop was taken.
    std::function<bool(const QMimeData&)> ablegen;
    std::function<void(QPoint global)> menue;

    bool unten() const { return unten_; }
    // Lit as drawn: (leuchtet or unten) and not leer.
    bool hell() const { return (d_.leuchtet || unten_) && !d_.leer; }
    // The mode's symbol name, empty for einmal.
    static QString modusSymbol(SoundSampler::Modus m);
    // The face's square inside the widget.
    QRectF gesicht() const;

    QSize sizeHint() const override { return {56, 71}; }
    QSize minimumSizeHint() const override { return {30, 45}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int breite) const override { return breite + 15; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    // Tab reaches the pad; Space plays it as a press does (held while the
    // key is), Return and Enter tap it. Losing the focus lets go.
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragMoveEvent(QDragMoveEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    void runter();
    void hoch();

    void lichtZiel(double dauer);

    Daten d_;
    bool unten_ = false;
    // The lit look (0 dark … 1 lit) and the face's scale as drawn; they ease
    // out over 0.22 s after the sampler's state and 0.07 s after a press.
    SAnimiert licht_{0.0};
    SAnimiert massstab_{1.0};
    STakt takt_{this, {&licht_, &massstab_}};
};
