#pragma once

#include "main/djpult/SoundDJ.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

class QKeyEvent;
class QtTastenLauscher;
class SKapsel;
class TastenDienst;

// The small control that gives one DJ pad its global key: a key button that
// shows the binding (or invites to choose one) and, while armed, takes the
// next key pressed in the program, plus a button that removes the binding.
// Bindings live in SoundDJ. Main thread.
class DJTastenFeld : public QWidget {
    Q_OBJECT
public:
    DJTastenFeld(std::string pad, SoundDJ& dj, QWidget* eltern = nullptr);
    ~DJTastenFeld() override;

    const std::string& pad() const { return pad_; }
    bool nimmtAuf() const { return nimmtAuf_; }
    QString knopfText() const;
    SKapsel* tastenKnopf() const { return knopf_; }
    SKapsel* loeschKnopf() const { return loeschen_; }

    // Re-reads the binding.
    void aktualisieren();

    // The binding a key press makes: stored key code and modifier mask,
    // and what the key shows ("Taste <code>" for keys without a printable
    // character). None for keys that cannot be stored.
    static std::optional<SoundDJ::Kuerzel> kuerzelFuer(const QKeyEvent& e, const TastenDienst* dienst);

protected:
    void hideEvent(QHideEvent* e) override;

private:
    void starten();
    void stoppen();
    void tasteGesehen(const QKeyEvent& e);

    std::string pad_;
    SoundDJ& dj_;
    SKapsel* knopf_;
    SKapsel* loeschen_;
    bool nimmtAuf_ = false;
    QtTastenLauscher* lauscher_;
};
