/*
 * Shows the sampler's sound library as a foldable panel of tiles that can be tapped or dragged.
 * Header, chips, speaker menu and search field change the panel's state; anwenden then sets what
 * is visible, and liste builds new tiles from the catalogue or from the user's own phrases. The
 * tile field measures and wraps them, and the scroll area takes its height from that result. Each
 * tile carries a closure that plays it and a text payload that the card decodes when it is dropped
 * on a pad. Bank, speaker and search live in this panel, while the open flag is read from the
 * card's settings.
 */
#include "main/padansicht/SamplerBibliothek.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/padansicht/SamplerKarte.h"
#include "main/panel/SChip.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"
#include "main/sampler/SEigeneSprueche.h"
#include "main/sampler/SSampleKatalog.h"
#include "main/sampler/SSprache.h"
#include "main/sampler/SoundSampler.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QColor weiss(double a) {
    return QColor::fromRgbF(1, 1, 1, float(a));
}

// Used both between neighbouring tiles and between rows.
constexpr double kachelAbstand = 5;
// A slim, light scroll bar on the dark panel.
constexpr const char* schmaleRolle =
    "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; } "
    "QScrollBar::handle:vertical { background: rgba(255,255,255,0.25); border-radius: 4px; min-height: 20px; "
    "} "
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; } "
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }";
constexpr double hoechsteRolle = 150;

QFont kachelSchrift() {
    return sSchrift(10.5, QFont::DemiBold);
}

// The panel's header: a chevron, the title and free space, all clickable.
class BibKopf : public QWidget {
public:
    BibKopf(std::function<bool()> offen, std::function<void()> tippen, QWidget* eltern)
        : QWidget(eltern), offen_(std::move(offen)), tippen_(std::move(tippen)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        const QFontMetricsF m(sSchrift(11.5, QFont::Bold));
        // 9 for the chevron and 6 for the gap put the text at x = 15, which is where paintEvent
        // draws it.
        return {int(std::ceil(9 + 6 + m.horizontalAdvance(text()))), int(std::ceil(m.height()))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor farbe = weiss(0.85);
        const QImage pfeil = sSymbolBild(
            offen_() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 9, farbe);
        if (!pfeil.isNull()) p.drawImage(QRectF(0, (height() - 9) / 2.0, 9, 9), pfeil);
        p.setFont(sSchrift(11.5, QFont::Bold));
        p.setPen(farbe);
        p.drawText(QRectF(15, 0, width() - 15, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The release must still lie inside the header, so sliding off before letting go cancels
        // the click.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && tippen_) tippen_();
    }

private:
    static QString text() { return tq("Sound-Bibliothek – 825 Sounds"); }
    std::function<bool()> offen_;
    std::function<void()> tippen_;
};

// A scroll area at most 150 points high that is as high as its tiles need.
class KachelRolle : public QScrollArea {
public:
    KachelRolle(KachelFeld* feld, QWidget* eltern) : QScrollArea(eltern), feld_(feld) {
        // The field is not resized by the scroll area; anpassen gives it its width and full
        // height.
        setWidgetResizable(false);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } %1")
                          .arg(QString::fromUtf8(schmaleRolle)));
        viewport()->setAutoFillBackground(false);
        // The scroll area takes ownership of the field here, which is why the field can be created
        // without a parent.
        setWidget(feld);
        feld->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void anpassen() {
        // Fits the field to the width the viewport leaves and caps the visible height. Tiles
        // needing 62 points give a height of 62 with nothing to scroll; tiles needing 240 give 150
        // and the rest scrolls. It has to run after every change of tiles or width, because the
        // wrapped height depends on both. The lower bound of 1 keeps the width positive before the
        // first layout.
        const int breite = std::max(1, viewport()->width());
        const int hoch = feld_->heightForWidth(breite);
        feld_->resize(breite, hoch);
        setFixedHeight(std::min(int(hoechsteRolle), hoch));
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QScrollArea::resizeEvent(e);
        anpassen();
    }

private:
    // Kept as its own type because heightForWidth is asked on it directly; the scroll area owns
    // the object.
    KachelFeld* feld_;
};

} // namespace

// ---- KachelFeld ----

KachelFeld::KachelFeld(QWidget* eltern) : QWidget(eltern) {
    // Without tracking, move events arrive only while a button is held, which is all that dragging
    // needs.
    setMouseTracking(false);
    setFocusPolicy(Qt::TabFocus);
}

void KachelFeld::setzeKacheln(std::vector<Kachel> k) {
    // Replaces all tiles and keeps kacheln_ and lage_ the same length, as painting and hit tests
    // use one index for both. A pending press is dropped, since its index belonged to the old list
    // and the release could otherwise play a different sound. The keyboard position stays if it
    // still exists: position 300 survives in a list of 400 but returns to 0 in a list of 25.
    kacheln_ = std::move(k);
    gedrueckt_.reset();
    if (aktuell_ >= kacheln_.size()) aktuell_ = 0;
    lage_ = anordnen(width());
    updateGeometry();
    update();
}

QSizeF KachelFeld::groesse(const Kachel& k) const {
    const QFontMetricsF m(kachelSchrift());
    // From the left: 8 margin, 7 dot, 4 gap, text, 8 margin. paintEvent relies on the same
    // numbers, with the dot at 8 and the text at 19, so a change here must be made there too. A
    // text 41.2 wide counts as 42 and gives a tile of 69.
    return {8 + 7 + 4 + std::ceil(m.horizontalAdvance(k.text)) + 8, std::ceil(m.height()) + 10};
}

std::vector<QRectF> KachelFeld::anordnen(double breite) const {
    std::vector<QRectF> r;
    r.reserve(kacheln_.size());
    double x = 0, y = 0, zeile = 0;
    for (const Kachel& k : kacheln_) {
        const QSizeF g = groesse(k);
        // Wraps when the tile would pass the right edge. At width 200, tiles 90 wide and 24 high
        // start at x = 0 and 95; the third would reach 280, so it moves to x = 0, y = 29. The test
        // x > 0 leaves a tile wider than the field alone on its row instead of opening an empty
        // one first.
        if (x > 0 && x + g.width() > breite) {
            x = 0;
            y += zeile + kachelAbstand;
            zeile = 0;
        }
        r.emplace_back(QPointF(x, y), g);
        x += g.width() + kachelAbstand;
        zeile = std::max(zeile, g.height());
    }
    return r;
}

QRectF KachelFeld::rechteck(std::size_t i) const {
    // An index past the end yields an empty rectangle, not an error.
    return i < lage_.size() ? lage_[i] : QRectF();
}

std::optional<std::size_t> KachelFeld::kachelBei(QPointF p) const {
    // A point in the gap between tiles belongs to none of them.
    for (std::size_t i = 0; i < lage_.size(); ++i)
        if (lage_[i].contains(p)) return i;
    return std::nullopt;
}

QSize KachelFeld::sizeHint() const {
    // 300 is only a nominal width; inside the scroll area the real size comes from anpassen.
    return {300, heightForWidth(300)};
}

int KachelFeld::heightForWidth(int breite) const {
    // Works on a fresh arrangement and leaves lage_ alone, because a caller may ask about widths
    // the field never takes. Without tiles the height is 0.
    const auto r = anordnen(breite);
    double unten = 0;
    for (const QRectF& q : r)
        unten = std::max(unten, q.bottom());
    return int(std::ceil(unten));
}

void KachelFeld::resizeEvent(QResizeEvent*) {
    lage_ = anordnen(width());
}

void KachelFeld::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = kachelSchrift();
    p.setFont(f);
    for (std::size_t i = 0; i < kacheln_.size() && i < lage_.size(); ++i) {
        const QRectF r = lage_[i];
        // The list can hold hundreds of tiles while few are in view, so those outside the
        // repainted area are skipped.
        if (!r.intersects(e->rect())) continue;
        const Kachel& k = kacheln_[i];
        // Set anew for each tile, so the full opacity used for a focus ring does not carry over to
        // the next one.
        p.setOpacity(k.bereit ? 1.0 : 0.5);
        const QPainterPath form = sKapsel(r.adjusted(0.4, 0.4, -0.4, -0.4));
        p.fillPath(form, weiss(k.bereit ? 0.1 : 0.04));
        QColor rand = k.farbe;
        rand.setAlphaF(0.5f);
        p.setPen(QPen(rand, 0.8));
        p.setBrush(Qt::NoBrush);
        p.drawPath(form);
        p.setPen(Qt::NoPen);
        p.setBrush(k.farbe);
        p.drawEllipse(QRectF(r.left() + 8, r.center().y() - 3.5, 7, 7));
        p.setPen(Qt::white);
        p.drawText(QRectF(r.left() + 19, r.top(), r.width() - 19, r.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, k.text);
        if (i == aktuell_ && sFokusSichtbar(*this)) {
            // The ring stays fully visible even on a tile that is dimmed because it is not ready.
            p.setOpacity(1.0);
            sFokusRing(p, form);
        }
    }
}

void KachelFeld::keyPressEvent(QKeyEvent* e) {
    const std::size_t n = kacheln_.size();
    // Combinations with modifiers go on to the parent. The keypad flag is masked out because Qt
    // also sets it for number pad keys, and on macOS for the arrows. Returning on an empty list
    // also protects n - 1 and the indexing below.
    if (n == 0 || (e->modifiers() & ~Qt::KeypadModifier)) {
        QWidget::keyPressEvent(e);
        return;
    }
    std::size_t neu = aktuell_;
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        neu = aktuell_ > 0 ? aktuell_ - 1 : 0;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        neu = std::min(aktuell_ + 1, n - 1);
        break;
    case Qt::Key_Home:
        neu = 0;
        break;
    case Qt::Key_End:
        neu = n - 1;
        break;
    default:
        if (sAusloeseTaste(*e)) {
            // A held key plays the sound once; its repeats are still accepted below, so they do
            // not reach the parent widgets.
            if (!e->isAutoRepeat() && kacheln_[aktuell_].bereit && kacheln_[aktuell_].tippen)
                kacheln_[aktuell_].tippen();
            e->accept();
            return;
        }
        QWidget::keyPressEvent(e);
        return;
    }
    // Accepted even at the first or last tile, where nothing moves, so the surrounding scroll area
    // does not react to the same arrow key.
    e->accept();
    if (neu == aktuell_) return;
    aktuell_ = neu;
    update();
}

void KachelFeld::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // Whether the focus ring is drawn depends on the focus, so both focus events need a repaint.
    update();
}

void KachelFeld::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

bool KachelFeld::event(QEvent* e) {
    // One widget paints all tiles, so the tip has to be chosen by position. Passing the tile's
    // rectangle lets Qt hide the tip once the pointer leaves that tile.
    if (e->type() == QEvent::ToolTip) {
        auto* h = static_cast<QHelpEvent*>(e);
        const auto i = kachelBei(h->pos());
        if (i && !kacheln_[*i].tooltip.isEmpty())
            QToolTip::showText(h->globalPos(), kacheln_[*i].tooltip, this, lage_[*i].toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

void KachelFeld::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Only remembers the tile: whether this becomes a tap or a drag is decided by the following
    // move or release.
    gedrueckt_ = kachelBei(e->position());
    druckPunkt_ = e->position().toPoint();
}

void KachelFeld::mouseMoveEvent(QMouseEvent* e) {
    if (!gedrueckt_ || !(e->buttons() & Qt::LeftButton)) return;
    // Small movements of the hand below the platform's drag distance still count as a tap.
    if ((e->position().toPoint() - druckPunkt_).manhattanLength() < QApplication::startDragDistance()) return;
    const std::size_t i = *gedrueckt_;
    // Cleared before the drag starts, so a later release cannot also play the tile.
    gedrueckt_.reset();
    if (i >= kacheln_.size()) return;
    auto* daten = new QMimeData;
    // The pads read this text when it is dropped; the QDrag takes ownership of the mime data.
    daten->setText(kacheln_[i].nutzlast);
    auto* zug = new QDrag(this);
    zug->setMimeData(daten);
    QImage bild(lage_[i].size().toSize(), QImage::Format_ARGB32_Premultiplied);
    bild.fill(Qt::transparent);
    {
        // Draws just this tile into the drag picture. The painter's shift and the target offset
        // cancel out, so the tile lands at the picture's origin. The block ends the painter before
        // the image is converted to a pixmap.
        QPainter p(&bild);
        p.translate(-lage_[i].topLeft());
        render(&p, lage_[i].topLeft().toPoint(), QRegion(lage_[i].toAlignedRect()), QWidget::DrawChildren);
    }
    zug->setPixmap(QPixmap::fromImage(bild));
    zug->exec(Qt::CopyAction);
}

void KachelFeld::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !gedrueckt_) return;
    const std::size_t i = *gedrueckt_;
    gedrueckt_.reset();
    // Plays only if the button is released on the tile where it was pressed and that tile is
    // ready.
    if (i < kacheln_.size() && lage_[i].contains(e->position()) && kacheln_[i].bereit && kacheln_[i].tippen)
        kacheln_[i].tippen();
}

// ---- SamplerBibliothek ----

SamplerBibliothek::SamplerBibliothek(SamplerKarte& karte, QWidget* eltern) : QWidget(eltern), karte_(karte) {
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(10, 10, 10, 10);
    spalte->setSpacing(6);
    spalte->addWidget(new BibKopf([this] { return offen(); }, [this] { setzeOffen(!offen()); }, this));

    // Holds everything below the header, so folding the panel means hiding this one widget.
    inhalt_ = new QWidget(this);
    auto* innen = new QVBoxLayout(inhalt_);
    innen->setContentsMargins(0, 0, 0, 0);
    innen->setSpacing(6);
    spalte->addWidget(inhalt_);

    // Filter row: five category chips and, for spoken phrases, the speaker menu.
    auto* filter = new QHBoxLayout;
    filter->setSpacing(6);
    const char* titel[] = {"Alle", "Sprüche", "DJ-Effekte", "Drums & Bass", "Eigene"};
    SChip::Stil cs;
    cs.schrift = 10;
    cs.gewicht = QFont::DemiBold;
    cs.innen = QMarginsF(8, 4, 8, 4);
    cs.textDeckkraft = 0.85;
    cs.grundDeckkraft = 0.1;
    // The chip's position is the bank number used throughout: 0 all, 1 phrases, 2 effects, 3 drums
    // and bass, 4 own.
    for (int i = 0; i < 5; ++i) {
        auto* c = new SChip(
            tq(titel[i]), i == bibBank_, [this, i] { setzeBibBank(i); }, cs, inhalt_);
        chips_.push_back(c);
        filter->addWidget(c);
    }
    SKapsel::Stil ks;
    ks.punkte = 10;
    ks.gewicht = QFont::DemiBold;
    ks.innenH = 8;
    ks.innenV = 4;
    ks.fuellung = weiss(0.18);
    auto* sprecher = new SKapsel(sprecherText(), {}, ks, {}, inhalt_);
    sprecher->setCursor(Qt::PointingHandCursor);
    sprecherKnopf_ = sprecher;
    // The menu opens on the press, as a pull-down does.
    class Oeffner : public QObject {
    public:
        // As a child of the panel, the filter is deleted together with it.
        explicit Oeffner(SamplerBibliothek& b) : QObject(&b), b_(b) {}
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() != QEvent::MouseButtonPress) return false;
            auto* w = static_cast<QWidget*>(o);
            // Built anew for each press; returning true afterwards keeps the press from the
            // capsule itself.
            QMenu m(w);
            b_.sprecherMenue(m);
            m.exec(w->mapToGlobal(QPoint(0, w->height() + 2)));
            return true;
        }

    private:
        SamplerBibliothek& b_;
    };
    sprecher->installEventFilter(new Oeffner(*this));
    filter->addWidget(sprecher);
    filter->addStretch(1);
    innen->addLayout(filter);

    suchFeld_ = new QLineEdit(inhalt_);
    suchFeld_->setPlaceholderText(tq("Suchen …"));
    suchFeld_->setClearButtonEnabled(false);
    suchFeld_->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,0.08); color: white; "
                                            "border: 1px solid rgba(255,255,255,0.18); "
                                            "border-radius: 5px; padding: 2px 6px; font-size: 11px; }"));
    connect(suchFeld_, &QLineEdit::textChanged, this, [this](const QString& t) { setzeSuche(t); });
    innen->addWidget(suchFeld_);

    SKapsel::Stil es;
    es.punkte = 11;
    es.gewicht = QFont::Bold;
    es.innenH = 10;
    es.innenV = 6;
    es.markeFuellung = true;
    es.text = Qt::black;
    auto* erzeugen = new SKapsel(
        tq("Eigenen Spruch erzeugen …"), QStringLiteral("plus.circle.fill"), es,
        [this] { karte_.blattOeffnen(); }, inhalt_);
    erzeugen_ = erzeugen;
    auto* erzeugenReihe = new QHBoxLayout;
    erzeugenReihe->addWidget(erzeugen);
    erzeugenReihe->addStretch(1);
    innen->addLayout(erzeugenReihe);

    feld_ = new KachelFeld;
    rolle_ = new KachelRolle(feld_, inhalt_);
    innen->addWidget(rolle_);

    leer_ = new SText(tq("Noch keine eigenen Sprüche – tippe auf „Eigenen Spruch erzeugen“."), 10.5,
                      QFont::Normal, weiss(0.5), inhalt_);
    leer_->setzeUmbruch(true);
    innen->addWidget(leer_);

    auto* hinweis = new SText(tq("Antippen = vorhören. Auf ein Pad ziehen = dort ablegen."), 9.5,
                              QFont::Normal, weiss(0.45), inhalt_);
    innen->addWidget(hinweis);

    // Phrases can be added or removed while the panel is shown; liste rebuilds the tiles and also
    // refreshes the hint for an empty list.
    connect(&karte_.eigene(), &SEigeneSprueche::eintraegeGeaendert, this, [this] { liste(); });
    // Both calls need every widget created above, so they stay at the end.
    anwenden();
    liste();
}

void SamplerBibliothek::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(sKontinuierlich(QRectF(rect()), 12), weiss(0.05));
}

bool SamplerBibliothek::offen() const {
    // Read from the settings each time, with no copy kept here; with nothing stored the panel is
    // open.
    return karte_.vorgaben().wahr(SamplerKarte::schluesselBibliothek, true);
}

void SamplerBibliothek::setzeOffen(bool o) {
    // Stored first, because anwenden reads the flag back through offen().
    karte_.vorgaben().setzeWahr(SamplerKarte::schluesselBibliothek, o);
    anwenden();
}

void SamplerBibliothek::setzeBibBank(int i) {
    bibBank_ = i;
    anwenden();
    liste();
}

void SamplerBibliothek::setzeBibSprecher(int i) {
    bibSprecher_ = i;
    anwenden();
    liste();
}

void SamplerBibliothek::setzeSuche(const QString& s) {
    // Ends the loop between field and state: setText below emits textChanged, which calls this
    // method again with the text already stored in suche_, and that call returns here.
    if (s == suche_) return;
    suche_ = s;
    if (suchFeld_->text() != s) suchFeld_->setText(s);
    liste();
}

QString SamplerBibliothek::sprecherText() const {
    const auto& tabelle = SSampleKatalog::sprecher();
    // -1 stands for all speakers, and any other number outside the table is shown the same way.
    if (bibSprecher_ < 0 || bibSprecher_ >= static_cast<int>(tabelle.size())) return tq("Alle Sprecher");
    const SSprecher& s = tabelle[static_cast<std::size_t>(bibSprecher_)];
    return qs(std::string(s.name)) + QStringLiteral(" (") + qs(std::string(s.sprache)) + QStringLiteral(")");
}

void SamplerBibliothek::sprecherMenue(QMenu& m) {
    m.addAction(tq("Alle Sprecher"), this, [this] { setzeBibSprecher(-1); });
    const auto& tabelle = SSampleKatalog::sprecher();
    for (std::size_t i = 0; i < tabelle.size(); ++i) {
        const SSprecher& s = tabelle[i];
        // The table index becomes the speaker number that treffer compares with, so the menu must
        // keep the table's order.
        const int nr = static_cast<int>(i);
        m.addAction(qs(std::string(s.name)) + QStringLiteral(" (") + qs(std::string(s.sprache)) +
                        QStringLiteral(", ") + tq(s.geschlecht == "m" ? "männlich" : "weiblich") +
                        QStringLiteral(")"),
                    this, [this, nr] { setzeBibSprecher(nr); });
    }
}

void SamplerBibliothek::anwenden() {
    // Updates visibility, chip marks and the speaker label from the current state without touching
    // the tiles; callers that change the selection also call liste.
    inhalt_->setVisible(offen());
    for (std::size_t i = 0; i < chips_.size(); ++i)
        chips_[i]->setzeGewaehlt(static_cast<int>(i) == bibBank_);
    static_cast<SKapsel*>(sprecherKnopf_)->setzeText(sprecherText());
    // The chosen speaker is remembered while another bank is shown, but treffer applies it only to
    // bank 1.
    sprecherKnopf_->setVisible(bibBank_ == 1);
    suchFeld_->setVisible(true);
    erzeugen_->setVisible(bibBank_ == 4);
    leer_->setVisible(bibBank_ == 4 && karte_.eigene().eintraege().empty());
    updateGeometry();
}

std::vector<long long> SamplerBibliothek::treffer(int bibBank, int bibSprecher, const QString& suche) {
    std::vector<long long> r;
    const long long v = SSampleKatalog::sprueche;
    for (const SSample& e : SSampleKatalog::alle()) {
        bool passt = true;
        switch (bibBank) {
        case 1:
            passt = e.art == SSynthArt::stimme &&
                    (bibSprecher < 0 || e.nr / SSampleKatalog::proSprecher == bibSprecher);
            break;
        case 2:
            // The 25 rows after the phrases are the effects and everything later is drums and
            // bass. With 750 phrases these are rows 750 to 774 and 775 onwards.
            passt = e.nr >= v && e.nr < v + 25;
            break;
        case 3:
            passt = e.nr >= v + 25;
            break;
        default:
            break;
        }
        if (!passt) continue;
        // Upper and lower case are treated alike, and a match in either the name or the spoken
        // text is enough. A missing text counts as empty and so matches no search.
        if (!suche.isEmpty() && !qs(e.name).contains(suche, Qt::CaseInsensitive) &&
            !qs(e.text.value_or(std::string())).contains(suche, Qt::CaseInsensitive))
            continue;
        r.push_back(e.nr);
    }
    return r;
}

void SamplerBibliothek::liste() {
    std::vector<KachelFeld::Kachel> k;
    // The tiles' closures keep this raw pointer, so the sampler must outlive them.
    SoundSampler* s = &karte_.sampler();
    if (bibBank_ == 4) {
        SEigeneSprueche* eigene = &karte_.eigene();
        const QColor c = QColor::fromRgbF(1.0f, 0.98f, 0.8f);
        // Own phrases are listed in full, one tile per audio file; speaker and search tests apply
        // to the catalogue branch.
        for (const auto& e : eigene->eintraege())
            for (const auto& d : e.dateien) {
                const QString n = qs(SEigeneSprueche::anzeigeName(e, d));
                const std::filesystem::path pfad = eigene->url(d);
                k.push_back({n, c, true, {}, SamplerKarte::dateiNutzlast(qs(d.datei), n), [s, pfad] {
                                 s->vorhoerenDatei(pfad);
                             }});
            }
    } else {
        const auto& alle = SSampleKatalog::alle();
        const auto& sprecher = SSampleKatalog::sprecher();
        for (long long nr : treffer(bibBank_, bibSprecher_, suche_)) {
            // Row numbers serve as indexes here, so the catalogue must hold row nr at position nr.
            const SSample& e = alle[static_cast<std::size_t>(nr)];
            const bool stimme = e.art == SSynthArt::stimme;
            // Only spoken phrases can lack their audio; their tile is then dimmed, cannot be
            // tapped and explains why in its tip.
            const bool bereit = !stimme || SSprache::vorhanden(nr);
            QString tip = qs(e.text.value_or(e.name));
            if (stimme) {
                const int i = std::clamp(SSprache::sprecher(nr), 0, static_cast<int>(sprecher.size()) - 1);
                tip += QStringLiteral("  –  ") + qs(std::string(sprecher[static_cast<std::size_t>(i)].name));
                if (!bereit) tip += QStringLiteral("\n") + qs(SSprache::fehltHinweis());
            }
            k.push_back({qs(e.name), SamplerKarte::farbe(qs(e.kategorie)), bereit, tip,
                         SamplerKarte::soundNutzlast(nr), [s, nr] { s->vorhoeren(nr); }});
        }
    }
    // New tiles first, then the height, because anpassen measures what the field currently holds.
    feld_->setzeKacheln(std::move(k));
    static_cast<KachelRolle*>(rolle_)->anpassen();
    // Repeated from anwenden, since a change to the own phrases comes straight to this method.
    leer_->setVisible(bibBank_ == 4 && karte_.eigene().eintraege().empty());
}
