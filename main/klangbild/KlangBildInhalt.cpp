/*
 * Fills the visualiser window: the picture at the bottom, the outline with its resize handle above
 * it, and a tool bar that fades in while the pointer is inside. Tools and menus mostly just write
 * a setting; the store's change signal then comes back through einstellungGeaendert(), which
 * refreshes the picture and rebuilds the bar. One animation clock drives the bar's fade, a second
 * the window's height. liste_ is a copy of the picture collection and has to be reloaded before a
 * write that rebuilds the bar, since the counter is taken from it.
 */
#include "main/klangbild/KlangBildInhalt.h"

#include "main/klangbild/KlangBildFenster.h"
#include "main/klangbild/KlangBilder.h"
#include "main/klangbild/SKlangBild.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>

// Q_INIT_RESOURCE must not be used inside a namespace, so this stands outside the unnamed one; the
// static runs it once however many contents are made.
static void klangbildSymboleEinbinden() {
    static const bool einmal = [] {
        Q_INIT_RESOURCE(klangbild);
        return true;
    }();
    (void)einmal;
}

namespace {

const QString haken = QString::fromUtf8("\u2713 ");

// A string_view need not end in a null byte, so the length is passed along.
QString qsv(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// One tool: a symbol in a 22 × 22 square; a click runs the action.
class KlangKnopf : public QWidget {
public:
    KlangKnopf(QString symbol, const char* hilfe, std::function<void()> tippen)
        : symbol_(std::move(symbol)), tippen_(std::move(tippen)) {
        setFixedSize(22, 22);
        setToolTip(tq(hilfe));
        setCursor(Qt::PointingHandCursor);
    }
    void tippe() {
        if (tippen_) tippen_();
    }
    const QString& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const double s = 15.6; // 12 points of symbol face
        p.drawImage(QRectF((width() - s) / 2, (height() - s) / 2, s, s), sSymbolBild(symbol_, s, Qt::white));
    }
    // Accepted so that the press does not travel on to the parent widget.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Letting go outside the button cancels the click.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tippe();
    }

private:
    QString symbol_;
    std::function<void()> tippen_;
};

// The tool bar's capsule.
class Leiste : public QWidget {
public:
    // Presses in the gaps between the tools stop here; otherwise they would reach the content and
    // start dragging the window.
    Leiste() { setAttribute(Qt::WA_NoMousePropagation); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath form = sKapsel(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        p.fillPath(form, QColor::fromRgbF(0.08f, 0.08f, 0.12f, 0.62f));
        p.fillPath(form, QColor::fromRgbF(1, 1, 1, 0.06f));
        p.strokePath(form, QPen(QColor::fromRgbF(1, 1, 1, 0.2f), 1));
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
};

class Trenner : public QWidget {
public:
    Trenner() { setFixedSize(1, 14); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor::fromRgbF(1, 1, 1, 0.4f));
    }
};

// The outline and the resize handle, over everything; lets clicks through.
class Rahmen : public QWidget {
public:
    explicit Rahmen(const KlangBildInhalt& inhalt) : inhalt_(inhalt) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Laid over every frame of the picture beneath: kept as a picture per
    // size and hover, and only its edges copied, where it draws.
    void paintEvent(QPaintEvent*) override {
        const double dpr = devicePixelRatioF();
        // Rounded up so that a fractional scale loses no edge pixels: 101 points at 1.25 are
        // 126.25, so the picture gets 127.
        const QSize pixel(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
        const bool hover = inhalt_.hover();
        if (bild_.size() != pixel || bild_.devicePixelRatio() != dpr || hover != hover_) {
            hover_ = hover;
            sMaleInBild(bild_, pixel, dpr, [this, hover](QPainter& p) { male(p, hover); });
        }
        QPainter p(this);
        // The outline keeps to the outer pixels but in the corners, where it
        // curves in, and the handle lies in the bottom-right corner.
        const int e = ecke, r = rand, w = width(), h = height();
        // At 560 × 320 these are four 30 × 30 corners, two 500 × 2 strips and two 2 × 260 strips.
        // A strip with no length, when a side is 60 or less, is invalid and skipped. Source
        // rectangles are in device pixels, hence the scaling by dpr.
        for (const QRect& stueck :
             {QRect(0, 0, e, e), QRect(w - e, 0, e, e), QRect(0, h - e, e, e), QRect(w - e, h - e, e, e),
              QRect(e, 0, w - 2 * e, r), QRect(e, h - r, w - 2 * e, r), QRect(0, e, r, h - 2 * e),
              QRect(w - r, e, r, h - 2 * e)})
            if (stueck.isValid())
                p.drawImage(stueck.topLeft(), bild_,
                            QRect((QPointF(stueck.topLeft()) * dpr).toPoint(),
                                  (QSizeF(stueck.size()) * dpr).toSize()));
    }

private:
    // The corner's curve begins 1.528 radii (18) from the corner; the handle
    // ends 21 points from the edges.
    static constexpr int ecke = 30, rand = 2;

    void male(QPainter& p, bool hover) const {
        p.setRenderHint(QPainter::Antialiasing);
        // The half-point inset keeps the one-point line wholly inside the widget.
        p.strokePath(sKontinuierlich(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18),
                     QPen(QColor::fromRgbF(1, 1, 1, 0.14f), 1));
        const double s = 13; // 10 points, bold
        const QColor farbe = QColor::fromRgbF(1, 1, 1, hover ? 0.7f : 0.25f);
        p.drawImage(QRectF(width() - 8 - s, height() - 8 - s, s, s),
                    sSymbolBild("arrow.up.left.and.arrow.down.right", s, farbe));
    }

    const KlangBildInhalt& inhalt_;
    QImage bild_;
    bool hover_ = false;
};

SText* kleinText(const QString& text, double deckkraft) {
    auto* t = new SText(text, 10, QFont::Bold, QColor::fromRgbF(1, 1, 1, float(deckkraft)));
    return t;
}

} // namespace

KlangBildInhalt::KlangBildInhalt(KlangBildFenster& steuerung, QWidget& fenster)
    : QWidget(&fenster), steuerung_(steuerung), fenster_(fenster), e_(steuerung.vorgaben()) {
    klangbildSymboleEinbinden();
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    liste_ = KlangBilder::liste();

    bild_ = new SKlangBild(KlangBildWahl{}, this);
    if (steuerung_.umgebung().quelle) bild_->setzeQuelle(steuerung_.umgebung().quelle);
    // Mouse events pass through the picture to this widget, which handles dragging and the handle.
    bild_->setAttribute(Qt::WA_TransparentForMouseEvents);
    rahmen_ = new Rahmen(*this);
    rahmen_->setParent(this);
    bildAnwenden();
    werkzeugeBauen();

    takt_ = std::make_unique<STakt>(this, std::initializer_list<SAnimiert*>{&sicht_});
    takt_->nachSchritt = [this] { werkzeugeLegen(); };
    hoehenTakt_ = std::make_unique<STakt>(this, std::initializer_list<SAnimiert*>{&hoehe_});
    // The animated value is applied to the real window, so every step also runs through
    // resizeEvent() and lays out the children again.
    hoehenTakt_->nachSchritt = [this] { fenster_.resize(fenster_.width(), int(std::lround(hoehe_.wert()))); };

    wechsler_.setInterval(20000);
    connect(&wechsler_, &QTimer::timeout, this, [this] { wechslerFeuert(); });
    // With this as the context object the connection ends with the content, although the store
    // lives on.
    connect(&steuerung_.vorgaben(), &SPanelVorgaben::geaendert, this,
            [this](const QString& k) { einstellungGeaendert(k); });
}

KlangBildInhalt::~KlangBildInhalt() = default;

void KlangBildInhalt::einstellungGeaendert(const QString& k) {
    // The prefix also lets "klangbildAuto" and "klangbildVorn" through, whose symbols in the bar
    // must change. The frame's key begins with "fensterRahmen", so moving the window does not
    // rebuild the bar.
    if (!k.startsWith("klangbild")) return;
    bildAnwenden();
    werkzeugeBauen();
    if (k == KlangBildEinstellung::auswahlSchluessel) passeAn(true);
}

// An empty selection gives a null image, which means no picture.
void KlangBildInhalt::bildAnwenden() {
    const QString auswahl = e_.auswahl();
    bild_->setzeWahl(
        KlangBildWahl{klangStilOder(e_.stil().toStdString()), klangFarbeOder(e_.farbe().toStdString()),
                      klangReaktionOder(e_.reaktion().toStdString()),
                      auswahl.isEmpty() ? QImage() : KlangBilder::bild(auswahl), e_.dunkel(), 18});
}

QString KlangBildInhalt::zaehler() const {
    // indexOf() gives -1 for a selection that is not in the list, so without a picture the counter
    // reads "0/5", and "3/5" on the third of five.
    return QString("%1/%2").arg(liste_.indexOf(e_.auswahl()) + 1).arg(liste_.size());
}

// Replaces the whole bar rather than updating it. The old one is hidden at once but deleted later,
// because the rebuild is often set off by a click on one of its own buttons, whose handler is
// still running.
void KlangBildInhalt::werkzeugeBauen() {
    if (werkzeuge_) {
        werkzeuge_->hide();
        werkzeuge_->deleteLater();
    }
    auto* w = new Leiste;
    w->setParent(this);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(8, 5, 8, 5);
    l->setSpacing(4);
    const auto knopf = [l](const QString& symbol, const char* hilfe, std::function<void()> tun) {
        l->addWidget(new KlangKnopf(symbol, hilfe, std::move(tun)), 0, Qt::AlignVCenter);
    };
    const auto menue = [l](const QString& symbol, const char* hilfe, std::function<void(QMenu&)> fuellen) {
        auto* m = new SMenueKnopf(symbol, 12, Qt::white, {}, std::move(fuellen));
        m->setToolTip(tq(hilfe));
        m->setFixedWidth(24);
        l->addWidget(m, 0, Qt::AlignVCenter);
    };

    knopf("photo.badge.plus", "Eigene Bilder hinzufügen", [this] { bilderHinzufuegen(); });
    // The counter and the tools that act on a picture exist only while the collection has one.
    if (!liste_.isEmpty()) {
        knopf("chevron.left", "Voriges Bild", [this] { bildWechseln(-1); });
        l->addWidget(kleinText(zaehler(), 0.85), 0, Qt::AlignVCenter);
        knopf("chevron.right", "Nächstes Bild", [this] { bildWechseln(1); });
        knopf("photo.slash", "Ohne Bild", [this] { ohneBild(); });
        knopf("trash", "Dieses Bild aus der Sammlung löschen", [this] { bildLoeschen(); });
    }
    l->addWidget(new Trenner, 0, Qt::AlignVCenter);
    knopf("chevron.left.circle", "Voriger Stil", [this] { weiterStil(-1); });
    auto* stil = kleinText(tq(std::string(name(klangStilOder(e_.stil().toStdString())))), 1);
    // Shorter style names share this width, so the arrows on both sides do not shift from style to
    // style.
    stil->setMinimumWidth(70);
    stil->setzeAusrichtung(Qt::AlignCenter);
    l->addWidget(stil, 0, Qt::AlignVCenter);
    knopf("chevron.right.circle", "Nächster Stil", [this] { weiterStil(1); });
    menue("paintpalette", "Farbwelt", [this](QMenu& m) { farbMenue(m); });
    menue("sparkles", "Wie das Bild auf den Klang reagiert", [this](QMenu& m) { reaktionsMenue(m); });
    menue("circle.lefthalf.filled", "Bild abdunkeln", [this](QMenu& m) { dunkelMenue(m); });
    const bool automatisch = steuerung_.vorgaben().wahr("klangbildAuto", false);
    knopf(automatisch ? "arrow.triangle.2.circlepath.circle.fill" : "arrow.triangle.2.circlepath.circle",
          "Stil alle 20 Sekunden automatisch wechseln", [this] { autoUmschalten(); });
    const bool vorn = steuerung_.vorgaben().wahr("klangbildVorn", false);
    knopf(vorn ? "pin.fill" : "pin", "Immer im Vordergrund (sonst auf dem Schreibtisch hinter den Fenstern)",
          [this] { vornUmschalten(); });
    knopf("xmark.circle.fill", "Klang-Bild schließen", [this] { steuerung_.schliessen(); });

    // The widget owns the effect; werkzeugeLegen() finds it again through graphicsEffect() to set
    // the fade.
    auto* deckung = new QGraphicsOpacityEffect(w);
    w->setGraphicsEffect(deckung);
    werkzeuge_ = w;
    // Applies the current fade value, so a bar rebuilt under the pointer is visible straight away.
    werkzeugeLegen();
}

void KlangBildInhalt::werkzeugeLegen() {
    if (!werkzeuge_) return;
    const double v = sicht_.wert();
    const QSize g = werkzeuge_->sizeHint();
    // Sized by hand, as this widget has no layout. With a bar 32 high, a fade value of 1 puts its
    // top at 8, 0.5 at -12 and 0 at -32, just above the edge.
    werkzeuge_->resize(g);
    // Slides in from the top edge while it fades in.
    werkzeuge_->move((width() - g.width()) / 2, int(std::lround(8 - (1 - v) * (g.height() + 8))));
    if (auto* d = qobject_cast<QGraphicsOpacityEffect*>(werkzeuge_->graphicsEffect())) d->setOpacity(v);
    // Hidden altogether once faded out, so an unseen bar takes no clicks.
    werkzeuge_->setVisible(v > 0.001);
    werkzeuge_->raise();
}

// An unchanged state returns early and does not restart the fade. The outline is repainted too,
// because Rahmen reads hover() for the brightness of the handle.
void KlangBildInhalt::setzeHover(bool an) {
    if (hover_ == an) return;
    hover_ = an;
    sicht_.ausklingen(an ? 1 : 0, 0.2);
    werkzeugeLegen();
    takt_->anstossen();
    rahmen_->update();
}

void KlangBildInhalt::weiterStil(int schritt) {
    // The leading :: picks the free function; the bare name would find this method instead.
    e_.setzeStil(qsv(::weiterStil(e_.stil().toStdString(), schritt)));
}

void KlangBildInhalt::bildWechseln(int schritt) {
    liste_ = KlangBilder::liste();
    if (liste_.isEmpty()) {
        werkzeugeBauen();
        return;
    }
    const int n = int(liste_.size());
    const int p = int(liste_.indexOf(e_.auswahl()));
    // Adding n before the second remainder keeps the index from going negative: with five
    // pictures, one step back from 0 gives (-1 + 5) % 5 = 4, the last. Without a selection p is
    // -1, and one step forward gives 0, the first.
    e_.setzeAuswahl(liste_[((p + schritt) % n + n) % n]);
}

void KlangBildInhalt::ohneBild() {
    e_.setzeAuswahl({});
}

// The list is reloaded before the new selection is written, so the bar is rebuilt with the right
// count. The first remaining picture takes over, or none if the collection is now empty.
void KlangBildInhalt::bildLoeschen() {
    const QString auswahl = e_.auswahl();
    if (auswahl.isEmpty()) return;
    KlangBilder::entfernen(auswahl);
    liste_ = KlangBilder::liste();
    e_.setzeAuswahl(liste_.isEmpty() ? QString() : liste_.front());
}

void KlangBildInhalt::bilderHinzufuegen() {
    KlangBilder::hinzufuegenDialog();
    liste_ = KlangBilder::liste();
    // This method writes no setting itself, so it rebuilds the bar directly instead of waiting for
    // a change signal.
    werkzeugeBauen();
}

// Only the stored switch changes. The timer keeps its rhythm, so the first automatic change can
// come at any moment within the next 20 seconds.
void KlangBildInhalt::autoUmschalten() {
    auto& v = steuerung_.vorgaben();
    v.setzeWahr("klangbildAuto", !v.wahr("klangbildAuto", false));
}

void KlangBildInhalt::vornUmschalten() {
    auto& v = steuerung_.vorgaben();
    v.setzeWahr("klangbildVorn", !v.wahr("klangbildVorn", false));
    // Must follow the write, since niveauAnwenden() reads the level from the store.
    if (steuerung_.offen()) steuerung_.niveauAnwenden();
}

void KlangBildInhalt::farbMenue(QMenu& m) {
    const QString jetzt = e_.farbe();
    for (KlangFarbe f : KlangVokabular::farben) {
        const QString roh = qsv(rohwert(f));
        // The tick is decided by the raw value, not by the title, which is translated.
        const QString titel = (jetzt == roh ? haken : QString()) + tq(std::string(name(f)));
        connect(m.addAction(titel), &QAction::triggered, this, [this, roh] { e_.setzeFarbe(roh); });
    }
}

void KlangBildInhalt::reaktionsMenue(QMenu& m) {
    const QString jetzt = e_.reaktion();
    for (KlangReaktion r : KlangVokabular::reaktionen) {
        const QString roh = qsv(rohwert(r));
        const QString titel = (jetzt == roh ? haken : QString()) + tq(std::string(name(r)));
        connect(m.addAction(titel), &QAction::triggered, this, [this, roh] { e_.setzeReaktion(roh); });
    }
}

void KlangBildInhalt::dunkelMenue(QMenu& m) {
    const double jetzt = e_.dunkel();
    for (double wert : {0.0, 0.2, 0.4, 0.6}) {
        // An exact comparison: the default 0.4 ticks "40 %", while a stored value outside these
        // four steps, such as 0.3, ticks none.
        const QString titel = (jetzt == wert ? haken : QString()) + tq("Bild abdunkeln") + " " +
                              QString::number(std::lround(wert * 100)) + " %";
        connect(m.addAction(titel), &QAction::triggered, this, [this, wert] { e_.setzeDunkel(wert); });
    }
}

void KlangBildInhalt::kontextMenue(QMenu& m) {
    connect(m.addAction(tq("Bilder hinzufügen …")), &QAction::triggered, this,
            [this] { bilderHinzufuegen(); });
    connect(m.addAction(tq("Klang-Bild schließen")), &QAction::triggered, this,
            [this] { steuerung_.schliessen(); });
}

// The timer runs whether or not automatic change is on; the switch is looked up at each tick.
void KlangBildInhalt::wechslerFeuert() {
    if (steuerung_.vorgaben().wahr("klangbildAuto", false)) weiterStil(1);
}

// Keeps the window's width and derives the height from the picture's ratio, or 16:9 without one.
// At 560 wide that is 315 without a picture; a 4000 × 500 picture would give 70 and is raised to
// 120. The ratio is kept in verhaeltnis_ for dragging the handle.
void KlangBildInhalt::passeAn(bool animiert) {
    double r = 16.0 / 9.0;
    const QString auswahl = e_.auswahl();
    const QImage b = auswahl.isEmpty() ? QImage() : KlangBilder::bild(auswahl);
    if (!b.isNull() && b.height() > 0) r = double(b.width()) / b.height();
    verhaeltnis_ = r;
    const double hoehe = std::max(fenster_.width() / r, 120.0);
    if (!animiert) {
        hoehe_.setze(hoehe);
        fenster_.resize(fenster_.width(), int(std::lround(hoehe)));
        return;
    }
    // Starts from the real height, since the window may have been resized by the handle since the
    // last animation.
    hoehe_.setze(fenster_.height());
    hoehe_.ausklingen(hoehe, 0.25);
    fenster_.resize(fenster_.width(), int(std::lround(hoehe_.wert())));
    hoehenTakt_->anstossen();
}

void KlangBildInhalt::resizeEvent(QResizeEvent*) {
    bild_->setGeometry(rect());
    rahmen_->setGeometry(rect());
    // The order matters: the outline goes above the picture, then werkzeugeLegen() raises the bar
    // above the outline.
    rahmen_->raise();
    werkzeugeLegen();
}

void KlangBildInhalt::enterEvent(QEnterEvent*) {
    setzeHover(true);
}

// Moving onto a child widget sends no leave event here, so the bar stays while its buttons are
// used.
void KlangBildInhalt::leaveEvent(QEvent*) {
    setzeHover(false);
}

void KlangBildInhalt::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    const bool amGriff = p.x() >= width() - griff && p.y() >= height() - griff;
    if (amGriff) {
        start_ = std::pair{e->globalPosition().toPoint(), fenster_.size()};
        return;
    }
    // Wayland lets no program place its windows: the compositor moves it.
    if (QGuiApplication::platformName().startsWith("wayland"))
        if (QWindow* w = fenster_.windowHandle(); w && w->startSystemMove()) return;
    // Reached off Wayland, or when the compositor declines the move. When it accepts, ziehAktiv_
    // stays false and mouseMoveEvent() moves nothing.
    zieh_.reset();
    ziehAktiv_ = true;
}

void KlangBildInhalt::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const QPoint m = e->globalPosition().toPoint();
    if (start_) {
        // Only the horizontal distance counts; the height follows the ratio. Dragging 100 to the
        // right from a width of 560 gives 660, and at 16:9 a height of 371. The width stops at
        // 220.
        const int breite = std::max(m.x() - start_->first.x() + start_->second.width(), 220);
        const int hoehe = int(std::lround(std::max(breite / verhaeltnis_, 120.0)));
        fenster_.resize(breite, hoehe); // the top-left corner stays
        return;
    }
    if (!ziehAktiv_) return;
    // The anchor is taken at the first move, not at the press. Global coordinates are needed
    // because local ones shift along with the window being moved.
    if (!zieh_) zieh_ = std::pair{m, fenster_.pos()};
    fenster_.move(m - zieh_->first + zieh_->second);
}

void KlangBildInhalt::mouseReleaseEvent(QMouseEvent*) {
    start_.reset();
    zieh_.reset();
    ziehAktiv_ = false;
}

void KlangBildInhalt::contextMenuEvent(QContextMenuEvent* e) {
    QMenu m(this);
    kontextMenue(m);
    m.exec(e->globalPos());
}

// Runs its steps at the first show only: a restored frame keeps its width while its height is
// fitted to the picture, without animation. Showing the window again leaves size and timer alone.
void KlangBildInhalt::showEvent(QShowEvent*) {
    if (!erstesZeigen_) return;
    erstesZeigen_ = false;
    passeAn(false);
    wechsler_.start();
}
