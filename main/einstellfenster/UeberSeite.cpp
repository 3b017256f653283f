/*
 * Fills the page once, in its constructor, from top to bottom. Nothing here refreshes it
 * afterwards, so version and build show what the environment held at that moment.
 */
#include "main/einstellfenster/UeberSeite.h"

#include "main/einstellfenster/SEinstellUmgebung.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SPanelTeile.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

std::string UeberSeite::versionsZeile(const std::optional<std::string>& version,
                                      const std::optional<std::string>& bau) {
    // Each part falls back on its own: version 2.3 without a build gives "Version 2.3 (1)".
    return "Version " + version.value_or("1.0") + " (" + bau.value_or("1") + ")";
}

UeberSeite::UeberSeite(SEinstellUmgebung& u, QWidget* eltern) : SEinstellSeitenAnsicht(u, eltern) {
    auto* karte = new Karte;
    auto* reihe = new QWidget;
    auto* r = new QHBoxLayout(reihe);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(16);
    auto* bild = new QLabel;
    bild->setPixmap(QApplication::windowIcon().pixmap(96, 96));
    bild->setFixedSize(96, 96);
    // QIcon may return a smaller pixmap than asked for, since it does not scale up; this stretches
    // it to fill the 96 by 96 label.
    bild->setScaledContents(true);
    r->addWidget(bild, 0, Qt::AlignVCenter);
    auto* texte = new QVBoxLayout;
    texte->setSpacing(4);
    auto* name = new SText(QStringLiteral("Kalvero"), 26, QFont::Black);
    name->setzeVerlauf(&SFarbe::marke());
    texte->addWidget(name);
    auto* version = sSeitenText(qt(versionsZeile(u.version, u.bau)), 12, QFont::Normal, 0.6);
    version->setObjectName(QStringLiteral("version"));
    texte->addWidget(version);
    texte->addWidget(
        sSeitenText(tt("Lautstärke, Klang und Ausgabegerät für jedes Programm einzeln – ohne Treiber."), 12,
                    QFont::Normal, 0.75, true));
    // The stretch factor 1 gives the text column the width left beside the fixed-size icon.
    r->addLayout(texte, 1);
    karte->dazu(reihe);
    spalte()->addWidget(karte);

    spalte()->addWidget(
        sSeitenText(tt("Kalvero nutzt PipeWire, das Tonsystem deines Linux-Desktops. Dein Ton bleibt "
                       "auf diesem Rechner und wird nirgends gespeichert oder gesendet."),
                    12, QFont::Normal, 0.55, true));
    // The updater card is added only if the environment can make one.
    if (u.updateKarte) spalte()->addWidget(u.updateKarte(this));
}
