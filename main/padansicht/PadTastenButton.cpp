/*
 * Lets a user give a sampler pad its own global key. The context menu entries call the recorder,
 * which runs a modal box while an event filter on the whole application watches key presses. Each
 * press is translated from its key symbol to a Mac key code, modifiers and a label, and the
 * finished binding goes to the sampler. An empty result means the recording was cancelled, and the
 * pad then keeps the key it had.
 */
#include "main/padansicht/PadTastenButton.h"

#include "main/panel/SPanelTeile.h"
#include "main/sampler/SoundSampler.h"
#include "plattform/tasten/MacTasten.h"
#include "plattform/tasten/QtTasten.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Takes the first key press of the application while the box runs.
class TastenFaenger : public QObject {
public:
    explicit TastenFaenger(QMessageBox& box) : box_(box) {}
    std::optional<TastenKuerzel> ergebnis;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const auto& k = static_cast<const QKeyEvent&>(*e);
        // A modifier alone passes through, so holding Strg and then pressing F8 is recorded at the
        // F8 press, whose event carries the modifier.
        if (QtTasten::istModifikator(k.key())) return false;
        const PadTastenButton::Taste t = PadTastenButton::auswerten(k);
        if (!t.abbrechen && !t.kuerzel) {
            QApplication::beep(); // a key no binding can hold: keep waiting
            return true;
        }
        // On Escape the binding is empty, so this one assignment serves both cancelling and
        // success.
        ergebnis = t.kuerzel;
        box_.done(0);
        return true;
    }

private:
    QMessageBox& box_;
};

} // namespace

void PadTastenButton::eintraege(QMenu& m, int pad, SoundSampler& s, Aufnahme aufnehmen) {
    // The sampler is captured by reference and must outlive the menu's actions.
    auto aufnahme = [&s, pad, aufnehmen, eltern = m.parentWidget()] {
        const auto k = aufnehmen ? aufnehmen(eltern) : PadTastenButton::aufnehmen(eltern);
        if (k) s.setzeTaste(pad, *k);
    };
    const auto taste = s.einstellung(pad).taste;
    if (!taste) {
        m.addAction(tq("Taste belegen …"), aufnahme);
        return;
    }
    m.addAction(tq("Taste ändern") + QStringLiteral(" (") + QtTasten::anzeige(*taste) + QStringLiteral(")"),
                aufnahme);
    m.addAction(tq("Taste entfernen"), [&s, pad] { s.setzeTaste(pad, std::nullopt); });
}

std::optional<TastenKuerzel> PadTastenButton::aufnehmen(QWidget* eltern) {
    QMessageBox box(eltern);
    box.setIcon(QMessageBox::NoIcon);
    box.setText(tq("Taste drücken …"));
    box.setInformativeText(
        tq("Drücke jetzt die Taste (mit oder ohne Strg, Alt, Super, Umschalt), die dieses Pad "
           "auslösen soll. Esc bricht ab."));
    QPushButton* abbrechen = box.addButton(tq("Abbrechen"), QMessageBox::RejectRole);
    // Return and Space must reach the recorder, not press the button.
    abbrechen->setAutoDefault(false);
    abbrechen->setDefault(false);
    abbrechen->setFocusPolicy(Qt::NoFocus);
    TastenFaenger faenger(box);
    qApp->installEventFilter(&faenger);
    box.exec();
    qApp->removeEventFilter(&faenger);
    return faenger.ergebnis;
}

PadTastenButton::Taste PadTastenButton::auswerten(const QKeyEvent& e) {
    Taste t;
    std::optional<std::uint32_t> sym;
    if (e.nativeVirtualKey() != 0) sym = e.nativeVirtualKey();
    if (!sym) sym = QtTasten::keysym(e.key());
    const std::optional<std::uint32_t> taste = sym ? MacTasten::taste(*sym) : std::nullopt;
    // Escape is tested before the missing-code case, so it cancels even if its symbol maps to no
    // code.
    if (e.key() == Qt::Key_Escape || (taste && *taste == MacTasten::escape)) {
        t.abbrechen = true;
        return t;
    }
    if (!taste) return t;
    // A value in taste implies one in sym, so both can be dereferenced here.
    t.kuerzel = TastenKuerzel{*taste, QtTasten::modifikatoren(e.modifiers()), zeichen(*sym, *taste)};
    return t;
}

std::string PadTastenButton::zeichen(std::uint32_t sym, std::uint32_t taste) {
    char32_t c = 0;
    // Symbol 0x61 gives "A" and 0xffb5 gives "5"; 0xffc5 fits no range, leaves c at 0 and ends as
    // "Taste" with its code.
    if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff))
        c = sym;
    else if (sym >= 0x01000000 && sym <= 0x0110ffff)
        c = sym - 0x01000000; // Unicode key symbols
    else if (sym >= 0xffb0 && sym <= 0xffb9)
        c = U'0' + (sym - 0xffb0); // keypad digits show their digit
    // Printable characters between 32 and 61440; function keys, arrows and
    // control characters are named by their code.
    if (c >= 32 && c <= 61440) {
        const QString s = QString::fromUcs4(&c, 1).toUpper();
        if (!s.isEmpty()) return s.toStdString();
    }
    return "Taste " + std::to_string(taste);
}
