#pragma once

#include "main/klangbild/KlangDaten.h"
#include "main/klangbild/KlangMaler.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

// The visualiser canvas: about 60 times a second, while it is on screen, it
// fetches the overall spectrum, advances its own analysis and draws a frame
// (background, style, rounded corners). Changing what it shows keeps the
// analysis, so bars, rings and sparks carry on across a change of style.
// Main thread.
class SKlangBild : public QWidget {
public:
    using Quelle = std::function<std::array<float, 16>()>;
    using Uhr = std::function<double()>; // seconds since 1 January 2001 UTC

    explicit SKlangBild(KlangBildWahl wahl = {}, QWidget* eltern = nullptr);
    SKlangBild(KlangStil stil, KlangFarbe farbe, KlangReaktion reaktion, QImage bild, double abdunkeln = 0.4,
               double abgerundet = 0, QWidget* eltern = nullptr);

    const KlangBildWahl& wahl() const { return wahl_; }
    void setzeWahl(KlangBildWahl wahl);

    // The spectrum comes from the shared controller unless set; tests set
    // their own source and clock.
    void setzeQuelle(Quelle q) { quelle_ = std::move(q); }
    void setzeUhr(Uhr u) { uhr_ = std::move(u); }

    // One frame: analysis, then a repaint.
    void schritt();
    // The analysis state, made at the first frame.
    const KlangDaten* daten() const { return daten_.get(); }
    // The last frame drawn (for tests and the benchmark).
    const QImage& letztesBild() const { return bild_; }
    bool laeuft() const { return takt_.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    double jetzt() const;
    void analysieren();
    KlangBildWahl wahl_;
    Quelle quelle_;
    Uhr uhr_;
    std::unique_ptr<KlangDaten> daten_;
    KlangMaler maler_;
    QImage bild_;
    double zeit_ = 0;
    QTimer takt_;
};
