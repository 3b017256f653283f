/*
 * Builds one deck's buttons and vocal level once and afterwards just refreshes them from the
 * model. A click or slider move calls an operation in SDJBedienung; the buttons do not light
 * themselves but wait for the model's geaendert signal, on which folgen reads the whole state
 * again. A resize decides whether the stem effects share the first row or get a second one. The
 * row keeps a reference to the model, which must outlive it.
 */
#include "main/djwidgets/SDJDeckReihe.h"

#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJBedienung.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchieber.h"
#include "main/player/SPlayerMischer.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

namespace {
const char* const buchstabe[2] = {"A", "B"};

// The face of a button in either state: switched on, the full tone under black text; switched off,
// the tone at 0.2 under white text. The height is set here too, so a change of knapp reaches the
// buttons through folgen.
SDJKnopf::Aussehen gesicht(const QString& symbol, const QString& text, bool an, const QColor& ton,
                           bool knapp) {
    SDJKnopf::Aussehen a;
    a.symbol = symbol;
    a.text = text;
    a.symbolPunkte = 11;
    a.textPunkte = 11;
    a.hoehe = knapp ? 26 : 30;
    a.innen = 4;
    a.radius = 8;
    a.fuellung = an ? ton : SDJFarbe::mit(ton, 0.2);
    a.rand = SDJFarbe::mit(ton, 0.65);
    a.schrift = an ? Qt::black : Qt::white;
    a.schrumpfen = 0.75;
    return a;
}
} // namespace

SDJDeckReihe::SDJDeckReihe(SoundDJPlayer& m, int d, QWidget* eltern) : QWidget(eltern), m_(m), d_(d) {
    auto* aussen = new QHBoxLayout(this);
    aussen->setContentsMargins(0, 0, 0, 0);
    // The content sits in a widget of its own, so that dimming and disabling act on it and not on
    // the row itself.
    inhalt_ = new QWidget;
    aussen->addWidget(inhalt_);
    auto* zeilen = new QVBoxLayout(inhalt_);
    zeilen_ = zeilen;
    zeilen->setContentsMargins(0, 0, 0, 0);
    zeilen->setSpacing(6);
    oben_ = new QHBoxLayout;
    oben_->setSpacing(6);
    unten_ = new QHBoxLayout;
    unten_->setSpacing(6);
    zeilen->addLayout(oben_);
    zeilen->addLayout(unten_);
    auto* reihe = oben_;
    // d_ must be 0 or 1: this gives the other deck, and both numbers index the letters A and B.
    const int anderes = 1 - d_;

    // The buttons start with an empty face; the call of folgen at the end of the constructor gives
    // them their first one.
    kopfhoerer_ = new SDJKnopf({}, [this] { SDJBedienung::vorhoeren(m_, d_); });
    kopfhoerer_->setToolTip(tq("Diesen Plattenteller in deinen Kopfhörer legen. Hört ihn das Publikum nicht, "
                               "hörst nur du ihn. Immer nur ein Teller. Taste V."));
    reihe->addWidget(kopfhoerer_);

    gesang_ = new SDJKnopf({}, [this, anderes] { SDJBedienung::gesang(m_, anderes); });
    // The inner call puts in the other deck's letter, the outer one this deck's: for deck 0 first
    // B, then A.
    gesang_->setToolTip(QString::fromStdString(mitWert(
        mitWert(T("Der Gesang von %@ singt hier über der Musik von %@. Nochmal drücken: alles wie vorher."),
                buchstabe[anderes]),
        buchstabe[d_])));
    reihe->addWidget(gesang_);

    const auto& knoepfe = SDJStemEffektText::knoepfe();
    // The position in knoepfe() is also the position in effekte_, here and in folgen. The array
    // has three places, so the list must not be longer.
    for (std::size_t i = 0; i < knoepfe.size(); ++i) {
        const SDJStemEffekt e = knoepfe[i];
        // The effect is captured by value, so each button keeps its own after the loop has moved
        // on.
        effekte_[i] = new SDJKnopf({}, [this, e] { SDJBedienung::stemEffekt(m_, e, d_); });
        effekte_[i]->setToolTip(tq(std::string(SDJStemEffektText::hilfe(e))));
        reihe->addWidget(effekte_[i]);
    }

    auto* spalte = new QVBoxLayout;
    spalte->setSpacing(0);
    lautText_ = new SText({}, 9.5, QFont::Black, SDJFarbe::spur(3));
    lautText_->setzeAusrichtung(Qt::AlignHCenter | Qt::AlignVCenter);
    spalte->addWidget(lautText_, 0, Qt::AlignHCenter);
    const QColor stimme = SDJFarbe::spur(3);
    // The slider holds a binding to the model: it reads the level there and writes it through
    // SDJBedienung. The range ends at 1.5, which the label shows as 150 %.
    laut_ = new SSchieber(SBindung<double>{[this] { return m_.gesangLaut(); },
                                           [this](const double& v) { SDJBedienung::gesangLaut(m_, v); }},
                          SBereich{0, 1.5}, std::nullopt, SFarbe::Verlauf{{stimme, stimme}}, 4);
    laut_->setMinimumWidth(60);
    laut_->setMaximumWidth(160);
    spalte->addWidget(laut_);
    // Label and slider share a holder, so one tooltip covers both and zeilenWaehlen can measure
    // them as one item.
    auto* spaltenTeil = new QWidget;
    spaltenTeil->setLayout(spalte);
    spaltenTeil->setToolTip(
        tq("Wie laut der übergelegte Gesang ist. 100 % = so laut wie der Sänger im anderen Lied."));
    reihe->addWidget(spaltenTeil);
    spaltenTeil_ = spaltenTeil;

    dimmer_ = new QGraphicsOpacityEffect(inhalt_);
    // The content widget takes ownership of the effect. A new effect is enabled, and the first
    // folgen switches it off if the deck is loaded.
    inhalt_->setGraphicsEffect(dimmer_);
    // The vocal overlay and the mixer's silent cue have no field of their
    // own: every publication of the model is a reason to look again.
    connect(&m_, &SoundDJPlayer::geaendert, this, [this] { folgen(); });
    folgen();
}

void SDJDeckReihe::setzeKnapp(bool knapp) {
    if (knapp == knapp_) return;
    knapp_ = knapp;
    if (knapp)
        spaltenTeil_->layout()->setContentsMargins(0, 0, 0, 0);
    else
        spaltenTeil_->layout()->unsetContentsMargins();
    // The margins and this spacing change before folgen sets the new button heights; the layouts
    // are activated last, when all the new sizes are known.
    zeilen_->setSpacing(knapp ? 4 : 6);
    folgen();
    // The owner's layout sees the new height at once, not a turn of the
    // event loop later: each level passes its change up by one.
    spaltenTeil_->updateGeometry();
    inhalt_->layout()->activate();
    layout()->activate();
}

void SDJDeckReihe::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    zeilenWaehlen();
}

// The needed width is that of a single row, whichever arrangement is in use, so the choice does
// not depend on the present one. Two buttons, three effects and the level make six items with five
// gaps.
void SDJDeckReihe::zeilenWaehlen() {
    // One row while every button keeps its words beside the level; a
    // narrower deck (a 1280 px screen) puts the stem effects on a row of their own.
    int breite = 5 * oben_->spacing() + spaltenTeil_->minimumSizeHint().width();
    for (QWidget* w : {static_cast<QWidget*>(kopfhoerer_), static_cast<QWidget*>(gesang_)})
        breite += w->sizeHint().width();
    for (SDJKnopf* k : effekte_)
        breite += k->sizeHint().width();
    const bool zwei = breite > width();
    // Without a change the layouts stay untouched, so most resizes cost no more than the
    // measuring.
    if (zwei == zweiZeilen_) return;
    zweiZeilen_ = zwei;
    // Each effect is taken out of both rows, as removing a widget from a layout that does not hold
    // it does nothing. The buttons themselves live on.
    for (SDJKnopf* k : effekte_) {
        oben_->removeWidget(k);
        unten_->removeWidget(k);
    }
    for (std::size_t i = 0; i < effekte_.size(); ++i) {
        // On one row the effects go to places 2, 3 and 4, after the headphone and vocal buttons,
        // which pushes the level back to the end. On two rows appending keeps their order.
        if (zwei)
            unten_->addWidget(effekte_[i]);
        else
            oben_->insertWidget(2 + int(i), effekte_[i]);
    }
}

// A level of 0.125 is 12.5 per cent and shows as 13. The text uses printf marks but is filled by
// replacement, so the doubled per cent sign has to be reduced by hand.
QString SDJDeckReihe::lautTitel(double gesangLaut) {
    // Rounded to the nearest whole per cent, halves away from zero.
    return QString::fromStdString(T("Gesang %d %%"))
        .replace(QStringLiteral("%d"), QString::number(std::lround(gesangLaut * 100)))
        .replace(QStringLiteral("%%"), QStringLiteral("%"));
}

// Sets every control from the model and keeps no state between calls, so it can run after any
// change, in any order.
void SDJDeckReihe::folgen() {
    const int anderes = 1 - d_;
    const bool vor = m_.vorhoerDeck() == d_;
    QString text = tq("DJ-Hören");
    // Whether the cue is silent matters just for the deck being pre-listened; otherwise the
    // neutral text stays.
    if (vor) text = m_.mischer().cueStumm() ? tq("DJ: nur du") : tq("DJ hört mit");
    kopfhoerer_->setze(gesicht(QStringLiteral("headphones"), text, vor, SDJFarbe::gruen(), knapp_));

    // The vocal button lights when the overlaid vocals come from the other deck, since they then
    // sound over this one.
    const bool gesangAn = SDJBedienung::quelle(m_) == anderes;
    gesang_->setze(gesicht(QStringLiteral("music.mic"),
                           QString::fromStdString(mitWert(T("Gesang aus %@"), buchstabe[anderes])), gesangAn,
                           SDJFarbe::deck(d_), knapp_));

    const auto& knoepfe = SDJStemEffektText::knoepfe();
    const auto& laufend = m_.stemEffekt();
    for (std::size_t i = 0; i < knoepfe.size(); ++i) {
        // Effect and deck must both match, or an effect running on the other deck would light its
        // button here as well.
        const bool an = laufend && laufend->art == knoepfe[i] && laufend->deck == d_;
        effekte_[i]->setze(gesicht(QString::fromUtf8(SDJStemEffektText::symbol(knoepfe[i]).data()),
                                   tq(std::string(SDJStemEffektText::titel(knoepfe[i]))), an,
                                   SDJFarbe::deck(d_), knapp_));
    }
    lautText_->setzeText(lautTitel(m_.gesangLaut()));
    laut_->folgen();

    const bool geladen = m_.decks()[std::size_t(d_)].geladen;
    inhalt_->setEnabled(geladen);
    // The effect keeps a picture of the row; it works only while dimmed, and
    // is told when the row changed under it. Undimmed the row paints itself.
    dimmer_->setOpacity(0.45);
    // An empty deck enters on each call, which renews the effect's picture. A loaded deck enters
    // just once, to switch off an effect still enabled; after that it is skipped.
    if (!geladen || dimmer_->isEnabled()) {
        dimmer_->setEnabled(!geladen);
        dimmer_->update();
    }
}

bool SDJDeckReihe::gedimmt() const {
    return dimmer_->isEnabled();
}
