/*
 * Paints and lays out the building blocks of the panel's views and keeps their view state in the
 * options store. The painted widgets measure themselves in sizeHint() and repeat the same sums
 * when drawing, so a change to padding, gap or symbol size has to be made in both places. Most of
 * them draw through an image cache, whose key names values the picture depends on. Clicks and keys
 * end in callbacks handed over at construction, while view state goes through SPanelVorgaben,
 * which stores a value and then signals its key. The free functions at the end attach helpers to a
 * window that live no longer than it does.
 */
#include "main/panel/SPanelTeile.h"

#include "main/einstellungen/SoundOptionen.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/KartenPfeil.h"
#include "main/panel/SGlas.h"
#include "main/panel/SZeichnung.h"

#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// ---- view state ---------------------------------------------------------------

SPanelVorgaben::SPanelVorgaben(VorgabenSpeicher& speicher, QObject* eltern)
    : QObject(eltern), speicher_(speicher) {}

// Created at the first call and never deleted, so widgets and bindings can still use it while the
// program shuts down.
SPanelVorgaben& SPanelVorgaben::gemeinsam() {
    static auto* v = new SPanelVorgaben(VorgabenSpeicher::standard());
    return *v;
}

// The default stands in only for a key that yields no value: a stored false comes back as false
// even when the default is true.
bool SPanelVorgaben::wahr(const QString& s, bool standard) const {
    return speicher_.wahrheit(s.toStdString()).value_or(standard);
}

// The value is stored before the signal goes out, so a slot that reads the key back finds the new
// one. The signal is sent even if the value is the same as before.
void SPanelVorgaben::setzeWahr(const QString& s, bool wert) {
    speicher_.setzeWahrheit(s.toStdString(), wert);
    emit geaendert(s);
}

QString SPanelVorgaben::text(const QString& s, const QString& standard) const {
    const auto t = speicher_.text(s.toStdString());
    return t ? QString::fromStdString(*t) : standard;
}

void SPanelVorgaben::setzeText(const QString& s, const QString& wert) {
    speicher_.setzeText(s.toStdString(), wert.toStdString());
    emit geaendert(s);
}

double SPanelVorgaben::zahl(const QString& s, double standard) const {
    return speicher_.zahl(s.toStdString()).value_or(standard);
}

void SPanelVorgaben::setzeZahl(const QString& s, double wert) {
    speicher_.setzeZahl(s.toStdString(), wert);
    emit geaendert(s);
}

// Keeps no value of its own: each read asks the store, and each write goes through setzeWahr() and
// so signals. Both functions hold a bare pointer to this object, so a binding must not outlive it.
SBindung<bool> SPanelVorgaben::bindung(const QString& s, bool standard) {
    return {[this, s, standard] { return wahr(s, standard); }, [this, s](const bool& w) { setzeWahr(s, w); }};
}

// ---- texts and icons ----------------------------------------------------------

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
QString tq(const char* deutsch) {
    return QString::fromStdString(T(deutsch));
}
QString tq(const std::string& deutsch) {
    return QString::fromStdString(T(deutsch));
}

namespace {
// Shared by both icon functions. Nothing is ever removed, so every distinct name, size and colour
// keeps its image until the program ends.
QHash<QString, QImage>& symbolCache() {
    static QHash<QString, QImage> c;
    return c;
}
} // namespace

QImage sSymbolBild(const QString& name, double groesse, const QColor& farbe) {
    // Opaque white at size 12.5 gives "name|12.5|ffffffff". The alpha is part of the colour, so
    // the same icon at another opacity gets its own entry.
    const QString k = name + '|' + QString::number(groesse) + '|' + QString::number(farbe.rgba(), 16);
    auto& c = symbolCache();
    if (auto it = c.find(k); it != c.end()) return *it;
    QImage b = sSymbolVorhanden(name) ? sSymbol(name, groesse, farbe, 2.0) : QImage();
    // An unknown name is stored as a null image, so the lookup isn't repeated at every paint;
    // callers test isNull() before drawing.
    c.insert(k, b);
    return b;
}

QImage sSymbolMarke(const QString& name, double groesse) {
    // The suffix takes the place of the hexadecimal colour and can't be mistaken for one, so both
    // kinds share one cache.
    const QString k = name + '|' + QString::number(groesse) + "|marke";
    auto& c = symbolCache();
    if (auto it = c.find(k); it != c.end()) return *it;
    QImage b =
        sSymbolVorhanden(name)
            ? sSymbol(name, groesse, SFarbe::markeKurz().waagrecht(QRectF(0, 0, groesse, groesse)), 2.0)
            : QImage();
    c.insert(k, b);
    return b;
}

// ---- SText ----------------------------------------------------------------------

SKurvenFeld::SKurvenFeld(QWidget* innen, int hoehe, QWidget* eltern) : QWidget(eltern) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(8, 8, 8, 8);
    l->addWidget(innen);
    // Adds the 8 above and 8 below, so the inner widget gets exactly the height asked for: 100
    // makes the field 116 high.
    setFixedHeight(hoehe + 16);
}

void SKurvenFeld::paintEvent(QPaintEvent*) {
    QPainter p(this);
    cache_.male(p, *this, SBildCache::Schluessel(), [this](QPainter& b) {
        b.fillPath(sKontinuierlich(rect(), 12), QColor::fromRgbF(0, 0, 0, 0.28f));
    });
}

SText::SText(QString text, double punkte, QFont::Weight gewicht, QColor farbe, QWidget* eltern)
    : QWidget(eltern), text_(std::move(text)), punkte_(punkte), gewicht_(gewicht), farbe_(farbe) {
    // A text never takes a click: the pointer reaches the widget it lies on, so a clickable row
    // works across its label as well.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SText::setzeText(const QString& text) {
    if (text == text_) return;
    // Has to be measured before text_ changes. Wrapped text skips this, since its layout is always
    // asked anew below.
    const QSize vorher = umbruch_ ? QSize() : sizeHint();
    text_ = text;
    hinweis_.reset();
    // A text as wide as the last (a clock's next second) leaves the layout
    // as it is; laying out a whole window anew costs more than the text.
    if (umbruch_ || sizeHint() != vorher) updateGeometry();
    // Needed even when the width is the same, because the layout then isn't touched and nothing
    // else would repaint the text.
    update();
}
void SText::setzeFarbe(const QColor& farbe) {
    if (farbe == farbe_) return;
    farbe_ = farbe;
    update();
}
void SText::setzeVerlauf(const SFarbe::Verlauf* verlauf) {
    // Only the pointer is kept, so the gradient must live at least as long as this text.
    verlauf_ = verlauf;
    update();
}
void SText::setzeUmbruch(bool an) {
    umbruch_ = an;
    hinweis_.reset();
    // A single line keeps exactly the height of its hint. Wrapped text gets its height from its
    // width and may be given more, but not less, than it asks for.
    QSizePolicy sp(QSizePolicy::Preferred, an ? QSizePolicy::Minimum : QSizePolicy::Fixed);
    sp.setHeightForWidth(an);
    setSizePolicy(sp);
    updateGeometry();
}
void SText::setzeZeichenAbstand(double punkte) {
    zeichenAbstand_ = punkte;
    // The spacing changes the text's width, so a kept size hint would be wrong from here on.
    hinweis_.reset();
    updateGeometry();
}
void SText::setzeSymbol(const QString& name, bool marke) {
    symbol_ = name;
    hinweis_.reset();
    symbolMarke_ = marke;
    updateGeometry();
}

QFont SText::schrift() const {
    QFont f = sSchrift(punkte_, gewicht_);
    if (zeichenAbstand_ > 0) f.setLetterSpacing(QFont::AbsoluteSpacing, zeichenAbstand_);
    return f;
}

QSize SText::sizeHint() const {
    // Only a single line is kept; wrapped text is measured at each call.
    if (!umbruch_ && hinweis_) return *hinweis_;
    const QFontMetricsF m(schrift());
    // The symbol's side plus a gap of 4, as zeichne() lays them out: 12 points give 15 + 4 = 19.
    const double sym = symbol_.isEmpty() ? 0 : punkte_ * 1.25 + 4;
    if (umbruch_)
        return {int(std::ceil(std::min(360.0, m.horizontalAdvance(text_)) + sym)), heightForWidth(360)};
    // Rounded up with one more to spare: a text 50.3 wide with a symbol taking 19 gives 69.3, then
    // 70, then 71.
    hinweis_ = QSize(int(std::ceil(m.horizontalAdvance(text_) + sym)) + 1, int(std::ceil(m.height())));
    return *hinweis_;
}

void SText::changeEvent(QEvent* e) {
    // The text's font follows the application's.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::ApplicationFontChange) hinweis_.reset();
    QWidget::changeEvent(e);
}

QSize SText::minimumSizeHint() const {
    // Wrapped text may be squeezed to 40 wide and one line high. A single line gives its full hint
    // as the minimum.
    if (umbruch_) return {40, int(std::ceil(QFontMetricsF(schrift()).height()))};
    return sizeHint();
}

int SText::heightForWidth(int breite) const {
    const QFontMetricsF m(schrift());
    const double sym = symbol_.isEmpty() ? 0 : punkte_ * 1.25 + 4;
    // The symbol's column is taken off first and at least 1 is left for the text, so a tiny width
    // can't turn negative. The height of 1e6 stands for no limit.
    const QRectF r = m.boundingRect(QRectF(0, 0, std::max(1.0, breite - sym), 1e6),
                                    int(Qt::TextWordWrap | Qt::AlignLeft), text_);
    // At least one line high, so an empty text keeps its row.
    return int(std::ceil(std::max(r.height(), m.height())));
}

void SText::paintEvent(QPaintEvent*) {
    QPainter aussen(this);
    SBildCache::Schluessel k;
    k << text_ << farbe_.rgba64() << verlauf_ << symbol_ << ausrichtung_;
    cache_.male(aussen, *this, k, [this](QPainter& p) { zeichne(p); });
}

void SText::zeichne(QPainter& p) {
    QRectF feld = rect();
    if (!symbol_.isEmpty()) {
        const double s = punkte_ * 1.25;
        const QImage b = symbolMarke_ ? sSymbolMarke(symbol_, s) : sSymbolBild(symbol_, s, farbe_);
        // In wrapped text the symbol stays at the top beside the first line; otherwise it is
        // centred, so 15 high in a row of 20 starts at 2.5.
        const double y = umbruch_ ? 0 : (height() - s) / 2;
        if (!b.isNull()) p.drawImage(QRectF(0, y, s, s), b);
        feld.setLeft(s + 4);
    }
    // A single line that a layout squeezed below its width is set a little
    // smaller, and only then ends in "…", rather than being clipped.
    QFont f = schrift();
    const QString text = umbruch_ ? text_ : sEingepasst(f, text_, feld.width() + 0.5, 0.85);
    // Set only after the fitting above, which may have made the font smaller; the bounds below are
    // measured with the painter's font and so match what is drawn.
    p.setFont(f);
    const int flags = int(ausrichtung_) | (umbruch_ ? int(Qt::TextWordWrap) : int(Qt::TextSingleLine));
    const QFontMetricsF m(p.font());
    if (!verlauf_) {
        p.setPen(farbe_);
        p.drawText(feld, flags, text);
        return;
    }
    // Gradient text: the text's shape filled with the gradient over its own bounds.
    const QRectF grenzen = m.boundingRect(feld, flags, text);
    if (p.paintEngine() && p.paintEngine()->type() != QPaintEngine::Raster) {
        // Not drawn in pixels: the text itself, in the gradient.
        p.setPen(QPen(QBrush(verlauf_->waagrecht(grenzen)), 1));
        p.drawText(feld, flags, text);
        return;
    }
    // Sized in device pixels but painted in widget coordinates: a text of 100 by 20 at ratio 2
    // gets an image of 200 by 40 and stays sharp.
    QImage maske(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    maske.setDevicePixelRatio(devicePixelRatioF());
    maske.fill(Qt::transparent);
    {
        QPainter mp(&maske);
        mp.setRenderHint(QPainter::TextAntialiasing);
        mp.setFont(p.font());
        mp.setPen(Qt::white);
        mp.drawText(feld, flags, text);
        // From here on paint lands only where the mask is already covered, so the gradient
        // replaces the white and keeps the glyphs' soft edges.
        mp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        mp.fillRect(rect(), verlauf_->waagrecht(grenzen));
    }
    p.drawImage(QPointF(0, 0), maske);
}

// ---- SKapsel ----------------------------------------------------------------------

SKapsel::Stil SKapsel::blank(float deckkraft, double punkte) {
    Stil s;
    s.kapsel = false;
    s.innenH = 2;
    s.innenV = 2;
    s.text = QColor::fromRgbF(1, 1, 1, deckkraft);
    // symbolPunkte stays 0, so the symbol is drawn at 1.2 times this size: 10 gives 12.
    s.punkte = punkte;
    return s;
}

SKapsel::SKapsel(QString text, QString symbol, Stil stil, std::function<void()> tippen, QWidget* eltern)
    : QWidget(eltern), text_(std::move(text)), symbol_(std::move(symbol)), stil_(stil),
      tippen_(std::move(tippen)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab only; a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void SKapsel::setzeStil(const Stil& stil) {
    stil_ = stil;
    updateGeometry();
    update();
}

void SKapsel::setzeText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

QSize SKapsel::sizeHint() const {
    // A fixed size wins over text, symbol and padding, which are then not measured at all.
    if (stil_.feste.isValid()) return stil_.feste;
    const QFontMetricsF m(sSchrift(stil_.punkte, stil_.gewicht));
    double w = m.horizontalAdvance(text_);
    // In the default style the symbol is 11 * 1.2 = 13.2. With a text 40 wide the sum is 40 + 13.2
    // + 5 = 58.2, and with 10 of padding on each side the width is 79. The symbol's size counts in
    // the height even without a symbol, so chips with and without one are equally high.
    const double sp = stil_.symbolPunkte > 0 ? stil_.symbolPunkte : stil_.punkte * 1.2;
    if (!symbol_.isEmpty()) w += sp + (text_.isEmpty() ? 0 : 5);
    return {int(std::ceil(w + 2 * stil_.innenH)),
            int(std::ceil(std::max(m.height(), sp) + 2 * stil_.innenV))};
}

void SKapsel::paintEvent(QPaintEvent*) {
    QPainter aussen(this);
    const Stil& s = stil_;
    SBildCache::Schluessel k;
    // The padding and the fixed size are left out because zeichne() doesn't read them; they act
    // only through the widget's size.
    k << text_ << symbol_ << s.punkte << s.gewicht << s.text.rgba64() << s.fuellung.rgba64()
      << s.markeFuellung << s.rand.rgba64() << s.randBreite << s.kapsel << s.symbolPunkte;
    cache_.male(aussen, *this, k, [this](QPainter& p) { zeichne(p); });
    // Drawn over the cached picture rather than into it, so the focus can come and go without a
    // new picture.
    if (sFokusSichtbar(*this)) {
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        sFokusRing(aussen, s.kapsel ? sKapsel(r) : sKontinuierlich(r, 6));
    }
}

void SKapsel::zeichne(QPainter& p) {
    // A border is drawn centred on its path; the inset of half a unit keeps a border of width 1
    // inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (stil_.kapsel) {
        const QPainterPath form = sKapsel(r);
        if (stil_.markeFuellung)
            p.fillPath(form, SFarbe::markeKurz().waagrecht(r));
        else
            p.fillPath(form, stil_.fuellung);
        if (stil_.rand.alpha() > 0) {
            p.setPen(QPen(stil_.rand, stil_.randBreite));
            p.drawPath(form);
        }
    }
    const QFont f = sSchrift(stil_.punkte, stil_.gewicht);
    const QFontMetricsF m(f);
    const double sp = stil_.symbolPunkte > 0 ? stil_.symbolPunkte : stil_.punkte * 1.2;
    // The same sum as in sizeHint(), used here to centre symbol and text together: 58.2 in a width
    // of 100 starts at 20.9, and the text at 39.1.
    double w = m.horizontalAdvance(text_);
    if (!symbol_.isEmpty()) w += sp + (text_.isEmpty() ? 0 : 5);
    double x = (width() - w) / 2;
    if (!symbol_.isEmpty()) {
        const QImage b = sSymbolBild(symbol_, sp, stil_.text);
        if (!b.isNull()) p.drawImage(QRectF(x, (height() - sp) / 2, sp, sp), b);
        x += sp + 5;
    }
    p.setFont(f);
    p.setPen(stil_.text);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               text_);
}

void SKapsel::mousePressEvent(QMouseEvent* e) {
    // Pressing another button meanwhile clears the mark, so the left button's release then no
    // longer counts as a click.
    gedrueckt_ = e->button() == Qt::LeftButton;
}

void SKapsel::mouseReleaseEvent(QMouseEvent* e) {
    // A click needs both press and release of the left button, the release inside the widget;
    // dragging off before letting go cancels it.
    const bool klick =
        gedrueckt_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    // Cleared before the callback, which may run an event loop of its own or rebuild the view
    // around this widget.
    gedrueckt_ = false;
    if (klick && tippen_) tippen_();
}

void SKapsel::keyPressEvent(QKeyEvent* e) {
    // Other keys go to the base class, which leaves them unused so that Qt offers them to the
    // parent. This is how Escape gets from a focused chip to the window's closing filter.
    if (!sAusloeseTaste(*e)) return QWidget::keyPressEvent(e);
    if (tippen_) tippen_();
}

void SKapsel::enterEvent(QEnterEvent*) {
    if (hover) hover(true);
}
void SKapsel::leaveEvent(QEvent*) {
    if (hover) hover(false);
}

// ---- SMenueKnopf -------------------------------------------------------------------

SMenueKnopf::SMenueKnopf(QString symbol, double punkte, QColor farbe, QString text,
                         std::function<void(QMenu&)> fuellen, QWidget* eltern)
    : QWidget(eltern), symbol_(std::move(symbol)), punkte_(punkte), farbe_(farbe), text_(std::move(text)),
      fuellen_(std::move(fuellen)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void SMenueKnopf::setzeText(const QString& text) {
    text_ = text;
    updateGeometry();
    update();
}

// The symbol's side is 1.3 times the point size: 14 gives 18.2, a text 40 wide makes it 63.2, and
// rounding up plus 2 gives 66. The height is at least 18, so small symbols still leave room for
// the text.
QSize SMenueKnopf::sizeHint() const {
    double w = punkte_ * 1.3;
    if (!text_.isEmpty()) w += 5 + QFontMetricsF(sSchrift(12, QFont::DemiBold)).horizontalAdvance(text_);
    return {int(std::ceil(w)) + 2, int(std::ceil(std::max(punkte_ * 1.3, 16.0))) + 2};
}

void SMenueKnopf::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = punkte_ * 1.3;
    const QImage b = sSymbolBild(symbol_, s, farbe_);
    if (!b.isNull()) p.drawImage(QRectF(1, (height() - s) / 2, s, s), b);
    if (!text_.isEmpty()) {
        p.setFont(sSchrift(12, QFont::DemiBold));
        p.setPen(farbe_);
        // Starts after the left edge of 1, the symbol and the gap of 5, which matches the width
        // sizeHint() reserves.
        p.drawText(QRectF(s + 6, 0, width() - s - 6, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
    }
    if (sFokusSichtbar(*this)) sFokusRing(p, sKontinuierlich(QRectF(rect()).adjusted(1, 1, -1, -1), 5));
}

void SMenueKnopf::mousePressEvent(QMouseEvent* e) {
    // Opens on the press, as menus do, not on the release like SKapsel.
    if (e->button() != Qt::LeftButton) return;
    oeffnen();
}

void SMenueKnopf::keyPressEvent(QKeyEvent* e) {
    if (!sAusloeseTaste(*e) && e->key() != Qt::Key_Down) return QWidget::keyPressEvent(e);
    oeffnen();
}

void SMenueKnopf::oeffnen() {
    // Lives only for this call: exec() returns once the menu is closed, and the menu then goes
    // with its own actions. Filling it anew each time lets its entries show the current state.
    // fuellen_ is called unchecked, so it must not be empty.
    QMenu menue(this);
    fuellen_(menue);
    menue.exec(mapToGlobal(QPoint(0, height())));
}

// ---- SFluss -----------------------------------------------------------------------

SFluss::SFluss(int abstand, QWidget* eltern) : QLayout(eltern), abstand_(abstand) {
    setContentsMargins(0, 0, 0, 0);
}

SFluss::~SFluss() {
    // A layout owns its items, so they are deleted here. The widgets inside them belong to their
    // parent widget and stay.
    while (QLayoutItem* i = takeAt(0))
        delete i;
}

void SFluss::addItem(QLayoutItem* item) {
    teile_.append(item);
}
QLayoutItem* SFluss::itemAt(int i) const {
    // Null outside the range is part of Qt's layout contract: loops such as the one in sLeeren()
    // end on it.
    return i >= 0 && i < teile_.size() ? teile_[i] : nullptr;
}
QLayoutItem* SFluss::takeAt(int i) {
    return i >= 0 && i < teile_.size() ? teile_.takeAt(i) : nullptr;
}

QSize SFluss::sizeHint() const {
    return minimumSize();
}

QSize SFluss::minimumSize() const {
    QSize s;
    // The largest width and the largest height among the items, taken separately: 60 by 20 and 40
    // by 30 give 60 by 30. This is enough for one item per row; the real height comes from
    // heightForWidth().
    for (auto* i : teile_)
        s = s.expandedTo(i->minimumSize());
    return s;
}

int SFluss::heightForWidth(int breite) const {
    // A trial run that moves nothing. It shares its code with setGeometry(), so the height
    // promised and the rows placed agree.
    return ordne(QRect(0, 0, breite, 0), false);
}

void SFluss::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    ordne(r, true);
}

// Returns the height used. With a gap of 5 and a width of 100, items of 40 by 20, 50 by 24 and 30
// by 20 go to x 0 and 45; the third would end at 130, so it wraps to y = 24 + 5 = 29, and the
// result is 49.
int SFluss::ordne(const QRect& r, bool setzen) const {
    int x = r.x(), y = r.y(), zeile = 0;
    bool erste = true;
    for (auto* i : teile_) {
        const QSize s = i->sizeHint();
        // The first item of a row is placed even if it is too wide, or an empty row's gap would
        // open above it. QRect::right() is the last column inside, hence the + 1.
        if (!erste && x + s.width() > r.right() + 1) {
            x = r.x();
            y += zeile + abstand_;
            zeile = 0;
            erste = true;
        }
        if (setzen) i->setGeometry(QRect(QPoint(x, y), s));
        x += s.width() + abstand_;
        zeile = std::max(zeile, s.height());
        erste = false;
    }
    return y + zeile - r.y();
}

// ---- SPanelKarte -----------------------------------------------------------------------

SPanelKarte::SPanelKarte(SBindung<bool> eingeklappt, QWidget* eltern)
    : QWidget(eltern), zu_(std::move(eingeklappt)) {
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(14, 14, 14, 14);
    spalte->setSpacing(10);
    kopf_ = new QHBoxLayout;
    kopf_->setSpacing(10);
    // The chevron gets a copy whose write goes to the card's own binding and then calls folgen(),
    // so a click folds the card at once. A change of the value from elsewhere shows only when
    // folgen() is called.
    SBindung<bool> zu = zu_;
    zu.schreiben = [this](const bool& w) {
        zu_.setze(w);
        folgen();
    };
    kopf_->addWidget(new KartenPfeil(zu, this));
    spalte->addLayout(kopf_);
    unter_ = new QWidget(this);
    inhalt_ = new QVBoxLayout(unter_);
    inhalt_->setContentsMargins(0, 0, 0, 0);
    inhalt_->setSpacing(10);
    spalte->addWidget(unter_);
    // Takes the initial state from the binding; it has to come after unter_ exists.
    folgen();
}

void SPanelKarte::folgen() {
    unter_->setVisible(!zu_());
    update();
}

void SPanelKarte::paintEvent(QPaintEvent*) {
    QPainter aussen(this);
    cache_.male(aussen, *this, SBildCache::Schluessel(), [this](QPainter& p) {
        const SGlas glas;
        glas.hinten(p, rect());
        glas.vorne(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    });
}

void sLeeren(QLayout* layout) {
    if (!layout) return;
    while (QLayoutItem* i = layout->takeAt(0)) {
        if (QWidget* w = i->widget()) {
            // Deletion waits for the event loop, so the widget is hidden now or it would show
            // through whatever fills the layout next. It is deferred because the call may come
            // from a handler of one of these very widgets.
            w->hide();
            w->deleteLater();
        }
        // A nested layout is its own item: it is emptied first, then deleted as the item below.
        if (QLayout* l = i->layout()) sLeeren(l);
        delete i;
    }
}

namespace {

// An event filter whose QObject parent is the window it closes, so it needs no other pointer and
// is deleted with it.
class SchliessTasten final : public QObject {
public:
    using QObject::QObject;

protected:
    // Sees the window's own key presses and those its controls passed on.
    bool eventFilter(QObject*, QEvent* e) override {
        // Everything but a key press goes on untouched.
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const bool schliessen = (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier) ||
                                k->matches(QKeySequence::Close);
        auto* fenster = qobject_cast<QWidget*>(parent());
        if (!schliessen || !fenster) return false;
        // close() only asks: the window's closeEvent can still refuse. The key counts as used
        // either way.
        fenster->close();
        return true;
    }
};

} // namespace

void sSchliesstMitTasten(QWidget* fenster) {
    fenster->installEventFilter(new SchliessTasten(fenster));
}

// The size is cut first, since std::clamp needs a lower bound no greater than the upper. In a free
// area of 1000 by 800 at the origin, a frame of 300 by 900 at (900, -20) becomes 300 by 800 at
// (700, 0).
QRect sInBereich(QRect r, const QRect& frei) {
    r.setWidth(std::min(r.width(), frei.width()));
    r.setHeight(std::min(r.height(), frei.height()));
    r.moveLeft(std::clamp(r.left(), frei.left(), frei.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), frei.top(), frei.bottom() + 1 - r.height()));
    return r;
}

namespace {

// Watches one window and fits it whenever its frame is new or has changed. It belongs to the
// window and deletes itself after three seconds, so later frame changes are no longer followed.
class Einpasser final : public QObject {
public:
    Einpasser(QWidget* fenster, std::function<void(QSize)> schrumpfen)
        : QObject(fenster), fenster_(fenster), schrumpfen_(std::move(schrumpfen)) {
        fenster->installEventFilter(this);
        // Long enough for the window manager's frame.
        QTimer::singleShot(3000, this, [this] { deleteLater(); });
        // Acts only if the window is already visible; otherwise its Show event brings the first
        // fitting.
        einpassen();
    }

    void einpassen() {
        // innen_ stops a second fitting from starting while resizing or moving is still under way.
        if (innen_ || !fenster_->isVisible()) return;
        const QScreen* s = fenster_->screen();
        if (!s) return;
        const QRect rahmen = fenster_->frameGeometry();
        // What the frame adds around the content: 810 by 640 around 800 by 600 gives 10 by 40. It
        // is zero as long as there is no frame.
        const QSize rand = rahmen.size() - fenster_->size();
        const QPoint versatz = fenster_->geometry().topLeft() - rahmen.topLeft();
        // Only when the frame is new or changed: what the program or the
        // user does with the window afterwards is theirs.
        if (gepasst_ && rand == rand_ && versatz == versatz_) return;
        // Remembered before the window is changed, so the Move and Resize events this causes find
        // the same frame and end at the check above.
        gepasst_ = true;
        rand_ = rand;
        versatz_ = versatz;
        innen_ = true;
        const QRect ziel = sInBereich(rahmen, s->availableGeometry());
        if (ziel.size() != rahmen.size()) {
            // schrumpfen_ and resize() take the content's size, not the frame's: a frame cut to
            // 810 by 600 with 10 by 40 around it leaves 800 by 560.
            const QSize inhalt = ziel.size() - rand;
            if (schrumpfen_)
                schrumpfen_(inhalt);
            else
                fenster_->resize(inhalt);
        }
        // move() places the frame of a window.
        if (ziel.topLeft() != rahmen.topLeft()) fenster_->move(ziel.topLeft());
        innen_ = false;
    }

protected:
    // Only watches. The fitting is queued so that it runs after the window has handled the event,
    // and a queued call is dropped if this object is gone by then.
    bool eventFilter(QObject*, QEvent* e) override {
        const auto art = e->type();
        if (art == QEvent::Show || art == QEvent::Move || art == QEvent::Resize)
            QMetaObject::invokeMethod(
                this, [this] { einpassen(); }, Qt::QueuedConnection);
        return false;
    }

private:
    QWidget* fenster_;
    std::function<void(QSize)> schrumpfen_;
    bool innen_ = false;
    bool gepasst_ = false;
    QSize rand_;
    QPoint versatz_;
};

} // namespace

void sImFreienBereich(QWidget* fenster, std::function<void(QSize)> schrumpfen) {
    // Not leaked: the constructor makes the window its parent.
    new Einpasser(fenster, std::move(schrumpfen));
}

void sTitelFolgtSprache(QWidget& fenster, std::function<QString()> titel) {
    fenster.setWindowTitle(titel());
    // The observer is held by the options, not by the window, so it checks through a guarded
    // pointer that the window still exists.
    QPointer<QWidget> w(&fenster);
    const int kennung = SoundOptionen::gemeinsam().beobachte([w, titel](SoundOptionen::Feld f) {
        if (f == SoundOptionen::Feld::sprache && w) w->setWindowTitle(titel());
    });
    // Ends the observation with the window. The number is captured by value, since nothing of the
    // window may be used at that point.
    QObject::connect(&fenster, &QObject::destroyed,
                     [kennung] { SoundOptionen::gemeinsam().vergiss(kennung); });
}
