/*
 * Builds and runs the sampler card: header, bank row, a grid of 25 pads, volume, sound library and
 * message line. The sampler object holds the pads' state; clicks, menus and drops call it, and its
 * signals lead back to aktualisieren or padsAktualisieren, which read everything again and refill
 * the pads. Waveforms are fetched one at a time from the event loop and cached by pad and content.
 * Folding runs through an animated value whose step callback sets the body's height. Text payloads
 * from the library are created and decoded here, so both directions share one format.
 */
#include "main/padansicht/SamplerKarte.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/padansicht/EigenerSpruchBlatt.h"
#include "main/padansicht/PadFlaeche.h"
#include "main/padansicht/PadTastenButton.h"
#include "main/padansicht/SamplerBibliothek.h"
#include "main/panel/KartenPfeil.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SPanelUmgebung.h"
#include "main/panel/SSchalter.h"
#include "main/panel/SSchieber.h"
#include "main/sampler/SEigeneSprueche.h"
#include "main/sampler/SSampleKatalog.h"
#include "main/sampler/SSprache.h"
#include "main/sampler/SoundSampler.h"
#include "main/steuerung/SNachbarn.h"
#include "plattform/tasten/QtTasten.h"

#include <QActionGroup>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

// The card's own icons (a resource of this static library); outside any
// namespace, as the resource macro needs.
static void symboleEinbinden() {
    // A function-local static is initialised once, so any number of cards registers the resource a
    // single time.
    static const bool einmal = [] {
        Q_INIT_RESOURCE(padsymbole);
        return true;
    }();
    (void)einmal;
}

namespace {

QColor weiss(double a) {
    return QColor::fromRgbF(1, 1, 1, float(a));
}

// These prefixes tell the two kinds of dragged text apart; the functions that write payloads and
// those that read them must use the same ones.
const QString soundVorsilbe = QStringLiteral("kalvero-sound:");
const QString dateiVorsilbe = QStringLiteral("kalvero-datei:");

// The bank menu's label: grid symbol, "<n> · <bank name>" and the up-down
// chevron, black on a capsule of the short brand gradient.
class BankKnopfBasis : public QWidget {
public:
    BankKnopfBasis(std::function<void(QMenu&)> fuellen, QWidget* eltern)
        : QWidget(eltern), fuellen_(std::move(fuellen)) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }
    void setzeText(const QString& t) {
        // An unchanged label causes no new layout, which matters because every refresh of the card
        // passes through here.
        if (t == text_) return;
        text_ = t;
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    // As wide as the widest of these texts, so the controls beside it stay
    // where they are from bank to bank.
    void setzeBreiteFuer(const QStringList& alle) {
        const QFontMetricsF m(sSchrift(11.5, QFont::Bold));
        breit_ = 0;
        for (const QString& t : alle)
            breit_ = std::max(breit_, m.horizontalAdvance(t));
        updateGeometry();
    }
    QSize sizeHint() const override {
        const QFontMetricsF m(sSchrift(11.5, QFont::Bold));
        // Margin 12, grid symbol 11, gap 6, text, gap 6, chevron 8, margin 12: a text 100 wide
        // gives 155. paintEvent walks the same steps, so the two must change together.
        return {int(std::ceil(12 + 11 + 6 + std::max(breit_, m.horizontalAdvance(text_)) + 6 + 8 + 12)),
                int(std::ceil(std::max(m.height(), 11.0) + 12))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.fillPath(sKapsel(r), SFarbe::markeKurz().waagrecht(r));
        double x = 12;
        const double mitte = height() / 2.0;
        const QImage gitter = sSymbolBild(QStringLiteral("square.grid.3x3.fill"), 11, Qt::black);
        if (!gitter.isNull()) p.drawImage(QRectF(x, mitte - 5.5, 11, 11), gitter);
        x += 11 + 6;
        p.setFont(sSchrift(11.5, QFont::Bold));
        p.setPen(Qt::black);
        // Measured from the current text, not from the reserved width, so the chevron follows
        // directly after a short name.
        const double w = QFontMetricsF(p.font()).horizontalAdvance(text_);
        p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
        x += w + 6;
        const QImage pfeil = sSymbolBild(QStringLiteral("chevron.up.chevron.down"), 8, Qt::black);
        if (!pfeil.isNull()) p.drawImage(QRectF(x, mitte - 4, 8, 8), pfeil);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        // Filled on each press, so the check mark shows the bank selected at that moment.
        QMenu m(this);
        fuellen_(m);
        m.exec(mapToGlobal(QPoint(0, height() + 2)));
    }

private:
    std::function<void(QMenu&)> fuellen_;
    QString text_;
    double breit_ = 0;
};

// The pad grid's frame: a dark gradient field with a bright gradient rim
// and a soft shadow below.
class PadFeld : public QWidget {
public:
    explicit PadFeld(QWidget* eltern) : QWidget(eltern) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The insets leave room for the shadow, most of it at the bottom because the shadow is
        // shifted down by 3.
        const QRectF r = QRectF(rect()).adjusted(4, 1, -4, -7);
        const QPainterPath form = sKontinuierlich(r, 12);
        sLeuchten(p, form.translated(0, 3), QColor::fromRgbF(0, 0, 0, 0.5f), 8);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor::fromRgbF(0.07f, 0.07f, 0.07f));
        g.setColorAt(1, QColor::fromRgbF(0.02f, 0.02f, 0.02f));
        p.fillPath(form, g);
        QLinearGradient rand(r.topLeft(), r.bottomRight());
        rand.setColorAt(0, weiss(0.65));
        rand.setColorAt(0.5, weiss(0.12));
        rand.setColorAt(1, weiss(0.4));
        p.setPen(QPen(QBrush(rand), 1.5));
        p.drawPath(form);
    }
};

} // namespace

class SamplerKarte::BankKnopf : public BankKnopfBasis {
    using BankKnopfBasis::BankKnopfBasis;
};

SamplerKarte::SamplerKarte(QWidget* eltern)
    : SamplerKarte(
          [] {
              // Takes settings, arguments and the window callback from the panel's shared
              // environment and passes them on to the main constructor.
              const SPanelUmgebung& pu = SPanelUmgebung::gemeinsam();
              Umgebung u;
              u.vorgaben = pu.vorgaben;
              u.argumente = pu.argumente;
              u.demo = SoundDemo::an();
              // The wrapper adds this card's name. An empty callback has to stay empty: bauen
              // tests it to decide about the button, and a wrapper around nothing would pass that
              // test and throw when called.
              u.auslagern = pu.auslagern
                                ? [f = pu.auslagern](bool hinaus) { f(QStringLiteral("pads"), hinaus); }
                                : std::function<void(bool)>{};
              return u;
          }(),
          eltern) {}

// Pointers missing from the environment are replaced by the shared objects. Members are
// initialised in the order the class declares them, so u_ must be declared before the ones that
// read it.
SamplerKarte::SamplerKarte(Umgebung u, QWidget* eltern)
    : SGlasFlaeche(SGlas{}, eltern), u_(std::move(u)),
      s_(u_.sampler ? u_.sampler : &SoundSampler::gemeinsam()),
      eigene_(u_.eigene ? u_.eigene : &SEigeneSprueche::gemeinsam()),
      vorgaben_(u_.vorgaben ? u_.vorgaben : &SPanelVorgaben::gemeinsam()), takt_(this, {&offen_}) {
    symboleEinbinden();
    // Puts the fold value straight to its end position, so the card does not animate when it is
    // created. bauen already reads it.
    offen_.setze(zu() ? 0.0 : 1.0);
    // Comes before the connections, because their slots use the widgets created here, and after
    // the pointers above, because the library reads settings and phrases in its constructor.
    bauen();
    connect(s_, &SoundSampler::bankGeaendert, this, &SamplerKarte::aktualisieren);
    connect(s_, &SoundSampler::einstellungenGeaendert, this, &SamplerKarte::padsAktualisieren);
    connect(s_, &SoundSampler::aktivGeaendert, this, &SamplerKarte::padsAktualisieren);
    connect(s_, &SoundSampler::lautstaerkeGeaendert, this, &SamplerKarte::aktualisieren);
    connect(vorgaben_, &SPanelVorgaben::geaendert, this, [this](const QString& k) {
        // The settings also hold other values, so only the two keys this card displays cause a
        // refresh.
        if (k == schluesselZu || k == schluesselAn) aktualisieren();
    });
    aktualisieren();
}

SamplerKarte::~SamplerKarte() {
    // Ends the sheet while the card's members still exist; the QWidget base would delete its
    // children only after those are gone.
    if (blatt_) delete blatt_.data();
}

bool SamplerKarte::zu() const {
    // With nothing stored the card is unfolded.
    return vorgaben_->wahr(schluesselZu, false);
}

bool SamplerKarte::padsAn() const {
    // With nothing stored the pads are switched on.
    return vorgaben_->wahr(schluesselAn, true);
}

void SamplerKarte::setzeZu(bool z) {
    // Stored before the body is updated, because rumpfAnwenden asks zu() for the new state.
    vorgaben_->setzeWahr(schluesselZu, z);
    rumpfAnwenden();
}

void SamplerKarte::setzePadsAn(bool an) {
    // The setting survives the session, the sampler call takes effect at once, and the refresh
    // then dims or restores the grid.
    vorgaben_->setzeWahr(schluesselAn, an);
    s_->setzeAktiv(an);
    aktualisieren();
}

void SamplerKarte::setzeImFenster(bool imFenster) {
    imFenster_ = imFenster;
    // Null when bauen created no such button, for lack of a callback; only the body is updated
    // then.
    if (auto* k = dynamic_cast<SKapsel*>(auslagernKnopf_)) {
        k->setzeText(tq(imFenster_ ? "Zurück ins Menü" : "Auf den Schreibtisch"));
        k->setToolTip(tq(imFenster_
                             ? "Schließt dieses Fenster – das Element ist wieder im Menü."
                             : "Legt dieses Element als Fenster auf den Schreibtisch; im Menü bleibt ein "
                               "Platzhalter, bis du das Fenster schließt."));
    }
    rumpfAnwenden();
}

void SamplerKarte::bauen() {
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(14, 14, 14, 14);
    spalte->setSpacing(0);

    // Header.
    auto* kopf = new QHBoxLayout;
    kopf->setSpacing(8);
    // The arrow gets a reader and a writer instead of a value of its own, so the settings remain
    // the one place for the fold state.
    kopf->addWidget(new KartenPfeil({[this] { return zu(); }, [this](const bool& z) { setzeZu(z); }}, this),
                    0, Qt::AlignVCenter);
    auto* titel = new QVBoxLayout;
    titel->setSpacing(1);
    auto* name = new SText(tq("Sound-Pads"), 15, QFont::Black, Qt::white, this);
    name->setzeVerlauf(&SFarbe::marke());
    titel->addWidget(name);
    auto* unter =
        new SText(tq("750 DJ-Sprüche von 15 Sprechern, 75 Effekte oder eigene – du legst fest, was wo liegt"),
                  10, QFont::DemiBold, weiss(0.5), this);
    unter->setzeUmbruch(true);
    titel->addWidget(unter);
    kopf->addLayout(titel, 1);
    if (u_.auslagern) {
        SKapsel::Stil st;
        st.punkte = 11;
        st.gewicht = QFont::DemiBold;
        st.innenH = 10;
        st.innenV = 6;
        st.fuellung = weiss(0.08);
        st.rand = weiss(0.14);
        // One button serves both directions: it asks for the opposite of where the card is now.
        auto* knopf = new SKapsel(
            tq("Auf den Schreibtisch"), QStringLiteral("rectangle.on.rectangle.angled"), st,
            [this] { u_.auslagern(!imFenster_); }, this);
        auslagernKnopf_ = knopf;
        kopf->addWidget(knopf, 0, Qt::AlignVCenter);
    }
    schalter_ =
        new SSchalter({[this] { return padsAn(); }, [this](const bool& an) { setzePadsAn(an); }}, {}, this);
    schalter_->setToolTip(tq("Pad-System ein- oder ausschalten (aus: keine Töne und keine Tasten)"));
    kopf->addWidget(schalter_, 0, Qt::AlignVCenter);
    spalte->addLayout(kopf);

    // Everything below the header.
    rumpf_ = new QWidget(this);
    auto* innen = new QVBoxLayout(rumpf_);
    innen->setContentsMargins(0, 10, 0, 0);
    innen->setSpacing(10);
    spalte->addWidget(rumpf_);

    // Bank row.
    auto* bankReihe = new QHBoxLayout;
    bankReihe->setSpacing(6);
    SKapsel::Stil rund;
    rund.feste = QSize(26, 26);
    rund.fuellung = weiss(0.1);
    rund.punkte = 11;
    rund.gewicht = QFont::Bold;
    rund.symbolPunkte = 11;
    const int n = SSampleKatalog::bankAnzahl();
    // Adding n before the modulo keeps the number from going negative: with 33 banks, bank 0 leads
    // to 32, while -1 % 33 would be -1 in C++.
    bankReihe->addWidget(new SKapsel(
        {}, QStringLiteral("chevron.left"), rund, [this, n] { s_->waehleBank((s_->bank() + n - 1) % n); },
        rumpf_));
    bankKnopf_ = new BankKnopf([this](QMenu& m) { bankMenue(m); }, rumpf_);
    {
        // Collects every bank's label so that the button can reserve the width of the longest one.
        QStringList alle;
        for (int b = 0; b < n; ++b)
            alle << bankText(b);
        bankKnopf_->setzeBreiteFuer(alle);
    }
    bankKnopf_->setToolTip(
        tq("Sprecher und Bank wählen (15 Sprecher mit je 50 Sprüchen, dazu Effekte, Drums und Bässe)"));
    bankReihe->addWidget(bankKnopf_);
    // Wraps at the other end: with 33 banks, 32 is followed by 0.
    bankReihe->addWidget(new SKapsel(
        {}, QStringLiteral("chevron.right"), rund, [this, n] { s_->waehleBank((s_->bank() + 1) % n); },
        rumpf_));
    bankReihe->addStretch(1);
    SKapsel::Stil stopp;
    stopp.punkte = 10.5;
    stopp.gewicht = QFont::Bold;
    stopp.innenH = 9;
    stopp.innenV = 5;
    stopp.fuellung = QColor::fromRgbF(1, 0.23f, 0.19f, 0.4f);
    auto* stoppKnopf = new SKapsel(
        tq("Stopp"), QStringLiteral("stop.fill"), stopp, [this] { s_->alleStoppen(); }, rumpf_);
    stoppKnopf->setToolTip(tq("Alle Pads stoppen"));
    bankReihe->addWidget(stoppKnopf);
    innen->addLayout(bankReihe);

    // Pad grid.
    feld_ = new PadFeld(rumpf_);
    auto* gitter = new QGridLayout(feld_);
    // Each margin is PadFeld's inset plus 10: 4 + 10 at the sides, 1 + 10 above and 7 + 10 below.
    // The pads thus keep an even distance from the painted frame.
    gitter->setContentsMargins(14, 11, 14, 17);
    gitter->setSpacing(7);
    // Pads are numbered row by row from 0: pad 13 sits in row 2, column 3, both counted from 0. A
    // pad knows nothing of the sampler and reports through these callbacks, each of which captures
    // its number by value.
    for (int nr = 0; nr < 25; ++nr) {
        auto* p = new PadFlaeche(feld_);
        p->druecken = [this, nr] { padDruecken(nr); };
        p->loslassen = [this, nr] { padLoslassen(nr); };
        p->ablegen = [this, nr](const QMimeData& d) { return ablegen(nr, d); };
        p->menue = [this, nr](QPoint wo) {
            // Built when it opens, so mode and key entries match the pad's present state.
            QMenu m(this);
            padMenue(nr, m);
            m.exec(wo);
        };
        pads_[static_cast<std::size_t>(nr)] = p;
        gitter->addWidget(p, nr / 5, nr % 5);
    }
    innen->addWidget(feld_);

    // Volume row.
    auto* laut = new QHBoxLayout;
    laut->setSpacing(8);
    auto* symbol = new SText({}, 11, QFont::Normal, weiss(0.6), rumpf_);
    symbol->setzeSymbol(QStringLiteral("speaker.wave.2.fill"));
    symbol->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    laut->addWidget(symbol, 0, Qt::AlignVCenter);
    // The slider reads the volume through its getter, so a change from elsewhere needs only a
    // repaint.
    lautstaerke_ = new SSchieber({[this] { return double(s_->lautstaerke()); },
                                  [this](const double& v) { s_->setzeLautstaerke(static_cast<float>(v)); }},
                                 SBereich{0, 1}, std::nullopt, SFarbe::markeKurz(), 6, rumpf_);
    laut->addWidget(lautstaerke_, 1, Qt::AlignVCenter);
    lautstaerkeText_ = new SText({}, 10, QFont::Normal, weiss(0.6), rumpf_);
    // A fixed width keeps the slider's length the same whether the text is "5 %" or "100 %".
    lautstaerkeText_->setFixedWidth(36);
    lautstaerkeText_->setzeAusrichtung(Qt::AlignRight | Qt::AlignVCenter);
    laut->addWidget(lautstaerkeText_, 0, Qt::AlignVCenter);
    innen->addLayout(laut);

    // Library, message line, hint.
    bibliothek_ = new SamplerBibliothek(*this, rumpf_);
    innen->addWidget(bibliothek_);
    meldungsZeile_ = new SText({}, 11, QFont::Normal, QColor::fromRgbF(1, 0.58f, 0), rumpf_);
    meldungsZeile_->setzeUmbruch(true);
    meldungsZeile_->hide();
    innen->addWidget(meldungsZeile_);
    auto* hinweis = new SText(tq("Sound auf ein Pad legen: aus der Bibliothek auf das Pad ziehen, oder eine "
                                 "Audiodatei (WAV, MP3, M4A … bis 30 Sekunden) aus dem Dateimanager darauf "
                                 "ziehen. Rechtsklick auf ein Pad: Sound wählen, Datei laden, Taste belegen, "
                                 "Modus „Einmal“, „Schleife“ oder „Halten“, leeren."),
                              10, QFont::Normal, weiss(0.5), rumpf_);
    hinweis->setzeUmbruch(true);
    innen->addWidget(hinweis);

    takt_.nachSchritt = [this] {
        // Turns the fold value into a height: 0.25 of a body that wants 600 points gives 150. At 0
        // the body is hidden. Once it is fully open and at rest the limit is lifted, so the body
        // can still grow, for example when the library unfolds; a limit left in place would cut it
        // off.
        const double anteil = std::clamp(offen_.wert(), 0.0, 1.0);
        rumpf_->setVisible(anteil > 0);
        const bool inRuhe = offen_.ruht() && anteil >= 1;
        rumpf_->setMaximumHeight(inRuhe ? QWIDGETSIZE_MAX
                                        : int(std::lround(rumpf_->sizeHint().height() * anteil)));
    };
    // Applies the starting state, since no animation step has run yet.
    takt_.nachSchritt();
}

void SamplerKarte::rumpfAnwenden() {
    // In its own window the card is always unfolded, whatever fold state is stored.
    const double ziel = (!zu() || imFenster_) ? 1.0 : 0.0;
    // Every refresh of the card comes through here, so a volume change must not start an animation
    // when the body already stands at its target.
    if (ziel == offen_.ziel() && offen_.ruht()) {
        takt_.nachSchritt();
        return;
    }
    offen_.ausklingen(ziel, KartenPfeil::dauer);
    takt_.anstossen();
    // Applies the current value at once instead of waiting for the first tick.
    takt_.nachSchritt();
}

QString SamplerKarte::bankText(int bank) {
    // Banks count from 0 inside the program and from 1 on screen, so bank 0 reads "1 · " and its
    // name.
    return QString::number(bank + 1) + QStringLiteral(" · ") + tq(SSampleKatalog::bankName(bank));
}

QString SamplerKarte::bankText() const {
    return bankText(s_->bank());
}

void SamplerKarte::aktualisieren() {
    // Brings the whole card in line with sampler and settings. It changes neither of them, so it
    // can be called from any of their signals.
    rumpfAnwenden();
    bankKnopf_->setzeText(bankText());
    lautstaerkeText_->setzeText(lautstaerkeText(s_->lautstaerke()));
    lautstaerke_->update();
    schalter_->update();
    const bool an = padsAn();
    // Disables only the grid; bank row, volume and library stay usable while the pads are off.
    feld_->setEnabled(an);
    if (an) {
        // Qt deletes the widget's previous effect here, so no pointer to it may be kept.
        feld_->setGraphicsEffect(nullptr);
    } else if (!feld_->graphicsEffect()) {
        // Created only if none is set, so repeated refreshes while switched off reuse the same
        // effect.
        auto* blass = new QGraphicsOpacityEffect(feld_);
        blass->setOpacity(0.45);
        feld_->setGraphicsEffect(blass);
    }
    padsAktualisieren();
}

void SamplerKarte::padsAktualisieren() {
    for (int nr = 0; nr < 25; ++nr)
        padFuellen(nr);
}

void SamplerKarte::padFuellen(int nr) {
    // Collects a complete picture of one pad and hands it over in a single call, so nothing from
    // the previous bank can remain on the pad.
    PadFlaeche::Daten d;
    d.nummer = nr;
    d.leer = s_->istLeer(nr);
    d.bereit = s_->bereit(nr);
    d.name = qs(s_->name(nr));
    d.farbe = padFarbe(qs(s_->kategorie(nr)), nr);
    d.leuchtet = s_->aktiv().count(s_->schluessel(nr)) > 0;
    // A key without a character by its name on this desktop ("F8").
    if (const auto& t = s_->einstellung(nr).taste) d.taste = QtTasten::anzeige(*t);
    d.modus = s_->modus(nr);
    if (!d.leer) {
        // A waveform not yet cached is queued and the pad is drawn without it for now. The set
        // drops duplicates, and ladeGeplant_ allows one timer at a time: a new bank of 25 sounds
        // makes 25 entries but a single timer.
        if (auto it = wellen_.find(wellenSchluessel(nr)); it != wellen_.end()) {
            d.welle = it->second;
        } else {
            ausstehend_.insert(nr);
            if (!ladeGeplant_) {
                ladeGeplant_ = true;
                QTimer::singleShot(0, this, [this] { naechsteWelle(); });
            }
        }
    }
    pads_[static_cast<std::size_t>(nr)]->setze(d);
}

std::string SamplerKarte::wellenSchluessel(int nr) const {
    const auto e = s_->einstellung(nr);
    // Combines the sampler's key for the pad with its content, either the own file or the
    // catalogue row. A different sound on the same pad therefore gets a different cache key and
    // cannot show the old waveform.
    return s_->schluessel(nr) + "|" + (e.eigeneDatei ? *e.eigeneDatei : std::to_string(s_->sample(nr).nr));
}

void SamplerKarte::naechsteWelle() {
    // Handles one pad per turn of the event loop, so clicks and repaints get through between two
    // waveforms.
    ladeGeplant_ = false;
    if (ausstehend_.empty()) return;
    // The queue holds pad numbers, not sounds. If the bank has changed in the meantime, the pad's
    // present sound is loaded and stored under its present key.
    const int nr = *ausstehend_.begin();
    ausstehend_.erase(ausstehend_.begin());
    // Stored before padFuellen runs, even if the waveform comes back empty; without an entry
    // padFuellen would queue the same pad again and again.
    if (!s_->istLeer(nr)) wellen_[wellenSchluessel(nr)] = s_->welle(nr);
    padFuellen(nr);
    // The flag is checked because padFuellen may have set a timer itself.
    if (!ausstehend_.empty() && !ladeGeplant_) {
        ladeGeplant_ = true;
        QTimer::singleShot(0, this, [this] { naechsteWelle(); });
    }
}

void SamplerKarte::padDruecken(int nr) {
    // An empty pad opens the file dialog, a ready one plays, and one whose speech audio is missing
    // shows the reason in the message line.
    if (s_->istLeer(nr))
        dateiWaehlen(nr);
    else if (s_->bereit(nr))
        s_->druecken(nr);
    else
        setzeMeldung(qs(SSprache::fehltHinweis()));
}

void SamplerKarte::padLoslassen(int nr) {
    // Passed on for every release, including that of a pad whose press played nothing.
    s_->loslassen(nr);
}

void SamplerKarte::setzeMeldung(std::optional<QString> m) {
    // An empty optional clears the text and hides the line, so a success removes an earlier error.
    meldung_ = std::move(m);
    meldungsZeile_->setzeText(meldung_.value_or(QString()));
    meldungsZeile_->setVisible(meldung_.has_value());
}

bool SamplerKarte::ablegen(int nr, const QMimeData& daten) {
    // Tries the sound payload, then the own-phrase payload, then file URLs. Text with one of the
    // two prefixes is decided in its own branch: if malformed it is refused and never tried as a
    // file. The result tells the pad whether the drop was taken.
    const QString text = daten.hasText() ? daten.text() : QString();
    auto datei = [&](const std::filesystem::path& pfad, std::optional<std::string> name) {
        // The sampler returns an error text or nothing. setzeMeldung stores that outcome, so an
        // empty meldung_ afterwards means the file was accepted.
        const auto fehler = s_->eigeneDatei(nr, pfad, std::move(name));
        setzeMeldung(fehler ? std::optional<QString>(tq(*fehler)) : std::nullopt);
        return !meldung_;
    };
    if (text.startsWith(soundVorsilbe)) {
        const auto n = katalogAusNutzlast(text);
        if (!n) return false;
        s_->setzeKatalog(nr, *n);
        // Plays the sound once, so the user hears what has just been placed.
        s_->vorhoeren(*n);
        return true;
    }
    if (text.startsWith(dateiVorsilbe)) {
        const auto teile = dateiAusNutzlast(text);
        // Only a bare name inside the own-phrases folder: the text may come
        // from any program.
        if (!teile || !SEigenerSpruch::blosserName(teile->first.toStdString())) return false;
        std::optional<std::string> name;
        if (teile->second) name = teile->second->toStdString();
        return datei(eigene_->eigenerOrdner() / teile->first.toStdString(), std::move(name));
    }
    if (daten.hasUrls() && !daten.urls().isEmpty()) {
        // A pad holds one sound, so only the first of several dropped files is used.
        const QUrl url = daten.urls().front();
        if (!url.isLocalFile()) {
            setzeMeldung(tq("Die Datei ist keine lesbare Audiodatei oder länger als 30 Sekunden."));
            return false;
        }
        return datei(std::filesystem::path(url.toLocalFile().toStdString()), std::nullopt);
    }
    return false;
}

void SamplerKarte::dateiWaehlen(int nr) {
    std::optional<std::filesystem::path> gewaehlt;
    // A chooser from the environment replaces the system dialog when one is given.
    if (u_.dateiWaehlen) {
        gewaehlt = u_.dateiWaehlen(this);
    } else {
        const QString pfad = QFileDialog::getOpenFileName(
            this, tq("Eigenen Sound auf das Pad legen"), QString(),
            tq("Audiodateien") +
                QStringLiteral(" (*.wav *.aif *.aiff *.aifc *.caf *.flac *.ogg *.oga *.opus *.mp3 *.m4a "
                               "*.aac *.wma *.mp4)"));
        if (!pfad.isEmpty()) gewaehlt = std::filesystem::path(pfad.toStdString());
    }
    // Cancelling changes nothing, and an earlier message stays as it was.
    if (!gewaehlt) return;
    const auto fehler = s_->eigeneDatei(nr, *gewaehlt);
    setzeMeldung(fehler ? std::optional<QString>(tq(*fehler)) : std::nullopt);
}

void SamplerKarte::bankMenue(QMenu& m) {
    const auto& sprecher = SSampleKatalog::sprecher();
    const int k = static_cast<int>(sprecher.size());
    // Banks per speaker, at 25 pads a bank: 50 phrases make 2. Speaker 3 then owns banks 6 and 7,
    // and the second of them, 3 * 2 + 1, is titled "26–50".
    const int b = SSampleKatalog::proSprecher / 25;
    const QIcon haken(QPixmap::fromImage(sSymbolBild(QStringLiteral("checkmark"), 14, Qt::white)));
    auto eintrag = [&](const QString& titel, int bank) {
        // A menu reads "&" as the mark of a shortcut letter.
        QString text = titel;
        // Works on a copy because QString::replace changes the string in place.
        QAction* a = m.addAction(text.replace('&', QStringLiteral("&&")), this,
                                 [this, bank] { s_->waehleBank(bank); });
        if (bank == s_->bank()) a->setIcon(haken);
    };
    for (int i = 0; i < k; ++i) {
        const SSprecher& s = sprecher[static_cast<std::size_t>(i)];
        m.addSection(qs(std::string(s.name)) + QStringLiteral(" – ") +
                     tq(s.geschlecht == "m" ? "männlich" : "weiblich") + QStringLiteral(" (") +
                     qs(std::string(s.sprache)) + QStringLiteral(")"));
        for (int j = 0; j < b; ++j)
            eintrag(QString::number(j * 25 + 1) + QStringLiteral("–") + QString::number(j * 25 + 25),
                    i * b + j);
    }
    m.addSection(tq("Effekte und Klänge"));
    // The banks after the last speaker's hold no phrases; with 15 speakers of 2 banks each they
    // begin at bank 30.
    for (int bank = k * b; bank < SSampleKatalog::bankAnzahl(); ++bank)
        eintrag(tq(SSampleKatalog::bankName(bank)), bank);
}

void SamplerKarte::padMenue(int nr, QMenu& m) {
    QMenu* bib = m.addMenu(tq("Sound aus der Bibliothek"));
    for (int b = 0; b < SSampleKatalog::bankAnzahl(); ++b) {
        QString titel = bankText(b);
        QMenu* bank = bib->addMenu(titel.replace('&', QStringLiteral("&&")));
        for (const SSample& sample : SSampleKatalog::bank(b)) {
            // The action keeps just the row number, so it does not depend on the sample object
            // after the menu is built.
            const long long zeile = sample.nr;
            bank->addAction(qs(sample.name).replace('&', QStringLiteral("&&")), this,
                            [this, nr, zeile] { s_->setzeKatalog(nr, zeile); });
        }
    }
    m.addAction(tq("Eigene Datei laden …"), this, [this, nr] { dateiWaehlen(nr); });
    m.addSeparator();
    QMenu* modus = m.addMenu(tq("Modus"));
    // The group makes the three modes exclusive and, as a child of the submenu, is deleted with
    // it.
    auto* gruppe = new QActionGroup(modus);
    const std::pair<SoundSampler::Modus, const char*> modi[] = {
        {SoundSampler::Modus::einmal, "Einmal (neu starten)"},
        {SoundSampler::Modus::schleife, "Schleife (an/aus)"},
        {SoundSampler::Modus::halten, "Halten (solange gedrückt)"},
    };
    const SoundSampler::Modus jetzt = s_->modus(nr);
    for (const auto& [art, titel] : modi) {
        QAction* a = modus->addAction(tq(titel), this, [this, nr, art] { s_->setzeModus(nr, art); });
        a->setCheckable(true);
        a->setChecked(art == jetzt);
        gruppe->addAction(a);
    }
    PadTastenButton::eintraege(m, nr, *s_, u_.tasteAufnehmen);
    m.addSeparator();
    m.addAction(tq("Pad leeren"), this, [this, nr] { s_->leeren(nr); });
    m.addAction(tq("Pad zurücksetzen"), this, [this, nr] { s_->zuruecksetzen(nr); });
}

void SamplerKarte::blattOeffnen() {
    // At most one sheet exists at a time; a second request brings the open one to the front.
    if (blatt_) {
        blatt_->raise();
        return;
    }
    blatt_ = new EigenerSpruchBlatt(*eigene_, {}, this);
    // The sheet deletes itself on closing. open() returns at once, so the card keeps running
    // meanwhile.
    blatt_->setAttribute(Qt::WA_DeleteOnClose);
    blatt_->open();
}

EigenerSpruchBlatt* SamplerKarte::blatt() const {
    return blatt_.data();
}

void SamplerKarte::showEvent(QShowEvent* e) {
    SGlasFlaeche::showEvent(e);
    // Passes the stored switch on before starting, so a card that was left switched off does not
    // start with active pads.
    s_->setzeAktiv(padsAn());
    s_->starten();
    // Needs both the demo mode and the argument. It empties three pads and presses pad 0 after 0.8
    // and 1.6 seconds; the timers end with the card.
    if (u_.demo && u_.argumente.contains(QStringLiteral("--pads"))) {
        s_->leeren(2);
        s_->leeren(13);
        s_->leeren(21);
        QTimer::singleShot(800, this, [this] { s_->druecken(0); });
        QTimer::singleShot(1600, this, [this] { s_->druecken(0); });
    }
}

QColor SamplerKarte::farbe(const QString& kategorie) {
    struct Eintrag {
        const char* name;
        float r, g, b;
    };
    static const Eintrag tabelle[] = {
        {"Stimme", 1.0f, 0.38f, 0.72f}, {"Sirene", 1.0f, 0.38f, 0.36f}, {"Horn", 1.0f, 0.6f, 0.28f},
        {"Laser", 0.3f, 0.82f, 1.0f},   {"Riser", 0.38f, 0.58f, 1.0f},  {"Effekt", 0.7f, 0.48f, 1.0f},
        {"Wucht", 1.0f, 0.74f, 0.28f},  {"Drums", 1.0f, 0.86f, 0.34f},  {"Bass", 0.4f, 0.9f, 0.72f},
        {"Stab", 0.52f, 0.95f, 0.4f},   {"Eigene", 1.0f, 0.98f, 0.8f},
    };
    for (const Eintrag& e : tabelle)
        if (kategorie == QLatin1String(e.name) || kategorie == QString::fromUtf8(e.name))
            return QColor::fromRgbF(e.r, e.g, e.b);
    // A category outside the table gets a light blue.
    return QColor::fromRgbF(0.6f, 0.7f, 1.0f);
}

QColor SamplerKarte::padFarbe(const QString& kategorie, int nr) {
    // Phrases and own sounds are coloured by row instead of by category, because a bank of 25
    // phrases would otherwise show a single colour.
    if (kategorie != QStringLiteral("Stimme") && kategorie != QStringLiteral("Eigene"))
        return farbe(kategorie);
    static const float reihen[5][3] = {
        {0.72f, 0.52f, 1.0f}, {0.4f, 0.62f, 1.0f}, {0.42f, 0.9f, 0.72f},
        {1.0f, 0.86f, 0.36f}, {1.0f, 0.5f, 0.36f},
    };
    // Five pads make a row, so pad 13 gets colour 2; the clamp keeps any other number inside the
    // table.
    const int r = std::clamp(nr / 5, 0, 4);
    return QColor::fromRgbF(reihen[r][0], reihen[r][1], reihen[r][2]);
}

QString SamplerKarte::lautstaerkeText(float v) {
    const float prozent = v * 100.0f;
    // The cast cuts off the decimals: 0.759 is shown as "75 %".
    return QString::number(static_cast<int>(prozent)) + QStringLiteral(" %");
}

std::optional<long long> SamplerKarte::katalogAusNutzlast(const QString& text) {
    if (!text.startsWith(soundVorsilbe)) return std::nullopt;
    const QString rest = text.mid(soundVorsilbe.size());
    // A plain decimal number, an optional sign in front and nothing else.
    qsizetype i = 0;
    if (i < rest.size() && (rest[i] == QLatin1Char('+') || rest[i] == QLatin1Char('-'))) ++i;
    // Catches both an empty rest and a lone sign.
    if (i == rest.size()) return std::nullopt;
    // Checked by hand because toLongLong would also accept surrounding spaces: "12" and "+12"
    // pass, " 12" and "12a" do not.
    for (qsizetype j = i; j < rest.size(); ++j)
        if (rest[j] < QLatin1Char('0') || rest[j] > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    const long long n = rest.toLongLong(&ok, 10);
    // Digits alone are not enough: a number too large for long long fails here.
    if (!ok) return std::nullopt;
    return n;
}

std::optional<std::pair<QString, std::optional<QString>>>
SamplerKarte::dateiAusNutzlast(const QString& text) {
    if (!text.startsWith(dateiVorsilbe)) return std::nullopt;
    QString rest = text.mid(dateiVorsilbe.size());
    qsizetype anfang = 0;
    // Leading bars are skipped, so "|a.wav" still yields "a.wav" and the file part is never empty.
    while (anfang < rest.size() && rest[anfang] == QLatin1Char('|'))
        ++anfang;
    rest = rest.mid(anfang);
    if (rest.isEmpty()) return std::nullopt;
    const qsizetype strich = rest.indexOf(QLatin1Char('|'));
    // Without a bar there is only a file, and the sampler is given no name.
    if (strich < 0) return std::make_pair(rest, std::optional<QString>{});
    const QString zweiter = rest.mid(strich + 1);
    // Only the first bar separates: "a.wav|Hallo|Du" gives the file "a.wav" and the name
    // "Hallo|Du", while "a.wav|" gives no name.
    return std::make_pair(rest.left(strich), zweiter.isEmpty() ? std::optional<QString>{} : zweiter);
}

QString SamplerKarte::soundNutzlast(long long nr) {
    return soundVorsilbe + QString::number(nr);
}

QString SamplerKarte::dateiNutzlast(const QString& datei, const QString& name) {
    // The file stands first because reading splits at the first bar; the display name may contain
    // bars, the file name may not.
    return dateiVorsilbe + datei + QLatin1Char('|') + name;
}
