// One full repaint of the panel, offscreen, with eight programs whose routes
// run on the simulated audio system and deliver live spectra. Goal: under
// 4 ms at the larger panel size. The process is held on one core (main() in
// BausatzBench.cpp) and the CPU time counts every thread of it.
#include "main/einstellungen/SoundOptionen.h"
#include "main/panel/ProgrammeKarte.h"
#include "main/panel/SAnimation.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SPanelUmgebung.h"
#include "main/panel/SoundPanel.h"
#include "main/steuerung/SArbeitsplatz.h"
#include "main/steuerung/SimZeitgeber.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/audio/SimAudioSystem.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <unistd.h>

namespace {

// Answers from a plain vector that the bench fills. fuerPid searches it by pid and gives nullopt
// for an unknown one, and ort has no place to offer for any id.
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

void BM_PanelNeuZeichnen(benchmark::State& state) {
    const bool gross = state.range(0) != 0;
    const bool offen = state.range(1) != 0;
    SimAudioSystem sim(48000);
    SimZeitgeber zeit;
    Platz platz;
    // What the audio system delivers goes to the simulated clock with delay 0 instead of being
    // called on the spot, so laufe has to move the clock as well as the audio.
    sim.setzeZusteller([&](std::function<void()> f) { zeit.spaeter(0, std::move(f)); });
    sim.steckeEin({0, "lautsprecher", "Lautsprecher", true, false, "Eingebaut", 48000, 2});
    // The process id in the name keeps two benches running side by side out of each other's
    // settings. A file left under the same name is removed before the store opens it.
    const auto datei =
        std::filesystem::temp_directory_path() / ("panel-bench-" + std::to_string(::getpid()) + ".json");
    std::filesystem::remove(datei);
    VorgabenSpeicher speicher(datei);
    SoundOptionen optionen(speicher);
    optionen.setzeGroesse(gross ? "gross" : "normal");
    SPanelVorgaben vorgaben(speicher);
    VozurOrude::Umgebung w;
    w.audio = &sim;
    w.zeit = &zeit;
    w.arbeitsplatz = &platz;
    w.eigenePid = 1;
    // Loading yields an empty state and saving discards it, so no run inherits program settings
    // from the one before.
    w.ablage.laden = [] { return VozurOrude::Ablage::Geladen{std::nullopt, {}}; };
    w.ablage.sichern = [](const VozurOrude::Speicher&) {};
    VozurOrude regie(std::move(w));
    regie.starten();
    // Pid and id tie the three sides together: platz, sim and regie must get the same ones. Ids
    // count from 0 and titles from 1, so i = 0 is "org.example.Programm0", shown as "Programm 1".
    for (int i = 0; i < 8; ++i) {
        const std::string id = "org.example.Programm" + std::to_string(i);
        platz.liste.push_back(
            {3000 + i, id, "Programm " + std::to_string(i + 1), SArbeitsplatz::Art::regulaer});
        SimSignal ton;
        ton.form = SimSignal::Form::rauschen;
        ton.pegel = 0.3f;
        sim.starteProzess({3000 + i, id, "", ton, true, false, ""});
        regie.aendere(id, [](SEinstellung& e) { e.lautstaerke = 0.8f; });
    }
    regie.gesamtSchalten(true);
    // Moves audio and clock in equal steps: 4800 frames at 48000 Hz are the same 0.1 s the clock
    // advances. laufe(0.2) thus makes two rounds, 9600 frames.
    auto laufe = [&](double s) {
        for (double t = 0; t < s; t += 0.1) {
            sim.schritt(4800);
            zeit.vorwaerts(0.1);
        }
    };
    laufe(2.0);

    SPanelUmgebung u;
    u.regie = &regie;
    u.optionen = &optionen;
    u.vorgaben = &vorgaben;
    SoundPanel panel(u);
    panel.show();
    if (offen)
        if (auto* k = dynamic_cast<ProgrammeKarte*>(panel.bereiche().at("buehne").data()))
            k->waehle("org.example.Programm0");
    // Handling one event may post further ones, for layout and size, so the queue is worked off
    // several times before panel.size() is read for the image.
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
    laufe(0.2); // the spectra are live
    QImage bild(panel.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        sim.schritt(512); // new levels for every frame; the audio is not what is measured
        state.ResumeTiming();
        QPainter p(&bild);
        panel.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        p.end();
        benchmark::DoNotOptimize(bild.bits());
    }
    // Should read 8; a lower number means the frames drew fewer programs and the times do not
    // compare.
    state.counters["programme"] = double(regie.sichtbar().size());
    std::filesystem::remove(datei);
}
BENCHMARK(BM_PanelNeuZeichnen)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"gross", "details"})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
