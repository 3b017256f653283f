#include "main/djfenster/DJPlayerKarte.h"

#include "main/djwidgets/DJPlayerKompakt.h"
#include "main/panel/KartenPfeil.h"
#include "main/panel/SAuslagernKnopf.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SGlas.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SPanelUmgebung.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

std::function<void()>& DJPlayerKarte::auslagernHaken() {
    static std::function<void()> haken;
    return haken;
}

DJPlayerKarte::DJPlayerKarte(QWidget* eltern)
    : DJPlayerKarte(Umgebung{SPanelVorgaben::gemeinsam().bindung("playerKarteEingeklappt", false),
                             auslagernHaken(), [] { return new DJPlayerKompakt; }},
                    eltern) {
    connect(&SPanelVorgaben::gemeinsam(), &SPanelVorgaben::geaendert, this, [this](const QString& s) {
        if (s == "playerKarteEingeklappt") aktualisieren();
    });
}

DJPlayerKarte::DJPlayerKarte(Umgebung u, QWidget* eltern) : QWidget(eltern), u_(std::move(u)) {
    auto* glas = new SGlasFlaeche(SGlas{}, this);
    auto* aussen = new QVBoxLayout(this);
    aussen->setContentsMargins(0, 0, 0, 0);
    aussen->addWidget(glas);
    stapel_ = new QVBoxLayout(glas);
    stapel_->setContentsMargins(14, 14, 14, 14);
    stapel_->setSpacing(10);

    auto* kopf = new QHBoxLayout;
    kopf->setSpacing(10);
    SBindung<bool> zu = u_.zu;
    zu.schreiben = [this, schreiben = u_.zu.schreiben](const bool& wert) {
        if (schreiben) schreiben(wert);
        aktualisieren();
    };
    kopf->addWidget(new KartenPfeil(zu));
    auto* titel = new QVBoxLayout;
    titel->setSpacing(1);
    auto* t = new SText(tq("DJ-Mischpult"), 15, QFont::Black);
    t->setzeVerlauf(&SFarbe::marke());
    titel->addWidget(t);
    titel->addWidget(new SText(tq("Zwei Plattenteller, Playlisten, KI-DJ"), 10, QFont::DemiBold,
                               QColor::fromRgbF(1, 1, 1, 0.5f)));
    kopf->addLayout(titel);
    kopf->addStretch(1);
    if (u_.auslagern) {
        auslagernKnopf_ = new SAuslagernKnopf(u_.auslagern);
        kopf->addWidget(auslagernKnopf_);
    }
    stapel_->addLayout(kopf);
    aktualisieren();
}

void DJPlayerKarte::aktualisieren() {
    const bool offen = !u_.zu();
    // A collapsed card holds no player view at all.
    if (offen && !inhalt_ && u_.inhalt) {
        inhalt_ = u_.inhalt();
        stapel_->addWidget(inhalt_);
    } else if (!offen && inhalt_) {
        stapel_->removeWidget(inhalt_);
        delete inhalt_;
        inhalt_ = nullptr;
    }
}
