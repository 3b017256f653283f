// A DJ set measured at the device: the automatic DJ mixes the given music
// files on PipeWire (real time, real output stream, chorus previews on), the
// device's monitor is recorded with pw-record, and the recording is judged:
// samples at full scale, clicks, digital silence, dropouts (a gate's regular
// chops told apart), the loudness curve, and per transition the loudness
// around it against the dip inside it. The same is judged on what the player
// computed before it went to PipeWire: a dropout only at the device was lost
// in the graph (a cycle it ran late, the machine short of time), not in the
// player. To keep the
// run short the leading deck jumps to shortly before each planned mix point.
//
//   autodj_set [--senke NAME] [--uebergaenge N] [--vorlauf S] [--wav DATEI]
//              [--ansagen] [--zwischenspiele] [--stile STIL,STIL,...] [--spur]
//              DATEI...
//
// --stile plays the named styles (ueberblenden, bassTausch, filter, echoOut,
// rollAufbau, gateAufbau, bremse, ...) in turn, so two runs compare the same
// transitions; without it the planner chooses as in a live set. --spur prints
// both decks' positions, gains, filters and bass, the music's level and
// whether an insert sounds, every 0.1 s of a transition and 4 s after it.
//
// Times are printed on the recording's clock: pw-record starts capturing a
// moment after it is started, and the headless PipeWire's clock runs a little
// slower than the system's under load (about 1 %). The lag is known at the
// first sound and at the stop, and taken off every time the run noted,
// growing in a straight line between the two.
//
// Played with click tracks (a short tone burst on every beat, a low one for
// the running track and a high one for the next, a quiet held chord under
// both), two more figures are printed: every
// beat interval of each deck's own output that leaves the trend of its
// neighbours by more than 2 ms (a jump in the beat where the tempo is handed
// over), and how far the clicks of each chorus preview lie from the running
// deck's beats (the next track's clicks are told apart by their high tone).
//
// Run it against the headless PipeWire (scripts/pw-test start …, then source
// its "umgebung" file), or on a desktop with a null sink as target.
#include "main/autodj/SDJDirigent.h"
#include "main/autodj/SDJDirigentAnbindung.h"
#include "main/autodj/SDJLeistung.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/klang/SoundKette.h"
#include "main/player/SPlayerAusgabe.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "plattform/audio/PipeWireAudioSystem.h"
#include "plattform/audiodatei/AudioDatei.h"
#include "plattform/ausgabe/PipeWireAusgabe.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/hilfe/MixAuswertung.h"
#include "tests/hilfe/PipeWireTestHilfe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace mx = mixauswertung;

// What the player computed, kept before it goes to PipeWire: a stretch
// missing at the device but whole here was lost on the way (the graph ran
// a cycle without the player's block), not in the player.
struct Mitschnitt {
    std::vector<float> proben; // interleaved stereo, allocated before the run
    std::atomic<std::size_t> frames{0};
};

class MitschnittAusgabe final : public AudioAusgabe {
public:
    explicit MitschnittAusgabe(Mitschnitt& m) : m_(m), strom_("Kalvero DJ-Player") {}
    bool oeffnen(const std::optional<std::string>& geraet, Quelle& quelle, const Format& format,
                 std::string* fehler) override {
        quelle_.innen = &quelle;
        quelle_.m = &m_;
        return strom_.oeffnen(geraet, quelle_, format, fehler);
    }
    void stoppen() override { strom_.stoppen(); }
    bool laeuft() const override { return strom_.laeuft(); }

private:
    struct Abzweig final : Quelle {
        Quelle* innen = nullptr;
        Mitschnitt* m = nullptr;
        void fuellen(float* l, float* r, int n) noexcept override {
            innen->fuellen(l, r, n);
            const std::size_t f = m->frames.load(std::memory_order_relaxed);
            const std::size_t platz = m->proben.size() / 2 - f;
            const std::size_t k = std::min(platz, std::size_t(n));
            for (std::size_t i = 0; i < k; ++i) {
                m->proben[2 * (f + i)] = l[i];
                m->proben[2 * (f + i) + 1] = r[i];
            }
            m->frames.store(f + k, std::memory_order_release);
        }
    };
    Mitschnitt& m_;
    PipeWireAusgabe strom_;
    Abzweig quelle_;
};

Mitschnitt mitschnitt;

// Each deck's own output (left channel), before the channel strips.
struct DeckSpur {
    std::array<std::vector<float>, 2> proben;
    std::array<std::atomic<std::size_t>, 2> frames{};
};
DeckSpur deckSpur;

// Click onsets (frames): the first sample above the threshold after 150 ms
// below it.
std::vector<double> klickEinsaetze(const float* x, std::size_t n, float schwelle) {
    // Without a threshold: half the signal's peak (the deck's level matching
    // scales clicks and the chord under them alike).
    if (!(schwelle > 0))
        for (std::size_t i = 0; i < n; ++i)
            schwelle = std::max(schwelle, 0.5f * std::fabs(x[i]));
    std::vector<double> e;
    std::size_t ruhig = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::fabs(x[i]) > schwelle) {
            if (ruhig >= 6615) e.push_back(double(i));
            ruhig = 0;
        } else {
            ++ruhig;
        }
    }
    return e;
}

std::unique_ptr<AudioAusgabe> strom() {
    return std::make_unique<MitschnittAusgabe>(mitschnitt);
}

std::size_t vollAusschlaege(const fs::path& datei) {
    const auto p = AudioDatei::lesen(datei.string(), 44100, 2);
    if (!p) return 0;
    std::size_t n = 0;
    for (float v : p->proben)
        n += std::fabs(v) >= 0.999f;
    return n;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string senke = "test_lautsprecher";
    int ziel = 5;
    double vorlauf = 20;
    bool ansagen = false, zwischen = false, spur = false;
    std::optional<std::string> wavZiel;
    std::vector<SDJStil> stile;
    std::vector<fs::path> dateien;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--senke" && i + 1 < argc)
            senke = argv[++i];
        else if (a == "--uebergaenge" && i + 1 < argc)
            ziel = std::atoi(argv[++i]);
        else if (a == "--vorlauf" && i + 1 < argc)
            vorlauf = std::atof(argv[++i]);
        else if (a == "--wav" && i + 1 < argc)
            wavZiel = argv[++i];
        else if (a == "--spur")
            spur = true;
        else if (a == "--ansagen")
            ansagen = true;
        else if (a == "--zwischenspiele")
            zwischen = true;
        else if (a == "--stile" && i + 1 < argc) {
            std::string rest = argv[++i];
            while (!rest.empty()) {
                const auto komma = rest.find(',');
                const std::string name = rest.substr(0, komma);
                const auto stil = SDJStile::ausRohwert(name);
                if (!stil) {
                    std::fprintf(stderr, "autodj_set: unknown style %s\n", name.c_str());
                    return 2;
                }
                stile.push_back(*stil);
                rest = komma == std::string::npos ? "" : rest.substr(komma + 1);
            }
        } else
            dateien.push_back(fs::absolute(a));
    }
    if (dateien.size() < 2) {
        std::fprintf(stderr, "autodj_set: at least two music files\n");
        return 2;
    }

    // 15 minutes; a longer run keeps its first 15.
    mitschnitt.proben.assign(std::size_t(15 * 60 * 44100) * 2, 0.0f);
    PipeWireAudioSystem system;
    if (!system.verbunden()) {
        std::fprintf(stderr, "autodj_set: no PipeWire\n");
        return 2;
    }
    SPlayerAusgabe::setzeUmgebung(&system, strom);
    SoundDJPlayer::setzeDirigentBau([](SoundDJPlayer& m) -> std::unique_ptr<SDJDirigentBasis> {
        return SDJDirigentAnbindung::dirigentFuer(m);
    });
    SoundDJPlayer::leistungBauHinzufuegen(&SDJLeistung::fuer);

    const fs::path ordner = fs::temp_directory_path() / ("autodj-set-" + std::to_string(::getpid()));
    fs::create_directories(ordner);
    VorgabenSpeicher vorgaben(ordner / "optionen.json");
    SoundDJPlayer::Umgebung u;
    u.vorgaben = &vorgaben;
    u.demo = false;
    u.cacheOrdner = ordner / "cache";
    u.ausgabe = [&system](std::shared_ptr<SPlayerMischer> mischer) {
        return std::make_unique<SPlayerAusgabe>(mischer, &system, strom);
    };
    SoundDJPlayer m(u);
    m.ansagenAn = ansagen;
    m.refrainAn = true;
    m.zwischenspieleAn = zwischen;
    for (auto& p : deckSpur.proben)
        p.assign(std::size_t(15 * 60 * 44100), 0.0f);
    m.mischer().setzeAbgriff([](int deck, const float* l, const float*, int n) {
        const std::size_t d = deck == 0 ? 0 : 1;
        const std::size_t f = deckSpur.frames[d].load(std::memory_order_relaxed);
        const std::size_t k = std::min(deckSpur.proben[d].size() - f, std::size_t(n));
        std::copy_n(l, k, deckSpur.proben[d].begin() + std::ptrdiff_t(f));
        deckSpur.frames[d].store(f + k, std::memory_order_release);
    });
    m.starten();
    for (std::size_t i = 0; i < dateien.size(); ++i)
        m.hinzufuegen({dateien[i]}, int(i % 2));
    testhilfe::warte(
        [&] {
            for (const auto& l : m.listen())
                for (const auto& e : l)
                    if (e.status == SDJEintrag::Status::wartet) return false;
            return true;
        },
        600);
    for (const auto& l : m.listen())
        for (const auto& e : l)
            std::printf("Titel %-24s %6.1f BPM %6.0f s %s\n", e.name().c_str(), e.bpm, e.dauer,
                        e.status == SDJEintrag::Status::analysiert ? "" : "FEHLER");

    const QString wav = QString::fromStdString((ordner / "set.wav").string());
    QProcess rec;
    rec.start("pw-record", {"--target", QString::fromStdString(senke), "-P", "{ stream.capture.sink = true }",
                            "--format", "f32", "--rate", "44100", "--channels", "2", wav});
    if (!rec.waitForStarted()) {
        std::fprintf(stderr, "autodj_set: pw-record did not start\n");
        return 2;
    }
    QElapsedTimer uhr;
    uhr.start();
    testhilfe::warte([&] { return uhr.elapsed() > 1500; }, 5);
    const auto jetzt = [&] { return double(uhr.elapsed()) / 1000.0; };

    auto* d = dynamic_cast<SDJDirigent*>(&m.dirigent());
    // The style of the next plan; moved on as each transition starts.
    std::size_t stilNr = 0;
    if (d && !stile.empty()) d->setzeTestStil(stile[0]);
    m.eifer = 0.6;
    m.kiDJ = true;
    std::vector<mx::Uebergang> uebergaenge;
    std::optional<mx::Uebergang> laufend;
    std::optional<double> gesprungenFuer;
    std::optional<double> fertigSeit;
    std::int64_t einblendungen = m.mischer().einblendungen();
    // Where each chorus preview was laid in and which deck led, in frames of the decks' output.
    std::vector<std::pair<std::size_t, int>> einblendungBei;
    std::size_t logGesehen = 0; // lines of the conductor's insert log already looked at
    std::set<std::string> pads;
    // Where the gate pad chopped on purpose.
    std::vector<mx::Muster> gates;
    double spurZuletzt = 0;
    std::optional<double> ersterTon; // when the mixer first put out sound
    const auto laeuft = [&] {
        return m.mischer().status().art != SPlayerMischStatus::Art::ruhig || (d && d->stimmenLaufAktiv()) ||
               m.mixShow().has_value();
    };
    testhilfe::warte(
        [&] {
            const double t = jetzt();
            if (laeuft() && !laufend) {
                laufend = mx::Uebergang{d && d->plan() ? SDJDirigent::stilTitel(d->plan()->stil) : "?", t, t};
                if (d && d->plan()) {
                    // Which tracks meet where, to find a dip again in the files.
                    const int lead = m.mischer().fuehrend();
                    const SPlayerTitel* ta = m.mischer().deck(lead).audioTitel();
                    const SPlayerTitel* tb = m.mischer().deck(1 - lead).audioTitel();
                    std::printf("  Plan bei %.1f s: %s bei %.1f s -> %s ab %.1f s\n", t,
                                ta ? ta->name.c_str() : "?", d->plan()->startA, tb ? tb->name.c_str() : "?",
                                d->plan()->startB);
                }
                if (d && !stile.empty()) d->setzeTestStil(stile[++stilNr % stile.size()]);
            } else if (!laeuft() && laufend) {
                laufend->ende = t;
                uebergaenge.push_back(*laufend);
                std::printf("Übergang %zu: %s %.1f–%.1f s\n", uebergaenge.size(), laufend->name.c_str(),
                            laufend->start, laufend->ende);
                std::fflush(stdout);
                laufend.reset();
                if (int(uebergaenge.size()) >= ziel) fertigSeit = t;
            }
            if (!ersterTon && m.mischer().musikLaut() > 1e-3f) ersterTon = t;
            const bool spurJetzt = laufend || (!uebergaenge.empty() && t < uebergaenge.back().ende + 4);
            if (spurJetzt && spur && t - spurZuletzt >= 0.1) {
                spurZuletzt = t;
                const auto a0 = m.mischer().anzeige(0), a1 = m.mischer().anzeige(1);
                std::printf("  Spur %.2f s: A %.2f s laut %.2f Filter %.2f Bass %.0f dB | B %.2f s laut %.2f "
                            "Filter %.2f Bass %.0f dB | Musik %.3f%s\n",
                            t, m.mischer().deck(0).positionSekunden(), a0.laut, a0.filter, a0.bass,
                            m.mischer().deck(1).positionSekunden(), a1.laut, a1.filter, a1.bass,
                            m.mischer().musikLaut(), m.mischer().einblendungLaeuft() ? " Einblendung" : "");
            }
            // What else sounds: previews and jingles laid in, pads held by the set.
            if (m.mischer().einblendungen() != einblendungen) {
                einblendungen = m.mischer().einblendungen();
                // Only the chorus previews, which the conductor logs as it lays them in.
                bool vorschau = false;
                if (d)
                    for (std::size_t i = logGesehen; i < d->einblendungLog().size(); ++i)
                        vorschau = vorschau || d->einblendungLog()[i].rfind("REFRAIN", 0) == 0;
                if (vorschau) einblendungBei.push_back({deckSpur.frames[0].load(), m.mischer().fuehrend()});
                std::printf("  Einblendung bei %.1f s\n", t);
            }
            if (d) logGesehen = d->einblendungLog().size();
            if (m.padsAn() != pads) {
                const bool gateVorher = pads.count("gate") > 0;
                pads = m.padsAn();
                const bool gateJetzt = pads.count("gate") > 0;
                // Half a second either side: the recording's clock trails ours a little.
                if (gateJetzt && !gateVorher) gates.push_back({t - 0.5, 1e9});
                if (!gateJetzt && gateVorher) gates.back().ende = t + 0.5;
                std::string namen;
                for (const auto& p : pads)
                    namen += " " + p;
                std::printf("  Pads bei %.1f s:%s\n", t, namen.empty() ? " (keine)" : namen.c_str());
            }
            // Shortly before each planned mix point, not minutes before it,
            // but only once the 12 s after the last transition, which judge
            // it, have played: a jump right after it put other music there.
            if (d && d->plan() && !d->uebergangGestartet() && !laufend &&
                (uebergaenge.empty() || t > uebergaenge.back().ende + 12.5) &&
                (!gesprungenFuer || *gesprungenFuer != d->plan()->startA)) {
                const int lead = m.mischer().fuehrend();
                const double ziel = d->plan()->startA - vorlauf;
                if (m.mischer().deck(lead).positionSekunden() < ziel - 3)
                    m.mischer().deck(lead).springe(ziel * 44100.0, false);
                gesprungenFuer = d->plan()->startA;
            }
            return fertigSeit && t > *fertigSeit + 14;
        },
        60.0 * 30);
    m.kiDJ = false;
    const double aufnahmeEnde = jetzt();
    const std::size_t gerechnetBis = mitschnitt.frames.load(); // what follows is silence after the stop
    rec.terminate();
    rec.waitForFinished(10000);
    m.alleAnhalten();

    const auto proben = testhilfe::liesWav(wav);
    // The recording ended when it was stopped, and its first sound is the
    // mixer's first: the lag of its clock at both, in a line between.
    const double versatzEnde = aufnahmeEnde - double(proben.size() / 2) / 44100.0;
    std::optional<double> ersterTonAufnahme;
    for (std::size_t i = 0; i < proben.size(); ++i)
        if (std::fabs(proben[i]) > 1e-3f) {
            ersterTonAufnahme = double(i / 2) / 44100.0;
            break;
        }
    const double t0 = ersterTon.value_or(0.0);
    const double versatzAnfang = ersterTon && ersterTonAufnahme ? t0 - *ersterTonAufnahme : versatzEnde;
    const auto aufnahmeZeit = [&](double t) {
        const double x = aufnahmeEnde > t0 ? std::clamp((t - t0) / (aufnahmeEnde - t0), 0.0, 1.0) : 1.0;
        return t - (versatzAnfang + (versatzEnde - versatzAnfang) * x);
    };
    std::printf(
        "\nDie Aufnahme liegt %.2f s (erster Ton) bis %.2f s (Ende) hinter der Uhr des Laufs; die Zeiten "
        "unten sind die der Aufnahme.\n",
        versatzAnfang, versatzEnde);
    for (auto& u : uebergaenge) {
        u.start = aufnahmeZeit(u.start);
        u.ende = aufnahmeZeit(u.ende);
    }
    for (auto& g : gates) {
        g.ende = aufnahmeZeit(std::min(g.ende, aufnahmeEnde));
        g.start = aufnahmeZeit(g.start);
    }
    const mx::Bild b = mx::auswerten(proben, 44100, uebergaenge, gates);
    if (d)
        for (const auto& zeile : d->einblendungLog())
            std::printf("  %s\n", zeile.c_str());
    std::printf("\nAufnahme %.1f s an %s\n", b.sekunden, senke.c_str());
    std::size_t quellen = 0;
    for (const auto& f : dateien)
        quellen += vollAusschlaege(f);
    std::printf("Vollausschlag (|x| >= 0.999): %zu Proben (die Quelldateien selbst: %zu)\n", b.vollAusschlag,
                quellen);
    std::printf("Knackser (Sprung > 1.2): %zu, steile Spitzen (2. Differenz): %zu\n", b.knackser, b.spruenge);
    double laengste = 0;
    for (const auto& s : b.stillen)
        laengste = std::max(laengste, s.dauer);
    std::printf("Digitale Stille >= 50 ms: %zu Stellen, längste %.0f ms\n", b.stillen.size(),
                laengste * 1000);
    for (const auto& s : b.stillen)
        std::printf("  Stille bei %.1f s: %.0f ms\n", s.start, s.dauer * 1000);
    std::size_t gewollt = 0;
    std::vector<mx::Aussetzer> echte;
    for (const auto& a : b.aussetzer) {
        if (a.gewollt)
            ++gewollt;
        else
            echte.push_back(a);
    }
    std::printf("Aussetzer (>= 40 ms, 15 dB unter den 3 s ringsum): %zu, dazu %zu Schnitte eines Gates\n",
                echte.size(), gewollt);
    for (const auto& a : echte)
        std::printf("  Aussetzer bei %.2f s: %.0f ms, %.1f dB\n", a.start, a.dauer * 1000, a.tiefe);
    {
        // The same judged on what the player computed, from its first sound on.
        std::vector<float> gerechnet(mitschnitt.proben.begin(),
                                     mitschnitt.proben.begin() + std::ptrdiff_t(2 * gerechnetBis));
        const mx::Bild g = mx::auswerten(gerechnet, 44100, {}, {});
        double anfang = g.sekunden;
        for (std::size_t i = 0; i < gerechnet.size(); ++i)
            if (std::fabs(gerechnet[i]) > 1e-3f) {
                anfang = double(i / 2) / 44100.0;
                break;
            }
        std::size_t stillen = 0, aussetzer = 0;
        for (const auto& st : g.stillen)
            stillen += st.start > anfang;
        for (const auto& a : g.aussetzer)
            aussetzer += a.start > anfang;
        std::printf("Im Player gerechnet, vor PipeWire (%.1f s ab dem ersten Ton): digitale Stille %zu Stellen, "
                    "Aussetzer %zu (Gate-Schnitte mitgezählt), Vollausschlag %zu, Knackser %zu\n",
                    g.sekunden - anfang, stillen, aussetzer, g.vollAusschlag, g.knackser);
    }
    {
        // Beat intervals of each deck's own output: a jump leaves the trend
        // of its two neighbours.
        std::printf("\nSchlagabstände je Deck (nur mit Klickspuren aussagekräftig):\n");
        for (int d = 0; d < 2; ++d) {
            const auto e = klickEinsaetze(deckSpur.proben[std::size_t(d)].data(),
                                          deckSpur.frames[std::size_t(d)].load(), 0.0f);
            std::size_t spruenge = 0;
            double groesste = 0;
            for (std::size_t i = 2; i + 1 < e.size(); ++i) {
                const double a = e[i - 1] - e[i - 2], b = e[i] - e[i - 1], c = e[i + 1] - e[i];
                // Neighbouring intervals of a track played through: a pause
                // or a new start is no beat interval.
                if (std::max({a, b, c}) > 1.2 * std::min({a, b, c})) continue;
                const double abweichung = (b - 0.5 * (a + c)) / 44.1;
                groesste = std::max(groesste, std::fabs(abweichung));
                if (std::fabs(abweichung) > 2.0) {
                    ++spruenge;
                    std::printf("  Deck %c bei %.2f s: %.1f ms zwischen %.1f und %.1f ms\n", 'A' + d,
                                e[i] / 44100, b / 44.1, a / 44.1, c / 44.1);
                }
            }
            std::printf("Deck %c: %zu Schläge, %zu Sprünge über 2 ms, größte Abweichung vom Trend %.1f ms\n",
                        'A' + d, e.size(), spruenge, groesste);
        }
        // The chorus previews: the high clicks of the mix against the leading deck's beats.
        std::printf("\nVorschau-Klicks gegen die Schläge des laufenden Decks:\n");
        const std::size_t gerechnet = mitschnitt.frames.load();
        for (const auto& [bei, lead] : einblendungBei) {
            // The preview lasts 8 s and waits a bar at most: 9 s from its lay-in.
            const std::size_t bis = std::min(gerechnet, bei + std::size_t(9 * 44100));
            if (bis <= bei + 2) continue;
            // The second difference keeps the next track's high clicks and
            // drops the running track's low beats.
            std::vector<float> hoch(bis - bei, 0.0f);
            float spitze = 0;
            for (std::size_t i = bei + 2; i < bis; ++i) {
                hoch[i - bei] = mitschnitt.proben[2 * i] - 2 * mitschnitt.proben[2 * (i - 1)] +
                                mitschnitt.proben[2 * (i - 2)];
                spitze = std::max(spitze, std::fabs(hoch[i - bei]));
            }
            // A running track with high clicks of its own leaves nothing to tell apart.
            const std::vector<float>& laufend = deckSpur.proben[std::size_t(lead)];
            float eigen = 0;
            for (std::size_t i = bei + 2; i < bis; ++i)
                eigen = std::max(eigen, std::fabs(laufend[i] - 2 * laufend[i - 1] + laufend[i - 2]));
            if (eigen > 0.6f * spitze) {
                std::printf("  Einblendung bei %.1f s: das laufende Deck klickt selbst hoch, nicht beurteilt\n",
                            double(bei) / 44100);
                continue;
            }
            const auto klicks = klickEinsaetze(hoch.data(), hoch.size(), 0.5f * spitze);
            auto schlaege = klickEinsaetze(deckSpur.proben[std::size_t(lead)].data(),
                                           deckSpur.frames[std::size_t(lead)].load(), 0.0f);
            // The mix comes through the master chain's limiter, later than the decks' own output.
            for (double& s : schlaege)
                s += m.mischer().kette().latenzWerte();
            std::vector<double> abstaende;
            for (double k : klicks) {
                const double t = k + double(bei);
                double naechster = 1e18;
                for (double s : schlaege)
                    if (std::fabs(s - t) < std::fabs(naechster)) naechster = s - t;
                abstaende.push_back(-naechster / 44.1);
            }
            if (abstaende.empty()) {
                std::printf("  Einblendung bei %.1f s: keine Klicks\n", double(bei) / 44100);
                continue;
            }
            const auto [lo, hi] = std::minmax_element(abstaende.begin(), abstaende.end());
            double summe = 0;
            for (double a : abstaende)
                summe += std::fabs(a);
            std::printf(
                "  Einblendung bei %.1f s: %zu Klicks, Abstand zum Schlag %.1f bis %.1f ms (Spanne %.1f ms), "
                "im Mittel |%.1f| ms\n",
                double(bei) / 44100, abstaende.size(), *lo, *hi, *hi - *lo, summe / double(abstaende.size()));
        }
    }
    std::printf("\n%-22s %8s %8s %8s %8s %8s %8s %9s\n", "Übergang", "Start", "Dauer", "vorher", "nachher",
                "tiefste", "bei", "<-3 dB");
    for (const auto& u : b.uebergaenge)
        std::printf("%-22s %7.1fs %7.1fs %7.1fdB %7.1fdB %7.1fdB %7.1fs %8.1fs\n", u.name.c_str(), u.start,
                    u.ende - u.start, u.vorher, u.nachher, u.tiefste, u.tiefsteBei, u.unterDrei);
    std::printf("\nLautheit je Sekunde (dB RMS):\n");
    for (std::size_t i = 0; i + 1 < b.kurve.size(); i += 2) {
        const double p =
            mx::db(std::sqrt((std::pow(10, b.kurve[i] / 10) + std::pow(10, b.kurve[i + 1] / 10)) / 2));
        std::printf("%5.0f %6.1f %s\n", double(i) / 2, p,
                    std::string(std::size_t(std::max(0.0, 60 + p)), '#').c_str());
    }
    if (wavZiel) fs::copy_file(wav.toStdString(), *wavZiel, fs::copy_options::overwrite_existing);
    std::error_code f;
    fs::remove_all(ordner, f);
    return 0;
}
