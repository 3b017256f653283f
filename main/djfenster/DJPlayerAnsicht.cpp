/*
 * Builds the two-deck player view and keeps it in step with the player model. A model change
 * schedules one refresh for the next event-loop turn; that refresh runs from the view through its
 * content widget to both deck columns, the mixer block, the pads and the lists, each reading the
 * model anew, while their buttons and sliders act on the model directly. After a refresh or a
 * resize the content widget fits itself to the height: it picks a closeness step, stored in the
 * view, which columns and mixer read to choose their gaps and heights. The view also holds the
 * zoom, drop-target and search state, and it turns keys and wheel events into actions. The wheel
 * filter sits on the whole application, so it is installed on show and removed on hide.
 */
#include "main/djfenster/DJPlayerAnsicht.h"

#include "main/djfenster/DJPlayerKopf.h"
#include "main/djfenster/DJPlayerListe.h"
#include "main/djfenster/DJSetlisteLeiste.h"

#include "main/autodj/SDJStellen.h"
#include "main/autodj/SDJStellenDienst.h"
#include "main/autodj/SDJStellenTasten.h"
#include "main/djplayer/SDJMasse.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/DJPlayerKompakt.h"
#include "main/djwidgets/SDJAufbauReihe.h"
#include "main/djwidgets/SDJCountdownRing.h"
#include "main/djwidgets/SDJCover.h"
#include "main/djwidgets/SDJDeckAblage.h"
#include "main/djwidgets/SDJDeckReihe.h"
#include "main/djwidgets/SDJFaderBank.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJGesamtklang.h"
#include "main/djwidgets/SDJKnallerReihe.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/djwidgets/SDJPegelSenkrecht.h"
#include "main/djwidgets/SDJPlatte.h"
#include "main/djwidgets/SDJStellenZeile.h"
#include "main/djwidgets/SDJTechnikFeld.h"
#include "main/djwidgets/SDJWelle.h"
#include "main/djwidgets/SDJWelleZoom.h"
#include "main/djwidgets/SDJWellenLegende.h"
#include "main/panel/SFokus.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchieber.h"
#include "main/panel/SZeichnung.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTonart.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The model hands out std::string; fromStdString reads it as UTF-8, so umlauts in titles and hints
// survive only if the model's text is UTF-8 too.
QString qs8(const std::string& s) {
    return QString::fromStdString(s);
}

// Indexed by deck number, so the index must be 0 or 1; there is no range check.
const char* const buchstabe[2] = {"A", "B"};

// A box layout's spacing, set anew only when it changes: the layout is
// invalidated by every set, and the window laid out again with it.
void abstand(QBoxLayout* l, int wert) {
    if (l->spacing() != wert) l->setSpacing(wert);
}

// The label has no parent yet. It gets one when it is added to a layout that belongs to a widget,
// so a caller has to place it in a layout or delete it.
SText* etikett(const QString& text) {
    return new SText(text, 9, QFont::DemiBold, SDJFarbe::weiss(0.55));
}

// A painted panel: a rounded rectangle with a fill, optionally glowing.
class Tafel : public QWidget {
public:
    // Fill and outline are asked for at every paint rather than stored. An empty function skips
    // that part, and when the answer of one changes, the owner must call update(), since nothing
    // here notices it.
    std::function<QColor()> fuellung;
    std::function<QColor()> rand;
    double radius = 10;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // One pixel is kept free on each side because the 1.5 px outline is centred on the path:
        // 0.75 px of it lies outside the form and would otherwise be cut at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QPainterPath form = sKontinuierlich(r, radius);
        if (fuellung) p.fillPath(form, fuellung());
        if (rand) {
            const QColor c = rand();
            if (c.alpha() > 0) p.strokePath(form, QPen(c, 1.5));
        }
    }
};

} // namespace

// ---- Deck column ----

namespace {

// The column's background, outline and file drop are the deck area the
// compact player's cards use too.
SDJDeckAblage::Stil spaltenStil() {
    // Both columns take their look from here, and it is handed to the base class before any member
    // of the column exists. So it has to stay a free function that reads no column state.
    SDJDeckAblage::Stil s;
    s.radius = 12;
    s.einzug = 2;
    s.deckkraftAn = 0.13;
    s.deckkraftAus = 0.03;
    s.linie = 1.5;
    s.zielStrich = false;
    s.zielHinweis = true;
    return s;
}

class DeckSpalte : public SDJDeckAblage {
public:
    DeckSpalte(DJPlayerAnsicht& a, int d) : SDJDeckAblage(spaltenStil()), a_(a), m_(a.modell()), d_(d) {
        // These functions are the link to the base class: it asks for colour, play state and drop
        // state when it needs them, and reports drops back. They read view and model at the time
        // of the call, so nothing has to be pushed into the base when a deck changes. The
        // drop-target flag lives in the view, not in the column.
        farbe = [d] { return SDJFarbe::deck(d); };
        spielt = [this] { return m_.decks()[std::size_t(d_)].spielt; };
        ziel = [this] { return a_.dropZiel(d_); };
        zielSetzen = [this](bool an) { a_.setzeDropZiel(d_, an); };
        abgelegt = [this](const std::vector<std::filesystem::path>& pfade) { m_.dateienAbgelegt(pfade, d_); };
        // On the window's background, which the column's picture then holds.
        setzeGrund([this] {
            // Gives the parent's area in the column's own coordinates. A column at (14, 200) in a
            // parent of 1200 × 900 yields the rectangle (-14, -200, 1200, 900). Without a parent
            // it is an empty rectangle.
            const QWidget* k = parentWidget();
            return k ? QRect(-mapTo(k, QPoint(0, 0)), k->size()) : QRect();
        });
        auto* stapel = new QVBoxLayout(this);
        stapel_ = stapel;
        stapel->setContentsMargins(10, 10, 10, 10);
        stapel->setSpacing(8);

        // Only colour and actions are set here; waveform, position and marks arrive with the first
        // auffrischen(). Later updates start from a copy of these values, so the actions set here
        // are carried along.
        SDJWelleZoom::Werte zw;
        zw.farbe = SDJFarbe::deck(d);
        zw.verschieben = [this](double s) { m_.schiebe(d_, s); };
        zw.verschiebenEnde = [this] { m_.schiebeEnde(d_); };
        zw.zoom = [this](double f) { a_.zoomAendern(d_, f); };
        zoom_ = new SDJWelleZoom(zw);
        zoom_->setToolTip(tq("Wellenform ziehen = Stelle genau suchen (am besten bei angehaltener Platte), "
                             "Trackpad-Zoom oder + / − = hinein- und herauszoomen"));
        // The column only watches the close-up for the pointer entering and leaving (see
        // eventFilter); that decides which deck the wheel zooms.
        zoom_->installEventFilter(this);
        auto* zoomKopf = new QHBoxLayout(zoom_);
        zoomKopf->setContentsMargins(4, 4, 4, 4);
        zoomKopf->addStretch(1);
        zoomText_ = new SText({}, 9, QFont::DemiBold, SDJFarbe::weiss(0.6));
        zoomKopf->addWidget(zoomText_, 0, Qt::AlignTop);
        // A factor above 1 zooms in and any other zooms out; zoomSchritt looks at nothing but
        // that, so 2.0 and 0.5 stand for one step each way. The factor is copied into the action,
        // as the loop variable is gone when the button is pressed.
        for (const auto& [symbol, hilfe, faktor] :
             {std::tuple{"plus.magnifyingglass", "Hineinzoomen", 2.0},
              std::tuple{"minus.magnifyingglass", "Herauszoomen", 0.5}}) {
            SDJKnopf::Aussehen k;
            k.symbol = symbol;
            k.symbolPunkte = 10;
            k.hoehe = 18;
            k.breite = 20;
            k.radius = 4;
            k.fuellung = QColor(0, 0, 0, 140);
            auto* knopf = new SDJKnopf(k, [this, f = faktor] { a_.zoomAendern(d_, f); });
            knopf->setToolTip(tq(hilfe));
            zoomKopf->addWidget(knopf, 0, Qt::AlignTop);
        }
        stapel->addWidget(zoom_);

        // Narrow gaps, so the hot-cue row keeps every word in a 1280 px window.
        auto* reihe = new QHBoxLayout;
        reihe->setSpacing(reiheAbstand);
        platte_ = new Teller(*this);
        reihe->addWidget(platte_);
        cover_ = new SDJCover(std::nullopt, 74, SDJFarbe::deck(d));
        reihe->addWidget(cover_);
        auto* info = new QVBoxLayout;
        info->setSpacing(4);
        info_ = info;
        buchstabe_ = new SText(buchstabe[d], 11, QFont::Black, SDJFarbe::weiss(0.55));
        info->addWidget(buchstabe_);
        titel_ = new SText({}, 13, QFont::Bold);
        titel_->setzeUmbruch(true);
        info->addWidget(titel_);
        auto* tempo = new QHBoxLayout;
        tempoZeile_ = tempo;
        tempo->setSpacing(6);
        punkt_ = new Tafel;
        punkt_->radius = 3.5;
        punkt_->setFixedSize(7, 7);
        tempo->addWidget(punkt_);
        bpm_ = new SText({}, 15, QFont::Black);
        tempo->addWidget(bpm_);
        tonart_ = new SText({}, 11, QFont::Black);
        tempo->addWidget(tonart_);
        abweichung_ = new SText({}, 11, QFont::DemiBold, SDJFarbe::orange());
        tempo->addWidget(abweichung_);
        tempo->addStretch(1);
        info->addLayout(tempo);
        zeiten_ = new SText({}, 12, QFont::Normal, SDJFarbe::weiss(0.75));
        info->addWidget(zeiten_);

        auto* transport = new QHBoxLayout;
        transport->setSpacing(6);
        start_ = new SDJKnopf({}, [this] { m_.abspielen(d_); });
        transport->addWidget(start_);
        SDJKnopf::Aussehen cue;
        cue.symbol = "backward.end.fill";
        cue.symbolPunkte = 13;
        cue.hoehe = 26;
        cue.breite = 34;
        cue.fuellung = SDJFarbe::weiss(0.14);
        auto* cueKnopf = new SDJKnopf(cue, [this] { m_.cue(d_); });
        cueKnopf->setToolTip(tq("Zurück zum Cue-Punkt"));
        transport->addWidget(cueKnopf);
        SDJKnopf::Aussehen sync;
        sync.text = "SYNC";
        sync.hoehe = 26;
        sync.innen = 9;
        sync.fuellung = SDJFarbe::weiss(0.12);
        auto* syncKnopf = new SDJKnopf(sync, [this] { m_.synchronisieren(d_); });
        syncKnopf->setToolTip(tq("Gleicht Tempo und Schläge an das andere Deck an."));
        transport->addWidget(syncKnopf);
        transport->addStretch(1);
        info->addLayout(transport);

        auto* cues = new QHBoxLayout;
        cues->setSpacing(cueAbstand);
        for (int i = 0; i < 4; ++i) {
            hotCue_[std::size_t(i)] = new SDJKnopf({}, [this, i] { m_.hotCue(d_, i); });
            hotCue_[std::size_t(i)]->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(hotCue_[std::size_t(i)], &QWidget::customContextMenuRequested, this,
                    [this, i](const QPoint& p) {
                        // Asked when the menu is requested, not when the button is built, because
                        // a marker can be set or deleted at any time. A right click on an empty
                        // marker, or on a deck without a track, opens nothing.
                        if (!gesetzt(i)) return;
                        QMenu menue;
                        menue.addAction(tq("Merkpunkt löschen"), [this, i] { m_.hotCueLoeschen(d_, i); });
                        menue.exec(hotCue_[std::size_t(i)]->mapToGlobal(p));
                    });
            cues->addWidget(hotCue_[std::size_t(i)]);
        }
        SDJKnopf::Aussehen plus;
        plus.text = "CUE+";
        plus.textPunkte = 9.5;
        plus.hoehe = 20;
        plus.innen = 5;
        plus.radius = 5;
        plus.fuellung = SDJFarbe::mit(SDJFarbe::gelb(), 0.28);
        cuePlus_ = new SDJKnopf(plus, [this] { m_.cueSetzen(d_); });
        cuePlus_->setToolTip(
            tq("Setzt den Cue-Punkt an die jetzige Stelle – der Cue-Knopf springt später dorthin zurück."));
        cues->addWidget(cuePlus_);
        merkText_ = etikett(tq("Merkpunkte"));
        cues->addWidget(merkText_);
        cues->addStretch(1);
        info->addLayout(cues);

        auto* tempoReihe = new QHBoxLayout;
        tempoReihe->setSpacing(4);
        tempoReihe->addWidget(etikett(tq("Tempo")));
        // The slider keeps no tempo of its own: it reads the model's value for this deck and
        // writes back through tempoSetzen. The range 0.85 to 1.15 lets the tempo be moved by 15 %
        // either way.
        auto* regler = new SSchieber(SBindung<double>{[this] { return m_.tempoRegler()[std::size_t(d_)]; },
                                                      [this](const double& w) { m_.tempoSetzen(d_, w); }},
                                     SBereich{0.85, 1.15}, 1.0);
        regler->setFixedWidth(130);
        tempo_ = regler;
        tempoReihe->addWidget(regler);
        tempoReihe->addStretch(1);
        info->addLayout(tempoReihe);
        reihe->addLayout(info, 1);
        stapel->addLayout(reihe);
        stapel->addWidget(new SDJStellenZeile(m_, d, false));

        SDJWelle::Werte ww;
        ww.farbe = SDJFarbe::deck(d);
        ww.springen = [this](double b) { m_.springe(d_, b); };
        welle_ = new SDJWelle(ww);
        stapel->addWidget(welle_);
        legende_ = new SDJWellenLegende;
        stapel->addWidget(legende_);
        deckReihe_ = new SDJDeckReihe(m_, d);
        stapel->addWidget(deckReihe_);
        bank_ = new SDJFaderBank(m_, d, 78);
        stapel->addWidget(bank_);
    }

    // The height the column needs at its width. A change deep in its rows
    // reaches its layout only at the next layout pass; this one is now.
    int bedarf() {
        layout()->activate();
        return layout()->totalHeightForWidth(width());
    }

    bool gesetzt(int i) const {
        // A negative time marks an unset hot cue, so 0, the very start of the track, counts as
        // set. The loaded check comes first, so an empty deck shows no marker whatever the model
        // still holds.
        return m_.decks()[std::size_t(d_)].geladen && m_.hotCues()[std::size_t(d_)][std::size_t(i)] >= 0;
    }

    // Brings every control of the column in line with the model and the view's current closeness
    // step. It runs on each model change and again for each step that einpassen() tries, so costly
    // parts compare first and act only on a difference. The row heights set here are what bedarf()
    // measures afterwards.
    void auffrischen() {
        const auto& deck = m_.decks()[std::size_t(d_)];
        const auto& anderes = m_.decks()[std::size_t(1 - d_)];
        const double mass = a_.mass();
        // Here the result only decides which height formula the close-up gets further down. A
        // window of 900 px gives 78 and one of 1100 px gives 150, so the larger form starts above
        // 1100 px; from about 1433 px on, the value stays at 270.
        const double h = std::clamp((a_.fensterHoehe() - 900) * 0.36 + 78, 78.0, 270.0);
        const int enge = a_.enge();
        stapel_->setContentsMargins(10, enge > 0 ? 6 : 10, 10, enge > 0 ? 6 : 10);
        abstand(stapel_, enge > 5 ? 3 : enge > 0 ? 4 : 8);
        abstand(info_, enge > 2 ? 2 : 4);
        // At the closest step the deck's letter leads the tempo line
        // instead of a line of its own.
        const bool buchstabeVorn = enge > 5;
        // The letter is moved only when it sits in the wrong line, so a refresh at an unchanged
        // step leaves both layouts alone. removeWidget takes it out of its layout without deleting
        // it, and index 0 puts it first in either line.
        if (buchstabeVorn != (tempoZeile_->indexOf(buchstabe_) >= 0)) {
            (buchstabeVorn ? static_cast<QBoxLayout*>(info_) : tempoZeile_)->removeWidget(buchstabe_);
            if (buchstabeVorn)
                tempoZeile_->insertWidget(0, buchstabe_);
            else
                info_->insertWidget(0, buchstabe_);
        }

        // The position is gathered apart from the waveform since it changes all the time during
        // play. It is moved into just one of the two branches below and must not be used after
        // them. Unset hot cues go along as negative times.
        SDJWelleZoom::Lage lage;
        lage.position = deck.position;
        lage.anker = deck.anker;
        lage.periode = deck.periode;
        lage.fenster = a_.zoomSek(d_);
        if (deck.geladen)
            for (double c : m_.hotCues()[std::size_t(d_)])
                lage.marken.push_back(c);
        lage.cue = m_.cueSekunden(d_);
        // The waveforms are copied only when the track or its stems change.
        const SDJFeinwelle& fein = m_.fein()[std::size_t(d_)];
        const SDJSpurwelle& spur = m_.spurwelle()[std::size_t(d_)];
        // Both halves are needed: the identifier tells one track's fine waveform from another,
        // while the stems can change with the track staying the same. Starting from the existing
        // values keeps colour and actions; only waveform, stems and position are replaced.
        if (fein.kennung != zoomWelle_ || !(zoom_->werte().spur == spur)) {
            zoomWelle_ = fein.kennung;
            SDJWelleZoom::Werte zw = zoom_->werte();
            zw.minW = fein.minW;
            zw.maxW = fein.maxW;
            zw.spur = spur;
            zw.setzeLage(std::move(lage));
            zoom_->setze(std::move(zw));
        } else {
            zoom_->folge(std::move(lage));
        }
        // At scale 1 the close-up is 64 px high, or 96 px in a tall window. The tall form grows
        // more slowly: 0.8 × mass passes 1 only above a scale of 1.25, so at 1.3 it is 1.04 × 96,
        // rounded to 100 px.
        int zoomHoehe = int(std::round(h > 150 ? std::max(0.8 * mass, 1.0) * 96 : 64 * mass));
        int welleHoehe = int(std::round(62 * mass));
        // Step 1 closes gaps only; heights shrink from step 2 on. The close-up is then capped at
        // 38 px, at 30 for steps 3 and 4, at 26 for step 5 and at 24 for step 6. These are upper
        // limits, so a height already below one stays as it is.
        if (enge > 1) {
            zoomHoehe = std::min(zoomHoehe, enge > 5 ? 24 : enge > 4 ? 26 : enge > 2 ? 30 : 38);
            welleHoehe = std::min(welleHoehe, enge > 5 ? 22 : enge > 4 ? 24 : enge > 2 ? 28 : 36);
        }
        zoom_->setFixedHeight(zoomHoehe);
        zoomText_->setzeText(QString::asprintf("%.0f s", a_.zoomSek(d_)));

        const auto cover = m_.cover(deck.url);
        SDJPlatte::Werte pw;
        pw.winkel = m_.winkel()[std::size_t(d_)];
        pw.titel = deck.titel.empty() ? QStringLiteral("Kalvero") : qs8(m_.name(deck.url, deck.titel));
        pw.farbe = d_ == 0 ? SDJFarbe::orange() : SDJFarbe::blau();
        pw.spielt = deck.spielt;
        pw.cover = cover;
        // The ring flashes on the beat and fades with the cube of what is left of it: 0.7 at phase
        // 0, about 0.09 at phase 0.5 and 0 at phase 1. The lower limit keeps a phase beyond 1 from
        // giving a negative strength. Without a beat grid, or with the deck stopped, the ring
        // stays at 0.
        platte_->setzeSchlag(
            deck.spielt && deck.raster ? 0.7 * std::pow(std::max(1 - deck.schlagPhase, 0.0), 3) : 0);
        platte_->setze(pw);
        const int seite = int(std::round((SDJPlatte::grundSeite + 2 * SDJPlatte::rand) * mass));
        platte_->setFixedSize(seite, seite);
        cover_->setze(cover, SDJFarbe::deck(d_));

        titel_->setzeText(deck.geladen ? qs8(m_.name(deck.url, deck.titel))
                                       : tq("leer – Titel aus der Liste doppelklicken"));
        // Grey means no track, green a deck the model marks as certain, yellow one it does not.
        // The loaded check has to come first, as the certainty of an empty deck says nothing.
        const QColor punkt = !deck.geladen ? SDJFarbe::grau(0.5)
                             : deck.sicher ? SDJFarbe::gruen()
                                           : SDJFarbe::gelb();
        // punktFarbe_ starts as an invalid colour, so the first refresh always sets the dot. The
        // fill function holds its own copy of the colour; a new colour therefore needs a new
        // function as well as the repaint.
        if (punkt != punktFarbe_) {
            punktFarbe_ = punkt;
            punkt_->fuellung = [punkt] { return punkt; };
            punkt_->update();
        }
        bpm_->setzeText(!deck.geladen ? QStringLiteral("–")
                        : deck.raster ? QString::asprintf("%.1f BPM", deck.bpm)
                                      : tq("kein Takt"));
        // A negative key means that none is known, and the label disappears instead of showing a
        // guess. The match with the other deck is tested only when that deck is loaded and has a
        // key too; otherwise the text stays white.
        const bool mitTonart = deck.geladen && deck.tonart >= 0;
        tonart_->setVisible(mitTonart);
        if (mitTonart) {
            const bool passt =
                anderes.geladen && anderes.tonart >= 0 && SPlayerTonart::passt(deck.tonart, anderes.tonart);
            tonart_->setzeText(qs8(SPlayerTonart::camelot(deck.tonart)));
            tonart_->setzeFarbe(passt ? SDJFarbe::gruen() : Qt::white);
            QString hilfe = qs8(SPlayerTonart::klartext(deck.tonart));
            if (!deck.tonartSicher) hilfe += QStringLiteral(" (?)");
            if (passt) hilfe += QStringLiteral(" – ") + tq("passt zur Tonart des anderen Decks");
            tonart_->setToolTip(hilfe);
        }
        // Deviations up to 0.1 % count as none, so rounding in the tempo factor does not make the
        // label flicker. A factor of 1.035 is shown as +3.5 %.
        const bool abweichend = deck.geladen && std::abs(deck.tempoFaktor - 1) > 0.001;
        abweichung_->setVisible(abweichend);
        if (abweichend) abweichung_->setzeText(QString::asprintf("%+.1f %%", (deck.tempoFaktor - 1) * 100));
        zeiten_->setzeText(DJPlayerAnsicht::zeit(deck.position) + QStringLiteral("  /  −") +
                           DJPlayerAnsicht::zeit(deck.rest));

        SDJKnopf::Aussehen s;
        s.symbol = deck.spielt ? "stop.fill" : "play.fill";
        s.text = deck.spielt ? tq("STOPP") : tq("START");
        s.symbolPunkte = 12;
        s.textPunkte = 12;
        s.abstand = 5;
        s.hoehe = 30;
        s.breite = 84;
        s.fuellung =
            deck.spielt ? SDJFarbe::mit(SDJFarbe::rot(), 0.85) : SDJFarbe::mit(SDJFarbe::gruen(), 0.75);
        start_->setze(s);
        start_->setToolTip(deck.spielt ? tq("Hält diesen Plattenteller an.")
                                       : tq("Startet diesen Plattenteller (Tastenkürzel: A bzw. B)."));
        static const QColor farben[4] = {SDJFarbe::rot(), SDJFarbe::orange(), SDJFarbe::gruen(),
                                         SDJFarbe::blau()};
        for (int i = 0; i < 4; ++i) {
            SDJKnopf::Aussehen k;
            k.text = QString::number(i + 1);
            k.hoehe = 20;
            k.breite = 22;
            k.radius = 5;
            k.fuellung = gesetzt(i) ? SDJFarbe::mit(farben[i], 0.75) : SDJFarbe::weiss(0.10);
            auto* knopf = hotCue_[std::size_t(i)];
            knopf->setze(k);
            knopf->setEnabled(deck.geladen);
            knopf->setToolTip(gesetzt(i) ? tq("Springt zum Merkpunkt (Rechtsklick: löschen)")
                                         : tq("Setzt einen Merkpunkt an der jetzigen Stelle"));
        }
        cuePlus_->setEnabled(deck.geladen);

        SDJWelle::Lage wl;
        // A duration of 0 would divide by zero, so the position then falls back to 0 and the beats
        // are left out. Otherwise times become fractions of the track: second 60 of 240 is 0.25.
        wl.position = deck.dauer > 0 ? deck.position / deck.dauer : 0;
        for (double t : deck.taktAnfaenge)
            if (deck.dauer > 0) wl.schlagBruchteile.push_back(t / deck.dauer);
        // The spots service may not exist for this model; the overview waveform is then shown
        // without spots.
        if (auto* stellen = SDJStellenDienst::fuer(m_)) wl.stellen = stellen->stellenLagen(d_);
        // Same split as for the close-up: if waveform and stems are unchanged, only position,
        // beats and spots are passed on. In the other branch the copy keeps colour and jump
        // action, and wl is emptied into it, so wl is not to be read after this block.
        if (const SDJWelle::Werte& alt = welle_->werte();
            alt.welleMin == deck.welleMin && alt.welleMax == deck.welleMax && alt.spur == spur) {
            welle_->folge(std::move(wl));
        } else {
            SDJWelle::Werte ww = alt;
            ww.welleMin = deck.welleMin;
            ww.welleMax = deck.welleMax;
            ww.spur = spur;
            ww.position = wl.position;
            ww.schlagBruchteile = std::move(wl.schlagBruchteile);
            ww.stellen = std::move(wl.stellen);
            welle_->setze(std::move(ww));
        }
        welle_->setFixedHeight(welleHoehe);
        legende_->setVisible(m_.spurwelle()[std::size_t(d_)].anzahl() > 0);
        // The last steps lower the performance buttons and the faders.
        deckReihe_->setzeKnapp(enge > 3);
        // The bank's fader height goes from 78 px down to 70, 58 and 50 at steps 4, 5 and 6. It
        // must be set before the next line, which fixes the whole bank at the size hint that
        // results from it.
        bank_->setzeHoehe(enge > 5 ? 50 : enge > 4 ? 58 : enge > 3 ? 70 : 78, enge > 3);
        bank_->setFixedHeight(bank_->sizeHint().height());
        // Comes after all texts, visibilities and heights have been set, because it measures the
        // layout they produce; called earlier, it would fix the minimum height for the previous
        // state.
        hoeheFolgen();
        // The column's own background changes only with play; a repaint of
        // it would repaint every control on it.
        if (gemaltSpielt_ != deck.spielt) {
            gemaltSpielt_ = deck.spielt;
            update();
        }
        tempo_->folgen();
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        SDJDeckAblage::resizeEvent(e);
        hoeheFolgen();
    }

    // A title that wraps at this width needs more height than the plain size
    // hint says; the deck row grows with it instead of cutting it.
    void hoeheFolgen() {
        // A column too narrow for the hot cues' row (a window at its
        // minimum width) leaves out their caption, not a button's words.
        const int info = width() - stapel_->contentsMargins().left() - stapel_->contentsMargins().right() -
                         platte_->width() - cover_->sizeHint().width() - 2 * reiheAbstand;
        // Six controls stand in this row: four hot cues, CUE+ and the caption, hence five gaps or
        // 20 px. The caption's width is counted even while it is hidden, so the result does not
        // depend on its present state and cannot flip back and forth.
        int cueZeile = merkText_->sizeHint().width() + cuePlus_->sizeHint().width() + 5 * cueAbstand;
        for (auto* k : hotCue_)
            cueZeile += k->sizeHint().width();
        merkText_->setVisible(cueZeile <= info);
        // Measured only after the caption was shown or hidden, as that changes the row. Setting
        // the minimum height can cause another resize and so another call; the comparison ends
        // that cycle once the height no longer changes.
        const int hoehe = layout()->totalHeightForWidth(width());
        if (hoehe > 0 && hoehe != minimumHeight()) setMinimumHeight(hoehe);
    }

    // Only observes and returns false, so the close-up still gets its events. On leaving, the
    // wheel is released only if it still belongs to this deck; otherwise a late leave event could
    // take it away from the other deck, which has just claimed it.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == zoom_ && e->type() == QEvent::Enter) a_.setzeRadDeck(d_);
        if (o == zoom_ && e->type() == QEvent::Leave && a_.radDeck() == d_) a_.setzeRadDeck(std::nullopt);
        return false;
    }

private:
    // The platter with its beat ring; a tap plays or stops.
    class Teller : public SDJPlatte {
    public:
        explicit Teller(DeckSpalte& s) : SDJPlatte(Werte{}), s_(s) {
            setToolTip(tq("Platte antippen = Start / Stopp"));
            sTastenKnopf(this, [this] { s_.m_.abspielen(s_.d_); });
        }
        void setzeSchlag(double s) {
            // The refresh calls this very often; an unchanged strength, such as 0 on a stopped
            // deck, costs no repaint.
            if (s == schlag_) return;
            schlag_ = s;
            update();
        }

    protected:
        void obenauf(QPainter& p) override {
            maleRing(p, teller().adjusted(-2, -2, 2, 2), SDJFarbe::deck(s_.d_), schlag_);
        }
        void mouseReleaseEvent(QMouseEvent* e) override {
            // The release has to lie inside the platter, so a press can be called off by dragging
            // the pointer away before letting go.
            if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
                s_.m_.abspielen(s_.d_);
        }

    private:
        DeckSpalte& s_;
        double schlag_ = 0;
    };

    static constexpr int reiheAbstand = 10;
    static constexpr int cueAbstand = 4;
    DJPlayerAnsicht& a_;
    SoundDJPlayer& m_;
    int d_;
    QVBoxLayout* stapel_;
    QVBoxLayout* info_;
    QHBoxLayout* tempoZeile_;
    SText* buchstabe_;
    SDJWelleZoom* zoom_;
    std::int64_t zoomWelle_ = -1; // the track whose fine waveform the close-up holds
    SText* zoomText_;
    Teller* platte_;
    SDJCover* cover_;
    SText* titel_;
    Tafel* punkt_;
    QColor punktFarbe_;
    // Empty until the first refresh, so that one always paints the background, whichever state the
    // deck is in.
    std::optional<bool> gemaltSpielt_;
    SSchieber* tempo_ = nullptr;
    SText* bpm_;
    SText* tonart_;
    SText* abweichung_;
    SText* zeiten_;
    SDJKnopf* start_;
    std::array<SDJKnopf*, 4> hotCue_{};
    SDJKnopf* cuePlus_;
    SText* merkText_;
    SDJWelle* welle_;
    SDJWellenLegende* legende_;
    SDJDeckReihe* deckReihe_;
    SDJFaderBank* bank_;
};

// ---- Middle block ----

class Mitte : public QWidget {
public:
    // Builds the mixer block between the columns. Its width is fixed, so extra window width goes
    // to the decks; its height follows the closeness step in auffrischen().
    explicit Mitte(DJPlayerAnsicht& a) : a_(a), m_(a.modell()) {
        setFixedWidth(232);
        auto* stapel = new QVBoxLayout(this);
        stapel_ = stapel;
        stapel->setContentsMargins(0, 6, 0, 0);
        stapel->setSpacing(10);
        ring_ = new SDJCountdownRing({});
        stapel->addWidget(ring_, 0, Qt::AlignHCenter);
        stapel->addWidget(new SText(tq("Überblenden"), 10, QFont::Black, SDJFarbe::weiss(0.6)), 0,
                          Qt::AlignHCenter);
        auto* regler = new SSchieber(SBindung<double>{[this] { return m_.crossfader(); },
                                                      [this](const double& w) { m_.crossfader = w; }},
                                     SBereich{0, 1});
        regler->setFixedWidth(130);
        blende_ = regler;
        stapel->addWidget(regler, 0, Qt::AlignHCenter);
        auto* buchstaben = new QWidget;
        // As wide as the slider above it, 130 px, so the letters A and B stand under its two ends.
        buchstaben->setFixedWidth(130);
        auto* b = new QHBoxLayout(buchstaben);
        b->setContentsMargins(0, 0, 0, 0);
        b->addWidget(new SText("A", 10, QFont::Bold, SDJFarbe::orange()));
        b->addStretch(1);
        b->addWidget(new SText("B", 10, QFont::Bold, SDJFarbe::cyan()));
        stapel->addWidget(buchstaben, 0, Qt::AlignHCenter);
        SDJKnopf::Aussehen u;
        u.symbol = "arrow.left.arrow.right";
        u.text = tq("Übergang");
        u.hoehe = 28;
        u.innen = 10;
        u.marke = true;
        u.schrift = Qt::black;
        auto* uebergang = new SDJKnopf(u, [this] { m_.uebergangJetzt(); });
        stapel->addWidget(uebergang, 0, Qt::AlignHCenter);
        stapel->addSpacing(4);
        technik_ = new SDJTechnikFeld(m_);
        stapel->addWidget(technik_);
        auto* pegel = new QHBoxLayout;
        pegel->setSpacing(10);
        pegel->addStretch(1);
        for (int d = 0; d < 2; ++d) {
            auto* spalte = new QVBoxLayout;
            spalte->setSpacing(3);
            pegel_[std::size_t(d)] = new SDJPegelSenkrecht;
            pegel_[std::size_t(d)]->setFixedWidth(14);
            spalte->addWidget(pegel_[std::size_t(d)], 0, Qt::AlignHCenter);
            spalte->addWidget(new SText(buchstabe[d], 9, QFont::Bold, SDJFarbe::deck(d)), 0,
                              Qt::AlignHCenter);
            pegel->addLayout(spalte);
        }
        pegel->addStretch(1);
        stapel->addSpacing(4);
        stapel->addLayout(pegel);
        stapel->addStretch(1);
    }

    // Passes the model's transition, automation and level values to the ring and the meters, then
    // applies the view's scale and closeness step. Like the deck columns it runs for every step
    // that einpassen() tries, and its size hint then takes part in deckBedarf().
    void auffrischen() {
        const double mass = a_.mass();
        SDJCountdownRing::Werte w;
        w.sekunden = m_.uebergangInSek();
        w.fortschritt = m_.fortschrittUebergang();
        w.stil = qs8(m_.geplanterStil());
        w.kiAn = m_.kiDJ();
        ring_->setze(w);
        const int enge = a_.enge();
        abstand(stapel_, enge > 5 ? 3 : enge > 2 ? 4 : enge > 0 ? 6 : 10);
        // The ring grows with the scale only up to 1.3, that is from 118 px to 153 px; the meters
        // below have no such limit and are 60 px times the scale.
        int seite = int(std::round(std::min(mass, 1.3) * 118));
        int pegelHoehe = int(std::round(60 * mass));
        // Smaller than 80 the ring's centre would not fit inside it.
        if (enge > 1) {
            seite = std::min(seite, 80);
            // The meters are capped at 36 px in step 2, at 28 in steps 3 to 5 and at 22 in step 6,
            // while the ring keeps one cap of 80 px for all of these steps.
            pegelHoehe = std::min(pegelHoehe, enge > 5 ? 22 : enge > 2 ? 28 : 36);
        }
        ring_->setFixedSize(seite, seite);
        // The technique buttons hold 36 px up to step 3 and then go down to 32, 30 and 26 px,
        // together with the deck columns' performance buttons and faders.
        technik_->setzeKnopfHoehe(enge > 5 ? 26 : enge > 4 ? 30 : enge > 3 ? 32 : 36);
        for (int d = 0; d < 2; ++d) {
            pegel_[std::size_t(d)]->setzeWert(m_.pegel()[std::size_t(d)]);
            pegel_[std::size_t(d)]->setFixedHeight(pegelHoehe);
        }
        blende_->folgen();
    }

private:
    DJPlayerAnsicht& a_;
    SoundDJPlayer& m_;
    QVBoxLayout* stapel_;
    SDJCountdownRing* ring_;
    SSchieber* blende_ = nullptr;
    SDJTechnikFeld* technik_;
    std::array<SDJPegelSenkrecht*, 2> pegel_{};
};

// ---- Pad bar ----

class PadLeiste : public Tafel {
public:
    // Builds the pad rows once; afterwards auffrischen() only changes the look of the effect
    // buttons listed in pads_. The first row comes from the compact player's shared parts and is
    // left out if none was provided there.
    explicit PadLeiste(SoundDJPlayer& m) : m_(m) {
        fuellung = [] { return SDJFarbe::weiss(0.05); };
        auto* stapel = new QVBoxLayout(this);
        stapel->setContentsMargins(12, 6, 12, 6);
        stapel->setSpacing(6);
        const auto& teile = DJPlayerKompakt::Teile::gemeinsam();
        if (teile.gesangSchiebeReihe) stapel->addWidget(teile.gesangSchiebeReihe(m_));

        auto reihe = [&](const char* titel) {
            auto* r = new QHBoxLayout;
            r->setSpacing(8);
            auto* t = new SText(tq(titel), 10, QFont::Black, SDJFarbe::weiss(0.6));
            // The same caption width in each row makes the controls behind it start on one
            // vertical line, however long the word is.
            t->setFixedWidth(62);
            r->addWidget(t);
            stapel->addLayout(r);
            return r;
        };
        auto* anlauf = reihe("Anlauf");
        anlauf->addWidget(new SDJAufbauReihe(m_, 112));
        anlauf->addStretch(1);
        auto* knaller = reihe("Knaller");
        knaller->addWidget(new SDJKnallerReihe(m_, 104, false));
        knaller->addStretch(1);
        knaller->addWidget(new SDJGesamtklang);
        auto* effekte = reihe("Effekte");
        for (const auto& id : SoundDJPlayer::padListe()) {
            // The identifier is copied into the action: the loop's reference ends with the loop,
            // but the button lives on and needs it at every press.
            auto* knopf = new SDJKnopf({}, [this, id] { m_.padUmschalten(id); });
            if (const auto info = SoundDJPlayer::padInfo(id)) knopf->setToolTip(tq(info->hilfe));
            pads_.emplace_back(id, knopf);
            effekte->addWidget(knopf);
        }
        effekte->addStretch(1);
    }

    void auffrischen() {
        for (auto& [id, knopf] : pads_) {
            // A pad is lit when it is in either of the model's two sets, so one switched on by
            // just one of them shows as on as well.
            const bool an = m_.padsAn().count(id) > 0 || m_.pultPads().count(id) > 0;
            SDJKnopf::Aussehen a;
            if (const auto info = SoundDJPlayer::padInfo(id)) {
                a.symbol = qs8(info->symbol);
                a.text = tq(info->titel);
            }
            a.symbolPunkte = 10;
            a.textPunkte = 10;
            a.hoehe = 24;
            a.innen = 9;
            a.marke = an;
            a.schrift = an ? Qt::black : Qt::white;
            a.fuellung = SDJFarbe::weiss(0.10);
            knopf->setze(a);
        }
    }

private:
    SoundDJPlayer& m_;
    std::vector<std::pair<std::string, SDJKnopf*>> pads_;
};

} // namespace

// ---- Root view ----

class DJPlayerAnsicht::Kern : public QWidget {
public:
    // Creates the content from top to bottom: header, plan line, set-list bar, decks with mixer,
    // and the scrolling area. The order of creation matters for deckPlatz(), which recognises the
    // deck row and the scroll area by pointer and counts whatever else stands in the layout as
    // used height.
    explicit Kern(DJPlayerAnsicht& a) : a_(a), m_(a.modell()) {
        // The background covers all of it.
        setAttribute(Qt::WA_OpaquePaintEvent);
        auto* stapel = new QVBoxLayout(this);
        stapel_ = stapel;
        stapel->setContentsMargins(14, 14, 14, 14);
        stapel->setSpacing(10);

        kopf_ = new DJPlayerKopf(m_);
        stapel->addWidget(kopf_);

        auto* plan = new QHBoxLayout;
        plan->setContentsMargins(6, 0, 6, 0);
        plan->setSpacing(10);
        planSymbol_ = new QLabel;
        plan->addWidget(planSymbol_);
        planText_ = new SText({}, 11.5, QFont::Normal, SDJFarbe::weiss(0.8));
        plan->addWidget(planText_, 1);
        meldung_ = new Meldung(m_);
        plan->addWidget(meldung_);
        stapel->addLayout(plan);

        leiste_ = new DJSetlisteLeiste(m_);
        stapel->addWidget(leiste_);

        auto* decks = new QHBoxLayout;
        decks->setSpacing(10);
        for (int d = 0; d < 2; ++d) {
            spalten_[std::size_t(d)] = new DeckSpalte(a, d);
            spalten_[std::size_t(d)]->setObjectName(d == 0 ? QStringLiteral("deckA")
                                                           : QStringLiteral("deckB"));
        }
        mitte_ = new Mitte(a);
        mitte_->setObjectName(QStringLiteral("mischpult"));
        // Aligned to the top, columns and mixer keep the height they need instead of being
        // stretched to the tallest of the three.
        decks->addWidget(spalten_[0], 1, Qt::AlignTop);
        decks->addWidget(mitte_, 0, Qt::AlignTop);
        decks->addWidget(spalten_[1], 1, Qt::AlignTop);
        decks_ = decks;
        stapel->addLayout(decks);

        // Below the decks, pads and play lists share one area that scrolls
        // on its own in a low window, so decks and mixer never scroll away.
        auto* unten = new QWidget;
        unten->setObjectName(QStringLiteral("unten"));
        auto* untenStapel = new QVBoxLayout(unten);
        untenStapel_ = untenStapel;
        untenStapel->setContentsMargins(0, 0, 0, 0);
        untenStapel->setSpacing(10);
        pads_ = new PadLeiste(m_);
        pads_->setObjectName(QStringLiteral("pads"));
        untenStapel->addWidget(pads_);

        auto* listen = new QHBoxLayout;
        listen->setContentsMargins(0, 0, 0, 0);
        listen->setSpacing(10);
        for (int s = 0; s < 2; ++s) {
            listen_[std::size_t(s)] = new DJPlayerListe(a, s);
            listen->addWidget(listen_[std::size_t(s)], 1);
        }
        auto* listenZeile = new QWidget;
        listenZeile->setObjectName(QStringLiteral("listen"));
        listenZeile->setLayout(listen);
        listenZeile_ = listenZeile;
        untenStapel->addWidget(listenZeile, 1);
        rolle_ = new QScrollArea;
        rolle_->setObjectName(QStringLiteral("untenRolle"));
        // The Tab chain goes from control to control; zeige() scrolls.
        rolle_->setFocusPolicy(Qt::NoFocus);
        rolle_->setFrameShape(QFrame::NoFrame);
        rolle_->setWidgetResizable(true);
        rolle_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        rolle_->setWidget(unten);
        // On the window's own gradient; setWidget() turned filling on.
        rolle_->setAutoFillBackground(false);
        rolle_->viewport()->setAutoFillBackground(false);
        unten->setAutoFillBackground(false);
        // The only item with a stretch in this layout, so height left over goes to pads and lists
        // and not to the rows above.
        stapel->addWidget(rolle_, 1);
    }

    bool suchtFokus() const { return listen_[0]->suchtFokus() || listen_[1]->suchtFokus(); }
    // Scrolls the pads and play lists to a control that took the focus there.
    void zeige(QWidget* w) {
        // The ancestor check keeps focus changes in the header or the decks from moving the scroll
        // area; a null widget is ignored too.
        if (w && rolle_->widget()->isAncestorOf(w)) rolle_->ensureWidgetVisible(w);
    }
    DJPlayerKopf* kopf() const { return kopf_; }
    DJSetlisteLeiste* leiste() const { return leiste_; }
    bool listenZuerst() const { return listenZuerst_; }
    // Any number other than 1 means the first list, so a wrong side never reaches beyond the
    // array.
    DJPlayerListe* liste(int seite) const { return listen_[std::size_t(seite == 1)]; }

    // Refreshes all parts and fits them last, because the fit measures what the new texts and rows
    // need. The parts are refreshed at the step of the previous fit; einpassen() refreshes the
    // columns and the mixer again if another step is chosen.
    void auffrischen() {
        const bool ki = m_.kiDJ();
        if (planSymbolKi_ != ki) {
            planSymbolKi_ = ki;
            const QColor farbe = ki ? SDJFarbe::orange() : SDJFarbe::weiss(0.5);
            planSymbol_->setPixmap(
                QPixmap::fromImage(SDJFarbe::symbol(ki ? "sparkles" : "hand.raised.fill", 11, farbe)));
        }
        const auto& text = m_.planText();
        // The model's own plan text wins; only when it is empty does a standard sentence appear,
        // chosen by whether the automatic DJ is on.
        planText_->setzeText(
            !text.empty() ? qs8(text)
            : ki          ? tq("KI-DJ hört zu und plant den nächsten Übergang …")
                          : tq("Handbetrieb: Titel laden, spielen, mischen – oder den KI-DJ einschalten."));
        meldung_->auffrischen();
        for (auto* s : spalten_)
            s->auffrischen();
        mitte_->auffrischen();
        pads_->auffrischen();
        for (auto* l : listen_)
            l->auffrischen();
        einpassen();
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        sInStreifen(p, e->region(), [&] { sFensterGrund(p, rect()); });
    }

    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        einpassen();
    }

private:
    // Decks and mixer always stay in view, so their row gets what the
    // visible height leaves above pads and play lists (see einpassen).
    // When they need more (a title's stems, the set-list bar), the columns
    // close up step by step: gaps, then waveforms, ring and meters, then the
    // performance buttons, faders and technique buttons, last all of them a
    // little more. Each fit starts from the roomiest step, so the step
    // follows the height and the content and never its own result.
    int deckBedarf() {
        // The row is as high as its tallest member. The mixer's layout is activated first so that
        // its size hint already includes the heights just set; the columns do the same in
        // bedarf().
        mitte_->layout()->activate();
        return std::max({spalten_[0]->bedarf(), spalten_[1]->bedarf(), mitte_->sizeHint().height()});
    }

    // What the bottom area must show: pads and a usable play list (its
    // header and five rows), or the list alone.
    enum class Unten { alles, listen };
    // The list counts with its minimum size hint, the pads with their full one. For the list alone
    // neither the pads nor the gap between the two is counted, since the pads may then lie below
    // the visible part.
    int untenBedarf(Unten u) const {
        const int liste = listenZeile_->minimumSizeHint().height();
        return u == Unten::alles ? pads_->sizeHint().height() + untenStapel_->spacing() + liste : liste;
    }

    // The height left for the deck row once the margins, the other rows and the given need of the
    // bottom area are taken off. It can be negative in a very low window, which simply means that
    // the step does not fit.
    int deckPlatz(Unten u) {
        const QMargins r = stapel_->contentsMargins();
        int platz = height() - r.top() - r.bottom() - untenBedarf(u);
        for (int i = 0; i < stapel_->count(); ++i) {
            QLayoutItem* e = stapel_->itemAt(i);
            if (e->isEmpty()) continue;
            // Each visible item but the scroll area brings one gap, which gives one gap fewer than
            // items: five visible items at a spacing of 10 take 40 px. Hidden rows, such as an
            // absent set-list bar, are empty items and cost neither height nor gap.
            if (e->widget() != rolle_) platz -= stapel_->spacing();
            if (e->layout() == decks_ || e->widget() == rolle_) continue;
            platz -= e->sizeHint().height();
        }
        return platz;
    }

    // Pads and play lists below the decks are all in view when the decks
    // can close up that far; else a play list keeps its header and five
    // rows in view and comes first, the pads scrolling below it; only a
    // window too low for that leaves the list just the rest.
    void einpassen() {
        if (height() <= 0 || width() <= 0) return;
        const int bedarf = deckBedarf();
        // The stored need was measured at the chosen step, and the deck row is still at that step
        // here, so the two can be compared. When window and need are unchanged the search is
        // skipped; otherwise every refresh during play would try the steps again.
        if (height() == gepasst_.hoehe && width() == gepasst_.breite && bedarf == gepasst_.bedarf) return;
        // Applies one step and refreshes what depends on it, so the next measurement is of the
        // real layout. The step must be stored before the refresh, since columns and mixer read it
        // from the view. Margins and gaps of this layout change as well, which is why deckPlatz()
        // has to be asked anew for every step.
        const auto stufe = [this](int enge) {
            if (enge == a_.enge_) return;
            a_.enge_ = enge;
            stapel_->setContentsMargins(14, enge > 0 ? 8 : 14, 14, enge > 0 ? 8 : 14);
            abstand(stapel_, enge > 0 ? 6 : 10);
            for (auto* s : spalten_)
                s->auffrischen();
            mitte_->auffrischen();
        };
        std::optional<Unten> gewaehlt;
        // First all steps from 0 to 6 are tried with pads and list in view, then all of them again
        // for the list alone. If the decks need step 4 for everything to fit, the search ends
        // there; if even step 6 fails, the second round opens them up to step 0 again and may stop
        // at a roomier step.
        for (Unten u : {Unten::alles, Unten::listen}) {
            for (int enge = 0; enge <= engsteStufe && !gewaehlt; ++enge) {
                stufe(enge);
                if (deckBedarf() <= deckPlatz(u)) gewaehlt = u;
            }
            if (gewaehlt) break;
        }
        // Too low for that: the list gets what the closest step leaves.
        if (!gewaehlt) stufe(engsteStufe);
        // An empty choice also differs from Unten::alles, so the list comes first in both cases:
        // when only the list fits and when nothing does.
        ordneUnten(gewaehlt != Unten::alles);
        // Measured again on purpose: the need at the step finally chosen, not the one from the
        // start of the call, is what the next call will compare with.
        gepasst_ = {height(), width(), deckBedarf()};
    }

    void ordneUnten(bool listenZuerst) {
        if (listenZuerst == listenZuerst_) return;
        listenZuerst_ = listenZuerst;
        // Emptying the layout leaves the widgets as children of the same parent, so they can be
        // put back in the other order. With the list first, the stretch goes to the end and the
        // list keeps its own height; with the pads first, the list takes the remaining height.
        while (QLayoutItem* e = untenStapel_->takeAt(0))
            delete e; // the item, not its widget
        if (listenZuerst) {
            untenStapel_->addWidget(listenZeile_);
            untenStapel_->addWidget(pads_);
            untenStapel_->addStretch(1);
        } else {
            untenStapel_->addWidget(pads_);
            untenStapel_->addWidget(listenZeile_, 1);
        }
    }

private:
    static constexpr int engsteStufe = 6;
    struct Gepasst {
        // No real size is -1, so the first fit with a valid window size always runs.
        int hoehe = -1, breite = -1, bedarf = -1;
    };
    Gepasst gepasst_;

    // The model's status line; a click hides it.
    class Meldung : public SText {
    public:
        explicit Meldung(SoundDJPlayer& m) : SText({}, 11, QFont::DemiBold, SDJFarbe::gelb()), m_(m) {
            setToolTip(tq("Anklicken zum Ausblenden"));
            setzeUmbruch(true);
            setMaximumWidth(520);
        }
        void auffrischen() {
            const auto& text = m_.meldung();
            setVisible(text.has_value());
            if (text) setzeText(qs8(*text));
        }

    protected:
        // A click clears the message in the model, not just this label. The line disappears when
        // the next refresh finds no text, and a later message shows it again.
        void mouseReleaseEvent(QMouseEvent*) override { m_.meldung = std::nullopt; }

    private:
        SoundDJPlayer& m_;
    };

    DJPlayerAnsicht& a_;
    SoundDJPlayer& m_;
    DJPlayerKopf* kopf_;
    DJSetlisteLeiste* leiste_;
    QLabel* planSymbol_;
    // Empty at first, so the first refresh draws the symbol in either mode; after that the pixmap
    // is made anew only when the mode changes.
    std::optional<bool> planSymbolKi_; // what the symbol shows
    SText* planText_;
    Meldung* meldung_;
    std::array<DeckSpalte*, 2> spalten_{};
    Mitte* mitte_;
    PadLeiste* pads_;
    std::array<DJPlayerListe*, 2> listen_{};
    QScrollArea* rolle_;
    QVBoxLayout* stapel_;
    QHBoxLayout* decks_;
    QVBoxLayout* untenStapel_;
    QWidget* listenZeile_;
    bool listenZuerst_ = false;
};

// Uses the player shared by the whole process; the other constructor takes any model, which must
// outlive the view because only a reference is kept.
DJPlayerAnsicht::DJPlayerAnsicht(QWidget* eltern) : DJPlayerAnsicht(SoundDJPlayer::gemeinsam(), eltern) {}

DJPlayerAnsicht::DJPlayerAnsicht(SoundDJPlayer& m, QWidget* eltern) : QWidget(eltern), m_(m) {
    setMinimumSize(int(SDJMasse::mindestBreite), int(SDJMasse::mindestHoehe));
    auto* rahmen = new QVBoxLayout(this);
    rahmen->setContentsMargins(0, 0, 0, 0);
    // The window itself never scrolls: in a low window only the part below
    // the decks (pads and play lists) does, decks and mixer stay in view.
    kern_ = new Kern(*this);
    rahmen->addWidget(kern_);
    // The content takes the focus first when the window shows (the scroll
    // area around everything did before), so no text field swallows the
    // single keys; they reach keyPressEvent through it.
    kern_->setFocusPolicy(Qt::StrongFocus);
    connect(&m_, &SoundDJPlayer::geaendert, this, [this] {
        // Several changes in a row lead to one refresh: the first sets the flag and queues the
        // call, the others return here until auffrischen() clears the flag. The timer is tied to
        // the view, so a queued call is dropped if the view is destroyed first.
        if (auffrischenGeplant_) return;
        auffrischenGeplant_ = true;
        QTimer::singleShot(0, this, [this] { auffrischen(); });
    });
    auffrischen();
}

DJPlayerAnsicht::~DJPlayerAnsicht() {
    // hideEvent of this class no longer runs once the base class destructor is at work, so the
    // filter is removed here. If the view was hidden before, the call does nothing.
    radAbmelden();
}

// Takes the step nearest to the present value and goes one further; the factor only gives the
// direction. From index 2, a factor of 2.0 leads to index 1 and 0.5 to index 3. At either end the
// value stays on the last step, and between two equally near steps the lower index wins.
double DJPlayerAnsicht::zoomSchritt(double sekunden, double faktor) {
    std::size_t naechste = 0;
    for (std::size_t i = 1; i < zoomStufen.size(); ++i)
        if (std::abs(zoomStufen[i] - sekunden) < std::abs(zoomStufen[naechste] - sekunden)) naechste = i;
    if (faktor > 1) return zoomStufen[naechste == 0 ? 0 : naechste - 1];
    return zoomStufen[std::min(naechste + 1, zoomStufen.size() - 1)];
}

void DJPlayerAnsicht::zoomAendern(int d, double faktor) {
    // Other deck numbers are ignored, as the number is used as an array index. The zoom belongs to
    // the view and not to the model, so no change signal would come and the refresh is called
    // directly.
    if (d < 0 || d > 1) return;
    zoomSek_[std::size_t(d)] = zoomSchritt(zoomSek_[std::size_t(d)], faktor);
    auffrischen();
}

QString DJPlayerAnsicht::zeit(double sekunden) {
    return DJPlayerKompakt::zeit(sekunden);
}

void DJPlayerAnsicht::setzeDropZiel(int d, bool an) {
    if (d < 0 || d > 1 || dropZiel_[std::size_t(d)] == an) return;
    dropZiel_[std::size_t(d)] = an;
    update();
}

DJPlayerKopf* DJPlayerAnsicht::kopf() const {
    return kern_->kopf();
}

bool DJPlayerAnsicht::listenZuerst() const {
    return kern_->listenZuerst();
}

DJSetlisteLeiste* DJPlayerAnsicht::setlisteLeiste() const {
    return kern_->leiste();
}

DJPlayerListe* DJPlayerAnsicht::liste(int seite) const {
    return kern_->liste(seite);
}

void DJPlayerAnsicht::setzeSuche(int seite, const QString& text) {
    // As in liste(), any side other than 1 means the first. Unchanged text returns early, and only
    // the list concerned is refreshed, not the whole window.
    QString& suche = suche_[std::size_t(seite == 1)];
    if (suche == text) return;
    suche = text;
    liste(seite)->auffrischen();
}

// There is one marker for both lists, so the widgets of both are repainted: the old place may be
// in one list and the new one in the other. An unchanged marker returns early, which keeps a drag
// that stays in one place cheap.
void DJPlayerAnsicht::setzeEinfuegeMarke(std::optional<QString> marke) {
    if (marke == einfuegeMarke_) return;
    einfuegeMarke_ = std::move(marke);
    for (int s = 0; s < 2; ++s)
        for (auto* z : liste(s)->findChildren<QWidget*>())
            z->update();
}

bool DJPlayerAnsicht::suchtFokus() const {
    if (kern_->suchtFokus()) return true;
    // Any field that takes text keeps the keys: the DJ name in the header,
    // the show popover's name field, the search fields.
    QWidget* f = QApplication::focusWidget();
    if (!f) return false;
    // Only an editable combo box takes text; with a plain one in focus the single keys keep
    // working.
    if (auto* k = qobject_cast<QComboBox*>(f)) return k->isEditable();
    return qobject_cast<QLineEdit*>(f) || qobject_cast<QTextEdit*>(f) || qobject_cast<QPlainTextEdit*>(f) ||
           qobject_cast<QAbstractSpinBox*>(f);
}

// Returns true if the key was used, so the caller can pass on the others. Nothing happens while a
// text field has the focus; otherwise typing an "a" in a search would start deck A.
bool DJPlayerAnsicht::taste(int key) {
    if (suchtFokus()) return false;
    const int fuehrend = m_.mischer().fuehrend();
    switch (key) {
    case Qt::Key_Space:
        m_.abspielen(fuehrend);
        return true;
    case Qt::Key_A:
        m_.abspielen(0);
        return true;
    case Qt::Key_B:
        m_.abspielen(1);
        return true;
    case Qt::Key_U:
        m_.uebergangJetzt();
        return true;
    case Qt::Key_K:
        m_.kiDJ = !m_.kiDJ();
        return true;
    case Qt::Key_S:
        // Synchronises the deck that is not leading, so the leading one keeps its tempo: with deck
        // 0 leading, deck 1 is adjusted.
        m_.synchronisieren(1 - fuehrend);
        return true;
    default:
        return false;
    }
}

void DJPlayerAnsicht::keyPressEvent(QKeyEvent* e) {
    // Key repeat is left out because most of these keys switch something: holding the space bar
    // would start and stop the deck over and over. With a modifier held, the single keys do
    // nothing.
    if (e->modifiers() == Qt::NoModifier && !e->isAutoRepeat() && taste(e->key())) return;
    // Tab itself steps the marked spots; with Ctrl it moves the focus from
    // control to control.
    const auto mod = e->modifiers() & ~Qt::KeypadModifier;
    // Going back can arrive as Backtab or as Tab with Shift, and both forms are accepted. The
    // keypad bit was removed above so that it does not spoil the comparison.
    if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) &&
        (mod == Qt::ControlModifier || mod == (Qt::ControlModifier | Qt::ShiftModifier))) {
        focusNextPrevChild(e->key() == Qt::Key_Tab && !(mod & Qt::ShiftModifier));
        return;
    }
    QWidget::keyPressEvent(e);
}

bool DJPlayerAnsicht::focusNextPrevChild(bool weiter) {
    // The fader banks build their faders anew when the stems are ready or
    // the width changes; Qt chains such late controls at the window's end.
    sTabReihenfolge(this);
    if (!QWidget::focusNextPrevChild(weiter)) return false;
    // The content itself, which holds the focus while no control does, is
    // no control to stop at.
    if (QApplication::focusWidget() == kern_ && !QWidget::focusNextPrevChild(weiter)) return false;
    kern_->zeige(QApplication::focusWidget());
    return true;
}

void DJPlayerAnsicht::auffrischen() {
    // Cleared before the work starts, so a change reported during the refresh queues another one
    // instead of being lost.
    auffrischenGeplant_ = false;
    kern_->auffrischen();
}

// Refreshes only when the scale step changes or the height has moved more than 8 px from the last
// height taken over. The stored height stays put until then, so small moves add up: from 900 px,
// 908 does nothing and 909 refreshes. The first show forces it, whatever the size.
void DJPlayerAnsicht::massFolgen(double breite, double hoehe, bool erstesMal) {
    const double neu = SDJMasse::stufe({breite, hoehe});
    bool anders = false;
    if (neu != mass_) {
        mass_ = neu;
        anders = true;
    }
    if (erstesMal || std::abs(hoehe - fensterHoehe_) > 8) {
        fensterHoehe_ = hoehe;
        anders = true;
    }
    if (anders) auffrischen();
}

void DJPlayerAnsicht::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    massFolgen(width(), height(), false);
}

void DJPlayerAnsicht::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The flag is still false at the first show, which forces a refresh with the real window size
    // before the model is started. Starting and key registration happen just once, while the wheel
    // filter is set up at every show because hiding removes it.
    massFolgen(width(), height(), !gezeigt_);
    if (!gezeigt_) {
        gezeigt_ = true;
        m_.starten();
        // Tab, Return and the spot keys act in the window of this name.
        SDJStellenTasten::tastenAnmelden(m_, fensterName);
    }
    radAnmelden();
}

void DJPlayerAnsicht::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    radAbmelden();
}

void DJPlayerAnsicht::radAnmelden() {
    // The flag keeps the filter's installation and removal in pairs, so repeated show or hide
    // events do no harm.
    if (radWaechter_) return;
    qApp->installEventFilter(this);
    radWaechter_ = true;
}

void DJPlayerAnsicht::radAbmelden() {
    if (!radWaechter_) return;
    qApp->removeEventFilter(this);
    radWaechter_ = false;
}

bool DJPlayerAnsicht::eventFilter(QObject* o, QEvent* e) {
    // Sees the events of the whole application, so everything but the wheel is passed on at once,
    // and so is the wheel when the pointer is over neither close-up. radDeck_ is set and cleared
    // by the deck columns.
    if (e->type() != QEvent::Wheel || !radDeck_) return QWidget::eventFilter(o, e);
    // Over a deck's zoomed waveform the wheel only zooms: a wheel that moves
    // in lines makes a step per line, a precise one per 18 points; the rest
    // is kept for the next event, also when the pointer leaves.
    const auto* rad = static_cast<QWheelEvent*>(e);
    // Pixel distances are used when the device supplies them; otherwise one notch of 120 units
    // counts as 18 points. A notch thus makes a step by itself, while pixel moves of 7, 7 and 7
    // add up to 21 and zoom at the third event. One event makes one step at the most, and the sum
    // then starts at 0 again.
    const double dy =
        !rad->pixelDelta().isNull() ? rad->pixelDelta().y() : rad->angleDelta().y() / 120.0 * 18;
    radSumme_ += dy;
    if (std::abs(radSumme_) >= 18) {
        zoomAendern(*radDeck_, radSumme_ > 0 ? 2.0 : 0.5);
        radSumme_ = 0;
    }
    // The event ends here even when no step was made; otherwise the widget under the pointer would
    // handle the same turn of the wheel as well.
    return true;
}
