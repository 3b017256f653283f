#pragma once

#include "main/djplayer/SDJLeistungsStand.h"

#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class SoundDJPlayer;

// The field with which the DJ picks a manual mix technique: a heading and
// two columns of buttons, one per technique of the catalogue and one that
// draws a technique at random. A button lights while its technique runs and
// fills with a bar as the technique advances; one that needs the stems of
// both tracks is drawn faint until they are ready, but stays clickable.
// Shows the model's state and calls its operations. Main thread.
class SDJTechnikFeld : public QWidget {
public:
    explicit SDJTechnikFeld(SoundDJPlayer& m, QWidget* eltern = nullptr);

    // What a button shows.
    struct Zustand {
        QString symbol;
        QString titel;
        QString hilfe;
        bool an = false;
        double fortschritt = 0;
        double deckkraft = 1;
        bool operator==(const Zustand&) const = default;
    };
    class Knopf;

    // The buttons' height: 36 points, less in a low window; symbol and
    // title keep their size.
    void setzeKnopfHoehe(int hoehe);
    int knopfHoehe() const { return knopfHoehe_; }

    // Width of the progress bar of a button `breite` wide: at least 8 points.
    static double balkenBreite(double breite, double fortschritt);

    // For tests: the technique buttons in catalogue order, then the random one.
    int anzahl() const { return int(knoepfe_.size()); }
    QWidget* knopf(int i) const;
    const Zustand& zustand(int i) const;
    // The technique of button i; none for the random one.
    std::optional<SDJTechnik> technik(int i) const;

private:
    void folgen();
    SoundDJPlayer& m_;
    std::vector<Knopf*> knoepfe_;
    int knopfHoehe_ = 36;
};
