// The shared remote control on the session's MPRIS player.
#include "main/djplayer/SDJMusikApp.h"

#include "plattform/musikapp/MprisSpieler.h"
#include "plattform/musikapp/MusikOrdner.h"

#include <QCoreApplication>

SDJMusikApp& SDJMusikApp::gemeinsam() {
    static SDJMusikApp* instanz = [] {
        Umgebung u;
        u.spieler = std::make_shared<MprisSpieler>();
        u.musikOrdner = [] { return musikOrdner(); };
        // Lives until the program ends; the worker is never joined.
        auto* a = new SDJMusikApp(std::move(u));
        // The player gets its volume back (and ends when we started it)
        // before the program goes.
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [a] { a->loslassen(true); });
        return a;
    }();
    return *instanz;
}
