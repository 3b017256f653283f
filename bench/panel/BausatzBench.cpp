// One full repaint of a row of the kit's controls, offscreen, as a sound
// tab draws it: a slider, three knobs, a switch, the equalizer curve over a
// spectrum and a device tile. The values move a little every time, so the
// controls draw afresh rather than copy their kept pictures, and the curve's
// cached drawing is dropped so its response is recomputed as on a change of
// the gains. The process is held on one core (Qt's helper threads for large
// fills included).
#include "main/einstellungen/SEQVoreinstellung.h"
#include "main/panel/SBausatzRechnung.h"
#include "main/panel/SDrehregler.h"
#include "main/panel/SEQKurve.h"
#include "main/panel/SGeraeteKachel.h"
#include "main/panel/SSchalter.h"
#include "main/panel/SSchieber.h"
#include "main/panel/SSpektrum.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <sched.h>

namespace {

struct Reihe {
    double lautstaerke = 0.7, bass = 4, hoehen = -3, balance = 0.2;
    bool an = true;
    SEQVoreinstellung::Kurve eq{3, 5, 2, 0, -1, -2, 0, 2, 4, 6};
    std::vector<float> spektrum = std::vector<float>(16, 0.6f);
    QWidget wurzel;

    Reihe() {
        auto* spalte = new QVBoxLayout(&wurzel);
        auto* zeile = new QHBoxLayout;
        zeile->addWidget(new SSchieber(SBindung<double>::auf(lautstaerke)));
        zeile->addWidget(
            new SDrehregler(SBindung<double>::auf(bass), {-12, 12}, 0, "Bass", " dB", 0, 64, true));
        zeile->addWidget(
            new SDrehregler(SBindung<double>::auf(hoehen), {-12, 12}, 0, "Höhen", " dB", 0, 64, true));
        zeile->addWidget(
            new SDrehregler(SBindung<double>::auf(balance), {-1, 1}, 0, "Balance", "", 1, 64, true));
        zeile->addWidget(new SSchalter(SBindung<bool>::auf(an), "Begrenzer"));
        zeile->addWidget(new SGeraeteKachel("Studio-Lautsprecher", "speaker.wave.2", true, [] {}));
        spalte->addLayout(zeile);
        spalte->addWidget(new SEQKurve(SBindung<SEQVoreinstellung::Kurve>::auf(eq),
                                       [this] { return std::optional(spektrum); }));
        spalte->addWidget(new SSpektrum([this] { return std::optional(spektrum); }));
        wurzel.resize(720, 300);
        wurzel.ensurePolished();
        wurzel.layout()->activate();
    }
};

void BM_ReiheNeuZeichnen(benchmark::State& state) {
    Reihe reihe;
    QImage bild(reihe.wurzel.size(), QImage::Format_ARGB32_Premultiplied);
    auto* kurve = reihe.wurzel.findChild<SEQKurve*>();
    int i = 0;
    for (auto _ : state) {
        const double d = (i++ % 2) ? 0.01 : 0.0;
        reihe.lautstaerke = 0.7 + d;
        reihe.bass = 4 + d;
        reihe.hoehen = -3 + d;
        reihe.balance = 0.2 + d;
        reihe.eq[0] = float(3 + d);
        QResizeEvent neu(kurve->size(), kurve->size()); // drops the cached curve drawing
        QApplication::sendEvent(kurve, &neu);
        bild.fill(Qt::black);
        reihe.wurzel.render(&bild);
        benchmark::DoNotOptimize(bild.bits());
    }
}
BENCHMARK(BM_ReiheNeuZeichnen)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The equalizer response alone: 141 points, ten peaking bands.
void BM_EqAntwort(benchmark::State& state) {
    SEQVoreinstellung::Kurve eq{3, 5, 2, 0, -1, -2, 0, 2, 4, 6};
    for (auto _ : state) {
        auto antwort = SRechnung::eq::antwort(eq, SEQVoreinstellung::baender());
        benchmark::DoNotOptimize(antwort);
    }
}
BENCHMARK(BM_EqAntwort)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Before Qt starts threads, so they inherit it.
    cpu_set_t eins;
    CPU_ZERO(&eins);
    CPU_SET(std::max(sched_getcpu(), 0), &eins);
    sched_setaffinity(0, sizeof eins, &eins);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
