#include "main/app/SoundApp.h"

#include "main/app/KuerzelFeld.h"
#include "main/app/SAuslagern.h"
#include "main/app/SDemoKachel.h"
#include "main/app/SProgrammSymbol.h"
#include "main/app/SQtUebersetzung.h"
#include "main/app/STaskleiste.h"
#include "main/app/SVerdeckt.h"
#include "main/app/SoundAppDelegate.h"
#include "main/app/SoundFenster.h"
#include "main/app/SoundFernsteuerung.h"
#include "main/app/SoundSchalter.h"
#include "main/app/SoundSelbsttest.h"
#include "main/app/SoundStart.h"
#include "main/app/SoundStatusMenue.h"
#include "main/app/SoundSteuerungsAnbindung.h"
#include "main/app/SoundTasten.h"
#include "main/autodj/SDJDirigent.h"
#include "main/autodj/SDJDirigentAnbindung.h"
#include "main/autodj/SDJEinblendung.h"
#include "main/autodj/SDJEinlage.h"
#include "main/autodj/SDJLeistung.h"
#include "main/autodj/SDJReihenfolge.h"
#include "main/autodj/SDJSpruch.h"
#include "main/autodj/SDJStellenDienst.h"
#include "main/autodj/SDJVorhoeren.h"
#include "main/buehne/Buehne.h"
#include "main/buehne/EingabeLeiste.h"
#include "main/demo/SDemoInhalt.h"
#include "main/demo/SoundDemoMusik.h"
#include "main/djfenster/DJPlayerKarte.h"
#include "main/djfenster/SDJGesangKnopf.h"
#include "main/djfenster/SDJPlayerFenster.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djpult/DJPultKarte.h"
#include "main/djpult/SDJHoerproben.h"
#include "main/djpult/SoundDJ.h"
#include "main/djwidgets/DJPlayerKompakt.h"
#include "main/djwidgets/SDJAusgaenge.h"
#include "main/djwidgets/SDJBedienung.h"
#include "main/djwidgets/SDJGesangSchiebeReihe.h"
#include "main/djwidgets/SDJKnallerReihe.h"
#include "main/djwidgets/SDJPlayerDemo.h"
#include "main/djwidgets/SDJSpurwelleRechnung.h"
#include "main/djwidgets/SDJStellenZeile.h"
#include "main/einstellfenster/SEinstellUmgebung.h"
#include "main/einstellfenster/SoundEinstellungenAnsicht.h"
#include "main/einstellungen/SEinstellungsDatei.h"
#include "main/einstellungen/SEinstellungsSchreiber.h"
#include "main/einstellungen/SPfade.h"
#include "main/einstellungen/SProfiKlang.h"
#include "main/einstellungen/SoundOptionen.h"
#include "main/einstellungen/SoundProtokoll.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/ki/KISeite.h"
#include "main/ki/SKIKonfig.h"
#include "main/ki/SKIPool.h"
#include "main/ki/SPlayerStems.h"
#include "main/ki/SoundKI.h"
#include "main/klang/SKIEffektBasis.h"
#include "main/klang/SoundKette.h"
#include "main/klangbild/KlangBildFenster.h"
#include "main/klangbild/KlangBilder.h"
#include "main/klangbild/SKlangBild.h"
#include "main/klangfenster/SAUFenster.h"
#include "main/mischpult/DJMischpultKarte.h"
#include "main/mischpult/SMixAnbindung.h"
#include "main/padansicht/SamplerKarte.h"
#include "main/panel/SPanelRahmen.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SPanelUmgebung.h"
#include "main/panel/SZeichnung.h"
#include "main/panel/SoundMenueSymbol.h"
#include "main/panel/SoundPanel.h"
#include "main/player/SPlayerAusgabe.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTonart.h"
#include "main/sampler/SEigeneSprueche.h"
#include "main/sampler/SoundSampler.h"
#include "main/selbsttest/SDJSelbsttest.h"
#include "main/selbsttest/SoundPadPruefung.h"
#include "main/steuerung/AudioArbeitsplatz.h"
#include "main/steuerung/LogindSchlaf.h"
#include "main/steuerung/ProcArbeitsplatz.h"
#include "main/steuerung/QtZeitgeber.h"
#include "main/steuerung/SSchutz.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/SoundProzesse.h"
#include "main/steuerung/SoundWeg.h"
#include "main/steuerung/VozurOrude.h"
#include "main/update/SUpdateFenster.h"
#include "main/update/SoundKaffeeAnsicht.h"
#include "main/update/SoundUpdate.h"
#include "main/update/SoundUpdateAnsicht.h"
#include "main/update/VersionsAnzeige.h"
#include "plattform/audio/PipeWireAudioSystem.h"
#include "plattform/audio/SimAudioSystem.h"
#include "plattform/ausgabe/PipeWireAusgabe.h"
#include "plattform/desktop/EinzelInstanz.h"
#include "plattform/tasten/XcbTastenDienst.h"
#include "plattform/vorgaben/AtomareDatei.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

SoundFernsteuerung* fernsteuerung = nullptr;
std::vector<std::string> wartendeAdressen;
// The windows' taskbar entries; a test build ("Vorab") always shows them.
STaskleiste* taskleiste = nullptr;
bool taskleisteErzwungen = false;

void herunterfahren();

// Signals only write a byte; the event loop reads it and ends the program,
// so shutdown runs on the main thread like any other quit.
int signalPaar[2] = {-1, -1};

void beiSignal(int) {
    const int alt = errno;
    const char c = 1;
    // Non-blocking: a full socket already holds the request.
    [[maybe_unused]] auto n = ::write(signalPaar[0], &c, 1);
    errno = alt;
}

void installiereSignale(QApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalPaar) != 0) return;
    auto* melder = new QSocketNotifier(signalPaar[1], QSocketNotifier::Read, &app);
    QObject::connect(melder, &QSocketNotifier::activated, &app, [] {
        char c[64];
        [[maybe_unused]] auto n = ::read(signalPaar[1], c, sizeof c);
        // In whatever event loop runs (a modal dialog's too).
        SoundApp::beenden();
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
    auto zuletzt = std::make_shared<QElapsedTimer>();
    zuletzt->start();
    QObject::connect(uhr, &QTimer::timeout, &app, [zuletzt] {
        SoundDemoMusik::gemeinsam().vergangen(double(zuletzt->nsecsElapsed()) * 1e-9);
        zuletzt->restart();
    });
    uhr->start();
}

#ifndef KALVERO_VERSION
#define KALVERO_VERSION ""
#endif

std::optional<std::string> version() {
    const std::string v = KALVERO_VERSION;
    return v.empty() ? std::nullopt : std::optional<std::string>(v);
}

// The call probe: "ja" when another process records and counts as a call.
int anrufProbe() {
    PipeWireAudioSystem audio;
    // Devices, then the processes' streams and their clients.
    for (int i = 0; i < 3 && audio.verbunden(); ++i)
        audio.synchronisieren(2000);
    const bool ja = SoundProzesse::anrufAufnahme(SoundProzesse::alleProzesse(audio),
                                                 static_cast<std::int32_t>(::getpid()));
    std::puts(ja ? "ja" : "nein");
    std::fflush(stdout);
    return 0;
}

// The showcase programs' levels and spectra come from the showcase music.
struct DemoMusikAnbindung final : SDemoMusik {
    float pegel(const std::string& id) const override { return SoundDemoMusik::gemeinsam().pegel(id); }
    std::optional<std::array<float, 16>> spektrum(const std::string& id) const override {
        return SoundDemoMusik::gemeinsam().spektrum(id);
    }
    std::array<float, 16> spektrumGesamt() const override {
        return SoundDemoMusik::gemeinsam().spektrumGesamt();
    }
};

// The controller and everything it works with. Members end in reverse order:
// the controller (and its routes) before the audio system.
struct Kern {
    std::unique_ptr<AudioSystem> audio;
    QtZeitgeber zeit;
    // The running programs are the audio server's clients.
    std::unique_ptr<AudioArbeitsplatz> platz;
    LogindSchlaf schlaf;
    std::unique_ptr<SEinstellungsDatei> datei;
    std::unique_ptr<SEinstellungsSchreiber> schreiber; // ends before the file it writes
    DemoMusikAnbindung demoMusik;
    std::unique_ptr<VozurOrude> steuerung;

    explicit Kern(bool demo) {
        if (demo) {
            auto sim = std::make_unique<SimAudioSystem>();
            SDemoInhalt::fuelle(*sim);
            audio = std::move(sim);
        } else {
            auto pw = std::make_unique<PipeWireAudioSystem>();
            // The first reconciliation then sees the devices and streams there are.
            for (int i = 0; i < 3 && pw->verbunden(); ++i)
                pw->synchronisieren(2000);
            audio = std::move(pw);
        }
        platz = std::make_unique<AudioArbeitsplatz>(*audio);
        datei = std::make_unique<SEinstellungsDatei>(demo);

        VozurOrude::Umgebung u;
        u.audio = audio.get();
        u.zeit = &zeit;
        u.arbeitsplatz = platz.get();
        u.schlaf = &schlaf;
        SEinstellungsDatei* d = datei.get();
        u.ablage.laden = [d] {
            auto g = d->laden();
            return VozurOrude::Ablage::Geladen{std::move(g.speicher), std::move(g.hinweise)};
        };
        // Edits are saved on a worker, so the main thread never waits for the disk.
        schreiber = std::make_unique<SEinstellungsSchreiber>(
            [d](std::string_view text) { return d->speichern(text); });
        u.ablage.sichern = [w = schreiber.get()](const VozurOrude::Speicher& s) { w->vormerken(s); };
        SEinstellungsDatei::setzeAusstehend([w = schreiber.get()] { w->abschliessen(); });
        u.optionen.ausnahmen = [] { return SoundOptionen::gemeinsam().ausnahmen(); };
        u.optionen.startAusgabe = [] { return SoundOptionen::gemeinsam().startAusgabe(); };
        u.optionen.geraeteAlias = [](const std::string& uid) {
            return SoundOptionen::gemeinsam().geeraeteAliasFuer(uid);
        };
        u.optionen.geraeteVersteckt = [] { return SoundOptionen::gemeinsam().geraeteVersteckt(); };
        u.protokoll = [](std::string_view text) { SoundProtokoll::schreibe(text); };
        u.demoMusik = &demoMusik;
        u.dj = &SoundDJPlayer::vertreter();
        u.mix = &SMixAnbindung::gemeinsam();
        u.tasten.programm = [] { SoundTasten::gemeinsam().starten(); };
        u.tasten.sampler = [] { SoundSampler::gemeinsam().starten(); };
        u.tasten.djPads = [] {
            if (auto* dj = SoundDJ::installiert()) dj->starten();
        };
        u.demo = demo;
        u.eigenePid = static_cast<std::int32_t>(::getpid());
        steuerung = std::make_unique<VozurOrude>(std::move(u));
        VozurOrude::installiere(steuerung.get());
        // Saving that stops or works again is told on the worker; the hint
        // goes to the panel on the main thread.
        datei->setzeMelden([s = steuerung.get()](const std::string& text) {
            QMetaObject::invokeMethod(
                s, [s, text] { s->meldeHinweis(text); }, Qt::QueuedConnection);
        });
    }
    ~Kern() {
        datei->setzeMelden(nullptr);
        VozurOrude::installiere(nullptr);
        steuerung.reset();
        SEinstellungsDatei::setzeAusstehend(nullptr);
    }
};

// The hints the panel shows also go to the terminal's error output, each
// once as it appears. The lasting no-tray hint is said where it is made.
void hinweiseAusgeben(VozurOrude& steuerung) {
    auto dauer = std::make_shared<std::optional<std::string>>();
    QObject::connect(&steuerung, &VozurOrude::hinweisGeaendert, &steuerung, [&steuerung, dauer] {
        if (steuerung.dauerHinweis() != *dauer) {
            *dauer = steuerung.dauerHinweis();
            return;
        }
        if (!steuerung.hinweis()) return;
        std::fprintf(stderr, "Kalvero: %s\n", steuerung.hinweis()->c_str());
        std::fflush(stderr);
    });
}

// The sound stage and the input bar in the panel, and the program icons they
// show: the showcase tile, else the desktop theme's icon of the program id.
void buehneEinrichten(AudioSystem& audio) {
    auto& u = SPanelUmgebung::gemeinsam();
    u.buehne = [](QWidget* eltern) -> QWidget* { return new Buehne(SPanelUmgebung::gemeinsam(), eltern); };
    u.eingabe = [](QWidget* eltern) -> QWidget* {
        return new EingabeLeiste(SPanelUmgebung::gemeinsam(), eltern);
    };
    static SProgrammSymbol symbole(ProcArbeitsplatz::standardOrdner());
    u.programmSymbol = [&audio](const std::string& id) {
        QIcon symbol = SDemoKachel::fuerProgramm(id);
        if (!symbol.isNull()) return symbol;
        // The icon name one of the program's streams gives.
        std::set<std::uint32_t> objekte;
        for (const auto& p : VozurOrude::gemeinsam().programme())
            if (p.id == id)
                for (const auto& x : p.prozesse)
                    objekte.insert(x.objekt);
        std::string name;
        for (const auto& a : audio.prozesse())
            if (!a.symbol.empty() && (objekte.count(a.objekt) || a.programmId == id)) {
                name = a.symbol;
                break;
            }
        return symbole.fuer(id, name);
    };
}

// What the panel works with: the controller, the options, its view state
// and the shell's windows. Parts this program does not have stay empty,
// which leaves their items out.
void panelEinrichten(VozurOrude& steuerung, const QStringList& argumente) {
    auto& u = SPanelUmgebung::gemeinsam();
    u.regie = &steuerung;
    u.optionen = &SoundOptionen::gemeinsam();
    u.vorgaben = &SPanelVorgaben::gemeinsam();
    u.argumente = argumente;
    u.einstellungen = [] { SoundFenster::zeigen(SoundFenster::Art::einstellungen); };
    u.eigenesFenster = [] { SoundFenster::zeigen(SoundFenster::Art::haupt); };
    u.handbuch = [] { SoundFenster::handbuchOeffnen(); };
    u.freigabeOeffnen = [] { SoundFenster::handbuchOeffnen(); };
    u.ueber = [] { SoundFenster::zeigen(SoundFenster::Art::ueber); };
    u.neustarten = [] { SoundStatusMenue::neustarten(); };
    u.beenden = [] { SoundApp::beenden(); };
    u.katalog = [] {
        auto* v = SAUVerwaltung::gemeinsam();
        return v ? v->katalog() : std::vector<SAUModul>{};
    };
    u.auZeigen = [](const std::string& programm, const SEffektEinstellung& fx) {
        SAUFenster::zeigen(programm, fx);
    };
    u.auSchliessen = [](const SUUID& eintrag) { SAUFenster::schliessen(eintrag); };
    u.huelle = [](const QString& karte, QWidget* inhalt, QWidget* eltern) -> QWidget* {
        const auto k = SAuslagern::ausRohwert(karte.toStdString());
        return k ? SAuslagern::huelle(*k, inhalt, eltern) : inhalt;
    };
}

// The visualiser: its window as the detached card "klang", the panel card's
// live preview, window toggle and image import.
void klangbildEinrichten(VozurOrude& steuerung) {
    KlangBilder::melden = [&steuerung](const QString& text) { steuerung.meldeHinweis(text.toStdString()); };
    auto& fenster = KlangBildFenster::gemeinsam();
    auto& auslagern = SAuslagern::gemeinsam();
    using K = SAuslagern::Karte;
    fenster.setzeAuslagern([&auslagern](QWidget* f) { auslagern.angemeldet(K::klang, f); },
                           [&auslagern] { auslagern.abgemeldet(K::klang); });
    auslagern.setzeOeffner(K::klang, [&fenster] { fenster.zeigen(); });
    auslagern.setzeKlangSchliessen([&fenster] { fenster.schliessen(); });
    auto& u = SPanelUmgebung::gemeinsam();
    u.klangBildUmschalten = [&fenster] { fenster.umschalten(); };
    u.klangBild = [](const QString& stil, const QString& farbe, const QString& reaktion, QWidget* eltern) {
        return new SKlangBild(klangStilOder(stil.toStdString()), klangFarbeOder(farbe.toStdString()),
                              klangReaktionOder(reaktion.toStdString()), QImage(), 0.4, 12, eltern);
    };
    u.bilderHinzufuegen = [] { KlangBilder::hinzufuegenDialog(); };
}

// The sampler: its own output stream on the default device, the call
// protection of the controller and the pad keys on the program's hot-key
// service. The controller's start-up creates it and starts its keys.
void samplerEinrichten(VozurOrude& steuerung) {
    SoundSampler::Umgebung u;
    u.demo = SDemoInhalt::an();
    u.anrufSchutz = [&steuerung] { return steuerung.anrufSchutzAktiv(); };
    u.ausgabe = [] { return std::make_unique<PipeWireAusgabe>("Kalvero Pads"); };
    u.tasten = &SoundTasten::gemeinsam().dienst();
    SoundSampler::einrichten(std::move(u));
}

// The track player's output: the program's audio system lists its devices,
// the device list's changes reach every player output, and its streams play
// on PipeWire (the showcase mode plays none).
void spielerAusgabeEinrichten(VozurOrude& steuerung, AudioSystem& audio) {
    SPlayerAusgabe::StromBau bau;
    if (!SDemoInhalt::an()) bau = [] { return std::make_unique<PipeWireAusgabe>("Kalvero DJ-Player"); };
    SPlayerAusgabe::setzeUmgebung(&audio, std::move(bau));
    auto& g = steuerung.geraete();
    QObject::connect(&g, &SoundGeraete::geraeteGeaendert, &g,
                     [] { SPlayerAusgabe::meldeAllen(AudioEreignis::geraete); });
    QObject::connect(&g, &SoundGeraete::standardGeaendert, &g,
                     [] { SPlayerAusgabe::meldeAllen(AudioEreignis::standardAusgang); });
}

// The sound-pads card in the panel and, detached, in a window of its own;
// the own phrases spoken by espeak-ng.
void padsEinrichten() {
    SEigeneSprueche::Umgebung e;
    e.demo = SDemoInhalt::an();
    SEigeneSprueche::einrichten(std::move(e));
    auto& u = SPanelUmgebung::gemeinsam();
    u.pads = [](QWidget* eltern) -> QWidget* { return new SamplerKarte(eltern); };
    u.auslagern = [](const QString& karte, bool hinaus) {
        const auto k = SAuslagern::ausRohwert(karte.toStdString());
        if (!k) return;
        if (hinaus)
            SAuslagern::gemeinsam().auslagern(*k);
        else
            SAuslagern::gemeinsam().zurueckholen(*k);
    };
    SAuslagern::gemeinsam().setzeInhalt(SAuslagern::Karte::pads, []() -> QWidget* {
        auto* karte = new SamplerKarte;
        karte->setzeImFenster(true);
        return karte;
    });
}

// The DJ console: its controller on the program's options and hot-key
// service, and the panel's "--dj" switch.
void djPultEinrichten(QApplication& app, VozurOrude& steuerung) {
    SoundDJ::Umgebung u;
    u.regie = &steuerung;
    u.vorgaben = &VorgabenSpeicher::standard();
    u.tasten = &SoundTasten::gemeinsam().dienst();
    u.mischpultLeeren = [] { SMixAnbindung::gemeinsam().alleLeeren(); };
    u.ereignisseAnschliessen = [] {
        SoundTasten::ereignisseAnschliessen(SoundTasten::gemeinsam().dienst(), &SoundTasten::gemeinsam());
    };
    u.ki = [] {
        SoundDJ::KIStand k;
        k.laeuftImmerMit = SKIEffektBasis::kiMoeglich.load();
        return k;
    };
    SoundDJ::installiere(new SoundDJ(std::move(u), &app));
    auto& p = SPanelUmgebung::gemeinsam();
    p.pultSchalten = [](bool an) { SoundDJ::gemeinsam().pultSchalten(an); };
    // The card in the panel detaches itself; in its own window it goes back.
    auto karte = [&steuerung](bool imFenster, QWidget* eltern) {
        DJPultKarte::Umgebung k;
        k.dj = &SoundDJ::gemeinsam();
        k.regie = &steuerung;
        k.vorgaben = &SPanelVorgaben::gemeinsam();
        k.imFenster = imFenster;
        k.auslagern = [imFenster] {
            auto& a = SAuslagern::gemeinsam();
            imFenster ? a.zurueckholen(SAuslagern::Karte::pult) : a.auslagern(SAuslagern::Karte::pult);
        };
        k.kiLaden = [] { SoundFenster::zeigen(SoundFenster::Art::einstellungen); };
        return new DJPultKarte(std::move(k), eltern);
    };
    p.djPult = [karte](QWidget* eltern) -> QWidget* { return karte(false, eltern); };
    SAuslagern::gemeinsam().setzeInhalt(SAuslagern::Karte::pult, [karte] { return karte(true, nullptr); });
}

// The DJ player model: the controller's reconciliation after the
// master-sound switch and the stage's DJ flag (its output plays as
// spielerAusgabeEinrichten sets up). The model itself comes with the first
// reconciliation.
void djPlayerEinrichten(Kern& kern) {
    SoundDJPlayer::Umgebung u;
    VozurOrude* steuerung = kern.steuerung.get();
    u.abgleichen = [steuerung] { steuerung->abgleichen(); };
    u.mixerDa = [steuerung](bool da) { steuerung->setzeDjMixerDa(da); };
    SoundDJPlayer::einrichten(std::move(u));
    SoundDJPlayer::setzeHarmonischeFolge([](const std::vector<std::pair<double, std::int64_t>>& paare) {
        std::vector<SDJReihenfolge::Titel> titel;
        for (const auto& [bpm, tonart] : paare)
            titel.push_back({bpm, tonart});
        std::vector<int> folge;
        for (std::size_t i : SDJReihenfolge::harmonisch(titel, &SPlayerTonart::passt))
            folge.push_back(int(i));
        return folge;
    });
    SoundDJPlayer::setzeSpurwellenRechnung([](std::int64_t kennung, const SPlayerStems& stems) {
        return SDJSpurwelleRechnung::berechne(kennung, stems.frames(),
                                              [&stems](int s, int k) { return stems.zeile(s, k); });
    });
    SDJStellenDienst::anmelden();
}

// The DJ player's output routing rides on every model built from now on.
void djWidgetsEinrichten() {
    SDJAusgaenge::anmelden();
}

// The DJ window counts as the detached DJ-player card while it is open;
// detaching the card opens it.
void djFensterEinrichten() {
    using K = SAuslagern::Karte;
    SDJPlayerFenster::setzeAnbindung({[](QWidget* f) { SAuslagern::gemeinsam().angemeldet(K::player, f); },
                                      [] { SAuslagern::gemeinsam().abgemeldet(K::player); }});
    SAuslagern::gemeinsam().setzeOeffner(K::player, [] { SDJPlayerFenster::zeigen(); });
    DJPlayerKarte::auslagernHaken() = [] { SAuslagern::gemeinsam().auslagern(K::player); };
    SPanelUmgebung::gemeinsam().djPlayer = [](QWidget* eltern) -> QWidget* {
        return new DJPlayerKarte(eltern);
    };
    DJPlayerKompakt::Teile::gemeinsam().gesangKnopf = [](SoundDJPlayer& m, int quelle) -> QWidget* {
        return new SDJGesangKnopf(m, quelle);
    };
}

// The DJ player's performance layer (mix techniques, jingles, build-ups, the
// automatic DJ's show moments and its announcements), built with the model,
// and the build-up and stem-effect buttons of the DJ controls.
void djLeistungEinrichten() {
    SoundDJPlayer::leistungBauHinzufuegen(&SDJLeistung::fuer);
    SDJBedienung::gemeinsam().aufbauUmschalten = [](SoundDJPlayer&, SDJAufbauArt art) {
        if (auto* l = SDJLeistung::gemeinsam()) l->knaller().aufbauUmschalten(art);
    };
    SDJBedienung::gemeinsam().stemEffektUmschalten = [](SoundDJPlayer& m, SDJStemEffekt art,
                                                        std::optional<int> deck) {
        m.stemEffektUmschalten(art, deck);
    };
    // Headphone pre-listening on a second PipeWire stream (none in the showcase).
    SDJVorhoeren::Umgebung vorhoeren;
    if (!SDemoInhalt::an())
        vorhoeren.strom = [] { return std::make_unique<PipeWireAusgabe>("Kalvero DJ-Kopfhörer"); };
    SDJVorhoeren::anmelden(std::move(vorhoeren));
    SDJBedienung::gemeinsam().vorhoerenUmschalten = [](SoundDJPlayer& m, int deck) {
        if (auto* v = SDJVorhoeren::fuer(m)) v->vorhoerenUmschalten(deck);
    };
    SDJAusgaenge::setzeVorhoeren({[](SoundDJPlayer& m, const std::string& uid) {
                                      if (auto* v = SDJVorhoeren::fuer(m))
                                          v->vorhoerGeraetWaehlen(uid);
                                      else
                                          m.vorhoerUID = uid;
                                  },
                                  [](SoundDJPlayer& m) { m.vorhoerenBeenden(); }});
}

// The views of the performance layer in the DJ window and the compact DJ
// player: the spot row, the jingle row and the technique field reach the
// layer's moves of the model through the DJ controls' hooks.
void djAnsichtenEinrichten() {
    auto& b = SDJBedienung::gemeinsam();
    b.stellenFuer = [](const SoundDJPlayer& m) { return SDJStellenDienst::fuer(m); };
    b.knallerFuer = [](SoundDJPlayer&) -> SDJKnaller* {
        auto* l = SDJLeistung::gemeinsam();
        return l ? &l->knaller() : nullptr;
    };
    b.mixShowFuer = [](SoundDJPlayer&) -> SDJMixShow* {
        auto* l = SDJLeistung::gemeinsam();
        return l ? &l->mixShow() : nullptr;
    };
    auto& teile = DJPlayerKompakt::Teile::gemeinsam();
    teile.knallerReihe = [](SoundDJPlayer& m, double breite, bool mitAufbau) -> QWidget* {
        return new SDJKnallerReihe(m, breite, mitAufbau);
    };
    teile.stellenZeile = [](SoundDJPlayer& m, int deck, bool klein) -> QWidget* {
        return new SDJStellenZeile(m, deck, klein);
    };
}

// The DJ player's own announcements (the DJ shout and the test
// announcement) speak with the automatic DJ's sentences and voice.
void djAnsagenEinrichten() {
    SDJAnsagen a;
    a.ansageText = [](const std::string& naechster, const std::optional<std::string>& vorher,
                      const std::string& dj, long long variante) {
        return SDJEinblendung::ansageText(naechster, vorher, dj, variante);
    };
    a.spruchTexte = &SDJSpruch::texte;
    a.erzeugen = [](const std::string& satz, std::function<void(SDJAnsagen::Clip)> fertig) {
        SDJEinblendung::ansageErzeugen(satz, std::move(fertig));
    };
    a.sprich = [](SPlayerMischer& mischer, const std::vector<float>& clip) {
        if (clip.empty()) return;
        const auto s = SDJEinlage::sprache(clip, mischer.musikLaut());
        mischer.legeEin(s.links, s.rechts, SDJEinlage::sprachDuck);
    };
    SoundDJPlayer::setzeAnsagen(std::move(a));
}

// The automatic DJ: the conductor each DJ player model builds (the harmonic
// order the play lists sort by is given in djPlayerEinrichten).
void autoDjEinrichten() {
    SoundDJPlayer::setzeDirigentBau([](SoundDJPlayer& modell) -> std::unique_ptr<SDJDirigentBasis> {
        return SDJDirigentAnbindung::dirigentFuer(modell);
    });
}

// The vocal swap: where a track sings (found by the automatic DJ's vocal spot
// search and the per-stem waveform), and the DJ controls' vocal buttons and
// level slider.
void gesangEinrichten() {
    SoundDJPlayer::setzeGesangStellenSuche(
        [](const SPlayerTitel& t, const SPlayerStems& s) -> std::optional<double> {
            if (auto stelle = SDJEinblendung::gesangStelle(t, s)) return stelle->start;
            return std::nullopt;
        });
    SoundDJPlayer::setzeGesangsAnfaenge(&SDJSpurwelleRechnung::gesangsAnfaenge);
    auto& b = SDJBedienung::gemeinsam();
    b.gesangUmschalten = [](SoundDJPlayer& m, int von) { m.gesangUmschalten(von); };
    b.gesangLautSetzen = [](SoundDJPlayer& m, double wert) { m.gesangLautSetzen(wert); };
    b.gesangQuelle = [](const SoundDJPlayer& m) -> std::optional<int> {
        return m.gesang() ? std::optional<int>(m.gesang()->quelle) : std::nullopt;
    };
    DJPlayerKompakt::Teile::gemeinsam().gesangSchiebeReihe = [](SoundDJPlayer& m) -> QWidget* {
        return new SDJGesangSchiebeReihe(m);
    };
}

// The app mixing desk's windows: the showcase desk window shows its card,
// the detached desk card's window the large desk.
void mischpultEinrichten() {
    using K = SAuslagern::Karte;
    DJMischpultKarte::auslagernHaken() = [] { SAuslagern::gemeinsam().auslagern(K::mischpult); };
    SAuslagern::gemeinsam().setzeInhalt(K::mischpult, [] { return new DJMischpultGross; });
    SoundFenster::setzeBau(SoundFenster::Art::mischpult, [] { return new DJMischpultFoto; });
}

// The settings window: its pages work on the controller and the options;
// the key rows and launch at login are the shell's.
void einstellungenEinrichten(VozurOrude& steuerung, const QStringList& argumente) {
    auto& u = SEinstellUmgebung::gemeinsam();
    u.regie = &steuerung;
    u.optionen = &SoundOptionen::gemeinsam();
    u.argumente = argumente;
    u.beiAnmeldung = [] { return SoundStart::beiAnmeldung(); };
    u.setzeBeiAnmeldung = [](bool an) { SoundStart::setzeBeiAnmeldung(an); };
    u.anmeldungMoeglich = [] { return SoundStart::installiert(); };
    u.kuerzelZeilen = [](QWidget* eltern) {
        std::vector<QWidget*> zeilen;
        for (const auto a : SoundTasten::alleAktionen)
            zeilen.push_back(new KuerzelFeld(a, SoundTasten::gemeinsam(), eltern));
        return zeilen;
    };
    u.version = version();
    u.kiOeffentlich = [] { return SKIKonfig::oeffentlich.load(); };
    u.kiSeite = [](QWidget* eltern) -> QWidget* {
        return new KISeite(SEinstellUmgebung::gemeinsam(), SoundKI::gemeinsam(), eltern);
    };
    SoundFenster::setzeBau(SoundFenster::Art::einstellungen,
                           [] { return new SoundEinstellungenAnsicht(SEinstellUmgebung::gemeinsam()); });
}

// Updates and tips: the panel header's version label and cup button, the
// update and tip windows' content, and the windows those views open.
void updateEinrichten() {
    auto& u = SPanelUmgebung::gemeinsam();
    u.version = [](QWidget* eltern) -> QWidget* {
        return new VersionsAnzeige(nullptr, std::nullopt, eltern);
    };
    u.kaffee = [](QWidget* eltern) -> QWidget* { return new SoundKaffeeKnopf(eltern); };
    SoundFenster::setzeBau(SoundFenster::Art::update, [] { return new SoundUpdateAnsicht; });
    SoundFenster::setzeBau(SoundFenster::Art::kaffee, [] { return new SoundKaffeeAnsicht; });
    SUpdateFenster::update() = [] { SoundFenster::zeigen(SoundFenster::Art::update); };
    SUpdateFenster::kaffee() = [] { SoundFenster::zeigen(SoundFenster::Art::kaffee); };
    SEinstellUmgebung::gemeinsam().updateKarte = [](QWidget* eltern) -> QWidget* {
        return new UpdateKarte(nullptr, SoundSicherung::standard(), eltern);
    };
}

// A self-test's result (its report's last line) and where its report lies,
// on the standard output, as it ends.
void berichtAusgeben(const std::filesystem::path& bericht) {
    std::FILE* f = std::fopen(bericht.c_str(), "r");
    std::string letzte, zeile;
    if (f) {
        char puffer[4096];
        while (std::fgets(puffer, sizeof puffer, f)) {
            zeile += puffer;
            if (zeile.ends_with('\n')) {
                zeile.pop_back();
                if (!zeile.empty()) letzte = zeile;
                zeile.clear();
            }
        }
        if (!zeile.empty()) letzte = zeile;
        std::fclose(f);
    }
    if (!letzte.empty()) std::printf("%s\n", letzte.c_str());
    std::printf("%s\n", mitWert(T("Bericht: %@"), bericht.string()).c_str());
    std::fflush(stdout);
}

// The self-test on its own, its result and report on the standard output.
int selbsttestAllein(std::int32_t pid) {
    const int status = SoundSelbsttest::laufen(pid);
    berichtAusgeben(SoundSelbsttest::berichtDatei());
    return status;
}

QWidget* panelBauen() {
    // Built anew in a new interface language.
    auto* rahmen = new SPanelRahmen(SoundOptionen::gemeinsam(),
                                    [] { return new SoundPanel(SPanelUmgebung::gemeinsam()); });
    // The menu's keys work wherever the panel shows: in its window, in the popup.
    SoundStatusMenue::gemeinsam().kuerzelAnbringen(rahmen);
    return rahmen;
}

// The start-up's steps on the program's real parts.
class AppDienste final : public SoundAppDelegate::Dienste {
public:
    AppDienste(QApplication& app, Kern& kern) : app_(app), kern_(kern) {}

    void pluginsEinrichten() override { SAUFenster::einrichten(SAUFenster::anbindungFuer(*kern_.steuerung)); }
    void protokoll(std::string_view zeile) override { SoundProtokoll::schreibe(zeile); }
    void kernStarten() override {
        kern_.steuerung->starten();
        optionenMelden();
    }
    // An options file that could not be read was set aside (or left where
    // it is when it could not be moved); the program runs on the defaults.
    void optionenMelden() {
        const VorgabenSpeicher& v = VorgabenSpeicher::standard();
        if (!v.unlesbar()) return;
        if (const auto& neu = v.beiseiteGelegt()) {
            SoundProtokoll::schreibe("Optionsdatei unlesbar (" + *v.unlesbar() + "), beiseitegelegt als " +
                                     neu->string());
            kern_.steuerung->meldeHinweis(
                mitWert(T("Die Optionsdatei war nicht lesbar und liegt jetzt unter „%@“. Kalvero startet mit "
                          "den Standardoptionen."),
                        neu->filename().string()));
        } else {
            SoundProtokoll::schreibe("Optionsdatei unlesbar (" + *v.unlesbar() +
                                     ") und nicht verschiebbar: " + v.datei().string());
            kern_.steuerung->meldeHinweis(
                T("Die Optionsdatei ist nicht lesbar. Kalvero startet mit den Standardoptionen."));
        }
    }
    void kiWunsch() override { SoundKI::gemeinsam().installationsWunschAuswerten(); }
    void statusMenueInstallieren() override {
        auto& menue = SoundStatusMenue::gemeinsam();
        menue.setzePanelBau(panelBauen);
        menue.setzeOhneInfobereich([this] {
            // A window the start asked for stays in front with the focus; the
            // panel then waits in the taskbar, unless it is open already.
            if (fensterGefragt_)
                SoundFenster::verkleinertOeffnen(SoundFenster::Art::haupt);
            else
                SoundFenster::zeigen(SoundFenster::Art::haupt);
            const std::string text =
                T("Kein Infobereich gefunden: Kalvero zeigt sein Panel darum als Fenster. "
                  "Wieder öffnen mit „kalvero kalvero://fenster“ oder mit einem Kürzel, das du auf der "
                  "Einstellungsseite „Tastenkürzel“ für „Kalvero öffnen“ festlegst.");
            std::fprintf(stderr, "%s\n", text.c_str());
            // It stays in the panel until it is closed or the way it names is used.
            kern_.steuerung->meldeDauerHinweis(text);
        });
        menue.installieren();
    }
    // Launch at login registers only an installed program, so a build that
    // ran first (scripts/run, then the install) leaves the first start of
    // the installed one still to come; its own flag marks that one.
    bool ersterStartErledigt() override {
        auto& v = VorgabenSpeicher::standard();
        if (!v.wahrheit("ersterStartErledigt").value_or(false)) return false;
        return !SoundStart::installiert() || v.wahrheit(installiertErledigt).value_or(false);
    }
    void ersterStartMerken() override {
        auto& v = VorgabenSpeicher::standard();
        v.setzeWahrheit("ersterStartErledigt", true);
        if (SoundStart::installiert()) v.setzeWahrheit(installiertErledigt, true);
    }
    void startBeiAnmeldung() override { SoundStart::setzeBeiAnmeldung(true); }
    bool einstellungenLeer() override {
        const auto& s = kern_.steuerung->speicher();
        return s.programme.empty() && s.favoriten.empty();
    }
    bool soundSourceVorhanden() override { return kern_.steuerung->soundSourceVorhanden(); }
    void soundSourceUebernehmen() override { kern_.steuerung->ausSoundSourceUebernehmen(); }
    void klangbildWiederherstellen() override { KlangBildFenster::gemeinsam().wiederherstellen(); }

    // The sampler self-test ends the process; the start-up never goes on.
    void padtest(std::function<void()>) override {
        SoundPadPruefung::Umgebung u;
        u.temp = SPfade::temp();
        u.bericht = SoundPadPruefung::berichtDatei(u.temp);
        u.menueTitel = [] {
            std::unique_ptr<QMenu> m(SoundStatusMenue::gemeinsam().menue());
            std::vector<std::string> titel;
            for (const QAction* a : m->actions())
                if (!a->isSeparator()) titel.push_back(a->text().toStdString());
            return titel;
        };
        u.umgebung = [this](const char* name) { return umgebung(name); };
        u.ende = [bericht = u.bericht](int status) {
            berichtAusgeben(bericht);
            std::fflush(nullptr);
            std::_Exit(status);
        };
        SoundPadPruefung::laufen(std::move(u));
    }
    void klangbildZeigen() override {
        fensterGefragt_ = true;
        KlangBildFenster::gemeinsam().zeigen();
    }
    bool demo() override { return SDemoInhalt::an(); }
    void demoInhalt() override { starteDemo(app_); }
    void taskleiste() override {
        taskleisteErzwungen = true;
        if (::taskleiste) ::taskleiste->anwenden();
    }
    void zeigen(SoundAppDelegate::Fenster f) override {
        using F = SoundAppDelegate::Fenster;
        using A = SoundFenster::Art;
        if (f != F::haupt) fensterGefragt_ = true;
        switch (f) {
        case F::haupt:
            SoundFenster::zeigen(A::haupt);
            break;
        case F::ueber:
            SoundFenster::zeigen(A::ueber);
            break;
        case F::einstellungen:
            SoundFenster::zeigen(A::einstellungen);
            break;
        case F::kaffee:
            SoundFenster::zeigen(A::kaffee);
            break;
        case F::update:
            SoundFenster::zeigen(A::update);
            break;
        case F::mischpult:
            SoundFenster::zeigen(A::mischpult);
            break;
        }
    }

    void auslagern(std::string_view karte) override {
        fensterGefragt_ = true;
        if (const auto k = SAuslagern::ausRohwert(karte)) SAuslagern::gemeinsam().auslagern(*k);
    }
    void zurueckholen(std::string_view karte) override {
        if (const auto k = SAuslagern::ausRohwert(karte)) SAuslagern::gemeinsam().zurueckholen(*k);
    }
    std::vector<std::string> dockMenue() override {
        std::vector<std::string> titel;
        for (const auto k : SAuslagern::alle)
            if (SAuslagern::gemeinsam().istDraussen(k)) titel.push_back(SAuslagern::fensterTitel(k));
        return titel;
    }
    // A regular application while a card is out or the option asks for it.
    bool dockSymbol() override {
        return !SAuslagern::gemeinsam().draussen().empty() || SoundOptionen::gemeinsam().dockSymbol();
    }
    void playerDemo() override { SDJPlayerDemo::einrichten(); }
    void playerFenster() override {
        fensterGefragt_ = true;
        SDJPlayerFenster::zeigen();
    }
    void mischpultDemo() override { SMixAnbindung::gemeinsam().demoEinrichten(); }

    void hoerproben(const std::string& ordner) override {
        std::error_code f;
        const auto pfad = std::filesystem::absolute(ordner, f);
        SDJHoerproben::schreiben(f ? std::filesystem::path(ordner) : pfad);
    }
    void djSelbsttest(const std::vector<std::string>& dateien) override {
        SDJSelbsttest::setzeUmgebung({.anruf = [this] { return anrufLaeuft(); },
                                      .beenden = [] { SoundApp::beenden(); },
                                      .spektrum = [this] { return kern_.steuerung->spektrumGesamt(); },
                                      .anrufSchutz = [this] { return kern_.steuerung->anrufSchutzAktiv(); }});
        SDJSelbsttest::laufen(dateien);
    }
    // Other programs only: the own process and every copy of this program are left out.
    bool anrufLaeuft() {
        if (!kern_.audio) return false;
        const auto eigen = static_cast<std::int32_t>(::getpid());
        std::vector<SProzess> andere;
        for (auto& p : SoundProzesse::alleProzesse(*kern_.audio))
            if (p.pid != eigen && QString::fromStdString(p.bundle).toLower().indexOf("kalvero") < 0)
                andere.push_back(std::move(p));
        if (SoundProzesse::anrufAufnahme(andere, eigen)) return true;
        std::vector<SSchutz::ProzessLage> lagen;
        for (const auto& p : andere)
            lagen.push_back({p.bundle, p.spielt, p.nimmtAuf});
        return SSchutz::telefonImGang(lagen);
    }

    void updaterErstellen() override {
        SoundUpdate::gemeinsam().tauschNachholen();
        SoundUpdate::gemeinsam().nachUpdateHinweis();
    }
    bool updateGefunden() override { return SoundUpdate::gemeinsam().info().has_value(); }
    void updateSuchen(std::function<void()> fertig) override {
        SoundUpdate::gemeinsam().suchen(std::move(fertig));
    }
    void updateInstallieren(bool zugestimmt, std::function<void()> fertig) override {
        SoundUpdate::gemeinsam().installieren(zugestimmt, std::move(fertig));
    }
    std::string updatePhase() override { return SoundUpdate::gemeinsam().phaseText().toStdString(); }

    void selbsttest(std::int32_t pid) override;

    std::optional<std::string> umgebung(const char* name) override {
        const char* wert = std::getenv(name);
        return wert ? std::optional<std::string>(wert) : std::nullopt;
    }
    std::filesystem::path datenOrdner() override { return SPfade::daten(); }
    std::filesystem::path tempOrdner() override { return SPfade::temp(); }
    void spaeter(double sekunden, std::function<void()> arbeit) override {
        QTimer::singleShot(static_cast<int>(sekunden * 1000), &app_, std::move(arbeit));
    }
    void beendenAnfragen() override { SoundApp::beenden(); }

    void mixAufnahmeStoppen() override {
        SMixAnbindung::gemeinsam().aufnahmeStoppen();
        // The DJ player records through the same recorder; its file is finished too.
        if (SoundDJPlayer::gibtEs()) SoundDJPlayer::gemeinsam().aufnahmeStoppen();
    }
    void wegeBeenden() override { kern_.steuerung->aufhoeren(); }
    // Waits until the newest edit is on disk; false when it could not be written.
    bool einstellungenSichern() { return kern_.schreiber->abschliessen(); }
    void verlustMelden() { kern_.datei->meldeVerlustBeimBeenden(); }

private:
    static constexpr const char* installiertErledigt = "ersterInstallierterStartErledigt";

    QApplication& app_;
    Kern& kern_;
    // The start's switches opened a window of their own.
    bool fensterGefragt_ = false;
};

// Every way out of the program ends the routes first, once.
AppDienste* dienste = nullptr;
bool heruntergefahren = false;

void herunterfahren() {
    if (heruntergefahren || !dienste) return;
    heruntergefahren = true;
    SoundAppDelegate::beenden(*dienste);
    if (!dienste->einstellungenSichern()) dienste->verlustMelden();
}

// Every window closes as the user would close it: the DJ window keeps its
// frame, a plug-in editor its state. The visualiser goes first without
// counting as closed, so it comes back at the next start; a window that
// still refuses is hidden.
void fensterSchliessen() {
    KlangBildFenster::gemeinsam().beimBeenden();
    for (int runde = 0; runde < 3; ++runde) {
        bool offen = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) {
                offen = true;
                w->close();
            }
        if (!offen) return;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->hide();
}

// Qt's own quit (the session manager's end of the session, a library's
// quit()) goes the program's one way out; Qt would close the windows itself
// and give up at the first that refuses.
class QtBeenden final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* ziel, QEvent* e) override {
        if (ziel != QCoreApplication::instance() || e->type() != QEvent::Quit) return false;
        SoundApp::beenden();
        return true;
    }
};

bool beendet = false;

// A library that ends the process with exit() while the event loop runs
// (Qt does when the X server goes away at logout) skips the shutdown; this
// runs it then. Whatever it reaches must outlive the static destructors
// that run before it (the log, the desk's recorder: they are never
// destroyed), and only the main thread may run it: exit() on another
// thread races the event loop.
void beimExit() {
    if (::gettid() != ::getpid()) return;
    herunterfahren();
}

// Temporary files that a killed save left beside our files. Only our own
// folders (beside a linked settings file, only its own leftovers), and only
// files that no running write can still own.
void tempResteAufraeumen() {
    const std::filesystem::path& einstellungen = SEinstellungsDatei::einstellungsDatei();
    std::size_t n = tempResteEntfernen(einstellungen.parent_path());
    // A settings file that is a link is written beside its target; in that
    // folder, which is not ours, only the leftovers of that file are taken.
    if (const auto ziel = linkZiel(einstellungen); ziel && ziel->parent_path() != einstellungen.parent_path())
        n += tempResteEntfernen(ziel->parent_path(), 0, std::chrono::seconds(60), ziel->filename().string());
    n += tempResteEntfernen(SPfade::daten(), 2);
    n += tempResteEntfernen(VorgabenSpeicher::standardDatei().parent_path());
    if (n) SoundProtokoll::schreibe("Reste unterbrochener Speicherungen entfernt: " + std::to_string(n));
}

// The start runs the self-test before anything else (selbsttestAllein);
// a start that gets this far with it ends just the same.
void AppDienste::selbsttest(std::int32_t pid) {
    herunterfahren();
    const int status = selbsttestAllein(pid);
    std::fflush(nullptr);
    std::_Exit(status);
}

// Whether this program can show a name a later start hands over
// (SoundSchalter::fuerLaufende): showcase content needs showcase mode here.
bool zeigbar(const QString& f) {
    if (SoundSchalter::nurVorfuehrung(f.toStdString()) && !SDemoInhalt::an()) return false;
    const QString art = f.section(':', 0, 0);
    if (art == QLatin1String("auslagern"))
        return SAuslagern::ausRohwert(f.section(':', 1).toStdString()).has_value();
    // A name a newer program may send is none of these.
    static const QStringList arten = {"haupt",  "panel",  "klangbild", "einstellungen",    "ueber",
                                      "kaffee", "update", "djplayer",  "mischpultdateien", "mischpult"};
    return arten.contains(art);
}

// Shows them as this start would have; content already shown is only
// brought forward.
void wieGefragtZeigen(const QStringList& fenster) {
    using A = SoundFenster::Art;
    QStringList bereiche;
    for (const QString& f : fenster)
        if (f.startsWith(QLatin1String("panel:"))) bereiche << f.mid(6);
    const bool mitDateien = fenster.contains(QLatin1String("mischpultdateien"));
    if (mitDateien) bereiche << QStringLiteral("--mischpultdateien");
    bool bereicheGezeigt = false;
    for (const QString& f : fenster) {
        const QString art = f.section(':', 0, 0);
        const QString wert = f.section(':', 1);
        if (art == QLatin1String("haupt")) {
            // The main window as the window command shows it.
            SoundApp::adresseEmpfangen("kalvero://fenster");
        } else if (art == QLatin1String("panel")) {
            if (bereicheGezeigt) continue;
            bereicheGezeigt = true;
            SoundApp::adresseEmpfangen("kalvero://fenster");
            // Once the main window is there.
            QTimer::singleShot(0, QCoreApplication::instance(), [bereiche] {
                if (auto* rahmen = SPanelRahmen::in(SoundFenster::fenster(A::haupt)))
                    if (SoundPanel* panel = rahmen->panel()) panel->schalterAnwenden(bereiche);
            });
        } else if (art == QLatin1String("klangbild")) {
            KlangBildFenster::gemeinsam().zeigen();
        } else if (art == QLatin1String("einstellungen")) {
            if (wert.isEmpty())
                SoundFenster::zeigen(A::einstellungen);
            else
                SoundFenster::seiteOeffnen(wert.toStdString());
        } else if (art == QLatin1String("ueber")) {
            SoundFenster::zeigen(A::ueber);
        } else if (art == QLatin1String("kaffee")) {
            SoundFenster::zeigen(A::kaffee);
        } else if (art == QLatin1String("update")) {
            SoundFenster::zeigen(A::update);
        } else if (art == QLatin1String("djplayer")) {
            if (!SDJPlayerFenster::fenster()) SDJPlayerDemo::einrichten();
            SDJPlayerFenster::zeigen();
        } else if (art == QLatin1String("mischpultdateien") || art == QLatin1String("mischpult")) {
            if (!SoundFenster::fenster(A::mischpult)) {
                if (art == QLatin1String("mischpult"))
                    SMixAnbindung::gemeinsam().demoEinrichten();
                else
                    SDJPlayerDemo::einrichten();
            }
            SoundFenster::zeigen(A::mischpult);
        } else if (art == QLatin1String("auslagern")) {
            const auto karte = SAuslagern::ausRohwert(wert.toStdString());
            if (!karte) continue;
            if (*karte == SAuslagern::Karte::mischpult && mitDateien) SDJPlayerDemo::einrichten();
            SAuslagern::gemeinsam().auslagern(*karte);
        }
    }
}

// The answer to a later start: the names this program cannot show. The
// others are shown once the answer is out, as a window's first building can
// take longer than the caller waits.
QStringList laterGezeigt(const QStringList& fenster) {
    QStringList nicht, ja;
    for (const QString& f : fenster)
        (zeigbar(f) ? ja : nicht) << f;
    if (!ja.isEmpty()) QTimer::singleShot(0, QCoreApplication::instance(), [ja] { wieGefragtZeigen(ja); });
    return nicht;
}

} // namespace

int SoundApp::laufe(int argc, char** argv) {
    const std::vector<std::string> argumente(argv + 1, argv + argc);
    // The usage, in the chosen interface language, before anything starts.
    if (SoundSchalter::hilfeGefragt(argumente)) {
        SoundOptionen::gemeinsam();
        std::fputs(SoundSchalter::hilfe().c_str(), stdout);
        return 0;
    }
    // The call probe answers before anything of the program starts.
    if (SoundAppDelegate::hat(argumente, "--anruf-aktiv")) {
        QCoreApplication probe(argc, argv);
        return anrufProbe();
    }
    // So does the self-test: a check of its own beside a running copy,
    // which it must neither replace nor disturb.
    if (const auto pid = SoundSelbsttest::pidAusArgumenten(argumente);
        pid && SoundSchalter::pruefen(argumente).urteil == SoundSchalter::Urteil::starten) {
        QCoreApplication probe(argc, argv);
        QCoreApplication::setApplicationVersion(QStringLiteral(KALVERO_VERSION));
        SoundOptionen::gemeinsam();
        return selbsttestAllein(*pid);
    }

    waehlePlattform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvero"));
    QApplication::setOrganizationName(QStringLiteral("Kalvero"));
    QApplication::setApplicationVersion(QStringLiteral(KALVERO_VERSION));
    QApplication::setWindowIcon(QIcon(SoundMenueSymbol::standardRessource()));
    QApplication::setQuitOnLastWindowClosed(false);
    sDunklesAussehen();
    installiereSignale(app);

    // Qt has taken its own options (-platform, -style …) out of the list.
    {
        std::vector<std::string> rest;
        for (const QString& a : app.arguments().mid(1))
            rest.push_back(a.toStdString());
        const auto pruefung = SoundSchalter::pruefen(rest);
        if (pruefung.urteil != SoundSchalter::Urteil::starten) {
            SoundOptionen::gemeinsam();
            std::fputs(SoundSchalter::fehler(pruefung).c_str(), stderr);
            std::fputs("\n\n", stderr);
            std::fputs(SoundSchalter::hilfe().c_str(), stderr);
            return 2;
        }
    }

    // One copy per session: a later start hands its URLs to the running one
    // and asks it for the windows its switches name, the main window when it
    // names none and brings no URL (so starting the program again brings back
    // a window that was closed), then ends with status 0. A URL that is no
    // command is said on the error output, in the interface language, and
    // the start ends with status 2: the running copy answers for the URLs forwarded to it, and a start that
    // would run them itself checks them before anything starts. A running copy that does not answer is said
    // likewise, status 1; no second copy starts: a switch that only a first start can carry out is said,
    // status 2.
    EinzelInstanz instanz;
    const QStringList weitere = app.arguments().mid(1);
    const QStringList adressen = EinzelInstanz::adressenAus(weitere);
    auto unbekannt = [](const QStringList& liste) {
        SoundOptionen::gemeinsam();
        for (const QString& a : liste)
            std::fprintf(stderr, "%s\n", SoundFernsteuerung::meldung(a.toStdString()).c_str());
        return 2;
    };
    if (instanz.beanspruchen() == EinzelInstanz::Rolle::andereLaeuft) {
        std::vector<std::string> rest;
        for (const QString& a : weitere)
            rest.push_back(a.toStdString());
        const auto uebergabe = SoundSchalter::fuerLaufende(rest);
        using U = SoundSchalter::Uebergabe::Art;
        // The self-test ran before this; nothing else starts a second copy.
        if (uebergabe.art != U::zeigen) {
            SoundOptionen::gemeinsam();
            std::fprintf(stderr, "%s\n",
                         mitWert(T("„%@“ wirkt nur beim Start von Kalvero, und Kalvero läuft schon. Beende "
                                   "Kalvero zuerst."),
                                 uebergabe.schalter)
                             .c_str());
            return 2;
        }
        if (uebergabe.art == U::zeigen) {
            auto fenster = uebergabe.fenster;
            if (fenster.empty() && adressen.isEmpty()) fenster.push_back("haupt");
            QStringList namen;
            for (const auto& f : fenster)
                namen << QString::fromStdString(f);
            const auto antwort = instanz.weiterleiten(adressen);
            const auto nichtGezeigt = namen.isEmpty()
                                          ? std::optional<QStringList>(QStringList{})
                                          : (antwort ? instanz.zeigenLassen(namen) : std::nullopt);
            SoundOptionen::gemeinsam();
            if (!antwort || !nichtGezeigt) {
                std::fprintf(stderr, "%s\n", T("Kalvero läuft schon, nimmt aber keine Befehle an.").c_str());
                return 1;
            }
            int status = 0;
            if (!antwort->abgelehnt.isEmpty()) status = unbekannt(antwort->abgelehnt);
            for (const QString& m : antwort->misslungen) {
                std::fprintf(stderr, "%s\n", m.toStdString().c_str());
                status = 2;
            }
            for (const QString& f : *nichtGezeigt) {
                const std::string schalter = SoundSchalter::schalterFuer(f.toStdString());
                const std::string text =
                    SoundSchalter::nurVorfuehrung(f.toStdString())
                        ? mitWert(T("„%@“ wirkt nur im Vorführmodus (KALVERO_DEMO=1), und das laufende "
                                    "Kalvero läuft ohne ihn."),
                                  schalter)
                        : mitWert(T("Das laufende Kalvero kann „%@“ nicht zeigen."), schalter);
                std::fprintf(stderr, "%s\n", text.c_str());
                status = 2;
            }
            return status;
        }
    }
    {
        QStringList falsch;
        for (const QString& a : adressen)
            if (!SoundFernsteuerung::istBefehl(a.toStdString())) falsch << a;
        if (!falsch.isEmpty()) return unbekannt(falsch);
    }
    static_assert(EinzelInstanz::hoechstLaenge == SFernbefehl::hoechstLaenge);
    instanz.setzePruefung([](const QString& a) { return SoundFernsteuerung::istBefehl(a.toStdString()); });
    instanz.setzeZuLangMeldung([](qsizetype bytes) {
        return QString::fromStdString(SoundFernsteuerung::zuLangMeldung(std::size_t(bytes)));
    });
    // A command that fails says why to the start that forwarded it.
    instanz.setzeAusfuehrung([](const QString& a) -> std::optional<QString> {
        const auto fehler = adresseEmpfangen(a.toStdString());
        return fehler ? std::optional<QString>(QString::fromStdString(*fehler)) : std::nullopt;
    });
    // What a later start asks to see.
    instanz.setzeZeigen(&laterGezeigt);
    instanz.setzeFensterAbfrage([] {
        QStringList titel;
        for (const QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isWindow()) titel << w->windowTitle();
        return titel;
    });
    // The installer asks over the bus, so the answer goes out before the quit.
    QObject::connect(
        &instanz, &EinzelInstanz::beendenGewuenscht, &app, [] { SoundApp::beenden(); }, Qt::QueuedConnection);
    app.installEventFilter(new QtBeenden(&app));
    // URLs given to the first start run once the event loop is up, like
    // forwarded ones.
    for (const QString& a : adressen)
        QMetaObject::invokeMethod(&instanz, "Oeffne", Qt::QueuedConnection, Q_ARG(QString, a));
    // Global keys grab on the X server (XWayland on Wayland desktops).
    XcbTastenDienst::alsGemeinsamVormerken();

    // Options that feed the chain's volume curve, the route buffer and the
    // main window's level.
    SoundOptionen::gemeinsam().anbinden({
        [](float e) { SoundKette::kurvenExponent.store(e); },
        [](std::uint32_t n) { SoundWeg::pufferGroesse.store(n); },
        [](bool) {
            if (taskleiste) taskleiste->anwenden();
        },
        [] { SoundFenster::obenAnwenden(); },
    });

    // Qt's own dialogs and buttons speak the interface language, also after
    // the option changes.
    SQtUebersetzung qtTexte;
    qtTexte.anwenden();
    const int sprachBeobachter = SoundOptionen::gemeinsam().beobachte([&qtTexte](SoundOptionen::Feld f) {
        if (f == SoundOptionen::Feld::sprache) qtTexte.anwenden();
    });

    // The live separation's pool, before any chain makes its AI effects.
    SKIPool::gemeinsam();
    if (!SDemoInhalt::an()) tempResteAufraeumen();
    Kern kern(SDemoInhalt::an());
    hinweiseAusgeben(*kern.steuerung);
    panelEinrichten(*kern.steuerung, app.arguments().mid(1));
    djPlayerEinrichten(kern);
    djWidgetsEinrichten();
    djFensterEinrichten();
    djLeistungEinrichten();
    djAnsichtenEinrichten();
    djAnsagenEinrichten();
    autoDjEinrichten();
    gesangEinrichten();
    buehneEinrichten(*kern.audio);
    klangbildEinrichten(*kern.steuerung);
    samplerEinrichten(*kern.steuerung);
    padsEinrichten();
    djPultEinrichten(app, *kern.steuerung);
    mischpultEinrichten();
    spielerAusgabeEinrichten(*kern.steuerung, *kern.audio);
    einstellungenEinrichten(*kern.steuerung, app.arguments());
    updateEinrichten();
    SoundFenster::setzeBau(SoundFenster::Art::haupt, panelBauen);
    // Global keys and remote commands act on the controller; the URLs that
    // waited for it run now.
    // The window opened the way the no-tray hint names: the hint is done.
    SoundSteuerungsAnbindung anbindung(*kern.steuerung, [&kern] {
        // Built once the remote command's answer is out: the panel's first
        // building can take longer than a later start waits.
        QTimer::singleShot(0, kern.steuerung.get(), [&kern] {
            SoundFenster::zeigen(SoundFenster::Art::haupt);
            kern.steuerung->dauerHinweisSchliessen();
        });
    });
    SoundTasten::gemeinsam().setzeSteuerung(&anbindung);
    SoundFernsteuerung fernsteuerung(anbindung, SoundTasten::gemeinsam());
    AppDienste d(app, kern);
    dienste = &d;
    // Windows have a taskbar entry while the option or a detached card asks
    // for one, and always when there is no tray to reach them from.
    STaskleiste leiste(
        [&d] { return taskleisteErzwungen || d.dockSymbol() || !QSystemTrayIcon::isSystemTrayAvailable(); });
    taskleiste = &leiste;
    // A window covered by others paints nothing until it shows again.
    SVerdeckt verdeckt;
    QObject::connect(&SAuslagern::gemeinsam(), &SAuslagern::geaendert, &leiste,
                     [&leiste] { leiste.anwenden(); });
    // A quit from anywhere (menu, signal, a tool's exit()) ends the routes.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] { herunterfahren(); });
    std::atexit(beimExit);
#if QT_CONFIG(sessionmanager)
    // The session is ending: the newest edit goes to disk now, in case the
    // session ends the process without a signal.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&d] { d.einstellungenSichern(); });
#endif

    // The start-up steps after launch, in their fixed order.
    QTimer::singleShot(0, &app, [argumente, &d] { SoundAppDelegate::starten(argumente, version(), d); });
    QTimer::singleShot(0, &app, [&fernsteuerung] { setzeFernsteuerung(&fernsteuerung); });
    const int status = app.exec();
    taskleiste = nullptr;
    SoundOptionen::gemeinsam().vergiss(sprachBeobachter);
    herunterfahren();
    dienste = nullptr;
    setzeFernsteuerung(nullptr);
    SoundTasten::gemeinsam().setzeSteuerung(nullptr);
    return status;
}

void SoundApp::beenden() {
    if (beendet) return;
    beendet = true;
    // Windows first, so nothing they do on closing reaches the routes after
    // they ended.
    fensterSchliessen();
    herunterfahren();
    QCoreApplication::exit(0);
}

void SoundApp::setzeFernsteuerung(SoundFernsteuerung* f) {
    fernsteuerung = f;
    if (!f) return;
    auto wartend = std::move(wartendeAdressen);
    wartendeAdressen.clear();
    for (const auto& a : wartend)
        f->empfangen(a);
}

std::optional<std::string> SoundApp::adresseEmpfangen(const std::string& adresse) {
    if (!fernsteuerung) {
        wartendeAdressen.push_back(adresse);
        return std::nullopt;
    }
    fernsteuerung->empfangen(adresse);
    return fernsteuerung->misslungen();
}
