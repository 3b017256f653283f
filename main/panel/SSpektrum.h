#pragma once

#include "main/panel/SFarbe.h"
#include "main/panel/SZeichnung.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

// A row of equal-width bars, one per spectrum level, standing on the bottom
// edge and filled with the palette's warm-to-cold gradient. It pulls the
// levels itself from `werte` at most 30 times a second while shown and the
// levels move, and repaints only when they changed. Main thread.
class SSpektrum : public QWidget {
public:
    using Quelle = std::function<std::optional<std::vector<float>>()>;

    // `farben` and `ruhig` are kept for the caller; the bars use the fixed
    // gradient.
    explicit SSpektrum(Quelle werte, SFarbe::Verlauf farben = SFarbe::markeKurz(), bool ruhig = false,
                       QWidget* eltern = nullptr);

    const SFarbe::Verlauf& farben() const { return farben_; }
    bool ruhig() const { return ruhig_; }

    // Draws one frame of a W × H view (used by paintEvent; one call of `werte`).
    void zeichneBild(QPainter& p, double breite, double hoehe) const;

    QSize sizeHint() const override { return {160, 40}; }

    // Silent levels stop the reading; the owner wakes it when sound may have
    // started.
    void wecken();
    bool laeuft() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Quelle werte_;
    SFarbe::Verlauf farben_;
    bool ruhig_;
    SAnzeigeTakt* takt_ = nullptr;
    std::optional<std::vector<float>> gelesen_;
    std::vector<int> gezeichnet_;
};
