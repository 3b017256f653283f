#pragma once

#include <QObject>
#include <QPointer>

#include <optional>
#include <string>

class SoundDJPlayer;
class QKeyEvent;

// The DJ window's deck keys, as an application-wide key filter of one DJ
// player model: Tab and Shift+Tab step through the marked spots of the
// target deck, Return and keypad Enter start a transition now, V switches
// headphone pre-listening of the target deck (or ends it). Only key
// presses inside the window whose object name was given are looked at; a
// text field being edited, and Control, Alt or Meta held, let keys pass.
class SDJStellenTasten final : public QObject {
    Q_OBJECT
public:
    SDJStellenTasten(SoundDJPlayer& m, std::string fensterName);

    // Installs the filter for model m unless one is installed; the name of
    // the first call stays in force.
    static void tastenAnmelden(SoundDJPlayer& m, const std::string& fensterName);

    // The deck the audience is not listening to.
    static int stillesDeck(bool aSpielt, bool bSpielt, double crossfader, int fuehrend);

protected:
    bool eventFilter(QObject* ziel, QEvent* e) override;

private:
    bool taste(QKeyEvent& k);
    QPointer<SoundDJPlayer> m_;
    QString fenster_;
};
