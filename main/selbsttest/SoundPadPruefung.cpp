/*
 * Works through a fixed list of checks and collects the report line by line; a failed check is
 * counted but does not stop the ones after it. The catalogue, pad, file and phrase steps run
 * straight through on the same player, and each leaves its pad modes and contents to the next. The
 * speech service step either passes on at once or resumes later from a signal. Both ways lead
 * through the menu check to one closing step, which must run last because it takes down what the
 * others use.
 */
#include "main/selbsttest/SoundPadPruefung.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/sampler/SEigeneSprueche.h"
#include "main/sampler/SSampleKatalog.h"
#include "main/sampler/SSprache.h"
#include "main/sampler/SoundSampler.h"
#include "plattform/audiodatei/AudioDatei.h"
#include "plattform/vorgaben/AtomareDatei.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

// Two decimals with a point, whatever the locale.
std::string zwei(double x) {
    // The buffer is not terminated, so the string is built up to the end that to_chars returns. A
    // number too long for 64 characters is shown as "nan".
    char p[64];
    const auto [ende, f] = std::to_chars(p, p + sizeof p, x, std::chars_format::fixed, 2);
    return f == std::errc{} ? std::string(p, ende) : "nan";
}

std::string ohneStellen(double x) {
    char p[64];
    const auto [ende, f] = std::to_chars(p, p + sizeof p, x, std::chars_format::fixed, 0);
    return f == std::errc{} ? std::string(p, ende) : "nan";
}

// The shortest text that reads back as the same float (0.8 → "0.8").
std::string kurz(float x) {
    char p[64];
    const auto [ende, f] = std::to_chars(p, p + sizeof p, x);
    return f == std::errc{} ? std::string(p, ende) : "nan";
}

// Stops after hoechstens numbers without a sign that more follow: {3, 8, 9} with 2 becomes "[3,
// 8]", an empty list "[]".
std::string liste(const std::vector<long long>& z, std::size_t hoechstens) {
    std::string s = "[";
    for (std::size_t i = 0; i < z.size() && i < hoechstens; ++i)
        s += (i ? ", " : "") + std::to_string(z[i]);
    return s + "]";
}

// The tone file: mono, 44.1 kHz, 16 bit, named by its whole seconds.
fs::path toneSchreiben(const fs::path& temp, double sekunden, double hz) {
    // Cutting to whole seconds turns 0.5 into "padtest-0.wav", and eigeneDateien() later expects
    // exactly "padtest-0" as the pad's name. Two tones with the same whole seconds would share one
    // file.
    const fs::path datei = temp / ("padtest-" + std::to_string(static_cast<long long>(sekunden)) + ".wav");
    AudioPuffer p;
    p.rate = 44100;
    p.kanaele = 1;
    // A tone of 0.5 s has 22050 samples at this rate.
    const auto n = static_cast<std::size_t>(sekunden * 44100);
    p.proben.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        p.proben[i] =
            static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 44100));
    AudioDatei::schreibenWav(datei.string(), p, AudioDatei::Format::pcm16);
    return datei;
}

// The state of one run. It has to be made with make_shared, because server() takes a shared
// pointer to it for a handler that may run after laufen() has returned.
struct Lauf : std::enable_shared_from_this<Lauf> {
    SoundPadPruefung::Umgebung u;
    // The run's own folder, settings and pad player: the user's pads neither
    // change the verdict nor are changed by the run.
    fs::path ordner;
    std::unique_ptr<VorgabenSpeicher> vorgaben;
    std::unique_ptr<SoundSampler> sampler;
    std::vector<std::string> zeilen;
    int fehler = 0;
    QMetaObject::Connection warten;

    void pruefe(bool ok, const std::string& text) {
        zeilen.push_back((ok ? "ok     " : "FEHLER ") + text);
        if (!ok) ++fehler;
    }

    void start();
    void katalog();
    void pads();
    void eigeneDateien();
    void eigeneSprueche();
    void server();
    void nachServer();
    void ende();
};

void Lauf::start() {
    // mkdtemp overwrites the six X in place, so it needs a writable string.
    std::string muster = (u.temp / "kalvero-padtest-XXXXXX").string();
    if (!::mkdtemp(muster.data())) {
        // ordner is still empty here, which keeps ende() from removing anything.
        pruefe(false, "Eigener Ordner für den Test lässt sich nicht anlegen");
        ende();
        return;
    }
    ordner = muster;
    vorgaben = std::make_unique<VorgabenSpeicher>(ordner / "optionen.json");
    SoundSampler::Umgebung su;
    // The player gets a plain pointer to the settings, so they are made before it and must outlive
    // it.
    su.vorgaben = vorgaben.get();
    su.ordner = ordner / "Pads";
    sampler = std::make_unique<SoundSampler>(su);
    auto& s = *sampler;
    s.fuerTest();
    // A fixed bank and volume keep the peaks comparable between runs. Pads and banks count from 0
    // here but from 1 in the report, so index 4 is "Pad 5".
    s.waehleBank(0);
    s.setzeLautstaerke(0.8f);
    s.setzeAktiv(true);
    zeilen.push_back("Start: Bank " + std::to_string(s.bank() + 1) + ", Pad 5 = " + s.name(4) +
                     ", Lautstärke " + kurz(s.lautstaerke()) + ", im Betrieb " +
                     (s.imBetrieb() ? "true" : "false"));
    katalog();
    pads();
    eigeneDateien();
    eigeneSprueche();
    server();
}

void Lauf::katalog() {
    const auto& sprecher = SSampleKatalog::sprecher();
    const auto aufnahmen = SSprache::stimmenSamples();
    pruefe(sprecher.size() == 15 && SSampleKatalog::proSprecher == 50 && aufnahmen.size() == 750,
           "15 Sprecher mit je 50 Sprüchen im Katalog (" + std::to_string(aufnahmen.size()) + " Sprüche)");

    std::vector<long long> fehlend;
    for (const auto& a : aufnahmen)
        if (!SSprache::vorhanden(a.nr)) fehlend.push_back(a.nr);
    pruefe(fehlend.empty(), "Alle 750 Aufnahmen sind im Programm " + liste(fehlend, 5));

    // One recording at a time, not kept in the player's cache.
    std::vector<double> summe(sprecher.size(), 0.0);
    std::vector<long long> still, laenge, laut;
    for (const auto& a : aufnahmen) {
        const auto p = sampler->puffer(a.nr, false);
        // A recording that does not load counts as silent and adds nothing to its speaker's total.
        if (!p || p->l.empty()) {
            still.push_back(a.nr);
            continue;
        }
        float spitze = 0;
        double energie = 0;
        for (const float x : p->l) {
            spitze = std::max(spitze, std::abs(x));
            energie += static_cast<double>(x * x);
        }
        // Recordings are measured at 48 kHz: 96000 frames are 2 s.
        const double dauer = static_cast<double>(p->l.size()) / 48000.0;
        const auto k = static_cast<std::size_t>(SSprache::sprecher(a.nr));
        // A negative speaker number becomes a huge index in the cast, so this one comparison
        // guards both ends.
        if (k < summe.size()) summe[k] += dauer;
        // Peak and mean level are both needed: a single click can reach 0.2 while the mean stays
        // below 0.01, and a steady 0.1 passes the mean but not the peak.
        if (spitze < 0.2f ||
            std::sqrt(energie / static_cast<double>(std::max<std::size_t>(1, p->l.size()))) < 0.01)
            still.push_back(a.nr);
        if (dauer < 0.4 || dauer > 14) laenge.push_back(a.nr);
        if (spitze > 0.96f) laut.push_back(a.nr);
    }
    pruefe(still.empty(), "Alle Sprüche hörbar (keiner still) " + liste(still, 6));
    pruefe(laenge.empty(), "Alle Längen sinnvoll (0,4–14 s) " + liste(laenge, 6));
    pruefe(laut.empty(), "Nichts übersteuert " + liste(laut, 6));
    // An empty list has no smallest element to dereference.
    const double kuerzeste = summe.empty() ? 0 : *std::min_element(summe.begin(), summe.end());
    // This asks for more than the length check: 50 phrases of the shortest allowed 0.4 s would
    // total only 20 s, so they must average over 0.8 s.
    pruefe(std::all_of(summe.begin(), summe.end(), [](double d) { return d > 40; }),
           "Jeder Sprecher hat hörbar Material (kürzeste Gesamtdauer " + ohneStellen(kuerzeste) + " s)");
}

void Lauf::pads() {
    auto& s = *sampler;
    s.druecken(0);
    // 14400 frames are 0.3 s at 48 kHz. The peak is also the yardstick for the layering check
    // below.
    const float p1 = s.testRechnen(14400);
    pruefe(p1 > 0.1f, "Pad drücken: Sound hörbar (Spitze " + zwei(p1) + ")");

    s.alleStoppen();
    // Nothing is rendered between the presses, so no voice can run out before they are counted.
    for (int i = 0; i < 5; ++i)
        s.druecken(0);
    pruefe(s.laufendeStimmen() == 5,
           "5-mal schnell drücken: 5 Stimmen gleichzeitig (" + std::to_string(s.laufendeStimmen()) + ")");
    const float p2 = s.testRechnen(4800);
    // The limit follows the sound on the pad instead of a fixed level: with p1 at 0.5, the five
    // layers must peak above 0.6.
    pruefe(p2 > 1.2f * p1,
           "Überlagerung ist lauter als ein einzelner Druck (" + zwei(p2) + " > " + zwei(p1) + ")");

    s.alleStoppen();
    for (int i = 0; i < 40; ++i)
        s.druecken(1);
    pruefe(s.laufendeStimmen() == SoundSampler::stimmen,
           "40-mal drücken: höchstens " + std::to_string(SoundSampler::stimmen) + " Stimmen (" +
               std::to_string(s.laufendeStimmen()) + ") – die älteste wird ersetzt");
    const float p3 = s.testRechnen(9600);
    pruefe(p3 < 1.01f, "Auch bei 24 Stimmen kein Übersteuern über 1,0");
    s.alleStoppen();
    pruefe(s.laufendeStimmen() == 0, "Alles stopp: keine Stimme läuft mehr");

    s.setzeModus(2, SoundSampler::Modus::schleife);
    s.druecken(2);
    // 192000 frames are 4 s. The voice count shows that the loop is still running at the end; the
    // peak, taken over the whole stretch, shows that it could be heard.
    const float p4 = s.testRechnen(192000);
    pruefe(s.laufendeStimmen() == 1 && p4 > 0.05f,
           "Modus Schleife: klingt nach 4 s immer noch (Spitze " + zwei(p4) + ")");
    s.druecken(2);
    pruefe(s.laufendeStimmen() == 0, "Schleife: zweiter Druck stoppt sie");

    s.setzeModus(3, SoundSampler::Modus::halten);
    s.druecken(3);
    pruefe(s.laufendeStimmen() == 1, "Modus Halten: läuft, solange gedrückt");
    s.loslassen(3);
    pruefe(s.laufendeStimmen() == 0, "Modus Halten: Loslassen stoppt");

    // With 25 pads to a bank, 825 sounds mean 33 banks; adding a bank changes the expected figure
    // by 25.
    int ladbar = 0;
    for (int b = 0; b < SSampleKatalog::bankAnzahl(); ++b)
        for (int p = 0; p < 25; ++p)
            if (const auto puffer = s.puffer(p, b); puffer && puffer->frames() >= 1) ++ladbar;
    pruefe(ladbar == 825, "Alle 825 eingebauten Sounds lassen sich laden (" + std::to_string(ladbar) + ")");
}

void Lauf::eigeneDateien() {
    auto& s = *sampler;
    const fs::path kurzeDatei = toneSchreiben(ordner, 0.5, 1000);
    // eigeneDatei() returns a message when it refuses and nothing when it accepts, so here the
    // empty result is the good one and further down the filled one.
    pruefe(!s.eigeneDatei(4, kurzeDatei), "Eigene Datei (0,5 s, 44,1 kHz mono) wird angenommen");
    s.alleStoppen();
    s.druecken(4);
    // 12000 frames are 0.25 s, half of the tone, so it is still sounding when the rendering stops.
    const float p5 = s.testRechnen(12000);
    pruefe(p5 > 0.15f && p5 < 0.96f,
           "Eigene Datei klingt (Spitze " + zwei(p5) + ", in 48 kHz Stereo gewandelt)");
    pruefe(s.name(4) == "padtest-0", "Pad zeigt den Dateinamen (" + s.name(4) + ")");

    const fs::path langeDatei = toneSchreiben(ordner, 31, 440);
    pruefe(s.eigeneDatei(5, langeDatei).has_value(), "Datei über 30 Sekunden wird mit Meldung abgelehnt");
    const fs::path kaputt = ordner / "padtest-kaputt.wav";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the player opens it.
    std::ofstream(kaputt, std::ios::binary) << "das ist kein Ton";
    pruefe(s.eigeneDatei(6, kaputt).has_value(), "Keine Audiodatei wird mit Meldung abgelehnt");

    s.zuruecksetzen(4);
    pruefe(s.name(4) == s.sample(4).name, "Zurücksetzen: Pad hat wieder den eingebauten Sound");
    std::error_code ec;
    for (const auto& d : {kurzeDatei, langeDatei, kaputt})
        fs::remove(d, ec);

    s.leeren(7);
    pruefe(s.istLeer(7) && s.name(7).empty() && !s.puffer(7, 0), "Pad leeren: kein Sound, kein Name");
    s.druecken(7);
    // The count covers the whole player. Only half of the tone on pad 4 was rendered, so this
    // check also needs that voice to be gone by now.
    pruefe(s.laufendeStimmen() == 0, "Leeres Pad macht beim Drücken keinen Ton");
    s.setzeKatalog(7, 3);
    pruefe(!s.istLeer(7) && s.puffer(7, 0) != nullptr, "Neuer Sound auf leerem Pad hebt das Leersein auf");
    s.leeren(8);
    s.zuruecksetzen(8);
    pruefe(!s.istLeer(8), "Zurücksetzen macht ein leeres Pad wieder zum eingebauten Sound");
}

void Lauf::eigeneSprueche() {
    using E = SEigeneSprueche;
    pruefe(E::bereinigt("  Die   besten \n Songs  ") == "Die besten Songs" &&
               E::zeichen(E::bereinigt(std::string(300, 'a'))) == 100,
           "Text wird bereinigt (Leerzeichen, höchstens 100 Zeichen)");
    using A = SEigenerSpruch::Auswahl;
    // The same 15 speakers are split twice, 9 + 6 and 11 + 4. A new speaker changes one figure in
    // each pair, the total here and the counts in katalog().
    pruefe(SEigenerSpruch::sprecher(A::alle).size() == 15 &&
               SEigenerSpruch::sprecher(A::maenner).size() == 9 &&
               SEigenerSpruch::sprecher(A::frauen).size() == 6 &&
               SEigenerSpruch::sprecher(A::englisch).size() == 11 &&
               SEigenerSpruch::sprecher(A::deutsch).size() == 4,
           "Stimmen-Auswahl: alle 15 · Männer 9 · Frauen 6 · Englisch 11 · Deutsch 4");
    const auto mono = E::wavLesen(SoundPadPruefung::wavDaten(0.5, 1));
    const auto stereo = E::wavLesen(SoundPadPruefung::wavDaten(0.5, 2));
    // Half a second at 48 kHz is 24000 frames. Stereo must give 24000 values too, not 48000: one
    // per frame.
    pruefe(mono && mono->first.size() == 24000 && stereo && stereo->first.size() == 24000 &&
               !E::wavLesen("kaputt"),
           "WAV lesen: mono und stereo richtig, Kaputtes wird erkannt");
    const fs::path eigen = ordner / "padtest-eigen.caf";
    // The file written here is the one laid on pad 9 below, so this step has to come first.
    pruefe(E::verarbeite(SoundPadPruefung::wavDaten(1, 1), 0, eigen) && fs::exists(eigen),
           "Aufnahme wird im Dropper-Stil veredelt und gespeichert");
    // The second call gets valid audio, so only the speaker number 99 can be the reason for its
    // refusal.
    const bool abgelehnt =
        !E::verarbeite("nichts", 0, eigen.parent_path() / "x.caf") &&
        !E::verarbeite(SoundPadPruefung::wavDaten(1, 1), 99, eigen.parent_path() / "y.caf");
    pruefe(abgelehnt, "Kaputte Aufnahme und unbekannter Sprecher werden abgelehnt");

    auto& s = *sampler;
    const auto meldung = s.eigeneDatei(9, eigen, std::string("Test · Onyx"));
    // The name passed in must win over the file's own, which would be "padtest-eigen".
    pruefe(!meldung && s.name(9) == "Test · Onyx", "Eigener Spruch lässt sich mit Namen auf ein Pad legen");
    s.alleStoppen();
    s.druecken(9);
    const float p6 = s.testRechnen(24000);
    pruefe(p6 > 0.2f && p6 < 1.01f, "Der eigene Spruch klingt vom Pad (Spitze " + zwei(p6) + ")");
}

// The one wait of the run: a real phrase from the speech service.
void Lauf::server() {
    if (u.umgebung("KALVERO_E2E_SPRECHEN") != "1") {
        // Added without pruefe(), so a skipped step does not touch the verdict.
        zeilen.push_back("übersprungen  Ende zu Ende mit dem echten Server (nur mit KALVERO_E2E_SPRECHEN=1, "
                         "verbraucht einen eigenen Spruch)");
        nachServer();
        return;
    }
    auto& e = SEigeneSprueche::gemeinsam();
    const std::size_t vorher = e.eintraege().size();
    auto selbst = shared_from_this();
    // Connected before erzeuge() so that no state change is missed. The captured pointer keeps the
    // run alive while it waits, and warten lets the handler remove itself.
    warten = QObject::connect(&e, &SEigeneSprueche::zustandGeaendert, &e, [selbst, vorher] {
        auto& e = SEigeneSprueche::gemeinsam();
        // Changes reported while the request is still running are passed over.
        if (e.laeuft()) return;
        // Disconnected before anything else, so that a later change cannot enter here again and
        // finish the run twice.
        QObject::disconnect(selbst->warten);
        const auto& liste = e.eintraege();
        if (liste.size() == vorher + 1 && !liste.front().dateien.empty()) {
            // A copy, so that the id stays usable while loesche() works on the list.
            const auto erster = liste.front();
            selbst->pruefe(fs::exists(e.url(erster.dateien.front())),
                           "Ende zu Ende mit dem echten Server (" + e.meldung().value_or("") + ")");
            e.loesche(erster.id);
        } else {
            // A missing phrase is reported as skipped and leaves fehler alone, so the verdict does
            // not depend on the service answering.
            selbst->zeilen.push_back("übersprungen  Ende zu Ende mit dem echten Server (" +
                                     e.meldung().value_or("keine Antwort") + ")");
        }
        selbst->nachServer();
    });
    e.erzeuge("Pad Selbsttest", {11});
}

void Lauf::nachServer() {
    const auto titel = u.menueTitel();
    const auto hat = [&](std::string_view t) {
        return std::find(titel.begin(), titel.end(), T(t)) != titel.end();
    };
    // Used for the message only; the check itself wants eight titles, empty ones included.
    const auto gefuellt =
        std::count_if(titel.begin(), titel.end(), [](const std::string& t) { return !t.empty(); });
    pruefe(titel.size() == 8 && hat("Kalvero beenden") && hat("Kalvero neu starten") &&
               hat("Über Kalvero (Info)"),
           "Infobereich-Menü hat Info, Neu starten und Beenden (" + std::to_string(gefuellt) + " Punkte)");
    ende();
}

void Lauf::ende() {
    // The player goes before the settings it points to, and both go before the folder that holds
    // their files.
    sampler.reset();
    vorgaben.reset();
    std::error_code ec;
    if (!ordner.empty()) fs::remove_all(ordner, ec);
    zeilen.push_back(fehler == 0 ? "ALLES IN ORDNUNG" : "FEHLER: " + std::to_string(fehler));
    std::string text;
    for (std::size_t i = 0; i < zeilen.size(); ++i)
        text += (i ? "\n" : "") + zeilen[i];
    // The folder is gone by now, so the report has to lie outside it. It is written before
    // u.ende(), which may end the process at once.
    atomarSchreiben(u.bericht, text);
    u.ende(fehler == 0 ? 0 : 1);
}

} // namespace

fs::path SoundPadPruefung::berichtDatei(const fs::path& temp) {
    return temp / "kalvero-padtest.txt";
}

std::string SoundPadPruefung::wavDaten(double sekunden, int kanaele) {
    const auto frames = static_cast<std::uint32_t>(sekunden * 48000);
    // Two bytes per sample and channel: 0.5 s is 48000 bytes in mono and 96000 in stereo.
    const std::uint32_t daten = frames * 2u * static_cast<std::uint32_t>(kanaele);
    std::string w;
    // WAV stores numbers lowest byte first; shifting gives that order on every machine.
    auto u32 = [&w](std::uint32_t x) {
        for (int i = 0; i < 4; ++i)
            w.push_back(static_cast<char>((x >> (8 * i)) & 0xff));
    };
    auto u16 = [&w](std::uint16_t x) {
        w.push_back(static_cast<char>(x & 0xff));
        w.push_back(static_cast<char>(x >> 8));
    };
    w += "RIFF";
    // The size leaves out the first 8 bytes of the file: 36 for the rest of the header plus the
    // samples, 48036 for 0.5 s mono.
    u32(36 + daten);
    w += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(static_cast<std::uint16_t>(kanaele));
    u32(48000);
    // Bytes per second, 48000 frames of 2 bytes per channel; the next field is the bytes per
    // frame.
    u32(static_cast<std::uint32_t>(kanaele) * 96000u);
    u16(static_cast<std::uint16_t>(kanaele * 2));
    u16(16);
    w += "data";
    u32(daten);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // The fade-in takes 2000 frames, about 42 ms.
        const double rampe = i < 2000 ? i / 2000.0 : 1.0;
        // 1884.9555921538758 is 2π times 300, and 13106.8 is 0.4 of 32767, so the peak stays well
        // inside 16 bits.
        const auto wert =
            static_cast<std::int16_t>(std::sin(i * 1884.9555921538758 / 48000) * 13106.8 * rampe);
        for (int k = 0; k < kanaele; ++k)
            u16(static_cast<std::uint16_t>(wert));
    }
    return w;
}

void SoundPadPruefung::laufen(Umgebung u) {
    // If the server step waits, this returns with the run unfinished and the signal connection as
    // its only owner.
    auto lauf = std::make_shared<Lauf>();
    lauf->u = std::move(u);
    lauf->start();
}
