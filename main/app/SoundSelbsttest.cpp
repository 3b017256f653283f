/*
 * Plays one process's sound through a route to an output device and judges the result by input
 * peak and block count. The pid overload of laufen() prepares PipeWire, a sink and the callbacks,
 * then calls the other overload, which puts a Lauf on the heap. Lauf goes from beginne() through
 * alternating warte() and messe() calls to beende(), which deletes it and hands the status to the
 * callback.
 */
#include "main/app/SoundSelbsttest.h"

#include "main/einstellungen/SEQVoreinstellung.h"
#include "main/einstellungen/SEinstellung.h"
#include "main/einstellungen/SPfade.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/klang/SoundKette.h"
#include "main/steuerung/SoundWeg.h"
#include "plattform/audio/AudioSystem.h"
#include "plattform/audio/PipeWireAudioSystem.h"
#include "plattform/vorgaben/AtomareDatei.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

// Four decimals, independent of the process locale.
std::string vierStellen(float wert) {
    char puffer[64];
    const auto [ende, fehler] =
        std::to_chars(puffer, puffer + sizeof puffer, double(wert), std::chars_format::fixed, 4);
    return fehler == std::errc{} ? std::string(puffer, ende) : std::string("nan");
}

// One running test. Lives until it has called `ende`.
struct Lauf {
    SoundSelbsttest::Umgebung u;
    std::int32_t pid;
    std::vector<std::string> zeilen;
    std::unique_ptr<SoundWeg> weg;
    int durchgang = 0;
    float groesste = 0.0f;

    void schreibe(std::string zeile) {
        // Earlier lines are kept because each call writes the full text again, so the report shows
        // the progress during the test.
        zeilen.push_back(std::move(zeile));
        // A failed write is ignored: the test goes on.
        atomarSchreiben(u.bericht, SoundSelbsttest::berichtText(zeilen));
    }

    void warum(const std::string& text) {
        if (u.warum) u.warum(text);
    }

    void beende(int status) {
        // The callback is moved out first because delete destroys u and the route with it. No
        // member may be used after beende(), so callers return at once or call it last. Unlike
        // warum, ende is called without a check and must be set.
        auto ende = std::move(u.ende);
        delete this;
        ende(status);
    }

    void beginne() {
        schreibe("Selbsttest Kalvero " + (u.version.empty() ? std::string("?") : u.version));
        const auto geraete = u.audio->geraete();
        const auto bh = std::find_if(geraete.begin(), geraete.end(), [this](const AudioGeraet& g) {
            return g.ausgang &&
                   (u.geraet.empty() ? std::string_view(g.name).starts_with("BlackHole") : g.uid == u.geraet);
        });
        if (bh == geraete.end()) {
            schreibe("FEHLER: BlackHole nicht gefunden");
            warum(u.geraet.empty()
                      ? T("Selbsttest: Kein Ausgabegerät namens „BlackHole…“ gefunden.")
                      : T("Selbsttest: Das eigene Prüfgerät ließ sich nicht anlegen. Läuft PipeWire?"));
            return beende(2);
        }
        const auto prozesse = u.audio->prozesse();
        const auto p = std::find_if(prozesse.begin(), prozesse.end(),
                                    [&](const AudioProzess& x) { return x.pid == pid; });
        const std::string nummer = std::to_string(pid);
        if (p == prozesse.end()) {
            schreibe("FEHLER: Prozess " + nummer + " gibt keinen Ton aus");
            warum(mitWert(T("Selbsttest: Prozess %@ gibt keinen Ton über PipeWire aus."), nummer));
            return beende(2);
        }
        // Taking its streams would take them from that route: the user
        // would hear silence there and the route would have to find them again.
        if (p->fremderWeg) {
            schreibe("FEHLER: Prozess " + nummer + " wird schon vom laufenden Kalvero bearbeitet");
            warum(mitWert(
                T("Selbsttest: Den Ton von Prozess %@ bearbeitet schon das laufende Kalvero; der Test "
                  "nimmt ihn ihm nicht weg. Prüfe ein Programm ohne Einstellung."),
                nummer));
            return beende(2);
        }

        weg = std::make_unique<SoundWeg>(*u.audio, "Selbsttest", std::vector<std::uint32_t>{p->objekt},
                                         bh->uid, bh->abtastrate);
        SEinstellung e;
        e.lautstaerke = 0.5f;
        e.eqAn = true;
        // Without a preset of this name e.eq keeps its default and the test goes on.
        if (auto v = SEQVoreinstellung::finde("Bass-Verstärker")) e.eq = v->werte;
        weg->kette().setze(e);
        if (auto f = weg->start()) {
            schreibe("FEHLER: " + f->beschreibung());
            warum(mitWert(T("Selbsttest: Der Weg durch Kalvero startete nicht (PipeWire-Status %@)."),
                          std::to_string(f->status)));
            weg.reset();
            return beende(3);
        }
        warte();
    }

    void warte() {
        // The timer holds a plain this, so the object must outlive it: one timer is pending at a
        // time, and until it fires nothing reaches beende().
        QTimer::singleShot(u.pauseMs, [this] { messe(); });
    }

    void messe() {
        const std::uint64_t bloecke = weg->bloecke();
        const float ein = weg->kette().spitzeEin();
        const float aus = weg->kette().spitzeAus();
        groesste = std::max(groesste, ein);
        bool fertig = false;
        // durchgang is 0, 1 and 2 in the first three measurements, so sound ends the test at the
        // fourth at the earliest, about 4 s with a pause of 1000 ms. The maximum of all passes
        // counts, so a silent moment at the end does not matter. Silence ends it at the sixtieth
        // measurement.
        if (durchgang >= 3 && groesste > 0.001f)
            fertig = true;
        else {
            if (durchgang == 4)
                schreibe("Noch Stille nach 5 s – bitte prüfen, ob das Programm Ton abspielt und "
                         "PipeWire den Abgriff erlaubt …");
            fertig = ++durchgang >= 60;
        }
        if (!fertig) return warte();

        weg->stop();
        schreibe("Blöcke: " + std::to_string(bloecke) + " | größte Spitze am Eingang " +
                 vierStellen(groesste) + " | Spitze Ausgang " + vierStellen(aus));
        // Status 0 needs both: a peak of 0.2 with only 50 blocks fails, and so do many blocks of
        // silence.
        if (groesste > 0.001f && bloecke > 50) {
            schreibe("ERGEBNIS: OK – Ton abgegriffen, verarbeitet und ausgegeben");
            beende(0);
        } else {
            schreibe("ERGEBNIS: FEHLER – kein Ton im Weg (spielt das Programm über PipeWire?)");
            warum(mitWert(T("Selbsttest: Vom Prozess %@ kam kein Ton im Weg an. Spielt das Programm gerade "
                            "über PipeWire?"),
                          std::to_string(pid)));
            beende(1);
        }
    }
};

} // namespace

void SoundSelbsttest::laufen(std::int32_t pid, Umgebung u) {
    // The object owns itself. beginne() may already have deleted it when it returns, so lauf is
    // not used afterwards.
    auto* lauf = new Lauf{std::move(u), pid, {}, nullptr, 0, 0.0f};
    lauf->beginne();
}

int SoundSelbsttest::laufen(std::int32_t pid) {
    // Only this test's own parts: no routes of the program, no settings,
    // not the program's name on the session bus.
    PipeWireAudioSystem audio;
    // Devices, then the processes' streams and their clients.
    for (int i = 0; i < 3; ++i)
        audio.synchronisieren(2000);
    const std::string senke = "kalvero_selbsttest_" + std::to_string(::getpid());
    const bool eigene = audio.senkeAnlegen(senke, "BlackHole (Kalvero-Selbsttest)").has_value();
    Umgebung u;
    u.audio = &audio;
    u.bericht = berichtDatei();
    u.version = QCoreApplication::applicationVersion().toStdString();
    // A set UID switches beginne() from the name search to an exact match. If the sink could not
    // be created and no device has this UID, the test ends there with status 2.
    u.geraet = senke;
    std::optional<int> status;
    u.ende = [&status](int s) {
        status = s;
        QCoreApplication::exit(s);
    };
    u.warum = [](const std::string& text) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    };
    laufen(pid, std::move(u));
    // beginne() can fail before an event loop runs, when exit() has no effect. A status that is
    // already set therefore skips exec(), which would otherwise keep waiting.
    if (!status) QCoreApplication::exec();
    // Once a status is set the route no longer uses the sink, because beende() deletes the Lauf
    // before it calls ende.
    if (eigene) audio.senkeEntfernen(senke);
    return status.value_or(1);
}

std::optional<std::int32_t> SoundSelbsttest::pidAus(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::size_t anfang = 0;
    bool negativ = false;
    if (text[0] == '+' || text[0] == '-') {
        negativ = text[0] == '-';
        anfang = 1;
    }
    const std::string_view ziffern = text.substr(anfang);
    if (ziffern.empty() ||
        !std::all_of(ziffern.begin(), ziffern.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t wert = 0;
    for (char c : ziffern) {
        wert = wert * 10 + (c - '0');
        // Checking after each digit keeps long input from overflowing wert. The limit is one above
        // the largest positive value so that "-2147483648" gets through; "2147483648" passes here
        // too and is rejected after the loop.
        if (wert > std::int64_t(2147483648)) return std::nullopt;
    }
    if (negativ) wert = -wert;
    if (wert > 2147483647 || wert < -2147483648LL) return std::nullopt;
    return std::int32_t(wert);
}

std::optional<std::int32_t> SoundSelbsttest::pidAusArgumenten(const std::vector<std::string>& argumente) {
    const auto it = std::find(argumente.begin(), argumente.end(), "--selbsttest");
    // The first occurrence decides, and as the last argument it has no value to read.
    if (it == argumente.end() || std::next(it) == argumente.end()) return std::nullopt;
    return pidAus(*std::next(it));
}

std::filesystem::path SoundSelbsttest::berichtDatei() {
    return SPfade::temp() / "pelinklang_selbsttest.txt";
}

std::string SoundSelbsttest::berichtText(const std::vector<std::string>& zeilen) {
    std::string text;
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        if (i) text += '\n';
        text += zeilen[i];
    }
    return text;
}
