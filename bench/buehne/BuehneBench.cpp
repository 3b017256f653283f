// Repaints of the sound stage, offscreen: one bubble (aura, ring, badge) and
// the whole stage with a zone of ten playing programs whose routes run on the
// simulated audio system, both at the widgets' own pixel ratio. A playing
// program's aura redraws up to 30 times a second; the sphere, ring and texts
// above it come from a picture kept until their state changes.
#include "main/buehne/Blase.h"
#include "main/buehne/Buehne.h"
#include "tests/buehne/BuehneStand.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

namespace {

void BM_BlaseNeuZeichnen(benchmark::State& state) {
    BuehneStand st;
    st.programm("org.musik", "Musik");
    st.laufe(1.5);
    st.regie->aendere("org.musik", [](SEinstellung& e) {
        e.lautstaerke = 0.7f;
        e.verstaerkung = 2;
    });
    st.laufe(0.5);
    Blase b(st.u, st.regie->sichtbar().front(), state.range(0) != 0, [] {});
    b.show();
    QImage bild(b.size() * b.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    bild.setDevicePixelRatio(b.devicePixelRatio());
    for (auto _ : state) {
        bild.fill(Qt::transparent);
        b.render(&bild);
        benchmark::DoNotOptimize(bild.constBits());
    }
}
BENCHMARK(BM_BlaseNeuZeichnen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BuehneNeuZeichnen(benchmark::State& state) {
    BuehneStand st;
    for (int i = 0; i < 10; ++i)
        st.programm("org.programm" + std::to_string(i), "Programm " + std::to_string(i));
    st.laufe(1.5);
    for (int i = 0; i < 10; i += 2)
        st.regie->aendere("org.programm" + std::to_string(i), [](SEinstellung& e) { e.lautstaerke = 0.6f; });
    st.laufe(1.0);
    Buehne b(st.u);
    b.resize(560, 800);
    b.show();
    b.resize(560, b.sizeHint().height());
    QImage bild(b.size() * b.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    bild.setDevicePixelRatio(b.devicePixelRatio());
    for (auto _ : state) {
        bild.fill(Qt::black);
        b.render(&bild);
        benchmark::DoNotOptimize(bild.constBits());
    }
}
BENCHMARK(BM_BuehneNeuZeichnen)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    testApp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
