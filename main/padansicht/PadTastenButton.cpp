#include "main/padansicht/PadTastenButton.h"

#include "main/panel/SPanelTeile.h"
#include "main/sampler/SoundSampler.h"
#include "plattform/tasten/MacTasten.h"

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
        if (PadTastenButton::nurModifikator(k.key())) return false;
        const PadTastenButton::Taste t = PadTastenButton::auswerten(k);
        if (!t.abbrechen && !t.kuerzel) {
            QApplication::beep(); // a key no binding can hold: keep waiting
            return true;
        }
        ergebnis = t.kuerzel;
        box_.done(0);
        return true;
    }

private:
    QMessageBox& box_;
};

} // namespace

void PadTastenButton::eintraege(QMenu& m, int pad, SoundSampler& s, Aufnahme aufnehmen) {
    auto aufnahme = [&s, pad, aufnehmen, eltern = m.parentWidget()] {
        const auto k = aufnehmen ? aufnehmen(eltern) : PadTastenButton::aufnehmen(eltern);
        if (k) s.setzeTaste(pad, *k);
    };
    const auto taste = s.einstellung(pad).taste;
    if (!taste) {
        m.addAction(tq("Taste belegen …"), aufnahme);
        return;
    }
    m.addAction(tq("Taste ändern") + QStringLiteral(" (") + qs(taste->text()) + QStringLiteral(")"),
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

bool PadTastenButton::nurModifikator(int t) {
    switch (t) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}

PadTastenButton::Taste PadTastenButton::auswerten(const QKeyEvent& e) {
    Taste t;
    std::optional<std::uint32_t> sym;
    if (e.nativeVirtualKey() != 0) sym = e.nativeVirtualKey();
    if (!sym) sym = keysymVonQt(e.key());
    const std::optional<std::uint32_t> taste = sym ? MacTasten::taste(*sym) : std::nullopt;
    if (e.key() == Qt::Key_Escape || (taste && *taste == MacTasten::escape)) {
        t.abbrechen = true;
        return t;
    }
    if (!taste) return t;
    t.kuerzel = TastenKuerzel{*taste, modifikatoren(e.modifiers()), zeichen(*sym, *taste)};
    return t;
}

std::uint32_t PadTastenButton::modifikatoren(Qt::KeyboardModifiers m) {
    std::uint32_t r = 0;
    if (m & Qt::ControlModifier) r |= MacTasten::befehl;
    if (m & Qt::ShiftModifier) r |= MacTasten::umschalt;
    if (m & Qt::AltModifier) r |= MacTasten::wahl;
    if (m & Qt::MetaModifier) r |= MacTasten::control;
    return r;
}

std::optional<std::uint32_t> PadTastenButton::keysymVonQt(int k) {
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return std::uint32_t(k - Qt::Key_A + 'a');
    if (k >= 0x20 && k <= 0xff) return std::uint32_t(k); // Latin-1 keys carry their code
    if (k >= Qt::Key_F1 && k <= Qt::Key_F35) return std::uint32_t(0xffbe + (k - Qt::Key_F1));
    switch (k) {
    case Qt::Key_Return:
        return 0xff0d;
    case Qt::Key_Enter:
        return 0xff8d;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0xff09;
    case Qt::Key_Backspace:
        return 0xff08;
    case Qt::Key_Escape:
        return 0xff1b;
    case Qt::Key_Delete:
        return 0xffff;
    case Qt::Key_Home:
        return 0xff50;
    case Qt::Key_Left:
        return 0xff51;
    case Qt::Key_Up:
        return 0xff52;
    case Qt::Key_Right:
        return 0xff53;
    case Qt::Key_Down:
        return 0xff54;
    case Qt::Key_PageUp:
        return 0xff55;
    case Qt::Key_PageDown:
        return 0xff56;
    case Qt::Key_End:
        return 0xff57;
    case Qt::Key_Insert:
        return 0xff63;
    default:
        return std::nullopt;
    }
}

std::string PadTastenButton::zeichen(std::uint32_t sym, std::uint32_t taste) {
    char32_t c = 0;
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
