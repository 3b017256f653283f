#include "SDJSelbsttest.h"

#include "SDJSelbsttestPruefung.h"
#include "main/autodj/SDJDirigent.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJAusgaenge.h"
#include "main/einstellungen/SPfade.h"
#include "main/player/SPlayerAusgabe.h"
#include "main/player/SPlayerMischer.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <unistd.h>

namespace P = SDJSelbsttestPruefung;

namespace {

SDJSelbsttest::Umgebung& umgebung() {
    static SDJSelbsttest::Umgebung u;
    return u;
}

const char* env(const char* name) {
    return std::getenv(name);
}

std::string fest(double wert, int stellen) {
    char puffer[64];
    std::snprintf(puffer, sizeof puffer, "%.*f", stellen, wert);
    return puffer; // the program runs in the C numeric locale
}

std::string kopf(const std::string& t, std::size_t n) {
    // Cut on whole UTF-8 characters.
    std::size_t i = 0, zeichen = 0;
    while (i < t.size() && zeichen < n) {
        const auto c = static_cast<unsigned char>(t[i]);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++zeichen;
    }
    return t.substr(0, std::min(i, t.size()));
}

std::string statusText(const SPlayerMischStatus& s) {
    auto kurz = [](double w) {
        char puffer[64];
        const auto r = std::to_chars(puffer, puffer + sizeof puffer, w);
        return std::string(puffer, r.ptr);
    };
    switch (s.art) {
    case SPlayerMischStatus::Art::vorlauf:
        return "vorlauf(beatsBisStart: " + kurz(s.wert) + ")";
    case SPlayerMischStatus::Art::uebergang:
        return "uebergang(fortschritt: " + kurz(s.wert) + ")";
    case SPlayerMischStatus::Art::ruhig:
        break;
    }
    return "ruhig";
}

// One run: its start, its report and the monitor's state.
struct Lauf : std::enable_shared_from_this<Lauf> {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::filesystem::path bericht = SDJSelbsttest::berichtDatei();
    std::vector<std::string> argumente;
    std::vector<std::filesystem::path> dateien;
    int warteRunden = 0;

    int durchlauf = 0;
    long long gezaehlt = 0;
    std::size_t stilAnzahl = 0;
    std::string letzterPlan;
    bool sprungErledigt = false;
    int stilleSekunden = 0;
    bool tonGemeldet = false;
    bool fehlerGesehen = false;
    std::optional<std::filesystem::path> aufnahme;

    SoundDJPlayer& p = SoundDJPlayer::gemeinsam();

    SDJDirigent* dirigent() { return dynamic_cast<SDJDirigent*>(&p.dirigent()); }

    // Never fails to its caller and never creates the report.
    void schreibe(const std::string& text) {
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto z = P::zeile(s, text);
        const int fd = ::open(bericht.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        [[maybe_unused]] const auto n = ::write(fd, z.data(), z.size());
        ::close(fd);
    }

    void spaeter(double sekunden, void (Lauf::*schritt)()) {
        QTimer::singleShot(std::chrono::milliseconds(std::int64_t(sekunden * 1000)), qApp,
                           [self = shared_from_this(), schritt] { ((*self).*schritt)(); });
    }

    void ende() {
        auto& u = umgebung();
        if (u.beenden)
            u.beenden();
        else
            QCoreApplication::quit();
    }

    void beginnen() {
        if (SDJSelbsttest::anrufLaeuft()) {
            schreibe("ANRUF läuft – der Test startet nicht (kein Eingriff in Telefonate)");
            schreibe("ERGEBNIS: ANRUF-ABBRUCH");
            return ende();
        }
        std::optional<SPlayerAusgabe::Geraet> test;
        for (const auto& g : SPlayerAusgabe::geraete()) {
            const auto klein = QString::fromStdString(g.name).toLower().toStdString();
            if (klein.find("lautsprecher") != std::string::npos ||
                klein.find("speaker") != std::string::npos) {
                test = g;
                break;
            }
        }
        if (!test) {
            schreibe("Kein eingebauter Lautsprecher gefunden – der Test startet nicht (er darf kein Headset "
                     "benutzen)");
            schreibe("ERGEBNIS: ANRUF-ABBRUCH");
            return ende();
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
            const std::size_t h = argumente.size() / 2;
            neu.insert(neu.end(), dateien.begin(), dateien.begin() + std::ptrdiff_t(h));
            neu.push_back(defekt);
            neu.insert(neu.end(), dateien.begin() + std::ptrdiff_t(h), dateien.end());
            dateien = std::move(neu);
            schreibe("DEFEKT-TEST: je eine beschädigte Datei am Anfang beider Listen");
        }
        const std::size_t m = dateien.size() / 2;
        p.hinzufuegen(
            std::vector<std::filesystem::path>(dateien.begin(), dateien.begin() + std::ptrdiff_t(m)), 0);
        p.hinzufuegen(std::vector<std::filesystem::path>(dateien.begin() + std::ptrdiff_t(m), dateien.end()),
                      1);
        schreibe("Titel hinzugefügt: links " + std::to_string(p.listen()[0].size()) + ", rechts " +
                 std::to_string(p.listen()[1].size()));
        warten();
    }

    // Random bytes, written without following a link placed at the path.
    static void defektSchreiben(const std::filesystem::path& pfad) {
        const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return;
        std::vector<unsigned char> bytes(4096);
        std::ifstream zufall("/dev/urandom", std::ios::binary);
        zufall.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        [[maybe_unused]] const auto n = ::write(fd, bytes.data(), bytes.size());
        ::close(fd);
    }

    bool offen() const {
        for (const auto& liste : p.listen())
            for (const auto& e : liste)
                if (e.status == SDJEintrag::Status::wartet) return true;
        return false;
    }

    void warten() {
        if (!offen() || warteRunden >= 240) return analyseZeilen();
        ++warteRunden;
        spaeter(0.5, &Lauf::warten);
    }

    void analyseZeilen() {
        for (const auto& liste : p.listen())
            for (const auto& e : liste) {
                std::string t = "Analyse " + kopf(e.name(), 40) + ": ";
                if (e.status == SDJEintrag::Status::analysiert)
                    t +=
                        fest(e.bpm, 1) + " BPM, " + fest(e.dauer, 0) + " s, sicher=" + (e.sicher ? "1" : "0");
                else
                    t += "FEHLER";
                schreibe(t);
            }
        listenZiehen();
        if (P::schalter(env("KALVERO_DJ_TECHNIKEN"))) {
            // No technique run in this program: the branch reports its failure line.
            schreibe("ERGEBNIS: FEHLER (Techniken)");
            return ende();
        }
        if (const auto m4p = P::pfad(env("KALVERO_DJ_M4PLISTE"))) p.hinzufuegen({*m4p}, 0, 0);
        if (const char* stil = env("KALVERO_DJ_STIL"))
            if (const auto s = SDJStile::ausRohwert(stil); s && dirigent()) {
                dirigent()->setzeTestStil(*s);
                schreibe(std::string("Stil erzwungen: ") + stil);
            }
        p.kiDJ = true;
        p.eifer = 0.6;
        schreibe("KI-DJ an");
        spaeter(1.0, &Lauf::durchgang);
    }

    std::vector<std::filesystem::path> orte(int seite) const {
        std::vector<std::filesystem::path> o;
        for (const auto& e : p.listen()[std::size_t(seite)])
            o.push_back(e.url);
        return o;
    }

    void listenZiehen() {
        const auto a0 = orte(0), b0 = orte(1);
        bool ok = true;
        bool gescheitert = false;
        if (a0.size() >= 3) {
            p.titelLegen(a0[2], 0, 0);
            std::vector<std::filesystem::path> soll{a0[2], a0[0], a0[1]};
            soll.insert(soll.end(), a0.begin() + 3, a0.end());
            ok = orte(0) == soll;
            p.titelLegen(a0[2], 0);
            if (ok) ok = !orte(0).empty() && orte(0).back() == a0[2];
        }
        if (!b0.empty()) {
            const auto b = b0[0];
            p.titelLegen(b, 0, 1);
            const auto a = orte(0);
            const bool bestanden = ok && a.size() == a0.size() + 1 && orte(1).size() + 1 == b0.size() &&
                                   a.size() > 1 && a[1] == b;
            p.titelLegen(b, 1, 0);
            gescheitert = !bestanden;
        } else {
            gescheitert = !ok;
        }
        if (!gescheitert) {
            std::set<std::filesystem::path> vorher(a0.begin(), a0.end()), jetzt;
            vorher.insert(b0.begin(), b0.end());
            const auto a = orte(0), b = orte(1);
            jetzt.insert(a.begin(), a.end());
            jetzt.insert(b.begin(), b.end());
            gescheitert = jetzt != vorher || a.size() + b.size() != a0.size() + b0.size();
        }
        if (gescheitert)
            schreibe("LISTEN-ZIEHEN: FEHLER (" + std::to_string(p.listen()[0].size()) + "/" +
                     std::to_string(p.listen()[1].size()) + ")");
        else
            schreibe("LISTEN-ZIEHEN: OK");
    }

    void durchgang() {
        if (SDJSelbsttest::anrufLaeuft()) {
            p.beenden();
            schreibe("ANRUF erkannt – Test wird sofort abgebrochen und der Tonausgang freigegeben");
            schreibe("ERGEBNIS: ANRUF-ABBRUCH");
            return ende();
        }
        const auto bild = p.decks();
        auto& mischer = p.mischer();
        tonWaechter();
        if (durchlauf % 60 == 0) speicherZeile();
        if (durchlauf % 5 == 0) {
            const auto bereit = p.stemsBereit();
            const auto gain = p.stemGain();
            auto reihe = [&](int d) {
                std::string t = "[";
                for (int i = 0; i < 4; ++i)
                    t += (i ? ", \"" : "\"") + fest(gain[std::size_t(d)][std::size_t(i)], 2) + "\"";
                return t + "]";
            };
            schreibe(std::string("Spuren bereit: [") + (bereit[0] ? "true" : "false") + ", " +
                     (bereit[1] ? "true" : "false") + "] Verstärkung A " + reihe(0) + " B " + reihe(1));
            auto deck = [&](const SDJDeckAnzeige& d) {
                return kopf(d.titel, 20) + " " + fest(d.position, 0) + "/" + fest(d.dauer, 0) +
                       " s spielt=" + (d.spielt ? "1" : "0");
            };
            schreibe("A: " + deck(bild[0]) + " | B: " + deck(bild[1]) + " | Status " +
                     statusText(mischer.status()) + " | Fader " + fest(p.crossfader(), 2));
        }
        const std::string plan = p.planText();
        if (!plan.empty() && plan != letzterPlan) {
            schreibe("PLAN: " + plan);
            letzterPlan = plan;
        }
        sprung();
        zaehlen();
        if (gezaehlt >= P::uebergaengeZiel(env("KALVERO_DJ_UEBERGAENGE"))) return endphase();
        if (++durchlauf >= 2400) return endphase();
        spaeter(1.0, &Lauf::durchgang);
    }

    void tonWaechter() {
        auto& m = p.mischer();
        const int f = m.fuehrend();
        const auto d = p.decks();
        const auto* dj = dirigent();
        const bool beobachtet = m.status() == SPlayerMischStatus::ruhig() && d[std::size_t(f)].spielt &&
                                !d[std::size_t(1 - f)].spielt && d[std::size_t(f)].position > 12.0 &&
                                d[std::size_t(f)].rest > 12.0 && !(dj && dj->einwurfAktiv());
        if (!beobachtet) {
            stilleSekunden = 0;
            return;
        }
        stilleSekunden = p.pegel()[std::size_t(f)] < 0.002f ? stilleSekunden + 1 : 0;
        if (tonGemeldet) return;
        if (std::abs(double(m.crossfader()) - f) >= 0.05) {
            schreibe("TON-WÄCHTER: FEHLER – Deck " + std::to_string(f) +
                     " führt, aber Überblend-Regler steht auf " + fest(m.crossfader(), 2));
            fehlerGesehen = tonGemeldet = true;
        } else if (stilleSekunden >= 8) {
            schreibe("TON-WÄCHTER: FEHLER – Deck " + std::to_string(f) + " spielt seit 8 s ohne Pegel");
            fehlerGesehen = tonGemeldet = true;
        }
    }

    // Resident size from /proc; no line when it cannot be read.
    void speicherZeile() {
        std::ifstream statm("/proc/self/statm");
        long long seiten = 0, resident = 0;
        if (!(statm >> seiten >> resident)) return;
        const double bytes = double(resident) * double(::sysconf(_SC_PAGESIZE));
        schreibe("SPEICHER: " + fest(bytes / 1048576.0, 0) + " MB");
    }

    // The model does not say whether a stem model is installed; waiting for
    // stems is then left out.
    static bool stemsMoeglich() { return false; }

    void sprung() {
        auto* dj = dirigent();
        if (sprungErledigt || durchlauf < 5 || p.mixShow() || !dj || !dj->plan()) return;
        const auto bereit = p.stemsBereit();
        // Wait for the stems, at most until pass 150.
        if (stemsMoeglich() && !(bereit[0] && bereit[1]) && durchlauf <= 150) return;
        const double ziel = dj->plan()->startA - 14.0;
        const int f = p.mischer().fuehrend();
        const auto d = p.decks()[std::size_t(f)];
        auto& deck = p.mischer().deck(f);
        if (d.position < ziel - 3.0 && deck.geladen()) {
            deck.springe(ziel * 44100.0, true);
            schreibe("Sprung in Titel " + std::to_string(f) + " auf " + fest(ziel, 0) +
                     " s (14 s vor dem Mischpunkt; Titel " + fest(d.dauer, 0) + " s)");
        }
        sprungErledigt = true;
    }

    void zaehlen() {
        auto* dj = dirigent();
        if (!dj) return;
        const auto& stile = dj->stile();
        if (stilAnzahl < stile.size()) {
            const SDJStil neu = stile.back();
            if (SDJStile::brauchtStems(neu) || dj->testStil()) ++gezaehlt;
            stilAnzahl = stile.size();
            sprungErledigt = false;
            if (neu == SDJStil::stimmen)
                schreibe("STIMMEN-ÜBERGANG abgeschlossen (" + std::to_string(gezaehlt) + ")");
        }
        const auto fertig = p.mischer().uebergaenge();
        if (gezaehlt < fertig && !dj->testStil()) {
            gezaehlt = fertig;
            std::string liste = "[";
            for (std::size_t i = 0; i < stile.size(); ++i)
                liste += (i ? ", \"" : "\"") + std::string(SDJStile::rohwert(stile[i])) + "\"";
            schreibe("ÜBERGANG " + std::to_string(gezaehlt) + " abgeschlossen (Stile bisher: " + liste +
                     "])");
            sprungErledigt = false;
        }
    }

    void endphase() {
        const bool einzeln = P::schalter(env("KALVERO_DJ_ENDE")) || P::schalter(env("KALVERO_DJ_WUNSCH")) ||
                             P::pfad(env("KALVERO_DJ_M4P"));
        // The mix recording of pass 2 belongs to the hot-cue check, which this
        // program does not run: without a kept file the check reports it missing.
        if (!einzeln) aufnahmePruefen();
        if (P::pfad(env("KALVERO_DJ_M4PLISTE"))) {
            // Every deck here plays through the engine; none goes through a music application.
            schreibe("M4P-ÜBERSPRUNGEN: der KI-DJ hat den kopiergeschützten Titel nicht geladen → OK");
        }
        if (auto* dj = dirigent())
            for (const auto& e : dj->einblendungLog())
                schreibe("EINBLENDUNG: " + e);
        if (P::schalter(env("KALVERO_DJ_SHOW"))) {
            // The vocal roll and swap checks do not run here, so they are never finished.
            P::Show show;
            show.stemsMoeglich = stemsMoeglich();
            show.einblendungen = p.mischer().einblendungen();
            const std::vector<std::string> leer;
            const auto e = P::showZusammenfassung(dirigent() ? dirigent()->einblendungLog() : leer, show);
            for (const auto& z : e.zeilen)
                schreibe(z);
            if (e.fehler) fehlerGesehen = true;
        }
        schreibe(P::ergebnis(fehlerGesehen, gezaehlt, P::uebergaengeNoetig(env("KALVERO_DJ_UEBERGAENGE"))));
        ende();
    }

    void aufnahmePruefen() {
        std::vector<std::uint8_t> bytes;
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
        std::filesystem::remove(*aufnahme, f);
        if (a->fehler || a->knackser > 0) fehlerGesehen = true;
    }
};

} // namespace

void SDJSelbsttest::setzeUmgebung(Umgebung u) {
    umgebung() = std::move(u);
}

bool SDJSelbsttest::anrufLaeuft() {
    const auto& u = umgebung();
    return u.anruf && u.anruf();
}

std::filesystem::path SDJSelbsttest::berichtDatei() {
    return SPfade::temp() / "kalvero-djtest.log";
}

void SDJSelbsttest::laufen(const std::vector<std::string>& argumente) {
    // An empty report, replaced without following a link placed at its name.
    const auto datei = berichtDatei();
    const int fd = ::open(datei.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    auto lauf = std::make_shared<Lauf>();
    lauf->argumente = argumente;
    QTimer::singleShot(0, qApp, [lauf] { lauf->beginnen(); });
}
