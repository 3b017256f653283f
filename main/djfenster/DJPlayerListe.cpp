/*
 * Shows one side's playlist and passes what the user does with it on to the player model. The
 * model owns the tracks: a refresh reads the side's list, filters it by the search text and hands
 * each match to a row widget taken from a growing pool. A row keeps just its model position and
 * the track's path, and its clicks, keys, drags and menu turn these into model calls. Search text
 * and insertion mark live in the surrounding view, not here. Added files take a detour through the
 * model's music reading, whose callback places them, so positions are looked up again at that
 * point.
 */
#include "main/djfenster/DJPlayerListe.h"

#include "main/djfenster/DJPlayerAnsicht.h"
#include "main/djfenster/SDJFensterSymbol.h"

#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/DJPlayerKompakt.h"
#include "main/djwidgets/SDJCover.h"
#include "main/djwidgets/SDJDeckAblage.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"
#include "main/player/SPlayerTonart.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString qs8(const std::string& s) {
    return QString::fromStdString(s);
}

// Changes one role in a copy of the widget's own palette, so its other colours stay as they were.
void faerben(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

// Fixed-pitch digits, a fixed width and right alignment make the numbers line up from row to row.
// The size is rounded because a pixel size is a whole number.
QLabel* zahlenFeld(double punkte, int breite) {
    auto* l = new QLabel;
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(int(std::lround(punkte)));
    l->setFont(f);
    l->setFixedWidth(breite);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// One line of text, cut with an ellipsis when the row is too narrow: a long
// name never widens the list.
class NamenText : public QWidget {
public:
    NamenText() {
        // Expanding lets the name take spare width, and the small minimum lets the layout go below
        // the hint of 120 before other columns suffer.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setMinimumWidth(20);
    }
    void setzeText(const QString& t) {
        if (t == text_) return;
        text_ = t;
        // A repaint is enough: the size hint does not depend on the text, so the layout need not
        // run again.
        update();
    }
    QSize sizeHint() const override {
        // Uses the same font as paintEvent(); if the two differ, the line no longer fits its
        // height.
        return {120, int(std::ceil(QFontMetricsF(sSchrift(12, QFont::Normal)).height())) + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QFont f = sSchrift(12, QFont::Normal);
        p.setFont(f);
        p.setPen(Qt::white);
        // The text is cut at paint time from the current width, so a resize needs no bookkeeping
        // and the full name stays in text_.
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(f).elidedText(text_, Qt::ElideRight, width()));
    }

private:
    QString text_;
};

// Shown over the list area while the list has no entry; clicks and drags go
// through it to the list.
class LeerHinweis : public QWidget {
public:
    LeerHinweis(int seite) : seite_(seite) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* stapel = new QVBoxLayout(this);
        stapel->setContentsMargins(20, 20, 20, 20);
        stapel->setSpacing(8);
        stapel->addStretch(1);
        auto* symbol = new QLabel;
        // Runs from 0 to 30, the symbol's size, so the side colour is at its top and the
        // near-white at its bottom.
        QLinearGradient verlauf(0, 0, 0, 30);
        verlauf.setColorAt(0, SDJFarbe::deck(seite));
        verlauf.setColorAt(1, SDJFarbe::weiss(0.6));
        symbol->setPixmap(QPixmap::fromImage(SDJFensterSymbol::verlauf("arrow.down.doc.fill", 30, verlauf)));
        stapel->addWidget(symbol, 0, Qt::AlignHCenter);
        stapel->addWidget(
            new SText(tq("Musikdateien hierher ziehen"), 13, QFont::DemiBold, SDJFarbe::weiss(0.7)), 0,
            Qt::AlignHCenter);
        stapel->addWidget(new SText(tq("Auch ganze Ordner – der KI-DJ macht den Rest."), 10.5, QFont::Normal,
                                    SDJFarbe::weiss(0.45)),
                          0, Qt::AlignHCenter);
        stapel->addStretch(1);
        // Has to follow the addWidget() calls: the layout makes the labels children of this
        // widget, and before that the search would not find them.
        for (auto* w : findChildren<QWidget*>())
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Stroked inside its edge: the line's half width further in.
        const double linie = 1.5;
        // With a line of 1.5 the path runs 4.75 in from each side, which leaves exactly 4 free
        // outside the stroke.
        const QRectF r =
            QRectF(rect()).adjusted(4 + linie / 2, 4 + linie / 2, -4 - linie / 2, -4 - linie / 2);
        QPen stift(SDJFarbe::mit(SDJFarbe::deck(seite_), 0.35), linie, Qt::CustomDashLine, Qt::FlatCap);
        // Qt counts dashes in pen widths: 6 / 1.5 = 4 widths give a dash of 6 pixels, 5 / 1.5 a
        // gap of 5.
        stift.setDashPattern({6 / linie, 5 / linie});
        p.strokePath(sKontinuierlich(r, 10), stift);
    }

private:
    int seite_;
};

} // namespace

// ---- What a row shows ----

DJPlayerListe::Spalten DJPlayerListe::spalten(const SDJEintrag& e) {
    // Depends on the entry alone, so setze() can compare the result with the last one to see
    // whether a row has to change.
    Spalten s;
    switch (e.status) {
    case SDJEintrag::Status::wartet:
        s.symbol = QStringLiteral("hourglass");
        s.symbolFarbe = SDJFarbe::grau(0.56);
        break;
    case SDJEintrag::Status::analysiert:
        s.symbol = QStringLiteral("checkmark.circle.fill");
        s.symbolFarbe = SDJFarbe::gruen();
        break;
    case SDJEintrag::Status::fehler:
        s.symbol =
            e.geschuetzt ? QStringLiteral("lock.fill") : QStringLiteral("exclamationmark.triangle.fill");
        s.symbolFarbe = e.geschuetzt ? SDJFarbe::orange() : SDJFarbe::rot();
        break;
    }
    // A short file counts only once it is analysed: a waiting entry keeps its hourglass and a
    // failed one its error symbol.
    const bool kurz = e.unvollstaendig && e.status == SDJEintrag::Status::analysiert;
    if (kurz) {
        // Playable, so not the error's red: the warning's colour, length included.
        s.symbol = QStringLiteral("exclamationmark.triangle.fill");
        s.symbolFarbe = SDJFarbe::orange();
    }
    // Copy protection decides the tooltip whatever the status, then comes the read error, then the
    // short file. Other entries get an empty tooltip.
    if (e.geschuetzt)
        s.hilfe = tq("Kopiergeschützt (m4p): spielt über die Musik-App – Doppelklick lädt ihn auf einen "
                     "Plattenteller.");
    else if (e.status == SDJEintrag::Status::fehler)
        s.hilfe = tq("Diese Datei lässt sich nicht lesen.");
    else if (kurz)
        s.hilfe = tq("Unvollständig: Die Datei endet früher als angegeben – vermutlich abgeschnitten.");
    // A negative key means none is known, and the column stays empty.
    if (e.tonart >= 0) s.tonart = qs8(SPlayerTonart::camelot(e.tonart));
    // Before the analysis the column is empty; after it a dash stands for a tempo that was not
    // found. 127.6 shows as 128.
    if (e.status == SDJEintrag::Status::analysiert)
        s.tempo = e.bpm > 0 ? QString::asprintf("%.0f", e.bpm) : QStringLiteral("–");
    s.tempoFarbe = e.sicher ? SDJFarbe::gruen() : SDJFarbe::gelb();
    if (e.dauer > 0) s.dauer = DJPlayerAnsicht::zeit(e.dauer);
    s.dauerFarbe = kurz ? SDJFarbe::orange() : SDJFarbe::weiss(0.6);
    return s;
}

// ---- Row ----

DJPlayerListe::Zeile::Zeile(DJPlayerListe& l) : l_(l) {
    // A row takes drops itself, so that it can tell which position they were aimed at.
    setAcceptDrops(true);
    // A starting value: tabStelleSetzen() gives one row of the list the Tab stop as well.
    setFocusPolicy(Qt::ClickFocus);
    auto* r = new QHBoxLayout(this);
    // The cover's shadow margin keeps the rows apart.
    r->setContentsMargins(6, 0, 6, 0);
    r->setSpacing(8);
    symbol_ = new QLabel;
    symbol_->setFixedWidth(14);
    symbol_->setAlignment(Qt::AlignCenter);
    r->addWidget(symbol_);
    // zeilenHoehe() measures a cover of the same size 24 to learn the row height, so the two
    // numbers must change together.
    cover_ = new SDJCover(std::nullopt, 24, SDJFarbe::deck(l.seite_));
    r->addWidget(cover_);
    ziehen_ = new QLabel;
    ziehen_->setPixmap(QPixmap::fromImage(SDJFensterSymbol::bild("opticaldisc", 11, SDJFarbe::weiss(0.35))));
    ziehen_->setToolTip(tq("Auf einen Plattenteller ziehen: liegt dort sofort bereit"));
    r->addWidget(ziehen_);
    nameFeld_ = new NamenText;
    // The one item with a stretch factor: the name absorbs the width that the other columns leave.
    r->addWidget(nameFeld_, 1);
    tonart_ = new SText({}, 10.5, QFont::DemiBold, SDJFarbe::weiss(0.55));
    tonart_->setFixedWidth(26);
    tonart_->setzeAusrichtung(Qt::AlignRight | Qt::AlignVCenter);
    r->addWidget(tonart_);
    tempo_ = zahlenFeld(11, 34);
    // Starts from the label's own font, which keeps the fixed pitch and the pixel size.
    QFont fett = tempo_->font();
    fett.setWeight(QFont::DemiBold);
    tempo_->setFont(fett);
    r->addWidget(tempo_);
    dauer_ = zahlenFeld(11, 40);
    faerben(dauer_, SDJFarbe::weiss(0.6));
    r->addWidget(dauer_);
}

void DJPlayerListe::Zeile::setze(int position, const SDJEintrag& e) {
    // Called on every publication of the model: only what changed is redrawn.
    if (position != position_) {
        // The position is not drawn as such, but markiert() depends on it, so the insertion mark
        // may have to appear or go.
        position_ = position;
        update();
    }
    // Set on each call, as a pooled row may stand for another track now even at the same position.
    url_ = e.url;
    const QString name = qs8(l_.m_.name(e.url, e.name()));
    if (name != name_) {
        name_ = name;
        // The cast holds because the constructor puts nothing but a NamenText into nameFeld_.
        static_cast<NamenText*>(nameFeld_)->setzeText(name);
    }
    const Spalten s = spalten(e);
    // Compared as a whole: one changed field renders the symbol anew and sets all these columns.
    if (s != inhalt_) {
        inhalt_ = s;
        symbol_->setPixmap(QPixmap::fromImage(SDJFensterSymbol::bild(s.symbol, 11, s.symbolFarbe)));
        symbol_->setToolTip(s.hilfe);
        tonart_->setzeText(s.tonart);
        tempo_->setText(s.tempo);
        faerben(tempo_, s.tempoFarbe);
        dauer_->setText(s.dauer);
        faerben(dauer_, s.dauerFarbe);
    }
    const auto bild = l_.m_.cover(e.url);
    // The cache key identifies the picture's content without comparing pixels. 0 stands for no
    // cover, so a cover that disappears also counts as a change.
    const qint64 schluessel = bild ? bild->cacheKey() : 0;
    if (schluessel != coverSchluessel_) {
        coverSchluessel_ = schluessel;
        cover_->setze(bild, SDJFarbe::deck(l_.seite_));
    }
}

QWidget* DJPlayerListe::Zeile::symbolFeld() const {
    return symbol_;
}

QWidget* DJPlayerListe::Zeile::ziehHinweis() const {
    return ziehen_;
}

bool DJPlayerListe::Zeile::markiert() const {
    // The view holds one mark as a key of side and position, so a row finds out by comparing its
    // own key.
    const auto& marke = l_.a_.einfuegeMarke();
    return marke && *marke == l_.schluessel(position_);
}

void DJPlayerListe::Zeile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (markiert()) {
        // The insertion mark on the top edge, glowing in the side colour.
        const QColor farbe = SDJFarbe::deck(l_.seite_);
        // Four strips of heights 6, 5, 4 and 3 lie over each other: the top 3 pixels get four
        // layers, the sixth just one, which makes the glow fade downwards. The solid line then
        // covers the top 2.
        for (int i = 4; i >= 1; --i)
            p.fillRect(QRectF(0, 0, width(), 2 + i), SDJFarbe::mit(farbe, 0.08));
        p.fillRect(QRectF(0, 0, width(), 2), farbe);
    }
    if (sFokusSichtbar(*this)) sFokusRing(p, sKontinuierlich(QRectF(rect()).adjusted(1, 1, -1, -1), 6));
}

void DJPlayerListe::Zeile::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || position_ < 0) return;
    // The first side is the deck to load, the second the list the track comes from; a double click
    // uses the row's own side for both.
    l_.m_.laden(l_.seite_, url_, l_.seite_, position_, [] {});
}

void DJPlayerListe::Zeile::mousePressEvent(QMouseEvent* e) {
    // The point from which mouseMoveEvent() measures whether a press has become a drag.
    druck_ = e->position().toPoint();
}

void DJPlayerListe::Zeile::mouseMoveEvent(QMouseEvent* e) {
    // The distance is the sum of both directions, so 6 across and 4 down count as 10. Below the
    // platform's threshold the press stays a click.
    if (!(e->buttons() & Qt::LeftButton) ||
        (e->position().toPoint() - druck_).manhattanLength() < QApplication::startDragDistance())
        return;
    // Owned by the list, which outlives every row shown during the drag.
    auto* zug = new QDrag(&l_);
    zug->setMimeData(ziehDaten(url_));
    zug->setPixmap(QPixmap::fromImage(SDJFensterSymbol::bild("opticaldisc", 22, SDJFarbe::deck(l_.seite_))));
    // Blocks in its own event loop until the drop, and the row may be refilled meanwhile; the path
    // was therefore put into the drag data beforehand. The resulting action is not used, so a move
    // takes nothing out of the list here.
    zug->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    zug->deleteLater();
}

void DJPlayerListe::Zeile::contextMenuEvent(QContextMenuEvent* e) {
    if (position_ < 0) return;
    QMenu menue;
    l_.baueZeilenMenue(position_, menue);
    menue.exec(e->globalPos());
}

void DJPlayerListe::Zeile::dragEnterEvent(QDragEnterEvent* e) {
    if (!e->mimeData()->hasUrls()) return;
    e->acceptProposedAction();
    l_.a_.setzeEinfuegeMarke(l_.schluessel(position_));
}

void DJPlayerListe::Zeile::dragLeaveEvent(QDragLeaveEvent*) {
    // A drag that already entered the next row keeps that row's mark.
    if (markiert()) l_.a_.setzeEinfuegeMarke(std::nullopt);
}

void DJPlayerListe::Zeile::dropEvent(QDropEvent* e) {
    e->acceptProposedAction();
    // The row's position becomes the place to insert before. A drop beside the rows reaches the
    // list's own dropEvent(), which names no place.
    l_.dateienAufnehmen(SDJDeckAblage::pfade(e->mimeData()), position_);
}

void DJPlayerListe::Zeile::keyPressEvent(QKeyEvent* e) {
    // The list's delete action: the row that took the focus with a click.
    if ((e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) && e->modifiers() == Qt::NoModifier) {
        const auto& gezeigt = l_.gezeigt_;
        // zeilenLoeschen() expects indices of shown rows, not model positions, so the row first
        // looks up where its position stands in gezeigt_.
        if (auto it = std::find(gezeigt.begin(), gezeigt.end(), position_); it != gezeigt.end())
            l_.zeilenLoeschen({int(it - gezeigt.begin())});
        return;
    }
    // Along the rows shown, as in a Qt list.
    const int n = int(l_.gezeigt_.size());
    // Shown rows fill the pool from the front, so a row's pool index is also its index in
    // gezeigt_. With positions 2, 5 and 9 shown, the row for 5 has index 1.
    const int hier = int(std::find(l_.vorrat_.begin(), l_.vorrat_.end(), this) - l_.vorrat_.begin());
    int ziel = -1;
    // The keypad modifier is let through because macOS sets it for the arrow keys too.
    if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
        // Up on the first row and Down on the last give the row itself, so the key is used up here
        // and does not scroll the area.
        if (e->key() == Qt::Key_Up) ziel = std::max(hier - 1, 0);
        if (e->key() == Qt::Key_Down) ziel = std::min(hier + 1, n - 1);
        if (e->key() == Qt::Key_Home) ziel = 0;
        if (e->key() == Qt::Key_End) ziel = n - 1;
    }
    // Other keys leave the target at -1 and go to the base class.
    if (ziel < 0 || ziel >= n) return QWidget::keyPressEvent(e);
    Zeile* z = l_.vorrat_[std::size_t(ziel)];
    // Runs the target's focusInEvent(), which moves the Tab stop along.
    z->setFocus(Qt::OtherFocusReason);
    l_.rolle_->ensureWidgetVisible(z);
}

void DJPlayerListe::Zeile::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    const auto it = std::find(l_.vorrat_.begin(), l_.vorrat_.end(), this);
    // The row with the focus becomes the list's Tab stop, so Tab later returns to the place the
    // user left.
    l_.tabZeile_ = int(it - l_.vorrat_.begin());
    l_.tabStelleSetzen();
    update();
}

void DJPlayerListe::Zeile::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

// ---- List ----

DJPlayerListe::DJPlayerListe(DJPlayerAnsicht& a, int seite, QWidget* eltern)
    : QWidget(eltern), a_(a), m_(a.modell()), seite_(seite == 1 ? 1 : 0) {
    // The initialiser list turned any side other than 1 into 0, so seite_ can serve as an index
    // from here on.
    setAcceptDrops(true);
    auto* stapel = new QVBoxLayout(this);
    stapel->setContentsMargins(10, 10, 10, 10);
    stapel->setSpacing(4);

    auto* kopf = new QHBoxLayout;
    kopf->addWidget(new SText(tq("Playliste") + QStringLiteral(" ") + QLatin1Char(seite_ == 0 ? 'A' : 'B'),
                              12, QFont::Black, SDJFarbe::weiss(0.8)));
    anzahl_ = new SText({}, 10.5, QFont::Normal, SDJFarbe::weiss(0.5));
    kopf->addWidget(anzahl_);
    kopf->addStretch(1);

    suche_ = new QLineEdit;
    suche_->setPlaceholderText(tq("Suchen …"));
    suche_->setFixedWidth(120);
    suche_->setAttribute(Qt::WA_MacSmallSize);
    QFont klein = suche_->font();
    klein.setPixelSize(11);
    suche_->setFont(klein);
    suche_->setStyleSheet(QStringLiteral(
        "QLineEdit { color: white; background: rgba(255,255,255,20); border: 1px solid rgba(255,255,255,70);"
        "  border-radius: 5px; padding: 1px 5px; selection-background-color: rgba(255,149,0,160); }"));
    // Set before the connection is made, so restoring the stored text does not report back to the
    // view as a new search.
    suche_->setText(a_.suche(seite_));
    connect(suche_, &QLineEdit::textChanged, this, [this](const QString& t) { a_.setzeSuche(seite_, t); });
    kopf->addWidget(suche_);

    SDJKnopf::Aussehen plus;
    plus.text = tq("Titel hinzufügen …");
    plus.textPunkte = 11;
    plus.gewicht = QFont::DemiBold;
    plus.hoehe = 20;
    plus.innen = 2;
    plus.fuellung = Qt::transparent;
    plus.schrift = SDJFarbe::weiss(0.85);
    hinzufuegen_ = new SDJKnopf(plus, [this] { dateiWaehlen(); });
    // Held at its natural width, so that spare room in the header goes to the stretch and not into
    // the button.
    hinzufuegen_->setFixedWidth(hinzufuegen_->sizeHint().width());
    kopf->addWidget(hinzufuegen_);

    // The symbol set of the window is made known before a button asks for it.
    SDJFensterSymbol::bild(QStringLiteral("arrow.up.arrow.down"), 1, Qt::white);
    SDJKnopf::Aussehen sort;
    sort.symbol = QStringLiteral("arrow.up.arrow.down");
    sort.text = tq("Sortieren");
    sort.symbolPunkte = 11;
    sort.textPunkte = 11;
    sort.gewicht = QFont::Normal;
    sort.hoehe = 20;
    sort.innen = 2;
    sort.fuellung = Qt::transparent;
    sort.schrift = SDJFarbe::weiss(0.7);
    sortieren_ = new SDJKnopf(sort, [this] { sortierMenueZeigen(); });
    sortieren_->setFixedWidth(sortieren_->sizeHint().width());
    sortieren_->setToolTip(
        tq("Ordnet die Playliste vom langsamsten zum schnellsten Titel – ein sanfter Anstieg wie "
           "bei einem echten Set.") +
        QLatin1Char('\n') +
        tq("Ordnet die Playliste so, dass ähnliches Tempo und passende Tonarten nebeneinander "
           "stehen – die weichsten Übergänge."));
    kopf->addWidget(sortieren_);

    SDJKnopf::Aussehen weg;
    weg.text = tq("Leeren");
    weg.textPunkte = 11;
    weg.gewicht = QFont::Normal;
    weg.hoehe = 20;
    weg.innen = 2;
    weg.fuellung = Qt::transparent;
    weg.schrift = SDJFarbe::weiss(0.5);
    leeren_ = new SDJKnopf(weg, [this] { m_.leeren(seite_); });
    leeren_->setFixedWidth(leeren_->sizeHint().width());
    kopf->addWidget(leeren_);
    stapel->addLayout(kopf);

    rolle_ = new QScrollArea;
    // Not a stop of the Tab chain: the rows take the focus with a click.
    rolle_->setFocusPolicy(Qt::NoFocus);
    rolle_->setFrameShape(QFrame::NoFrame);
    // The rows follow the visible width. Together with the missing horizontal bar this makes long
    // names end in an ellipsis instead of scrolling sideways.
    rolle_->setWidgetResizable(true);
    rolle_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Five rows: a list that can be worked with also in a 1280 × 800
    // window, where the decks close up for it.
    rolle_->setMinimumHeight(5 * zeilenHoehe());
    auto* feld = new QWidget;
    zeilen_ = new QVBoxLayout(feld);
    zeilen_->setContentsMargins(0, 0, 0, 0);
    zeilen_->setSpacing(0);
    // Stays the last item: rows are inserted before it and so gather at the top without being
    // stretched.
    zeilen_->addStretch(1);
    rolle_->setWidget(feld);
    // The list lies on the panel's own fill; setWidget() turned filling on.
    rolle_->setAutoFillBackground(false);
    rolle_->viewport()->setAutoFillBackground(false);
    feld->setAutoFillBackground(false);
    // The hint is not in the layout, so it has to learn from the scroll area's events when to move
    // with it.
    rolle_->installEventFilter(this);
    stapel->addWidget(rolle_, 1);

    hinweis_ = new LeerHinweis(seite_);
    hinweis_->setParent(this);
    // Comes last because it uses the labels, buttons, scroll area and hint created above.
    auffrischen();
}

DJPlayerListe::~DJPlayerListe() = default;

int DJPlayerListe::zeilenHoehe() {
    // A row is as high as its cover with the cover's shadow margin.
    static const int hoehe = SDJCover(std::nullopt, 24, Qt::white).sizeHint().height();
    return hoehe;
}

QString DJPlayerListe::schluessel(int position) const {
    // Side and model position, such as "1-4" for the fifth track of list B. It is not the index of
    // the shown row, which differs during a search.
    return QString::number(seite_) + QLatin1Char('-') + QString::number(position);
}

bool DJPlayerListe::suchtFokus() const {
    return suche_->hasFocus();
}

QString DJPlayerListe::anzahlBeschriftung(int n) {
    // English counts one track, and n tracks.
    if (n == 1) return tq("1 Titel");
    // The number goes in after the translation, so each language can place it where it needs to.
    // Zero takes this form as well.
    return tq("%@ Titel").replace(QStringLiteral("%@"), QString::number(n));
}

DJPlayerListe::Zeile* DJPlayerListe::zeile(int i) const {
    // Pool widgets beyond the shown rows are hidden leftovers and must not be handed out.
    if (i < 0 || i >= int(gezeigt_.size())) return nullptr;
    return vorrat_[std::size_t(i)];
}

void DJPlayerListe::auffrischen() {
    const auto& liste = m_.listen()[std::size_t(seite_)];
    const int n = int(liste.size());
    anzahl_->setzeText(anzahlBeschriftung(n));
    // The header grows with the list: clearing from one track, sorting from two, searching from
    // four.
    suche_->setVisible(n > 3);
    sortieren_->setVisible(n >= 2);
    leeren_->setVisible(n >= 1);
    // Setting the text moves the cursor to the end and drops the selection, so it must not happen
    // on refreshes while the user is typing.
    if (suche_->text() != a_.suche(seite_)) suche_->setText(a_.suche(seite_));

    // The search applies whenever there is a text, even with the field hidden;
    // used as typed, without trimming.
    const QString& filter = a_.suche(seite_);
    // Maps shown rows to model positions. With the names Alpha, Beta and Albatros, the search "al"
    // gives {0, 2}, so the second row stands for position 2. The name tested is the one setze()
    // displays.
    gezeigt_.clear();
    for (int i = 0; i < n; ++i)
        if (filter.isEmpty() || qs8(m_.name(liste[std::size_t(i)].url, liste[std::size_t(i)].name()))
                                    .contains(filter, Qt::CaseInsensitive))
            gezeigt_.push_back(i);

    // The pool grows but never shrinks here. Surplus rows are hidden, not deleted, so a row whose
    // drag or menu is still open survives a refresh.
    while (vorrat_.size() < gezeigt_.size()) {
        auto* z = new Zeile(*this);
        zeilen_->insertWidget(int(vorrat_.size()), z);
        vorrat_.push_back(z);
    }
    for (std::size_t k = 0; k < vorrat_.size(); ++k) {
        if (k < gezeigt_.size()) {
            vorrat_[k]->setze(gezeigt_[k], liste[std::size_t(gezeigt_[k])]);
            vorrat_[k]->show();
        } else {
            vorrat_[k]->hide();
        }
    }
    // Depends on the list itself, not on the search: a search without a match leaves the area
    // blank, without the invitation to drop files.
    hinweis_->setVisible(n == 0);
    hinweisLegen();
    tabStelleSetzen();
}

void DJPlayerListe::tabStelleSetzen() {
    // A shortened list pulls the stop back: 7 with three rows left becomes 2. The inner maximum
    // keeps the upper bound at 0 for an empty list, since std::clamp needs bounds in order.
    tabZeile_ = std::clamp(tabZeile_, 0, std::max(int(gezeigt_.size()) - 1, 0));
    // One row accepts Tab and the others just clicks, so Tab passes the list in a single step and
    // the arrow keys move within it.
    for (std::size_t k = 0; k < vorrat_.size(); ++k)
        vorrat_[k]->setFocusPolicy(int(k) == tabZeile_ ? Qt::StrongFocus : Qt::ClickFocus);
}

void DJPlayerListe::hinweisLegen() {
    // Both widgets have the list as parent, so the geometry can be taken over unchanged.
    hinweis_->setGeometry(rolle_->geometry());
    hinweis_->raise();
}

bool DJPlayerListe::eventFilter(QObject* o, QEvent* e) {
    if (o == rolle_ && (e->type() == QEvent::Resize || e->type() == QEvent::Move)) hinweisLegen();
    // The events are just observed; the scroll area still receives them.
    return QWidget::eventFilter(o, e);
}

void DJPlayerListe::dateiWaehlen() {
    const auto gewaehlt = waehler ? waehler() : DJPlayerKompakt::dateienWaehlen(window());
    // An empty optional means no choice was made, and the list stays as it is.
    if (!gewaehlt) return;
    // Unlike a drop, the choice adds a file again that the list already holds.
    SoundDJPlayer* m = &m_;
    const int seite = seite_;
    m_.musikLesenDann(*gewaehlt,
                      [m, seite](std::vector<Pfad> musik) { m->hinzufuegen(musik, seite, std::nullopt); });
}

bool DJPlayerListe::dateienAufnehmen(const std::vector<Pfad>& urls, std::optional<int> vor) {
    // Cleared first, so the mark disappears with the drop and does not wait for the reading.
    a_.setzeEinfuegeMarke(std::nullopt);
    // The row dropped on, by its track: positions may change before the
    // folders are read.
    std::optional<Pfad> anker;
    const auto& liste = m_.listen()[std::size_t(seite_)];
    // Without a valid row there is no anchor, and each file is later handed over without a place.
    if (vor && *vor >= 0 && *vor < int(liste.size())) anker = liste[std::size_t(*vor)].url;
    SoundDJPlayer* m = &m_;
    const int seite = seite_;
    m_.musikLesenDann(urls, [m, seite, anker](std::vector<Pfad> musik) {
        // Positions shift with every move, so each place is found anew: the
        // first file goes before the row it was dropped on, each next one
        // right after the one before it.
        const auto stelle = [m, seite](const Pfad& url) -> std::optional<int> {
            // Finds the first entry with this path; a track that has left the list in the meantime
            // gives no place.
            const auto& l = m->listen()[std::size_t(seite)];
            for (std::size_t i = 0; i < l.size(); ++i)
                if (l[i].url == url) return int(i);
            return std::nullopt;
        };
        // Dropping P and Q on Y in X, Y, Z: P gets place 1, the position of Y, then Q gets 2, one
        // after P, which leads to X, P, Q, Y, Z. If Y is gone by then, P gets no place, but Q
        // still follows P.
        for (std::size_t i = 0; i < musik.size(); ++i) {
            std::optional<int> ziel;
            if (anker) {
                if (i == 0)
                    ziel = stelle(*anker);
                else if (const auto davor = stelle(musik[i - 1]))
                    ziel = *davor + 1;
            }
            m->titelLegen(musik[i], seite, ziel);
        }
    });
    return true;
}

void DJPlayerListe::zeilenLoeschen(const std::vector<int>& zeilen) {
    // Highest position first, so no removal shifts one still to come.
    std::vector<int> positionen;
    // Translates shown rows into model positions and skips indices out of range. All are collected
    // before the first removal, because a refresh would rebuild gezeigt_.
    for (int z : zeilen)
        if (z >= 0 && z < int(gezeigt_.size())) positionen.push_back(gezeigt_[std::size_t(z)]);
    std::sort(positionen.begin(), positionen.end(), std::greater<>());
    // Removes repeated positions, which would otherwise delete a neighbour too. It relies on the
    // sorting, as it compares just adjacent values.
    positionen.erase(std::unique(positionen.begin(), positionen.end()), positionen.end());
    for (int p : positionen)
        m_.entfernen(seite_, p);
}

void DJPlayerListe::baueSortierMenue(QMenu& menue) {
    const std::size_t n = m_.listen()[std::size_t(seite_)].size();
    menue.addAction(tq("Nach Tempo sortieren"), this, [this] { m_.sortiereNachTempo(seite_); });
    // Offered from three tracks on: with two there is a single pairing, whatever their order.
    if (n >= 3) menue.addAction(tq("Harmonisch sortieren"), this, [this] { m_.sortiereHarmonisch(seite_); });
}

void DJPlayerListe::sortierMenueZeigen() {
    QMenu menue;
    baueSortierMenue(menue);
    // Opens at the button's lower left corner and returns once the menu has closed.
    menue.exec(sortieren_->mapToGlobal(QPoint(0, sortieren_->height())));
}

void DJPlayerListe::baueZeilenMenue(int position, QMenu& menue) {
    const auto& liste = m_.listen()[std::size_t(seite_)];
    // A position outside the list leaves the menu without entries.
    if (position < 0 || position >= int(liste.size())) return;
    // A copy, as the actions run later, when the reference into the model's list may no longer
    // hold.
    const Pfad url = liste[std::size_t(position)].url;
    const int s = seite_;
    SoundDJPlayer* m = &m_;
    menue.addAction(tq("Jetzt reinmischen"), this, [m, url] { m->sofortReinmischen(url); });
    menue.addAction(tq("Als Nächstes spielen"), this, [m, url] { m->alsNaechstes(url); });
    menue.addAction(tq("Vormerken (danach)"), this, [m, url] { m->vormerken(url, false); });
    menue.addSeparator();
    // The first argument is the target deck, while s and position name where the track comes from,
    // so a track of list B can go to deck A.
    menue.addAction(tq("Auf Deck A laden"), this,
                    [m, url, s, position] { m->laden(0, url, s, position, [] {}); });
    menue.addAction(tq("Auf Deck B laden"), this,
                    [m, url, s, position] { m->laden(1, url, s, position, [] {}); });
    menue.addAction(tq(s == 0 ? "In Playliste B verschieben" : "In Playliste A verschieben"), this,
                    [m, s, position] { m->inAndereListe(s, position); });
    menue.addSeparator();
    menue.addAction(tq("Aus der Liste entfernen"), this, [m, s, position] { m->entfernen(s, position); });
}

QMimeData* DJPlayerListe::ziehDaten(const Pfad& url) {
    auto* daten = new QMimeData;
    // A plain file URL, the form in which file managers offer files too, so a dragged row takes
    // the same path through the drop handlers as a file from outside.
    daten->setUrls({QUrl::fromLocalFile(QString::fromStdString(url.string()))});
    return daten;
}

void DJPlayerListe::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(sKontinuierlich(QRectF(rect()), 12), SDJFarbe::weiss(0.05));
}

void DJPlayerListe::dragEnterEvent(QDragEnterEvent* e) {
    // Sets no insertion mark, since a drop beside the rows has no row to go before.
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void DJPlayerListe::dropEvent(QDropEvent* e) {
    e->acceptProposedAction();
    dateienAufnehmen(SDJDeckAblage::pfade(e->mimeData()), std::nullopt);
}
