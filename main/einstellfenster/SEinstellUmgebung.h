#pragma once

#include "main/panel/SoundProgrammListe.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;
class SoundOptionen;
class VozurOrude;

// What the settings window works with: the controller (with its device
// list), the app options, and the parts of the shell and of other subsystems
// that live above it, as hooks the shell fills at start-up. A page whose hook
// is empty is left out (the AI page) or shows without that element (the
// update card, the key rows). Main thread.
struct SEinstellUmgebung {
    VozurOrude* regie = nullptr;
    SoundOptionen* optionen = nullptr;
    // The process's arguments, the program path included ("--seite").
    QStringList argumente;

    // Launch at login (the shell's desktop autostart entry), and whether it
    // can be switched on at all: only an installed program registers; the
    // page says so beside the switch (default: it can).
    std::function<bool()> beiAnmeldung;
    std::function<void(bool)> setzeBeiAnmeldung;
    std::function<bool()> anmeldungMoeglich;

    // The key page's recording rows, one per global-key action in order.
    std::function<std::vector<QWidget*>(QWidget* eltern)> kuerzelZeilen;

    // The AI page, and whether the AI features are offered at all; without
    // the page the sidebar does not list it.
    std::function<QWidget*(QWidget* eltern)> kiSeite;
    std::function<bool()> kiOeffentlich;
    // The updater's card at the end of the about page.
    std::function<QWidget*(QWidget* eltern)> updateKarte;

    // Installed programs for the rules page's suggestions (default: the
    // desktop entries).
    std::function<std::vector<SInstalliertesProgramm>()> installiert;
    // The file picker for exceptions: chosen desktop entries, empty when
    // cancelled (default: a file dialog).
    std::function<std::vector<std::string>(QWidget* eltern)> programmeWaehlen;
    // The loudness warning: true when the user confirms (default: a modal
    // message box with "Abbrechen" as the default button).
    std::function<bool(QWidget* eltern, const QString& nachricht, const QString& info,
                       const QString& abbrechen, const QString& weiter)>
        bestaetigen;

    // Folder of the manual documents "Handbuch.html" and "Handbuch-en.html"
    // (a resource path such as ":/handbuch" or a directory).
    QString handbuchOrdner = QStringLiteral(":/handbuch");
    // The about page's version line; none gives "1.0" and "1".
    std::optional<std::string> version, bau;

    // The environment the shell set up for the program's settings window.
    static SEinstellUmgebung& gemeinsam();
};
