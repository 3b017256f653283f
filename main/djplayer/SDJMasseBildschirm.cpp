/*
 * Collects the primary screen's available area, the showcase flag and KALVERO_FENSTER, then leaves
 * all sizing to the three-argument overload.
 */
#include "main/djplayer/SDJMasse.h"
#include "main/steuerung/SNachbarn.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

SDJMasse::Groesse SDJMasse::startGroesse() {
    std::optional<Groesse> sichtbar;
    // Without a QGuiApplication there is no screen to ask, so sichtbar stays empty.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            const QRect r = s->availableGeometry();
            sichtbar = Groesse{double(r.width()), double(r.height())};
        }
    }
    std::optional<std::string_view> wert;
    if (const char* w = std::getenv("KALVERO_FENSTER")) wert = w;
    return startGroesse(sichtbar, SoundDemo::an(), wert);
}
