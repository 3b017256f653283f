// The AI effects on a running program's route, on a headless PipeWire of the
// test's own, with the built-in separator: pw-cat plays a mix of known parts
// (random drums, a held bass and a held voice-like tone in the centre) into
// the controller's route, whose chain holds one AI effect. One recorder takes
// the route's input (its sink's monitor) and the device's monitor in the same
// cycles, so the two can be compared sample by sample: the separation keeps
// up (no late stems, no overflows, no failed windows), the effect is heard
// (each part's energy before and after), and the sound comes the worker's
// latency later than with the effect off.
#include "main/einstellungen/SEinstellung.h"
#include "main/ki/SKIKonfig.h"
#include "main/ki/SKIModell.h"
#include "main/ki/SKIPool.h"
#include "main/steuerung/ProcArbeitsplatz.h"
#include "main/steuerung/QtZeitgeber.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/SoundWeg.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/audio/AudioZuordnung.h"
#include "plattform/audio/PipeWireAudioSystem.h"
#include "plattform/fft/SFft.h"

#include "tests/hilfe/PipeWireGraph.h"
#include "tests/hilfe/PipeWireTestHilfe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <random>

using testhilfe::graph;
using testhilfe::prop;
using testhilfe::tmp;
using testhilfe::warte;

namespace {

constexpr int fs = 48000;
constexpr double stimmeGrund = 330.0; // 12 partials, up to 3.96 kHz
constexpr int stimmeTeile = 12;
constexpr double bassGrund = 55.0; // 3 partials, up to 165 Hz

// 16-bit stereo WAV at 48 kHz: random drums on a 16th grid at 120 BPM (kick
// in the centre, snare and hi-hat as independent noise left and right, no
// two seconds alike), a held bass and a held voice-like tone, both centred.
void schreibeMischung(const QString& pfad, double sekunden) {
    const std::int64_t frames = std::int64_t(sekunden * fs);
    std::vector<float> l(std::size_t(frames), 0.0f), r(std::size_t(frames), 0.0f);
    std::mt19937 zufall(20);
    std::normal_distribution<float> rauschen(0.0f, 1.0f);
    std::uniform_real_distribution<float> wuerfel(0.0f, 1.0f);
    const std::int64_t schritt = fs / 8;
    for (std::int64_t s = 0; s * schritt < frames; ++s) {
        const std::int64_t a = s * schritt;
        const int imTakt = int(s % 16);
        const bool kick = imTakt == 0 || imTakt == 8 || wuerfel(zufall) < 0.15f;
        const bool snare = imTakt == 4 || imTakt == 12 || wuerfel(zufall) < 0.1f;
        const bool hat = wuerfel(zufall) < 0.75f;
        float vorL = 0, vorR = 0;
        double phase = 0;
        for (std::int64_t i = 0; i < fs / 2 && a + i < frames; ++i) {
            const double t = double(i) / fs;
            const float nl = rauschen(zufall), nr = rauschen(zufall);
            float wl = 0, wr = 0;
            if (kick) {
                phase += 2 * std::numbers::pi * (45.0 + 75.0 * std::exp(-t / 0.03)) / fs;
                const float k = float(0.25 * std::exp(-t / 0.08) * std::sin(phase));
                wl += k;
                wr += k;
            }
            if (snare) {
                const float g = float(0.08 * std::exp(-t / 0.06));
                wl += g * nl;
                wr += g * nr;
            }
            if (hat) {
                // First difference: the noise's top octaves.
                const float g = float(0.05 * std::exp(-t / 0.025));
                wl += g * (nl - vorL);
                wr += g * (nr - vorR);
            }
            vorL = nl;
            vorR = nr;
            l[std::size_t(a + i)] += wl;
            r[std::size_t(a + i)] += wr;
        }
    }
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / fs;
        double v = 0, b = 0;
        for (int k = 1; k <= stimmeTeile; ++k)
            v += 0.06 / k * std::sin(2 * std::numbers::pi * stimmeGrund * k * t + 0.7 * k);
        for (int k = 1; k <= 3; ++k)
            b += 0.1 / k * std::sin(2 * std::numbers::pi * bassGrund * k * t + 1.3 * k);
        l[std::size_t(i)] += float(v + b);
        r[std::size_t(i)] += float(v + b);
    }
    std::ofstream f(pfad.toStdString(), std::ios::binary);
    auto u32 = [&](std::uint32_t w) { f.write(reinterpret_cast<const char*>(&w), 4); };
    auto u16 = [&](std::uint16_t w) { f.write(reinterpret_cast<const char*>(&w), 2); };
    f.write("RIFF", 4);
    u32(std::uint32_t(36 + frames * 4));
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(fs);
    u32(fs * 4);
    u16(4);
    u16(16);
    f.write("data", 4);
    u32(std::uint32_t(frames * 4));
    for (std::int64_t i = 0; i < frames; ++i)
        for (float w : {l[std::size_t(i)], r[std::size_t(i)]})
            u16(std::uint16_t(std::int16_t(std::lround(32767.0f * std::clamp(w, -1.0f, 1.0f)))));
}

// Global id of the port `port` of the node with that id, or of the node
// with that node.name.
int portId(const nlohmann::json& g, int knoten, const std::string& port) {
    for (const auto& o : g)
        if (o.value("type", "") == "PipeWire:Interface:Port" &&
            prop(o, "node.id") == std::to_string(knoten) && prop(o, "port.name") == port)
            return o.value("id", -1);
    return -1;
}
int portId(const nlohmann::json& g, const std::string& knoten, const std::string& port) {
    for (const auto& o : g)
        if (o.value("type", "") == "PipeWire:Interface:Node" && prop(o, "node.name") == knoten)
            return portId(g, o.value("id", -1), port);
    return -1;
}

// CPU seconds the separation worker's thread has used so far; -1 without it.
double arbeiterCpu() {
    const QDir d(QString("/proc/%1/task").arg(::getpid()));
    for (const QString& tid : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(d.filePath(tid + "/comm"));
        if (!name.open(QIODevice::ReadOnly) || !name.readAll().startsWith("kalvero.ki.moto")) continue;
        QFile stat(d.filePath(tid + "/stat"));
        if (!stat.open(QIODevice::ReadOnly)) return -1;
        const QByteArray s = stat.readAll();
        // After the name in parentheses: field 3 onwards; utime and stime are 14 and 15.
        const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
        if (f.size() < 13) return -1;
        return double(f[11].toLongLong() + f[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
    }
    return -1;
}

struct Messung {
    std::int64_t versatz = -1; // frames from the route's input to the device
    double stimmeDb = 0, bassDb = 0, schlagzeugDb = 0;
    int stilleStrecken = 0;
    std::int64_t stilleFrames = 0;
};

// power of a spectrum summed over ±3 bins around every partial of f0
double teiltonLeistung(const std::vector<double>& p, double binHz, double f0, int teile) {
    double s = 0;
    for (int k = 1; k <= teile; ++k) {
        const int m = int(std::lround(f0 * k / binHz));
        for (int b = m - 3; b <= m + 3; ++b)
            s += p[std::size_t(b)];
    }
    return s;
}

// Compares the device's sound (aus) with the route's input (ein), both mono
// sums of the same cycles: delay by cross-correlation above 5 kHz, where
// only the drums' noise sounds (no two stretches of it alike); then, with
// the delay taken out, the energy of each part before and after: the
// partials of the voice and of the bass, and the drums between 1 and 16 kHz
// away from the voice's partials.
Messung vergleiche(const std::vector<float>& aus, const std::vector<float>& ein) {
    Messung m;
    const int n = 1 << 20;
    SFft fft(n);
    std::vector<std::complex<float>> spekAus(std::size_t(fft.bins()));
    std::fill(fft.zeit(), fft.zeit() + n, 0.0f);
    std::copy(aus.begin(), aus.begin() + std::min<std::size_t>(aus.size(), n / 2), fft.zeit());
    fft.vorwaerts();
    std::copy(fft.spektrum(), fft.spektrum() + fft.bins(), spekAus.begin());
    std::fill(fft.zeit(), fft.zeit() + n, 0.0f);
    std::copy(ein.begin(), ein.begin() + std::min<std::size_t>(ein.size(), n / 2), fft.zeit());
    fft.vorwaerts();
    const double binHz = double(fs) / n;
    for (int b = 0; b < fft.bins(); ++b)
        fft.spektrum()[b] =
            b * binHz < 5000.0 ? 0.0f : spekAus[std::size_t(b)] * std::conj(fft.spektrum()[b]);
    fft.rueckwaerts();
    // corr[k] = Σ aus[t]·ein[t − k]; the route only ever delays.
    float best = 0;
    for (int k = 0; k < 4 * fs; ++k)
        if (fft.zeit()[k] > best) {
            best = fft.zeit()[k];
            m.versatz = k;
        }
    if (m.versatz < 0) return m;

    // Welch spectra over the aligned stretch.
    const int w = 1 << 16;
    SFft kurz(w);
    std::vector<float> hann(w);
    for (int i = 0; i < w; ++i)
        hann[std::size_t(i)] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / w));
    const auto leistung = [&](const std::vector<float>& x, std::int64_t ab, std::int64_t laenge) {
        std::vector<double> p(std::size_t(kurz.bins()), 0.0);
        for (std::int64_t a = ab; a + w <= ab + laenge; a += w / 2) {
            for (int i = 0; i < w; ++i)
                kurz.zeit()[i] = x[std::size_t(a + i)] * hann[std::size_t(i)];
            kurz.vorwaerts();
            for (int b = 0; b < kurz.bins(); ++b)
                p[std::size_t(b)] += std::norm(kurz.spektrum()[b]);
        }
        return p;
    };
    const std::int64_t laenge = std::int64_t(aus.size()) - m.versatz;
    const auto pAus = leistung(aus, m.versatz, laenge);
    const auto pEin = leistung(ein, 0, laenge);
    const double hz = double(fs) / w;
    const auto db = [](double a, double b) { return 10.0 * std::log10((a + 1e-20) / (b + 1e-20)); };
    m.stimmeDb = db(teiltonLeistung(pAus, hz, stimmeGrund, stimmeTeile),
                    teiltonLeistung(pEin, hz, stimmeGrund, stimmeTeile));
    m.bassDb = db(teiltonLeistung(pAus, hz, bassGrund, 3), teiltonLeistung(pEin, hz, bassGrund, 3));
    double dAus = 0, dEin = 0;
    for (int b = int(1000 / hz); b < int(16000 / hz); ++b) {
        const double f = b * hz;
        const double k = std::round(f / stimmeGrund);
        if (k <= stimmeTeile + 1 && std::abs(f - k * stimmeGrund) < 8 * hz) continue;
        dAus += pAus[std::size_t(b)];
        dEin += pEin[std::size_t(b)];
    }
    m.schlagzeugDb = db(dAus, dEin);

    // Dropouts: 5 ms or more of digital silence on the device.
    int still = 0;
    for (std::size_t i = 0; i < aus.size(); ++i) {
        still = std::abs(aus[i]) < 1e-5f ? still + 1 : 0;
        if (still == fs / 200) {
            ++m.stilleStrecken;
            m.stilleFrames += still;
        } else if (still > fs / 200) {
            ++m.stilleFrames;
        }
    }
    return m;
}

} // namespace

TEST(KILivePipeWire, TrennungHaeltMitUndVerzoegertUmDieLatenz) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    // A server of its own: other tests' sound on a shared device would mix
    // into the measurement.
    testhilfe::EigenesPipeWire pw({}, "pw-ki-live");
    ASSERT_TRUE(pw.laeuft()) << pw.fehler().toStdString();

    // The built-in separator as the installed model, the engine's pool
    // registered with the chains' AI effects.
    SKIKonfig::setzeErlaubt(true);
    SKIKonfig::setzeModellURL(SKIModell::eingebaut());
    SKIPool& pool = SKIPool::gemeinsam();
    ASSERT_TRUE(SKIPool::istMoeglich());

    const QString mischung = tmp("ki-live-mischung.wav");
    schreibeMischung(mischung, 90);

    struct Fall {
        SEffektArt art;
        bool an;
        // Highest change allowed for the voice; bands for bass and drums (dB).
        double stimmeHoechstens, bassMin, bassMax, schlagzeugMin, schlagzeugMax;
    };
    // The effect switched off first: the route's own delay and the sound
    // unchanged. Then "Karaoke", which keeps everything but the voice, and
    // "Nur Schlagzeug", which keeps only the drums.
    std::int64_t eigenerVersatz = -1;
    for (const Fall& fall : {Fall{SEffektArt::karaoke, false, 1, -1, 1, -1, 1},
                             Fall{SEffektArt::karaoke, true, -15, -3, 3, -3, 3},
                             Fall{SEffektArt::nurSchlagzeug, true, -15, -100, -10, -6, 3}}) {
        const std::string fallName =
            std::string(SEffektArten::rawValue(fall.art)) + (fall.an ? " an" : " aus");
        SCOPED_TRACE(fallName);
        PipeWireAudioSystem audio;
        ASSERT_TRUE(audio.verbunden());
        audio.synchronisieren();
        QtZeitgeber zeit;
        ProcArbeitsplatz platz;
        VozurOrude::Umgebung u;
        u.audio = &audio;
        u.zeit = &zeit;
        u.arbeitsplatz = &platz;
        u.protokoll = [](std::string_view t) { std::printf("%.*s\n", int(t.size()), t.data()); };
        u.ablage.laden = [&] {
            VozurOrude::Speicher sp;
            SEinstellung e;
            // A flat equaliser on: the route stands also with the effect off.
            e.eqAn = true;
            e.effekte.emplace_back(fall.art);
            e.effekte.back().an = fall.an;
            sp.programme["pw-cat"] = e;
            return VozurOrude::Ablage::Geladen{sp, {}};
        };
        u.ablage.sichern = [](const VozurOrude::Speicher&) {};
        VozurOrude s(std::move(u));
        s.starten();
        ASSERT_TRUE(warte([&] { return !s.geraete().standardAusgang().empty(); }, 5));
        const std::string senke = s.geraete().standardAusgang();

        QProcess cat;
        cat.start("pw-cat", {"--playback", mischung});
        ASSERT_TRUE(cat.waitForStarted());
        ASSERT_TRUE(warte([&] { return s.weg("pw-cat") && s.weg("pw-cat")->laeuft(); }, 10));
        // The worker is built, has taken this route and delivers complete stems.
        ASSERT_TRUE(warte([&] { return pool.motorDa() && pool.statistik().fuellstand >= 1.0; }, 30))
            << "the separation never delivered";

        const QString datei = tmp("ki-live-mitschnitt.wav");
        QFile::remove(datei);
        QProcess rec;
        rec.start("pw-record",
                  {"--target", "0", "-P", "{ node.name = kalvero-ki-mitschnitt stream.capture.sink = true }",
                   "--format", "f32", "--rate", "48000", "--channels", "4", "--channel-map", "FL,FR,RL,RR",
                   datei});
        ASSERT_TRUE(rec.waitForStarted());
        // The device's monitor into the first pair, the monitor of the route's
        // own sink (what its chain takes in) into the second: one recorder,
        // the same cycles.
        std::vector<std::pair<int, int>> verbindungen;
        ASSERT_TRUE(warte(
            [&] {
                const auto g = graph();
                int weg = -1;
                for (const auto& o : g)
                    if (o.value("type", "") == "PipeWire:Interface:Node" &&
                        prop(o, "node.name").rfind(std::string(AudioZuordnung::wegPraefix) + "pw-cat ", 0) ==
                            0)
                        weg = o.value("id", -1);
                const std::string r = "kalvero-ki-mitschnitt";
                verbindungen = {{portId(g, senke, "monitor_FL"), portId(g, r, "input_FL")},
                                {portId(g, senke, "monitor_FR"), portId(g, r, "input_FR")},
                                {portId(g, weg, "monitor_FL"), portId(g, r, "input_RL")},
                                {portId(g, weg, "monitor_FR"), portId(g, r, "input_RR")}};
                for (auto [a, b] : verbindungen)
                    if (a < 0 || b < 0) return false;
                return true;
            },
            10));
        for (auto [a, b] : verbindungen) {
            QProcess link;
            link.start("pw-link", {QString::number(a), QString::number(b)});
            ASSERT_TRUE(link.waitForFinished(10000));
            ASSERT_EQ(link.exitCode(), 0) << link.readAllStandardError().toStdString();
        }
        const auto vorher = pool.statistik();
        const double cpuVorher = arbeiterCpu();
        const double sekunden = 12;
        const bool genug = warte([&] { return QFileInfo(datei).size() > qint64((sekunden + 0.5) * fs * 16); },
                                 sekunden + 30);
        const double cpuNachher = arbeiterCpu();
        const auto nachher = pool.statistik();
        rec.terminate();
        rec.waitForFinished(10000);
        cat.kill();
        cat.waitForFinished(5000);
        ASSERT_TRUE(genug) << "the recorder got no sound";

        const auto w = testhilfe::liesWav(datei);
        // Half a second after the links are made, when all four channels run.
        std::vector<float> aus, ein;
        for (std::size_t i = std::size_t(fs / 2) * 4; i + 4 <= w.size(); i += 4) {
            aus.push_back(w[i] + w[i + 1]);
            ein.push_back(w[i + 2] + w[i + 3]);
        }
        ASSERT_GT(aus.size(), std::size_t(10 * fs));
        const Messung m = vergleiche(aus, ein);
        const double echtzeit = double(aus.size()) / fs;
        std::printf("[%s] Versatz %lld Frames (%.1f ms), Latenz des Motors %lld (%.1f ms); Stimme %.1f dB, "
                    "Bass %.1f dB, Schlagzeug %.1f dB; stille Strecken %d (%lld Frames); späte Blöcke %lld, "
                    "Überläufe "
                    "%lld, verworfene Fenster %lld; Motor %.2f s CPU je Sekunde Ton\n",
                    fallName.c_str(), (long long)m.versatz, 1000.0 * double(m.versatz) / fs,
                    (long long)nachher.latenz, 1000.0 * double(nachher.latenz) / fs, m.stimmeDb, m.bassDb,
                    m.schlagzeugDb, m.stilleStrecken, (long long)m.stilleFrames,
                    (long long)(nachher.luecken - vorher.luecken),
                    (long long)(nachher.ueberlaeufe - vorher.ueberlaeufe),
                    (long long)(nachher.verworfeneFenster - vorher.verworfeneFenster),
                    (cpuNachher - cpuVorher) / echtzeit);

        // The separation kept up: no stems late, no block dropped, no window failed.
        EXPECT_EQ(nachher.rate, fs);
        EXPECT_EQ(nachher.luecken, vorher.luecken);
        EXPECT_EQ(nachher.ueberlaeufe, vorher.ueberlaeufe);
        EXPECT_EQ(nachher.verworfeneFenster, vorher.verworfeneFenster);
        // A late stem falls back to the plain sound, it never goes silent; a
        // silent cycle on the device is the graph's. On this machine, loaded
        // far beyond its cores, the route misses up to a few cycles in 12 s,
        // with the separation as without it (measured: up to 3 without any AI
        // effect, up to 6 with); a fault of ours would silence far more.
        EXPECT_LT(m.stilleFrames, std::int64_t(aus.size()) / 20);
        // Switched on, the sound comes the worker's latency later than with
        // the effect off: to the frame while the graph runs evenly, one cycle
        // (2,048 frames here) off when a missed cycle left the route's
        // playback a buffer ahead or behind.
        if (!fall.an)
            eigenerVersatz = m.versatz;
        else if (eigenerVersatz >= 0) {
            EXPECT_NEAR(double(m.versatz - eigenerVersatz), double(nachher.latenz), 2048.0 + 64.0);
        }
        // The effect is heard, and only when it is on.
        EXPECT_LT(m.stimmeDb, fall.stimmeHoechstens);
        EXPECT_GT(m.bassDb, fall.bassMin);
        EXPECT_LT(m.bassDb, fall.bassMax);
        EXPECT_GT(m.schlagzeugDb, fall.schlagzeugMin);
        EXPECT_LT(m.schlagzeugDb, fall.schlagzeugMax);
    }
}
