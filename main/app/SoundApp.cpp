#include "main/app/SoundApp.h"

#include "main/app/SoundFernsteuerung.h"
#include "main/app/SoundSelbsttest.h"
#include "main/demo/SDemoInhalt.h"
#include "main/demo/SoundDemoMusik.h"
#include "main/einstellungen/SProfiKlang.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/desktop/EinzelInstanz.h"
#include "plattform/tasten/XcbTastenDienst.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

SoundFernsteuerung* fernsteuerung = nullptr;
std::vector<std::string> wartendeAdressen;

// Signals only write a byte; the event loop reads it and quits, so shutdown
// runs on the main thread like any other quit.
int signalPaar[2] = {-1, -1};

void beiSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(signalPaar[0], &c, 1);
}

void installiereSignale(QApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPaar) != 0) return;
    auto* melder = new QSocketNotifier(signalPaar[1], QSocketNotifier::Read, &app);
    QObject::connect(melder, &QSocketNotifier::activated, &app, [&app] {
        char c;
        [[maybe_unused]] auto n = ::read(signalPaar[1], &c, 1);
        app.quit();
    });
    struct sigaction sa {};
    sa.sa_handler = beiSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

// Without any display the program still runs (URL commands, routes, keys
// have nothing to show), so it falls back to Qt's offscreen platform.
void waehlePlattform() {
    const bool hatAnzeige = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (!hatAnzeige && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Showcase start: the master chain with "Club / Festival", "Ultra Bass" on
// the music program (equalizer, its name, bass and treble only), then the
// showcase music, whose chains run 60 times a second on the main thread
// with the controller's effective settings until the program ends.
void starteDemo(QApplication& app) {
    auto& steuerung = VozurOrude::gemeinsam();
    auto voreinstellung = [](std::string_view name) -> const SProfiKlang* {
        for (const auto& p : SProfiKlang::alle())
            if (p.name == name) return &p;
        return nullptr;
    };
    auto anwenden = [](const SProfiKlang& p) {
        return [&p](SEinstellung& e) {
            e.eqAn = true;
            e.eq = p.eq;
            e.eqName = std::string(p.name);
            e.bass = p.bass;
            e.hoehen = p.hoehen;
        };
    };
    if (const auto* p = voreinstellung("Club / Festival")) {
        steuerung.aendereGesamt(anwenden(*p));
        steuerung.gesamtSchalten(true);
    }
    if (const auto* p = voreinstellung("Ultra Bass")) steuerung.aendere("demo.musik", anwenden(*p));

    auto& musik = SoundDemoMusik::gemeinsam();
    musik.setzeWirksam([](const std::string& id) { return VozurOrude::gemeinsam().wirksam(id); });
    if (!musik.starten()) return;
    auto* uhr = new QTimer(&app);
    uhr->setTimerType(Qt::PreciseTimer);
    uhr->setInterval(1000 / 60);
    QObject::connect(uhr, &QTimer::timeout, &app, [] { SoundDemoMusik::gemeinsam().tick(); });
    uhr->start();
}

#ifndef KALVERO_VERSION
#define KALVERO_VERSION ""
#endif

} // namespace

int SoundApp::laufe(int argc, char** argv) {
    waehlePlattform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvero"));
    QApplication::setOrganizationName(QStringLiteral("Kalvero"));
    QApplication::setApplicationVersion(QStringLiteral(KALVERO_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    installiereSignale(app);

    // One copy per session: a later start hands its URLs to the running one,
    // and a plain start (from the menu or a desktop entry) leaves it alone.
    // A start with other switches (probes, self-tests, windows) runs as a
    // process of its own, as a start from the command line always does.
    EinzelInstanz instanz;
    const QStringList weitere = app.arguments().mid(1);
    const QStringList adressen = EinzelInstanz::adressenAus(weitere);
    if (instanz.beanspruchen() == EinzelInstanz::Rolle::andereLaeuft &&
        (!adressen.isEmpty() || weitere.isEmpty())) {
        if (instanz.weiterleiten(adressen)) return 0;
        std::fprintf(stderr, "Kalvero läuft schon, nimmt aber keine Befehle an.\n");
        return 1;
    }
    QObject::connect(&instanz, &EinzelInstanz::adresseEmpfangen, &app,
                     [](const QString& a) { adresseEmpfangen(a.toStdString()); });
    // URLs given to the first start run once the event loop is up, like
    // forwarded ones.
    for (const QString& a : adressen)
        QMetaObject::invokeMethod(&instanz, "Oeffne", Qt::QueuedConnection, Q_ARG(QString, a));
    // Global keys grab on the X server (XWayland on Wayland desktops).
    XcbTastenDienst::alsGemeinsamVormerken();

    // The start-up steps after launch, in their fixed order.
    const std::vector<std::string> argumente(argv + 1, argv + argc);
    QTimer::singleShot(0, &app, [&app, argumente] {
        if (SDemoInhalt::an()) starteDemo(app);
        // Last: the audio-path self-test, which ends the process itself.
        if (auto pid = SoundSelbsttest::pidAusArgumenten(argumente)) SoundSelbsttest::laufen(*pid);
    });
    return app.exec();
}

void SoundApp::setzeFernsteuerung(SoundFernsteuerung* f) {
    fernsteuerung = f;
    if (!f) return;
    auto wartend = std::move(wartendeAdressen);
    wartendeAdressen.clear();
    for (const auto& a : wartend)
        f->empfangen(a);
}

void SoundApp::adresseEmpfangen(const std::string& adresse) {
    if (fernsteuerung)
        fernsteuerung->empfangen(adresse);
    else
        wartendeAdressen.push_back(adresse);
}
