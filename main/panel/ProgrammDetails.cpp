/*
 * Builds the settings area of one program: a sound tab with equalizer, knobs and turbo chips, and
 * an effects tab with one card per effect. Controls read their values through bindings and write
 * through `regie->aendere`, which is handed a function that edits the stored settings of the
 * program id. Both tabs listen to `speicherGeaendert` and bring themselves in line with the store
 * in `aktualisieren`. An effect card works on its own copy of the entry, which `setzeFx` replaces,
 * and finds the stored entry again by its id. ProgrammDetails keeps just one of the two tabs alive
 * and rebuilds the other when it is chosen.
 */
#include "main/panel/ProgrammDetails.h"

#include "main/einstellungen/SProfiKlang.h"
#include "main/klang/STaktEffekte.h"
#include "main/klangfenster/SAUFenster.h"
#include "main/panel/SDrehregler.h"
#include "main/panel/SEQKurve.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SPanelUmgebung.h"
#include "main/panel/SSchalter.h"
#include "main/steuerung/VozurOrude.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr std::string_view strich = "\u2014";

SKapsel::Stil kapselStil(double punkte, double h, double v, double fuellung) {
    SKapsel::Stil s;
    s.punkte = punkte;
    s.innenH = h;
    s.innenV = v;
    s.fuellung = QColor::fromRgbF(1, 1, 1, float(fuellung));
    return s;
}

// Keeps "no spectrum" apart from a spectrum of sixteen zeros.
std::optional<std::vector<float>> alsVektor(const std::optional<std::array<float, 16>>& a) {
    if (!a) return std::nullopt;
    return std::vector<float>(a->begin(), a->end());
}

} // namespace

// ---- parameters --------------------------------------------------------------------

float sParameter(const SEffektEinstellung& fx, int i) {
    // An index outside the four parameters reads as 0 and, in the setter below, writes nothing.
    if (i < 0 || i > 3) return 0.0f;
    // The stored list may be shorter than four. With two values stored, index 1 comes from the
    // list and index 3 from the defaults of the effect kind.
    if (std::size_t(i) < fx.p.size()) return fx.p[std::size_t(i)];
    return SEffektArten::standard(fx.art)[std::size_t(i)];
}

void sSetzeParameter(SEffektEinstellung& fx, int i, float wert) {
    if (i < 0 || i > 3) return;
    const auto standard = SEffektArten::standard(fx.art);
    // Fills the gap with defaults so that each value keeps its position. With one value stored and
    // i = 3, the defaults 1, 2 and 3 are appended, then number 3 is overwritten.
    while (fx.p.size() <= std::size_t(i))
        fx.p.push_back(standard[fx.p.size()]);
    fx.p[std::size_t(i)] = wert;
}

// Maps a knob position from 0 to 1 onto the table of loop lengths. If the table had five entries,
// 0.625 would give 2.5, round to 3 and pick the fourth length.
int sSchleifenSekunden(float p0) {
    const auto& l = SSchleife::laengen;
    const int n = int(l.size());
    float k = std::round(p0 * float(n - 1)); // halves away from zero
    // Converting NaN or infinity to int is undefined, so such a value falls back to the first
    // length.
    if (!std::isfinite(k)) k = 0;
    // Keeps the index inside the table: with five entries, a position of 1.2 rounds to 5 and is
    // cut to 4.
    const int i = std::clamp(int(k), 0, n - 1);
    return int(l[std::size_t(i)]);
}

// ---- EffektKarte --------------------------------------------------------------------

EffektKarte::EffektKarte(const SPanelUmgebung& u, std::string programmID, SEffektEinstellung fx,
                         QWidget* eltern)
    : QWidget(eltern), u_(u), programmID_(std::move(programmID)), fx_(std::move(fx)),
      takt_(this, {&auftritt_}) {
    baue();
    // Runs after the animation's steps, so the height keeps up with the spring and the end of a
    // closing card is noticed.
    takt_.nachSchritt = [this] { folge(); };
}

void EffektKarte::erscheine() {
    auftritt_.setze(0);
    auftritt_.feder(1, 0.4, 0.75);
    takt_.anstossen();
    // Applied at once, so the card starts out flat instead of showing at full height until the
    // first step.
    folge();
}

// Springs the card shut and calls `fertig` once it has come to rest. The card does not delete
// itself; that is left to the callback.
void EffektKarte::verschwinde(std::function<void()> fertig) {
    fertig_ = std::move(fertig);
    setEnabled(false); // its entry is gone: nothing on it may write any more
    auftritt_.feder(0, 0.35, 0.8);
    takt_.anstossen();
    folge();
}

void EffektKarte::folge() {
    // The height follows the spring so the cards around slide along; at rest
    // open the card takes the room it asks for.
    const double anteil = std::max(0.0, auftritt_.wert());
    // A spring can pass its target, so reaching 1 is not enough: the limit is lifted only when the
    // motion has also ended.
    const bool offenInRuhe = auftritt_.ruht() && anteil >= 1;
    // With a size hint of 120, a spring value of 0.5 allows 60 pixels, and an overshoot to 1.05
    // still allows 120. Lifting the limit at rest lets the card grow when a rebuild adds rows.
    setMaximumHeight(offenInRuhe ? QWIDGETSIZE_MAX
                                 : int(std::lround(sizeHint().height() * std::min(anteil, 1.0))));
    update();
    if (auftritt_.ruht() && auftritt_.ziel() <= 0 && fertig_) {
        // The callback is moved out and the member cleared before the call, so a further pass
        // through here cannot run it twice. It comes last because it may dispose of the card.
        auto f = std::move(fertig_);
        fertig_ = nullptr;
        f();
    }
}

QString EffektKarte::titel() const {
    // A plug-in shows the name stored with its entry; without one it falls back to the short name
    // of its kind.
    if (fx_.art == SEffektArt::audioUnit && fx_.auName) return qs(*fx_.auName);
    return tq(std::string(SEffektArten::kurzname(fx_.art)));
}

int EffektKarte::anzahlRegler() const {
    return int(regler_.size());
}

QString EffektKarte::schleifenZeile() const {
    return zeile_ ? zeile_->text() : QString();
}

// Edits the stored entry, not the card's copy; the copy follows through `setzeFx`. If no entry has
// this id any more, nothing is changed.
void EffektKarte::aendere(const std::function<void(SEffektEinstellung&)>& aenderung) {
    // Copied to a local so that the search does not depend on `fx_`, which `setzeFx` replaces.
    const SUUID id = fx_.id;
    u_.regie->aendere(programmID_, [&](SEinstellung& s) {
        for (auto& e : s.effekte)
            if (e.id == id) {
                aenderung(e);
                return;
            }
    });
}

void EffektKarte::schalte() {
    // The new state is fixed from what the card shows before the store is touched, so the click
    // yields the opposite of the visible state.
    const bool neu = !fx_.an;
    aendere([neu](SEffektEinstellung& e) { e.an = neu; });
}

void EffektKarte::entferne() {
    // The plug-in's window is closed while its entry still exists. The card stays for now:
    // `EffekteReiter::aktualisieren` finds the entry gone and springs it shut.
    if (fx_.art == SEffektArt::audioUnit && u_.auSchliessen) u_.auSchliessen(fx_.id);
    const SUUID id = fx_.id;
    u_.regie->aendere(programmID_, [id](SEinstellung& s) {
        std::erase_if(s.effekte, [&](const auto& e) { return e.id == id; });
    });
}

void EffektKarte::oeffnePlugin() {
    if (u_.auZeigen) u_.auZeigen(programmID_, fx_);
}

// Only plug-in cards can lack something. An absent or empty identifier counts as missing, but if
// the host supplies no `auVorhanden` check, an identified plug-in counts as present.
bool EffektKarte::pluginFehlt() const {
    if (fx_.art != SEffektArt::audioUnit) return false;
    if (!fx_.auKennung || fx_.auKennung->empty()) return true;
    return u_.auVorhanden && !u_.auVorhanden(*fx_.auKennung);
}

QString EffektKarte::hinweis() const {
    return hinweis_ ? hinweis_->text() : QString();
}

void EffektKarte::setzeFx(const SEffektEinstellung& fx) {
    // Only these fields change which widgets the card holds. A parameter change must not rebuild
    // it, because the knob being dragged would be replaced under the mouse.
    const bool form = fx.an != fx_.an || fx.art != fx_.art || fx.auName != fx_.auName;
    // Must come before `baue`, which reads the entry from `fx_`.
    fx_ = fx;
    if (form)
        baue();
    else {
        // The knobs read `fx_` through their bindings, but this line is plain text and has to be
        // set again when the length changes.
        if (zeile_)
            zeile_->setzeText(tq("Wiederholt die letzten %d Sekunden – das Original läuft weiter, die "
                                 "Wiederholung kommt als "
                                 "Echo dazu.")
                                  .replace("%d", QString::number(sSchleifenSekunden(sParameter(fx_, 0)))));
        update();
    }
}

void EffektKarte::baue() {
    // Runs again on each change of form, so pointers into the previous set of widgets are dropped
    // before that set is cleared away.
    regler_.clear();
    zeile_ = nullptr;
    schleifenKnopf_ = nullptr;
    hinweis_ = nullptr;
    // Its chain passes the sound by unchanged: the card says why, and shows
    // it off (the entry keeps its switch for when the plug-in is back).
    const bool fehlt = pluginFehlt();
    const QString warum = tq(SAUFenster::hinweisFehlt);
    // Qt refuses a second layout on a widget that already has one, so the old one must be deleted
    // before the new one is created.
    if (layout()) {
        sLeeren(layout());
        delete layout();
    }
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(10, 10, 10, 10);
    spalte->setSpacing(8);

    auto* kopf = new QHBoxLayout;
    kopf->setSpacing(8);
    auto* symbol = new SText({}, 13, QFont::Bold);
    symbol->setzeSymbol(qs(std::string(SEffektArten::symbol(fx_.art))), true);
    symbol->setFixedWidth(22);
    kopf->addWidget(symbol);
    kopf->addWidget(new SText(titel(), 13, QFont::Bold));
    kopf->addStretch(1);
    if (fx_.art == SEffektArt::audioUnit) {
        auto* einstellungen =
            new SKapsel(tq("Einstellungen"), {}, kapselStil(11, 10, 5, 0.12), [this] { oeffnePlugin(); });
        if (fehlt) einstellungen->setToolTip(warum);
        kopf->addWidget(einstellungen);
    }
    // The loop gets a labelled capsule in place of a switch: red with a stop label while it runs,
    // otherwise the label that starts it. Both call `schalte`, and the changed state leads to a
    // rebuild with the other look.
    if (fx_.art == SEffektArt::schleife) {
        SKapsel::Stil st = kapselStil(12, 12, 6, 0.85);
        st.gewicht = QFont::Bold;
        if (fx_.an) {
            st.fuellung = QColor::fromRgbF(1, 0, 0, 0.85f);
            schleifenKnopf_ =
                new SKapsel(tq("Wiederholung läuft – Stopp"), "stop.fill", st, [this] { schalte(); });
        } else {
            st.markeFuellung = true;
            st.text = Qt::black;
            schleifenKnopf_ =
                new SKapsel(tq("Letzte Sekunden wiederholen"), "repeat", st, [this] { schalte(); });
        }
        schleifenKnopf_->setToolTip(
            tq("Legt die letzten Sekunden als Echo über das laufende Original. Nochmal "
               "drücken: Echo klingt aus."));
        kopf->addWidget(schleifenKnopf_);
    } else if (fehlt) {
        // Bound to a constant false and an empty setter instead of `fx_.an`, which may still be
        // true in the store.
        auto* schalter = new SSchalter(SBindung<bool>{[] { return false; }, [](const bool&) {}});
        schalter->setEnabled(false);
        schalter->setToolTip(warum);
        kopf->addWidget(schalter);
    } else {
        // Reads the card's copy but writes to the store. The copy changes when the update comes
        // back through `setzeFx`, which then rebuilds the card because `an` differs.
        SBindung<bool> an{[this] { return fx_.an; },
                          [this](const bool& w) { aendere([w](SEffektEinstellung& e) { e.an = w; }); }};
        kopf->addWidget(new SSchalter(an));
    }
    kopf->addWidget(new SKapsel({}, "xmark.circle.fill", SKapsel::blank(0.4f, 13), [this] { entferne(); }));
    spalte->addLayout(kopf);

    if (fehlt) {
        auto* reihe = new QHBoxLayout;
        reihe->setSpacing(6);
        auto* zeichen = new SText({}, 11, QFont::Normal, QColor(255, 149, 0));
        zeichen->setzeSymbol("exclamationmark.triangle.fill", true);
        reihe->addWidget(zeichen, 0, Qt::AlignTop);
        hinweis_ = new SText(warum, 11, QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.75f));
        hinweis_->setzeUmbruch(true);
        reihe->addWidget(hinweis_, 1);
        spalte->addLayout(reihe);
    }

    if (fx_.art == SEffektArt::schleife) {
        zeile_ = new SText(tq("Wiederholt die letzten %d Sekunden – das Original läuft weiter, die "
                              "Wiederholung kommt als Echo "
                              "dazu.")
                               .replace("%d", QString::number(sSchleifenSekunden(sParameter(fx_, 0)))),
                           11, QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.65f));
        zeile_->setzeUmbruch(true);
        spalte->addWidget(zeile_);
    }

    // Most kinds show their knobs only while switched on. The loop shows them when off too, so its
    // length can be chosen before it starts; a plug-in has its own settings button instead.
    if ((fx_.an || fx_.art == SEffektArt::schleife) && fx_.art != SEffektArt::audioUnit) {
        auto* reihe = new QHBoxLayout;
        reihe->setSpacing(4);
        reihe->addStretch(1);
        const auto titel = SEffektArten::regler(fx_.art);
        const auto standard = SEffektArten::standard(fx_.art);
        for (int i = 0; i < 4; ++i) {
            // A dash as title marks a parameter the kind does not use. The index still counts it:
            // with titles at 0 and 2 only, two knobs appear and the second drives parameter 2.
            if (titel[std::size_t(i)] == strich) continue;
            SBindung<double> wert{[this, i] { return double(sParameter(fx_, i)); },
                                  [this, i](const double& w) {
                                      const float f = float(w);
                                      // The copy is written first, so the knob reads its new value
                                      // back at once; the store gets the same value afterwards.
                                      sSetzeParameter(fx_, i, f);
                                      aendere([i, f](SEffektEinstellung& e) { sSetzeParameter(e, i, f); });
                                  }};
            auto* r = new SDrehregler(wert, {0, 1}, standard[std::size_t(i)],
                                      tq(std::string(titel[std::size_t(i)])), {}, 2, 54, false);
            regler_.push_back(r);
            reihe->addWidget(r);
        }
        reihe->addStretch(1);
        spalte->addLayout(reihe);
    }
}

void EffektKarte::paintEvent(QPaintEvent*) {
    QPainter aussen(this);
    // Opacity belongs to the outer painter, so the cached picture stays the same while the card
    // fades. The clamp catches spring values beyond 0 and 1.
    aussen.setOpacity(std::clamp(auftritt_.wert(), 0.0, 1.0));
    cache_.male(aussen, *this, SBildCache::Schluessel(), [this](QPainter& p) {
        // Half a pixel inward, so the one pixel wide outline lies wholly inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath form = sKontinuierlich(r, 14);
        p.fillPath(form, QColor::fromRgbF(1, 1, 1, 0.06f));
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.08f), 1));
        p.drawPath(form);
    });
}

// ---- KlangReiter ------------------------------------------------------------------

KlangReiter::KlangReiter(const SPanelUmgebung& u, std::string id, QWidget* eltern)
    : QWidget(eltern), u_(u), id_(std::move(id)) {
    VozurOrude& regie = *u_.regie;
    // Copied by value into the bindings below, because this local is gone once the constructor
    // returns while the controls live on.
    auto aendere = [this](std::function<void(SEinstellung&)> f) { u_.regie->aendere(id_, f); };

    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(12);

    auto* eqZeile = new QHBoxLayout;
    eqZeile->addWidget(
        new SSchalter({[this] { return s().eqAn; },
                       [aendere](const bool& w) { aendere([w](SEinstellung& e) { e.eqAn = w; }); }},
                      tq("Equalizer")));
    eqZeile->addStretch(1);
    SKapsel::Stil ps = kapselStil(12, 10, 5, 0.09);
    preset_ = new SKapsel(tq(s().eqName), "wand.and.stars", ps, [this] {
        QMenu m(this);
        presetMenue(m);
        m.exec(preset_->mapToGlobal(QPoint(0, preset_->height())));
    });
    eqZeile->addWidget(preset_);
    spalte->addLayout(eqZeile);

    SBindung<SEQKurve::Kurve> eq{[this] { return s().eq; },
                                 [aendere](const SEQKurve::Kurve& k) {
                                     // Shaping the curve by hand also switches the equalizer on
                                     // and replaces the preset name, since the curve no longer
                                     // matches that preset. All three go into one change.
                                     aendere([k](SEinstellung& e) {
                                         e.eq = k;
                                         e.eqAn = true;
                                         e.eqName = "Eigene Einstellung";
                                     });
                                 }};
    kurve_ = new SEQKurve(eq, [this] { return alsVektor(u_.regie->spektrum(id_)); });
    spalte->addWidget(new SKurvenFeld(kurve_, 130));
    // The curve is the context object of both connections, so Qt drops them when it is destroyed.
    connect(u_.regie, &VozurOrude::pegelGeaendert, kurve_, [k = kurve_] { k->spektrumWecken(); });
    connect(u_.regie, &VozurOrude::aktiveWegeGeaendert, kurve_, [k = kurve_] { k->spektrumWecken(); });

    auto* knoepfe = new QHBoxLayout;
    knoepfe->setSpacing(6);
    int anzahl = 0;
    // One helper serves three settings by taking a pointer to the member it reads and writes. The
    // order of the calls below fixes the places in `regler_`, and `gleiteVon` relies on it.
    auto regler = [&](const char* titel, float SEinstellung::*feld, SBereich b, const char* einheit, int nk) {
        SBindung<double> w{[this, feld] { return double(s().*feld); },
                           [aendere, feld](const double& v) {
                               const float f = float(v);
                               aendere([feld, f](SEinstellung& e) { e.*feld = f; });
                           }};
        auto* r = new SDrehregler(w, b, 0, tq(titel), einheit, nk, 62, true);
        knoepfe->addWidget(r, 0, Qt::AlignTop);
        regler_[std::size_t(anzahl++)] = r;
    };
    regler("Bass", &SEinstellung::bass, {-12, 12}, " dB", 0);
    regler("Höhen", &SEinstellung::hoehen, {-12, 12}, " dB", 0);
    regler("Balance", &SEinstellung::balance, {-1, 1}, "", 1);

    auto* turboBlock = new QVBoxLayout;
    turboBlock->setSpacing(6);
    turboBlock->addWidget(new SText(tq("Turbo"), 10, QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.55f)), 0,
                          Qt::AlignHCenter);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(4);
    for (int n = 1; n <= 4; ++n) {
        SKapsel::Stil st = kapselStil(12, 0, 0, 0.1);
        st.gewicht = QFont::Black;
        st.feste = QSize(34, 26);
        // The chip for factor n sits at index n - 1. A click only writes the factor; the highlight
        // is set in `aktualisieren`.
        turbo_[std::size_t(n - 1)] =
            new SKapsel(QString::number(n) + QString::fromUtf8("×"), {}, st,
                        [aendere, n] { aendere([n](SEinstellung& e) { e.verstaerkung = n; }); });
        chips->addWidget(turbo_[std::size_t(n - 1)]);
    }
    turboBlock->addLayout(chips);
    turboBlock->addWidget(
        new SSchalter({[this] { return s().begrenzer; },
                       [aendere](const bool& w) { aendere([w](SEinstellung& e) { e.begrenzer = w; }); }},
                      tq("Begrenzer")),
        0, Qt::AlignHCenter);
    knoepfe->addLayout(turboBlock, 1);
    spalte->addLayout(knoepfe);

    connect(&regie, &VozurOrude::speicherGeaendert, this, [this] { aktualisieren(); });
    // The chips are built without a mark, so this first call is what highlights the current
    // factor.
    aktualisieren();
}

// Fetches the settings afresh on each call, so the bindings do not hold on to an old state.
SEinstellung KlangReiter::s() const {
    return u_.regie->einstellung(id_);
}

// Called after the store has changed: the controls already read the new values, so the old ones
// have to be passed in as starting points. If bass went from 6 to 0, its knob slides from 6.
void KlangReiter::gleiteVon(const SEinstellung& vorher, double antwort, double daempfung) {
    kurve_->gleiteVon(vorher.eq, antwort, daempfung);
    // Same order as the knobs were created in: bass, treble, balance.
    const std::array<float, 3> werte{vorher.bass, vorher.hoehen, vorher.balance};
    for (std::size_t i = 0; i < regler_.size(); ++i)
        regler_[i]->gleiteVon(werte[i], antwort, daempfung);
}

void KlangReiter::presetMenue(QMenu& m) {
    for (const auto g : SProfiKlang::gruppen()) {
        m.addSection(tq(std::string(g)));
        for (const auto& pk : SProfiKlang::alle()) {
            if (pk.gruppe != g) continue;
            // An owned copy of the name, because the action runs after this loop has ended. The
            // click looks the preset up again by it.
            const std::string name(pk.name);
            m.addAction(tq(name), this, [this, name] {
                for (const auto& q : SProfiKlang::alle())
                    if (q.name == name) u_.regie->aendere(id_, [&q](SEinstellung& e) { q.anwenden(e); });
            });
        }
    }
    m.addSeparator();
    m.addAction(tq(std::string(SEinstellung::flachName)), this, [this] {
        // Flattens the bands, bass and treble and switches the equalizer off. Balance, turbo and
        // limiter keep their values.
        u_.regie->aendere(id_, [](SEinstellung& e) {
            e.eq.fill(0);
            e.eqName = std::string(SEinstellung::flachName);
            e.eqAn = false;
            e.bass = 0;
            e.hoehen = 0;
        });
    });
}

// Pushes only what has no binding, the preset's name and the look of the turbo chips; the other
// controls read the store themselves.
void KlangReiter::aktualisieren() {
    const SEinstellung e = s();
    preset_->setzeText(tq(e.eqName));
    for (int n = 1; n <= 4; ++n) {
        SKapsel* c = turbo_[std::size_t(n - 1)];
        // Starts from the chip's present style, so its font and fixed size survive and only fill
        // and text colour change.
        SKapsel::Stil st = c->stil();
        const bool gewaehlt = e.verstaerkung == n;
        st.markeFuellung = gewaehlt;
        st.text = gewaehlt ? QColor(Qt::black) : QColor::fromRgbF(1, 1, 1, 0.8f);
        c->setzeStil(st);
    }
    update();
}

// ---- EffekteReiter ------------------------------------------------------------------

const std::vector<std::pair<const char*, std::vector<SEffektArt>>>& EffekteReiter::gruppen() {
    using A = SEffektArt;
    // Built once and shared, so the returned reference stays valid. The order here is the order on
    // screen. `audioUnit` is absent because plug-ins are added through their own menu.
    static const std::vector<std::pair<const char*, std::vector<SEffektArt>>> g = {
        {"Kraft & Klarheit",
         {A::autopegel, A::kompressor, A::maximierer, A::bassPlus, A::breite, A::klarheit, A::dialog,
          A::deesser, A::rauschtor, A::mono}},
        {"DJ & Stimme", {A::schleife, A::stimmenHall, A::karaoke, A::nurStimme}},
        {"Raum", {A::raumklang, A::echo, A::hall, A::chorus, A::flanger, A::phaser}},
        {"Charakter",
         {A::waerme, A::verzerrer, A::roboter, A::bitcrusher, A::tonhoehe, A::telefon, A::tremolo, A::autopan,
          A::filter}},
    };
    return g;
}

std::vector<std::pair<std::string, std::vector<SAUModul>>>
EffekteReiter::nachHersteller(std::vector<SAUModul> k) {
    std::map<std::string, std::vector<SAUModul>> m; // byte order: capitals before small letters
    // The key is read before the entry is moved from, as `std::move` alone moves nothing. Within
    // one maker the catalogue's order is kept.
    for (auto& e : k)
        m[e.hersteller].push_back(std::move(e));
    return {m.begin(), m.end()};
}

EffekteReiter::EffekteReiter(const SPanelUmgebung& u, std::string id, QWidget* eltern)
    : QWidget(eltern), u_(u), id_(std::move(id)) {
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(10);
    kartenSpalte_ = new QVBoxLayout;
    kartenSpalte_->setSpacing(10);
    spalte->addLayout(kartenSpalte_);

    SKapsel::Stil ps;
    ps.kapsel = false;
    ps.punkte = 11;
    ps.innenH = 0;
    ps.innenV = 2;
    auto* plugin = new SKapsel(tq("Zusatzmodul (LV2) hinzufügen"), "puzzlepiece.extension.fill", ps, [this] {
        QMenu m(this);
        pluginMenue(m);
        m.exec(pluginZeile_->mapToGlobal(QPoint(0, pluginZeile_->height())));
    });
    // The click handler above reads this member only when it runs, so setting it after the button
    // is built is early enough.
    pluginZeile_ = plugin;
    spalte->addWidget(plugin, 0, Qt::AlignHCenter);

    auto* block = new QVBoxLayout;
    block->setSpacing(8);
    block->addWidget(new SText(tq("Effekt hinzufügen"), 11, QFont::Bold, QColor::fromRgbF(1, 1, 1, 0.55f)));
    for (const auto& [titel, arten] : gruppen()) {
        auto* gruppe = new QVBoxLayout;
        gruppe->setSpacing(6);
        gruppe->setContentsMargins(0, 2, 0, 0);
        gruppe->addWidget(new SText(tq(titel), 11, QFont::Bold, QColor::fromRgbF(1, 1, 1, 0.6f)));
        auto* flaeche = new QWidget;
        auto* fluss = new SFluss(7, flaeche);
        for (const SEffektArt a : arten) {
            SKapsel::Stil st = kapselStil(12.5, 12, 7, 0.14);
            st.rand = QColor::fromRgbF(1, 1, 1, 0.18f);
            st.randBreite = 0.5;
            auto* chip =
                new SKapsel(tq(std::string(SEffektArten::kurzname(a))),
                            qs(std::string(SEffektArten::symbol(a))), st, [this, a] { fuegeHinzu(a); });
            chip->setToolTip(tq(std::string(SEffektArten::name(a))));
            fluss->addWidget(chip);
        }
        // The chips wrap, so a narrower area needs more rows; the policy marks the height as
        // depending on the width.
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        flaeche->setSizePolicy(sp);
        gruppe->addWidget(flaeche);
        block->addLayout(gruppe);
    }
    spalte->addLayout(block);

    connect(u_.regie, &VozurOrude::speicherGeaendert, this, [this] { aktualisieren(); });
    aktualisieren();
}

void EffekteReiter::fuegeHinzu(SEffektArt art) {
    // Only the store is changed; the card appears through `aktualisieren`. The same kind may be
    // added more than once.
    u_.regie->aendere(id_, [art](SEinstellung& e) { e.effekte.emplace_back(art); });
}

void EffekteReiter::pluginMenue(QMenu& m) {
    const auto katalog = u_.katalog ? u_.katalog() : std::vector<SAUModul>{};
    for (const auto& [hersteller, module] : nachHersteller(katalog)) {
        m.addSection(qs(hersteller));
        // Each action holds its own copy of the module: `katalog` ends with this function, before
        // the caller opens the menu.
        for (const auto& mod : module)
            m.addAction(qs(mod.name), this, [this, mod] {
                u_.regie->aendere(id_, [&mod](SEinstellung& e) {
                    SEffektEinstellung fx(SEffektArt::audioUnit);
                    fx.auKennung = mod.kennung;
                    fx.auName = mod.name;
                    e.effekte.push_back(std::move(fx));
                });
            });
    }
}

// Matches cards to stored entries, creates the missing ones and closes the surplus. `karten_`
// holds the live cards in store order, `reihe_` also those still springing shut. With cards A, B,
// C and entries A, C, D, card D is new, B closes and the row reads A, B, C, D.
void EffekteReiter::aktualisieren() {
    const SEinstellung s = u_.regie->einstellung(id_);
    // Cards keep their identity by the entry's id.
    std::vector<EffektKarte*> neu;
    std::vector<EffektKarte*> dazu;
    for (const auto& fx : s.effekte) {
        // A matched slot is set to null, so it cannot be claimed twice and whatever is left
        // afterwards belongs to removed entries.
        auto it =
            std::find_if(karten_.begin(), karten_.end(), [&](auto* k) { return k && k->fx().id == fx.id; });
        if (it != karten_.end()) {
            (*it)->setzeFx(fx);
            neu.push_back(*it);
            *it = nullptr;
        } else {
            neu.push_back(new EffektKarte(u_, id_, fx, this));
            dazu.push_back(neu.back());
        }
    }
    std::vector<EffektKarte*> weg;
    for (auto* k : karten_)
        if (k) weg.push_back(k);
    // Closing cards leave this list at once, so the next update does not start closing them again.
    karten_ = neu;

    // A removed card stays where it was while it springs shut.
    std::vector<EffektKarte*> reihe;
    const auto drin = [&reihe](EffektKarte* k) {
        return std::find(reihe.begin(), reihe.end(), k) != reihe.end();
    };
    // Walks the old row and the new list together. A closing card keeps its place; a surviving
    // card first pulls in the new list up to itself. Old A, B with new order B, A gives B, A, and
    // the second visit to B is skipped.
    std::size_t j = 0;
    for (auto* k : reihe_) {
        if (drin(k)) continue;
        if (std::find(neu.begin(), neu.end(), k) == neu.end()) {
            reihe.push_back(k);
            continue;
        }
        while (j < neu.size()) {
            EffektKarte* n = neu[j++];
            if (!drin(n)) reihe.push_back(n);
            if (n == k) break;
        }
    }
    // Whatever follows the last surviving card, such as a freshly added effect, goes to the end.
    for (; j < neu.size(); ++j)
        if (!drin(neu[j])) reihe.push_back(neu[j]);
    reihe_ = reihe;

    // Deleting a layout item leaves its widget alive, so the cards can be put back in their new
    // order.
    while (kartenSpalte_->count())
        delete kartenSpalte_->takeAt(0);
    for (auto* k : reihe_) {
        kartenSpalte_->addWidget(k);
        // A child created after its parent is already visible stays hidden until it is shown.
        k->show();
    }
    // Cards from the first fill stand there at once; only later additions spring open.
    if (aufgebaut_)
        for (auto* k : dazu)
            k->erscheine();
    for (auto* k : weg)
        k->verschwinde([this, k] {
            // Taken out of the row before it is destroyed, so a later update cannot put a dead
            // card into the layout.
            std::erase(reihe_, k);
            k->hide();
            k->deleteLater();
        });
    aufgebaut_ = true;
    // Asked on each update, so the button appears once the catalogue has entries.
    const bool plugins = u_.katalog && !u_.katalog().empty();
    pluginZeile_->setVisible(plugins);
}

// ---- ProgrammDetails ---------------------------------------------------------------

// The two tab titles with the highlight that slides between them.
class ProgrammDetails::Reiterzeile : public QWidget {
public:
    Reiterzeile(ProgrammDetails& d) : QWidget(&d), d_(d), takt_(this, {&x_, &b_}) {
        setFixedHeight(26);
        titel_ = {tq("Klang"), tq("Effekte")};
    }
    // A field is the title's width plus 28 of padding, with a gap of 4 to the next. Titles 40 and
    // 50 wide give fields from 0 to 68 and from 72 to 150.
    QRectF feld(int i) const {
        const QFontMetricsF m(sSchrift(12, QFont::Bold));
        double x = 0;
        for (int k = 0; k < i; ++k)
            x += m.horizontalAdvance(titel_[k]) + 28 + 4;
        return {x, 0, m.horizontalAdvance(titel_[i]) + 28, double(height())};
    }
    QSize sizeHint() const override { return {int(feld(1).right()) + 2, 26}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The choice is read while painting, so a repaint is enough to start the highlight moving.
        // A value other than 0 or 1 draws no highlight.
        const int r = d_.reiter_();
        if (r == 0 || r == 1) {
            const QRectF ziel = feld(r);
            // The first paint places the highlight directly; otherwise it would slide in from the
            // left edge.
            if (!gesetzt_) {
                x_.setze(ziel.x());
                b_.setze(ziel.width());
                gesetzt_ = true;
            } else if (x_.ziel() != ziel.x()) {
                // The test compares targets, not current positions, so repaints during the slide
                // do not restart the spring.
                x_.feder(ziel.x(), 0.35, 0.8);
                b_.feder(ziel.width(), 0.35, 0.8);
                takt_.anstossen();
            }
            p.fillPath(sKapsel(QRectF(x_.wert(), 0, b_.wert(), height())), QColor::fromRgbF(1, 1, 1, 0.14f));
        }
        p.setFont(sSchrift(12, QFont::Bold));
        for (int i = 0; i < 2; ++i) {
            p.setPen(r == i ? QColor(Qt::white) : QColor::fromRgbF(1, 1, 1, 0.5f));
            p.drawText(feld(i), Qt::AlignCenter, titel_[i]);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release in the gap between the fields hits neither and changes nothing.
        for (int i = 0; i < 2; ++i)
            if (feld(i).contains(e->position())) d_.waehle(i);
    }

private:
    ProgrammDetails& d_;
    QStringList titel_;
    // Declared before `takt_`, which is given their addresses in the constructor.
    SAnimiert x_, b_;
    bool gesetzt_ = false;
    STakt takt_;
};

ProgrammDetails::ProgrammDetails(const SPanelUmgebung& u, std::string id, SBindung<int> reiter,
                                 QWidget* eltern)
    : QWidget(eltern), u_(u), id_(std::move(id)), reiter_(std::move(reiter)) {
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(12);
    auto* zeile = new QHBoxLayout;
    zeile->setSpacing(4);
    zeile_ = new Reiterzeile(*this);
    zeile->addWidget(zeile_);
    zeile->addStretch(1);
    SKapsel::Stil st;
    st.kapsel = false;
    st.punkte = 11;
    st.gewicht = QFont::Normal;
    st.text = QColor::fromRgbF(1, 1, 1, 0.45f);
    st.innenH = 2;
    zeile->addWidget(new SKapsel(tq("zurücksetzen"), {}, st, [this] { zuruecksetzen(); }));
    spalte->addLayout(zeile);
    inhalt_ = new QVBoxLayout;
    inhalt_->setContentsMargins(0, 0, 0, 0);
    spalte->addLayout(inhalt_);
    zeigeInhalt();
}

void ProgrammDetails::waehle(int reiter) {
    // Written first, because both the content and the highlight read the choice back through the
    // binding.
    reiter_.setze(reiter);
    zeigeInhalt();
    zeile_->update();
}

void ProgrammDetails::zuruecksetzen() {
    // A smooth spring without bounce, as plain animated changes move.
    constexpr double antwort = 0.55, daempfung = 1.0;
    // Must be taken before the reset, as the old values are the starting points of the slide.
    const SEinstellung vorher = u_.regie->einstellung(id_);
    u_.regie->zuruecksetzen(id_);
    // Without the sound tab there is nothing to slide; the effects tab follows through its store
    // signal.
    if (klang_) klang_->gleiteVon(vorher, antwort, daempfung);
}

void ProgrammDetails::aktualisieren() {
    zeigeInhalt();
}

// Swaps the tabs only when the wanted one does not exist yet, so repeated calls are harmless to a
// tab in use. Any value other than 0 shows the effects.
void ProgrammDetails::zeigeInhalt() {
    const bool klang = reiter_() == 0;
    if (klang && !klang_) {
        if (effekte_) {
            // Hidden at once because `deleteLater` waits for the event loop, and until then the
            // old tab would stand beside the new one.
            effekte_->hide();
            effekte_->deleteLater();
            effekte_ = nullptr;
        }
        klang_ = new KlangReiter(u_, id_, this);
        inhalt_->addWidget(klang_);
    } else if (!klang && !effekte_) {
        if (klang_) {
            klang_->hide();
            klang_->deleteLater();
            klang_ = nullptr;
        }
        effekte_ = new EffekteReiter(u_, id_, this);
        inhalt_->addWidget(effekte_);
    }
}
