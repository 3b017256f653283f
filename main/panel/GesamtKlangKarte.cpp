/*
 * Builds a card of controls over one stored sound setting and keeps their look in step with it.
 * Switches, knobs and curve read the setting through bindings from u_.regie->speicher() and write
 * it back through the controller, whose speicherGeaendert signal leads to aktualisieren. That
 * method decides where the highlights and the dimming start and end, and zeigeUebergang draws the
 * state in between on the steps of takt_. The card's own state is view state, such as the chosen
 * group and the previewed preset. Whenever bauePresets has replaced the chips, aktualisieren must
 * follow, because the highlight values go by chip index.
 */
#include "main/panel/GesamtKlangKarte.h"

#include "main/einstellungen/SProfiKlang.h"
#include "main/panel/SDrehregler.h"
#include "main/panel/SEQKurve.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SPanelUmgebung.h"
#include "main/panel/SSchalter.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/VozurOrude.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Looks a preset up by its stored, untranslated name. The result points into the list that alle()
// hands out, so it is good only as long as that list stays in place.
const SProfiKlang* findePreset(const std::string& name) {
    for (const auto& p : SProfiKlang::alle())
        if (p.name == name) return &p;
    // Null is an ordinary answer here: a curve dragged by hand is stored under a name of its own,
    // so callers check before they use the result.
    return nullptr;
}

} // namespace

// Builds the card from top to bottom, then connects the signals, and only then fills in the
// changing parts. The card keeps a reference to u, so the environment has to outlive it.
GesamtKlangKarte::GesamtKlangKarte(const SPanelUmgebung& u, QWidget* eltern)
    : QWidget(eltern), u_(u), takt_(this, {&tipp_}) {
    // The chips carry their look in their styles and do not read tipp_ themselves, so each step of
    // the animation has to push new styles and a new opacity to them.
    takt_.nachSchritt = [this] { zeigeUebergang(); };
    VozurOrude& regie = *u_.regie;
    // The group of the stored curve's preset, else the first.
    gruppe_ = std::string(SProfiKlang::gruppen()[0]);
    // Opens the card on the group that holds the active preset, so that its lit chip is in view. A
    // name that matches no preset leaves the first group chosen.
    if (const auto* p = findePreset(regie.speicher().gesamt.eqName)) gruppe_ = std::string(p->gruppe);

    auto* aussen = new QVBoxLayout(this);
    aussen->setContentsMargins(0, 0, 0, 0);
    // The collapsed state lives in the preferences under this key. eingeklappt() and the geaendert
    // handler below use the same key and have to change with it.
    karte_ = new SPanelKarte(u_.vorgaben->bindung("gesamtEingeklappt", false), this);
    aussen->addWidget(karte_);

    auto* kopf = karte_->kopf();
    auto* titel = new QVBoxLayout;
    titel->setSpacing(1);
    auto* t = new SText(tq("Gesamt-Equalizer"), 15, QFont::Black);
    t->setzeVerlauf(&SFarbe::marke());
    titel->addWidget(t);
    titel->addWidget(
        new SText(tq("für alles, was läuft"), 10, QFont::DemiBold, QColor::fromRgbF(1, 1, 1, 0.5f)));
    kopf->addLayout(titel);
    kopf->addStretch(1);
    SKapsel::Stil ns;
    ns.punkte = 11;
    ns.innenH = 9;
    ns.innenV = 4;
    ns.fuellung = QColor::fromRgbF(1, 1, 1, 0.12f);
    name_ = new SKapsel({}, {}, ns);
    kopf->addWidget(name_);
    kopf->addWidget(new SSchalter({[this] { return u_.regie->speicher().gesamtAn; },
                                   [this](const bool& w) { u_.regie->gesamtSchalten(w); }}));

    auto* unten = karte_->inhalt();
    // 1. Group chips, in rows: a language whose names are longer wraps the
    // last chip to a second row instead of cutting it at the card's edge.
    auto* gruppenZeile = new QWidget;
    auto* gl = new SFluss(6, gruppenZeile);
    gl->setContentsMargins(0, 2, 0, 2);
    for (const auto g : SProfiKlang::gruppen()) {
        SKapsel::Stil st;
        st.punkte = 11;
        st.gewicht = QFont::Bold;
        st.innenH = 11;
        st.innenV = 6;
        const std::string name(g);
        auto* c = new SKapsel(
            tq(name), {}, st, [this, name] { waehleGruppe(name); }, gruppenZeile);
        // Kept in the order of SProfiKlang::gruppen(), since aktualisieren pairs chip i with group
        // i to find the chosen one.
        gruppen_.push_back(c);
        gl->addWidget(c);
    }
    // The chips wrap, so the height needed depends on the width given. Without this flag the
    // layout would not ask for a height that fits the width, and a second row could be cut off.
    QSizePolicy gp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    gp.setHeightForWidth(true);
    gruppenZeile->setSizePolicy(gp);
    unten->addWidget(gruppenZeile);

    // 2. Preset chips of the group.
    presetFlaeche_ = new QWidget;
    presetFluss_ = new SFluss(6, presetFlaeche_);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    presetFlaeche_->setSizePolicy(sp);
    unten->addWidget(presetFlaeche_);

    // 3. Description.
    beschreibung_ = new SText({}, 11, QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.62f));
    beschreibung_->setzeUmbruch(true);
    beschreibung_->setzeAusrichtung(Qt::AlignLeft | Qt::AlignTop);
    beschreibung_->setMinimumHeight(30);
    unten->addWidget(beschreibung_);

    // 4. Curve.
    SBindung<SEQKurve::Kurve> eq{[this] { return u_.regie->speicher().gesamt.eq; },
                                 [this](const SEQKurve::Kurve& k) {
                                     const bool war = u_.regie->speicher().gesamtAn;
                                     u_.regie->aendereGesamt([k](SEinstellung& e) {
                                         e.eq = k;
                                         e.eqAn = true;
                                         e.eqName = "Eigene Kurve";
                                     });
                                     // Shaping the curve while the master switch is off turns it
                                     // on, so that the drag can be heard. When it was already on,
                                     // the controller is spared a second call.
                                     if (!war) u_.regie->gesamtSchalten(true);
                                 }};
    // Copies the controller's spectrum into a vector at each request. The optional is always
    // filled here, with silence as with sound.
    kurve_ = new SEQKurve(eq, [this]() -> std::optional<std::vector<float>> {
        const auto a = u_.regie->spektrumGesamt();
        return std::vector<float>(a.begin(), a.end());
    });
    unten->addWidget(new SKurvenFeld(kurve_, 120));
    // Both connections have the curve as their context object, so Qt drops them when the curve is
    // destroyed and the captured pointer is not used after that.
    connect(u_.regie, &VozurOrude::pegelGeaendert, kurve_, [k = kurve_] { k->spektrumWecken(); });
    connect(u_.regie, &VozurOrude::aktiveWegeGeaendert, kurve_, [k = kurve_] { k->spektrumWecken(); });

    // 5. Device adaptation.
    auto* anpassung = new QWidget;
    anpassung->setToolTip(tq("Begrenzt die Anhebung auf das, was dein Gerät sauber wiedergibt, und schafft "
                             "automatisch Platz (Vorverstärkung), damit nichts übersteuert."));
    auto* al = new QHBoxLayout(anpassung);
    al->setContentsMargins(0, 0, 0, 0);
    al->setSpacing(8);
    auto* sym = new SText({}, 14);
    sym->setzeSymbol("dial.low", true);
    al->addWidget(sym);
    auto* at = new QVBoxLayout;
    at->setSpacing(1);
    at->addWidget(new SText(tq("An dein Gerät angepasst"), 12, QFont::DemiBold));
    erkennung_ = new SText({}, 10, QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.55f));
    at->addWidget(erkennung_);
    al->addLayout(at);
    al->addStretch(1);
    al->addWidget(new SSchalter({[this] { return u_.regie->speicher().gesamtAnpassen; },
                                 [this](const bool& w) { u_.regie->gesamtAnpassenSetzen(w); }}));
    unten->addWidget(anpassung);

    // 6. Knobs and reset.
    auto* knoepfe = new QHBoxLayout;
    knoepfe->setSpacing(6);
    // Makes a knob binding for one float member of SEinstellung, so bass and treble share the same
    // code. The member pointer is captured by value because the binding lives on after the
    // constructor has returned.
    auto feld = [this](float SEinstellung::*f) {
        return SBindung<double>{[this, f] { return double(u_.regie->speicher().gesamt.*f); },
                                [this, f](const double& v) {
                                    const float w = float(v);
                                    u_.regie->aendereGesamt([f, w](SEinstellung& e) { e.*f = w; });
                                }};
    };
    knoepfe->addWidget(
        new SDrehregler(feld(&SEinstellung::bass), {-12, 12}, 0, tq("Bass"), " dB", 0, 58, true), 0,
        Qt::AlignTop);
    knoepfe->addWidget(
        new SDrehregler(feld(&SEinstellung::hoehen), {-12, 12}, 0, tq("Höhen"), " dB", 0, 58, true), 0,
        Qt::AlignTop);
    // The turbo is stored as a whole number while the knob works in doubles. A knob value of 2.4
    // is stored as 2 and one of 2.5 as 3, and the getter then hands the rounded value back to the
    // knob.
    SBindung<double> turbo{[this] { return double(u_.regie->speicher().gesamt.verstaerkung); },
                           [this](const double& v) {
                               const auto n = std::int64_t(std::round(v)); // halves away from zero
                               u_.regie->aendereGesamt([n](SEinstellung& e) { e.verstaerkung = n; });
                           }};
    knoepfe->addWidget(new SDrehregler(turbo, {1, 4}, 1, tq("Turbo"), QString::fromUtf8("×"), 0, 58, false),
                       0, Qt::AlignTop);
    knoepfe->addStretch(1);
    SKapsel::Stil rs;
    rs.kapsel = false;
    rs.punkte = 11;
    rs.text = QColor::fromRgbF(1, 1, 1, 0.6f);
    rs.innenH = 0;
    rs.innenV = 0;
    auto* reset = new SKapsel(tq("Zurücksetzen"), "arrow.counterclockwise", rs, [this] { zuruecksetzen(); });
    auto* resetSpalte = new QVBoxLayout;
    resetSpalte->setContentsMargins(0, 14, 0, 0);
    resetSpalte->addWidget(reset);
    resetSpalte->addStretch(1);
    knoepfe->addLayout(resetSpalte);
    unten->addLayout(knoepfe);

    // The widget takes ownership of the effect. zeigeUebergang and unterDeckkraft cast the lower
    // part's effect to this type without a check, so no other kind of effect may be set there.
    auto* dunkel = new QGraphicsOpacityEffect(karte_->unterteil());
    karte_->unterteil()->setGraphicsEffect(dunkel);

    connect(&regie, &VozurOrude::speicherGeaendert, this, [this] { aktualisieren(); });
    connect(&regie.geraete(), &SoundGeraete::standardGeaendert, this, [this] { aktualisieren(); });
    // The signal reports changes under other keys too; only the collapse key concerns this card.
    connect(u_.vorgaben, &SPanelVorgaben::geaendert, this, [this](const QString& k) {
        if (k == "gesamtEingeklappt") karte_->folgen();
    });
    // The chips must exist before aktualisieren works out one highlight value for each of them. As
    // federn_ is still false, the first look appears at once, without a move.
    bauePresets();
    aktualisieren();
}

bool GesamtKlangKarte::eingeklappt() const {
    return u_.vorgaben->wahr("gesamtEingeklappt", false);
}

// Changes only which chips are on view; the stored setting stays as it is. The highlight of the
// new chips jumps into place, since federn_ is set only during a preset tap.
void GesamtKlangKarte::waehleGruppe(const std::string& g) {
    gruppe_ = g;
    bauePresets();
    aktualisieren();
}

// A preset previews its text while the pointer is on its chip; null returns to the text of the
// stored setting.
void GesamtKlangKarte::vorschau(const SProfiKlang* p) {
    vorschau_ = p;
    beschreibung_->setzeText(beschreibung());
}

// Replaces the preset chips with those of gruppe_. The highlight values are left alone here, so
// the caller has to run aktualisieren afterwards.
void GesamtKlangKarte::bauePresets() {
    for (auto* c : presets_) {
        presetFluss_->removeWidget(c);
        // deleteLater waits for the event loop, so the old chip is hidden now to keep it from
        // showing among the new ones.
        c->hide();
        c->deleteLater();
    }
    presets_.clear();
    // The previewed preset belonged to a chip that is going away and may never report that the
    // pointer has left. Without this its text would stay in the description.
    vorschau_ = nullptr;
    for (const auto& p : SProfiKlang::alle()) {
        if (p.gruppe != gruppe_) continue;
        const std::string name(p.name);
        auto* c = new SKapsel(
            tq(name), {}, {}, [this, name] { tippePreset(name); }, presetFlaeche_);
        const SProfiKlang* zeiger = &p;
        c->hover = [this, zeiger](bool drin) { vorschau(drin ? zeiger : nullptr); };
        // The chip shows a translated name, so the raw one is kept as a property. aktualisieren
        // compares it with eqName, which is stored untranslated.
        c->setProperty("preset", QString::fromStdString(name));
        presetFluss_->addWidget(c);
        presets_.push_back(c);
    }
    presetFlaeche_->updateGeometry();
}

// A tap on the lit chip switches the master sound off and keeps the stored curve, so a second tap
// lights the chip again. A tap on another chip applies that preset and switches on. A name that
// matches no preset changes nothing.
void GesamtKlangKarte::tippePreset(const std::string& name) {
    const auto& sp = u_.regie->speicher();
    const bool aktiv = sp.gesamtAn && sp.gesamt.eqName == name;
    // Only the aktualisieren calls that arrive before this method returns see the flag and start a
    // spring. Changes from elsewhere, such as the reset, find it false and jump.
    federn_ = true;
    if (aktiv) {
        u_.regie->gesamtSchalten(false);
    } else if (const SProfiKlang* p = findePreset(name)) {
        u_.regie->aendereGesamt([p](SEinstellung& e) { p->anwenden(e); });
        u_.regie->gesamtSchalten(true);
    }
    federn_ = false;
}

// Puts the whole setting back to its defaults, curve, name, bass, treble and turbo alike, then
// switches off. The device adaptation is stored beside the setting, not in it, and is not written
// here.
void GesamtKlangKarte::zuruecksetzen() {
    u_.regie->aendereGesamt([](SEinstellung& e) { e = SEinstellung(); });
    u_.regie->gesamtSchalten(false);
}

// Three sources in order: the preset under the pointer, the preset whose name is stored, and a
// general hint when the name matches none, as with a curve drawn by hand.
QString GesamtKlangKarte::beschreibung() const {
    if (vorschau_) return tq(std::string(vorschau_->text));
    if (const auto* p = findePreset(u_.regie->speicher().gesamt.eqName)) return tq(std::string(p->text));
    return tq("Wähle eine Voreinstellung oder ziehe die Kurve selbst. Sie gilt für alle Programme zusammen.");
}

QString GesamtKlangKarte::erkennung() const {
    const auto [klasse, name] = u_.regie->erkannteKlasse();
    QString z = tq("Erkannt:") + " " + tq(std::string(SGeraetKlassen::name(klasse)));
    // The device name is optional and may also be empty; in both cases the brackets are left out.
    if (name && !name->empty()) z += " (" + qs(*name) + ")";
    return z;
}

QString GesamtKlangKarte::namensChip() const {
    // isVisibleTo asks whether the chip would show if the card did, so the answer does not depend
    // on the window being open.
    return name_->isVisibleTo(karte_) ? name_->text() : QString();
}

double GesamtKlangKarte::unterDeckkraft() const {
    auto* e = static_cast<QGraphicsOpacityEffect*>(karte_->unterteil()->graphicsEffect());
    // At full opacity zeigeUebergang disables the effect, so a disabled effect counts as 1.0.
    return e && e->isEnabled() ? e->opacity() : 1.0;
}

// Draws one moment of the move from hellVon_ and dunkelVon_ to hellZu_ and dunkelZu_. It changes
// none of these values, so it can be called at any time to redraw the current state.
void GesamtKlangKarte::zeigeUebergang() {
    const double t = tipp_.wert();
    // Blends two colours channel by channel, alpha included. From white to black with k = 0.25
    // each colour channel comes out at 0.75.
    const auto mische = [](const QColor& a, const QColor& b, double k) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * k),
                                float(a.greenF() + (b.greenF() - a.greenF()) * k),
                                float(a.blueF() + (b.blueF() - a.blueF()) * k),
                                float(a.alphaF() + (b.alphaF() - a.alphaF()) * k));
    };
    const auto& marke = SFarbe::markeKurz().farben;
    // Integer division picks the middle entry: index 1 of three colours, and also index 1 of two.
    // An empty gradient falls back to white.
    const QColor markeMitte = marke.empty() ? QColor(Qt::white) : marke[marke.size() / 2];
    // The second bound covers a chip list that is longer than the highlight values. hellVon_ needs
    // no bound of its own, as it has the same length as hellZu_ after every change.
    for (std::size_t i = 0; i < presets_.size() && i < hellZu_.size(); ++i) {
        // The spring may run past its target, so the blend is clamped; otherwise colour channels
        // could leave the range 0 to 1.
        const double k = std::clamp(hellVon_[i] + (hellZu_[i] - hellVon_[i]) * t, 0.0, 1.0);
        SKapsel::Stil st;
        st.punkte = 11;
        st.innenH = 10;
        st.innenV = 6;
        // The gradient stands only once fully lit; on the way a blend of its middle.
        st.markeFuellung = k >= 1;
        st.fuellung = mische(QColor::fromRgbF(1, 1, 1, 0.08f), markeMitte, k);
        st.text = mische(Qt::white, Qt::black, k);
        st.rand = mische(QColor::fromRgbF(1, 1, 1, 0.14f), QColor::fromRgbF(1, 1, 1, 0), k);
        // White with alpha 0 and Qt::transparent are different values to QColor. A border that has
        // faded out is set to the latter, so that the style holds one definite value for no
        // border.
        if (st.rand.alpha() == 0) st.rand = Qt::transparent;
        presets_[i]->setzeStil(st);
    }
    const double dunkel = std::clamp(dunkelVon_ + (dunkelZu_ - dunkelVon_) * t, 0.0, 1.0);
    if (auto* e = static_cast<QGraphicsOpacityEffect*>(karte_->unterteil()->graphicsEffect())) {
        e->setOpacity(dunkel);
        e->setEnabled(dunkel < 1); // drawing through the effect costs a layer; only while dimmed
    }
}

// Brings everything that depends on the stored setting up to date. It runs on each store change
// and each change of default device, so it has to cope with being called when nothing visible has
// changed.
void GesamtKlangKarte::aktualisieren() {
    const auto& sp = u_.regie->speicher();
    const bool an = sp.gesamtAn;
    name_->setVisible(an && sp.gesamt.eqAn);
    name_->setzeText(qs(sp.gesamt.eqName));
    for (std::size_t i = 0; i < gruppen_.size(); ++i) {
        // Starts from the chip's present style, so that the font size and padding given in the
        // constructor survive.
        SKapsel::Stil st = gruppen_[i]->stil();
        const bool gewaehlt = SProfiKlang::gruppen()[i] == gruppe_;
        st.markeFuellung = gewaehlt;
        st.text = gewaehlt ? QColor(Qt::black) : QColor::fromRgbF(1, 1, 1, 0.85f);
        st.fuellung = QColor::fromRgbF(1, 1, 1, 0.09f);
        gruppen_[i]->setzeStil(st);
    }
    // One target per chip, 1 for lit and 0 for dark. With the master switch off all are 0, even
    // for the preset whose name is stored.
    std::vector<double> hell;
    for (auto* c : presets_)
        hell.push_back(an && sp.gesamt.eqName == c->property("preset").toString().toStdString() ? 1.0 : 0.0);
    const double dunkel = an ? 1.0 : 0.42;
    // Without this test, a store change that leaves the look as it was would restart a running
    // move.
    if (hell != hellZu_ || dunkel != dunkelZu_) {
        const double t = std::clamp(tipp_.wert(), 0.0, 1.0);
        // A spring needs a start value for every chip. If the number of chips differs from the
        // last time, there is none, and the new look is set directly.
        if (federn_ && hellVon_.size() == hell.size()) {
            // Start from what is drawn now, also in the middle of a move.
            for (std::size_t i = 0; i < hell.size(); ++i)
                hellVon_[i] += (hellZu_[i] - hellVon_[i]) * t;
            dunkelVon_ += (dunkelZu_ - dunkelVon_) * t;
            // The targets are replaced only after the start values have been worked out, since
            // that calculation still needs the old ones.
            hellZu_ = hell;
            dunkelZu_ = dunkel;
            // The start values now hold what is on screen, so the progress has to begin again at 0
            // before the spring pulls it to 1.
            tipp_.setze(0);
            tipp_.feder(1, 0.35, 0.75);
            takt_.anstossen();
        } else {
            // With start and target equal, zeigeUebergang draws the same result whatever tipp_
            // holds, so a move still running needs no stopping.
            hellVon_ = hellZu_ = hell;
            dunkelVon_ = dunkelZu_ = dunkel;
        }
    }
    zeigeUebergang();
    beschreibung_->setzeText(beschreibung());
    erkennung_->setzeText(erkennung());
    karte_->folgen();
    karte_->update(); // children repaint with their parent's region
}
