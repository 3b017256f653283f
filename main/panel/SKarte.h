#pragma once

#include "main/panel/SAnimation.h"
#include "main/panel/SBindung.h"
#include "main/panel/SGlas.h"
#include "main/panel/SZeichnung.h"

#include <QString>
#include <string>

class KartenPfeil;
class QHBoxLayout;
class QVBoxLayout;
class VorgabenSpeicher;

// A panel card: a column (leading-aligned, spacing 10, padded 14) on the
// standard glass, whose header row holds the chevron and the card's title in
// the brand gradient; while collapsed only the header row shows. Collapsing
// and opening ease out over 0.2 s. The collapsed state lives with the caller
// (normally an options key, see `eingeklappt`). Main thread.
class SKarte : public SGlasFlaeche {
public:
    // `titel` arrives translated.
    SKarte(QString titel, SBindung<bool> zu, QWidget* eltern = nullptr);

    // The Boolean options key `schluessel` (such as "gesamtEingeklappt") as a
    // binding; absent means open.
    static SBindung<bool> eingeklappt(VorgabenSpeicher& d, std::string schluessel);

    // Header row after the title (for a card's own buttons) and the content
    // column below it.
    QHBoxLayout* kopfZeile() const { return kopf_; }
    QVBoxLayout* inhalt() const { return inhalt_; }
    // Reads the collapsed state again after a change made elsewhere.
    void aktualisieren();
    // Share of the content shown: 0 collapsed … 1 open (it animates).
    double offen() const { return offen_.wert(); }

private:
    void anwenden();

    SBindung<bool> zu_;
    KartenPfeil* pfeil_;
    QHBoxLayout* kopf_;
    QWidget* rumpf_;
    QVBoxLayout* inhalt_;
    SAnimiert offen_;
    STakt takt_;
};
