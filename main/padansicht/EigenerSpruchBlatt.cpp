/*
 * Builds and runs the sheet in which a user types a phrase, picks the voices, starts the
 * generation and deletes earlier phrases. The constructor makes the fixed widgets once; after
 * that, refresh methods keep them current. Typing runs textGeaendert(), which trims the text and
 * then calls zustand(). The store's two signals run zustand() for the button, progress and
 * message, and eintraege() for the list. User actions go the other way, through erzeugen() or a
 * row's callback into the store, and the view waits for the signals to show the result.
 */
#include "main/padansicht/EigenerSpruchBlatt.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"
#include "main/sampler/SEigeneSprueche.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

QColor weiss(double a) {
    return QColor::fromRgbF(1, 1, 1, float(a));
}

// Style sheet rule for white text at opacity a with two decimals, so 0.5 gives
// "rgba(255,255,255,0.50)". The plain %1 writes a decimal point whatever the locale, which the
// style sheet syntax needs.
QString farbText(double a) {
    return QStringLiteral("color: rgba(255,255,255,%1);").arg(a, 0, 'f', 2);
}

// One phrase in the list: text and voice count, and its delete button.
class SpruchZeile : public QWidget {
public:
    // Reads the entry only to fill the labels and keeps no reference to it, so the entry may
    // disappear while the row still exists. The callback moves into the delete button.
    SpruchZeile(const SEigeneSprueche::Eintrag& e, std::function<void()> loeschen, QWidget* eltern)
        : QWidget(eltern) {
        auto* reihe = new QHBoxLayout(this);
        reihe->setContentsMargins(8, 8, 8, 8);
        auto* texte = new QVBoxLayout;
        texte->setSpacing(1);
        auto* text = new QLabel(qs(e.text), this);
        text->setWordWrap(true);
        text->setFont(sSchrift(12, QFont::DemiBold));
        text->setStyleSheet(QStringLiteral("color: white;"));
        // Room for two lines of this font plus 2 pixels: a longer wrapped text is cut off there
        // instead of making the row taller.
        text->setMaximumHeight(QFontMetrics(text->font()).lineSpacing() * 2 + 2);
        texte->addWidget(text);
        // The number goes in after the translation lookup, so a translation can place %d where its
        // language needs it.
        auto* zahl = new QLabel(
            tq("%d Stimmen").replace(QStringLiteral("%d"), QString::number(e.dateien.size())), this);
        zahl->setFont(sSchrift(10));
        zahl->setStyleSheet(farbText(0.5));
        texte->addWidget(zahl);
        reihe->addLayout(texte, 1);
        SKapsel::Stil st;
        st.kapsel = false;
        st.text = weiss(0.5);
        st.punkte = 11;
        st.symbolPunkte = 11;
        auto* weg = new SKapsel({}, QStringLiteral("trash"), st, std::move(loeschen), this);
        weg->setObjectName(QStringLiteral("loeschen"));
        weg->setToolTip(tq("Löschen"));
        reihe->addWidget(weg, 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(sKontinuierlich(QRectF(rect()), 8), weiss(0.06));
    }
};

} // namespace

ErzeugenKnopf::ErzeugenKnopf(QString text, std::function<void()> tippen, QWidget* eltern)
    : QWidget(eltern), text_(std::move(text)), tippen_(std::move(tippen)) {
    // With a fixed policy the layout keeps the button at exactly sizeHint(), the size paintEvent()
    // lays its content out for.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// Width is 14 margin, 15 icon, 5 gap, the text and 14 margin: a text 160 wide gives 208. Rounding
// up keeps the last glyph from being clipped. Font and distances must match those in paintEvent().
QSize ErzeugenKnopf::sizeHint() const {
    const QFontMetricsF m(sSchrift(12.5, QFont::Bold));
    return {int(std::ceil(14 + 15 + 5 + m.horizontalAdvance(text_) + 14)), int(std::ceil(m.height() + 16))};
}

void ErzeugenKnopf::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before any drawing, so gradient, icon and text all fade together while the button is
    // disabled.
    p.setOpacity(deckkraft());
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(sKapsel(r), SFarbe::markeKurz().waagrecht(r));
    const QImage symbol = sSymbolBild(QStringLiteral("waveform.badge.plus"), 15, Qt::black);
    if (!symbol.isNull()) p.drawImage(QRectF(14, (height() - 15) / 2.0, 15, 15), symbol);
    p.setFont(sSchrift(12.5, QFont::Bold));
    p.setPen(Qt::black);
    // Starts at 34, right of the icon and gap. The rectangle reaches past the right edge, which
    // does not matter for left-aligned text.
    p.drawText(QRectF(14 + 15 + 5, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

// Acts on release and only if the pointer is still inside, so dragging off the button cancels the
// click. Qt sends no mouse events to a disabled widget, hence no check for that here.
void ErzeugenKnopf::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && tippen_) tippen_();
}

// Keeps a reference to the store, which must therefore outlive the sheet. Widgets belong to their
// Qt parents and need no deletion here.
EigenerSpruchBlatt::EigenerSpruchBlatt(SEigeneSprueche& e, std::function<void()> schliessen, QWidget* eltern)
    : QDialog(eltern), e_(e), schliessen_(std::move(schliessen)) {
    setWindowTitle(tq("Eigener Spruch"));
    setFixedWidth(470);
    setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(18, 18, 18, 18);
    spalte->setSpacing(12);

    auto* kopf = new QHBoxLayout;
    auto* titel = new SText(tq("Eigener Spruch"), 17, QFont::Black, Qt::white, this);
    titel->setzeVerlauf(&SFarbe::marke());
    kopf->addWidget(titel);
    kopf->addStretch(1);
    fertig_ = new QPushButton(tq("Fertig"), this);
    // As the default button it also answers Return from the text field, so Return closes the sheet
    // and does not start a generation.
    fertig_->setDefault(true);
    connect(fertig_, &QPushButton::clicked, this, &QDialog::accept);
    kopf->addWidget(fertig_);
    spalte->addLayout(kopf);

    auto* hilfe =
        new SText(tq("Tippe einen Text ein – zum Beispiel „Die besten Songs von Veltrano“. Kalvero lässt "
                     "ihn in allen gewählten Sprecher-Stimmen sprechen. Danach findest du ihn in der "
                     "Bibliothek unter „Eigene“ und ziehst ihn auf ein beliebiges Pad."),
                  11.5, QFont::Normal, weiss(0.65), this);
    hilfe->setzeUmbruch(true);
    spalte->addWidget(hilfe);

    text_ = new QLineEdit(this);
    text_->setPlaceholderText(tq("Dein Spruch …"));
    text_->setStyleSheet(
        QStringLiteral("QLineEdit { background: rgba(255,255,255,0.08); color: white; border: 1px "
                       "solid rgba(255,255,255,0.2); border-radius: 5px; padding: 3px 6px; }"));
    // The handler uses widgets created further down, so nothing may set the text before the
    // explicit call at the end of the constructor.
    connect(text_, &QLineEdit::textChanged, this, [this] { textGeaendert(); });
    spalte->addWidget(text_);

    auto* reihe = new QHBoxLayout;
    zaehler_ = new QLabel(this);
    zaehler_->setFont(sSchrift(10));
    zaehler_->setStyleSheet(farbText(0.45));
    reihe->addWidget(zaehler_);
    reihe->addStretch(1);
    auswahl_ = new QComboBox(this);
    auswahl_->setFixedWidth(190);
    // Each item shows the translated title with its number of voices but carries the raw value as
    // data. erzeugen() reads that data, so the choice does not depend on the language.
    for (auto a : SEigenerSpruch::alleAuswahlen)
        auswahl_->addItem(tq(std::string(SEigenerSpruch::titel(a))) + QStringLiteral(" (") +
                              QString::number(SEigenerSpruch::sprecher(a).size()) + QStringLiteral(")"),
                          QString::fromUtf8(SEigenerSpruch::rohwert(a).data()));
    reihe->addWidget(auswahl_);
    spalte->addLayout(reihe);

    auto* erzeugenReihe = new QHBoxLayout;
    erzeugenReihe->setSpacing(10);
    erzeugen_ = new ErzeugenKnopf(
        tq("In diesen Stimmen erzeugen"), [this] { erzeugen(); }, this);
    erzeugenReihe->addWidget(erzeugen_);
    balken_ = new QProgressBar(this);
    balken_->setFixedWidth(120);
    balken_->setTextVisible(false);
    balken_->setMaximumHeight(6);
    erzeugenReihe->addWidget(balken_);
    balkenText_ = new QLabel(this);
    balkenText_->setFont(sSchrift(11));
    balkenText_->setStyleSheet(farbText(0.7));
    erzeugenReihe->addWidget(balkenText_);
    erzeugenReihe->addStretch(1);
    spalte->addLayout(erzeugenReihe);

    frei_ = new SText({}, 11.5, QFont::DemiBold, weiss(0.75), this);
    frei_->setzeUmbruch(true);
    spalte->addWidget(frei_);
    meldung_ = new SText({}, 11.5, QFont::Normal, QColor::fromRgbF(1, 0.58f, 0), this);
    meldung_->setzeUmbruch(true);
    spalte->addWidget(meldung_);

    auto* linie = new QFrame(this);
    linie->setFrameShape(QFrame::HLine);
    linie->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.15);"));
    spalte->addWidget(linie);
    spalte->addWidget(new SText(tq("Deine Sprüche"), 12, QFont::Bold, weiss(0.7), this));

    auto* rolle = new QScrollArea(this);
    rolle->setFixedHeight(130);
    rolle->setWidgetResizable(true);
    rolle->setFrameShape(QFrame::NoFrame);
    rolle->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rolle->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rolle->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; } "
        "QScrollBar:vertical { background: rgba(255,255,255,0.05); width: 8px; margin: 0; border-radius: "
        "4px; } "
        "QScrollBar::handle:vertical { background: rgba(255,255,255,0.25); border-radius: 4px; min-height: "
        "20px; } "
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; } "
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    // Created without a parent because the scroll area takes ownership in setWidget(). The layout
    // is put on it first, so that the scroll area can size the content from it.
    liste_ = new QWidget;
    listenSpalte_ = new QVBoxLayout(liste_);
    listenSpalte_->setContentsMargins(0, 0, 0, 0);
    listenSpalte_->setSpacing(6);
    rolle->setWidget(liste_);
    spalte->addWidget(rolle);

    auto* notiz = new SText(
        tq("Hinweis: Dein Text wird an den Kalvero-Server gesendet und dort mit künstlichen "
           "Stimmen gesprochen") +
            QStringLiteral(" (") + tq("insgesamt höchstens 5 eigene Sprüche, höchstens 100 Zeichen") +
            QStringLiteral("). ") +
            tq("Keine Links; bitte keine Namen echter Personen als Zitat ausgeben und keine "
               "fremden Urheberrechte verletzen."),
        9.5, QFont::Normal, weiss(0.45), this);
    notiz->setzeUmbruch(true);
    spalte->addWidget(notiz);

    // With the sheet as context object, both connections end when it is destroyed, even if the
    // store is still generating and sending signals.
    connect(&e_, &SEigeneSprueche::zustandGeaendert, this, [this] { zustand(); });
    connect(&e_, &SEigeneSprueche::eintraegeGeaendert, this, [this] { eintraege(); });
    // First fill, since the store signals only changes. It has to come last: textGeaendert() runs
    // on into zustand(), which touches nearly all the widgets made above.
    textGeaendert();
    eintraege();
}

EigenerSpruchBlatt::~EigenerSpruchBlatt() = default;

void EigenerSpruchBlatt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgbF(0.11f, 0.11f, 0.13f));
}

// Both accept() and closing the window end up here, so this one override covers every way out. The
// callback runs last, once the dialog has finished closing.
void EigenerSpruchBlatt::done(int r) {
    QDialog::done(r);
    if (schliessen_) schliessen_();
}

// Counts the cleaned text, while the counter below the field counts what was typed; the two can
// differ. At least two characters must remain and no generation may be running.
bool EigenerSpruchBlatt::erzeugenMoeglich() const {
    return !e_.laeuft() &&
           SEigeneSprueche::zeichen(SEigeneSprueche::bereinigt(text_->text().toStdString())) >= 2;
}

// Public, so it can be called without the button's enabled state having been checked; hence the
// test here. The store gets the text as typed. A raw value that matches no choice falls back to
// all voices.
void EigenerSpruchBlatt::erzeugen() {
    if (!erzeugenMoeglich()) return;
    const auto a = SEigenerSpruch::auswahlAusRohwert(auswahl_->currentData().toString().toStdString());
    e_.erzeuge(text_->text().toStdString(),
               SEigenerSpruch::sprecher(a.value_or(SEigenerSpruch::Auswahl::alle)));
}

// Enforces the length limit on every change, pasted text included, before counter and button are
// refreshed.
void EigenerSpruchBlatt::textGeaendert() {
    const std::string t = text_->text().toStdString();
    if (SEigeneSprueche::zeichen(t) > SEigeneSprueche::maxZeichen) {
        // Setting the shortened text emits textChanged and re-enters this method, now within the
        // limit. That inner call updates counter and button, so the outer one has nothing left to
        // do.
        text_->setText(qs(SEigeneSprueche::ersteZeichen(t, SEigeneSprueche::maxZeichen)));
        return; // the change comes back here
    }
    zaehler_->setText(QString::number(SEigeneSprueche::zeichen(t)) + QStringLiteral(" / 100"));
    zustand();
}

// Derives every state-dependent widget afresh from the store and the text field. It keeps nothing
// between calls, so it may run at any time and in any order with the other refreshes.
void EigenerSpruchBlatt::zustand() {
    const bool moeglich = erzeugenMoeglich();
    erzeugen_->setEnabled(moeglich);
    erzeugen_->update();
    balken_->setVisible(e_.laeuft());
    balkenText_->setVisible(e_.laeuft());
    // The maximum stays at 1 or more because a QProgressBar with range 0 to 0 shows a busy
    // animation. It is set before the value, as QProgressBar ignores values outside its range. The
    // value is capped for the same reason: progress 7 of 5 shows as 5.
    balken_->setMaximum(std::max(e_.gesamt(), 1));
    balken_->setValue(std::min(e_.fortschritt(), std::max(e_.gesamt(), 1)));
    balkenText_->setText(QString::number(e_.fortschritt()) + QStringLiteral(" / ") +
                         QString::number(e_.gesamt()));
    frei_->setzeText(
        tq("Noch %d von 5 eigenen Sprüchen frei – jeder davon darf in allen Stimmen erzeugt werden.")
            .replace(QStringLiteral("%d"), QString::number(e_.frei())));
    // Hidden without a message, so the line takes no space in the layout.
    meldung_->setVisible(e_.meldung().has_value());
    meldung_->setzeText(qs(e_.meldung().value_or(std::string())));
}

// Rebuilds the whole list from the store instead of patching single rows. The loop also removes
// the old stretch, an item without a widget, so stretches do not pile up.
void EigenerSpruchBlatt::eintraege() {
    // Rows go later: a row's own delete button may be the caller.
    while (QLayoutItem* i = listenSpalte_->takeAt(0)) {
        if (QWidget* w = i->widget()) {
            // Deletion waits for the event loop, and until then the old row is still a child of
            // the list. Hiding it keeps it from showing over the new rows.
            w->hide();
            w->deleteLater();
        }
        delete i;
    }
    if (e_.eintraege().empty()) {
        listenSpalte_->addWidget(
            new SText(tq("Noch keine eigenen Sprüche."), 11.5, QFont::Normal, weiss(0.5)));
    } else {
        for (const auto& e : e_.eintraege()) {
            // The callback needs its own copy of the id: the loop's reference points into the
            // store's list, which may have changed by the time the button is pressed.
            const std::string id = e.id;
            listenSpalte_->addWidget(new SpruchZeile(
                e, [this, id] { e_.loesche(id); }, liste_));
        }
    }
    // Takes up the spare height, so a few rows stay together at the top.
    listenSpalte_->addStretch(1);
}
