/*
 * Builds a settings page of three cards, whose rows pair a label with a choice, a switch or a row
 * of colour swatches. The controls get their values through bindings, a reading and a writing
 * function over the shared options object, so a change goes straight into the options and there is
 * no save step. Starting at login is the exception: its state comes from callbacks of the
 * environment and is kept in a member of the page. The bindings hold references, so the options
 * and the environment must outlive the page.
 */
#include "main/einstellfenster/AllgemeinSeite.h"

#include "main/einstellfenster/SEinstellUmgebung.h"
#include "main/einstellungen/SoundOptionen.h"
#include "main/panel/SSchalter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

Farbfelder::Farbfelder(SBindung<std::string> akzent, QWidget* eltern)
    : QWidget(eltern), akzent_(std::move(akzent)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

// Swatches are 22 points wide and start every 32, which leaves gaps of 10: swatch 2 spans x = 70
// to 92. Painting, the focus ring and the hit test all take their place from here.
QRectF Farbfelder::feld(int i) const {
    // Room for the glow around the row.
    return {6 + i * 32.0, (height() - 22) / 2.0, 22, 22};
}

// Gives -1 when the stored name matches no swatch. Painting then marks none, and the arrow keys
// start at the first.
int Farbfelder::gewaehlt() const {
    const std::string a = akzent_();
    for (std::size_t i = 0; i < felder.size(); ++i)
        if (felder[i].name == a) return int(i);
    return -1;
}

QSize Farbfelder::sizeHint() const {
    // Counted for five swatches with four gaps, 6 + 110 + 40 + 6 = 162 points, and not derived
    // from the table: a longer table needs a wider hint.
    return {6 + 5 * 22 + 4 * 10 + 6, 34};
}

void Farbfelder::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int g = gewaehlt();
    for (int i = 0; i < int(felder.size()); ++i) {
        const auto& f = felder[std::size_t(i)];
        const QColor farbe = QColor::fromRgbF(float(f.rot), float(f.gruen), float(f.blau));
        QPainterPath kreis;
        kreis.addEllipse(feld(i));
        // The glow goes down before the fill, so the swatch covers the part of it that lies inside
        // the circle.
        if (i == g) {
            QColor glanz = farbe;
            glanz.setAlphaF(0.8f);
            sLeuchten(p, kreis, glanz, 6);
        }
        p.fillPath(kreis, farbe);
        if (i == g) {
            p.setPen(QPen(Qt::white, 2.5));
            p.setBrush(Qt::NoBrush);
            // Drawn in by half the pen's width, 2.5 / 2 = 1.25, so the white ring's outer edge
            // meets the swatch's edge instead of growing past it.
            p.drawEllipse(feld(i).adjusted(1.25, 1.25, -1.25, -1.25));
        }
    }
    if (sFokusSichtbar(*this)) {
        QPainterPath ring;
        // With no swatch chosen the ring goes round the first, so the focus still shows. It stands
        // 4 points outside the swatch, within the 6 points kept free at the row's ends.
        ring.addEllipse(feld(std::max(g, 0)).adjusted(-4, -4, 4, 4));
        sFokusRing(p, ring);
    }
}

void Farbfelder::mouseReleaseEvent(QMouseEvent* e) {
    // The place of the release decides, tested against each swatch's whole 22-point square,
    // corners included. A release in a gap changes nothing.
    for (int i = 0; i < int(felder.size()); ++i)
        if (feld(i).contains(e->position())) {
            akzent_.setze(std::string(felder[std::size_t(i)].name));
            update();
            return;
        }
}

void Farbfelder::keyPressEvent(QKeyEvent* e) {
    int schritt = 0;
    if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Up) schritt = -1;
    if (e->key() == Qt::Key_Right || e->key() == Qt::Key_Down) schritt = 1;
    if (!schritt) return QWidget::keyPressEvent(e);
    const int g = gewaehlt();
    // With nothing chosen, either direction picks the first swatch. Otherwise the step stops at
    // the ends without wrapping: with five swatches, Right on index 4 gives min(5, 4) = 4, and the
    // unchanged index means nothing is written.
    const int neu = g < 0 ? 0 : std::clamp(g + schritt, 0, int(felder.size()) - 1);
    if (neu != g) akzent_.setze(std::string(felder[std::size_t(neu)].name));
    update();
}

namespace {

// Joins a getter and a setter of the options into one binding. The getter's reference is copied on
// return, so the reader holds its own string, while the options object itself is captured by
// reference.
SBindung<std::string> textOption(SoundOptionen& o, const std::string& (SoundOptionen::*lesen)() const,
                                 void (SoundOptionen::*setzen)(std::string)) {
    return {[&o, lesen] { return (o.*lesen)(); }, [&o, setzen](const std::string& w) { (o.*setzen)(w); }};
}

SBindung<bool> schalterOption(SoundOptionen& o, bool (SoundOptionen::*lesen)() const,
                              void (SoundOptionen::*setzen)(bool)) {
    return {[&o, lesen] { return (o.*lesen)(); }, [&o, setzen](const bool& w) { (o.*setzen)(w); }};
}

} // namespace

AllgemeinSeite::AllgemeinSeite(SEinstellUmgebung& u, QWidget* eltern) : SEinstellSeitenAnsicht(u, eltern) {
    SoundOptionen& o = *u.optionen;
    // Without a callback to ask, the page starts with the switch off.
    anmeldung_ = u.beiAnmeldung ? u.beiAnmeldung() : false;

    auto* karte1 = new Karte;
    // Only the second string of each pair is translated; the first is a fixed key that stays the
    // same in every language.
    auto* sprache = new Wahl({{"system", tt("System")}, {"de", tt("Deutsch")}, {"en", tt("English")}},
                             textOption(o, &SoundOptionen::sprache, &SoundOptionen::setzeSprache));
    // The switch shows what the autostart entry says after the change, so a
    // change that could not be made never looks made.
    SBindung<bool> anmeldung{[this] { return anmeldung_; },
                             [this, &u](const bool& an) {
                                 if (u.setzeBeiAnmeldung) u.setzeBeiAnmeldung(an);
                                 // Read back after the write, so this order matters. Where the
                                 // state can't be asked for, the wanted value is taken as it is.
                                 anmeldung_ = u.beiAnmeldung ? u.beiAnmeldung() : an;
                             }};
    // From a build folder the switch stays off; the line under it says why.
    const bool moeglich = !u.anmeldungMoeglich || u.anmeldungMoeglich();
    auto* anmeldungSchalter = new SSchalter(anmeldung);
    anmeldungSchalter->setObjectName(QStringLiteral("anmeldungSchalter"));
    karte1->zeilen({sZeile(tt("Sprache"), {}, sprache),
                    sZeile(tt("Beim Anmelden starten"),
                           moeglich ? tt("Kalvero ist dann immer im Infobereich da.")
                                    : tt("Geht nur mit einem installierten Kalvero; dieses läuft aus dem "
                                         "Build-Ordner oder einer anderen Kopie."),
                           anmeldungSchalter)});
    spalte()->addWidget(karte1);

    auto* karte2 = new Karte;
    karte2->zeilen(
        {sZeile(tt("Akzentfarbe"), {},
                new Farbfelder(textOption(o, &SoundOptionen::akzent, &SoundOptionen::setzeAkzent))),
         sZeile(tt("Hintergrund"), {},
                new Wahl(
                    {{"schwarz", tt("Schwarz")}, {"anthrazit", tt("Anthrazit")}, {"nacht", tt("Nachtblau")}},
                    textOption(o, &SoundOptionen::hintergrund, &SoundOptionen::setzeHintergrund))),
         sZeile(tt("Größe des Fensters"), {},
                new Wahl({{"kompakt", tt("Kompakt")}, {"normal", tt("Normal")}, {"gross", tt("Groß")}},
                         textOption(o, &SoundOptionen::groesse, &SoundOptionen::setzeGroesse))),
         sZeile(tt("Symbol im Infobereich"), {},
                new Wahl({{"farbig", tt("Farbig")}, {"einfarbig", tt("Einfarbig")}},
                         textOption(o, &SoundOptionen::symbolStil, &SoundOptionen::setzeSymbolStil))),
         sZeile(tt("Tanzende Spektrum-Anzeige"),
                tt("Zeigt je bearbeitetem Programm live den Klang. Etwas mehr Rechenlast."),
                new SSchalter(
                    schalterOption(o, &SoundOptionen::pegelAnzeige, &SoundOptionen::setzePegelAnzeige)))});
    spalte()->addWidget(karte2);

    auto* karte3 = new Karte;
    karte3->zeilen(
        {sZeile(
             tt("Symbol in der Taskleiste anzeigen"), tt("Aus: Kalvero lebt nur im Infobereich."),
             new SSchalter(schalterOption(o, &SoundOptionen::dockSymbol, &SoundOptionen::setzeDockSymbol))),
         sZeile(tt("Eigenes Fenster immer oben"), {},
                new SSchalter(
                    schalterOption(o, &SoundOptionen::fensterOben, &SoundOptionen::setzeFensterOben)))});
    spalte()->addWidget(karte3);
}
