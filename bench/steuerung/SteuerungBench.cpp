// One reconciliation and one clock tick with 50 running programs, 20 of them
// routed, on the simulated audio system.
#include "main/steuerung/SArbeitsplatz.h"
#include "main/steuerung/SimZeitgeber.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/audio/SimAudioSystem.h"

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
