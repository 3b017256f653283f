#pragma once

#include "main/panel/SPopover.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class SDJKnopf;
class SoundDJPlayer;

// The "Show" button of the DJ window's header and its popover with the
// automatic DJ's show settings: the announcement of the next title (DJ name,
// AI or local voice, male or female, a test), the chorus preview, the master
// equalizer on the DJ mixer, a vocal drop-in now and the interludes. Every
// control writes the model's published settings at once; the model stores
// them. Main thread.
class SDJShowKnopf : public QWidget {
public:
    explicit SDJShowKnopf(SoundDJPlayer& m, QWidget* eltern = nullptr);
    ~SDJShowKnopf() override;

    // The popover is shown.
    bool offen() const { return offen_; }
    // What a click does: opens the popover below the button, or closes it.
    void umschalten();
    SDJKnopf* knopf() const { return knopf_; }

    // The popover's controls while it is open; null otherwise.
    class Popover;
    Popover* popover() const { return popover_.data(); }

private:
    void folgen();
    void geschlossen();

    SoundDJPlayer& m_;
    SDJKnopf* knopf_;
    bool offen_ = false;
    QPointer<Popover> popover_;
};

class SDJShowKnopf::Popover : public SPopover {
public:
    Popover(SoundDJPlayer& m, QWidget* eltern);

    QCheckBox* ansagen;
    QLineEdit* name;
    QWidget* nameZeile;
    QCheckBox* kiStimme;
    QPushButton* maennlich;
    QPushButton* weiblich;
    QPushButton* probe;
    QCheckBox* refrain;
    QCheckBox* gesamtEQ;
    QPushButton* stimmentausch;
    QCheckBox* zwischenspiele;

    // Brings every control in line with the model.
    void folgen();

protected:
    void hideEvent(QHideEvent*) override;

private:
    friend class SDJShowKnopf;
    SoundDJPlayer& m_;
    std::function<void()> zu_;
};
