#pragma once

// Drawing helpers shared by the kit's controls. Main thread.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QVarLengthArray>
#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <vector>

class QBrush;
class QKeyEvent;
class QPalette;
class QPainter;
class QWidget;
class SAnimiert;

// A rounded rectangle with continuous corners: each corner curve starts
// further out than a circular arc and flows into the straight edge without a
// jump in curvature. `radius` is clamped to half the shorter side; a radius
// of 0 gives square corners, half the height a capsule.
QPainterPath sKontinuierlich(const QRectF& r, double radius);
QPainterPath sKapsel(const QRectF& r);

// A glow: `form` (in the painter's coordinates) blurred with the given blur
// radius and filled with `farbe`, drawn without offset. The caller draws the
// shape itself afterwards.
void sLeuchten(QPainter& p, const QPainterPath& form, const QColor& farbe, double radius);

// The icon named `name` (such as "chevron.down"), `groesse` points square,
// painted with `pinsel` (stretched over the icon's square) for a device with
// the pixel ratio `dpr`. Null when no icon has that name.
QImage sSymbol(const QString& name, double groesse, const QBrush& pinsel, double dpr = 1.0);
bool sSymbolVorhanden(const QString& name);

// Runs `malen` on a thread of Qt's global pool and waits for it. Qt's raster
// engine hands every fill of more than about 96 spans (an antialiased shape
// or a translucent area taller than that) to that pool in slices and waits
// for them, which costs more than the fill; on a thread of the pool it fills
// in one piece. For drawing into images only: `malen` touches no widget.
// Runs on the calling thread when no pool thread is free.
void sImMalfaden(const std::function<void()>& malen);
// Paints with `malen` into `bild`, made `pixel` big (or kept) at `dpr` and
// cleared to transparent, through sImMalfaden.
void sMaleInBild(QImage& bild, QSize pixel, double dpr, const std::function<void(QPainter&)>& malen);
// A control's whole frame the same way: `malen` is given the control's size,
// pixel ratio and whether it shows its focus ring; the picture, kept in
// `bild`, is then laid on the control. From its paintEvent.
void sMaleSteuerung(QWidget& w, QImage& bild,
                    const std::function<void(QPainter&, QSize groesse, double dpr, bool fokus)>& malen);

// A layer of a frame drawn off the widget (see sMaleInBild) kept as a
// picture: drawn anew with `zeichnen` onto a transparent picture of `pixel`
// at `dpr` when `neu` or size or ratio changed, and laid on at the painter's
// origin. Laid on a clear frame it gives the pixels of drawing it there;
// over other layers it blends as the drawing would where its own strokes
// do not overlap.
void sGehalteneSchicht(QPainter& p, QImage& bild, QSize pixel, double dpr, bool neu,
                       const std::function<void(QPainter&)>& zeichnen);

// Runs `malen` once per band of the rectangles of `feld` (the painter's
// coordinates), clipped to it, each band fewer device pixel rows high than
// Qt's raster engine hands to its pool: it fills what has more than about 96
// spans in slices on the pool's threads and waits for them, and on the main
// thread, laying a kept picture or a background on a control, the wake-ups
// cost more than the fill. The same pixels.
void sInStreifen(QPainter& p, const QRegion& feld, const std::function<void()>& malen);

// The dark background of the program's own windows: top to bottom from a
// deep violet to near black, over all of `r`.
void sFensterGrund(QPainter& p, const QRectF& r);

// The program's dark look for everything Qt draws itself (menus, dialogs,
// the about window, scroll bars, fields, tool tips): the Fusion style with a
// dark palette in the panel's colours. Once, after the application object
// is made.
void sDunklesAussehen();
QPalette sDunklePalette();

// The keyboard focus of the kit's painted controls. A control shows its ring
// while it holds the focus in the active window; the ring is a 2-point line
// in ice blue with a soft glow, drawn last over `form`, which the control
// keeps inside its own rectangle.
bool sFokusSichtbar(const QWidget& w);
void sFokusRing(QPainter& p, const QPainterPath& form);
// Whether a key press works a button, as Space does on Qt's own buttons
// (Return and Enter too: the kit's buttons are never a dialog's default).
bool sAusloeseTaste(const QKeyEvent& e);
// A slider's or knob's value after a key, as on Qt's sliders: the arrows step
// by `schritt` (a hundredth of the range lo…hi when 0), Page Up and Page Down
// by `seite` (a tenth when 0), Home and End go to the ends; none for any
// other key.
std::optional<double> sWertNachTaste(const QKeyEvent& e, double jetzt, double lo, double hi,
                                     double schritt = 0, double seite = 0);

// The kit's text face at `punkte` points (the program's system font).
QFont sSchrift(double punkte, QFont::Weight gewicht = QFont::Normal);

// A one-line label in `breite` points: the text as it fits, with `schrift`
// made smaller (down to `kleinstens` of its size) before the text is cut
// with "…".
QString sEingepasst(QFont& schrift, const QString& text, double breite, double kleinstens = 0.8);

// A widget's own drawing kept as a picture: `zeichnen` runs again only when
// the key, the size or the pixel ratio changed. The panel repaints many
// times a second for its live spectra and meters; its controls, chips, card
// backgrounds and labels that did not change then only copy their picture.
// The key names everything the drawing depends on (values, texts, animation
// states). The drawing goes onto a transparent picture and the picture over
// the widget: the same as drawing directly. Building a key allocates nothing
// for keys of up to 256 bytes.
class SBildCache {
public:
    class Schluessel {
    public:
        template <typename T> Schluessel& operator<<(const T& wert) {
            static_assert(std::is_trivially_copyable_v<T>);
            daten_.append(reinterpret_cast<const char*>(&wert), qsizetype(sizeof wert));
            return *this;
        }
        Schluessel& operator<<(const QString& text);

    private:
        friend class SBildCache;
        QVarLengthArray<char, 256> daten_;
    };

    void male(QPainter& p, const QWidget& w, const Schluessel& schluessel,
              const std::function<void(QPainter&)>& zeichnen);
    void male(QPainter& p, const QWidget& w, const QString& schluessel,
              const std::function<void(QPainter&)>& zeichnen);

private:
    QImage bild_;
    std::vector<char> schluessel_;
};

// The frame clock of a live display (a level, a spectrum): while its view is
// shown it reads the source `lesen` 30 times a second and repaints the view
// only when the reading says the picture changed. Once the source has rested
// (nothing to show, nothing moving) for a second it stops; wecken(), called
// on the events that can set the source moving (levels published, a route
// built, a program that starts to play), reads once and starts it again if
// anything moves. An idle display thus neither paints nor wakes the program.
class SAnzeigeTakt : public QObject {
public:
    struct Lesung {
        bool neu = false;  // what the view draws changed: repaint
        bool ruht = false; // nothing to show and nothing moving
    };
    SAnzeigeTakt(QWidget* ansicht, std::function<Lesung()> lesen);
    void wecken();
    bool laeuft() const { return uhr_.isActive(); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void schritt();
    QWidget* ansicht_;
    std::function<Lesung()> lesen_;
    QTimer uhr_;
    int ruhend_ = 0;
};

// The frame clock of one control: steps its animated numbers about 60 times
// a second while any of them moves, repaints the control after each step and
// stops by itself when all have come to rest.
class STakt {
public:
    STakt(QWidget* ansicht, std::initializer_list<SAnimiert*> werte);
    // Call after giving any of the numbers a new target.
    void anstossen();
    bool laeuft() const { return uhr_.isActive(); }
    // Runs after every step, before the repaint (for numbers that drive a
    // layout rather than the drawing).
    std::function<void()> nachSchritt;

private:
    void schritt();
    QWidget* ansicht_;
    std::vector<SAnimiert*> werte_;
    QTimer uhr_;
    QElapsedTimer zeit_;
};
