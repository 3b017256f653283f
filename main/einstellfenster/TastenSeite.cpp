/*
 * Builds the shortcut page once, in its constructor: the card's rows come from the environment's
 * kuerzelZeilen, and a fixed help text follows below the card.
 */
#include "main/einstellfenster/TastenSeite.h"

#include "main/einstellfenster/SEinstellUmgebung.h"

#include <QVBoxLayout>

TastenSeite::TastenSeite(SEinstellUmgebung& u, QWidget* eltern) : SEinstellSeitenAnsicht(u, eltern) {
    auto* karte = new Karte;
    karte->setObjectName(QStringLiteral("kuerzel"));
    // Without kuerzelZeilen the card stays empty, yet the help text still appears.
    if (u.kuerzelZeilen) karte->zeilen(u.kuerzelZeilen(karte));
    spalte()->addWidget(karte);
    spalte()->addWidget(
        sSeitenText(tt("Die Kürzel funktionieren in jedem Programm. Klicke auf ein Feld und drücke "
                       "die Tasten (mit mindestens einer Steuertaste: Strg, Alt, Super, Umschalt). "
                       "Esc bricht ab."),
                    12, QFont::Normal, 0.55, true));
}
