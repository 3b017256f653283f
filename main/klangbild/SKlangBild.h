#pragma once

#include "main/klangbild/KlangDaten.h"
#include "main/klangbild/KlangMaler.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// The visualiser canvas: at the display's rate, while it is on screen, it
// fetches the overall spectrum, advances its own analysis and draws a frame
// (background, style, rounded corners); a frame that would equal the one on
// screen (silence with nothing left moving) is not drawn. Changing what it
// shows keeps the analysis, so bars, rings and sparks carry on across a
// change of style. Main thread.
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

    // One frame: analysis, then a repaint unless the picture stays the same.
    void schritt();
    // The analysis state, made at the first frame.
    const KlangDaten* daten() const { return daten_.get(); }
    // The frame on screen (for tests and the benchmark), drawn again into a
    // picture of its own if it went straight into the window.
    const QImage& letztesBild();
    bool laeuft() const { return takt_.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

    // Everything a frame's picture depends on; equal states draw equal pictures.
    struct Stand {
        KlangStil stil{};
        KlangFarbe farbe{};
        KlangReaktion reaktion{};
        qint64 bild = 0;
        double abdunkeln = 0, abgerundet = 0;
        QSize pixel;
        double dpr = 1;
        std::array<float, KlangDaten::n> werte{}, spitzen{};
        float bass = 0, mitten = 0, hoehen = 0, gesamt = 0, beat = 0;
        double phase = 0;    // 0 for styles that do not turn with it
        double zeit = 0;     // 0 where the picture does not follow the clock
        bool bewegt = false; // sparks or rings in flight: every frame differs
        bool operator==(const Stand&) const = default;
    };
    static Stand standVon(const KlangBildWahl& w, const KlangDaten& d, double zeit, QSize pixel, double dpr);

private:
    // Whether a tick of the timer is due for a frame at the display's rate.
    bool imTakt();
    double jetzt() const;
    void analysieren();
    QSize pixelGroesse() const;
    // The part of the painter's picture under the canvas, where it draws
    // into a premultiplied picture at whole device pixels.
    static std::optional<QImage> fensterBild(QPainter& p, QSize pixel, double dpr);
    KlangBildWahl wahl_;
    Quelle quelle_;
    Uhr uhr_;
    std::unique_ptr<KlangDaten> daten_;
    KlangMaler maler_;
    QImage bild_;
    double zeit_ = 0;
    std::optional<Stand> gemalt_;    // the state of the frame on screen
    std::optional<Stand> bildStand_; // the state of the frame in bild_
    QTimer takt_;
    QElapsedTimer uhrwerk_;
    double faellig_ = 0; // when the next frame is due, seconds on uhrwerk_
};
