/*
 * Turns clicks into pre-listen requests for one deck and takes its lit look from the model's
 * vorhoerDeck alone, so it also goes out when the other deck is chosen elsewhere.
 */
#include "main/djwidgets/SDJVorhoerKnopf.h"

#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJBedienung.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/panel/SPanelTeile.h"

// Any d other than 1 counts as deck 0, so d_ is 0 or 1.
SDJVorhoerKnopf::SDJVorhoerKnopf(SoundDJPlayer& m, int d, QWidget* eltern)
    : SDJKnopf(
          {}, [this] { SDJBedienung::vorhoeren(m_, d_); }, eltern),
      m_(m), d_(d == 1 ? 1 : 0) {
    setToolTip(tq("DJ-Kopfhörer: diesen Plattenteller nur für dich anhören. Taste V."));
    connect(&m_, &SoundDJPlayer::geaendert, this, [this](SoundDJPlayer::Feld f) {
        if (f == SoundDJPlayer::Feld::vorhoerDeck) folgen();
    });
    // Shows the state that was already there before the signal was connected.
    folgen();
}

bool SDJVorhoerKnopf::an() const {
    return m_.vorhoerDeck() == d_;
}

void SDJVorhoerKnopf::folgen() {
    const bool ein = an();
    Aussehen k;
    k.symbol = QStringLiteral("headphones");
    k.symbolPunkte = 11;
    k.breite = 24;
    k.hoehe = 22;
    k.innen = 2;
    k.radius = 5;
    k.marke = ein;
    k.fuellung = SDJFarbe::weiss(0.12);
    k.schrift = ein ? Qt::black : Qt::white;
    setze(k);
}
