#pragma once

#include <QWidget>

class QHBoxLayout;
class SKapsel;
class SSchieber;
class SText;
class VozurOrude;

// Bass and treble for everything the DJ player plays: it edits the stored
// sound setting of the DJ mixer's own entry in the routing controller (the
// one the sound stage shows for the DJ mixer), so a change is saved and heard
// at once. Shows the equalizer's preset while it is on and a reset button
// while anything is not neutral. Main thread.
class SDJGesamtklang : public QWidget {
public:
    explicit SDJGesamtklang(bool klein = false, QWidget* eltern = nullptr);
    SDJGesamtklang(VozurOrude& regie, bool klein, QWidget* eltern = nullptr);

    // A slider position in dB to the stored value: nearest 0.5 dB, halves
    // away from zero, never a negative zero.
    static float gerundet(double db);

    // For tests: the parts as they stand.
    SSchieber* bassSchieber() const { return bass_; }
    SSchieber* hoehenSchieber() const { return hoehen_; }
    SText* bassWert() const { return bassWert_; }
    SText* hoehenWert() const { return hoehenWert_; }
    SKapsel* eqMarke() const { return eqMarke_; }
    SKapsel* zuruecksetzen() const { return zurueck_; }

private:
    void folgen();
    SSchieber* regler(QHBoxLayout* reihe, const char* titel, bool hoehen, SText*& wert);

    VozurOrude& regie_;
    bool klein_;
    SSchieber* bass_ = nullptr;
    SSchieber* hoehen_ = nullptr;
    SText* bassWert_ = nullptr;
    SText* hoehenWert_ = nullptr;
    SKapsel* eqMarke_ = nullptr;
    SKapsel* zurueck_ = nullptr;
};
