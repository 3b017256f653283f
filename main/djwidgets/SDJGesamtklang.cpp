/*
 * Shows and changes the bass, treble and equalizer state stored for the DJ mixer. The sliders'
 * bindings and the reset button write through regie_.aendere under the key mixer. folgen, called
 * on speicherGeaendert, reads the setting again and refreshes texts, visibility and sliders, so a
 * change made elsewhere to the same entry shows here by the same path.
 */
#include "main/djwidgets/SDJGesamtklang.h"

#include "main/djwidgets/SDJFarbe.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchieber.h"
#include "main/steuerung/VozurOrude.h"

#include <QHBoxLayout>
#include <cmath>

namespace {
const std::string mixer(VozurOrude::djMixerID);
// Shows whole numbers with a sign, so a stored half is not visible as such: 3.5 reads +4 and 0
// reads +0.
QString signiert(float v) {
    return QString::asprintf("%+.0f", double(v));
}
} // namespace

SDJGesamtklang::SDJGesamtklang(bool klein, QWidget* eltern)
    : SDJGesamtklang(VozurOrude::gemeinsam(), klein, eltern) {}

// regie is kept by reference and must outlive the widget. folgen runs last because it needs the
// labels, sliders and capsules made before it.
SDJGesamtklang::SDJGesamtklang(VozurOrude& regie, bool klein, QWidget* eltern)
    : QWidget(eltern), regie_(regie), klein_(klein) {
    setToolTip(
        tq("Gilt für den ganzen DJ-Player – dieselben Werte wie bei „DJ-Player“ in der Klangbühne."));
    auto* reihe = new QHBoxLayout(this);
    reihe->setContentsMargins(0, 0, 0, 0);
    reihe->setSpacing(6);
    reihe->addWidget(new SText(tq("Gesamtklang"), 10, QFont::Black, SDJFarbe::weiss(0.55)));
    bass_ = regler(reihe, "Bass", false, bassWert_);
    hoehen_ = regler(reihe, "Höhen", true, hoehenWert_);

    SKapsel::Stil marke;
    marke.punkte = 9.5;
    marke.gewicht = QFont::Bold;
    marke.innenH = 6;
    marke.innenV = 2;
    marke.fuellung = SDJFarbe::mit(SDJFarbe::orange(), 0.35);
    eqMarke_ = new SKapsel({}, {}, marke);
    reihe->addWidget(eqMarke_);

    SKapsel::Stil knopf;
    knopf.kapsel = false;
    knopf.punkte = 10;
    knopf.gewicht = QFont::Bold;
    knopf.innenH = 2;
    knopf.innenV = 2;
    zurueck_ = new SKapsel({}, QStringLiteral("arrow.counterclockwise"), knopf, [this] {
        // The equalizer's bands and preset name stay, so switching it on
        // again elsewhere brings the same curve back.
        regie_.aendere(mixer, [](SEinstellung& e) {
            e.bass = 0;
            e.hoehen = 0;
            e.eqAn = false;
        });
    });
    zurueck_->setToolTip(tq("Gesamtklang auf neutral"));
    reihe->addWidget(zurueck_);
    reihe->addStretch(0);

    connect(&regie_, &VozurOrude::speicherGeaendert, this, [this] { folgen(); });
    folgen();
}

// Rounds to half steps: 3.3 becomes round(6.6) / 2 = 3.5, and 3.2 becomes 3.
float SDJGesamtklang::gerundet(double db) {
    // Adding zero turns a negative zero positive, so −0.24 reads "+0".
    return float(std::round(db * 2) / 2 + 0.0);
}

// Makes one slider with caption and number and hands the number's label back through wert. The
// binding reads the setting on each call and writes the rounded value, so the stored value moves
// in steps of a half.
SSchieber* SDJGesamtklang::regler(QHBoxLayout* reihe, const char* titel, bool hoehen, SText*& wert) {
    auto* teil = new QHBoxLayout;
    teil->setSpacing(3);
    teil->addWidget(new SText(tq(titel), 9.5, QFont::DemiBold, SDJFarbe::weiss(0.7)));
    SBindung<double> bindung{
        [this, hoehen] {
            const SEinstellung e = regie_.einstellung(mixer);
            return double(hoehen ? e.hoehen : e.bass);
        },
        [this, hoehen](const double& v) {
            const float neu = gerundet(v);
            regie_.aendere(mixer, [hoehen, neu](SEinstellung& e) { (hoehen ? e.hoehen : e.bass) = neu; });
        }};
    auto* schieber = new SSchieber(bindung, SBereich{-12, 12}, std::nullopt, SFarbe::markeKurz(), 4);
    schieber->setFixedWidth(klein_ ? 60 : 80);
    teil->addWidget(schieber);
    wert = new SText({}, 9.5, QFont::Normal, Qt::white);
    // A fixed width keeps the row from shifting as the number changes.
    wert->setFixedWidth(24);
    wert->setzeAusrichtung(Qt::AlignRight | Qt::AlignVCenter);
    teil->addWidget(wert);
    reihe->addLayout(teil);
    return schieber;
}

void SDJGesamtklang::folgen() {
    const SEinstellung e = regie_.einstellung(mixer);
    bassWert_->setzeText(signiert(e.bass));
    hoehenWert_->setzeText(signiert(e.hoehen));
    eqMarke_->setzeText(QStringLiteral("EQ: ") + QString::fromStdString(e.eqName));
    eqMarke_->setVisible(e.eqAn);
    // The reset shows only while it has something to undo.
    zurueck_->setVisible(e.eqAn || e.bass != 0 || e.hoehen != 0);
    // The sliders were given a binding, not a value, so they are repainted here to show a change
    // made elsewhere.
    bass_->update();
    hoehen_->update();
}
