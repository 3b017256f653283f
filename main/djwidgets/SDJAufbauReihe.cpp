/*
 * Shows one button per entry of SDJAufbauArten and highlights the one that is running. A press
 * goes through SDJBedienung to the model; the row changes its look only when the model reports a
 * change, which leads back to folgen().
 */
#include "main/djwidgets/SDJAufbauReihe.h"

#include "main/djplayer/SoundDJPlayer.h"
#include "main/djpult/SDJAufbauKlang.h"
#include "main/djwidgets/SDJBedienung.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/panel/SPanelTeile.h"

#include <QHBoxLayout>

SDJAufbauReihe::SDJAufbauReihe(SoundDJPlayer& m, double breite, QWidget* eltern)
    : QWidget(eltern), m_(m), breite_(breite) {
    auto* reihe = new QHBoxLayout(this);
    reihe->setContentsMargins(0, 0, 0, 0);
    reihe->setSpacing(8);
    const auto& arten = SDJAufbauArten::allCases();
    // The position in allCases() is also the index into knoepfe_ and the number leuchtet()
    // compares with the model, so all three must keep the same order.
    for (std::size_t i = 0; i < arten.size(); ++i) {
        const SDJAufbauArt art = arten[i];
        auto* k = new SDJKnopf({}, [this, art] { SDJBedienung::aufbau(m_, art); });
        k->setToolTip(tq(std::string(SDJAufbauArten::hilfe(art))));
        knoepfe_[i] = k;
        reihe->addWidget(k);
    }
    connect(&m_, &SoundDJPlayer::geaendert, this, [this](SoundDJPlayer::Feld f) {
        // Only these two fields decide which button is lit, so other model changes are ignored.
        if (f == SoundDJPlayer::Feld::aufbauLaeuft || f == SoundDJPlayer::Feld::aufbauArt) folgen();
    });
    folgen();
}

bool SDJAufbauReihe::leuchtet(int i) const {
    // Both conditions are needed: with aufbauArt at 2, button 2 is lit only while something runs,
    // and goes dark afterwards although the number stays.
    return m_.aufbauLaeuft() && m_.aufbauArt() == i;
}

void SDJAufbauReihe::folgen() {
    const auto& arten = SDJAufbauArten::allCases();
    for (std::size_t i = 0; i < arten.size(); ++i) {
        const bool an = leuchtet(int(i));
        SDJKnopf::Aussehen a;
        // The length is passed along, so the symbol name need not end in a zero.
        a.symbol = QString::fromUtf8(SDJAufbauArten::symbol(arten[i]).data(),
                                     qsizetype(SDJAufbauArten::symbol(arten[i]).size()));
        a.text = tq(std::string(SDJAufbauArten::titel(arten[i])));
        a.textPunkte = 11;
        a.symbolPunkte = 11;
        a.hoehe = 28;
        a.breite = breite_;
        a.marke = an;
        a.fuellung = SDJFarbe::mit(SDJFarbe::lila(), 0.42);
        a.schrift = an ? Qt::black : Qt::white;
        knoepfe_[i]->setze(a);
    }
}
