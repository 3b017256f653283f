#pragma once

#include "main/panel/SAnimation.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"
#include "main/steuerung/SProgramm.h"

#include <QImage>
#include <QPointF>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>

class QMimeData;
struct SEinstellung;
struct SPanelUmgebung;
class VozurOrude;

// One program on a zone card: its icon in a dark sphere, a live aura, the
// volume ring the user turns by dragging on it, the mute button, a badge
// while the sound is processed, and the name. Tapping the icon calls
// `waehlen`; dragging it carries the program's id as plain text. Volume and
// mute go through the controller; the bubble keeps only hover and drag
// state. From the keyboard, Space or Enter selects it as a tap does, the
// arrows turn its ring by 5 % and M mutes it. Main thread.
class Blase : public QWidget {
public:
    // Ring diameter.
    static constexpr double d = 70;
    // The widget leaves room for the aura around the bubble's square.
    static constexpr double auraRand = 13;
    static constexpr double breite = d + 30;
    static constexpr double hoehe = auraRand + d + 4 + 4 + 14;

    Blase(const SPanelUmgebung& u, SProgramm programm, bool ausgewaehlt, std::function<void()> waehlen,
          QWidget* eltern = nullptr);
    ~Blase() override;

    const SProgramm& programm() const { return programm_; }
    void setzeProgramm(const SProgramm& p);
    void setzeAusgewaehlt(bool a);
    bool ausgewaehlt() const { return ausgewaehlt_; }
    bool ziehtRing() const { return ziehtRing_; }
    bool hover() const { return hover_; }

    // Geometry in widget coordinates.
    QPointF mitte() const { return {breite / 2, auraRand + 2 + d / 2}; }
    QPointF stummKnopf() const { return mitte() + QPointF(24, 24); }
    // A point of the ring at the on-screen angle (degrees clockwise from
    // the right), in the middle of its grip.
    QPointF ringPunkt(double winkel) const;
    // What the bubble carries when its icon is dragged.
    QMimeData* ziehDaten() const;
    // The texts shown: the badge (empty when none) and the number while the
    // ring turns.
    QString abzeichenText() const;
    QString zahlText() const;

    QSize sizeHint() const override { return {int(breite), int(hoehe)}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    enum class Griff { keiner, ring, symbol, stumm };
    Griff griffBei(QPointF p) const;
    void ringZiehen(QPointF p);
    void spektrum(bool an);
    SEinstellung einstellung() const;
    void zeichneAura(QPainter& p, double t, const SEinstellung& s);
    static double jetzt();
    static std::array<int, 4> auraBild(float pegelLive, double t, bool spielt, bool stumm);
    void zeichneKugel(QPainter& p, const SEinstellung& s);

    const SPanelUmgebung& u_;
    VozurOrude& regie_;
    SProgramm programm_;
    bool ausgewaehlt_;
    std::function<void()> waehlen_;
    QImage bild_;
    bool ziehtRing_ = false;
    bool hover_ = false;
    bool spektrumAn_ = false;
    Griff griff_ = Griff::keiner;
    QPointF druck_;
    SAnimiert skala_{1.0};
    SAnimiert glanz_{0.0};
    STakt takt_;
    SAnzeigeTakt* aura_ = nullptr;
    float gezeichneterPegel_ = 0;
    std::array<int, 4> gezeichneteAura_{};
    SBildCache cache_;
};
