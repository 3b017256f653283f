/*
 * Builds the form for a new device group and keeps its button, check boxes and hint in step with
 * the input. The ticked UIDs live in `gewaehlt_`, apart from the check boxes, which are thrown
 * away and rebuilt whenever the device list changes. Typing, ticking and rebuilding all end in
 * folgen, which decides whether the button is enabled and clears an old refusal. Pressing the
 * button goes through anlegen, which asks the controller and closes the sheet on success.
 */
#include "main/buehne/GruppeErstellen.h"

#include "main/buehne/BuehneRechnung.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/VozurOrude.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

GruppeErstellen::GruppeErstellen(VozurOrude& regie, std::function<void()> zu, QWidget* eltern)
    : QWidget(eltern), regie_(regie), zu_(std::move(zu)) {
    setFixedWidth(420);
    // Dark whatever the desktop uses.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(30, 30, 34));
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Base, QColor(44, 44, 50));
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgbF(1, 1, 1, 0.4f));
    pal.setColor(QPalette::Button, QColor(58, 58, 64));
    pal.setColor(QPalette::ButtonText, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    // The kit's look for Qt's own controls: a rounded field, clear check
    // boxes with the brand colour when set, capsule buttons.
    const QString feuer = SFarbe::feuer().name();
    // %1 takes the brand colour for the focus border and the checked box, %2 to %4 the three
    // gradient stops of the main button. The `#anlegen` rules match by object name, so they apply
    // to the button below only while it keeps the name "anlegen".
    setStyleSheet(
        QStringLiteral(
            "QLineEdit { background: rgba(255,255,255,0.08); color: white; border: 1px solid "
            "rgba(255,255,255,0.18); border-radius: 8px; padding: 6px 10px; font-size: 13px; }"
            "QLineEdit:focus { border: 1px solid %1; }"
            "QCheckBox { color: white; spacing: 8px; padding: 6px 8px; border-radius: 8px; "
            "background: rgba(255,255,255,0.05); }"
            "QCheckBox:hover { background: rgba(255,255,255,0.10); }"
            "QCheckBox::indicator { width: 16px; height: 16px; border-radius: 4px; "
            "border: 1.5px solid rgba(255,255,255,0.7); background: rgba(255,255,255,0.06); }"
            "QCheckBox::indicator:checked { border: 1.5px solid %1; background: %1; "
            "image: url(:/symbole/checkmark.svg); }"
            "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
            "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
            "QScrollBar::handle:vertical { background: rgba(255,255,255,0.25); border-radius: 4px; "
            "min-height: 24px; }"
            "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
            "QPushButton { color: white; background: rgba(255,255,255,0.10); border: none; "
            "border-radius: 14px; padding: 0 16px; min-height: 28px; font-weight: 600; }"
            "QPushButton:hover { background: rgba(255,255,255,0.16); }"
            "QPushButton#anlegen { color: black; font-weight: 800; background: qlineargradient(x1:0, "
            "y1:0, x2:1, y2:0, stop:0 %2, stop:0.5 %3, stop:1 %4); }"
            "QPushButton#anlegen:disabled { color: rgba(0,0,0,0.45); background: "
            "rgba(255,255,255,0.18); }")
            .arg(feuer, SFarbe::markeKurz().farben[0].name(), SFarbe::markeKurz().farben[1].name(),
                 SFarbe::markeKurz().farben[2].name()));

    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(20, 20, 20, 20);
    spalte->setSpacing(12);
    auto* titel = new SText(tq("Neue Gerätegruppe"), 17, QFont::Black);
    titel->setzeVerlauf(&SFarbe::marke());
    spalte->addWidget(titel);
    auto* text =
        new SText(tq("Ein Programm, das du auf diese Gruppe legst, spielt auf allen gewählten Geräten "
                     "gleichzeitig (z. B. Boxen und Kopfhörer)."),
                  12, QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.65f));
    text->setzeUmbruch(true);
    spalte->addWidget(text);
    name_ = new QLineEdit(this);
    name_->setPlaceholderText(tq("Name der Gruppe"));
    // folgen uses `anlegen_` and `hinweis_`, which are still null here. That holds because the
    // field's text is not changed before the constructor has created both.
    connect(name_, &QLineEdit::textChanged, this, [this] { folgen(); });
    spalte->addWidget(name_);

    auto* rolle = new QScrollArea(this);
    rolle->setFixedHeight(180);
    rolle->setWidgetResizable(true);
    rolle->setFrameShape(QFrame::NoFrame);
    rolle->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* innen = new QWidget;
    innen->setAutoFillBackground(false);
    liste_ = new QVBoxLayout(innen);
    liste_->setContentsMargins(0, 0, 0, 0);
    liste_->setSpacing(6);
    // Keeps the boxes together at the top left when there are too few to fill the fixed height;
    // without it the layout would spread them out.
    liste_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    rolle->setWidget(innen);
    spalte->addWidget(rolle);

    auto* hinweis =
        new SText(tq("Die Gruppe ließ sich nicht anlegen: Sie braucht einen Namen und mindestens zwei "
                     "angeschlossene Geräte."),
                  12, QFont::Medium, QColor(255, 204, 0));
    hinweis->setzeUmbruch(true);
    hinweis->setObjectName(QStringLiteral("hinweis"));
    hinweis->hide();
    hinweis_ = hinweis;
    spalte->addWidget(hinweis);

    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    abbrechen_ = new QPushButton(tq("Abbrechen"), this);
    connect(abbrechen_, &QPushButton::clicked, this, [this] {
        if (zu_) zu_();
    });
    knoepfe->addWidget(abbrechen_);
    anlegen_ = new QPushButton(tq("Gruppe anlegen"), this);
    anlegen_->setObjectName(QStringLiteral("anlegen"));
    anlegen_->setDefault(true);
    connect(anlegen_, &QPushButton::clicked, this, [this] { anlegen(); });
    knoepfe->addWidget(anlegen_);
    spalte->addLayout(knoepfe);

    // With `this` as context, Qt drops the connection when the sheet is destroyed. The first
    // baueListe has to come last, since it ends in folgen and so needs the name field, the hint
    // and the button.
    connect(&regie_.geraete(), &SoundGeraete::geraeteGeaendert, this, [this] { baueListe(); });
    baueListe();
}

// Reads the boxes on show instead of asking for the devices again, so the answer matches what the
// user sees.
std::vector<std::string> GruppeErstellen::angeboten() const {
    std::vector<std::string> r;
    for (const auto& [uid, h] : haken_)
        r.push_back(uid);
    return r;
}

// Replaces the check boxes with those for the current outputs. `gewaehlt_` is left alone, so a
// ticked device that disappears and later returns under the same UID comes back ticked.
void GruppeErstellen::baueListe() {
    // Out of the list at once: the old boxes would otherwise still be drawn
    // beside the new ones until their deletion comes round.
    for (auto& [uid, h] : haken_) {
        liste_->removeWidget(h);
        h->hide();
        h->deleteLater();
    }
    haken_.clear();
    for (const auto& g : BuehneRechnung::gruppenAngebot(regie_.geraete().ausgaenge())) {
        auto* h = new QCheckBox(qs(g.name));
        h->setIcon(QIcon(QPixmap::fromImage(sSymbolBild(qs(g.symbol()), 13, Qt::white))));
        h->setFont(sSchrift(13));
        // The tick is restored before `toggled` is connected, so that rebuilding does not run
        // setzeGewaehlt for every ticked device.
        h->setChecked(gewaehlt_.count(g.uid) > 0);
        // The handler needs its own copy of the UID, because `g` ends with this pass of the loop
        // and the box outlives it.
        const std::string uid = g.uid;
        connect(h, &QCheckBox::toggled, this, [this, uid](bool an) { setzeGewaehlt(uid, an); });
        liste_->addWidget(h);
        haken_.emplace_back(uid, h);
    }
    folgen();
}

// Serves both the box's own signal and direct callers. For a direct call that ticks an unticked
// device, setChecked emits `toggled` and enters this method again with the same values; the inner
// call finds the box already matching and goes no deeper. The comparison is what ends the
// recursion. A UID without a box is still recorded in the set.
void GruppeErstellen::setzeGewaehlt(const std::string& uid, bool an) {
    if (an)
        gewaehlt_.insert(uid);
    else
        gewaehlt_.erase(uid);
    for (auto& [u, h] : haken_)
        if (u == uid && h->isChecked() != an) h->setChecked(an);
    folgen();
}

// Any change to the input makes an earlier refusal out of date, so the hint goes away here and
// stays hidden until the next refused attempt.
void GruppeErstellen::folgen() {
    anlegen_->setEnabled(BuehneRechnung::gruppeAnlegbar(name_->text().toStdString(), gewaehlt_));
    hinweis_->hide();
}

void GruppeErstellen::anlegen() {
    // A disabled button sends no clicks, but anlegen is public and can be called directly, so the
    // same condition is tested here.
    if (!anlegen_->isEnabled()) return;
    // The members are worked out from the outputs present at this moment, not from those listed
    // when the boxes were ticked.
    const auto uids = BuehneRechnung::gruppenMitglieder(regie_.geraete().ausgaenge(), gewaehlt_);
    if (!regie_.gruppeAnlegen(name_->text().toStdString(), uids)) {
        hinweis_->show();
        return;
    }
    // The last step on purpose: the callback closes the sheet, and no member is used after it
    // returns. On refusal the method has already left, with name and ticks kept for another try.
    if (zu_) zu_();
}

// Paints the background directly from the palette set in the constructor, so the sheet is opaque
// over its whole area.
void GruppeErstellen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
}
