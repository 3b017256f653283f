// One visualiser frame (analysis step and drawing into a QImage, as the
// canvas does 60 times a second) per style, at the window's opening size and
// at full HD; and the own-image background under each beat reaction. A frame
// must stay well under the 16.7 ms of one display refresh; the goal is 8 ms at
// full HD. The process is held on one core (Qt's helper threads for large fills
// included) and the CPU time counts every thread of it.
#include "main/klangbild/KlangDaten.h"
#include "main/klangbild/KlangMaler.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sched.h>

namespace {

// Before Qt starts threads, so they inherit it.
void einKern() {
    cpu_set_t eins;
    CPU_ZERO(&eins);
    CPU_SET(std::max(sched_getcpu(), 0), &eins);
    sched_setaffinity(0, sizeof eins, &eins);
}

QGuiApplication& app() {
    static const bool gebunden = (einKern(), true);
    (void)gebunden;
    static int argc = 1;
    static char name[] = "klangbild_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication a(argc, argv);
    return a;
}

std::array<float, 16> spektrum(int bild) {
    std::array<float, 16> s{};
    for (int k = 0; k < 16; ++k)
        s[k] = float(0.75 - 0.035 * k + 0.15 * std::sin(0.6 * k + 0.13 * bild) + (bild % 30 == 0 ? 0.25 : 0));
    return s;
}

QSize groesse(int i) {
    return i == 0 ? QSize(560, 320) : QSize(1920, 1080);
}

void BM_Stil(benchmark::State& state) {
    app();
    const auto stil = static_cast<KlangStil>(state.range(0));
    const QSize g = groesse(int(state.range(1)));
    KlangDaten d(0.0);
    KlangMaler maler;
    QImage ziel(g, QImage::Format_ARGB32_Premultiplied);
    const KlangBildWahl wahl{stil, KlangFarbe::feuerEis, KlangReaktion::puls, {}, 0.4, 18};
    double t = 0;
    int bild = 0;
    for (int i = 0; i < 120; ++i) // particles and rings in flight
        d.aktualisieren(spektrum(bild++), t += 1 / 60.0);
    // KLANGBILD_BILDER=<folder> keeps each style's first frame, to compare by eye.
    if (const char* ordner = std::getenv("KLANGBILD_BILDER")) {
        maler.male(ziel, t, d, wahl);
        ziel.save(QString("%1/%2-%3.png").arg(ordner, rohwert(stil).data()).arg(g.width()));
    }
    for (auto _ : state) {
        d.aktualisieren(spektrum(bild++), t += 1 / 60.0);
        maler.male(ziel, t, d, wahl);
        benchmark::DoNotOptimize(ziel.constBits());
    }
    state.SetLabel(std::string(rohwert(stil)) + " " + std::to_string(g.width()) + "x" +
                   std::to_string(g.height()));
}
BENCHMARK(BM_Stil)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1), {0, 1}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

void BM_EigenesBild(benchmark::State& state) {
    app();
    const auto reaktion = static_cast<KlangReaktion>(state.range(0));
    const QSize g = groesse(int(state.range(1)));
    QImage eigen(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&eigen);
        QLinearGradient v(0, 0, 1600, 1000);
        v.setColorAt(0, QColor(230, 60, 40));
        v.setColorAt(1, QColor(40, 90, 230));
        p.fillRect(eigen.rect(), v);
    }
    KlangDaten d(0.0);
    KlangMaler maler;
    QImage ziel(g, QImage::Format_ARGB32_Premultiplied);
    const KlangBildWahl wahl{KlangStil::nurBild, KlangFarbe::feuerEis, reaktion, eigen, 0.4, 18};
    double t = 0;
    int bild = 0;
    for (int i = 0; i < 30; ++i) // a beat in flight
        d.aktualisieren(spektrum(bild++), t += 1 / 60.0);
    if (const char* ordner = std::getenv("KLANGBILD_BILDER")) {
        maler.male(ziel, t, d, wahl);
        ziel.save(QString("%1/bild-%2-%3.png").arg(ordner, rohwert(reaktion).data()).arg(g.width()));
    }
    for (auto _ : state) {
        d.aktualisieren(spektrum(bild++), t += 1 / 60.0);
        maler.male(ziel, t, d, wahl);
        benchmark::DoNotOptimize(ziel.constBits());
    }
    state.SetLabel(std::string(rohwert(reaktion)) + " " + std::to_string(g.width()) + "x" +
                   std::to_string(g.height()));
}
BENCHMARK(BM_EigenesBild)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 5, 1), {0, 1}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

void BM_Analyse(benchmark::State& state) {
    KlangDaten d(0.0);
    double t = 0;
    int bild = 0;
    for (auto _ : state) {
        d.aktualisieren(spektrum(bild++), t += 1 / 60.0);
        benchmark::DoNotOptimize(d.werte.data());
    }
}
BENCHMARK(BM_Analyse);

} // namespace

namespace {

// The style alone, without background and corners.
void BM_NurStil(benchmark::State& state) {
    app();
    const auto stil = static_cast<KlangStil>(state.range(0));
    KlangDaten d(0.0);
    QImage ziel(QSize(560, 320), QImage::Format_ARGB32_Premultiplied);
    double t = 0;
    int bild = 0;
    for (int i = 0; i < 120; ++i)
        d.aktualisieren(spektrum(bild++), t += 1 / 60.0);
    for (auto _ : state) {
        QPainter p(&ziel);
        p.setRenderHint(QPainter::Antialiasing);
        KlangMaler::zeichne(p, QSizeF(560, 320), t, d, stil, KlangFarbe::neon);
    }
    state.SetLabel(std::string(rohwert(stil)));
}
BENCHMARK(BM_NurStil)->DenseRange(0, 10, 1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
