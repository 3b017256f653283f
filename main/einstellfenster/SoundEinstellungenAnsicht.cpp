/*
 * Builds the settings window's content: a sidebar of page rows on the left and the selected page
 * on the right, over a painted background. The selected page, seite_, is the state all parts
 * share: rows ask for it when painting, the highlight follows it and baueInhalt() builds from it.
 * Clicks, arrow keys and calls from elsewhere through melden() all end in zeigeSeite(), which
 * moves the selection at once and replaces the page on the next turn of the event loop. A change
 * of language rebuilds sidebar and page in the same deferred way.
 */
#include "main/einstellfenster/SoundEinstellungenAnsicht.h"

#include "main/einstellfenster/AllgemeinSeite.h"
#include "main/einstellfenster/GeraeteSeite.h"
#include "main/einstellfenster/HandbuchSeite.h"
#include "main/einstellfenster/KlangSeite.h"
#include "main/einstellfenster/ProgrammeSeite.h"
#include "main/einstellfenster/RegelnSeite.h"
#include "main/einstellfenster/SEinstellTeile.h"
#include "main/einstellfenster/SEinstellUmgebung.h"
#include "main/einstellfenster/TastenSeite.h"
#include "main/einstellfenster/UeberSeite.h"
#include "main/einstellungen/SoundOptionen.h"
#include "main/panel/SAnimation.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SRollBalken.h"
#include "main/panel/SZeichnung.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

// The constructor hands this to startSeite() together with the arguments, so it has to be set
// before the view is built to have an effect.
std::optional<std::string> SoundEinstellungenAnsicht::wunsch;

SSeitenRuf& SSeitenRuf::gemeinsam() {
    // Allocated once and never deleted, so it is still there for views and callers that run during
    // static destruction at exit.
    static auto* r = new SSeitenRuf;
    return *r;
}

void SoundEinstellungenAnsicht::melden(const QVariant& objekt) {
    // Reaches the views that are connected at this moment; a call made before a view exists is not
    // kept for it.
    emit SSeitenRuf::gemeinsam().seite(objekt);
}

// Outside any namespace: the macro declares the resource's init function.
static void symboleEinbinden() {
    // The static's initialiser runs on the first call only. Qt needs this explicit registration
    // when a resource is linked in from a static library.
    static const bool einmal = [] {
        Q_INIT_RESOURCE(einstellsymbole);
        return true;
    }();
    (void)einmal;
}

namespace {

// One row of the sidebar: the page's symbol in a 20-point frame and its title.
class SeitenZeile final : public QWidget {
public:
    // The row stores no selection of its own: it asks gewaehlt on every paint, so whoever changes
    // the page must also call update() on the rows.
    SeitenZeile(SEinstellSeite seite, std::function<bool()> gewaehlt, std::function<void()> tippen,
                QWidget* eltern)
        : QWidget(eltern), seite_(seite), gewaehlt_(std::move(gewaehlt)), tippen_(std::move(tippen)),
          titel_(tt(std::string(SEinstellSeiten::titel(seite)))) {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Text height plus 8 points above and below. It is measured at 13 points, so a title shown
        // smaller does not make its row lower.
        setFixedHeight(int(QFontMetricsF(sSchrift(13, QFont::DemiBold)).height()) + 16);
        setObjectName(QString::fromUtf8(SEinstellSeiten::rohwert(seite).data()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = 15;
        const QRectF rahmen(10, 0, 20, height());
        // Centred in the frame: the frame spans x 10 to 30, so the 15-point symbol runs from 12.5
        // to 27.5.
        const QRectF bild(rahmen.center().x() - s / 2, rahmen.center().y() - s / 2, s, s);
        const QString name = QString::fromUtf8(SEinstellSeiten::symbol(seite_).data());
        const QImage b =
            gewaehlt_() ? sSymbolMarke(name, s) : sSymbolBild(name, s, QColor::fromRgbF(1, 1, 1, 0.6f));
        if (!b.isNull()) p.drawImage(bild, b);
        const QRectF feld = titelFeld();
        const QFont f = titelSchrift();
        p.setFont(f);
        p.setPen(Qt::white);
        // Only a title that does not fit even in the smaller font ends in an ellipsis.
        p.drawText(feld, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(f).elidedText(titel_, Qt::ElideRight, feld.width()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts on release and only while the pointer is still over the row, so dragging off it
        // cancels the click.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tippen_();
    }

public:
    QRectF titelFeld() const { return QRectF(36, 0, width() - 38, height()); }
    // 13 points, down to 10 for a title that would not fit (long English
    // and German titles in the fixed-width sidebar).
    QFont titelSchrift() const {
        QFont f = sSchrift(13, QFont::DemiBold);
        // Each round tests the size set before it: if 13 is too wide, 12 is set, then 12 is tested
        // before going to 11. The loop ends at 10 whether or not that fits, and the ellipsis does
        // the rest.
        for (int pt = 12; pt >= 10 && QFontMetricsF(f).horizontalAdvance(titel_) > titelFeld().width(); --pt)
            f = sSchrift(pt, QFont::DemiBold);
        return f;
    }

private:
    SEinstellSeite seite_;
    std::function<bool()> gewaehlt_;
    std::function<void()> tippen_;
    QString titel_;
};

// The sidebar's background (black at 25 %) and the highlight behind the
// selected row, which springs from row to row. It is one stop of the Tab
// chain, like a Qt list: Up and Down (Home and End) select the page before
// or after through `schritt`.
class SeitenLeiste final : public QWidget {
public:
    explicit SeitenLeiste(QWidget* eltern) : QWidget(eltern), takt_(this, {&oben_, &hoehe_}) {
        // Focus comes by Tab only; a click in the sidebar does not take it.
        setFocusPolicy(Qt::TabFocus);
    }

    // Selects the page `n` rows away (clamped), or the first or last one.
    std::function<void(int n)> schritt;

    // Springs only between two different living rows. zeile_ is a QPointer, so after a rebuild has
    // deleted the old row it reads as null and the highlight appears at the new row without
    // moving.
    void folge(QWidget* zeile) {
        const bool springen = zeile_ && zeile && zeile != zeile_ && !SAnimiert::sofort;
        if (springen) {
            // The start is set first, then the goal. It is the old row's place in the layout, even
            // if an earlier move has not finished.
            oben_.setze(zeile_->geometry().top());
            hoehe_.setze(zeile_->geometry().height());
            oben_.feder(zeile->geometry().top(), 0.35, 0.8);
            hoehe_.feder(zeile->geometry().height(), 0.35, 0.8);
            takt_.anstossen();
        }
        zeile_ = zeile;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.25f));
        if (!zeile_) return;
        // At rest the highlight sits exactly behind its row.
        const bool ruht = oben_.ruht() && hoehe_.ruht();
        // The first folge() sets no spring values, so at rest the row's own geometry counts. This
        // also keeps the highlight in place when the layout moves the row.
        const double oben = ruht ? zeile_->geometry().top() : oben_.wert();
        const double hoehe = ruht ? zeile_->geometry().height() : hoehe_.wert();
        const QRectF feld(14, oben, width() - 28, hoehe);
        p.fillPath(sKontinuierlich(feld, 10), QColor::fromRgbF(1, 1, 1, 0.12f));
        if (sFokusSichtbar(*this)) sFokusRing(p, sKontinuierlich(feld, 10));
    }
    void keyPressEvent(QKeyEvent* e) override {
        const int k = e->key();
        // Home and End use steps far larger than the list, which `schritt` clamps to the first or
        // last page. Other keys, and keys with a modifier, go on to the base class.
        const int n = k == Qt::Key_Up     ? -1
                      : k == Qt::Key_Down ? 1
                      : k == Qt::Key_Home ? -1000
                      : k == Qt::Key_End  ? 1000
                                          : 0;
        if (!n || !schritt || e->modifiers() != Qt::NoModifier) return QWidget::keyPressEvent(e);
        schritt(n);
    }

private:
    // takt_ is given the addresses of these two, so they are declared before it and are destroyed
    // after it.
    SAnimiert oben_, hoehe_;
    STakt takt_;
    QPointer<QWidget> zeile_;
};

std::vector<std::string> alsListe(const QStringList& l) {
    std::vector<std::string> v;
    for (const auto& s : l)
        v.push_back(s.toStdString());
    return v;
}

} // namespace

SoundEinstellungenAnsicht::SoundEinstellungenAnsicht(SEinstellUmgebung& u, QWidget* eltern)
    : QWidget(eltern), u_(u), seite_(SEinstellSeiten::startSeite(wunsch, alsListe(u.argumente))) {
    // Registered before any row or page is built, so their symbols can be loaded.
    symboleEinbinden();
    // Without the AI subsystem there is no AI page to start on.
    if (seite_ == Seite::ki && !kiVorhanden()) seite_ = Seite::allgemein;
    setFixedSize(760, 580);
    // Child widgets inherit this palette unless they set their own, which gives the standard
    // controls on the pages light text on dark.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(28, 28, 33));
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Base, QColor(40, 40, 46));
    pal.setColor(QPalette::AlternateBase, QColor(48, 48, 54));
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::Button, QColor(58, 58, 64));
    pal.setColor(QPalette::ButtonText, Qt::white);
    pal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
    pal.setColor(QPalette::Highlight, SFarbe::feuer());
    pal.setColor(QPalette::ToolTipBase, QColor(40, 40, 46));
    pal.setColor(QPalette::ToolTipText, Qt::white);
    setPalette(pal);

    auto* reihe = new QHBoxLayout(this);
    reihe->setContentsMargins(0, 0, 0, 0);
    reihe->setSpacing(0);
    auto* leiste = new SeitenLeiste(this);
    // From position 2, Up gives 1 and Home gives 2 - 1000, clamped to 0. A page that is shown but
    // not listed counts as position 0. The list must hold at least one page, and `this->` is
    // needed because the local variable hides the method.
    leiste->schritt = [this](int n) {
        const auto seiten = this->leiste();
        const auto it = std::find(seiten.begin(), seiten.end(), seite_);
        const int jetzt = it == seiten.end() ? 0 : int(it - seiten.begin());
        zeigeSeite(seiten[std::size_t(std::clamp(jetzt + n, 0, int(seiten.size()) - 1))]);
    };
    leisteWidget_ = leiste;
    // 170 for the rows plus the two side margins of 14.
    leisteWidget_->setFixedWidth(170 + 28);
    leisteSpalte_ = new QVBoxLayout(leisteWidget_);
    leisteSpalte_->setContentsMargins(14, 14, 14, 14);
    leisteSpalte_->setSpacing(4);
    reihe->addWidget(leisteWidget_);
    inhalt_ = new QWidget(this);
    inhaltSpalte_ = new QVBoxLayout(inhalt_);
    inhaltSpalte_->setContentsMargins(0, 0, 0, 0);
    reihe->addWidget(inhalt_, 1);

    if (u_.optionen) {
        // Remembers the language the texts were built in, so a notice that leaves it unchanged
        // does not cause a rebuild.
        sprache_ = u_.optionen->sprache();
        beobachter_ = u_.optionen->beobachte([this](SoundOptionen::Feld f) {
            if (f == SoundOptionen::Feld::hintergrund) update();
            if (f == SoundOptionen::Feld::sprache && u_.optionen->sprache() != sprache_) vormerken();
        });
    }
    // With `this` as context the connection ends when the view is destroyed.
    connect(&SSeitenRuf::gemeinsam(), &SSeitenRuf::seite, this, [this](const QVariant& o) { beiRuf(o); });

    baueLeiste();
    baueInhalt();
}

SoundEinstellungenAnsicht::~SoundEinstellungenAnsicht() {
    // The observer captures `this`; left registered, it would be called on a destroyed view at the
    // next option change. The options must therefore outlive the view.
    if (u_.optionen && beobachter_) u_.optionen->vergiss(beobachter_);
}

bool SoundEinstellungenAnsicht::kiVorhanden() const {
    return bool(u_.kiSeite);
}

std::vector<SEinstellSeite> SoundEinstellungenAnsicht::leiste() const {
    // An empty kiOeffentlich counts as offered. This decides only the listing: zeigeSeite() checks
    // kiVorhanden() alone, so an AI page that is not listed can still be opened by a call.
    const bool angeboten = kiVorhanden() && (!u_.kiOeffentlich || u_.kiOeffentlich());
    return SEinstellSeiten::seitenleiste(angeboten);
}

QWidget* SoundEinstellungenAnsicht::leistenZeile(Seite s) const {
    const auto it = zeilen_.find(s);
    return it == zeilen_.end() ? nullptr : it->second;
}

// Several changes before the next turn lead to one rebuild. It is queued because the change may
// come from a control on the very page that would be deleted. It needs u_.optionen, which holds
// because the observer calling it is registered only when options exist.
void SoundEinstellungenAnsicht::vormerken() {
    if (vorgemerkt_) return;
    vorgemerkt_ = true;
    QPointer<SoundEinstellungenAnsicht> selbst(this);
    QMetaObject::invokeMethod(
        this,
        [selbst] {
            if (!selbst) return;
            // Cleared before building, so a change during the rebuild can queue another one.
            selbst->vorgemerkt_ = false;
            // The language changed: every text is built again in it.
            selbst->sprache_ = selbst->u_.optionen->sprache();
            selbst->baueLeiste();
            selbst->baueInhalt();
        },
        Qt::QueuedConnection);
}

void SoundEinstellungenAnsicht::baueLeiste() {
    sLeeren(leisteSpalte_);
    // Emptied together with the layout, so leistenZeile() cannot hand out a row of the old list.
    zeilen_.clear();

    auto* kopf = new QWidget;
    auto* k = new QHBoxLayout(kopf);
    k->setContentsMargins(6, 0, 6, 14);
    k->setSpacing(8);
    auto* bild = new QLabel;
    bild->setPixmap(QApplication::windowIcon().pixmap(30, 30));
    bild->setFixedSize(30, 30);
    bild->setScaledContents(true);
    k->addWidget(bild);
    auto* name = new SText(QStringLiteral("KALVERO"), 14, QFont::Black);
    name->setzeVerlauf(&SFarbe::marke());
    name->setzeZeichenAbstand(2);
    k->addWidget(name);
    k->addStretch(1);
    leisteSpalte_->addWidget(kopf);

    for (const auto s : leiste()) {
        auto* zeile = new SeitenZeile(
            s, [this, s] { return seite_ == s; }, [this, s] { zeigeSeite(s); }, leisteWidget_);
        zeilen_[s] = zeile;
        leisteSpalte_->addWidget(zeile);
    }
    leisteSpalte_->addStretch(1);
    // Lays the rows out now instead of on a later pass, because the highlight reads their
    // geometry.
    leisteSpalte_->activate();
    static_cast<SeitenLeiste*>(leisteWidget_)->folge(leistenZeile(seite_));
}

QWidget* SoundEinstellungenAnsicht::bauePage(Seite s, QWidget* eltern) {
    switch (s) {
    case Seite::allgemein:
        return new AllgemeinSeite(u_, eltern);
    case Seite::klang:
        return new KlangSeite(u_, eltern);
    case Seite::geraete:
        return new GeraeteSeite(u_, eltern);
    case Seite::programme:
        return new ProgrammeSeite(u_, eltern);
    case Seite::regeln:
        return new RegelnSeite(u_, eltern);
    case Seite::tasten:
        return new TastenSeite(u_, eltern);
    case Seite::ki:
        // Null without the hook; baueInhalt() then shows the title alone.
        return u_.kiSeite ? u_.kiSeite(eltern) : nullptr;
    case Seite::handbuch:
        return new HandbuchSeite(u_, eltern);
    case Seite::ueber:
        return new UeberSeite(u_, eltern);
    }
    return nullptr;
}

void SoundEinstellungenAnsicht::baueInhalt() {
    sLeeren(inhaltSpalte_);
    // Both pointers are reset with the old content: the manual page sets no scroll area, and a
    // page may come back null.
    ansicht_ = nullptr;
    rolle_ = nullptr;
    // The manual page gets the whole content area itself, without the title, padding and scroll
    // area the other pages are put in.
    if (seite_ == Seite::handbuch) {
        ansicht_ = bauePage(seite_, inhalt_);
        inhaltSpalte_->addWidget(ansicht_);
        return;
    }
    rolle_ = new QScrollArea(inhalt_);
    // The Tab chain goes from control to control; the area scrolls to the
    // focused one on its own.
    rolle_->setFocusPolicy(Qt::NoFocus);
    rolle_->setFrameShape(QFrame::NoFrame);
    // The sheet takes the viewport's width, so pages wrap to it and only ever scroll vertically.
    rolle_->setWidgetResizable(true);
    rolle_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rolle_->setAutoFillBackground(false);
    // A thin bar on the dark background, so the cards keep their width.
    rolle_->verticalScrollBar()->setStyleSheet(sRollBalkenStil());
    // Area, viewport and sheet all leave their background unfilled so that the colours painted by
    // paintEvent() show through.
    rolle_->viewport()->setAutoFillBackground(false);
    auto* blatt = new QWidget;
    blatt->setAutoFillBackground(false);
    auto* spalte = new QVBoxLayout(blatt);
    spalte->setContentsMargins(24, 24, 24, 24);
    spalte->setSpacing(18);
    spalte->addWidget(new SText(tt(std::string(SEinstellSeiten::titel(seite_))), 24, QFont::Bold));
    ansicht_ = bauePage(seite_, blatt);
    if (ansicht_) spalte->addWidget(ansicht_);
    spalte->addStretch(1);
    rolle_->setWidget(blatt);
    blatt->setAutoFillBackground(false); // setWidget turned it on
    inhaltSpalte_->addWidget(rolle_);
}

void SoundEinstellungenAnsicht::zeigeSeite(Seite s) {
    if (s == Seite::ki && !kiVorhanden()) return;
    const bool neu = s != seite_;
    // Set before the highlight moves and the rows repaint, since the rows compare themselves with
    // it. The old page stays visible until the queued rebuild.
    seite_ = s;
    static_cast<SeitenLeiste*>(leisteWidget_)->folge(leistenZeile(s));
    for (auto& [seite, zeile] : zeilen_)
        zeile->update();
    // Choosing the current page again keeps it as it is, with its scroll position.
    if (!neu) return;
    // Built afresh on the next turn: the click that asked for it may come
    // from inside the page being replaced.
    QPointer<SoundEinstellungenAnsicht> selbst(this);
    QMetaObject::invokeMethod(
        this,
        [selbst, s] {
            // If klang and then regeln are chosen before the loop turns, the call for klang finds
            // seite_ at regeln and does nothing.
            if (selbst && selbst->seite_ == s) selbst->baueInhalt();
        },
        Qt::QueuedConnection);
}

void SoundEinstellungenAnsicht::beiRuf(const QVariant& objekt) {
    // Anything but a QString is ignored, and so is a text that names no page.
    if (objekt.typeId() != QMetaType::QString) return;
    if (const auto s = SEinstellSeiten::ausRohwert(objekt.toString().toStdString())) zeigeSeite(*s);
}

void SoundEinstellungenAnsicht::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor grund = QColor(28, 28, 33);
    if (u_.optionen) {
        const auto f = u_.optionen->hintergrundFarbe();
        grund = QColor::fromRgbF(float(f.rot), float(f.gruen), float(f.blau));
    }
    p.fillRect(rect(), grund);
    auto verlauf = [&p, this](QPointF mitte, const QColor& farbe, double ende) {
        QRadialGradient g(mitte, ende);
        QColor a = farbe;
        a.setAlphaF(0.14f);
        QColor b = farbe;
        // The same colour at alpha 0, so the glow fades out without shifting towards another tint.
        b.setAlphaF(0);
        // The gradient starts at radius 10.
        g.setColorAt(10.0 / ende, a);
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        // The whole area can be filled, because beyond the end radius the gradient continues with
        // its last, fully transparent colour.
        p.fillRect(rect(), g);
    };
    verlauf(QPointF(0, 0), SFarbe::feuer(), 400);
    verlauf(QPointF(width(), height()), SFarbe::eis(), 420);
}
