#pragma once

#include "main/djwidgets/SDJBewegung.h"

#include <QString>
#include <QWidget>
#include <optional>

// The round display between the decks: a ring that fills during the last
// minute before the next automatic transition, with the time left and the
// planned style in its centre; the progress of a running transition instead;
// without a plan whether the automatic DJ is on. Display only. Main thread.
class SDJCountdownRing : public QWidget {
public:
    struct Werte {
        std::optional<int> sekunden;
        std::optional<double> fortschritt;
        QString stil; // shown verbatim
        bool kiAn = false;
        bool operator==(const Werte&) const = default;
    };

    explicit SDJCountdownRing(Werte werte, QWidget* eltern = nullptr);
    void setze(const Werte& werte);
    const Werte& werte() const { return w_; }

    // The ring's fill 0…1 (before the visible minimum).
    static double ringWert(const Werte& w);
    // "m:ss" of the time left.
    static QString zeit(int sekunden);
    // What the centre says under its symbol or time.
    enum class Mitte { uebergang, geplant, ruhe };
    static Mitte mitte(const Werte& w);
    // The fill as drawn now (it eases towards ringWert).
    double gezeigt() const { return ring_.wert(); }

    QSize sizeHint() const override { return {118, 118}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Werte w_;
    SDJBewegung ring_;
    SDJBewegung puls_;
    void pulsen();
};
