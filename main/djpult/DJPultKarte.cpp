/*
 * Draws the DJ desk as a card: a header with the main switch, a flowing grid with a cell for each
 * pad, and a row for AI voice separation. Clicks don't recolour the widgets themselves; they go to
 * SoundDJ or the settings. Their change signals, and that of the effect store, lead to
 * aktualisieren, which reads the state again and sets tiles, badges and chips from it. The
 * constructor therefore builds all widgets first, then connects the signals, and makes the first
 * pass last.
 */
#include "main/djpult/DJPultKarte.h"

#include "main/djpult/DJTastenFeld.h"
#include "main/djpult/SDJKern.h"
#include "main/djpult/TaktAnzeige.h"
#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SFilterFahrt.h"
#include "main/klang/STaktEffekte.h"
#include "main/panel/SChip.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchalter.h"
#include "main/panel/SZeichnung.h"
#include "main/steuerung/VozurOrude.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Badge colours: green while the AI does the work, yellow for a pad that is limited or locked.
const QColor gruen(52, 199, 89);
const QColor gelb = QColor::fromRgbF(1.0f, 0.8f, 0.0f, 0.9f);

// A pad's tile: its symbol over its title on a rounded rectangle, filled
// with the brand gradient and glowing while on. A click calls `tippen`.
class PadKachel final : public QWidget {
public:
    static constexpr int rand = 8; // room for the glow around the 96 × 74 tile

    PadKachel(const SDJPad& pad, std::function<void()> tippen, QWidget* eltern)
        : QWidget(eltern), symbol_(QString::fromStdString(pad.symbol)), titel_(tq(pad.titel)),
          tippen_(std::move(tippen)) {
        setFixedSize(96 + 2 * rand, 74 + 2 * rand);
        setCursor(Qt::PointingHandCursor);
    }
    void setze(bool an, bool gesperrt) {
        // aktualisieren calls this for each pad on every signal, so an unchanged tile must not
        // repaint. Both flags start as false, which matches a freshly built, enabled widget.
        if (an == an_ && gesperrt == gesperrt_) return;
        an_ = an;
        gesperrt_ = gesperrt;
        // A disabled widget gets no mouse events, so a locked tile can't call tippen_.
        setEnabled(!gesperrt);
        update();
    }
    bool an() const { return an_; }
    bool gesperrt() const { return gesperrt_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (gesperrt_) p.setOpacity(0.45);
        const QRectF r(rand, rand, 96, 74);
        const QPainterPath form = sKontinuierlich(r, 16);
        if (an_) {
            QColor glut = SFarbe::glut();
            glut.setAlphaF(0.7f);
            // The glow is painted before the fill, which then covers its inner part.
            sLeuchten(p, form, glut, 10);
            p.fillPath(form, SFarbe::markeKurz().waagrecht(r));
        } else {
            p.fillPath(form, QColor::fromRgbF(1, 1, 1, 0.1f));
        }
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, an_ ? 0.6f : 0.2f), 1));
        // Moved in by half a pixel so the outline, 1 wide, lies fully inside the tile; the radius
        // shrinks with it from 16 to 15.5.
        p.drawPath(sKontinuierlich(r.adjusted(0.5, 0.5, -0.5, -0.5), 15.5));
        const QColor vorn = an_ ? Qt::black : Qt::white;
        const QFont f = sSchrift(11.5, QFont::Bold);
        const QFontMetricsF m(f);
        // The title may wrap but gets two lines at most, within 88 of the tile's 96.
        const QRectF textFeld(r.left() + 4, 0, r.width() - 8, 2 * m.height());
        const QRectF gebraucht = m.boundingRect(textFeld, Qt::AlignHCenter | Qt::TextWordWrap, titel_);
        const double textH = std::min(gebraucht.height(), 2 * m.height());
        // Symbol, gap and title are centred as one block. With a title 14 high the block is 41
        // high, so it starts (74 - 41) / 2 = 16.5 below the tile's top edge.
        const double hoehe = 22 + 5 + textH;
        const double oben = r.top() + (r.height() - hoehe) / 2;
        const QImage bild = sSymbolBild(symbol_, 22, vorn);
        if (!bild.isNull()) p.drawImage(QRectF(r.center().x() - 11, oben, 22, 22), bild);
        p.setFont(f);
        p.setPen(vorn);
        // 27 is the symbol's 22 plus the gap of 5. The place stays reserved even if no symbol
        // image was found.
        p.drawText(QRectF(textFeld.left(), oben + 27, textFeld.width(), textH),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, titel_);
    }
    void mousePressEvent(QMouseEvent* e) override { gedrueckt_ = e->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Counts as a click only if the left button went down on the tile and came up within it,
        // so dragging off cancels. The area tested includes the glow margin.
        if (gedrueckt_ && rect().contains(e->position().toPoint()) && tippen_) tippen_();
        gedrueckt_ = false;
    }

private:
    QString symbol_, titel_;
    std::function<void()> tippen_;
    bool an_ = false;
    bool gesperrt_ = false;
    bool gedrueckt_ = false;
};

SChip::Stil chipStil(double punkte, std::optional<QSizeF> rahmen, QMarginsF innen = {2, 1, 2, 1}) {
    SChip::Stil s;
    s.schrift = punkte;
    s.gewicht = QFont::Bold;
    s.innen = innen;
    s.rahmen = rahmen;
    s.textDeckkraft = 1.0;
    return s;
}

// At least 19 × 17, wider when the label needs it.
SChip::Stil bruchStil(const QString& text) {
    const QFontMetricsF m(sSchrift(10, QFont::Bold));
    // A label 12.3 wide needs 13 + 4 = 17 and gets the minimum of 19; one 18.2 wide gets 19 + 4 =
    // 23.
    return chipStil(10, QSizeF(std::max(19.0, std::ceil(m.horizontalAdvance(text)) + 4), 17));
}

SText* nachwort(const QString& text) {
    return new SText(text, 9, QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.5f));
}

// Cuts off decimals, so 0.5 would read "0"; baueOptionen writes that label itself.
QString zahl(float v) {
    return QString::number(int(v));
}

} // namespace

// Pointers to one pad's widgets, so aktualisieren can reach them without searching. The widgets
// belong to their Qt parents, not to the cell. The option fields stay null or empty for pads that
// lack those options.
struct DJPultKarte::Zelle {
    std::string id;
    PadKachel* kachel = nullptr;
    SText* abzeichen = nullptr;
    DJTastenFeld* taste = nullptr;
    SChip* halten = nullptr;
    SChip* umschalten = nullptr;
    // Chips with their value; for the loop the two rows of numbers.
    std::vector<std::pair<SChip*, float>> chips;
    SChip* takt = nullptr;
    SChip* sek = nullptr;
    QWidget* schlagReihe = nullptr;
    QWidget* sekReihe = nullptr;
    std::vector<std::pair<SChip*, float>> schlagChips, sekChips;
    // Finds a chip by its label, for chip().
    std::map<QString, SChip*> nachText;
};

// Works out what a cell shows from its arguments alone and touches no widget, so the same input
// gives the same picture.
DJPultKarte::PadZustand DJPultKarte::zustand(const SDJPad& pad, const std::vector<SEffektEinstellung>& master,
                                             const SoundDJ::KIStand& ki, bool nutzen) {
    PadZustand z;
    // Needs all three: the module ready, the user's consent and separation that keeps running.
    z.kiLaeuft = ki.bereit && nutzen && ki.laeuftImmerMit;
    // Only an active "hochwertig" model shuts these pads out; with no active model the comparison
    // is false.
    z.standardFehlt =
        SoundDJ::brauchtStandard(pad.id) && ki.aktiv == std::optional<std::string>("hochwertig");
    z.gesperrt = (SoundDJ::nurMitKI(pad.id) && !z.kiLaeuft) || z.standardFehlt;
    // A locked pad shows as off even if its effect is in the list, and so do all pads while the
    // list as a whole is off.
    z.an = SDJKern::istEin(master) && !z.gesperrt && SDJKern::ist(master, pad.id);
    z.hilfe = tq(pad.hilfe);
    if (z.gesperrt)
        z.hilfe += QStringLiteral(" ") +
                   (z.standardFehlt ? tq("(braucht die Standard-KI)") : tq("(erst das KI-Modul laden)"));
    // The missing standard model is checked first, so its text wins even while separation runs. A
    // pad in neither group keeps an empty badge, which aktualisieren hides.
    if (SoundDJ::nurMitKI(pad.id)) {
        z.abzeichen = z.standardFehlt ? tq("braucht die Standard-KI")
                      : z.kiLaeuft    ? tq("mit KI")
                                      : tq("nur mit KI");
        z.abzeichenGruen = z.kiLaeuft && !z.standardFehlt;
    } else if (SoundDJ::nutztKI(pad.id)) {
        // These pads also work without AI, so they are never locked for lack of it; only badge and
        // tooltip change.
        if (ki.bereit && nutzen) {
            z.abzeichen = tq("mit KI");
            z.abzeichenGruen = true;
            z.abzeichenHilfe = tq("Mit KI-Stimmentrennung. Der Ton kommt dabei einige Sekunden später.");
        } else {
            z.abzeichen = tq("ohne KI eingeschränkt");
            z.abzeichenHilfe = tq("Ohne KI-Modul nur eine einfache Näherung. Das KI-Modul findest du in den "
                                  "Einstellungen unter „KI-Stimmentrennung“.");
        }
    }
    return z;
}

DJPultKarte::DJPultKarte(Umgebung u, QWidget* eltern) : QWidget(eltern), u_(std::move(u)) {
    auto* aussen = new QVBoxLayout(this);
    aussen->setContentsMargins(0, 0, 0, 0);
    SPanelVorgaben* vorgaben = u_.vorgaben;
    const bool fenster = u_.imFenster;
    // In its own window the card always reads as expanded; in the menu it follows the saved
    // setting.
    SBindung<bool> zu{[vorgaben, fenster] { return !fenster && vorgaben->wahr("djEingeklappt", false); },
                      [vorgaben](const bool& w) { vorgaben->setzeWahr("djEingeklappt", w); }};
    karte_ = new SPanelKarte(zu, this);
    aussen->addWidget(karte_);

    // Header: titles, detach button, desk switch.
    auto* kopf = karte_->kopf();
    auto* titel = new QVBoxLayout;
    titel->setSpacing(1);
    auto* name = new SText(tq("DJ-Pult"), 15, QFont::Black);
    name->setzeVerlauf(&SFarbe::marke());
    titel->addWidget(name);
    titel->addWidget(new SText(tq("Echo, Stimme, Karaoke – für alles, was läuft"), 10, QFont::DemiBold,
                               QColor::fromRgbF(1, 1, 1, 0.5f)));
    kopf->addLayout(titel);
    kopf->addStretch(1);
    // Without a callback for detaching there is no button, and auslagernKnopf_ isn't set here.
    if (u_.auslagern) {
        SKapsel::Stil s;
        s.punkte = 11;
        s.gewicht = QFont::DemiBold;
        s.innenH = 10;
        s.innenV = 6;
        s.fuellung = QColor::fromRgbF(1, 1, 1, 0.08f);
        s.rand = QColor::fromRgbF(1, 1, 1, 0.14f);
        auslagernKnopf_ = new SKapsel(fenster ? tq("Zurück ins Menü") : tq("Auf den Schreibtisch"),
                                      fenster ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                              : QStringLiteral("rectangle.on.rectangle.angled"),
                                      s, u_.auslagern);
        auslagernKnopf_->setToolTip(
            fenster
                ? tq("Schließt dieses Fenster – das Element ist wieder im Menü.")
                : tq("Legt dieses Element als Fenster auf den Schreibtisch; im Menü bleibt ein Platzhalter, "
                     "bis du das Fenster schließt."));
        kopf->addWidget(auslagernKnopf_);
    }
    SoundDJ* dj = u_.dj;
    // The switch reads pultAn() through the binding rather than keeping its own state, so
    // aktualisieren only has to repaint it.
    schalter_ =
        new SSchalter({[dj] { return dj->pultAn(); }, [dj](const bool& an) { dj->pultSchalten(an); }});
    kopf->addWidget(schalter_);

    auto* inhalt = karte_->inhalt();
    ausText_ = new SText(tq("Das DJ-Pult ist aus – schalte es oben rechts an, dann sind die Pads bedienbar."),
                         11, QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.62f));
    ausText_->setzeUmbruch(true);
    inhalt->addWidget(ausText_);

    raster_ = new QWidget;
    QSizePolicy hoehe(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The flow needs more rows as the card gets narrower, so the grid's height depends on its
    // width.
    hoehe.setHeightForWidth(true);
    raster_->setSizePolicy(hoehe);
    auto* fluss = new SFluss(8, raster_);
    for (const SDJPad& pad : SDJKern::pads())
        fluss->addWidget(baueZelle(pad));
    // The effect dims the whole grid with one value. The widget takes ownership of it, and
    // rasterBlende_ only points to it.
    rasterBlende_ = new QGraphicsOpacityEffect(raster_);
    raster_->setGraphicsEffect(rasterBlende_);
    inhalt->addWidget(raster_);

    inhalt->addWidget(baueKiReihe());

    auto* tipp = new SText(
        tq("Klick auf ein Pad: an, bis du nochmal klickst. Mit einer Taste: „Halten“ = nur solange gedrückt, "
           "„Umschalten“ = ein Druck an, einer aus. Tipp: Nimm Tasten, die du sonst nicht brauchst (z. B. "
           "F-Tasten) – sie gehören dann überall Kalvero. „Stimme weg“, „Nur Stimme“ und „Stimme im Hall“ "
           "arbeiten mit dem KI-Modul viel sauberer; ohne KI sind sie nur eine Näherung über die "
           "Stereo-Mitte "
           "(bei breit gemischten Stücken bleibt etwas stehen). Der Bass bleibt bei „Bass weg“ immer sauber "
           "unverändert."),
        10, QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.5f));
    tipp->setzeUmbruch(true);
    inhalt->addWidget(tipp);

    connect(u_.dj, &SoundDJ::geaendert, this, &DJPultKarte::aktualisieren);
    connect(u_.regie, &VozurOrude::speicherGeaendert, this, &DJPultKarte::aktualisieren);
    // Of all settings only these two change the card; the others cause no pass.
    connect(u_.vorgaben, &SPanelVorgaben::geaendert, this, [this](const QString& k) {
        if (k == "djEingeklappt" || k == "o.kiNutzen") aktualisieren();
    });
    // Must stay last: it uses each cell and the AI row, and the widgets hold only start values
    // until then.
    aktualisieren();
}

// Defined here because Zelle is complete only in this file, and zellenSpeicher_ must be able to
// delete its cells.
DJPultKarte::~DJPultKarte() = default;

// Builds one pad's column from top to bottom: tile, badge, key field, key mode and, where the pad
// has them, options. It also enters the cell under the pad's id, which aktualisieren relies on.
QWidget* DJPultKarte::baueZelle(const SDJPad& pad) {
    auto zelle = std::make_unique<Zelle>();
    Zelle& z = *zelle;
    z.id = pad.id;
    auto* w = new QWidget;
    auto* spalte = new QVBoxLayout(w);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(6);
    spalte->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The tile switches the pad to the opposite of what it shows.
    z.kachel = new PadKachel(
        pad,
        [this, id = pad.id] {
            // The cell is looked up at the click, because the tile's pointer isn't assigned yet
            // while this function is being built.
            auto it = zellen_.find(id);
            if (it != zellen_.end()) u_.dj->schalte(id, !it->second->kachel->an());
        },
        w);
    spalte->addWidget(z.kachel, 0, Qt::AlignHCenter);
    // The tile's glow margin is part of the spacing.
    spalte->addSpacing(-2 * PadKachel::rand + 4);
    z.abzeichen = new SText({}, 9, QFont::Bold);
    z.abzeichen->setzeAusrichtung(Qt::AlignHCenter | Qt::AlignVCenter);
    // Wider than the tile by its glow margin: the system font here runs wider.
    z.abzeichen->setFixedWidth(96 + 2 * PadKachel::rand);
    spalte->addWidget(z.abzeichen, 0, Qt::AlignHCenter);
    z.taste = new DJTastenFeld(pad.id, *u_.dj, w);
    spalte->addWidget(z.taste, 0, Qt::AlignHCenter);

    auto* modus = new QWidget(w);
    auto* modusReihe = new QHBoxLayout(modus);
    modusReihe->setContentsMargins(0, 0, 0, 0);
    modusReihe->setSpacing(2);
    const auto segment = chipStil(9, std::nullopt, {5, 1, 5, 1});
    // Both chips write the same flag, one as true and one as false. Their start values here last
    // only until aktualisieren marks the one that applies.
    z.halten = new SChip(
        tq("Halten"), true, [this, id = pad.id] { u_.dj->setzeHalten(id, true); }, segment);
    z.umschalten = new SChip(
        tq("Umschalten"), false, [this, id = pad.id] { u_.dj->setzeHalten(id, false); }, segment);
    modusReihe->addWidget(z.halten);
    modusReihe->addWidget(z.umschalten);
    modus->setToolTip(
        tq("Taste halten: Effekt ist an, solange die Taste gedrückt ist. Umschalten: ein Druck an, "
           "der nächste aus."));
    spalte->addWidget(modus, 0, Qt::AlignHCenter);

    if (QWidget* optionen = baueOptionen(pad, z)) spalte->addWidget(optionen, 0, Qt::AlignHCenter);
    // zellen_ only borrows the pointer, so it must be taken before the move below. The cell keeps
    // its address when zellenSpeicher_ grows.
    zellen_[pad.id] = zelle.get();
    zellenSpeicher_.push_back(std::move(zelle));
    return w;
}

// Builds the row under a pad and records its chips in z, or returns null for a pad without
// options. The result has no parent yet; adding it to the column in baueZelle gives it one.
QWidget* DJPultKarte::baueOptionen(const SDJPad& pad, Zelle& z) {
    auto reihe = [](QWidget* eltern) {
        auto* r = new QWidget(eltern);
        auto* l = new QHBoxLayout(r);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(3);
        l->setAlignment(Qt::AlignHCenter);
        return std::pair{r, l};
    };
    SoundDJ* dj = u_.dj;
    if (pad.id == "roll" || pad.id == "gate") {
        auto [r, l] = reihe(nullptr);
        // The numbers are positions of the pad's first knob, not note lengths: for roll, ¼ is 0.0,
        // ⅛ is 0.5 and 1/16 is 1.0, while for gate ⅛ is 0.0.
        const std::vector<std::pair<QString, float>> werte =
            pad.id == "roll"
                ? std::vector<std::pair<QString, float>>{{"¼", 0.0f}, {"⅛", 0.5f}, {"1/16", 1.0f}}
                : std::vector<std::pair<QString, float>>{{"⅛", 0.0f}, {"1/16", 1.0f}};
        for (const auto& [text, wert] : werte) {
            auto* c = new SChip(
                text, false, [dj, id = pad.id, v = wert] { dj->regler1(id, v); }, bruchStil(text));
            l->addWidget(c);
            z.chips.emplace_back(c, wert);
            z.nachText[text] = c;
        }
        l->addWidget(nachwort(tq("Schlag")));
        return r;
    }
    if (pad.id == "filterfahrt") {
        auto [r, l] = reihe(nullptr);
        // Each chip keeps the very value it sends to fahrt, so aktualisieren can compare with ==
        // instead of a tolerance.
        for (float s : SFilterFahrt::laengen) {
            auto* c = new SChip(
                zahl(s), false, [dj, s] { dj->fahrt(s); }, chipStil(10, QSizeF(17, 17)));
            l->addWidget(c);
            z.chips.emplace_back(c, s);
            z.nachText[zahl(s)] = c;
        }
        l->addWidget(nachwort(tq("Schläge")));
        return r;
    }
    if (pad.id != "schleife") return nullptr;
    auto* stapel = new QWidget;
    auto* spalte = new QVBoxLayout(stapel);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(4);
    spalte->setAlignment(Qt::AlignHCenter);
    {
        auto [r, l] = reihe(stapel);
        const auto stil = chipStil(9.5, std::nullopt, {7, 1, 7, 1});
        // Keeps a beat length that is already set and otherwise starts with 2 beats.
        z.takt = new SChip(
            tq("Takt"), false, [dj] { dj->schlaege(dj->schleifeSchlaege().value_or(2.0f)); }, stil);
        z.sek = new SChip(
            tq("Sek."), false, [dj] { dj->sekundenBetrieb(); }, stil);
        z.takt->setFixedHeight(16);
        z.sek->setFixedHeight(16);
        l->addWidget(z.takt);
        l->addWidget(z.sek);
        z.nachText[tq("Takt")] = z.takt;
        z.nachText[tq("Sek.")] = z.sek;
        spalte->addWidget(r);
    }
    {
        auto [r, l] = reihe(stapel);
        for (float s : SSchleife::schlaege) {
            // The half beat needs its own label, since zahl would turn 0.5 into "0".
            const QString text = s == 0.5f ? QStringLiteral("½") : zahl(s);
            auto* c = new SChip(
                text, false, [dj, s] { dj->schlaege(s); }, chipStil(10, QSizeF(17, 17)));
            l->addWidget(c);
            z.schlagChips.emplace_back(c, s);
            z.nachText[text] = c;
        }
        // Both number rows are built once and kept; aktualisieren shows the one for the current
        // mode.
        z.schlagReihe = r;
        spalte->addWidget(r);
    }
    {
        auto [r, l] = reihe(stapel);
        for (float s : SSchleife::laengen) {
            auto* c = new SChip(
                zahl(s), false, [dj, s] { dj->laenge(s); }, chipStil(10, QSizeF(15, 17)));
            l->addWidget(c);
            z.sekChips.emplace_back(c, s);
            // Second chips are found under "<n>s" so they differ from the beat chips.
            z.nachText[zahl(s) + "s"] = c;
        }
        z.sekReihe = r;
        spalte->addWidget(r);
    }
    spalte->addWidget(new TaktAnzeige(stapel), 0, Qt::AlignHCenter);
    return stapel;
}

// Holds both forms of the row, the checkbox for a ready module and the hint with its load button;
// aktualisieren shows one of them.
QWidget* DJPultKarte::baueKiReihe() {
    kiReihe_ = new QWidget;
    auto* reihe = new QHBoxLayout(kiReihe_);
    reihe->setContentsMargins(0, 0, 0, 0);
    reihe->setSpacing(8);
    kiSymbol_ = new SText({}, 11);
    reihe->addWidget(kiSymbol_);
    kiHaken_ = new QCheckBox(tq("KI-Stimmentrennung benutzen (Ton etwa 2 Sekunden später)"));
    kiHaken_->setFont(sSchrift(11));
    kiHaken_->setStyleSheet(QStringLiteral("QCheckBox { color: white; }"));
    connect(kiHaken_, &QCheckBox::toggled, this, [this](bool an) {
        // toggled also fires when aktualisieren sets the box to match the setting. The values are
        // equal then, and stopping here keeps kiErlauben for real changes by the user.
        if (an == kiNutzen()) return;
        // Saved before the callback, so kiErlauben already finds the new setting.
        u_.vorgaben->setzeWahr("o.kiNutzen", an);
        if (u_.kiErlauben) u_.kiErlauben(an);
    });
    reihe->addWidget(kiHaken_);
    kiOhne_ = new QWidget;
    auto* ohne = new QHBoxLayout(kiOhne_);
    ohne->setContentsMargins(0, 0, 0, 0);
    ohne->setSpacing(8);
    auto* text =
        new SText(tq("Ohne KI-Modul sind Stimme weg und Nur Stimme nur Näherungen; Stimme im Hall und "
                     "Beat-Pause gibt es nur mit KI."),
                  11, QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.62f));
    text->setzeUmbruch(true);
    ohne->addWidget(text, 1);
    SKapsel::Stil s;
    s.punkte = 11;
    s.innenH = 8;
    s.innenV = 3;
    s.fuellung = QColor::fromRgbF(1, 1, 1, 0.14f);
    ohne->addWidget(new SKapsel(tq("KI laden …"), {}, s, [this] {
        if (u_.kiLaden) u_.kiLaden();
    }));
    reihe->addWidget(kiOhne_, 1);
    reihe->addStretch(0);
    kiBlende_ = new QGraphicsOpacityEffect(kiReihe_);
    kiReihe_->setGraphicsEffect(kiBlende_);
    return kiReihe_;
}

// Counts as allowed until the user has chosen otherwise.
bool DJPultKarte::kiNutzen() const {
    return u_.vorgaben->wahr("o.kiNutzen", true);
}

double DJPultKarte::rasterDeckkraft() const {
    return rasterBlende_->opacity();
}

// Brings the whole card in line with the current state. It reads everything anew and keeps nothing
// from the last pass, so it may run any number of times and after any signal.
void DJPultKarte::aktualisieren() {
    karte_->folgen();
    const bool an = u_.dj->pultAn();
    schalter_->update();
    ausText_->setVisible(!an);
    rasterBlende_->setOpacity(an ? 1.0 : 0.42);
    kiBlende_->setOpacity(an ? 1.0 : 0.42);
    // While the desk is off the grid takes no clicks at all.
    raster_->setEnabled(an);

    const SoundDJ::KIStand ki = u_.dj->kiStand();
    const bool nutzen = kiNutzen();
    const auto& master = u_.regie->speicher().gesamt.effekte;
    for (const SDJPad& pad : SDJKern::pads()) {
        // at() throws for a missing cell. That can't happen as long as the constructor builds
        // cells from this same pad list.
        Zelle& z = *zellen_.at(pad.id);
        const PadZustand s = zustand(pad, master, ki, nutzen);
        z.kachel->setze(s.an, s.gesperrt);
        z.kachel->setToolTip(s.hilfe);
        z.abzeichen->setVisible(!s.abzeichen.isEmpty());
        z.abzeichen->setzeText(s.abzeichen);
        z.abzeichen->setzeFarbe(s.abzeichenGruen ? gruen : gelb);
        z.abzeichen->setToolTip(s.abzeichenHilfe);
        const bool halten = u_.dj->halten(pad.id);
        z.halten->setzeGewaehlt(halten);
        z.umschalten->setzeGewaehlt(!halten);
        if (pad.id == "roll" || pad.id == "gate") {
            // The second argument is the ⅛ chip's position for either pad: 0.5 for roll, 0.0 for
            // gate.
            const float wert = u_.dj->wertRegler1(pad.id, pad.id == "roll" ? 0.5f : 0.0f);
            for (auto& [c, v] : z.chips)
                c->setzeGewaehlt(naheGewaehlt(wert, v));
        } else if (pad.id == "filterfahrt") {
            const float schlaege = u_.dj->fahrtSchlaege();
            for (auto& [c, v] : z.chips)
                c->setzeGewaehlt(v == schlaege);
        } else if (pad.id == "schleife") {
            // An empty value means the loop is measured in seconds. Both the mode chips and the
            // visible row hang on this one test, so exactly one mode shows.
            const auto schlaege = u_.dj->schleifeSchlaege();
            z.takt->setzeGewaehlt(schlaege.has_value());
            z.sek->setzeGewaehlt(!schlaege.has_value());
            z.schlagReihe->setVisible(schlaege.has_value());
            z.sekReihe->setVisible(!schlaege.has_value());
            for (auto& [c, v] : z.schlagChips)
                c->setzeGewaehlt(schlaege && *schlaege == v);
            // The seconds chips are marked even while their row is hidden, so it is right as soon
            // as it appears.
            const float sekunden = u_.dj->schleifeSekunden();
            for (auto& [c, v] : z.sekChips)
                c->setzeGewaehlt(v == sekunden);
        }
    }

    // Hides the entire row unless the module is public; inside it, bereit picks between checkbox
    // and load hint.
    kiReihe_->setVisible(ki.oeffentlich);
    kiSymbol_->setzeSymbol(ki.bereit ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("sparkles"));
    kiSymbol_->setzeFarbe(ki.bereit ? gruen : QColor::fromRgbF(1, 1, 1, 0.6f));
    kiHaken_->setVisible(ki.bereit);
    kiOhne_->setVisible(!ki.bereit);
    if (kiHaken_->isChecked() != nutzen) kiHaken_->setChecked(nutzen);
}

// Like the three lookups below, gives null for an unknown pad, so callers must check.
QWidget* DJPultKarte::kachel(const std::string& pad) const {
    auto it = zellen_.find(pad);
    return it == zellen_.end() ? nullptr : it->second->kachel;
}

SText* DJPultKarte::abzeichen(const std::string& pad) const {
    auto it = zellen_.find(pad);
    return it == zellen_.end() ? nullptr : it->second->abzeichen;
}

// text is the label as shown, so "½" for the half beat and the translated word for the mode chips.
// Seconds need the added s: "2" looks for a beat chip, "2s" for a seconds chip.
SChip* DJPultKarte::chip(const std::string& pad, const QString& text) const {
    auto it = zellen_.find(pad);
    if (it == zellen_.end()) return nullptr;
    auto c = it->second->nachText.find(text);
    return c == it->second->nachText.end() ? nullptr : c->second;
}

SChip* DJPultKarte::modus(const std::string& pad, bool halten) const {
    auto it = zellen_.find(pad);
    if (it == zellen_.end()) return nullptr;
    return halten ? it->second->halten : it->second->umschalten;
}
