#pragma once

#include "main/panel/SBindung.h"

#include <QWidget>

#include <functional>

class DJMischpult;
class KartenPfeil;
class MixKnopf;
class QGraphicsProxyWidget;
class QGraphicsView;
class SText;

// The desk's card: a collapsible glass card around the desk view, usable
// only while the DJ desk of the pads is on; while it is off the desk is
// dimmed, ignores clicks and one button switches the DJ desk on. Main thread.
class DJMischpultKarte : public QWidget {
    Q_OBJECT
public:
    struct Umgebung {
        SBindung<bool> zu;                      // collapsed ("mischpultEingeklappt")
        std::function<bool()> pultAn;           // the DJ desk is on
        std::function<void(bool)> pultSchalten; // switches the DJ desk
        std::function<void()> auslagern;        // moves the card into a window of its own; empty: no button
    };
    // The program's card: the options key, the controller's master chain and the shell's hooks.
    explicit DJMischpultKarte(QWidget* eltern = nullptr);
    DJMischpultKarte(Umgebung u, DJMischpult* pult, QWidget* eltern = nullptr);

    // Hooks the shell fills at start-up for every card it builds.
    static std::function<void()>& auslagernHaken();

    DJMischpult* pult() const { return pult_; }
    MixKnopf* einschaltKnopf() const { return einschalten_; }
    QWidget* auslagernKnopf() const { return auslagernKnopf_; }
    // Reads the collapsed state and the DJ desk again.
    void aktualisieren();
    bool pultAn() const { return u_.pultAn && u_.pultAn(); }

protected:
    void resizeEvent(QResizeEvent*) override;
    bool focusNextPrevChild(bool weiter) override;

private:
    Umgebung u_;
    DJMischpult* pult_;
    QWidget* inhalt_ = nullptr;
    MixKnopf* einschalten_ = nullptr;
    QWidget* auslagernKnopf_ = nullptr;
};

// The desk scaled to fill a resizable window: the window of the detached
// desk card. No background and no header of its own.
class DJMischpultGross : public QWidget {
public:
    explicit DJMischpultGross(QWidget* eltern = nullptr);
    DJMischpultGross(DJMischpult* pult, QWidget* eltern = nullptr);
    // The scale for a width: (w − 40) / 560, within 1 … 2.4.
    static double skala(double breite);
    double skala() const { return skala_; }
    DJMischpult* pult() const { return pult_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    DJMischpult* pult_;
    QGraphicsView* ansicht_;
    QGraphicsProxyWidget* stellvertreter_;
    double skala_ = 1;
};

// The root of the showcase desk window: the desk card on a dark gradient,
// exactly 640 points wide.
class DJMischpultFoto : public QWidget {
public:
    explicit DJMischpultFoto(QWidget* eltern = nullptr);
    DJMischpultFoto(DJMischpultKarte* karte, QWidget* eltern = nullptr);
    DJMischpultKarte* karte() const { return karte_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    DJMischpultKarte* karte_;
};
