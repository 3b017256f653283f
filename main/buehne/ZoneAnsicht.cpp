/*
 * Shows one zone as a card and turns taps and drops on it into selections and controller calls.
 * setzeZone takes in new state and either updates the bubbles in place or has baueBlasen replace
 * them; `blasen_` runs parallel to `zone_.programme`, and the inner grid reads it to compute
 * height and positions. A drop does not alter the card's own data: the controller is told, and the
 * card follows when setzeZone brings the result. The drag highlight runs separately, through
 * `ziel_` and the animated `zielAnteil_`.
 */
#include "main/buehne/ZoneAnsicht.h"

#include "main/buehne/Blase.h"
#include "main/buehne/BuehneTeile.h"
#include "main/buehne/ZonenDock.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SPanelUmgebung.h"
#include "main/panel/SRollBalken.h"
#include "main/steuerung/VozurOrude.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

namespace {
constexpr int spalten = 5;
constexpr double spaltenAbstand = 2, zeilenAbstand = 8, feldRand = 2;
} // namespace

// The bubble grid: five equal columns, each bubble centred in its column;
// the aura margin of each bubble overlaps the gap to the next row.
class ZoneAnsicht::Feld : public QWidget {
public:
    explicit Feld(ZoneAnsicht& z) : QWidget(&z), z_(z) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    // The width is ignored because the column count is fixed. The row count rounds up: 5 bubbles
    // give (5 + 4) / 5 = 1 row, 6 give 10 / 5 = 2. Rows are counted without their aura margin,
    // which is added once for the last row, where no following gap takes it in.
    int heightForWidth(int) const override {
        const int n = int(z_.blasen_.size());
        if (n == 0) return 0;
        const int zeilen = (n + spalten - 1) / spalten;
        const double zelle = Blase::hoehe - Blase::auraRand;
        return int(std::ceil(2 * feldRand + Blase::auraRand + zeilen * zelle + (zeilen - 1) * zeilenAbstand));
    }
    QSize sizeHint() const override { return {5 * int(Blase::breite), heightForWidth(0)}; }
    // Its scroll area never squeezes it below the height of all rows.
    QSize minimumSizeHint() const override { return {int(Blase::breite), heightForWidth(0)}; }
    // Positions follow from the index and the current width. At width 508 a column is (508 - 8) /
    // 5 = 100 wide; bubble 7 falls in column 2 of row 1, centred at 2 * 102 + 50 = 254. The bubble
    // keeps its fixed width, so in narrow columns neighbours may overlap.
    void ordnen() {
        const double spalte = (width() - (spalten - 1) * spaltenAbstand) / spalten;
        const double zelle = Blase::hoehe - Blase::auraRand;
        for (size_t i = 0; i < z_.blasen_.size(); ++i) {
            const int s = int(i) % spalten, r = int(i) / spalten;
            const double mitteX = s * (spalte + spaltenAbstand) + spalte / 2;
            const double y = feldRand + r * (zelle + zeilenAbstand);
            z_.blasen_[i]->move(int(std::lround(mitteX - Blase::breite / 2)), int(std::lround(y)));
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override { ordnen(); }

private:
    ZoneAnsicht& z_;
};

// `takt_` receives the address of `zielAnteil_`, so that member has to stay declared before
// `takt_` to be initialised first.
ZoneAnsicht::ZoneAnsicht(const SPanelUmgebung& u, ZoneDaten zone,
                         SBindung<std::optional<std::string>> auswahl, QWidget* eltern)
    : QWidget(eltern), u_(u), zone_(std::move(zone)), auswahl_(std::move(auswahl)),
      takt_(this, {&zielAnteil_}) {
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(10, 10, 10, 10);
    spalte->setSpacing(8);

    auto* kopf = new QHBoxLayout;
    kopf->setSpacing(6);
    symbol_ = new SText({}, 14, QFont::DemiBold);
    symbol_->setFixedWidth(16);
    kopf->addWidget(symbol_);
    name_ = new SText({}, 12, QFont::Bold);
    kopf->addWidget(name_, 0);
    SKapsel::Stil st;
    st.punkte = 9;
    st.gewicht = QFont::Bold;
    st.innenH = 6;
    st.innenV = 2;
    st.fuellung = QColor::fromRgbF(1, 1, 1, 0.14f);
    auto* standard = new SKapsel(tq("Standard"), {}, st);
    standard->setToolTip(tq("Standard-Ausgabe: Dieses Gerät benutzt dein Rechner gerade für allen Ton, der "
                            "nicht umgeleitet ist."));
    standard_ = standard;
    kopf->addWidget(standard_);
    kopf->addStretch(1);
    spalte->addLayout(kopf);

    rolle_ = new QScrollArea(this);
    rolle_->setFrameShape(QFrame::NoFrame);
    rolle_->setWidgetResizable(true);
    rolle_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rolle_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The bubbles are the stops of the Tab chain; the area scrolls to the focused one.
    rolle_->setFocusPolicy(Qt::NoFocus);
    rolle_->setAutoFillBackground(false);
    rolle_->viewport()->setAutoFillBackground(false);
    rolle_->verticalScrollBar()->setStyleSheet(sRollBalkenStil());
    feld_ = new Feld(*this);
    feld_->setAutoFillBackground(false);
    rolle_->setWidget(feld_);
    feld_->setAutoFillBackground(false); // setWidget turned it on
    spalte->addWidget(rolle_);
    hinweis_ = new QWidget(this);
    hinweis_->setMinimumHeight(110);
    auto* h = new QVBoxLayout(hinweis_);
    h->setSpacing(6);
    h->addStretch(1);
    auto* pfeil = new SText({}, 20, QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.3f));
    pfeil->setzeSymbol("arrow.down.to.line.compact");
    h->addWidget(pfeil, 0, Qt::AlignHCenter);
    h->addWidget(new SText(tq("Kugel hierher ziehen"), 10, QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.35f)),
                 0, Qt::AlignHCenter);
    h->addStretch(1);
    spalte->addWidget(hinweis_);

    dock_ = new ZonenDock(*u_.regie, zone_, this);
    spalte->addWidget(dock_);
    // These two calls come last because they use the header texts, the scroll area, the grid and
    // the hint created above.
    kopfFolgen();
    baueBlasen();
}

QString ZoneAnsicht::nameText() const {
    return qs(zone_.name());
}

// Asks for the explicit hidden flag, not isVisible, so the answer is right even while the card
// itself is not on screen. hinweisSichtbar does the same.
bool ZoneAnsicht::standardSichtbar() const {
    return !standard_->isHidden();
}

bool ZoneAnsicht::hinweisSichtbar() const {
    return !hinweis_->isHidden();
}

void ZoneAnsicht::kopfFolgen() {
    symbol_->setzeSymbol(qs(zone_.symbolName()), true);
    name_->setzeText(nameText());
    standard_->setVisible(zone_.istStandard);
}

void ZoneAnsicht::setzeZone(const ZoneDaten& zone) {
    // The old list has to be copied before `zone_` is overwritten, or there would be nothing to
    // compare with.
    std::vector<SProgramm> vorher = zone_.programme;
    zone_ = zone;
    kopfFolgen();
    dock_->setzeZone(zone_);
    auto ids = [](const std::vector<SProgramm>& v) {
        std::vector<std::string> r;
        for (const auto& p : v)
            r.push_back(p.id);
        return r;
    };
    // The ids are compared in order, so a mere reordering also rebuilds. If they match, both lists
    // have the same length and order, and the loop below may pair bubbles and programs by index.
    // Keeping the widgets also keeps their keyboard focus.
    if (ids(vorher) != ids(zone_.programme)) {
        baueBlasen();
        return;
    }
    for (size_t i = 0; i < blasen_.size(); ++i)
        blasen_[i]->setzeProgramm(zone_.programme[i]);
    update();
}

// With nothing selected, `a` is empty and every bubble is deselected.
void ZoneAnsicht::auswahlGeaendert() {
    const auto a = auswahl_();
    for (auto* b : blasen_)
        b->setzeAusgewaehlt(a && *a == b->programm().id);
}

// Old bubbles are hidden at once but deleted later, from the event loop, so one whose handler is
// still running stays valid until it returns.
void ZoneAnsicht::baueBlasen() {
    for (auto* b : blasen_) {
        b->hide();
        b->deleteLater();
    }
    blasen_.clear();
    const auto a = auswahl_();
    for (const auto& p : zone_.programme) {
        const std::string id = p.id;
        // Reads the selection at the moment of the tap, not the one known when the bubble was
        // built. If this program is selected the tap clears the selection; otherwise it replaces
        // whatever was selected.
        auto waehlen = [this, id] {
            const auto jetzt = auswahl_();
            auswahl_.setze(jetzt && *jetzt == id ? std::nullopt : std::optional<std::string>(id));
        };
        auto* b = new Blase(u_, p, a && *a == id, waehlen, feld_);
        // Tab walks the bubbles in their order on the card.
        if (!blasen_.empty()) setTabOrder(blasen_.back(), b);
        b->show();
        blasen_.push_back(b);
    }
    rolle_->setVisible(!blasen_.empty());
    hinweis_->setVisible(blasen_.empty());
    // The height depends on the number of bubbles, so this has to follow the filling of `blasen_`.
    // Small zones get exactly the height of their rows, larger ones stop at the cap.
    rolle_->setFixedHeight(std::min(feld_->heightForWidth(0), hoechsteFeldHoehe()));
    feld_->updateGeometry();
    // Called directly because a resize event comes only when the grid's size changes; new bubbles
    // in a grid of unchanged size would otherwise stay at its top-left corner.
    feld_->ordnen();
    updateGeometry();
}

int ZoneAnsicht::hoechsteFeldHoehe() {
    // Two rows and half of the third: the cut row shows that there is more.
    const double zelle = Blase::hoehe - Blase::auraRand;
    // Two gaps count, one above the second row and one above the third. Ten bubbles make two rows
    // and fit whole; the eleventh starts a third row and brings scrolling.
    return int(std::ceil(2 * feldRand + Blase::auraRand + 2.5 * zelle + 2 * zeilenAbstand));
}

int ZoneAnsicht::heightForWidth(int breite) const {
    (void)breite;
    return layout() ? layout()->totalSizeHint().height() : 0;
}

QSize ZoneAnsicht::sizeHint() const {
    const int b = 520;
    return {b, heightForWidth(b)};
}

void ZoneAnsicht::resizeEvent(QResizeEvent*) {
    feld_->ordnen();
}

// The early return keeps a repeated call from restarting the spring. `ziel_` switches the border
// at once, while `zielAnteil_` moves gradually towards 1 or 0 and drives size, glow and fill.
void ZoneAnsicht::setzeZiel(bool an) {
    if (ziel_ == an) return;
    ziel_ = an;
    zielAnteil_.feder(an ? 1 : 0, 0.3, 0.75);
    takt_.anstossen();
    update();
}

void ZoneAnsicht::dragEnterEvent(QDragEnterEvent* e) {
    // Ignoring the enter event tells Qt that this card does not take the drag, so foreign content
    // never lights it up.
    if (!BuehneTeile::abgelegteId(*u_.regie, e->mimeData())) return e->ignore();
    e->acceptProposedAction();
    setzeZiel(true);
}

void ZoneAnsicht::dragLeaveEvent(QDragLeaveEvent*) {
    setzeZiel(false);
}

void ZoneAnsicht::dropEvent(QDropEvent* e) {
    // Qt sends no leave event after a drop, so the highlight has to be cleared here, whether or
    // not the drop is accepted.
    setzeZiel(false);
    // The controller publishes the change; the stage then moves the bubble.
    if (BuehneTeile::ablegen(*u_.regie, zone_, e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void ZoneAnsicht::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double a = zielAnteil_.wert();
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const QPointF c = r.center();
    const double s = 1 + 0.015 * a;
    // Moving the centre to the origin and back makes the card grow evenly on all sides; a bare
    // scale would push it to the right and down.
    p.translate(c);
    p.scale(s, s);
    p.translate(-c);
    const QPainterPath form = sKontinuierlich(r, 20);
    if (a > 0.01) {
        QColor g = SFarbe::glut();
        g.setAlphaF(float(0.5 * a));
        sLeuchten(p, form, g, 14);
    }
    // The fill goes from 0.05 opacity at rest to 0.14 when the highlight is fully in.
    p.fillPath(form, QColor::fromRgbF(1, 1, 1, float(0.05 + 0.09 * a)));
    if (ziel_) {
        p.strokePath(form, QPen(QBrush(SFarbe::marke().waagrecht(r)), 2.2));
    } else {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.2f));
        g.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.03f));
        p.strokePath(form, QPen(QBrush(g), 1));
    }
}
