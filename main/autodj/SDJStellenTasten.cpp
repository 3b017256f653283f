/*
 * Turns key presses in one named window into actions on a DJ player model. The application-wide
 * filter narrows the event stream to key presses in that window with no text field focused, then
 * the key table calls the model or its spot and pre-listen services. Its result says whether the
 * key is consumed or travels on. The target deck is worked out at the moment of the press, so it
 * follows what plays then.
 */
#include "main/autodj/SDJStellenTasten.h"

#include "main/autodj/SDJStellenDienst.h"
#include "main/autodj/SDJVorhoeren.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/player/SPlayerDeck.h"
#include "main/player/SPlayerMischer.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

// The model is the QObject parent, so it deletes the filter, and Qt then drops it from the
// application's filter list. The guarded pointer covers the time while the model is being
// destroyed.
SDJStellenTasten::SDJStellenTasten(SoundDJPlayer& m, std::string fensterName)
    : QObject(&m), m_(&m), fenster_(QString::fromStdString(fensterName)) {
    setObjectName(QStringLiteral("SDJStellenTasten"));
}

void SDJStellenTasten::tastenAnmelden(SoundDJPlayer& m, const std::string& fensterName) {
    // Kept for the model's life: a child of the model, found again by its name.
    if (m.findChild<SDJStellenTasten*>(QStringLiteral("SDJStellenTasten"), Qt::FindDirectChildrenOnly))
        return;
    // Returning before the object is created leaves no named child behind, so a later call can
    // still install the filter.
    if (!QCoreApplication::instance()) return;
    QCoreApplication::instance()->installEventFilter(new SDJStellenTasten(m, fensterName));
}

int SDJStellenTasten::stillesDeck(bool aSpielt, bool bSpielt, double crossfader, int fuehrend) {
    // One deck playing gives the other one. With both playing, a crossfader at 0.3 gives deck 1
    // and at 0.7 deck 0; exactly 0.5 counts as deck 0's side. With none playing, the deck that is
    // not leading is taken.
    if (aSpielt != bSpielt) return aSpielt ? 1 : 0;
    if (aSpielt) return crossfader <= 0.5 ? 1 : 0;
    return fuehrend == 0 ? 1 : 0;
}

bool SDJStellenTasten::eventFilter(QObject* ziel, QEvent* e) {
    if (e->type() != QEvent::KeyPress || !m_) return false;
    auto* w = qobject_cast<QWidget*>(ziel);
    if (!w || !w->window() || w->window()->objectName() != fenster_) return false;
    // The focus is asked of the window, not of the event's target: a key a text field ignores is
    // delivered again to its parent widgets and must pass there too.
    const QWidget* fokus = w->window()->focusWidget();
    if (qobject_cast<const QLineEdit*>(fokus) || qobject_cast<const QTextEdit*>(fokus) ||
        qobject_cast<const QPlainTextEdit*>(fokus) || qobject_cast<const QAbstractSpinBox*>(fokus))
        return false;
    return taste(static_cast<QKeyEvent&>(*e));
}

bool SDJStellenTasten::taste(QKeyEvent& k) {
    const auto mod = k.modifiers();
    if (mod & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const bool shift = mod & Qt::ShiftModifier;
    SoundDJPlayer& m = *m_;
    const auto ziel = [&] {
        if (const auto v = m.vorhoerDeck()) return *v == 1 ? 1 : 0;
        return stillesDeck(m.mischer().deck(0).spielt(), m.mischer().deck(1).spielt(), m.crossfader(),
                           m.mischer().fuehrend());
    };
    switch (k.key()) {
    // Qt reports Shift+Tab as Backtab on common platforms, so both forms step backwards. The key
    // is consumed even when the model has no spots, which keeps Tab from moving the focus.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (auto* s = SDJStellenDienst::fuer(m))
            s->naechsteStelle(ziel(), shift || k.key() == Qt::Key_Backtab ? -1 : 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m.uebergangJetzt();
        return true;
    default:
        break;
    }
    // V by its letter, wherever the layout puts it.
    if (k.text().toLower() == QStringLiteral("v")) {
        auto* v = SDJVorhoeren::fuer(m);
        if (!v) return false;
        if (m.vorhoerDeck())
            v->vorhoerenBeenden();
        else
            v->vorhoerenStarten(ziel());
        return true;
    }
    return false;
}
