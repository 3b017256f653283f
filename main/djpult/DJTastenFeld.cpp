/*
 * Lets the user give one pad a key by pressing it. A click on the key button arms the field and
 * starts the listener; each key event then reaches tasteGesehen(), which turns it into a binding
 * through kuerzelFuer(), hands it to SoundDJ and disarms. The binding itself is not kept here:
 * aktualisieren() reads it back from SoundDJ, so text, tint and remove button follow from that and
 * from the one local flag nimmtAuf_.
 */
#include "main/djpult/DJTastenFeld.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"
#include "plattform/tasten/MacTasten.h"
#include "plattform/tasten/QtTasten.h"
#include "plattform/tasten/QtTastenLauscher.h"
#include "plattform/tasten/TastenDienst.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The key button: "keyboard" symbol and text on a capsule, brand-tinted
// while armed.
class TastenKnopf final : public SKapsel {
public:
    TastenKnopf(std::function<void()> tippen, QWidget* eltern)
        : SKapsel({}, QStringLiteral("keyboard"), stil(false), std::move(tippen), eltern) {}
    static Stil stil(bool aufnahme) {
        Stil s;
        s.punkte = 10.5;
        s.gewicht = QFont::DemiBold;
        s.innenH = 8;
        s.innenV = 4;
        s.text = Qt::white;
        s.fuellung = aufnahme ? QColor::fromRgbF(1.0f, 0.55f, 0.2f, 0.5f) : QColor::fromRgbF(1, 1, 1, 0.12f);
        return s;
    }
};

} // namespace

std::optional<SoundDJ::Kuerzel> DJTastenFeld::kuerzelFuer(const QKeyEvent& e, const TastenDienst* dienst) {
    const auto taste = QtTasten::taste(e, dienst);
    if (!taste) return std::nullopt;
    // The key's own character, without modifiers, in upper case; keys whose
    // symbol is a control or function key show their code.
    std::string zeichen;
    const auto sym = MacTasten::keysym(*taste);
    // The upper bound also keeps the value within the 16 bits a QChar holds. Anything outside the
    // range leaves zeichen empty and falls through to the code text, so code 96 would show as
    // "Taste 96".
    if (sym && *sym >= 0x20 && *sym <= 0xF000 && *sym != 0x7f)
        zeichen = QString(QChar(char32_t(*sym))).toUpper().toStdString();
    if (zeichen.empty()) zeichen = "Taste " + std::to_string(*taste);
    return SoundDJ::Kuerzel{*taste, QtTasten::modifikatoren(e.modifiers()), zeichen};
}

DJTastenFeld::DJTastenFeld(std::string pad, SoundDJ& dj, QWidget* eltern)
    : QWidget(eltern), pad_(std::move(pad)), dj_(dj),
      lauscher_(new QtTastenLauscher([this](const QKeyEvent& e) { tasteGesehen(e); }, this)) {
    auto* reihe = new QHBoxLayout(this);
    reihe->setContentsMargins(0, 0, 0, 0);
    reihe->setSpacing(4);
    // The same button arms and disarms, so a second click cancels without touching the binding.
    knopf_ = new TastenKnopf([this] { nimmtAuf_ ? stoppen() : starten(); }, this);
    SKapsel::Stil loeschStil;
    loeschStil.kapsel = false;
    loeschStil.innenH = 0;
    loeschStil.innenV = 0;
    loeschStil.symbolPunkte = 11;
    loeschStil.text = QColor::fromRgbF(1, 1, 1, 0.45f);
    loeschen_ = new SKapsel(
        {}, QStringLiteral("xmark.circle.fill"), loeschStil, [this] { dj_.setze(pad_, std::nullopt); }, this);
    loeschen_->setToolTip(tq("Taste entfernen"));
    reihe->addWidget(knopf_, 0, Qt::AlignVCenter);
    reihe->addWidget(loeschen_, 0, Qt::AlignVCenter);
    connect(&dj_, &SoundDJ::geaendert, this, &DJTastenFeld::aktualisieren);
    aktualisieren();
}

// The listener's callback captures this, and as a child object it outlives the members. Stopping
// it here keeps a late key event from reaching a half-destroyed field.
DJTastenFeld::~DJTastenFeld() {
    lauscher_->stoppen();
}

QString DJTastenFeld::knopfText() const {
    return knopf_->text();
}

void DJTastenFeld::aktualisieren() {
    auto it = dj_.belegung().find(pad_);
    const bool belegt = it != dj_.belegung().end();
    if (nimmtAuf_)
        knopf_->setzeText(tq("Taste drücken …"));
    else if (belegt)
        knopf_->setzeText(QtTasten::anzeige(it->second));
    else
        knopf_->setzeText(tq("Taste wählen"));
    knopf_->setzeStil(TastenKnopf::stil(nimmtAuf_));
    loeschen_->setVisible(belegt);
}

// The flag has to change before aktualisieren(), which picks the text and tint from it.
void DJTastenFeld::starten() {
    nimmtAuf_ = true;
    lauscher_->starten();
    aktualisieren();
}

void DJTastenFeld::stoppen() {
    nimmtAuf_ = false;
    lauscher_->stoppen();
    aktualisieren();
}

// A field that leaves the screen stops listening.
void DJTastenFeld::hideEvent(QHideEvent* e) {
    // Otherwise an armed but hidden field would take the next key press as its binding.
    if (nimmtAuf_) stoppen();
    QWidget::hideEvent(e);
}

// Escape skips the binding and just disarms, so it can't be assigned to a pad here. Modifiers and
// unusable keys return early and leave the field armed.
void DJTastenFeld::tasteGesehen(const QKeyEvent& e) {
    if (QtTasten::istModifikator(e.key())) return; // the combination is still being held
    if (e.key() != Qt::Key_Escape) {
        const auto k = kuerzelFuer(e, dj_.tastenDienst());
        if (!k) {
            QApplication::beep(); // a key bindings cannot store: keep listening
            return;
        }
        // Stored before disarming, so the refresh in stoppen() already reads the new binding.
        dj_.setze(pad_, *k);
    }
    stoppen();
}
