/*
 * Searches for new program versions, installs them and goes back to the kept one. A search fetches
 * a signed manifest and stores an offer; an install works on a copy of that offer, saves the
 * user's data, downloads, checks and unpacks the archive, then starts a detached helper script and
 * quits so that it can swap the program folder. Going back sends the kept copy through the same
 * checks and the same helper. `phase_` ties this together: it tells the views what is going on and
 * keeps installs from overlapping. Clock, prompts, process starts and quitting come in through
 * `Umgebung`.
 */
#include "main/update/SoundUpdate.h"

#include "main/einstellungen/SPfade.h"
#include "main/einstellungen/SUUID.h"
#include "main/einstellungen/SoundProtokoll.h"
#include "main/einstellungen/SoundSicherung.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/ki/SLader.h"
#include "main/steuerung/VozurOrude.h"
#include "main/update/SDienst.h"
#include "main/update/SProgrammPruefung.h"
#include "plattform/archiv/SEntpacker.h"
#include "plattform/desktop/SchlafWaechter.h"
#include "plattform/krypto/SKrypto.h"
#include "plattform/netz/NetzAbruf.h"
#include "plattform/vorgaben/DateiLesen.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#include <QMessageBox>

#include <charconv>
#include <cstdlib>
#include <gnu/libc-version.h>
#include <unistd.h>

#ifndef KALVERO_VERSION
// Used when the build defines nothing; standardUmgebung() turns the empty version into "?".
#define KALVERO_VERSION ""
#endif
#ifndef KALVERO_BUILDNUMMER
#define KALVERO_BUILDNUMMER 0
#endif

namespace fs = std::filesystem;

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QString pfad(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// The shortest text that reads back as the same number, with ".0" for whole
// numbers ("0.5", "1.0").
QString zahlText(double d) {
    // 64 characters are ample for the shortest form of a double. 1 becomes "1.0" and 0.25 stays;
    // "1e-07" already has an `e`, and the `n` in the search set keeps "inf" and "nan" as they are.
    char puffer[64];
    const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, d);
    std::string s(puffer, fehler == std::errc() ? ende : puffer);
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return q(s);
}

// A new folder "kalvero-update-…" in `ort` that only this user can enter;
// none when it cannot be made.
std::optional<fs::path> privaterOrdner(const fs::path& ort) {
    // mkdtemp writes the chosen name over the X's, so it needs this changeable string, which
    // afterwards holds the real path. The folder gets mode 0700. On failure installieren() reports
    // errno, so nothing that could change it may come in between.
    std::string muster = (ort / "kalvero-update-XXXXXX").string();
    if (!::mkdtemp(muster.data())) return std::nullopt;
    return fs::path(muster);
}

} // namespace

QString SoundUpdate::rueckkehrFrage() {
    return q(T("Zur vorigen Programmversion zurückkehren? Kalvero beendet sich dafür und startet neu."));
}

// Without a parent the box belongs to the caller, who must delete it. The answer is read from the
// button's role, not its text, so it does not depend on the language.
QMessageBox* SoundUpdate::rueckkehrBox(const QString& frage, QWidget* eltern) {
    auto* box = new QMessageBox(QMessageBox::Question, q(T("Zur vorigen Programmversion zurückkehren")),
                                frage, QMessageBox::NoButton, eltern);
    box->addButton(q(T("Zurückkehren")), QMessageBox::AcceptRole);
    // Cancel is the default, so a stray Enter does not restart the program.
    box->setDefaultButton(box->addButton(q(T("Abbrechen")), QMessageBox::RejectRole));
    return box;
}

QString SoundUpdate::rueckkehrPruefungText() {
    return q(T("Die gesicherte Programmversion ist nicht unverändert – Kalvero bleibt, wie es ist."));
}

QString SoundUpdate::zuGrossText() {
    return SLader::zuGross();
}

// The limit for the download and the base of the one for unpacking. A stated size counts up to 2
// GiB: 80000000 stays, 3000000000 becomes 2147483648, and 0 or less (no size known) gives the full
// 2 GiB.
std::int64_t SoundUpdate::hoechstBytes(const SUpdateInfo& info) {
    constexpr std::int64_t grenze = std::int64_t(2) << 30;
    return info.groesse > 0 ? std::min(info.groesse, grenze) : grenze;
}

QString SoundUpdate::anrufText() {
    return q(
        T("Gerade läuft ein Telefonat oder eine Aufnahme. Bitte nach dem Gespräch aktualisieren – Kalvero "
          "startet beim Update neu und das würde den Ton unterbrechen."));
}

QString SoundUpdate::zustimmungText() {
    return q(T("Ohne deine Zustimmung zu den Anpassungen wird nichts installiert."));
}

QString SoundUpdate::ortText() {
    return q(T("Kalvero darf sich an diesem Ort nicht selbst ersetzen. Bitte das Programm in seinem "
               "Installationsordner verwenden oder den Installer nutzen."));
}

// Shown as they stand in both languages.
QString SoundUpdate::fehlerText(int code) {
    // installieren() uses codes 2 to 6; a code without a case gives an empty text.
    switch (code) {
    case 1:
        return SLader::nichtGeliefert();
    case 2:
        return QStringLiteral("Adresse ungültig");
    case 3:
        return QStringLiteral("Die Prüfsumme der Update-Datei stimmt nicht – es wurde nichts installiert.");
    case 4:
        return QStringLiteral("Die Update-Datei ließ sich nicht entpacken.");
    case 5:
        return QStringLiteral("Die Signatur der neuen Version stimmt nicht – es wurde nichts installiert.");
    case 6:
        return QStringLiteral("Der Update-Helfer fehlt im Programm.");
    default:
        return {};
    }
}

// Fills the environment for the real program. The functions set here are the ones the rest of the
// class calls instead of reaching for the system itself.
SoundUpdate::Umgebung SoundUpdate::standardUmgebung() {
    Umgebung u;
    u.dienst = [] { return SDienst::dienst(); };
    u.schluessel = std::string(SDienst::standardSchluessel());
    u.programmOrdner = SProgrammOrt::programmOrdner();
    // An installed program folder names its own build; a build without one
    // (run from the build tree) uses the values it was compiled with.
    const auto info = SProgrammPruefung::info(u.programmOrdner);
    const auto build = info ? SUpdateManifest::buildAusText(info->build) : std::nullopt;
    // Three cases: a readable build in the folder's info counts; info with an unreadable build
    // counts as 0; only without any info does the compiled number apply.
    u.meineBuild = build.value_or(info ? 0 : KALVERO_BUILDNUMMER);
    const std::string version = info ? info->version : std::string(KALVERO_VERSION);
    u.meineVersion = version.empty() ? std::string("?") : version;
    // A release names the lowest C library it runs on; the kernel's release
    // says nothing about that.
    u.system = SUpdateManifest::osVersion(::gnu_get_libc_version());
    u.programmSicherung = SPfade::programmSicherung();
    u.updateMarker = SPfade::updateMarker();
    u.mikroInBenutzung = [] { return VozurOrude::gemeinsam().mikroInBenutzung(); };
    u.hinweis = [](const QString& text) { VozurOrude::gemeinsam().meldeHinweis(text.toStdString()); };
    // An empty result means success and a text is the error, so `if (auto f = u_.sichern(...))` at
    // the callers is the failure branch.
    u.sichern = [](const std::string& grund) -> std::optional<std::string> {
        auto e = SoundSicherung::anlegen(grund);
        if (e.ok()) return std::nullopt;
        return e.fehler;
    };
    // Detached, so the started process lives on when this program quits. True only says that it
    // was started, not that it succeeded.
    u.starten = [](const QString& programm, const QStringList& argumente) {
        return QProcess::startDetached(programm, argumente);
    };
    u.beenden = [] { QCoreApplication::quit(); };
    u.bestaetigen = [](const QString& frage) {
        std::unique_ptr<QMessageBox> box(rueckkehrBox(frage));
        // exec() runs its own event loop until the box closes, so timers and network replies go on
        // meanwhile. No clicked button counts as no.
        box->exec();
        return box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole;
    };
    u.ausfuehren = [](const QString& programm, const QStringList& argumente) {
        QProcess p;
        p.start(programm, argumente);
        // Blocks the caller for up to 10 seconds. A failed start, a time-out and a crash all give
        // -1. After the kill it waits once more, so the QProcess is not destroyed while its child
        // still runs.
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(1000);
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    u.jetzt = [] { return QDateTime::currentDateTime(); };
    const char* demo = std::getenv("KALVERO_DEMO");
    // Exactly "1" switches the demo on; unset or anything else leaves it off. planen() then
    // schedules no searches.
    u.demo = demo && std::string_view(demo) == "1";
    return u;
}

SoundUpdate::SoundUpdate(Umgebung u, QObject* eltern)
    : QObject(eltern), u_(std::move(u)), netz_(std::make_unique<QNetworkAccessManager>()) {
    // Only the clock gets a stand-by here. `dienst` and `starten` are called without a test and
    // must be set; the other functions are tested before each call and may be empty, where an
    // empty `bestaetigen` counts as no.
    if (!u_.jetzt) u_.jetzt = [] { return QDateTime::currentDateTime(); };
}

// Defined here because deleting through the unique_ptr needs QNetworkAccessManager as a complete
// type.
SoundUpdate::~SoundUpdate() = default;

SoundUpdate& SoundUpdate::gemeinsam() {
    // Built on the first call, which must come after the application object exists, since that
    // becomes the parent. The timers start here and not in the constructor, so an instance made
    // elsewhere searches only when told to.
    static SoundUpdate* einzig = [] {
        auto* s = new SoundUpdate(standardUmgebung(), QCoreApplication::instance());
        s->planen();
        return s;
    }();
    return *einzig;
}

// A fixed text form of a phase, not translated: half a download gives laedt(0.5), a finished one
// laedt(1.0).
QString SoundUpdate::text(const Phase& phase) {
    switch (phase.art) {
    case Art::ruhig:
        return QStringLiteral("ruhig");
    case Art::sucht:
        return QStringLiteral("sucht");
    case Art::sichert:
        return QStringLiteral("sichert");
    case Art::laedt:
        return QStringLiteral("laedt(") + zahlText(phase.anteil) + QStringLiteral(")");
    case Art::prueft:
        return QStringLiteral("prueft");
    case Art::ersetzt:
        return QStringLiteral("ersetzt");
    case Art::fehler:
        return QStringLiteral("fehler(\"") + phase.meldung + QStringLiteral("\")");
    }
    return {};
}

// True from the saving of the data until the swap. A search does not count, so an install may
// begin while one is still waiting for its answer.
bool SoundUpdate::installiertGerade() const {
    switch (phase_.art) {
    case Art::sichert:
    case Art::laedt:
    case Art::prueft:
    case Art::ersetzt:
        return true;
    default:
        return false;
    }
}

bool SoundUpdate::vorigeVersionDa() const {
    return SProgrammOrt::vorigeDa(u_.programmSicherung);
}

void SoundUpdate::setzePhase(Phase p) {
    // An unchanged phase sends no signal, so repeated progress with the same share does not make
    // the views update.
    if (p == phase_) return;
    phase_ = std::move(p);
    emit geaendert();
}

// The order decides: a running search comes first, then the last failure, and only then the
// result, so an older "up to date" does not show after a failed check.
QString SoundUpdate::standText() const {
    if (phase_.art == Art::sucht) return q(T("Suche nach Updates …"));
    if (suchFehler_) {
        QString t = q(T("Suche nach Updates fehlgeschlagen: %@"));
        t.replace(QStringLiteral("%@"), *suchFehler_);
        return t;
    }
    return aktuell_ ? q(T("Kalvero ist auf dem neuesten Stand.")) : q(T("Noch nicht nach Updates gesucht."));
}

// Starts only from rest or after an error; in any other phase it just calls `fertig`. `fertig` may
// be empty and is also called when the search fails.
void SoundUpdate::suchen(std::function<void()> fertig) {
    if (phase_.art != Art::ruhig && phase_.art != Art::fehler) {
        if (fertig) fertig();
        return;
    }
    // This also clears an earlier error phase, since the search ends in `ruhig`.
    setzePhase({Art::sucht});
    // Every way out records whether the check failed and why, so no view
    // reports an unreached server as "up to date". The reason goes to the
    // log in German when it differs from the last check's.
    auto ende = [this, fertig = std::move(fertig)](std::optional<std::string> grund, QString wert = {}) {
        // `grund` is the German text and also the key for the translation, so the value goes in
        // afterwards: "Fehler am Server (%@)" with 503 becomes "Fehler am Server (503)". The log
        // gets the same without translation.
        if (grund) {
            QString t = q(T(*grund));
            t.replace(QStringLiteral("%@"), wert);
            suchFehler_ = t;
            std::string deutsch = *grund;
            if (const auto stelle = deutsch.find("%@"); stelle != std::string::npos)
                deutsch.replace(stelle, 2, wert.toStdString());
            // A server that stays down gives one log line, not one per search; the first success
            // after it is logged as well.
            if (deutsch != letzterGrund_) SoundProtokoll::schreibe("Update-Suche fehlgeschlagen: " + deutsch);
            letzterGrund_ = std::move(deutsch);
        } else {
            suchFehler_.reset();
            if (!letzterGrund_.empty()) SoundProtokoll::schreibe("Update-Suche wieder erfolgreich");
            letzterGrund_.clear();
        }
        // An install may have started while the answer was on its way; its phase must not be set
        // back to `ruhig`.
        if (phase_.art == Art::sucht) setzePhase({Art::ruhig});
        // Needed besides the phase's own signal: the offer and the failure text may have changed
        // even where the phase was left alone.
        emit geaendert();
        if (fertig) fertig();
    };
    // Strict mode refuses a malformed address instead of repairing it, so the test below can catch
    // it.
    const QUrl adresse(q(u_.dienst() + "/v1/version"), QUrl::StrictMode);
    if (!adresse.isValid()) {
        ende("ungültige Adresse");
        return;
    }
    QNetworkRequest anfrage(adresse);
    // Qt's limit runs out after 12 seconds without any data and starts again with each byte, so it
    // alone does not stop a slow trickle.
    anfrage.setTransferTimeout(12000);
    // Redirects are followed, but not from https to http.
    anfrage.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* antwort = netz_->get(anfrage);
    // A signed manifest is a few kilobytes; an endless or trickling answer
    // ends at the limits instead of filling the memory or holding the check.
    NetzAbruf::bewachen(antwort, versionsGrenzen, [this, ende = std::move(ende)](NetzAbruf::Ergebnis e) {
        // The checks go from the most exact cause to the most general, as one failure can meet
        // several of them.
        if (e.abbruch == NetzAbruf::Abbruch::zuGross) return ende("Antwort des Servers zu groß");
        // Our limits, or the request's own time-out (Qt cancels it then).
        if (e.abbruch != NetzAbruf::Abbruch::keiner || e.fehler == QNetworkReply::TimeoutError ||
            e.fehler == QNetworkReply::OperationCanceledError)
            return ende("keine rechtzeitige Antwort vom Server");
        // The status comes before the network error because Qt reports an answer such as 404 as
        // both, and the number tells more. 0 stands for no status received.
        const int status = e.status.value_or(0);
        if (status != 0 && status != 200) return ende("Fehler am Server (%@)", QString::number(status));
        // No answer at all, or one cut off on the way.
        if (status == 0 || e.fehler != QNetworkReply::NoError) return ende("keine Verbindung zum Server");
        auto info =
            SUpdateManifest::lesen(std::string_view(e.koerper.constData(), e.koerper.size()), u_.schluessel);
        if (!info) return ende("ungültige Antwort vom Server");
        // Set only after a valid answer, so a failed search does not hold back the next one in
        // suchenWennNoetig(). The failures above also leave an earlier offer as it was.
        geprueftAm_ = u_.jetzt();
        // Offer and `aktuell_` change together: either there is an offer, or this version counts
        // as current.
        if (SUpdateManifest::angeboten(*info, u_.meineBuild, u_.system)) {
            info_ = std::move(*info);
            aktuell_ = false;
        } else {
            info_.reset();
            aktuell_ = true;
        }
        ende(std::nullopt);
    });
}

// Skips the search if the last valid answer is at most 10 seconds old: after 4 seconds only
// `fertig` runs, after 11 a new search starts.
void SoundUpdate::suchenWennNoetig(std::function<void()> fertig) {
    if (!geprueftAm_ || geprueftAm_->msecsTo(u_.jetzt()) > 10000) {
        suchen(std::move(fertig));
        return;
    }
    if (fertig) fertig();
}

// The phase is set first, so `fertig` already finds the error in place.
void SoundUpdate::scheitern(const QString& meldung, std::function<void()>& fertig) {
    setzePhase(Phase::fehlerMit(meldung));
    if (fertig) fertig();
}

// Runs in stages: refusals that cost nothing, then saving, download, checks and the handover to
// the helper. Each early exit sets an error phase, apart from the first, which changes nothing.
// `zugestimmt` matters only for an offer with a migration.
void SoundUpdate::installieren(bool zugestimmt, std::function<void()> fertig) {
    // One install at a time: a second would download again and start a
    // second helper racing the first on the program folder.
    if (!info_ || installiertGerade()) {
        if (fertig) fertig();
        return;
    }
    // The offer as it stood when the user chose it; a check meanwhile may
    // replace `info_`.
    const SUpdateInfo angebot = *info_;
    if (u_.mikroInBenutzung && u_.mikroInBenutzung()) return scheitern(anrufText(), fertig);
    if (!angebot.migration.empty() && !zugestimmt) return scheitern(zustimmungText(), fertig);
    const fs::path ort =
        u_.arbeitsOrdner.empty() ? fs::path(QDir::tempPath().toStdString()) : u_.arbeitsOrdner;
    // Refused here, while the program still runs: a helper that cannot take
    // the paths would leave it quit and not started again.
    if (!SProgrammOrt::ersetzbar(u_.programmOrdner) || !uebergebbar(ort)) return scheitern(ortText(), fertig);

    // From here installiertGerade() is true and further calls are turned away.
    setzePhase({Art::sichert});
    // Without a saved state nothing is installed; at this point nothing has been downloaded
    // either.
    if (u_.sichern)
        if (auto f = u_.sichern("vor-Update-" + u_.meineVersion)) return scheitern(q(*f), fertig);

    setzePhase({Art::laedt, 0});
    const QUrl adresse(q(u_.dienst() + "/dl/" + angebot.datei), QUrl::StrictMode);
    if (!adresse.isValid()) return scheitern(fehlerText(2), fertig);
    // Archive and unpacked program stay private and go on every way out;
    // only the checked program is left for the helper, which copies it,
    // checks its copy again and removes the folder when it ends.
    const auto arbeit = privaterOrdner(ort);
    if (!arbeit) return scheitern(q(std::generic_category().message(errno)), fertig);
    // From here on failures go through this instead of scheitern(), so the working folder is
    // removed too. It keeps its own copy of the path because the download's callback uses it
    // later. An error while removing is ignored in favour of the real message.
    auto aufgeben = [this, arbeit = *arbeit](const QString& meldung, std::function<void()>& fertig) {
        std::error_code egal;
        fs::remove_all(arbeit, egal);
        scheitern(meldung, fertig);
    };
    auto* lader = new SLader(this);
    connect(lader, &SLader::fortschritt, this, [this](double a) { setzePhase({Art::laedt, a}); });
    SLader::Grenzen grenzen;
    grenzen.ordner = *arbeit;
    grenzen.hoechstBytes = hoechstBytes(angebot);
    grenzen.stilleMs = 30000;
    // The callback owns the offer, the path and `fertig`, as this function may have returned when
    // it runs. It is mutable because aufgeben() takes `fertig` by a reference that is not const.
    lader->laden(
        adresse, grenzen,
        [this, lader, info = angebot, arbeit = *arbeit, aufgeben,
         fertig = std::move(fertig)](SLader::Ergebnis e) mutable {
            // Deleted later and not at once, because the loader may still be running the code that
            // called this.
            lader->deleteLater();
            if (!e.fehler.isEmpty()) return aufgeben(e.fehler, fertig);
            // Hashing, unpacking and the checks run here on the main thread; the
            // views show `prueft` meanwhile.
            setzePhase({Art::prueft});
            // The hash is compared before unpacking, so an archive that differs from the offer is
            // not opened at all.
            const auto hash = SKrypto::sha256Datei(e.datei);
            if (!hash) return aufgeben(QStringLiteral("Die Update-Datei ließ sich nicht lesen."), fertig);
            if (SKrypto::hex(*hash) != info.sha256) return aufgeben(fehlerText(3), fertig);
            // The archive has to hold a top folder of this name; it is what gets checked and
            // handed over.
            const fs::path neu = arbeit / "Kalvero";
            std::error_code fehler;
            // No more than the signed offer's size allows is written.
            const bool entpackt =
                SEntpacker::entpacken(e.datei, arbeit, nullptr,
                                      SEntpacker::hoechstensAusgepackt(std::uintmax_t(hoechstBytes(info))));
            fs::remove(e.datei, fehler);
            if (!entpackt) return aufgeben(fehlerText(4), fertig);
            // The offer's build is passed in, so a signed program of another build does not pass
            // for the one offered.
            if (!SProgrammPruefung::pruefen(neu, u_.schluessel, info.build, bundleKennung))
                return aufgeben(fehlerText(5), fertig);
            // Looks in the program running now, whose helper does the swap, not in the new one.
            if (!helferDa()) return aufgeben(fehlerText(6), fertig);

            setzePhase({Art::ersetzt});
            // An existing folder is no error but makes the call return false, so the error code is
            // tested instead.
            fs::create_directories(u_.programmSicherung, fehler);
            if (fehler) return aufgeben(q(fehler.message()), fertig);
            if (!u_.starten(QStringLiteral("/bin/bash"),
                            helferArgumente(neu, QStringLiteral("Programm-vorher"), info.build, arbeit)))
                return aufgeben(QStringLiteral("Der Update-Helfer ließ sich nicht starten."), fertig);
            // The quit waits in the event loop, so `fertig` below still runs before it.
            QTimer::singleShot(u_.beendenNachMs, this, [this] {
                if (u_.beenden) u_.beenden();
            });
            if (fertig) fertig();
        });
}

// Both files must be there. The error_code form gives false for a missing or unreadable path
// instead of throwing.
bool SoundUpdate::helferDa() const {
    std::error_code fehler;
    return fs::is_regular_file(SProgrammOrt::helfer(u_.programmOrdner), fehler) &&
           fs::is_regular_file(SProgrammOrt::tauschWerkzeug(u_.programmOrdner), fehler);
}

// One path that the helper cannot take is enough to refuse.
bool SoundUpdate::uebergebbar(const fs::path& arbeit) const {
    for (const auto& p : {u_.programmOrdner, u_.programmSicherung, u_.updateMarker, arbeit})
        if (!SProgrammOrt::uebergebbar(p)) return false;
    return true;
}

// Bash gets `-c` and a fixed command; the helper's path becomes $0 and the rest $1 onwards:
// process id, program folder, new program, backup folder, marker, "starten", name, build, key. The
// order is a contract with the script. The trailing & and nohup let the shell end at once while
// the helper lives on past this program.
QStringList SoundUpdate::helferArgumente(const fs::path& neu, const QString& name, std::int64_t build,
                                         const fs::path& arbeit) const {
    // Every value is an argument of its own; the command text is constant.
    QStringList a{QStringLiteral("-c"),
                  QStringLiteral("nohup /bin/bash \"$0\" \"$@\" >/dev/null 2>&1 &"),
                  pfad(SProgrammOrt::helfer(u_.programmOrdner)),
                  QString::number(::getpid()),
                  pfad(u_.programmOrdner),
                  pfad(neu),
                  pfad(u_.programmSicherung),
                  pfad(u_.updateMarker),
                  QStringLiteral("starten"),
                  name,
                  QString::number(build),
                  q(u_.schluessel)};
    // The tenth argument, given only by an install; going back has no working folder to clear.
    if (!arbeit.empty()) a << pfad(arbeit);
    return a;
}

// A text means it was refused and is also set as the error phase. An empty result covers the rest:
// nothing to go back to, declined by the user, or started and about to quit.
std::optional<QString> SoundUpdate::zurueckZurVorigenVersion() {
    if (!vorigeVersionDa() || installiertGerade() || !helferDa()) return std::nullopt;
    auto ablehnen = [this](const QString& text) -> std::optional<QString> {
        setzePhase(Phase::fehlerMit(text));
        return text;
    };
    // A restart would cut the call's sound, as an install would.
    if (u_.mikroInBenutzung && u_.mikroInBenutzung()) return ablehnen(anrufText());
    if (!uebergebbar()) return ablehnen(ortText());
    // Asked after the cheap checks, so the user does not confirm something that is then refused
    // for the place or a call.
    if (!u_.bestaetigen || !u_.bestaetigen(rueckkehrFrage())) return std::nullopt;
    // The kept copy passes the same checks as a download before it is put
    // back: signed by the release key, the content list unchanged, its own
    // identity and build.
    const fs::path vorige = SProgrammOrt::vorige(u_.programmSicherung);
    // There is no offer here, so the expected build comes from the copy's own info; an unreadable
    // one is refused.
    const auto info = SProgrammPruefung::info(vorige);
    const auto build = info ? SUpdateManifest::buildAusText(info->build) : std::nullopt;
    if (!build || !SProgrammPruefung::pruefen(vorige, u_.schluessel, *build, bundleKennung))
        return ablehnen(rueckkehrPruefungText());
    if (u_.sichern)
        if (auto f = u_.sichern("vor-Rueckkehr")) return ablehnen(q(*f));
    std::error_code fehler;
    fs::create_directories(u_.programmSicherung, fehler);
    if (fehler) return ablehnen(q(fehler.message()));
    if (!u_.starten(QStringLiteral("/bin/bash"),
                    helferArgumente(vorige, QStringLiteral("Programm-zurueck"), *build)))
        return ablehnen(QStringLiteral("Der Update-Helfer ließ sich nicht starten."));
    // Unlike an install, this asks to quit at once, without a delay.
    if (u_.beenden) u_.beenden();
    return std::nullopt;
}

// Finishes a swap that left its `.tausch` entry in the backup folder. The helper is run directly
// with the mode "nachholen" and waited for, up to 10 seconds in the standard environment, and its
// result is not used. Without the entry or the helper nothing happens.
void SoundUpdate::tauschNachholen() {
    std::error_code fehler;
    if (!fs::exists(u_.programmSicherung / ".tausch", fehler) || !u_.ausfuehren) return;
    const fs::path helfer = SProgrammOrt::helfer(u_.programmOrdner);
    if (!fs::is_regular_file(helfer, fehler)) return;
    u_.ausfuehren(QStringLiteral("/bin/bash"),
                  {pfad(helfer), QStringLiteral("nachholen"), pfad(u_.programmSicherung)});
}

void SoundUpdate::nachUpdateHinweis() {
    // The helper writes a version number there; anything but a small regular
    // file is not read (a FIFO would block the start).
    const auto inhalt = DateiLesen::lesen(u_.updateMarker, 4096);
    // No marker is the usual case at a start and is not logged; anything else unreadable is logged
    // and left where it is.
    if (inhalt.art == DateiLesen::Art::fehlt) return;
    if (!inhalt.gelesen()) {
        SoundProtokoll::schreibe("Update-Notiz nicht gelesen (" + DateiLesen::text(inhalt) +
                                 "): " + u_.updateMarker.string());
        return;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    // decode() works only when its result is turned into a QString, so the type has to be written
    // out: with `auto`, hasError() would be asked before anything was decoded.
    const QString text = utf8.decode(QByteArray::fromStdString(inhalt.bytes));
    if (utf8.hasError()) return;
    std::error_code egal;
    // Removed before the note is shown, so the next start does not repeat it.
    fs::remove(u_.updateMarker, egal);
    QString note =
        q(T("Kalvero wurde auf Version %@ aktualisiert – deine Einstellungen, Profile und Bilder sind "
            "unverändert."));
    // trimmed() drops the line end a script leaves, so "1.4" with a newline fits into the
    // sentence.
    note.replace(QStringLiteral("%@"), text.trimmed());
    if (u_.hinweis) u_.hinweis(note);
}

void SoundUpdate::planen() {
    // `takt_` doubles as the mark that planning is done, so a second call adds no second set of
    // timers and connections.
    if (u_.demo || takt_) return;
    // The first search waits 4 seconds; the timer below fires only after a full interval.
    QTimer::singleShot(4000, this, [this] { suchen(); });
    takt_ = new QTimer(this);
    // Seconds to milliseconds; an int holds about 24 days of them, so the interval must stay below
    // that.
    takt_->setInterval(static_cast<int>(abfrageSekunden * 1000));
    connect(takt_, &QTimer::timeout, this, [this] { suchen(); });
    takt_->start();
    // Without a graphical application the cast gives null and only the timers and the wake-up
    // signal are left.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            // Coming to the front can happen often, so this goes through the 10 second limit
            // instead of searching each time.
            if (s == Qt::ApplicationActive) suchenWennNoetig();
        });
    auto* schlaf = new SchlafWaechter(QDBusConnection::systemBus(), this);
    connect(schlaf, &SchlafWaechter::aufgewacht, this, &SoundUpdate::aufgewacht);
}

void SoundUpdate::aufgewacht() {
    // Waits 4 seconds after waking before it asks the server. If another search or an install is
    // running by then, suchen() returns without a second request.
    QTimer::singleShot(4000, this, [this] { suchen(); });
}
