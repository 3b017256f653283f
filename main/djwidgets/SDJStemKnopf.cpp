/*
 * Runs one stem-effect toggle: a click hands the effect to SDJBedienung, while the lit look is
 * read back from the model's stemEffekt state whenever geaendert reports that field.
 */
#include "main/djwidgets/SDJStemKnopf.h"

#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJBedienung.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/panel/SPanelTeile.h"

#include <string>

// The click handler reads m_ and art_ only when it runs, so it can go to the base before those
// members are set.
SDJStemKnopf::SDJStemKnopf(SoundDJPlayer& m, SDJStemEffekt art, double breite, QWidget* eltern)
    : SDJKnopf(
          {}, [this] { SDJBedienung::stemEffekt(m_, art_, std::nullopt); }, eltern),
      m_(m), art_(art), breite_(breite) {
    setToolTip(tq(std::string(SDJStemEffektText::hilfe(art_))));
    connect(&m_, &SoundDJPlayer::geaendert, this, [this](SoundDJPlayer::Feld f) {
        if (f == SoundDJPlayer::Feld::stemEffekt) folgen();
    });
    // The signal tells only of later changes; the state at construction has to be fetched here.
    folgen();
}

bool SDJStemKnopf::an() const {
    const auto& laufend = m_.stemEffekt();
    return laufend && laufend->art == art_;
}

void SDJStemKnopf::folgen() {
    const bool ein = an();
    Aussehen a;
    const auto symbol = SDJStemEffektText::symbol(art_);
    a.symbol = QString::fromUtf8(symbol.data(), qsizetype(symbol.size()));
    a.text = tq(std::string(SDJStemEffektText::titel(art_)));
    a.symbolPunkte = 11;
    a.textPunkte = 11;
    a.breite = breite_;
    // A longer word ("Ohne Gesang") is set a little smaller, not cut.
    a.schrumpfen = 0.85;
    a.hoehe = 28;
    a.marke = ein;
    a.fuellung = SDJFarbe::weiss(0.1);
    a.schrift = ein ? Qt::black : Qt::white;
    setze(a);
}
