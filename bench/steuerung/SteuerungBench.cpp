// One reconciliation and one clock tick with 50 running programs, 20 of them
// routed, on the simulated audio system; and the main thread's time per
// settings edit with a large record, saved at once versus by the writer.
#include "main/einstellungen/SEinstellungsDatei.h"
#include "main/einstellungen/SEinstellungsSchreiber.h"
#include "main/steuerung/SArbeitsplatz.h"
#include "main/steuerung/SimZeitgeber.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/audio/SimAudioSystem.h"
#include "tests/einstellungen/GrosserSpeicher.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

struct Platz final : SArbeitsplatz {
    std::vector<Laufend> liste;
    std::vector<Laufend> laufende() const override { return liste; }
    std::optional<Laufend> fuerPid(std::int32_t pid) const override {
        for (auto& l : liste)
            if (l.pid == pid) return l;
        return std::nullopt;
    }
    std::optional<std::string> ort(const std::string&) const override { return std::nullopt; }
};

struct Aufbau {
    SimAudioSystem sim{48000};
    SimZeitgeber zeit;
    Platz platz;
    std::unique_ptr<VozurOrude> s;

    Aufbau() {
        sim.setzeZusteller([this](std::function<void()> f) { zeit.spaeter(0, std::move(f)); });
        sim.steckeEin({0, "lautsprecher", "Lautsprecher", true, false, "Eingebaut", 48000, 2});
        sim.steckeEin({0, "boxen", "Boxen", true, false, "USB", 48000, 2});
        VozurOrude::Speicher sp;
        for (int i = 0; i < 50; ++i) {
            const std::string id = "org.example.App" + std::to_string(i);
            platz.liste.push_back({1000 + i, id, "App " + std::to_string(i), SArbeitsplatz::Art::regulaer});
            sim.starteProzess({1000 + i, id, "", {SimSignal::Form::sinus, 440, 0.2f, {}}, true, false, ""});
            if (i < 20) {
                SEinstellung e;
                e.lautstaerke = 0.5f;
                e.eqAn = true;
                e.eq[2] = 3;
                if (i % 2) e.ausgabeUID = "boxen";
                sp.programme[id] = e;
            }
        }
        VozurOrude::Umgebung u;
        u.audio = &sim;
        u.zeit = &zeit;
        u.arbeitsplatz = &platz;
        u.eigenePid = 1;
        u.ablage.laden = [sp] { return VozurOrude::Ablage::Geladen{sp, {}}; };
        u.ablage.sichern = [](const VozurOrude::Speicher&) {};
        s = std::make_unique<VozurOrude>(std::move(u));
        s->starten();
        zeit.vorwaerts(5.0);
        sim.schritt(512);
        zeit.vorwaerts(1.0);
    }
};

void BM_Abgleichen(benchmark::State& state) {
    Aufbau a;
    if (a.s->aktiveWege() != 20) state.SkipWithError("expected 20 routes");
    for (auto _ : state)
        a.s->abgleichen();
    state.counters["wege"] = a.s->aktiveWege();
}
BENCHMARK(BM_Abgleichen)->Unit(benchmark::kMicrosecond);

void BM_Takt(benchmark::State& state) {
    Aufbau a;
    for (auto _ : state) {
        state.PauseTiming();
        a.sim.schritt(512); // the routes play, so the watchdog keeps them
        state.ResumeTiming();
        a.zeit.vorwaerts(1.0);
    }
    state.counters["wege"] = a.s->aktiveWege();
}
BENCHMARK(BM_Takt)->Unit(benchmark::kMicrosecond);

// A controller holding the large record (200 programs × 10 effects, 20
// profiles), none of them running, whose saves go to `sichern`.
struct GrosseSteuerung {
    SimAudioSystem sim{48000};
    SimZeitgeber zeit;
    Platz platz;
    std::unique_ptr<VozurOrude> s;

    explicit GrosseSteuerung(std::function<void(const VozurOrude::Speicher&)> sichern) {
        sim.setzeZusteller([this](std::function<void()> f) { zeit.spaeter(0, std::move(f)); });
        sim.steckeEin({0, "lautsprecher", "Lautsprecher", true, false, "Eingebaut", 48000, 2});
        VozurOrude::Umgebung u;
        u.audio = &sim;
        u.zeit = &zeit;
        u.arbeitsplatz = &platz;
        u.eigenePid = 1;
        // One record for every controller, so their files can be compared.
        static const auto gross = grosserSpeicher(200, 10, 20);
        u.ablage.laden = [] { return VozurOrude::Ablage::Geladen{gross, {}}; };
        u.ablage.sichern = std::move(sichern);
        s = std::make_unique<VozurOrude>(std::move(u));
        s->starten();
        zeit.vorwaerts(1.0);
    }
    // One edit as a slider makes it; the main thread's time for it.
    double bearbeiten(int i) {
        const auto vorher = std::chrono::steady_clock::now();
        s->aendere("org.example.Programm7",
                   [i](SEinstellung& e) { e.lautstaerke = 0.3f + 0.001f * (i % 500); });
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - vorher).count();
    }
};

std::filesystem::path benchDatei(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    return std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "kalvero-bench" / name / "einstellungen.json";
}

// Before: every edit serialises and writes the file on the main thread (as
// the program did). After: it hands the record to the writer. Alternating
// edits of both, on the same disk; the counters are milliseconds per edit.
void BM_EinstellungBearbeiten(benchmark::State& state) {
    const auto dateiVorher = benchDatei("vorher");
    const auto dateiNachher = benchDatei("nachher");
    SEinstellungsDatei vorherDatei(dateiVorher, false, dateiVorher.parent_path() / "x",
                                   {{}, dateiVorher, nullptr});
    SEinstellungsDatei nachherDatei(dateiNachher, false, dateiNachher.parent_path() / "x",
                                    {{}, dateiNachher, nullptr});
    SEinstellungsSchreiber schreiber([&](std::string_view text) { return nachherDatei.schreiben(text); });
    GrosseSteuerung vorher([&](const VozurOrude::Speicher& sp) { vorherDatei.sichern(sp); });
    GrosseSteuerung nachher([&](const VozurOrude::Speicher& sp) { schreiber.vormerken(sp); });

    double summeVorher = 0, summeNachher = 0, maxVorher = 0, maxNachher = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        const double a = vorher.bearbeiten(static_cast<int>(n));
        const double b = nachher.bearbeiten(static_cast<int>(n));
        summeVorher += a;
        summeNachher += b;
        maxVorher = std::max(maxVorher, a);
        maxNachher = std::max(maxNachher, b);
        ++n;
    }
    schreiber.abschliessen();
    state.counters["vorher_ms"] = summeVorher / static_cast<double>(n);
    state.counters["nachher_ms"] = summeNachher / static_cast<double>(n);
    state.counters["vorher_max_ms"] = maxVorher;
    state.counters["nachher_max_ms"] = maxNachher;
    state.counters["faktor"] = summeVorher / summeNachher;
    state.counters["schreibvorgaenge"] = static_cast<double>(schreiber.schreibvorgaenge());
    // Both files hold the newest edit.
    if (vorherDatei.laden().speicher->alsJson() != nachherDatei.laden().speicher->alsJson())
        state.SkipWithError("the two files differ");
}
BENCHMARK(BM_EinstellungBearbeiten)->Unit(benchmark::kMillisecond)->Iterations(300);

// The parts of a save: on the main thread, copying the record (what an edit
// costs now: the profiles are shared), against turning the whole record into
// JSON text (what a writer that serialised on the main thread would still
// cost); on the worker, the text with the profiles' part made before.
void BM_EinstellungTeile(benchmark::State& state) {
    const auto speicher = grosserSpeicher(200, 10, 20);
    const auto profileText = VozurOrudeSpeicher::profileAlsText(speicher.profile);
    double kopie = 0, text = 0, textOhneProfile = 0;
    std::int64_t n = 0;
    const auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto k = speicher;
        const auto t1 = std::chrono::steady_clock::now();
        const std::string ganz = speicher.alsText();
        const auto t2 = std::chrono::steady_clock::now();
        const std::string mitGemachten = k.alsText(profileText);
        const auto t3 = std::chrono::steady_clock::now();
        if (ganz != mitGemachten) state.SkipWithError("the texts differ");
        kopie += ms(t0, t1);
        text += ms(t1, t2);
        textOhneProfile += ms(t2, t3);
        ++n;
    }
    state.counters["kopie_ms"] = kopie / static_cast<double>(n);
    state.counters["json_ms"] = text / static_cast<double>(n);
    state.counters["json_profile_gemacht_ms"] = textOhneProfile / static_cast<double>(n);
    state.counters["json_kB"] = static_cast<double>(speicher.alsText().size()) / 1024.0;
}
BENCHMARK(BM_EinstellungTeile)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

BENCHMARK_MAIN();
