#pragma once

#include "main/app/SoundTasten.h"

#include <QWidget>

#include <cstdint>
#include <optional>

class QKeyEvent;
class QLabel;
class QAbstractButton;
class QtTastenLauscher;

// The settings row that shows and records the global key of one action:
// a click on the key button records, the next key with at least one
// modifier becomes the binding, Escape cancels, the clear button removes
// the binding. Main thread.
class KuerzelFeld : public QWidget {
    Q_OBJECT
public:
    KuerzelFeld(SoundTasten::Aktion aktion, SoundTasten& tasten, QWidget* eltern = nullptr);
    ~KuerzelFeld() override;

    SoundTasten::Aktion aktion() const { return aktion_; }
    bool nimmtAuf() const { return nimmtAuf_; }
    // The key button's current label.
    QString knopfText() const;
    QAbstractButton* tastenKnopf() const { return knopf_; }
    QAbstractButton* loeschKnopf() const { return loeschen_; }

protected:
    void hideEvent(QHideEvent* e) override;

private:
    void starten();
    void stoppen();
    void tasteGesehen(const QKeyEvent& e);
    void aktualisieren();

    SoundTasten::Aktion aktion_;
    SoundTasten& tasten_;
    QLabel* titel_;
    QAbstractButton* knopf_;
    QAbstractButton* loeschen_;
    bool nimmtAuf_ = false;
    QtTastenLauscher* lauscher_;
};
