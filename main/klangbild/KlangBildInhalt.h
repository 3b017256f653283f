#pragma once

#include "main/klangbild/KlangBildEinstellung.h"
#include "main/panel/SAnimation.h"

#include <QPoint>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class KlangBildFenster;
class QMenu;
class SKlangBild;
class STakt;

// The whole content of the visualiser window: the canvas with the stored
// settings, a tool bar while the pointer is over the window, the resize
// handle, moving by dragging anywhere, a context menu and the automatic
// style change every 20 seconds. The window keeps the aspect ratio of the
// chosen image (16:9 without one). Main thread.
class KlangBildInhalt : public QWidget {
public:
    KlangBildInhalt(KlangBildFenster& steuerung, QWidget& fenster);
    ~KlangBildInhalt() override;

    // The tools' actions.
    void weiterStil(int schritt);
    void bildWechseln(int schritt);
    void ohneBild();
    void bildLoeschen();
    void bilderHinzufuegen();
    void autoUmschalten();
    void vornUmschalten();
    void farbMenue(QMenu& m);
    void reaktionsMenue(QMenu& m);
    void dunkelMenue(QMenu& m);
    void kontextMenue(QMenu& m);
    // The 20-second timer's work.
    void wechslerFeuert();
    // Fits the window to the picture's aspect ratio, keeping its top edge.
    void passeAn(bool animiert);

    double verhaeltnis() const { return verhaeltnis_; }
    const QStringList& liste() const { return liste_; }
    bool hover() const { return hover_; }
    void setzeHover(bool an);
    SKlangBild* bild() const { return bild_; }
    QWidget* werkzeuge() const { return werkzeuge_; }
    // "position/count" of the image counter.
    QString zaehler() const;
    const QTimer& wechsler() const { return wechsler_; }

    static constexpr int griff = 26; // the resize handle's square in the bottom-right corner

protected:
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void einstellungGeaendert(const QString& schluessel);
    void bildAnwenden();
    void werkzeugeBauen();
    void werkzeugeLegen();

    KlangBildFenster& steuerung_;
    QWidget& fenster_;
    KlangBildEinstellung e_;
    SKlangBild* bild_ = nullptr;
    QWidget* rahmen_ = nullptr;
    QWidget* werkzeuge_ = nullptr;
    bool hover_ = false;
    SAnimiert sicht_{0};
    std::unique_ptr<STakt> takt_;
    std::optional<std::pair<QPoint, QSize>> start_;
    std::optional<std::pair<QPoint, QPoint>> zieh_;
    bool ziehAktiv_ = false;
    double verhaeltnis_ = 16.0 / 9.0;
    QStringList liste_;
    QTimer wechsler_;
    bool erstesZeigen_ = true;
    SAnimiert hoehe_{0};
    std::unique_ptr<STakt> hoehenTakt_;
};
