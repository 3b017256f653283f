/*
 * Shows the input devices as a row of tiles in a collapsible card, with a volume knob beside them
 * and the automatic switch in the header. Device and default changes both go to baueKacheln(),
 * which either moves the highlight or rebuilds the row. A tap only asks the device list for a new
 * default; the highlight follows when its signal comes back.
 */
#include "main/buehne/EingabeLeiste.h"

#include "main/panel/GeraeteKnopf.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SGeraeteKachel.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SPanelUmgebung.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/VozurOrude.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QString schluessel = QStringLiteral("eingabeEingeklappt");
}

EingabeLeiste::EingabeLeiste(const SPanelUmgebung& u, QWidget* eltern) : QWidget(eltern), u_(u) {
    auto* aussen = new QVBoxLayout(this);
    aussen->setContentsMargins(0, 0, 0, 0);
    SBindung<bool> zu = u_.vorgaben->bindung(schluessel, false);
    karte_ = new SPanelKarte(zu, this);
    aussen->addWidget(karte_);
    auto* titel = new SText(tq("Eingabe"), 15, QFont::Black);
    titel->setzeVerlauf(&SFarbe::marke());
    karte_->kopf()->addWidget(titel);
    karte_->kopf()->addStretch(1);
    automatik_ = new AutomatikZeile(*u_.regie, this);
    automatik_->setFixedWidth(330);
    karte_->kopf()->addWidget(automatik_);

    auto* zeile = new QHBoxLayout;
    zeile->setSpacing(12);
    knopf_ = new GeraeteKnopf(u_.regie->geraete(), tq("Mikrofon"), false, 62);
    knopf_->setContentsMargins(8, 0, 8, 0);
    zeile->addWidget(knopf_);
    auto* rolle = new QScrollArea(this);
    rolle->setFrameShape(QFrame::NoFrame);
    rolle->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rolle->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rolle->setWidgetResizable(true);
    rolle->setStyleSheet("background: transparent;");
    auto* innen = new QWidget;
    reihe_ = new QHBoxLayout(innen);
    reihe_->setContentsMargins(4, 4, 4, 4);
    reihe_->setSpacing(8);
    rolle->setWidget(innen);
    // Tile height, the tile's own margin above and below, and 8 for the row's 4-point margins.
    // Scroll bars are off, so a smaller height would cut tiles off.
    rolle->setFixedHeight(int(SGeraeteKachel::hoehe) + 2 * SGeraeteKachel::rand + 8);
    zeile->addWidget(rolle, 1);
    karte_->inhalt()->addLayout(zeile);

    connect(&u_.regie->geraete(), &SoundGeraete::geraeteGeaendert, this, [this] { baueKacheln(); });
    connect(&u_.regie->geraete(), &SoundGeraete::standardGeaendert, this, [this] { baueKacheln(); });
    // Reacts to the card's own key only and follows the stored flag, whoever changed it.
    connect(u_.vorgaben, &SPanelVorgaben::geaendert, this, [this](const QString& k) {
        if (k == schluessel) folgen();
    });
    baueKacheln();
    folgen();
}

bool EingabeLeiste::zu() const {
    return u_.vorgaben->wahr(schluessel, false);
}

void EingabeLeiste::folgen() {
    karte_->folgen();
    // The header stays visible while the card is collapsed, so its switch has to be hidden
    // separately.
    automatik_->setVisible(!zu());
}

void EingabeLeiste::baueKacheln() {
    SoundGeraete& g = u_.regie->geraete();
    const auto eingaenge = g.eingaenge();
    std::vector<std::string> neu;
    for (const auto& d : eingaenge)
        neu.push_back(d.uid);
    // Same UIDs in the same order: only the active mark is updated and the tiles survive. Device
    // lists of equal length but different order are rebuilt.
    if (neu == uids_ && kacheln_.size() == neu.size()) {
        for (size_t i = 0; i < kacheln_.size(); ++i)
            kacheln_[i]->setzeAktiv(uids_[i] == g.standardEingang());
        return;
    }
    // A tile's tap can change the default input and so lead back here, hence the deferred
    // deletion.
    for (auto* k : kacheln_) {
        k->hide();
        k->deleteLater();
    }
    kacheln_.clear();
    // takeAt() passes ownership of the layout item, not of the widget, so the item is deleted
    // here. This also clears the trailing stretch of the previous build.
    while (QLayoutItem* t = reihe_->takeAt(0))
        delete t;
    uids_ = neu;
    for (const auto& d : eingaenge) {
        const std::string uid = d.uid;
        SoundGeraete* geraete = &g;
        auto* k = new SGeraeteKachel(d, uid == g.standardEingang(),
                                     [geraete, uid] { geraete->setzeStandardEingang(uid); });
        reihe_->addWidget(k);
        kacheln_.push_back(k);
    }
    // Takes up the spare width so that the tiles stay on the left.
    reihe_->addStretch(1);
}
