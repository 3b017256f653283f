/*
 * Translates between Qt keys, X11 key symbols and the stored key codes. Recording goes from a key
 * event through the service's scan code lookup, or else through keysym() and MacTasten. Display
 * goes the other way: anzeige() turns a stored code into a symbol and searches for the Qt key that
 * keysym() maps to it.
 */
#include "plattform/tasten/QtTasten.h"

#include "plattform/tasten/MacTasten.h"
#include "plattform/tasten/TastenDienst.h"
#include "plattform/tasten/TastenKuerzel.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <string_view>

namespace QtTasten {

std::optional<std::uint32_t> keysym(int k) {
    // Must come before the Latin-1 range, which also contains the capitals: Key_A (0x41) becomes
    // 'a' (0x61), the form MacTasten lists.
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return std::uint32_t('a' + (k - Qt::Key_A));
    if (k >= 0x20 && k <= 0xff) return std::uint32_t(k); // Latin-1 keys carry their symbol
    if (k >= Qt::Key_F1 && k <= Qt::Key_F35) return std::uint32_t(0xffbe + (k - Qt::Key_F1));
    switch (k) {
    case Qt::Key_Escape:
        return 0xff1b;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; it is the same key, and Shift is recorded in the mask.
    case Qt::Key_Backtab:
        return 0xff09;
    case Qt::Key_Backspace:
        return 0xff08;
    case Qt::Key_Return:
        return 0xff0d;
    case Qt::Key_Enter:
        return 0xff8d;
    case Qt::Key_Insert:
        return 0xff63;
    case Qt::Key_Delete:
        return 0xffff;
    case Qt::Key_Home:
        return 0xff50;
    case Qt::Key_End:
        return 0xff57;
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
    case Qt::Key_VolumeUp:
        return 0x1008ff13;
    case Qt::Key_VolumeDown:
        return 0x1008ff11;
    case Qt::Key_VolumeMute:
        return 0x1008ff12;
    default:
        return std::nullopt;
    }
}

QString anzeige(const TastenKuerzel& k) {
    constexpr std::string_view vorsilbe = "Taste ";
    QString text = QString::fromStdString(k.text());
    if (!k.zeichen.starts_with(vorsilbe)) return text;
    const auto sym = MacTasten::keysym(k.taste);
    if (!sym) return text;
    // The Qt key of the stored key's symbol, among the keys without a character.
    std::optional<int> qtTaste;
    // Tab lies ahead of Backtab in this range, so the Tab symbol finds Tab. The volume keys lie
    // beyond F35 and need the second loop.
    for (int q = Qt::Key_Escape; q <= Qt::Key_F35 && !qtTaste; ++q)
        if (keysym(q) == sym) qtTaste = q;
    for (int q : {Qt::Key_VolumeUp, Qt::Key_VolumeDown, Qt::Key_VolumeMute})
        if (!qtTaste && keysym(q) == sym) qtTaste = q;
    if (!qtTaste) return text;
    const QString name = QKeySequence(*qtTaste).toString(QKeySequence::NativeText);
    if (name.isEmpty()) return text;
    // text() ends with zeichen, so cutting its length leaves the glyphs: "⌘Taste 100" loses nine
    // characters, symbol 0xffc5 gives F8, and the result is "⌘F8". The length is taken from the
    // QString because chop() counts UTF-16 units, not bytes.
    text.chop(qsizetype(QString::fromStdString(k.zeichen).size()));
    return text + name;
}

bool istModifikator(int k) {
    switch (k) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

std::uint32_t modifikatoren(Qt::KeyboardModifiers m) {
    std::uint32_t r = 0;
    if (m & Qt::ControlModifier) r |= MacTasten::befehl;
    if (m & Qt::ShiftModifier) r |= MacTasten::umschalt;
    if (m & Qt::AltModifier) r |= MacTasten::wahl;
    if (m & Qt::MetaModifier) r |= MacTasten::control;
    return r;
}

std::optional<std::uint32_t> taste(const QKeyEvent& e, const TastenDienst* dienst) {
    // The scan code comes first because it is read without modifiers: on a US layout Shift+1 is
    // '!' to Qt, which no stored code stands for, while the scan code gives 18. A zero scan code,
    // a null service or an unknown key falls through to Qt's key.
    if (dienst && e.nativeScanCode() != 0)
        if (auto t = dienst->tasteVonNativ(e.nativeScanCode())) return t;
    if (auto sym = keysym(e.key())) return MacTasten::taste(*sym);
    return std::nullopt;
}

} // namespace QtTasten
