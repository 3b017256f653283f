#pragma once

#include "main/djwidgets/SDJAusgaenge.h"

#include <QWidget>
#include <array>
#include <utility>

class QMenu;
class SoundDJPlayer;

// The head of the DJ window where the DJ chooses the two outputs: the device
// everybody hears and the device only the DJ hears in the headphones, with
// the headphone level. Two rows, each a pull-down menu rebuilt from the
// model's fields whenever it opens; every choice goes to the model. Main thread.
class SDJAusgaengeKopf : public QWidget {
public:
    explicit SDJAusgaengeKopf(SoundDJPlayer& m, QWidget* eltern = nullptr);

    // The headphone levels in menu order.
    static const std::array<std::pair<const char*, double>, 3>& stufen();

    // The value a row shows (0: everybody, 1: DJ headphones).
    QString wert(int zeile) const;
    // Fills the menu of a row as a click does.
    void baueMenue(int zeile, QMenu& menue);

protected:
    void showEvent(QShowEvent*) override;

private:
    SoundDJPlayer& m_;
    SDJAusgaenge aus_;
    std::array<QWidget*, 2> zeilen_{};
};
