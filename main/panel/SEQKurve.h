#pragma once

#include "main/einstellungen/SEQVoreinstellung.h"
#include "main/panel/SAnimation.h"
#include "main/panel/SBindung.h"
#include "main/panel/SZeichnung.h"

#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

// Edits the ten gains of a 10-band equalizer on a plot of level (±12 dB)
// against frequency (20 Hz … 20 kHz): a grid, the combined response of the
// ten peaking bands as a filled glowing curve, optionally the live spectrum
// as faint bars, and one round handle per band. A drag picks the band nearest
// in x to where it began and sets its gain from the pointer's height in half
// dB steps. The gains live with the caller (`eq`); `aenderung` is called
// after every gain written by a drag. Main thread.
class SEQKurve : public QWidget {
public:
    using Kurve = SEQVoreinstellung::Kurve;
    using Quelle = std::function<std::optional<std::vector<float>>()>;

    // An empty `spektrum` means no spectrum layer.
    explicit SEQKurve(SBindung<Kurve> eq, Quelle spektrum = {}, std::function<void()> aenderung = {},
                      QWidget* eltern = nullptr);

    // View state: the band being dragged.
    std::optional<int> aktivesBand() const { return aktivesBand_; }
    // Centre of band i's handle for the caller's current gain.
    QPointF griffMitte(int band) const;
    // The frequency labels along the bottom edge and where they are drawn.
    struct Marke {
        QString text;
        QRectF feld;
    };
    std::vector<Marke> beschriftung() const;
    // The response as last drawn (dB at the 141 curve points).
    const std::array<float, 141>& antwort() const { return antwort_; }
    // The gains as drawn now.
    Kurve gezeigteGains() const;
    // Springs the drawn gains from `vorher` to the caller's current ones,
    // after they were changed from outside.
    void gleiteVon(const Kurve& vorher, double antwort, double daempfung);
    // The spectrum layer reads while the spectrum moves and rests while it
    // is silent; the owner wakes it when the sound may have started.
    void spektrumWecken();
    bool spektrumLaeuft() const;

    QSize sizeHint() const override { return {300, 130}; }
    QSize minimumSizeHint() const override { return {120, 60}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void zeichneKurve(double dpr);
    void zeichneSpektrum(QPainter& p) const;
    SAnzeigeTakt::Lesung spektrumHolen();
    std::vector<int> spektrumBild(const std::optional<std::vector<float>>& v) const;
    void zeichneGriffe(QPainter& p, const Kurve& gains);
    void zeichneBeschriftung(QPainter& p) const;
    void bearbeite(const QPointF& punkt);

    SBindung<Kurve> eq_;
    Quelle spektrum_;
    std::function<void()> aenderung_;
    Kurve f_;

    std::optional<int> aktivesBand_;
    int leuchtBand_ = -1; // the band whose handle is large or shrinking
    std::array<SAnimiert, 10> gezeigt_;
    SAnimiert griffGroesse_{12};
    SAnimiert griffGlanz_{0.55};
    SAnimiert griffRadius_{4};
    STakt takt_;
    SAnzeigeTakt* spektrumTakt_ = nullptr;

    // The curve drawing, redrawn only when the drawn gains or the size change.
    QPixmap kurve_;
    std::optional<Kurve> kurveFuer_;
    std::array<float, 141> antwort_{};
    // The spectrum as fetched for the current frame of its layer.
    std::optional<std::vector<float>> spektrumWerte_;
    std::vector<int> spektrumGezeichnet_;
    bool spektrumGeholt_ = false;
    // The handles and labels above the spectrum, kept while they stay the same.
    SBildCache oben_;
};
