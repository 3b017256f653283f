/*
 * Shows the global key of one action in a settings row and records a new one on request. A click
 * on the key button starts or stops the listener; while it runs, the key events it reports go to
 * tasteGesehen, which cancels, waits, beeps or stores. The row keeps no copy of the binding:
 * aktualisieren reads it again from the shared SoundTasten, both on belegungGeaendert and whenever
 * recording starts or stops.
 */
#include "main/app/KuerzelFeld.h"

#include "main/einstellungen/SoundSprache.h"
#include "plattform/tasten/MacTasten.h"
#include "plattform/tasten/QtTasten.h"
#include "plattform/tasten/QtTastenLauscher.h"
#include "plattform/tasten/TastenDienst.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

QString text(std::string_view deutsch) {
    return QString::fromStdString(T(deutsch));
}

QFont schrift(qreal punkte, QFont::Weight gewicht) {
    QFont f = QApplication::font();
    f.setPointSizeF(punkte);
    f.setWeight(gewicht);
    return f;
}

// The palette's short brand gradient: fire, glow, ice.
QLinearGradient markeKurz(const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0.0, QColor::fromRgbF(1.0f, 0.42f, 0.14f));
    g.setColorAt(0.5, QColor::fromRgbF(1.0f, 0.72f, 0.25f));
    g.setColorAt(1.0, QColor::fromRgbF(0.3f, 0.78f, 1.0f));
    return g;
}

// The key button: its label on a capsule, without button chrome.
class TastenKnopf final : public QAbstractButton {
public:
    explicit TastenKnopf(QWidget* eltern) : QAbstractButton(eltern) {
        setFont(schrift(12, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        // Without focus the button gets no key presses of its own, so Space or Enter cannot click
        // it while a key is being recorded.
        setFocusPolicy(Qt::NoFocus);
    }
    bool aufnahme = false;

    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        // 10 pixels of room on each side of the label, but never narrower than 110: a label 60
        // wide still gives 110, one 130 wide gives 150.
        return {std::max(110, fm.horizontalAdvance(text()) + 20), fm.height() + 10};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath kapsel;
        kapsel.addRoundedRect(r, r.height() / 2, r.height() / 2);
        if (aufnahme) {
            // Only the gradient is faded; the opacity goes back to 1 so that the label stays fully
            // opaque.
            p.setOpacity(0.4);
            p.fillPath(kapsel, markeKurz(r));
            p.setOpacity(1.0);
        } else {
            p.fillPath(kapsel, QColor::fromRgbF(1, 1, 1, 0.1f));
        }
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, Qt::AlignCenter, text());
    }
};

// The clear button: a filled circle with a cross, white at 0.4.
class LoeschKnopf final : public QAbstractButton {
public:
    explicit LoeschKnopf(QWidget* eltern) : QAbstractButton(eltern) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath kreis;
        kreis.addEllipse(r);
        QPainterPath kreuz;
        // Half the cross's extent: the 16-pixel button less its 1-pixel margins is 14 wide, so
        // each arm reaches 4.2 from the centre.
        const qreal a = r.width() * 0.3;
        const QPointF m = r.center();
        QPainterPathStroker strich;
        strich.setWidth(1.6);
        strich.setCapStyle(Qt::RoundCap);
        QPainterPath linien;
        linien.moveTo(m + QPointF(-a, -a));
        linien.lineTo(m + QPointF(a, a));
        linien.moveTo(m + QPointF(a, -a));
        linien.lineTo(m + QPointF(-a, a));
        // The cross is cut out of the circle, not painted on it, so whatever lies behind the
        // button shows through.
        p.fillPath(kreis.subtracted(strich.createStroke(linien)), QColor::fromRgbF(1, 1, 1, 0.4f));
    }
};

// What the key shows: its character without modifiers, upper-cased; keys
// without a character show their name.
std::string zeichenVon(std::uint32_t macTaste, const QKeyEvent& e) {
    // Within this range the keysym is taken directly as a character code: 0x61 becomes "A". Space
    // (0x20) fails the lower bound and gets its key name below.
    if (auto sym = MacTasten::keysym(macTaste); sym && *sym > 0x20 && *sym <= 0xff && *sym != 0x7f)
        return QString(QChar(char16_t(*sym))).toUpper().toStdString();
    const QString name = QKeySequence(e.key()).toString(QKeySequence::NativeText);
    return name.isEmpty() ? std::string("?") : name.toStdString();
}

} // namespace

KuerzelFeld::KuerzelFeld(SoundTasten::Aktion aktion, SoundTasten& tasten, QWidget* eltern)
    : QWidget(eltern), aktion_(aktion), tasten_(tasten),
      lauscher_(new QtTastenLauscher([this](const QKeyEvent& e) { tasteGesehen(e); }, this)) {
    auto* reihe = new QHBoxLayout(this);
    reihe->setContentsMargins(0, 0, 0, 0);
    reihe->setSpacing(8);
    titel_ = new QLabel(text(SoundTasten::titel(aktion)), this);
    titel_->setFont(schrift(13, QFont::Normal));
    knopf_ = new TastenKnopf(this);
    loeschen_ = new LoeschKnopf(this);
    reihe->addWidget(titel_, 0, Qt::AlignVCenter);
    reihe->addStretch(1);
    reihe->addWidget(knopf_, 0, Qt::AlignVCenter);
    reihe->addWidget(loeschen_, 0, Qt::AlignVCenter);

    // A second click only ends the recording; the stored binding is not touched.
    connect(knopf_, &QAbstractButton::clicked, this, [this] { nimmtAuf_ ? stoppen() : starten(); });
    // An empty value removes the binding. The row is not redrawn here; that is left to
    // belegungGeaendert.
    connect(loeschen_, &QAbstractButton::clicked, this, [this] { tasten_.setze(aktion_, std::nullopt); });
    connect(&tasten_, &SoundTasten::belegungGeaendert, this, &KuerzelFeld::aktualisieren);
    aktualisieren();
}

KuerzelFeld::~KuerzelFeld() {
    // The child widgets still exist at this point, since QWidget deletes them only after this
    // body, so stoppen may still use the button and the listener.
    stoppen();
}

QString KuerzelFeld::knopfText() const {
    return knopf_->text();
}

void KuerzelFeld::aktualisieren() {
    const auto k = tasten_.kuerzel(aktion_);
    // Recording goes before the binding, so the prompt shows even when a key is already set.
    if (nimmtAuf_)
        knopf_->setText(text("Tasten drücken …"));
    else if (k)
        knopf_->setText(QString::fromStdString(k->text())); // shown as it is
    else
        knopf_->setText(text("nicht belegt"));
    // The cast holds because the constructor is the only place that sets knopf_, and it puts a
    // TastenKnopf there.
    static_cast<TastenKnopf*>(knopf_)->aufnahme = nimmtAuf_;
    // Depends on the binding alone, so an existing key can also be cleared while a new one is
    // being recorded.
    loeschen_->setVisible(k.has_value());
    knopf_->updateGeometry();
    // aufnahme is a plain field, and changing it does not repaint the button by itself.
    knopf_->update();
}

void KuerzelFeld::starten() {
    nimmtAuf_ = true;
    lauscher_->starten();
    aktualisieren();
}

void KuerzelFeld::stoppen() {
    nimmtAuf_ = false;
    lauscher_->stoppen();
    // The listener is stopped in any case, but the labels are left alone once the application
    // object is being torn down.
    if (!QCoreApplication::closingDown()) aktualisieren();
}

// A row that leaves the screen, or whose window closes, stops recording.
void KuerzelFeld::hideEvent(QHideEvent* e) {
    if (nimmtAuf_) stoppen();
    QWidget::hideEvent(e);
}

void KuerzelFeld::tasteGesehen(const QKeyEvent& e) {
    // Tested before the modifiers, so Ctrl+Escape cancels too and cannot be recorded.
    if (e.key() == Qt::Key_Escape) {
        stoppen();
        return;
    }
    if (QtTasten::istModifikator(e.key())) return; // the combination is still being held down
    const std::uint32_t maske = QtTasten::modifikatoren(e.modifiers());
    const auto taste = QtTasten::taste(e, &tasten_.dienst());
    // Without a modifier, or a key that bindings cannot store: a beep, and
    // recording goes on.
    if (maske == 0 || !taste) {
        QApplication::beep();
        return;
    }
    // nimmtAuf_ is still set during this call, so a refresh triggered from inside it shows the
    // prompt; the one in stoppen then shows the new key.
    tasten_.setze(aktion_, SoundTasten::Kuerzel{*taste, maske, zeichenVon(*taste, e)});
    stoppen();
}
