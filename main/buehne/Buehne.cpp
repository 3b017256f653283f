/*
 * Builds the stage section and keeps it in step with the controller: zone capsules, the current
 * zone's card, the selected program's lab panel, the loudness badge and the count line. Signals
 * from the controller and its device list lead to aktualisieren(), which recomputes zonen_ and
 * reuses the capsules and the card while their zone ids still match. Selection goes through
 * setzeAuswahl(), which informs the card, lets laborFolgen() open or close the lab panel and then
 * schedules the scroll. Sheets and delayed calls run on after the call that started them, so their
 * callbacks hold a QPointer and the destructor closes or cancels them.
 */
#include "main/buehne/Buehne.h"

#include "main/buehne/BuehneRechnung.h"
#include "main/buehne/BuehneTeile.h"
#include "main/buehne/FlowLayoutQt.h"
#include "main/buehne/GruppeErstellen.h"
#include "main/buehne/Labor.h"
#include "main/buehne/ZoneAnsicht.h"
#include "main/buehne/ZonenKapsel.h"
#include "main/panel/KartenPfeil.h"
#include "main/panel/ProgrammAuswahl.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SFokus.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SPanelUmgebung.h"
#include "main/panel/SSchalter.h"
#include "main/panel/SoundPanel.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/VozurOrude.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QString schluessel = QStringLiteral("buehneEingeklappt");

// "Gerätegruppe": a plus and the word over a dashed capsule outline.
class GruppeKnopf : public QWidget {
public:
    GruppeKnopf(std::function<void()> aktion, QWidget* eltern) : QWidget(eltern), aktion_(std::move(aktion)) {
        setCursor(Qt::PointingHandCursor);
        sTastenKnopf(this, [this] {
            if (aktion_) aktion_();
        });
        setToolTip(tq("Mehrere Geräte zusammenfassen: ein Programm spielt dann auf allen gleichzeitig"));
    }
    QSize sizeHint() const override {
        // The width adds left padding 11, icon 11, gap 4, the text and right padding 11, then a
        // 4-point margin on both sides. A text 70.2 wide gives ceil(107.2) + 8 = 116. paintEvent()
        // uses the same numbers, so change them together.
        const QFontMetricsF fm(sSchrift(11, QFont::Bold));
        return {int(std::ceil(11 + 11 + 4 + fm.horizontalAdvance(text()) + 11)) + 8,
                int(std::ceil(fm.height() + 14)) + 8};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    static QString text() { return tq("Gerätegruppe"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 4-point margin plus half the 1-point pen keeps the outline inside the widget. The
        // focus ring, 2 points further out, still fits in that margin.
        const QRectF r = QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5);
        QPen stift(QColor::fromRgbF(1, 1, 1, 0.3f), 1);
        stift.setDashPattern({3, 3});
        p.strokePath(sKapsel(r), stift);
        const QColor farbe = QColor::fromRgbF(1, 1, 1, 0.75f);
        const QImage plus = sSymbolBild("plus", 11, farbe);
        double x = r.left() + 11;
        if (!plus.isNull()) p.drawImage(QRectF(x, r.center().y() - 5.5, 11, 11), plus);
        x += 11 + 4;
        p.setFont(sSchrift(11, QFont::Bold));
        p.setPen(farbe);
        p.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (sFokusSichtbar(*this)) sFokusRing(p, sKapsel(r.adjusted(-2, -2, 2, 2)));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts on release and only inside the widget, so dragging off the button before letting go
        // cancels the click.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && aktion_) aktion_();
    }

private:
    std::function<void()> aktion_;
};

// Wraps a content widget in a dialog that takes ownership of it and deletes itself when closed.
// The parent is the window around `ueber`, not `ueber` itself, so the dialog does not die with the
// stage; callers keep it in a QPointer, which turns null on deletion.
QDialog* blatt(QWidget* ueber, const QString& titel, QWidget* inhalt) {
    auto* d = new QDialog(ueber ? ueber->window() : nullptr);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(titel);
    auto* l = new QVBoxLayout(d);
    l->setContentsMargins(0, 0, 0, 0);
    inhalt->setParent(d);
    l->addWidget(inhalt);
    return d;
}

} // namespace

Buehne::Buehne(const SPanelUmgebung& u, QWidget* eltern) : QWidget(eltern), u_(u) {
    // Start-up arguments preset the view: "--effekte" selects lab tab 1 instead of 0, and
    // "--labor" makes showEvent() try to open a lab panel unasked.
    reiter_ = u_.argumente.contains("--effekte") ? 1 : 0;
    laborSchalter_ = u_.argumente.contains("--labor");

    auto* aussen = new QVBoxLayout(this);
    aussen->setContentsMargins(14, 6, 14, 6);
    aussen->setSpacing(12);

    auto* kopf = new QHBoxLayout;
    kopf->setSpacing(8);
    kopf->addWidget(new KartenPfeil(u_.vorgaben->bindung(schluessel, false), this));
    auto* titel = new SText(tq("Klangbühne"), 16, QFont::Black);
    titel->setzeVerlauf(&SFarbe::marke());
    kopf->addWidget(titel);
    SKapsel::Stil ls;
    ls.punkte = 10;
    ls.gewicht = QFont::Black;
    ls.innenH = 8;
    ls.innenV = 3;
    ls.fuellung = QColor::fromRgbF(1, 0, 0, 0.85f);
    laut_ = new SKapsel({}, "speaker.wave.3.fill", ls, [this] { lautZuruecksetzen(); });
    laut_->setToolTip(tq("Antippen: zurück auf Normal"));
    kopf->addWidget(laut_);
    kopf->addStretch(1);
    kopf->addWidget(new SText(tq("Kugel auf ein Gerät ziehen = umleiten · Ring drehen = Lautstärke"), 10,
                              QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.45f)));
    aussen->addLayout(kopf);

    unten_ = new QWidget(this);
    spalte_ = new QVBoxLayout(unten_);
    spalte_->setContentsMargins(0, 0, 0, 0);
    spalte_->setSpacing(12);
    auto* reihe = new QWidget(unten_);
    // Capsules and the group button keep 4 points around their pill for the
    // drop glow; those margins make up the 8-point gap, so the layout adds none.
    zonenReihe_ = new FlowLayoutQt(0, reihe);
    gruppeKnopf_ = nullptr;
    // Until the first refresh the button is the row's sole item. aktualisieren() relies on finding
    // it at index 0 once the capsules are removed.
    zonenReihe_->addWidget(new GruppeKnopf([this] { gruppeDialogOeffnen(); }, reihe));
    spalte_->addWidget(reihe);

    auto* knoepfe = new QHBoxLayout;
    knoepfe->setSpacing(16);
    knoepfe->addWidget(new ProgrammPlusKnopf([this] { programmDialogOeffnen(); }, unten_));
    knoepfe->addStretch(1);
    VozurOrude* regie = u_.regie;
    alle_ = new SSchalter({[regie] { return regie->speicher().alleZeigen; },
                           [regie](const bool& an) { regie->alleZeigen(an); }},
                          tq("alle zeigen"), unten_);
    alle_->setToolTip(
        tq("Aus: nur Programme mit Ton, Favoriten und eingestellte. An: auch stille, laufende Programme."));
    knoepfe->addWidget(alle_);
    spalte_->addLayout(knoepfe);
    zaehl_ = new SText({}, 10, QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.45f), unten_);
    zaehl_->setzeUmbruch(true);
    spalte_->addWidget(zaehl_);
    aussen->addWidget(unten_);

    connect(regie, &VozurOrude::programmeGeaendert, this, [this] { aktualisieren(); });
    connect(regie, &VozurOrude::speicherGeaendert, this, [this] { aktualisieren(); });
    connect(regie, &VozurOrude::djMixerDaGeaendert, this, [this] { aktualisieren(); });
    connect(&regie->geraete(), &SoundGeraete::geraeteGeaendert, this, [this] { aktualisieren(); });
    connect(&regie->geraete(), &SoundGeraete::standardGeaendert, this, [this] { aktualisieren(); });
    // The signal reports changes of other settings too, so the key is compared first. The stage
    // follows the stored flag here, whoever changed it.
    connect(u_.vorgaben, &SPanelVorgaben::geaendert, this, [this](const QString& k) {
        if (k == schluessel) folgeZu();
    });
    // Must come after all widgets are built: the refresh writes to laut_, zaehl_ and alle_ without
    // null checks, and folgeZu() uses unten_.
    aktualisieren();
    folgeZu();
}

Buehne::~Buehne() {
    // Pending timer calls are cancelled first. Their lambdas also check a QPointer, so one that
    // still ran would find no stage and do nothing.
    for (auto& g : geplant_)
        if (g) g->abbrechen();
    // The sheets belong to the surrounding window and would otherwise stay open after the stage is
    // gone.
    if (gruppeDialog_) gruppeDialog_->close();
    if (programmDialog_) programmDialog_->close();
}

bool Buehne::zu() const {
    return u_.vorgaben->wahr(schluessel, false);
}

void Buehne::folgeZu() {
    unten_->setVisible(!zu());
    updateGeometry();
}

bool Buehne::inhaltSichtbar() const {
    // isHidden() reports only an explicit hide, so this answers correctly even before the window
    // itself has been shown; isVisible() would be false then.
    return !unten_->isHidden();
}

std::optional<std::string> Buehne::aktuelleZone() const {
    // The leading :: is needed because the member of the same name hides the free function. The id
    // is returned as a copy, since the pointer leads into zonen_, which the next refresh replaces.
    const ZoneDaten* z = ::aktuelleZone(zonen_, gewaehltesGeraet_);
    return z ? std::optional<std::string>(z->id) : std::nullopt;
}

void Buehne::waehleZone(const std::string& id) {
    // The id is stored without a check; each refresh resolves it against the zones that exist at
    // that time.
    gewaehltesGeraet_ = id;
    aktualisieren();
}

QString Buehne::lautText() const {
    const auto t = BuehneRechnung::lautAbzeichen(u_.regie->speicher().lautStufe);
    return t ? tq(std::string(*t)) : QString();
}

void Buehne::lautZuruecksetzen() {
    u_.regie->setzeLautStufe(0);
}

QString Buehne::zaehlText() const {
    const auto [a, b] =
        BuehneRechnung::zaehlung(u_.regie->sichtbar(), u_.regie->programme(), u_.regie->djMixerDa());
    QString text =
        tq("%d von %d laufenden Programmen sichtbar. „alle zeigen“ blendet auch stille ein; Programme, "
           "die nicht laufen, holst du mit „Programm hinzufügen“.");
    // Each round replaces the first "%d" still left, so the order of the pair matters: {3, 7}
    // reads "3 von 7". A translation with fewer placeholders just drops a number.
    for (int zahl : {a, b})
        if (const int i = text.indexOf("%d"); i >= 0) text.replace(i, 2, QString::number(zahl));
    return text;
}

void Buehne::aktualisieren() {
    zonen_ = BuehneTeile::zonen(*u_.regie);
    const ZoneDaten* jetzt = ::aktuelleZone(zonen_, gewaehltesGeraet_);

    // Capsules: the same zones in the same order are only updated.
    bool gleich = kapseln_.size() == zonen_.size();
    // The size comparison comes first and ends the loop at once when it fails, which keeps
    // kapseln_[i] in range. Only ids and their order count; other changes in a zone reach the
    // capsule through setze().
    for (size_t i = 0; gleich && i < zonen_.size(); ++i)
        gleich = kapseln_[i]->zone().id == zonen_[i].id;
    if (gleich) {
        for (size_t i = 0; i < zonen_.size(); ++i)
            kapseln_[i]->setze(zonen_[i], jetzt && jetzt->id == zonen_[i].id);
    } else {
        // A capsule's own tap can lead here through waehleZone(), so deletion is deferred until
        // its handler has returned. That also keeps the id captured in its callback alive. Hiding
        // removes the old capsule from view at once.
        for (auto* k : kapseln_) {
            zonenReihe_->removeWidget(k);
            k->hide();
            k->deleteLater();
        }
        kapseln_.clear();
        // With the capsules gone, index 0 is the group button. It is taken out and added again
        // after the new capsules so that it stays last in the row.
        QLayoutItem* knopf = zonenReihe_->takeAt(0);
        for (const auto& z : zonen_) {
            const std::string id = z.id;
            auto* k = new ZonenKapsel(
                *u_.regie, z, jetzt && jetzt->id == id, [this, id] { waehleZone(id); },
                zonenReihe_->parentWidget());
            zonenReihe_->addWidget(k);
            kapseln_.push_back(k);
        }
        if (knopf) zonenReihe_->addItem(knopf);
        zonenReihe_->invalidate();
    }

    // The card of the current zone.
    if (!jetzt) {
        if (karte_) {
            karte_->hide();
            karte_->deleteLater();
            karte_ = nullptr;
        }
    } else if (karte_ && karte_->zone().id == jetzt->id) {
        // Same zone, so the card widget is kept and only receives the new data.
        karte_->setzeZone(*jetzt);
    } else {
        if (karte_) {
            spalte_->removeWidget(karte_);
            karte_->hide();
            karte_->deleteLater();
        }
        // The card gets the selection as a getter and setter pair rather than a copy, so auswahl_
        // stays the single source and a click in the card takes the same path as any other
        // selection.
        karte_ = new ZoneAnsicht(
            u_, *jetzt,
            {[this] { return auswahl_; }, [this](const std::optional<std::string>& a) { setzeAuswahl(a); }},
            unten_);
        // Index 1 is directly below the zone row. A lab panel that is already open moves down to
        // index 2, the place laborFolgen() expects.
        spalte_->insertWidget(1, karte_);
        karte_->show();
    }
    laborFolgen();

    const QString laut = lautText();
    laut_->setzeText(laut);
    laut_->setVisible(!laut.isEmpty());
    zaehl_->setzeText(zaehlText());
    // No value is pushed into the switch; its binding reads alleZeigen from the controller, so a
    // repaint is requested here.
    alle_->update();
}

void Buehne::laborFolgen() {
    std::optional<SProgramm> programm;
    // A selected id that is not in the visible list yields no program: the lab panel closes, but
    // auswahl_ stays. A later refresh opens the panel again once the program is visible.
    if (auswahl_)
        for (const auto& p : u_.regie->sichtbar())
            if (p.id == *auswahl_) programm = p;
    // Refreshes are frequent, so an open panel for the same program is left untouched instead of
    // being rebuilt.
    if (labor_ && programm && labor_->programm().id == programm->id) return;
    if (labor_) {
        // The close callback passed to Labor ends up here while the panel may still be handling
        // its click, hence deleteLater() instead of delete.
        spalte_->removeWidget(labor_);
        labor_->hide();
        labor_->deleteLater();
        labor_ = nullptr;
    }
    if (!programm) return;
    labor_ = new Labor(
        u_, *programm, {[this] { return reiter_; }, [this](const int& r) { reiter_ = r; }},
        [this] { setzeAuswahl(std::nullopt); }, unten_);
    // Below the card when there is one, otherwise directly below the zone row.
    spalte_->insertWidget(karte_ ? 2 : 1, labor_);
    labor_->show();
}

void Buehne::setzeAuswahl(std::optional<std::string> id) {
    // Selecting the same id again stops here, so it neither rebuilds anything nor scrolls the
    // panel.
    if (id == auswahl_) return;
    // The new value must be in place before auswahlGeaendert(), because the card reads the
    // selection back through its getter.
    auswahl_ = std::move(id);
    if (karte_) karte_->auswahlGeaendert();
    laborFolgen();
    if (auswahl_) nachAuswahl();
}

void Buehne::nachAuswahl() {
    // The panel scrolls the lab panel into view once it is laid out.
    QPointer<Buehne> selbst(this);
    // The delay of 0.25 s gives the layout time to place the new lab panel. The handle is kept so
    // that the destructor can cancel the call.
    geplant_.push_back(u_.regie->zeit().spaeter(0.25, [selbst] {
        if (!selbst) return;
        // Searches upwards for the nearest SoundPanel when the timer fires. A stage placed in some
        // other window finds none, and nothing scrolls.
        for (QWidget* w = selbst->parentWidget(); w; w = w->parentWidget())
            if (auto* panel = dynamic_cast<SoundPanel*>(w)) {
                panel->laborOffen();
                return;
            }
    }));
}

void Buehne::laborVersuch() {
    // An existing selection wins, so repeated attempts do not replace it. With no visible program
    // the attempt ends without effect.
    if (auswahl_) return;
    const auto sichtbar = u_.regie->sichtbar();
    if (!sichtbar.empty()) setzeAuswahl(sichtbar.front().id);
}

void Buehne::showEvent(QShowEvent*) {
    if (!laborSchalter_) return;
    QPointer<Buehne> selbst(this);
    // Programs may become visible only some time after the window, hence three attempts. Once one
    // has selected a program, the later ones return early while that selection lasts.
    for (double s : {0.0, 1.0, 2.5})
        geplant_.push_back(u_.regie->zeit().spaeter(s, [selbst] {
            if (selbst) selbst->laborVersuch();
        }));
}

void Buehne::gruppeDialogOeffnen() {
    // One sheet at a time: while it exists, a second request only brings it to the front.
    if (gruppeDialog_) {
        gruppeDialog_->raise();
        return;
    }
    QPointer<Buehne> selbst(this);
    auto* inhalt = new GruppeErstellen(*u_.regie, [selbst] {
        if (selbst && selbst->gruppeDialog_) selbst->gruppeDialog_->close();
    });
    auto* d = blatt(this, tq("Neue Gerätegruppe"), inhalt);
    gruppeDialog_ = d;
    // open() returns at once, so the callbacks above run later and must check that both the stage
    // and the dialog still exist.
    d->open();
}

void Buehne::programmDialogOeffnen() {
    if (programmDialog_) {
        programmDialog_->raise();
        return;
    }
    QPointer<Buehne> selbst(this);
    // Picking a program and closing the sheet are separate callbacks; the pick handler here does
    // not close the dialog itself.
    auto* inhalt = new ProgrammAuswahl(
        *u_.regie,
        [selbst](const SInstalliertesProgramm& p) {
            if (selbst) selbst->programmGewaehlt(p.id, p.url);
        },
        [selbst] {
            if (selbst && selbst->programmDialog_) selbst->programmDialog_->close();
        });
    auto* d = blatt(this, tq("Programm hinzufügen"), inhalt);
    programmDialog_ = d;
    d->open();
}

void Buehne::programmGewaehlt(const std::string& id, const std::string& url) {
    // Added before it is selected, because laborFolgen() looks the id up in the visible list. If
    // the program appears there only later, the refresh on programmeGeaendert opens its panel.
    u_.regie->programmHinzufuegen(url);
    setzeAuswahl(id);
}
