/*
 * Supplies the building blocks of the settings pages: text helpers, a text button, rows, cards, a
 * segmented choice and the base class of a page. The page base listens to options, controller and
 * devices and turns their signals into one delayed refresh. That refresh runs the registered
 * refreshers, among them the sections, which rebuild their content only when their key has
 * changed, and then repaints all child widgets. Controls such as the segmented choice read their
 * value through a binding while painting, so the repaint is enough to bring them up to date.
 */
#include "main/einstellfenster/SEinstellTeile.h"

#include "main/einstellfenster/SEinstellUmgebung.h"
#include "main/einstellungen/SoundOptionen.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/VozurOrude.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

QString tt(const char* deutsch) {
    return QString::fromStdString(T(deutsch));
}
QString tt(const std::string& deutsch) {
    return QString::fromStdString(T(deutsch));
}
// Converts UTF-8 without a lookup in T: meant for ids, names and texts that are already finished.
QString qt(const std::string& s) {
    return QString::fromStdString(s);
}

SText* sSeitenText(const QString& text, double punkte, QFont::Weight gewicht, double deckkraft, bool umbruch,
                   QWidget* eltern) {
    auto* t = new SText(text, punkte, gewicht, QColor::fromRgbF(1, 1, 1, float(deckkraft)), eltern);
    t->setzeUmbruch(umbruch);
    // Minimum makes the size hint the lower limit for the height, so a layout short of room does
    // not cut off wrapped lines.
    if (umbruch) t->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return t;
}

namespace {

// The text button: the text with room around it for the focus ring, which
// takes the clicks and the focus.
class MarkenKnopf final : public QWidget {
public:
    MarkenKnopf(const QString& text, const QString& symbol, double punkte, std::function<void()> tippen,
                QWidget* eltern)
        : QWidget(eltern), tippen_(std::move(tippen)) {
        auto* k = new SText(text, punkte, QFont::DemiBold, Qt::white, this);
        k->setzeVerlauf(&SFarbe::markeKurz());
        k->setzeSymbol(symbol, true);
        k->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The text lets the mouse through, so clicks and the pointing cursor belong to the
        // surrounding button, margin included.
        k->setAttribute(Qt::WA_TransparentForMouseEvents);
        setCursor(Qt::PointingHandCursor);
        auto* l = new QHBoxLayout(this);
        l->setContentsMargins(6, 3, 6, 3);
        l->addWidget(k);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Reached with Tab but not by clicking, so a click does not move the focus here.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!sFokusSichtbar(*this)) return;
        QPainter p(this);
        sFokusRing(p, sKontinuierlich(QRectF(rect()).adjusted(1, 1, -1, -1), 7));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts on release and only inside the button: pressing, dragging off and letting go does
        // nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && tippen_) tippen_();
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Other keys go to the base class, which lets them travel on to the parent.
        if (!sAusloeseTaste(*e)) return QWidget::keyPressEvent(e);
        if (tippen_) tippen_();
    }

private:
    std::function<void()> tippen_;
};

} // namespace

QWidget* sMarkenKnopf(const QString& text, const QString& symbol, double punkte, std::function<void()> tippen,
                      QWidget* eltern) {
    return new MarkenKnopf(text, symbol, punkte, std::move(tippen), eltern);
}

// The text column takes the spare width and the control keeps its own at the right edge. An empty
// help text adds no line, and without a control the row is text alone.
QWidget* sZeile(const QString& titel, const QString& hilfe, QWidget* inhalt, QWidget* eltern) {
    auto* zeile = new QWidget(eltern);
    auto* reihe = new QHBoxLayout(zeile);
    reihe->setContentsMargins(0, 4, 0, 4);
    reihe->setSpacing(12);
    auto* links = new QVBoxLayout;
    links->setSpacing(2);
    links->addWidget(sSeitenText(titel, 13, QFont::DemiBold, 1.0, true));
    if (!hilfe.isEmpty()) links->addWidget(sSeitenText(hilfe, 11, QFont::Normal, 0.5, true));
    reihe->addLayout(links, 1);
    reihe->addSpacing(12);
    if (inhalt) reihe->addWidget(inhalt, 0, Qt::AlignVCenter);
    return zeile;
}

namespace {

class Linie final : public QWidget {
public:
    explicit Linie(QWidget* eltern) : QWidget(eltern) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgbF(1, 1, 1, 0.2f));
    }
};

} // namespace

QWidget* sTrenner(QWidget* eltern) {
    return new Linie(eltern);
}

// ---- card -------------------------------------------------------------------

Karte::Karte(QWidget* eltern) : SGlasFlaeche(SGlas{}, eltern) {
    inhalt_ = new QVBoxLayout(this);
    inhalt_->setContentsMargins(14, 14, 14, 14);
    inhalt_->setSpacing(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Karte::dazu(QWidget* w) {
    inhalt_->addWidget(w);
}

// Separators go between rows, not around them: three rows get two lines, a single row none.
void Karte::zeilen(const std::vector<QWidget*>& zeilen) {
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        if (i > 0) dazu(sTrenner());
        dazu(zeilen[i]);
    }
}

// ---- segmented choice -----------------------------------------------------------

namespace {
constexpr double kAbstand = 4, kInnenH = 11, kInnenV = 6;
QFont wahlSchrift() {
    return sSchrift(12, QFont::DemiBold);
}
} // namespace

Wahl::Wahl(Optionen optionen, SBindung<std::string> wert, QWidget* eltern)
    : QWidget(eltern), optionen_(std::move(optionen)), wert_(std::move(wert)), takt_(this, {&lage_}) {
    // Places the highlight at once, without a movement on first showing; -1 stands for no
    // selection.
    lage_.setze(gewaehlt());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

double Wahl::breite(int i) const {
    return QFontMetricsF(wahlSchrift()).horizontalAdvance(optionen_[std::size_t(i)].second) + 2 * kInnenH;
}

// Sums the widths and gaps to the left of option i and centres the capsule vertically. Painting
// and hit testing both use it, so what is clicked is what is seen.
QRectF Wahl::kapsel(int i) const {
    const double h = QFontMetricsF(wahlSchrift()).height() + 2 * kInnenV;
    double x = 0;
    for (int k = 0; k < i; ++k)
        x += breite(k) + kAbstand;
    return {x, (height() - h) / 2, breite(i), h};
}

// Asks the binding anew instead of keeping a copy, so a change from outside shows at the next
// repaint. A value matching no option gives -1.
int Wahl::gewaehlt() const {
    const std::string w = wert_();
    for (std::size_t i = 0; i < optionen_.size(); ++i)
        if (optionen_[i].first == w) return int(i);
    return -1;
}

QSize Wahl::sizeHint() const {
    double w = 0;
    // The gap counts from the second option on: widths 50, 60 and 70 give 50 + 64 + 74 = 188.
    for (int i = 0; i < anzahl(); ++i)
        w += breite(i) + (i ? kAbstand : 0);
    const double h = QFontMetricsF(wahlSchrift()).height() + 2 * kInnenV;
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void Wahl::paintEvent(QPaintEvent*) {
    const int g = gewaehlt();
    // The highlight springs from the old option to the new one; with no
    // option selected there is none.
    if (g >= 0 && lage_.ziel() != g) {
        // Coming from "none" the highlight starts on the new option instead of sliding in from the
        // left.
        if (lage_.wert() < 0) lage_.setze(g);
        lage_.feder(g, 0.3, 0.75);
        takt_.anstossen();
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(wahlSchrift());
    for (int i = 0; i < anzahl(); ++i)
        p.fillPath(sKapsel(kapsel(i)), QColor::fromRgbF(1, 1, 1, 0.1f));
    if (g >= 0) {
        // Between two capsules the highlight takes the in-between frame.
        const double l = std::clamp(lage_.wert(), 0.0, double(anzahl() - 1));
        // At position 1.25 this gives a = 1, b = 2 and t = 0.25. With capsule 1 at x 66, width 50,
        // and capsule 2 at x 120, width 70, the highlight sits at x 79.5 and is 55 wide. The clamp
        // above keeps both indices valid if the spring runs past an end.
        const int a = int(std::floor(l));
        const int b = std::min(a + 1, anzahl() - 1);
        const double t = l - a;
        const QRectF ra = kapsel(a), rb = kapsel(b);
        const QRectF r(ra.x() + (rb.x() - ra.x()) * t, ra.y(), ra.width() + (rb.width() - ra.width()) * t,
                       ra.height());
        p.fillPath(sKapsel(r), SFarbe::markeKurz().waagrecht(r));
    }
    for (int i = 0; i < anzahl(); ++i) {
        p.setPen(i == g ? QColor(Qt::black) : QColor::fromRgbF(1, 1, 1, 0.85f));
        p.drawText(kapsel(i), Qt::AlignCenter | Qt::TextSingleLine, optionen_[std::size_t(i)].second);
    }
    // With nothing selected the ring goes round the first option, the one an arrow key would
    // choose.
    if (sFokusSichtbar(*this) && anzahl() > 0)
        sFokusRing(p, sKapsel(kapsel(std::max(g, 0)).adjusted(1, 1, -1, -1)));
}

void Wahl::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    // A click in the gap between two capsules hits none and changes nothing.
    for (int i = 0; i < anzahl(); ++i)
        if (kapsel(i).contains(e->position())) {
            wert_.setze(optionen_[std::size_t(i)].first);
            update();
            return;
        }
}

void Wahl::keyPressEvent(QKeyEvent* e) {
    int schritt = 0;
    if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Up) schritt = -1;
    if (e->key() == Qt::Key_Right || e->key() == Qt::Key_Down) schritt = 1;
    if (!schritt || anzahl() == 0) return QWidget::keyPressEvent(e);
    const int g = gewaehlt();
    // No wrapping: Right on the last option stays there, and then nothing is written. With no
    // selection, either direction picks the first option.
    const int neu = g < 0 ? 0 : std::clamp(g + schritt, 0, anzahl() - 1);
    if (neu != g) wert_.setze(optionen_[std::size_t(neu)].first);
    update();
}

// ---- page ---------------------------------------------------------------------

SEinstellSeitenAnsicht::SEinstellSeitenAnsicht(SEinstellUmgebung& u, QWidget* eltern)
    : QWidget(eltern), u_(u) {
    spalte_ = new QVBoxLayout(this);
    spalte_->setContentsMargins(0, 0, 0, 0);
    spalte_->setSpacing(18);
    // Options and controller may each be absent; the page then simply has fewer reasons to
    // refresh.
    if (u_.optionen)
        optionenBeobachter_ = u_.optionen->beobachte([this](SoundOptionen::Feld) { vormerken(); });
    if (u_.regie) {
        connect(u_.regie, &VozurOrude::speicherGeaendert, this, [this] { vormerken(); });
        connect(u_.regie, &VozurOrude::programmeGeaendert, this, [this] { vormerken(); });
        connect(&u_.regie->geraete(), &SoundGeraete::geraeteGeaendert, this, [this] { vormerken(); });
        connect(&u_.regie->geraete(), &SoundGeraete::standardGeaendert, this, [this] { vormerken(); });
    }
}

SEinstellSeitenAnsicht::~SEinstellSeitenAnsicht() {
    // The options observer has to be signed off by hand, because its callback holds this page. The
    // signal connections end by themselves, as the page is their context object.
    if (u_.optionen && optionenBeobachter_) u_.optionen->vergiss(optionenBeobachter_);
}

namespace {

// A part of a page that is cleared and built again when its key text changes. It builds once in
// the constructor, so the functions passed in must be ready to run at that moment.
class Abschnitt final : public QWidget {
public:
    Abschnitt(std::function<QString()> schluessel, std::function<void(QVBoxLayout*)> bauen, QWidget* eltern)
        : QWidget(eltern), schluessel_(std::move(schluessel)), bauen_(std::move(bauen)) {
        spalte_ = new QVBoxLayout(this);
        spalte_->setContentsMargins(0, 0, 0, 0);
        spalte_->setSpacing(18);
        pruefen();
    }
    void pruefen() {
        const QString k = schluessel_();
        // gebaut_ makes the first build happen even if the first key is empty and so equals the
        // initial alt_.
        if (gebaut_ && k == alt_) return;
        alt_ = k;
        gebaut_ = true;
        sLeeren(spalte_);
        bauen_(spalte_);
        // A hidden widget takes no room or spacing in the page's column, so an empty section
        // leaves no gap.
        setVisible(spalte_->count() > 0);
    }

private:
    std::function<QString()> schluessel_;
    std::function<void(QVBoxLayout*)> bauen_;
    QVBoxLayout* spalte_;
    QString alt_;
    bool gebaut_ = false;
};

} // namespace

QWidget* SEinstellSeitenAnsicht::abschnitt(std::function<QString()> schluessel,
                                           std::function<void(QVBoxLayout*)> bauen) {
    auto* a = new Abschnitt(std::move(schluessel), std::move(bauen), this);
    // Tied to the section itself, so the refresher is dropped once the section is deleted.
    beiAenderung([a] { a->pruefen(); }, a);
    return a;
}

void SEinstellSeitenAnsicht::beiAenderung(std::function<void()> f, QObject* besitzer) {
    // The flag records whether an owner was given. Without it, a refresher that never had an owner
    // would look the same as one whose owner is gone.
    auffrischer_.push_back({besitzer, besitzer != nullptr, std::move(f)});
}

// Merges a burst of signals: five changes in a row lead to one refresh. Queuing it also lets the
// handler that caused the change finish before sections are rebuilt.
void SEinstellSeitenAnsicht::vormerken() {
    if (vorgemerkt_) return;
    vorgemerkt_ = true;
    QPointer<SEinstellSeitenAnsicht> selbst(this);
    QMetaObject::invokeMethod(
        this,
        [selbst] {
            if (selbst) selbst->auffrischen();
        },
        Qt::QueuedConnection);
}

void SEinstellSeitenAnsicht::auffrischen() {
    // Cleared first, so a change reported during the refresh schedules another one.
    vorgemerkt_ = false;
    // A refresher may add further ones (a rebuilt section); run the list as it stands.
    std::erase_if(auffrischer_, [](const Auffrischer& a) { return a.gebunden && !a.besitzer; });
    // Refreshers added during the run wait for the next refresh. The owner is checked again in the
    // loop, because an earlier refresher may have deleted it.
    const auto liste = auffrischer_;
    for (const auto& a : liste)
        if (!a.gebunden || a.besitzer) a.f();
    // Sections with an unchanged key keep their widgets, yet the values behind the bindings may be
    // new, so everything below the page is repainted.
    update();
    for (QWidget* w : findChildren<QWidget*>())
        w->update();
}
