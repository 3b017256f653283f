/*
 * Puts the automatic DJ's show options behind one button that opens a popover. Input in the
 * popover writes straight to the model's settings, and the model's geaendert signal runs folgen(),
 * which sets the controls from the model without writing back. The button builds a new popover for
 * each opening; offen_ and popover_ describe the current one, and geschlossen() resets both,
 * whether the popover was hidden by itself or through the button.
 */
#include "main/djfenster/SDJShowKnopf.h"

#include "main/autodj/SDJDirigent.h"
#include "main/djfenster/SDJFensterSymbol.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The width is fixed and the height follows from it in umschalten(), because wrapped captions grow
// downwards.
constexpr double popoverBreite = 330;
constexpr int innenRand = 16;

QString weissRgba(double deckkraft) {
    // Converts an opacity from 0 to 1 into the 0 to 255 used in these style sheets: 0.6 becomes
    // 153, 0.15 becomes 38.
    return QStringLiteral("rgba(255,255,255,%1)").arg(int(std::lround(deckkraft * 255)));
}

QLabel* beschriftung(const QString& text, double punkte, QFont::Weight gewicht, double deckkraft) {
    auto* l = new QLabel(text);
    // Wrapping makes the label's height depend on its width, so the popover's height has to be
    // asked for with a given width.
    l->setWordWrap(true);
    l->setFont(sSchrift(punkte, gewicht));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(weissRgba(deckkraft)));
    return l;
}

QCheckBox* kaestchen(const QString& text, double punkte) {
    auto* k = new QCheckBox(text);
    k->setFont(sSchrift(punkte, QFont::DemiBold));
    return k;
}

QPushButton* schaltflaeche(const QString& symbol, const QString& text) {
    auto* k = new QPushButton(text);
    k->setFont(sSchrift(11, QFont::DemiBold));
    k->setIcon(QIcon(QPixmap::fromImage(SDJFensterSymbol::bild(symbol, 12, Qt::white))));
    k->setCursor(Qt::PointingHandCursor);
    return k;
}

QFrame* trenner() {
    auto* t = new QFrame;
    t->setFixedHeight(1);
    t->setStyleSheet(QStringLiteral("background: %1;").arg(weissRgba(0.15)));
    return t;
}

// Writes a Bool setting of the model when the box is clicked.
void binde(QCheckBox* k, std::function<void(bool)> schreiben) {
    // The signal toggled also comes from setChecked(), not only from a click. Code that sets a
    // bound box from the model has to block its signals, as folgen() does, or the value is written
    // back.
    QObject::connect(k, &QCheckBox::toggled, k,
                     [schreiben = std::move(schreiben)](bool an) { schreiben(an); });
}

} // namespace

SDJShowKnopf::Popover::Popover(SoundDJPlayer& m, QWidget* eltern) : SPopover(eltern), m_(m) {
    // A closed popover is deleted and not shown again; umschalten() makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(int(popoverBreite));
    // The sheet is inherited by the controls inside. The rules for segments match by object name,
    // so a button gets them only if it is named "segment".
    setStyleSheet(QStringLiteral(
        "QCheckBox { color: white; spacing: 6px; }"
        "QCheckBox:disabled, QLabel:disabled { color: rgba(255,255,255,90); }"
        "QLineEdit { color: white; background: rgba(255,255,255,20); border: 1px solid rgba(255,255,255,70);"
        "  border-radius: 5px; padding: 2px 6px; selection-background-color: rgba(255,149,0,160); }"
        "QLineEdit:disabled { color: rgba(255,255,255,90); border-color: rgba(255,255,255,30); }"
        "QPushButton { color: white; background: rgba(255,255,255,26); border: 1px solid "
        "rgba(255,255,255,60);"
        "  border-radius: 5px; padding: 3px 10px; }"
        "QPushButton:hover { background: rgba(255,255,255,40); }"
        "QPushButton:disabled { color: rgba(255,255,255,90); background: rgba(255,255,255,10);"
        "  border-color: rgba(255,255,255,25); }"
        "QPushButton#segment { border-radius: 0; padding: 3px 14px; }"
        "QPushButton#segment:checked { background: rgba(255,255,255,70); }"));

    auto* stapel = new QVBoxLayout(this);
    stapel->setContentsMargins(innenRand, innenRand, innenRand, innenRand);
    stapel->setSpacing(10);

    stapel->addWidget(beschriftung(tq("Show des KI-DJ"), 14, QFont::Black, 1));

    ansagen = kaestchen(tq("Ansage des nächsten Titels"), 12);
    // The model's settings are objects: assigning writes the value, calling them reads it, as
    // folgen() does.
    binde(ansagen, [this](bool an) { m_.ansagenAn = an; });
    stapel->addWidget(ansagen);
    stapel->addWidget(
        beschriftung(tq("Eine Stimme kündigt beim Übergang den nächsten Titel an – die Musik wird "
                        "dabei leiser. Erzeugt mit der Sprachausgabe deines Rechners, ohne "
                        "Internet, solange die KI-Stimme aus ist."),
                     10.5, QFont::Normal, 0.6));

    // The caption and the field share a widget of their own so that folgen() can enable or disable
    // them together.
    nameZeile = new QWidget;
    auto* zeile = new QHBoxLayout(nameZeile);
    zeile->setContentsMargins(0, 0, 0, 0);
    zeile->setSpacing(6);
    auto* nameText = beschriftung(tq("Name des DJs"), 11, QFont::DemiBold, 1);
    nameText->setWordWrap(false);
    zeile->addWidget(nameText);
    name = new QLineEdit;
    name->setFixedWidth(170);
    name->setFont(sSchrift(11));
    name->setPlaceholderText(tq("zum Beispiel") + QStringLiteral(" DJ Nachtfalke"));
    // Unlike textChanged, textEdited is not emitted by setText(), so folgen() can fill the field
    // without a write to the model. While the user types, each edit is stored at once.
    connect(name, &QLineEdit::textEdited, this, [this](const QString& t) { m_.djName = t.toStdString(); });
    zeile->addWidget(name);
    zeile->addStretch(1);
    stapel->addWidget(nameZeile);

    kiStimme = kaestchen(tq("KI-Stimme (klar und natürlich)"), 11.5);
    binde(kiStimme, [this](bool an) { m_.ansageKIStimme = an; });
    stapel->addWidget(kiStimme);

    auto* stimmen = new QHBoxLayout;
    stimmen->setSpacing(0);
    // A button group is exclusive by default: checking one voice unchecks the other.
    auto* gruppe = new QButtonGroup(this);
    maennlich = new QPushButton(tq("Männlich"));
    weiblich = new QPushButton(tq("Weiblich"));
    int wert = 0;
    for (QPushButton* s : {maennlich, weiblich}) {
        s->setObjectName(QStringLiteral("segment"));
        s->setCheckable(true);
        s->setFont(sSchrift(11, QFont::DemiBold));
        // The ids follow the loop's order, 0 for the first button and 1 for the second, and are
        // stored as ansageStimme. Changing the order would swap the meaning of the stored value,
        // and folgen() relies on 1 being the second.
        gruppe->addButton(s, wert++);
        stimmen->addWidget(s);
    }
    // Emitted for clicks only, not for setChecked(), so folgen() needs no blocker for these two.
    connect(gruppe, &QButtonGroup::idClicked, this, [this](int id) { m_.ansageStimme = id; });
    stapel->addLayout(stimmen);

    stapel->addWidget(
        beschriftung(tq("Die KI-Stimme kommt vom Kalvero-Server") + QStringLiteral(": ") +
                         tq("Dafür wird der kurze Ansagetext – Titelname, DJ-Name – gesendet und "
                            "nicht gespeichert (nur eine Prüfsumme für den Zwischenspeicher). Ohne "
                            "Verbindung oder ausgeschaltet spricht die Stimme deines Rechners."),
                     10, QFont::Normal, 0.55));

    probe = schaltflaeche(QStringLiteral("speaker.wave.2.fill"), tq("Ansage jetzt anhören"));
    connect(probe, &QPushButton::clicked, this, [this] { m_.ansageProbieren(); });
    stapel->addWidget(probe, 0, Qt::AlignLeft);

    stapel->addWidget(trenner());
    refrain = kaestchen(tq("Refrain-Vorschau"), 12);
    binde(refrain, [this](bool an) { m_.refrainAn = an; });
    stapel->addWidget(refrain);
    stapel->addWidget(
        beschriftung(tq("Kurz vor dem Übergang blendet sich ein Ausschnitt des nächsten Liedes "
                        "(sein lautester, dichtester Teil – meist der Refrain) über das laufende "
                        "Lied, damit man sofort hört, was kommt."),
                     10.5, QFont::Normal, 0.6));

    stapel->addWidget(trenner());
    gesamtEQ = kaestchen(tq("Gesamt-Equalizer auch auf den DJ-Player"), 11.5);
    gesamtEQ->setToolTip(
        tq("Aus (Standard): Der Klang des DJ-Players kommt nur von seiner eigenen Kugel in der "
           "Klangbühne. Ein: Auch der Gesamt-Equalizer wirkt – eine Telefon-Einstellung wie "
           "„Telko warm“ macht die Musik dann dünn."));
    binde(gesamtEQ, [this](bool an) { m_.gesamtEQAufMischpult = an; });
    stapel->addWidget(gesamtEQ);

    stimmentausch = schaltflaeche(QStringLiteral("person.2.wave.2.fill"), tq("Stimmentausch jetzt"));
    stimmentausch->setToolTip(
        tq("Zeigt es sofort: Der Gesang des laufenden Liedes verschwindet, der Gesang des "
           "nächsten Liedes singt etwa 8 Sekunden lang darüber. Braucht das KI-Modul und "
           "fertige Einzelspuren beider Lieder."));
    connect(stimmentausch, &QPushButton::clicked, this, [this] {
        // The pointer form of the cast gives null when the model's conductor is of another type;
        // the user then gets a message instead of the swap.
        if (auto* d = dynamic_cast<SDJDirigent*>(&m_.dirigent()))
            d->stimmentauschJetzt();
        else
            m_.meldung = T("Diese Funktion steht gerade nicht zur Verfügung.");
    });
    stapel->addWidget(stimmentausch, 0, Qt::AlignLeft);

    zwischenspiele = kaestchen(tq("Zwischenspiele im Lied"), 12);
    binde(zwischenspiele, [this](bool an) { m_.zwischenspieleAn = an; });
    stapel->addWidget(zwischenspiele);
    stapel->addWidget(
        beschriftung(tq("Auch mitten im Lied spielt der KI-DJ an den Reglern: Hall-Spritzer, "
                        "Echo-Ausklang, Bass-Pause, Filter-Fahrt, Beat-Roll, Scratch und Gate – "
                        "immer im Takt, am Ende einer Phrase."),
                     10.5, QFont::Normal, 0.6));
    stapel->addWidget(beschriftung(tq("Der Regler „Eifer“ bestimmt, wie oft die Show dabei ist."), 10.5,
                                   QFont::DemiBold, 0.75));

    // Connected for changes of every field, since the popover shows many of them. folgen() touches
    // controls created throughout the constructor, so it may run only after they all exist.
    connect(&m_, &SoundDJPlayer::geaendert, this, [this] { folgen(); });
    folgen();
}

void SDJShowKnopf::Popover::folgen() {
    const auto setze = [](QCheckBox* k, bool an) {
        // Boxes that already show the model's value are left alone, which is the usual case after
        // the user's own click.
        if (k->isChecked() == an) return;
        // Without the blocker, toggled would write the value into the model again from within its
        // own change signal. It ends with the lambda, so later clicks are reported as usual.
        const QSignalBlocker still(k);
        k->setChecked(an);
    };
    setze(ansagen, m_.ansagenAn());
    setze(kiStimme, m_.ansageKIStimme());
    setze(refrain, m_.refrainAn());
    setze(gesamtEQ, m_.gesamtEQAufMischpult());
    setze(zwischenspiele, m_.zwischenspieleAn());
    const QString n = QString::fromStdString(m_.djName());
    // setText() moves the cursor to the end. Comparing first keeps it in place when the change
    // came from typing in this very field.
    if (name->text() != n) name->setText(n);
    (m_.ansageStimme() == 1 ? weiblich : maennlich)->setChecked(true);

    // The announcement governs its sub-options. With it on and the AI voice off, the name, the AI
    // box and the trial button can be used while the two voice buttons are disabled; with it off,
    // all of these are disabled. The chorus preview, equalizer and interlude boxes do not depend
    // on it.
    const bool ansage = m_.ansagenAn();
    nameZeile->setEnabled(ansage);
    kiStimme->setEnabled(ansage);
    maennlich->setEnabled(ansage && m_.ansageKIStimme());
    weiblich->setEnabled(ansage && m_.ansageKIStimme());
    probe->setEnabled(ansage);
}

void SDJShowKnopf::Popover::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // Runs however the popover came to be hidden, so the button also learns of a closing it did
    // not start. The function is empty once the button's destructor has cleared it.
    if (zu_) zu_();
}

SDJShowKnopf::SDJShowKnopf(SoundDJPlayer& m, QWidget* eltern) : QWidget(eltern), m_(m) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    knopf_ = new SDJKnopf({}, [this] { umschalten(); });
    knopf_->setToolTip(
        tq("Kreative Einblendungen des KI-DJ: Ansage des nächsten Titels und Refrain-Vorschau des "
           "nächsten Liedes."));
    knopf_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    l->addWidget(knopf_);
    connect(&m_, &SoundDJPlayer::geaendert, this, [this](SoundDJPlayer::Feld f) {
        // The button's look depends on these two settings alone, so changes of other fields are
        // ignored.
        if (f == SoundDJPlayer::Feld::ansagenAn || f == SoundDJPlayer::Feld::refrainAn) folgen();
    });
    folgen();
}

SDJShowKnopf::~SDJShowKnopf() {
    if (popover_) {
        // The popover is a child of the button and would otherwise be deleted by the QWidget
        // destructor, after the button's own members are gone. Hiding it then must not call
        // geschlossen(), so the callback is cleared first and the popover deleted here.
        popover_->zu_ = nullptr;
        delete popover_.data();
    }
}

void SDJShowKnopf::folgen() {
    // The look is built completely each time, so nothing from an earlier state remains.
    SDJKnopf::Aussehen a;
    a.symbol = QStringLiteral("wand.and.stars");
    a.text = tq("Show");
    a.symbolPunkte = 12;
    a.textPunkte = 12;
    a.hoehe = 24;
    a.innen = 10;
    a.radius = 6;
    a.fuellung = SDJFarbe::mit(SDJFarbe::lila(), 0.35);
    a.rand = SDJFarbe::mit(SDJFarbe::lila(), 0.6);
    // Dimmed only when neither the announcement nor the chorus preview is on.
    a.schrift = (m_.ansagenAn() || m_.refrainAn()) ? QColor(Qt::white) : SDJFarbe::weiss(0.5);
    knopf_->setze(a);
}

void SDJShowKnopf::umschalten() {
    // offen_ decides between opening and closing. close() already reaches geschlossen() through
    // hideEvent(); the direct call after it resets the state even when popover_ is null.
    if (offen_) {
        if (popover_) popover_->close();
        geschlossen();
        return;
    }
    offen_ = true;
    auto* p = new Popover(m_, this);
    // Set before the popover is shown, so that its first hiding is reported.
    p->zu_ = [this] { geschlossen(); };
    popover_ = p;
    // Wrapped captions take all the lines they need.
    p->setFixedHeight(p->layout()->totalHeightForWidth(p->width()));
    // Below the button, its arrow at the button's lower edge.
    p->zeigeUnter(*knopf_);
}

// Can run twice for one closing, which does no harm as it only resets the two fields. The popover
// is merely forgotten here; its deletion comes from WA_DeleteOnClose.
void SDJShowKnopf::geschlossen() {
    offen_ = false;
    popover_ = nullptr;
}
