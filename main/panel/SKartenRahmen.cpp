/*
 * Assembles the header and column of a card on glass inside a given widget, and returns pointers
 * to the parts the card goes on using.
 */
#include "main/panel/SKartenRahmen.h"

#include "main/panel/KartenPfeil.h"
#include "main/panel/SAuslagernKnopf.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SGlas.h"
#include "main/panel/SPanelTeile.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

SKartenRahmen SKartenRahmen::bauen(QWidget& karte, const QString& titel, const QString& unterzeile,
                                   SBindung<bool> zu, std::function<void()> danach,
                                   std::function<void()> auslagern) {
    SKartenRahmen r;
    auto* glas = new SGlasFlaeche(SGlas{}, &karte);
    auto* aussen = new QVBoxLayout(&karte);
    aussen->setContentsMargins(0, 0, 0, 0);
    aussen->addWidget(glas);
    r.stapel = new QVBoxLayout(glas);
    r.stapel->setContentsMargins(14, 14, 14, 14);
    r.stapel->setSpacing(10);

    auto* kopf = new QHBoxLayout;
    kopf->setSpacing(10);
    // The previous writer is copied into the new one before being replaced. The value is written
    // first, so danach already reads the new state; either function may be empty.
    zu.schreiben = [schreiben = zu.schreiben, danach = std::move(danach)](const bool& wert) {
        if (schreiben) schreiben(wert);
        if (danach) danach();
    };
    kopf->addWidget(new KartenPfeil(std::move(zu)));
    auto* zeilen = new QVBoxLayout;
    zeilen->setSpacing(1);
    auto* t = new SText(titel, 15, QFont::Black);
    t->setzeVerlauf(&SFarbe::marke());
    zeilen->addWidget(t);
    zeilen->addWidget(new SText(unterzeile, 10, QFont::DemiBold, QColor::fromRgbF(1, 1, 1, 0.5f)));
    kopf->addLayout(zeilen);
    kopf->addStretch(1);
    // Without a callback the row gets no button and auslagernKnopf stays null.
    if (auslagern) {
        r.auslagernKnopf = new SAuslagernKnopf(std::move(auslagern));
        kopf->addWidget(r.auslagernKnopf);
    }
    // Joining the column makes glas the parent of the row's widgets, which were created without
    // one.
    r.stapel->addLayout(kopf);
    return r;
}
