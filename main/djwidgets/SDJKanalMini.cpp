/*
 * Lays out the lamp, letter, level bar and slider of one deck and refreshes them from the model.
 * Playing state and level flow one way, from the model through folgen to the lamp and the bar. The
 * volume flows both ways: the slider reads and writes kanalLaut through its binding, and a change
 * from elsewhere comes back as a signal that repaints it.
 */
#include "main/djwidgets/SDJKanalMini.h"

#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJPegelBalken.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchieber.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A 10 pt dot with a glow of 5 pt around it while lit.
class Lampe : public QWidget {
public:
    // The lamp keeps a reference to the owner's flag, not a copy. The flag must outlive the lamp's
    // painting, and changing it repaints nothing, so whoever changes it calls update() as well.
    Lampe(QColor farbe, const bool& an, QWidget* eltern) : QWidget(eltern), farbe_(farbe), an_(an) {
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF mitte(width() / 2.0, height() / 2.0);
        if (an_) {
            QRadialGradient schein(mitte, 10);
            // The glow has a radius of 10, so 0.45 lies at 4.5, just under the edge of the dot of
            // radius 5 painted over it. No gap shows between the two.
            schein.setColorAt(0.45, SDJFarbe::mit(farbe_, 0.9));
            schein.setColorAt(1, SDJFarbe::mit(farbe_, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(schein);
            p.drawEllipse(mitte, 10, 10);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(an_ ? farbe_ : SDJFarbe::weiss(0.18));
        p.drawEllipse(mitte, 5, 5);
    }

private:
    QColor farbe_;
    const bool& an_;
};

} // namespace

// Any deck number other than 1 becomes 0, so d_ is a valid index into the model's arrays for both
// decks.
SDJKanalMini::SDJKanalMini(SoundDJPlayer& m, int deck, QWidget* eltern)
    : QWidget(eltern), m_(m), d_(deck == 1 ? 1 : 0) {
    const QColor farbe = SDJFarbe::deck(d_);
    auto* reihe = new QHBoxLayout(this);
    reihe->setContentsMargins(0, 0, 0, 0);
    reihe->setSpacing(6);
    reihe->setAlignment(Qt::AlignVCenter);
    lampe_ = new Lampe(farbe, an_, this);
    reihe->addWidget(lampe_, 0, Qt::AlignVCenter);
    reihe->addWidget(new SText(d_ == 0 ? QStringLiteral("A") : QStringLiteral("B"), 13, QFont::Black, farbe),
                     0, Qt::AlignVCenter);

    auto* spalte = new QVBoxLayout;
    spalte->setSpacing(2);
    spalte->setAlignment(Qt::AlignHCenter);
    pegel_ = new SDJPegelBalken(0, this);
    pegel_->setFixedSize(90, 5);
    spalte->addWidget(pegel_, 0, Qt::AlignHCenter);
    const auto i = std::size_t(d_);
    // The getter asks the model each time, so the row holds no volume of its own that could drift
    // from it.
    schieber_ = new SSchieber(SBindung<double>{[this, i] { return m_.kanalLaut()[i]; },
                                               [this, i](const double& v) {
                                                   // Changes only this deck's entry and leaves the
                                                   // other as it is; the value is held to 0 to 1 before
                                                   // it is stored.
                                                   m_.kanalLaut.aendere(
                                                       [&](auto& k) { k[i] = std::clamp(v, 0.0, 1.0); });
                                               }},
                              SBereich{0, 1}, std::nullopt, SFarbe::Verlauf{{farbe, farbe}}, 4, this);
    schieber_->setFixedWidth(90);
    spalte->addWidget(schieber_, 0, Qt::AlignHCenter);
    reihe->addLayout(spalte);

    setToolTip(tq("Lautstärke dieses Plattentellers. Der Punkt leuchtet, wenn er läuft."));

    connect(&m_, &SoundDJPlayer::geaendert, this, [this](SoundDJPlayer::Feld f) {
        using F = SoundDJPlayer::Feld;
        if (f == F::decks || f == F::pegel || f == F::kanalLaut) folgen();
    });
    folgen();
}

void SDJKanalMini::folgen() {
    const auto i = std::size_t(d_);
    const bool an = m_.decks()[i].spielt;
    // Level changes come through here too, so the lamp repaints only when the deck has started or
    // stopped.
    if (an != an_) {
        an_ = an;
        lampe_->update();
    }
    pegel_->setzeWert(m_.pegel()[i]);
    // The slider is given no value here: a repaint is enough, as it takes the volume through its
    // binding.
    schieber_->update();
}
