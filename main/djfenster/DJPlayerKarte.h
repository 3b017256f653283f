#pragma once

#include "main/panel/SBindung.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

// The panel's card of the two-deck DJ player: a collapsible glass card
// around the compact DJ player, which exists only while the card is open.
// Detaching it opens the DJ window. Main thread.
class DJPlayerKarte : public QWidget {
public:
    struct Umgebung {
        SBindung<bool> zu;                // collapsed ("playerKarteEingeklappt")
        std::function<void()> auslagern;  // empty: no detach button
        std::function<QWidget*()> inhalt; // the compact player
    };
    // The program's card: the options key and the shell's detach hook.
    explicit DJPlayerKarte(QWidget* eltern = nullptr);
    explicit DJPlayerKarte(Umgebung u, QWidget* eltern = nullptr);

    static std::function<void()>& auslagernHaken();

    QWidget* inhalt() const { return inhalt_; }
    QWidget* auslagernKnopf() const { return auslagernKnopf_; }
    void aktualisieren();

private:
    Umgebung u_;
    QVBoxLayout* stapel_ = nullptr;
    QWidget* inhalt_ = nullptr;
    QWidget* auslagernKnopf_ = nullptr;
};
