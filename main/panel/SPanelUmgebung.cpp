/*
 * Builds one shared environment on the first call and returns the same modifiable object from then
 * on, so hooks added through the returned reference are seen by every later caller. Only the
 * controller, options, view state, launch arguments and plug-in hooks are set here; the rest stay
 * empty until someone fills them.
 */
#include "main/panel/SPanelUmgebung.h"

#include "main/einstellungen/SoundOptionen.h"
#include "main/klangfenster/SAUFenster.h"
#include "main/panel/SPanelTeile.h"
#include "main/steuerung/VozurOrude.h"

#include <QApplication>

SPanelUmgebung& SPanelUmgebung::gemeinsam() {
    // What lies below the panel is filled in here; the shell adds its windows,
    // menus and the sections of the subsystems above.
    static SPanelUmgebung u = [] {
        SPanelUmgebung s;
        s.regie = &VozurOrude::gemeinsam();
        s.optionen = &SoundOptionen::gemeinsam();
        s.vorgaben = &SPanelVorgaben::gemeinsam();
        // The arguments are read once, so the first call has to come after the application object
        // exists.
        s.argumente = QCoreApplication::arguments();
        s.katalog = [] {
            SAUVerwaltung* v = SAUVerwaltung::gemeinsam();
            return v ? v->katalog() : std::vector<SAUModul>{};
        };
        s.auZeigen = [](const std::string& programm, const SEffektEinstellung& fx) {
            SAUFenster::zeigen(programm, fx);
        };
        s.auSchliessen = [](const SUUID& eintrag) { SAUFenster::schliessen(eintrag); };
        s.auVorhanden = [](const std::string& kennung) {
            SAUVerwaltung* v = SAUVerwaltung::gemeinsam();
            // Without a manager the plug-in counts as installed, although the catalogue above is
            // then empty.
            return !v || v->modul(kennung).has_value();
        };
        s.beenden = [] { QApplication::quit(); };
        return s;
    }();
    return u;
}
