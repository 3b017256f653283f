/*
 * Runs a whole DJ session as a self-test with the master at zero and leaves a log that ends in a
 * verdict. The entry point empties the log and starts a coroutine on the main loop, which picks a
 * speaker, moves the settings to a store of its own, fills both lists and then makes a pass about
 * once a second. The passes share the transition count, the jump flag and the error flag, which
 * the final phase turns into the verdict before it ends the program. Environment variables select
 * special runs, and a phone call stops the run at the start of a pass.
 */
#include "SDJSelbsttest.h"

#include "SDJSelbsttestAnbindung.h"
#include "SDJSelbsttestLauf.h"
#include "SDJSelbsttestPruefung.h"
#include "SDJTechnikenPruefen.h"
#include "main/autodj/SDJDirigent.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJAusgaenge.h"
#include "main/einstellungen/SPfade.h"
#include "main/player/SPlayerAusgabe.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "plattform/vorgaben/AtomareDatei.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <unistd.h>

namespace P = SDJSelbsttestPruefung;
namespace A = SDJSelbsttestAnbindung;

namespace {

// Created on first use, so it can be set or read without depending on the order in which global
// objects are initialised. All access goes through this one object.
SDJSelbsttest::Umgebung& umgebungFeld() {
    static SDJSelbsttest::Umgebung u;
    return u;
}

const char* env(const char* name) {
    return std::getenv(name);
}

std::string kopf(const std::string& t, std::size_t n) {
    // Cut on whole UTF-8 characters.
    std::size_t i = 0, zeichen = 0;
    // The first byte tells the length of a character: ü begins with 0xC3, so the index moves on by
    // 2 and one character is counted. A text that breaks off inside a character can push the index
    // past the end, which the minimum below catches.
    while (i < t.size() && zeichen < n) {
        const auto c = static_cast<unsigned char>(t[i]);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++zeichen;
    }
    return t.substr(0, std::min(i, t.size()));
}

// Random bytes, written without following a link placed at the path.
void defektSchreiben(const std::filesystem::path& pfad) {
    const int fd = berichtOeffnen(pfad, false);
    if (fd < 0) return;
    std::vector<unsigned char> bytes(4096);
    // If the source cannot be read the buffer stays zeroed, which still gives 4096 bytes that are
    // no playable title.
    std::ifstream zufall("/dev/urandom", std::ios::binary);
    zufall.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    [[maybe_unused]] const auto n = ::write(fd, bytes.data(), bytes.size());
    ::close(fd);
}

// Returns a copy of the paths, so an earlier order can still be compared after the lists have
// changed.
std::vector<std::filesystem::path> orte(SoundDJPlayer& p, int seite) {
    std::vector<std::filesystem::path> o;
    for (const auto& e : p.listen()[std::size_t(seite)])
        o.push_back(e.url);
    return o;
}

// Only the waiting status counts as open. A title with any other status, a failed one included,
// does not hold the run up.
bool offen(SoundDJPlayer& p) {
    for (const auto& liste : p.listen())
        for (const auto& e : liste)
            if (e.status == SDJEintrag::Status::wartet) return true;
    return false;
}

// Drags titles inside list A and from B to A and back, as the DJ window does.
std::string listenZiehen(SoundDJPlayer& p) {
    const auto a0 = orte(p, 0), b0 = orte(p, 1);
    bool ok = true;
    bool gescheitert = false;
    if (a0.size() >= 3) {
        // With the list x, y, z, w the third title laid at place 0 must give z, x, y, w. Laid
        // again without a place, it must stand at the end.
        p.titelLegen(a0[2], 0, 0);
        std::vector<std::filesystem::path> soll{a0[2], a0[0], a0[1]};
        soll.insert(soll.end(), a0.begin() + 3, a0.end());
        ok = orte(p, 0) == soll;
        p.titelLegen(a0[2], 0);
        if (ok) ok = !orte(p, 0).empty() && orte(p, 0).back() == a0[2];
    }
    if (!b0.empty()) {
        const auto b = b0[0];
        // Moves the first title of B to the second place of A: x, y and s, t must become x, s, y
        // and t. The size condition comes before the access to the second entry and keeps it in
        // range.
        p.titelLegen(b, 0, 1);
        const auto a = orte(p, 0);
        const bool bestanden = ok && a.size() == a0.size() + 1 && orte(p, 1).size() + 1 == b0.size() &&
                               a.size() > 1 && a[1] == b;
        // Moved back whatever the result, since the comparison below expects both lists to hold
        // their old contents again.
        p.titelLegen(b, 1, 0);
        gescheitert = !bestanden;
    } else {
        gescheitert = !ok;
    }
    if (!gescheitert) {
        // Order is not compared here, only contents. The sets reveal a lost or foreign title, and
        // the sum of the sizes reveals a doubled one, which a set would hide.
        std::set<std::filesystem::path> vorher(a0.begin(), a0.end()), jetzt;
        vorher.insert(b0.begin(), b0.end());
        const auto a = orte(p, 0), b = orte(p, 1);
        jetzt.insert(a.begin(), a.end());
        jetzt.insert(b.begin(), b.end());
        gescheitert = jetzt != vorher || a.size() + b.size() != a0.size() + b0.size();
    }
    if (gescheitert)
        return "LISTEN-ZIEHEN: FEHLER (" + std::to_string(p.listen()[0].size()) + "/" +
               std::to_string(p.listen()[1].size()) + ")";
    return "LISTEN-ZIEHEN: OK";
}

} // namespace

SDJSelbsttestLauf::SDJSelbsttestLauf()
    : bericht(SDJSelbsttest::berichtDatei()), p(SoundDJPlayer::gemeinsam()) {}

// Opens, writes and closes for every line, so the lines written so far stay in the file even if
// the program ends abruptly. When the report cannot be opened the line is dropped and the run goes
// on.
void SDJSelbsttestLauf::schreibe(const std::string& text) const {
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto z = P::zeile(s, text);
    const int fd = berichtOeffnen(bericht, true);
    if (fd < 0) return;
    [[maybe_unused]] const auto n = ::write(fd, z.data(), z.size());
    ::close(fd);
}

// The returned function points to this run and must not be called after the run is gone. Awaiting
// the tests that receive it keeps that order.
SDJSchreiber SDJSelbsttestLauf::schreiber() const {
    return [this](const std::string& t) { schreibe(t); };
}

// Null when the player is led by another kind of director, so callers test the result before using
// it.
SDJDirigent* SDJSelbsttestLauf::dirigent() const {
    return dynamic_cast<SDJDirigent*>(&p.dirigent());
}

// A callback of the environment takes the place of quitting. Quitting only asks the event loop to
// end and then returns, so the caller has to leave its own coroutine afterwards.
void SDJSelbsttestLauf::ende() const {
    const auto& u = umgebungFeld();
    if (u.beenden)
        u.beenden();
    else
        QCoreApplication::quit();
}

SDJAblauf<> SDJSelbsttestLauf::ablauf() {
    if (SDJSelbsttest::anrufLaeuft()) {
        schreibe("ANRUF läuft – der Test startet nicht (kein Eingriff in Telefonate)");
        schreibe("ERGEBNIS: ANRUF-ABBRUCH");
        ende();
        co_return;
    }
    // The first device whose lower-case name contains one of the two words is taken. Without one
    // the run ends here, before the player has been changed.
    std::optional<SPlayerAusgabe::Geraet> test;
    for (const auto& g : SPlayerAusgabe::geraete()) {
        const auto klein = QString::fromStdString(g.name).toLower().toStdString();
        if (klein.find("lautsprecher") != std::string::npos || klein.find("speaker") != std::string::npos) {
            test = g;
            break;
        }
    }
    if (!test) {
        schreibe("Kein eingebauter Lautsprecher gefunden – der Test startet nicht (er darf kein Headset "
                 "benutzen)");
        schreibe("ERGEBNIS: ANRUF-ABBRUCH");
        ende();
        co_return;
    }
    // The run empties and refills the play lists: on a store of its own, so
    // the user's lists, hot cues and settings stay as they are.
    {
        // The process id keeps simultaneous runs apart, and a leftover file of the same name is
        // removed so that the store starts empty.
        const auto datei =
            SPfade::temp() / ("kalvero-djtest-optionen-" + std::to_string(::getpid()) + ".json");
        std::error_code f;
        std::filesystem::remove(datei, f);
        p.vorgabenUmlenken(std::make_unique<VorgabenSpeicher>(datei));
    }
    SDJAusgaenge(p).geraetWaehlen(test->uid);
    schreibe("Testausgang: " + test->name + " (Lautstärke 0)");
    p.starten();
    p.master = 0.0;
    p.leeren(0);
    p.leeren(1);
    for (const auto& a : argumente) {
        std::error_code f;
        const auto abs = std::filesystem::absolute(a, f);
        dateien.push_back(f ? std::filesystem::path(a) : abs);
    }
    if (P::schalter(env("KALVERO_DJ_DEFEKT"))) {
        const auto defekt = SPfade::temp() / "kalvero-defekt.mp3";
        defektSchreiben(defekt);
        std::vector<std::filesystem::path> neu{defekt};
        // Placed so that the later halving puts one damaged file at the head of each list. With
        // titles a to d the sequence is x, a, b, x, c, d, split after three; with five titles it
        // has seven entries and is again split after three, right before the second x.
        const std::size_t h = argumente.size() / 2;
        neu.insert(neu.end(), dateien.begin(), dateien.begin() + std::ptrdiff_t(h));
        neu.push_back(defekt);
        neu.insert(neu.end(), dateien.begin() + std::ptrdiff_t(h), dateien.end());
        dateien = std::move(neu);
        schreibe("DEFEKT-TEST: je eine beschädigte Datei am Anfang beider Listen");
    }
    const std::size_t m = dateien.size() / 2;
    p.hinzufuegen(std::vector<std::filesystem::path>(dateien.begin(), dateien.begin() + std::ptrdiff_t(m)),
                  0);
    p.hinzufuegen(std::vector<std::filesystem::path>(dateien.begin() + std::ptrdiff_t(m), dateien.end()), 1);
    schreibe("Titel hinzugefügt: links " + std::to_string(p.listen()[0].size()) + ", rechts " +
             std::to_string(p.listen()[1].size()));

    // Waits at most 240 × 0.5 s, two minutes. Titles still waiting after that are listed as FEHLER
    // below, and the run continues.
    for (int i = 0; i < 240 && offen(p); ++i)
        co_await sdjWarte{p.zeitgeber(), 0.5};

    for (const auto& liste : p.listen())
        for (const auto& e : liste) {
            std::string t = "Analyse " + kopf(e.name(), 40) + ": ";
            if (e.status == SDJEintrag::Status::analysiert)
                t += P::fest(e.bpm, 1) + " BPM, " + P::fest(e.dauer, 0) +
                     " s, sicher=" + (e.sicher ? "1" : "0");
            else
                t += "FEHLER";
            schreibe(t);
        }
    schreibe(listenZiehen(p));

    // This run replaces the passes: it writes its own verdict and ends without reaching the final
    // phase.
    if (P::schalter(env("KALVERO_DJ_TECHNIKEN"))) {
        const bool ok = co_await sdjTechnikenPruefen(p, dateien, schreiber());
        schreibe(ok ? "ERGEBNIS: OK (alle Techniken)" : "ERGEBNIS: FEHLER (Techniken)");
        ende();
        co_return;
    }
    if (const auto m4p = P::pfad(env("KALVERO_DJ_M4PLISTE"))) p.hinzufuegen({*m4p}, 0, 0);
    if (const char* stil = env("KALVERO_DJ_STIL"))
        if (const auto s = SDJStile::ausRohwert(stil); s && dirigent()) {
            dirigent()->setzeTestStil(*s);
            schreibe(std::string("Stil erzwungen: ") + stil);
        }
    // The end-of-title check is about the hand-over without a mix: a mix the
    // DJ starts on its own before the jump would leave both decks playing.
    if (P::schalter(env("KALVERO_DJ_ENDE")))
        if (auto* dj = dirigent()) dj->setzeKeinUebergang(true);
    p.kiDJ = true;
    p.eifer = 0.6;
    schreibe("KI-DJ an");

    for (;;) {
        co_await sdjWarte{p.zeitgeber(), 1.0};
        const Weiter w = co_await durchgang();
        if (w == Weiter::abbruch) co_return;
        if (w == Weiter::endphase) break;
        // Raised after the pass, so the first pass sees 0. The limit of 2400 comes to at least 40
        // minutes, after which the final phase judges whatever count was reached.
        if (++durchlauf >= 2400) break;
    }
    endphase();
}

// The result steers the loop in ablauf: an abort has already written its verdict and asked for the
// end, so nothing may follow it; the end phase leads to the closing checks; otherwise the next
// pass comes a second later.
SDJAblauf<SDJSelbsttestLauf::Weiter> SDJSelbsttestLauf::durchgang() {
    if (SDJSelbsttest::anrufLaeuft()) {
        // The player is shut down before anything is written, so the audio output is given up
        // first.
        p.beenden();
        schreibe("ANRUF erkannt – Test wird sofort abgebrochen und der Tonausgang freigegeben");
        schreibe("ERGEBNIS: ANRUF-ABBRUCH");
        ende();
        co_return Weiter::abbruch;
    }
    if (P::schalter(env("KALVERO_DJ_SHOW"))) co_await showPruefungen();
    // Read after the show checks, which may have slept, so that the status line shows the decks as
    // they are now.
    const auto bild = p.decks();

    if (P::pfad(env("KALVERO_DJ_M4P"))) {
        if (geschuetzterTitel()) {
            // This run is not about counting transitions, so a fixed 99 goes to the verdict in
            // place of a real count.
            gezaehlt = 99;
            co_return Weiter::endphase;
        }
        co_return Weiter::weiter;
    }
    // Unlike the runs before and after it, an unfinished wish check does not end the pass: the
    // jump and the counting below still go on.
    if (P::schalter(env("KALVERO_DJ_WUNSCH")) && wunschTitelPruefen()) {
        gezaehlt = 99;
        co_return Weiter::endphase;
    }
    if (P::schalter(env("KALVERO_DJ_ENDE"))) {
        if (titelEnde()) {
            gezaehlt = 99;
            co_return Weiter::endphase;
        }
        co_return Weiter::weiter;
    }

    tonWaechter();
    if (durchlauf == 1 || durchlauf == 2) {
        co_await hotCue();
    } else {
        // Passes are about a second apart, so memory is noted roughly once a minute and the stems
        // and decks every five seconds. Pass 0 satisfies both conditions.
        if (durchlauf % 60 == 0) speicherZeile();
        if (durchlauf % 5 == 0) {
            const auto gain = p.stemGain();
            auto reihe = [&](int d) {
                std::string t = "[";
                for (int i = 0; i < 4; ++i)
                    t += (i ? ", \"" : "\"") + P::fest(gain[std::size_t(d)][std::size_t(i)], 2) + "\"";
                return t + "]";
            };
            schreibe("Spuren bereit: " + P::liste(p.stemsBereit()) + " Verstärkung A " + reihe(0) + " B " +
                     reihe(1));
            auto deck = [&](const SDJDeckAnzeige& d) {
                return kopf(d.titel, 20) + " " + P::fest(d.position, 0) + "/" + P::fest(d.dauer, 0) +
                       " s spielt=" + (d.spielt ? "1" : "0");
            };
            schreibe("A: " + deck(bild[0]) + " | B: " + deck(bild[1]) + " | Status " +
                     P::statusText(p.mischer().status()) + " | Fader " + P::fest(p.crossfader(), 2));
        }
    }
    const std::string plan = p.planText();
    if (!plan.empty() && plan != letzterPlan) {
        schreibe("PLAN: " + plan);
        letzterPlan = plan;
    }
    // The jump comes before the counting. A transition counted in this pass clears the jump flag,
    // so the next jump is made in a later pass at the earliest.
    sprung();
    zaehlen();
    if (gezaehlt >= P::uebergaengeZiel(env("KALVERO_DJ_UEBERGAENGE"))) co_return Weiter::endphase;
    co_return Weiter::weiter;
}

void SDJSelbsttestLauf::tonWaechter() {
    auto& m = p.mischer();
    const int f = m.fuehrend();
    const auto d = p.decks();
    const auto* dj = dirigent();
    // Judges only the plain case: no transition or insert, a single deck playing, and more than 12
    // s to either end of the title. Anything else restarts the silence count.
    const bool beobachtet = m.status() == SPlayerMischStatus::ruhig() && d[std::size_t(f)].spielt &&
                            !d[std::size_t(1 - f)].spielt && d[std::size_t(f)].position > 12.0 &&
                            d[std::size_t(f)].rest > 12.0 && !(dj && dj->einwurfAktiv());
    if (!beobachtet) {
        stilleSekunden = 0;
        return;
    }
    // Called once per pass, so this counts passes of about a second. One reading at or above 0.002
    // sets it back to 0, and eight quiet ones in a row are an error.
    stilleSekunden = p.pegel()[std::size_t(f)] < 0.002f ? stilleSekunden + 1 : 0;
    if (tonGemeldet) return;
    // The fader position should equal the index of the leading deck, 0.0 or 1.0. With deck 0
    // leading, 0.07 is reported. Only the first fault of a run is written.
    if (std::abs(double(m.crossfader()) - f) >= 0.05) {
        schreibe("TON-WÄCHTER: FEHLER – Deck " + std::to_string(f) +
                 " führt, aber Überblend-Regler steht auf " + P::fest(m.crossfader(), 2));
        fehlerGesehen = tonGemeldet = true;
    } else if (stilleSekunden >= 8) {
        schreibe("TON-WÄCHTER: FEHLER – Deck " + std::to_string(f) + " spielt seit 8 s ohne Pegel");
        fehlerGesehen = tonGemeldet = true;
    }
}

// Resident size from /proc; no line when it cannot be read.
void SDJSelbsttestLauf::speicherZeile() {
    std::ifstream statm("/proc/self/statm");
    long long seiten = 0, resident = 0;
    if (!(statm >> seiten >> resident)) return;
    // The second field counts memory pages: 50000 pages of 4096 bytes are 204800000 bytes, written
    // as 195 MB.
    const double bytes = double(resident) * double(::sysconf(_SC_PAGESIZE));
    schreibe("SPEICHER: " + P::fest(bytes / 1048576.0, 0) + " MB");
}

void SDJSelbsttestLauf::sprung() {
    auto* dj = dirigent();
    if (sprungErledigt || durchlauf < 5 || A::gesang(p) || p.mixShow() || !dj || !dj->plan()) return;
    const auto bereit = p.stemsBereit();
    // Wait for the stems, at most until pass 150.
    if (SoundDJPlayer::stemsMoeglich() && !(bereit[0] && bereit[1]) && durchlauf <= 150) return;
    // With a planned mix at 200 s the target is 186 s, and the jump is made only from a position
    // before 183 s. A deck already closer simply plays on.
    const double ziel = dj->plan()->startA - 14.0;
    const int f = p.mischer().fuehrend();
    const auto d = p.decks()[std::size_t(f)];
    auto& deck = p.mischer().deck(f);
    if (d.position < ziel - 3.0 && deck.geladen()) {
        const auto titel = deck.aktuellerTitel();
        deck.springe(ziel * SPlayerTitel::abtastrate, true);
        schreibe("Sprung in Titel " + std::to_string(f) + " auf " + P::fest(ziel, 0) +
                 " s (14 s vor dem Mischpunkt; Titel " + P::fest(titel ? titel->dauer() : d.dauer, 0) +
                 " s)");
    }
    // Set even when no jump was needed, so the attempt is not repeated until a counted transition
    // clears it.
    sprungErledigt = true;
}

void SDJSelbsttestLauf::zaehlen() {
    auto* dj = dirigent();
    if (!dj) return;
    const auto& stile = dj->stile();
    // An empty history gives an empty value, since asking an empty list for its last entry is
    // undefined.
    const auto neuester = stile.empty() ? std::nullopt : std::optional<SDJStil>(stile.back());
    const auto schritt = P::zaehle(stilAnzahl, gezaehlt, dj->stileGesamt(), neuester,
                                   dj->testStil().has_value(), p.mischer().uebergaenge());
    // A new style and a finished mixer transition are separate events. Either one allows a new
    // jump, so that the following transition is reached quickly as well.
    if (schritt.neuerStil) {
        sprungErledigt = false;
        if (neuester == SDJStil::stimmen)
            schreibe("STIMMEN-ÜBERGANG abgeschlossen (" + std::to_string(gezaehlt) + ")");
    }
    if (schritt.mischer) {
        std::string liste = "[";
        for (std::size_t i = 0; i < stile.size(); ++i)
            liste += (i ? ", \"" : "\"") + std::string(SDJStile::rohwert(stile[i])) + "\"";
        schreibe("ÜBERGANG " + std::to_string(gezaehlt) + " abgeschlossen (Stile bisher: " + liste + "])");
        sprungErledigt = false;
    }
}

void SDJSelbsttestLauf::endphase() {
    const bool einzeln = P::schalter(env("KALVERO_DJ_ENDE")) || P::schalter(env("KALVERO_DJ_WUNSCH")) ||
                         P::pfad(env("KALVERO_DJ_M4P"));
    // Stopped first, because the check below reads the recording from its file.
    A::aufnahmeStoppen(p);
    if (!einzeln) aufnahmePruefen();
    if (P::pfad(env("KALVERO_DJ_M4PLISTE"))) {
        const bool ok = !A::extern_(p, 0) && !A::extern_(p, 1);
        schreibe(std::string("M4P-ÜBERSPRUNGEN: der KI-DJ hat den kopiergeschützten Titel nicht geladen → ") +
                 (ok ? "OK" : "FEHLER"));
        if (!ok) fehlerGesehen = true;
    }
    // The reference below binds to this list when there is no director, so it has to live as long
    // as the log is used.
    const std::vector<std::string> leer;
    const auto& log = dirigent() ? dirigent()->einblendungLog() : leer;
    for (const auto& e : log)
        schreibe("EINBLENDUNG: " + e);
    if (P::schalter(env("KALVERO_DJ_SHOW"))) {
        P::Show show;
        show.stemsMoeglich = SoundDJPlayer::stemsMoeglich();
        show.rollFertig = rollFertig;
        show.stimmenRollZaehler = p.stimmenRollZaehler;
        show.gesangFertig = gesangFertig;
        show.gesangOK = gesangOK;
        show.einblendungen = p.mischer().einblendungen();
        const auto e = P::showZusammenfassung(log, show);
        for (const auto& z : e.zeilen)
            schreibe(z);
        if (e.fehler) fehlerGesehen = true;
    }
    // Comes after all the checks, since each of them may still set the error flag, and none clears
    // it.
    schreibe(P::ergebnis(fehlerGesehen, gezaehlt, P::uebergaengeNoetig(env("KALVERO_DJ_UEBERGAENGE"))));
    ende();
}

void SDJSelbsttestLauf::aufnahmePruefen() {
    std::vector<std::uint8_t> bytes;
    // An unset path reaches the check as empty bytes. The removal at the end dereferences the path
    // and so relies on empty bytes giving no result.
    if (aufnahme) {
        std::ifstream ein(*aufnahme, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(ein), {});
    }
    const auto a = P::pruefeAufnahme(bytes);
    if (!a) {
        schreibe("AUFNAHME: Datei fehlt → FEHLER");
        fehlerGesehen = true;
        return;
    }
    schreibe(P::knackserText(*a));
    schreibe(P::aufnahmeText(*a));
    std::error_code f;
    if (const auto behalten = P::pfad(env("KALVERO_DJ_BEHALTEN"));
        behalten && P::schalter(env("KALVERO_DJ_SHOW")))
        schreibe(SDJSelbsttest::hoerprobeBehalten(bytes, *behalten));
    // The audio sample was written from the bytes in memory, so the file can go now. The error
    // code matters: an exception leaving this call would reach the coroutine, which terminates the
    // program.
    std::filesystem::remove(*aufnahme, f);
    if (a->fehler || a->knackser > 0) fehlerGesehen = true;
}

void SDJSelbsttest::setzeUmgebung(Umgebung u) {
    umgebungFeld() = std::move(u);
}

const SDJSelbsttest::Umgebung& SDJSelbsttest::umgebung() {
    return umgebungFeld();
}

// Without a callback no call is assumed, and the run may proceed.
bool SDJSelbsttest::anrufLaeuft() {
    const auto& u = umgebungFeld();
    return u.anruf && u.anruf();
}

std::string SDJSelbsttest::hoerprobeBehalten(const std::vector<std::uint8_t>& bytes,
                                             const std::filesystem::path& ziel) {
    std::error_code f;
    // Never in place of a folder; the copy goes to a temporary sibling and is
    // renamed over the name, which replaces a link placed there instead of
    // following it, and leaves an older file whole when the copy fails.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(ziel, f)))
        return "HÖRPROBE nicht gespeichert: " + ziel.string() + " ist ein Ordner";
    if (!atomarSchreiben(ziel, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return "HÖRPROBE nicht gespeichert: " + ziel.string();
    return "HÖRPROBE gespeichert: " + ziel.string();
}

std::filesystem::path SDJSelbsttest::berichtDatei() {
    return SPfade::temp() / "kalvero-djtest.log";
}

void SDJSelbsttest::laufen(const std::vector<std::string>& argumente) {
    // An empty report, replaced without following a link placed at its name.
    const auto datei = berichtDatei();
    const int fd = berichtOeffnen(datei, false);
    if (fd >= 0) ::close(fd);
    auto lauf = std::make_shared<SDJSelbsttestLauf>();
    lauf->argumente = argumente;
    // The run's first step comes on the next turn of the main loop; the
    // coroutine's own copy of the pointer keeps the run alive.
    lauf->p.zeitgeber().spaeter(0, [lauf] {
        // The pointer is passed as a parameter, not captured: parameters are copied into the
        // coroutine frame, while captures would stay in the lambda object, which is gone after
        // this statement. The detached frame frees itself at the end and releases the run with it.
        [](std::shared_ptr<SDJSelbsttestLauf> l) -> SDJAblauf<> { co_await l->ablauf(); }(lauf).loslassen();
    });
}
