#include "main/app/SoundAppDelegate.h"

#include "main/app/SoundSelbsttest.h"

#include <algorithm>

bool SoundAppDelegate::hat(const std::vector<std::string>& argumente, std::string_view schalter) {
    return std::find(argumente.begin(), argumente.end(), schalter) != argumente.end();
}

void SoundAppDelegate::starten(const std::vector<std::string>& argumente,
                               const std::optional<std::string>& version, Dienste& d) {
    // Core start.
    d.pluginsEinrichten();
    d.protokoll("Kalvero gestartet, Version " + version.value_or("?"));
    d.kernStarten();
    d.statusMenueInstallieren();
    if (!d.ersterStartErledigt()) {
        d.ersterStartMerken();
        d.startBeiAnmeldung();
        if (d.einstellungenLeer() && d.soundSourceVorhanden()) d.soundSourceUebernehmen();
    }

    // Launch switches and the remaining steps. The sampler test, the
    // visualiser, the showcase probes, the audition files, the DJ self-test,
    // the DJ and desk showcases and the updater have no part in this program
    // yet; their switches are passed over.
    if (d.demo()) d.demoInhalt();
    if (hat(argumente, "--fenster")) {
        d.zeigen(Fenster::haupt);
    } else if (version.value_or("").find("Vorab") != std::string::npos) {
        d.taskleiste();
        d.zeigen(Fenster::haupt);
    }
    if (hat(argumente, "--ueber")) d.zeigen(Fenster::ueber);
    if (hat(argumente, "--einstellungen")) d.zeigen(Fenster::einstellungen);
    if (hat(argumente, "--kaffee")) d.zeigen(Fenster::kaffee);
    if (hat(argumente, "--update")) d.zeigen(Fenster::update);
    if (auto pid = SoundSelbsttest::pidAusArgumenten(argumente)) d.selbsttest(*pid);
}

void SoundAppDelegate::beenden(Dienste& d) {
    d.protokoll("Kalvero beendet");
    d.wegeBeenden();
}
