#pragma once

#include "main/klang/SAUVerwaltung.h"

#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QIcon;
class QWidget;
class SoundOptionen;
class SPanelVorgaben;
class VozurOrude;
struct SEffektEinstellung;

// What the panel's views work with: the controller, the options, the view
// state, and the parts of other subsystems that live above the panel (the
// sound stage, the DJ and pad cards, the card-detaching wrapper, the windows
// of the shell and the visualiser). Those arrive as hooks that the shell fills
// at start-up; a hook left empty leaves its item out. Main thread.
struct SPanelUmgebung {
    VozurOrude* regie = nullptr;
    SoundOptionen* optionen = nullptr;
    SPanelVorgaben* vorgaben = nullptr;
    // The program's launch switches.
    QStringList argumente;

    // The program menu of the header, and the permission banner's button.
    std::function<void()> einstellungen, eigenesFenster, handbuch, ueber, neustarten, beenden,
        freigabeOeffnen;

    // Sections built by other subsystems. Without a stage the panel shows its
    // own list of programs in that place.
    using Bau = std::function<QWidget*(QWidget* eltern)>;
    Bau buehne, djPlayer, djPult, pads, eingabe;
    // The header's version label and tip button (web services).
    Bau version, kaffee;
    // Wraps a detachable card ("player", "pult", "pads", "klang"); without it
    // the card is shown as it is.
    std::function<QWidget*(const QString& karte, QWidget* inhalt, QWidget* eltern)> huelle;
    // Moves a detachable card into its own window (true) or back (false).
    std::function<void(const QString& karte, bool hinaus)> auslagern;
    // Switches the DJ console on ("--dj").
    std::function<void(bool)> pultSchalten;

    // The visualiser: its live picture for the card's preview (without it the
    // card shows the output spectrum as bars), the window toggle and the
    // image import.
    std::function<QWidget*(const QString& stil, const QString& farbe, const QString& reaktion,
                           QWidget* eltern)>
        klangBild;
    std::function<void()> klangBildUmschalten, bilderHinzufuegen;

    // Installed effect plug-ins, and their editor windows.
    std::function<std::vector<SAUModul>()> katalog;
    std::function<void(const std::string& programm, const SEffektEinstellung& fx)> auZeigen;
    std::function<void(const SUUID& eintrag)> auSchliessen;
    // Whether the plug-in with this identifier is installed; without the
    // hook every one counts as installed.
    std::function<bool(const std::string& kennung)> auVorhanden;
    // A program's icon by id; a null icon when it has none.
    std::function<QIcon(const std::string& programm)> programmSymbol;

    // The environment the shell set up for the program's panels.
    static SPanelUmgebung& gemeinsam();
};
