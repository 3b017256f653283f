/*
 * Turns the updater's state into the update window's content and into a small red notice that
 * opens that window. Both widgets read what they show from the updater and listen to its
 * `geaendert` signal. The window content then empties its one column and fills it again, with a
 * check layout while there is no offer or with the offer's details, whose foot depends on the
 * current phase. Button clicks go back to the updater, and what they change comes round through
 * the same signal. The notice merely shows, hides and repaints itself.
 */
#include "main/update/SoundUpdateAnsicht.h"

#include "main/panel/SFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"
#include "main/update/SUpdateFenster.h"
#include "main/update/SUpdateTeile.h"
#include "main/update/SoundUpdate.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QColor weiss(double a) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(a));
}

// The label has no parent yet; the layout it is added to gives it one and with it an owner, so the
// result has to end up in a layout.
SText* text(const QString& t, double punkte, QFont::Weight g = QFont::Normal, QColor farbe = Qt::white,
            bool umbruch = false) {
    auto* s = new SText(t, punkte, g, farbe);
    s->setzeUmbruch(umbruch);
    return s;
}

// A rounded box in a colour, content inset 10.
class Kasten : public QWidget {
public:
    explicit Kasten(QColor farbe) : farbe_(farbe) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(farbe_);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    QColor farbe_;
};

const QColor rot(255, 59, 48);
const QColor gruen(52, 199, 89);
const QColor gelb(255, 204, 0);

} // namespace

// A null updater selects the shared one. The choice is held as a reference, so the updater has to
// outlive this widget.
SoundUpdateAnsicht::SoundUpdateAnsicht(SoundUpdate* u, QWidget* eltern)
    : QWidget(eltern), u_(u ? *u : SoundUpdate::gemeinsam()) {
    setFixedSize(500, 560);
    setAutoFillBackground(false);
    spalte_ = new QVBoxLayout(this);
    spalte_->setContentsMargins(0, 0, 0, 0);
    // Rebuilt after the event that changed the updater, so a button never
    // goes away under its own click.
    connect(
        &u_, &SoundUpdate::geaendert, this, [this] { aufbauen(); }, Qt::QueuedConnection);
    // The signal tells only of later changes, so the present state is built once by hand.
    aufbauen();
}

// Showing the window starts a check; its outcome is not awaited here but arrives as a rebuild.
void SoundUpdateAnsicht::showEvent(QShowEvent*) {
    u_.suchen();
}

void SoundUpdateAnsicht::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r(rect());
    p.fillRect(r, QColor::fromRgbF(0.08f, 0.08f, 0.12f));
    // Paints one glow: the tint holds its 16 % for the first 10 pixels and then fades to nothing
    // at `bis`. With 400 the inner stop sits at 10 / 400 = 0.025. Beyond `bis` the gradient goes
    // on with its last, transparent stop, so filling the full rectangle leaves the rest untouched.
    auto schein = [&](QPointF mitte, const QColor& farbe, double bis) {
        QRadialGradient g(mitte, bis);
        QColor c = farbe;
        c.setAlphaF(0.16f);
        g.setColorAt(10.0 / bis, c);
        g.setColorAt(1, Qt::transparent);
        g.setColorAt(0, c);
        p.fillRect(r, g);
    };
    schein(r.topLeft(), SFarbe::feuer(), 400);
    schein(r.bottomRight(), SFarbe::eis(), 420);
}

// The presence of an offer picks the layout; the phase matters only inside it. The column object
// itself stays, which is why both layouts set its margins and spacing anew.
void SoundUpdateAnsicht::aufbauen() {
    sLeeren(spalte_);
    if (const auto& info = u_.info())
        inhalt(*info);
    else
        aktuellLayout();
}

void SoundUpdateAnsicht::aktuellLayout() {
    const bool sucht = u_.phase().art == SoundUpdate::Art::sucht;
    spalte_->setContentsMargins(22, 22, 22, 22);
    spalte_->setSpacing(10);
    spalte_->addStretch(1);
    auto mitte = [&](QWidget* w) { spalte_->addWidget(w, 0, Qt::AlignHCenter); };
    // A running check hides the failure of the one before it, so spinner and warning do not mix.
    const bool gescheitert = !sucht && u_.suchFehler();
    if (sucht)
        mitte(new SKreisel(20));
    else if (gescheitert)
        mitte(new SUpdateSymbol(QStringLiteral("exclamationmark.triangle.fill"), 40, gelb));
    else
        mitte(new SUpdateSymbol(QStringLiteral("checkmark.seal.fill"), 40, std::nullopt));
    // Added without a centring flag, unlike the other rows: the label gets the column's full width
    // to wrap a long reason in, and its own alignment centres the text.
    auto* stand = text(u_.standText(), 16, QFont::Bold, gescheitert ? gelb : QColor(Qt::white), true);
    stand->setObjectName(QStringLiteral("stand"));
    stand->setzeAusrichtung(Qt::AlignHCenter | Qt::AlignVCenter);
    spalte_->addWidget(stand);
    mitte(text(tq("Version") + ' ' + qs(u_.meineVersion()), 12, QFont::Normal, weiss(0.6)));
    if (const auto& am = u_.geprueftAm()) {
        QString zeile = tq("Zuletzt geprüft: %@");
        zeile.replace(QStringLiteral("%@"), SUpdateTexte::uhrzeit(am->time()));
        mitte(text(zeile, 10, QFont::Normal, weiss(0.4)));
    }
    SKapsel::Stil stil;
    stil.punkte = 11;
    stil.gewicht = QFont::Medium;
    auto* pruefen = new SKapsel(tq("Jetzt prüfen"), {}, stil, [this] { u_.suchen(); });
    pruefen->setObjectName(QStringLiteral("jetztPruefen"));
    pruefen->setEnabled(!sucht);
    if (sucht) {
        auto* blass = new QGraphicsOpacityEffect(pruefen);
        blass->setOpacity(0.4);
        pruefen->setGraphicsEffect(blass);
    }
    mitte(pruefen);
    spalte_->addStretch(1);
}

// Builds from top to bottom: head, notes, change box, a stretch and the foot. The stretch takes
// the spare height and so keeps the foot at the lower edge.
void SoundUpdateAnsicht::inhalt(const SUpdateInfo& info) {
    spalte_->setContentsMargins(22, 22, 22, 22);
    spalte_->setSpacing(12);

    auto* kopf = new QHBoxLayout;
    kopf->setSpacing(10);
    kopf->addWidget(new SUpdateSymbol(QStringLiteral("arrow.down.circle.fill"), 28, rot), 0,
                    Qt::AlignVCenter);
    auto* titel = new QVBoxLayout;
    titel->setSpacing(1);
    auto* t = text(tq("Neues Update") + QStringLiteral(" – ") + tq("Version") + ' ' + qs(info.version), 20,
                   QFont::Black);
    t->setzeVerlauf(&SFarbe::marke());
    t->setObjectName(QStringLiteral("titel"));
    titel->addWidget(t);
    titel->addWidget(text(tq("Du hast") + ' ' + qs(u_.meineVersion()) + QStringLiteral(" · ") +
                              SUpdateTexte::groesse(info.groesse),
                          11, QFont::Normal, weiss(0.55)));
    kopf->addLayout(titel, 1);
    spalte_->addLayout(kopf);

    spalte_->addWidget(text(tq("Was ist neu"), 13, QFont::Bold));
    auto* notizen = new QWidget;
    auto* nl = new QVBoxLayout(notizen);
    nl->setContentsMargins(0, 0, 0, 0);
    nl->setSpacing(5);
    for (const auto& n : info.notizen) {
        auto* zeile = new QHBoxLayout;
        zeile->setSpacing(6);
        zeile->addWidget(new SUpdateSymbol(QStringLiteral("sparkle"), 12, weiss(0.85)), 0, Qt::AlignTop);
        zeile->addWidget(text(qs(n), 12, QFont::Normal, weiss(0.85), true), 1);
        nl->addLayout(zeile);
    }
    nl->addStretch(1);
    auto* rolle = new QScrollArea;
    rolle->setObjectName(QStringLiteral("notizen"));
    rolle->setWidget(notizen);
    rolle->setWidgetResizable(true);
    rolle->setFrameShape(QFrame::NoFrame);
    rolle->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    rolle->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clears the background of the scroll area and of the notes inside its viewport, which would
    // otherwise cover the glow from paintEvent.
    rolle->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The size is settled before the hint is read. Short notes get just the height they need, long
    // ones stop at 130 and scroll: a hint of 80 gives 80, one of 300 gives 130.
    notizen->adjustSize();
    rolle->setFixedHeight(std::min(130, notizen->sizeHint().height()));
    spalte_->addWidget(rolle);

    Kasten* kasten;
    if (info.migration.empty()) {
        kasten = new Kasten(QColor(gruen.red(), gruen.green(), gruen.blue(), 31));
        auto* l = new QHBoxLayout(kasten);
        l->setContentsMargins(10, 10, 10, 10);
        l->addWidget(new SUpdateSymbol(QStringLiteral("lock.shield.fill"), 14, gruen), 0, Qt::AlignTop);
        l->addWidget(
            text(tq("Deine Einstellungen, Programme, Geräte, Profile und Bilder bleiben unverändert. Vor "
                    "dem Update legt Kalvero automatisch eine Sicherung an."),
                 12, QFont::Normal, Qt::white, true),
            1);
    } else {
        kasten = new Kasten(QColor(gelb.red(), gelb.green(), gelb.blue(), 31));
        auto* l = new QVBoxLayout(kasten);
        l->setContentsMargins(10, 10, 10, 10);
        l->setSpacing(8);
        auto* k = new QHBoxLayout;
        k->addWidget(new SUpdateSymbol(QStringLiteral("exclamationmark.triangle.fill"), 13, gelb));
        k->addWidget(
            text(tq("Dieses Update muss leider etwas von dir anpassen"), 13, QFont::Bold, gelb, true), 1);
        l->addLayout(k);
        for (const auto& m : info.migration) {
            auto* h = new QVBoxLayout;
            h->setSpacing(2);
            h->addWidget(text(qs(m.titel), 12, QFont::Bold, Qt::white, true));
            h->addWidget(text(qs(m.aenderung), 12, QFont::Normal, Qt::white, true));
            h->addWidget(text(qs(m.danach), 11, QFont::Normal, weiss(0.6), true));
            l->addLayout(h);
        }
        l->addWidget(
            text(tq("Vorher legt Kalvero eine Sicherung deiner jetzigen Einstellungen an (Einstellungen → "
                    "Über → Sicherungen), aus der du alles zurückholen kannst."),
                 11, QFont::Normal, weiss(0.6), true));
    }
    kasten->setObjectName(QStringLiteral("aenderungen"));
    spalte_->addWidget(kasten);
    spalte_->addStretch(1);
    spalte_->addWidget(fuss(info));
}

// Returns a new widget without a parent, which `inhalt` hands to the column. It keeps no progress
// of its own: a change in the phase arrives as a rebuild with a new foot.
QWidget* SoundUpdateAnsicht::fuss(const SUpdateInfo& info) {
    const auto& ph = u_.phase();
    using A = SoundUpdate::Art;
    switch (ph.art) {
    // An offer already known stays installable while another check runs.
    case A::ruhig:
    case A::sucht:
        return knoepfe(info);
    case A::sichert:
        // No fraction is known for this step, so the bar gets none; only the download has one.
        return ladebalken(tq("Sicherung deiner Einstellungen wird angelegt …"), std::nullopt);
    case A::laedt:
        return ladebalken(tq("Update wird geladen …") + ' ' +
                              QString::number(SUpdateTexte::prozent(ph.anteil)) + QStringLiteral(" %"),
                          ph.anteil);
    case A::prueft:
        return ladebalken(tq("Update wird geprüft (Prüfsumme und Signatur) …"), std::nullopt);
    case A::ersetzt:
        return ladebalken(tq("Kalvero startet gleich neu …"), std::nullopt);
    // The buttons come back under the message, so a failed installation can be tried again at
    // once.
    case A::fehler: {
        auto* w = new QWidget;
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(8);
        auto* m = text(ph.meldung, 12, QFont::Medium, gelb, true);
        m->setObjectName(QStringLiteral("fehler"));
        l->addWidget(m);
        l->addWidget(knoepfe(info));
        return w;
    }
    }
    // Reached only by a value outside the enumeration; the caller still gets a widget to add.
    return new QWidget;
}

QWidget* SoundUpdateAnsicht::knoepfe(const SUpdateInfo& info) {
    const bool anpassen = !info.migration.empty();
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    SKapsel::Stil gross;
    gross.punkte = 13;
    gross.innenH = 16;
    gross.innenV = 8;
    SKapsel::Stil voll = gross;
    voll.fuellung = SFarbe::feuer();
    // `true` stands for the user's consent. It can be passed in both cases because, with change
    // notices, the button itself reads as agreement and the notices stand above it.
    auto* installieren =
        new SKapsel(anpassen ? tq("Einverstanden – Update installieren") : tq("Jetzt aktualisieren"), {},
                    voll, [this] { u_.installieren(true); });
    installieren->setObjectName(QStringLiteral("installieren"));
    SKapsel::Stil rand = gross;
    rand.fuellung = weiss(0.1);
    rand.rand = weiss(0.25);
    // Closes the window around this widget, not just the widget. The offer stays with the updater,
    // so the small notice remains visible.
    auto* spaeter =
        new SKapsel(anpassen ? tq("Nicht jetzt") : tq("Später"), {}, rand, [this] { window()->close(); });
    spaeter->setObjectName(QStringLiteral("spaeter"));
    l->addWidget(installieren);
    l->addWidget(spaeter);
    l->addStretch(1);
    return w;
}

QWidget* SoundUpdateAnsicht::ladebalken(const QString& t, std::optional<double> anteil) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("ladebalken"));
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    l->addWidget(text(t, 12, QFont::DemiBold));
    l->addWidget(new SLadebalken(anteil, SFarbe::glut()));
    return w;
}

// ---- UpdateKaestchen ------------------------------------------------------------

UpdateKaestchen::UpdateKaestchen(SoundUpdate* u, QWidget* eltern)
    : QWidget(eltern), u_(u ? *u : SoundUpdate::gemeinsam()) {
    SUpdateFenster::symboleLaden();
    setToolTip(tq("Eine neue Version von Kalvero ist da – deine Einstellungen bleiben unverändert."));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // No queued connection is needed here: following a change deletes no widget.
    connect(&u_, &SoundUpdate::geaendert, this, [this] { folgen(); });
    folgen();
}

void UpdateKaestchen::folgen() {
    setVisible(u_.info().has_value());
    updateGeometry();
    update();
}

// Text height plus 14 for the room inside the box and 6 for the strip below it that paintEvent
// keeps for the shadow. A text height of 18 gives 38, of which the box takes 32.
QSize UpdateKaestchen::sizeHint() const {
    if (!u_.info()) return {0, 0};
    QFont f = font();
    f.setPointSizeF(12);
    return {300, QFontMetrics(f).height() + 14 + 6};
}

void UpdateKaestchen::paintEvent(QPaintEvent*) {
    if (!u_.info()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF feld = QRectF(rect()).adjusted(14, 0, -14, -6);
    // Shadow, then the red box.
    for (int i = 3; i >= 1; --i) {
        QColor s = rot;
        // Three layers from the outside in, reaching 6, 4 and 2 pixels out with alpha 0.075,
        // 0.1125 and 0.225. They overlap, so the glow is strongest at the edge of the box.
        s.setAlphaF(0.45f / (i * 2));
        p.setPen(Qt::NoPen);
        p.setBrush(s);
        p.drawRoundedRect(feld.adjusted(-i * 2, -i * 2, i * 2, i * 2), 10 + i * 2, 10 + i * 2);
    }
    QColor f = rot;
    f.setAlphaF(0.88f);
    p.setBrush(f);
    p.drawRoundedRect(feld, 10, 10);

    QFont schrift = font();
    schrift.setPointSizeF(12);
    schrift.setWeight(QFont::DemiBold);
    p.setFont(schrift);
    p.setPen(Qt::white);
    const QRectF innen = feld.adjusted(14, 0, -14, 0);
    const double s = QFontMetricsF(schrift).height();
    p.drawImage(QRectF(innen.left(), innen.center().y() - s / 2, s, s),
                sSymbol(QStringLiteral("arrow.down.circle.fill"), s, QBrush(Qt::white), devicePixelRatioF()));
    QFont dick = schrift;
    dick.setWeight(QFont::Black);
    const QString ansehen = tq("Ansehen") + QStringLiteral(" ›");
    const double breiteAnsehen = QFontMetricsF(dick).horizontalAdvance(ansehen);
    // The room left between the symbol and "Ansehen", with a gap of 8 on either side. At a widget
    // width of 300 `innen` is 300 − 28 − 28 = 244 wide; with a symbol of 18 and a word of 60 the
    // text gets 244 − 18 − 16 − 60 = 150.
    const QRectF textFeld(innen.left() + s + 8, innen.top(), innen.width() - s - 16 - breiteAnsehen,
                          innen.height());
    const QString zeile =
        tq("Neues Update vorhanden") + QStringLiteral(" · ") + tq("Version") + ' ' + qs(u_.info()->version);
    // Cut with an ellipsis, so a long version cannot run into the word at the right.
    p.drawText(textFeld, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(schrift).elidedText(zeile, Qt::ElideRight, textFeld.width()));
    p.setFont(dick);
    p.drawText(innen, Qt::AlignVCenter | Qt::AlignRight, ansehen);
}

// Acts on release and only inside the widget, so a press can be taken back by dragging away.
void UpdateKaestchen::mouseReleaseEvent(QMouseEvent* e) {
    if (u_.info() && rect().contains(e->position().toPoint())) SUpdateFenster::zeigeUpdate();
}
